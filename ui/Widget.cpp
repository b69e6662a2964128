#include "ui/Widget.h"

#include "core/Core.h"
#include "core/Item.h"
#include "gfx2d/Draw.h"
#include "ui/ButtonItem.h"
#include "ui/ItemScreen.h"
#include "ui/SprItem.h"

#include <algorithm>
#include <strings.h>

namespace {

// Buttons and sprites stand at their centre; every other item at its top left corner.
bool CentredKind(const CItem* item)
{
    return item->GetKind() == ITEM_KIND_BUTTON || item->GetKind() == ITEM_KIND_SPRITE;
}

// The anchor's rule on one axis.
enum EAxisRule { RULE_RELATIVE, RULE_START, RULE_CENTRE, RULE_END };

struct SAnchorRules {
    EAxisRule horizontal, vertical;
};

constexpr SAnchorRules kAnchorRules[WIDGET_ANCHOR_LAST + 1] = {
    { RULE_RELATIVE, RULE_RELATIVE }, // 0
    { RULE_CENTRE, RULE_CENTRE }, // 1
    { RULE_CENTRE, RULE_RELATIVE }, // 2
    { RULE_CENTRE, RULE_END }, // 3
    { RULE_CENTRE, RULE_START }, // 4
    { RULE_RELATIVE, RULE_CENTRE }, // 5
    { RULE_START, RULE_CENTRE }, // 6
    { RULE_END, RULE_CENTRE }, // 7
    { RULE_START, RULE_RELATIVE }, // 8
    { RULE_RELATIVE, RULE_START }, // 9
    { RULE_END, RULE_RELATIVE }, // 10
    { RULE_RELATIVE, RULE_END }, // 11
    { RULE_START, RULE_END }, // 12
    { RULE_END, RULE_END }, // 13
    { RULE_START, RULE_START }, // 14
    { RULE_END, RULE_START }, // 15
    { RULE_CENTRE, RULE_CENTRE }, // 16
};

float PlaceOnAxis(EAxisRule rule, float parent, float parentSize, float place, float size)
{
    switch (rule) {
    case RULE_RELATIVE: return parent + parentSize * place;
    case RULE_START: return parent;
    case RULE_CENTRE: return parent + (1.0f - size) * parentSize * 0.5f;
    case RULE_END: return parent + (1.0f - size) * parentSize;
    }
    return parent;
}

} // namespace

// ---- CWidget ----------------------------------------------------------------------------------

CWidget::CWidget(const char* name, float x, float y, float w, float h, uint32_t anchor, int32_t hintKey,
    bool resizable, bool frame)
    : m_resizable(resizable)
    , m_x(x)
    , m_y(y)
    , m_w(w)
    , m_h(h)
    , m_anchor(anchor)
    , m_name(name ? name : "")
    , m_frame(frame)
{
    SetCaptionKey(hintKey);
}

CWidget::~CWidget()
{
    DeleteItem();
}

void CWidget::SetCaptionKey(int32_t key)
{
    if (key == m_hintKey)
        return;
    m_hintKey = key;
    if (key == -1) {
        m_hintText.clear();
        m_hintFound = false;
        return;
    }
    CCore* core = CCore::Existing();
    if (!core)
        return;
    std::string text, sound;
    // Id 0 is the table's "no text".
    m_hintFound = key != 0 && core->GetStringManager().GetStringAndSound(uint32_t(key), text, sound);
    m_hintText = m_hintFound ? text : std::string();
}

bool CWidget::DeleteItem()
{
    CItem* item = TakeItem();
    if (!item)
        return false;
    if (item->GetOwner() == nullptr)
        delete item;
    return true;
}

void CWidget::SetItem(CItem* item)
{
    if (item != m_item)
        DeleteItem();
    m_lent = false;
    if (item && item->GetOwner() == nullptr)
        item->SetOwner(this);
    m_item = item;
}

CItem* CWidget::LendItem()
{
    SprZone zone {};
    CItem* held = m_item;
    auto* sprite = dynamic_cast<CSprItem*>(held);
    // Where the item was last placed, from the widget's place then.
    const bool drawn = sprite && sprite->UpdateZone(zone);
    CItem* item = TakeItem();
    if (drawn) {
        const SItemScreen screen = SItemScreen::Current();
        m_lentLeft = float(zone.x) / screen.width - m_itemOriginX;
        m_lentTop = float(zone.y) / screen.height - m_itemOriginY;
        m_lentRight = float(zone.x + zone.width) / screen.width - m_itemOriginX;
        m_lentBottom = float(zone.y + zone.height) / screen.height - m_itemOriginY;
        m_lent = true;
    }
    return item;
}

