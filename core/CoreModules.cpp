// The module stack: one module (a puzzle or a screen of the game shell) runs
// at a time and takes over the screen; a module interrupted by a newer one
// waits on the stack with the interface that was current, and both come back
// when the newer one ends. Posted modules are kept by id until their start
// event is handled; the core owns every module it was given.
#include "core/Core.h"

#include "core/Interface.h"
#include "core/Neighbours.h"
#include "core/Scene.h"
#include "core/ScreenInput.h"
#include "core/ScriptObject.h"
#include "log/Log.h"

#include <strings.h>

bool CCore::PostStartPuzzle(CScriptObject* module)
{
    if (!module)
        return false;
    uint32_t id = ++m_nextModuleId;
    m_postedModules[id] = module;
    if (m_menuShown)
        m_postedOverMenu.insert(id);
    std::string text = std::to_string(id);
    m_events.push_back(CCoreEvent(CORE_EVENT_START_MODULE, { text.c_str() }));
    return true;
}

void CCore::StartModule(const CCoreEvent& event)
{
    auto found = m_postedModules.end();
    if (event.Text(0).find_first_not_of("0123456789") == std::string::npos)
        found = m_postedModules.find(uint32_t(event.Number(0)));
    if (found == m_postedModules.end()) {
        Log("Erreur( CCore \\ StartPuzzle ) : Erreur module %s introuvable !\n", event.Text(0).c_str());
        return;
    }
    CScriptObject* module = found->second;
    const bool overMenu = m_postedOverMenu.erase(found->first) > 0 || m_menuShown;
    m_postedModules.erase(found);
    // One module of a name at a time: a second one would share the first one's script
    // and screen, and end them under it.
    if (IsModuleAlive(module->GetModuleName())) {
        Log("Erreur( CCore \\ StartPuzzle ) : Erreur module %s deja en cours, demande ignoree !\n",
            module->GetModuleName().c_str());
        delete module;
        return;
    }
    ReleaseCursor();
    if (m_mainInterface)
        m_mainInterface->GivePointerToScreen();
    m_menuShown = false;
    m_menuCursorInUse = false;
    const bool underMenu = m_runningModule && m_moduleOverMenu;
    if (m_runningModule) {
        if (m_moduleEnding)
            delete m_runningModule;
        else
            m_moduleStack.push_back({ m_runningModule, m_currentInterface, m_moduleOverMenu });
    }
    m_runningModule = module;
    m_moduleOverMenu = overMenu || underMenu;
    RunTopPuzzle();
}

bool CCore::IsModuleAlive(const std::string& name) const
{
    if (name.empty())
        return false;
    auto same = [&name](const CScriptObject* module) {
        return module && strcasecmp(module->GetModuleName().c_str(), name.c_str()) == 0;
    };
    if (same(m_runningModule))
        return true;
    for (const SModuleEntry& entry : m_moduleStack)
        if (same(entry.module))
            return true;
    return false;
}

void CCore::EndModules()
{
    DeleteVideoItem();
    m_videoPlaying = false;
    // Nothing comes back into the world: the level is not loaded again for a module's end.
    m_levelReleased = false;
    while (m_runningModule)
        EndPuzzle();
    // Only a stack without its running module is left here: its modules go, the top first.
    while (!m_moduleStack.empty()) {
        CScriptObject* module = m_moduleStack.back().module;
        m_moduleStack.pop_back();
        delete module;
    }
    // Modules posted and never started are the core's too.
    std::map<uint32_t, CScriptObject*> posted;
    posted.swap(m_postedModules);
    m_postedOverMenu.clear();
    m_moduleOverMenu = false;
    for (auto& [id, module] : posted)
        delete module;
    m_moduleStarted = false;
    m_modulePaused = false;
}

void CCore::RunTopPuzzle()
{
    if (!m_runningModule)
        return;
    if (!m_runningModule->Start()) {
        StopPuzzle();
    } else {
        ResumePuzzle();
        m_moduleStarted = true;
        // The buttons down now were pressed before the module's screen: it hears
        // them only once they are let go and pressed again.
        HoldButtonsOver(m_rawButtons);
        ClearMouseButtons();
    }
    if (m_currentInterface)
        m_currentInterface->ClearHoveredWidget();
}

void CCore::StopPuzzle()
{
    if (!m_runningModule) {
        Log("Erreur( CCore \\ StopPuzzle ) : Erreur aucun module en cours !\n");
        return;
    }
    m_runningModule->SetClosing();
    m_events.emplace_back(CORE_EVENT_END_MODULE);
}

void CCore::EndPuzzle()
{
    if (m_runningModule) {
        m_moduleEnding = 1;
        GuardClosedScreenClick(m_runningModule->GetName());
    }
    if (m_runningModule && !m_moduleStack.empty()) {
        // The interrupted module comes back with its interface.
        delete m_runningModule;
        ClearMouseButtons();
        const SModuleEntry back = m_moduleStack.back();
        m_moduleStack.pop_back();
        m_runningModule = back.module;
        m_moduleOverMenu = back.overMenu;
        SetCurInterface(back.interface);
    } else {
        if (HasCurLevel())
            m_levelReleased = false;
        if (m_levelReleased) {
            if (int (*restore)() = GetWorldScripts().restaureWarpState)
                restore();
            m_levelReleased = false;
        }
        if (m_runningModule) {
            delete m_runningModule;
            ClearMouseButtons();
            m_runningModule = nullptr;
        }
        m_moduleOverMenu = false;
        m_moduleStarted = false;
        m_modulePaused = false;
    }
    if (m_moduleEnding)
        --m_moduleEnding;
}

int32_t CCore::UpdatePuzzle()
{
    uint32_t time = uint32_t(UpdateGameTime());
    if (m_runningModule) {
        // The level's talk goes on under every screen opened over it: its line ends in its
        // time, and the level's script hears it then, whatever the screen keeps of the
        // level's sounds. The menu holds the level, and a screen it opens keeps it held.
        if (CScene* scene = m_moduleOverMenu ? nullptr : GetCurScenePtr())
            if (CCoreSoundManager* sounds = scene->GetSoundManager())
                sounds->Update(ClockMilliseconds());
        m_runningModule->Update(time);
        if (m_runningModule)
            m_runningModule->Draw();
    }
    if (!m_pendingSwitch && !m_pendingOrientation && !m_videoPlaying) {
        DrawInterface();
        return 0;
    }
    StartTransition(10);
    return 1;
}
