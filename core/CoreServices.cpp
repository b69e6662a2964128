// The core's small services: configuration keys, the sound-manager registry,
// script-created items, the mask, transitions, the menu, the quit request,
// message boxes, the print manager, the centre-view switch and the work textures.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/Menu.h"
#include "core/MsgBox.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "gfx2d/Transition.h"
#include "log/Log.h"
#include "os/profile.h"
#include "platform/Input.h"

#include <algorithm>
#include <cstring>

// ---- configuration ------------------------------------------------------------------------

bool CCore::GetSectionMemoVar(const char* section, const char* key, std::string& value)
{
    // An absent key and an empty value look the same here: both give "" and false, and value is
    // overwritten either way. Text beyond 259 characters is cut to fit the buffer.
    char buffer[260];
    GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, m_configFile.c_str());
    value = buffer;
    return !value.empty();
}

bool CCore::SetSectionMemoVar(const char* section, const char* key, const char* value)
{
    WritePrivateProfileStringA(section, key, value, m_configFile.c_str());
    return true;
}

bool CCore::GetMemoVar(const char* key, std::string& value)
{
    return GetSectionMemoVar("OPTION", key, value);
}

bool CCore::SetMemoVar(const char* key, const char* value)
{
    return SetSectionMemoVar("OPTION", key, value);
}

// ---- sound managers -----------------------------------------------------------------------

bool CCore::RegisterSoundManager(CCoreSoundManager* manager)
{
    // Keyed by the pointer, so one unregister removes the manager however often it was registered.
    // The registry does not own it: CDecor::DestroySoundManager unregisters first, then deletes.
    m_soundManagers.emplace(manager, 0);
    return true;
}

bool CCore::UnRegisterSoundManager(CCoreSoundManager* manager)
{
    if (m_soundManagers.erase(manager) == 0) {
        Log("Erreur( CCore \\ UnRegisterSoundManager ) : Sound manager introuvable !\n");
        return false;
    }
    return true;
}

bool CCore::IsSoundManagerRegistered(CCoreSoundManager* manager) const
{
    return m_soundManagers.count(manager) != 0;
}

bool CCore::StopAllSounds()
{
    // The loop walks the live registry, so a manager must not unregister itself from inside the
    // call: that would invalidate the iterator. The volume setters below have the same rule.
    for (auto& entry : m_soundManagers)
        entry.first->StopAllSounds();
    return true;
}

// The volume reaches the managers registered at this moment and is not stored here, so one
// registered later does not get it from this call.
void CCore::SetSfxVolume(int volume)
{
    for (auto& entry : m_soundManagers)
        entry.first->SetSfxVolume(volume);
}

void CCore::SetVoiceVolume(int volume)
{
    for (auto& entry : m_soundManagers)
        entry.first->SetVoiceVolume(volume);
}

void CCore::SetAmbientVolume(int volume)
{
    for (auto& entry : m_soundManagers)
        entry.first->SetAmbientVolume(volume);
}

void CCore::SetSfx3dVolume(int volume)
{
    for (auto& entry : m_soundManagers)
        entry.first->SetSfx3dVolume(volume);
}

// ---- script-created items -------------------------------------------------------------------

bool CCore::AddItem(CItem* item)
{
    if (!item)
        return false;
    // An item with another owner is refused before anything changes; on false it stays with
    // whoever held it.
    if (item->GetOwner() && item->GetOwner() != this) {
        Log("Erreur( CCore \\ AddItem ) : item %s deja possede ailleurs !", item->GetName().c_str());
        return false;
    }
    item->SetOwner(this);
    m_items.push_back(item);
    return true;
}

bool CCore::DestroyItem(CItem* item)
{
    // The search compares pointers only, so an item that is not in the list is left alone. The
    // entry is erased before the delete, so a lookup made during the deletion cannot find a dying
    // item.
    auto found = std::find(m_items.begin(), m_items.end(), item);
    if (found == m_items.end())
        return false;
    m_items.erase(found);
    // The pages, interfaces, widgets and cursor slots that list it hold references,
    // which its deletion clears.
    delete item;
    return true;
}

bool CCore::DestroyItemByName(const char* name)
{
    CItem* item = FindItem(name);
    return item && DestroyItem(item);
}

