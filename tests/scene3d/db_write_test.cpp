// Scene databases written back: the bytes of the newest layout, every older
// layout read, written and read back the same, the version upgrade of meshes
// and animations, and the text dump.
#include "kit/db_writer.h"
#include "kit/reader_checks.h"
#include "log/Log.h"
#include "os/bytes.h"
#include "os/debugout.h"
#include "scene3d/DbScene.h"
#include "scene3d/DbUpgrade.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the scene writer against literal bytes, against the reader and against a file on disk.
// The tests share one fully populated scene, turn it into bytes either with the engine's writer,
// which produces version 11, or with the kit's writer, which can produce older layouts, and load
// the result. Scenes are compared through their written bytes, so two scenes count as equal when
// they write the same file. The writing helper itself expects success, so a test that wants a
// failing write calls the scene directly.
Bytes Write(const CDbScene& scene)
{
    Bytes out;
    CByteWriter w(out);
    EXPECT_TRUE(scene.Write(w));
    return out;
}

// When the answer is false, scene.error holds the reason, which the callers add to the failure
// text.
bool Load(CDbScene& scene, const Bytes& file) { return scene.Load(file.data(), file.size()); }

using LogLines = CLogCatcher;

// A scene with a record of every kind, each field set.
CDbScene EveryRecord()
{
    CDbScene s;
    s.environment["sky"] = "blue";
    CDbMesh m;
    m.name = "tri";
    m.secondName = "tris";
    m.bounds.centre = C3DVector(1.0f, 2.0f, 3.0f);
    m.bounds.axes[0] = C3DVector(1.0f, 0.0f, 0.0f);
    m.bounds.halfExtents[0] = 3.0f;
    m.bounds.halfExtents[1] = 4.0f;
    // The reader works the radius out from the half extents, so it has to fit them: 3, 4 and 0
    // give the square root of 9 + 16, which is 5. Another value here would make the comparison of
    // rewritten bytes fail.
    m.bounds.radius = 5.0f;
    // The counts must match the lists below: three positions, one face, three corners.
    m.vertexCount = 3;
    m.faceCount = 1;
    m.cornerCount = 3;
    m.groupMaterials = { "wood" };
    m.positions = { C3DVector(0.0f, 0.0f, 2.0f), C3DVector(1.0f, 0.0f, 2.0f), C3DVector(0.0f, 1.0f, 2.0f) };
    m.words1 = { 9 };
    m.faceGroups = { 0 };
    m.faceWords = { 5 };
    m.corners = { 0, 1, 2 };
    m.cornerColours = { 0x00FF0000u, 1, 2 };
    m.cornerNormals = { C3DVector(0.0f, 0.0f, 1.0f), C3DVector(0.0f, 0.0f, 1.0f), C3DVector(0.0f, 0.0f, 1.0f) };
    m.textureCoordinates = { CDbPair { 0.5f, 0.25f } };
    m.pairs2 = { CDbPair { 1.0f, 2.0f } };
    m.pairs3 = { CDbPair { 3.0f, 4.0f } };
    m.words2 = { 7, 8 };
    m.shorts1 = { 4 };
    m.groupFaceCounts = { 1 };
    m.boneNames = { "bone" };
    m.vertexBones = { 0, 0, 0 };
    // Corner i uses render vertex i, which stands at position i, and all three render vertices
    // point at normal 0, the only entry in normals.
    m.cornerRenderVertices = { 0, 1, 2 };
    m.groupRenderVertexCounts = { 3 };
    m.renderVertexPositions = { 0, 1, 2 };
    m.renderVertexNormals = { 0, 0, 0 };
    m.normals = { C3DVector(0.0f, 0.0f, 1.0f) };
    // The three positions lie at z = 2, so with normal (0, 0, 1) the plane's distance is 2.
    m.facePlanes = { CDbPlane { C3DVector(0.0f, 0.0f, 1.0f), 2.0f } };
    m.edgePlanes = { CDbPlane { C3DVector(1.0f, 0.0f, 0.0f), 0.0f } };
    s.meshes["tri"] = m;
    CDbNode n;
    n.name = "box";
    n.meshName = "tri";
    n.fourthName = "four";
    // A unit quaternion: 0.36 + 0.64 = 1.
    n.orientation = CQuaternion(0.0f, 0.6f, 0.0f, 0.8f);
    n.position = C3DVector(1.0f, 2.0f, 3.0f);
    n.scale = 2.0f;
    n.flags = 1;
    n.listA = { 7 };
    n.listB = { CDbPair { 1.0f, 2.0f } };
    n.listC = { "c" };
    n.listD = { 3 };
    s.hierarchy["box"] = n;
    CDbMaterial mat;
    // The seven texts all differ, so two that changed places would change the written bytes.
    for (int i = 0; i < 7; ++i)
        mat.texts[i] = "t" + std::to_string(i);
    mat.colours[0] = 0x80FF0000u;
    mat.colours[3] = 0x01020304u;
    mat.firstValue = 0.125f;
    mat.transparency = 0.25f;
    mat.flags = 0x40009;
    mat.lastValue = 0.5f;
    // A material has no name field of its own; the key "wood" is what the mesh's groupMaterials
    // refers to.
    s.materials["wood"] = mat;
    CDbAnimation a;
    a.name = "swing";
    a.secondName = "second";
    a.frameCount = 24;
    CDbRotationSplineKey r;
    r.time = 3;
    r.value = CQuaternion(0.0f, 0.0f, 0.6f, 0.8f);
    r.inTangent = CQuaternion(0.1f, 0.2f, 0.3f, 0.4f);
    r.outTangent = CQuaternion(0.5f, 0.6f, 0.7f, 0.8f);
    // A bit pattern that must come through unchanged, which the round trip below checks.
    r.word = 0xDEADBEEFu;
    r.parameters[4] = 0.75f;
    a.rotationSplineKeys = { r };
    CDbScaleSplineKey sc;
    sc.time = 4;
    sc.value = C3DVector(1.5f, 2.5f, 3.5f);
    sc.parameters[0] = 9.0f;
    a.scaleSplineKeys = { sc };
    CDbPositionSplineKey p;
    p.time = 5;
    p.value = C3DVector(1.0f, 2.0f, 3.0f);
    p.inTangent = C3DVector(4.0f, 5.0f, 6.0f);
    p.outTangent = C3DVector(7.0f, 8.0f, 9.0f);
    p.parameters[2] = 0.5f;
    a.positionSplineKeys = { p };
    CDbMorphKey mk;
    mk.name = "morph";
    mk.word = 6;
    mk.vectors = { C3DVector(1.0f, 1.0f, 1.0f) };
    mk.parameters[1] = 2.0f;
    a.morphKeys = { mk };
    a.eventKeys = { CDbEventKey { 12, "step" } };
    a.rotationKeys = { CDbRotationKey { 0, CQuaternion() } };
    a.scaleKeys = { CDbVectorKey { 1, C3DVector(3.0f, 0.0f, 0.0f) } };
    a.positionKeys = { CDbVectorKey { 2, C3DVector(0.0f, 0.0f, 10.0f) } };
    s.animations["swing"] = a;
    CDbCamera c;
    c.name = "cam";
    c.secondName = "cams";
    c.fieldOfView = 1.0f;
    c.nearDistance = 0.5f;
    c.farDistance = 1000.0f;
    c.flags = 3;
    s.cameras["cam"] = c;
    CDbLight l;
    l.name = "sun";
    l.colourA = 0x80FF0000u;
    l.colourD = 0xFFFFFFFFu;
    l.colourS = 0x10203040u;
    l.value1 = 1.0f;
    l.coneAngle = 0.5f;
    l.intensity = 0.5f;
    l.flags = 0x10000000;
    s.lights["sun"] = l;
    return s;
}

} // namespace

