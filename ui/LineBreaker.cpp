/*
 * Both breakers start at the first character that does not fit and walk back towards the start of
 * the line. The space breaker looks for a run of spaces or tabs and has the next line skip it; the
 * kinsoku breaker may cut between any two characters its tables allow and skips nothing. Each
 * works on character indices from CParagraphChars, so a two-byte character is never split. A
 * result equal to the start means that no place was found.
 */
#include "ui/LineBreaker.h"

#include "ui/TextManager.h"
#include "ui/TextRenderer.h"

// The bytes are not copied and must outlive this object. A two-byte character followed by a single
// byte gives the starts 0, 2 and 3.
CParagraphChars::CParagraphChars(const char* bytes, size_t length)
    : m_bytes(reinterpret_cast<const unsigned char*>(bytes))
{
    const char* end = bytes + length;
    m_starts.reserve(length + 1);
    for (const char* p = bytes; p < end; p += TextCharSize(p, end))
        m_starts.push_back(int(p - bytes));
    // The closing entry lets Size work for the last character; an empty paragraph has just this
    // entry and a Count of 0.
    m_starts.push_back(int(length));
}

namespace {

// The size is tested first so that half of a two-byte character cannot match. The index must be
// below Count, since Size reads the entry after it.
bool IsByte(const CParagraphChars& chars, int index, uint8_t byte)
{
    return chars.Size(index) == 1 && *chars.At(index) == byte;
}

} // namespace

// For "ab cd" with the "d" not fitting, position is 5: the scan goes back from index 4 to the
// space at 2 and returns 2 with trailing 1 and skip 1, so the next line begins at the "c".
int CSpaceLineBreaker::FindBreak(const CParagraphChars& chars, int start, int position, int& trailing, int& skip)
{
    trailing = 0;
    skip = 0;
    if (position <= start)
        return start;
    const uint8_t breakChar = m_font->m_breakChar;
    const uint8_t tabChar = m_font->m_tabChar;
    auto isBreak = [&](int i) { return IsByte(chars, i, breakChar); };
    auto isTab = [&](int i) { return IsByte(chars, i, tabChar); };
    int q = position - 1;
    // A space in front of "?", "!" or ":" is no break opportunity (French typography).
    bool beforePunctuation = false;
    int next = q;
    // The bound keeps the look-ahead off the terminator when the paragraph ends in spaces.
    while (next < chars.Count() && isBreak(next))
        ++next;
    if (next < chars.Count())
        beforePunctuation = IsByte(chars, next, '?') || IsByte(chars, next, '!') || IsByte(chars, next, ':');
    for (;;) {
        if (q == start)
            return start;
        if (isBreak(q) || isTab(q)) {
            // The last character of the run decides for all of it: a run ending in a tab adds
            // nothing to trailing, though its characters are still skipped.
            bool counted = isBreak(q);
            while (q != start && (isBreak(q) || isTab(q))) {
                if (counted)
                    ++trailing;
                if (!beforePunctuation)
                    ++skip;
                --q;
            }
            if (!beforePunctuation)
                return q + 1;
            // Only the first run met is refused; one further back may end the line. In "ab cd ?"
            // with the "?" not fitting, the space at 5 is passed over and the line ends at 2, so
            // "cd ?" stays together.
            beforePunctuation = false;
        }
        --q;
        if (q <= start)
            return start;
    }
}

bool CKinsokuTable::Holds(const unsigned char* p) const
{
    for (size_t i = 0; i < count; ++i) {
        uint16_t code = codes[i];
        // The shift binds tighter than the comparison: 0x8141 matches the bytes 0x81 and 0x41. The
        // second byte is read only after the first has matched, and the terminator guarantees that
        // it exists.
        if (code < 0x100 ? p[0] == code : (p[0] == code >> 8 && p[1] == (code & 0xFF)))
            return true;
    }
    return false;
}

