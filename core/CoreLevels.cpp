// The core's levels: every loaded level by name and the current one, the
// switches of level, decor, scene and view, which callers only request and the
// frame's MainLoop performs at its safe point, the pending camera orientation,
// the destruction of levels and the LoadAndSet sequence (turn to a first view,
// move to another decor and scene, play a video), one step a frame.
#include "core/Core.h"

#include "core/Decor.h"
#include "core/Item.h"
#include "core/Level.h"
#include "core/Menu.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "log/Log.h"
#include "script/ScriptGlobals.h"

#include <cmath>

namespace {

CCore::SWorldScripts g_worldScripts;

// The scripts' global that reads 1 while a player's save's load leaves the current
// place and enters the one the save names, 0 otherwise: the player returns there, so
// that a scene's script need not take it for a visit.
const char kGameLoadGlobal[] = "bGameLoad";

} // namespace

void CCore::SetWorldScripts(const SWorldScripts& scripts)
{
    g_worldScripts = scripts;
}

const CCore::SWorldScripts& CCore::GetWorldScripts()
{
    return g_worldScripts;
}

// ---- the current level --------------------------------------------------------------------

bool CCore::HasCurLevel() const
{
    return m_curLevelValid && m_curLevel != m_levels.end();
}

CLevel* CCore::GetCurLevel()
{
    return HasCurLevel() ? m_curLevel->second : nullptr;
}

CLevel* CCore::FindLevel(const char* name)
{
    auto found = m_levels.find(name ? name : "");
    return found == m_levels.end() ? nullptr : found->second;
}

CScene* CCore::GetCurrentScene()
{
    CLevel* level = GetCurLevel();
    return level ? level->PeekCurScene() : nullptr;
}

bool CCore::SetCurLevel(const char* name)
{
    auto found = m_levels.find(name ? name : "");
    if (found == m_levels.end()) {
        Log("Erreur( CCore \\ SetCurLevel ) : Erreur Level %s introuvable !", name ? name : "");
        return false;
    }
    m_levelToUnactivate = m_curLevel != m_levels.end() ? m_curLevel->second : nullptr;
    m_curLevel = found;
    m_curLevelValid = true;
    return true;
}

bool CCore::SetCurDecor(const char* name)
{
    CLevel* level = GetCurLevel();
    if (!level) {
        Log("Erreur( CCore \\ SetCurLevel ) : Erreur iterateur de level invalide !\n");
        return false;
    }
    return level->SetCurDecor(name);
}

bool CCore::SetCurScene(const char* name)
{
    CLevel* level = GetCurLevel();
    return level && level->SetCurScene(name);
}

bool CCore::SetCameraView(const char* view, bool smooth)
{
    if (!smooth)
        StartTransition(20);
    CLevel* level = GetCurLevel();
    return level && level->SetView(view, smooth);
}

void CCore::SetStateDecor(const char* decor, const char* scene, const char* view)
{
    m_pendingSwitch = true;
    m_pendingDecor = decor ? decor : "";
    m_pendingScene = scene ? scene : "";
    m_pendingView = view ? view : "";
}

void CCore::SetCameraOrientation(const CQuaternion& orientation, const C3DVector& position, float fieldOfView)
{
    m_pendingOrientation = true;
    m_pendingQuaternion = orientation;
    // A rotation's quaternion is of length 1; a saved one, written as 32-bit floats,
    // is within far less than this of it.
    constexpr float kLengthSlack = 0.01f;
    const float length = QuaternionDot(orientation, orientation);
    if (!(std::fabs(length - 1.0f) <= kLengthSlack)) {
        Log("CCore \\ SetCameraOrientation : l'orientation (%g, %g, %g, %g) n'est pas une rotation, la vue sans "
            "rotation la remplace\n",
            double(orientation.x), double(orientation.y), double(orientation.z), double(orientation.w));
        m_pendingQuaternion = CQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    }
    m_pendingPosition = position;
    m_pendingFieldOfView = fieldOfView;
}

CCore::SViewState CCore::GetViewState() const
{
    SViewState state;
    state.pendingOrientation = m_pendingOrientation;
    state.orientationWithSwitch = m_orientationWithSwitch;
    state.quaternion = m_pendingQuaternion;
    state.position = m_pendingPosition;
    state.fieldOfView = m_pendingFieldOfView;
    if (CCorePanorama* panorama = CoreGetNeighbours().panorama)
        state.panorama = panorama->GetCamera();
    return state;
}

void CCore::SetViewState(const SViewState& state)
{
    m_pendingOrientation = state.pendingOrientation;
    m_orientationWithSwitch = state.orientationWithSwitch;
    m_pendingQuaternion = state.quaternion;
    m_pendingPosition = state.position;
    m_pendingFieldOfView = state.fieldOfView;
    if (CCorePanorama* panorama = CoreGetNeighbours().panorama)
        panorama->SetCamera(state.panorama);
}

