/*
 * Loads a decor, a named set of scenes with its ambiance and reference frames, from an open level
 * file, and runs it. At most one scene is current: SetCurScene switches it, and updates, view
 * changes and camera calls are passed on to it through Current, which requires both m_active and a
 * valid m_current. Activate creates the sound manager that the ambiance and the current screen
 * use; UnActivate lets the scene go before it destroys that manager. Frames come from a separate
 * node file and are looked up by name, warp scenes by their number.
 */
#include "core/Decor.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "core/Item.h"
#include "core/LevelFile.h"
#include "core/Neighbours.h"
#include "log/Log.h"

#include <cstdio>

namespace {

// Five fields of four bytes each make 20, the size of a record whose two strings are empty and
// which has no items.
constexpr uint32_t kSceneRecordLeast = 20; // type, two lengths, volume, item count

// The number of a scene named "Warp_%d", as the C library's scanf reads it.
bool WarpNumber(const char* sceneName, int& number)
{
    // "Warp_7" and "Warp_007" both give 7, and text after the digits is ignored; "Warp_" alone
    // yields no number and is refused.
    return sceneName && std::sscanf(sceneName, "Warp_%d", &number) == 1;
}

} // namespace

CDecor::~CDecor()
{
    Clear();
}

bool CDecor::Create(int fileHandle, std::string& name, CDecor** out, CLevel* level, LevelRead reading)
{
    // The decor is handed out before anything is read, so on failure the caller still receives it,
    // partly filled, and has to delete it, just as this method deletes a scene that fails to load.
    CDecor* decor = new CDecor;
    *out = decor;
    // The scene loader reads through the same file handle, so the reads below must keep the order
    // of the file: name, scene count, scenes, ambiance, frames file.
    CLevelFile file(GetCore()->GetFileManager(), fileHandle);
    if (!file.String(name)) {
        Log("Erreur( CDecor \\ Create ) : Erreur lecture nom de decor !\n");
        return false;
    }
    decor->m_level = level;
    decor->m_name = name;
    uint32_t count = 0;
    if (!file.Count(count, kSceneRecordLeast)) {
        Log("Erreur( CDecor \\ Create ) : Erreur nombre de scenes !\n");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string sceneName;
        CScene* scene = nullptr;
        if (!CSceneLoader::Create(fileHandle, sceneName, &scene, decor, reading)) {
            delete scene;
            Log("Erreur( CDecor \\ Create ) : Erreur lecture scene !\n");
            return false;
        }
        // Until AddScene accepts it, the scene belongs to this method, hence the delete on
        // failure. Accepted scenes belong to the decor, and Clear deletes them.
        if (!decor->AddScene(sceneName.c_str(), scene)) {
            delete scene;
            Log("Erreur( CDecor \\ Create ) : Erreur ajout scene -> decor !\n");
            return false;
        }
    }
    if (!CSceneLoader::ReadAmbiance(decor->m_ambiance, fileHandle) || !file.String(decor->m_framesFile)) {
        Log("Erreur( CDecor \\ Create ) : Erreur lecture ambiance ou frames !\n");
        return false;
    }
    // Other readings keep only the file name; m_frames stays empty and FindFrame finds nothing
    // until LoadFrames is run.
    if (reading == LevelRead::Whole)
        decor->LoadFrames();
    return true;
}

bool CDecor::AddScene(const char* name, CScene* scene)
{
    // emplace never replaces: a second scene of the same name is refused and the first one stays.
    if (!m_scenes.emplace(name ? name : "", scene).second) {
        Log("Erreur( CDecor \\ AddScene ) : Erreur scene %s existant !", name ? name : "");
        return false;
    }
    return true;
}

bool CDecor::SetCurScene(const char* name)
{
    auto found = m_scenes.find(name ? name : "");
    if (found == m_scenes.end()) {
        Log("Erreur( CDecor \\ SetCurScene ) : Erreur scene %s inexistant !", name ? name : "");
        return false;
    }
    // The old scene is let go before the new one starts, also when both are the same scene, which
    // is thereby restarted. An unknown name has returned above and leaves the current scene
    // running.
    if (m_active && m_current != m_scenes.end())
        m_current->second->UnActivate();
    // Set before Activate, so that anything the activation calls back already finds this scene as
    // the current one.
    m_current = found;
    m_active = true;
    if (!found->second->Activate() && found->second->IsRefused()) {
        // A scene refused (a panorama scene without its panorama) is not current:
        // the decor has none. A scene whose activation failed otherwise stays, as before.
        m_current = m_scenes.end();
        m_active = false;
        return false;
    }
    return true;
}

void CDecor::Activate()
{
    // A repeated call replaces the manager instead of leaking the old one. No scene is activated
    // here; SetCurScene does that.
    DestroySoundManager();
    const SCoreNeighbours& neighbours = CoreGetNeighbours();
    m_soundManager = neighbours.sound ? neighbours.sound->NewSoundManager() : nullptr;
    if (!m_soundManager) {
        Log("Erreur( CDecor \\ Activate ) : Erreur allocation gestinaire de son !\n");
        return;
    }
    CCore* core = GetCore();
    core->RegisterSoundManager(m_soundManager);
    if (CInterface* screen = core->GetCurInterface())
        screen->SetDecorSoundManager(m_soundManager);
    m_ambiance.Start(m_soundManager);
}

