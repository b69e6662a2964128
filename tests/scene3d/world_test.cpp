// The 3D world: its device set-up, frames, texture loading, and scenes built
// from ".db" files with their shared resources, objects, cameras and lights.
#include "core/Core.h"
#include "files/FileManager.h"
#include "kit/data_folder.h"
#include "kit/db_meshes.h"
#include "kit/db_writer.h"
#include "kit/drawn_vertices.h"
#include "kit/estimates.h"
#include "kit/pipeline_meshes.h"
#include "kit/reader_checks.h"
#include "kit/recording_device.h"
#include "kit/tga_writer.h"
#include "kit/trace_lines.h"
#include "log/Log.h"
#include "math3d/Near.h"
#include "platform/Trace.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneAssembly.h"
#include "scene3d/World.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using LogLines = CLogCatcher;

} // namespace

// Two names are one key in an ordered container when neither is less than the other, so the rows
// that differ only in case must answer false. Most other pairs are given in both directions, which
// also shows that the order never holds both ways.
TEST(NoCaseLess, LettersInEitherCaseAreOneKey)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // The first differing character decides before the length does: "warp1zzz" comes before
    // "warp2" because '1' is below '2', though it is longer. When one name is the start of the
    // other, the shorter comes first.
    const Case cases[] = {
        { "Warp001", "WARP001", false }, { "WARP001", "warp001", false }, { "warp", "warp001", true },
        { "warp001", "warp", false }, { "warp1zzz", "warp2", true }, { "warp2", "warp1zzz", false },
        { "", "a", true }, { "a", "", false }, { "", "", false },
        { "\xE9t\xE9", "A", true }, // a byte above 127 orders first
        { "A", "\xE9t\xE9", false },
        { "a_", "A[", false }, // '_' (0x5F) after '[' (0x5B); letters compared in upper case
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoCaseLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(C3DWorld, DeviceCapsAreTracedInOrderAndTheDeviceSetUp)
{
    // CheckDeviceCaps answers false without a device, so the recording one has to exist before the
    // world is asked.
    kit::RecordingDevice device;
    // The const is cast away so that the test can write the capabilities that CheckDeviceCaps will
    // read from this same record.
    auto* record = const_cast<DXDeviceRecord*>(CDirect3D::GetDevice());
    ASSERT_NE(record, nullptr);
    // Non-zero hardware flags make the hardware description the one in use. The test follows the
    // same choice, so that its masks land in the description the world reads.
    D3DPRIMCAPS& caps = record->hardware.dwFlags ? record->hardware.dpcTriCaps : record->software.dpcTriCaps;
    // The two source bits come back as two trace lines, the higher bit first.
    caps.dwSrcBlendCaps = 0x800 | 0x20;
    caps.dwDestBlendCaps = 0x10;
    caps.dwRasterCaps = 0x80000;
    caps.dwAlphaCmpCaps = D3DPCMPCAPS_GREATER;
    // This id gives the last trace line and adapter 1. The other id, further down, gives no line
    // and leaves adapter 0.
    dxstandin::GetMachine().vendorId = 0x10DE;
    CTraceLines trace;
    C3DWorld world;
    EXPECT_TRUE(world.CheckDeviceCaps());
    EXPECT_EQ(CTraceLines::Lines(),
        (std::vector<std::string> { "src D3DBLENDCAPS_BOTHSRCALPHA\n", "src D3DPBLENDCAPS_INVSRCALPHA\n",
            "dest D3DPBLENDCAPS_SRCALPHA\n", "D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT\n",
            "NVIDIA card\n" }));
    EXPECT_EQ(world.m_d3dState.adapter, 1);
    // The alpha test flag comes from the GREATER bit set above. The device flag is there in both
    // halves of this test.
    EXPECT_EQ(world.m_d3dState.caps, uint32_t(D3D_CAPS_ALPHA_TEST | D3D_CAPS_DEVICE));
    EXPECT_EQ(world.m_d3dState.depthEnable, D3DZB_TRUE);
    EXPECT_EQ(world.m_d3dState.missingColor, 0u);
    DWORD value = 0;
    // The states are read back from the device, which shows that they were really set and not just
    // noted in the world.
    device.Device()->GetRenderState(D3DRENDERSTATE_ALPHAFUNC, &value);
    EXPECT_EQ(value, D3DCMP_GREATER);
    device.Device()->GetRenderState(D3DRENDERSTATE_ALPHAREF, &value);
    // With GREATER and a reference of 63, a pixel of alpha 64 is drawn and one of alpha 63 is
    // dropped.
    EXPECT_EQ(value, 63u);
    device.Device()->GetRenderState(D3DRENDERSTATE_ZFUNC, &value);
    EXPECT_EQ(value, D3DCMP_LESSEQUAL);
    // The default states come last: wrapping, not the clamping set before them.
    device.Device()->GetTextureStageState(0, D3DTSS_ADDRESSU, &value);
    EXPECT_EQ(value, D3DTADDRESS_WRAP);
    device.Device()->GetRenderState(D3DRENDERSTATE_SRCBLEND, &value);
    EXPECT_EQ(value, D3DBLEND_ONE);
    // Disabling stage 1 ends the texture cascade there, so only stage 0 takes part.
    device.Device()->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, D3DTOP_DISABLE);

    // Alpha testing needs GREATER; another adapter traces nothing of its own.
    caps.dwAlphaCmpCaps = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS;
    caps.dwSrcBlendCaps = caps.dwDestBlendCaps = caps.dwRasterCaps = 0;
    dxstandin::GetMachine().vendorId = 0x1002;
    // The list of lines is static and still holds the five from the first world, so it is emptied
    // before the second call.
    CTraceLines::Lines().clear();
    // A new world starts with no capability flags, so the alpha test flag found by the first one
    // cannot linger in the result.
    C3DWorld other;
    EXPECT_TRUE(other.CheckDeviceCaps());
    EXPECT_TRUE(CTraceLines::Lines().empty());
    EXPECT_EQ(other.m_d3dState.caps, uint32_t(D3D_CAPS_DEVICE));
    EXPECT_EQ(other.m_d3dState.adapter, 0);
}

