/*
 * Creates the interface's GDI fonts and sends its text through one shared text manager. Each text
 * method sets the text, box and alignment, then calls Run, which borrows the surface's device
 * context for one layout. The measures do the same with drawing switched off and read line records
 * or link rectangles afterwards. Since the calls share the manager's fields, each must set what it
 * relies on before Run. Until Init has made fonts, the text methods refuse.
 */
#include "ui/FontManager.h"

#include "core/Core.h"
#include "log/Log.h"
#include "platform/DirectDrawSurface.h"
#include "ui/TextLinks.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Layout height of the height measure: as good as unlimited.
constexpr int32_t kUnlimitedHeight = 16777215;

void ScreenSize(int32_t& width, int32_t& height)
{
    CCore* core = CCore::Existing();
    width = core ? core->GetDisplayWidth() : 640;
    height = core ? core->GetDisplayHeight() : 480;
}

// Drawing is off for a measure and on again whatever way it ends.
struct MeasureOnly {
    explicit MeasureOnly(CTextManager& manager)
        : m(manager)
    {
        m.m_draw = 0;
    }
    ~MeasureOnly() { m.m_draw = 1; }
    CTextManager& m;
};

} // namespace

CFontManager::CFontManager() = default;

CFontManager::~CFontManager()
{
    ReleaseFonts();
}

// The cast gives null when the core holds another CCoreFonts, such as CCoreFontManager, so callers
// must be ready for that.
CFontManager* CFontManager::FromCore()
{
    return dynamic_cast<CFontManager*>(CoreGetNeighbours().fonts);
}

// A library version mismatch returns before ReleaseFonts and leaves earlier fonts usable; later
// failures come after those are gone.
bool CFontManager::Init(uint32_t count, const SCoreFontDesc* fonts, uint32_t charset)
{
    if (!m_manager.CheckVersion(TEXT_LIBRARY_VERSION))
        return false;
    m_manager.m_leftMargin = m_manager.m_rightMargin = m_manager.m_topMargin = m_manager.m_bottomMargin = 0;
    m_manager.m_lineSpacing = 100;
    m_manager.m_extraLineGap = 1;
    m_manager.m_cutLongWords = 1;
    m_manager.m_font.m_paragraphEnd = TEXT_PARAGRAPH_CRLF;
    m_manager.m_transparent = 1;
    m_manager.m_hAlign = TEXT_ALIGN_NATURAL;
    m_manager.m_vAlign = TEXT_VALIGN_TOP;

    ReleaseFonts();
    // Text calls number fonts with a uint8_t, and the count is cut to the same width: 257 becomes
    // 1, and 256 becomes 0, which succeeds with no fonts.
    count &= 0xFF;
    if (count && !fonts)
        return false;
    m_fonts.assign(count, nullptr);
    m_sharpFonts.assign(count, nullptr);
    m_count = count;
    m_charset = charset;
    for (uint32_t i = 0; i < count; ++i) {
        CFontDesc& f = m_manager.m_font;
        f.m_height = fonts[i].height;
        f.m_width = 0;
        f.m_escapement = 0;
        f.m_orientation = 0;
        f.m_weight = fonts[i].weight;
        f.m_italic = fonts[i].italic ? 1 : 0;
        f.m_underline = 0;
        f.m_strikeOut = 0;
        f.m_charSet = charset;
        f.m_outPrecision = 0;
        f.m_clipPrecision = 0;
        f.m_quality = 4;
        f.m_pitchAndFamily = 2;
        f.m_faceName = fonts[i].face ? fonts[i].face : "";
        m_fonts[i] = m_manager.CreateFont();
        if (!m_fonts[i])
            return false;
        f.m_quality = NONANTIALIASED_QUALITY;
        // A missing sharp twin is no failure: Run then falls back to the ordinary font.
        m_sharpFonts[i] = m_manager.CreateFont();
        f.m_quality = 4;
    }
    return true;
}

// Deleting the handles also ends those GetFont gave out. Empty slots left by an Init that stopped
// halfway are skipped, and a second call finds nothing to delete.
void CFontManager::ReleaseFonts()
{
    for (const std::vector<HFONT>* set : { &m_fonts, &m_sharpFonts })
        for (HFONT font : *set)
            if (font)
                DeleteObject(font);
    m_fonts.clear();
    m_sharpFonts.clear();
    m_count = 0;
}

