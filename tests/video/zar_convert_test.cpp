#include "pixel/PixelCpu.h"
#include "video/ZarConvert.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {
using Scale = void (*)(const void*, void*, int32_t, int32_t);

struct Scaler {
    const char* name;
    Scale plain, portable, sse2;
    uint32_t bytes, bandIn, bandOut, width;
};
#define SCALER(n, b, i, o, w)                                                                                \
    {                                                                                                        \
#n, n, PixelPortable::n, PixelSse2::n, b, i, o, w                                                    \
    }
const Scaler kScalers[] = {
    SCALER(ZarScale800Rows_555, 2, 4, 5, 800),
    SCALER(ZarScale800Rows_565, 2, 4, 5, 800),
    SCALER(ZarScale800Rows_32, 4, 4, 5, 800),
    SCALER(ZarScale1024Rows_555, 2, 5, 8, 1024),
    SCALER(ZarScale1024Rows_565, 2, 5, 8, 1024),
    SCALER(ZarScale1024Rows_32, 4, 5, 8, 1024),
};
#undef SCALER

uint32_t PixelAt(const std::vector<uint8_t>& image, size_t index, uint32_t bytes)
{
    uint32_t v = 0;
    memcpy(&v, &image[index * bytes], bytes);
    return v;
}
} // namespace

// A uniform frame stays uniform; rows past the last whole band and the gap after each output row
// are never written.
TEST(ZarConvert, ScalersKeepUniformFramesAndTouchOnlyWholeBands)
{
    for (const Scaler& s : kScalers) {
        // 32 bits: the fourth byte is 0 in computed pixels, so a uniform frame has it 0.
        const uint32_t colour = s.bytes == 2 ? 0xC631 : 0x00A1B2C3;
        for (int32_t height : { 7, 10, 3 }) {
            const uint32_t pitch = s.width + 6;
            std::vector<uint8_t> src(size_t(640) * height * s.bytes);
            for (size_t i = 0; i < src.size() / s.bytes; ++i)
                memcpy(&src[i * s.bytes], &colour, s.bytes);
            const uint32_t bands = uint32_t(height) / s.bandIn, rows = bands * s.bandOut + 3;
            std::vector<uint8_t> dst(size_t(pitch) * rows * s.bytes, 0xEE);
            s.plain(src.data(), dst.data(), height, int32_t(pitch));
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < pitch; ++x) {
                    bool written = y < bands * s.bandOut && x < s.width;
                    uint32_t expected = written ? colour : (s.bytes == 2 ? 0xEEEE : 0xEEEEEEEE);
                    ASSERT_EQ(PixelAt(dst, size_t(y) * pitch + x, s.bytes), expected)
                        << s.name << " height " << height << " at " << x << "," << y;
                }
        }
    }
    // The fixed-size ones do 480 rows.
    std::vector<uint16_t> src(640 * 480, 0x0421), dst(1024 * 769, 0xEEEE);
    ZarScale1024_555(src.data(), dst.data(), 1024);
    EXPECT_EQ(dst[1024 * 767 + 1023], 0x0421);
    EXPECT_EQ(dst[1024 * 768], 0xEEEE);
}

// In 16 bits the first pixel of each group and the first row of each band come out as they went
// in, bit 15 of 5-5-5 included; in 32 bits only the pixels copied whole keep their fourth byte.
TEST(ZarConvert, WholePixelsAndTheFourthByte)
{
    std::mt19937 rng(3);
    for (const Scaler& s : kScalers) {
        const uint32_t bands = 2;
        std::vector<uint8_t> src(size_t(640) * s.bandIn * bands * s.bytes);
        for (auto& b : src)
            b = uint8_t(rng() | 0x80); // every 16-bit pixel has bit 15 set
        std::vector<uint8_t> dst(size_t(s.width) * s.bandOut * bands * s.bytes);
        s.plain(src.data(), dst.data(), int32_t(s.bandIn * bands), int32_t(s.width));
        for (uint32_t band = 0; band < bands; ++band) {
            const size_t in = size_t(640) * s.bandIn * band, out = size_t(s.width) * s.bandOut * band;
            for (uint32_t g = 0; g < 640 / s.bandIn; ++g) {
                uint32_t first = PixelAt(src, in + g * s.bandIn, s.bytes),
                         last = PixelAt(src, in + g * s.bandIn + s.bandIn - 1, s.bytes);
                uint32_t outFirst = PixelAt(dst, out + g * s.bandOut, s.bytes);
                uint32_t outLast = PixelAt(dst, out + g * s.bandOut + s.bandOut - 1, s.bytes);
                if (s.bytes == 2) {
                    ASSERT_EQ(outFirst, first) << s.name << " band " << band << " group " << g;
                    ASSERT_EQ(outLast, last) << s.name << " band " << band << " group " << g;
                    continue;
                }
                // To 800 the first pixel is copied whole and the last computed; to 1024 the reverse.
                bool to800 = s.width == 800;
                ASSERT_EQ(outFirst, to800 ? first : first & 0xFFFFFF) << s.name << " group " << g;
                ASSERT_EQ(outLast, to800 ? last & 0xFFFFFF : last) << s.name << " group " << g;
                // A computed row: the fourth byte is 0 everywhere.
                ASSERT_EQ(PixelAt(dst, out + s.width + g * s.bandOut, s.bytes) >> 24, 0u) << s.name;
            }
        }
    }
    // Weights: (p1 + 7 p2) / 8 in 16 bits, (2 p1 + 6 p2) / 8 in 32 bits.
    std::vector<uint16_t> s16(640 * 5, 0);
    std::vector<uint32_t> s32(640 * 5, 0);
    s16[1] = s32[1] = 8;
    s16[2] = s32[2] = 16;
    std::vector<uint16_t> d16(1024 * 8);
    std::vector<uint32_t> d32(1024 * 8);
    ZarScale1024Rows_565(s16.data(), d16.data(), 5, 1024);
    ZarScale1024Rows_32(s32.data(), d32.data(), 5, 1024);
    EXPECT_EQ(d16[3], (8 + 7 * 16) / 8);
    EXPECT_EQ(d32[3], uint32_t(2 * 8 + 6 * 16) / 8);
}

