// The version upgrade of scene databases: meshes get their render-vertex
// tables, animations their spline tangents; and the text dump.
#include "kit/db_meshes.h"
#include "kit/reader_checks.h"
#include "log/Log.h"
#include "os/debugout.h"
#include "scene3d/DbScene.h"
#include "scene3d/DbUpgrade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

namespace {

using LogLines = CLogCatcher;

// The kit's cube with face planes of its own (which the upgrade drops).
CDbMesh Cube(bool smooth)
{
    CDbMesh m = KitDbCube(smooth);
    m.facePlanes.assign(12, CDbPlane { C3DVector(0, 0, 1), 1.0f });
    return m;
}

} // namespace

TEST(DbUpgrade, AnOldMeshGainsItsTablesAndLosesWhatABuildWorksOut)
{
    CDbScene s;
    s.version = 5;
    s.meshes["cube"] = Cube(false);
    s.meshes["cube"].edgePlanes.assign(36, CDbPlane());
    s.Upgrade(0);
    EXPECT_EQ(s.version, 11u);
    const CDbMesh& m = s.meshes.at("cube");
    EXPECT_EQ(m.groupFaceCounts, std::vector<uint16_t> { 12 });
    EXPECT_EQ(m.cornerRenderVertices.size(), 36u);
    EXPECT_EQ(m.groupRenderVertexCounts, std::vector<uint16_t> { 24 });
    EXPECT_EQ(m.renderVertexPositions.size(), 24u);
    EXPECT_EQ(m.normals.size(), 24u) << "a normal for each of a vertex's distinct normals";
    EXPECT_TRUE(m.facePlanes.empty());
    EXPECT_TRUE(m.edgePlanes.empty());
    EXPECT_TRUE(m.faceGroups.empty());
    EXPECT_TRUE(m.cornerNormals.empty());
    // Every corner's render vertex stands at the corner's vertex, with its normal.
    const CDbMesh before = Cube(false);
    for (size_t c = 0; c < 36; ++c) {
        const uint16_t r = m.cornerRenderVertices[c];
        EXPECT_EQ(m.renderVertexPositions.at(r), before.corners[c]);
        const C3DVector& n = m.normals.at(m.renderVertexNormals.at(r));
        EXPECT_EQ(n.x, before.cornerNormals[c].x);
        EXPECT_EQ(n.z, before.cornerNormals[c].z);
    }
}

TEST(DbUpgrade, RenderVerticesSplitWhereNormalsOrGroupsDiffer)
{
    struct Case {
        const char* name;
        CDbMesh mesh;
        size_t renderVertices;
    };
    CDbMesh twoGroups = Cube(true);
    twoGroups.groupMaterials = { "wood", "iron" };
    for (size_t f = 6; f < 12; ++f)
        twoGroups.faceGroups[f] = 1;
    for (const Case& c : { Case { "flat", Cube(false), 24 }, Case { "smooth", Cube(true), 8 },
             // The faces across x and the one on +y in a second group: every vertex
             // touches both groups, so each of the 8 splits in two.
             Case { "two groups", twoGroups, 16 } }) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> counts;
        ASSERT_TRUE(DbGroupFaceCounts(c.mesh, counts));
        CDbRenderTables tables;
        ASSERT_TRUE(DbRenderTables(c.mesh, counts, tables));
        EXPECT_EQ(tables.renderVertexPositions.size(), c.renderVertices);
        uint32_t sum = 0;
        for (uint16_t n : tables.groupRenderVertexCounts)
            sum += n;
        EXPECT_EQ(sum, c.renderVertices);
    }
    // Two corner normals of one vertex 0.03 apart (squared 0.0009) share a render vertex; 0.04 apart do not.
    for (float apart : { 0.03f, 0.04f }) {
        CDbMesh m;
        m.name = "pair";
        m.positions = { C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(1, 1, 0) };
        m.corners = { 0, 1, 2, 0, 3, 1 };
        m.cornerNormals.assign(6, C3DVector(0, 0, 1));
        m.cornerNormals[3] = C3DVector(0, apart, 1);
        m.faceCount = 2;
        m.groupMaterials = { "wood" };
        m.faceGroups = { 0, 0 };
        std::vector<uint16_t> counts;
        ASSERT_TRUE(DbGroupFaceCounts(m, counts));
        CDbRenderTables tables;
        ASSERT_TRUE(DbRenderTables(m, counts, tables));
        EXPECT_EQ(tables.renderVertexPositions.size(), apart < 0.035f ? 4u : 5u) << apart;
    }
}

