// The cursor table: sixteen slots loaded from sprite files by the scripts, the
// selected slot (15 holds the dragged object), the menu's own cursor, and the
// frame's drawing of the cursor at the mouse, kept inside the screen.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/Scene.h"
#include "log/Log.h"
#include "platform/Input.h"

#include <cstdlib>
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

void CCore::LatchMouseButtons()
{
    m_previousButtons = m_rawButtons;
    m_rawButtons.left = (g_MouseButtons & 1) ? 1 : 0;
    m_rawButtons.right = (g_MouseButtons & 2) ? 1 : 0;
    m_rawButtons.middle = (g_MouseButtons & 4) ? 1 : 0;
    m_buttons = m_rawButtons;
    if (!m_rawButtons.left || m_previousButtons.left)
        return;
    const SPress press { g_CursorX, g_CursorY, ClockNow() * 1000.0, true };
    const SPress guard = m_closedScreenPress;
    m_closedScreenPress = SPress();
    m_lastLeftPress = press;
    if (guard.made && press.time - guard.time <= kDoubleClickMilliseconds
        && std::abs(press.x - guard.x) <= kDoubleClickPixels && std::abs(press.y - guard.y) <= kDoubleClickPixels) {
        m_buttons.left = 0;
        Log("Souris : second clic d'un double clic non transmis (ecran %s ferme)\n", m_closedScreen.c_str());
    }
}

void CCore::GuardClosedScreenClick(const std::string& screen)
{
    m_closedScreenPress = m_lastLeftPress;
    m_closedScreen = screen;
}

void CCore::SetMenuShown(bool shown)
{
    if (m_menuShown && !shown)
        GuardClosedScreenClick("Menu");
    m_menuShown = shown;
}
