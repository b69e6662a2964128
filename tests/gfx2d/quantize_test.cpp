#include "gfx2d/Quantize.h"
#include "log/Log.h"
#include "os/debugout.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

void ClearHistogram()
{
    memset(QuantState().histogram, 0, sizeof QuantState().histogram);
}

TEST(Quantize, FewerColoursThanEntriesAreExact)
{
    ClearHistogram();
    const uint8_t colours[3][3] = { { 8, 16, 24 }, { 200, 0, 0 }, { 0, 0, 248 } }; // blue, green, red
    for (int n = 0; n < 3; ++n)
        for (int k = 0; k <= n * 5; ++k)
            Quant_Add(colours[n][0], colours[n][1], colours[n][2]);
    uint8_t palette[256 * 3] = {};
    SQuantState& q = QuantState();
    EXPECT_EQ(Quant_MedianCut(256, q.histogram, palette), 3);
    for (int n = 0; n < 3; ++n) {
        uint32_t cell = (colours[n][2] & 0xf8) << 7 | (colours[n][1] & 0xf8) << 2 | colours[n][0] >> 3;
        uint32_t entry = q.histogram[cell];
        ASSERT_LT(entry, 3u);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(palette[entry * 3 + c], colours[n][c] & 0xf8) << n;
    }
}

TEST(Quantize, EqualExtentsSplitOnRed)
{
    ClearHistogram();
    Quant_Add(0, 0, 0);
    Quant_Add(8, 8, 8);
    uint8_t palette[256 * 3];
    EXPECT_EQ(Quant_MedianCut(2, QuantState().histogram, palette), 2);
    EXPECT_EQ(QuantState().axis, 2);
}

TEST(Quantize, ManyColoursEndWithAFullPalette)
{
    SetLogSwitch(true);
    COsDebugCapture capture;
    ClearHistogram();
    for (int i = 0; i < 4000; ++i)
        Quant_Add(uint8_t(i * 8), uint8_t(i / 32 * 8), uint8_t(i / 1024 * 8));
    uint8_t palette[256 * 3];
    SQuantState& q = QuantState();
    EXPECT_EQ(Quant_MedianCut(256, q.histogram, palette), 256);
    EXPECT_EQ(q.boxCount, 256);
    // Every colour maps to one of the entries, and progress went to the log.
    for (int cell = 0; cell < QUANT_CELLS; ++cell)
        EXPECT_LT(q.histogram[cell], 256u);
    EXPECT_NE(capture.Text().find(".........................\n"), std::string::npos);
    ResetLog();
}

TEST(Quantize, OneColourAllowed)
{
    ClearHistogram();
    Quant_Add(1, 2, 3);
    Quant_Add(100, 2, 3);
    uint8_t palette[3];
    EXPECT_EQ(Quant_MedianCut(1, QuantState().histogram, palette), 1);
}

// A box's entry is the mean of its colours: whole for a box of one colour
// whatever its pixel count (49 pixels of a value 8 gave 7 through a rounded
// reciprocal), truncated for mixed ones.
TEST(Quantize, BoxMeansAreExact)
{
    for (int pixels : { 1, 49, 98, 103, 1000003 }) {
        ClearHistogram();
        for (int k = 0; k < pixels; ++k)
            Quant_Add(8, 16, 248);
        Quant_Add(248, 248, 0);
        uint8_t palette[256 * 3] = {};
        SQuantState& q = QuantState();
        ASSERT_EQ(Quant_MedianCut(256, q.histogram, palette), 2);
        uint32_t entry = q.histogram[(248 & 0xf8) << 7 | (16 & 0xf8) << 2 | 8 >> 3];
        ASSERT_LT(entry, 2u);
        EXPECT_EQ(palette[entry * 3 + 0], 8) << pixels;
        EXPECT_EQ(palette[entry * 3 + 1], 16) << pixels;
        EXPECT_EQ(palette[entry * 3 + 2], 248) << pixels;
    }
    ClearHistogram();
    Quant_Add(8, 0, 0);
    Quant_Add(16, 0, 0);
    Quant_Add(16, 0, 0);
    uint8_t palette[3] = {};
    ASSERT_EQ(Quant_MedianCut(1, QuantState().histogram, palette), 1);
    EXPECT_EQ(palette[0], 13); // (8 + 16 + 16) / 3 truncated
}

} // namespace
