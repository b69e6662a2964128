/*
 * Checks what depends on the character set: which renderer and line breaker the manager picks, how
 * the renderers measure, and where East Asian text may break. The choice is made while the font is
 * being selected, so the character set, the forced class and the NT switch have to be set before
 * that. The NT switch and the code page belong to the whole program and are put back after each
 * test. A last test uses a system font, whose metrics are not fixed, and checks limits instead of
 * exact numbers.
 */
#include "text_fixture.h"

#include "ui/LineBreaker.h"
#include "ui/TextRenderer.h"

#include <cstring>

namespace {

using TextScripts = TextFixture;

TEST_F(TextScripts, AbcAdvances)
{
    UseFont();
    CTextRenderer& r = *m_manager->m_font.m_renderer;
    // Asserted first because the numbers below hold for this renderer; the extent renderer shares
    // out justification in another way.
    ASSERT_NE(dynamic_cast<CAbcTextRenderer*>(&r), nullptr);
    struct Case {
        const char* name;
        const char* text;
        // Pixels to share out over the spaces of the text. A negative value narrows them: -3 on a
        // single space makes it 5 wide.
        int extra;
        bool rtl;
        std::vector<int> advances;
    };
    // "A" is (2, 6, 0), "W" (0, 10, -2), every other glyph 8 wide.
    const Case cases[] = {
        { "the first character loses its A, the last gains -C", "AxW", 0, false, { 6, 8, 10 } },
        { "right to left: the first gains -C, the last loses A", "WxA", 0, true, { 10, 8, 6 } },
        { "inside the text A and C stay", "xAWx", 0, false, { 8, 8, 8, 8 } },
        { "7 pixels over 2 spaces: 3 then 4", "a b c", 7, false, { 8, 11, 8, 12, 8 } },
        { "negative justification", "a b", -3, false, { 8, 5, 8 } },
    };
    for (const Case& c : cases) {
        std::vector<int> advances;
        r.GetAdvances(m_canvas.Dc(), c.text, int(std::strlen(c.text)), c.extra, c.rtl, advances);
        EXPECT_EQ(advances, c.advances) << c.name;
    }
    SIZE size {};
    // The last two arguments are a start and a count, with -1 for everything to the end. The whole
    // text is 6 + 8 + 10 = 24 wide.
    r.Measure(m_canvas.Dc(), "AxW", 3, &size, 0, 0, -1);
    EXPECT_EQ(size.cx, 24);
    EXPECT_EQ(size.cy, 16);
    r.Measure(m_canvas.Dc(), "AxW", 3, &size, 0, 1, 1);
    EXPECT_EQ(size.cx, 8);
    // Two characters from offset 2 are b and the second space. That space gets 4 of the 7 pixels,
    // as it does when the whole text is measured, so a part agrees with its place in the line.
    r.Measure(m_canvas.Dc(), "a b c", 5, &size, 7, 2, 2);
    EXPECT_EQ(size.cx, 8 + 12);
}

TEST_F(TextScripts, EachCharacterSetChoosesItsRendererAndBreaker)
{
    struct Case {
        DWORD charSet;
        // 0 lets the character set decide; other values override it. With 1 the Japanese character
        // set is handled as single-byte text with the space breaker, and with 2 the ANSI set gets
        // the Japanese breaker.
        uint32_t forced;
        bool nt;
        const char* renderer;
        const char* breaker;
        uint8_t doubleByte, rightToLeft, noSpace;
    };
    const Case cases[] = {
        { ANSI_CHARSET, 0, true, "abc", "space", 0, 0, 0 },
        { SHIFTJIS_CHARSET, 0, true, "abc", "japanese", 1, 0, 0 },
        { GB2312_CHARSET, 0, true, "placement", "simplified", 1, 0, 0 },
        { CHINESEBIG5_CHARSET, 0, true, "placement", "traditional", 1, 0, 0 },
        { HANGUL_CHARSET, 0, true, "placement", "korean", 1, 0, 0 },
        { HEBREW_CHARSET, 0, true, "abc", "space", 0, 1, 0 },
        { HEBREW_CHARSET, 0, false, "extent", "space", 0, 1, 0 },
        { ARABIC_CHARSET, 0, true, "placement", "space", 0, 1, 0 },
        { THAI_CHARSET, 0, true, "placement", "space", 0, 0, 1 },
        { RUSSIAN_CHARSET, 0, true, "abc", "space", 0, 0, 0 },
        { SHIFTJIS_CHARSET, 1, true, "abc", "space", 0, 0, 0 },
        { ANSI_CHARSET, 2, true, "abc", "japanese", 1, 0, 0 },
        { ANSI_CHARSET, 5, true, "placement", "korean", 1, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.charSet << " forced " << c.forced << (c.nt ? " NT" : ""));
        Fresh();
        // Hebrew shows the effect: the abc renderer with NT on, the extent renderer with it off.
        SetTextLibraryNT(c.nt);
        // Must stand between Fresh, which resets it, and UseFont, which acts on it.
        m_manager->m_font.m_forcedClass = c.forced;
        UseFont(c.charSet);
        const CFontDesc& f = m_manager->m_font;
        CTextRenderer* r = f.m_renderer.get();
        // A cast from null gives null, so a missing renderer is reported as "none" by the
        // comparison below and does not crash the test.
        const char* renderer = dynamic_cast<CAbcTextRenderer*>(r) ? "abc"
            : dynamic_cast<CPlacementTextRenderer*>(r)             ? "placement"
            : dynamic_cast<CExtentTextRenderer*>(r)                ? "extent"
                                                                   : "none";
        CLineBreaker* b = f.m_lineBreaker.get();
        // dynamic_cast also accepts derived classes, so the plain space breaker is asked last and
        // cannot hide a more special one.
        const char* breaker = dynamic_cast<CJapaneseLineBreaker*>(b) ? "japanese"
            : dynamic_cast<CSimplifiedChineseLineBreaker*>(b)        ? "simplified"
            : dynamic_cast<CTraditionalChineseLineBreaker*>(b)       ? "traditional"
            : dynamic_cast<CKoreanLineBreaker*>(b)                   ? "korean"
            : dynamic_cast<CSpaceLineBreaker*>(b)                    ? "space"
                                                                     : "none";
        EXPECT_STREQ(renderer, c.renderer);
        EXPECT_STREQ(breaker, c.breaker);
        EXPECT_EQ(f.m_doubleByte, c.doubleByte);
        EXPECT_EQ(f.m_rightToLeft, c.rightToLeft);
        EXPECT_EQ(f.m_noSpaceScript, c.noSpace);
        EXPECT_EQ(f.m_fontHeight, 16);
        EXPECT_EQ(f.m_averageCharWidth, 8);
        if (auto* abc = dynamic_cast<CAbcTextRenderer*>(r)) {
            // One entry for each two-byte code or for each single byte. The size follows the
            // double-byte flag and not the character set, so the forced cases differ from the
            // unforced ones.
            EXPECT_EQ(abc->TableSize(), c.doubleByte ? 65536u : 256u);
        }
    }
}

TEST_F(TextScripts, ExtentRendererSpreadsJustificationByRounding)
{
    // Has to come before UseFont: with NT on, Hebrew would get the abc renderer.
    SetTextLibraryNT(false);
    UseFont(HEBREW_CHARSET);
    CTextRenderer& r = *m_manager->m_font.m_renderer;
    SIZE size {};
    // W ends the text, so the 2 pixels it overhangs are added to its advance.
    r.Measure(m_canvas.Dc(), "aW", 2, &size, 0, 0, -1);
    EXPECT_EQ(size.cx, 16 + 2) << "the last character's negative C";
    // Three characters from the start contain one of the two spaces. Half of 7 is rounded up to 4
    // here, where the abc renderer gives its first space 3.
    r.Measure(m_canvas.Dc(), "a b c", 5, &size, 7, 0, 3);
    EXPECT_EQ(size.cx, 24 + 4) << "one of two breaks: 3.5 rounded";
    // The single b contains no space, so it gets no share.
    r.Measure(m_canvas.Dc(), "a b c", 5, &size, 7, 2, 1);
    EXPECT_EQ(size.cx, 8);
}

TEST_F(TextScripts, KinsokuBreaks)
{
    struct Case {
        const char* name;
        DWORD charSet;
        UINT codePage;
        std::string text;
        std::vector<LaidLine> lines;
    };
    // Double-byte characters are 16 pixels wide; the area holds 4 of them.
    const Case cases[] = {
        { "Japanese: a full stop that does not fit stays on the line", SHIFTJIS_CHARSET, 932,
            "\x93\xfa\x93\xfa\x93\xfa\x93\xfa\x81\x42", { { 0, 0, 0, 80, 16 } } },
        { "Japanese: an opening bracket moves to the next line", SHIFTJIS_CHARSET, 932,
            "\x93\xfa\x93\xfa\x93\xfa\x81\x75\x93\xfa", { { 0, 0, 0, 48, 16 }, { 6, 0, 16, 32, 16 } } },
        { "Japanese: a small kana takes the character before it along", SHIFTJIS_CHARSET, 932,
            "\x93\xfa\x93\xfa\x93\xfa\x93\xfa\x82\xc1", { { 0, 0, 0, 48, 16 }, { 6, 0, 16, 32, 16 } } },
        { "Japanese: a comma hangs", SHIFTJIS_CHARSET, 932, "\x93\xfa\x93\xfa\x93\xfa\x93\xfa\x81\x43",
            { { 0, 0, 0, 80, 16 } } },
        { "Korean has no hanging: the comma takes the syllable before it along", HANGUL_CHARSET, 949,
            "\xc7\xd1\xc7\xd1\xc7\xd1\xc7\xd1\xa3\xac", { { 0, 0, 0, 48, 16 }, { 6, 0, 16, 32, 16 } } },
        { "Korean: an opening bracket moves", HANGUL_CHARSET, 949, "\xc7\xd1\xc7\xd1\xc7\xd1\xa1\xb8\xc7\xd1",
            { { 0, 0, 0, 48, 16 }, { 6, 0, 16, 32, 16 } } },
        { "Simplified Chinese: a full-width comma does not hang", GB2312_CHARSET, 936,
            "\xd6\xd0\xd6\xd0\xd6\xd0\xd6\xd0\xa3\xac", { { 0, 0, 0, 48, 16 }, { 6, 0, 16, 32, 16 } } },
        { "Traditional Chinese: an ASCII comma hangs", CHINESEBIG5_CHARSET, 950, "\xa4\xa4\xa4\xa4\xa4\xa4\xa4\xa4,",
            { { 0, 0, 0, 72, 16 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Area(64, 100);
        // The code page goes with the character set, because the bytes of each text are pairs only
        // in that code page.
        UseFont(c.charSet, c.codePage);
        EXPECT_EQ(Lay(c.text), c.lines);
    }
}

TEST_F(TextScripts, KinsokuTablesHoldTheirCounts)
{
    struct Case {
        const CKinsokuTables& tables;
        size_t hanging, noEnd, noStart;
    };
    // The counts catch an entry lost or added by accident. Korean has no hanging marks at all,
    // which is why its comma above takes a syllable along.
    const Case cases[] = { { JapaneseKinsoku(), 8, 20, 81 }, { SimplifiedChineseKinsoku(), 9, 26, 44 },
        { TraditionalChineseKinsoku(), 9, 26, 60 }, { KoreanKinsoku(), 0, 17, 35 } };
    for (const Case& c : cases) {
        EXPECT_EQ(c.tables.hanging.count, c.hanging);
        EXPECT_EQ(c.tables.noEnd.count, c.noEnd);
        EXPECT_EQ(c.tables.noStart.count, c.noStart);
    }
    const unsigned char fullStop[] = { 0x81, 0x42, 0 };
    // A lead byte followed by the terminator is half a character and must not match, although the
    // full stop above begins with the same byte.
    const unsigned char leadOnly[] = { 0x81, 0 };
    EXPECT_TRUE(JapaneseKinsoku().hanging.Holds(fullStop));
    EXPECT_FALSE(JapaneseKinsoku().hanging.Holds(leadOnly));
}

// The system's fonts: words change pixels only inside their line rectangles.
TEST_F(TextScripts, RealFontsDrawInsideTheirLines)
{
    struct Case {
        DWORD charSet;
        UINT codePage;
        const char* text;
    };
    // One text breaks at spaces, the other has none and depends on the Japanese rules.
    const Case cases[] = { { ANSI_CHARSET, 1252, "Le vieux phare veille sur la baie, et la mer monte." },
        { SHIFTJIS_CHARSET, 932, "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\x82\xc5\x82\xb7\x81\x42"
                                 "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\x81\x42" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        Fresh();
        // The ink rectangle covers the whole canvas, so what the previous case drew has to go
        // first.
        m_canvas.Clear();
        ASSERT_TRUE(OsSetCodePage(c.codePage));
        // The steps of UseFont are repeated here because that helper always selects the test font.
        CFontDesc& f = m_manager->m_font;
        f.m_faceName = "Arial";
        f.m_height = 20;
        f.m_width = 0;
        f.m_charSet = c.charSet;
        HFONT font = m_manager->CreateFont();
        ASSERT_NE(font, nullptr);
        // TearDown deletes the fonts in this list.
        m_fonts.push_back(font);
        m_manager->SetupRenderer(m_canvas.Dc(), font);
        // The area stays clear of the canvas edges, 320 by 200, so that stray pixels on any side
        // are seen and not clipped away.
        m_manager->m_left = 20;
        m_manager->m_top = 10;
        m_manager->m_right = 220;
        m_manager->m_bottom = 190;
        m_manager->m_cutLongWords = 1;
        std::vector<LaidLine> lines = Lay(c.text);
        // Makes sure the text really wraps. It must be an assertion, because front and back below
        // need at least one line.
        ASSERT_GE(lines.size(), 2u);
        RECT ink = m_canvas.Inked();
        EXPECT_GT(ink.right, ink.left);
        LaidLine last = lines.back();
        // Two pixels are allowed on each side because real glyphs may reach a little beyond their
        // advance. Above and below there is no such allowance.
        EXPECT_GE(ink.left, 20 - 2);
        EXPECT_LE(ink.right, 220 + 2);
        EXPECT_GE(ink.top, lines.front().y);
        EXPECT_LE(ink.bottom, last.y + last.height);
    }
}

} // namespace
