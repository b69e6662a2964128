/*
 * Keeps a list of text lines, draws the rows that fit from m_topLine on, and turns a click into a
 * selected line. The frame's inner rectangle decides how many rows fit, and that number together
 * with the line count decides the scroll bar's range, so the two are recomputed in that order.
 * When there is a scroll bar, it holds the scroll position: SetTopIndex writes to it, and Update
 * reads it back before looking for a click. Places and sizes are fractions of the screen and
 * become pixels only for drawing and for finding the clicked row.
 */
#include "ui/LstBoxItem.h"

#include "core/Core.h"
#include "ui/FontManager.h"
#include "ui/ItemScreen.h"
#include "ui/SliderItem.h"
#include "ui/SprItem.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Without a core the cursor counts as shown.
bool CursorShown()
{
    CCore* core = CCore::Existing();
    return !core || core->IsCursorVisible();
}

} // namespace

CLstBoxItem::CLstBoxItem() = default;

CLstBoxItem::~CLstBoxItem()
{
    CLstBoxItem::Destroy();
}

// The order matters: the frame is fitted once Init has placed the item, the visible lines come
// from the frame and m_lineHeight, and the scroll range comes from the visible lines.
bool CLstBoxItem::Create(const char* name, float x, float y, float width, float height, uint8_t font,
    float lineHeight, uint32_t selectedColour, uint32_t normalColour, uint32_t inactiveColour, int32_t maximumLines)
{
    if (!CKeyboardReceiverItem::Init(name, x, y, width, height))
        return false;
    m_frame.Fit(*this);
    m_font = font;
    m_lineHeight = lineHeight;
    m_selectedColour = selectedColour;
    m_normalColour = normalColour;
    m_inactiveColour = inactiveColour;
    m_maximumLines = maximumLines;
    UpdateVisibleLines();
    UpdateScrollRange();
    return true;
}

// Filled by position, so the values must follow the order of SLook's fields; the two names at the
// end are left out and keep their defaults.
const CLstBoxItem::SLook CLstBoxItem::kScriptLook = { kScriptLineHeight, 0xFFFFFFFF, 0xFF000000, 0xFF323232, 0.1f,
    0.1f, 0.0375469f, 0.0333890f, 0.0688360f, 0.0333890f, 0.1f, 0.158264f, 0.0275344f, 0.584307f,
    "Spr\\Test_ButtonUp.spr", "Spr\\Test_ButtonDown.spr", "Spr\\Test_Slider.spr" };

// The caller owns the result. If Create fails, the unique_ptr deletes the half-built box. The
// given width and height hold only until FitToBackground replaces them with the background's size.
CLstBoxItem* CLstBoxItem::CreateWithLook(const char* name, const char* spriteFile, uint8_t font, float x, float y,
    float width, float height, const SLook& look)
{
    std::unique_ptr<CLstBoxItem> box(new (std::nothrow) CLstBoxItem);
    if (!box
        || !box->Create(name, x, y, width, height, font, look.lineHeight, look.selectedColour, look.normalColour,
            look.inactiveColour, -1))
        return nullptr;
    if (CSprItem* background = new (std::nothrow) CSprItem) {
        background->Create(look.backgroundName, spriteFile, 1, look.backgroundX, look.backgroundY, 800, 600, true);
        box->SetBackground(background);
        box->FitToBackground();
    }
    box->SetMargins(look.marginLeft, look.marginTop, look.marginRight, look.marginBottom);
    if (CSliderItem* scrollBar = new (std::nothrow) CSliderItem) {
        scrollBar->Create(look.scrollName, look.scrollX, look.scrollY, look.scrollWidth, look.scrollHeight, look.upFile,
            look.downFile, look.thumbFile);
        // This only stores the pointer; the bar gets its range from the next insertion, margin
        // change or resize.
        box->SetScrollBar(scrollBar);
    }
    return box.release();
}

CLstBoxItem* CLstBoxItem::CreateForScript(
    const char* name, const char* spriteFile, uint8_t font, float x, float y, float width, float height)
{
    return CreateWithLook(name, spriteFile, font, x, y, width, height, kScriptLook);
}

