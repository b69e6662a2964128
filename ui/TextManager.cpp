/*
 * Prepares everything a layout depends on: the platform flag, the font's metrics and script, and
 * the state of the device context. CheckVersion sets the flag that SetupRenderer consults, and
 * SetupRenderer fills m_font with the line breaker and renderer that measure and draw the text.
 * SaveDCState, PrepareDC and RestoreDCState bracket the drawing, in that order. Errors are stored
 * in the manager as a code and turned into text on request, and font files are copied to and
 * deleted from the program's font folder.
 */
#include "ui/TextManager.h"

#include "os/kernel.h"
#include "os/msgbox.h"
#include "ui/LineBreaker.h"
#include "ui/TextRenderer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Shared by all managers of the process and true until CheckVersion or SetTextLibraryNT changes
// it.
std::atomic<bool> g_platformNT { true };

const char g_banner[] = "Tarn Text Library Version 2.58.01";

} // namespace

bool TextLibraryIsNT() { return g_platformNT; }
void SetTextLibraryNT(bool nt) { g_platformNT = nt; }

// The numbers are the cases of the switch in SetupRenderer, so both have to change together.
// Classes 1 to 7 have rules of their own there; 0 and those from 8 up take the default.
uint32_t TextScriptClass(uint32_t charSet)
{
    switch (charSet) {
    case ANSI_CHARSET:
        return 8;
    case SHIFTJIS_CHARSET:
        return 1;
    case HANGUL_CHARSET:
        return 4;
    case JOHAB_CHARSET:
        return 9;
    case GB2312_CHARSET:
        return 2;
    case CHINESEBIG5_CHARSET:
        return 3;
    case RUSSIAN_CHARSET:
        return 14;
    case EASTEUROPE_CHARSET:
        return 13;
    case GREEK_CHARSET:
        return 10;
    case TURKISH_CHARSET:
        return 11;
    case VIETNAMESE_CHARSET:
        return 12;
    case HEBREW_CHARSET:
        return 5;
    case ARABIC_CHARSET:
        return 6;
    case BALTIC_CHARSET:
        return 15;
    case THAI_CHARSET:
        return 7;
    default:
        return 0;
    }
}

// --- Font description ---------------------------------------------------------

CFontDesc::CFontDesc() = default;

// The line breaker and renderer are built with a pointer to their own description and held by
// unique_ptr, so they cannot be shared with a copy. The copy needs its own font selected before it
// can lay out text.
CFontDesc::CFontDesc(const CFontDesc& other)
    : m_height(other.m_height)
    , m_width(other.m_width)
    , m_escapement(other.m_escapement)
    , m_orientation(other.m_orientation)
    , m_weight(other.m_weight)
    , m_italic(other.m_italic)
    , m_underline(other.m_underline)
    , m_strikeOut(other.m_strikeOut)
    , m_charSet(other.m_charSet)
    , m_outPrecision(other.m_outPrecision)
    , m_clipPrecision(other.m_clipPrecision)
    , m_quality(other.m_quality)
    , m_pitchAndFamily(other.m_pitchAndFamily)
    , m_faceName(other.m_faceName)
{
}

// Defined here, where the line breaker and renderer classes are complete; the header only declares
// them, and unique_ptr needs the full type to delete its object.
CFontDesc::~CFontDesc() = default;

// --- Manager ------------------------------------------------------------------

CTextManager::CTextManager() = default;
CTextManager::~CTextManager() = default;

// A version mismatch only shows a warning and the call goes on. The banner is set before the
// system is asked, so it is available even when the result is false, and the platform flag then
// keeps its former value.
bool CTextManager::CheckVersion(int headerVersion)
{
    if (headerVersion != TEXT_LIBRARY_VERSION) {
        char text[256];
        std::snprintf(text, sizeof text,
            "ZADOVE.H reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for updated "
            "library\nat technical direction offices.\n",
            headerVersion, TEXT_LIBRARY_VERSION);
        MessageBoxA(nullptr, text, "WARNING...", MB_OK);
    }
    m_banner = g_banner;
    OSVERSIONINFOA info {};
    // GetVersionExA requires the structure's size to be filled in before the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info))
        return false;
    g_platformNT = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    return true;
}

