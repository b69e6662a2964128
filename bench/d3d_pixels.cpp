// The Direct3D device's pixels through OpenGL (llvmpipe with
// LIBGL_ALWAYS_SOFTWARE=1): a frame of 2,000 textured 32 x 32 quads into a
// 1024 x 768 x8r8g8b8 back buffer, from the viewport's Clear2 to the read-back
// that Flip makes, beside the same quads through the software rasteriser's
// perspective textured spans and a memcpy of the frame. Quads per second in
// items_per_second.
#include "gfx2d/QuadBatch.h"
#include "os/d3d.h"
#include "os/dxstandin.h"
#include "platform/DirectX.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kQuads = 2000;

// Where quad i lies: spread over the frame, overlapping.
void Place(int i, float& x, float& y)
{
    x = float((i * 37) % (kWidth - 32));
    y = float((i * 53) % (kHeight - 32));
}

void Device(benchmark::State& state)
{
    dxstandin::Reset();
    dxstandin::SetCallLog(false);
    dxstandin::SetPixels(true);
    IDirectDraw* dd = nullptr;
    IDirect3D3* d3d = nullptr;
    DirectDrawCreate(nullptr, &dd, nullptr);
    dd->SetCooperativeLevel(reinterpret_cast<HWND>(1), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    dd->SetDisplayMode(kWidth, kHeight, 32, 0, 0);
    dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d));
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    IDirectDrawSurface4* primary = nullptr;
    dd->CreateSurface(&d, &primary, nullptr);
    DDSCAPS2 caps { DDSCAPS_BACKBUFFER, 0, 0, 0 };
    IDirectDrawSurface4* back = nullptr;
    primary->GetAttachedSurface(&caps, &back);
    IDirect3DDevice3* device = nullptr;
    d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device, nullptr);
    IDirect3DViewport3* viewport = nullptr;
    d3d->CreateViewport(&viewport, nullptr);
    device->AddViewport(viewport);
    D3DVIEWPORT2 v {};
    v.dwSize = sizeof v;
    v.dwWidth = kWidth;
    v.dwHeight = kHeight;
    v.dvMaxZ = 1;
    viewport->SetViewport2(&v);
    device->SetCurrentViewport(viewport);

    DDSURFACEDESC2 t {};
    t.dwSize = sizeof t;
    t.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    t.dwWidth = t.dwHeight = 32;
    t.ddpfPixelFormat = dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    t.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    IDirectDrawSurface4* textureSurface = nullptr;
    dd->CreateSurface(&t, &textureSurface, nullptr);
    DDSURFACEDESC2 l {};
    l.dwSize = sizeof l;
    textureSurface->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
    for (DWORD i = 0; i < 32 * 32; ++i)
        static_cast<DWORD*>(l.lpSurface)[i] = 0xFF000000 | (i * 2654435761u >> 8);
    textureSurface->Unlock(nullptr);
    IDirect3DTexture2* texture = nullptr;
    textureSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture));
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

    // The quads through the quad batch on the process's device, flushed once a frame.
    g_D3DDevice = device;
    CQuadBatch batch;
    D3DRECT all { 0, 0, LONG(kWidth), LONG(kHeight) };
    for (auto _ : state) {
        viewport->Clear2(1, &all, D3DCLEAR_TARGET, 0, 1, 0);
        device->BeginScene();
        batch.Rewind();
        for (int i = 0; i < kQuads; ++i) {
            float x, y;
            Place(i, x, y);
            batch.BeginQuad();
            const float corners[4][4] = { { x, y, 0, 0 }, { x + 32, y, 1, 0 }, { x + 32, y + 32, 1, 1 }, { x, y + 32, 0, 1 } };
            for (const auto& c : corners) {
                batch.m_write->u0 = c[2];
                batch.m_write->v0 = c[3];
                batch.AddQuadVertex(C3DVector(c[0], c[1], 0.5f));
            }
        }
        batch.FlushQuads();
        device->EndScene();
        primary->Flip(nullptr, DDFLIP_WAIT);
        benchmark::DoNotOptimize(primary->Pixels());
    }
    if (!dxstandin::PixelsDrawn())
        state.SkipWithError("no OpenGL through EGL");
    state.SetItemsProcessed(state.iterations() * kQuads);
    g_D3DDevice = nullptr;
    texture->Release();
    textureSurface->Release();
    viewport->Release();
    device->Release();
    back->Release();
    primary->Release();
    d3d->Release();
    dd->Release();
    dxstandin::Reset();
}

void Rasteriser(benchmark::State& state)
{
    CMemorySurface target(kWidth, kHeight, PixelFormatFromId(PFID_R5G6B5), 0, 1);
    CMemorySurface texture(32, 32, PixelFormatFromId(PFID_R5G6B5), 0, 1);
    for (size_t i = 0; i < size_t(texture.m_pitch) * 32 * 2; ++i)
        texture.m_data[i] = uint8_t(i * 131);
    CSoftRasterizer raster;
    raster.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
    CMemorySurface zbuffer(kWidth, kHeight, PixelFormatFromId(PFID_Z32), 0, 1);
    std::memset(zbuffer.m_data, 0, size_t(zbuffer.m_pitch) * kHeight * 4);
    raster.SetRenderTarget(&target);
    raster.SetZBuffer(&zbuffer);
    raster.BeginScene();
    raster.SetTexture(&texture);
    raster.SetLight(0.5f, 0.5f, 0.5f, 1);
    raster.SetState(0x0020000A); // perspective textured, 16-bit texture
    if (raster.m_pRoutine == g_RasterRoutines.data())
        state.SkipWithError("no routine for the state");
    for (auto _ : state) {
        memset(target.m_data, 0, size_t(target.m_pitch) * kHeight * 2);
        for (int i = 0; i < kQuads; ++i) {
            float x, y;
            Place(i, x, y);
            RasterClearVertices();
            RasterAppendVertex({ x, y, 1.0f, 0, 0, 0, 0, 1.0f, 0 });
            RasterAppendVertex({ x + 32, y, 1.0f, 1, 0, 0, 0, 1.0f, 0 });
            RasterAppendVertex({ x + 32, y + 32, 1.0f, 1, 1, 0, 0, 1.0f, 0 });
            RasterAppendVertex({ x, y + 32, 1.0f, 0, 1, 0, 0, 1.0f, 0 });
            g_pfnRasterTriangle();
        }
        benchmark::DoNotOptimize(target.m_data);
    }
    raster.EndScene();
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> a(size_t(kWidth) * kHeight * 4, 1), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * a.size());
}
} // namespace

BENCHMARK(Memcpy);
BENCHMARK(Rasteriser)->Unit(benchmark::kMillisecond);
BENCHMARK(Device)->Unit(benchmark::kMillisecond)->UseRealTime();
