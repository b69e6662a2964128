// The scripts' record of where the player stands: the current level file,
// level, decor and scene and the panorama's view, kept in Lua globals so that
// a save game carries them and the world can be loaded back from them after a
// module or a video let it go.
#include "core/Core.h"
#include "core/Item.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "log/Log.h"
#include "scriptapi/ScriptFunction.h"

namespace {

lua_State* WorldLuaState()
{
    CCore* core = CCore::Existing();
    return core ? core->GetScriptManager()->GetLuaState() : nullptr;
}

// A name the core cannot give makes the global nil.
void SetNameGlobal(const char* global, const char* value)
{
    if (value) {
        CScriptFunction::SetGlobalString(global, value);
        return;
    }
    if (lua_State* L = WorldLuaState()) {
        lua_pushnil(L);
        lua_setglobal(L, global);
    }
}

void SetViewGlobals(const CQuaternion& orientation, const C3DVector& position, float fieldOfView)
{
    const float values[8] = { orientation.x, orientation.y, orientation.z, orientation.w, position.x, position.y,
        position.z, fieldOfView };
    static const char* const names[8] = { "CurViewQuaternion0", "CurViewQuaternion1", "CurViewQuaternion2",
        "CurViewQuaternion3", "CurViewTranslation0", "CurViewTranslation1", "CurViewTranslation2", "CurViewFOV" };
    for (int i = 0; i < 8; ++i)
        CScriptFunction::SetGlobalNumber(names[i], values[i]);
}

CScenePanorama* Panorama(CScene* scene)
{
    return scene ? dynamic_cast<CScenePanorama*>(scene->GetPanorama()) : nullptr;
}

} // namespace

int CScriptFunction::SaveWarpState()
{
    CCore* core = CCore::Existing();
    if (!core)
        return 0;
    SetNameGlobal(SavedPlace::kLevelFile, core->GetCurLevelFileName());
    SetNameGlobal(SavedPlace::kLevel, core->GetCurLevelName());
    SetNameGlobal(SavedPlace::kDecor, core->GetCurDecorName());
    SetNameGlobal(SavedPlace::kScene, core->GetCurSceneName());
    CScene* scene = core->GetCurrentScene();
    if (!scene || scene->GetType() != 0)
        return 0;
    CQuaternion orientation(0.0f, 0.0f, 0.0f, 1.0f);
    C3DVector position(0.0f, 0.0f, 0.0f);
    float fieldOfView = 0.0f;
    if (CScenePanorama* panorama = Panorama(scene))
        panorama->GetCamera(orientation, position, fieldOfView);
    SetViewGlobals(orientation, position, fieldOfView);
    return 0;
}

int CScriptFunction::SaveWarpState(const char* levelFile, const char* level, const char* decor, const char* scene,
    CQuaternion* orientation, C3DVector* position, float fieldOfView)
{
    // A quaternion or vector the script kept past its end arrives as null.
    if (!orientation || !position) {
        ::Log("Erreur ( CScriptFunction \\ SaveWarpState ) : orientation ou position invalide !\n");
        return -1;
    }
    SetNameGlobal(SavedPlace::kLevelFile, levelFile);
    SetNameGlobal(SavedPlace::kLevel, level);
    SetNameGlobal(SavedPlace::kDecor, decor);
    SetNameGlobal(SavedPlace::kScene, scene);
    SetViewGlobals(*orientation, *position, fieldOfView);
    return 0;
}

int CScriptFunction::RestaureWarpState()
{
    CCore* core = CCore::Existing();
    lua_State* L = WorldLuaState();
    if (!core || !L)
        return -1;
    // Without a saved level file (or an empty one: none yet) there is nothing to go back to.
    lua_getglobal(L, SavedPlace::kLevelFile);
    const bool saved = lua_type(L, -1) == LUA_TSTRING;
    lua_settop(L, -2);
    std::string file, level, decor, scene;
    if (!saved || !GetGlobalString(SavedPlace::kLevelFile, &file) || file.empty() || !core->PostLoadLevel(file.c_str())) {
        // A load that brought no place to go to is put back, whatever its script does next.
        core->LoadShowsNoPlace();
        return -1;
    }
    GetGlobalString(SavedPlace::kLevel, &level);
    GetGlobalString(SavedPlace::kDecor, &decor);
    GetGlobalString(SavedPlace::kScene, &scene);
    core->PostSetStateLevel(level.c_str(), decor.c_str(), scene.c_str(), "");
    return 0;
}

int CScriptFunction::RestaureOrientation()
{
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    if (!scene || scene->GetType() != 0)
        return 0;
    float q[4] = {}, t[3] = {}, fieldOfView = 0.0f;
    for (int i = 0; i < 4; ++i)
        GetGlobalNumber(("CurViewQuaternion" + std::to_string(i)).c_str(), &q[i]);
    for (int i = 0; i < 3; ++i)
        GetGlobalNumber(("CurViewTranslation" + std::to_string(i)).c_str(), &t[i]);
    GetGlobalNumber("CurViewFOV", &fieldOfView);
    core->SetCameraOrientation(CQuaternion(q[0], q[1], q[2], q[3]), C3DVector(t[0], t[1], t[2]), fieldOfView);
    return 0;
}