TEST(C3DWorld, ASoftwareEmulationDeviceTracesItsSoftwareDescription)
{
    kit::RecordingDevice device;
    auto* record = const_cast<DXDeviceRecord*>(CDirect3D::GetDevice());
    ASSERT_NE(record, nullptr);
    const D3DDEVICEDESC hardware = record->hardware, software = record->software;
    // No hardware description: the software one is the device's, whatever the other holds.
    record->hardware = D3DDEVICEDESC {};
    // These bits are bait: read by mistake, they would add source lines to the trace and set the
    // alpha test flag. The flags field stays zero, and that is what sends the world to the
    // software description.
    record->hardware.dpcTriCaps.dwSrcBlendCaps = 0x800 | 0x1000;
    record->hardware.dpcTriCaps.dwAlphaCmpCaps = D3DPCMPCAPS_GREATER;
    record->software.dpcTriCaps.dwSrcBlendCaps = 0x10;
    record->software.dpcTriCaps.dwDestBlendCaps = 0x20;
    record->software.dpcTriCaps.dwRasterCaps = 0;
    record->software.dpcTriCaps.dwAlphaCmpCaps = D3DPCMPCAPS_LESS;
    dxstandin::GetMachine().vendorId = 0x1002;
    CTraceLines trace;
    C3DWorld world;
    EXPECT_TRUE(world.CheckDeviceCaps());
    EXPECT_EQ(CTraceLines::Lines(),
        (std::vector<std::string> { "src D3DPBLENDCAPS_SRCALPHA\n", "dest D3DPBLENDCAPS_INVSRCALPHA\n" }));
    EXPECT_EQ(world.m_d3dState.caps, uint32_t(D3D_CAPS_DEVICE));
    // Both descriptions are put back because the record was reached through CDirect3D and is not
    // the test's own.
    record->hardware = hardware;
    record->software = software;
}

// With no device the check fails before it traces or sets anything, so both states keep the values
// they were built with: depth 1, no capability flags and an empty software mask.
TEST(C3DWorld, WithoutADeviceNothingIsTouched)
{
    CTraceLines trace;
    C3DWorld world;
    EXPECT_FALSE(world.CheckDeviceCaps());
    EXPECT_TRUE(CTraceLines::Lines().empty());
    EXPECT_EQ(world.m_d3dState.caps, 0u);
    EXPECT_EQ(world.m_d3dState.depth, 1);
    EXPECT_EQ(world.m_softState.depth, 1);
    EXPECT_EQ(world.m_softState.mask, 0u);
}

TEST(C3DWorld, AHardwareFrameWithNothingQueuedFlushesAndEndsTheScene)
{
    kit::RecordingDevice device;
    C3DWorld world;
    world.CheckDeviceCaps();
    // No core: the software path would lock surfaces that do not exist; the
    // hardware path is what a device without a core can show.
    world.m_d3dRenderer.ClearPolygons();
    // The set-up calls of CheckDeviceCaps are dropped here, so what is examined comes from
    // EndFrame alone.
    device.ClearCalls();
    world.EndFrame();
    EXPECT_TRUE(device.Named("DrawPrimitive").empty()) << "nothing was queued";
}

