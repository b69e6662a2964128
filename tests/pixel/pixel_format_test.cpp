/*
 * Checks the table of pixel formats and the conversions around it: format to id and text, colour
 * to pixel, and pixel to pixel. A format is a set of words, and a lookup succeeds when they all
 * equal those of a row, so the rows, their order and the gaps in the ids are pinned first. The
 * literal pixel values then fix how channels are cut and widened.
 */
#include "pixel/PixelFormat.h"

#include <gtest/gtest.h>
#include <set>

TEST(PixelFormatTable, RowsAreDistinctAndIdsUnique)
{
    std::set<uint32_t> ids;
    for (const SPixelFormatRow& row : g_pixelFormatTable) {
        EXPECT_TRUE(ids.insert(row.id).second) << row.name;
        EXPECT_EQ(row.format.GetId(), row.id) << row.name; // no earlier row equals it
        EXPECT_EQ(row.format.ToString(), row.name);
    }
    EXPECT_EQ(ids.size(), 49u);
    for (uint32_t id = 143; id <= 147; ++id)
        EXPECT_EQ(ids.count(id), 0u);
    // The search order puts 175 and 176 before 174 and 173.
    EXPECT_EQ(g_pixelFormatTable[40].id, 175u);
    EXPECT_EQ(g_pixelFormatTable[43].id, 173u);
}

TEST(PixelFormatTable, SampleRows)
{
    // Words takes flags, bits per pixel, fourCC, then the r, g, b and a masks. Other kinds reuse
    // the masks: luminance sits in b, depth in a, stencil in r.
    struct {
        uint32_t id;
        const char* name;
        CPixelFormat words;
    } rows[] = {
        { PFID_R5G6B5, "r5g6b5", CPixelFormat::Words(0x1, 16, 0, 0xf800, 0x7e0, 0x1f, 0) },
        { PFID_A8R8G8B8, "a8r8g8b8", CPixelFormat::Words(0x5, 32, 0, 0xff0000, 0xff00, 0xff, 0xff000000) },
        { PFID_R4G4B4A4, "r4g4b4a4", CPixelFormat::Words(0x5, 16, 0, 0xf000, 0xf00, 0xf0, 0xf) },
        { PFID_L8A8, "l8a8", CPixelFormat::Words(0x104, 16, 0, 0, 0, 0xff00, 0xff) },
        { PFID_Z24, "z24", CPixelFormat::Words(0x808, 24, 0, 0, 0, 0, 0xffffff) },
        { PFID_D15S1, "d15s1", CPixelFormat::Words(0x208, 16, 0, 0x1, 0, 0, 0xfffe) },
        { PFID_PALETTE8, "palette8", CPixelFormat::Words(0x40, 8, 0, 0, 0, 0, 0) },
        { PFID_DXT5, "dxt5", CPixelFormat::Words(0x20, 0, 0x35545844, 0, 0, 0, 0) },
    };
    for (const auto& r : rows) {
        CPixelFormat f;
        EXPECT_EQ(f.FromId(r.id), r.words) << r.name;
        EXPECT_EQ(f.GetId(), r.id);
        EXPECT_EQ(f.ToString(), r.name);
    }
}

TEST(PixelFormat, FromIdWithoutRowLeavesFormat)
{
    CPixelFormat f = PixelFormatFromId(PFID_R5G6B5);
    f.FromId(143);
    EXPECT_EQ(f, PixelFormatFromId(PFID_R5G6B5));
    // Unlike an id without a row, PFID_UNKNOWN is accepted and clears the format.
    f.FromId(PFID_UNKNOWN);
    EXPECT_EQ(f, CPixelFormat());
    EXPECT_EQ(CPixelFormat().GetId(), PFID_UNKNOWN);
}

TEST(PixelFormat, EveryWordCountsInLookup)
{
    CPixelFormat f = PixelFormatFromId(PFID_A8R8G8B8);
    f.flags = PF_RGB;
    EXPECT_EQ(f.GetId(), PFID_UNKNOWN);
}

TEST(PixelFormat, SetTakesBppBeforeFlags)
{
    CPixelFormat f;
    // Set and Words take their first two arguments in opposite order, and both are integers, so a
    // swap compiles silently.
    f.Set(16, 0x1, 0, 0xf800, 0x7e0, 0x1f, 0);
    EXPECT_EQ(f.GetId(), PFID_R5G6B5);
}

