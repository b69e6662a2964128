/*
 * Measures and draws text through GDI in three ways that share one interface: a table of ABC
 * widths, GDI's character placement, and plain extents. For the first two, GetAdvances turns a
 * text into widths, Measure adds up those of a range and Draw hands the same widths to
 * ExtTextOutA, so measured and drawn positions agree. Init comes first: it fills the table or the
 * language flags that GetAdvances reads. Texts are walked by character, not by byte, and a line's
 * extra width goes to its break characters.
 */
#include "ui/TextRenderer.h"

#include "os/mbcs.h"
#include "ui/TextManager.h"

#include <algorithm>

// The loops over a text step by this result, so they end only if it is at least 1 while `p` lies
// before `end`.
int TextCharSize(const char* p, const char* end)
{
    return int(OsMbCharSize(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end)));
}

namespace {

// Gives the divisor for BreakShares. Stepping by whole characters keeps a trail byte that happens
// to equal the break character from being counted. A zero or negative length gives 0.
int CountBreaks(const char* text, int length, uint8_t breakChar)
{
    int breaks = 0;
    const char* end = text + length;
    for (const char* p = text; p < end; p += TextCharSize(p, end))
        if (uint8_t(*p) == breakChar)
            ++breaks;
    return breaks;
}

// Spreads the justification width over the break characters: each adds its
// share to an accumulator and takes the accumulator's whole pixels.
class BreakShares {
public:
    BreakShares(int extraWidth, int breaks)
        : m_share(breaks > 0 ? float(extraWidth) / float(breaks) : 0.0f)
    {
    }
    // The fraction left over is carried to the next break, so no pixels are lost to truncation: 10
    // extra pixels over 4 breaks give a share of 2.5 and the results 2, 3, 2, 3. Call it once per
    // break, in text order.
    int Next()
    {
        m_accumulator += m_share;
        int whole = int(m_accumulator);
        m_accumulator -= float(whole);
        return whole;
    }

private:
    float m_share;
    float m_accumulator = 0.0f;
};

// Byte offset of the character `count` characters after byte `start` (-1: the end).
int OffsetAfter(const char* text, int length, int start, int count)
{
    const char* end = text + length;
    const char* p = text + std::clamp(start, 0, length);
    for (int i = 0; (count < 0 || i < count) && p < end; ++i)
        p += TextCharSize(p, end);
    return int(p - text);
}

} // namespace

// --- ABC widths ---------------------------------------------------------------

int CAbcTextRenderer::Init(HDC dc)
{
    size_t size = m_font->m_doubleByte ? 65536 : 256;
    if (m_table.size() != size)
        m_table.assign(size, ABC { 0, 0, 0 });
    // Each call covers the 256 codes that share one lead byte, so a double-byte character is later
    // found at lead * 256 + trail: bytes 0x82 0xA0 are entry 0x82A0.
    for (size_t first = 0; first < size; first += 256)
        GetCharABCWidthsA(dc, UINT(first), UINT(first + 255), m_table.data() + first);
    return 1;
}

int CAbcTextRenderer::GetAdvances(HDC, const char* text, int length, int extraWidth, bool rightToLeft,
    std::vector<int>& advances)
{
    // One entry per byte, all zero to begin with. An empty text, or a table that Init has not
    // filled yet, leaves these zeros and still counts as success.
    advances.assign(size_t(std::max(length, 0)), 0);
    if (length <= 0 || m_table.empty())
        return 1;
    const char* end = text + length;
    const uint8_t breakChar = m_font->m_breakChar;
    BreakShares shares(extraWidth, CountBreaks(text, length, breakChar));
    auto abcOf = [&](const char* p, int size) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (size == 2 && m_table.size() > 256)
            return m_table[size_t(u[0]) << 8 | u[1]];
        ABC abc = m_table[u[0]];
        if (size == 2) {
            // A double-byte character with a single-byte table: both bytes' widths.
            const ABC& trail = m_table[u[1]];
            // The trail byte's whole width goes into B, so A and C stay those of the lead byte for
            // the edge corrections below.
            abc.abcB += UINT(trail.abcA + int(trail.abcB) + trail.abcC);
        }
        return abc;
    };
    for (const char* p = text; p < end;) {
        int size = TextCharSize(p, end);
        ABC abc = abcOf(p, size);
        int advance = abc.abcA + int(abc.abcB) + abc.abcC;
        bool first = p == text;
        bool last = p + size == end;
        // At the line's outer edges a positive blank margin is dropped and a negative overhang is
        // added back, so that the sum covers the ink. With A 2, B 8 and C -1 the plain advance is
        // 9; as the first of several characters it becomes 7, as the last 10. Right to left, the
        // first character stands at the right edge, so A and C change roles.
        if (!rightToLeft) {
            if (first && abc.abcA >= 1)
                advance -= abc.abcA;
            if (last && abc.abcC < 0)
                advance -= abc.abcC;
        } else {
            if (first && abc.abcC < 0)
                advance -= abc.abcC;
            if (last && abc.abcA >= 1)
                advance -= abc.abcA;
        }
        if (size == 1 && uint8_t(*p) == breakChar)
            advance += shares.Next();
        // The lead byte's entry stays 0: a two-byte character at offset 3 puts its advance in
        // entry 4. Adding up entries byte by byte therefore counts it once.
        advances[size_t(p - text) + size_t(size - 1)] = advance;
        p += size;
    }
    return 1;
}