CItem* CWidget::TakeItem()
{
    CItem* item = m_item;
    if (item)
        m_lent = false;
    m_item = nullptr;
    if (item && item->GetOwner() == this)
        item->SetOwner(nullptr);
    return item;
}

bool CWidget::GetItemOffset(float& ox, float& oy)
{
    if (!m_item)
        return false;
    const float iw = m_item->GetWidth(), ih = m_item->GetHeight();
    const bool centred = CentredKind(m_item);
    switch (m_itemAlignment) {
    case WIDGET_ITEM_AT_OFFSET:
        ox = m_itemOffsetX;
        oy = m_itemOffsetY;
        break;
    case WIDGET_ITEM_CENTRED:
        ox = (m_w - iw) * 0.5f;
        oy = (m_h - ih) * 0.5f;
        break;
    case WIDGET_ITEM_BOTTOM:
        ox = centred ? m_w * 0.5f : m_itemOffsetX;
        oy = centred ? m_h - ih * 0.5f : m_h - ih;
        break;
    default:
        ox = centred ? m_w * 0.5f : (m_w - iw) * 0.5f;
        oy = centred ? m_h * 0.5f : (m_h - ih) * 0.5f;
        break;
    }
    ox = std::max(ox, 0.0f);
    oy = std::max(oy, 0.0f);
    return true;
}

bool CWidget::PlaceItem()
{
    float ox = 0.0f, oy = 0.0f;
    if (!GetItemOffset(ox, oy))
        return false;
    m_item->SetPosition(m_x + ox, m_y + oy);
    m_itemOriginX = m_x;
    m_itemOriginY = m_y;
    return true;
}

void CWidget::DrawOutline()
{
    CCore* core = CCore::Existing();
    CDirectDrawSurface* back = core ? core->GetBackBuffer() : nullptr;
    if (!back)
        return;
    const float sw = float(core->GetDisplayWidth()) - 1.0f, sh = float(core->GetDisplayHeight()) - 1.0f;
    const CScreenRect rect(int32_t(sw * m_x - 1.0f), int32_t(sh * m_y - 1.0f), int32_t(sw * (m_x + m_w) + 1.0f),
        int32_t(sh * (m_y + m_h) + 1.0f));
    back->m_flags |= PB_LOCK_WRITE;
    back->Lock(0);
    if (back->m_data)
        DrawRect(*back, rect, CColor::FromValue(m_visible ? WIDGET_FRAME_VISIBLE : WIDGET_FRAME_HIDDEN));
    back->m_flags &= PB_KEEP_ON_UNLOCK;
    back->Unlock();
}

void CWidget::Draw()
{
    if (!m_active)
        return;
    if (m_frame)
        DrawOutline();
    if (PlaceItem())
        m_item->Draw();
}

void CWidget::ReleaseItem()
{
    if (m_item)
        m_item->Release();
}

void CWidget::RefreshItem()
{
    if (m_item)
        m_item->Refresh();
}

void CWidget::SetPosition(float x, float y)
{
    if (x == m_x && y == m_y)
        return;
    m_x = x;
    m_y = y;
    m_changed = true;
}

void CWidget::Move(float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    m_x += dx;
    m_y += dy;
    m_changed = true;
}

bool CWidget::Scale(float sx, float sy)
{
    if (!m_resizable)
        return false;
    if (sx == 1.0f && sy == 1.0f)
        return true;
    m_w *= sx;
    m_h *= sy;
    if (m_item)
        m_item->SetSize(m_w, m_h);
    m_changed = true;
    return true;
}

bool CWidget::SetSize(float w, float h)
{
    if (!m_resizable)
        return false;
    if (w == m_w && h == m_h)
        return true;
    m_w = w;
    m_h = h;
    if (m_item)
        m_item->SetSize(w, h);
    m_changed = true;
    return true;
}

CWidget* CWidget::HitTest(float x, float y)
{
    if (!m_visible || DrawsNothing())
        return nullptr;
    // A button is found where it is drawn, its face and its caption placed as Draw
    // places them, whatever the widget's rectangle: what lights it under the mouse
    // is what the screen hears pressed and released.
    CItem* item = m_item;
    if (auto* button = dynamic_cast<CButtonItem*>(item); button && PlaceItem())
        return button->Covers(x, y) ? this : nullptr;
    // A widget that shows a sprite is that sprite, whatever size it was given: found
    // where its frame is drawn (on its own pixels when it is pixel-exact), as a
    // button's face is. A container keeps its rectangle (its sprite is the ground its
    // children stand on) unless it took its size from the sprite.
    if (auto* sprite = dynamic_cast<CSprItem*>(item); sprite && (m_sizedByItem || !IsPanel()) && PlaceItem())
        return sprite->Shows(x, y) ? this : nullptr;
    // An empty widget whose item is away in a drag, where the item was drawn.
    const SItemScreen screen = SItemScreen::Current();
    if (!item && m_lent)
        return screen.CoversFractions(m_x + m_lentLeft, m_y + m_lentTop, m_x + m_lentRight, m_y + m_lentBottom, x, y)
            ? this
            : nullptr;
    // Any other widget on its pixels, by the rule its items follow.
    return screen.CoversFractions(m_x, m_y, m_x + m_w, m_y + m_h, x, y) ? this : nullptr;
}