namespace {

// A core with a data folder, in hardware mode or not.
class TestCore : public CCore {
public:
    // Chooses between the Direct3D path and the software path. A test has to call it before the
    // load or the frame that is to follow that path.
    void SetHardware(bool on) { m_hardware = on; }
};

// Gives each test a core, an empty data folder of its own and a world. A test writes its files
// with Write and loads them by a path relative to CMN/CMN: what is written as "db/box.db" is
// loaded as "db\\box.db".
class WorldScenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call needs no frame object: what it resets is shared, so a transform left by an
        // earlier test would otherwise shift the positions checked here.
        C3DFrame::ResetWorld();
        // The memory-backed folder is taken when it can be written to, and /tmp otherwise.
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        // The process id keeps test programs that run at the same time apart. Tests of one process
        // reuse the name in turn, which works because TearDown removes the folder.
        m_root = std::string(tmp) + "/morvane-world-" + std::to_string(getpid());
        std::filesystem::create_directories(m_root + "/CMN/CMN/db");
        std::filesystem::create_directories(m_root + "/CMN/CMN/tga");
        // The core is handed to CCore through SetInstance. The member is only a way to reach it,
        // and no test deletes it.
        m_core = new TestCore;
        CCore::SetInstance(m_core);
        KitUseDataFolder(*m_core, m_root);
    }
    void TearDown() override
    {
        // The world goes first, while the core and the data folder it was loaded through are still
        // there. A test may already have reset it, which does no harm.
        m_world.reset();
        CCore::SetInstance(nullptr);
        std::filesystem::remove_all(m_root);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // The stream closes when the function returns, so the file is complete before a load opens
        // it. Its subfolder must exist already; SetUp makes "db" and "tga".
        std::ofstream out(m_root + "/CMN/CMN/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Each node stands one unit along x from its parent, so the x of its world position counts its
    // depth: R is at 1, X at 2 and Z at 3.
    static CDbNode Node(const std::string& name, const std::string& parent, const std::string& mesh = "cube")
    {
        CDbNode n;
        n.name = name;
        n.parentName = parent;
        n.meshName = mesh;
        n.position = C3DVector(1, 0, 0);
        return n;
    }
    // A scene of the cube under R, X, Y (children of R), Z (child of X), with
    // material "M" (transparency 0.25) and a light.
    static CDbScene Scene()
    {
        CDbScene s;
        CDbMesh cube = KitDbCube(true);
        cube.groupMaterials = { "M" };
        s.meshes["cube"] = cube;
        // The map key only sets the order of the nodes; parents are found through the name fields.
        // The two are equal here, but the looping hierarchy below makes them differ.
        for (const CDbNode& n : { Node("R", ""), Node("X", "R"), Node("Y", "R"), Node("Z", "X") })
            s.hierarchy[n.name] = n;
        CDbMaterial m;
        m.texts[0] = "M";
        m.transparency = 0.25f;
        s.materials["M"] = m;
        CDbLight l;
        l.name = "L";
        // Both negative values are on purpose and end differently: value 1 stays at 1, while value
        // 3 ends at 0.000001.
        l.value1 = -1.0f;
        l.value3 = -1.0f;
        s.lights["L"] = l;
        return s;
    }

    std::string m_root;
    TestCore* m_core = nullptr;
    // Built together with the fixture, so before SetUp installs the core. Only loading and drawing
    // need the core and the files.
    std::unique_ptr<C3DWorld> m_world = std::make_unique<C3DWorld>();
};

} // namespace

