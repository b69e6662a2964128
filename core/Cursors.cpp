// The cursor table: sixteen slots loaded from sprite files by the scripts, the
// selected slot (15 holds the dragged object), the menu's own cursor, and the
// frame's drawing of the cursor at the mouse, kept inside the screen.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/Scene.h"
#include "core/ScreenInput.h"
#include "log/Log.h"
#include "platform/Input.h"

#include <cstring>

namespace {

constexpr uint32_t kObjectCursor = 15;
constexpr uint32_t kDefaultCursor = 8;
// The cursor that plays once and stays on its last frame.
constexpr const char* kOnceCursorFile = "spr\\C_ExitZoom.SPR";
// Creation values of a cursor sprite: flags, x, y, width, height, visible.
constexpr int32_t kCursorSpriteValues[6] = { 66, 0, 0, 640, 480, 1 };

} // namespace

bool CCore::AllocTabCursor()
{
    FreeTabCursor();
    m_cursors.assign(kCursorSlots, SCursorSlot());
    m_cursorCount = kCursorSlots;
    return true;
}

void CCore::FreeTabCursor()
{
    // The sprites belong to the core's item list.
    m_cursors.clear();
    m_cursorCount = 0;
    m_lastDrawnCursor = nullptr;
}

bool CCore::Cursor(int32_t slot, const char* spriteFile)
{
    if (slot < 0 || uint32_t(slot) >= m_cursorCount) {
        Log("Erreur( CCore \\ Cursor ) : Erreur handle curseur invalide !\n");
        return false;
    }
    if (!spriteFile)
        return false;
    CItem* sprite = FindItem(spriteFile);
    CCoreSprites* sprites = CoreGetNeighbours().sprites;
    if (!sprite) {
        if (!sprites)
            return false;
        sprite = sprites->CreateSprite(spriteFile, spriteFile, kCursorSpriteValues);
        if (!sprite)
            return false;
        AddItem(sprite);
    }
    if (sprites && strcmp(spriteFile, kOnceCursorFile) == 0)
        sprites->SetLooping(sprite, false);
    m_cursors[size_t(slot)].sprite = sprite;
    m_cursors[size_t(slot)].file = spriteFile;
    return true;
}

bool CCore::SetCursor(int32_t slot)
{
    if (m_cursor == kObjectCursor && !m_objectCursorReleased)
        return false;
    if (slot < 0 || uint32_t(slot) >= m_cursorCount || uint32_t(slot) == m_cursor)
        return false;
    if (!m_cursors[size_t(slot)].sprite)
        return false;
    m_cursor = uint32_t(slot);
    return true;
}

bool CCore::ChangeCursor(int32_t cursor)
{
    // Refused without a current interface; the notification goes to the main one.
    if (!m_currentInterface || !m_mainInterface)
        return false;
    m_scriptManager.PostActionNotify(
        m_mainInterface->GetScriptHandle(), "dummy", "SetCursor", 0, static_cast<DWORD>(cursor));
    return true;
}

void CCore::SetObjectCursor(CItem* sprite)
{
    if (m_cursorCount > kObjectCursor)
        m_cursors[kObjectCursor].sprite = sprite;
    if (sprite) {
        m_cursor = kObjectCursor;
        m_objectCursorReleased = false;
    } else {
        m_cursor = kDefaultCursor;
    }
}

CItem* CCore::GetCursorSprite(int32_t slot) const
{
    if (slot < 0 || uint32_t(slot) >= m_cursorCount)
        return nullptr;
    return m_cursors[size_t(slot)].sprite;
}

const std::string& CCore::GetCursorFile(int32_t slot) const
{
    static const std::string none;
    if (slot < 0 || uint32_t(slot) >= m_cursorCount)
        return none;
    return m_cursors[size_t(slot)].file;
}

CItem* CCore::GetCurCursor()
{
    return GetCursorSprite(int32_t(m_menuCursorInUse ? m_menuCursor : m_cursor));
}

void CCore::ShowCursor(bool shown)
{
    m_cursorState.SetVisible(shown);
    if (shown)
        m_spritesAndZonesReenable = true;
    if (m_currentInterface)
        m_currentInterface->ShowDragged(shown);
    if (m_mainInterface && m_mainInterface != m_currentInterface)
        m_mainInterface->ShowDragged(shown);
}