CItem* CCore::FindItem(const char* name)
{
    if (!name)
        return nullptr;
    // The first match in the order of adding wins; with two items of one name, DestroyItemByName
    // removes the earlier one and the later one becomes findable.
    for (CItem* item : m_items)
        if (item && item->GetName() == name)
            return item;
    return nullptr;
}

CItem* CCore::FindItemOrSceneItem(const char* name)
{
    // A core item hides a scene item of the same name; the current scene is asked only when the
    // core has none.
    if (CItem* item = FindItem(name))
        return item;
    CScene* scene = GetCurrentScene();
    return scene && name ? scene->FindItem(name) : nullptr;
}

// ---- mask, transitions, menu, quit ------------------------------------------------------------

bool CCore::CreateMask(const char* tgaFile)
{
    // The old mask goes first, so a failed load leaves no mask at all. The mask is held in m_mask
    // and is not added to m_items, which is why DestroyMask deletes it directly.
    DestroyMask();
    const SCoreNeighbours& neighbours = CoreGetNeighbours();
    CItem* item = nullptr;
    bool loaded = neighbours.createTgaItem && neighbours.createTgaItem("Mask", tgaFile, 0xFFFF00FFu, &item);
    if (!loaded) {
        // A mask that failed to load is not kept.
        delete item;
        Log("Erreur( CCore \\ CreateMask ) : Erreur creation tga !\n");
        return false;
    }
    m_mask = item;
    return true;
}

void CCore::DestroyMask()
{
    delete m_mask;
    m_mask = nullptr;
}

void CCore::StartTransition(int code)
{
    m_transition = CreateTransition(code);
    // CreateTransition may give null; then no transition runs, and EndTransition and
    // SetTransitionState do nothing.
    if (m_transition)
        m_transition->Start();
}

void CCore::EndTransition()
{
    if (!m_transition)
        return;
    // Finish needs the live object, so it comes before the destruction. Clearing the pointer
    // afterwards makes a second call harmless.
    m_transition->Finish();
    DestroyTransition(m_transition);
    m_transition = nullptr;
}

bool CCore::SetTransitionState(int value)
{
    if (m_transition)
        m_transition->SetRunning(uint8_t(value));
    return true;
}

bool CCore::RunRootScript(bool create)
{
    // The names the root script registers for saving are the game's, known before any
    // load: the save manager checks every load against them.
    if (m_saveManager)
        m_saveManager->SetRootScriptRunning(true);
    // The result is kept in a variable instead of being returned here, so that the save manager's
    // flag is lowered after a failed script too.
    const bool ran = create ? m_scriptManager.Create("Scp\\Global.scp") : m_scriptManager.ReInit();
    if (m_saveManager)
        m_saveManager->SetRootScriptRunning(false);
    return ran;
}

// Returns 0 on success and -1 at the first step that fails; the steps already done are not undone.
// The view is reset after the root script, so nothing that script sets in it survives.
int32_t CCore::ReInitGame()
{
    if (!m_mainInterface || !m_mainInterface->Recreate())
        return -1;
    if (m_saveManager)
        m_saveManager->ReInit();
    if (!RunRootScript(false))
        return -1;
    // Whatever the last game or a load left in the camera, a new game starts from its
    // chapter's own view.
    SetViewState(SViewState());
    OnReInitGame();
    return 0;
}

void CCore::GfxEngineUpdate(int hardware, int sprites32, int screen32, int resolution)
{
    // Keys and values are paired by index, so both arrays must keep the same order. A hardware
    // value of 1 is written as bUseHardware=1 in the OPTION section, and the rebuild is posted
    // once all four are written.
    const char* keys[] = { "bUseHardware", "bUse32BitsSprites", "bUse32BitsScreen", "bScreenResolution" };
    const int values[] = { hardware, sprites32, screen32, resolution };
    for (int i = 0; i < 4; ++i)
        SetMemoVar(keys[i], std::to_string(values[i]).c_str());
    PostRebuildDisplay();
}

