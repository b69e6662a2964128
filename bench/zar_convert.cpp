// The movie frame converters on a 640 x 480 frame, beside memcpy of the bytes
// they write: the scalers to 800 x 600 and 1024 x 768 (portable and SSE2, and
// the fixed-size ones as chosen for this processor), the
// clipped copy of the whole frame, and the alpha runs of a mask that mixes
// transparent, opaque and blended runs. items_per_second counts output pixels.
#include "video/ZarConvert.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kW = 640, kH = 480;

std::vector<uint8_t> Source(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = uint8_t(i * 37 + (i >> 8));
    return v;
}

void Finish(benchmark::State& state, size_t pixels, uint32_t bytes)
{
    state.SetItemsProcessed(int64_t(state.iterations() * pixels));
    state.SetBytesProcessed(int64_t(state.iterations() * pixels * bytes));
}

void Memcpy(benchmark::State& state, size_t pixels, uint32_t bytes)
{
    std::vector<uint8_t> a(pixels * bytes, 1), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    Finish(state, pixels, bytes);
}

// One scaling of the frame into a width x (480 x width / 640) output: `scale(source, destination)`.
template <typename Call> void Scaled(benchmark::State& state, uint32_t bytes, uint32_t width, Call scale)
{
    auto src = Source(size_t(kW) * kH * bytes);
    const uint32_t height = kH * width / kW;
    std::vector<uint8_t> dst(size_t(width) * height * bytes);
    for (auto _ : state) {
        scale(src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    Finish(state, size_t(width) * height, bytes);
}

using Scale = void (*)(const void*, void*, int32_t, int32_t);
void Scaler(benchmark::State& state, Scale scale, uint32_t bytes, uint32_t width)
{
    Scaled(state, bytes, width, [&](const void* s, void* d) { scale(s, d, int32_t(kH), int32_t(width)); });
}

// The fixed-size scalers (480 rows) as the process chooses them.
using ScaleFixed = void (*)(const void*, void*, int32_t);
void FixedScaler(benchmark::State& state, ScaleFixed scale, uint32_t width)
{
    Scaled(state, 2, width, [&](const void* s, void* d) { scale(s, d, int32_t(width)); });
}

using Copy = void (*)(const ZarBlitDesc&, int32_t, int32_t, void*);
void CopyRect(benchmark::State& state, Copy copy, uint32_t bytes)
{
    auto src = Source(size_t(kW) * kH * bytes);
    std::vector<uint8_t> dst(size_t(kW) * kH * bytes);
    ZarBlitDesc d;
    d.pixels = src.data();
    d.width = d.rectWidth = d.clipRight = d.dstPitch = int32_t(kW);
    d.height = d.rectHeight = d.clipBottom = int32_t(kH);
    for (auto _ : state) {
        copy(d, 0, 0, dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    Finish(state, size_t(kW) * kH, bytes);
}

// Runs of 16 pixels: a quarter transparent, a quarter opaque, half blended at varied levels.
std::vector<uint8_t> Mask()
{
    std::vector<uint8_t> runs;
    const uint8_t levels[] = { 0, 31, 8, 20 };
    for (uint32_t i = 0; i < kW * kH / 16; ++i) {
        runs.push_back(15);
        runs.push_back(levels[i % 4]);
    }
    return runs;
}

using Runs = void (*)(const void*, void*, const uint8_t*, size_t, int32_t, int32_t, int32_t);
void AlphaRuns(benchmark::State& state, Runs runs, uint32_t bytes)
{
    ZarBuildAlphaTables(16);
    auto src = Source(size_t(kW) * kH * bytes);
    auto dst = Source(size_t(kW) * kH * bytes);
    const std::vector<uint8_t> mask = Mask();
    for (auto _ : state) {
        runs(src.data(), dst.data(), mask.data(), mask.size(), int32_t(kW), int32_t(kH), int32_t(kW));
        benchmark::DoNotOptimize(dst.data());
    }
    Finish(state, size_t(kW) * kH, bytes);
}
} // namespace

#define BOTH(name, bytes, width)                                                                             \
    BENCHMARK_CAPTURE(Scaler, name##_portable, PixelPortable::name, bytes, width);                           \
    BENCHMARK_CAPTURE(Scaler, name##_sse2, PixelSse2::name, bytes, width)

BENCHMARK_CAPTURE(Memcpy, frame_16bit, size_t(kW) * kH, 2);
BENCHMARK_CAPTURE(Memcpy, frame_32bit, size_t(kW) * kH, 4);
BENCHMARK_CAPTURE(CopyRect, ZarCopyRect16, ZarCopyRect16, 2);
BENCHMARK_CAPTURE(CopyRect, ZarCopyRect32, ZarCopyRect32, 4);
BENCHMARK_CAPTURE(AlphaRuns, ZarAlphaRuns16, ZarAlphaRuns16, 2);
BENCHMARK_CAPTURE(AlphaRuns, ZarAlphaRuns32, ZarAlphaRuns32, 4);
BENCHMARK_CAPTURE(Memcpy, frame800_16bit, size_t(800) * 600, 2);
BENCHMARK_CAPTURE(Memcpy, frame800_32bit, size_t(800) * 600, 4);
BOTH(ZarScale800Rows_555, 2, 800);
BOTH(ZarScale800Rows_565, 2, 800);
BOTH(ZarScale800Rows_32, 4, 800);
BENCHMARK_CAPTURE(FixedScaler, ZarScale800_555, ZarScale800_555, 800);
BENCHMARK_CAPTURE(FixedScaler, ZarScale800_565, ZarScale800_565, 800);
BENCHMARK_CAPTURE(Memcpy, frame1024_16bit, size_t(1024) * 768, 2);
BENCHMARK_CAPTURE(Memcpy, frame1024_32bit, size_t(1024) * 768, 4);
BOTH(ZarScale1024Rows_555, 2, 1024);
BOTH(ZarScale1024Rows_565, 2, 1024);
BOTH(ZarScale1024Rows_32, 4, 1024);
BENCHMARK_CAPTURE(FixedScaler, ZarScale1024_555, ZarScale1024_555, 1024);
BENCHMARK_CAPTURE(FixedScaler, ZarScale1024_565, ZarScale1024_565, 1024);