// The item is updated where Draw puts it: its own hit test (a button's click, a
// sprite's pointer notifications) then covers what the player sees, whatever the
// widget's size did to the item's. A widget that is not drawn does not update its
// item either: a button nobody sees takes no click.
void CWidget::Update(uint32_t time)
{
    m_lastTime = time;
    if (m_active && PlaceItem())
        m_item->Update(time);
}

bool CWidget::SwitchWithItem(bool& flag, bool on)
{
    if (on == flag)
        return false;
    flag = on;
    if (m_item)
        m_item->SetActive(on);
    return true;
}

bool CWidget::SetVisible(bool visible)
{
    return SwitchWithItem(m_visible, visible);
}

bool CWidget::SetNotify(bool notify)
{
    return SwitchWithItem(m_notify, notify);
}

CWidget* CWidget::FindByName(const char* name)
{
    return strcasecmp(m_name.c_str(), name ? name : "") == 0 ? this : nullptr;
}

bool CWidget::SetLayout(uint32_t layout)
{
    m_layout = layout;
    return true;
}

// ---- CContainerWidget -------------------------------------------------------------------------

CContainerWidget::CContainerWidget(const char* name, float x, float y, float w, float h, uint32_t anchor,
    int32_t hintKey, bool resizable, bool frame)
    : CWidget(name, x, y, w, h, anchor, hintKey, resizable, frame)
{
}

CContainerWidget::~CContainerWidget()
{
    for (CWidget* child : m_children)
        delete child;
    m_children.clear();
}

template <class Work> bool CContainerWidget::ForEachPlaced(Work work)
{
    for (CWidget* child : m_children) {
        const float x = child->GetX(), y = child->GetY(), w = child->GetWidth(), h = child->GetHeight();
        LayoutChild(child);
        child->SetPosition(child->GetPlacedX(), child->GetPlacedY());
        child->Scale(m_w, m_h);
        const bool done = work(child);
        child->SetSize(w, h);
        child->SetPosition(x, y);
        if (done)
            return true;
    }
    return false;
}

bool CContainerWidget::LayoutChild(CWidget* child)
{
    if (!child)
        return false;
    const float cx = child->GetX(), cy = child->GetY();
    const uint32_t anchor = child->GetAnchor();
    if (anchor > WIDGET_ANCHOR_LAST) {
        child->SetPlaced(cx, cy);
        return true;
    }
    const SAnchorRules rules = kAnchorRules[anchor];
    child->SetPlaced(PlaceOnAxis(rules.horizontal, m_x, m_w, cx, child->GetWidth()),
        PlaceOnAxis(rules.vertical, m_y, m_h, cy, child->GetHeight()));
    return true;
}

void CContainerWidget::AddChild(CWidget* child)
{
    if (!child)
        return;
    if (CItem* item = child->GetItem()) {
        float w = child->GetWidth(), h = child->GetHeight();
        bool replaced = false;
        if (w < 0.0f) {
            w = item->GetDrawWidth() / m_w;
            replaced = true;
        }
        if (h < 0.0f) {
            h = item->GetDrawHeight() / m_h;
            replaced = true;
        }
        if (replaced) {
            child->SetSize(w, h);
            child->SetSizedByItem();
        }
    }
    LayoutChild(child);
    m_children.push_back(child);
}

void CContainerWidget::RemoveChild(CWidget* child)
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    if (child && found != m_children.end())
        m_children.erase(found);
}

void CContainerWidget::Draw()
{
    if (!m_active)
        return;
    CWidget::Draw();
    ForEachPlaced([](CWidget* child) { return child->Draw(), false; });
}

void CContainerWidget::Update(uint32_t time)
{
    CWidget::Update(time);
    // Like Draw: nothing of a container that is not drawn, whatever its children's flags.
    if (!m_active)
        return;
    ForEachPlaced([time](CWidget* child) { return child->Update(time), false; });
}