TEST(DbUpgrade, MeshesThatCannotBeConvertedStayAsRead)
{
    struct Case {
        const char* name;
        void (*spoil)(CDbMesh&);
        const char* line;
    };
    const Case cases[] = {
        { "a corner names a missing vertex", [](CDbMesh& m) { m.corners[5] = 8; }, "sommet absent" },
        { "fewer corners than faces", [](CDbMesh& m) { m.corners.resize(35); }, "moins de coins" },
        { "fewer corner normals", [](CDbMesh& m) { m.cornerNormals.resize(30); }, "moins de normales" },
        { "past 16 bits",
            [](CDbMesh& m) {
                m.faceCount = 21845;
                m.corners.resize(65535);
                m.cornerNormals.resize(65535);
            },
            "65534" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDbScene s;
        CDbMesh mesh = Cube(false);
        c.spoil(mesh);
        s.meshes["cube"] = mesh;
        LogLines log;
        s.Upgrade(0);
        const CDbMesh& m = s.meshes.at("cube");
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("cube"), std::string::npos);
        EXPECT_EQ(m.corners, mesh.corners);
        EXPECT_EQ(m.cornerNormals.size(), mesh.cornerNormals.size());
        EXPECT_EQ(m.facePlanes.size(), 12u);
        EXPECT_TRUE(m.cornerRenderVertices.empty());
    }
    // Tables already there stay; a mesh without corner normals gets none.
    CDbScene s;
    CDbMesh kept = Cube(false);
    kept.cornerRenderVertices = { 1, 2, 3 };
    s.meshes["kept"] = kept;
    CDbMesh bare = Cube(false);
    bare.cornerNormals.clear();
    s.meshes["bare"] = bare;
    s.Upgrade(0);
    EXPECT_EQ(s.meshes.at("kept").cornerRenderVertices, (std::vector<uint16_t> { 1, 2, 3 }));
    EXPECT_TRUE(s.meshes.at("bare").cornerRenderVertices.empty());
    EXPECT_EQ(s.meshes.at("bare").groupFaceCounts, std::vector<uint16_t> { 12 });
}

