/*
 * Two sliders that turn mouse input into a value and place a thumb sprite from it. The first has
 * whole-number values, two arrow sprites and a thumb; the second has a float value and only a
 * thumb, and reports its drags to the script. Both poll the mouse in Update and keep m_dragging
 * between frames, so a drag starts, goes on and ends in separate calls.
 */
#include "ui/SliderItem.h"

#include "core/Core.h"
#include "platform/Input.h"
#include "ui/ItemScreen.h"

#include <algorithm>
#include <new>

uint32_t CSliderItem::s_lastUpdate = 0;

namespace {

// A part's frame changes only when its sprite has that frame.
void ShowFrame(CSprItem* part, int32_t frame)
{
    if (part && part->GetFrameCount() > frame)
        part->SetFrame(frame);
}

bool LeftButtonDown()
{
    return (g_MouseButtons & 1) != 0;
}

// Without a core the cursor counts as visible.
bool CursorHidden()
{
    CCore* core = CCore::Existing();
    return core && !core->IsCursorVisible();
}

} // namespace

CSliderItem::CSliderItem()
    : CItem(ITEM_KIND_SLIDER)
{
}

CSliderItem::~CSliderItem()
{
    CSliderItem::Destroy();
}

// The parts are created at 0, 0 and placed afterwards, because the lower arrow and the thumb need
// the heights of loaded sprites. After a failure the parts already made stay until Destroy.
bool CSliderItem::Create(const char* name, float x, float y, float width, float height, const char* upFile,
    const char* downFile, const char* thumbFile)
{
    if (!CItem::Init(name, x, y, width, height))
        return false;
    auto makePart = [&](std::unique_ptr<CSprItem>& part, const char* file) {
        part.reset(new (std::nothrow) CSprItem);
        if (!part || !part->Create(name, file, 1, 0.0f, 0.0f, 800, 600, true))
            return false;
        // The frame shows the part's state, so it must not run as an animation.
        part->SetAnimated(false);
        part->SetFrame(0);
        return true;
    };
    if (!makePart(m_up, upFile))
        return false;
    m_up->SetPosition(x, y);
    if (!makePart(m_down, downFile))
        return false;
    m_down->SetPosition(x, y + height - m_down->GetHeight());
    if (!makePart(m_thumb, thumbFile))
        return false;
    m_thumb->SetPosition(x, y + m_up->GetHeight());
    m_value = 0;
    return true;
}

void CSliderItem::Destroy()
{
    CItem::Destroy();
    for (std::unique_ptr<CSprItem>* part : { &m_up, &m_down, &m_thumb }) {
        if (*part)
            (*part)->Destroy();
        part->reset();
    }
    m_dragging = false;
}

void CSliderItem::Draw()
{
    if (!m_visible)
        return;
    if (m_up)
        m_up->Draw();
    if (m_down)
        m_down->Draw();
    if (m_thumb && !EmptyRange())
        m_thumb->Draw();
}

void CSliderItem::Update(uint32_t time)
{
    if (!m_active)
        return;
    CItem::Update(time);
    // The first slider updated in a frame takes the time gone by.
    m_repeatTimer += time - s_lastUpdate;
    s_lastUpdate = time;
    HandleMouse();
}

void CSliderItem::SetPosition(float x, float y)
{
    // Taken before CItem::SetPosition changes m_x and m_y; the parts keep their distances from the
    // item.
    const float dx = x - m_x;
    const float dy = y - m_y;
    for (CSprItem* part : { m_up.get(), m_down.get(), m_thumb.get() })
        if (part)
            part->SetPosition(part->GetX() + dx, part->GetY() + dy);
    CItem::SetPosition(x, y);
}

// The upper arrow hangs from the top and stays; the lower one follows the new bottom edge, and the
// thumb is placed again because its track has changed length.
void CSliderItem::SetSize(float width, float height)
{
    CItem::SetSize(width, height);
    if (m_down)
        m_down->SetPosition(m_x, m_y + m_height - m_down->GetHeight());
    PlaceThumb();
}

float CSliderItem::GetRatio()
{
    // From the minimum, so that any range maps onto 0 to 1; an empty range is 0.
    if (EmptyRange())
        return 0.0f;
    // The subtraction is done in double because the difference of two int32_t values can overflow.
    // A value of 15 in 10 to 20 gives 0.5.
    return float((double(m_value) - double(m_minimum)) / (double(m_maximum) - double(m_minimum)));
}

// A maximum below the minimum is raised to it, which std::clamp in SetValue relies on.
void CSliderItem::SetRange(int32_t minimum, int32_t maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    if (EmptyRange()) {
        // HandleMouse skips the thumb while the range is empty, so a drag left on would not end
        // and would keep the arrows from responding.
        m_dragging = false;
        ShowFrame(m_thumb.get(), 0);
    }
}

void CSliderItem::SetValue(int32_t value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
    PlaceThumb();
}

void CSliderItem::PlaceThumb()
{
    if (EmptyRange() || !m_up || !m_down || !m_thumb)
        return;
    // The way the thumb's top can travel: with a height of 1.0 and arrows and thumb of 0.1 each it
    // is 0.7, so ratio 0.5 puts the top 0.45 below the item's.
    const float track = m_height - m_up->GetHeight() - m_down->GetHeight() - m_thumb->GetHeight();
    m_thumb->SetPosition(m_x, m_y + m_up->GetHeight() + GetRatio() * track);
}

