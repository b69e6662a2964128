// The image row converters and the pixel routines on a 640 x 480 frame (the
// scalers: to 800 x 600 and 1024 x 768), portable against SSE2, beside memcpy
// of the destination's bytes. items_per_second counts destination pixels.
#include "gfx2d/ImageConvert.h"
#include "gfx2d/PixelRoutines.h"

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

void Finish(benchmark::State& state, size_t pixels, uint32_t dstBytes)
{
    state.SetItemsProcessed(int64_t(state.iterations() * pixels));
    state.SetBytesProcessed(int64_t(state.iterations() * pixels * dstBytes));
}

using Image = void (*)(const void*, void*, uint32_t, uint32_t, int32_t);
void ImageRoutine(benchmark::State& state, Image routine, uint32_t srcBytes, uint32_t dstBytes)
{
    auto src = Source(size_t(kW) * kH * 4);
    std::vector<uint8_t> dst(size_t(kW) * kH * dstBytes);
    for (auto _ : state) {
        routine(src.data(), dst.data(), kW, kH, int32_t(kW));
        benchmark::DoNotOptimize(dst.data());
    }
    Finish(state, size_t(kW) * kH, dstBytes);
}

using Blend = void (*)(const void*, void*, uint32_t, uint32_t, uint32_t, int32_t);
void BlendRoutine(benchmark::State& state, Blend routine, uint32_t bytes)
{
    auto src = Source(size_t(kW) * kH * bytes);
    std::vector<uint8_t> dst = Source(size_t(kW) * kH * bytes);
    for (auto _ : state) {
        routine(src.data(), dst.data(), 100, kW, kH, int32_t(kW));
        benchmark::DoNotOptimize(dst.data());
    }
    Finish(state, size_t(kW) * kH, bytes);
}

using Scale = void (*)(const void*, void*, uint32_t, int32_t);
void ScaleRoutine(
    benchmark::State& state, Scale routine, uint32_t srcBytes, uint32_t dstBytes, uint32_t width)
{
    auto src = Source(size_t(kW) * kH * srcBytes);
    for (size_t i = 1; srcBytes == 2 && i < src.size(); i += 2)
        src[i] &= 0x7f;
    uint32_t height = kH * width / kW;
    std::vector<uint8_t> dst(size_t(width) * height * dstBytes);
    for (auto _ : state) {
        routine(src.data(), dst.data(), kH, int32_t(width));
        benchmark::DoNotOptimize(dst.data());
    }
    Finish(state, size_t(width) * height, dstBytes);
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
}

#define BOTH_IMAGE(name, s, d)                                                                               \
    BENCHMARK_CAPTURE(ImageRoutine, name##_portable, PixelPortable::name, s, d);                             \
    BENCHMARK_CAPTURE(ImageRoutine, name##_sse2, PixelSse2::name, s, d)
#define BOTH_BLEND(name, b)                                                                                  \
    BENCHMARK_CAPTURE(BlendRoutine, name##_portable, PixelPortable::name, b);                                \
    BENCHMARK_CAPTURE(BlendRoutine, name##_sse2, PixelSse2::name, b)
#define BOTH_SCALE(name, s, d, w)                                                                            \
    BENCHMARK_CAPTURE(ScaleRoutine, name##_portable, PixelPortable::name, s, d, w);                          \
    BENCHMARK_CAPTURE(ScaleRoutine, name##_sse2, PixelSse2::name, s, d, w)

BENCHMARK_CAPTURE(Memcpy, frame_16bit, size_t(kW) * kH, 2);
BENCHMARK_CAPTURE(Memcpy, frame_32bit, size_t(kW) * kH, 4);
BOTH_IMAGE(ConvertImage32To32, 4, 4);
BOTH_IMAGE(ConvertImage24To32, 3, 4);
BOTH_IMAGE(ConvertImage32To555Dither, 4, 2);
BOTH_IMAGE(ConvertImage32To565Dither, 4, 2);
BOTH_IMAGE(ConvertImage24To555Dither, 3, 2);
BOTH_IMAGE(ConvertImage24To565Dither, 3, 2);
BOTH_BLEND(MmxBlend32, 4);
BOTH_BLEND(MmxBlend565, 2);
BOTH_BLEND(MmxBlend555, 2);
BOTH_IMAGE(MmxAlphaBlend32, 4, 4);
BOTH_IMAGE(MmxAlphaBlend32To565, 4, 2);
BENCHMARK_CAPTURE(Memcpy, frame800_16bit, size_t(800) * 600, 2);
BENCHMARK_CAPTURE(Memcpy, frame1024_32bit, size_t(1024) * 768, 4);
BOTH_SCALE(MmxScale640To800_565To565, 2, 2, 800);
BOTH_SCALE(MmxScale640To800_565, 3, 2, 800);
BOTH_SCALE(MmxScale640To800_32, 3, 4, 800);
BOTH_SCALE(MmxScale640To1024_565, 2, 2, 1024);
BOTH_SCALE(MmxScale640To1024_32, 4, 4, 1024);
