#include "os/d3d.h"
#include "os/dxstandin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class D3DRecorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        dxstandin::Reset();
        ASSERT_EQ(DirectDrawCreate(nullptr, &m_dd, nullptr), DD_OK);
        ASSERT_EQ(m_dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&m_d3d)), DD_OK);
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = 8;
        d.dwHeight = 8;
        d.ddpfPixelFormat = dxstandin::RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        ASSERT_EQ(m_dd->CreateSurface(&d, &m_target, nullptr), DD_OK);
        d.ddpfPixelFormat = dxstandin::DepthFormat(16, 0xFFFF, 0);
        d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        ASSERT_EQ(m_dd->CreateSurface(&d, &m_depth, nullptr), DD_OK);
        ASSERT_EQ(m_target->AddAttachedSurface(m_depth), DD_OK);
        ASSERT_EQ(m_d3d->CreateDevice(IID_IDirect3DHALDevice, m_target, &m_device, nullptr), DD_OK);
    }
    void TearDown() override
    {
        m_device->Release();
        m_depth->Release();
        m_target->Release();
        m_d3d->Release();
        m_dd->Release();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        dxstandin::Reset();
    }

    IDirectDraw* m_dd = nullptr;
    IDirect3D3* m_d3d = nullptr;
    IDirectDrawSurface4* m_target = nullptr;
    IDirectDrawSurface4* m_depth = nullptr;
    IDirect3DDevice3* m_device = nullptr;
};

TEST_F(D3DRecorder, MirrorsStatesAndLogsCallsWithTheirVertices)
{
    DWORD z = 0;
    m_device->GetRenderState(D3DRENDERSTATE_ZENABLE, &z);
    EXPECT_EQ(z, D3DZB_TRUE); // a depth buffer is attached
    m_device->ClearCalls();
    m_device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    struct Vertex {
        float x, y, z, rhw;
        DWORD diffuse, specular;
        float u0, v0, u1, v1;
    };
    static_assert(sizeof(Vertex) == 40);
    Vertex v[3] = {};
    v[2].x = 7.5f;
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x2C4, v, 3, 0x18), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(m_device->BeginScene(), DD_OK);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x2C4, v, 3, 0x18), DD_OK);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    ASSERT_EQ(m_device->EndScene(), DD_OK);

    const auto& calls = m_device->Calls();
    std::vector<std::string> names;
    for (const auto& c : calls)
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string> { "SetRenderState", "SetTextureStageState", "DrawPrimitive",
                         "BeginScene", "DrawPrimitive", "BeginScene", "EndScene" }));
    EXPECT_EQ(calls[1].args, (std::vector<DWORD> { 1, D3DTSS_COLOROP, D3DTOP_DISABLE }));
    const D3DCALLRECORD& draw = calls[4];
    EXPECT_EQ(draw.args, (std::vector<DWORD> { D3DPT_TRIANGLELIST, 0x2C4, 3, 0x18 }));
    ASSERT_EQ(draw.vertices.size(), sizeof v);
    EXPECT_EQ(std::memcmp(draw.vertices.data(), v, sizeof v), 0);
    DWORD value = 1;
    m_device->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &value);
    EXPECT_EQ(value, 0u);
    m_device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, D3DTOP_MODULATE);
}

TEST_F(D3DRecorder, ViewportClearFillsTargetAndDepth)
{
    IDirect3DViewport3* viewport = nullptr;
    ASSERT_EQ(m_d3d->CreateViewport(&viewport, nullptr), DD_OK);
    ASSERT_EQ(m_device->AddViewport(viewport), DD_OK);
    ASSERT_EQ(m_device->SetCurrentViewport(viewport), DD_OK);
    D3DVIEWPORT2 vp { 44, 0, 0, 8, 8, -1.0f, 1.0f, 2.0f, 2.0f, 0.0f, 1.0f };
    ASSERT_EQ(viewport->SetViewport2(&vp), DD_OK);
    D3DRECT all { 0, 0, 8, 8 };
    ASSERT_EQ(viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0), DD_OK);
    WORD pixel, depth;
    std::memcpy(&pixel, m_target->Pixels() + 3 * m_target->Pitch() + 2 * 2, 2);
    std::memcpy(&depth, m_depth->Pixels() + 7 * m_depth->Pitch() + 7 * 2, 2);
    EXPECT_EQ(pixel, 0x07E0); // green
    EXPECT_EQ(depth, 0xFFFF);
    viewport->Release();
}

TEST_F(D3DRecorder, EnumeratesDevicesAndTheirDepthFormats)
{
    std::vector<std::string> names;
    m_d3d->EnumDevices(
        [](GUID*, LPSTR, LPSTR name, D3DDEVICEDESC* hardware, D3DDEVICEDESC*, LPVOID c) -> HRESULT {
            static_cast<std::vector<std::string>*>(c)->push_back(std::string(name) + (hardware->dwFlags ? "+hw" : ""));
            return D3DENUMRET_OK;
        },
        &names);
    EXPECT_EQ(names, (std::vector<std::string> { "RGB Emulation", "Direct3D HAL+hw" }));
    std::vector<DWORD> masks;
    m_d3d->EnumZBufferFormats(
        IID_IDirect3DHALDevice,
        [](DDPIXELFORMAT* f, LPVOID c) -> HRESULT {
            static_cast<std::vector<DWORD>*>(c)->push_back(f->dwZBitMask);
            return D3DENUMRET_OK;
        },
        &masks);
    EXPECT_EQ(masks, (std::vector<DWORD> { 0xFFFF, 0xFFFFFF, 0xFFFFFF }));
    IDirect3DDevice3* none = nullptr;
    EXPECT_EQ(m_d3d->CreateDevice(IID_IDirect3DNullDevice, m_target, &none, nullptr), D3DERR_INVALID_DEVICE);
}

TEST_F(D3DRecorder, TexturesLoadLevelByLevel)
{
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 4;
    d.dwHeight = 4;
    d.ddpfPixelFormat = dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD;
    IDirectDrawSurface4* target = nullptr;
    IDirectDrawSurface4* source = nullptr;
    ASSERT_EQ(m_dd->CreateSurface(&d, &target, nullptr), DD_OK);
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    ASSERT_EQ(m_dd->CreateSurface(&d, &source, nullptr), DD_OK);
    DDSURFACEDESC2 locked {};
    locked.dwSize = sizeof locked;
    EXPECT_EQ(target->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_NOTLOADED);
    DWORD marker = 0xABCDEF;
    std::memcpy(source->Pixels() + source->Pitch() * 3 + 12, &marker, 4);
    IDirect3DTexture2* t = nullptr;
    IDirect3DTexture2* s = nullptr;
    ASSERT_EQ(target->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t)), DD_OK);
    ASSERT_EQ(source->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&s)), DD_OK);
    ASSERT_EQ(t->Load(s), DD_OK);
    ASSERT_EQ(target->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(std::memcmp(static_cast<BYTE*>(locked.lpSurface) + locked.lPitch * 3 + 12, &marker, 4), 0);
    target->Unlock(nullptr);
    m_device->SetTexture(0, t);
    t->Release();
    s->Release();
    target->Release();
    source->Release();
    m_device->SetTexture(0, nullptr); // the device held the texture, and with it the surface
}

} // namespace
