// TGA items: the core's mask over the whole screen, paletted and 24-bit images
// on 16- and 32-bit screens, the trace lines of each load, images cut to the
// screen and files that cannot be read.
#include "image_fixture.h"

#include "ui/TgaItem.h"

using namespace uitest;

namespace {

class TgaItemTest : public ImageFixture {
protected:
    void SetUp() override
    {
        ImageFixture::SetUp();
        SCoreNeighbours n = CoreGetNeighbours();
        n.createTgaItem = CTgaItem::CreateForCore;
        CoreSetNeighbours(n);
    }
    CTgaItem* Make(const char* file, float x, float y)
    {
        auto* item = Keep(new CTgaItem);
        const uint32_t key = 0xFF102030;
        EXPECT_TRUE(item->Create("Image", file, nullptr, x, y, &key));
        EXPECT_EQ(item->GetKeyColour(), key);
        return item;
    }
    // Both kinds of image drawn at 1:1 show their red and green halves as the screen keeps them.
    void CheckHalves(uint32_t red, uint32_t green)
    {
        WriteHalves("Tga/Pal.tga", 8, 4, true);
        WriteHalves("Tga/Rgb.tga", 8, 4, false);
        for (const char* file : { "Tga\\Pal.tga", "Tga\\Rgb.tga" }) {
            ClearBack();
            CTgaItem* item = Make(file, 0.0f, 0.0f);
            EXPECT_TRUE(item->IsImageLoaded()) << file;
            EXPECT_EQ(item->GetImage().m_format.bpp, Back()->m_format.bpp) << file; // in the screen's format
            item->Draw();
            EXPECT_EQ(item->GetLastRect(), CScreenRect(0, 0, 7, 3)) << file;
            EXPECT_EQ(Colour(0, 0), red) << file;
            EXPECT_EQ(Colour(3, 3), red) << file;
            EXPECT_EQ(Colour(4, 0), green) << file;
            EXPECT_EQ(Colour(7, 3), green) << file;
            EXPECT_EQ(Colour(8, 0), 0u) << file;
        }
    }
    // Left half red, right half green, as 24-bit pixels or through a palette.
    void WriteHalves(const std::string& name, uint32_t width, uint32_t height, bool paletted)
    {
        if (paletted)
            WriteTga(name, width, height, [width](uint32_t x, uint32_t) { return x < width / 2 ? 1u : 2u; },
                { 0x000000, 0xFF0000, 0x00FF00 });
        else
            WriteTga(name, width, height, [width](uint32_t x, uint32_t) { return x < width / 2 ? 0xFF0000u : 0x00FF00u; });
    }
};

TEST_F(TgaItemTest, MaskCoversTheScreen)
{
    Start("bScreenResolution=2\nbUse32BitsScreen=1");
    m_core->GetInterfaceCameraPointer()->SetViewport(CScreenRect(0, 0, 639, 479));
    WriteTga("Tga/Mask.tga", 640, 480, [](uint32_t, uint32_t) { return 0x3060C0u; });
    ClearBack();
    TraceLines().clear();
    ASSERT_TRUE(m_core->CreateMask("Tga\\Mask.tga"));
    auto* mask = static_cast<CTgaItem*>(m_core->GetMask());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetName(), "Mask");
    EXPECT_EQ(mask->GetKeyColour(), 0xFFFF00FFu);
    mask->Draw();
    EXPECT_EQ(mask->GetLastRect(), CScreenRect(0, 0, 1023, 767));
    for (auto [x, y] : { std::pair { 0, 0 }, { 1023, 767 }, { 512, 384 }, { 1023, 0 } })
        EXPECT_EQ(Colour(x, y), 0x3060C0u) << x << ", " << y;
    EXPECT_EQ(TraceLines(), std::vector<std::string> { "Loading : Tga\\Mask.tga\n" });

    // A mask that cannot be read is the checkerboard, at the top left, without an error.
    EXPECT_TRUE(m_core->CreateMask("Tga\\Absent.tga"));
    mask = static_cast<CTgaItem*>(m_core->GetMask());
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->IsImageLoaded());
    EXPECT_EQ(mask->GetImage().m_width, 32u);
    EXPECT_EQ(mask->GetImage().m_height, 32u);
}