// Sounds are stopped and the transition started before the menu is built, so both have taken
// effect even when the result is false.
bool CCore::BuildMenu()
{
    StopAllSounds();
    StartTransition(25);
    if (m_menu) {
        // Building over a menu closes the old one first.
        delete m_menu;
        m_menu = nullptr;
    }
    m_menu = new CMenu;
    if (!m_menu->Create("Menu", "scp\\BUILDMENU.scp", nullptr, 100.0f)) {
        delete m_menu;
        m_menu = nullptr;
        return false;
    }
    // The script is initialised by its handle, which is asked of the menu only after Create has
    // succeeded.
    m_scriptManager.InitializeScript(m_menu->GetScriptHandle());
    return true;
}

void CCore::ExitGame()
{
    // This only queues the quit message and returns; the program goes on until its message loop
    // takes that message out.
    PostQuitMessage(0);
}

// ---- message boxes ------------------------------------------------------------------------------

namespace {

void NoMessageBoxCallback(int, int, uint32_t) { }

} // namespace

bool CCore::ShowMessageHBox(
    const char* background, uint32_t textId, bool buttons, bool secondButton, uint32_t notifyHandle)
{
    if (background)
        SetMessageBoxBackground(background);
    // The kind is 1 only when both flags are set; a second button without buttons still gives 0.
    int kind = buttons && secondButton ? 1 : 0;
    // Without a current interface no box appears, yet the result is still true, so callers cannot
    // tell from it whether a box is up.
    if (m_currentInterface)
        m_currentInterface->ShowMessageHBox(1, kind, textId, NoMessageBoxCallback, 0, notifyHandle);
    return true;
}

bool CCore::ShowMessageTBox(
    const char* background, const char* text, bool buttons, bool secondButton, uint32_t notifyHandle)
{
    if (background)
        SetMessageBoxBackground(background);
    int kind = buttons && secondButton ? 1 : 0;
    if (m_currentInterface)
        m_currentInterface->ShowMessageTBox(1, kind, text, NoMessageBoxCallback, 0, notifyHandle);
    return true;
}

void CCore::CloseMessageBox()
{
    if (m_currentInterface)
        m_currentInterface->CloseMessageBox();
}

void CCore::SetMessageBoxBackground(const char* spriteFile)
{
    // Null is stored as an empty string, while CMsgBox receives the pointer as given. The two
    // ShowMessage methods skip this call for null and so keep the previous background.
    m_messageBoxBackground = spriteFile ? spriteFile : "";
    CMsgBox::SetBackground(spriteFile);
}

// ---- print manager, view, textures, interface ------------------------------------------------------

bool CCore::BuildPrintManager()
{
    DestroyPrintManager();
    const SCoreNeighbours& neighbours = CoreGetNeighbours();
    // A missing factory gives null, and the test below then fails before Create is called on it.
    m_printManager = neighbours.newPrintManager ? neighbours.newPrintManager() : nullptr;
    if (!m_printManager || !m_printManager->Create()) {
        Log("Erreur( CCore \\ BuildPrintManager ) : Erreur creation gestionaire d'impression !\n");
        return false;
    }
    return true;
}

void CCore::DestroyPrintManager()
{
    delete m_printManager;
    m_printManager = nullptr;
}

void CCore::SetCenterView(bool on)
{
    // The switch can be turned on only while m_centerMouse is set; turning it off works at any
    // time. UpdateCursor tests both flags before it lets the panorama follow the mouse.
    m_centerMouseCopy = m_centerMouse ? on : false;
}

CTexture* CCore::GetSpriteTexture(uint8_t size)
{
    // Any size not listed gets the last texture. A size of 256 does not fit the uint8_t parameter:
    // it arrives as 0 and takes that default.
    switch (size) {
    case 16:
        return &m_textures[0];
    case 32:
        return &m_textures[1];
    case 64:
        return &m_textures[2];
    case 128:
        return &m_textures[3];
    default:
        return &m_textures[4];
    }
}

void CCore::SetCurInterface(CInterface* interface)
{
    m_currentInterface = interface;
    // ShowCursor tells only the current and the main interface, so one that becomes current later
    // must be brought into line with the cursor here.
    if (interface)
        interface->ShowDragged(IsCursorVisible());
}

void CCore::StopDialog()
{
    // The pointer is copied because stopping a dialogue may change the current interface; the test
    // below must compare with the one that was stopped. When that was the main interface, its
    // dialogue is not stopped twice.
    CInterface* current = m_currentInterface;
    if (current)
        current->StopDialog();
    if (m_mainInterface != current)
        StopGameDialog();
}

