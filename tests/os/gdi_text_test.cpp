#include "os/codepage.h"
#include "os/gdi_text.h"
#include "os/kernel.h"

#include "kit/archive_writer.h"
#include "kit/bdf_font_writer.h"
#include "kit/text_canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

class GdiText : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsResetGdiText();
        fontPath = kit::WriteTestFont(folder.Path());
        ASSERT_EQ(AddFontResourceA(fontPath.c_str()), 1);
    }
    void TearDown() override
    {
        OsResetGdiText();
        OsSetCodePage(1252);
    }
    HFONT TestFont(DWORD charSet = ANSI_CHARSET)
    {
        return CreateFontA(16, 0, 0, 0, 500, 0, 0, 0, charSet, 0, 0, 4, 2, kit::kTestFontFamily);
    }
    kit::TempFolder folder;
    std::string fontPath;
};

TEST_F(GdiText, TestFontMetricsComeFromItsTables)
{
    kit::TextCanvas canvas(64, 32, 32);
    HFONT font = TestFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(OsFontFile(font), fontPath);
    ASSERT_NE(SelectObject(canvas.Dc(), font), nullptr);
    TEXTMETRICA tm {};
    ASSERT_TRUE(GetTextMetricsA(canvas.Dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 12);
    EXPECT_EQ(tm.tmDescent, 4);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmBreakChar, ' ');
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);

    struct Case {
        UINT code;
        int a, b, c;
    };
    const Case cases[] = { { 'x', 0, 8, 0 }, { 'A', 2, 6, 0 }, { 'W', 0, 10, -2 }, { 'i', 1, 2, 1 }, { 'M', 0, 12, 0 } };
    for (const Case& c : cases) {
        ABC abc {};
        ASSERT_TRUE(GetCharABCWidthsA(canvas.Dc(), c.code, c.code, &abc));
        EXPECT_EQ(abc.abcA, c.a) << char(c.code);
        EXPECT_EQ(int(abc.abcB), c.b) << char(c.code);
        EXPECT_EQ(abc.abcC, c.c) << char(c.code);
    }
    SIZE size {};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.Dc(), "AiM x", 5, &size));
    EXPECT_EQ(size.cx, 8 + 4 + 12 + 8 + 8);
    EXPECT_EQ(size.cy, 16);
    ASSERT_TRUE(SetTextJustification(canvas.Dc(), 5, 1));
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.Dc(), "AiM x", 5, &size));
    EXPECT_EQ(size.cx, 40 + 5);
    SetTextJustification(canvas.Dc(), 0, 0);
    DeleteObject(font);
}

TEST_F(GdiText, DoubleByteCodesAreCharactersOfTheFontsCodePage)
{
    kit::TextCanvas canvas(64, 32, 32);
    HFONT font = TestFont(SHIFTJIS_CHARSET);
    ASSERT_NE(font, nullptr);
    SelectObject(canvas.Dc(), font);
    TEXTMETRICA tm {};
    GetTextMetricsA(canvas.Dc(), &tm);
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(GetFontLanguageInfo(canvas.Dc()), GCP_DBCS);
    ABC abc[2] {};
    ASSERT_TRUE(GetCharABCWidthsA(canvas.Dc(), 0x8142, 0x8142, abc)); // ideographic full stop
    EXPECT_EQ(abc[0].abcA + int(abc[0].abcB) + abc[0].abcC, 16);
    SIZE size {};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.Dc(), "\x93\xfa\x96\x7b" "a", 5, &size)); // two ideographs and a letter
    EXPECT_EQ(size.cx, 16 + 16 + 8);
    // A lead byte last in the text is a character of its own.
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.Dc(), "a\x93", 2, &size));
    EXPECT_EQ(size.cx, 8 + 8);

    UINT order[5] {};
    int dx[5] {};
    WCHAR16 glyphs[5] {};
    GCP_RESULTSA results { sizeof(GCP_RESULTSA), nullptr, order, dx, nullptr, nullptr, glyphs, 5, 0 };
    DWORD extent = GetCharacterPlacementA(canvas.Dc(), "\x93\xfa" "a\x82\xa0", 5, 1 << 20, &results, GCP_CLASSIN);
    EXPECT_EQ(extent & 0xFFFF, 40u);
    EXPECT_EQ(results.nGlyphs, 3u);
    const UINT wantOrder[5] = { 0, 0, 1, 2, 2 };
    const int wantDx[3] = { 16, 8, 16 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(order[i], wantOrder[i]) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dx[i], wantDx[i]) << i;
    DeleteObject(font);
}