// The thumb is handled first, and the arrows only when no drag is on. Frame 0 is a part at rest, 1
// under the cursor, 2 pressed.
void CSliderItem::HandleMouse()
{
    const SItemScreen screen = SItemScreen::Current();
    const float cx = screen.CursorX();
    const float cy = screen.CursorY();
    const bool down = LeftButtonDown();
    // While the button is up the timer is kept past the limit, so the next press on an arrow steps
    // at once; only a held button waits for the repeat time.
    if (!down)
        m_repeatTimer = kArrowRepeat + 1;
    if (CursorHidden())
        return;
    if (m_thumb && !EmptyRange()) {
        const bool over = m_thumb->HitTest(cx, cy);
        if (m_dragging && down) {
            // The thumb's top runs over the whole space between the arrows.
            const float upHeight = m_up ? m_up->GetHeight() : 0.0f;
            const float downHeight = m_down ? m_down->GetHeight() : 0.0f;
            const float space = m_height - downHeight - upHeight;
            float t = space > 0.0f ? (cy + m_grabOffset - (upHeight + m_y)) / space : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const double range = double(m_maximum) - double(m_minimum);
            // Adding 0.5 rounds to the nearest step: with 0 to 10 and t at 0.26, 2.6 becomes 3.
            // The int64_t holds ranges wider than int32_t.
            m_value = int32_t(double(m_minimum) + double(int64_t(range * t + 0.5)));
            PlaceThumb();
        } else if (m_dragging) {
            ShowFrame(m_thumb.get(), over ? 1 : 0);
            m_dragging = false;
        } else if (over && down) {
            ShowFrame(m_thumb.get(), 2);
            m_dragging = true;
            // The distance from the cursor to the thumb's top, added back during the drag: a top
            // at 0.30 gripped at 0.32 stores -0.02.
            m_grabOffset = m_thumb->GetY() - cy;
        } else {
            ShowFrame(m_thumb.get(), over ? 1 : 0);
        }
    }
    // During a drag the cursor may cross an arrow with the button held, which must not step the
    // value.
    if (m_dragging)
        return;
    auto arrow = [&](CSprItem* part, int32_t step) {
        if (!part)
            return;
        if (!part->HitTest(cx, cy)) {
            ShowFrame(part, 0);
            return;
        }
        if (!down) {
            ShowFrame(part, 1);
            return;
        }
        ShowFrame(part, 2);
        if (m_repeatTimer > kArrowRepeat) {
            m_repeatTimer = 0;
            if (step < 0 ? m_value > m_minimum : m_value < m_maximum) {
                m_value += step;
                PlaceThumb();
            }
        }
    };
    arrow(m_up.get(), -1);
    arrow(m_down.get(), 1);
}

// ---- the vertical slider ----

CVerticalSliderItem::CVerticalSliderItem()
    : CItem(ITEM_KIND_VERTICAL_SLIDER)
{
}

CVerticalSliderItem::~CVerticalSliderItem()
{
    CItem::Destroy();
}

bool CVerticalSliderItem::Create(const char* name, const char* thumbFile, float x, float y, float width, float height)
{
    if (!CItem::Init(name, x, y, width, height))
        return false;
    if (!m_thumb.Create(name, thumbFile, 0, x, y, 640, 480, true))
        return false;
    // Centres the thumb across the item: x 0.5, width 0.1 and a thumb 0.04 wide give 0.53.
    m_thumb.SetPosition(x + width / 2 - m_thumb.GetWidth() / 2, y);
    return true;
}

void CVerticalSliderItem::Draw()
{
    if (m_visible)
        m_thumb.Draw();
}

// Only the thumb counts as a hit, not the rest of the item's rectangle.
bool CVerticalSliderItem::HitTest(float x, float y)
{
    return m_thumb.HitTest(x, y);
}

void CVerticalSliderItem::SetPosition(float x, float y)
{
    CItem::SetPosition(x, y);
    m_thumb.SetPosition(x, y);
}

// A press on the thumb hides the cursor and starts the drag; the release shows it again. While the
// button is held, each call sends "Scroll", even if the value has not changed.
void CVerticalSliderItem::Update(uint32_t)
{
    const SItemScreen screen = SItemScreen::Current();
    const float cy = screen.CursorY();
    CCore* core = CCore::Existing();
    const bool down = core ? core->GetButtons().left != 0 : LeftButtonDown();
    if (m_dragging && down) {
        // One pixel of cursor movement is one unit of value, measured from the grip point: from
        // 0.25 to 0.5 on a screen 600 high adds 150 to m_grabValue. After overshooting a limit,
        // the cursor must come back the same way before the value moves.
        const float v = (cy - m_grabY) * screen.height + m_grabValue;
        m_value = v < m_minimum ? m_minimum : v > m_maximum ? m_maximum : v;
        NotifyScript("Scroll", reinterpret_cast<uintptr_t>(m_notifyTarget), 0);
    } else if (m_dragging) {
        if (core)
            core->ShowCursor(true);
        m_dragging = false;
    } else if (down && m_thumb.HitTest(screen.CursorX(), cy)) {
        m_grabY = cy;
        m_grabValue = m_value;
        if (core)
            core->ShowCursor(false);
        m_dragging = true;
    }
    PlaceThumb();
}

// With a range of 0 to 200, value 50 and height 0.4, the thumb stands 0.1 below the item's top.
void CVerticalSliderItem::PlaceThumb()
{
    // An empty range keeps the thumb at the top.
    const float range = m_maximum - m_minimum;
    const float ratio = range != 0.0f ? (m_value - m_minimum) / range : 0.0f;
    m_thumb.SetPosition(m_x + m_width / 2 - m_thumb.GetWidth() / 2, m_y + ratio * m_height);
}
