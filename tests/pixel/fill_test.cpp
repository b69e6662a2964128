/*
 * Checks rectangle fills and whole-surface clears by reading single pixels back inside and just
 * outside the filled area. The cases cover colour conversion for different pixel sizes, clipping,
 * the gap between width and pitch, and pixels at odd addresses. Counting buffers show that a fill
 * or clear unlocks its buffer exactly once.
 */
#include "kit/pixel_buffers.h"
#include "pixel/Fill.h"

#include <gtest/gtest.h>

TEST(FillRect, FillsTheInclusiveRectangleInEverySize)
{
    // Colours are cut to the channel sizes: blue 0x1f >> 3 = 3 gives 0xf803 in 5-6-5. Palette
    // formats take the low bits as the index.
    struct {
        uint32_t id;
        uint32_t expected; // of the colour 0x80ff001f
    } cases[] = {
        { PFID_R3G3B2, 0xe0 },
        { PFID_R5G6B5, 0xf803 },
        { PFID_R8G8B8, 0xff001f },
        { PFID_A8R8G8B8, 0x80ff001f },
        { PFID_PALETTE8, 0x1f },
        { PFID_PALETTE16, 0x001f },
    };
    for (const auto& k : cases) {
        CCountingBuffer b(6, 5, k.id);
        // Right and bottom belong to the rectangle, so it covers columns 1 to 3 and rows 2 to 4,
        // the buffer's last row.
        FillRect(b, CScreenRect(1, 2, 3, 4), CColor::FromValue(0x80ff001f));
        EXPECT_EQ(GetPixel(b, 1, 2), k.expected) << k.id;
        EXPECT_EQ(GetPixel(b, 3, 4), k.expected) << k.id;
        EXPECT_EQ(GetPixel(b, 0, 2) | GetPixel(b, 4, 4) | GetPixel(b, 1, 1), 0u) << k.id;
        EXPECT_EQ(b.unlocks, 1);
    }
}

TEST(FillRect, ClipsToTheBuffer)
{
    SPitchedBuffer b(4, 4, PFID_R5G6B5, 6, 0);
    FillRect(b.buffer, CScreenRect(-3, -3, 10, 1), CColor(255, 255, 255, 255));
    EXPECT_EQ(GetPixel(b.buffer, 0, 0), 0xffffu);
    EXPECT_EQ(GetPixel(b.buffer, 3, 1), 0xffffu);
    EXPECT_EQ(GetPixel(b.buffer, 4, 0), 0u); // beyond the width, inside the pitch
    EXPECT_EQ(GetPixel(b.buffer, 0, 2), 0u);
    FillRect(b.buffer, CScreenRect(5, 0, 9, 3), CColor(255, 255, 255, 255));
    EXPECT_EQ(GetPixel(b.buffer, 4, 0), 0u);
}

TEST(ClearSurface, ZeroesOrFills)
{
    SPitchedBuffer gap(4, 2, PFID_R5G6B5, 6, 0x11);
    ClearSurface(gap.buffer, CColor());
    EXPECT_EQ(GetPixel(gap.buffer, 3, 1), 0u);
    EXPECT_EQ(GetPixel(gap.buffer, 4, 1), 0x1111u); // the gap is left alone
    CCountingBuffer b(3, 3, PFID_X8R8G8B8);
    // The alpha 4 is stored in the top byte even though X8R8G8B8 has no alpha channel.
    ClearSurface(b, CColor(1, 2, 3, 4));
    EXPECT_EQ(GetPixel(b, 2, 2), 0x04010203u);
    EXPECT_EQ(b.locks, 1);
    EXPECT_EQ(b.unlocks, 1);
}

namespace {

TEST(FillRect, AtOddAddresses)
{
    // A 24-bit palette of three entries puts the image of a palette surface at byte 9 of its block.
    for (uint32_t id : { PFID_PALETTE16, PFID_R5G6B5, PFID_X8R8G8B8 }) {
        CMemorySurface surface(5, 3, PixelFormatFromId(id), 3, 1, PixelFormatFromId(PFID_R8G8B8));
        ASSERT_EQ(surface.m_data - surface.Block(), 9);
        // Column 1 of a 2-byte format starts at byte 11, still odd, so skipping a pixel doesn't
        // align the stores.
        FillRect(surface, CScreenRect(1, 0, 4, 2), CColor::FromValue(0x00123456));
        uint32_t expected = PixelFormatFromId(id).ColorToPixel(CColor::FromValue(0x00123456));
        // A 2-byte pixel reads back as 16 bits, so the expected value is cut to match.
        expected &= surface.BytesPerPixel() == 2 ? 0xffff : 0xffffffff;
        EXPECT_EQ(GetPixel(surface, 4, 2), expected) << id;
        ClearSurface(surface, CColor::FromValue(0xff000000));
        EXPECT_EQ(GetPixel(surface, 0, 0),
            PixelFormatFromId(id).ColorToPixel(CColor::FromValue(0xff000000))
                & (surface.BytesPerPixel() == 2 ? 0xffff : 0xffffffff))
            << id;
    }
    SOddBuffer odd(3, 2, PFID_A8R8G8B8);
    // FillRect32 takes a finished pixel value, not a colour, and it must read back unchanged.
    FillRect32(odd.buffer, CScreenRect(0, 0, 2, 1), 0x89abcdef);
    EXPECT_EQ(GetPixel(odd.buffer, 2, 1), 0x89abcdefu);
}

} // namespace
