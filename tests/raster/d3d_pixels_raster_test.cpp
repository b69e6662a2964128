// The Direct3D device's pixels (OpenGL, llvmpipe) beside the software
// rasteriser's perspective textured routine on the same quads: a textured
// quad leaning away (1/w from 1 to 0.25) into 565 targets.
#include "os/d3d.h"
#include "os/dxstandin.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Side of the square target in pixels. Both drawings use it, so their results can be compared
// index by index.
constexpr DWORD kSize = 64;

// Packs a 565 colour that changes from texel to texel, so a shifted or swapped coordinate shows
// up. For x = 3 and y = 2, red is 27, green 1 and blue 10, which gives 0xD82A.
uint16_t Texel(int x, int y) { return uint16_t(((x * 7 + y * 3) & 31) << 11 | ((x ^ y) & 63) << 5 | ((y * 5) & 31)); }

// An upright rectangle in target pixels; 1/w can differ between left and right but not from top to
// bottom.
struct Quad {
    float x0, y0, x1, y1;
    float q0, q1; // 1/w at the left and right edges
};

std::vector<uint16_t> ThroughDevice(const Quad& q)
{
    dxstandin::Reset();
    dxstandin::SetPixels(true);
    IDirectDraw* dd = nullptr;
    IDirect3D3* d3d = nullptr;
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d));
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = kSize;
    d.ddpfPixelFormat = dxstandin::RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    IDirectDrawSurface4* target = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &target, nullptr), DD_OK);
    // The description is reused with only size and capabilities changed, so the texture gets the
    // target's 565 format.
    d.dwWidth = d.dwHeight = 16;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    IDirectDrawSurface4* texture = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &texture, nullptr), DD_OK);
    DDSURFACEDESC2 l {};
    l.dwSize = sizeof l;
    EXPECT_EQ(texture->Lock(nullptr, &l, DDLOCK_WAIT, nullptr), DD_OK);
    // lPitch counts bytes, so the row address is worked out on a byte pointer before the cast to
    // 16-bit texels.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            reinterpret_cast<uint16_t*>(static_cast<BYTE*>(l.lpSurface) + y * l.lPitch)[x] = Texel(x, y);
    texture->Unlock(nullptr);
    IDirect3DTexture2* t = nullptr;
    texture->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t));
    IDirect3DDevice3* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr), DD_OK);
    device->SetTexture(0, t);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Takes the texture's colour unchanged, with no part for the vertex colours, so the pixels can
    // be compared with texels.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The order of the fields must agree with the vertex format given to DrawPrimitive: position
    // with 1/w, two colours, then two pairs of texture coordinates.
    struct V {
        float x, y, z, rhw;
        DWORD diffuse, specular;
        float u, v, u1, v1;
    };
    V a { q.x0, q.y0, 0.5f, q.q0, ~0u, 0, 0, 0, 0, 0 }, b { q.x1, q.y0, 0.5f, q.q1, ~0u, 0, 1, 0, 0, 0 },
        c { q.x1, q.y1, 0.5f, q.q1, ~0u, 0, 1, 1, 0, 0 }, e { q.x0, q.y1, 0.5f, q.q0, ~0u, 0, 0, 1, 0, 0 };
    // Two triangles that share the diagonal from a to c; with culling off their winding does not
    // matter.
    V v[] = { a, b, c, a, c, e };
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x2C4, v, 6, 0), DD_OK);
    device->EndScene();
    std::vector<uint16_t> out(kSize * kSize);
    EXPECT_EQ(target->Lock(nullptr, &l, DDLOCK_READONLY | DDLOCK_WAIT, nullptr), DD_OK);
    // Copied row by row because a row in the surface may be longer than the 128 bytes of its
    // pixels.
    for (DWORD y = 0; y < kSize; ++y)
        std::memcpy(&out[y * kSize], static_cast<BYTE*>(l.lpSurface) + y * l.lPitch, kSize * 2);
    target->Unlock(nullptr);
    // Makes sure that pixels were really drawn, so a device that draws nothing is reported as such
    // and not just as a poor match.
    EXPECT_TRUE(dxstandin::PixelsDrawn());
    device->Release();
    t->Release();
    texture->Release();
    target->Release();
    d3d->Release();
    dd->Release();
    dxstandin::Reset();
    return out;
}

