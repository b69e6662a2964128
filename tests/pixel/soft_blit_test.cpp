#include "kit/pixel_buffers.h"
#include "os/gdi_stretch.h"
#include "pixel/SoftBlit.h"

#include <gtest/gtest.h>

TEST(SoftBlit, CopiesTheTopLeftCommonAreaAndUnlocks)
{
    CCountingBuffer src(200, 100, PFID_R5G6B5);
    CCountingBuffer dst(100, 200, PFID_R5G6B5);
    FillPixels(src, 0x1234);
    SoftBlit(dst, src);
    EXPECT_EQ(GetPixel(dst, 99, 99), 0x1234u);
    EXPECT_EQ(GetPixel(dst, 0, 100), 0u);
    EXPECT_EQ(dst.flagsAtLock & PB_LOCK_BITS, PB_LOCK_WRITE);
    EXPECT_EQ(src.flagsAtLock & PB_LOCK_BITS, PB_LOCK_READ);
    EXPECT_EQ(dst.unlocks + src.unlocks, 2);
    EXPECT_FALSE(dst.IsLocked() || src.IsLocked());
}

TEST(SoftBlit, BufferLockedByTheCallerStaysLocked)
{
    CCountingBuffer src(4, 4, PFID_X8R8G8B8);
    CCountingBuffer dst(4, 4, PFID_R5G6B5);
    FillPixels(src, 0x0000ff00);
    src.m_flags |= PB_LOCK_READ;
    SoftBlitColorKey(dst, src, 0x12345678);
    EXPECT_EQ(GetPixel(dst, 3, 3), 0x07e0u);
    EXPECT_EQ(src.locks + src.unlocks, 0);
    EXPECT_EQ(src.m_flags & PB_LOCK_BITS, PB_LOCK_READ);
    EXPECT_EQ(dst.locks, 1);
}

TEST(SoftBlit, PaletteLocksAllThree)
{
    CCountingBuffer src(2, 1, PFID_PALETTE8);
    CCountingBuffer palette(256, 1, PFID_R5G6B5);
    CCountingBuffer dst(2, 1, PFID_R5G6B5);
    src.m_data[1] = 7;
    SetPixel(palette, 7, 0, 0xabcd);
    SetPixel(palette, 0, 0, 0x1111);
    SoftBlitPalette(dst, src, palette);
    EXPECT_EQ(GetPixel(dst, 0, 0), 0x1111u); // same format as the destination: entries as they are
    EXPECT_EQ(GetPixel(dst, 1, 0), 0xabcdu);
    SoftBlitPaletteColorKey(dst, src, palette, 7);
    EXPECT_EQ(GetPixel(dst, 1, 0), 0u);
    EXPECT_EQ(palette.locks, 2);
    EXPECT_EQ(palette.flagsAtLock & PB_LOCK_BITS, PB_LOCK_READ);
    EXPECT_EQ(palette.unlocks, 2);
}

namespace {
// A 100 x 100 source whose pixel (x, y) is 1 + x + 100 y (never the key).
void Number(CPixelBuffer& b)
{
    for (uint32_t y = 0; y < b.m_height; ++y)
        for (uint32_t x = 0; x < b.m_width; ++x)
            SetPixel(b, x, y, 1 + x + 100 * y);
}
}

TEST(SoftBlitRectColorKey, ClipsEachRectangleToItsBuffer)
{
    struct {
        CScreenRect dstRect, srcRect;
        int32_t dx, dy, sx, sy; // a destination pixel and the source pixel it receives
        int32_t outsideX, outsideY; // a destination pixel left untouched
    } cases[] = {
        // cut on the left: the source keeps its own origin
        { CScreenRect(-10, 0, 49, 9), CScreenRect(0, 0, 59, 9), 0, 0, 0, 0, 50, 0 },
        { CScreenRect(-10, 0, 49, 9), CScreenRect(0, 0, 59, 9), 49, 9, 49, 9, 0, 10 },
        // cut on the right and the bottom
        { CScreenRect(90, 95, 120, 130), CScreenRect(0, 0, 30, 35), 99, 99, 9, 4, 89, 99 },
        // cut at the top; the source is cut on its right
        { CScreenRect(5, -3, 25, 2), CScreenRect(95, 0, 115, 5), 5, 0, 95, 0, 10, 0 },
        // source cut on its left and top
        { CScreenRect(0, 0, 9, 9), CScreenRect(-5, -5, 4, 4), 0, 0, 0, 0, 5, 5 },
    };
    for (const auto& k : cases) {
        CCountingBuffer src(100, 100, PFID_R5G6B5), dst(100, 100, PFID_R5G6B5);
        Number(src);
        SoftBlitRectColorKey(dst, k.dstRect, src, k.srcRect, CColor(255, 0, 255, 255));
        EXPECT_EQ(GetPixel(dst, k.dx, k.dy), (1 + k.sx + 100 * k.sy) & 0xffffu) << k.dx << "," << k.dy;
        EXPECT_EQ(GetPixel(dst, k.outsideX, k.outsideY), 0u);
        EXPECT_FALSE(dst.IsLocked() || src.IsLocked());
    }
}