int CAbcTextRenderer::Measure(HDC dc, const char* text, int length, SIZE* size, int extraWidth, int start, int count)
{
    std::vector<int> advances;
    // The widths are worked out for the whole text even when a part is asked for, so that the part
    // gets the same break shares and edge corrections as it has in the full line.
    GetAdvances(dc, text, length, extraWidth, m_font->m_rightToLeft != 0, advances);
    int from = std::clamp(start, 0, std::max(length, 0));
    int to = OffsetAfter(text, length, from, count);
    long width = 0;
    for (int i = from; i < to; ++i)
        width += advances[size_t(i)];
    size->cx = LONG(width);
    size->cy = m_font->m_fontHeight;
    return 1;
}

int CAbcTextRenderer::Draw(HDC dc, const char* text, int length, int x, int y, bool rightToLeft, int extraWidth)
{
    std::vector<int> advances;
    GetAdvances(dc, text, length, extraWidth, rightToLeft, advances);
    ExtTextOutA(dc, x, y, rightToLeft ? ETO_RTLREADING : 0, nullptr, text, UINT(std::max(length, 0)), advances.data());
    return 1;
}

// --- Character placement ------------------------------------------------------

int CPlacementTextRenderer::Init(HDC dc)
{
    DWORD info = GetFontLanguageInfo(dc);
    m_languageFlags = info & FLI_MASK;
    m_glyphShaping = info & GCP_GLYPHSHAPE;
    return 1;
}

// Lets GDI place the glyphs, then widens those that stand for break characters. Fills m_order,
// m_glyphs and m_glyphCount as well as `advances`; Measure and Draw read these right after the
// call, and the next call overwrites them.
int CPlacementTextRenderer::GetAdvances(HDC dc, const char* text, int length, int extraWidth, bool rightToLeft,
    std::vector<int>& advances)
{
    size_t size = size_t(std::max(length, 0));
    // The extra element keeps the arrays non-empty for an empty text, so that classes[0] can be
    // written.
    std::vector<char> outString(size + 1, 0);
    std::vector<char> classes(size + 1, 0);
    m_order.assign(size + 1, 0);
    m_glyphs.assign(size + 1, 0);
    advances.assign(size + 1, 0);
    if (rightToLeft)
        classes[0] = 16;
    // Glyph shaping is never reported by the platform here (text is not shaped),
    // so the glyph array needs no joining mark.
    GCP_RESULTSA results { sizeof(GCP_RESULTSA), outString.data(), m_order.data(), advances.data(), nullptr,
        classes.data(), m_glyphs.data(), UINT(size), int(size) };
    if (length > 0 && GetCharacterPlacementA(dc, text, length, 1048576, &results, m_languageFlags | GCP_CLASSIN) == 0)
        return 0;
    // On input nGlyphs is the room in the arrays, on return the number of glyphs made, which can
    // be smaller than the byte count.
    m_glyphCount = length > 0 ? results.nGlyphs : 0;
    const uint8_t breakChar = m_font->m_breakChar;
    BreakShares shares(extraWidth, CountBreaks(text, length, breakChar));
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        int charSize = TextCharSize(p, end);
        if (charSize == 1 && uint8_t(*p) == breakChar) {
            // The order array leads from the byte to its glyph's position, since after reordering
            // the two can differ. The shares are still handed out in text order.
            UINT glyph = m_order[size_t(p - text)];
            if (glyph < size)
                advances[glyph] += shares.Next();
        }
        p += charSize;
    }
    return 1;
}