TEST_F(GdiText, GlyphsAreDrawnInTheirBoxesOn16To32BitSurfaces)
{
    for (int bits : { 16, 24, 32 }) {
        kit::TextCanvas canvas(80, 40, bits);
        HFONT font = TestFont();
        SelectObject(canvas.Dc(), font);
        SetBkMode(canvas.Dc(), TRANSPARENT);
        SetTextColor(canvas.Dc(), 0xFFFFFF);
        ASSERT_TRUE(TextOutA(canvas.Dc(), 10, 5, "Ax", 2));
        // "A" inks x 12..17, "x" 18..25; rows from the top of the cell + 2 down to the baseline (5 + 12).
        RECT box = canvas.Inked();
        EXPECT_EQ(box.left, 12) << bits;
        EXPECT_EQ(box.right, 26) << bits;
        EXPECT_EQ(box.top, 7) << bits;
        EXPECT_EQ(box.bottom, 17) << bits;
        EXPECT_EQ(GetPixel(canvas.Dc(), 12, 10), 0xFFFFFFu) << bits;
        // An opaque background fills the cell of the text.
        SetBkMode(canvas.Dc(), OPAQUE);
        SetBkColor(canvas.Dc(), 0x0000FF);
        SetTextColor(canvas.Dc(), 0x00FF00);
        ASSERT_TRUE(TextOutA(canvas.Dc(), 40, 20, " ", 1));
        EXPECT_EQ(GetPixel(canvas.Dc(), 40, 20), 0x0000FFu) << bits;
        EXPECT_EQ(GetPixel(canvas.Dc(), 47, 35), 0x0000FFu) << bits;
        EXPECT_EQ(GetPixel(canvas.Dc(), 48, 35), 0u) << bits;
        DeleteObject(font);
    }
}

TEST_F(GdiText, DeviceStateAndStockFont)
{
    kit::TextCanvas canvas(8, 8, 32);
    EXPECT_EQ(GetBkMode(canvas.Dc()), OPAQUE);
    EXPECT_EQ(GetMapMode(canvas.Dc()), MM_TEXT);
    EXPECT_EQ(SetTextAlign(canvas.Dc(), TA_BASELINE), 0u);
    EXPECT_EQ(GetTextAlign(canvas.Dc()), TA_BASELINE);
    EXPECT_EQ(SetTextColor(canvas.Dc(), 0x123456), 0u);
    EXPECT_EQ(GetTextColor(canvas.Dc()), 0x123456u);
    HFONT font = TestFont();
    HGDIOBJ stock = SelectObject(canvas.Dc(), font);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SelectObject(canvas.Dc(), stock), font);
    // A deleted font is never used again.
    SelectObject(canvas.Dc(), font);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
    TEXTMETRICA tm {};
    EXPECT_TRUE(GetTextMetricsA(canvas.Dc(), &tm));
    EXPECT_EQ(SelectObject(canvas.Dc(), font), nullptr);
}

TEST_F(GdiText, FontFolderAndVersion)
{
    OsResetGdiText();
    kit::TempFolder fonts;
    kit::WriteTestFont(fonts.Path());
    OsSetFontFolder(fonts.Path().c_str());
    HFONT font = TestFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(OsFontFile(font), fonts.Path() + "/morvanetest.bdf");
    DeleteObject(font);
    EXPECT_TRUE(RemoveFontResourceA((fonts.Path() + "/morvanetest.bdf").c_str()));
    EXPECT_FALSE(RemoveFontResourceA((fonts.Path() + "/morvanetest.bdf").c_str()));

    OSVERSIONINFOA info {};
    EXPECT_FALSE(GetVersionExA(&info));
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
}

// The real fonts: "Arial" is a Liberation face; Japanese comes from a CJK face.
TEST_F(GdiText, RealFontsDrawInsideTheirBox)
{
    struct Case {
        DWORD charSet;
        UINT codePage;
        const char* text;
    };
    const Case cases[] = { { ANSI_CHARSET, 1252, "Hello world" }, { SHIFTJIS_CHARSET, 932, "\x93\xfa\x96\x7b\x8c\xea" } };
    for (const Case& c : cases) {
        OsSetCodePage(c.codePage);
        kit::TextCanvas canvas(200, 60, 32);
        HFONT font = CreateFontA(20, 0, 0, 0, 500, 0, 0, 0, c.charSet, 0, 0, 4, 2, "Arial");
        ASSERT_NE(font, nullptr);
        // A Liberation face for the Western text, a face with Japanese glyphs for the other.
        bool liberation = OsFontFile(font).find("Liberation") != std::string::npos;
        EXPECT_EQ(liberation, c.charSet == ANSI_CHARSET) << OsFontFile(font);
        SelectObject(canvas.Dc(), font);
        TEXTMETRICA tm {};
        GetTextMetricsA(canvas.Dc(), &tm);
        EXPECT_EQ(tm.tmHeight, 20);
        SIZE size {};
        GetTextExtentPoint32A(canvas.Dc(), c.text, int(std::strlen(c.text)), &size);
        SetBkMode(canvas.Dc(), TRANSPARENT);
        SetTextColor(canvas.Dc(), 0xFFFFFF);
        ASSERT_TRUE(TextOutA(canvas.Dc(), 30, 20, c.text, int(std::strlen(c.text))));
        RECT box = canvas.Inked();
        EXPECT_GT(box.right, box.left) << OsFontFile(font);
        EXPECT_GE(box.left, 30 - 2);
        EXPECT_LE(box.right, 30 + size.cx + 2);
        EXPECT_GE(box.top, 20);
        EXPECT_LE(box.bottom, 20 + tm.tmHeight);
        DeleteObject(font);
    }
}

