// The in-game interface from frame to frame: the tool bar that slides up from
// the bottom edge and away again, the frame's update in its fixed order of
// steps, the mouse events routed to the inventory, the spells, the magnifying
// glass and the tool bar, the two gauges, the help button's rule, the blinking
// documentation-base button and the view turned toward a scene's sprite.
#include "core/Core.h"
#include "core/Decor.h"
#include "core/Item.h"
#include "core/Scene.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/MainInterface.h"
#include "game/interface/TextWidget.h"
#include "game/screens/MenuInterface.h"
#include "game/shell/GameCore.h"
#include "log/Log.h"
#include "math3d/Frame.h"
#include "platform/Input.h"
#include "ui/ButtonItem.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"
#include "warp/SpwItem.h"
#include "warp/WarpItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

constexpr const char* kTakeCursor = "spr\\c_take.spr";
constexpr int32_t kOpaque = 31;
// A slide: 900 ms in all, the movement in the first 500, the objects fading in over the last 200.
constexpr int32_t kSlideTime = 900;
// StepToolBar's factor 0.002 is one over this time, so the two must change together.
constexpr int32_t kMoveTime = 500;
// The 0.155 in SetCarriedItemsTransparency is 31 / 200, the opaque level spread over this time; a
// new value needs a new factor there.
constexpr int32_t kFadeTime = 200;
// The part of the screen, from the top, above the tool bar's strip.
constexpr float kStripTop = 0.734f;
// How far above the bottom edge the cursor is pulled when the tool bar goes away.
constexpr int32_t kCursorMargin = 135;
// A right press held longer than this opens the tool bar at its release.
constexpr int32_t kHoldTime = 100;
constexpr uint32_t kBlinkTime = 6200;
constexpr double kBlinkPeriod = 300.0;
constexpr float kLookAtFieldOfView = float(3.14159265358979323846 * 76.0 / 180.0);

bool NumberGlobal(CScriptManager* scripts, const char* name, float* out)
{
    DWORD type = 0;
    ScriptValue value {};
    if (!scripts || !scripts->GetValueWithName(name, &type, &value) || type != SCRIPT_VALUE_NUMBER)
        return false;
    *out = value.number;
    return true;
}

// `needed` is a frame index, which the sprite's count must exceed: Enter asks for 1 and so skips a
// sprite with a single frame, while Leave's 0 needs just one.
void ShowFrame(CItem* item, int32_t frame, int32_t needed)
{
    if (CSprItem* sprite = LoadedSprite(item); sprite && sprite->GetFrameCount() > needed)
        sprite->SetFrame(frame);
}

} // namespace

// ---- the tool bar -------------------------------------------------------------------------------------

void CMainInterface::SetCarriedItemsTransparency(int32_t value)
{
    // -1 and -2 are markers for invisible and opaque; other values are the milliseconds left of
    // the fade. With 100 left, 0.155 * 100 = 15.5 is cut to 15, which gives level 16 of 31.
    const int32_t level = value == -1 ? 0 : value == -2 ? kOpaque : kOpaque - int32_t(std::trunc(0.155 * value));
    const size_t carried = Items().size();
    for (size_t i = 0; i < carried && i < m_tree.slots.size(); ++i)
        if (CSprItem* sprite = m_tree.slots[i] ? LoadedSprite(m_tree.slots[i]->GetItem()) : nullptr)
            sprite->SetTransparency(level);
    for (CSpellWidget* spell : m_tree.spells)
        if (CSprItem* sprite = spell ? LoadedSprite(spell->GetItem()) : nullptr)
            sprite->SetTransparency(level);
}

bool CMainInterface::PutBackDragged()
{
    CItem* dragged = GetDraggedItem();
    if (!dragged)
        return false;
    // Level 0 is the one the carried objects have while the tool bar is away, so the returned
    // object fades in with them at the next slide.
    if (CSprItem* sprite = LoadedSprite(dragged))
        sprite->SetTransparency(0);
    UndoDrag();
    if (m_tree.infoZone)
        m_tree.infoZone->Clear();
    return true;
}