TEST(ZarConvert, VectorisedScalersMatchPortable)
{
    std::mt19937 rng(7);
    for (const Scaler& s : kScalers) {
        int32_t height = int32_t(s.bandIn * 2 + rng() % 4);
        std::vector<uint8_t> src(size_t(640) * height * s.bytes);
        for (auto& b : src)
            b = uint8_t(rng());
        std::vector<uint8_t> a(size_t(s.width + 4) * 2 * height * s.bytes, 0x5A), c = a;
        s.portable(src.data(), a.data(), height, int32_t(s.width + 4));
        s.sse2(src.data(), c.data(), height, int32_t(s.width + 4));
        ASSERT_EQ(a, c) << s.name;
    }
}

TEST(ZarConvert, ClippedCopy)
{
    // A 5 x 3 source of pixels numbered 1..15, into an 8 x 6 destination clipped to (1, 1)-(7, 5).
    std::vector<uint16_t> src(15);
    for (int i = 0; i < 15; ++i)
        src[i] = uint16_t(i + 1);
    ZarBlitDesc base;
    base.pixels = src.data();
    base.width = 5;
    base.height = 3;
    base.dstPitch = 8;
    base.rectWidth = 5;
    base.rectHeight = 3;
    base.clipLeft = 1;
    base.clipTop = 1;
    base.clipRight = 7;
    base.clipBottom = 5;
    struct {
        const char* name;
        int32_t left, top, width, height, x, y;
        size_t count; // pixels written
        std::vector<std::pair<int, int>> expected; // (destination index, source pixel)
    } cases[] = {
        { "left of the clip", 0, 0, 5, 3, -5, 1, 0, {} },
        { "above the clip", 0, 0, 5, 3, 2, -3, 0, {} },
        { "whole, odd width", 0, 0, 5, 3, 1, 1, 15,
            { { 9, 1 }, { 13, 5 }, { 17, 6 }, { 25, 11 }, { 29, 15 } } },
        { "negative left moves x right", -2, 0, 4, 1, 1, 1, 2, { { 11, 1 }, { 12, 2 } } },
        { "clipped on the right and below", 3, 1, 2, 2, 6, 4, 1, { { 38, 9 } } },
        { "empty", 0, 0, 0, 3, 1, 1, 0, {} },
    };
    for (const auto& c : cases) {
        ZarBlitDesc d = base;
        d.left = c.left;
        d.top = c.top;
        d.rectWidth = c.width;
        d.rectHeight = c.height;
        std::vector<uint16_t> dst(8 * 6, 0);
        ZarCopyRect16(d, c.x, c.y, dst.data());
        size_t written = 0;
        for (uint16_t v : dst)
            written += v != 0;
        EXPECT_EQ(written, c.count) << c.name;
        for (auto [at, value] : c.expected)
            EXPECT_EQ(dst[size_t(at)], value) << c.name << " at " << at;
    }
    // 32 bits: the same clipping.
    std::vector<uint32_t> s32(4, 0xA0B0C0D0), d32(4, 0);
    ZarBlitDesc d = base;
    d.pixels = s32.data();
    d.width = 2;
    d.height = 2;
    d.dstPitch = 2;
    d.rectWidth = 2;
    d.rectHeight = 2;
    d.clipLeft = d.clipTop = 0;
    d.clipRight = d.clipBottom = 2;
    ZarCopyRect32(d, 1, 0, d32.data());
    EXPECT_EQ(d32, (std::vector<uint32_t> { 0, 0xA0B0C0D0, 0, 0xA0B0C0D0 }));
}

