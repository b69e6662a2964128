// The whole-buffer blits the engine runs every frame, at 800 x 600, beside a
// memcpy of the destination's bytes and pixman's SRC composite of the same
// formats. Pixels per second in items_per_second.
#include "pixel/ConvertBlit.h"
#include "pixel/PixelCpu.h"
#include "pixel/SoftBlit.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <pixman.h>
#include <vector>

namespace {
constexpr uint32_t kWidth = 800, kHeight = 600;

// Fills the buffer with a repeatable pattern. As 131 is odd, 256 bytes in a row take every value
// once, and the shifted term moves the pattern by one every 512 bytes: byte 0 is 0, byte 512 is 1.
void Fill(CPixelBuffer& b)
{
    size_t n = size_t(b.m_width) * b.m_height * b.BytesPerPixel();
    for (size_t i = 0; i < n; ++i)
        b.m_data[i] = uint8_t(i * 131 + (i >> 9));
}

// As a mask this leaves the feature word unchanged, while 0 clears every feature and so selects
// the portable loop.
constexpr uint32_t kAll = ~0u;

// `features`: the processor's feature word masked with it (kAll: everything it has).
void Blit(benchmark::State& state, uint32_t srcId, uint32_t dstId, uint32_t features, bool key)
{
    CMemorySurface src(kWidth, kHeight, PixelFormatFromId(srcId), 0, 1);
    CMemorySurface dst(kWidth, kHeight, PixelFormatFromId(dstId), 0, 1);
    Fill(src);
    // The mask can only take features away, so a case never runs instructions the processor lacks.
    // The override has to be in place before the first blit and is held for the whole loop.
    SetPixelCpuFeatureOverride(GetPixelCpuFeatures() & features);
    for (auto _ : state) {
        if (key)
            SoftBlitColorKey(dst, src, 0xf81f);
        else
            SoftBlit(dst, src);
        benchmark::DoNotOptimize(dst.m_data);
    }
    // The override is not tied to this function's scope, so it is cleared here to give the next
    // case the processor's own features.
    ClearPixelCpuFeatureOverride();
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // Bytes are those written, not read: with a 32-bit destination one iteration counts 480,000
    // pixels and 1,920,000 bytes, whatever the source format.
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * dst.BytesPerPixel());
}

// The same conversion through pixman, with the frame size and the pixel and byte counts of Blit,
// so that the two rates can be compared directly.
void Pixman(benchmark::State& state, pixman_format_code_t srcFormat, pixman_format_code_t dstFormat)
{
    int srcBytes = PIXMAN_FORMAT_BPP(srcFormat) / 8, dstBytes = PIXMAN_FORMAT_BPP(dstFormat) / 8;
    // The storage is in 32-bit words because pixman takes its bits that way: a 24-bit frame needs
    // 480,000 x 3 / 4 = 360,000 of them.
    std::vector<uint32_t> a(size_t(kWidth) * kHeight * size_t(srcBytes) / 4), b(size_t(kWidth) * kHeight * size_t(dstBytes) / 4);
    // The product is cut to 32 bits. An odd multiplier maps different indices to different words,
    // so no two source words are equal.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint32_t(i * 2654435761u);
    // Pixman wants a stride that is a multiple of four bytes. At 800 pixels a row is 1600, 2400 or
    // 3200 bytes, so it fits without padding; another width may need some.
    pixman_image_t* src = pixman_image_create_bits(srcFormat, kWidth, kHeight, a.data(), int(kWidth) * srcBytes);
    pixman_image_t* dst = pixman_image_create_bits(dstFormat, kWidth, kHeight, b.data(), int(kWidth) * dstBytes);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(b.data());
    }
    // This frees the image alone. The pixels belong to the vectors, which must outlive it.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * dstBytes);
}

// The lower bound for a conversion: it only moves as many bytes as the destination holds, 960,000
// for a 16-bit frame. Compare a pair with the entry of its destination's depth.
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

