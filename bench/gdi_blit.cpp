// GDI block copies from a memory context's bitmap (what the display library's
// bitmaps go through), beside memcpy of the same picture.
#include "os/gdi_bitmap.h"

#include "kit/bmp_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Source {
    HBITMAP bitmap = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    explicit Source(int bitCount)
    {
        KitBmp bmp;
        bmp.width = kWidth;
        bmp.height = kHeight;
        bmp.bitCount = bitCount;
        for (uint32_t i = 0; i < 256; ++i)
            bmp.colours.push_back(i * 0x010101);
        bmp.pixels.resize(size_t(kWidth) * kHeight);
        for (size_t i = 0; i < bmp.pixels.size(); ++i)
            bmp.pixels[i] = bitCount == 24 ? uint32_t(i * 2654435761u) & 0xFFFFFF : uint32_t(i & 0xFF);
        std::vector<uint8_t> dib = KitBmpDib(bmp);
        bitmap = OsReadDib(dib.data(), dib.size(), false);
        SelectObject(dc, bitmap);
    }
    ~Source()
    {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

struct Target {
    std::vector<uint8_t> pixels;
    HDC dc;
    Target(int width, int height, int bits)
        : pixels(size_t(width) * height * (bits / 8))
    {
        GDISURFACEBITS b { pixels.data(), width, height, width * (bits / 8), DWORD(bits), 0xFF0000, 0xFF00, 0xFF };
        if (bits == 16) {
            b.redMask = 0xF800;
            b.greenMask = 0x07E0;
            b.blueMask = 0x001F;
        }
        dc = CreateSurfaceDC(b);
    }
    ~Target() { DeleteSurfaceDC(dc); }
};

// A 24-bit picture into a 5-6-5 surface: every pixel converted.
void BM_BitBlt24To565(benchmark::State& state)
{
    Source source(24);
    Target target(kWidth, kHeight, 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(target.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY));
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// An 8-bit picture through its colour table into 32 bits.
void BM_BitBlt8To32(benchmark::State& state)
{
    Source source(8);
    Target target(kWidth, kHeight, 32);
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(target.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY));
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Same layout on both sides: row copies.
void BM_BitBlt32To32(benchmark::State& state)
{
    Target from(kWidth, kHeight, 32);
    Target to(kWidth, kHeight, 32);
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(to.dc, 0, 0, kWidth, kHeight, from.dc, 0, 0, SRCCOPY));
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Twice the size, nearest pixel.
void BM_StretchBlt24To565Double(benchmark::State& state)
{
    Source source(24);
    Target target(kWidth * 2, kHeight * 2, 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            StretchBlt(target.dc, 0, 0, kWidth * 2, kHeight * 2, source.dc, 0, 0, kWidth, kHeight, SRCCOPY));
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_Memcpy32(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(kWidth) * kHeight * 4, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

} // namespace

BENCHMARK(BM_BitBlt24To565);
BENCHMARK(BM_BitBlt8To32);
BENCHMARK(BM_BitBlt32To32);
BENCHMARK(BM_StretchBlt24To565Double);
BENCHMARK(BM_Memcpy32);