// Starts a slide and sets up what must hold during it; StepToolBar moves the bar on later frames
// and the Finish methods settle the end. Asking for the state already aimed at does nothing, so a
// running slide isn't restarted.
void CMainInterface::AnimateToolBar(bool show)
{
    if (m_toolBarShown == show)
        return;
    if (m_repliesShown && m_tree.replies)
        m_tree.replies->SetActive(!show);
    // From here the flag tells where the slide is heading, not where the bar is;
    // m_animationFinished tells whether it has arrived.
    m_toolBarShown = show;
    CCore* core = CCore::Existing();
    if (show) {
        SuspendScene();
        // The wings and the frieze play their opening again.
        if (CSprItem* wings = LoadedSprite(m_tree.toolBarSprite); wings && wings->GetFrameCount() > 0)
            wings->RestartAnim();
        CWidget* frieze = m_tree.toolBar ? m_tree.toolBar->FindByName("SerpentsBas") : nullptr;
        if (CSprItem* sprite = frieze ? LoadedSprite(frieze->GetItem()) : nullptr; sprite && sprite->GetFrameCount() > 0)
            sprite->RestartAnim();
        if (m_tree.toolBar)
            m_tree.toolBar->SetActive(true);
        PutBackDragged();
        if (core)
            core->SetObjectCursor(core->FindItem(kMenuCursor));
    } else {
        m_hovered = m_root;
        if (core)
            core->ShowCursor(false);
        if (IsMagnifyingGlassSprite(GetDraggedItem()))
            UndoDrag();
        SetTransferSpellStatus(0);
        SetMagnifyingGlassMode(false);
        // On a display 600 high the limit is 465: a cursor at 560 is moved up to it, one at 300
        // stays.
        if (core && g_CursorY > int32_t(core->GetDisplayHeight()) - kCursorMargin)
            g_CursorY = int32_t(core->GetDisplayHeight()) - kCursorMargin;
    }
    if (m_tree.toolBar)
        m_tree.toolBar->SetAnchor(WIDGET_ANCHOR_RELATIVE);
    if (m_centerView && core)
        core->SetCenterView(!m_toolBarShown);
    // Zero makes Update take the current time as the last frame's, so the slide's first step has
    // dt 0 and time spent before it doesn't count.
    m_lastFrameTime = 0;
    m_animationFinished = false;
    m_animationLeft = kSlideTime;
}

// The same two end states without a slide. The flags are set first as if a slide had just ended,
// so StepToolBar has nothing left to do.
void CMainInterface::ShowToolBar(bool show)
{
    m_toolBarShown = show;
    m_animationLeft = 0;
    m_animationFinished = true;
    if (!show) {
        FinishToolBarHide(true);
        return;
    }
    if (CWidget* bar = m_tree.toolBar) {
        bar->SetActive(true);
        bar->SetAnchor(11);
        bar->SetPosition(0.0f, 1.0f - bar->GetHeight());
        bar->SetVisible(true);
    }
    RefreshInventoryRows();
    SetCarriedItemsTransparency(-2);
    SuspendScene();
}

bool CMainInterface::IsLinePlaying() const
{
    // An open choice does not count as a line playing, since the player needs the cursor to
    // answer.
    return m_dialogPlaying && !m_multipleChoiceOpen;
}

void CMainInterface::FinishToolBarShow()
{
    m_animationFinished = true;
    if (CCore* core = CCore::Existing(); core && !IsLinePlaying())
        core->ShowCursor(true);
    RefreshInventoryRows();
    m_animationLeft = 0;
    SetCarriedItemsTransparency(-2);
}

void CMainInterface::FinishToolBarHide(bool whole)
{
    CCore* core = CCore::Existing();
    // A line or a comment still playing keeps the cursor hidden and the scene still.
    const bool talking = IsLinePlaying();
    if (whole) {
        if (m_tree.toolBar)
            m_tree.toolBar->SetActive(false);
        m_animationLeft = 0;
        SetCarriedItemsTransparency(-1);
        m_animationFinished = true;
        if (core && !talking)
            core->ShowCursor(true);
        RefreshInventoryRows();
    }
    if (CWidget* bar = m_tree.toolBar) {
        bar->SetAnchor(WIDGET_ANCHOR_RELATIVE);
        bar->SetPosition(0.0f, 1.0f);
        bar->SetVisible(false);
    }
    // An open help page still needs the scene suspended and its cursor, so both stay as they are.
    if (!(m_tree.help && m_tree.help->IsActive())) {
        if (!talking)
            RestoreScene();
        if (core)
            core->ReleaseCursor();
    }
}