int32_t CCore::UpdateCursor()
{
    CCoreSprites* sprites = CoreGetNeighbours().sprites;
    float width = float(m_displayWidth);
    float height = float(m_displayHeight);
    // The panorama's mouse-look follows the centre-view switch while a scene is active.
    if (CScene* scene = GetCurrentScene())
        if (CCorePanorama* panorama = CoreGetNeighbours().panorama)
            panorama->SetMouseLook(m_centerMouseCopy && m_centerMouse && scene->IsActivated());
    CItem* sprite = GetCurCursor();
    if (sprites && sprite) {
        if (m_menuCursorInUse && sprites->GetFrameCount(sprite) > 0)
            sprites->SetFrame(sprite, 0);
        float fx = float(g_CursorX) / width;
        float fy = float(g_CursorY) / height;
        if (!m_menuCursorInUse && sprite != m_lastDrawnCursor && sprites->GetFrame(sprite) != 0) {
            sprites->SetFrame(sprite, 0);
            sprites->SetAnimated(sprite, true);
        }
        sprites->MoveTo(sprite, fx, fy);
        SCoreSpriteRect rect = sprites->GetDrawnRect(sprite);
        if (rect.left / width < 0.0f)
            fx -= rect.left / width;
        else if ((rect.left + rect.width) / width > 1.0f)
            fx -= (rect.left + rect.width) / width - 1.0f;
        if (rect.top / height < 0.0f)
            fy -= rect.top / height;
        else if ((rect.top + rect.height) / height > 1.0f)
            fy -= (rect.top + rect.height) / height - 1.0f;
        sprites->MoveTo(sprite, fx, fy);
        if (IsCursorVisible() && !(m_menuCursorInUse && m_spritesAndZonesReenable)) {
            sprites->Update(sprite, m_gameTime);
            sprites->Draw(sprite);
        }
    }
    m_cursorChosen = false;
    m_lastDrawnCursor = GetCursorSprite(int32_t(m_cursor));
    return 0;
}

SScreenInput& ScreenInput()
{
    static SScreenInput input;
    return input;
}

void ResetScreenInput()
{
    ScreenInput() = SScreenInput();
}

void HoldButtonsOver(const CCore::SMouseLatch& raw)
{
    SScreenInput& input = ScreenInput();
    input.heldOver.left |= raw.left;
    input.heldOver.right |= raw.right;
    input.heldOver.middle |= raw.middle;
    input.seen.left &= !input.heldOver.left;
    input.seen.right &= !input.heldOver.right;
    input.seen.middle &= !input.heldOver.middle;
}

void CCore::LatchMouseButtons()
{
    SScreenInput& input = ScreenInput();
    SMouseLatch raw;
    raw.left = (g_MouseButtons & 1) ? 1 : 0;
    raw.right = (g_MouseButtons & 2) ? 1 : 0;
    raw.middle = (g_MouseButtons & 4) ? 1 : 0;
    // A button let go is no longer held over.
    input.heldOver.left &= raw.left;
    input.heldOver.right &= raw.right;
    input.heldOver.middle &= raw.middle;
    const double now = ClockNow() * 1000.0;
    if (raw.left && !m_rawButtons.left) {
        // A press that goes on the gesture that closed a screen: that screen's.
        if (input.left.Press(now, g_CursorX, g_CursorY, input.book)) {
            input.heldOver.left = 1;
            Log("Souris : clic %u d'un geste non transmis (ecran %s ferme)\n", input.left.GetPresses(),
                input.closedScreen.c_str());
        }
    } else if (!raw.left && m_rawButtons.left) {
        input.left.Release(now);
    }
    m_rawButtons = raw;
    // The previous buttons are what the screens saw: a press consumed by clearing
    // the current latch stays down for the next frame.
    m_previousButtons = input.seen;
    input.seen.left = raw.left & !input.heldOver.left;
    input.seen.right = raw.right & !input.heldOver.right;
    input.seen.middle = raw.middle & !input.heldOver.middle;
    m_buttons = input.seen;
}

// A screen closed (a module ended, the menu hidden): the buttons down are held
// over, and the rest of the gesture pressed last (a double or triple click, a long
// press and a quick click) is forgotten by the latch, said in the log, so that it
// does not act on what lies beneath.
void CCore::GuardClosedScreenClick(const std::string& screen)
{
    SScreenInput& input = ScreenInput();
    input.book.ScreenClosed();
    input.closedScreen = screen;
    HoldButtonsOver(m_rawButtons);
    ClearMouseButtons();
}

// Showing the menu opens a screen, hiding it closes one.
void CCore::SetMenuShown(bool shown)
{
    if (m_menuShown && !shown) {
        GuardClosedScreenClick("Menu");
    } else if (!m_menuShown && shown) {
        HoldButtonsOver(m_rawButtons);
        ClearMouseButtons();
        if (m_mainInterface)
            m_mainInterface->GivePointerToScreen();
    }
    m_menuShown = shown;
}
