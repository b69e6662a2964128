// Sprites painted onto a panorama: the SPW file object, the item's animation,
// its pointer handling, the variant registry and the sound cues, on a fake
// clock and a seeded (or scripted) random sequence.
#include "warp_item_fixture.h"
#include "view_picking.h"
#include "kit/current_scene.h"

#include "core/Interface.h"
#include "gfx2d/QuadBatch.h"
#include "gfx2d/Sprite.h"
#include "kit/fake_time.h"
#include "kit/item_body_writer.h"
#include "kit/level_writer.h"
#include "kit/quiet_sounds.h"
#include "kit/sprite_host.h"
#include "kit/sprite_writer.h"
#include "math3d/AnimRecords.h"
#include "math3d/CubeView.h"
#include "os/crtrand.h"
#include "platform/DirectX.h"
#include "platform/Input.h"
#include "ui/WidgetTrees.h"
#include "warp/SpwItem.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <fstream>
#include <set>
#include <sstream>

using namespace warptest;
using kit::Bytes;

namespace {

class HandleScene : public CScene {
public:
    void SetHandle(uint32_t handle) { m_scriptHandle = handle; }
};

// A sound manager that plays nothing and writes down what it is asked.
class RecordingSounds : public kit::QuietSoundManager {
public:
    bool CreateSound(const char* name, const char*, int soundClass, int, int) override
    {
        Say("create " + std::string(name) + " " + std::to_string(soundClass));
        made.insert(name);
        return true;
    }
    bool HasSound(const char* name) override { return made.count(name) != 0; }
    bool IsSndPlaying(const char* name) override { return playing.count(name) != 0; }
    bool SetSoundVolume(const char* name, int volume) override
    {
        Say("volume " + std::string(name) + " " + std::to_string(volume));
        return true;
    }
    bool SetSoundPitch(const char*, int) override { return true; }
    bool PlaySound3D(const char* name, const SCoreSound3D& where, int) override
    {
        Say("play3d " + std::string(name) + " at " + std::to_string(int(where.position[0])));
        playing.insert(name);
        return true;
    }
    bool Update3DInfo(const char* name, const SCoreSound3D& where) override
    {
        ++updates[name];
        movedTo[name] = where.position[0];
        return true;
    }
    bool StopSound(const char* name) override
    {
        Say("stop " + std::string(name));
        playing.erase(name);
        return true;
    }
    bool DestroySound(const char* name) override
    {
        Say("destroy " + std::string(name));
        return true;
    }
    void Say(const std::string& s) { log.push_back(s); }
    static inline std::vector<std::string> log;
    static inline std::set<std::string> made, playing;
    static inline std::map<std::string, int> updates;
    static inline std::map<std::string, float> movedTo;
};

class RecordingSoundSystem : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    CCoreSoundManager* NewSoundManager() override { return new RecordingSounds; }
};

class RecordingSink : public CSpwNotifySink {
public:
    void SpriteNotify(uint32_t, const char* sprite, bool over, bool clicked) override
    {
        calls.push_back(std::string("sprite ") + sprite + " " + (over ? "1" : "0") + (clicked ? "1" : "0"));
    }
    void SpriteAnimNotify(uint32_t, const char* sprite, const char* animation, bool start, bool loop,
        bool end) override
    {
        calls.push_back(std::string("anim ") + sprite + " " + animation + " " + (start ? "1" : "0")
            + (loop ? "1" : "0") + (end ? "1" : "0"));
        if (onAnim)
            onAnim(animation);
    }
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onAnim;
};

// Numbers the random source hands out in order (then 0).
std::deque<int> g_rolls;
int ScriptedRand()
{
    if (g_rolls.empty())
        return 0;
    int v = g_rolls.front();
    g_rolls.pop_front();
    return v;
}

// A 16-bit frame of w x h pixels at (x, y) of its face.
Bytes Frame(int w, int h, int x, int y, uint32_t colour = kit::Rgb555(31, 0, 0))
{
    return kit::RawFrame(kit::SpriteImage(w, h, 2, colour), {}, -x, -y);
}

// An SPW file of `count` frames, each a 4 x 4 block on `face` at (x, y).
Bytes SpwOf(int count, int face = 0, int x = 4, int y = 4)
{
    std::vector<std::array<Bytes, 6>> steps(static_cast<size_t>(count));
    for (auto& s : steps)
        s[size_t(face)] = Frame(4, 4, x, y);
    return kit::SpwFile(0x80, steps);
}

KitSpwAnim Loop(const std::string& name, uint32_t first, uint32_t last, int32_t count)
{
    KitSpwAnim a;
    a.name = name;
    a.hasLoop = true;
    a.loopFirst = first;
    a.loopLast = last;
    a.loopCount = count;
    return a;
}

class SpwTest : public WarpItemTest {
protected:
    void SetUp() override
    {
        WarpItemTest::SetUp();
        SCoreNeighbours n;
        n.sound = &m_soundSystem;
        CoreSetNeighbours(n);
        Display(false, 640, 480, PFID_R5G6B5);
        CSpwItem::ResetStatics();
        CSpwItem::SetNotifySink(&m_sink);
        os::SetCrtRandSource(ScriptedRand);
        g_rolls.clear();
        RecordingSounds::log.clear();
        RecordingSounds::made.clear();
        RecordingSounds::playing.clear();
        RecordingSounds::updates.clear();
        RecordingSounds::movedTo.clear();
        ASSERT_TRUE(CWarpItem::Register());
        ASSERT_TRUE(CSpwItem::Register());
        m_scene = new HandleScene;
        m_decor = kit::PlaceScene(m_core, m_scene, "Warp_1");
        m_scene->SetHandle(7);
        AddPanorama(*m_scene, "Hall.zu6");
    }
    // Runs `look` with the view camera as the panorama sets it up, from a first
    // panorama shown in a scene of its own.
    template <class Look> void WithFirstPanorama(Look look)
    {
        CDecor decor;
        decor.Activate();
        HandleScene scene;
        ASSERT_TRUE(scene.Create(&decor, "Warp_2", nullptr, 0));
        AddPanorama(scene, "Hall2.zu6");
        ASSERT_TRUE(scene.Activate());
        look();
        scene.UnActivate();
        decor.UnActivate();
    }
    void AddPanorama(CScene& scene, const char* file)
    {
        auto* record = new ITEM;
        record->name = "Pano";
        record->className = "CWarpItem";
        record->creater = CWarpItem::Creater;
        record->description = new CWarpItemDesc { "Pano", WritePicturePanorama(file, 64) };
        scene.AddItem(record);
    }
    void TearDown() override
    {
        kit::LeaveScene(m_core);
        CSpwItem::ResetStatics();
        os::SetCrtRandSource(nullptr);
        CSpwFile::SetHardware(SSpwHardware {});
        WarpItemTest::TearDown();
    }

    // The description of the sample hall's panorama sprite `name`, loaded from its
    // record as the level description writes it; null (with a failure) when the
    // hall has none of that name or it does not load.
    CSpwItemDesc* LoadSampleHallSprite(const std::string& name)
    {
        std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/sample/Lvl/Manor.txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const KitLevel level = KitParseLevel(text);
        for (const KitItemRecord& item : level.decors.at(0).scenes.at(0).items) {
            if (item.className != "CSpwItem" || item.name != name)
                continue;
            const int handle = OpenBytes(item.body);
            void* description = nullptr;
            const bool loaded = CSpwItem::Loader(handle, &description);
            m_core->GetFileManager().Close(handle);
            EXPECT_TRUE(loaded) << name;
            return loaded ? static_cast<CSpwItemDesc*>(description) : nullptr;
        }
        ADD_FAILURE() << "no sprite " << name << " in the hall";
        return nullptr;
    }

