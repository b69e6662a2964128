#include "gfx2d/Draw.h"
#include "kit/pixel_buffers.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {
using Pixels = std::set<std::pair<int, int>>;

Pixels Written(const CPixelBuffer& b)
{
    Pixels out;
    for (uint32_t y = 0; y < b.m_height; ++y)
        for (uint32_t x = 0; x < b.m_width; ++x)
            if (GetPixel(b, x, y))
                out.insert({ int(x), int(y) });
    return out;
}

const CColor kWhite(255, 255, 255, 255);
}

TEST(ClipLine, CasesOfTheClipper)
{
    const CScreenRect clip(0, 0, 9, 9);
    struct {
        int32_t x0, y0, x1, y1;
        int result;
        int32_t cx0, cy0, cx1, cy1;
    } cases[] = {
        { -10, 5, 10, 5, 1, 0, 5, 9, 5 },
        { -10, -10, -5, 20, 0, 0, 0, 0, 0 },
        { 2, 3, 4, 5, 1, 2, 3, 4, 5 },
        { 5, -5, 5, 15, 1, 5, 0, 5, 9 }, // vertical: dx 0 marks the side crossing as -1
        { -5, -5, 15, 15, 1, 0, 0, 9, 9 },
        { 0, 12, 12, 0, 1, 3, 9, 9, 3 },
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& k = cases[i];
        int32_t x0 = k.x0, y0 = k.y0, x1 = k.x1, y1 = k.y1;
        ASSERT_EQ(ClipLine(clip, &x0, &y0, &x1, &y1), k.result) << i;
        if (k.result) {
            EXPECT_EQ(x0, k.cx0) << i;
            EXPECT_EQ(y0, k.cy0) << i;
            EXPECT_EQ(x1, k.cx1) << i;
            EXPECT_EQ(y1, k.cy1) << i;
        }
    }
    // A segment that passes by a corner outside the rectangle is rejected.
    int32_t x0 = 8, y0 = -5, x1 = 15, y1 = 2;
    EXPECT_EQ(ClipLine(clip, &x0, &y0, &x1, &y1), 0);
}

TEST(DrawLine, BresenhamSteps)
{
    struct {
        C2DPoint p0, p1;
        Pixels expected;
    } cases[] = {
        { C2DPoint(0, 0), C2DPoint(4, 2), { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 } } },
        { C2DPoint(9, 3), C2DPoint(2, 3),
            { { 2, 3 }, { 3, 3 }, { 4, 3 }, { 5, 3 }, { 6, 3 }, { 7, 3 }, { 8, 3 }, { 9, 3 } } },
        { C2DPoint(1, 4), C2DPoint(0, 0), { { 0, 0 }, { 0, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 } } },
        { C2DPoint(3, 0), C2DPoint(0, 3), { { 3, 0 }, { 2, 1 }, { 1, 2 }, { 0, 3 } } },
        { C2DPoint(-5, 2), C2DPoint(20, 2),
            { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 2 }, { 4, 2 }, { 5, 2 }, { 6, 2 }, { 7, 2 }, { 8, 2 },
                { 9, 2 } } },
    };
    for (uint32_t id :
        { PFID_R3G3B2, PFID_R5G6B5, PFID_R8G8B8, PFID_X8R8G8B8, PFID_PALETTE8, PFID_PALETTE16 }) {
        for (const auto& k : cases) {
            CCountingBuffer b(10, 10, id);
            DrawLine(b, k.p0, k.p1, kWhite);
            EXPECT_EQ(Written(b), k.expected) << id;
            EXPECT_EQ(b.locks, 0);
        }
    }
}

TEST(DrawLine, ClipBeyondTheBufferStaysInside)
{
    SPitchedBuffer b(4, 4, PFID_R5G6B5, 8, 0);
    DrawLine(b.buffer, C2DPoint(0, 1), C2DPoint(7, 1), CScreenRect(0, 0, 100, 100), kWhite);
    EXPECT_EQ(GetPixel(b.buffer, 3, 1), 0xffffu);
    EXPECT_EQ(GetPixel(b.buffer, 4, 1), 0u);
}

TEST(DrawRect, FourEdges)
{
    CCountingBuffer b(10, 10, PFID_X8R8G8B8);
    CScreenRect r;
    r.top = 2;
    r.bottom = 5;
    r.right = 7;
    r.left = 3;
    DrawRect(b, r, kWhite);
    Pixels p = Written(b);
    EXPECT_EQ(p.size(), 14u);
    EXPECT_TRUE(p.count({ 3, 2 }) && p.count({ 7, 5 }) && p.count({ 3, 4 }));
    EXPECT_FALSE(p.count({ 4, 3 }));
}

TEST(PutPixel, InsideTheClipOnly)
{
    CCountingBuffer b(4, 4, PFID_R8G8B8);
    PutPixel(b, C2DPoint(4, 0), kWhite);
    PutPixel(b, C2DPoint(-1, 0), kWhite);
    PutPixel(b, C2DPoint(1, 1), CScreenRect(2, 2, 3, 3), kWhite);
    EXPECT_TRUE(Written(b).empty());
    PutPixel(b, C2DPoint(3, 3), CColor(0x12, 0x34, 0x56, 0));
    EXPECT_EQ(GetPixel(b, 3, 3), 0x123456u);
}

