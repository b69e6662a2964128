// Scene databases: the tables read back from files the kit writes in the
// newest layout and in older versions, the conversions on the way in, bad
// files refused, and the files of the data folder through the core.
#include "core/Core.h"
#include "kit/alloc_limit.h"
#include "kit/data_folder.h"
#include "kit/db_writer.h"
#include "log/Log.h"
#include "os/budget.h"
#include "os/bytes.h"
#include "os/debugout.h"
#include "scene3d/DbFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

CDbNode Node(const std::string& name, const C3DVector& position, const std::string& parent = "")
{
    CDbNode n;
    n.name = name;
    n.meshName = name + "Mesh";
    n.parentName = parent;
    n.fourthName = "four";
    n.orientation = CQuaternion(0.0f, 0.6f, 0.0f, 0.8f);
    n.position = position;
    n.scale = 2.0f;
    n.flags = 1;
    n.listA = { 7, 8 };
    n.listB = { CDbPair { 1.0f, 2.0f } };
    n.listC = { "c" };
    n.listD = { 3 };
    return n;
}

CDbAnimation Animation(const std::string& name)
{
    CDbAnimation a;
    a.name = name;
    a.secondName = "second";
    a.frameCount = 24;
    CDbRotationSplineKey r;
    r.time = 3;
    r.value = CQuaternion(0.0f, 0.0f, 0.6f, 0.8f);
    r.inTangent = CQuaternion(0.1f, 0.2f, 0.3f, 0.4f);
    r.outTangent = CQuaternion(0.5f, 0.6f, 0.7f, 0.8f);
    r.parameters[1] = 0.25f;
    r.parameters[3] = 0.5f;
    r.parameters[4] = 0.75f;
    a.rotationSplineKeys = { r };
    CDbScaleSplineKey s;
    s.time = 4;
    s.value = C3DVector(1.5f, 0.0f, 0.0f);
    s.parameters[4] = 9.0f;
    a.scaleSplineKeys = { s };
    CDbPositionSplineKey p;
    p.time = 5;
    p.value = C3DVector(1.0f, 2.0f, 3.0f);
    p.inTangent = C3DVector(4.0f, 5.0f, 6.0f);
    p.outTangent = C3DVector(7.0f, 8.0f, 9.0f);
    p.parameters[4] = 0.125f;
    a.positionSplineKeys = { p };
    CDbMorphKey m;
    m.name = "morph";
    m.word = 6;
    m.vectors = { C3DVector(1.0f, 1.0f, 1.0f) };
    m.parameters[4] = 2.0f;
    a.morphKeys = { m };
    a.eventKeys = { CDbEventKey { 12, "step" } };
    a.rotationKeys = { CDbRotationKey { 0, CQuaternion() } };
    a.scaleKeys = { CDbVectorKey { 1, C3DVector(3.0f, 0.0f, 0.0f) } };
    a.positionKeys = { CDbVectorKey { 2, C3DVector(0.0f, 0.0f, 10.0f) } };
    return a;
}

CDbMesh Mesh()
{
    CDbMesh m;
    m.name = "box";
    m.secondName = "boxes";
    m.bounds.centre = C3DVector(1.0f, 1.0f, 1.0f);
    m.bounds.halfExtents[0] = 3.0f;
    m.bounds.halfExtents[1] = 4.0f;
    m.vertexCount = 3;
    m.faceCount = 1;
    m.cornerCount = 3;
    m.groupMaterials = { "wood" };
    m.positions = { C3DVector(0.0f, 0.0f, 2.0f), C3DVector(1.0f, 0.0f, 2.0f), C3DVector(0.0f, 1.0f, 2.0f) };
    m.faceGroups = { 0 };
    m.faceWords = { 5 };
    m.corners = { 0, 1, 2 };
    m.cornerColours = { 0x00FF0000u, 0, 0 };
    m.cornerNormals = { C3DVector(0.0f, 0.0f, 1.0f) };
    m.textureCoordinates = { CDbPair { 0.5f, 0.25f } };
    m.groupFaceCounts = { 1 };
    m.boneNames = { "bone" };
    m.vertexBones = { 0, 0, 0 };
    m.normals = { C3DVector(0.0f, 0.0f, 1.0f) };
    m.facePlanes = { CDbPlane { C3DVector(0.0f, 0.0f, 1.0f), 2.0f } };
    m.edgePlanes = { CDbPlane { C3DVector(1.0f, 0.0f, 0.0f), 0.0f } };
    return m;
}