    // A sprite record of the scene, its body read by the class's loader.
    void AddSprite(const KitSpwItem& sprite, const Bytes& spw)
    {
        m_sprites.Add(sprite.file, spw);
        const int handle = OpenBytes(KitSpwItemBody(sprite));
        void* description = nullptr;
        ASSERT_TRUE(CSpwItem::Loader(handle, &description));
        m_core->GetFileManager().Close(handle);
        auto* record = new ITEM;
        record->name = sprite.name;
        record->className = "CSpwItem";
        record->creater = CSpwItem::Creater;
        record->description = description;
        m_scene->AddItem(record);
    }
    void Start()
    {
        ASSERT_TRUE(m_decor->SetCurScene("Warp_1"));
        ASSERT_TRUE(m_scene->IsActivated());
    }
    CSpwItem* Sprite(const char* name) { return dynamic_cast<CSpwItem*>(m_scene->FindItem(name)); }
    // One frame of the scene's items at game time `ms` (the clock stands still within it).
    void UpdateAt(CSpwItem* item, uint32_t ms) { item->Update(ms); }
    uint32_t Pos(CSpwItem* item) { return item->Current() ? item->Current()->position : 9999; }

    kit::SpriteHost m_spritesHost { 16 };
    kit::SpriteHost& m_sprites = m_spritesHost;
    kit::FakeTime m_time { 1000 };
    kit::UseFakeTime m_useTime { m_time };
    RecordingSoundSystem m_soundSystem;
    RecordingSink m_sink;
    // The scene of the level "Kit" and its decor; the core owns them.
    HandleScene* m_scene = nullptr;
    CDecor* m_decor = nullptr;
};

// ---- the file object ----

TEST_F(SpwTest, OpenRefusesMissingEmptyAndFramelessFiles)
{
    m_sprites.Add("empty.spw", Bytes {});
    m_sprites.Add("frameless.spw", kit::SpwFile(0x80, {}));
    m_sprites.Add("three.spw", SpwOf(3));
    CSpwFile file;
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_FALSE(file.Open("missing.spw"));
    EXPECT_FALSE(file.Open("empty.spw"));
    EXPECT_FALSE(file.Open("frameless.spw"));
    EXPECT_EQ(file.GetData(), nullptr);
    EXPECT_STREQ(file.GetName(), "");
    ASSERT_TRUE(file.Open("three.spw"));
    EXPECT_EQ(file.GetNbFrames(), 3u);
    EXPECT_STREQ(file.GetName(), "three.spw");
    file.Release();
    EXPECT_EQ(file.GetNbFrames(), 0u);
}

struct SFaces {
    std::array<std::vector<uint16_t>, 6> pixels;
    std::array<CMemPixelBuffer, 6> buffers;
    SFaces()
    {
        for (int f = 0; f < 6; ++f) {
            pixels[size_t(f)].assign(32 * 32, uint16_t(0x1111 * (f + 1)));
            buffers[size_t(f)].Init(32, 32, PixelFormatFromId(PFID_R5G6B5), 32, 0, 1);
            buffers[size_t(f)].m_data = reinterpret_cast<uint8_t*>(pixels[size_t(f)].data());
            g_DirtyBlockSaver.m_faces[f] = &buffers[size_t(f)];
        }
    }
    ~SFaces()
    {
        for (auto& face : g_DirtyBlockSaver.m_faces)
            face = nullptr;
    }
};

TEST_F(SpwTest, SoftwareDrawingIsClippedToTheVisiblePartOfEachFace)
{
    // Frame 0: an 8 x 8 block at (4, 4) on faces 0 and 2.
    std::vector<std::array<Bytes, 6>> steps(1);
    steps[0][0] = Frame(8, 8, 4, 4);
    steps[0][2] = Frame(8, 8, 4, 4);
    m_sprites.Add("block.spw", kit::SpwFile(0x80, steps));
    Start();
    auto* panorama = dynamic_cast<CWarpItem*>(m_scene->GetPanorama());
    ASSERT_NE(panorama, nullptr);
    CSpwFile file;
    ASSERT_TRUE(file.Open("block.spw"));
    SFaces faces;
    file.Draw(nullptr, 0, 0); // no owner: nothing
    EXPECT_EQ(faces.pixels[0][5 * 32 + 5], 0x1111);
    ASSERT_TRUE(file.SetOwner(panorama));
    SWarpFaceArea* areas = panorama->GetFaceAreas();
    for (int f = 0; f < 6; ++f)
        areas[f] = SWarpFaceArea {};
    areas[0] = { CScreenRect(6, 6, 31, 31), 1 }; // left, top, right, bottom
    areas[2] = { CScreenRect(0, 0, 31, 31), 0 }; // not seen
    m_device.ClearCalls();
    file.Draw(nullptr, 0, 0);
    EXPECT_TRUE(m_device.Calls().empty());
    const uint16_t red = uint16_t(31 << 11);
    EXPECT_EQ(faces.pixels[0][5 * 32 + 5], 0x1111); // clipped away
    EXPECT_EQ(faces.pixels[0][6 * 32 + 6], red);
    EXPECT_EQ(faces.pixels[0][11 * 32 + 11], red);
    EXPECT_EQ(faces.pixels[0][12 * 32 + 12], 0x1111);
    EXPECT_EQ(faces.pixels[2][6 * 32 + 6], 0x3333); // invisible face untouched
    EXPECT_FALSE(faces.buffers[0].IsLocked());
}

TEST_F(SpwTest, MarkSaveDrawRestoreLeavesTheFacesAsTheyWere)
{
    m_sprites.Add("block.spw", SpwOf(1, 1, 8, 8));
    Start();
    auto* panorama = dynamic_cast<CWarpItem*>(m_scene->GetPanorama());
    CSpwFile file;
    ASSERT_TRUE(file.Open("block.spw"));
    ASSERT_TRUE(file.SetOwner(panorama));
    SFaces faces;
    SWarpFaceArea* areas = panorama->GetFaceAreas();
    CDirtyBlockMap* maps = panorama->GetDirtyMaps();
    for (int f = 0; f < 6; ++f) {
        areas[f] = { CScreenRect(0, 0, 31, 31), 1 };
        maps[f].Init(32, 32);
    }
    const auto before = faces.pixels;
    file.MarkDirty(0);
    EXPECT_TRUE(maps[1].m_dirty);
    EXPECT_EQ(maps[1].m_top, 8);
    EXPECT_EQ(maps[1].m_bottom, 11);
    EXPECT_FALSE(maps[0].m_dirty);
    g_DirtyBlockSaver.Save(maps);
    file.Draw(nullptr, 0, 0);
    EXPECT_NE(faces.pixels[1], before[1]);
    g_DirtyBlockSaver.Restore(maps);
    for (int f = 0; f < 6; ++f)
        maps[f].Clear();
    EXPECT_EQ(faces.pixels, before);
}

// ---- the hardware path ----

struct SZoneCall {
    int face;
    CTexture* texture;
    SprZone zone;
    SprDest clip;
};
std::vector<SZoneCall> g_zones;
std::vector<std::string> g_zStates;