TEST(DrawBitmapText, GlyphPlacement)
{
    CCountingBuffer b(40, 20, PFID_R5G6B5);
    DrawBitmapText(b, C2DPoint(0, 0), "AB", kWhite);
    Pixels p = Written(b);
    int minA = 99, minB = 99;
    for (auto [x, y] : p) {
        if (x < 10)
            minA = std::min(minA, x);
        else
            minB = std::min(minB, x);
    }
    // Columns 1 and 2 of a cell stay empty: an 8-pixel glyph lands in columns 3 to 10.
    EXPECT_GE(minA, 3);
    EXPECT_GE(minB, 13);
    for (auto [x, y] : p)
        EXPECT_LE(x, 20);

    // A glyph set of our own: every row of glyph 200 has only its leftmost pixel.
    uint8_t glyphs[4096] = {};
    memset(glyphs + 200 * 16, 0x80, 16);
    ASSERT_TRUE(SetBitmapFont(glyphs, 10, 16));
    CCountingBuffer c(40, 20, PFID_X8R8G8B8);
    DrawBitmapText(c, C2DPoint(5, 2), "\xc8", kWhite);
    Pixels q = Written(c);
    EXPECT_EQ(q.size(), 16u);
    EXPECT_TRUE(q.count({ 5 + 3, 2 }) && q.count({ 5 + 3, 17 }));
    // Bold (byte | byte << 1) adds the pixel left of each one; the clip keeps rows 0 to 3.
    CCountingBuffer d(40, 20, PFID_X8R8G8B8);
    DrawString32(d, 0, 0, "\xc8", CScreenRect(0, 0, 39, 3), 0xffffffff, 0, true, 10, 16);
    EXPECT_EQ(Written(d),
        (Pixels { { 2, 0 }, { 3, 0 }, { 2, 1 }, { 3, 1 }, { 2, 2 }, { 3, 2 }, { 2, 3 }, { 3, 3 } }));
    EXPECT_FALSE(SetBitmapFont(glyphs, 0, 16));
    ResetBitmapFont();
}

TEST(BitmapFont, LoadFromFile)
{
    uint8_t glyphs[4096];
    memset(glyphs, 0x11, sizeof glyphs);
    EXPECT_FALSE(LoadBitmapFont("/nonexistent/font.bin", glyphs));
    EXPECT_EQ(glyphs[0], 0x11);
    char path[] = "/tmp/morvane_fontXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    std::vector<uint8_t> data(4096, 0x42);
    fwrite(data.data(), 1, 100, f);
    fflush(f);
    EXPECT_FALSE(LoadBitmapFont(path, glyphs)); // short
    EXPECT_EQ(glyphs[0], 0x11);
    fwrite(data.data(), 1, 4096 - 100, f);
    fclose(f);
    EXPECT_TRUE(LoadBitmapFont(path, glyphs));
    EXPECT_EQ(glyphs[4095], 0x42);
    remove(path);
}

TEST(BitmapFont, BuiltInGlyphsCoverTheCharacterSet)
{
    for (int code = 0; code < 256; ++code) {
        bool any = false;
        for (int r = 0; r < 16; ++r)
            any |= g_defaultBitmapFontGlyphs[code * 16 + r] != 0;
        EXPECT_EQ(any, code != 0 && code != 32 && code != 255) << code;
    }
}

TEST(DrawCheckerboard, Cells)
{
    CCountingBuffer b(32, 32, PFID_A8R8G8B8);
    DrawCheckerboard(b, 2);
    EXPECT_EQ(GetPixel(b, 0, 0), 0xffffffffu);
    EXPECT_EQ(GetPixel(b, 2, 0), 0xff000000u);
    EXPECT_EQ(GetPixel(b, 2, 2), 0xffffffffu);
    EXPECT_EQ(GetPixel(b, 31, 30), 0xffffffffu);
    CCountingBuffer c(8, 8, PFID_R5G6B5);
    DrawCheckerboardRect(c, 1, CScreenRect(5, 5, 7, 6)); // 3 x 2 from the top-left
    EXPECT_EQ(GetPixel(c, 0, 0), 0xffffu);
    EXPECT_EQ(GetPixel(c, 2, 0), 0xffffu);
    EXPECT_EQ(GetPixel(c, 1, 1), 0xffffu);
    EXPECT_EQ(GetPixel(c, 3, 0), 0u);
    EXPECT_EQ(GetPixel(c, 0, 2), 0u);
    DrawCheckerboard(c, 0); // refused
}

namespace {

TEST(DrawCheckerboard, OfAHugeRectangleCoversTheBuffer)
{
    CCountingBuffer b(3, 3, PFID_R5G6B5);
    DrawCheckerboardRect(b, 1, kHuge);
    EXPECT_EQ(GetPixel(b, 0, 0), 0xffffu);
    EXPECT_EQ(GetPixel(b, 1, 0), 0u);
    EXPECT_EQ(GetPixel(b, 2, 2), 0xffffu);
}

} // namespace
