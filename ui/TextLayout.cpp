// The layout: paragraphs, lines that fit the rectangle, horizontal and vertical
// alignment, then drawing (or only measuring) with the line rectangles and the
// link rectangles collected on the way.
#include "ui/TextManager.h"

#include "ui/LineBreaker.h"
#include "ui/TextLinks.h"
#include "ui/TextRenderer.h"

#include <algorithm>

namespace {

// A double-byte character never counts as a break, even when its first byte has the break
// character's value. m_breakChar comes from the font's own metrics, so it need not be a space.
bool IsBreakChar(const CFontDesc& font, const char* p, int size)
{
    return size == 1 && uint8_t(*p) == font.m_breakChar;
}

} // namespace

// Runs split, break, align and draw in that order, each step reading what the one before left in
// m_paragraphs or m_lines. True means only that there was text: a failed measurement shows in the
// error code, which is reset on entry. Rectangles are appended to lineRects without clearing it,
// while those in links are replaced.
bool CTextManager::Layout(HDC dc, CLineRects* lineRects, CTextLinks* links)
{
    m_dc = dc;
    SetError(0, 0);
    m_paragraphs.clear();
    // The state is saved before PrepareDC changes the mapping mode, alignment and font. Each
    // return below this point pairs the save with a restore.
    if (m_keepDCState)
        SaveDCState();
    PrepareDC();
    if (!m_text || m_textLength == 0) {
        SetError(TEXT_ERROR_NO_TEXT, 0);
        if (m_keepDCState)
            RestoreDCState();
        return false;
    }
    SplitParagraphs();
    if (links)
        links->ClearRects();
    m_lines.clear();
    // Both objects are made by SetupRenderer. Without them nothing is measured or drawn, and the
    // call still returns true.
    if (m_font.m_renderer && m_font.m_lineBreaker) {
        BreakLines();
        AlignLines();
        DrawLines(lineRects, links);
    }
    // The lines are working data of this one call, whereas m_paragraphs stays filled until the
    // next layout.
    m_lines.clear();
    if (m_keepDCState)
        RestoreDCState();
    return true;
}

// Each paragraph end closes a paragraph, and so does the end of the text. With LF as the mode,
// "a\n" gives two paragraphs, "a" and an empty one, which later becomes a blank line.
void CTextManager::SplitParagraphs()
{
    // The text ends at its length or at the terminator, whichever comes first.
    const char* end = m_text + m_textLength;
    const char terminator = char(m_font.m_terminator);
    const char* start = m_text;
    const char* p = m_text;
    for (;;) {
        // The bound is tested first, so the byte at m_text + m_textLength is never read.
        bool atEnd = p >= end || *p == terminator;
        if (atEnd || IsLineEndIn(p, end)) {
            CTextParagraph paragraph;
            paragraph.source = start;
            paragraph.text.assign(start, size_t(p - start));
            // BreakParagraph relies on this extra character and takes it off again with size() -
            // 1.
            paragraph.text += terminator;
            m_paragraphs.push_back(std::move(paragraph));
            if (atEnd)
                return;
            p += m_font.m_paragraphEnd == TEXT_PARAGRAPH_CRLF ? 2 : 1;
            start = p;
            continue;
        }
        // Moving by whole characters keeps the second byte of a double-byte character from being
        // taken for a terminator or a line end.
        p += TextCharSize(p, end);
    }
}

std::string CTextManager::WithoutBreaks(const char* text, size_t length) const
{
    std::string copy;
    copy.reserve(length);
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        int size = TextCharSize(p, end);
        if (!IsBreakChar(m_font, p, size))
            copy.append(p, size_t(size));
        p += size;
    }
    return copy;
}

// The outputs are preset to zero width and height, so an empty, negative or failed measurement
// leaves right equal to x. BreakParagraph then sees such a range as fitting whenever x itself is
// within the right edge.
void CTextManager::MeasureRange(const char* first, int32_t length, int32_t x, int32_t& right, int32_t& height)
{
    right = x;
    height = 0;
    if (length == 0)
        return;
    if (length < 0) {
        SetError(TEXT_ERROR_RANGE, length);
        return;
    }
    std::string copy;
    // Measured without break characters because AddTextLine stores the run without them, so the
    // widths agree. `first` now points into `copy`, which has to live until Measure returns.
    if (m_font.m_noSpaceScript) {
        copy = WithoutBreaks(first, size_t(length));
        first = copy.c_str();
        length = int32_t(copy.size());
    }
    SIZE size {};
    if (!m_font.m_renderer->Measure(m_dc, first, length, &size, 0, 0, -1)) {
        SetError(TEXT_ERROR_LINE_SIZE, 0);
        return;
    }
    right = x + size.cx;
    height = size.cy;
}