TEST_F(SpwTest, HardwareZonesChooseTexturesAndTiles)
{
    CSpwFile::SetHardware(SSpwHardware {
        [](uint32_t saved[2]) {
            saved[0] = 1, saved[1] = 1;
            g_zStates.push_back("begin");
        },
        [](const uint32_t saved[2]) { g_zStates.push_back("end " + std::to_string(saved[0] + saved[1])); },
        [](uint8_t*, const SprDest& clip, int32_t, int32_t face, CTexture* texture, const SprZone& zone) {
            g_zones.push_back({ face, texture, zone, clip });
        } });
    struct SCase {
        int w, h;
        uint32_t texture;
        std::vector<std::array<int, 4>> tiles; // x, y, width, height
    };
    const SCase cases[] = {
        { 15, 3, 16, { { 0, 0, 15, 3 } } },
        { 16, 16, 32, { { 0, 0, 16, 16 } } },
        { 127, 40, 128, { { 0, 0, 127, 40 } } },
        { 128, 40, 128, { { 0, 0, 128, 40 }, { 126, 0, 2, 40 } } },
        { 252, 10, 128, { { 0, 0, 128, 10 }, { 126, 0, 126, 10 } } },
        { 128, 128, 128, { { 0, 0, 128, 128 }, { 0, 126, 128, 2 }, { 126, 0, 2, 128 }, { 126, 126, 2, 2 } } },
    };
    m_spritesHost.hardware = true;
    Display(true, 640, 480, PFID_R5G6B5);
    Start();
    auto* panorama = dynamic_cast<CWarpItem*>(m_scene->GetPanorama());
    for (const SCase& c : cases) {
        std::vector<std::array<Bytes, 6>> steps(1);
        // The texture zone of a frame is one pixel wider and higher than the frame.
        steps[0][3] = Frame(c.w - 1, c.h - 1, 0, 0);
        m_sprites.Add("zone.spw", kit::SpwFile(0x80, steps));
        CSpwFile file;
        ASSERT_TRUE(file.Open("zone.spw"));
        ASSERT_TRUE(file.SetOwner(panorama));
        SWarpFaceArea* areas = panorama->GetFaceAreas();
        for (int f = 0; f < 6; ++f)
            areas[f] = { CScreenRect(0, 0, 767, 767), 1 };
        uint32_t* counters = panorama->GetTextureCounters();
        std::fill(counters, counters + 4, 0u);
        g_zones.clear();
        g_zStates.clear();
        file.MarkDirty(0); // nothing in hardware mode
        EXPECT_FALSE(panorama->GetDirtyMaps()[3].m_dirty);
        file.Draw(nullptr, 0, 0);
        ASSERT_EQ(g_zones.size(), c.tiles.size()) << c.w;
        for (size_t k = 0; k < c.tiles.size(); ++k) {
            EXPECT_EQ(g_zones[k].face, 3);
            EXPECT_EQ(g_zones[k].texture, m_spritesHost.Texture(c.texture)) << c.w;
            EXPECT_EQ(g_zones[k].zone.x, c.tiles[k][0]) << c.w;
            EXPECT_EQ(g_zones[k].zone.y, c.tiles[k][1]) << c.w;
            EXPECT_EQ(g_zones[k].zone.width, c.tiles[k][2]) << c.w;
            EXPECT_EQ(g_zones[k].zone.height, c.tiles[k][3]) << c.w;
        }
        const uint32_t slot = c.texture == 16 ? 0 : c.texture == 32 ? 1 : c.texture == 64 ? 2 : 3;
        const uint32_t expected = c.texture == 128 && c.w >= 128 ? 1 + uint32_t(c.tiles.size()) : 1;
        EXPECT_EQ(counters[slot], expected) << c.w;
        EXPECT_EQ(g_zStates, (std::vector<std::string> { "begin", "end 2" }));
    }
}

// The Direct3D path without stand-ins: the zone goes into its texture and one
// polygon reaches the 3D world's sprite renderer; the Z states come back.
class RecordingRenderer : public ISpritePolygonRenderer {
public:
    void ClearPolygons() override { ++clears; }
    void SetView(const C3DTransform&, C3DCamera* camera) override { this->camera = camera; }
    void SetMaterial(C3DMaterial* material) override { this->material = material; }
    void AddPolygon(const C3DVector* corners, const float (*uv)[2], int count) override
    {
        counts.push_back(count);
        for (int i = 0; i < count; ++i) {
            nearest = std::min(nearest, corners[i].z);
            points.push_back(corners[i]);
            texels.push_back({ uv[i][0], uv[i][1] });
        }
    }
    void DrawSortedSpritePolygons() override { ++draws; }
    int clears = 0, draws = 0;
    C3DCamera* camera = nullptr;
    C3DMaterial* material = nullptr;
    std::vector<int> counts;
    std::vector<C3DVector> points;
    std::vector<std::array<float, 2>> texels;
    float nearest = 1e30f;
};
RecordingRenderer g_renderer;
CQuadBatch* g_spwBatch = nullptr;

TEST_F(SpwTest, HardwareZonesReachTheSpriteRenderer)
{
    m_spritesHost.hardware = true;
    Display(true, 640, 480, PFID_R5G6B5);
    CQuadBatch batch;
    g_spwBatch = &batch;
    g_renderer = RecordingRenderer();
    SSprLibHost host = GetSprLibHost();
    host.quadBatch = [] { return g_spwBatch; };
    host.spriteRenderer = [] { return static_cast<ISpritePolygonRenderer*>(&g_renderer); };
    SetSprLibHost(host);
    Start();
    auto* panorama = dynamic_cast<CWarpItem*>(m_scene->GetPanorama());
    // A zone on the face the view looks through, and one on the face behind it.
    const CCubeFacePoint at = g_CubeView.ScreenToFace(g_WarpCamera, POINT { 320, 240 });
    ASSERT_GE(at.face, 0);
    std::vector<std::array<Bytes, 6>> steps(1);
    steps[0][size_t(at.face)] = Frame(8, 8, at.x - 4, at.y - 4);
    m_sprites.Add("front.spw", kit::SpwFile(0x80, steps));
    CSpwFile file;
    ASSERT_TRUE(file.Open("front.spw"));
    ASSERT_TRUE(file.SetOwner(panorama));
    SWarpFaceArea* areas = panorama->GetFaceAreas();
    for (int f = 0; f < 6; ++f)
        areas[f] = { CScreenRect(0, 0, 767, 767), uint8_t(f == at.face) };
    g_D3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    g_D3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    file.Draw(nullptr, 0, 0);
    ASSERT_EQ(g_renderer.counts, std::vector<int> { 4 });
    // The quad covers the frame's 8 x 8 texels (the zone less its border), laid on the
    // face as the software cube lays the face's picture, in the device's pixels: half
    // a pixel up and left of the panorama camera's; its texture coordinates from
    // texel 1 to texel 9 of the 16-texel texture.
    ASSERT_NE(g_renderer.camera, nullptr);
    EXPECT_FLOAT_EQ(g_renderer.camera->m_CenterX, g_WarpCamera.m_CenterX - 0.5f);
    EXPECT_FLOAT_EQ(g_renderer.camera->m_CenterY, g_WarpCamera.m_CenterY - 0.5f);
    EXPECT_FLOAT_EQ(g_renderer.camera->m_FocalX, g_WarpCamera.m_FocalX);
    g_WarpHardCube.TransformCorners(g_WarpCamera);
    const float corners[4][2] = { { 0, 0 }, { 8, 0 }, { 8, 8 }, { 0, 8 } };
    for (int k = 0; k < 4; ++k) {
        const C3DVector expected = g_WarpHardCube.ViewPoint(
            at.face, float(at.x - 4) + corners[k][0], float(at.y - 4) + corners[k][1]);
        EXPECT_NEAR(g_renderer.points[size_t(k)].x, expected.x, 1e-4f) << k;
        EXPECT_NEAR(g_renderer.points[size_t(k)].y, expected.y, 1e-4f) << k;
        EXPECT_NEAR(g_renderer.points[size_t(k)].z, expected.z, 1e-4f) << k;
        EXPECT_FLOAT_EQ(g_renderer.texels[size_t(k)][0], (1.0f + corners[k][0]) / 16.0f) << k;
        EXPECT_FLOAT_EQ(g_renderer.texels[size_t(k)][1], (1.0f + corners[k][1]) / 16.0f) << k;
    }
    ASSERT_NE(g_renderer.material, nullptr);
    EXPECT_EQ(g_renderer.material->texture, m_spritesHost.Texture(16));
    EXPECT_GE(g_renderer.nearest, g_WarpCamera.m_Near);
    DWORD write = 0, test = 0;
    g_D3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &write);
    g_D3DDevice->GetRenderState(D3DRENDERSTATE_ZENABLE, &test);
    EXPECT_EQ(write, 1u);
    EXPECT_EQ(test, 1u);
    g_spwBatch = nullptr;
}

