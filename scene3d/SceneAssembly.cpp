/*
 * Fills the world's name maps and turns a file's node records into scene objects. Registration
 * goes through one template that keeps the first entry of a name; the converters then link
 * materials to textures and meshes to materials by address, so the maps must be filled in that
 * order. The hierarchy walk appends a parent before its children, which lets a child find its
 * parent's frame by name.
 */
#include "scene3d/SceneAssembly.h"

#include "log/Log.h"
#include "math3d/Matrix.h"
#include "scene3d/MeshBuilder.h"
#include "scene3d/Scene3D.h"

#include <algorithm>
#include <vector>

namespace {

template <class T>
std::pair<T*, bool> Register(std::map<std::string, T>& map, const std::string& name, const T& value)
{
    // try_emplace leaves an existing entry untouched, and std::map nodes do not move, so the
    // address stays good as the map grows.
    auto [it, inserted] = map.try_emplace(name, value);
    return { &it->second, inserted };
}

// The frame of the first object of that name, or the scene's root frame.
C3DFrame* ParentFrame(C3DScene& scene, const std::string& name)
{
    if (!name.empty())
        for (C3DObject& object : scene.m_objects)
            if (object.name == name)
                return &object.frame;
    return &scene.m_root;
}

bool AddChildren(const CDbScene& file, const CDbNode& parent, std::map<std::string, C3DMesh>& meshes,
    C3DScene& scene, std::vector<const CDbNode*>& path)
{
    path.push_back(&parent);
    for (const auto& [key, child] : file.hierarchy) {
        if (child.parentName != parent.name)
            continue;
        // The path holds the nodes above by address, not by name. With a root "A" and a node "A"
        // whose parent is "A", the node is added under the root, then meets itself among its own
        // children and the walk stops.
        if (std::find(path.begin(), path.end(), &child) != path.end()) {
            Log("Erreur ( C3DScene \\ AddChildObjects ) : la hierarchie boucle sur %s", child.name.c_str());
            return false;
        }
        auto mesh = meshes.find(child.meshName);
        C3DMatrix rotation;
        rotation.SetQuaternion(child.orientation);
        scene.m_objects.emplace_back(mesh == meshes.end() ? nullptr : &mesh->second,
            ParentFrame(scene, child.parentName), child.name, CQuaternion(rotation), child.position,
            child.scale, child.flags);
        if (!AddChildren(file, child, meshes, scene, path))
            return false;
    }
    // Off the path again, so that it holds just ancestors when the caller goes on to the next
    // sibling.
    path.pop_back();
    return true;
}

} // namespace

std::pair<CTexture*, bool> RegisterTexture(
    std::map<std::string, CTexture>& map, const std::string& name, const CTexture& texture)
{
    return Register(map, name, texture);
}

std::pair<C3DMaterial*, bool> RegisterMaterial(
    std::map<std::string, C3DMaterial>& map, const std::string& name, const C3DMaterial& material)
{
    return Register(map, name, material);
}

std::pair<C3DMesh*, bool> RegisterMesh(
    std::map<std::string, C3DMesh>& map, const std::string& name, const C3DMesh& mesh)
{
    return Register(map, name, mesh);
}

void ConvertDbMaterial(
    const CDbMaterial& source, C3DMaterial& target, std::map<std::string, CTexture>& textures)
{
    FillMaterialFromDb(target, source);
    auto texture = textures.find(source.texts[2]);
    target.texture = texture == textures.end() ? nullptr : &texture->second;
}

void BuildSceneMesh(
    const CDbMesh& source, C3DMesh& target, std::map<std::string, C3DMaterial>& materials, uint32_t options)
{
    BuildMesh(source, target, options);
    target.groupMaterials.clear();
    target.groupMaterials.reserve(source.groupMaterials.size());
    for (const std::string& name : source.groupMaterials) {
        // A missing name still takes a slot, so the positions match source.groupMaterials.
        auto material = materials.find(name);
        target.groupMaterials.push_back(material == materials.end() ? nullptr : &material->second);
    }
}

bool AddChildObjects(
    const CDbScene& file, const CDbNode& parent, std::map<std::string, C3DMesh>& meshes, C3DScene& scene)
{
    std::vector<const CDbNode*> path;
    return AddChildren(file, parent, meshes, scene, path);
}
