/*
 * Builds a scene from one ".db" file and draws it through the world's active renderer. Load finds
 * or adds the shared textures, materials and meshes in the world's maps, then keeps the objects,
 * cameras and lights in the scene itself. Objects point at the world's meshes, and Activate hands
 * the renderer pointers into m_lights, so the world must outlive the scene and m_lights must stay
 * put once activated. Load comes first, then Activate, then the render calls, which draw with
 * m_activeCamera.
 */
#include "scene3d/Scene3D.h"

#include "core/Core.h"
#include "log/Log.h"
#include "math3d/Material.h"
#include "math3d/Matrix.h"
#include "platform/DirectX.h"
#include "scene3d/DbFile.h"
#include "scene3d/DbLight.h"
#include "scene3d/SceneAssembly.h"
#include "scene3d/World.h"

#include <cmath>

C3DScene::C3DScene(const std::string& path, C3DWorld* world)
    : m_world(world)
    , m_path(path)
{
}

C3DScene::~C3DScene()
{
    // The renderers may still hold the addresses Activate gave them, so these are withdrawn before
    // m_lights frees its elements.
    if (m_world)
        for (const C3DLight& light : m_lights)
            m_world->ForgetLight(&light);
}

// The order follows the pointers: materials look up textures, meshes look up materials, and
// objects look up meshes. A file that cannot be read fails before anything changes; a looping
// hierarchy fails later, with the world's maps and m_objects already partly filled.
bool C3DScene::Load()
{
    CDbScene file;
    if (!m_world || !LoadDbPath(m_path, file))
        return false;
    C3DWorld& world = *m_world;
    // Textures, materials and meshes: the first scene to use a name defines it.
    for (const auto& [key, material] : file.materials) {
        if (material.texts[2].empty())
            continue;
        // An empty texture goes in first and is filled in place, so a name shared by several
        // materials is loaded once.
        auto [texture, inserted] = RegisterTexture(world.m_textures, material.texts[2], CTexture());
        if (inserted)
            LoadDbTexture(material, *texture);
    }
    for (const auto& [key, material] : file.materials) {
        auto [runtime, inserted] = RegisterMaterial(world.m_materials, material.texts[0], C3DMaterial());
        if (inserted)
            ConvertDbMaterial(material, *runtime, world.m_textures);
    }
    for (const auto& [key, mesh] : file.meshes) {
        auto [render, inserted] = RegisterMesh(world.m_meshes, mesh.name, C3DMesh());
        if (inserted)
            BuildSceneMesh(mesh, *render, world.m_materials, 2);
    }
    // The objects: each root node, then its descendants depth first.
    for (const auto& [key, node] : file.hierarchy) {
        if (!node.parentName.empty())
            continue;
        auto mesh = world.m_meshes.find(node.meshName);
        C3DMatrix rotation;
        rotation.SetQuaternion(node.orientation);
        // A mesh name that is not registered gives a null mesh; the object still carries a frame
        // for its children.
        m_objects.emplace_back(mesh == world.m_meshes.end() ? nullptr : &mesh->second, &m_root, node.name,
            CQuaternion(rotation), node.position, node.scale, node.flags);
        if (!AddChildObjects(file, node, world.m_meshes, *this))
            return false;
    }
    // The cameras: "Default" first, then the file's, each over the one before.
    CCore* core = CCore::Existing();
    const int32_t width = core ? core->GetDisplayWidth() : 640;
    const int32_t height = core ? core->GetDisplayHeight() : 480;
    C3DCamera camera;
    // At 640 x 480 the centre is (320, 240) and the viewport's inclusive edges end at 639 and 479.
    camera.SetCenter(float(width) * 0.5f, float(height) * 0.5f);
    camera.SetViewport(CScreenRect(0, 0, width - 1, height - 1));
    // The angle is 0.42222223 of a half turn, about 76 degrees.
    camera.SetFieldOfView(3.1415927f * 0.42222223f, width, height, width, height);
    camera.SetNear(5.0f);
    camera.SetFar(50000.0f);
    camera.m_Name = "Default";
    m_cameras.push_back(camera);
    for (const auto& [key, record] : file.cameras) {
        InitCameraFromDb(record, camera);
        m_cameras.push_back(camera);
    }
    // A copy: later changes to m_cameras do not reach the active camera.
    m_activeCamera = m_cameras.front();
    // The lights, each converted over the one before (a template first).
    C3DLight light;
    light.flags = 0x10;
    light.colour1 = UnpackARGB(0xFF646464);
    light.colour2 = C3DVector4(1.0f, 1.0f, 1.0f, 1.0f);
    light.colour3 = UnpackARGB(0x00FFFFFF);
    light.value1 = 1.0f;
    light.value2 = 0.0f;
    light.value3 = 0.000001f;
    light.coneAngle = 1.0f;
    light.coneCosine = std::cos(1.0f);
    light.exponent = 4.0f;
    light.spare = 0.0f;
    light.name = "Omni";
    m_lights.reserve(file.lights.size());
    for (const auto& [key, record] : file.lights) {
        ConvertDbLight(record, light);
        m_lights.push_back(light);
    }
    return true;
}