namespace {

CDbAnimation ThreeKeys()
{
    CDbAnimation a;
    a.name = "walk";
    const int times[3] = { 0, 10, 30 };
    const C3DVector positions[3] = { C3DVector(0, 0, 0), C3DVector(10, 0, 0), C3DVector(10, 20, 0) };
    for (int i = 0; i < 3; ++i) {
        CDbPositionSplineKey p;
        p.time = times[i];
        p.value = positions[i];
        a.positionSplineKeys.push_back(p);
        CDbRotationSplineKey r;
        r.time = times[i];
        r.value = CQuaternion(C3DVector(0, 0, 1), 0.5f * float(i));
        a.rotationSplineKeys.push_back(r);
        CDbScaleSplineKey s;
        s.time = times[i];
        s.value = C3DVector(1.0f + float(i), 0, 0);
        a.scaleSplineKeys.push_back(s);
    }
    return a;
}

void ExpectNear(const C3DVector& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

} // namespace

TEST(DbUpgrade, SplineTangentsOfAThreeKeyTrack)
{
    // Worked by hand: times 0, 10, 30; positions (0,0,0), (10,0,0), (10,20,0).
    // Continuity, bias and tension 0: the first key leaves at 2 (P1 - P0), the
    // last arrives at 2 (P2 - P1); the middle key's half span is 15, so it
    // arrives at 10/15 / 2 x (P2 - P0) and leaves at 20/15 / 2 x (P2 - P0).
    CDbAnimation a = ThreeKeys();
    ASSERT_TRUE(DbSplineTangents(a));
    ExpectNear(a.positionSplineKeys[0].outTangent, 20, 0, 0);
    ExpectNear(a.positionSplineKeys[1].inTangent, 10.0f / 3, 20.0f / 3, 0);
    ExpectNear(a.positionSplineKeys[1].outTangent, 20.0f / 3, 40.0f / 3, 0);
    ExpectNear(a.positionSplineKeys[2].inTangent, 0, 40, 0);
    ExpectNear(a.positionSplineKeys[0].inTangent, 0, 0, 0); // the first key keeps its incoming tangent
    // Tension 0.5 halves them all; bias 1 keeps only the incoming side of the middle key.
    CDbAnimation tense = ThreeKeys();
    for (auto& k : tense.positionSplineKeys)
        k.parameters[2] = 0.5f;
    tense.positionSplineKeys[1].parameters[1] = 1.0f;
    ASSERT_TRUE(DbSplineTangents(tense));
    ExpectNear(tense.positionSplineKeys[0].outTangent, 10, 0, 0);
    // (1 - t)(1 + b)(P1 - P0) x a_in / 2 = 0.5 x 2 x (10, 0, 0) x 1/3.
    ExpectNear(tense.positionSplineKeys[1].inTangent, 10.0f / 3, 0, 0);
    ExpectNear(tense.positionSplineKeys[1].outTangent, 20.0f / 3, 0, 0);
    // Rotations about one axis: the middle key's tangents turn back and on by
    // parts of the neighbours' angles (0.25 each way, about z): at tension 0,
    // K1 = 1 - 1/3, K2 = 1/3, K3 = 2/3, K4 = 1 - 2/3; the logs are -0.25 and 0.25 about z.
    const CDbRotationSplineKey& r = a.rotationSplineKeys[1];
    const CQuaternion in = r.value * QuaternionExp(C3DVector(0, 0, -(2.0f / 3 * -0.25f + 1.0f / 3 * 0.25f) / 2));
    EXPECT_NEAR(r.inTangent.z, in.z, 1e-5f);
    EXPECT_NEAR(r.inTangent.w, in.w, 1e-5f);
    const CQuaternion out = r.value * QuaternionExp(C3DVector(0, 0, -(2.0f / 3 * -0.25f + 1.0f / 3 * 0.25f) / 2));
    EXPECT_NEAR(r.outTangent.z, out.z, 1e-5f);
}

// Each track is judged on its own: only a key whose two neighbours share one
// time (a half span of zero) keeps its track's tangents; a key that shares its
// time with one neighbour is worked out.
TEST(DbUpgrade, OnlyAZeroHalfSpanLeavesItsTracksTangents)
{
    const C3DVector mark(7, 7, 7);
    const CQuaternion turn(C3DVector(1, 0, 0), 0.3f);
    struct Case {
        const char* name;
        int positions[3];
        int rotations[3];
        bool positionsKept, rotationsKept;
    };
    const Case cases[] = {
        { "one position shares the first time", { 0, 0, 20 }, { 0, 10, 30 }, false, false },
        { "one rotation shares the last time", { 0, 10, 30 }, { 0, 30, 30 }, false, false },
        { "positions back to the first time", { 0, 10, 0 }, { 0, 10, 30 }, true, false },
        { "rotations back to the first time", { 0, 10, 30 }, { 5, 10, 5 }, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDbAnimation a = ThreeKeys();
        for (size_t i = 0; i < 3; ++i) {
            a.positionSplineKeys[i].time = c.positions[i];
            a.rotationSplineKeys[i].time = c.rotations[i];
            a.positionSplineKeys[i].inTangent = a.positionSplineKeys[i].outTangent = mark;
            a.rotationSplineKeys[i].inTangent = a.rotationSplineKeys[i].outTangent = turn;
        }
        LogLines log;
        EXPECT_EQ(DbSplineTangents(a), !c.positionsKept && !c.rotationsKept);
        const bool said = log.Text().find("walk") != std::string::npos;
        EXPECT_EQ(said, c.positionsKept || c.rotationsKept) << log.Text();
        EXPECT_EQ(log.Text().find("positions") != std::string::npos, c.positionsKept) << log.Text();
        EXPECT_EQ(log.Text().find("rotations") != std::string::npos, c.rotationsKept) << log.Text();
        const CDbPositionSplineKey& p = a.positionSplineKeys[1];
        const CDbRotationSplineKey& r = a.rotationSplineKeys[1];
        if (c.positionsKept) {
            ExpectNear(p.inTangent, 7, 7, 7);
            ExpectNear(p.outTangent, 7, 7, 7);
        } else {
            // Worked out, and finite: the middle key's tangents lie in the plane of the move.
            EXPECT_TRUE(std::isfinite(p.inTangent.x) && std::isfinite(p.outTangent.y));
            EXPECT_NE(p.outTangent.x, 7.0f);
            EXPECT_EQ(p.outTangent.z, 0.0f);
        }
        if (c.rotationsKept) {
            EXPECT_EQ(r.inTangent.x, turn.x);
            EXPECT_EQ(r.outTangent.w, turn.w);
        } else {
            // Turns about z only.
            EXPECT_TRUE(std::isfinite(r.inTangent.w) && std::isfinite(r.outTangent.w));
            EXPECT_NEAR(r.inTangent.x, 0.0f, 1e-6f);
            EXPECT_NEAR(r.outTangent.x, 0.0f, 1e-6f);
        }
    }
}

TEST(DbUpgrade, FlatteningMakesTheSplineKeysPlain)
{
    CDbScene s;
    s.animations["walk"] = ThreeKeys();
    CDbAnimation plain;
    plain.positionKeys = { CDbVectorKey { 4, C3DVector(1, 2, 3) } };
    s.animations["plain"] = plain;
    s.Upgrade(DB_UPGRADE_FLATTEN);
    const CDbAnimation& a = s.animations.at("walk");
    EXPECT_FALSE(a.HasSplines());
    ASSERT_EQ(a.rotationKeys.size(), 3u);
    ASSERT_EQ(a.positionKeys.size(), 3u);
    ASSERT_EQ(a.scaleKeys.size(), 3u);
    EXPECT_EQ(a.rotationKeys[2].time, 30);
    EXPECT_EQ(a.rotationKeys[2].value.z, ThreeKeys().rotationSplineKeys[2].value.z);
    EXPECT_EQ(a.positionKeys[1].value.x, 10.0f);
    EXPECT_EQ(a.scaleKeys[2].value.x, 3.0f);
    EXPECT_EQ(s.animations.at("plain").positionKeys.size(), 1u) << "plain tracks stay";
    // Without the option the spline keys stay.
    CDbScene kept;
    kept.animations["walk"] = ThreeKeys();
    kept.Upgrade(0);
    EXPECT_EQ(kept.animations.at("walk").rotationSplineKeys.size(), 3u);
    EXPECT_TRUE(kept.animations.at("walk").rotationKeys.empty());
}

TEST(DbDump, TheSceneAsText)
{
    CDbScene s;
    s.version = 9;
    s.environment["author"] = "me";
    CDbMaterial wood;
    wood.texts[2] = "wood.tga";
    wood.flags = DB_MATERIAL_OPACITY | DB_MATERIAL_TILE | DB_MATERIAL_MIPMAP;
    wood.transparency = 0.25f;
    s.materials["wood"] = wood;
    CDbMesh mesh;
    mesh.vertexCount = 8;
    mesh.faceCount = 12;
    s.meshes["boxmesh"] = mesh;
    mesh.vertexCount = 3;
    mesh.faceCount = 1;
    s.meshes["tri"] = mesh;
    CDbNode box;
    box.name = "box";
    box.meshName = "boxmesh";
    box.flags = 1;
    s.hierarchy["box"] = box;
    CDbNode lid;
    lid.name = "lid";
    lid.parentName = "box";
    lid.meshName = "tri";
    lid.fourthName = "top";
    s.hierarchy["lid"] = lid;
    // A cycle: "loop" hangs under "lid" but is named "box" again, so "lid" would hang under it.
    CDbNode loop;
    loop.name = "box";
    loop.parentName = "lid";
    s.hierarchy["loop"] = loop;
    CDbAnimation walk;
    walk.frameCount = 30;
    walk.rotationSplineKeys.resize(3);
    walk.positionKeys.resize(5);
    walk.morphKeys.resize(1);
    s.animations["walk"] = walk;
    s.cameras["Default"] = CDbCamera();
    CDbLight sun;
    sun.colourA = 0x80FF0000u;
    sun.colourD = 0xFF00FF00u;
    sun.colourS = 0x01020304u;
    s.lights["sun"] = sun;

    const std::string line = "\n" + std::string(80, '-') + "\n";
    const std::string golden = line + "Environnement :\n\n.db version : 9\n\nauthor : me\n" //
        + line + "Materials :\n\nwood : wood.tga tile opacity mipmap 0.25\n" //
        + line + "Meshes :\n\nboxmesh : 8 vertices, 12 faces\ntri : 3 vertices, 1 faces\n\n"
        + "Total : 11 vertices, 13 faces\n" //
        + line + "Hierarchy :\n\nbox : boxmesh (s)  :  \n  lid : tri : top \n    loop :  :  \n" //
        + line + "Animations :\n\nwalk : 30 frames, 3 r, 0 p, 0 s, 1 m\n" //
        + line + "Cameras :\n\nDefault\n" //
        + line + "Lights :\n\nsun - a : 255 0 0 128 - d : 0 255 0 255 - s : 2 3 4 1\n";
    LogLines log;
    std::ostringstream text;
    // Numbers keep their "C" form whatever the stream's locale.
    try {
        text.imbue(std::locale("fr_FR.UTF-8"));
    } catch (const std::runtime_error&) {
    }
    text << s;
    EXPECT_EQ(text.str(), golden);
    EXPECT_NE(log.Text().find("lid"), std::string::npos) << "the cycle is logged: " << log.Text();
}

// A root of many children lists each once, in key order, each followed by its
// own children; names shared by several nodes give each of them the children.
TEST(DbDump, ARootOfManyChildrenListsThemInKeyOrder)
{
    CDbScene s;
    constexpr int kChildren = 40000;
    CDbNode root;
    root.name = "root";
    s.hierarchy["root"] = root;
    for (int i = 0; i < kChildren; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "c%05d", (i * 7919) % kChildren);
        CDbNode child;
        child.name = std::string("n") + key;
        child.parentName = "root";
        s.hierarchy[key] = child;
    }
    // Two grandchildren of c00002, and one of two nodes named "twin".
    for (const char* key : { "g2b", "g2a" }) {
        CDbNode g;
        g.name = key;
        g.parentName = "nc00002";
        s.hierarchy[key] = g;
    }
    CDbNode twin;
    twin.name = "twin";
    twin.parentName = "root";
    s.hierarchy["t1"] = twin;
    s.hierarchy["t2"] = twin;
    CDbNode underTwin;
    underTwin.name = "u";
    underTwin.parentName = "twin";
    s.hierarchy["u"] = underTwin;

    std::ostringstream text;
    text << s;
    const std::string dump = text.str();
    const size_t from = dump.find("Hierarchy :\n\n");
    ASSERT_NE(from, std::string::npos);
    std::istringstream lines(dump.substr(from + 13));
    std::vector<std::string> tree;
    for (std::string line; std::getline(lines, line) && !line.empty();)
        tree.push_back(line);
    ASSERT_EQ(tree.size(), size_t(1 + kChildren + 2 + 2 + 2));
    EXPECT_EQ(tree[0], "root :  :  ");
    EXPECT_EQ(tree[1], "  c00000 :  :  ");
    EXPECT_EQ(tree[3], "  c00002 :  :  ");
    EXPECT_EQ(tree[4], "    g2a :  :  ");
    EXPECT_EQ(tree[5], "    g2b :  :  ");
    EXPECT_EQ(tree[6], "  c00003 :  :  ");
    EXPECT_EQ(tree[size_t(kChildren) + 2], "  c39999 :  :  ");
    const std::vector<std::string> end(tree.end() - 4, tree.end());
    EXPECT_EQ(end, (std::vector<std::string> { "  t1 :  :  ", "    u :  :  ", "  t2 :  :  ", "    u :  :  " }));
}