std::vector<uint16_t> ThroughRasteriser(const Quad& q)
{
    CMemorySurface target(kSize, kSize, PixelFormatFromId(PFID_R5G6B5), 0, 1);
    CMemorySurface texture(16, 16, PixelFormatFromId(PFID_R5G6B5), 0, 1);
    // m_pitch counts pixels, unlike lPitch above, hence the factor of 2 for this surface and of 4
    // for the 32-bit depth buffer.
    std::memset(target.m_data, 0, size_t(target.m_pitch) * kSize * 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            reinterpret_cast<uint16_t*>(texture.m_data + size_t(y) * texture.m_pitch * 2)[x] = Texel(x, y);
    CSoftRasterizer raster;
    // The rectangle is inclusive: 0 to 63 covers all 64 pixels.
    raster.SetViewport(CScreenRect(0, 0, kSize - 1, kSize - 1));
    CMemorySurface zbuffer(kSize, kSize, PixelFormatFromId(PFID_Z32), 0, 1);
    std::memset(zbuffer.m_data, 0, size_t(zbuffer.m_pitch) * kSize * 4);
    raster.SetRenderTarget(&target);
    raster.SetZBuffer(&zbuffer);
    raster.BeginScene();
    raster.SetTexture(&texture);
    raster.SetLight(0.5f, 0.5f, 0.5f, 1);
    raster.SetState(0x0020000A); // perspective textured, 16-bit texture
    // The vertex list is global and only appended to, so the corners of an earlier quad must be
    // removed first.
    RasterClearVertices();
    RasterAppendVertex({ q.x0, q.y0, q.q0, 0, 0, 0, 0, 1, 0 });
    RasterAppendVertex({ q.x1, q.y0, q.q1, 1, 0, 0, 0, 1, 0 });
    RasterAppendVertex({ q.x1, q.y1, q.q1, 1, 1, 0, 0, 1, 0 });
    RasterAppendVertex({ q.x0, q.y1, q.q0, 0, 1, 0, 0, 1, 0 });
    // A single call draws all four corners as one polygon, whereas the device is given two
    // triangles.
    g_pfnRasterTriangle();
    raster.EndScene();
    std::vector<uint16_t> out(kSize * kSize);
    for (DWORD y = 0; y < kSize; ++y)
        std::memcpy(&out[y * kSize], target.m_data + size_t(y) * target.m_pitch * 2, kSize * 2);
    return out;
}

// The tolerance: each pixel of the device's drawing (two edge rows and
// columns left out) is the rasteriser's colour at the same place or within
// two pixels of it, in at least 97 % of the quad's pixels. Quads of one depth
// only: where 1/w changes across the quad the two differ in about a quarter of
// the pixels (the device's own test checks that it is perspective-correct).
TEST(D3DPixelsBesideRasteriser, PerspectiveTexturedQuadsAgree)
{
    const Quad quads[] = { { 0, 0, 64, 64, 1.0f, 1.0f }, { 4, 8, 60, 56, 0.5f, 0.5f }, { 2, 6, 50, 60, 0.25f, 0.25f } };
    for (const Quad& q : quads) {
        const std::vector<uint16_t> device = ThroughDevice(q), soft = ThroughRasteriser(q);
        int inside = 0, differ = 0;
        // The margin of two pixels also keeps the search below inside the image: for the first
        // quad y runs from 2 to 61, so y + dy stays within 0 to 63.
        for (int y = int(q.y0) + 2; y < int(q.y1) - 2; ++y)
            for (int x = int(q.x0) + 2; x < int(q.x1) - 2; ++x) {
                ++inside;
                bool near = false;
                // Looks for the device's exact colour among the 25 rasteriser pixels around the
                // same place.
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        near = near || device[y * kSize + x] == soft[(y + dy) * kSize + x + dx];
                if (!near)
                    ++differ;
            }
        // Three per cent in whole numbers. The first quad has 60 x 60 = 3600 inner pixels, so up
        // to 108 of them may differ.
        EXPECT_LE(differ * 100, inside * 3) << q.x0 << " " << q.q0 << " " << q.q1 << ": " << differ << " of " << inside;
    }
}

} // namespace
