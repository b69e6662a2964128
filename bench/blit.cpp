// The whole-buffer blits the engine runs every frame, at 800 x 600, beside a
// memcpy of the destination's bytes. Pixels per second in items_per_second.
#include "gfx2d/pixel/ConvertBlit.h"
#include "gfx2d/pixel/PixelCpu.h"
#include "gfx2d/pixel/SoftBlit.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kWidth = 800, kHeight = 600;

void Fill(CPixelBuffer& b)
{
    size_t n = size_t(b.m_width) * b.m_height * b.BytesPerPixel();
    for (size_t i = 0; i < n; ++i)
        b.m_data[i] = uint8_t(i * 131 + (i >> 9));
}

void Blit(benchmark::State& state, uint32_t srcId, uint32_t dstId, bool vector, bool key)
{
    CMemorySurface src(kWidth, kHeight, PixelFormatFromId(srcId), 0, 1);
    CMemorySurface dst(kWidth, kHeight, PixelFormatFromId(dstId), 0, 1);
    Fill(src);
    SetPixelCpuFeatureOverride(vector ? GetPixelCpuFeatures() : 0);
    for (auto _ : state) {
        if (key)
            SoftBlitColorKey(dst, src, 0xf81f);
        else
            SoftBlit(dst, src);
        benchmark::DoNotOptimize(dst.m_data);
    }
    ClearPixelCpuFeatureOverride();
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * dst.BytesPerPixel());
}

void Memcpy(benchmark::State& state, uint32_t bytes)
{
    std::vector<uint8_t> a(size_t(kWidth) * kHeight * bytes, 1), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * a.size());
}
}

BENCHMARK_CAPTURE(Blit, x8r8g8b8_to_r5g6b5_sse2, PFID_X8R8G8B8, PFID_R5G6B5, true, false);
BENCHMARK_CAPTURE(Blit, x8r8g8b8_to_r5g6b5_scalar, PFID_X8R8G8B8, PFID_R5G6B5, false, false);
BENCHMARK_CAPTURE(Memcpy, dst_16bit, 2);
BENCHMARK_CAPTURE(Blit, r5g6b5_to_x8r8g8b8_sse2, PFID_R5G6B5, PFID_X8R8G8B8, true, false);
BENCHMARK_CAPTURE(Blit, r5g6b5_to_x8r8g8b8_scalar, PFID_R5G6B5, PFID_X8R8G8B8, false, false);
BENCHMARK_CAPTURE(Blit, r5g6b5_to_a8r8g8b8_key_sse2, PFID_R5G6B5, PFID_A8R8G8B8, true, true);
BENCHMARK_CAPTURE(Blit, r5g6b5_to_a8r8g8b8_key_scalar, PFID_R5G6B5, PFID_A8R8G8B8, false, true);
BENCHMARK_CAPTURE(Memcpy, dst_32bit, 4);
BENCHMARK_CAPTURE(Blit, same_r5g6b5, PFID_R5G6B5, PFID_R5G6B5, true, false);
BENCHMARK_CAPTURE(Blit, same_x8r8g8b8, PFID_X8R8G8B8, PFID_X8R8G8B8, true, false);
BENCHMARK_CAPTURE(Blit, a8r8g8b8_to_a4r4g4b4_sse2, PFID_A8R8G8B8, PFID_A4R4G4B4, true, false);
BENCHMARK_CAPTURE(Blit, r8g8b8_to_x8r8g8b8_scalar, PFID_R8G8B8, PFID_X8R8G8B8, true, false);