// Appends one run to the line at `index`, creating the line if needed, and adds the run's width to
// the line's. `first` is the text to copy and `source` the same place in the manager's text.
void CTextManager::AddTextLine(size_t index, const char* source, const char* first, int32_t length, int32_t x,
    bool paragraphEnd)
{
    if (length < 0) {
        SetError(TEXT_ERROR_LINE_ADD, length);
        return;
    }
    int32_t right = x;
    int32_t height = 0;
    MeasureRange(first, length, x, right, height);
    CTextRun run;
    run.x = x;
    run.width = right - x;
    // An empty run takes the font's height, so a blank line still moves the following lines down.
    run.height = length == 0 || height == 0 ? m_font.m_fontHeight : height;
    run.text = m_font.m_noSpaceScript ? WithoutBreaks(first, size_t(length)) : std::string(first, size_t(length));
    run.textColor = m_textColor;
    run.bkColor = m_bkColor;
    run.transparent = m_transparent;
    // This points into m_text rather than the paragraph copy, so line and link rectangles can
    // carry positions that mean something to the caller.
    run.source = source;
    if (m_lines.size() <= index)
        m_lines.resize(index + 1);
    CTextLine& line = m_lines[index];
    line.width += run.width;
    // The tallest run sets the height of the line.
    line.height = std::max(line.height, run.height);
    line.source = run.source;
    line.paragraphEnd = paragraphEnd ? 1 : 0;
    line.runs.push_back(std::move(run));
}

void CTextManager::BreakLines()
{
    size_t lineIndex = 0;
    for (const CTextParagraph& paragraph : m_paragraphs)
        BreakParagraph(paragraph, lineIndex);
}

// Takes as many characters as fit, asks the line breaker where to cut, and repeats from the next
// character. Positions are character indexes, turned into bytes through chars.Offset. lineIndex
// runs on across paragraphs, so all lines share one sequence.
void CTextManager::BreakParagraph(const CTextParagraph& paragraph, size_t& lineIndex)
{
    const int32_t x0 = m_left + m_leftMargin;
    const int32_t xr = m_right - m_rightMargin;
    // A font without an average width still makes progress, one character at a time.
    const int32_t average = std::max<int32_t>(1, m_font.m_averageCharWidth);
    // A first guess that saves measuring from one character upwards: with x0 = 10, xr = 210 and an
    // average width of 8 it is 25 characters. A rectangle narrower than its margins gives 0
    // instead of a negative count.
    const int32_t estimate = std::max<int32_t>(0, (xr - x0) / average);
    const char* text = paragraph.text.c_str();
    const CParagraphChars chars(text, paragraph.text.size() - 1);
    const int count = chars.Count();

    // Whether the characters [from, to) fit between x0 and xr (no characters always fit).
    auto fits = [&](int from, int to) {
        if (to <= from)
            return true;
        int32_t right = x0;
        int32_t height = 0;
        MeasureRange(text + chars.Offset(from), chars.Offset(to) - chars.Offset(from), x0, right, height);
        return right <= xr;
    };
    auto addLine = [&](int from, int to, bool paragraphEnd) {
        AddTextLine(lineIndex, paragraph.source + chars.Offset(from), text + chars.Offset(from),
            chars.Offset(to) - chars.Offset(from), x0, paragraphEnd);
        ++lineIndex;
    };

    int start = 0;
    for (;;) {
        int fit = std::min(count, start + estimate);
        // The guess is corrected by measuring: if it fits, it grows until one more character would
        // not, otherwise it shrinks until it does. Shrinking stops at `start` at the latest, since
        // an empty range fits.
        if (fits(start, fit)) {
            while (fit < count && fits(start, fit + 1))
                ++fit;
        } else {
            do
                --fit;
            while (fit > start && !fits(start, fit));
        }
        // An empty paragraph ends here at once with count 0, adding one empty line.
        if (fit >= count) {
            addLine(start, count, true);
            return;
        }
        // `fit` is the first character that does not fit.
        int trailing = 0;
        int skip = 0;
        // The range handed over includes the first character that does not fit, hence fit + 1. As
        // fit is below count here, this stays within the paragraph.
        int breakAt = m_font.m_lineBreaker->FindBreak(chars, start, fit + 1, trailing, skip);
        int next;
        if (breakAt > start) {
            addLine(start, std::min(breakAt, count), false);
            next = std::min(count, breakAt + skip);
            // Break characters after the cut are dropped so that the next line does not begin with
            // them. With breakAt = 5, skip = 1 and another break character at 6, the next line
            // starts at 7.
            while (next < count && IsBreakChar(m_font, text + chars.Offset(next), chars.Size(next)))
                ++next;
        } else {
            // No break opportunity: the word is cut before the first character that
            // does not fit; a character wider than the line goes on a line of its own.
            next = std::max(fit, start + 1);
            addLine(start, next, false);
        }
        // addLine has already advanced lineIndex, so the line just added is one before it.
        if (next >= count) {
            // Only break characters were left: the line just added ends the paragraph.
            m_lines[lineIndex - 1].paragraphEnd = 1;
            return;
        }
        start = next;
    }
}