TEST(PixelFormat, ToStringOfFormatsOutsideTheTable)
{
    EXPECT_EQ(CPixelFormat::Words(0x1, 16, 0, 0x7c00, 0x3e0, 0x1f, 0x8000).ToString(),
        "unknown : rgb (1), bpp 16, r 7c00, g 3e0, b 1f, a 8000");
    EXPECT_EQ(
        CPixelFormat::Words(0, 12, 0, 0, 0, 0, 0).ToString(), "unknown : (0), bpp 12, r 0, g 0, b 0, a 0");
    // With a fourCC the flags part is left out of the text. The red mask of 1 keeps the format
    // from matching a row.
    EXPECT_EQ(CPixelFormat::Words(0x20, 0, 0x31545844, 1, 0, 0, 0).ToString(),
        "unknown : bpp 0, fourCC DXT1, r 1, g 0, b 0, a 0");
    EXPECT_EQ(CPixelFormat::Words(0xfdf, 8, 0, 0, 0, 0, 0).ToString(),
        "unknown : rgb yuv alpha depth compressed paletted intensity luminance stencil bump integer (fdf), "
        "bpp 8, r 0, g 0, b 0, a 0");
}

TEST(PixelFormat, ColorToPixel)
{
    // For r5g6b5, 0x10 >> 3 = 2, 0x20 >> 2 = 8 and 0x30 >> 3 = 6 pack to 0x1106. The format has no
    // alpha mask, so the colour's alpha stays in the top byte, outside the 16-bit pixel.
    const CColor c = CColor::FromValue(0xff102030);
    struct {
        uint32_t id;
        uint32_t pixel;
    } cases[] = {
        { PFID_R5G6B5, 0xff001106 },
        { PFID_A8R8G8B8, 0xff102030 },
        { PFID_PALETTE8, 0xff102030 },
        { PFID_Z16, 0 },
        { PFID_X8R8G8B8, 0xff102030 },
        { PFID_A4R4G4B4, 0xf123 },
        { PFID_L8, 0 },
        { PFID_R8G8B8A8, 0x102030ff },
        { PFID_B5G6R5, 0xff003102 },
    };
    for (const auto& k : cases)
        EXPECT_EQ(PixelFormatFromId(k.id).ColorToPixel(c), k.pixel) << k.id;
}

TEST(PixelFormat, ConvertPixel)
{
    // Narrow channels are widened with zero bits, not by repeating them: five ones give 0xf8, six
    // give 0xfc, a 1-bit alpha gives 0x80. Unlike in ColorToPixel, alpha is dropped when the
    // target has no mask for it.
    struct {
        uint32_t from, pixel, to, expected;
    } cases[] = {
        { PFID_R5G6B5, 0xffff, PFID_X8R8G8B8, 0x00f8fcf8 },
        { PFID_R5G6B5, 0xffff, PFID_A8R8G8B8, 0x00f8fcf8 }, // no alpha in the source: alpha 0
        { PFID_A8R8G8B8, 0x80ff4020, PFID_A4R4G4B4, 0x8f42 },
        { PFID_A8R8G8B8, 0x80ff4020, PFID_R5G6B5, 0xfa04 },
        { PFID_X8R8G8B8, 0x00123456, PFID_X8B8G8R8, 0x00563412 },
        { PFID_A1R5G5B5, 0x8000, PFID_A8R8G8B8, 0x80000000 },
    };
    for (const auto& k : cases)
        EXPECT_EQ(PixelFormatFromId(k.to).ConvertPixel(PixelFormatFromId(k.from), k.pixel), k.expected);
}

TEST(PixelFormat, MaskHelpers)
{
    EXPECT_EQ(CountMaskBits(0), 0u);
    EXPECT_EQ(CountMaskBits(0xf800), 5u);
    EXPECT_EQ(CountMaskBits(0xffffffff), 32u);
    // A gap ends the count: one run of 4 is counted, not the 8 set bits.
    EXPECT_EQ(CountMaskBits(0x0f0f), 4u);
    EXPECT_EQ(MaskShift(0), 0u);
    EXPECT_EQ(MaskShift(0x7e0), 5u);
    EXPECT_EQ(MaskShift(0x80000000), 31u);
    EXPECT_EQ(ShiftBits(0xf0, 4), 0xfu);
    // A negative count shifts left.
    EXPECT_EQ(ShiftBits(0xf0, -4), 0xf00u);
    EXPECT_EQ(ShiftBits(0xf0, 0), 0xf0u);
    EXPECT_EQ(ShiftBits(0xf0, 36), 0xfu); // counts modulo 32
}

TEST(Color, ClampsEachChannel)
{
    EXPECT_EQ(CColor(300, 20, 30, 256).Value(), 0xffff141eu);
    // As an unsigned value -1 is the largest there is and clamps to 255, so a negative channel
    // does not become 0.
    EXPECT_EQ(CColor(uint32_t(-1), 0, 0, 0).Value(), 0x00ff0000u);
    EXPECT_EQ(CColor().Value(), 0u);
}
