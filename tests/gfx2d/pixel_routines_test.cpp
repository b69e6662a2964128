#include "gfx2d/PixelRoutines.h"
#include "pixel/PixelCpu.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {
template <typename T> std::vector<T> Random(size_t n, std::mt19937& rng)
{
    std::vector<T> v(n);
    for (auto& x : v)
        x = T(rng());
    return v;
}

uint32_t Blend(uint32_t d, uint32_t s, uint32_t w)
{
    return (d * (256 - w) + s * w) / 256;
}
}

TEST(PixelRoutines, ConstantBlendWorkedValues)
{
    std::vector<uint32_t> d = { 0x10203040, 0xffffffff }, s = { 0xf0e0d0c0, 0 };
    std::vector<uint32_t> out = d;
    MmxBlend32(s.data(), out.data(), 0, 2, 1, 2);
    EXPECT_EQ(out, d);
    MmxBlend32(s.data(), out.data(), 255, 2, 1, 2);
    EXPECT_EQ(out[0],
        Blend(0x10, 0xf0, 255) << 24 | Blend(0x20, 0xe0, 255) << 16 | Blend(0x30, 0xd0, 255) << 8
            | Blend(0x40, 0xc0, 255));
    EXPECT_EQ(out[0] & 0xff, 0xbfu); // one step short of the source where d < s
    EXPECT_EQ(out[1], 0u);

    std::vector<uint16_t> d16 = { 0xffff, 0x0020, 0x8000 }, s16 = { 0, 0, 0 };
    MmxBlend565(s16.data(), d16.data(), 0, 3, 1, 3);
    EXPECT_EQ(d16[0], 0xffdf); // bit 5 cleared even at weight 0
    EXPECT_EQ(d16[1], 0);
    std::vector<uint16_t> e16 = { 0xffff, 0x7fff };
    MmxBlend555(s16.data(), e16.data(), 0, 2, 1, 2);
    EXPECT_EQ(e16[0], 0x7fff);
    EXPECT_EQ(e16[1], 0x7fff);
}

TEST(PixelRoutines, AlphaBlendWorkedValues)
{
    std::vector<uint32_t> d = { 0xaa102030, 0xaa102030 }, s = { 0x00ffffff, 0xff804020 };
    MmxAlphaBlend32(s.data(), d.data(), 2, 1, 2);
    EXPECT_EQ(d[0], 0x00102030u); // alpha 0: colours kept, fourth byte 0
    EXPECT_EQ(d[1],
        uint32_t(255 * 255 / 256) << 24 | Blend(0x10, 0x80, 255) << 16 | Blend(0x20, 0x40, 255) << 8
            | Blend(0x30, 0x20, 255));
    std::vector<uint16_t> d16 = { 0xffff, 0xffff };
    std::vector<uint32_t> s2 = { 0x00000000, 0x80000000 };
    MmxAlphaBlend32To565(s2.data(), d16.data(), 2, 1, 2);
    EXPECT_EQ(d16[0], 0xffdf);
    // Half of white: 0xf8 x 128 / 256 = 0x7c -> 15 in each five-bit field.
    EXPECT_EQ(d16[1], 15 << 11 | 0x7e >> 3 << 6 | 15);
}

TEST(PixelRoutines, DitheredConversions)
{
    std::vector<uint32_t> black(8 * 4, 0), white(8 * 4, 0xffffffff);
    std::vector<uint16_t> out(8 * 4);
    MmxDither32To555(black.data(), out.data(), 8, 4, 8);
    for (uint16_t v : out)
        EXPECT_EQ(v, 0);
    MmxDither32To565(black.data(), out.data(), 8, 4, 8);
    // The green offset 7 lies at row index 3, column 2; the row index of row y is (4 - y) & 3.
    EXPECT_EQ(out[1 * 8 + 2], 0x20);
    EXPECT_EQ(out[1 * 8 + 6], 0x20);
    EXPECT_EQ(out[0 * 8 + 2], 0);
    EXPECT_EQ(out[2 * 8 + 2], 0);
    MmxDither32To565(white.data(), out.data(), 8, 4, 8);
    for (uint16_t v : out)
        EXPECT_EQ(v, 0xffff);
}

