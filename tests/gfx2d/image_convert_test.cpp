#include "gfx2d/ImageConvert.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {
using Routine = void (*)(const void*, void*, uint32_t, uint32_t, int32_t);
struct SForms {
    const char* name;
    Routine portable, sse2;
    uint32_t srcBytes, dstBytes;
};
const SForms kRoutines[] = {
    { "32To32", PixelPortable::ConvertImage32To32, PixelSse2::ConvertImage32To32, 4, 4 },
    { "32To555", PixelPortable::ConvertImage32To555Dither, PixelSse2::ConvertImage32To555Dither, 4, 2 },
    { "32To565", PixelPortable::ConvertImage32To565Dither, PixelSse2::ConvertImage32To565Dither, 4, 2 },
    { "24To32", PixelPortable::ConvertImage24To32, PixelSse2::ConvertImage24To32, 3, 4 },
    { "24To555", PixelPortable::ConvertImage24To555Dither, PixelSse2::ConvertImage24To555Dither, 3, 2 },
    { "24To565", PixelPortable::ConvertImage24To565Dither, PixelSse2::ConvertImage24To565Dither, 3, 2 },
};

template <typename T>
std::vector<T> Convert(Routine r, std::vector<uint8_t> src, uint32_t w, uint32_t h, int32_t pitch)
{
    // Source and destination are exactly their size: a read or write past them shows under the sanitizer.
    std::vector<T> dst(size_t(pitch) * (h - 1) + w, T(0x5a5a5a5a));
    r(src.data(), dst.data(), w, h, pitch);
    return dst;
}
}

TEST(ImageConvert, WorkedValues)
{
    const uint8_t px[4] = { 0x10, 0x20, 0x30, 0x00 };
    uint32_t out32 = 0;
    ConvertImage32To32(px, &out32, 1, 1, 1);
    EXPECT_EQ(out32, 0xff302010u);
    ConvertImage24To32(px, &out32, 1, 1, 1);
    EXPECT_EQ(out32, 0xff302010u);

    // 24 to 5-6-5: white stays white and black stays black wherever they lie.
    std::vector<uint8_t> white(4 * 4 * 3, 0xff), black(4 * 4 * 3, 0);
    std::vector<uint16_t> out(16);
    ConvertImage24To565Dither(white.data(), out.data(), 4, 4, 4);
    for (uint16_t v : out)
        EXPECT_EQ(v, 0xffff);
    ConvertImage24To565Dither(black.data(), out.data(), 4, 4, 4);
    for (uint16_t v : out)
        EXPECT_EQ(v, 0);

    // 32 to 5-6-5, black in column 2 of a row whose dither row is 3 (the first row of a 3-row image).
    std::vector<uint8_t> black32(4 * 3 * 4, 0);
    ConvertImage32To565Dither(black32.data(), out.data(), 4, 3, 4);
    EXPECT_EQ(out[2], 0x0020);

    // 32 to 5-5-5: (0x10, 0x10, 0x10) at column 0 of a 4-row image's first row.
    std::vector<uint8_t> grey(4 * 4 * 4, 0x10);
    ConvertImage32To555Dither(grey.data(), out.data(), 4, 4, 4);
    EXPECT_EQ(out[0], 0x0821);
}

TEST(ImageConvert, RowPlacement)
{
    // Pitch -640: the first source row lands 640 x 479 pixels after the pointer.
    std::vector<uint8_t> src(640 * 480 * 4, 0);
    src[0] = 0x77;
    std::vector<uint32_t> dst(640 * 480, 0);
    ConvertImage32To32(src.data(), dst.data(), 640, 480, -640);
    EXPECT_EQ(dst[640 * 479], 0xff000077u);
    EXPECT_EQ(dst[0], 0xff000000u);

    // A 16-bit destination with a pitch of 1024 for 640 pixels: the gap is left alone.
    std::vector<uint8_t> src24(640 * 2 * 3, 0xff);
    std::vector<uint16_t> dst16(1024 * 2, 0x1234);
    ConvertImage24To565Dither(src24.data(), dst16.data(), 640, 2, 1024);
    EXPECT_EQ(dst16[639], 0xffff);
    EXPECT_EQ(dst16[640], 0x1234);
    EXPECT_EQ(dst16[1023], 0x1234);
    EXPECT_EQ(dst16[1024], 0xffff);

    // A negative pitch for the dithered routines walks down from the pointer.
    std::vector<uint16_t> two(8, 0);
    std::vector<uint8_t> rows(4 * 2 * 4, 0xff);
    ConvertImage32To555Dither(rows.data(), two.data() + 4, 4, 2, -4);
    EXPECT_EQ(two[4], 0x7fff);
    EXPECT_EQ(two[0], 0x7fff);
}

TEST(ImageConvert, VectorisedMatchesPortableAtAnyWidth)
{
    std::mt19937 rng(11);
    for (const SForms& r : kRoutines) {
        for (uint32_t w = 1; w <= 40; ++w) {
            uint32_t h = 1 + rng() % 5;
            int32_t pitch = int32_t(w + rng() % 3);
            std::vector<uint8_t> src(size_t(w) * h * r.srcBytes);
            for (auto& b : src)
                b = uint8_t(rng());
            if (r.dstBytes == 4)
                ASSERT_EQ(
                    Convert<uint32_t>(r.portable, src, w, h, pitch), Convert<uint32_t>(r.sse2, src, w, h, pitch))
                    << r.name << " width " << w;
            else
                ASSERT_EQ(
                    Convert<uint16_t>(r.portable, src, w, h, pitch), Convert<uint16_t>(r.sse2, src, w, h, pitch))
                    << r.name << " width " << w;
        }
    }
}

TEST(ImageConvert, DitherFollowsTheTable)
{
    // A flat grey shows the table: each field is (c + offset - 3) >> 3 (>> 2 for 6-bit green).
    const uint32_t c = 0x80;
    std::vector<uint8_t> src(8 * 8 * 4, uint8_t(c));
    std::vector<uint16_t> out(8 * 8);
    PixelPortable::ConvertImage32To565Dither(src.data(), out.data(), 8, 8, 8);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t* e = g_ditherTable[(8 - y) & 3][x & 3];
            uint32_t expected
                = ((c + e[2] - 3) >> 3) << 11 | ((c + e[1] - 3) >> 2) << 5 | ((c + e[0] - 3) >> 3);
            ASSERT_EQ(out[y * 8 + x], expected) << x << "," << y;
        }
    }
}
