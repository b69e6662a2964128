/*
 * Text with links written as "@index[words]" is parsed into plain display text and link spans,
 * then laid out on an off-screen canvas that may be taller than the item. BuildTextLink does all
 * of this and is run again for new text and after the display was released. Update compares the
 * cursor with the link rectangles, which are in canvas pixels, and sends the script "Goto" with
 * the card of a clicked link. Draw paints the plain text once per build, repaints the links every
 * time, and copies the part of the canvas at the scroll offset to the target.
 */
#include "ui/LinkTextItem.h"

#include "core/Core.h"
#include "log/Log.h"
#include "os/mbcs.h"
#include "ui/FontManager.h"
#include "ui/ItemScreen.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr const char* kDigitsLine
    = "Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur parsing card index de fiche > 16 chiffres !\n";
constexpr const char* kLongLinkLine
    = "Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur texte de lien > 255 caract\xe8res, coup\xe9 !\n";
constexpr const char* kTextItemLine = "Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur createur objet texte !\n";
constexpr const char* kSurfaceLine = "Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur createur surface !\n";
constexpr const char* kAllocationLine
    = "Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur allocation cha\xeene de link !\n";

// A card index has at most 15 digits.
constexpr size_t kMostDigits = 15;
// The layout takes a link's length as one byte, so 255 is the most it can be given.
constexpr uint32_t kLongestLink = 255;
// The shadow's offset in screen fractions.
constexpr float kShadowX = 0.00125f;
// About one pixel on a screen 600 high (1.02), as the other is on one 800 wide.
constexpr float kShadowY = 0.0017f;

// Text is outside any link, Index lies between "@" and "[", Link between "[" and "]".
enum class EParse { Text, Index, Link };

} // namespace

// "See @12[the card]." gives the display text "See the card." and one span with start 4, length 8
// and card 12. The start counts bytes of the display text, the length counts characters. Null text
// is an empty success; after false the outputs hold what was parsed so far and must not be used.
bool ParseLinkText(const char* text, std::string& display, std::vector<SLinkSpan>& links)
{
    display.clear();
    links.clear();
    if (!text)
        return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + strlen(text);
    EParse state = EParse::Text;
    std::string digits;
    SLinkSpan link;
    bool cutLogged = false;
    while (p < end) {
        const size_t size = OsMbCharSize(p, end);
        // A two-byte character counts as 0 here, because its second byte can equal "@", "[" or "]"
        // in some code pages and would be taken for markup.
        const char c = size == 1 ? char(*p) : 0;
        switch (state) {
        case EParse::Text:
            if (c == '@') {
                state = EParse::Index;
                link = SLinkSpan();
                link.start = display.size();
                digits.clear();
            } else if (c != '[' && c != ']') {
                display.append(reinterpret_cast<const char*>(p), size);
            }
            break;
        case EParse::Index:
            if (c >= '0' && c <= '9') {
                digits += c;
                // Stopping at the sixteenth digit also keeps the number within what stoull can
                // hold, so it cannot throw.
                if (digits.size() > kMostDigits) {
                    Log(kDigitsLine);
                    return false;
                }
            } else if (c == '[') {
                // An index that an integer cannot hold is refused like one with too many digits.
                const unsigned long long value = digits.empty() ? 0 : std::stoull(digits);
                if (value > uint64_t(INT32_MAX)) {
                    Log(kDigitsLine);
                    return false;
                }
                // A link without digits gets card 0.
                link.card = int32_t(value);
                link.length = 0;
                state = EParse::Link;
            } else if (c != '@' && c != ']') {
                display.append(reinterpret_cast<const char*>(p), size);
            }
            break;
        case EParse::Link:
            if (c == ']') {
                // Only the clickable length is cut; the display text keeps all the words. The log
                // line appears once per parse.
                if (link.length > kLongestLink) {
                    if (!cutLogged)
                        Log(kLongLinkLine);
                    cutLogged = true;
                    link.length = kLongestLink;
                }
                // A span is stored only at its "]": a link left open at the end of the text shows
                // its words but cannot be clicked.
                links.push_back(link);
                state = EParse::Text;
            } else if (c != '@' && c != '[') {
                display.append(reinterpret_cast<const char*>(p), size);
                ++link.length;
            }
            break;
        }
        p += size;
    }
    return true;
}

