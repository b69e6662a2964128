// The text library: a self-contained, C-style module that lays out a text of
// one font in a rectangle of a device context (paragraphs, word wrap with the
// line-break rules of each script, alignment, justification, line spacing,
// double-byte scripts) and draws it with GDI, or only measures it.
//
// `CTextManager` is the library's object; its fields are set by its owner
// before every call. Failures are kept as an error code and a detail, with a
// fixed text for each code.
#pragma once

#include "os/gdi_text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextRenderer;
class CLineBreaker;
class CLineRects;
class CTextLinks;
class CParagraphChars;

// The version of this header; `CheckVersion` compares it with the library's.
constexpr int TEXT_LIBRARY_VERSION = 25801;

enum : int32_t {
    TEXT_ERROR_NO_TEXT = -7425,
    TEXT_ERROR_LINE_ADD = -7430,
    TEXT_ERROR_RANGE = -7440,
    TEXT_ERROR_LINE_SIZE = -7450,
};

// Paragraph-end modes.
enum : uint32_t {
    TEXT_PARAGRAPH_CR = 0,
    TEXT_PARAGRAPH_LF = 1,
    TEXT_PARAGRAPH_CRLF = 2,
};

// Horizontal and vertical alignment codes.
enum : int32_t {
    TEXT_ALIGN_LEFT = 0,
    TEXT_ALIGN_RIGHT = 1,
    TEXT_ALIGN_CENTRE = 2,
    TEXT_ALIGN_JUSTIFY = 3,
    TEXT_ALIGN_NATURAL = 4,
    TEXT_VALIGN_TOP = 0,
    TEXT_VALIGN_BOTTOM = 1,
    TEXT_VALIGN_CENTRE = 2,
    TEXT_VALIGN_SPREAD = 3,
};

// The font description: GDI font attributes, and the script, metrics, line
// breaker and renderer of the font last selected.
class CFontDesc {
public:
    CFontDesc();
    // A description holding only the 14 GDI attributes of `other`.
    CFontDesc(const CFontDesc& other);
    CFontDesc& operator=(const CFontDesc&) = delete;
    ~CFontDesc();

    int32_t m_height = 12;
    int32_t m_width = 9;
    int32_t m_escapement = 0;
    int32_t m_orientation = 0;
    int32_t m_weight = 400;
    uint32_t m_italic = 0;
    uint32_t m_underline = 0;
    uint32_t m_strikeOut = 0;
    uint32_t m_charSet = 1;
    uint32_t m_outPrecision = 0;
    uint32_t m_clipPrecision = 0;
    uint32_t m_quality = 4;
    uint32_t m_pitchAndFamily = 2;
    std::string m_faceName = "Arial";
    uint8_t m_breakChar = ' ';
    uint8_t m_tabChar = 9;
    uint8_t m_terminator = 0;
    uint32_t m_paragraphEnd = TEXT_PARAGRAPH_LF;
    uint32_t m_scriptClass = 0;
    int32_t m_fontHeight = 0;
    std::unique_ptr<CLineBreaker> m_lineBreaker;
    // 0: the script class; 1: the default rules; 2 to 8: classes 1 to 7.
    uint32_t m_forcedClass = 0;
    uint8_t m_rightToLeft = 0;
    uint8_t m_noSpaceScript = 0;
    uint8_t m_doubleByte = 0;
    HFONT m_selectedFont = nullptr;
    int32_t m_averageCharWidth = 0;
    std::unique_ptr<CTextRenderer> m_renderer;
};

// A run of one line: the characters drawn in one call.
struct CTextRun {
    int32_t x = 0;
    int32_t height = 0;
    int32_t width = 0;
    std::string text; // without the break characters in a no-space script
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    uint8_t transparent = 1;
    const char* source = nullptr; // where the run starts in the manager's text
};

struct CTextLine {
    int32_t width = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0; // the first line's only
    int32_t extraWidth = 0;
    int32_t extraGap = 0;
    int32_t remainder = 0; // the first line's only
    int32_t height = 0;
    const char* source = nullptr;
    uint8_t paragraphEnd = 0;
    std::vector<CTextRun> runs;
};

