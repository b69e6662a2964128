// The font manager on the fixed-metric test font (8 pixels a character, lines
// of 16 pixels and one pixel of extra gap): fonts, measures, links, colours.
#include "items_fixture.h"

using namespace uitest;

namespace {

class FontManagerTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        Start("bUse32BitsScreen=1");
    }
};

TEST_F(FontManagerTest, FontsAndTheirIndices)
{
    EXPECT_EQ(m_fontManager.GetFontCount(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NE(m_fontManager.GetFont(i), nullptr) << i;
    EXPECT_EQ(m_fontManager.GetFont(8), nullptr);
    // Refused without effect: an index past the fonts, a null text.
    SFontRect rect { 0, 0, -1, -1 };
    EXPECT_FALSE(m_fontManager.ComputeTextSize(&rect, Back(), "A", 8, 0, 0, false));
    EXPECT_FALSE(m_fontManager.ComputeTextSize(&rect, Back(), nullptr, 0, 0, 0, false));
    EXPECT_FALSE(m_fontManager.ComputeTextSize(nullptr, Back(), "A", 0, 0, 0, false));
    EXPECT_EQ(m_fontManager.MeasureTextHeight(100, Back(), "A", 8, 0, 0, false), 0);
    EXPECT_FALSE(m_fontManager.DrawText(Back(), nullptr, 0, 0, 0, 0, 10, 10, 0, 0, false));
    m_fontManager.ReleaseFonts();
    EXPECT_EQ(m_fontManager.GetFont(0), nullptr);
}

TEST_F(FontManagerTest, TextSizesFromTheLayout)
{
    struct Case {
        const char* text;
        SFontRect given, box;
    };
    // The box spans the link rectangles, right and bottom edges included.
    const Case cases[] = {
        { "BCD", { 10, 20, -1, -1 }, { 10, 20, 25, 17 } },
        { "BC\r\nDEFG", { 10, 20, -1, -1 }, { 10, 20, 33, 34 } },
        { "BCDE BCDE", { 0, 0, 40, -1 }, { 0, 0, 41, 34 } },
    };
    for (const Case& c : cases) {
        SFontRect rect = c.given;
        ASSERT_TRUE(m_fontManager.ComputeTextSize(&rect, Back(), c.text, 0, 0, 0, false)) << c.text;
        EXPECT_EQ(rect.x, c.box.x) << c.text;
        EXPECT_EQ(rect.y, c.box.y) << c.text;
        EXPECT_EQ(rect.width, c.box.width) << c.text;
        EXPECT_EQ(rect.height, c.box.height) << c.text;
    }
    // Heights: one line, an empty text as one empty line, two wrapped lines.
    EXPECT_EQ(m_fontManager.MeasureTextHeight(200, Back(), "ABC", 0, 0, 0, false), 16);
    EXPECT_EQ(m_fontManager.MeasureTextHeight(200, Back(), "", 0, 0, 0, false), 16);
    EXPECT_EQ(m_fontManager.MeasureTextHeight(40, Back(), "BCDE BCDE", 0, 0, 0, false), 33);
}

TEST_F(FontManagerTest, NoDeviceContextIsAFailedMeasure)
{
    CDirectDrawSurface empty;
    SFontRect rect { 0, 0, -1, -1 };
    EXPECT_FALSE(m_fontManager.ComputeTextSize(&rect, &empty, "ABC", 0, 0, 0, false));
    EXPECT_EQ(rect.width, -1);
    EXPECT_NE(Log().find("Erreur ( CFontManager \\ ComputeTextSize ) : Erreur contexte graphique invalide !"),
        std::string::npos);
}

TEST_F(FontManagerTest, LinksLaidOutOrRefusedWhenTheyOverlap)
{
    const char* text = "BCDE FGHI";
    std::vector<SFontLink> links(2);
    links[0].value = 7, links[0].position = text + 1, links[0].length = 2;
    links[1].value = 9, links[1].position = text + 2, links[1].length = 4;
    const std::vector<SFontLink> given = links;
    ASSERT_FALSE(m_fontManager.LayoutLinkText({ 0, 0, 320, 100 }, Back(), text, links, 0, 0, 0, false));
    ASSERT_EQ(links.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(links[i].position, given[i].position);
        EXPECT_EQ(links[i].length, given[i].length);
        EXPECT_EQ(links[i].value, given[i].value);
    }
    // Apart, with the second one wrapped onto the next line at width 40.
    links[1].position = text + 5;
    ASSERT_TRUE(m_fontManager.LayoutLinkText({ 0, 0, 40, 100 }, Back(), text, links, 0, 0, 0, false));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].text, "CD");
    EXPECT_EQ(links[0].value, 7u);
    EXPECT_EQ(links[0].left, 8);
    EXPECT_EQ(links[0].right, 24);
    EXPECT_EQ(links[1].text, "FGHI");
    EXPECT_EQ(links[1].top, 17);
    EXPECT_EQ(links[1].bottom, 33);
}

TEST_F(FontManagerTest, DrawsInTheColourWithoutAlpha)
{
    ClearBack();
    ASSERT_TRUE(m_fontManager.DrawText(Back(), "M", 0, 0xFF102030, 10, 10, 100, 40, 0, 0, false));
    int inked = 0;
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 22; ++x)
            if (uint32_t p = Pixel(x, y)) {
                EXPECT_EQ(p & 0xFFFFFF, 0x102030u) << x << "," << y;
                ++inked;
            }
    EXPECT_GT(inked, 0);
    // A locked surface is unlocked around the drawing and locked again for writing.
    Back()->m_flags |= PB_LOCK_WRITE;
    Back()->Lock(0);
    EXPECT_TRUE(m_fontManager.DrawText(Back(), "A", 0, 0xFFFFFFFF, 40, 10, 100, 40, 0, 0, true));
    EXPECT_TRUE(Back()->m_flags & PB_LOCK_WRITE);
    EXPECT_NE(Back()->m_data, nullptr);
    Back()->m_flags &= ~PB_LOCK_BITS;
    Back()->Unlock();
}

} // namespace