TEST_F(WorldScenes, AKitSceneLoadsItsObjectsCamerasAndLights)
{
    Write("db/box.db", KitWriteDb(Scene()));
    C3DScene* scene = m_world->LoadScene("box", "db\\box.db");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(m_world->FindScene("box"), scene);
    // Depth first, in key order: R, X, Z, Y, each frame under its parent's.
    std::vector<std::string> names;
    for (const C3DObject& o : scene->m_objects)
        names.push_back(o.name);
    EXPECT_EQ(names, (std::vector<std::string> { "R", "X", "Z", "Y" }));
    auto it = scene->m_objects.begin();
    const C3DObject& r = *it++;
    const C3DObject& x = *it++;
    const C3DObject& z = *it++;
    // R names no parent, so it hangs from the scene's own root frame.
    EXPECT_EQ(r.frame.GetParent(), &scene->m_root);
    EXPECT_EQ(x.frame.GetParent(), &r.frame);
    EXPECT_EQ(z.frame.GetParent(), &x.frame);
    // A null reference frame asks for the position in the world: one unit each for R, X and Z
    // gives 3.
    EXPECT_TRUE(VectorNear(z.frame.GetPosition(nullptr), C3DVector(3, 0, 0)));
    // The mesh is registered once, built, and bound to the registered "M".
    ASSERT_EQ(m_world->m_meshes.size(), 1u);
    // Four objects use the cube, yet one mesh is registered and the objects point to that entry of
    // the map.
    const C3DMesh& mesh = m_world->m_meshes.at("cube");
    EXPECT_EQ(r.mesh, &mesh);
    // Eight is the number of a cube's corners, so none was split between faces.
    EXPECT_EQ(mesh.renderVertexCount, 8u);
    ASSERT_EQ(mesh.groupMaterials.size(), 1u);
    EXPECT_EQ(mesh.groupMaterials[0], m_world->FindMaterial("M"));
    EXPECT_EQ(m_world->FindMaterial("m"), nullptr) << "the world's names keep their case";
    const C3DMaterial* material = m_world->FindMaterial("M");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->opacity, 95);
    EXPECT_FLOAT_EQ(material->color1.w, 0.75f);
    // No camera in the file: "Default" alone, about 76 degrees, 5 to 50000.
    ASSERT_EQ(scene->m_cameras.size(), 1u);
    EXPECT_EQ(scene->m_cameras[0].m_Name, "Default");
    EXPECT_EQ(scene->m_activeCamera.m_Name, "Default");
    // The angle is in radians: 0.42222223 of a half turn of 180 degrees is 76 degrees.
    EXPECT_FLOAT_EQ(scene->m_cameras[0].m_FieldOfView, 3.1415927f * 0.42222223f);
    EXPECT_EQ(scene->m_cameras[0].m_Near, 5.0f);
    EXPECT_EQ(scene->m_cameras[0].m_Far, 50000.0f);
    // The light over the template: value 1 of -1 is not taken.
    ASSERT_EQ(scene->m_lights.size(), 1u);
    EXPECT_EQ(scene->m_lights[0].value1, 1.0f);
    EXPECT_FLOAT_EQ(scene->m_lights[0].value3, 0.000001f);
    EXPECT_EQ(scene->m_lights[0].name, "L");
    // Objects are found by name only with a mesh.
    EXPECT_EQ(scene->FindObject("X"), &*std::next(scene->m_objects.begin()));
    EXPECT_EQ(scene->FindObject("nothing"), nullptr);
}

TEST_F(WorldScenes, CamerasFollowDefaultAndResourcesAreShared)
{
    CDbScene first = Scene();
    CDbCamera camera;
    camera.name = "C1";
    camera.nearDistance = 10.0f;
    camera.farDistance = 100.0f;
    first.cameras["C1"] = camera;
    // The map took a copy, so the same variable can be renamed and stored again. C2 therefore has
    // the distances of C1.
    camera.name = "C2";
    first.cameras["C2"] = camera;
    Write("db/a.db", KitWriteDb(first));
    CDbScene second = Scene();
    // This second "M" is opaque, so the opacity checked after both loads would change if it
    // replaced the first one.
    second.materials["M"].transparency = 0.0f;
    second.meshes["cube"].groupMaterials = { "A", "missing", "M" };
    // The checks go through "other" because "cube" is a name the first file has registered
    // already. The copy is made after the group materials are set, so it carries all three names.
    second.meshes["other"] = second.meshes["cube"];
    second.meshes["other"].name = "other";
    CDbMaterial a;
    a.texts[0] = "A";
    second.materials["A"] = a;
    Write("db/b.db", KitWriteDb(second));
    C3DScene* sa = m_world->LoadScene("a", "db\\a.db");
    ASSERT_NE(sa, nullptr);
    // "Default" is added in front of the file's two cameras, which makes three, and it stays the
    // active one.
    EXPECT_EQ(sa->m_cameras.size(), 3u);
    EXPECT_EQ(sa->m_activeCamera.m_Name, "Default");
    // The pointer is taken before the second load, so comparing it afterwards shows that the very
    // same material is still registered.
    const C3DMaterial* m = m_world->FindMaterial("M");
    C3DScene* sb = m_world->LoadScene("b", "db\\b.db");
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(m_world->FindMaterial("M"), m) << "the first file's M stays";
    EXPECT_EQ(m->opacity, 95);
    const C3DMesh& other = m_world->m_meshes.at("other");
    ASSERT_EQ(other.groupMaterials.size(), 3u);
    EXPECT_EQ(other.groupMaterials[0], m_world->FindMaterial("A"));
    // A name that no file defines leaves a null in its place instead of being skipped, so the
    // groups after it keep their index.
    EXPECT_EQ(other.groupMaterials[1], nullptr);
    EXPECT_EQ(other.groupMaterials[2], m);
}

