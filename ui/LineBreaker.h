// Line breakers: where a line may end. Break characters for the alphabetic
// scripts; the kinsoku tables (characters that hang past the margin, may not
// end a line, may not start one) for Japanese, Chinese and Korean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontDesc;

// A paragraph as characters: where each starts (one more entry for the end).
// The bytes are followed by the terminator character.
class CParagraphChars {
public:
    CParagraphChars(const char* bytes, size_t length);
    int Count() const { return int(m_starts.size()) - 1; }
    const unsigned char* At(int index) const { return m_bytes + m_starts[size_t(index)]; }
    int Offset(int index) const { return m_starts[size_t(index)]; }
    int Size(int index) const { return m_starts[size_t(index) + 1] - m_starts[size_t(index)]; }

private:
    const unsigned char* m_bytes;
    std::vector<int> m_starts;
};

class CLineBreaker {
public:
    explicit CLineBreaker(const CFontDesc* font)
        : m_font(font)
    {
    }
    virtual ~CLineBreaker() = default;
    // `position`: the character after the first one that does not fit. Returns
    // where the line ends (a character index), the break characters in front of
    // it (`trailing`) and the characters to skip after it (`skip`). The scan
    // goes back no further than `start`, where the line begins: a break before
    // it is no break for this line.
    virtual int FindBreak(const CParagraphChars& paragraph, int start, int position, int& trailing, int& skip) = 0;

protected:
    const CFontDesc* m_font;
};

class CSpaceLineBreaker : public CLineBreaker {
public:
    using CLineBreaker::CLineBreaker;
    int FindBreak(const CParagraphChars& paragraph, int start, int position, int& trailing, int& skip) override;
};

struct CKinsokuTable {
    const uint16_t* codes; // single bytes below 0x100, else lead * 256 + trail
    size_t count;
    bool Holds(const unsigned char* p) const;
};

struct CKinsokuTables {
    CKinsokuTable hanging; // empty: no hanging step
    CKinsokuTable noEnd;
    CKinsokuTable noStart;
};

class CKinsokuLineBreaker : public CLineBreaker {
public:
    CKinsokuLineBreaker(const CFontDesc* font, const CKinsokuTables& tables)
        : CLineBreaker(font)
        , m_tables(tables)
    {
    }
    int FindBreak(const CParagraphChars& paragraph, int start, int position, int& trailing, int& skip) override;

private:
    const CKinsokuTables& m_tables;
};

const CKinsokuTables& JapaneseKinsoku();
const CKinsokuTables& SimplifiedChineseKinsoku();
const CKinsokuTables& TraditionalChineseKinsoku();
const CKinsokuTables& KoreanKinsoku();

class CJapaneseLineBreaker : public CKinsokuLineBreaker {
public:
    explicit CJapaneseLineBreaker(const CFontDesc* font)
        : CKinsokuLineBreaker(font, JapaneseKinsoku())
    {
    }
};
class CSimplifiedChineseLineBreaker : public CKinsokuLineBreaker {
public:
    explicit CSimplifiedChineseLineBreaker(const CFontDesc* font)
        : CKinsokuLineBreaker(font, SimplifiedChineseKinsoku())
    {
    }
};
class CTraditionalChineseLineBreaker : public CKinsokuLineBreaker {
public:
    explicit CTraditionalChineseLineBreaker(const CFontDesc* font)
        : CKinsokuLineBreaker(font, TraditionalChineseKinsoku())
    {
    }
};
class CKoreanLineBreaker : public CKinsokuLineBreaker {
public:
    explicit CKoreanLineBreaker(const CFontDesc* font)
        : CKinsokuLineBreaker(font, KoreanKinsoku())
    {
    }
};