TEST(SoftBlitRectColorKey, NothingForDisjointRectanglesOrMixedFormats)
{
    CCountingBuffer src(10, 10, PFID_R5G6B5), dst(10, 10, PFID_R5G6B5), wide(10, 10, PFID_X8R8G8B8);
    Number(src);
    SoftBlitRectColorKey(dst, CScreenRect(10, 0, 19, 9), src, CScreenRect(0, 0, 9, 9), CColor());
    SoftBlitRectColorKey(wide, CScreenRect(0, 0, 9, 9), src, CScreenRect(0, 0, 9, 9), CColor());
    SoftBlitRectColorKey(
        dst, CScreenRect(5, 5, 2, 2), src, CScreenRect(0, 0, 9, 9), CColor()); // not well formed
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 10; ++x)
            ASSERT_EQ(GetPixel(dst, x, y) | GetPixel(wide, x, y), 0u);
    EXPECT_EQ(dst.unlocks, 2);
    EXPECT_FALSE(dst.IsLocked() || src.IsLocked());
}

TEST(SoftBlitRectColorKey, SkipsKeyPixels)
{
    CCountingBuffer src(3, 1, PFID_R5G6B5), dst(3, 1, PFID_R5G6B5);
    SetPixel(src, 0, 0, 0xf81f);
    SetPixel(src, 1, 0, 0x1234);
    SetPixel(src, 2, 0, 0xf81f);
    FillPixels(dst, 0x5555);
    SoftBlitRectColorKey(
        dst, CScreenRect(0, 0, 2, 0), src, CScreenRect(0, 0, 2, 0), CColor(255, 0, 255, 255));
    EXPECT_EQ(GetPixel(dst, 0, 0), 0x5555u);
    EXPECT_EQ(GetPixel(dst, 1, 0), 0x1234u);
    EXPECT_EQ(GetPixel(dst, 2, 0), 0x5555u);

    // In 32 bits the whole pixel counts: the key colour's alpha lands in the x byte.
    CCountingBuffer s32(2, 1, PFID_X8R8G8B8), d32(2, 1, PFID_X8R8G8B8);
    SetPixel(s32, 0, 0, 0xffff00ff);
    SetPixel(s32, 1, 0, 0x00ff00ff);
    SoftBlitRectColorKey(
        d32, CScreenRect(0, 0, 1, 0), s32, CScreenRect(0, 0, 1, 0), CColor(255, 0, 255, 255));
    EXPECT_EQ(GetPixel(d32, 0, 0), 0u);
    EXPECT_EQ(GetPixel(d32, 1, 0), 0x00ff00ffu);
}

TEST(SoftBlitRect, StretchesTheSourceRectangle)
{
    CCountingBuffer src(4, 2, PFID_R5G6B5), dst(8, 4, PFID_R5G6B5);
    Number(src);
    SoftBlitRect(dst, CScreenRect(0, 0, 7, 3), src, CScreenRect(0, 0, 3, 1));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(GetPixel(dst, x, y), 1 + x / 2 + 100 * (y / 2));
    // Shrinking into an offset rectangle, with a format change.
    CCountingBuffer wide(4, 4, PFID_X8R8G8B8);
    SetPixel(src, 2, 1, 0xf800);
    SoftBlitRect(wide, CScreenRect(2, 2, 3, 2), src, CScreenRect(0, 1, 3, 1));
    EXPECT_EQ(GetPixel(wide, 3, 2), 0x00f80000u); // no alpha mask in the destination: the x byte stays 0
    EXPECT_EQ(GetPixel(wide, 1, 2), 0u);
    EXPECT_EQ(src.unlocks, 2);
    EXPECT_EQ(wide.unlocks, 1);
}

TEST(SoftBlitRect, CopiesOnlyWhatLiesInsideBothBuffers)
{
    struct {
        CScreenRect dstRect, srcRect;
    } cases[] = {
        { CScreenRect(-5, -5, 14, 14), CScreenRect(0, 0, 19, 19) },
        { CScreenRect(0, 0, 9, 9), CScreenRect(-3, -3, 12, 12) },
        { CScreenRect(-20, 4, 30, 5), CScreenRect(-7, 2, 15, 3) },
        { CScreenRect(9, 9, 40, 40), CScreenRect(5, 5, 5, 5) },
    };
    for (const auto& k : cases) {
        SPitchedBuffer src(10, 10, PFID_R5G6B5, 12, 0x77);
        SPitchedBuffer dst(10, 10, PFID_R5G6B5, 12, 0x00);
        Number(src.buffer);
        SoftBlitRect(dst.buffer, k.dstRect, src.buffer, k.srcRect);
        int64_t dw = k.dstRect.Width(), dh = k.dstRect.Height();
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 12; ++x) {
                uint32_t got = dst.memory[(y * 12 + x) * 2] | dst.memory[(y * 12 + x) * 2 + 1] << 8;
                int64_t sx = k.srcRect.left + (x - k.dstRect.left) * k.srcRect.Width() / dw;
                int64_t sy = k.srcRect.top + (y - k.dstRect.top) * k.srcRect.Height() / dh;
                bool inside = x < 10 && x >= k.dstRect.left && x <= k.dstRect.right && y >= k.dstRect.top
                    && y <= k.dstRect.bottom && sx >= 0 && sx < 10 && sy >= 0 && sy < 10;
                ASSERT_EQ(got, inside ? uint32_t(1 + sx + 100 * sy) : 0u) << x << "," << y;
            }
        }
    }
}

