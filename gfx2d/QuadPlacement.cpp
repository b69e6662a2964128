#include "gfx2d/QuadPlacement.h"

#include "platform/DirectX.h"

C3DCamera DeviceCamera(const C3DCamera& camera)
{
    C3DCamera device = camera;
    device.SetCenter(C3DVector2(camera.m_CenterX - kDevicePixelShift, camera.m_CenterY - kDevicePixelShift));
    return device;
}

void SetQuadSampling(IDirect3DDevice3* device, bool filtered)
{
    if (!device)
        return;
    const DWORD filter = filtered ? D3DTFG_LINEAR : D3DTFG_POINT;
    D3DSaid(device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_MINFILTER, filter), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), "IDirect3DDevice3::SetTextureStageState");
}