CLinkTextItem::CLinkTextItem()
    : CItem(ITEM_KIND_LINK_TEXT)
{
}

CLinkTextItem::~CLinkTextItem()
{
    CLinkTextItem::Destroy();
    // Destroy leaves the inner text item alone, so it is ended here.
    m_textItem.Destroy();
}

bool CLinkTextItem::Create(
    const char* name, const char* text, uint8_t font, float x, float y, float width, float height)
{
    // This also clears the old links, so no selection carries over into the new text, unlike with
    // SetText.
    Destroy();
    if (!CItem::Init(name, x, y, width, height))
        return false;
    m_font = font;
    return BuildTextLink(text);
}

bool CLinkTextItem::SetText(const char* text)
{
    // The old records stay until the rebuild has read which one was selected.
    return BuildTextLink(text);
}

// Links show new colours at the next Draw; the plain text takes its colour when the canvas is next
// painted from scratch.
void CLinkTextItem::SetColors(const uint32_t& text, const uint32_t& link, const uint32_t& hover)
{
    m_textColour = text;
    m_linkColour = link;
    m_hoverColour = hover;
}

void CLinkTextItem::ReleaseSurface()
{
    if (m_surfaceCreated)
        m_surface.Release();
    m_surfaceCreated = false;
}

void CLinkTextItem::Destroy()
{
    ReleaseSurface();
    m_links.clear();
    m_rendered = false;
    CItem::Destroy();
}

void CLinkTextItem::Release()
{
    ReleaseSurface();
    m_textItem.Release();
    CItem::Release();
}

void CLinkTextItem::Refresh()
{
    // The links were kept through Release, so the rebuild can find the selected one and select it
    // again.
    BuildTextLink(m_source.c_str());
    CItem::Refresh();
    m_rendered = true;
}

