// Buffers whose pixels lie at odd addresses, rectangles at the ends of the
// integer range, and the palette descriptor of a reallocated surface.
#include "buffers.h"
#include "gfx2d/Draw.h"
#include "gfx2d/pixel/Fill.h"
#include "gfx2d/pixel/SoftBlit.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace {
// A buffer over caller memory that starts one byte past an aligned address.
struct SOddBuffer {
    std::vector<uint8_t> memory;
    CMemPixelBuffer buffer;
    SOddBuffer(uint32_t width, uint32_t height, uint32_t formatId, uint8_t fill = 0)
    {
        CPixelFormat f = PixelFormatFromId(formatId);
        memory.assign(size_t(width) * height * (f.bpp / 8) + 1, fill);
        buffer.Attach(width, height, f, memory.data() + 1);
    }
};

const CScreenRect kHuge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
}

TEST(ReviewPixelCore, FillAtOddAddresses)
{
    // A 24-bit palette of three entries puts the image of a palette surface at byte 9 of its block.
    for (uint32_t id : { PFID_PALETTE16, PFID_R5G6B5, PFID_X8R8G8B8 }) {
        CMemorySurface surface(5, 3, PixelFormatFromId(id), 3, 1, PixelFormatFromId(PFID_R8G8B8));
        ASSERT_EQ(surface.m_data - surface.Block(), 9);
        FillRect(surface, CScreenRect(1, 0, 4, 2), CColor::FromValue(0x00123456));
        uint32_t expected = PixelFormatFromId(id).ColorToPixel(CColor::FromValue(0x00123456));
        expected &= surface.BytesPerPixel() == 2 ? 0xffff : 0xffffffff;
        EXPECT_EQ(GetPixel(surface, 4, 2), expected) << id;
        ClearSurface(surface, CColor::FromValue(0xff000000));
        EXPECT_EQ(GetPixel(surface, 0, 0),
            PixelFormatFromId(id).ColorToPixel(CColor::FromValue(0xff000000))
                & (surface.BytesPerPixel() == 2 ? 0xffff : 0xffffffff))
            << id;
    }
    SOddBuffer odd(3, 2, PFID_A8R8G8B8);
    FillRect32(odd.buffer, CScreenRect(0, 0, 2, 1), 0x89abcdef);
    EXPECT_EQ(GetPixel(odd.buffer, 2, 1), 0x89abcdefu);
}

TEST(ReviewPixelCore, CoverageOverlayAtOddAddresses)
{
    SOddBuffer dst(4, 2, PFID_R5G6B5, 0xff);
    SOddBuffer depth(4, 2, PFID_D16, 0);
    const uint64_t rows[2] = { 0x1, 0x1 };
    DrawCoverageOverlay(dst.buffer, depth.buffer,
        SCoverageMap { .rowMasks = rows, .firstRow = 0, .lastRow = 1, .cellWidth = 4, .cells = 1 });
    EXPECT_EQ(GetPixel(dst.buffer, 0, 0), 0x7befu);
    EXPECT_EQ(GetPixel(dst.buffer, 3, 1), 0x7befu);
}

TEST(ReviewPixelCore, StretchBlitOverRectanglesOfTheWholeIntegerRange)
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

TEST(ReviewPixelCore, CheckerboardOfAHugeRectangleCoversTheBuffer)
{
    CCountingBuffer b(3, 3, PFID_R5G6B5);
    DrawCheckerboardRect(b, 1, kHuge);
    EXPECT_EQ(GetPixel(b, 0, 0), 0xffffu);
    EXPECT_EQ(GetPixel(b, 1, 0), 0u);
    EXPECT_EQ(GetPixel(b, 2, 2), 0xffffu);
}

TEST(ReviewPixelCore, ReallocatingAPaletteSurfaceDropsItsPalette)
{
    CMemorySurface s(8, 8, PixelFormatFromId(PFID_PALETTE8), 256, 1, PixelFormatFromId(PFID_X8R8G8B8));
    ASSERT_NE(s.Palette().m_data, nullptr);
    ASSERT_TRUE(s.Allocate());
    EXPECT_EQ(s.Palette().m_data, nullptr);
    EXPECT_EQ(s.m_data, s.AlignedStart());
}

TEST(ReviewPixelCore, SurfaceOfNoLevelsStillHoldsItsImage)
{
    CMemorySurface s(16, 8, PixelFormatFromId(PFID_X8R8G8B8), 0, 0);
    ASSERT_NE(s.m_data, nullptr);
    EXPECT_GE(s.BlockSize(), size_t(16) * 8 * 4 + 63);
    ClearSurface(s, CColor::FromValue(0xff102030));
    EXPECT_EQ(GetPixel(s, 15, 7), 0xff102030u);
}