TEST_F(GdiText, TextStaysInsideTheClipOfItsContext)
{
    // The same line drawn whole, then with the context clipped to rows above its
    // middle (and narrowed again within that): every pixel above is as drawn whole,
    // nothing below; a clip left empty draws nothing.
    OsSetCodePage(1252);
    HFONT font = CreateFontA(20, 0, 0, 0, 500, 0, 0, 0, ANSI_CHARSET, 0, 0, 4, 2, "Arial");
    ASSERT_NE(font, nullptr);
    auto draw = [&](kit::TextCanvas& canvas) {
        SelectObject(canvas.Dc(), font);
        SetBkMode(canvas.Dc(), TRANSPARENT);
        SetTextColor(canvas.Dc(), 0xFFFFFF);
        ASSERT_TRUE(TextOutA(canvas.Dc(), 10, 10, "Hello world", 11));
    };
    kit::TextCanvas whole(200, 60, 32), cut(200, 60, 32), none(200, 60, 32);
    draw(whole);
    const RECT inked = whole.Inked();
    const int middle = int(inked.top + inked.bottom) / 2;
    EXPECT_EQ(IntersectClipRect(cut.Dc(), -1000, -1000, 1000, 1000), SIMPLEREGION);
    EXPECT_EQ(IntersectClipRect(cut.Dc(), 0, 0, 200, middle), SIMPLEREGION);
    draw(cut);
    EXPECT_EQ(cut.Inked().bottom, middle);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(GetPixel(cut.Dc(), x, y), y < middle ? GetPixel(whole.Dc(), x, y) : 0u) << x << ", " << y;
    EXPECT_EQ(IntersectClipRect(none.Dc(), 0, middle, 200, middle), NULLREGION);
    draw(none);
    EXPECT_EQ(none.Inked().right, 0);
    EXPECT_EQ(IntersectClipRect(nullptr, 0, 0, 1, 1), 0);
    DeleteObject(font);
}

TEST_F(GdiText, FontListLoadedOnAThreadServesTheFirstChoice)
{
    OsLoadFontListAside();
    OsLoadFontListAside(); // already loading: nothing more
    HFONT font = CreateFontA(20, 0, 0, 0, 500, 0, 0, 0, ANSI_CHARSET, 0, 0, 4, 2, "Arial");
    ASSERT_NE(font, nullptr);
    EXPECT_NE(OsFontFile(font).find("Liberation"), std::string::npos) << OsFontFile(font);
    DeleteObject(font);
}

TEST_F(GdiText, NonAntialiasedQualityDrawsWholePixelsWithTheSameMetrics)
{
    // Colours drawn and the inked box of "Wave" in white on black, by quality.
    auto draw = [](DWORD quality, std::set<COLORREF>& colours, RECT& box) {
        kit::TextCanvas canvas(120, 40, 32);
        HFONT font = CreateFontA(20, 0, 0, 0, 500, 0, 0, 0, ANSI_CHARSET, 0, 0, quality, 2, "Arial");
        ASSERT_NE(font, nullptr);
        SelectObject(canvas.Dc(), font);
        SetBkMode(canvas.Dc(), TRANSPARENT);
        SetTextColor(canvas.Dc(), 0xFFFFFF);
        ASSERT_TRUE(TextOutA(canvas.Dc(), 4, 4, "Wave", 4));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                colours.insert(GetPixel(canvas.Dc(), x, y));
        box = canvas.Inked();
        DeleteObject(font);
    };
    std::set<COLORREF> smooth, sharp;
    RECT smoothBox {}, sharpBox {};
    draw(ANTIALIASED_QUALITY, smooth, smoothBox);
    draw(NONANTIALIASED_QUALITY, sharp, sharpBox);
    EXPECT_GT(smooth.size(), 2u);
    EXPECT_EQ(sharp, (std::set<COLORREF> { 0, 0xFFFFFF }));
    EXPECT_NEAR(sharpBox.left, smoothBox.left, 1);
    EXPECT_NEAR(sharpBox.right, smoothBox.right, 1);
}

} // namespace