TEST_F(SpwTest, QuadClippingKeepsThreeToFiveVertices)
{
    const float uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    struct SCase {
        std::array<float, 4> z;
        int vertices;
    };
    const SCase cases[] = {
        { { 10, 10, 10, 10 }, 4 },
        { { 0.5f, 10, 10, 10 }, 5 },
        { { 0.5f, 0.5f, 10, 10 }, 4 },
        { { 0.5f, 0.5f, 0.5f, 10 }, 3 },
        { { 0.5f, 0.5f, 0.5f, 0.5f }, 0 },
    };
    for (const SCase& c : cases) {
        C3DVector corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = C3DVector(float(i & 1), float(i >> 1), c.z[size_t(i)]);
        C3DVector out[5];
        float outUv[5][2];
        const int n = SpwClipQuad(corners, uv, 1.5f, out, outUv);
        EXPECT_EQ(n, c.vertices);
        for (int i = 0; i < n; ++i)
            EXPECT_GE(out[i].z, 1.5f);
    }
}

// ---- the item ----

TEST_F(SpwTest, FrameTimeFollowsTheRateAndBadRatesDoNotAnimate)
{
    EXPECT_EQ(CSpwItem::FrameTimeOf(15), 66u);
    EXPECT_EQ(CSpwItem::FrameTimeOf(25), 40u);
    EXPECT_EQ(CSpwItem::FrameTimeOf(127), 7u);
    EXPECT_EQ(CSpwItem::FrameTimeOf(0), 0u);
    EXPECT_EQ(CSpwItem::FrameTimeOf(-5), 0u);
    EXPECT_EQ(CSpwItem::FrameTimeOf(int8_t(-128)), 0u);
}

KitSpwItem Item(const char* name, const char* file, std::vector<KitSpwAnim> anims, const char* initial)
{
    KitSpwItem it;
    it.name = name;
    it.file = file;
    it.animations = std::move(anims);
    it.initialAnimation = initial;
    return it;
}

// The block of a picking test: face pixels (x, y) to (x + w, y + h) of a face.
struct SPickBlock {
    int face, x, y, w, h;
};

// A block right of and below the middle of the view (40 by 30 face pixels, held
// within its face), found through the cube's own texture coordinates.
SPickBlock BlockInView(const CWarpCube& cube)
{
    const C3DVector seen = g_WarpCamera.Unproject(C3DVector(0.6f * 640.0f, 0.6f * 480.0f, 0.1f));
    const SFaceTexel at = WorldToFaceTexel(cube, g_WarpCamera.GetFrame().PointToWorld(seen), 768);
    const int w = 40, h = 30;
    return { at.face, std::clamp(int(at.u) - w / 2, 2, 766 - w), std::clamp(int(at.v) - h / 2, 2, 766 - h), w, h };
}

// Where the panorama draws a block's corners on the screen: its texel corners
// carried to the world by the cube's texture coordinates, projected as the cube's.
std::array<C3DVector2, 4> DrawnBlock(const CWarpCube& cube, const SPickBlock& b, float inset)
{
    const float x0 = float(b.x) + inset, x1 = float(b.x + b.w) - inset;
    const float y0 = float(b.y) + inset, y1 = float(b.y + b.h) - inset;
    const C3DVector corners[4] = { FaceTexelToWorld(cube, { b.face, x0, y0 }, 768),
        FaceTexelToWorld(cube, { b.face, x1, y0 }, 768), FaceTexelToWorld(cube, { b.face, x1, y1 }, 768),
        FaceTexelToWorld(cube, { b.face, x0, y1 }, 768) };
    return DrawnCorners(corners);
}

// Picking follows the picture at any yaw, pitch and field of view: a sprite's
// block, set on the face each view shows right of and below its middle, is hit
// at points drawn inside it and missed at points just outside, as the cube's
// texture coordinates and projection place it (software mode draws the sprites
// into the faces).
TEST_F(SpwTest, PickingFollowsTheDrawnBlockAtAnyYawPitchAndFieldOfView)
{
    CWarpCube cube;
    cube.BuildGeometry(768);
    const std::vector<SPickView> views = PickViews();
    std::vector<SPickBlock> blocks;
    WithFirstPanorama([&] {
        for (const SPickView& v : views) {
            SetPickView(v);
            blocks.push_back(BlockInView(cube));
            ASSERT_GE(blocks.back().face, 0);
        }
    });
    ASSERT_EQ(blocks.size(), views.size());
    for (size_t i = 0; i < views.size(); ++i) {
        const std::string key { char('a' + i / 26), char('a' + i % 26) };
        std::vector<std::array<Bytes, 6>> steps(1);
        const SPickBlock& b = blocks[i];
        steps[0][size_t(b.face)] = Frame(b.w, b.h, b.x, b.y);
        AddSprite(Item(("P" + key).c_str(), (key + "X" + key.substr(1) + ".spw").c_str(), { Loop("Stand", 0, 0, -1) },
                      "Stand"),
            kit::SpwFile(0x80, steps));
    }
    Start();
    for (size_t i = 0; i < views.size(); ++i) {
        const SPickView& v = views[i];
        SCOPED_TRACE(testing::Message() << "yaw " << v.yaw << ", pitch " << v.pitch << ", field of view "
                                        << v.fieldOfView << ", face " << blocks[i].face);
        SetPickView(v);
        CSpwItem* sprite = Sprite(("P" + std::string { char('a' + i / 26), char('a' + i % 26) }).c_str());
        ASSERT_NE(sprite, nullptr);
        // A face pixel seen on the screen, and a pixel and a half more.
        const float margin = 1.5f + 1.5f * g_WarpCamera.m_FocalX / 383.0f;
        std::vector<C3DVector2> inside, outside;
        PointsAround(DrawnBlock(cube, blocks[i], 0.0f), margin, inside, outside);
        for (const C3DVector2& p : inside)
            EXPECT_TRUE(sprite->HitTestView(int32_t(std::lround(p.u)), int32_t(std::lround(p.v)))) << "drawn inside at " << p.u << ", " << p.v;
        for (const C3DVector2& p : outside)
            EXPECT_FALSE(sprite->HitTestView(int32_t(std::lround(p.u)), int32_t(std::lround(p.v)))) << "drawn outside at " << p.u << ", " << p.v;
    }
}