// ClearLines still uses the scroll bar, so it has to run before the bar is deleted. The pointer is
// then nulled, because the destructor calls Destroy again after an explicit call.
void CLstBoxItem::Destroy()
{
    ClearLines();
    m_frame.DestroyBackground();
    if (m_scrollBar) {
        m_scrollBar->Destroy();
        delete m_scrollBar;
        m_scrollBar = nullptr;
    }
    CKeyboardReceiverItem::Destroy();
}

void CLstBoxItem::UpdateVisibleLines()
{
    // Without a line height there is one line to show (no division by zero).
    m_visibleLines = m_lineHeight > 0.0f ? int32_t(m_frame.InnerHeight() / m_lineHeight) : 1;
}

// The bar's value is a top line, so its maximum is the last top line that still fills the box: 10
// lines with 4 visible give 0 to 6, and 3 lines give 0 to 0.
void CLstBoxItem::UpdateScrollRange()
{
    if (m_scrollBar)
        m_scrollBar->SetRange(0, m_lineCount > m_visibleLines ? m_lineCount - m_visibleLines : 0);
}

void CLstBoxItem::SetMargins(float left, float top, float right, float bottom)
{
    m_frame.SetMargins(*this, left, top, right, bottom);
    UpdateVisibleLines();
    UpdateScrollRange();
}

void CLstBoxItem::SetPosition(float x, float y)
{
    // The offsets must be taken before CItem::SetPosition changes the item's place; the parts move
    // by the same distance and so keep their layout.
    const float dx = x - m_x;
    const float dy = y - m_y;
    for (CItem* part : { m_frame.background, static_cast<CItem*>(m_scrollBar) })
        if (part)
            part->SetPosition(part->GetX() + dx, part->GetY() + dy);
    CItem::SetPosition(x, y);
    m_frame.Fit(*this);
}

void CLstBoxItem::SetSize(float width, float height)
{
    CItem::SetSize(width, height);
    m_frame.Fit(*this);
    UpdateVisibleLines();
    UpdateScrollRange();
}

void CLstBoxItem::SetBackground(CItem* background)
{
    m_frame.SetBackground(*this, background);
}

void CLstBoxItem::FitToBackground()
{
    if (m_frame.background)
        SetSize(m_frame.background->GetWidth(), m_frame.background->GetHeight());
}

// All additions end here, which keeps m_lineCount equal to m_lines.size(). An index past the end
// appends, and a null text becomes an empty line.
int32_t CLstBoxItem::Insert(size_t index, const char* text)
{
    if (Full())
        return m_lineCount;
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(std::min(index, m_lines.size())), text ? text : "");
    ++m_lineCount;
    UpdateScrollRange();
    return m_lineCount;
}

int32_t CLstBoxItem::AddLine(const char* text)
{
    return Insert(m_lines.size(), text);
}

int32_t CLstBoxItem::InsertLineFront(const char* text)
{
    return Insert(0, text);
}

int32_t CLstBoxItem::InsertLine(int32_t index, const char* text)
{
    return Insert(index < 0 ? 0 : size_t(index), text);
}

// Stops as soon as the list is full, so with room for two lines the texts a, b, c leave b, a.
int32_t CLstBoxItem::AddLines(int32_t count, const char* const* texts)
{
    for (int32_t i = 0; i < count && texts && !Full(); ++i)
        Insert(0, texts[i]);
    return m_lineCount;
}

void CLstBoxItem::ClearLines()
{
    m_lines.clear();
    m_lineCount = 0;
    m_selection = 0;
    if (m_scrollBar)
        m_scrollBar->SetRange(0, 0);
    SetTopIndex(0);
}

// With 10 lines and 4 visible, index 8 becomes 6. With fewer lines than rows the upper limit is
// negative, and the outer max brings it back to 0.
void CLstBoxItem::SetTopIndex(int32_t index)
{
    m_topLine = std::max(0, std::min(index, m_lineCount - m_visibleLines));
    if (m_scrollBar)
        m_scrollBar->SetValue(m_topLine);
}