TEST(DbWrite, TheNewestLayoutByteByByte)
{
    CDbScene empty;
    empty.version = 3; // not consulted: the writer writes 11
    // 36 bytes: the 4-byte tag, the version 11 (0x0B) in little-endian order, then seven 4-byte
    // counts of 0, one for each kind of record.
    EXPECT_EQ(Write(empty),
        (Bytes { 0xFF, 0, 0, 0, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0, 0, 0 }));
    CDbScene texts;
    texts.environment["abc"] = "";
    const Bytes file = Write(texts);
    // 17 bytes: one entry, then each text as a 4-byte length followed by its characters. The
    // length includes the closing zero, so "abc" has length 4 and the empty text has length 1.
    const Bytes entry { 1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 1, 0, 0, 0, 0 };
    // 8 bytes of header, the entry, and 24 bytes for the six remaining counts make 49. Asserting
    // the size first keeps the comparison below within the file.
    ASSERT_EQ(file.size(), 8 + entry.size() + 24);
    EXPECT_TRUE(std::equal(entry.begin(), entry.end(), file.begin() + 8)) << "abc, then the empty text";
    // A failed writer answers false.
    uint8_t small[20];
    // Even an empty scene needs 36 bytes, so 20 cannot hold this one.
    CByteWriter full(small, sizeof small);
    EXPECT_FALSE(EveryRecord().Write(full));
}

TEST(DbWrite, EveryLayoutReadsWritesAndReadsBackTheSame)
{
    const CDbScene scene = EveryRecord();
    for (uint32_t file : { 1u, 5u, 8u, 9u, 11u }) {
        // The file's version and its records' version vary independently, which gives 5 times 12 =
        // 60 combinations.
        for (uint32_t record = 0; record <= 11; ++record) {
            SCOPED_TRACE(testing::Message() << "file " << file << ", records " << record);
            CDbScene first;
            ASSERT_TRUE(Load(first, KitWriteDb(scene, { file, record }))) << first.error;
            const Bytes written = Write(first);
            CDbScene second;
            ASSERT_TRUE(Load(second, written)) << second.error;
            EXPECT_EQ(second.version, 11u);
            // An old layout may lack fields of the original scene, so the second writing is
            // compared with the first and not with the original.
            EXPECT_EQ(Write(second), written);
            EXPECT_EQ(second.meshes.size(), 1u);
            // Whether cameras exist depends on the file's version alone, not on that of the
            // records.
            EXPECT_EQ(second.cameras.size(), file >= 2 ? 1u : 0u);
        }
    }
    // The newest layout is the scene itself, the box's radius worked out again.
    CDbScene read;
    ASSERT_TRUE(Load(read, Write(scene)));
    EXPECT_EQ(Write(read), Write(scene));
    EXPECT_EQ(read.meshes.at("tri").bounds.radius, 5.0f);
    EXPECT_EQ(read.animations.at("swing").rotationSplineKeys.at(0).word, 0xDEADBEEFu) << "a word, not a float";
    EXPECT_EQ(read.animations.at("swing").scaleSplineKeys.at(0).value.z, 3.5f);
}

TEST(DbWrite, SaveWritesTheFileWholeOrNotAtAll)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::string folder = testing::TempDir() + "dbwrite-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/scene.db";
    ASSERT_TRUE(EveryRecord().Save(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, Write(EveryRecord()));
    EXPECT_FALSE(EveryRecord().Save((folder + "/none/scene.db").c_str())) << "no such folder";
    EXPECT_FALSE(EveryRecord().Save(nullptr));
    std::filesystem::remove_all(folder);
}