// Turns line widths and heights into offsets that DrawLines adds to the run positions. Runs
// already start at the left margin, so offsetX is only the shift from there.
void CTextManager::AlignLines()
{
    const int32_t availableWidth = (m_right - m_rightMargin) - m_leftMargin - m_left;
    int32_t mode = m_hAlign;
    if (mode == TEXT_ALIGN_NATURAL)
        mode = m_font.m_rightToLeft ? TEXT_ALIGN_RIGHT : TEXT_ALIGN_LEFT;
    // Runs of a no-space script have lost their break characters, and justified text is set to the
    // left instead.
    if (m_font.m_noSpaceScript && mode == TEXT_ALIGN_JUSTIFY)
        mode = TEXT_ALIGN_LEFT;
    for (CTextLine& line : m_lines) {
        int32_t lineMode = mode;
        // The last line of a justified paragraph keeps its natural width and goes to the side
        // where reading starts, unless m_justifyParagraphEnds is set.
        if (m_hAlign == TEXT_ALIGN_JUSTIFY && line.paragraphEnd && !m_justifyParagraphEnds)
            lineMode = m_font.m_rightToLeft ? TEXT_ALIGN_RIGHT : TEXT_ALIGN_LEFT;
        line.offsetX = 0;
        line.extraWidth = 0;
        switch (lineMode) {
        case TEXT_ALIGN_RIGHT:
            line.offsetX = availableWidth - line.width;
            break;
        case TEXT_ALIGN_CENTRE:
            line.offsetX = (availableWidth - line.width) / 2;
            break;
        case TEXT_ALIGN_JUSTIFY:
            line.extraWidth = availableWidth - line.width;
            break;
        default:
            break;
        }
    }
    if (m_lines.empty())
        return;
    const int32_t availableHeight = m_bottom - m_bottomMargin - m_topMargin - m_top;
    const int64_t spacing = m_lineSpacing;
    const int64_t gap = m_extraLineGap;
    int64_t stepped = 0;
    int64_t total = 0;
    for (const CTextLine& line : m_lines) {
        // `stepped` rounds per line as DrawLines does, while `total` is scaled once below. Three
        // lines of height 15 at 110 percent step 16 each, 48 in all, but scale to 49, leaving a
        // remainder of 1 pixel.
        stepped += (line.height + gap) * spacing / 100;
        total += line.height + gap;
    }
    const int64_t scaled = spacing * total / 100;
    const int32_t remainder = int32_t(scaled - stepped);
    // Negative when the text is taller than the rectangle; bottom or centre alignment then starts
    // the first line above the top margin.
    const int32_t free = int32_t(availableHeight - scaled);
    const int32_t n = int32_t(m_lines.size());
    CTextLine& first = m_lines.front();
    first.remainder = remainder;
    switch (m_vAlign) {
    case TEXT_VALIGN_BOTTOM:
        first.offsetY = free;
        break;
    case TEXT_VALIGN_CENTRE:
        first.offsetY = free / 2;
        break;
    case TEXT_VALIGN_SPREAD:
        // One line has no gaps to spread over: it stays at the top.
        if (n > 1) {
            for (CTextLine& line : m_lines)
                line.extraGap = free / (n - 1);
            // What the division leaves over joins the rounding pixels: with 4 lines and 50 free,
            // each gap grows by 16 and 2 pixels remain for DrawLines to hand out.
            first.remainder = free % (n - 1) + remainder;
        }
        break;
    default:
        break;
    }
}

