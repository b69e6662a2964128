// The Direct3D device stand-in as the process's device (g_D3DDevice) over an
// offscreen 32-bit target of the given size, for benchmarks: with `pixels` it
// draws through OpenGL (EGL) and the target's pixels can be read back; without,
// its call log is off and it draws nothing.
#pragma once

#include "os/dxstandin.h"
#include "platform/DirectX.h"

namespace kit {

class PixelDevice {
public:
    PixelDevice(DWORD width, DWORD height, bool pixels)
    {
        dxstandin::Reset();
        dxstandin::SetCallLog(false);
        dxstandin::SetPixels(pixels);
        DXRegistryReset();
        g_DXVersion = 0x700;
        DXCheckHardwareDisplay("display", "Direct3D HAL");
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddpfPixelFormat = dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        g_DirectDraw->CreateSurface(&d, &m_target, nullptr);
        g_Direct3D->CreateDevice(IID_IDirect3DHALDevice, m_target, &g_D3DDevice, nullptr);
    }
    ~PixelDevice()
    {
        DXRelease(g_D3DDevice);
        DXRelease(m_target);
        DXRegistryReset();
        dxstandin::Reset();
    }
    PixelDevice(const PixelDevice&) = delete;
    PixelDevice& operator=(const PixelDevice&) = delete;

    // The target locked and unlocked, which brings the drawing down.
    void ReadBack()
    {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        m_target->Lock(nullptr, &d, DDLOCK_READONLY | DDLOCK_WAIT, nullptr);
        m_target->Unlock(nullptr);
    }

    IDirectDrawSurface4* m_target = nullptr;
};

} // namespace kit