// the common pairs: ours with AVX2, with SSE2 only, the portable loop, pixman
#define COMMON_PAIR(name, src, dst, pixSrc, pixDst)                                                        \
    BENCHMARK_CAPTURE(Blit, name##_avx2, src, dst, kAll, false);                                             \
    BENCHMARK_CAPTURE(Blit, name##_sse2, src, dst, PIXEL_CPU_SSE2, false);                                   \
    BENCHMARK_CAPTURE(Blit, name##_scalar, src, dst, 0, false);                                              \
    BENCHMARK_CAPTURE(Pixman, name, pixSrc, pixDst)

COMMON_PAIR(x8r8g8b8_to_r5g6b5, PFID_X8R8G8B8, PFID_R5G6B5, PIXMAN_x8r8g8b8, PIXMAN_r5g6b5);
COMMON_PAIR(a8r8g8b8_to_r5g6b5, PFID_A8R8G8B8, PFID_R5G6B5, PIXMAN_a8r8g8b8, PIXMAN_r5g6b5);
COMMON_PAIR(x8r8g8b8_to_x1r5g5b5, PFID_X8R8G8B8, PFID_R5G5B5, PIXMAN_x8r8g8b8, PIXMAN_x1r5g5b5);
COMMON_PAIR(r5g6b5_to_x8r8g8b8, PFID_R5G6B5, PFID_X8R8G8B8, PIXMAN_r5g6b5, PIXMAN_x8r8g8b8);
COMMON_PAIR(r5g6b5_to_a8r8g8b8, PFID_R5G6B5, PFID_A8R8G8B8, PIXMAN_r5g6b5, PIXMAN_a8r8g8b8);
COMMON_PAIR(x1r5g5b5_to_x8r8g8b8, PFID_R5G5B5, PFID_X8R8G8B8, PIXMAN_x1r5g5b5, PIXMAN_x8r8g8b8);
COMMON_PAIR(r5g6b5_to_x1r5g5b5, PFID_R5G6B5, PFID_R5G5B5, PIXMAN_r5g6b5, PIXMAN_x1r5g5b5);
COMMON_PAIR(x1r5g5b5_to_r5g6b5, PFID_R5G5B5, PFID_R5G6B5, PIXMAN_x1r5g5b5, PIXMAN_r5g6b5);
COMMON_PAIR(r8g8b8_to_x8r8g8b8, PFID_R8G8B8, PFID_X8R8G8B8, PIXMAN_r8g8b8, PIXMAN_x8r8g8b8);
COMMON_PAIR(r8g8b8_to_r5g6b5, PFID_R8G8B8, PFID_R5G6B5, PIXMAN_r8g8b8, PIXMAN_r5g6b5);
BENCHMARK_CAPTURE(Memcpy, dst_16bit, 2);
BENCHMARK_CAPTURE(Memcpy, dst_32bit, 4);
// The keyed blits are measured at both ends of the feature range and have no pixman case beside
// them.
BENCHMARK_CAPTURE(Blit, r5g6b5_to_a8r8g8b8_key_avx2, PFID_R5G6B5, PFID_A8R8G8B8, kAll, true);
BENCHMARK_CAPTURE(Blit, r5g6b5_to_a8r8g8b8_key_scalar, PFID_R5G6B5, PFID_A8R8G8B8, 0, true);
// Source and destination formats are equal here, so no conversion is needed and memcpy is the
// direct comparison.
BENCHMARK_CAPTURE(Blit, same_r5g6b5, PFID_R5G6B5, PFID_R5G6B5, kAll, false);
BENCHMARK_CAPTURE(Blit, same_x8r8g8b8, PFID_X8R8G8B8, PFID_X8R8G8B8, kAll, false);
BENCHMARK_CAPTURE(Blit, a8r8g8b8_to_a4r4g4b4_sse2, PFID_A8R8G8B8, PFID_A4R4G4B4, kAll, false);