TEST_F(SpwTest, AfterPlayTheFirstFrameLastsTwoFrameTimes)
{
    AddSprite(Item("Man", "abXd.spw", { Loop("Walk", 0, 4, -1) }, "Walk"), SpwOf(5));
    Start();
    CSpwItem* man = Sprite("Man");
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(man->GetFrameTime(), 66u);
    EXPECT_EQ(man->GetEntityKey(), "abd");
    UpdateAt(man, 0); // restarts the countdown
    EXPECT_EQ(Pos(man), 0u);
    UpdateAt(man, 66); // first step: the position stays
    EXPECT_EQ(Pos(man), 0u);
    UpdateAt(man, 132);
    EXPECT_EQ(Pos(man), 1u);
    UpdateAt(man, 132 + 66 * 3); // three steps in one update
    EXPECT_EQ(Pos(man), 4u);
    UpdateAt(man, 132 + 66 * 4); // the pass ends: back to the loop's first frame
    EXPECT_EQ(Pos(man), 0u);

    // Keeping the timer: the countdown runs on, only the first step repeats.
    UpdateAt(man, 132 + 66 * 4 + 30);
    ASSERT_TRUE(man->PlayAnimKeepTimer("Walk", 3, true));
    EXPECT_EQ(man->GetCountdown(), 36);
    UpdateAt(man, 132 + 66 * 5);
    EXPECT_EQ(Pos(man), 3u);
    UpdateAt(man, 132 + 66 * 6);
    EXPECT_EQ(Pos(man), 4u);
}

TEST_F(SpwTest, OneFrameDoesNotStepButIsStillHit)
{
    AddSprite(Item("Still", "abXs.spw", { Loop("Stay", 0, 0, -1) }, "Stay"), SpwOf(1));
    Start();
    CSpwItem* still = Sprite("Still");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->GetFrameTime(), 0u);
    for (uint32_t t = 0; t < 1000; t += 100)
        UpdateAt(still, t);
    EXPECT_EQ(Pos(still), 0u);
}

TEST_F(SpwTest, LoopCountsAndTheirNotifications)
{
    struct SCase {
        const char* name;
        int32_t count;
        uint32_t stepsToEnd; // steps after the first until the end segment starts
    };
    const SCase cases[] = { { "Zero", 0, 2 }, { "One", 1, 2 }, { "Three", 3, 6 } };
    int k = 0;
    for (const SCase& c : cases) {
        KitSpwAnim a = Loop("Wave", 1, 2, c.count);
        a.hasEnd = true;
        a.endFirst = 4;
        a.endLast = 4;
        a.notifyLoop = true;
        a.notifyEnd = true;
        AddSprite(Item(c.name, ("ab" + std::string("X") + char('a' + k++) + ".spw").c_str(), { a }, "Wave"),
            SpwOf(5));
    }
    Start();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.calls.clear();
        CSpwItem* man = Sprite(c.name);
        ASSERT_NE(man, nullptr);
        UpdateAt(man, 0);
        uint32_t t = 0;
        uint32_t steps = 0;
        UpdateAt(man, t += 66); // first step
        while (man->Current() && man->Current()->mode == 2 && steps < 20) {
            UpdateAt(man, t += 66);
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsToEnd);
        EXPECT_EQ(Pos(man), 4u);
        UpdateAt(man, t += 66);
        EXPECT_FALSE(man->HasCurrent()); // notify end: the sprite stops
        size_t loops = 0, ends = 0;
        for (const std::string& s : m_sink.calls)
            loops += s == std::string("anim ") + c.name + " Wave 010", ends += s == std::string("anim ") + c.name + " Wave 001";
        EXPECT_EQ(loops, size_t(std::max(c.count, 1) - 1));
        EXPECT_EQ(ends, 1u);
    }
}

TEST_F(SpwTest, StartSegmentEndSendsBothNoticesAndIdleIsTheFallback)
{
    KitSpwAnim hello;
    hello.name = "Hello";
    hello.hasStart = true;
    hello.startFirst = 0;
    hello.startLast = 1;
    hello.hasLoop = true;
    hello.loopFirst = 2;
    hello.loopLast = 2;
    hello.loopCount = 1;
    hello.notifyStart = true;
    hello.notifyEnd = true;
    KitSpwAnim nod;
    nod.name = "Nod";
    nod.hasStart = true;
    nod.startFirst = 3;
    nod.startLast = 3;
    KitSpwAnim idleB = Loop("bIdle", 4, 4, -1);
    idleB.idle = true;
    KitSpwAnim idleA = Loop("aIdle", 0, 0, -1);
    idleA.idle = true;
    AddSprite(Item("Man", "abXd.spw", { hello, nod, idleB, idleA }, "Hello"), SpwOf(5));
    Start();
    CSpwItem* man = Sprite("Man");
    UpdateAt(man, 0);
    UpdateAt(man, 66 * 3); // 0, 1, end of start
    EXPECT_EQ(m_sink.calls, (std::vector<std::string> { "anim Man Hello 100", "anim Man Hello 001" }));
    EXPECT_EQ(man->Current()->mode, 2u);
    EXPECT_EQ(Pos(man), 2u);

    // An animation ending without loop, end or notice falls back to the first idle by name.
    ASSERT_TRUE(man->PlayAnim("Nod", -1, true));
    UpdateAt(man, 1000);
    UpdateAt(man, 1000 + 66 * 2);
    ASSERT_NE(man->CurrentName(), nullptr);
    EXPECT_EQ(*man->CurrentName(), "aIdle");
}

TEST_F(SpwTest, PlayStopAndModes)
{
    KitSpwAnim a;
    a.name = "Act";
    a.hasStart = true;
    a.startFirst = 10;
    a.startLast = 20;
    a.hasLoop = true;
    a.loopFirst = 3;
    a.loopLast = 8;
    KitSpwAnim none;
    none.name = "None";
    AddSprite(Item("Man", "abXd.spw", { a, none }, ""), SpwOf(30));
    Start();
    CSpwItem* man = Sprite("Man");
    EXPECT_FALSE(man->HasCurrent());
    ASSERT_TRUE(man->PlayAnim("Act", 5, true)); // 5 is in the loop, not the start: ignored
    EXPECT_EQ(Pos(man), 10u);
    EXPECT_EQ(man->Current()->mode, 1u);
    ASSERT_TRUE(man->PlayAnim("Act", 15, true));
    EXPECT_EQ(Pos(man), 15u);
    EXPECT_EQ(man->StopAnim(), 5);
    EXPECT_FALSE(man->HasCurrent());
    EXPECT_FALSE(man->PlayAnim("None", -1, true));
    EXPECT_TRUE(man->HasCurrent()); // current, in mode 0
    EXPECT_EQ(man->StopAnim(), -1);
    EXPECT_FALSE(man->PlayAnim("Absent", -1, true));
    EXPECT_FALSE(man->HasCurrent());
    EXPECT_EQ(man->SetAnimMode("Act", 2), 1u);
    EXPECT_FALSE(man->GetAnimations()->at("Act").hasStart);
    EXPECT_TRUE(man->GetAnimations()->at("Act").hasLoop);
    EXPECT_EQ(man->SetAnimMode("Absent", 2), 0u);
    EXPECT_TRUE(man->SetAnimPos("Act", 29));
    EXPECT_FALSE(man->SetAnimPos("Act", 30));
    EXPECT_EQ(man->GetAnimStartFrame("Act", 2), 3u);
    EXPECT_EQ(man->GetAnimStartFrame("Act", 0), 29u);
}