bool CLinkTextItem::BuildTextLink(const char* text)
{
    // Copied first because Refresh passes the buffer of m_source itself, which the assignment
    // below would otherwise overwrite while reading it.
    const std::string source = text ? text : "";
    m_source = source;
    size_t selected = SIZE_MAX;
    if (m_keepSelection)
        for (size_t i = 0; i < m_links.size() && selected == SIZE_MAX; ++i)
            if (m_links[i].state == LINK_SELECTED)
                selected = i;
    std::string display;
    std::vector<SLinkSpan> spans;
    if (!ParseLinkText(source.c_str(), display, spans)) {
        m_links.clear();
        return false;
    }
    CCore* core = CCore::Existing();
    CFontManager* fonts = CFontManager::FromCore();
    const SItemScreen screen = SItemScreen::Current();
    CDirectDrawSurface* back = core ? core->GetBackBuffer() : nullptr;
    const int32_t width = int32_t(screen.width * m_width);
    int32_t height = fonts ? fonts->MeasureTextHeight(width, back, display.c_str(), m_font, 3, 0, false) : 0;
    // The canvas is at least as tall as the item. Text 900 pixels high in an item of 300 gets a
    // canvas of 900, of which Draw shows 300 rows.
    if (float(height) < screen.height * m_height)
        height = int32_t(screen.height * m_height);
    if (!m_textItem.Create(
            "Txt", display.c_str(), m_font, m_textColour, 0.0f, 0.0f, 3, 0, m_width, float(height) / screen.height)) {
        Log(kTextItemLine);
        m_links.clear();
        return false;
    }
    // The width becomes a whole number of pixels: 0.3337 of 800 is cut to 266, and the item then
    // keeps 0.3325.
    m_width = float(width) / screen.width;
    ReleaseSurface();
    if (core && width > 0 && height > 0)
        m_surface.Initialize(uint32_t(width), uint32_t(height), core->GetScreenFormat(), DDS_SYSTEMMEMORY);
    if (!m_surface.m_surface) {
        Log(kSurfaceLine);
        m_links.clear();
        return false;
    }
    m_surfaceCreated = true;
    m_surfaceWidth = width;
    m_surfaceHeight = height;
    m_textItem.SetTarget(&m_surface);
    // Whatever stays in the key colour is left out by the final blit, so the background shows
    // between the letters.
    Clear(&m_surface, CColor::FromValue(kKeyColour));
    // True means that the canvas is blank and the next Draw has to paint the text.
    m_rendered = true;

    std::vector<SFontLink> pieces;
    for (const SLinkSpan& span : spans) {
        SFontLink piece;
        piece.value = uint32_t(span.card);
        // The pieces point into the display string, which must not change until the layout is
        // done.
        piece.position = display.c_str() + span.start;
        piece.length = uint8_t(span.length);
        pieces.push_back(piece);
    }
    SFontRect area;
    area.width = width;
    area.height = height;
    // Overlapping links cannot come out of the parser; the layout refuses them.
    if (!fonts || !fonts->LayoutLinkText(area, back, display.c_str(), pieces, m_font, 3, 0, false))
        pieces.clear();
    // After a refused layout the list stays empty: the text is still shown, without links, and the
    // build succeeds.
    m_links.clear();
    try {
        m_links.reserve(pieces.size());
        for (const SFontLink& piece : pieces) {
            SLink link;
            link.text = piece.text;
            link.card = int32_t(piece.value);
            link.left = piece.left;
            link.top = piece.top;
            link.right = piece.right;
            link.bottom = piece.bottom;
            m_links.push_back(std::move(link));
        }
    } catch (const std::bad_alloc&) {
        Log(kAllocationLine);
        m_links.clear();
        return false;
    }
    CFontManager::FreeLinkTexts(pieces);
    // The selection is restored by position, not by card. SIZE_MAX, meaning none, fails this test,
    // as does an index past the end of a shorter list.
    if (selected < m_links.size())
        SetRunState(selected, LINK_SELECTED);
    return true;
}

// Neighbouring records with the same card act as one link, so all parts light up together. With
// the cards 7, 7, 9 and index 1, records 0 and 1 are set and 1 is returned. The index must be
// valid.
size_t CLinkTextItem::SetRunState(size_t index, uint32_t state)
{
    const int32_t card = m_links[index].card;
    size_t first = index;
    while (first > 0 && m_links[first - 1].card == card)
        --first;
    size_t last = index;
    while (last + 1 < m_links.size() && m_links[last + 1].card == card)
        ++last;
    for (size_t i = first; i <= last; ++i)
        m_links[i].state = state;
    return last;
}

