// Glyph renderers: each measures ranges of a text and draws runs with one GDI
// technique. The justification width of a line is spread over its break
// characters.
#pragma once

#include "os/gdi_text.h"

#include <vector>

class CFontDesc;

class CTextRenderer {
public:
    explicit CTextRenderer(CFontDesc* font)
        : m_font(font)
    {
    }
    virtual ~CTextRenderer() = default;

    virtual int Init(HDC dc) = 0;
    // Width and height of `count` characters (-1: all) from byte `start`. 0 on failure.
    virtual int Measure(HDC dc, const char* text, int length, SIZE* size, int extraWidth, int start, int count) = 0;
    virtual int GetAdvances(HDC dc, const char* text, int length, int extraWidth, bool rightToLeft,
        std::vector<int>& advances) = 0;
    virtual int Draw(HDC dc, const char* text, int length, int x, int y, bool rightToLeft, int extraWidth) = 0;

protected:
    CFontDesc* m_font;
};

// Per-character ABC widths read once per font.
class CAbcTextRenderer : public CTextRenderer {
public:
    using CTextRenderer::CTextRenderer;
    int Init(HDC dc) override;
    int Measure(HDC dc, const char* text, int length, SIZE* size, int extraWidth, int start, int count) override;
    // One advance per byte; a double-byte character's sits on its trail byte.
    int GetAdvances(HDC dc, const char* text, int length, int extraWidth, bool rightToLeft,
        std::vector<int>& advances) override;
    int Draw(HDC dc, const char* text, int length, int x, int y, bool rightToLeft, int extraWidth) override;
    size_t TableSize() const { return m_table.size(); }

private:
    std::vector<ABC> m_table;
};

// GDI's character placement, for scripts that are shaped, reordered or ideographic.
class CPlacementTextRenderer : public CTextRenderer {
public:
    using CTextRenderer::CTextRenderer;
    int Init(HDC dc) override;
    int Measure(HDC dc, const char* text, int length, SIZE* size, int extraWidth, int start, int count) override;
    // One width per glyph; the order array maps bytes to glyphs.
    int GetAdvances(HDC dc, const char* text, int length, int extraWidth, bool rightToLeft,
        std::vector<int>& advances) override;
    int Draw(HDC dc, const char* text, int length, int x, int y, bool rightToLeft, int extraWidth) override;
    DWORD LanguageFlags() const { return m_languageFlags; }

private:
    DWORD m_languageFlags = 0;
    DWORD m_glyphShaping = 0;
    std::vector<UINT> m_order;
    std::vector<WCHAR16> m_glyphs;
    UINT m_glyphCount = 0;
};

// Plain text extents.
class CExtentTextRenderer : public CTextRenderer {
public:
    using CTextRenderer::CTextRenderer;
    int Init(HDC dc) override { return 1; }
    int Measure(HDC dc, const char* text, int length, SIZE* size, int extraWidth, int start, int count) override;
    int GetAdvances(HDC, const char*, int, int, bool, std::vector<int>&) override { return 1; }
    int Draw(HDC dc, const char* text, int length, int x, int y, bool rightToLeft, int extraWidth) override;
};

// Bytes of the character at `p` in the program's code page, within `end`.
int TextCharSize(const char* p, const char* end);
