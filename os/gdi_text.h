// GDI text over FreeType: fonts chosen by fontconfig (or from the program's own
// font folder), metrics from the font's own tables, and glyphs drawn into the
// pixels of a surface device context (16, 24 or 32 bits).
//
// Text bytes are characters of the code page of the font's character set:
// ANSI_CHARSET and DEFAULT_CHARSET the program's (GetACP), SHIFTJIS_CHARSET 932,
// HANGUL_CHARSET 949, GB2312_CHARSET 936, CHINESEBIG5_CHARSET 950,
// RUSSIAN_CHARSET 1251. A double-byte code is lead * 256 + trail. Text keeps its
// logical order: one glyph per character, no reordering and no shaping.
#pragma once

#include "os/gdi_dc.h"
#include "os/wintypes.h"

#include <string>

using HGDIOBJ = void*;
using WCHAR16 = uint16_t;

// Character sets.
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD SHIFTJIS_CHARSET = 128;
constexpr DWORD HANGUL_CHARSET = 129;
constexpr DWORD JOHAB_CHARSET = 130;
constexpr DWORD GB2312_CHARSET = 134;
constexpr DWORD CHINESEBIG5_CHARSET = 136;
constexpr DWORD GREEK_CHARSET = 161;
constexpr DWORD TURKISH_CHARSET = 162;
constexpr DWORD VIETNAMESE_CHARSET = 163;
constexpr DWORD HEBREW_CHARSET = 177;
constexpr DWORD ARABIC_CHARSET = 178;
constexpr DWORD BALTIC_CHARSET = 186;
constexpr DWORD RUSSIAN_CHARSET = 204;
constexpr DWORD THAI_CHARSET = 222;
constexpr DWORD EASTEUROPE_CHARSET = 238;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int MM_TEXT = 1;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
constexpr UINT ETO_RTLREADING = 0x0080;

constexpr DWORD GCP_DBCS = 0x0001;
constexpr DWORD GCP_ERROR = 0x8000;
constexpr DWORD GCP_REORDER = 0x0002;
constexpr DWORD GCP_GLYPHSHAPE = 0x0010;
constexpr DWORD FLI_MASK = 0x103B;
constexpr DWORD GCP_CLASSIN = 0x00080000;

// Pitch-and-family bits of the text metrics.
constexpr BYTE TMPF_FIXED_PITCH = 0x01; // set for a variable pitch, as GDI has it
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct ABC {
    int abcA;
    UINT abcB;
    int abcC;
};

// Results of GetCharacterPlacementA. `lpOrder` has one entry per byte of the
// text: the index of the glyph of the character that byte belongs to. `lpDx`
// and `lpGlyphs` have one entry per glyph; `nGlyphs` gives their capacity and
// receives the glyph count.
struct GCP_RESULTSA {
    DWORD lStructSize;
    LPSTR lpOutString;
    UINT* lpOrder;
    int* lpDx;
    int* lpCaretPos;
    LPSTR lpClass;
    WCHAR16* lpGlyphs;
    UINT nGlyphs;
    int nMaxFit;
};

// Font qualities: NONANTIALIASED_QUALITY draws every glyph pixel fully or not
// at all; the others blend the glyphs' edges.
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;

// A positive height is the cell height (tmHeight), a negative one the em height.
// A weight below 600 takes the regular face.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
    DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
    DWORD pitchAndFamily, LPCSTR face);
BOOL DeleteObject(HGDIOBJ object); // fonts and bitmaps
// Fonts, and bitmaps into memory contexts (os/gdi_bitmap.h). Returns the object selected before (the stock font at first), null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths);
BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, int* widths);
DWORD GetFontLanguageInfo(HDC dc);
// Width (low word) and height (high word) of the text, 0 on failure.
DWORD GetCharacterPlacementA(HDC dc, LPCSTR text, int count, int maxExtent, GCP_RESULTSA* results, DWORD flags);

// With ETO_GLYPH_INDEX `text` holds `count` glyph indices (WCHAR16) and `dx`
// one advance per glyph; otherwise `dx` has one advance per byte (a double-byte
// character advances by the sum of its two entries).
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL SetTextJustification(HDC dc, int breakExtra, int breakCount);

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);

// Font files. The program keeps its own font folder ("fonts" beside the
// program unless set; no system folder, no registry): fonts added from a file
// are found by their family name before the system's, and every font file in
// the folder is added at the first font creation after the folder is set.
int AddFontResourceA(LPCSTR path);
BOOL RemoveFontResourceA(LPCSTR path);
void OsSetFontFolder(const char* folder);
std::string OsFontFolder();

// Loads fontconfig's configuration and the system's font list on a thread of
// its own while the caller goes on (the program calls it at its start); the
// first font choice waits for it (as long as fontconfig takes to load).
void OsLoadFontListAside();

// The font file chosen for a font (for checks and logs); empty for none.
std::string OsFontFile(HFONT font);
// Forgets the added fonts, the font folder and the cached font choices.
void OsResetGdiText();
