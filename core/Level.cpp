/*
 * Reads a level file into a map of decors by name and keeps at most one of them current. Scene,
 * view and camera calls go on to the current decor, and without one they return false or null, or
 * do nothing. m_current is an iterator into the map, its end meaning none, so whatever empties the
 * map must also reset it. The level owns its decors and deletes them in Clear.
 */
#include "core/Level.h"

#include "core/Core.h"
#include "core/LevelFile.h"
#include "log/Log.h"

namespace {

constexpr uint32_t kDecorRecordLeast = 16; // name, scene count, ambiance count, frames name

} // namespace

CLevel::~CLevel()
{
    Clear();
}

// The level is handed out before anything can fail, so the caller has to delete it even when the
// answer is false.
bool CLevel::Create(const char* fileName, std::string& levelName, CLevel** out, LevelRead reading)
{
    CLevel* level = new CLevel;
    *out = level;
    CFileManager& files = GetCore()->GetFileManager();
    int handle = -1;
    if (!fileName || !files.Open(&handle, fileName, "rb"))
        return false;
    CLevelFile file(files, handle);
    // The lambda gathers every way out of the reading, so the file is closed on each of them.
    bool read = [&] {
        if (!file.String(levelName)) {
            Log("Erreur( CLevel \\ Create ) : Erreur lecture nom de level !\n");
            return false;
        }
        level->m_fileName = fileName;
        level->m_name = levelName;
        uint32_t count = 0;
        if (!file.Count(count, kDecorRecordLeast)) {
            Log("Erreur( CLevel \\ Create ) : Erreur nombre de decors !\n");
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            std::string decorName;
            CDecor* decor = nullptr;
            // A failed read may leave a partly built decor behind; deleting it is harmless if it
            // is null.
            if (!CDecor::Create(handle, decorName, &decor, level, reading)) {
                delete decor;
                return false;
            }
            // A repeated name is refused and the level has not taken the decor, so it is deleted
            // here. The decors added earlier stay with the level.
            if (!level->AddDecor(decorName.c_str(), decor)) {
                delete decor;
                return false;
            }
        }
        return true;
    }();
    files.Close(handle);
    return read;
}

void CLevel::Clear()
{
    for (auto& [name, decor] : m_decors)
        delete decor;
    m_decors.clear();
    // Clearing the map invalidated the iterator, so it is set again afterwards.
    m_current = m_decors.end();
    m_active = false;
}

bool CLevel::AddDecor(const char* name, CDecor* decor)
{
    return m_decors.emplace(name ? name : "", decor).second;
}

// The name is looked up first, so an unknown one leaves the current decor running. Asking for the
// current decor succeeds without activating it a second time.
bool CLevel::SetCurDecor(const char* name)
{
    auto found = m_decors.find(name ? name : "");
    if (found == m_decors.end())
        return false;
    if (found == m_current)
        return true;
    if (CDecor* current = Current())
        current->UnActivate();
    // Set before Activate, so anything that asks the level for its decor during activation gets
    // the new one.
    m_current = found;
    m_active = true;
    found->second->Activate();
    return true;
}

bool CLevel::UnActivate()
{
    if (CDecor* current = Current())
        current->UnActivate();
    m_active = false;
    m_current = m_decors.end();
    return true;
}

bool CLevel::SetCurScene(const char* name)
{
    CDecor* decor = Current();
    return decor && decor->SetCurScene(name);
}

bool CLevel::SetView(const char* view, bool smooth)
{
    CDecor* decor = Current();
    return decor && decor->SetView(view, smooth);
}

void CLevel::SetCurCamera(const CQuaternion& orientation, const C3DVector& position, float fieldOfView)
{
    if (CDecor* decor = Current())
        decor->SetCurCamera(orientation, position, fieldOfView);
}

bool CLevel::ActiveCurScene()
{
    CDecor* decor = Current();
    return decor && decor->ActiveCurScene();
}

bool CLevel::UnActiveCurScene()
{
    CDecor* decor = Current();
    return decor && decor->UnActiveCurScene();
}

CScene* CLevel::GetCurScenePtr()
{
    CDecor* decor = Current();
    return decor ? decor->GetCurScenePtr() : nullptr;
}

CScene* CLevel::PeekCurScene()
{
    CDecor* decor = Current();
    return decor ? decor->PeekCurScene() : nullptr;
}

void CLevel::SaveWarpState()
{
    if (!Current())
        return;
    // The script hook may be null, and its result is ignored.
    if (int (*save)() = CCore::GetWorldScripts().saveWarpState)
        save();
}

CDecor* CLevel::GetCurDecorPtr()
{
    return Current();
}

// The pointer is into the decor's own name, so it lasts no longer than the decor; null means no
// current decor.
const char* CLevel::GetCurDecorName()
{
    CDecor* decor = Current();
    return decor ? decor->GetName().c_str() : nullptr;
}

const char* CLevel::GetCurSceneName()
{
    CScene* scene = GetCurScenePtr();
    return scene ? scene->GetName().c_str() : nullptr;
}