TEST_F(WorldScenes, LoadingRemovingAndTheMends)
{
    Write("db/box.db", KitWriteDb(Scene()));
    std::vector<uint8_t> bad = KitWriteDb(Scene());
    // Half a file opens but cannot be read to its end. Like the missing file, it must answer null
    // and register no scene.
    bad.resize(bad.size() / 2);
    Write("db/bad.db", bad);
    LogLines log;
    EXPECT_EQ(m_world->LoadScene("missing", "db\\missing.db"), nullptr);
    EXPECT_EQ(m_world->LoadScene("bad", "db\\bad.db"), nullptr);
    EXPECT_TRUE(m_world->m_scenes.empty());
    C3DScene* scene = m_world->LoadScene("box", "db\\box.db");
    ASSERT_NE(scene, nullptr);
    // A registered name builds nothing and answers the registered scene.
    EXPECT_EQ(m_world->LoadScene("box", "db\\box.db"), scene);
    EXPECT_NE(log.Text().find("Erreur ( C3DWorld \\ LoadScene ) : la scene box est deja chargee"),
        std::string::npos)
        << log.Text();
    EXPECT_EQ(m_world->m_scenes.size(), 1u);
    // Activate twice lists the light twice; a destroyed scene's lights leave the lists.
    m_world->ClearLights();
    scene->Activate();
    scene->Activate();
    EXPECT_EQ(m_world->m_softRenderer.m_lights.size(), 2u);
    // Removing a scene only takes its name off the register. The object lives on and belongs to
    // the caller, who deletes it below; a second removal finds nothing.
    EXPECT_TRUE(m_world->RemoveScene("box"));
    EXPECT_FALSE(m_world->RemoveScene("box"));
    EXPECT_EQ(m_world->FindScene("box"), nullptr);
    delete scene;
    EXPECT_TRUE(m_world->m_softRenderer.m_lights.empty());
    // The resources stay registered.
    EXPECT_EQ(m_world->m_meshes.size(), 1u);
    // An object without a mesh is never found; an unknown name draws nothing.
    CDbScene bare = Scene();
    // No mesh of this name is in the file. The load still succeeds and only the search by name
    // passes the object over.
    bare.hierarchy["Y"].meshName = "none";
    Write("db/bare.db", KitWriteDb(bare));
    C3DScene* b = m_world->LoadScene("bare", "db\\bare.db");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->FindObject("Y"), nullptr);
    b->RenderObjectByName("nothing", true);
    // The flags are written by a draw, so a zero shows that the unknown name drew nothing. The
    // next call, with a known name, changes them.
    EXPECT_EQ(b->m_lastFlags, 0u);
    b->RenderObjectByName("X", true);
    EXPECT_EQ(b->m_lastFlags, 0x1700000u);
}

TEST_F(WorldScenes, AHierarchyThatLoopsEndsTheLoadAndAChainComposes)
{
    // The extra node is stored under the key "X2" but named "X". Stored under "X" it would replace
    // the real X, and there would be no loop.
    CDbScene loop = Scene();
    // Z's child is named like its grand-parent X: the descent would come back to X for ever.
    loop.hierarchy["X2"] = Node("X", "Z");
    Write("db/loop.db", KitWriteDb(loop));
    LogLines log;
    EXPECT_EQ(m_world->LoadScene("loop", "db\\loop.db"), nullptr);
    EXPECT_NE(log.Text().find("la hierarchie boucle"), std::string::npos) << log.Text();

    // A deep hierarchy must not be mistaken for a looping one: 200 nodes, each the child of the
    // one before, have to load in full.
    CDbScene chain;
    chain.meshes["cube"] = KitDbCube(true);
    std::string parent;
    for (int i = 0; i < 200; ++i) {
        char name[16];
        // Three digits keep the names in the order of the chain when the map sorts them: "n002"
        // comes before "n010".
        std::snprintf(name, sizeof name, "n%03d", i);
        chain.hierarchy[name] = Node(name, parent);
        parent = name;
    }
    Write("db/chain.db", KitWriteDb(chain));
    C3DScene* scene = m_world->LoadScene("chain", "db\\chain.db");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->m_objects.size(), 200u);
    // Each of the 200 nodes adds one unit, so the last stands at x = 200. The tolerance leaves
    // room for rounding along the chain.
    EXPECT_TRUE(VectorNear(scene->m_objects.back().frame.GetPosition(nullptr), C3DVector(200, 0, 0), 1e-3f));
}