CDbScene FullScene()
{
    CDbScene s;
    s.environment["sky"] = "blue";
    s.meshes["box"] = Mesh();
    s.hierarchy["warp001"] = Node("warp001", C3DVector(1.0f, 2.0f, 3.0f));
    s.hierarchy["lamp"] = Node("lamp", C3DVector(-4.0f, 0.0f, 0.0f), "warp001");
    CDbMaterial material;
    material.texts[0] = "wood";
    material.texts[2] = "wood.tga";
    material.colours[1] = 0xFF804020u;
    material.transparency = 0.25f;
    material.flags = 0x40009;
    material.lastValue = 0.5f;
    s.materials["wood"] = material;
    s.animations["swing"] = Animation("swing");
    CDbCamera camera;
    camera.name = "cam";
    camera.fieldOfView = 1.0f;
    camera.farDistance = 1000.0f;
    s.cameras["cam"] = camera;
    CDbLight light;
    light.name = "sun";
    light.colourD = 0xFFFFFFFFu;
    light.intensity = 0.5f;
    light.flags = 0x10000000;
    s.lights["sun"] = light;
    return s;
}

bool Load(CDbScene& scene, const Bytes& file) { return scene.Load(file.data(), file.size()); }

} // namespace

TEST(DbScene, TheNewestLayoutReadsBackWhole)
{
    const CDbScene written = FullScene();
    CDbScene s;
    ASSERT_TRUE(Load(s, KitWriteDb(written)));
    EXPECT_EQ(s.version, 11u);
    EXPECT_EQ(s.environment, written.environment);
    ASSERT_EQ(s.hierarchy.size(), 2u);
    const CDbNode& lamp = s.hierarchy.at("lamp");
    EXPECT_EQ(lamp.name, "lamp");
    EXPECT_EQ(lamp.meshName, "lampMesh");
    EXPECT_EQ(lamp.parentName, "warp001");
    EXPECT_EQ(lamp.fourthName, "four");
    EXPECT_EQ(lamp.position.x, -4.0f);
    EXPECT_EQ(lamp.orientation.y, 0.6f);
    EXPECT_EQ(lamp.orientation.w, 0.8f);
    EXPECT_EQ(lamp.scale, 2.0f);
    EXPECT_EQ(lamp.flags, 1u);
    EXPECT_EQ(lamp.listA, (std::vector<uint32_t> { 7, 8 }));
    EXPECT_EQ(lamp.listB.at(0).second, 2.0f);
    EXPECT_EQ(lamp.listC, std::vector<std::string> { "c" });
    EXPECT_EQ(lamp.listD, std::vector<uint16_t> { 3 });

    const CDbMesh& mesh = s.meshes.at("box");
    EXPECT_EQ(mesh.secondName, "boxes");
    EXPECT_EQ(mesh.bounds.radius, 5.0f) << "the length of the half-extents";
    EXPECT_EQ(mesh.corners, (std::vector<uint16_t> { 0, 1, 2 }));
    EXPECT_EQ(mesh.positions.at(2).y, 1.0f);
    EXPECT_EQ(mesh.cornerColours.at(0), 0x00FF0000u);
    EXPECT_EQ(mesh.textureCoordinates.at(0).second, 0.25f);
    EXPECT_EQ(mesh.boneNames, std::vector<std::string> { "bone" });
    EXPECT_EQ(mesh.facePlanes.at(0).d, 2.0f);
    EXPECT_EQ(mesh.edgePlanes.at(0).normal.x, 1.0f);

    const CDbMaterial& wood = s.materials.at("wood");
    EXPECT_EQ(wood.texts[2], "wood.tga");
    EXPECT_EQ(wood.colours[1], 0xFF804020u);
    EXPECT_EQ(wood.flags, 0x40009u);
    EXPECT_EQ(wood.lastValue, 0.5f);

    const CDbAnimation& swing = s.animations.at("swing");
    EXPECT_EQ(swing.secondName, "second");
    EXPECT_EQ(swing.frameCount, 24u);
    const CDbRotationSplineKey& r = swing.rotationSplineKeys.at(0);
    EXPECT_EQ(r.time, 3);
    EXPECT_EQ(r.inTangent.z, 0.3f);
    EXPECT_EQ(r.outTangent.w, 0.8f);
    EXPECT_EQ(r.parameters[1], 0.25f);
    EXPECT_EQ(r.parameters[3], 0.5f);
    EXPECT_EQ(r.parameters[4], 0.75f);
    EXPECT_EQ(swing.scaleSplineKeys.at(0).value.x, 1.5f);
    EXPECT_EQ(swing.scaleSplineKeys.at(0).parameters[4], 9.0f);
    EXPECT_EQ(swing.positionSplineKeys.at(0).outTangent.z, 9.0f);
    EXPECT_EQ(swing.positionSplineKeys.at(0).parameters[4], 0.125f);
    EXPECT_EQ(swing.morphKeys.at(0).name, "morph");
    EXPECT_EQ(swing.morphKeys.at(0).parameters[4], 2.0f);
    EXPECT_EQ(swing.eventKeys.at(0).text, "step");
    EXPECT_EQ(swing.scaleKeys.at(0).value.x, 3.0f);
    EXPECT_EQ(swing.positionKeys.at(0).value.z, 10.0f);

    EXPECT_EQ(s.cameras.at("cam").farDistance, 1000.0f);
    EXPECT_EQ(s.lights.at("sun").intensity, 0.5f);
    EXPECT_EQ(s.lights.at("sun").flags, 0x10000000u);
}