TEST_F(SpwTest, HideAndShowKeepTheAnimation)
{
    KitSpwAnim a = Loop("Walk", 2, 9, 5);
    AddSprite(Item("Man", "abXd.spw", { a }, "Walk"), SpwOf(10));
    AddSprite(Item("Wife", "abXe.spw", { a }, "Walk"), SpwOf(10));
    Start();
    CSpwItem* man = Sprite("Man");
    man->Current()->position = 6;
    man->Current()->loopCounter = 2;
    man->SetVisible(false);
    EXPECT_FALSE(man->HasCurrent());
    EXPECT_FALSE(man->IsVisible());
    man->Current(); // no current while hidden
    man->PlayAnim("Walk", -1, true);
    man->SetVisible(true);
    ASSERT_TRUE(man->HasCurrent());
    EXPECT_EQ(Pos(man), 6u);
    EXPECT_EQ(man->Current()->loopCounter, 2);
    EXPECT_EQ(man->Current()->mode, 2u);
    EXPECT_TRUE(man->IsVisible());
    // The group shares the visible flag of its saved states.
    Sprite("Wife")->SaveAnimState(m_decor);
    man->SetVisible(false);
    CSpwAnimState wife;
    ASSERT_TRUE(CSpwAnimState::FromText(m_decor->SpriteStates()["abe"], wife));
    EXPECT_FALSE(wife.visible);
}

TEST_F(SpwTest, CursorsClicksPauseAndDisable)
{
    // The face pixel under the screen centre carries the sprites, worked out from a first panorama.
    CCubeFacePoint at {};
    WithFirstPanorama([&] { at = g_CubeView.ScreenToFace(g_WarpCamera, POINT { 320, 240 }); });
    ASSERT_GE(at.face, 0);
    struct SCase {
        uint32_t kind;
        int32_t cursor;
    };
    const SCase cases[] = { { 1, 10 }, { 2, 11 }, { 4, 12 }, { 8, 13 }, { 16, 9 }, { 3, -1 } };
    for (const SCase& c : cases) {
        KitSpwItem it = Item(("S" + std::to_string(c.kind)).c_str(), ("abX" + std::to_string(c.kind) + ".spw").c_str(),
            { Loop("Walk", 0, 1, -1) }, "Walk");
        it.clickable = true;
        it.cursorKind = c.kind;
        AddSprite(it, SpwOf(2, at.face, at.x - 2, at.y - 2));
    }
    Start();
    g_CursorX = 320;
    g_CursorY = 240;
    auto& queue = m_core->GetScriptManager()->GetActionQueue();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        CSpwItem* s = Sprite(("S" + std::to_string(c.kind)).c_str());
        ASSERT_NE(s, nullptr);
        m_core->UpdateCursor(); // a new frame: no cursor chosen yet
        const size_t before = queue.size();
        UpdateAt(s, 0);
        EXPECT_TRUE(m_core->IsCursorChosen());
        if (c.cursor < 0) {
            EXPECT_EQ(queue.size(), before);
            continue;
        }
        ASSERT_EQ(queue.size(), before + 1);
        EXPECT_EQ(queue.back().action, "SetCursor");
        EXPECT_EQ(queue.back().second, uint32_t(c.cursor));
        // Only the first hovered item of a frame chooses.
        UpdateAt(s, 1);
        EXPECT_EQ(queue.size(), before + 1);
    }
    // While the current interface drags an object a sprite with a cursor shows cursor 12.
    {
        CWidgetTrees trees;
        SCoreNeighbours n = CoreGetNeighbours();
        n.widgets = &trees;
        CoreSetNeighbours(n);
        CInterface screen;
        CItem object;
        m_core->SetCurInterface(&screen);
        screen.SetDraggedItem(&object);
        m_core->UpdateCursor();
        UpdateAt(Sprite("S1"), 2);
        EXPECT_EQ(queue.back().second, 12u);
        screen.SetDraggedItem(nullptr);
        m_core->SetCurInterface(nullptr);
    }
    CSpwItem::SetDragQuery([] { return false; }); // a test's own query
    m_core->UpdateCursor();
    UpdateAt(Sprite("S1"), 3);
    EXPECT_EQ(queue.back().second, 10u);
    CSpwItem::ResetStatics();
    CSpwItem::SetNotifySink(&m_sink);

    // A click is consumed; the script hears it.
    CSpwItem* man = Sprite("S1");
    m_core->GetButtons().left = 1;
    m_sink.calls.clear();
    UpdateAt(man, 10);
    EXPECT_EQ(m_sink.calls, (std::vector<std::string> { "sprite S1 11" }));
    EXPECT_FALSE(m_core->IsFreshLeftPress());
    // Paused: no pointer; disabled: one leave, then silence.
    man->SetPause(true);
    m_sink.calls.clear();
    g_CursorX = 0;
    UpdateAt(man, 20);
    EXPECT_TRUE(m_sink.calls.empty());
    man->SetPause(false);
    g_CursorX = 320;
    CSpwItem::EnableSpws(false);
    UpdateAt(man, 30);
    UpdateAt(man, 40);
    EXPECT_EQ(m_sink.calls, (std::vector<std::string> { "sprite S1 00" }));
}

// ---- variants and cues ----

TEST_F(SpwTest, RegistryStartsAndEndsVariants)
{
    KitSpwAnim idle = Loop("Idle", 0, 1, -1);
    idle.variants = { { "dxScratch", 0, 100 } };
    KitSpwAnim scratch;
    scratch.name = "Scratch";
    scratch.hasStart = true;
    scratch.startFirst = 2;
    scratch.startLast = 2;
    AddSprite(Item("Man", "abXd.spw", { idle, scratch }, "Idle"), SpwOf(3));
    Start();
    CSpwItem* man = Sprite("Man");
    UpdateAt(man, 0);
    UpdateAt(man, 66 * 3); // steps 0, 1, end of pass at 198: first considered, delay 100 not over
    EXPECT_EQ(*man->CurrentName(), "Idle");
    EXPECT_EQ((*man->GetVariants())[0].startTime, int32_t(66 * 3));
    // Chance 0 fires on a roll of 0 only.
    g_rolls = { 1 };
    UpdateAt(man, 66 * 5); // 0, 1 ... pass end at 330: 1 > 0, no variant
    EXPECT_EQ(*man->CurrentName(), "Idle");
    g_rolls = { 0, 0 };
    UpdateAt(man, 66 * 7);
    EXPECT_EQ(*man->CurrentName(), "Scratch");
    EXPECT_TRUE(g_SpwAnimRegistry.m_entries.count("abdScratch"));
    EXPECT_TRUE(g_SpwAnimRegistry.MayUpdate(man));
    // The end of the variant returns to Idle and restarts the trigger's delay.
    UpdateAt(man, 66 * 9);
    EXPECT_EQ(*man->CurrentName(), "Idle");
    EXPECT_TRUE(g_SpwAnimRegistry.m_entries.empty());
    EXPECT_EQ((*man->GetVariants())[0].startTime, int32_t(66 * 9));
}

TEST_F(SpwTest, RegistryBlocksTheReturnAnimationAndChoosesUniformly)
{
    KitSpwAnim idle = Loop("Idle", 0, 0, -1);
    idle.variants = { { "dxA", 100, 0 }, { "dxB", 100, 0 }, { "dxC", 100, 0 } };
    KitSpwAnim a = Loop("A", 0, 0, 1), b = Loop("B", 0, 0, 1), c = Loop("C", 0, 0, 1);
    AddSprite(Item("Man", "abXd.spw", { idle, a, b, c }, "Idle"), SpwOf(2));
    Start();
    CSpwItem* man = Sprite("Man");
    g_SpwAnimRegistry.m_entries["abdIdle"] = CSpwVariantEntry { nullptr, "Idle" };
    EXPECT_FALSE(g_SpwAnimRegistry.MayUpdate(man));
    g_SpwAnimRegistry.Clear();
    // Rolls: three chance rolls, then the choice 7 % 3 = 1.
    g_rolls = { 0, 0, 0, 7 };
    ASSERT_TRUE(g_SpwAnimRegistry.StartVariant(man, 0));
    EXPECT_EQ(*man->CurrentName(), "B");
    EXPECT_EQ(g_SpwAnimRegistry.m_entries.at("abdB").returnAnimation, "Idle");
}