struct CTextParagraph {
    const char* source = nullptr; // the paragraph's first character in the manager's text
    std::string text; // without its paragraph end, followed by the terminator character
};

// The script class of a font's character set.
uint32_t TextScriptClass(uint32_t charSet);

// Whether the platform was found to be of the NT family (set by CheckVersion;
// tests set it to reach the other platforms' choices).
bool TextLibraryIsNT();
void SetTextLibraryNT(bool nt);

class CTextManager {
public:
    CTextManager();
    ~CTextManager();
    CTextManager(const CTextManager&) = delete;
    CTextManager& operator=(const CTextManager&) = delete;

    // Warns when the header's version differs from the library's, then sets the
    // banner and reads the system's version. False when that cannot be read.
    bool CheckVersion(int headerVersion);
    const char* GetVersionText() const { return m_banner; }
    int32_t GetErrorCode() const { return m_errorCode; }
    int32_t GetErrorDetail() const { return m_errorDetail; }
    // The text of the stored error, in a buffer of the calling thread that the
    // thread's next call overwrites.
    const char* GetErrorText() const;
    void SetError(int32_t code, int32_t detail);

    HFONT CreateFont() const;
    // Selects the font and makes its script's line breaker and renderer; returns
    // the font selected in the device context before.
    HFONT SetupRenderer(HDC dc, HFONT font);
    bool Layout(HDC dc, CLineRects* lineRects, CTextLinks* links);

    int32_t NextTabStop(int32_t x) const;
    bool IsLineEnd(const char* position) const;

    void SaveDCState();
    void RestoreDCState();
    void PrepareDC();

    // Font files in the program's own font folder (no registry).
    bool InstallFont(const char* path, bool registerFont, const char* valueName);
    bool RemoveFont(const char* path, const char* valueName);

    const char* m_banner = nullptr;
    int32_t m_errorCode = 0;
    int32_t m_errorDetail = 0;
    CFontDesc m_font;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    int32_t m_leftMargin = 0;
    int32_t m_rightMargin = 0;
    int32_t m_topMargin = 0;
    int32_t m_bottomMargin = 0;
    int32_t m_tabStopCount = 0;
    const int32_t* m_tabStops = nullptr;
    int32_t m_tabStep = 40;
    uint32_t m_textLength = 0;
    const char* m_text = "";
    COLORREF m_textColor = 0xFFFFFF;
    COLORREF m_bkColor = 0;
    uint8_t m_transparent = 1;
    int32_t m_lineSpacing = 100;
    int32_t m_extraLineGap = 0;
    int32_t m_hAlign = TEXT_ALIGN_LEFT;
    int32_t m_vAlign = TEXT_VALIGN_TOP;
    uint8_t m_justifyParagraphEnds = 0;
    std::vector<CTextParagraph> m_paragraphs;
    uint8_t m_keepDCState = 1;
    uint8_t m_cutLongWords = 0;
    uint8_t m_wholeLinesOnly = 0;
    uint8_t m_insideOnly = 0;
    uint8_t m_draw = 1;
    HDC m_dc = nullptr;

    struct SavedState {
        UINT textAlign = 0;
        int mapMode = 0;
        COLORREF textColor = 0;
        COLORREF bkColor = 0;
        int bkMode = 0;
        HGDIOBJ font = nullptr;
    } m_saved;

private:
    void ReadFontMetrics(HDC dc);
    bool IsLineEndIn(const char* position, const char* end) const;
    void SplitParagraphs();
    // Right edge and height of a range of bytes drawn from x.
    void MeasureRange(const char* first, int32_t length, int32_t x, int32_t& right, int32_t& height);
    void AddTextLine(size_t index, const char* source, const char* first, int32_t length, int32_t x, bool paragraphEnd);
    void BreakLines();
    void BreakParagraph(const CTextParagraph& paragraph, size_t& lineIndex);
    void AlignLines();
    void DrawLines(CLineRects* lineRects, CTextLinks* links);
    void ComputeLinkRects(CTextLinks& links, const CTextLine& line, const CTextRun& run, size_t lineIndex, int32_t x,
        int32_t y);
    std::string WithoutBreaks(const char* text, size_t length) const;

    std::vector<CTextLine> m_lines;
};
