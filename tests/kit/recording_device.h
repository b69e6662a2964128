// The Direct3D recording device of the stand-ins as the process's device
// (g_D3DDevice), over a render target of the given size, with DirectDraw
// selected on the hardware device so that surfaces and textures can be made.
// With `pixels` the device draws through OpenGL and the target's pixels can be
// read back.
#pragma once

#include "os/dxstandin.h"
#include "os/present.h"
#include "platform/DirectX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kit {

class RecordingDevice {
public:
    explicit RecordingDevice(DWORD width = 640, DWORD height = 480, DWORD bits = 16, bool pixels = false)
    {
        dxstandin::Reset();
        dxstandin::SetPixels(pixels);
        DXRegistryReset();
        g_DXVersion = 0x700;
        EXPECT_TRUE(DXCheckHardwareDisplay("display", "Direct3D HAL"));
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddpfPixelFormat = bits == 32 ? dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0)
                                       : dxstandin::RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        EXPECT_EQ(g_DirectDraw->CreateSurface(&d, &m_target, nullptr), DD_OK);
        EXPECT_EQ(g_Direct3D->CreateDevice(IID_IDirect3DHALDevice, m_target, &g_D3DDevice, nullptr), DD_OK);
        g_D3DDevice->ClearCalls();
    }
    ~RecordingDevice()
    {
        DXRelease(g_D3DDevice);
        DXRelease(m_target);
        DXRegistryReset();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        dxstandin::Reset();
    }
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    IDirect3DDevice3* Device() const { return g_D3DDevice; }
    IDirectDrawSurface4* Target() const { return m_target; }
    // A pixel of the target as x8r8g8b8 (the drawing brought down first).
    DWORD Pixel(int x, int y) const { return Pixel(m_target, x, y); }
    static DWORD Pixel(IDirectDrawSurface4* surface, int x, int y)
    {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        if (surface->Lock(nullptr, &d, DDLOCK_READONLY | DDLOCK_WAIT, nullptr) != DD_OK)
            return 0xDEADBEEF;
        DWORD raw = 0;
        const DWORD bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
        memcpy(&raw, static_cast<const BYTE*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch + static_cast<size_t>(x) * bytes,
            bytes);
        surface->Unlock(nullptr);
        const DDPIXELFORMAT& f = d.ddpfPixelFormat;
        return (OsChannel8(raw, f.dwRBitMask) << 16) | (OsChannel8(raw, f.dwGBitMask) << 8) | OsChannel8(raw, f.dwBBitMask);
    }
    const std::vector<D3DCALLRECORD>& Calls() const { return g_D3DDevice->Calls(); }
    void ClearCalls() { g_D3DDevice->ClearCalls(); }
    // The recorded calls of one name.
    std::vector<const D3DCALLRECORD*> Named(const std::string& name) const
    {
        std::vector<const D3DCALLRECORD*> found;
        for (const D3DCALLRECORD& c : Calls())
            if (c.name == name)
                found.push_back(&c);
        return found;
    }
    // The vertices of a recorded draw, as records of type V.
    template <class V> static std::vector<V> Vertices(const D3DCALLRECORD& draw)
    {
        std::vector<V> v(draw.vertices.size() / sizeof(V));
        if (!v.empty())
            memcpy(v.data(), draw.vertices.data(), v.size() * sizeof(V));
        return v;
    }
    DWORD RenderState(DWORD state) const
    {
        DWORD value = 0;
        g_D3DDevice->GetRenderState(state, &value);
        return value;
    }
    DWORD StageState(DWORD stage, DWORD state) const
    {
        DWORD value = 0;
        g_D3DDevice->GetTextureStageState(stage, state, &value);
        return value;
    }

private:
    IDirectDrawSurface4* m_target = nullptr;
};

} // namespace kit
