#include "kit/coffret_writer.h"

#include "kit/db_meshes.h"

#include <cstdio>

std::vector<uint8_t> KitWriteCoffret(const std::vector<KitCoffretWheel>& wheels)
{
    std::vector<uint8_t> bytes;
    for (const KitCoffretWheel& wheel : wheels)
        bytes.push_back(uint8_t(32 + (wheel.notches & 0xF) + 16 * wheel.position));
    return bytes;
}

std::vector<uint8_t> KitWriteCoffret(const std::string& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

namespace {

// A box mesh of its own name and material (one colour, no texture).
void AddBox(CDbScene& scene, const std::string& mesh, const std::string& material, uint32_t colour)
{
    CDbMesh box = KitDbCube(false);
    box.name = mesh;
    box.groupMaterials = { material };
    scene.meshes[mesh] = box;
    CDbMaterial m;
    m.texts[0] = material;
    m.colours[0] = m.colours[1] = colour;
    m.colours[2] = 0xFF404040u;
    m.lastValue = 1.0f;
    scene.materials[material] = m;
}

void AddNode(CDbScene& scene, const std::string& name, const std::string& mesh, const C3DVector& position,
    float scale)
{
    CDbNode node;
    node.name = name;
    node.meshName = mesh;
    node.position = position;
    node.scale = scale;
    scene.hierarchy[name] = node;
}

} // namespace

CDbScene KitCoffretScene(bool camera)
{
    CDbScene scene;
    AddBox(scene, "CoffretRoue", "Bois", 0xFF8A5A2Bu);
    AddBox(scene, "CoffretClef", "Laiton", 0xFFD4AF37u);
    AddBox(scene, "CoffretBouton", "Rubis", 0xFFC01020u);
    AddBox(scene, "CoffretRepere", "Ivoire", 0xFFF0E8D0u);
    AddNode(scene, "Clef", "CoffretClef", C3DVector(0.0f, 0.0f, 0.0f), 30.0f);
    AddNode(scene, "Rep\xE8re", "CoffretRepere", C3DVector(-160.0f, 0.0f, -3.5f * kKitCoffretPitch), 25.0f);
    for (int w = 1; w <= 6; ++w) {
        char name[32];
        const float z = -kKitCoffretPitch * float(w);
        std::snprintf(name, sizeof name, "Serrure0%d", w);
        AddNode(scene, name, "CoffretRoue", C3DVector(0.0f, 0.0f, z), 100.0f);
        std::snprintf(name, sizeof name, "Bouton_0%d", w);
        AddNode(scene, name, "CoffretBouton", C3DVector(0.0f, -140.0f, z), 20.0f);
    }
    // From the side (+x), looking along -x at the middle of the axis; the frame's +z is its view.
    const CQuaternion towardsMinusX(C3DVector(0.0f, 1.0f, 0.0f), -1.5707964f);
    const C3DVector eye(2200.0f, 200.0f, -3.5f * kKitCoffretPitch);
    if (camera) {
        CDbCamera c;
        c.name = "Camera01";
        c.orientation = towardsMinusX;
        c.position = eye;
        c.fieldOfView = 1.0f;
        c.nearDistance = 10.0f;
        c.farDistance = 10000.0f;
        scene.cameras[c.name] = c;
    }
    CDbLight light;
    light.name = "Lampe01";
    light.flags = 0x1 | 0x2; // ambient and directional
    light.orientation = towardsMinusX;
    light.position = eye;
    light.colourA = 0xFF505050u;
    light.colourD = 0xFFFFFFFFu;
    light.intensity = 1.0f;
    scene.lights[light.name] = light;
    return scene;
}
