#include "gfx2d/SpriteEncoder.h"
#include "sprite_fixture.h"

#include <random>

namespace {

using Pixels16 = std::vector<uint16_t>;

class SprEncoderTest : public SpriteTest {
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        Init(SprMode555());
    }
    std::vector<uint8_t> out = std::vector<uint8_t>(1 << 16);
};

// The bytes of row r of the single frame of an encoded block (8-byte header, 16-bit colours).
std::vector<uint8_t> RowControls(const uint8_t* block, int row)
{
    const uint8_t* frame = block + 12;
    int height = LoadLe16(frame + 2);
    const uint8_t* table = frame + 8;
    const uint8_t* link = table + height * 4 + LoadLe32(table + row * 4);
    const uint8_t* p = link + LoadLe32(link);
    std::vector<uint8_t> bytes;
    uint32_t flags = LoadLe32(block);
    const SprRunDecoder& dec = (flags & SPRF_LEVELS) ? g_sprDecodeLevels : g_sprDecodeNoLevels;
    int state = (flags & SPRF_LEVELS) ? 4 : 2;
    for (;;) {
        bytes.push_back(*p);
        uint16_t e = dec.entry[state][*p++];
        if ((e & 7) == SPR_RUN_END || (e & 7) == SPR_RUN_INVALID)
            return bytes;
        state = e & 7;
    }
}

TEST_F(SprEncoderTest, ImagesWithoutAFrame)
{
    Pixels16 black(16, 0);
    EXPECT_EQ(Spr_EncodeLevels(black.data(), out.data(), 4, 4, 0), 0u);
    EXPECT_EQ(LoadLe32(out.data()), 0xb0u);
    EXPECT_EQ(LoadLe32(out.data() + 4), 1u);
    EXPECT_EQ(LoadLe32(out.data() + 8), 4u);
    Pixels16 centre(9, 0);
    centre[4] = 0x7fff;
    EXPECT_EQ(Spr_EncodeLevels(centre.data(), out.data(), 3, 3, 0), 0u);
}

TEST_F(SprEncoderTest, BorderTrimming)
{
    Pixels16 image(40, 0x7fff);
    for (int y = 0; y < 4; ++y)
        image[y * 10] = image[y * 10 + 1] = 0;
    uint32_t length = Spr_EncodeLevels(image.data(), out.data(), 10, 4, 0);
    ASSERT_GT(length, 12u);
    const uint8_t* h = out.data() + 12;
    EXPECT_EQ(LoadLe16(h), 8);
    EXPECT_EQ(LoadLe16(h + 2), 4);
    EXPECT_EQ(LoadLe32(h + 4), 0u);

    // Without levels nothing is trimmed and black is transparent.
    length = Spr_EncodeOpaque(image.data(), out.data(), 10, 4, 0);
    EXPECT_EQ(LoadLe16(out.data() + 12), 10);
    EXPECT_EQ(RowControls(out.data(), 0), (std::vector<uint8_t> { 0x03, 0x0f, 0xfc }));
}

TEST_F(SprEncoderTest, RowsEndAfterTheirLastVisiblePixel)
{
    Pixels16 image(40, 0);
    for (int x = 0; x <= 5; ++x)
        image[x] = image[20 + x] = 0x1234;
    Spr_EncodeOpaque(image.data(), out.data(), 20, 2, 0);
    // Six opaque pixels from the start of the row (2 / 2), then the end (0 / 2).
    EXPECT_EQ(RowControls(out.data(), 0), (std::vector<uint8_t> { 2 | 5 << 2, 0xfc }));
}

TEST_F(SprEncoderTest, LongRunsAreContinued)
{
    Pixels16 image(301 * 2, 0x4210);
    image[0] = image[301] = 0;
    Spr_EncodeOpaque(image.data(), out.data(), 301, 2, 0);
    EXPECT_EQ(RowControls(out.data(), 1), (std::vector<uint8_t> { 0x01, 0xff, 0xff, 1 | 43 << 1, 0xfc }));
    // The block's frame length is even.
    uint32_t length = Spr_EncodeOpaque(image.data(), out.data(), 301, 2, 0);
    EXPECT_EQ((length - 12) % 2, 0u);
}

struct SRoundTrip {
    int mode;
    bool levels;
};
class SprRoundTripTest : public SpriteTest, public ::testing::WithParamInterface<SRoundTrip> { };