const char* CTextManager::GetErrorText() const
{
    thread_local char buffer[160];
    const char* text;
    switch (m_errorCode) {
    case TEXT_ERROR_NO_TEXT:
        text = "No text is defined to be displayed.";
        break;
    case TEXT_ERROR_LINE_ADD:
        text = "Problem with hline adding. Contact DT";
        break;
    case TEXT_ERROR_RANGE:
        text = "Problem with cap computing. Contact DT.";
        break;
    case TEXT_ERROR_LINE_SIZE:
        text = "Problem with line size computaing. Contact DT.";
        break;
    // A manager without an error has code 0 and also ends up here.
    default:
        text = "Undefined error.";
        break;
    }
    std::snprintf(buffer, sizeof buffer, "TarnText Manager Error %4d\t%s", int(m_errorCode), text);
    return buffer;
}

void CTextManager::SetError(int32_t code, int32_t detail)
{
    m_errorCode = code;
    m_errorDetail = detail;
}

// The handle is not stored, so the caller selects it through SetupRenderer and deletes it when
// done.
HFONT CTextManager::CreateFont() const
{
    const CFontDesc& f = m_font;
    return CreateFontA(f.m_height, f.m_width, f.m_escapement, f.m_orientation, f.m_weight, f.m_italic, f.m_underline,
        f.m_strikeOut, f.m_charSet, f.m_outPrecision, f.m_clipPrecision, f.m_quality, f.m_pitchAndFamily,
        f.m_faceName.c_str());
}

// Selects the font only for the query and puts the previous one back. If the query fails, the
// earlier metrics and script class stay in place.
void CTextManager::ReadFontMetrics(HDC dc)
{
    HGDIOBJ previous = SelectObject(dc, m_font.m_selectedFont);
    TEXTMETRICA tm {};
    if (GetTextMetricsA(dc, &tm)) {
        m_font.m_averageCharWidth = tm.tmAveCharWidth;
        m_font.m_breakChar = tm.tmBreakChar;
        m_font.m_fontHeight = tm.tmHeight;
        m_font.m_scriptClass = TextScriptClass(tm.tmCharSet);
    }
    if (previous)
        SelectObject(dc, previous);
}

HFONT CTextManager::SetupRenderer(HDC dc, HFONT font)
{
    HFONT previous = static_cast<HFONT>(SelectObject(dc, font));
    CFontDesc& f = m_font;
    f.m_doubleByte = 0;
    // A renderer is tied to its font: it is dropped when another handle comes in, and kept when
    // the same one is set up again. The line breaker and script flags are renewed on every call.
    bool changed = font != f.m_selectedFont;
    if (changed)
        f.m_renderer.reset();
    f.m_selectedFont = font;
    // Has to run before the switch below, since it supplies m_scriptClass.
    ReadFontMetrics(dc);
    f.m_rightToLeft = 0;
    f.m_noSpaceScript = 0;
    f.m_lineBreaker.reset();
    // The forced value is shifted by one so that 0 can mean "not forced": 1 gives class 0, and 5
    // gives class 4, the Korean rules.
    uint32_t scriptClass = f.m_forcedClass == 0 ? f.m_scriptClass : f.m_forcedClass == 1 ? 0 : f.m_forcedClass - 1;
    enum Renderer { Abc, Placement, Extent } renderer = Abc;
    switch (scriptClass) {
    case 1:
        // The breaker keeps working on m_font through this pointer, so the description must stay
        // at the same address.
        f.m_lineBreaker = std::make_unique<CJapaneseLineBreaker>(&f);
        f.m_doubleByte = 1;
        break;
    case 2:
        f.m_lineBreaker = std::make_unique<CSimplifiedChineseLineBreaker>(&f);
        renderer = Placement;
        f.m_doubleByte = 1;
        break;
    case 3:
        f.m_lineBreaker = std::make_unique<CTraditionalChineseLineBreaker>(&f);
        renderer = Placement;
        f.m_doubleByte = 1;
        break;
    case 4:
        f.m_lineBreaker = std::make_unique<CKoreanLineBreaker>(&f);
        renderer = Placement;
        f.m_doubleByte = 1;
        break;
    case 5:
        f.m_lineBreaker = std::make_unique<CSpaceLineBreaker>(&f);
        // The only choice that depends on the platform.
        renderer = TextLibraryIsNT() ? Abc : Extent;
        f.m_rightToLeft = 1;
        break;
    case 6:
        f.m_lineBreaker = std::make_unique<CSpaceLineBreaker>(&f);
        renderer = Placement;
        f.m_rightToLeft = 1;
        break;
    case 7:
        f.m_lineBreaker = std::make_unique<CSpaceLineBreaker>(&f);
        renderer = Placement;
        // This flag makes the layout leave break characters out of the measured and drawn text.
        f.m_noSpaceScript = 1;
        break;
    default:
        f.m_lineBreaker = std::make_unique<CSpaceLineBreaker>(&f);
        break;
    }
    if (!f.m_renderer) {
        if (renderer == Placement)
            f.m_renderer = std::make_unique<CPlacementTextRenderer>(&f);
        else if (renderer == Extent)
            f.m_renderer = std::make_unique<CExtentTextRenderer>(&f);
        else
            f.m_renderer = std::make_unique<CAbcTextRenderer>(&f);
    }
    if (changed)
        f.m_renderer->Init(dc);
    return previous;
}