TEST_F(TgaItemTest, PalettedAnd24BitOn32BitScreen)
{
    Start("bUse32BitsScreen=1");
    ASSERT_EQ(Back()->m_format.bpp, 32u);
    CheckHalves(0xFF0000, 0x00FF00);
}

TEST_F(TgaItemTest, PalettedAnd24BitOn16BitScreen)
{
    Start("bFullScreen=1");
    ASSERT_EQ(Back()->m_format.bpp, 16u);
    CheckHalves(0xF80000, 0x00FC00);
}

TEST_F(TgaItemTest, TraceLinesAndMissingImages)
{
    Start("bFullScreen=1");
    ASSERT_EQ(Back()->m_format.bpp, 16u);
    WriteHalves("Tga/Rgb.tga", 8, 4, false);
    WriteData("Tga/Short.tga", kit::Bytes { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0x40, 0, 24, 0x20 });
    WriteData("Tga/Type.tga", kit::Bytes { 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20, 1, 2, 3, 4 });
    const struct {
        const char* file;
        const char* line;
        bool read;
    } cases[] = {
        { "", "Missing : \n", false },
        { "Tga\\Absent.tga", "Missing : Tga\\Absent.tga\n", false },
        { "Tga\\Rgb.tga", "Loading : Tga\\Rgb.tga\n", true },
        { "Tga\\Short.tga", "Loading : Tga\\Short.tga\n", false }, // 64 x 64 pixels in no bytes
        { "Tga\\Type.tga", "Loading : Tga\\Type.tga\n", false }, // grey images are not read
    };
    for (const auto& c : cases) {
        TraceLines().clear();
        ClearBack();
        CTgaItem* item = Make(c.file, 0.0f, 0.0f); // never a failure for the caller
        EXPECT_EQ(TraceLines(), std::vector<std::string> { c.line });
        EXPECT_EQ(item->IsImageLoaded(), c.read) << c.file;
        EXPECT_TRUE(item->LoadImage(c.file)) << c.file; // a missing image is no failure
        EXPECT_EQ(item->IsImageLoaded(), c.read) << c.file;
        if (c.read)
            continue;
        // The 32 x 32 checkerboard, white at the top left, in the screen's format, drawn like an image.
        EXPECT_EQ(item->GetImage().m_width, 32u);
        EXPECT_FLOAT_EQ(item->GetWidth(), 32.0f / 640.0f);
        item->Draw();
        EXPECT_EQ(Colour(0, 0), 0xF8FCF8u);
        EXPECT_EQ(Colour(2, 0), 0u);
        EXPECT_EQ(Colour(31, 31), 0xF8FCF8u);
    }
}

TEST_F(TgaItemTest, HalfOutsideIsCutWithItsImage)
{
    Start("bUse32BitsScreen=1");
    WriteHalves("Tga/Rgb.tga", 64, 16, false);
    const struct {
        float x, y;
        CScreenRect rect;
        uint32_t atLeft, atRight;
    } cases[] = {
        // 608 + 64 - 1 = 671, cut at 639: the image's left (red) half only.
        { 0.95f, 0.0f, CScreenRect(608, 0, 639, 15), 0xFF0000, 0xFF0000 },
        // -31 to 31 (toward zero), cut at 0: the image from its column 31 (the last red one) on.
        { -0.05f, 0.5f, CScreenRect(0, 240, 31, 255), 0xFF0000, 0x00FF00 },
        { 0.5f, 0.5f, CScreenRect(320, 240, 383, 255), 0xFF0000, 0x00FF00 },
    };
    for (const auto& c : cases) {
        ClearBack();
        CTgaItem* item = Make("Tga\\Rgb.tga", c.x, c.y);
        item->Draw();
        EXPECT_EQ(item->GetLastRect(), c.rect) << c.x;
        EXPECT_EQ(Colour(c.rect.left, c.rect.top), c.atLeft) << c.x;
        EXPECT_EQ(Colour(c.rect.right, c.rect.bottom), c.atRight) << c.x;
    }
    ClearBack();
    CTgaItem* outside = Make("Tga\\Rgb.tga", 1.0f, 0.0f);
    outside->Draw();
    EXPECT_EQ(outside->GetLastRect(), CScreenRect(0, 0, -1, -1));
}

} // namespace