// Encode an image in the screen's form, draw it with the library, compare with the source.
TEST_P(SprRoundTripTest, DrawsBackTheSource)
{
    SprScreenMode mode = GetParam().mode == 2 ? SprMode32() : SprMode565();
    Init(mode);
    const bool wide = mode.mode == 2;
    const int w = 37, h = 11;
    std::mt19937 random(7);
    std::vector<uint32_t> source(size_t(w) * h);
    for (uint32_t& v : source) {
        int kind = random() % 4;
        uint32_t r = random() % 32, g = random() % 32, b = random() % 32;
        if (kind == 0)
            r = g = b = 0; // transparent
        else if (kind == 1)
            r = 31; // full coverage: opaque
        v = wide ? (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2) : To565(r, g, b);
    }
    std::vector<uint8_t> bytes(source.size() * (wide ? 4 : 2));
    for (size_t i = 0; i < source.size(); ++i)
        memcpy(bytes.data() + i * (wide ? 4 : 2), &source[i], wide ? 4 : 2);
    std::vector<uint8_t> block(SprEncodeBound(w, h));
    uint32_t length = GetParam().levels ? Spr_EncodeLevels(bytes.data(), block.data(), w, h, 0)
                                        : Spr_EncodeOpaque(bytes.data(), block.data(), w, h, 0);
    ASSERT_GT(length, 0u);
    int32_t size[2];
    Spr_Gett(block.data(), 0, size);
    const uint32_t bg = wide ? 0x00336699 : 0x39e7;
    SCanvas c(w, h, mode, bg);
    SprDest d = c.Dest();
    ASSERT_EQ(Spr_Aff(block.data(), &d, 0, 0, 0), SPR_OK);
    const uint32_t rb = wide ? MASK32_RB : MASK565_RB, g = wide ? MASK32_G : MASK565_G;
    // With levels the frame was trimmed: the drawn frame starts at the box's corner, so
    // compare from the first visible column and row.
    int left = w, top = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (source[size_t(y) * w + x]) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    if (!GetParam().levels)
        left = top = 0;
    for (int y = 0; y + top < h; ++y)
        for (int x = 0; x + left < w; ++x) {
            uint32_t s = source[size_t(y + top) * w + x + left];
            uint32_t expected = bg;
            if (x < size[0] && y < size[1] && s) {
                uint32_t r5 = wide ? (s >> 19) & 31 : s >> 11, g5 = wide ? (s >> 11) & 31 : (s >> 6) & 31,
                         b5 = wide ? (s >> 3) & 31 : s & 31;
                int level = GetParam().levels ? int(std::max({ r5, g5, b5 })) : 31;
                expected = ExpectedBlend(s, bg, level, rb, g);
            }
            ASSERT_EQ(c.Get(x, y), expected) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Modes, SprRoundTripTest,
    ::testing::Values(
        SRoundTrip { 0, false }, SRoundTrip { 0, true }, SRoundTrip { 2, false }, SRoundTrip { 2, true }));

TEST_F(SprEncoderTest, CoverageFromASecondImageMakesShadows)
{
    // Colour black under partial coverage: a shadow run with one level byte.
    Pixels16 colours(8, 0), coverage(8, 0);
    for (int i = 0; i < 8; ++i)
        coverage[i] = kit::Rgb555(31, 31, 31);
    coverage[1] = coverage[2] = kit::Rgb555(8, 8, 8); // coverage 71
    coverage[5] = kit::Rgb555(4, 4, 4); // coverage 39
    colours[0] = colours[3] = colours[4] = colours[6] = colours[7] = 0x7fff;
    colours[5] = 0;
    uint32_t length = Spr_EncodeLevelSource(colours.data(), coverage.data(), out.data(), 4, 2, 0);
    ASSERT_GT(length, 0u);
    SCanvas c(4, 2, SprMode555(), 0x7fff);
    SprDest d = c.Dest();
    Spr_Aff(out.data(), &d, 0, 0, 0);
    EXPECT_EQ(c.Get(1, 0), ExpectedBlend(0, 0x7fff, 71 >> 3, 0x7c1f, 0x03e0));
    EXPECT_EQ(c.Get(1, 1), ExpectedBlend(0, 0x7fff, 39 >> 3, 0x7c1f, 0x03e0));
    EXPECT_EQ(c.Get(0, 0), 0x7fffu);
}

TEST_F(SprEncoderTest, PalettedImagesKeepTheirColours)
{
    std::vector<uint32_t> image(6 * 3, 0);
    for (int i = 0; i < 18; ++i)
        image[i] = i % 3 == 0 ? 0x00f80000 : i % 3 == 1 ? 0x0000f800 : 0x00081018;
    std::vector<uint8_t> block(SprEncodeBound(6, 3));
    uint32_t length = Spr_EncodePaletted(image.data(), block.data(), 6, 3, 0);
    ASSERT_GT(length, 1036u);
    EXPECT_EQ(LoadLe32(block.data()), 0x68u);
    ResetLibrary();
    Init(SprMode32());
    SCanvas c(6, 3, SprMode32());
    SprDest d = c.Dest();
    ASSERT_EQ(Spr_Aff(block.data(), &d, 0, 0, 0), SPR_OK);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(c.Get(i % 6, i / 6), image[i]) << i;
}

void* FailingAllocator(uint32_t)
{
    return nullptr;
}

TEST_F(SprEncoderTest, PalettedEncoderReportsAFailedAllocation)
{
    SprScreenMode mode = SprMode555();
    ASSERT_EQ(Spr_Init(SPR_LIB_MAGIC, &mode, &FailingAllocator), SPR_OK);
    std::vector<uint32_t> image(4, 0x00ffffff);
    EXPECT_EQ(Spr_EncodePaletted(image.data(), out.data(), 2, 2, 0), SPR_ERR_MEMORY);
}

TEST_F(SprEncoderTest, PixelTests)
{
    SSprEncoder& e = SprEncoderState();
    e.bytesPerPixel = 2, e.redShift = 10, e.greenShift = 5;
    uint16_t pixel = kit::Rgb555(3, 9, 1);
    EXPECT_EQ(Spr_Coverage(reinterpret_cast<const uint8_t*>(&pixel)), 9 * 8 + 7);
    pixel = 0;
    EXPECT_EQ(Spr_Coverage(reinterpret_cast<const uint8_t*>(&pixel)), 0);
    EXPECT_EQ(Spr_Level16(7, 0x7fff), 0);
    EXPECT_EQ(Spr_Level16(100, kit::Rgb555(20, 0, 0)), 20);
    EXPECT_EQ(Spr_Level16(255, kit::Rgb555(2, 0, 0)), 31);
}

} // namespace
