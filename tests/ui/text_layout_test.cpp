/*
 * Checks how the text manager breaks, aligns and places lines, using a font whose widths are known
 * so that every rectangle can be worked out by hand. A test sets the area, selects the font,
 * changes single options and calls Lay, which returns a byte offset and a rectangle for each line.
 * The options are plain fields of the manager and stay set until it is replaced, so the order of
 * these steps matters. Further tests cover failure and its messages, drawing against measuring,
 * tab stops, link rectangles and the version warning.
 */
#include "text_fixture.h"

#include "ui/LineBreaker.h"
#include "ui/TextRenderer.h"

#include "os/msgbox.h"

#include <cstring>
#include <functional>

namespace {

using TextLayout = TextFixture;

// Test font: 8 pixels a character ("i" 4, "M" 12), 16 pixels a line.
TEST_F(TextLayout, EdgeCases)
{
    struct Case {
        const char* name;
        // May be empty, for cases that run on the manager's defaults; the loop tests it before
        // calling.
        std::function<void(CTextManager&)> set;
        // A std::string, not a char pointer, so that a case can carry a zero byte in the middle:
        // "ab\0cd" is passed with length 5 and must still end after ab.
        std::string text;
        // Vertical positions can hold rounding. At 110 percent a 16-pixel line advances 17.6, so
        // lines start at 0, 18 and 35. Spreading three lines over 101 pixels leaves 53 for two
        // gaps; the first takes 27 and the second 26, which gives 0, 43 and 85. Aligned to the
        // bottom, two lines in 100 pixels start at 68.
        std::vector<LaidLine> lines;
    };
    // Needed because the default ends paragraphs at a lone LF, as the "LF mode" case shows without
    // any setting. In CR LF mode that LF is measured like another 8-pixel character, so "ab\ncd"
    // is 40 wide.
    auto crlf = [](CTextManager& m) { m.m_font.m_paragraphEnd = TEXT_PARAGRAPH_CRLF; };
    // The question mark case: "Est-ce vrai" is 84 wide and would fit in 96, but the question mark
    // would then stand alone on the next line. The break therefore moves back before vrai, whose
    // line is 28 + 8 + 8 = 44 wide. In the last case M, 12 wide, does not fit in 10; it is dropped
    // but still uses up its 16 pixels of height, so the second a is at 32.
    const Case cases[] = {
        { "CR LF ends paragraphs", crlf, "abc\r\ndef", { { 0, 0, 0, 24, 16 }, { 5, 0, 16, 24, 16 } } },
        { "an empty last line has the font's height", crlf, "abc\r\n", { { 0, 0, 0, 24, 16 }, { 5, 0, 16, 0, 16 } } },
        { "a lone LF stays inside the paragraph", crlf, "ab\ncd", { { 0, 0, 0, 40, 16 } } },
        { "LF mode", nullptr, "ab\ncd\n\nef", { { 0, 0, 0, 16, 16 }, { 3, 0, 16, 16, 16 }, { 6, 0, 32, 0, 16 }, { 7, 0, 48, 16, 16 } } },
        { "the terminator ends the text", nullptr, std::string("ab\0cd", 5), { { 0, 0, 0, 16, 16 } } },
        { "a cut word goes on before its first character that does not fit",
            [](CTextManager& m) {
                // Five characters fill the 40 pixels exactly and still fit. The word goes on at f,
                // offset 5, with 24 pixels.
                m.m_right = 40;
                m.m_cutLongWords = 1;
            },
            "abcdefgh", { { 0, 0, 0, 40, 16 }, { 5, 0, 16, 24, 16 } } },
        { "a character wider than the line goes on a line of its own", [](CTextManager& m) { m.m_right = 5; },
            "abc", { { 0, 0, 0, 8, 16 }, { 1, 0, 16, 8, 16 }, { 2, 0, 32, 8, 16 } } },
        { "spaces at a break belong to no line", [](CTextManager& m) { m.m_right = 40; }, "abc   defg",
            { { 0, 0, 0, 24, 16 }, { 6, 0, 16, 32, 16 } } },
        { "spaces after the last break make no empty line", [](CTextManager& m) { m.m_right = 40; }, "abcd     ",
            { { 0, 0, 0, 32, 16 } } },
        { "a space before a question mark is no break", [](CTextManager& m) { m.m_right = 96; }, "Est-ce vrai ?",
            { { 0, 0, 0, 48, 16 }, { 7, 0, 16, 44, 16 } } },
        { "justified lines but the paragraph's last",
            [](CTextManager& m) {
                // "ab cd ef" is 64 wide, and " gh" would make it 88. The missing 16 pixels go to
                // its two spaces, while gh keeps its own 16.
                m.m_right = 80;
                m.m_hAlign = TEXT_ALIGN_JUSTIFY;
            },
            "ab cd ef gh", { { 0, 0, 0, 80, 16 }, { 9, 0, 16, 16, 16 } } },
        { "justified paragraph ends",
            [](CTextManager& m) {
                m.m_right = 80;
                m.m_hAlign = TEXT_ALIGN_JUSTIFY;
                // gh has no space to widen, yet its rectangle is reported with the full 80 pixels.
                m.m_justifyParagraphEnds = 1;
            },
            "ab cd ef gh", { { 0, 0, 0, 80, 16 }, { 9, 0, 16, 80, 16 } } },
        { "right", [](CTextManager& m) { m.m_hAlign = TEXT_ALIGN_RIGHT; m.m_right = 100; }, "abc", { { 0, 76, 0, 24, 16 } } },
        { "centre", [](CTextManager& m) { m.m_hAlign = TEXT_ALIGN_CENTRE; m.m_right = 100; }, "abc", { { 0, 38, 0, 24, 16 } } },
        { "margins",
            [](CTextManager& m) {
                // The text area runs from 10 + 3 = 13 to 100 - 10 = 90, so it is 77 wide. Text 24
                // wide and set right starts at 66, and the first line is at 5 + 2 = 7.
                m.m_left = 10;
                m.m_top = 5;
                m.m_leftMargin = 3;
                m.m_topMargin = 2;
                m.m_right = 100;
                m.m_rightMargin = 10;
                m.m_hAlign = TEXT_ALIGN_RIGHT;
            },
            "abc", { { 0, 13 + 77 - 24, 7, 24, 16 } } },
        { "two 20-pixel lines centred in 100 pixels start at 30",
            [crlf](CTextManager& m) {
                // A line takes 16 + 4 = 20 pixels, two take 40, and half of the remaining 60 lies
                // above them. The gap counts in the placing but not in the rectangle, which stays
                // 16 high.
                crlf(m);
                m.m_bottom = 100;
                m.m_extraLineGap = 4;
                m.m_vAlign = TEXT_VALIGN_CENTRE;
            },
            "ab\r\ncd", { { 0, 0, 30, 16, 16 }, { 4, 0, 50, 16, 16 } } },
        { "bottom", [](CTextManager& m) { m.m_bottom = 100; m.m_vAlign = TEXT_VALIGN_BOTTOM; }, "ab\ncd",
            { { 0, 0, 68, 16, 16 }, { 3, 0, 84, 16, 16 } } },
        { "rounding of the spacing given back on the first lines", [](CTextManager& m) { m.m_lineSpacing = 110; },
            "a\nb\nc", { { 0, 0, 0, 8, 16 }, { 2, 0, 18, 8, 16 }, { 4, 0, 35, 8, 16 } } },
        { "spread over the gaps", [](CTextManager& m) { m.m_bottom = 101; m.m_vAlign = TEXT_VALIGN_SPREAD; },
            "a\nb\nc", { { 0, 0, 0, 8, 16 }, { 2, 0, 43, 8, 16 }, { 4, 0, 85, 8, 16 } } },
        { "one line spread stays at the top", [](CTextManager& m) { m.m_bottom = 100; m.m_vAlign = TEXT_VALIGN_SPREAD; },
            "abc", { { 0, 0, 0, 24, 16 } } },
        { "whole lines only", [](CTextManager& m) { m.m_bottom = 40; m.m_wholeLinesOnly = 1; }, "a\nb\nc",
            { { 0, 0, 0, 8, 16 }, { 2, 0, 16, 8, 16 } } },
        { "a line starting above the limit is drawn", [](CTextManager& m) { m.m_bottom = 40; }, "a\nb\nc",
            { { 0, 0, 0, 8, 16 }, { 2, 0, 16, 8, 16 }, { 4, 0, 32, 8, 16 } } },
        { "inside only drops a line wider than the area", [](CTextManager& m) { m.m_right = 10; m.m_insideOnly = 1; },
            "aMa", { { 0, 0, 0, 8, 16 }, { 2, 0, 32, 8, 16 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps options from leaking into the next. The case's own
        // settings come last because Area writes all four edges and would overwrite them.
        Fresh();
        Area(200, 150);
        UseFont();
        if (c.set)
            c.set(*m_manager);
        EXPECT_EQ(Lay(c.text), c.lines);
        EXPECT_EQ(m_manager->GetErrorCode(), 0);
    }
}

TEST_F(TextLayout, NoAverageWidthStillProgresses)
{
    Area(40, 100);
    UseFont();
    // Set after UseFont, which fills this field in from the font. The layout must reach the end of
    // the text without it; defgh, exactly 40 wide, still fits the second line.
    m_manager->m_font.m_averageCharWidth = 0;
    EXPECT_EQ(Lay("abc defgh"), (std::vector<LaidLine> { { 0, 0, 0, 24, 16 }, { 4, 0, 16, 40, 16 } }));
}

TEST_F(TextLayout, EmptyTextFailsAndRestoresTheDevice)
{
    Area(100, 100);
    UseFont();
    // Values the test can recognise afterwards: if a failed Layout left its own colour or
    // alignment on the device, the checks at the end would see it.
    SetTextColor(m_canvas.Dc(), 0x123456);
    SetTextAlign(m_canvas.Dc(), TA_BASELINE);
    m_manager->m_text = nullptr;
    // A length without a text must fail just as a text without a length does below. Neither call
    // passes line rectangles or links, so both arguments may be null.
    m_manager->m_textLength = 4;
    EXPECT_FALSE(m_manager->Layout(m_canvas.Dc(), nullptr, nullptr));
    EXPECT_EQ(m_manager->GetErrorCode(), TEXT_ERROR_NO_TEXT);
    EXPECT_STREQ(m_manager->GetErrorText(), "TarnText Manager Error -7425\tNo text is defined to be displayed.");
    m_manager->m_text = "abc";
    m_manager->m_textLength = 0;
    EXPECT_FALSE(m_manager->Layout(m_canvas.Dc(), nullptr, nullptr));
    EXPECT_EQ(GetTextColor(m_canvas.Dc()), 0x123456u);
    EXPECT_EQ(GetTextAlign(m_canvas.Dc()), TA_BASELINE);
    // An empty ink rectangle shows that neither failed call drew anything.
    EXPECT_EQ(m_canvas.Inked().right, 0);
}

TEST_F(TextLayout, ErrorTexts)
{
    struct Case {
        int32_t code;
        const char* text;
    };
    // The number is padded to five characters, which -7425 fills and 12 does not, hence the three
    // spaces before 12. An unknown code gets the general text instead of failing.
    const Case cases[] = {
        { -7425, "TarnText Manager Error -7425\tNo text is defined to be displayed." },
        { -7430, "TarnText Manager Error -7430\tProblem with hline adding. Contact DT" },
        { -7440, "TarnText Manager Error -7440\tProblem with cap computing. Contact DT." },
        { -7450, "TarnText Manager Error -7450\tProblem with line size computaing. Contact DT." },
        { 12, "TarnText Manager Error   12\tUndefined error." },
    };
    for (const Case& c : cases) {
        // The second argument is kept apart as the detail and does not appear in the message.
        m_manager->SetError(c.code, 3);
        EXPECT_STREQ(m_manager->GetErrorText(), c.text);
        EXPECT_EQ(m_manager->GetErrorDetail(), 3);
    }
}

TEST_F(TextLayout, DrawsRunsInTheirColoursAndMeasuresWithoutDrawing)
{
    Area(200, 100);
    UseFont();
    m_manager->m_textColor = 0x00FF00;
    Lay("xx");
    EXPECT_EQ(m_canvas.Inked().left, 0);
    EXPECT_EQ(m_canvas.Inked().right, 16);
    // The point lies inside the first x, which covers 0 to 8 by 0 to 16.
    EXPECT_EQ(GetPixel(m_canvas.Dc(), 3, 8), 0x00FF00u);
    // The first drawing must go, or its pixels would be taken for output of the second Lay.
    m_canvas.Clear();
    // With drawing off the line is still laid out and recorded; only the pixels are missing.
    m_manager->m_draw = 0;
    EXPECT_EQ(Lay("xx").size(), 1u);
    EXPECT_EQ(m_canvas.Inked().right, 0);
}

TEST_F(TextLayout, TabStopsAndLineEnds)
{
    // The manager is given a pointer to this array, so it has to live as long as the tab stops are
    // used.
    const int32_t stops[] = { 50, 100 };
    m_manager->m_tabStops = stops;
    m_manager->m_tabStopCount = 2;
    EXPECT_EQ(m_manager->NextTabStop(10), 50);
    // A stop counts only if it lies beyond the position: at 50 the next one is 100, not 50. Past
    // the last entry, at 120, a stop is still found.
    EXPECT_EQ(m_manager->NextTabStop(50), 100);
    EXPECT_EQ(m_manager->NextTabStop(120), 160);

    struct Case {
        uint32_t mode;
        const char* text;
        bool end;
    };
    // In CR mode the CR is enough, whatever follows. CR LF mode needs both characters, so a CR
    // before another CR, or at the end of the text, ends nothing.
    const Case cases[] = {
        { TEXT_PARAGRAPH_CR, "\r\n", true }, { TEXT_PARAGRAPH_CR, "\n", false }, { TEXT_PARAGRAPH_LF, "\n", true },
        { TEXT_PARAGRAPH_LF, "\r", false }, { TEXT_PARAGRAPH_CRLF, "\r\n", true }, { TEXT_PARAGRAPH_CRLF, "\r\r", false },
        { TEXT_PARAGRAPH_CRLF, "\r", false },
    };
    for (const Case& c : cases) {
        m_manager->m_font.m_paragraphEnd = c.mode;
        m_manager->m_text = c.text;
        m_manager->m_textLength = uint32_t(std::strlen(c.text));
        EXPECT_EQ(m_manager->IsLineEnd(c.text), c.end) << c.mode << " " << int(c.text[0]);
    }
}

TEST_F(TextLayout, LinksRefuseTouchingRangesAndCoverTheirCharacters)
{
    const char* text = "ab cd ef gh";
    struct Case {
        int start;
        uint32_t count;
        bool accepted;
    };
    // The first link is "cd" (3..5); its end position 5 is part of it.
    const Case cases[] = { { 3, 2, true }, { 5, 1, false }, { 1, 2, false }, { 4, 1, false }, { 6, 2, true },
        { 0, 11, true }, { 0, 1, false } };
    CTextLinks links;
    for (const Case& c : cases)
        EXPECT_EQ(links.AddLink(text + c.start, c.count, uintptr_t(c.start)), c.accepted) << c.start;
    CTextLinks enclosing;
    ASSERT_TRUE(enclosing.AddLink(text + 3, 1, 0));
    EXPECT_TRUE(enclosing.AddLink(text + 1, 6, 0)) << "a link enclosing an earlier one is accepted";

    Area(80, 100);
    UseFont();
    // Set before the links are made, because they point into m_text. Lay gets the same string and
    // then skips its assignment, so those pointers stay valid.
    m_text = text;
    CTextLinks spanning;
    ASSERT_TRUE(spanning.AddLink(m_text.c_str() + 3, 2, 7)); // "cd"
    ASSERT_TRUE(spanning.AddLink(m_text.c_str() + 6, 5, 9)); // "ef gh", over the line break
    Lay(m_text, &spanning);
    struct Want {
        int left, top, right, bottom;
        uint32_t line;
        int offset;
        uint32_t count;
        uintptr_t value;
    };
    // The first line holds "ab cd ef" and the second gh, so the link over the break gives two
    // rectangles with the same value 9. The space at the break, offset 8, belongs to neither.
    const Want want[] = { { 24, 0, 40, 16, 0, 3, 2, 7 }, { 48, 0, 64, 16, 0, 6, 2, 9 }, { 0, 16, 16, 32, 1, 9, 2, 9 } };
    const CTextLinks::Rect* r = spanning.FirstRect();
    for (const Want& w : want) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->left, w.left);
        EXPECT_EQ(r->top, w.top);
        EXPECT_EQ(r->right, w.right);
        EXPECT_EQ(r->bottom, w.bottom);
        EXPECT_EQ(r->line, w.line);
        EXPECT_EQ(r->text - m_text.c_str(), w.offset);
        EXPECT_EQ(r->count, w.count);
        EXPECT_EQ(r->value, w.value);
        r = spanning.NextRect();
    }
    EXPECT_EQ(r, nullptr);
    // Drops the rectangles of the last layout only; both links remain and can be laid out again.
    spanning.ClearRects();
    EXPECT_EQ(spanning.FirstRect(), nullptr);
    EXPECT_EQ(spanning.Links().size(), 2u);

    CLineRects rects;
    // Takes left, top, width, height and value, while the record holds edges: right is 1 + 3 = 4
    // and bottom 2 + 4 = 6.
    rects.AddLineRect(1, 2, 3, 4, 5);
    CLineRects::Record record {};
    uintptr_t value = 0;
    EXPECT_TRUE(rects.GetLineRect(0, &record));
    EXPECT_EQ(record.right, 4);
    EXPECT_EQ(record.bottom, 6);
    EXPECT_FALSE(rects.GetLineRect(1, &record));
    EXPECT_FALSE(rects.GetLineValue(0, nullptr));
    EXPECT_TRUE(rects.GetLineValue(0, &value));
    EXPECT_EQ(value, 5u);
}

TEST_F(TextLayout, VersionCheckWarnsAndGoesOn)
{
    std::string shown;
    // The handler writes through the context pointer into the local string, so it must be removed
    // before the test returns.
    SetMessageBoxHandler(
        [](const char* text, const char* caption, UINT, void* context) {
            *static_cast<std::string*>(context) = std::string(caption) + "|" + text;
            return IDOK;
        },
        &shown);
    // The library's own number opens no box. A different one shows the warning but still returns
    // true, so the caller can go on.
    EXPECT_TRUE(m_manager->CheckVersion(25801));
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(m_manager->CheckVersion(25800));
    SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(shown,
        "WARNING...|ZADOVE.H reports to be at version 25800\nand LIBRARY indicates version 25801.\nCheck out for "
        "updated library\nat technical direction offices.\n");
    EXPECT_STREQ(m_manager->GetVersionText(), "Tarn Text Library Version 2.58.01");
    EXPECT_TRUE(TextLibraryIsNT());
}

} // namespace
