// Scene assembly: a ".db" file's textures, materials and meshes registered in
// the world's maps (the first scene to use a name defines it for the whole
// run), and its hierarchy made into the scene's objects.
#pragma once

#include "gfx2d/Texture.h"
#include "math3d/DbRecords.h"
#include "math3d/Material.h"
#include "render/Mesh.h"
#include "scene3d/DbScene.h"

#include <map>
#include <string>
#include <utility>

class C3DScene;

// Inserts a copy of the value under `name` when no entry has it: (the entry, true);
// otherwise (the existing entry, false). A texture's copy has no surface.
std::pair<CTexture*, bool> RegisterTexture(
    std::map<std::string, CTexture>& map, const std::string& name, const CTexture& texture);
std::pair<C3DMaterial*, bool> RegisterMaterial(
    std::map<std::string, C3DMaterial>& map, const std::string& name, const C3DMaterial& material);
std::pair<C3DMesh*, bool> RegisterMesh(
    std::map<std::string, C3DMesh>& map, const std::string& name, const C3DMesh& mesh);

// The runtime material of a ".db" material, with the registered texture of its
// texture image name (null when there is none).
void ConvertDbMaterial(
    const CDbMaterial& source, C3DMaterial& target, std::map<std::string, CTexture>& textures);
// Builds a registered render mesh and binds its group materials: one entry
// for each group material name, null for a name not registered.
void BuildSceneMesh(
    const CDbMesh& source, C3DMesh& target, std::map<std::string, C3DMaterial>& materials, uint32_t options);
// Appends an object for each descendant of `parent`, depth first, each under
// the first object of its parent's name. A node already on the way down (a
// hierarchy that loops) is not expanded again: error line, false, the descent ends.
bool AddChildObjects(
    const CDbScene& file, const CDbNode& parent, std::map<std::string, C3DMesh>& meshes, C3DScene& scene);