namespace {

// A name of the current level, or its method's line and null without one.
template <class Getter> const char* Checked(CLevel* level, const char* method, Getter getter)
{
    if (!level) {
        Log("Erreur( CCore \\ %s ) : Erreur curlevel invalide !\n", method);
        return nullptr;
    }
    return getter(level);
}

} // namespace

const char* CCore::GetCurLevelName()
{
    return Checked(GetCurLevel(), "GetCurLevelName", [](CLevel* level) { return level->GetName(); });
}

const char* CCore::GetCurLevelFileName()
{
    return Checked(GetCurLevel(), "GetCurLevelFileName", [](CLevel* level) { return level->GetFileName(); });
}

const char* CCore::GetCurDecorName()
{
    return Checked(GetCurLevel(), "GetCurDecorName", [](CLevel* level) { return level->GetCurDecorName(); });
}

const char* CCore::GetCurSceneName()
{
    return Checked(GetCurLevel(), "GetCurSceneName", [](CLevel* level) { return level->GetCurSceneName(); });
}

CScene* CCore::GetCurScenePtr()
{
    CLevel* level = GetCurLevel();
    return level ? level->GetCurScenePtr() : nullptr;
}

CDecor* CCore::GetCurDecorPtr()
{
    CLevel* level = GetCurLevel();
    return level ? level->GetCurDecorPtr() : nullptr;
}

// ---- destruction --------------------------------------------------------------------------

void CCore::DestroyLevels()
{
    auto forget = [this](CLevel* level) {
        // No pending unactivation keeps a level that is gone.
        if (m_levelToUnactivate == level)
            m_levelToUnactivate = nullptr;
    };
    if (!m_levelDestruction.empty()) {
        auto found = m_levels.find(m_levelDestruction);
        if (found == m_levels.end())
            return;
        if (found == m_curLevel) {
            m_curLevel = m_levels.end();
            m_curLevelValid = false;
        }
        if (CLevel* level = found->second) {
            level->UnActivate();
            level->Clear();
            forget(level);
            delete level;
        }
        m_levels.erase(found);
        return;
    }
    for (auto& [name, level] : m_levels) {
        if (!level)
            continue;
        level->UnActivate();
        forget(level);
        delete level;
        level = nullptr;
    }
    m_levels.clear();
    m_curLevel = m_levels.end();
    m_curLevelValid = false;
}

// ---- the frame's switch -------------------------------------------------------------------

void CCore::ApplyPendingCamera(const char* method)
{
    if (CLevel* level = GetCurLevel())
        level->SetCurCamera(m_pendingQuaternion, m_pendingPosition, m_pendingFieldOfView);
    else
        Log("Erreur( CCore \\ %s ) : Erreur pas de level courant.\n", method);
}

void CCore::ReturnToMenuIfNowhere()
{
    if (!m_placeLost || m_runningModule || m_videoPlaying || m_pendingSwitch)
        return;
    if (!GetCurrentScene() && !m_menuShown) {
        // A place asked for (a load's, most often) that cannot be shown, with none to stay
        // in: the menu rather than a screen where nothing answers.
        Log("Erreur( CCore \\ MainLoop ) : Erreur aucun lieu ne peut \xeatre montr\xe9, retour au menu !\n");
        m_menuShown = true;
        m_menuCursorInUse = true;
    }
    // A level released for a screen comes back from the scripts' globals first: it
    // may show the place again, under the menu.
    if (m_levelReleased)
        return;
    m_placeLost = false;
    if (!GetCurrentScene())
        LeaveGameWithoutPlace();
}

void CCore::LeaveGameWithoutPlace()
{
    // Nothing of the game can be shown again: its menu offers what it offers before
    // the first game, not actions on a level that is not there. The levels go (none
    // is left updated without a scene), the game is reset as a new game's is, and
    // the menu's page is built again for it.
    Log("CCore \\ MainLoop : la partie n'a plus de lieu, elle est quitt\xe9" "e et le menu refait comme avant "
        "la premi\xe8re partie\n");
    m_levelDestruction.clear();
    DestroyLevels();
    ReInitGame();
    if (CPage* page = m_menu ? m_menu->GetCurrentPage() : nullptr) {
        const std::string name = page->GetName();
        m_menu->ActivePage(name.c_str());
    }
}

void CCore::SettleLoad()
{
    CSaveManager* saves = m_saveManager;
    if (!saves || !saves->IsLoadUnsettled() || m_runningModule || m_videoPlaying || m_pendingSwitch || m_levelReleased
        || m_loadAndSetActive || !m_events.empty())
        return;
    if (GetCurrentScene() || !saves->LoadNamesPlace()) {
        saves->KeepLoad();
        return;
    }
    saves->PutBackLoad();
    m_placeLost = true;
}