TEST(DrawCoverageOverlay, DarkensCoveredCells)
{
    // A 4 x 2 depth map in two cells of 2 pixels, shown on an 8 x 4 r5g6b5 destination.
    CCountingBuffer dst(8, 4, PFID_R5G6B5), depth(4, 2, PFID_D16);
    FillPixels(dst, 0xffff);
    FillPixels(depth, 100);
    SetPixel(depth, 0, 1, 4095); // an empty first pixel of a run is skipped
    const uint64_t rows[2] = { 0x2, 0x1 }; // row 0: the left cell; row 1: the right cell
    SCoverageMap map;
    map.rowMasks = rows;
    map.firstRow = 0;
    map.lastRow = 1;
    map.cellWidth = 2;
    map.cells = 2;
    DrawCoverageOverlay(dst, depth, map);
    EXPECT_EQ(dst.flagsAtLock & PB_LOCK_BITS, PB_LOCKED | PB_LOCK_WRITE);
    EXPECT_EQ(GetPixel(dst, 0, 0), 0x7befu);
    EXPECT_EQ(GetPixel(dst, 3, 1), 0x7befu);
    EXPECT_EQ(GetPixel(dst, 4, 0), 0xffffu);
    // Row 1: depth pixels 2 and 3 (cell 0 is the rightmost), then the block after the run's end is off the
    // edge.
    EXPECT_EQ(GetPixel(dst, 3, 2), 0xffffu);
    EXPECT_EQ(GetPixel(dst, 4, 2), 0x7befu);
    EXPECT_EQ(GetPixel(dst, 7, 3), 0x7befu);
    EXPECT_FALSE(dst.IsLocked() || depth.IsLocked());
}

TEST(StretchToWindow, ShowsTheBufferInTheWindowCanvas)
{
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
    uint32_t canvas[4 * 3] = {};
    GdiSetWindowCanvas(window, canvas, 4, 3, 4);
    SPitchedBuffer up(4, 3, PFID_R5G6B5, -4, 0);
    SetPixel(up.buffer, 0, 0, 0xf800);
    SetPixel(up.buffer, 3, 2, 0x001f);
    StretchToWindow(window, up.buffer);
    EXPECT_EQ(canvas[0], 0xf80000u);
    EXPECT_EQ(canvas[11], 0x0000f8u);
    CCountingBuffer down(4, 3, PFID_X8R8G8B8);
    SetPixel(down, 1, 2, 0x00123456);
    StretchToWindow(window, down);
    EXPECT_EQ(canvas[9], 0x123456u);
    EXPECT_EQ(canvas[0], 0u);
    EXPECT_EQ(down.unlocks, 1);
    GdiSetWindowCanvas(window, nullptr, 0, 0, 0);
    EXPECT_EQ(GetDC(window), nullptr);
}

namespace {

TEST(DrawCoverageOverlay, AtOddAddresses)
{
    SOddBuffer dst(4, 2, PFID_R5G6B5, 0xff);
    SOddBuffer depth(4, 2, PFID_D16, 0);
    const uint64_t rows[2] = { 0x1, 0x1 };
    DrawCoverageOverlay(dst.buffer, depth.buffer,
        SCoverageMap { .rowMasks = rows, .firstRow = 0, .lastRow = 1, .cellWidth = 4, .cells = 1 });
    EXPECT_EQ(GetPixel(dst.buffer, 0, 0), 0x7befu);
    EXPECT_EQ(GetPixel(dst.buffer, 3, 1), 0x7befu);
}

TEST(SoftBlitRect, StretchesOverRectanglesOfTheWholeIntegerRange)
{
    CCountingBuffer src(4, 4, PFID_R5G6B5), dst(4, 4, PFID_R5G6B5);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            SetPixel(src, x, y, 1 + x + 16 * y);
    // A destination rectangle 2^32 pixels wide: the buffer's pixels all map to the source's middle.
    SoftBlitRect(dst, kHuge, src, CScreenRect(0, 0, 3, 3));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            ASSERT_EQ(GetPixel(dst, x, y), 1u + 2 + 16 * 2) << x << "," << y;
    // A source rectangle 2^32 pixels wide: only destination column and row 2 land on the source (at 0, 0).
    CCountingBuffer out(4, 4, PFID_X8R8G8B8);
    SoftBlitRect(out, CScreenRect(0, 0, 3, 3), src, kHuge);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            ASSERT_EQ(GetPixel(out, x, y), x == 2 && y == 2 ? 0x00000008u : 0u) << x << "," << y;
    EXPECT_EQ(kHuge.Width(), int64_t(1) << 32);
}

} // namespace