TEST(PixelRoutines, ScalerWeights)
{
    // One band of 5-5-5 rows: pixels 0..3 of the group with blue 0, 4, 8, 12 (red bit 15 clear).
    std::vector<uint16_t> src(640 * 4, 0);
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 4; ++x)
            src[r * 640 + x] = uint16_t(4 * x + 16 * r);
    std::vector<uint16_t> dst(800 * 5, 0xeeee);
    MmxScale640To800_555(src.data(), dst.data(), 4, 800);
    // Row 0: p0, (p0 + 3 p1) / 4, (2 p1 + 2 p2) / 4, (3 p2 + p3) / 4, p3.
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 3);
    EXPECT_EQ(dst[2], 6);
    EXPECT_EQ(dst[3], 9);
    EXPECT_EQ(dst[4], 12);
    // Row 1 mixes the first two source rows: (R0 + 3 R1) / 4 = (0 + 3 x 16) / 4.
    EXPECT_EQ(dst[800], 12);
    EXPECT_EQ(dst[800 * 4], src[640 * 3]); // the band's last row is its last source row

    // To 1024: the fourth output (p1 + 7 p2) / 8 in 16 bits, (2 p1 + 6 p2) / 8 in 32 bits.
    std::vector<uint16_t> s16(640 * 5, 0);
    std::vector<uint32_t> s32(640 * 5, 0);
    s16[1] = 8;
    s16[2] = 16;
    s32[1] = 8;
    s32[2] = 16;
    std::vector<uint16_t> d16(1024 * 8);
    std::vector<uint32_t> d32(1024 * 8);
    MmxScale640To1024_565(s16.data(), d16.data(), 5, 1024);
    MmxScale640To1024_32(s32.data(), d32.data(), 5, 1024);
    EXPECT_EQ(d16[3], (8 + 7 * 16) / 8);
    EXPECT_EQ(d32[3], uint32_t(2 * 8 + 6 * 16) / 8);
    EXPECT_EQ(d16[1], (5 * 0 + 3 * 8) / 8);
    EXPECT_EQ(d16[2], 8);
}

TEST(PixelRoutines, ScalersKeepFlatColoursAndLeftoverRows)
{
    struct {
        void (*scale)(const void*, void*, uint32_t, int32_t);
        uint32_t srcBytes, dstBytes, bandIn, bandOut, width;
        uint32_t srcPixel, dstPixel;
    } cases[] = {
        { MmxScale640To800_555, 2, 2, 4, 5, 800, 0x4321, 0x4321 },
        { MmxScale640To800_565To565, 2, 2, 4, 5, 800, 0xa5a5, 0xa5a5 },
        { MmxScale640To800_565, 3, 2, 4, 5, 800, 0x80c0ff, 0x861f },
        { MmxScale640To800_32To32, 4, 4, 4, 5, 800, 0x00123456, 0x00123456 },
        { MmxScale640To800_32, 3, 4, 4, 5, 800, 0x123456, 0x00123456 },
        { MmxScale640To1024_555, 2, 2, 5, 8, 1024, 0x1234, 0x1234 },
        { MmxScale640To1024_565, 2, 2, 5, 8, 1024, 0xffff, 0xffff },
        { MmxScale640To1024_32, 4, 4, 5, 8, 1024, 0x00fedcba, 0x00fedcba },
    };
    for (const auto& k : cases) {
        for (uint32_t rows : { k.bandIn - 1, k.bandIn, k.bandIn * 2 + 2 }) {
            std::vector<uint8_t> src(size_t(640) * rows * k.srcBytes);
            for (size_t i = 0; i < src.size(); i += k.srcBytes)
                memcpy(&src[i], &k.srcPixel, k.srcBytes);
            uint32_t outRows = rows * k.bandOut / k.bandIn;
            std::vector<uint8_t> dst(size_t(k.width) * (outRows + 1) * k.dstBytes, 0xee);
            k.scale(src.data(), dst.data(), rows, int32_t(k.width));
            for (uint32_t y = 0; y <= outRows; ++y) {
                for (uint32_t x = 0; x < k.width; ++x) {
                    uint32_t v = 0;
                    memcpy(&v, &dst[(size_t(y) * k.width + x) * k.dstBytes], k.dstBytes);
                    uint32_t expected = y < outRows ? k.dstPixel : (k.dstBytes == 2 ? 0xeeee : 0xeeeeeeee);
                    ASSERT_EQ(v, expected) << "rows " << rows << " at " << x << "," << y;
                }
            }
        }
    }
    // The fixed-size members always do 480 rows.
    std::vector<uint16_t> src(640 * 480, 0x0421), dst(800 * 601, 0xeeee);
    MmxScale640x480To800_555(src.data(), dst.data(), 800);
    EXPECT_EQ(dst[800 * 599 + 799], 0x0421);
    EXPECT_EQ(dst[800 * 600], 0xeeee);
}