HFONT CFontManager::GetFont(uint32_t index) const
{
    return index < m_count ? m_fonts[index] : nullptr;
}

void CFontManager::SetText(const char* text, int32_t hAlign, int32_t vAlign)
{
    m_manager.m_hAlign = hAlign;
    m_manager.m_vAlign = vAlign;
    m_manager.m_text = text;
    // The terminating zero counts: it ends the last paragraph, so that an
    // empty text still lays out as one empty line.
    m_manager.m_textLength = uint32_t(strlen(text) + 1);
}

bool CFontManager::Run(CDirectDrawSurface* surface, uint8_t font, bool locked, CLineRects* lines, CTextLinks* links)
{
    if (!surface || !surface->m_surface)
        return false;
    // DirectDraw gives no device context for a locked surface, so the caller's lock is dropped
    // here and taken again below, for writing, even when GetDC fails. Pixel pointers from before
    // the call must be read afresh.
    if (locked) {
        surface->m_flags &= ~PB_LOCK_BITS;
        surface->Unlock();
    }
    HDC dc = surface->GetDC();
    if (dc) {
        HFONT sharp = m_sharp > 0 && font < m_sharpFonts.size() ? m_sharpFonts[font] : nullptr;
        if (m_clipBottom >= 0)
            IntersectClipRect(dc, std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                std::numeric_limits<int>::max(), m_clipBottom);
        m_manager.SetupRenderer(dc, sharp ? sharp : m_fonts[font]);
        m_manager.m_font.m_paragraphEnd = TEXT_PARAGRAPH_CRLF;
        m_manager.Layout(dc, lines, links);
        surface->ReleaseDC(dc);
    }
    if (locked) {
        surface->m_flags |= PB_LOCK_WRITE;
        surface->Lock(0);
    }
    return dc != nullptr;
}

bool CFontManager::ComputeTextSize(SFontRect* rect, CDirectDrawSurface* surface, const char* text, uint8_t font,
    int32_t hAlign, int32_t vAlign, bool locked)
{
    if (!rect || !Accepts(text, font))
        return false;
    MeasureOnly measure(m_manager);
    SetText(text, hAlign, vAlign);
    CTextLinks tracker;
    // The whole text is registered as one link, so the tracker collects the rectangles of
    // everything laid out.
    tracker.AddLink(text, uint32_t(strlen(text)), 0);
    int32_t screenWidth, screenHeight;
    ScreenSize(screenWidth, screenHeight);
    m_manager.m_left = rect->x;
    m_manager.m_top = rect->y;
    m_manager.m_right = rect->width == -1 || rect->width > screenWidth ? screenWidth : rect->x + rect->width;
    m_manager.m_bottom = rect->height == -1 || rect->height > screenHeight ? screenHeight : rect->y + rect->height;
    if (!Run(surface, font, locked, nullptr, &tracker)) {
        Log("Erreur ( CFontManager \\ ComputeTextSize ) : Erreur contexte graphique invalide !\n");
        return false;
    }
    // The caller's values are accumulators: left, top, right, bottom.
    int32_t box[4] = { rect->x, rect->y, rect->width, rect->height };
    // A -1 means no edge yet and takes the first piece's; other values are widened by the pieces.
    // Edges are inclusive, hence the + 1 below: with x = 10 and width = -1, a piece from 10 to 109
    // gives 109 - 10 + 1 = 100.
    for (const CTextLinks::Rect* r = tracker.FirstRect(); r; r = tracker.NextRect()) {
        box[0] = box[0] == -1 ? r->left : std::min(box[0], r->left);
        box[1] = box[1] == -1 ? r->top : std::min(box[1], r->top);
        box[2] = box[2] == -1 ? r->right : std::max(box[2], r->right);
        box[3] = box[3] == -1 ? r->bottom : std::max(box[3], r->bottom);
    }
    rect->x = box[0];
    rect->y = box[1];
    rect->width = box[2] - box[0] + 1;
    rect->height = box[3] - box[1] + 1;
    return true;
}

