#include "kit/coffret_writer.h"

#include "kit/db_meshes.h"
#include "kit/tga_writer.h"

#include <cmath>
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

// The camera "Camera01" at `eye` on the side (+x), looking along -x; the frame's
// +z is its view, its +y the screen's downward.
const CQuaternion kTowardsMinusX(C3DVector(0.0f, 1.0f, 0.0f), -1.5707964f);

void AddSideCamera(CDbScene& scene, const C3DVector& eye)
{
    CDbCamera c;
    c.name = "Camera01";
    c.orientation = kTowardsMinusX;
    c.position = eye;
    c.fieldOfView = 1.0f;
    c.nearDistance = 10.0f;
    c.farDistance = 10000.0f;
    scene.cameras[c.name] = c;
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

// The six wheels "Serrure0%d" (mesh "CoffretRoue") on the axis, wheel w at z =
// -kKitCoffretPitch x w, and their indicators "Bouton_0%d" (mesh "CoffretBouton")
// at `indicator`'s x and y beside them.
void AddWheels(CDbScene& scene, float wheelScale, const C3DVector& indicator, float indicatorScale)
{
    for (int w = 1; w <= 6; ++w) {
        char name[32];
        const float z = -kKitCoffretPitch * float(w);
        std::snprintf(name, sizeof name, "Serrure0%d", w);
        AddNode(scene, name, "CoffretRoue", C3DVector(0.0f, 0.0f, z), wheelScale);
        std::snprintf(name, sizeof name, "Bouton_0%d", w);
        AddNode(scene, name, "CoffretBouton", C3DVector(indicator.x, indicator.y, z), indicatorScale);
    }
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
    AddWheels(scene, 100.0f, C3DVector(0.0f, -140.0f, 0.0f), 20.0f);
    const C3DVector eye(2200.0f, 200.0f, -3.5f * kKitCoffretPitch);
    if (camera)
        AddSideCamera(scene, eye);
    CDbLight light;
    light.name = "Lampe01";
    light.flags = 0x1 | 0x2; // ambient and directional
    light.orientation = kTowardsMinusX;
    light.position = eye;
    light.colourA = 0xFF505050u;
    light.colourD = 0xFFFFFFFFu;
    light.intensity = 1.0f;
    scene.lights[light.name] = light;
    return scene;
}

namespace {

struct KitRgb {
    uint8_t r, g, b;
};

// A texture of 64 x 64 pixels in two colours: bands `band` pixels wide across
// x (0: one colour), a 24-bit TGA stored top row first.
std::vector<uint8_t> BandTexture(KitRgb base, KitRgb band, int width)
{
    TgaHeader header;
    header.imageType = 2;
    header.width = 64;
    header.height = 64;
    header.pixelDepth = 24;
    header.descriptor = 0x20;
    std::vector<uint8_t> body;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const KitRgb c = width > 0 && (x / width) % 2 ? band : base;
            body.insert(body.end(), { c.b, c.g, c.r });
        }
    const std::string tga = KitTga(header, {}, {}, body);
    return std::vector<uint8_t>(tga.begin(), tga.end());
}

// A textured cuboid mesh of half extents (hx, hy, hz), every side spanning the texture.
void AddCuboid(CDbScene& scene, const std::string& mesh, const std::string& material, const C3DVector& half)
{
    CDbMesh box = KitDbTexturedCube();
    box.name = mesh;
    box.groupMaterials = { material };
    for (C3DVector& p : box.positions)
        p = C3DVector(p.x * half.x, p.y * half.y, p.z * half.z);
    box.bounds.halfExtents[0] = half.x;
    box.bounds.halfExtents[1] = half.y;
    box.bounds.halfExtents[2] = half.z;
    box.bounds.radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    scene.meshes[mesh] = box;
}

void AddMaterial(CDbScene& scene, const std::string& material, const std::string& texture)
{
    CDbMaterial m;
    m.texts[0] = material;
    m.texts[2] = texture;
    m.colours[0] = m.colours[1] = 0xFFFFFFFFu;
    m.colours[2] = 0xFF202020u;
    m.lastValue = 1.0f;
    scene.materials[material] = m;
}

} // namespace

CDbScene KitCoffretBoxScene()
{
    const float middle = -3.5f * kKitCoffretPitch;
    CDbScene scene;
    AddMaterial(scene, "Bois", "Coffret_Bois.tga");
    AddMaterial(scene, "Laiton", "Coffret_Laiton.tga");
    AddMaterial(scene, "Rubis", "Coffret_Rubis.tga");
    AddMaterial(scene, "Couvercle", "Coffret_Couvercle.tga");
    AddMaterial(scene, "Ebene", "Coffret_Ebene.tga");
    // The wheels are square and banded, so that a quarter turn shows; the key is a
    // flat bit, so that its turn does too.
    AddCuboid(scene, "CoffretRoue", "Bois", C3DVector(100.0f, 100.0f, 90.0f));
    AddCuboid(scene, "CoffretClef", "Laiton", C3DVector(20.0f, 70.0f, 110.0f));
    AddCuboid(scene, "CoffretBouton", "Rubis", C3DVector(20.0f, 20.0f, 20.0f));
    AddCuboid(scene, "CoffretCouvercle", "Couvercle", C3DVector(12.0f, 230.0f, 860.0f));
    AddCuboid(scene, "CoffretCotes", "Ebene", C3DVector(260.0f, 60.0f, 900.0f));
    AddCuboid(scene, "CoffretCharniere", "Laiton", C3DVector(24.0f, 24.0f, 880.0f));
    AddNode(scene, "Clef", "CoffretClef", C3DVector(0.0f, 0.0f, 0.0f), 1.0f);
    // The lid is the box's mark: it leaves its place when the box opens.
    AddNode(scene, "Rep\xE8re", "CoffretCouvercle", C3DVector(-260.0f, -40.0f, middle), 1.0f);
    AddNode(scene, "Cotes", "CoffretCotes", C3DVector(0.0f, 260.0f, middle), 1.0f);
    AddNode(scene, "Charniere", "CoffretCharniere", C3DVector(-260.0f, 190.0f, middle), 1.0f);
    AddWheels(scene, 1.0f, C3DVector(60.0f, 150.0f, 0.0f), 1.0f);
    const C3DVector eye(2400.0f, 0.0f, middle);
    AddSideCamera(scene, eye);
    // A white light along the view and a dim ambient one.
    CDbLight key;
    key.name = "Lampe01";
    key.flags = 0x2;
    key.orientation = kTowardsMinusX;
    key.position = eye;
    key.colourD = 0xFFFFFFFFu;
    key.intensity = 1.0f;
    scene.lights[key.name] = key;
    CDbLight fill;
    fill.name = "Lampe02";
    fill.flags = 0x1;
    fill.colourA = 0xFF404040u;
    fill.intensity = 1.0f;
    scene.lights[fill.name] = fill;
    return scene;
}

std::vector<KitDataFile> KitCoffretBoxTextures()
{
    return {
        { "tga/Coffret_Bois.tga", BandTexture({ 176, 112, 48 }, { 96, 56, 24 }, 8) },
        { "tga/Coffret_Laiton.tga", BandTexture({ 224, 184, 64 }, { 224, 184, 64 }, 0) },
        { "tga/Coffret_Rubis.tga", BandTexture({ 208, 24, 40 }, { 208, 24, 40 }, 0) },
        { "tga/Coffret_Couvercle.tga", BandTexture({ 40, 150, 140 }, { 24, 100, 96 }, 16) },
        { "tga/Coffret_Ebene.tga", BandTexture({ 72, 48, 40 }, { 56, 36, 30 }, 32) },
    };
}
