#include "game/shell/GameCore.h"

#include "core/Interface.h"
#include "core/Item.h"
#include "core/Neighbours.h"
#include "game/interface/MainInterface.h"
#include "game/shell/JournalState.h"
#include "game/shell/ModuleFactory.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "script/ScriptGlobals.h"
#include "ui/KeyQueue.h"

#include <strings.h>

namespace {

// The key id of the space bar.
constexpr uint32_t kSpaceKey = 57;
// The cursor over a way on: the only one whose animation loops.
constexpr uint32_t kLoopingCursor = 9;
// The cursors the loop flags concern (the last one shows the object in hand).
constexpr uint32_t kLoopCursors = 15;
// The window's title, a text of the string table.
constexpr uint32_t kTitleText = 1324;

} // namespace

CGameCore::CGameCore() = default;

CGameCore::~CGameCore()
{
    CGameCore::Destroy();
}

CGameCore* GetGameCore()
{
    return dynamic_cast<CGameCore*>(CCore::Existing());
}

CMainInterface* CGameCore::GetGameInterface()
{
    return dynamic_cast<CMainInterface*>(GetMainInterface());
}

// ---- the frame ----

void CGameCore::OnFrameBegin()
{
    CCore::OnFrameBegin();
    if (IsTransitionRunning())
        return;
    if (m_lastButtons.right) {
        if (m_rightHoldTime == -1) {
            m_rightHoldTime = 0;
            m_rightPressTime = GetGameTime();
        } else {
            m_rightHoldTime = GetGameTime() - m_rightPressTime;
        }
    } else {
        m_rightHoldTime = -1;
    }
    LatchMouseButtons();
    m_lastButtons = GetButtons();
}

void CGameCore::OnFrameEnd(bool completed)
{
    if (completed)
        m_effects.EndFrame();
}

bool CGameCore::IsVideoSkipRequested(const char*, bool)
{
    const bool pressed = GetButtons().right || IsKeyDown(kSpaceKey);
    if (m_videoSkipLatch) {
        m_videoSkipLatch = pressed;
        return false;
    }
    if (pressed) {
        if (!GetPreviousButtons().right) {
            m_videoSkipLatch = true;
            return true;
        }
        m_videoSkipLatch = false;
        return false;
    }
    m_videoSkipLatch = false;
    return false;
}

// ---- transitions ----

CTransitionBase* CGameCore::CreateTransition(int code)
{
    return m_effects.CreateTransition(code);
}

void CGameCore::DestroyTransition(CTransitionBase* transition)
{
    m_effects.DestroyTransition(transition);
}

// ---- the display rebuild ----

void CGameCore::ReleaseItems()
{
    m_effects.ReleaseDisplay(m_transition);
    CCore::ReleaseItems();
}

void CGameCore::RefreshItems()
{
    m_effects.RefreshDisplay();
    CCore::RefreshItems();
    SetCursorLoops();
}

void CGameCore::SetCursorLoops()
{
    CCoreSprites* sprites = CoreGetNeighbours().sprites;
    if (!sprites)
        return;
    for (uint32_t slot = 0; slot < kLoopCursors; ++slot)
        if (CItem* sprite = GetCursorSprite(int32_t(slot)))
            sprites->SetLooping(sprite, slot == kLoopingCursor);
}

void CGameCore::Destroy()
{
    // The screens close first, while the game's profiles, keys and effects that they
    // reach are whole; the engine core's teardown then finds no module.
    EndModules();
    CKeyQueue::DestroyInstance();
    if (m_transition && m_transition == m_effects.m_transition.get())
        m_transition = nullptr;
    m_effects.m_transition.reset();
    m_effects.m_filter.ReleaseSurface();
    EndProfileSearch();
}

// ---- the game's moments ----

void CGameCore::OnReInitGame()
{
    SetCursorLoops();
    CJournalState::Get().Reset();
    // The game is on after a new game's reset, though the in-game interface made again
    // by it ran its script's UnInitialize and not its Initialize: the menus read it
    // (bInGame above 0) to keep the scene's sounds.
    lua_State* L = GetScriptManager()->GetLuaState();
    float inGame = 0.0f;
    if (L && ScriptGetGlobalNumber(L, "bInGame", &inGame) && !(inGame > 0.0f))
        ScriptSetGlobalNumber(L, "bInGame", 1.0f);
}

void CGameCore::SetStateDecor(const char* decor, const char* scene, const char* view)
{
    if (CInterface* screen = GetCurInterface()) {
        CItem* dragged = screen->GetDraggedItem();
        if (dragged && CMainInterface::IsSpellObject(dragged) && strcasecmp(dragged->GetName().c_str(), "Oriflamme") != 0)
            screen->UndoDrag();
    }
    CCore::SetStateDecor(decor, scene, view);
}

void CGameCore::StartPuzzle(const char* name)
{
    GameStartModule(this, name);
}

// ---- texts ----

const char* CGameCore::GetWindowTitle()
{
    return GetStringManager().GetString(kTitleText);
}

const char* CGameCore::GetInsertDiscText(int)
{
    if (!IsDvdMode())
        return "Please insert CD3 of Miras3.";
    std::string language;
    GetMemoVar("LOC", language);
    const char* loc = language.c_str();
    if (strcasecmp(loc, "FR") == 0)
        return "Veuillez ins\xe9rer le DVD d'Mirase 3.";
    if (strcasecmp(loc, "IT") == 0)
        return "Inserire il disco MIRAS3.";
    if (strcasecmp(loc, "SP") == 0)
        return "Introduce el disco \"MIRAS3\".";
    if (strcasecmp(loc, "GE") == 0)
        return "Bitte die DVD 'MIRAS3' einlegen.";
    return "Please insert DVD of Miras3.";
}
