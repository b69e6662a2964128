// The text item's software background box over a whole frame: the halved colour
// written two pixels a store (32 bits) or value-and-zero pairs (16 bits),
// beside a memset of the same bytes. Frames of 640 x 480 and 1024 x 768.
#include "pixel/PixelBuffer.h"
#include "ui/TxtItem.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void BM_Memset(benchmark::State& state)
{
    const int64_t w = state.range(0), h = state.range(1), bytes = state.range(2) / 8;
    std::vector<uint8_t> frame(size_t(w * h * bytes));
    for (auto _ : state) {
        memset(frame.data(), 0x3F, frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(frame.size()));
}
BENCHMARK(BM_Memset)->Args({ 640, 480, 16 })->Args({ 1024, 768, 16 })->Args({ 640, 480, 32 })->Args({ 1024, 768, 32 });

void BM_TextBackground(benchmark::State& state)
{
    const int64_t w = state.range(0), h = state.range(1), bits = state.range(2);
    CMemorySurface surface(uint32_t(w), uint32_t(h), PixelFormatFromId(bits == 32 ? PFID_X8R8G8B8 : PFID_R5G6B5),
        int32_t(w), 1);
    for (auto _ : state) {
        CTxtItem::DrawBackground(&surface, 0, 0, int32_t(w), int32_t(h), 0xFFC08040);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * w * h * (bits / 8));
}
BENCHMARK(BM_TextBackground)->Args({ 640, 480, 16 })->Args({ 1024, 768, 16 })->Args({ 640, 480, 32 })->Args({ 1024, 768, 32 });

} // namespace