TEST_F(SpwTest, CueTimerIntervalAndEmptyList)
{
    CSpwSoundList cues;
    cues.m_cues = { { "a.wav", 0 }, { "b.wav", 0 } };
    cues.m_interval = 0;
    cues.m_chance = 100;
    RecordingSounds sounds;
    EXPECT_EQ(cues.m_timer, -2);
    g_rolls = { 0, 1 }; // chance, then cue 1
    cues.Update(&sounds, C3DVector(5, 0, 0), 1000);
    EXPECT_EQ(RecordingSounds::log.back(), "play3d b.wav at 5");
    EXPECT_EQ(cues.m_timer, -1);
    cues.Update(&sounds, C3DVector(6, 0, 0), 1066); // still playing: kept in place
    EXPECT_EQ(RecordingSounds::updates["b.wav"], 2);
    RecordingSounds::playing.clear(); // it ends
    g_rolls = { 0, 0 };
    cues.Update(&sounds, C3DVector(6, 0, 0), 1132); // interval 0, chance 100: again at once
    EXPECT_EQ(RecordingSounds::log.back(), "play3d a.wav at 6");
    cues.StopSounds(&sounds);
    EXPECT_EQ(RecordingSounds::log.back(), "stop a.wav");
    EXPECT_EQ(cues.m_timer, -2);

    // An interval of 2 s counts from the end of the last sound; a failed roll restarts it.
    cues.m_interval = 2;
    cues.m_timer = -1;
    const size_t plays = RecordingSounds::log.size();
    cues.Update(&sounds, C3DVector(), 5000);
    EXPECT_EQ(cues.m_timer, 5000);
    cues.Update(&sounds, C3DVector(), 6999);
    EXPECT_EQ(RecordingSounds::log.size(), plays);
    g_rolls = { 100 };
    cues.m_chance = 50;
    cues.Update(&sounds, C3DVector(), 7000);
    EXPECT_EQ(cues.m_timer, -1);

    CSpwSoundList empty;
    empty.Update(&sounds, C3DVector(), 100);
    EXPECT_EQ(empty.m_timer, -1);
    empty.Update(&sounds, C3DVector(), 200);
    EXPECT_EQ(empty.m_timer, -1);
}

TEST_F(SpwTest, SpriteCreatesAndPlaysItsCues)
{
    KitSpwAnim walk = Loop("Walk", 0, 1, -1);
    walk.cues.names = { "step.wav", "step.wav" };
    AddSprite(Item("Man", "abXd.spw", { walk }, "Walk"), SpwOf(2));
    Start();
    CSpwItem* man = Sprite("Man");
    EXPECT_EQ(RecordingSounds::log.front(), "create step.wav 3");
    EXPECT_EQ(m_scene->SoundNames().count("step.wav"), 1u);
    EXPECT_NE(man->GetAnimSoundSource("Walk"), nullptr);
    EXPECT_EQ(man->GetAnimSoundSource("Absent"), nullptr);
    EXPECT_TRUE(man->HasSound("step.wav"));
    UpdateAt(man, 0);
    UpdateAt(man, 66);
    EXPECT_EQ(RecordingSounds::log.back(), "play3d step.wav at 0");
    man->StopAnim();
    EXPECT_EQ(RecordingSounds::log.back(), "stop step.wav");
}

// ---- the place in the world ----

// Without a frame of its key in the decor, a sprite takes the first animation
// (in name order) of the ".db" file named by its key and the decor's frames: it
// moves along it frame by frame, and its cue follows it.
TEST_F(SpwTest, TheDbTrackMovesTheSpriteAndItsCue)
{
    static std::vector<std::string> asked;
    asked.clear();
    CSpwItem::SetDbLoader([](const char* name, std::map<std::string, CDbAnimation>& animations) {
        asked.push_back(name);
        CDbAnimation walk;
        walk.positionKeys = { CDbVectorKey { 0, C3DVector(0.0f, 0.0f, 10.0f) },
            CDbVectorKey { 4, C3DVector(8.0f, 0.0f, 10.0f) } };
        animations["a walk"] = walk;
        CDbAnimation later;
        later.positionKeys = { CDbVectorKey { 0, C3DVector(99.0f, 0.0f, 0.0f) } };
        animations["later"] = later;
        return std::string(name) == "abd";
    });
    KitSpwAnim walk = Loop("Walk", 0, 4, -1);
    walk.cues.names = { "step.wav" };
    AddSprite(Item("Man", "abXd.spw", { walk }, "Walk"), SpwOf(5));
    AddSprite(Item("Cat", "cdXe.spw", { Loop("Sit", 0, 4, -1) }, "Sit"), SpwOf(5));
    Start();
    CSpwItem* man = Sprite("Man");
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(asked, (std::vector<std::string> { "abd", "cde" }));
    UpdateAt(man, 0);
    UpdateAt(man, 66);
    EXPECT_EQ(RecordingSounds::log.back(), "play3d step.wav at 0");
    for (uint32_t step = 1; step <= 3; ++step) {
        UpdateAt(man, 66 + 66 * step);
        EXPECT_EQ(man->GetWorldPosition().x, 2.0f * float(step));
        EXPECT_EQ(man->GetWorldPosition().z, 10.0f);
        EXPECT_EQ(RecordingSounds::movedTo["step.wav"], 2.0f * float(step));
    }
    // No file for its key: the sprite stays where its frame is.
    CSpwItem* cat = Sprite("Cat");
    UpdateAt(cat, 0);
    UpdateAt(cat, 132);
    EXPECT_EQ(cat->GetWorldPosition().x, 0.0f);
}

// ---- the body ----

// The sample's hall clock: its record loads with its endless swing and its chime.
TEST_F(SpwTest, TheSampleHallClockLoadsWithItsSwingAndChime)
{
    CSpwItemDesc* desc = LoadSampleHallSprite("Clock");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->name, "Clock");
    EXPECT_EQ(desc->file, "Spw\\Clock.spw");
    EXPECT_EQ(desc->initialAnimation, "Swing");
    ASSERT_EQ(desc->animations.count("Swing"), 1u);
    const CSpwAnim& swing = desc->animations.at("Swing");
    EXPECT_TRUE(swing.idle && swing.hasLoop && swing.notifyLoop);
    EXPECT_FALSE(swing.hasStart || swing.hasEnd);
    EXPECT_EQ(swing.loopFirst, 0u);
    EXPECT_EQ(swing.loopLast, 7u);
    EXPECT_EQ(swing.loopCount, -1);
    ASSERT_NE(swing.sounds, nullptr);
    EXPECT_EQ(swing.sounds->m_cues.count("Snd\\Chime.wav"), 1u);
    EXPECT_EQ(swing.sounds->m_interval, 3u);
    EXPECT_EQ(swing.sounds->m_volume, 80u);
    CSpwItem::Free(desc, nullptr);
}

// The sample's butler beside the clock: one frame held for good, silent; a click
// on him is his zone's, not the sprite's.
TEST_F(SpwTest, TheSampleHallButlerStandsStill)
{
    CSpwItemDesc* desc = LoadSampleHallSprite("Butler");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->file, "Spw\\Butler.spw");
    EXPECT_EQ(desc->initialAnimation, "Stand");
    EXPECT_FALSE(desc->clickable);
    ASSERT_EQ(desc->animations.count("Stand"), 1u);
    const CSpwAnim& stand = desc->animations.at("Stand");
    EXPECT_TRUE(stand.idle && stand.hasLoop);
    EXPECT_FALSE(stand.hasStart || stand.hasEnd || stand.notifyLoop);
    EXPECT_EQ(stand.loopFirst, 0u);
    EXPECT_EQ(stand.loopLast, 0u);
    EXPECT_EQ(stand.loopCount, -1);
    EXPECT_TRUE(!stand.sounds || stand.sounds->m_cues.empty());
    CSpwItem::Free(desc, nullptr);
}