void CMainInterface::StepToolBar(int32_t time)
{
    CWidget* bar = m_tree.toolBar;
    const float h = bar ? bar->GetHeight() : 0.0f;
    const int32_t dt = time - m_lastFrameTime;
    if (m_animationLeft > 0) {
        const int32_t t = kSlideTime - m_animationLeft;
        if (t <= kMoveTime) {
            // t is the time since the start. For a bar of height 0.2, t = 250 puts its top at 1 -
            // 0.002 * 250 * 0.2 = 0.9, half way, in either direction; going away, the count runs
            // from 500 down to 0.
            const int32_t moved = m_toolBarShown ? t : kMoveTime - t;
            if (bar) {
                bar->SetPosition(0.0f, 1.0f - 0.002f * float(moved) * h);
                bar->SetVisible(m_toolBarShown);
            }
            m_animationLeft -= dt;
        } else if (m_toolBarShown) {
            if (bar)
                bar->SetAnchor(11);
            // The time left is above 0 here, so it can't be mistaken for the markers -1 and -2.
            if (m_animationLeft <= kFadeTime)
                SetCarriedItemsTransparency(m_animationLeft);
            m_animationLeft -= dt;
        } else {
            FinishToolBarHide(true);
        }
    }
    // A rising bar ends here. A falling one normally ends in the branch above, once t passes 500,
    // and gets here only if one long frame used up all the time left.
    if (m_animationLeft <= 0 && !m_animationFinished) {
        FinishToolBarShow();
        if (!m_toolBarShown)
            FinishToolBarHide(false);
    }
}

// ---- the frame ------------------------------------------------------------------------------------------

void CMainInterface::Update(uint32_t time)
{
    m_lastUpdate = time;
    WithTalkHeld([&] { CInterface::Update(time); });
    StepHeldPointer();
    CCore* core = CCore::Existing();
    // The player's moves while a line hides the cursor are kept: the position the
    // line's end gives back follows them.
    if (m_dialogPlaying && core && !core->IsCursorVisible() && (g_MouseDeltaX != 0 || g_MouseDeltaY != 0)) {
        m_savedCursorX = g_CursorX;
        m_savedCursorY = g_CursorY;
    }
    // Clicks over the tool bar's strip do not reach the scene.
    if (core && (m_toolBarShown || !m_animationFinished) && core->GetDisplayHeight()
        && float(g_CursorY) / float(core->GetDisplayHeight()) >= kStripTop)
        core->ClearLeftButton();
    StepSkip(core);
    if (m_lastFrameTime == 0)
        m_lastFrameTime = int32_t(time);
    StepToolBar(int32_t(time));
    StepDeferredLine();
    StepLostLine();
    StepInventoryScroll();
    m_lastFrameTime = int32_t(time);
    if (m_magnifyingGlass && core)
        core->SetObjectCursor(m_glassCursor);
    StepHelpButton();
    StepBaseDocBlink();
    if (m_scriptManager && m_scriptHandle != SCRIPT_NO_HANDLE)
        m_scriptManager->ScriptUpdate(m_scriptHandle, time);
}

// True in chapter 7 with the quest below 5, help closed, and a scene named Warp_8 to Warp_21 in
// any letter case. A global that is missing or isn't a number counts as not due.
bool CMainInterface::IsHelpButtonDue() const
{
    CCore* core = CCore::Existing();
    float chapter = 0.0f, quest = 0.0f;
    if (!core || !NumberGlobal(m_scriptManager, "nChapitre", &chapter) || chapter != 7.0f
        || !NumberGlobal(m_scriptManager, "nQuete", &quest) || !(quest < 5.0f))
        return false;
    if (m_tree.help && m_tree.help->IsActive())
        return false;
    CScene* scene = core->GetCurrentScene();
    if (!scene || strncasecmp(scene->GetName().c_str(), "Warp_", 5) != 0)
        return false;
    int n = 0;
    // sscanf reads the leading digits and ignores what follows: Warp_12b counts as 12, while
    // Warp_Hall gives no number and fails.
    return sscanf(scene->GetName().c_str() + 5, "%d", &n) == 1 && n >= 8 && n <= 21;
}

void CMainInterface::StepHelpButton()
{
    CWidget* button = m_tree.helpButton;
    if (!button)
        return;
    const bool due = IsHelpButtonDue();
    button->SetActive(due);
    button->SetVisible(due);
}

void CMainInterface::StepBaseDocBlink()
{
    if (!m_baseDocBlinking)
        return;
    CSprItem* face = m_tree.baseDocButton ? LoadedSprite(m_tree.baseDocButton->GetFace()) : nullptr;
    // Unsigned subtraction, so the distance stays right when the clock wraps past 32 bits.
    const uint32_t d = m_lastUpdate - m_baseDocBlinkStart;
    int32_t level = kOpaque;
    // The cosine swings the level between opaque and invisible: 31 at d = 0, 16 at d = 300, where
    // cos 1 is 0.54. Its absolute value repeats about every 942 ms. At 6200 ms the blink ends on
    // opaque.
    if (d < kBlinkTime)
        level = int32_t(std::trunc(kOpaque * std::fabs(std::cos(double(d) / kBlinkPeriod))));
    else
        m_baseDocBlinking = false;
    if (face)
        face->SetTransparency(level);
}