int32_t CFontManager::MeasureTextHeight(int32_t width, CDirectDrawSurface* surface, const char* text, uint8_t font,
    int32_t hAlign, int32_t vAlign, bool locked)
{
    if (!Accepts(text, font))
        return 0;
    MeasureOnly measure(m_manager);
    SetText(text, hAlign, vAlign);
    m_manager.m_left = 0;
    m_manager.m_top = 0;
    m_manager.m_right = width;
    m_manager.m_bottom = kUnlimitedHeight;
    CLineRects lines;
    Run(surface, font, locked, &lines, nullptr);
    CLineRects::Record first {}, last {};
    // With no lines, as when Run got no device context, the first lookup fails and ends the test
    // before Count() - 1 is used.
    if (!lines.GetLineRect(0, &first) || !lines.GetLineRect(lines.Count() - 1, &last))
        return 0;
    return last.bottom - first.top;
}

bool CFontManager::LayoutLinkText(const SFontRect& rect, CDirectDrawSurface* surface, const char* text,
    std::vector<SFontLink>& links, uint8_t font, int32_t hAlign, int32_t vAlign, bool locked)
{
    if (!Accepts(text, font))
        return false;
    MeasureOnly measure(m_manager);
    CTextLinks tracker;
    for (const SFontLink& link : links)
        if (!tracker.AddLink(link.position, link.length, link.value))
            return false;
    SetText(text, hAlign, vAlign);
    m_manager.m_left = rect.x;
    m_manager.m_top = rect.y;
    m_manager.m_right = rect.x + rect.width;
    m_manager.m_bottom = rect.y + rect.height;
    Run(surface, font, locked, nullptr, &tracker);
    links.clear();
    for (const CTextLinks::Rect* r = tracker.FirstRect(); r; r = tracker.NextRect()) {
        SFontLink piece;
        piece.value = uint32_t(r->value);
        // This points into the laid-out text, not at the copy below, so it is good only while that
        // text lives.
        piece.position = r->text;
        // The piece's characters, as bytes up to its end in the text.
        const char* end = TextLinkEnd(r->text, r->count);
        piece.text.assign(r->text, size_t(end - r->text));
        // The stored count stops at 255 to fit its byte, while the copied text keeps the whole
        // piece: 300 characters give a length of 255.
        piece.length = uint8_t(std::min<uint32_t>(r->count, 255));
        piece.left = r->left;
        piece.top = r->top;
        piece.right = r->right;
        piece.bottom = r->bottom;
        links.push_back(std::move(piece));
    }
    return true;
}

bool CFontManager::DrawText(CDirectDrawSurface* surface, const char* text, uint8_t font, uint32_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t hAlign, int32_t vAlign, bool locked)
{
    if (!Accepts(text, font))
        return false;
    SetText(text, hAlign, vAlign);
    m_manager.m_left = x;
    m_manager.m_top = y;
    m_manager.m_right = x + width;
    m_manager.m_bottom = y + height;
    // GDI wants red in the low byte, so red and blue change places and alpha drops out: 0xFFC4544B
    // becomes 0x004B54C4.
    m_manager.m_textColor = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    m_manager.m_draw = 1;
    Run(surface, font, locked, nullptr, nullptr);
    return true;
}

// Nested limits can only tighten: inside 100, a bottom of 150 stays 100 and one of 40 gives 40. A
// negative bottom becomes 0, which lets no row through, because a negative m_clipBottom means no
// limit.
CFontManager::CRowsAbove::CRowsAbove(CFontManager* manager, int32_t bottom)
    : m_manager(manager)
    , m_before(manager ? manager->m_clipBottom : -1)
{
    if (m_manager)
        m_manager->m_clipBottom = m_before >= 0 ? std::min(m_before, std::max(bottom, 0)) : std::max(bottom, 0);
}

// Puts back the limit found at construction, so these objects must end in the reverse order of
// their making.
CFontManager::CRowsAbove::~CRowsAbove()
{
    if (m_manager)
        m_manager->m_clipBottom = m_before;
}

// A counter rather than a flag, so that nested objects keep the sharp fonts in use until the last
// one ends.
CFontManager::CSharpText::CSharpText(CFontManager* manager)
    : m_manager(manager)
{
    if (m_manager)
        ++m_manager->m_sharp;
}

CFontManager::CSharpText::~CSharpText()
{
    if (m_manager)
        --m_manager->m_sharp;
}
