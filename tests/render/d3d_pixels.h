// Pictures drawn by the Direct3D device's pixel back end: a 32 x 32 target of
// 32 bits cleared to blue, the device's scene begun, a quad batch with the
// Direct3D block and renderer over it, textures made texel by texel, and
// colours compared within a few units per channel.
#pragma once

#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "kit/recording_device.h"
#include "render/RenderState.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace d3dpixels {

constexpr int kSize = 32;
constexpr DWORD kBackground = 0x000000FF; // blue

inline DWORD Channel(DWORD colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

inline ::testing::AssertionResult Near(DWORD actual, DWORD expected, int tolerance = 3)
{
    for (int shift : { 16, 8, 0 })
        if (std::abs(int(Channel(actual, shift)) - int(Channel(expected, shift))) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06X is not near 0x%06X", unsigned(actual), unsigned(expected));
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

class Picture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_state.caps = D3D_CAPS_DEVICE;
        m_state.depthEnable = D3DZB_TRUE;
        m_state.Reset();
        // As the caps check sets it for the whole run.
        m_device.Device()->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        ASSERT_EQ(m_device.Target()->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < d.dwHeight; ++y)
            for (DWORD x = 0; x < d.dwWidth; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch)[x] = kBackground;
        ASSERT_EQ(m_device.Target()->Unlock(nullptr), DD_OK);
        m_device.Device()->BeginScene();
    }
    void TearDown() override
    {
        m_device.Device()->EndScene();
        for (CTexture& t : m_textures)
            t.Release();
    }
    // A 16 x 16 texture whose texel (x, y) is texel(x, y), in the format's bits
    // (reserve m_textures first: the answer points into it).
    CTexture* Texture(uint32_t format, const std::function<uint32_t(int, int)>& texel)
    {
        CTexture& t = m_textures.emplace_back();
        t.Initialize(16, 16, PixelFormatFromId(format), DDS_TEXTURE | DDS_MANAGED);
        CPixelBufferLock lock(&t, PB_LOCK_WRITE);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t v = texel(x, y);
                std::memcpy(t.PixelAt(uint32_t(x), uint32_t(y)), &v, t.BytesPerPixel());
            }
        return &t;
    }
    DWORD Pixel(int x, int y) const { return m_device.Pixel(x, y); }

    kit::RecordingDevice m_device { kSize, kSize, 32, true };
    CQuadBatch m_batch;
    CD3DRenderState m_state;
    C3DRenderer m_renderer { &m_batch, &m_state };
    std::vector<CTexture> m_textures = std::vector<CTexture>();
};

} // namespace d3dpixels