TEST(DbScene, FileVersionsGateTheSections)
{
    const CDbScene full = FullScene();
    // Version 0: the version word and nothing else.
    CDbScene s;
    ASSERT_TRUE(Load(s, Bytes { 0xFF, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(s.version, 0u);
    EXPECT_TRUE(s.hierarchy.empty());

    // Version 1 ends after the animations: cameras written after them are not read.
    Bytes v1 = KitWriteDb(full, { 1, 11 });
    Bytes withCameras = KitWriteDb(full, { 2, 11 });
    ASSERT_TRUE(Load(s, withCameras));
    EXPECT_EQ(s.cameras.size(), 1u);
    withCameras[4] = 1;
    ASSERT_TRUE(Load(s, withCameras));
    EXPECT_EQ(s.version, 1u);
    EXPECT_TRUE(s.cameras.empty());
    EXPECT_EQ(s.animations.size(), 1u);
    ASSERT_TRUE(Load(s, v1));
    EXPECT_TRUE(s.lights.empty());

    // Versions 3 to 8 carry the index lists after the lights; 9 does not.
    Bytes v5 = KitWriteDb(full, { 5, 11 });
    v5.resize(v5.size() - 4);
    CByteWriter(v5).U32(1);
    KitDbString(v5, "index");
    for (uint32_t v : { 2, 10, 20 })
        CByteWriter(v5).U32(v);
    ASSERT_TRUE(Load(s, v5));
    EXPECT_EQ(s.lights.size(), 1u);
    Bytes cut = v5;
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(Load(s, cut)) << "the index list is read";
    Bytes v9 = KitWriteDb(full, { 9, 11 });
    v9.push_back(0xAB); // nothing reads past the lights
    v9[4] = 9;
    ASSERT_TRUE(Load(s, v9));

    // Above 11: refused, the tables as they were and the version kept.
    Bytes v12 = KitWriteDb(full);
    v12[4] = 12;
    CDbScene kept = FullScene();
    CByteReader in(v12.data(), v12.size());
    kept.hierarchy.erase("lamp");
    EXPECT_FALSE(kept.Read(in));
    EXPECT_EQ(kept.version, 12u);
    EXPECT_EQ(kept.hierarchy.size(), 1u);
    EXPECT_EQ(in.Position(), 8u) << "nothing after the version";
}

TEST(DbScene, OlderRecordsAreConvertedOnTheWayIn)
{
    CDbScene s;
    struct Case {
        uint32_t record;
        float lastValue;
        uint32_t nodeFlags;
        size_t listA, listB;
    };
    for (Case c : { Case { 3, 1.0f, 0, 0, 0 }, Case { 4, 0.5f, 0, 0, 0 }, Case { 6, 0.5f, 0, 0, 0 },
             Case { 7, 0.5f, 1, 0, 0 }, Case { 9, 0.5f, 1, 2, 0 }, Case { 10, 0.5f, 1, 2, 1 } }) {
        SCOPED_TRACE(c.record);
        ASSERT_TRUE(Load(s, KitWriteDb(FullScene(), { 11, c.record })));
        EXPECT_EQ(s.materials.at("wood").lastValue, c.lastValue);
        const CDbNode& lamp = s.hierarchy.at("lamp");
        EXPECT_EQ(lamp.flags, c.nodeFlags);
        EXPECT_EQ(lamp.listA.size(), c.listA);
        EXPECT_EQ(lamp.listB.size(), c.listB);
        EXPECT_EQ(lamp.position.x, -4.0f);
    }

    // Animation records before 9 carry 92-byte rotation spline keys: the extra
    // quaternion does not reach the key, the tangents after it do.
    for (uint32_t record : { 8u, 9u }) {
        SCOPED_TRACE(record);
        const Bytes file = KitWriteDb(FullScene(), { 11, record });
        ASSERT_TRUE(Load(s, file));
        const CDbAnimation& a = s.animations.at("swing");
        EXPECT_EQ(a.rotationSplineKeys.at(0).inTangent.x, 0.1f);
        EXPECT_EQ(a.rotationSplineKeys.at(0).parameters[4], 0.75f);
        EXPECT_EQ(a.positionSplineKeys.at(0).outTangent.z, 9.0f);
        EXPECT_EQ(a.scaleSplineKeys.at(0).parameters[4], 9.0f);
        EXPECT_TRUE(a.positionKeys.empty()) << "the plain tracks come with 11";
        EXPECT_EQ(a.eventKeys.size(), 1u);
    }

    // Meshes before 6: the face planes from the face normals and each face's first corner.
    CDbScene old;
    CDbMesh mesh = Mesh();
    mesh.faceCount = 2; // the second face has no normal: (0, 0, 1, 0)
    mesh.edgePlanes.clear();
    old.meshes["box"] = mesh;
    ASSERT_TRUE(Load(s, KitWriteDb(old, { 11, 5 })));
    const CDbMesh& m = s.meshes.at("box");
    ASSERT_EQ(m.facePlanes.size(), 2u);
    EXPECT_EQ(m.facePlanes[0].normal.z, 1.0f);
    EXPECT_EQ(m.facePlanes[0].d, 2.0f);
    EXPECT_EQ(m.facePlanes[1].normal.z, 1.0f);
    EXPECT_EQ(m.facePlanes[1].d, 0.0f);
    EXPECT_TRUE(m.edgePlanes.empty());
    EXPECT_EQ(m.boneNames, std::vector<std::string> { "bone" });
}

TEST(DbScene, TextsEndAtTheirFirstZero)
{
    Bytes file { 0xFF, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 }; // one environment entry
    KitDbString(file, "key");
    CByteWriter(file).U32(6);
    for (char b : { 'a', 'b', '\0', 'x', 'y', 'z' })
        file.push_back(b);
    for (int i = 0; i < 4; ++i)
        CByteWriter(file).U32(0); // meshes, hierarchy, materials, animations
    CDbScene s;
    ASSERT_TRUE(Load(s, file));
    EXPECT_EQ(s.environment.at("key"), "ab");
    Bytes empty { 0xFF, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < 4; ++i)
        CByteWriter(empty).U32(0);
    ASSERT_TRUE(Load(s, empty));
    EXPECT_EQ(s.environment.at(""), "") << "length 0: the empty text";
}

TEST(DbScene, LoadingAgainKeepsOnlyTheSecondFile)
{
    CDbScene first;
    first.hierarchy["a"] = Node("a", C3DVector());
    CDbScene second;
    second.hierarchy["b"] = Node("b", C3DVector());
    CDbScene s;
    ASSERT_TRUE(Load(s, KitWriteDb(first)));
    ASSERT_TRUE(Load(s, KitWriteDb(second)));
    ASSERT_EQ(s.hierarchy.size(), 1u);
    EXPECT_EQ(s.hierarchy.begin()->first, "b");
}

TEST(DbScene, ShortFilesAndImpossibleCountsAreRefused)
{
    const Bytes file = KitWriteDb(FullScene());
    CDbScene s;
    for (size_t size = 0; size < file.size(); ++size)
        ASSERT_FALSE(s.Load(file.data(), size)) << size;
    // A count of positions no file of this size can hold.
    CDbScene one;
    one.meshes["box"] = Mesh();
    for (uint32_t count : { 0x40000000u, 0xFFFFFFFFu }) {
        Bytes bad = KitWriteDb(one);
        // The positions list follows the group materials: find it by its count of 3 after "wood".
        const Bytes wood { 5, 0, 0, 0, 'w', 'o', 'o', 'd', 0 };
        auto found = std::search(bad.begin(), bad.end(), wood.begin(), wood.end());
        ASSERT_NE(found, bad.end());
        const size_t positions = size_t(found - bad.begin()) + wood.size();
        ASSERT_EQ(bad[positions], 3);
        CByteWriter w(bad.data(), bad.size());
        w.Seek(positions);
        w.U32(count);
        EXPECT_FALSE(Load(s, bad)) << count;
    }
}

// Old meshes rebuild their face planes from their face count alone. Many meshes,
// each claiming as many faces as the file has bytes, are refused within one
// budget for the whole file, before the planes are made (a cap per mesh would
// let memory grow with the square of the file's size).
TEST(DbScene, FaceCountsPastTheFilesBudgetAreRefusedBeforeTheirPlanes)
{
    for (uint32_t meshes : { 1000u, 2000u }) {
        const Bytes file = KitDbFaceCountBomb(meshes);
        const size_t budget = file.size() * kDbBytesPerByte + CReadBudget::kConstant;
        CDbScene s;
        bool read = true;
        size_t peak = 0;
        {
            kit::AllocationLimit limit(budget, "scene database reader");
            read = s.Load(file.data(), file.size());
            peak = limit.Peak();
        }
        EXPECT_FALSE(read) << meshes;
        EXPECT_EQ(s.error.rfind("meshes \"m0", 0), 0u) << s.error;
        EXPECT_NE(s.error.find("budget"), std::string::npos) << s.error;
        if (kit::AllocationLimit::Watched()) {
            EXPECT_LE(peak, budget) << meshes;
            EXPECT_GT(peak, file.size()) << "the planes made before the budget ran out";
        }
    }
    // The same meshes with the faces their file can hold read whole.
    CDbScene fine;
    for (int i = 0; i < 1000; ++i) {
        CDbMesh m;
        m.faceCount = 64;
        fine.meshes["m" + std::to_string(i)] = m;
    }
    const Bytes file = KitWriteDb(fine, { 1, 1 });
    CDbScene s;
    ASSERT_TRUE(Load(s, file)) << s.error;
    EXPECT_EQ(s.meshes.at("m999").facePlanes.size(), 64u);
    EXPECT_EQ(s.error, "");
}

// ---- the data folder ----

class DbFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        m_root = std::string(tmp) + "/morvane-db-file-" + std::to_string(getpid());
        std::filesystem::create_directories(m_root + "/CMN/CMN/db");
        m_core = new CCore;
        CCore::SetInstance(m_core);
        KitUseDataFolder(*m_core, m_root);
        ResetLog();
        SetLogSwitch(true);
    }
    void TearDown() override
    {
        CCore::SetInstance(nullptr); // deletes it
        SetLogSwitch(false);
        ResetLog();
        std::filesystem::remove_all(m_root);
    }
    void Write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream out(m_root + "/CMN/CMN/db/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string m_root;
    CCore* m_core = nullptr;
};

TEST_F(DbFileTest, FilesComeFromTheDbFolder)
{
    Write("Hall.db", KitWriteDb(FullScene()));
    Bytes bad = KitWriteDb(FullScene());
    bad[4] = 12;
    Write("Bad.db", bad);
    Bytes cut = KitWriteDb(FullScene());
    cut.resize(30);
    Write("Short.db", cut);
    COsDebugCapture log;
    CDbScene s;
    s.hierarchy["old"] = CDbNode();
    EXPECT_FALSE(LoadDbFile("Missing", s));
    EXPECT_FALSE(LoadDbFile("", s));
    EXPECT_FALSE(LoadDbFile(nullptr, s));
    EXPECT_TRUE(s.hierarchy.empty());
    EXPECT_EQ(log.Text(), "") << "a missing file says nothing";
    ASSERT_TRUE(LoadDbFile("hall", s)) << "any letter case";
    EXPECT_EQ(s.hierarchy.size(), 2u);
    EXPECT_EQ(s.animations.count("swing"), 1u);
    // What a panorama sprite takes its track from: the file's animations by name.
    std::map<std::string, CDbAnimation> animations;
    ASSERT_TRUE(LoadDbAnimations("Hall", animations));
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations.begin()->second.positionKeys.at(0).value.z, 10.0f);
    EXPECT_FALSE(LoadDbAnimations("Missing", animations));
    EXPECT_FALSE(LoadDbFile("Bad", s));
    EXPECT_NE(log.Text().find("Erreur( LoadDbFile ) : db\\Bad.db : Load, invalid .db file !"), std::string::npos)
        << log.Text();
    log.Clear();
    EXPECT_FALSE(LoadDbFile("Short", s));
    EXPECT_NE(log.Text().find("db\\Short.db"), std::string::npos) << log.Text();
    // A file past its budget: the line names the file and the record.
    Write("Bomb.db", KitDbFaceCountBomb(1000));
    log.Clear();
    EXPECT_FALSE(LoadDbFile("Bomb", s));
    EXPECT_NE(log.Text().find("db\\Bomb.db : Load, invalid .db file ! (meshes \"m0"), std::string::npos)
        << log.Text();
}
