// The transitions' blend of two full-screen pictures, row by row so that each
// picture keeps its own pitch (arguments: width, height, 1 for rows, 0 for the
// whole image in one call), beside memcpy of the same bytes. 32-bit pictures.
#include "gfx2d/PixelRoutines.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_Blend32(benchmark::State& state)
{
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    const bool rows = state.range(2) != 0;
    std::vector<uint32_t> a(size_t(w) * h, 0x00804020), b(size_t(w) * h, 0x00102040);
    for (auto _ : state) {
        if (rows)
            for (uint32_t y = 0; y < h; ++y)
                MmxBlend32(&a[size_t(y) * w], &b[size_t(y) * w], 128, w, 1, 0);
        else
            MmxBlend32(a.data(), b.data(), 128, w, h, int32_t(w));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(a.size() * 4));
}
BENCHMARK(BM_Blend32)->Args({ 640, 480, 1 })->Args({ 640, 480, 0 })->Args({ 1024, 768, 1 })->Args({ 1024, 768, 0 });

void BM_Memcpy32(benchmark::State& state)
{
    const size_t n = size_t(state.range(0)) * size_t(state.range(1));
    std::vector<uint32_t> a(n, 1), b(n);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), n * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n * 4));
}
BENCHMARK(BM_Memcpy32)->Args({ 640, 480 })->Args({ 1024, 768 });

} // namespace