void C3DScene::Activate()
{
    if (!m_world)
        return;
    C3DRenderer& renderer = m_world->ActiveRenderer();
    for (C3DLight& light : m_lights)
        renderer.AddLight(&light);
}

C3DObject* C3DScene::FindObject(const std::string& name)
{
    for (C3DObject& object : m_objects)
        if (object.mesh && object.name == name)
            return &object;
    return nullptr;
}

void C3DScene::Render(bool flag)
{
    // The device's depth relation, on the adapters that need it.
    IDirect3DDevice3* device = g_D3DDevice;
    if (m_world && m_world->m_d3dState.adapter && device) {
        const C3DCamera& c = m_activeCamera;
        const CScreenRect& v = c.m_Viewport;
        CDirect3DViewport::Viewport(v);
        const float n = c.m_Near, f = c.m_Far;
        const C3DVector p1 = c.Unproject(C3DVector(float(v.left), float(v.top), n));
        const C3DVector p2 = c.Unproject(C3DVector(float(v.right), float(v.bottom), n));
        // Equal planes would make the divisions by f - n below fail.
        if (n < f) {
            D3DMATRIX identity {};
            identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
            D3DMATRIX world = identity, view = identity, projection {};
            projection._11 = 2 * n / (p2.x - p1.x);
            projection._22 = 2 * n / (p1.y - p2.y);
            projection._31 = (p1.x + p2.x) / (p2.x - p1.x);
            projection._32 = (p1.y + p2.y) / (p1.y - p2.y);
            // With n = 5 and f = 50000, _33 is about 1.0001 and _43 about -5.0005, so z = 5 maps
            // to depth 0 and z = 50000 to 1 after the division by z that _34 sets up.
            projection._33 = f / (f - n);
            projection._34 = 1.0f;
            projection._43 = -(f * n) / (f - n);
            if (device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world) == DD_OK
                && device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view) == DD_OK)
                device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
        }
    }
    for (C3DObject& object : m_objects)
        RenderObject(object, flag);
}

void C3DScene::RenderObject(C3DObject& object, bool flag)
{
    // The object rendering takes 0x700000 (0x1700000 on the caller's flag) and object tag 0.
    m_lastFlags = flag ? 0x1700000 : 0x700000;
    if (!object.mesh || !m_world)
        return;
    if (C3DWorld::Hardware())
        m_world->m_d3dRenderer.RenderDirect3D(m_activeCamera, object.frame, *object.mesh, m_lastFlags);
    else
        m_world->m_softRenderer.RenderSoftware(m_activeCamera, object.frame, *object.mesh, m_lastFlags, 0);
}

void C3DScene::RenderObjectByName(const std::string& name, bool flag)
{
    if (C3DObject* object = FindObject(name))
        RenderObject(*object, flag);
}
