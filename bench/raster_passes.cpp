// The rasteriser's depth-only and shadow passes over a 1024 x 768 frame (two triangles).
// Depth alone: the Z buffer cleared and filled again each frame, through the portable
// records (1 and 2), the Pentium III records (class 0x20) and the K6-3D records (class
// 0x10), beside a memset of the same Z bytes. The shadow receiver: a slanted surface's Z
// buffer projected into a 256 x 256 map, through the portable record and the spans of
// classes 0x08 (x87), 0x20 (SSE) and 0x10 (K6-3D), into a 16-bit target of another
// format. Pixels per second in items_per_second.
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {
constexpr uint32_t kWidth = 1024, kHeight = 768;
// Feature words: none (the portable records), MMX with CMOV (0x08), SSE (0x20), 3DNow! (0x10).
constexpr uint32_t kPortable = 0, kPII = 0x00808001, kPIII = 0x02808001, kK63D = 0x80800001;

size_t ZBytes(uint32_t state) { return size_t(kWidth) * kHeight * ((state & RASTER_ZB15) ? 2 : 4); }

// The whole frame as two triangles, nearer on the left.
void DrawFrame()
{
    RasterClearVertices();
    RasterAppendVertex({ 0, 0, 0.9f, 0, 0, 0, 0, 1.0f, 0 });
    RasterAppendVertex({ kWidth, 0, 0.4f, 1, 0, 0, 0, 1.0f, 0 });
    RasterAppendVertex({ kWidth, kHeight, 0.3f, 1, 1, 0, 0, 1.0f, 0 });
    RasterAppendVertex({ 0, kHeight, 0.8f, 0, 1, 0, 0, 1.0f, 0 });
    g_pfnRasterTriangle();
}

void DepthFrame(benchmark::State& state, uint32_t renderState, uint32_t features)
{
    const bool z16 = (renderState & RASTER_ZB15) != 0;
    CMemorySurface target(kWidth, kHeight, PixelFormatFromId(PFID_R5G6B5), 0, 1);
    CMemorySurface zbuffer(kWidth, kHeight, PixelFormatFromId(z16 ? PFID_Z16 : PFID_Z32), 0, 1);
    CSoftRasterizer raster;
    raster.SetCpuFeatures(features);
    raster.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
    raster.SetRenderTarget(&target);
    raster.SetZBuffer(&zbuffer);
    raster.BeginScene();
    raster.SetState(renderState);
    if (raster.m_pRoutine == g_RasterRoutines.data())
        state.SkipWithError("no routine for the state");
    state.SetLabel(raster.m_pRoutine->name);
    for (auto _ : state) {
        memset(zbuffer.m_data, 0, ZBytes(renderState));
        DrawFrame();
        benchmark::DoNotOptimize(zbuffer.m_data);
    }
    raster.EndScene();
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * int64_t(ZBytes(renderState)));
}

// The clear alone: the Z bytes of a frame set to 0.
void MemsetZ(benchmark::State& state, uint32_t renderState)
{
    CMemorySurface zbuffer(kWidth, kHeight, PixelFormatFromId((renderState & RASTER_ZB15) ? PFID_Z16 : PFID_Z32), 0, 1);
    for (auto _ : state) {
        memset(zbuffer.m_data, 0, ZBytes(renderState));
        benchmark::DoNotOptimize(zbuffer.m_data);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * int64_t(ZBytes(renderState)));
}

void ShadowFrame(benchmark::State& state, uint32_t features)
{
    CMemorySurface target(kWidth, kHeight, PixelFormatFromId(PFID_A4R4G4B4), 0, 1);
    CMemorySurface zbuffer(kWidth, kHeight, PixelFormatFromId(PFID_Z32), 0, 1);
    CMemorySurface map(256, 256, PixelFormatFromId(PFID_Z16), 0, 1);
    // A surface from q 0.3 at the top left to 0.7 at the bottom right, occluders of varied
    // depth in the map (every 16th element empty).
    auto* z = reinterpret_cast<uint32_t*>(zbuffer.m_data);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            z[size_t(y) * uint32_t(zbuffer.m_pitch) + x]
                = uint32_t((0.3 + 0.4 * (x + y) / double(kWidth + kHeight)) * 2147483648.0);
    auto* m = reinterpret_cast<uint16_t*>(map.m_data);
    for (uint32_t i = 0; i < 256 * 256; ++i)
        m[(i / 256) * uint32_t(map.m_pitch) + i % 256] = i % 16 ? uint16_t(5000 + (i * 2654435761u >> 18)) : 0;

    CSoftRasterizer raster;
    raster.SetCpuFeatures(features);
    raster.SetColor(CColor::FromValue(0xFF000000));
    raster.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
    raster.SetRenderTarget(&target);
    raster.SetZBuffer(&zbuffer);
    raster.BeginScene();
    raster.SetTexture(&map);
    raster.SetState(0x10117);
    if (raster.m_pRoutine == g_RasterRoutines.data())
        state.SkipWithError("no routine for the state");
    state.SetLabel(raster.m_pRoutine->name);
    // The divisor C = 1 + small slopes, the map column A and row B across the map.
    g_fShadowDxC = 0.0002f;
    g_fShadowDyC = 0.0001f;
    g_fShadowOrgC = 1;
    g_fShadowOffC = 0.5f;
    g_fShadowDxA = 0.3f;
    g_fShadowDyA = 0.02f;
    g_fShadowOrgA = -4;
    g_fShadowOffA = 0.3f;
    g_fShadowDxB = 0.01f;
    g_fShadowDyB = 0.4f;
    g_fShadowOrgB = -4;
    g_fShadowOffB = -0.2f;
    g_fShadowMinA = g_fShadowMinB = 0;
    g_fShadowMaxA = g_fShadowMaxB = 256;
    g_fShadowMapU = g_fShadowMapV = 0;
    g_nShadowBias = 0;
    for (auto _ : state) {
        DrawFrame();
        benchmark::DoNotOptimize(target.m_data);
    }
    raster.EndScene();
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
} // namespace

BENCHMARK_CAPTURE(MemsetZ, Z32, 0x106);
BENCHMARK_CAPTURE(DepthFrame, Zi32b32Portable, 0x106, kPortable);
BENCHMARK_CAPTURE(DepthFrame, Zi32b32PIII, 0x106, kPIII);
BENCHMARK_CAPTURE(DepthFrame, Zi32b32K63D, 0x106, kK63D);
BENCHMARK_CAPTURE(MemsetZ, Z16, 0x806);
BENCHMARK_CAPTURE(DepthFrame, Zi32b15Portable, 0x806, kPortable);
BENCHMARK_CAPTURE(DepthFrame, Zi32b15PIII, 0x806, kPIII);
BENCHMARK_CAPTURE(DepthFrame, Zi32b15K63D, 0x806, kK63D);
BENCHMARK_CAPTURE(ShadowFrame, Portable, kPortable);
BENCHMARK_CAPTURE(ShadowFrame, PII, kPII);
BENCHMARK_CAPTURE(ShadowFrame, PIII, kPIII);
BENCHMARK_CAPTURE(ShadowFrame, K63D, kK63D);