TEST_F(WorldScenes, TexturesFromTgaFilesOrACheckerboard)
{
    kit::RecordingDevice device(640, 480, 16);
    TgaHeader header;
    header.imageType = TGA_TRUECOLOR;
    header.width = 4;
    header.height = 2;
    header.pixelDepth = 32;
    header.descriptor = 8; // eight alpha bits
    // Four by two pixels of four bytes make 32 bytes. The alpha byte of each pixel is 0x80 too, so
    // the image is translucent.
    const std::string tga = KitTga(header, {}, {}, std::vector<uint8_t>(4 * 2 * 4, 0x80));
    Write("tga/alpha.tga", std::vector<uint8_t>(tga.begin(), tga.end()));
    // Sixteen bits a pixel with one alpha bit: not a translucent image, so on the Direct3D
    // path its texture takes the back buffer's format.
    header.pixelDepth = 16;
    header.descriptor = 1;
    const std::string oneBit = KitTga(header, {}, {}, std::vector<uint8_t>(4 * 2 * 2, 0x80));
    Write("tga/onebit.tga", std::vector<uint8_t>(oneBit.begin(), oneBit.end()));
    // A 16-bit back buffer for the window, given back empty at the end.
    CDirectDrawSurface* back = m_core->GetDirectDrawWindow()->GetBackBuffer();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->m_format.bpp, 0u);
    back->Initialize(8, 8, PixelFormatFromId(PFID_R5G6B5), DDS_SYSTEMMEMORY);
    ASSERT_EQ(back->m_format.bpp, 16u);
    struct Case {
        bool hardware;
        const char* name;
        uint32_t width;
        uint32_t bpp;
    };
    // The translucent image keeps 32 bits on the Direct3D path and drops to 16 on the software
    // path. A missing file gives the checkerboard, 32 pixels wide; its zero means that the depth
    // is not checked.
    for (const Case& c : { Case { true, "alpha.tga", 4, 32 }, Case { false, "alpha.tga", 4, 16 },
             Case { true, "onebit.tga", 4, 16 }, Case { true, "missing.tga", 32, 0 } }) {
        SCOPED_TRACE(c.name);
        m_core->SetHardware(c.hardware);
        CTexture texture;
        LoadTgaTexture(c.name, texture);
        EXPECT_EQ(texture.m_width, c.width);
        if (c.bpp) {
            EXPECT_EQ(texture.m_format.bpp, c.bpp);
        }
        // Equal depths are not enough here: a format with one alpha bit also has 16 bits, so the
        // whole format is compared with the back buffer's.
        if (c.hardware && c.bpp == 16) {
            EXPECT_TRUE(texture.m_format == back->m_format);
        }
        texture.Release();
    }
    back->Release();
}

namespace {

// The buffer must be locked by the caller. The value starts at zero because only the pixel's own
// bytes are copied: a 16-bit pixel fills the low half and leaves the high half clear.
uint32_t ReadPixel(CPixelBuffer& buffer, uint32_t x, uint32_t y)
{
    uint32_t value = 0;
    std::memcpy(&value, buffer.PixelAt(x, y), buffer.BytesPerPixel());
    return value;
}

} // namespace

namespace {

// A scene of one textured cube, "C", 10 units in front of the camera, its sides
// covered by a red image; a camera over a 64 x 64 screen, focal 90, so that the
// side facing it spans 20 pixels about the centre.
void WriteRedCube(const std::function<void(const std::string&, const std::vector<uint8_t>&)>& write)
{
    TgaHeader header;
    header.imageType = TGA_TRUECOLOR;
    header.width = 4;
    header.height = 4;
    header.pixelDepth = 24;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), { 0x00, 0x00, 0xFF }); // blue, green, red
    const std::string tga = KitTga(header, {}, {}, pixels);
    write("tga/red.tga", std::vector<uint8_t>(tga.begin(), tga.end()));
    CDbScene scene;
    CDbMesh cube = KitDbTexturedCube();
    cube.groupMaterials = { "T" };
    scene.meshes["cube"] = cube;
    CDbNode node;
    node.name = "C";
    node.meshName = "cube";
    // The centre is at depth 10 and the facing side at depth 9, one unit nearer. With a focal of
    // 90, a corner one unit off the axis lands 90 / 9 = 10 pixels from the centre.
    node.position = C3DVector(0, 0, 10);
    scene.hierarchy["C"] = node;
    CDbMaterial material;
    // The first text is the name that the mesh groups refer to. The third is the image, given
    // without its "tga" folder.
    material.texts[0] = "T";
    material.texts[2] = "red.tga";
    scene.materials["T"] = material;
    write("db/cube.db", KitWriteDb(scene));
}

void LookAtTheCube(C3DCamera& camera)
{
    KitPipelineCamera(camera, CAMERA_PERSPECTIVE);
    // The rectangle includes its last row and column, so 0 to 63 covers the 64 pixels of the
    // screen.
    camera.SetViewport(CScreenRect(0, 0, 63, 63));
    camera.SetCenter(32, 32);
    camera.SetFocal(C3DVector2(90, 90));
}

} // namespace