CWidget* CContainerWidget::HitTest(float x, float y)
{
    if (!m_active)
        return nullptr;
    // Children are drawn in list order: a panel's ground drawn over the point (an
    // opaque pixel of it) hides the children before it there, whatever their
    // rectangles; through its transparent pixels they are found. Sprites drawn over
    // another child hide nothing: a screen may list the sprite that acts first and
    // its lit parts after it.
    size_t first = 0, index = 0;
    ForEachPlaced([&](CWidget* child) {
        auto* panel = dynamic_cast<CContainerWidget*>(child);
        if (panel && panel->GroundShows(x, y))
            first = index;
        ++index;
        return false;
    });
    CWidget* hit = nullptr;
    index = 0;
    if (ForEachPlaced([&](CWidget* child) {
            const size_t at = index++;
            return at >= first && (hit = HitChild(child, at, x, y)) != nullptr;
        }))
        return hit;
    return CWidget::HitTest(x, y);
}

CWidget* CContainerWidget::HitChild(CWidget* child, size_t index, float x, float y)
{
    auto* ground = dynamic_cast<CSprItem*>(static_cast<CItem*>(m_item));
    SprZone tab {};
    if (!m_facesOnFrames || !ground || !ground->HasSprite() || index >= size_t(INT32_MAX) || !child->IsVisible()
        || !PlaceItem())
        return child->HitTest(x, y);
    // A tab whose frame lights nothing (the sprite has no such frame, or draws it
    // as the rest), or that shows nothing of its own on the bar (no outline, and
    // an item that draws nothing: a blank title), has no face: found nowhere.
    CItem* shown = child->GetItem();
    if (child->DrawsNothing() || (!child->HasFrame() && shown && shown->DrawsNothing())
        || !ground->ChangedZone(int32_t(index) + 1, 0, tab))
        return nullptr;
    const SItemScreen screen = SItemScreen::Current();
    return screen.Covers(tab.x, tab.y, tab.x + tab.width, tab.y + tab.height, x, y) ? child : nullptr;
}

bool CContainerWidget::GroundShows(float x, float y)
{
    if (!m_active)
        return false;
    auto* ground = dynamic_cast<CSprItem*>(static_cast<CItem*>(m_item));
    if (ground && PlaceItem() && ground->Paints(x, y))
        return true;
    return ForEachPlaced([&](CWidget* child) {
        auto* panel = dynamic_cast<CContainerWidget*>(child);
        return panel && panel->GroundShows(x, y);
    });
}

void CContainerWidget::ReleaseItem()
{
    CWidget::ReleaseItem();
    for (CWidget* child : m_children)
        child->ReleaseItem();
}

void CContainerWidget::RefreshItem()
{
    CWidget::RefreshItem();
    for (CWidget* child : m_children)
        child->RefreshItem();
}

void CContainerWidget::SetActive(bool active)
{
    m_active = active;
    for (CWidget* child : m_children)
        child->SetActive(active);
}

bool CContainerWidget::SetVisible(bool visible)
{
    const bool changed = visible != m_visible;
    m_visible = visible;
    for (CWidget* child : m_children)
        child->SetVisible(visible);
    return changed;
}

void CContainerWidget::Broadcast(uint32_t event, uintptr_t parameter)
{
    for (CWidget* child : m_children)
        child->Broadcast(event, parameter);
}

CWidget* CContainerWidget::FindByName(const char* name)
{
    for (CWidget* child : m_children)
        if (CWidget* found = child->FindByName(name))
            return found;
    return nullptr;
}

bool CContainerWidget::SetLayout(uint32_t layout)
{
    m_layout = layout;
    float widest = 0.0f, tallest = 0.0f, sumW = 0.0f, sumH = 0.0f;
    for (CWidget* child : m_children) {
        widest = std::max(widest, child->GetWidth());
        tallest = std::max(tallest, child->GetHeight());
        sumW += child->GetWidth();
        sumH += child->GetHeight();
    }
    const float gaps = float(m_children.size() + 1);
    switch (layout) {
    case WIDGET_LAYOUT_SAME_HEIGHT:
        for (CWidget* child : m_children)
            child->SetSize(child->GetWidth(), tallest);
        return true;
    case WIDGET_LAYOUT_SAME_WIDTH:
        for (CWidget* child : m_children)
            child->SetSize(widest, child->GetHeight());
        return false;
    case WIDGET_LAYOUT_SAME_SIZE:
        for (CWidget* child : m_children)
            child->SetSize(widest, tallest);
        return true;
    case WIDGET_LAYOUT_COLUMN:
    case WIDGET_LAYOUT_ROW: {
        // Equal gaps before, between and after the children along the axis.
        const bool column = layout == WIDGET_LAYOUT_COLUMN;
        const float rest = 1.0f - (column ? sumH : sumW);
        if (rest <= 0.0f)
            return true;
        const float gap = rest / gaps;
        float next = gap;
        for (CWidget* child : m_children) {
            if (column)
                child->SetPosition(child->GetX(), next);
            else
                child->SetPosition(next, child->GetY());
            next = column ? child->GetY() + child->GetHeight() + gap : child->GetX() + child->GetWidth() + gap;
        }
        return true;
    }
    default: return false;
    }
}