int CKinsokuLineBreaker::FindBreak(const CParagraphChars& chars, int start, int position, int& trailing, int& skip)
{
    trailing = 0;
    skip = 0;
    if (position <= start)
        return start;
    // This is the first character that does not fit. Returning q makes it open the next line,
    // returning q + 1 keeps it on this one.
    int q = position - 1;
    // Punctuation that may hang past the margin stays on the line.
    if (m_tables.hanging.count > 0 && m_tables.hanging.Holds(chars.At(q)))
        return q + 1;
    // Opening brackets and the like go to the next line with what follows them.
    while (q > start && m_tables.noEnd.Holds(chars.At(q - 1)))
        --q;
    // Closing punctuation and small kana take the character before them along.
    while (q > start && m_tables.noStart.Holds(chars.At(q))) {
        if (IsByte(chars, q, m_font->m_breakChar))
            ++trailing;
        // If index 5 may not start a line and index 4 may, the line ends at 4 and both move down.
        --q;
    }
    return q;
}

namespace {

// The tables in the bytes of each script's code page.
const uint16_t g_japaneseHanging[] = {
    0x2C, 0x2E, 0xA1, 0xA4, 0x8141, 0x8142, 0x8143, 0x8144,
};
const uint16_t g_japaneseNoEnd[] = {
    0x24, 0x28, 0x5B, 0x5C, 0x7B, 0xA2, 0x8165, 0x8167, 0x8169, 0x816B, 0x816D, 0x816F,
    0x8171, 0x8173, 0x8175, 0x8177, 0x8179, 0x818F, 0x8190, 0x8192,
};
// The hanging codes are listed here too: the hanging test looks only at the first character that
// does not fit, so one reached while stepping back is caught by this table. Holds scans from the
// front, so the order of the codes does not matter.
const uint16_t g_japaneseNoStart[] = {
    0x21, 0x25, 0x29, 0x2C, 0x2E, 0x3F, 0x5D, 0x7D, 0xA1, 0xA3, 0xA4, 0xA5,
    0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xDE, 0xDF,
    0x8141, 0x8142, 0x8143, 0x8144, 0x8145, 0x8146, 0x8147, 0x8148, 0x8149, 0x814A, 0x814B, 0x8152,
    0x8153, 0x8154, 0x8155, 0x8158, 0x815B, 0x8166, 0x8168, 0x816A, 0x816C, 0x816E, 0x8170, 0x8172,
    0x8174, 0x8176, 0x8178, 0x817A, 0x818B, 0x818C, 0x818D, 0x818E, 0x8191, 0x8193, 0x81F1, 0x829F,
    0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC, 0x8340, 0x8342, 0x8344,
    0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396,
};
const uint16_t g_simplifiedHanging[] = {
    0x21, 0x29, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x5D, 0x7D,
};
const uint16_t g_simplifiedNoEnd[] = {
    0x28, 0x5B, 0x7B, 0xA1AE, 0xA1B0, 0xA1B2, 0xA1B4, 0xA1B6, 0xA1B8, 0xA1BA, 0xA1BC, 0xA1BE,
    0xA3A8, 0xA3AE, 0xA3B0, 0xA3B1, 0xA3B2, 0xA3B3, 0xA3B4, 0xA3B5, 0xA3B6, 0xA3B7, 0xA3B8, 0xA3B9,
    0xA3DB, 0xA3FB,
};
const uint16_t g_simplifiedNoStart[] = {
    0x21, 0x29, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x5D, 0x7D, 0xA1A2, 0xA1A3, 0xA1A4,
    0xA1A5, 0xA1A6, 0xA1A7, 0xA1A8, 0xA1A9, 0xA1AA, 0xA1AB, 0xA1AC, 0xA1AD, 0xA1AF, 0xA1B1, 0xA1B3,
    0xA1B5, 0xA1B7, 0xA1B9, 0xA1BB, 0xA1BD, 0xA1BF, 0xA1C3, 0xA3A1, 0xA3A2, 0xA3A7, 0xA3A9, 0xA3AC,
    0xA3AE, 0xA3BA, 0xA3BB, 0xA3BF, 0xA3DD, 0xA3E0, 0xA3FC, 0xA3FD,
};
const uint16_t g_traditionalHanging[] = {
    0x21, 0x29, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x5D, 0x7D,
};
const uint16_t g_traditionalNoEnd[] = {
    0x28, 0x5B, 0x7B, 0xA15D, 0xA15F, 0xA161, 0xA163, 0xA165, 0xA167, 0xA169, 0xA16B, 0xA16D,
    0xA16F, 0xA171, 0xA173, 0xA175, 0xA177, 0xA179, 0xA17B, 0xA17D, 0xA1A1, 0xA1A3, 0xA1A5, 0xA1A7,
    0xA1A9, 0xA1AB,
};
const uint16_t g_traditionalNoStart[] = {
    0x21, 0x29, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x5D, 0x7D, 0xA141, 0xA142, 0xA143,
    0xA144, 0xA145, 0xA146, 0xA147, 0xA148, 0xA149, 0xA14A, 0xA14B, 0xA14C, 0xA14D, 0xA14E, 0xA14F,
    0xA150, 0xA151, 0xA152, 0xA153, 0xA154, 0xA155, 0xA156, 0xA157, 0xA158, 0xA159, 0xA15A, 0xA15B,
    0xA15C, 0xA15E, 0xA160, 0xA162, 0xA164, 0xA166, 0xA168, 0xA16A, 0xA16C, 0xA16E, 0xA170, 0xA172,
    0xA174, 0xA176, 0xA178, 0xA17A, 0xA17C, 0xA17E, 0xA1A2, 0xA1A4, 0xA1A6, 0xA1A8, 0xA1AA, 0xA1AC,
};
const uint16_t g_koreanNoEnd[] = {
    0x28, 0x5B, 0x5C, 0x7B, 0xA1AE, 0xA1B0, 0xA1B2, 0xA1B4, 0xA1B6, 0xA1B8, 0xA1BA, 0xA1BC,
    0xA3A4, 0xA3A8, 0xA3DB, 0xA3DC, 0xA3FB,
};
const uint16_t g_koreanNoStart[] = {
    0x21, 0x25, 0x29, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x5D, 0x7D, 0xA1A2, 0xA1AF,
    0xA1B1, 0xA1B3, 0xA1B5, 0xA1B7, 0xA1B9, 0xA1BB, 0xA1BD, 0xA1C6, 0xA1C7, 0xA1C8, 0xA1C9, 0xA1CB,
    0xA3A1, 0xA3A5, 0xA3A9, 0xA3AC, 0xA3AE, 0xA3BA, 0xA3BB, 0xA3BF, 0xA3DC, 0xA3DD, 0xA3FD,
};

// The length is deduced from the array, so adding codes needs no count to be changed. The table
// keeps only a pointer, so the array must be static.
template <size_t N>
constexpr CKinsokuTable Table(const uint16_t (&codes)[N])
{
    return { codes, N };
}

} // namespace

// Built at the first call and kept until the program ends, which the breakers rely on because they
// hold a reference.
const CKinsokuTables& JapaneseKinsoku()
{
    static const CKinsokuTables tables { Table(g_japaneseHanging), Table(g_japaneseNoEnd), Table(g_japaneseNoStart) };
    return tables;
}

const CKinsokuTables& SimplifiedChineseKinsoku()
{
    static const CKinsokuTables tables { Table(g_simplifiedHanging), Table(g_simplifiedNoEnd),
        Table(g_simplifiedNoStart) };
    return tables;
}

const CKinsokuTables& TraditionalChineseKinsoku()
{
    static const CKinsokuTables tables { Table(g_traditionalHanging), Table(g_traditionalNoEnd),
        Table(g_traditionalNoStart) };
    return tables;
}

// Without hanging codes that step is passed over, and closing punctuation that does not fit goes
// down with the character before it.
const CKinsokuTables& KoreanKinsoku()
{
    static const CKinsokuTables tables { { nullptr, 0 }, Table(g_koreanNoEnd), Table(g_koreanNoStart) };
    return tables;
}