void CCore::StopGameDialog()
{
    CInterface* game = m_mainInterface;
    if (!game || !game->IsDialogPlaying())
        return;
    // The pointer is the screen's: it stays where the player has it.
    const int32_t x = g_CursorX, y = g_CursorY;
    game->StopDialog();
    g_CursorX = x;
    g_CursorY = y;
}

bool CCore::IsScreensTalk()
{
    // True when a dialogue asked for now belongs to the current screen and not to the game's main
    // interface. The screen must show dialogue, and a module that is closing no longer counts.
    CInterface* current = m_currentInterface;
    if (!current || !current->ShowsDialogue() || (m_runningModule && m_runningModule->IsClosing()))
        return false;
    const uint32_t asker = m_scriptManager.GetRunningScript();
    const bool moduleAsked = m_runningModule && asker == m_runningModule->GetScriptHandle();
    if (current != m_mainInterface)
        return IsScreenScript(asker);
    // A module over the game's own interface (a close-up) asks through its script or its code.
    return m_runningModule && (asker == SCRIPT_NO_HANDLE || moduleAsked);
}

bool CCore::IsScreenScript(uint32_t asker) const
{
    // SCRIPT_NO_HANDLE as asker means no script is running, so the request comes from code and is
    // accepted as the screen's.
    return asker == SCRIPT_NO_HANDLE || (m_currentInterface && asker == m_currentInterface->GetScriptHandle())
        || (m_runningModule && asker == m_runningModule->GetScriptHandle());
}

CInterface* CCore::TalkOwner(CCoreSoundManager** sounds)
{
    // Picks who speaks and through which sound manager. With no current interface it returns null
    // and leaves sounds unwritten, so callers set theirs to null first.
    CInterface* current = m_currentInterface;
    if (!current)
        return nullptr;
    CScene* scene = GetCurScenePtr();
    // The level's manager counts only while its scene is activated; otherwise the interface's own
    // is used.
    CCoreSoundManager* level = scene && scene->IsActivated() ? scene->GetSoundManager() : nullptr;
    if (IsScreensTalk()) {
        // Heard through the level's sounds while the level shows, else the screen's.
        *sounds = level && !m_runningModule ? level : current->GetSoundManager();
        return current;
    }
    CInterface* game = m_mainInterface ? m_mainInterface : current;
    *sounds = level ? level : game->GetSoundManager();
    return game;
}

bool CCore::PlayDialog(const char* speaker, int32_t mode, int32_t line, uint32_t colour)
{
    CCoreSoundManager* sounds = nullptr;
    CInterface* owner = TalkOwner(&sounds);
    if (!owner || !sounds)
        return false;
    if (line < 0) {
        // A pseudo line: nothing is heard, the scripts hear that it ended.
        std::string name = std::to_string(line);
        // With line -1, the scripts are told that a sound named "-1" ended. The sound manager's
        // script hears it first, then the owner's, unless both are the same script, which must
        // hear it once.
        uint32_t notified = sounds->GetNotifyScript();
        if (notified != SCRIPT_NO_HANDLE)
            m_scriptManager.SoundNotifyScript(notified, name.c_str(), false, true, 1);
        if (owner->GetScriptHandle() != notified)
            m_scriptManager.SoundNotifyScript(owner->GetScriptHandle(), name.c_str(), false, true, 1);
        return true;
    }
    // The colour is passed as the address of this call's parameter, which is valid only until the
    // call returns.
    return owner->PlayDialog(speaker, mode, static_cast<uint32_t>(line), &colour, sounds);
}

bool CCore::PlayMultipleChoiceDialog(
    const char* speaker, int32_t count, const int32_t (&replies)[4], uint32_t colour1, uint32_t colour2)
{
    // TalkOwner needs somewhere to write the sound manager, but only the owner is used: the
    // choices are passed on without it.
    CCoreSoundManager* sounds = nullptr;
    CInterface* owner = TalkOwner(&sounds);
    return owner
        && owner->PlayMultipleChoiceDialog(
            speaker, count, replies[0], replies[1], replies[2], replies[3], &colour1, &colour2);
}