TEST(PixelRoutines, VectorisedMatchesPortable)
{
    std::mt19937 rng(5);
    using Blend = void (*)(const void*, void*, uint32_t, uint32_t, uint32_t, int32_t);
    using Image = void (*)(const void*, void*, uint32_t, uint32_t, int32_t);
    using Scale = void (*)(const void*, void*, uint32_t, int32_t);
    struct {
        Blend portable, sse2;
        uint32_t srcBytes, dstBytes;
    } blends[] = {
        { PixelPortable::MmxBlend32, PixelSse2::MmxBlend32, 4, 4 },
        { PixelPortable::MmxBlend565, PixelSse2::MmxBlend565, 2, 2 },
        { PixelPortable::MmxBlend555, PixelSse2::MmxBlend555, 2, 2 },
    };
    struct {
        Image portable, sse2;
        uint32_t srcBytes, dstBytes;
    } images[] = {
        { PixelPortable::MmxAlphaBlend32, PixelSse2::MmxAlphaBlend32, 4, 4 },
        { PixelPortable::MmxAlphaBlend32To565, PixelSse2::MmxAlphaBlend32To565, 4, 2 },
        { PixelPortable::MmxDither32To555, PixelSse2::MmxDither32To555, 4, 2 },
        { PixelPortable::MmxDither32To565, PixelSse2::MmxDither32To565, 4, 2 },
    };
    for (uint32_t width = 1; width <= 40; ++width) {
        uint32_t height = 1 + rng() % 4, pitch = width + rng() % 3;
        uint32_t weight = width % 7 == 0 ? 256 + rng() % 300 : rng() % 257;
        auto src = Random<uint8_t>(size_t(width) * height * 4, rng);
        auto dst = Random<uint8_t>(size_t(pitch) * height * 4, rng);
        for (const auto& b : blends) {
            auto a = dst, c = dst;
            b.portable(src.data(), a.data(), weight, width, height, int32_t(pitch));
            b.sse2(src.data(), c.data(), weight, width, height, int32_t(pitch));
            ASSERT_EQ(a, c) << "blend width " << width << " weight " << weight;
        }
        for (const auto& i : images) {
            auto a = dst, c = dst;
            i.portable(src.data(), a.data(), width, height, int32_t(pitch));
            i.sse2(src.data(), c.data(), width, height, int32_t(pitch));
            ASSERT_EQ(a, c) << "image width " << width;
        }
    }
    struct {
        Scale portable, sse2;
        uint32_t srcBytes, dstBytes, width;
    } scalers[] = {
        { PixelPortable::MmxScale640To800_555, PixelSse2::MmxScale640To800_555, 2, 2, 800 },
        { PixelPortable::MmxScale640To800_565To565, PixelSse2::MmxScale640To800_565To565, 2, 2, 800 },
        { PixelPortable::MmxScale640To800_565, PixelSse2::MmxScale640To800_565, 3, 2, 800 },
        { PixelPortable::MmxScale640To800_32To32, PixelSse2::MmxScale640To800_32To32, 4, 4, 800 },
        { PixelPortable::MmxScale640To800_32, PixelSse2::MmxScale640To800_32, 3, 4, 800 },
        { PixelPortable::MmxScale640To1024_555, PixelSse2::MmxScale640To1024_555, 2, 2, 1024 },
        { PixelPortable::MmxScale640To1024_565, PixelSse2::MmxScale640To1024_565, 2, 2, 1024 },
        { PixelPortable::MmxScale640To1024_32, PixelSse2::MmxScale640To1024_32, 4, 4, 1024 },
    };
    for (const auto& s : scalers) {
        uint32_t rows = 7 + rng() % 6;
        // Bit 15 of a 5-5-5 source is weighted with red by both forms: random sources keep it.
        auto src = Random<uint8_t>(size_t(640) * rows * s.srcBytes, rng);
        std::vector<uint8_t> a(size_t(s.width) * 2 * rows * s.dstBytes, 0), c = a;
        s.portable(src.data(), a.data(), rows, int32_t(s.width));
        s.sse2(src.data(), c.data(), rows, int32_t(s.width));
        ASSERT_EQ(a, c) << "scaler to " << s.width;
    }
}

TEST(PixelRoutines, PlainNamesFollowTheFeatureWord)
{
    std::vector<uint16_t> s = { 0x1234, 0xffff, 0, 0x8421, 0x7bef, 0x0001, 0xf800, 0x07e0, 0x001f };
    std::vector<uint16_t> a(9, 0x5555), b = a;
    SetPixelCpuFeatureOverride(0);
    MmxBlend565(s.data(), a.data(), 77, 9, 1, 9);
    SetPixelCpuFeatureOverride(PIXEL_CPU_SSE2);
    MmxBlend565(s.data(), b.data(), 77, 9, 1, 9);
    ClearPixelCpuFeatureOverride();
    EXPECT_EQ(a, b);
}