TEST_F(WorldScenes, ATexturedCubeDrawsOnBothPaths)
{
    const auto write
        = [this](const std::string& name, const std::vector<uint8_t>& bytes) { Write(name, bytes); };
    WriteRedCube(write);
    kit::RecordingDevice device(64, 64, 16);
    CDirectDrawSurface back;
    back.Initialize(64, 64, PixelFormatFromId(PFID_R5G6B5), DDS_SYSTEMMEMORY);
    {
        // Software: the side's texels in the back buffer, the rest as it was.
        m_core->SetHardware(false);
        // Blue 0x80 becomes 0x80 >> 3 = 16 in a 565 pixel, which is the 0x0010 expected wherever
        // the cube does not reach.
        Clear(&back, CColor(0, 0, 0x80, 0xFF));
        // The back buffer has to be set before CheckDeviceCaps, which sizes the depth surface and
        // the render target from it.
        m_world->m_backBuffer = &back;
        m_world->CheckDeviceCaps();
        C3DScene* scene = m_world->LoadScene("cube", "db\\cube.db");
        ASSERT_NE(scene, nullptr);
        LookAtTheCube(scene->m_activeCamera);
        m_world->BeginFrame();
        scene->Render(false);
        m_world->EndFrame();
        // The buffer can be locked for reading now because EndFrame has given up the frame's own
        // lock.
        CPixelBufferLock lock(&back, PB_LOCK_READ);
        // Red at the intensity of full light (30 or 31 of 31), no green or blue.
        for (const auto& [x, y] :
            { std::pair { 32u, 32u }, std::pair { 24u, 40u }, std::pair { 41u, 23u } }) {
            // The side covers 22 to 42 in both directions, so the three points lie inside it. The
            // top five bits of the pixel are red, and the mask 0x7FF takes the eleven bits of
            // green and blue.
            const uint32_t p = ReadPixel(back, x, y);
            EXPECT_GE(p >> 11, 30u) << x << "," << y << ": " << std::hex << p;
            EXPECT_EQ(p & 0x7FF, 0u) << x << "," << y << ": " << std::hex << p;
        }
        EXPECT_EQ(ReadPixel(back, 3, 3), 0x0010u) << "the background";
        // Row 20 is two rows above the side's upper edge at 22.
        EXPECT_EQ(ReadPixel(back, 32, 20), 0x0010u) << "above the side";
    }
    {
        // Direct3D: the side's two faces reach the device as six vertices.
        m_world = std::make_unique<C3DWorld>();
        m_core->SetHardware(true);
        m_world->m_backBuffer = &back;
        m_world->CheckDeviceCaps();
        C3DScene* scene = m_world->LoadScene("cube", "db\\cube.db");
        ASSERT_NE(scene, nullptr);
        LookAtTheCube(scene->m_activeCamera);
        // Calls made by the set-up and the load are dropped, so the counts below belong to this
        // one frame.
        device.ClearCalls();
        m_world->BeginFrame();
        scene->Render(false);
        m_world->EndFrame();
        const std::vector<const D3DCALLRECORD*> draws = device.Named("DrawPrimitive");
        ASSERT_EQ(draws.size(), 1u);
        const std::vector<CQuadVertex> vertices = kit::DrawnVertices(*draws[0]);
        ASSERT_EQ(vertices.size(), 6u);
        // 1/z is the processor's estimate.
        for (const CQuadVertex& v : vertices) {
            // The corners are 10 pixels from the centre on either side, so the distance is
            // compared without its sign.
            EXPECT_NEAR(std::abs(v.x - 32.0f), 10.0f, 1e-3f + kit::EstimateBound(10.0f));
            EXPECT_NEAR(std::abs(v.y - 32.0f), 10.0f, 1e-3f + kit::EstimateBound(10.0f));
            // The reciprocal of the depth is that of the facing side, 9, and not that of the
            // cube's centre.
            EXPECT_NEAR(v.rhw, 1.0f / 9.0f, 1e-6f + kit::EstimateBound(1.0f / 9.0f));
            // On this side the image is turned: u grows down the screen and v grows to the right.
            EXPECT_EQ(v.u0, v.y > 32.0f ? 1.0f : 0.0f);
            EXPECT_EQ(v.v0, v.x > 32.0f ? 1.0f : 0.0f);
        }
        const C3DMaterial* material = m_world->FindMaterial("T");
        ASSERT_NE(material, nullptr);
        ASSERT_NE(material->texture, nullptr);
        const std::vector<const D3DCALLRECORD*> textures = device.Named("SetTexture");
        ASSERT_FALSE(textures.empty());
        // The last texture given to the device must be the one made for the cube's material, not a
        // leftover from the set-up.
        EXPECT_EQ(textures.back()->object, material->texture->m_texture);
        // The world goes while the device and the back buffer, both local to this test, still
        // exist.
        m_world.reset();
    }
    back.Release();
}