TEST_F(SpwTest, LoaderReadsTheBodyAndStopsAtCountsThatCannotFit)
{
    KitSpwAnim walk = Loop("Walk", 1, 2, 3);
    walk.notifyLoop = true;
    walk.cues.names = { "s.wav" };
    walk.cues.interval = 4;
    walk.variants = { { "dxRun", 30, 500 } };
    KitSpwItem it = Item("Man", "abXd.spw", { walk, Loop("Run", 3, 4, -1) }, "Walk");
    it.clickable = true;
    it.cursorKind = 4;
    int handle = OpenBytes(KitSpwItemBody(it));
    void* description = nullptr;
    ASSERT_TRUE(CSpwItem::Loader(handle, &description));
    m_core->GetFileManager().Close(handle);
    auto* desc = static_cast<CSpwItemDesc*>(description);
    EXPECT_EQ(desc->name, "Man");
    EXPECT_EQ(desc->file, "abXd.spw");
    EXPECT_TRUE(desc->clickable);
    EXPECT_EQ(desc->cursorKind, 4u);
    ASSERT_EQ(desc->animations.size(), 2u);
    const CSpwAnim& w = desc->animations.at("Walk");
    EXPECT_TRUE(w.hasLoop);
    EXPECT_EQ(w.loopLast, 2u);
    EXPECT_EQ(w.loopCount, 3);
    EXPECT_TRUE(w.notifyLoop);
    EXPECT_EQ(w.sounds->m_interval, 4u);
    EXPECT_EQ(w.sounds->m_cues.count("s.wav"), 1u);
    ASSERT_EQ(desc->variants.size(), 1u);
    EXPECT_EQ(desc->variants[0].animation, "Walk");
    EXPECT_EQ(desc->variants[0].delay, 500u);
    EXPECT_EQ(desc->variants[0].startTime, -1);
    EXPECT_EQ(desc->initialAnimation, "Walk");
    CSpwItem::Free(description, nullptr);

    // Counts the body cannot hold: an error line, the fields read so far kept.
    struct SCase {
        std::vector<uint8_t> body;
        const char* error;
    };
    const SCase cases[] = {
        { KitItemBody().String("M").String("f.spw").U32(1000000).U8(1).U32(0).Bytes(), "nombre d'animations" },
        { KitItemBody().String("M").String("f.spw").U32(1).U8(1).U32(0).String("A").U32(0).U32(0).U32(0)
                  .U32(0).U32(0).U32(0).U32(0).U32(0).U8(0).U8(0).U8(0).U32(100).U32(0).U32(100).F32(1).F32(2)
                  .U32(0).U32(999999).U32(0).Bytes(),
            "nombre de sons" },
    };
    for (const SCase& c : cases) {
        m_log.Clear();
        handle = OpenBytes(c.body);
        description = nullptr;
        EXPECT_TRUE(CSpwItem::Loader(handle, &description));
        m_core->GetFileManager().Close(handle);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(static_cast<CSpwItemDesc*>(description)->name, "M");
        EXPECT_NE(m_log.Text().find(c.error), std::string::npos) << m_log.Text();
        CSpwItem::Free(description, nullptr);
    }
}

// ---- the camera the level sets (a saved position, the scripts' SetCameraOrientation) ----

TEST_F(SpwTest, TheLevelsCameraTakesItsFieldOfViewAtOnce)
{
    Start();
    CLevel* level = m_core->GetCurLevel();
    ASSERT_NE(level, nullptr);
    ASSERT_NE(m_scene->GetPanorama(), nullptr);
    const float focal = g_WarpCamera.m_FocalX;
    const CQuaternion turned(C3DVector(0.0f, 1.0f, 0.0f), 0.5f);
    level->SetCurCamera(turned, C3DVector(1.0f, 2.0f, 3.0f), 0.6f);
    EXPECT_FLOAT_EQ(g_WarpCamera.m_FieldOfView, 0.6f);
    EXPECT_GT(g_WarpCamera.m_FocalX, focal) << "a narrower angle, a longer focal length";
    EXPECT_NEAR(g_WarpTargetFrame.GetPosition(nullptr).z, 3.0f, 1e-5f);
    // What the scene answers goes back unchanged, in radians.
    CQuaternion orientation;
    C3DVector position;
    float fieldOfView = 0.0f;
    m_scene->GetCamera(orientation, position, fieldOfView);
    EXPECT_FLOAT_EQ(fieldOfView, 0.6f);
    EXPECT_NEAR(orientation.y, turned.y, 1e-5f);
    EXPECT_NEAR(position.x, 1.0f, 1e-5f);
    level->SetCurCamera(orientation, position, fieldOfView);
    EXPECT_FLOAT_EQ(g_WarpCamera.m_FieldOfView, 0.6f);
}

// ---- the order of the panorama's sprites ----

// A sprite placed in the panorama that writes down its spans and its drawing.
class PlacedSprite : public CItem, public CSceneSprite {
public:
    PlacedSprite(const char* name, C3DVector at, std::vector<std::string>& calls)
        : m_at(at)
        , m_calls(calls)
    {
        SetName(name);
    }
    void Draw() override { m_calls.push_back("draw " + GetName()); }
    void AddSpans() override { m_calls.push_back("spans " + GetName()); }
    void SaveAnimState(CDecor*) override { }
    void RestoreAnimState(CDecor*) override { }
    std::string GetSpwPath() override { return GetName(); }
    bool PlayAnim(const char*, int, int) override { return true; }
    int32_t StopAnim() override { return 0; }
    void SetPause(bool) override { }
    bool HasSound(const char*) override { return false; }
    C3DVector GetWorldPosition() override { return m_at; }
    C3DVector m_at;
    std::vector<std::string>& m_calls;
};

TEST_F(SpwTest, OverlappingSpritesAreDrawnFarthestFirst)
{
    Start();
    auto* panorama = dynamic_cast<CWarpItem*>(m_scene->GetPanorama());
    ASSERT_NE(panorama, nullptr);
    g_WarpCamera.GetFrame().SetPosition(nullptr, C3DVector(0.0f, 0.0f, 0.0f));
    std::vector<std::string> calls;
    // In the file's order the near one comes first: it would be covered by the far one.
    PlacedSprite nearer("Near", C3DVector(0.0f, 0.0f, 2.0f), calls);
    PlacedSprite farther("Far", C3DVector(0.0f, 0.0f, 9.0f), calls);
    PlacedSprite middle("Middle", C3DVector(0.0f, -5.0f, 0.0f), calls);
    std::vector<CItem*> sprites = { &nearer, &farther, &middle };
    panorama->DrawScene(sprites);
    EXPECT_EQ(calls, (std::vector<std::string> { "spans Near", "spans Middle", "spans Far", "draw Far",
                         "draw Middle", "draw Near" }));
    EXPECT_EQ(sprites[0], &nearer) << "the scene's own list keeps its order";

    calls.clear();
    m_core->SetDisplay(true, 640, 480, PFID_R5G6B5);
    panorama->DrawScene(sprites);
    EXPECT_EQ(calls, (std::vector<std::string> { "draw Far", "draw Middle", "draw Near" }));
    m_core->SetDisplay(false, 640, 480, PFID_R5G6B5);
}

} // namespace
