// The puzzle box's data for the sample game: its scene db\coffret.db (a textured
// box seen from the side: the six wheels threaded on the z axis, the key at the
// axis' mouth, an indicator under each wheel, the lid standing behind the wheels
// on its hinge, the box's sides below them; two lights and a camera), the
// textures of its parts under tga\, and its screen's files: the background, the
// four arrows, the help's picture and the six sounds.
#include "kit/coffret_writer.h"
#include "kit/db_meshes.h"
#include "kit/db_writer.h"
#include "kit/jpeg_writer.h"
#include "kit/sprite_writer.h"
#include "kit/tga_writer.h"
#include "kit/wav_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using BoxFileWriter = bool (*)(const fs::path&, const std::vector<uint8_t>&);

namespace {

struct BoxRgb {
    uint8_t r, g, b;
};

// A texture of 64 x 64 pixels in two colours: bands `band` pixels wide across
// x (0: one colour), a 24-bit TGA stored top row first.
std::vector<uint8_t> BandTexture(BoxRgb base, BoxRgb band, int width)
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
            const BoxRgb c = width > 0 && (x / width) % 2 ? band : base;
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

void AddNode(CDbScene& scene, const std::string& name, const std::string& mesh, const C3DVector& position)
{
    CDbNode node;
    node.name = name;
    node.meshName = mesh;
    node.position = position;
    node.scale = 1.0f;
    scene.hierarchy[name] = node;
}

CDbScene BoxScene()
{
    const float pitch = kKitCoffretPitch;
    const float middle = -3.5f * pitch;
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
    AddNode(scene, "Clef", "CoffretClef", C3DVector(0.0f, 0.0f, 0.0f));
    // The lid is the box's mark: it leaves its place when the box opens.
    AddNode(scene, "Rep\xE8re", "CoffretCouvercle", C3DVector(-260.0f, -40.0f, middle));
    AddNode(scene, "Cotes", "CoffretCotes", C3DVector(0.0f, 260.0f, middle));
    AddNode(scene, "Charniere", "CoffretCharniere", C3DVector(-260.0f, 190.0f, middle));
    for (int w = 1; w <= 6; ++w) {
        char name[32];
        const float z = -pitch * float(w);
        std::snprintf(name, sizeof name, "Serrure0%d", w);
        AddNode(scene, name, "CoffretRoue", C3DVector(0.0f, 0.0f, z));
        std::snprintf(name, sizeof name, "Bouton_0%d", w);
        AddNode(scene, name, "CoffretBouton", C3DVector(60.0f, 150.0f, z));
    }
    // From the side (+x), looking along -x at the middle of the axis; the frame's +z
// is its view, its +y the screen's downward.
    const CQuaternion towardsMinusX(C3DVector(0.0f, 1.0f, 0.0f), -1.5707964f);
    const C3DVector eye(2400.0f, 0.0f, middle);
    CDbCamera camera;
    camera.name = "Camera01";
    camera.orientation = towardsMinusX;
    camera.position = eye;
    camera.fieldOfView = 1.0f;
    camera.nearDistance = 10.0f;
    camera.farDistance = 10000.0f;
    scene.cameras[camera.name] = camera;
    // A white light along the view and a dim ambient one.
    CDbLight key;
    key.name = "Lampe01";
    key.flags = 0x2;
    key.orientation = towardsMinusX;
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

// A 16-bit mono sound at 22050 Hz gliding from `from` to `to` Hz over a fifth of a second.
std::vector<uint8_t> Glide(double from, double to)
{
    const uint32_t rate = 22050;
    const uint32_t count = rate / 5;
    std::vector<uint8_t> pcm;
    double phase = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        phase += 2.0 * M_PI * (from + (to - from) * i / count) / rate;
        const int16_t v = int16_t(7000.0 * std::sin(phase) * (1.0 - double(i) / count));
        pcm.push_back(uint8_t(v & 0xFF));
        pcm.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return kit::WavFile(rate, 16, 1, pcm);
}

// An arrow sprite of 32 x 32 pixels in one colour, a triangle pointing `towards`
// (0 up, 1 down, 2 left, 3 right).
std::vector<uint8_t> Arrow(int towards, uint32_t colour)
{
    kit::SpriteImage image(32, 32, 2, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int along = towards == 0 ? y : towards == 1 ? 31 - y : towards == 2 ? x : 31 - x;
            const int across = towards < 2 ? x : y;
            if (std::abs(across - 16) <= along / 2)
                image.At(x, y) = colour;
        }
    return kit::SprFile(0x80, { kit::RawFrame(image, {}) });
}

std::vector<uint8_t> Picture(int width, int height, BoxRgb colour)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), { colour.r, colour.g, colour.b });
    return KitEncodeJpeg(rgb.data(), width, height, 3, 92);
}

} // namespace

bool MakeBox(const fs::path& common, BoxFileWriter write)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        { "db/coffret.db", KitWriteDb(BoxScene()) },
        { "tga/Coffret_Bois.tga", BandTexture({ 176, 112, 48 }, { 96, 56, 24 }, 8) },
        { "tga/Coffret_Laiton.tga", BandTexture({ 224, 184, 64 }, { 224, 184, 64 }, 0) },
        { "tga/Coffret_Rubis.tga", BandTexture({ 208, 24, 40 }, { 208, 24, 40 }, 0) },
        { "tga/Coffret_Couvercle.tga", BandTexture({ 40, 150, 140 }, { 24, 100, 96 }, 16) },
        { "tga/Coffret_Ebene.tga", BandTexture({ 72, 48, 40 }, { 56, 36, 30 }, 32) },
        // The screen's background, a deep blue, and the help's picture.
        { "Jpg/I_fond_coffret.JPG", Picture(800, 600, { 24, 32, 72 }) },
        { "Jpg/I_pc_aide.jpg", Picture(64, 48, { 90, 110, 140 }) },
        { "Spr/I_Up.spr", Arrow(0, kit::Rgb555(31, 31, 8)) },
        { "Spr/I_Down.spr", Arrow(1, kit::Rgb555(31, 20, 8)) },
        { "Spr/I_Left.spr", Arrow(2, kit::Rgb555(8, 31, 8)) },
        { "Spr/I_Right.spr", Arrow(3, kit::Rgb555(8, 31, 31)) },
        { "Spr/P_pc_image_habillage.SPR", Arrow(0, kit::Rgb555(20, 20, 24)) },
        { "Wav/N_DepCle.wav", Glide(200, 260) },
        { "Wav/N_PlaCyl.wav", Glide(700, 700) },
        { "Wav/N_Reinit.wav", Glide(500, 250) },
        { "Wav/N_TourCle.wav", Glide(300, 330) },
        { "Wav/N_TourCyl.wav", Glide(260, 200) },
        { "Wav/J_Succes2.wav", Glide(400, 800) },
    };
    for (const auto& file : files)
        if (!write(common / file.name, file.bytes))
            return false;
    return true;
}