void CMainInterface::DisplayBaseDocIcon2()
{
    // AnimateToolBar does nothing if the bar is already shown, so the drag is undone here in
    // either case.
    UndoDrag();
    AnimateToolBar(true);
    m_baseDocBlinking = true;
    m_baseDocBlinkStart = m_lastUpdate;
}

// ---- the gauges -------------------------------------------------------------------------------------------

void CMainInterface::DisplayGauge(bool enemy, const char* argument)
{
    // Only a text that begins with '1' turns the gauge on; null, empty or other text turns it off.
    if (CWidget* gauge = enemy ? m_tree.enemyGauge : m_tree.playerGauge)
        gauge->SetActive(argument && argument[0] == '1');
}

void CMainInterface::SetGaugeLevel(bool enemy, const char* argument)
{
    // The stored level is 100 minus the argument, so 30 gives 70. The subtraction is done in 64
    // bits because 100 minus a large negative number would not fit in 32, and the clamp brings it
    // back into range.
    const int64_t value = 100 - int64_t(MenuNumber(argument ? argument : ""));
    (enemy ? m_enemyGauge : m_playerGauge) = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// ---- the view ---------------------------------------------------------------------------------------------

void CMainInterface::LookAt(const char* name, bool smooth)
{
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    CItem* item = scene && name ? scene->FindItem(name) : nullptr;
    // The cast gives null for a null item too, so one test covers a missing core, scene, name or
    // item as well as an item of another type; past it core and scene are known to exist.
    auto* sprite = dynamic_cast<CSpwItem*>(item);
    if (!sprite)
        return;
    CDecor* decor = core->GetCurDecorPtr();
    const CDecor::FrameResult view = decor ? decor->GetCurWarpFrame() : CDecor::FrameResult();
    if (!view.found) {
        Log("Erreur ( CMainInterface \\ LookAt ) : pas de point de vue pour %s !\n", name);
        return;
    }
    C3DFrame frame;
    sprite->GetFrame(frame);
    // The view looks from the current viewpoint toward the sprite's position, so two equal points
    // would leave no direction to turn to.
    const C3DVector direction = frame.GetPosition(nullptr) - view.position;
    if (direction.SquaredLength() == 0.0f) {
        Log("Erreur ( CMainInterface \\ LookAt ) : %s est au point de vue !\n", name);
        return;
    }
    m_view.orientation = CQuaternion(direction, C3DVector(0.0f, -1.0f, 0.0f));
    m_view.position = view.position;
    m_view.fieldOfView = kLookAtFieldOfView;
    if (auto* panorama = dynamic_cast<CWarpItem*>(scene->GetPanorama()))
        panorama->SetView(m_view, smooth);
}

// ---- the mouse ------------------------------------------------------------------------------------------

void CMainInterface::RightPress()
{
    // Presses during a slide are dropped, so a right press can't reverse the bar half way.
    if (!m_animationFinished || !m_cursorShown)
        return;
    if (m_toolBarShown) {
        AnimateToolBar(false);
        return;
    }
    // The object goes back; held long enough, the release opens the tool bar.
    if (PutBackDragged()) {
        m_rightPressPending = true;
        return;
    }
    AnimateToolBar(true);
}

// Returns true whenever the widget is a scroll button, even if a dialogue or a scroll under way
// keeps it from scrolling, so LeftPress treats the press as used. Up scrolls by -1, down by 1.
bool CMainInterface::ScrollButton(CWidget* widget)
{
    if (!widget || (widget != m_tree.scrollUp && widget != m_tree.scrollDown))
        return false;
    if (!m_dialogPlaying && !m_scroll.running)
        ScrollInventory(widget == m_tree.scrollUp ? -1 : 1);
    return true;
}

void CMainInterface::LeftPress(CWidget* widget)
{
    if (IsMagnifyingGlass(widget)) {
        PickUpMagnifyingGlass();
        m_glassHeldDown = true;
    } else if (ScrollButton(widget)) {
    } else if (IsInventorySlot(widget)) {
        TakeFromSlot(widget);
    } else if (IsSpellSlot(widget)) {
        PickUpSpell(widget);
    }
}

void CMainInterface::Enter(CWidget* widget)
{
    CCore* core = CCore::Existing();
    if (m_toolBarShown && core)
        core->SetObjectCursor(core->FindItem(kMenuCursor));
    // The help button works with the bar away too, so it suspends the scene itself while hovered;
    // Leave undoes this.
    if (widget == m_tree.helpButton && widget->IsVisible()) {
        if (core)
            core->SetObjectCursor(core->FindItem(kMenuCursor));
        SuspendScene();
        return;
    }
    if (!widget->GetItem())
        return;
    if (IsMagnifyingGlass(widget) || IsInventorySlot(widget)) {
        if (core)
            core->SetObjectCursor(core->FindItem(kTakeCursor));
        ShowFrame(widget->GetItem(), 1, 1);
    } else if (IsSpellSlot(widget)) {
        EnterSpell(widget);
    }
}

void CMainInterface::Leave(CWidget* widget)
{
    if (widget == m_tree.helpButton && widget->IsVisible()) {
        // With the bar shown the scene stays suspended; FinishToolBarHide deals with it later.
        if (!m_toolBarShown) {
            if (CCore* core = CCore::Existing())
                core->ReleaseCursor();
            RestoreScene();
        }
        return;
    }
    if (!widget->GetItem())
        return;
    if (IsMagnifyingGlass(widget) || IsInventorySlot(widget))
        ShowFrame(widget->GetItem(), 0, 0);
    else if (IsSpellSlot(widget))
        LeaveSpell(widget);
}

void CMainInterface::Drop(CWidget* widget, CItem* dropped)
{
    CCore* core = CCore::Existing();
    // Clears the left press so that the drop is not also taken as a click on the scene.
    if (widget != m_root && widget->GetItem() && core)
        core->ClearLeftButton();
    if (widget == m_tree.scrollUp || widget == m_tree.scrollDown) {
        if (IsMagnifyingGlassSprite(dropped))
            ScrollButton(widget);
    } else if (IsMagnifyingGlass(widget)) {
        if (IsMagnifyingGlassSprite(dropped))
            PutBackMagnifyingGlass();
    } else if (IsInventorySlot(widget)) {
        DropOnInventorySlot(widget, dropped);
    } else if (widget == m_tree.inventory) {
        // Where no object is drawn: as on an empty slot.
        DropInInventory(nullptr, dropped);
    } else if (IsSpellSlot(widget)) {
        DropOnSpell(widget, dropped);
    }
}

// The meaning of `parameter` depends on the event: for a press or release it is the button, 1 left
// and 2 right, for a drop the item's pointer. Events that pass the first test also go on to the
// base class, except presses on the root.
void CMainInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    // During a dialogue nothing reaches the interface, not even the base.
    if (!m_rootReacts || !widget)
        return;
    switch (event) {
    case INTERFACE_EVENT_ENTER:
        Enter(widget);
        break;
    case INTERFACE_EVENT_LEAVE:
        Leave(widget);
        break;
    case INTERFACE_EVENT_RELEASE:
        // The glass dragged with the button held and let go over a slot drops there, as
        // a press there would drop it.
        if (parameter == 1 && m_glassHeldDown) {
            m_glassHeldDown = false;
            CItem* dragged = GetDraggedItem();
            if (IsInventorySlot(widget) && IsMagnifyingGlassSprite(dragged))
                Drop(widget, dragged);
        }
        // Follows a right press that put an object back. Held 80 ms, it only puts the object back;
        // held 150 ms, the bar opens as well. The mark is cleared either way.
        if (parameter == 2 && !m_toolBarShown && m_animationFinished && m_rightPressPending) {
            const CGameCore* game = GetGameCore();
            if (game && game->GetRightHoldTime() > kHoldTime)
                AnimateToolBar(true);
            m_rightPressPending = false;
        }
        break;
    case INTERFACE_EVENT_PRESS:
        if (widget == m_root) {
            // A press on the scene: the base never hears it.
            if (parameter == 2)
                RightPress();
            else if (parameter == 1 && !m_animationFinished)
                if (CCore* core = CCore::Existing())
                    core->ClearLeftButton();
            return;
        }
        if (parameter == 2)
            RightPress();
        else if (parameter == 1)
            LeftPress(widget);
        break;
    case INTERFACE_EVENT_DROP:
        // Cleared first, so that a release that follows can't drop the glass a second time.
        m_glassHeldDown = false;
        Drop(widget, reinterpret_cast<CItem*>(parameter));
        break;
    default:
        break;
    }
    CInterface::OnItemEvent(widget, event, parameter);
}