// The first stop beyond x wins, so the stops have to be in ascending order. With stops at 40 and
// 80 and a step of 40, x = 40 gives 80, and x = 90 is past them all and gives 130.
int32_t CTextManager::NextTabStop(int32_t x) const
{
    for (int32_t i = 0; m_tabStops && i < m_tabStopCount; ++i)
        if (m_tabStops[i] > x)
            return m_tabStops[i];
    return x + m_tabStep;
}

bool CTextManager::IsLineEndIn(const char* position, const char* end) const
{
    if (position >= end)
        return false;
    switch (m_font.m_paragraphEnd) {
    case TEXT_PARAGRAPH_CR:
        return *position == '\r';
    case TEXT_PARAGRAPH_LF:
        return *position == '\n';
    case TEXT_PARAGRAPH_CRLF:
        // Both bytes have to lie before `end`; a lone '\r' as the last byte is ordinary text.
        return *position == '\r' && position + 1 < end && position[1] == '\n';
    default:
        return false;
    }
}

bool CTextManager::IsLineEnd(const char* position) const
{
    if (!position)
        return false;
    const char* end = m_text + m_textLength;
    if (m_text && position >= m_text && position < end)
        return IsLineEndIn(position, end);
    // Outside the manager's text: a terminated text.
    return IsLineEndIn(position, position + (*position ? 2 : 0));
}

// There is a single slot, so a second save before the restore overwrites the first.
void CTextManager::SaveDCState()
{
    m_saved.mapMode = GetMapMode(m_dc);
    m_saved.textAlign = GetTextAlign(m_dc);
    m_saved.textColor = GetTextColor(m_dc);
    m_saved.bkColor = GetBkColor(m_dc);
    m_saved.bkMode = GetBkMode(m_dc);
    // SelectObject returns the font that was selected, so saving it also selects the manager's
    // font.
    m_saved.font = SelectObject(m_dc, m_font.m_selectedFont);
}

void CTextManager::RestoreDCState()
{
    SetBkMode(m_dc, m_saved.bkMode);
    SetBkColor(m_dc, m_saved.bkColor);
    SetTextColor(m_dc, m_saved.textColor);
    SetTextAlign(m_dc, m_saved.textAlign);
    SetMapMode(m_dc, m_saved.mapMode);
    if (m_saved.font)
        SelectObject(m_dc, m_saved.font);
}

// In MM_TEXT a unit is one pixel and y grows downwards, as the line arithmetic of the layout
// assumes. The alignment makes x and y the top left corner of the drawn text.
void CTextManager::PrepareDC()
{
    SetMapMode(m_dc, MM_TEXT);
    SetTextAlign(m_dc, TA_LEFT | TA_TOP);
    SelectObject(m_dc, m_font.m_selectedFont);
}

namespace {

// The program's font folder followed by the file's name and extension.
std::string FontTarget(const char* path)
{
    std::string name = path;
    // Either separator is accepted, so "dir\a.ttf" and "dir/a.ttf" both become "a.ttf". A path
    // without one is used whole.
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return OsFontFolder() + "/" + name;
}

} // namespace

bool CTextManager::InstallFont(const char* path, bool registerFont, const char* valueName)
{
    if ((registerFont && !valueName) || !path)
        return false;
    std::string target = FontTarget(path);
    std::error_code error;
    // The error is not examined here: if the folder cannot be made, the copy below fails and
    // reports it.
    std::filesystem::create_directories(OsFontFolder(), error);
    // FALSE lets the copy replace a file of the same name.
    if (!CopyFileA(path, target.c_str(), FALSE))
        return false;
    // There is no registry: the folder itself is the list of installed fonts.
    return AddFontResourceA(target.c_str()) != 0;
}

bool CTextManager::RemoveFont(const char* path, const char* valueName)
{
    if (!path)
        return false;
    std::string target = FontTarget(path);
    // The font is unloaded before its file is deleted, because a loaded font can keep the file in
    // use. Only the deletion decides the result.
    RemoveFontResourceA(target.c_str());
    return DeleteFileA(target.c_str()) != FALSE;
}