void CLinkTextItem::Update(uint32_t time)
{
    CItem::Update(time);
    CCore* core = CCore::Existing();
    if (!core || !core->IsCursorVisible() || !m_active || m_links.empty())
        return;
    const SItemScreen screen = SItemScreen::Current();
    const int32_t cx = int32_t(screen.width * (screen.CursorX() - m_x) + 0.5f);
    // Link rectangles are relative to the top of the canvas, so the rows scrolled away are added
    // to the cursor's height.
    const int32_t cy = int32_t(screen.height * (screen.CursorY() - m_y) + 0.5f) + m_scrollOffset;
    bool clicked = false;
    int32_t card = 0;
    for (size_t i = 0; i < m_links.size(); ++i) {
        SLink& link = m_links[i];
        const bool keep = m_keepSelection && link.state == LINK_SELECTED;
        if (cx < link.left || cx > link.right || cy < link.top || cy > link.bottom) {
            if (!keep)
                link.state = LINK_NORMAL;
            continue;
        }
        if (!core->IsFreshLeftPress()) {
            if (!keep)
                link.state = LINK_HOVERED;
        } else {
            // A new selection replaces the old one, which the keep rule would otherwise preserve
            // for good.
            if (m_keepSelection && link.state != LINK_SELECTED)
                for (SLink& other : m_links)
                    other.state = LINK_NORMAL;
            // Without m_keepSelection this lasts only until the next update, which makes the link
            // hovered or normal again.
            link.state = LINK_SELECTED;
            core->ClearLeftButton();
            clicked = true;
            card = link.card;
        }
        // Going on after the run matters: its later parts are not under the cursor and would be
        // set back to normal by this loop.
        i = SetRunState(i, link.state);
    }
    // Sent last and from a copied card, so nothing here touches the links after the script has
    // been told.
    if (clicked)
        NotifyScript("Goto", reinterpret_cast<uintptr_t>(m_notifyTarget), uint32_t(card));
}

void CLinkTextItem::DrawCanvasText(uint32_t colour)
{
    if (m_shadow) {
        const float x = m_textItem.GetX();
        const float y = m_textItem.GetY();
        // The shadow goes first so that the text covers it; the position is then put back for the
        // real draw.
        m_textItem.SetColor(m_shadowColour);
        m_textItem.SetPosition(x + kShadowX, y + kShadowY);
        m_textItem.Draw();
        m_textItem.SetPosition(x, y);
    }
    m_textItem.SetColor(colour);
    m_textItem.Draw();
}

void CLinkTextItem::Draw()
{
    if (!m_visible || !m_surfaceCreated)
        return;
    // Sharp glyphs: an antialiased edge on the keyed surface would keep a tint of the key.
    CFontManager::CSharpText sharp(CFontManager::FromCore());
    // This must come before the links: the text item still holds the whole text from the build,
    // and the loop below replaces it with single links.
    if (m_rendered) {
        m_rendered = false;
        DrawCanvasText(m_textColour);
    }
    const SItemScreen screen = SItemScreen::Current();
    const CColor key = CColor::FromValue(kKeyColour);
    for (const SLink& link : m_links) {
        // The layout's right and bottom lie one past the piece.
        ClearRect(&m_surface, CScreenRect(link.left, link.top, link.right - 1, link.bottom - 1), key);
        // Link words were painted with the plain text too, so their area is cleared and drawn
        // again in the colour of the current state.
        m_textItem.SetText(link.text.c_str());
        m_textItem.SetAlignment(4, 0);
        m_textItem.SetPosition(float(link.left) / screen.width, float(link.top) / screen.height);
        m_textItem.SetSize(
            float(link.right - link.left) / screen.width, float(link.bottom - link.top) / screen.height);
        // A selected link takes the plain text's colour and so no longer stands out as a link.
        DrawCanvasText(link.state == LINK_HOVERED ? m_hoverColour
                : link.state == LINK_SELECTED    ? m_textColour
                                                 : m_linkColour);
    }
    if (!m_target)
        return;
    const int32_t rows = int32_t(screen.height * m_height + 0.5f);
    // Cut to whole pixels in the same way as the canvas width.
    const int32_t columns = int32_t(screen.width * m_width);
    const int32_t left = screen.PixelX(m_x);
    const int32_t top = screen.PixelY(m_y);
    const int32_t right = screen.PixelX(m_x + m_width);
    // With a scroll offset of 40 and 300 rows, canvas rows 40 to 339 are copied.
    const int32_t bottom = screen.PixelY(m_y + m_height);
    // Right and bottom exclusive: the window is as large as the item.
    SoftBlitRectColorKey(*m_target, CScreenRect(left, top, right - 1, bottom - 1), m_surface,
        CScreenRect(0, m_scrollOffset, columns - 1, m_scrollOffset + rows - 1), key);
}