TEST(C3DWorldFrames, TheSoftwarePathDrawsOnA565CopyOfTheBackBufferAndGivesItBack)
{
    C3DFrame::ResetWorld();
    for (uint32_t bits : { 16u, 32u }) {
        SCOPED_TRACE(bits);
        kit::RecordingDevice device(64, 32, bits);
        CDirectDrawSurface back;
        back.Initialize(
            64, 32, PixelFormatFromId(bits == 32 ? PFID_X8R8G8B8 : PFID_R5G6B5), DDS_SYSTEMMEMORY);
        Clear(&back, CColor(0x33, 0x66, 0x99, 0xFF));
        // No core is installed in this test, so the frame takes the software path.
        C3DWorld world;
        world.m_backBuffer = &back;
        world.CheckDeviceCaps();
        ASSERT_EQ(world.m_depth.m_width, 64u);
        ASSERT_EQ(world.m_renderTarget.m_width, 64u);
        {
            // The depth surface is filled with a pattern, so that the zero read after BeginFrame
            // proves a clear. The block ends the lock before BeginFrame takes its own.
            CPixelBufferLock depth(&world.m_depth, PB_LOCK_WRITE);
            std::memset(world.m_depth.Row(0), 0x5A, size_t(world.m_depth.RowBytes()) * 32);
        }
        world.BeginFrame();
        EXPECT_TRUE(back.IsLocked());
        EXPECT_TRUE(world.m_renderTarget.IsLocked());
        EXPECT_TRUE(world.m_depth.IsLocked());
        // The target is 565 whatever the back buffer is, and that format uses all 16 bits of a
        // pixel.
        EXPECT_EQ(world.m_softState.mask, 0xFFFFu);
        // Worked out, 0x33 >> 3 is 6, 0x66 >> 2 is 25 and 0x99 >> 3 is 19, which pack into 0x3333.
        EXPECT_EQ(ReadPixel(world.m_renderTarget, 5, 7), (0x33u >> 3) << 11 | (0x66u >> 2) << 5 | 0x99u >> 3);
        // The last pixel of the last row is read, so a clear that stopped early would show.
        EXPECT_EQ(ReadPixel(world.m_depth, 63, 31), 0u) << "the depth is cleared";
        world.EndFrame();
        EXPECT_FALSE(back.IsLocked());
        EXPECT_FALSE(world.m_renderTarget.IsLocked());
        EXPECT_FALSE(world.m_depth.IsLocked());
        CPixelBufferLock lock(&back, PB_LOCK_READ);
        const uint32_t p = ReadPixel(back, 10, 10);
        if (bits == 16) {
            EXPECT_EQ(p, (0x33u >> 3) << 11 | (0x66u >> 2) << 5 | 0x99u >> 3);
        } else {
            // To 565 precision: within 8 of each channel.
            EXPECT_NEAR(double((p >> 16) & 0xFF), 0x33, 8);
            // Green loses two bits on its way through 565, at most 3, so its margin is 4. Red and
            // blue lose three bits, at most 7, hence 8.
            EXPECT_NEAR(double((p >> 8) & 0xFF), 0x66, 4);
            EXPECT_NEAR(double(p & 0xFF), 0x99, 8);
        }
        // The lock is given up before the buffer is made anew at another size.
        lock.Release();
        // A new screen size: the render target and the depth surface follow it.
        back.Initialize(32, 16, back.m_format, DDS_SYSTEMMEMORY);
        // Releasing and restoring makes the world read the back buffer's size again; 64 by 32
        // becomes 32 by 16.
        world.ReleaseSurfaces();
        world.RestoreSurfaces();
        EXPECT_EQ(world.m_depth.m_width, 32u);
        EXPECT_EQ(world.m_depth.m_height, 16u);
        EXPECT_EQ(world.m_renderTarget.m_width, 32u);
        back.Release();
        world.m_renderTarget.Release();
    }
}

TEST(C3DWorldFrames, AHardwareFrameCallsInOrder)
{
    C3DFrame::ResetWorld();
    kit::RecordingDevice device;
    class HardwareCore : public CCore {
    public:
        HardwareCore() { m_hardware = true; }
    };
    CCore::SetInstance(new HardwareCore);
    {
        C3DWorld world;
        world.CheckDeviceCaps();
        device.ClearCalls();
        // A colour other than zero is planted here so that its return to zero can be seen after
        // the frame.
        world.m_d3dState.missingColor = 0x00306090;
        world.BeginFrame();
        world.EndFrame();
        // State changes are left out of the list: the order that matters is that the scene is
        // opened once and closed once, with no draw between as nothing is queued.
        std::vector<std::string> calls;
        for (const auto& call : device.Device()->Calls())
            if (call.name != "SetRenderState" && call.name != "SetTextureStageState")
                calls.push_back(call.name);
        EXPECT_EQ(calls, (std::vector<std::string> { "BeginScene", "EndScene" }));
        // Starting from 1 means that a read which wrote nothing would fail the check for zero.
        DWORD value = 1;
        device.Device()->GetRenderState(D3DRENDERSTATE_ZENABLE, &value);
        EXPECT_EQ(value, 0u) << "the 2D drawing after the frame runs without depth";
        EXPECT_EQ(world.m_d3dState.missingColor, 0u) << "the groups without material start again";
    }
    // The core is taken away after the block has destroyed the world that used it.
    CCore::SetInstance(nullptr);
}