void CDecor::UnActivate()
{
    // The order matters: the scene and the ambiance stop while the sound manager still exists, and
    // the kept sounds are destroyed by name through it before it goes.
    if (m_active && m_current != m_scenes.end())
        m_current->second->UnActivate();
    m_ambiance.Stop(m_soundManager);
    if (m_soundManager)
        for (const auto& [name, value] : m_keptSounds)
            m_soundManager->DestroySound(name.c_str());
    m_keptSounds.clear();
    DestroySoundManager();
    // The scene was let go: a later SetCurScene must not run its UnInitialize again.
    m_active = false;
    m_current = m_scenes.end();
}

void CDecor::DestroySoundManager()
{
    if (!m_soundManager)
        return;
    // The core may already be gone at this point, hence Existing and the null test. Unregistering
    // precedes the delete, or the core's volume and stop loops would call a dead manager.
    CCore* core = CCore::Existing();
    if (core)
        core->UnRegisterSoundManager(m_soundManager);
    delete m_soundManager;
    m_soundManager = nullptr;
}

void CDecor::Clear()
{
    // Must come before the deletes, because it calls UnActivate on the current scene.
    UnActivate();
    for (auto& [name, scene] : m_scenes)
        delete scene;
    m_scenes.clear();
    m_current = m_scenes.end();
    m_active = false;
}

void CDecor::LoadFrames()
{
    m_frames.clear();
    std::vector<SCoreDbNode> nodes;
    auto load = CoreGetNeighbours().loadDbNodes;
    if (m_framesFile.empty() || !load || !load(m_framesFile.c_str(), nodes)) {
        Log("Erreur( CDecor \\ LoadFrames ) : probleme de chargement de db !\n");
        return;
    }
    // try_emplace keeps the first of several nodes that share a name.
    for (const SCoreDbNode& node : nodes)
        m_frames.try_emplace(node.name, g_pWorldFrame, node.position, node.orientation, node.scale);
}

CDecor::FrameResult CDecor::FindFrame(const char* name) const
{
    FrameResult result;
    auto found = m_frames.find(name ? name : "");
    if (found == m_frames.end())
        return result;
    result.found = true;
    result.position = found->second.GetPosition(nullptr);
    result.orientation = found->second.GetOrientation(nullptr);
    result.scale = found->second.GetScale(nullptr);
    return result;
}

CDecor::FrameResult CDecor::FindWarpFrame(const char* sceneName) const
{
    int number = 0;
    if (!WarpNumber(sceneName, number))
        return FrameResult {};
    char frame[32];
    // The number is padded to at least three digits: scene "Warp_7" looks up "warp007", and
    // "Warp_1234" looks up "warp1234".
    std::snprintf(frame, sizeof frame, "warp%03d", number);
    return FindFrame(frame);
}

CDecor::FrameResult CDecor::GetCurWarpFrame() const
{
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    return scene ? FindWarpFrame(scene->GetName().c_str()) : FrameResult {};
}

void CDecor::UpdateSound()
{
    CCore* core = CCore::Existing();
    if (!m_soundManager || !core)
        return;
    uint32_t time = core->ClockMilliseconds();
    m_soundManager->Update(time);
    m_ambiance.Update(m_soundManager, time);
}

CScene* CDecor::Current(const char* method) const
{
    if (m_active && m_current != m_scenes.end())
        return m_current->second;
    Log("Erreur( CDecor \\ %s ) : Erreur iterateur de scene invalide !\n", method);
    return nullptr;
}

void CDecor::Update(uint32_t time)
{
    CScene* scene = Current("Update");
    if (!scene)
        return;
    // A current scene that is not activated is skipped, but the sounds still run. With no current
    // scene the method has already returned, and the sounds are not updated either.
    if (scene->IsActivated())
        scene->Update(time);
    UpdateSound();
}

bool CDecor::SetView(const char* view, bool smooth)
{
    CScene* scene = Current("SetView");
    return scene && scene->SetView(view, smooth);
}

bool CDecor::ActiveCurScene()
{
    CScene* scene = Current("ActiveCurScene");
    return scene && scene->Activate();
}

bool CDecor::UnActiveCurScene()
{
    CScene* scene = Current("UnActiveCurScene");
    if (!scene)
        return false;
    // m_current and m_active are left as they are, so ActiveCurScene can start the same scene
    // again.
    scene->UnActivate();
    return true;
}

CScene* CDecor::GetCurScenePtr()
{
    return Current("GetCurScenePtr");
}

void CDecor::GetCurCamera(CQuaternion& orientation, C3DVector& position, float& fieldOfView)
{
    // Without a current scene the three outputs stay untouched, so the caller must give them
    // usable values first.
    if (CScene* scene = Current("GetCurCamera"))
        scene->GetCamera(orientation, position, fieldOfView);
}

void CDecor::SetCurCamera(const CQuaternion& orientation, const C3DVector& position, float fieldOfView)
{
    CScene* scene = Current("SetCurCamera");
    if (!scene)
        return;
    // Only a CScenePanorama takes a camera; for a scene without one the cast gives null and the
    // call has no effect.
    if (auto* panorama = dynamic_cast<CScenePanorama*>(scene->GetPanorama()))
        panorama->SetCamera(orientation, position, fieldOfView);
}