// Walks down the lines with y as the top of the current one. Skipped lines still advance y, and
// line numbers passed to the links count them too.
void CTextManager::DrawLines(CLineRects* lineRects, CTextLinks* links)
{
    if (m_lines.empty())
        return;
    const int32_t limit = m_bottom - m_bottomMargin;
    int32_t y = m_top + m_topMargin + m_lines.front().offsetY;
    int32_t steps = m_lines.front().remainder;
    for (size_t index = 0; index < m_lines.size(); ++index) {
        const CTextLine& line = m_lines[index];
        bool rectAdded = false;
        for (const CTextRun& run : line.runs) {
            int32_t x = line.offsetX + run.x;
            // With a limit of 100, a run 16 high at y = 90 ends at 106: it is refused when only
            // whole lines are wanted, and otherwise kept because its top is above the limit.
            bool used = m_wholeLinesOnly ? y + run.height <= limit : y < limit;
            if (used && m_insideOnly) {
                int32_t w = line.width + line.extraWidth;
                used = x >= m_left + m_leftMargin && x + w - 1 <= m_right - m_rightMargin && y >= m_top + m_topMargin
                    && y + line.height - 1 <= limit;
            }
            if (!used)
                continue;
            // With m_draw off, rectangles are still collected, which is how a layout only
            // measures.
            if (m_draw) {
                SetTextColor(m_dc, run.textColor);
                SetBkColor(m_dc, run.bkColor);
                SetBkMode(m_dc, run.transparent ? TRANSPARENT : OPAQUE);
                m_font.m_renderer->Draw(m_dc, run.text.data(), int(run.text.size()), x, y, m_font.m_rightToLeft != 0,
                    line.extraWidth);
            }
            if (lineRects && !rectAdded) {
                lineRects->AddLineRect(x, y, line.width + line.extraWidth, line.height,
                    reinterpret_cast<uintptr_t>(line.source));
                rectAdded = true;
            }
            if (links)
                ComputeLinkRects(*links, line, run, index,
                    m_font.m_rightToLeft ? x + run.width + line.extraWidth : x, y);
        }
        // This has to round exactly like `stepped` in AlignLines, or the remainder computed there
        // no longer fits. The product is taken in 64 bits so that it cannot overflow before the
        // division.
        y += int32_t((int64_t(line.height) + m_extraLineGap) * m_lineSpacing / 100) + line.extraGap;
        // The pixels lost to rounding are given back one per line.
        if (steps > 0) {
            ++y;
            --steps;
        }
    }
}

// Adds a rectangle for the part of each link that falls in this run, so a link running over
// several lines gets one per line. `x` is the left edge of the run, or its right edge in a
// right-to-left font.
void CTextManager::ComputeLinkRects(CTextLinks& links, const CTextLine& line, const CTextRun& run, size_t lineIndex,
    int32_t x, int32_t y)
{
    const char* textEnd = m_text + m_textLength;
    // Characters of the source between two positions (break characters apart in a no-space script).
    auto charsBetween = [&](const char* from, const char* to) {
        int32_t n = 0;
        for (const char* p = from; p < to && p < textEnd;) {
            int size = TextCharSize(p, textEnd);
            if (!(m_font.m_noSpaceScript && IsBreakChar(m_font, p, size)))
                ++n;
            p += size;
        }
        return n;
    };
    const char* runText = run.text.c_str();
    const char* runEnd = runText + run.text.size();
    int32_t runChars = 0;
    for (const char* p = runText; p < runEnd; p += TextCharSize(p, runEnd))
        ++runChars;
    const bool rtl = m_font.m_rightToLeft != 0;
    for (const CTextLinks::Link& link : links.Links()) {
        if (link.start < m_text || link.start > textEnd)
            continue; // a link of another text
        // Distance in characters from the run's start to the link's, negative when the link began
        // earlier. In a run of 20, a link of 12 starting 5 before it covers characters 0 to 7; one
        // starting at 15 covers 15 to 20 and leaves 7 for what follows.
        int32_t distance = link.start >= run.source ? charsBetween(run.source, link.start)
                                                    : -charsBetween(link.start, run.source);
        int64_t partStart = std::max<int64_t>(distance, 0);
        int64_t partEnd = std::min<int64_t>(int64_t(distance) + link.count, runChars);
        int64_t partCount = partEnd - partStart;
        if (partCount < 1 || partCount > int64_t(link.count))
            continue;
        // Byte offsets of the piece in the run's text.
        int from = 0;
        for (int64_t i = 0; i < partStart; ++i)
            from += TextCharSize(runText + from, runEnd);
        SIZE before {};
        SIZE piece {};
        // Both measurements get the line's extra width, so the rectangles follow the widened text
        // of a justified line.
        m_font.m_renderer->Measure(m_dc, runText, int(run.text.size()), &before, line.extraWidth, 0, int(partStart));
        m_font.m_renderer->Measure(m_dc, runText, int(run.text.size()), &piece, line.extraWidth, from, int(partCount));
        CTextLinks::Rect rect {};
        if (rtl) {
            rect.right = x - before.cx;
            rect.left = rect.right - piece.cx;
        } else {
            rect.left = x + before.cx;
            rect.right = rect.left + piece.cx;
        }
        rect.top = y;
        rect.bottom = y + run.height;
        rect.line = uint32_t(lineIndex);
        // The piece's place in the laid-out text, which outlives the layout's own copies.
        const char* source = run.source;
        // Break characters move `source` on without being counted, because partStart counts
        // characters of the run's text, from which they were removed.
        for (int64_t i = 0; i < partStart && source < textEnd;) {
            int size = TextCharSize(source, textEnd);
            if (!(m_font.m_noSpaceScript && IsBreakChar(m_font, source, size)))
                ++i;
            source += size;
        }
        rect.text = source;
        rect.count = uint32_t(partCount);
        rect.value = link.value;
        links.AddRect(rect);
    }
}