TEST(ZarConvert, AlphaRuns)
{
    ZarBuildAlphaTables(16);
    // A 3 x 2 frame in a destination of pitch 5: runs (2 at level 0), (3 at 16: across the row
    // end), (1 at 31).
    const std::vector<uint8_t> runs = { 1, 0, 2, 16, 0, 31 };
    std::vector<uint32_t> s32 = { 0x10203040, 0x10203040, 0x80808080, 0x11111111, 0x22222222, 0x33333333 };
    std::vector<uint32_t> d32(10, 0x00FF0002);
    ZarAlphaRuns32(s32.data(), d32.data(), runs.data(), runs.size(), 3, 2, 5);
    auto half = [](uint32_t d, uint32_t s) {
        uint32_t out = 0;
        for (int k = 0; k < 32; k += 8)
            out |= ((((d >> k) & 0xFF) + ((s >> k) & 0xFF)) / 2) << k;
        return out;
    };
    EXPECT_EQ(d32[0], 0x00FF0002u); // level 0: unchanged
    EXPECT_EQ(d32[1], 0x00FF0002u);
    EXPECT_EQ(d32[2], half(0x00FF0002, 0x80808080)); // level 16: (d + s) / 2 per byte
    EXPECT_EQ(d32[3], 0x00FF0002u); // the row gap
    EXPECT_EQ(d32[4], 0x00FF0002u);
    EXPECT_EQ(d32[5], half(0x00FF0002, 0x11111111)); // the run goes on after the gap
    EXPECT_EQ(d32[6], half(0x00FF0002, 0x22222222));
    EXPECT_EQ(d32[7], 0x33333333u); // level 31: a copy
    EXPECT_EQ(d32[8], 0x00FF0002u);

    // 16 bits: source + the destination's share from the tables, which at level 31 is nothing.
    std::vector<uint16_t> s16 = { 1, 2, 3, 4, 5, 6 }, d16(10, 0xFFFF);
    ZarAlphaRuns16(s16.data(), d16.data(), runs.data(), runs.size(), 3, 2, 5);
    const ZarAlphaTables& t = GetZarAlphaTables();
    EXPECT_EQ(d16[0], 0xFFFF);
    EXPECT_EQ(d16[2], uint16_t(3 + t.highTable[16][0xFF] + t.lowTable[16][0xFF]));
    EXPECT_EQ(d16[5], uint16_t(4 + t.highTable[16][0xFF] + t.lowTable[16][0xFF]));
    EXPECT_EQ(d16[7], 6);
    EXPECT_EQ(d16[3], 0xFFFF);
    // Table entries: 5-6-5 white at level 16 keeps 15/32 of each channel (green rounded half up).
    EXPECT_EQ(
        t.highTable[16][0xFF], uint32_t((31 * 15) >> 5) << 11 | uint32_t((((56 * 15) >> 4) + 1) >> 1) << 5);
    EXPECT_EQ(t.lowTable[16][0xFF], uint32_t((7 * 15) >> 5) << 5 | uint32_t(31 * 15) >> 5);
    EXPECT_EQ(t.highTable[31][0xFF], 0u);
    ZarBuildAlphaTables(15);
    EXPECT_EQ(
        t.highTable[0][0x7F], uint32_t((31 * 31) >> 5) << 10 | uint32_t(((3 * 8 * 31 >> 4) + 1) >> 1) << 5);
    ZarBuildAlphaTables(24); // left as they are
    EXPECT_EQ(
        t.highTable[0][0x7F], uint32_t((31 * 31) >> 5) << 10 | uint32_t(((3 * 8 * 31 >> 4) + 1) >> 1) << 5);

    // Runs longer than the frame, or a mask cut short: nothing outside the frame's rows.
    const std::vector<uint8_t> tooLong = { 255, 31, 255, 31 };
    std::vector<uint16_t> big(600, 7), out(5 * 3, 0);
    ZarAlphaRuns16(big.data(), out.data(), tooLong.data(), tooLong.size(), 3, 2, 5);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], (i % 5 < 3 && i < 10) ? 7 : 0) << i;
    std::vector<uint16_t> cut(15, 0);
    ZarAlphaRuns16(big.data(), cut.data(), tooLong.data(), 3, 3, 2, 5); // one and a half runs
    EXPECT_EQ(cut[7], 7);
}
