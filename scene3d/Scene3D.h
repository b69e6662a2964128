// A 3D scene built from one ".db" file: objects (a frame and an optional
// render mesh each) in a tree of frames under the scene's root frame, the
// scene's cameras ("Default" first) with one active, and its lights. Its
// meshes, textures and materials are the world's, registered by name and
// shared with every scene that names them (scene3d/SceneAssembly.h).
#pragma once

#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "render/Object.h"

#include <list>
#include <string>
#include <vector>

class C3DWorld;

class C3DScene {
public:
    // Nothing is read: the world, the root frame, no object, a default active camera.
    C3DScene(const std::string& path, C3DWorld* world);
    // The scene's lights leave the world's renderers' lists; the world's
    // resources stay registered.
    ~C3DScene();
    C3DScene(const C3DScene&) = delete;
    C3DScene& operator=(const C3DScene&) = delete;

    // Builds everything from the file at the path (registering the world's
    // resources); false, and nothing built or registered, when the file cannot
    // be opened or read.
    bool Load();
    // Adds the scene's lights to the active renderer's light list (not emptied first).
    void Activate();
    // The first object of that name that has a mesh, or null.
    C3DObject* FindObject(const std::string& name);
    void Render(bool flag);
    void RenderObject(C3DObject& object, bool flag);
    // Nothing for a name no object with a mesh has.
    void RenderObjectByName(const std::string& name, bool flag);

    C3DWorld* m_world;
    C3DFrame m_root;
    std::list<C3DObject> m_objects; // never moved: frames and FindObject pointers stay valid
    C3DCamera m_activeCamera;
    std::string m_path;
    std::vector<C3DCamera> m_cameras;
    std::vector<C3DLight> m_lights;
    // The flag word the last RenderObject handed on, and its object (what the
    // object rendering will draw with).
    uint32_t m_lastFlags = 0;
};