int CPlacementTextRenderer::Measure(HDC dc, const char* text, int length, SIZE* size, int extraWidth, int start,
    int count)
{
    std::vector<int> widths;
    if (!GetAdvances(dc, text, length, extraWidth, m_font->m_rightToLeft != 0, widths))
        return 0;
    int from = std::clamp(start, 0, std::max(length, 0));
    int to = OffsetAfter(text, length, from, count);
    // Several bytes can map to one glyph, whose width must count once: two bytes that both lead to
    // a glyph 9 wide add 9, not 18.
    std::vector<bool> counted(widths.size(), false);
    long width = 0;
    const char* end = text + length;
    for (const char* p = text + from; p < text + to; p += TextCharSize(p, end)) {
        UINT glyph = m_order[size_t(p - text)];
        if (glyph < widths.size() && !counted[glyph]) {
            counted[glyph] = true;
            width += widths[glyph];
        }
    }
    size->cx = LONG(width);
    size->cy = m_font->m_fontHeight;
    return 1;
}

int CPlacementTextRenderer::Draw(HDC dc, const char* text, int length, int x, int y, bool rightToLeft, int extraWidth)
{
    std::vector<int> widths;
    if (!GetAdvances(dc, text, length, extraWidth, rightToLeft, widths))
        return 0;
    // The string passed is glyph indices, so the count is that of glyphs, not bytes. They already
    // stand in display order, which is why the reading direction is not passed on.
    ExtTextOutA(dc, x, y, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<const char*>(m_glyphs.data()), m_glyphCount,
        widths.data());
    return 1;
}

// --- Text extents -------------------------------------------------------------

int CExtentTextRenderer::Measure(HDC dc, const char* text, int length, SIZE* size, int extraWidth, int start, int count)
{
    if (length < 0)
        return 0;
    if (count < 0) {
        if (!GetTextExtentPoint32A(dc, text, length, size))
            return 0;
        // The extent leaves out the part of the last character that hangs over its cell: an extent
        // of 50 with a C of -3 becomes 53. If the ABC widths cannot be had, the plain extent
        // stands.
        ABC abc {};
        if (length > 0 && GetCharABCWidthsA(dc, uint8_t(text[length - 1]), uint8_t(text[length - 1]), &abc)
            && abc.abcC < 0)
            size->cx -= abc.abcC;
        return 1;
    }
    int from = std::clamp(start, 0, length);
    int to = OffsetAfter(text, length, from, count);
    // The part's width is the difference of two extents that both begin at the start of the text:
    // 90 up to its end less 30 before it gives 60.
    SIZE whole {};
    SIZE before {};
    if (!GetTextExtentPoint32A(dc, text, to, &whole) || !GetTextExtentPoint32A(dc, text, from, &before))
        return 0;
    size->cx = whole.cx - before.cx;
    size->cy = whole.cy;
    int breaks = CountBreaks(text, length, m_font->m_breakChar);
    if (breaks > 0) {
        int inside = CountBreaks(text + from, to - from, m_font->m_breakChar);
        // Adds the part's share of the extra width, rounded to the nearest pixel: 1 of 4 breaks
        // inside, 10 extra and a width of 60 give 2.5 + 60 + 0.5 = 63.
        size->cx = LONG(double(inside) * extraWidth / breaks + size->cx + 0.5);
    }
    return 1;
}

int CExtentTextRenderer::Draw(HDC dc, const char* text, int length, int x, int y, bool rightToLeft, int extraWidth)
{
    int breaks = CountBreaks(text, length, m_font->m_breakChar);
    bool justify = extraWidth != 0 && breaks > 0;
    if (justify)
        SetTextJustification(dc, extraWidth, breaks);
    ExtTextOutA(dc, x, y, rightToLeft ? ETO_RTLREADING : 0, nullptr, text, UINT(std::max(length, 0)), nullptr);
    // The justification stays set in the device context and would widen later texts and extents on
    // it, so it is cleared after the draw.
    if (justify)
        SetTextJustification(dc, 0, 0);
    return 1;
}