void CCore::LoadShowsNoPlace()
{
    if (m_saveManager && m_saveManager->PutBackLoad())
        m_placeLost = true;
}

int32_t CCore::MainLoop()
{
    SettleLoad();
    ReturnToMenuIfNowhere();
    if (m_levelToUnactivate) {
        m_levelToUnactivate->UnActivate();
        m_levelToUnactivate = nullptr;
        return 1;
    }
    if (m_levelReleased) {
        if (int (*restore)() = g_worldScripts.restaureWarpState)
            restore();
        m_levelReleased = false;
        return 1;
    }
    if (m_pendingSwitch) {
        // Where the player stands in this level, to stay there when the new place
        // cannot be shown (a scene refused, a decor or scene the level lacks).
        CDecor* fromDecor = GetCurDecorPtr();
        CScene* fromScene = GetCurrentScene();
        const std::string from[2] = { fromDecor && fromScene ? fromDecor->GetName() : std::string(),
            fromDecor && fromScene ? fromScene->GetName() : std::string() };
        const bool loaded = m_saveManager && m_saveManager->IsLoadUnsettled();
        if (loaded)
            ScriptSetGlobalBool(m_scriptManager.GetLuaState(), kGameLoadGlobal, true);
        SetCurDecor(m_pendingDecor.c_str());
        SetCurScene(m_pendingScene.c_str());
        const bool back = !GetCurrentScene() && !from[1].empty();
        if (!GetCurrentScene() && !back)
            m_placeLost = true;
        if (back) {
            Log("Erreur( CCore \\ MainLoop ) : Erreur %s %s ne peut \xeatre montr\xe9, le joueur reste en %s %s !\n",
                m_pendingDecor.c_str(), m_pendingScene.c_str(), from[0].c_str(), from[1].c_str());
            SetCurDecor(from[0].c_str());
            SetCurScene(from[1].c_str());
        } else if (m_orientationWithSwitch) {
            if (int (*restore)() = g_worldScripts.restaureOrientation)
                restore();
            m_pendingOrientation = false;
            ApplyPendingCamera("MainLoop");
        } else if (!m_pendingView.empty()) {
            SetCameraView(m_pendingView.c_str(), false);
        }
        if (loaded)
            ScriptSetGlobalBool(m_scriptManager.GetLuaState(), kGameLoadGlobal, false);
        m_orientationWithSwitch = false;
        StartTransition(1);
        if (CDecor* decor = GetCurDecorPtr()) {
            CDecor::FrameResult frame = decor->GetCurWarpFrame();
            CScene* scene = GetCurrentScene();
            auto* panorama = scene ? dynamic_cast<CScenePanorama*>(scene->GetPanorama()) : nullptr;
            if (frame.found && panorama)
                panorama->MoveCameraTo(frame.position);
        }
    }
    if (m_pendingOrientation) {
        StartTransition(5);
        ApplyPendingCamera("MainLoop");
    }
    if (!m_pendingSwitch && !m_pendingOrientation)
        return 0;
    m_pendingSwitch = false;
    m_pendingOrientation = false;
    return 1;
}

// ---- LoadAndSet ---------------------------------------------------------------------------

void CCore::RequestLoadAndSet(
    const char* decor, const char* scene, const char* view, const char* video, const char* firstView)
{
    // The step is left where it is: a request made while a sequence runs goes
    // on from the current step with the new names.
    m_lsVideo = video ? video : "";
    m_lsFirstView = firstView ? firstView : "";
    m_lsDecor = decor ? decor : "";
    m_lsScene = scene ? scene : "";
    m_lsView = view ? view : "";
    m_loadAndSetActive = true;
}

int32_t CCore::UpdateLoadAndSet()
{
    if (!m_loadAndSetActive || m_loadAndSetStep > 20)
        return 0;
    switch (m_loadAndSetStep) {
    case 0:
        if (CScene* scene = GetCurrentScene())
            scene->SetView(m_lsFirstView.c_str(), true);
        m_loadAndSetStep = 5;
        break;
    case 5: {
        CScene* scene = GetCurrentScene();
        auto* panorama = scene ? dynamic_cast<CScenePanorama*>(scene->GetPanorama()) : nullptr;
        if (!panorama || !panorama->IsSmoothViewChanging())
            m_loadAndSetStep = 7;
        break;
    }
    case 7:
        SetStateDecor(m_lsDecor.c_str(), m_lsScene.c_str(), m_lsView.c_str());
        m_loadAndSetStep = 10;
        break;
    case 10:
        PostPlayVideo(m_lsVideo.c_str(), -1, -1, -1, -1, "");
        m_loadAndSetStep = 15;
        break;
    case 15:
        if (!m_videoPlaying)
            m_loadAndSetStep = 20;
        break;
    case 20:
        m_loadAndSetStep = 0;
        m_loadAndSetActive = false;
        break;
    default:
        break;
    }
    return 0;
}