void CLstBoxItem::SetLstPos(int32_t index)
{
    int32_t selection = std::min(index, m_lineCount - 1);
    m_selection = std::max(selection, 0);
    if (m_selection < m_topLine)
        SetTopIndex(m_selection);
    else if (m_selection > m_topLine + m_visibleLines - 1)
        SetTopIndex(m_selection - m_visibleLines + 1);
}

// The pointer leads into the stored string, so use it before the lines change.
const char* CLstBoxItem::GetLine(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_lines.size())
        return "";
    return m_lines[size_t(index)].c_str();
}

int32_t CLstBoxItem::FindLine(const char* text) const
{
    if (!text)
        return -1;
    const auto found = std::find(m_lines.begin(), m_lines.end(), std::string(text));
    return found == m_lines.end() ? -1 : int32_t(found - m_lines.begin());
}

void CLstBoxItem::Update(uint32_t time)
{
    if (!m_active)
        return;
    CKeyboardReceiverItem::Update(time);
    if (m_frame.background)
        m_frame.background->Update(time);
    if (m_scrollBar) {
        m_scrollBar->Update(time);
        // Read after the bar's own update, so that a click below is matched against this frame's
        // scroll position.
        m_topLine = m_scrollBar->GetValue();
    }
    if (!m_scrollBar || !m_scrollBar->IsDragging())
        OnClick();
}

// The script hears "Clic" before m_selection changes, the line callback afterwards and only if a
// line was hit.
void CLstBoxItem::OnClick()
{
    CCore* core = CCore::Existing();
    if (!core || !CursorShown())
        return;
    const SItemScreen screen = SItemScreen::Current();
    const float cx = screen.CursorX();
    const float cy = screen.CursorY();
    if (!m_frame.Contains(cx, cy) || !core->IsFreshLeftPress())
        return;
    NotifyScript("Clic", reinterpret_cast<uintptr_t>(m_notifyTarget), 0);
    if (!m_hasFocus) {
        SetFocus(true);
        ResetKeyQueue();
    }
    // A click in the empty space below the last line leaves no selection.
    m_selection = -1;
    // Cut to whole pixels exactly as in Draw, so the clicked row is the drawn one. On a screen 600
    // high, 0.0333 gives rows of 19 pixels, and a click 45 pixels down falls in row 2 (38 to 56).
    const int32_t lineHeight = int32_t(screen.height * m_lineHeight);
    const int32_t y = int32_t(screen.height * (cy - m_frame.innerTop));
    for (int32_t k = 0; k < m_visibleLines && m_topLine + k < m_lineCount; ++k) {
        if (k * lineHeight <= y && y < (k + 1) * lineHeight) {
            m_selection = m_topLine + k;
            break;
        }
    }
    if (m_selection >= 0 && m_lineCallback)
        m_lineCallback(this, GetSelectedLine());
}

void CLstBoxItem::Draw()
{
    if (!m_visible)
        return;
    if (m_frame.background)
        m_frame.background->Draw();
    if (m_scrollBar)
        m_scrollBar->Draw();
    CFontManager* fonts = CFontManager::FromCore();
    if (!fonts)
        return;
    const SItemScreen screen = SItemScreen::Current();
    const int32_t x = int32_t(screen.width * m_frame.innerLeft);
    const int32_t width = int32_t(screen.width * m_frame.InnerWidth());
    const int32_t top = int32_t(screen.height * m_frame.innerTop);
    const int32_t lineHeight = int32_t(screen.height * m_lineHeight);
    for (int32_t k = 0; k < m_visibleLines && m_topLine + k < m_lineCount; ++k) {
        const int32_t line = m_topLine + k;
        // An inactive box shows its lines in one colour, the selected line included.
        const uint32_t colour
            = !m_active ? m_inactiveColour : line == m_selection ? m_selectedColour : m_normalColour;
        const int32_t y = top + k * lineHeight;
        const char* text = m_lines[size_t(line)].c_str();
        // The shadow goes first, one pixel to the right, so that the text covers it.
        if (m_shadow)
            fonts->DrawText(m_target, text, m_font, kShadowColour, x + 1, y, width, lineHeight, 4, 0, false);
        fonts->DrawText(m_target, text, m_font, colour, x, y, width, lineHeight, 4, 0, false);
    }
}
