// A scene made current as the program makes one: held by a decor of a level
// that the core keeps (as a level it read), with that level, decor and scene
// current. Entering activates the decor and the scene; the core destroys the
// level, the decor and the scene with its levels.
#pragma once

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Level.h"
#include "core/Scene.h"

namespace kit {

inline constexpr const char* kSceneLevel = "Kit";

// Creates `scene` under `name` with its script file (none: null) in a new
// decor "Kit" of a new level "Kit", hands the level to the core (replacing one
// of that name) and makes the level and the decor current (the decor
// activated), not yet the scene. The decor.
template <class Scene>
CDecor* PlaceScene(CCore* core, Scene* scene, const char* name = "Kit", const char* script = nullptr)
{
    auto* decor = new CDecor;
    scene->Create(decor, name, script, 0.0f);
    decor->AddScene(name, scene);
    auto* level = new CLevel;
    level->AddDecor(kSceneLevel, decor);
    core->AddLevel(kSceneLevel, level);
    core->SetCurLevel(kSceneLevel);
    level->SetCurDecor(kSceneLevel);
    return decor;
}

// PlaceScene, then the scene made current (activated). The scene, for the caller's use.
template <class Scene>
Scene* EnterScene(CCore* core, Scene* scene, const char* name = "Kit", const char* script = nullptr)
{
    PlaceScene(core, scene, name, script)->SetCurScene(name);
    return scene;
}

// Destroys the core's levels, the level "Kit" with them (its scene unactivated first).
inline void LeaveScene(CCore* core)
{
    core->DestroyLevels();
}

} // namespace kit
