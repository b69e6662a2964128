// The colour filter's tint of a whole frame: 16-bit frames through the tint
// tables, 32-bit frames through the saturating add in its portable (argument 0)
// and SSE2 (1) forms, beside a memcpy of the same bytes. Frames of 640 x 480
// and 1024 x 768.
#include "gfx2d/ColorFilter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A tightly packed frame, with no gap between rows, holding a repeatable pattern that shifts by
// one every 512 bytes.
std::vector<uint8_t> Frame(int64_t w, int64_t h, int bytes)
{
    std::vector<uint8_t> f(size_t(w * h * bytes));
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = uint8_t(i * 37 + (i >> 9));
    return f;
}

void BM_Memcpy(benchmark::State& state)
{
    // The third argument is in bits: 16 becomes 2 bytes a pixel, so a 640 x 480 frame is 614,400
    // bytes.
    const int64_t w = state.range(0), h = state.range(1), bytes = state.range(2) / 8;
    std::vector<uint8_t> a = Frame(w, h, int(bytes)), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(a.size()));
}
BENCHMARK(BM_Memcpy)->Args({ 640, 480, 16 })->Args({ 1024, 768, 16 })->Args({ 640, 480, 32 })->Args({ 1024, 768, 32 });

void BM_TintWithTables(benchmark::State& state)
{
    const int64_t w = state.range(0), h = state.range(1);
    std::vector<uint8_t> f = Frame(w, h, 2);
    // The tables are built once before the loop, so their cost is left out of the rate.
    BuildColorFilterTables(16);
    for (auto _ : state) {
        // The frame is tinted in place, so each iteration starts from the result of the one before
        // and not from the first pattern. The last argument repeats the width, as the rows follow
        // each other directly.
        TintWithTables(f.data(), 3, 1, 2, uint32_t(w), uint32_t(h), int32_t(w));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.size()));
}
BENCHMARK(BM_TintWithTables)->Args({ 640, 480 })->Args({ 1024, 768 });

// Measures either form of the 32-bit add over the same frame and amounts. Repeated adds drive the
// channels towards their limit, where saturation holds them, so later iterations work on brighter
// pixels than the first.
void BM_AddColor32(benchmark::State& state)
{
    const int64_t w = state.range(0), h = state.range(1);
    std::vector<uint8_t> f = Frame(w, h, 4);
    // Both forms share one signature, so the choice is made once here and the loop has no branch
    // of its own.
    auto add = state.range(2) ? PixelSse2::MmxAddColor : PixelPortable::MmxAddColor;
    for (auto _ : state) {
        add(f.data(), 3, 1, 2, uint32_t(w), uint32_t(h), int32_t(w));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.size()));
}
BENCHMARK(BM_AddColor32)->Args({ 640, 480, 0 })->Args({ 640, 480, 1 })->Args({ 1024, 768, 0 })->Args({ 1024, 768, 1 });

} // namespace

namespace {

// The counterpart of the table benchmark for 16-bit frames: same pattern, sizes and amounts, but
// the depth goes along with each call and no table is built beforehand.
void BM_TintDirect16(benchmark::State& state)
{
    const int64_t w = state.range(0), h = state.range(1);
    std::vector<uint8_t> f = Frame(w, h, 2);
    for (auto _ : state) {
        TintDirect16(f.data(), 3, 1, 2, uint32_t(w), uint32_t(h), int32_t(w), 16);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.size()));
}
BENCHMARK(BM_TintDirect16)->Args({ 640, 480 })->Args({ 1024, 768 });

} // namespace
