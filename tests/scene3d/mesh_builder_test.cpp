// The mesh builder: scene-file meshes made into render meshes, with the end
// markers and blocks of four the vector kernels read, and the meshes it refuses.
#include "kit/db_meshes.h"
#include "kit/db_writer.h"
#include "kit/reader_checks.h"
#include "kit/trace_lines.h"
#include "platform/Trace.h"
#include "scene3d/DbScene.h"
#include "scene3d/DbUpgrade.h"
#include "scene3d/MeshBuilder.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using LogLines = CLogCatcher;

// Builds render meshes from small hand-made or kit-made scene meshes and checks the lists the
// builder derives from them: planes, blocks of four, render vertices, edge planes, marks and
// groups. The helpers at the top make the inputs, and each test varies either the mesh or the
// build options. End markers are compared by their bits, so a pattern that is not a number can
// still match. A mesh that contradicts itself must give false, a logged reason and an empty but
// still terminated result, which one shared helper checks.
bool IsMarker(float value)
{
    return FloatBits(value) == kMeshEndMarker;
}

// `faces` triangles side by side along x, each of its own three vertices, face f
// tilted so that its normal differs from the others'; one group.
CDbMesh Strip(uint32_t faces)
{
    // Face f has the edges (1, 0, 0.1f) and (0, 1, 0), so its normal lies along (-0.1f, 0, 1):
    // straight up for face 0, and leaning further for each later face. A plane stored in the wrong
    // lane therefore shows.
    CDbMesh m;
    m.name = "strip";
    for (uint32_t f = 0; f < faces; ++f) {
        const float x = float(2 * f), tilt = 0.1f * float(f);
        for (const C3DVector& p : { C3DVector(x, 0, 0), C3DVector(x + 1, 0, tilt), C3DVector(x, 1, 0) }) {
            // The corner is pushed before its position, while the list's size is still the index
            // the new vertex will get. The other way round, each index would be one too high and
            // the last would name a missing vertex.
            m.corners.push_back(uint16_t(m.positions.size()));
            m.positions.push_back(p);
        }
        m.faceGroups.push_back(0);
    }
    // The builder refuses a mesh whose counts differ from its lists, so these are taken from what
    // the loop made.
    m.vertexCount = uint32_t(m.positions.size());
    m.faceCount = faces;
    m.cornerCount = 3 * faces;
    m.groupMaterials = { "m" };
    return m;
}

// `vertices` points and no face.
CDbMesh Points(uint32_t vertices)
{
    CDbMesh m;
    m.name = "points";
    // Vertex v stands at (v, 10 + v, 20 + v), so a value read back tells both which vertex and
    // which axis it came from.
    for (uint32_t v = 0; v < vertices; ++v)
        m.positions.push_back(C3DVector(float(v), 10.0f + float(v), 20.0f + float(v)));
    m.vertexCount = vertices;
    return m;
}

// The cube's lists made as long as `faces` faces need, every corner at vertex 0.
void SetFaces(CDbMesh& m, uint32_t faces)
{
    // The counts and the lists for corners, normals and groups change together, so the number of
    // corners is the only thing left to refuse. Growing a list keeps the cube's own entries, and
    // the corners added are 0, a vertex that exists.
    m.faceCount = faces;
    m.cornerCount = 3 * faces;
    m.corners.resize(m.cornerCount);
    m.cornerNormals.resize(m.cornerCount);
    m.faceGroups.resize(faces);
}

// An empty build still ends its lists: positions, corners and face planes hold just the marker,
// and the first block of each kind starts with it, so a loop that runs up to the marker stops at
// once. Sizes are asserted before indexing; such a failure leaves only this helper, not the
// calling test.
void ExpectEmptyBuild(const C3DMesh& m, const std::string& name)
{
    EXPECT_EQ(m.name, name);
    EXPECT_EQ(m.vertexCount, 0u);
    EXPECT_EQ(m.faceCount, 0u);
    EXPECT_EQ(m.renderVertexCount, 0u);
    ASSERT_EQ(m.positions.size(), 1u);
    EXPECT_TRUE(IsMarker(m.positions[0].x));
    EXPECT_EQ(m.corners, (CAlignedList<uint16_t> { kMeshListEnd }));
    ASSERT_EQ(m.facePlanes.size(), 1u);
    EXPECT_TRUE(IsMarker(m.facePlanes[0].normal.x));
    ASSERT_FALSE(m.vertexBlocks.empty());
    EXPECT_TRUE(IsMarker(m.vertexBlocks[0].x[0]));
    ASSERT_FALSE(m.facePlaneBlocks.empty());
    EXPECT_TRUE(IsMarker(m.facePlaneBlocks[0].nx[0]));
    EXPECT_TRUE(m.edgePlanes.empty());
    EXPECT_TRUE(m.normals.empty());
}

} // namespace

TEST(MeshBuilder, ACollinearFaceFacesUpAtItsFirstCornersHeight)
{
    CDbMesh d = Strip(1);
    // The edges from the first corner are (1, 1, 0.5) and (2, 2, 1). One is twice the other, so
    // their cross product is zero and gives no normal. The builder then takes (0, 0, 1), and the
    // first corner's z gives the distance 2.
    d.positions = { C3DVector(0, 0, 2), C3DVector(1, 1, 2.5f), C3DVector(2, 2, 3) };
    C3DMesh m;
    ASSERT_TRUE(BuildMesh(d, m, 0));
    // One face and the end plane.
    ASSERT_EQ(m.facePlanes.size(), 2u);
    EXPECT_EQ(m.facePlanes[0].normal.x, 0.0f);
    EXPECT_EQ(m.facePlanes[0].normal.y, 0.0f);
    EXPECT_EQ(m.facePlanes[0].normal.z, 1.0f);
    EXPECT_EQ(m.facePlanes[0].distance, 2.0f);
    // The end plane: (FFFFFFFF, 0, 1), d = 0.
    EXPECT_TRUE(IsMarker(m.facePlanes[1].normal.x));
    EXPECT_EQ(m.facePlanes[1].normal.y, 0.0f);
    EXPECT_EQ(m.facePlanes[1].normal.z, 1.0f);
    EXPECT_EQ(m.facePlanes[1].distance, 0.0f);
    // Positions and corners end with their markers too.
    ASSERT_EQ(m.positions.size(), 4u);
    EXPECT_TRUE(IsMarker(m.positions[3].x));
    EXPECT_EQ(m.corners, (CAlignedList<uint16_t> { 0, 1, 2, kMeshListEnd }));
}

TEST(MeshBuilder, FacePlanesGoFourToABlockThenTheMarker)
{
    struct Case {
        uint32_t faces;
        // Index of the block whose first lane must hold the marker, which is the face count
        // divided by four and rounded up.
        size_t markerBlock;
    };
    // The cases are no face, exactly one block, one face over, and exactly two blocks. A full last
    // block matters because the marker then needs a block of its own: 4 faces fill block 0 and the
    // marker opens block 1.
    for (const Case& c : { Case { 0, 0 }, Case { 4, 1 }, Case { 5, 2 }, Case { 8, 2 } }) {
        SCOPED_TRACE(c.faces);
        C3DMesh m;
        ASSERT_TRUE(BuildMesh(Strip(c.faces), m, 0));
        ASSERT_GT(m.facePlaneBlocks.size(), c.markerBlock);
        EXPECT_TRUE(IsMarker(m.facePlaneBlocks[c.markerBlock].nx[0]));
        for (uint32_t f = 0; f < c.faces; ++f) {
            // Face f sits in block f / 4, lane f % 4; face 6 of eight is in block 1, lane 2.
            const C3DPlaneBlock& b = m.facePlaneBlocks[f / 4];
            EXPECT_EQ(b.nx[f % 4], m.facePlanes[f].normal.x);
            EXPECT_EQ(b.nz[f % 4], m.facePlanes[f].normal.z);
            EXPECT_EQ(b.d[f % 4], m.facePlanes[f].distance);
        }
    }
    // Five faces: block 1 holds face 4 in lane 0 and its normal in lanes 1-3, which no point passes.
    C3DMesh m;
    ASSERT_TRUE(BuildMesh(Strip(5), m, 0));
    const C3DPlaneBlock& b = m.facePlaneBlocks[1];
    for (int lane = 1; lane < 4; ++lane) {
        EXPECT_EQ(b.nx[lane], m.facePlanes[4].normal.x);
        EXPECT_EQ(b.ny[lane], m.facePlanes[4].normal.y);
        EXPECT_EQ(b.nz[lane], m.facePlanes[4].normal.z);
        // The largest finite float. The signed distance is the normal times the point minus d, so
        // for ordinary coordinates it is hugely negative in these lanes.
        EXPECT_EQ(b.d[lane], 3.4028235e38f);
    }
    EXPECT_EQ(b.d[0], m.facePlanes[4].distance);
}

TEST(MeshBuilder, VerticesGoFourToABlockInAnEvenNumberOfBlocks)
{
    struct Case {
        uint32_t vertices;
        std::vector<std::vector<int>> lanes; // the vertex in each lane of each filled block
    };
    // Two rules of filling show here. A partly filled block repeats the last vertex, as 6 vertices
    // end in 4, 5, 5, 5; an odd number of blocks is made even with a block of vertex 0, as 9
    // vertices take three blocks and get a fourth. The repeats are real vertices, so a minimum or
    // maximum taken over all lanes stays right.
    const Case cases[] = {
        { 0, {} },
        { 4, { { 0, 1, 2, 3 }, { 0, 0, 0, 0 } } },
        { 6, { { 0, 1, 2, 3 }, { 4, 5, 5, 5 } } },
        { 9, { { 0, 1, 2, 3 }, { 4, 5, 6, 7 }, { 8, 8, 8, 8 }, { 0, 0, 0, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertices);
        C3DMesh m;
        ASSERT_TRUE(BuildMesh(Points(c.vertices), m, 0));
        // Strictly greater, because the marker's block comes after the filled ones.
        ASSERT_GT(m.vertexBlocks.size(), c.lanes.size());
        for (size_t b = 0; b < c.lanes.size(); ++b)
            for (int lane = 0; lane < 4; ++lane) {
                const float v = float(c.lanes[b][size_t(lane)]);
                EXPECT_EQ(m.vertexBlocks[b].x[lane], v);
                EXPECT_EQ(m.vertexBlocks[b].y[lane], 10.0f + v);
                EXPECT_EQ(m.vertexBlocks[b].z[lane], 20.0f + v);
            }
        EXPECT_TRUE(IsMarker(m.vertexBlocks[c.lanes.size()].x[0]));
    }
}

TEST(MeshBuilder, TheBoxMatrixMapsTheUnitCubeOntoTheBounds)
{
    CDbMesh d = Points(1);
    d.bounds.centre = C3DVector(1, 2, 3);
    // The first two axes are turned by a quarter, so rows and columns taken the wrong way round
    // would change the result. With the world axes the matrix would not show such a mistake.
    d.bounds.axes[0] = C3DVector(0, 1, 0);
    d.bounds.axes[1] = C3DVector(-1, 0, 0);
    d.bounds.axes[2] = C3DVector(0, 0, 1);
    d.bounds.halfExtents[0] = 2;
    d.bounds.halfExtents[1] = 3;
    d.bounds.halfExtents[2] = 4;
    C3DMesh m;
    ASSERT_TRUE(BuildMesh(d, m, 0));
    // Row i holds the centre's component i, then that component of each axis times its half
    // extent. Row 0 is 1, 0 * 2, -1 * 3, 0 * 4. The cube's corner (1, 1, 1) thus lands at (1 - 3,
    // 2 + 2, 3 + 4) = (-2, 4, 7).
    const float expected[3][4] = { { 1, 0, -3, 0 }, { 2, 2, 0, 0 }, { 3, 0, 0, 4 } };
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m.boxMatrix[i][k], expected[i][k]) << i << "," << k;
    EXPECT_EQ(m.scaledAxes[1].x, -3.0f);
    EXPECT_EQ(m.boxCentre.z, 3.0f);
    EXPECT_EQ(m.bounds.halfExtent[2], 4.0f);
}

TEST(MeshBuilder, RenderVerticesSplitWhereNormalsDiffer)
{
    struct Case {
        const char* name;
        bool smooth;
        uint32_t renderVertices;
    };
    // With flat normals each of the six sides needs its own four vertices, 24 in all; the two
    // triangles of a side share normals and so share vertices, or it would be 36. With smooth
    // normals each vertex has a single normal and 8 are enough.
    for (const Case& c : { Case { "flat", false, 24 }, Case { "smooth", true, 8 } }) {
        SCOPED_TRACE(c.name);
        const CDbMesh d = KitDbCube(c.smooth);
        C3DMesh m;
        ASSERT_TRUE(BuildMesh(d, m, MESH_BUILD_RENDER_DATA));
        EXPECT_EQ(m.renderFlags, uint32_t(MESH_RENDER_DATA | MESH_RENDER_VERTICES));
        EXPECT_EQ(m.renderVertexCount, c.renderVertices);
        // There is one normal for each render vertex, even where several are equal.
        EXPECT_EQ(m.normalCount, c.renderVertices);
        EXPECT_EQ(m.normals.size(), c.renderVertices);
        EXPECT_EQ(m.groupRenderVertexCounts, (CAlignedList<uint16_t> { uint16_t(c.renderVertices) }));
        EXPECT_EQ(m.groupFaceCounts, (CAlignedList<uint16_t> { 12 }));
        EXPECT_EQ(m.groupCount, 1u);
        // 12 faces give 36 corners, and the marker makes 37.
        ASSERT_EQ(m.cornerNormalIndices.size(), 37u);
        EXPECT_EQ(m.cornerNormalIndices.back(), kMeshListEnd);
        // Each corner's render vertex stands at its vertex with its normal.
        for (size_t c2 = 0; c2 < 36; ++c2) {
            // The lookup goes from corner to render vertex, and from there to both the original
            // vertex and the normal.
            const uint16_t r = m.cornerRenderVertices[c2];
            EXPECT_EQ(m.renderVertexPositions[r], d.corners[c2]);
            EXPECT_FLOAT_EQ(m.normals[r].x, d.cornerNormals[c2].x);
            EXPECT_FLOAT_EQ(m.normals[r].y, d.cornerNormals[c2].y);
            EXPECT_FLOAT_EQ(m.normals[r].z, d.cornerNormals[c2].z);
            EXPECT_EQ(m.normals[r].w, 0.0f);
        }
    }
}

TEST(MeshBuilder, WhatEachOptionBuilds)
{
    CDbMesh d = KitDbCube(false);
    // Only the exact value 0x00FF0000 marks a corner. The filler differs from it in the lowest bit
    // alone, so a looser comparison would mark every vertex and fail below.
    d.cornerColours.assign(36, 0x00FF0001);
    d.cornerColours[0] = 0x00FF0000;
    d.cornerColours[7] = 0x00FF0000;
    d.textureCoordinates.assign(8, CDbPair { 0.5f, 0.25f });
    d.boneNames = { "arm" };
    d.vertexBones.assign(8, 0);

    // No option: neither render data nor edges nor marks.
    C3DMesh bare;
    ASSERT_TRUE(BuildMesh(d, bare, 0));
    EXPECT_EQ(bare.renderFlags, 0u);
    EXPECT_EQ(bare.renderVertexCount, 0u);
    EXPECT_EQ(bare.normalCount, 0u);
    EXPECT_EQ(bare.groupCount, 0u);
    EXPECT_TRUE(bare.vertexMarks.empty());
    EXPECT_TRUE(bare.edgePlanes.empty());
    EXPECT_TRUE(bare.textureCoordinates.empty());
    // The counts leave out the end markers that the lists carry.
    EXPECT_EQ(bare.vertexCount, 8u);
    EXPECT_EQ(bare.faceCount, 12u);
    EXPECT_EQ(bare.cornerCount, 36u);

    // Option 16: the vertices of the marked corners.
    C3DMesh marked;
    ASSERT_TRUE(BuildMesh(d, marked, MESH_BUILD_MARKS));
    // Marks belong to vertices, not corners, so the two marked corners are turned into their
    // vertices first.
    CAlignedList<uint8_t> marks(8, 0);
    marks[d.corners[0]] = marks[d.corners[7]] = 1;
    EXPECT_EQ(marked.vertexMarks, marks);

    // Option 1: face groups, and edge planes that hold a face's inside.
    C3DMesh edged;
    ASSERT_TRUE(BuildMesh(d, edged, MESH_BUILD_EDGE_PLANES));
    EXPECT_EQ(edged.renderFlags, uint32_t(MESH_EDGE_PLANES));
    EXPECT_EQ(edged.faceGroups, CAlignedList<uint16_t>(12, 0));
    // Three planes for each of the 12 faces, with no marker at the end; plane 3 * f + k belongs to
    // edge k of face f.
    ASSERT_EQ(edged.edgePlanes.size(), 36u);
    for (uint32_t f = 0; f < 12; ++f) {
        const C3DVector centroid = (d.positions[d.corners[3 * f]] + d.positions[d.corners[3 * f + 1]]
                                       + d.positions[d.corners[3 * f + 2]])
            * (1.0f / 3.0f);
        // The centroid mirrored through the first corner lies in the face's plane but outside the
        // triangle. For the corners (0, 0), (3, 0) and (0, 3) the centroid is (1, 1) and this
        // point is (-1, -1).
        const C3DVector outside = d.positions[d.corners[3 * f]] * 2.0f - centroid;
        bool outsideOne = false;
        for (uint32_t k = 0; k < 3; ++k) {
            const C3DPlane& q = edged.edgePlanes[3 * f + k];
            EXPECT_NEAR(q.normal.SquaredLength(), 1.0f, 1e-5f);
            // The planes face inwards, so a point inside the triangle is at 0 or more from all
            // three. That alone would also hold for planes that exclude nothing, which is why the
            // outside point has to be behind at least one.
            EXPECT_GE(q.SignedDistance(centroid), 0.0f) << "face " << f;
            outsideOne = outsideOne || q.SignedDistance(outside) < 0.0f;
        }
        EXPECT_TRUE(outsideOne) << "face " << f;
    }

    // Option 2: texture coordinates and bones too.
    C3DMesh full;
    ASSERT_TRUE(BuildMesh(d, full, MESH_BUILD_RENDER_DATA));
    // The texture flag appears because this mesh has texture coordinates; the plain cube in the
    // test above gets the other two flags only.
    EXPECT_EQ(full.renderFlags, uint32_t(MESH_RENDER_DATA | MESH_RENDER_VERTICES | MESH_TEXTURE_COORDS));
    ASSERT_EQ(full.textureCoordinates.size(), 8u);
    EXPECT_EQ(full.textureCoordinates[3].v, 0.25f);
    EXPECT_EQ(full.boneNames, d.boneNames);
    EXPECT_EQ(full.vertexBones.size(), 8u);

    // Face groups from the group face counts when the mesh has none.
    CDbMesh counted = KitDbCube(false);
    counted.faceGroups.clear();
    counted.groupMaterials = { "a", "b" };
    // The counts are handed out in face order: faces 0 to 3 go to group 0 and faces 4 to 11 to
    // group 1. They have to add up to the 12 faces.
    counted.groupFaceCounts = { 4, 8 };
    C3DMesh fromCounts;
    ASSERT_TRUE(BuildMesh(counted, fromCounts, MESH_BUILD_EDGE_PLANES | MESH_BUILD_RENDER_DATA));
    CAlignedList<uint16_t> groups(4, 0);
    groups.insert(groups.end(), 8, 1);
    EXPECT_EQ(fromCounts.faceGroups, groups);
    EXPECT_EQ(fromCounts.groupCount, 2u);
}

TEST(MeshBuilder, TheMeshsOwnTablesAreTakenAndTheirNormalIndexesChecked)
{
    CDbMesh d = KitDbCube(false);
    // The upgrade fills the mesh's own render tables, so the spoiling has to come after it.
    ASSERT_TRUE(DbUpgradeMesh(d));
    // The first index past the end, the nearest wrong value; the next line takes one far out.
    d.renderVertexNormals[5] = uint16_t(d.normals.size()); // names no normal
    d.renderVertexNormals[6] = 60000;
    CTraceLines trace;
    C3DMesh m;
    ASSERT_TRUE(BuildMesh(d, m, MESH_BUILD_RENDER_DATA));
    // One trace line for each bad index. Unlike the contradictions that empty the mesh, these
    // leave the build successful.
    EXPECT_EQ(CTraceLines::Lines(), (std::vector<std::string> { "Error\n", "Error\n" }));
    EXPECT_EQ(m.renderVertexCount, 24u);
    ASSERT_EQ(m.normals.size(), 24u);
    // Both render vertices get the upward normal in place of the one they could not find.
    for (size_t r : { 5, 6 }) {
        EXPECT_EQ(m.normals[r].x, 0.0f);
        EXPECT_EQ(m.normals[r].z, 1.0f);
    }
    // The neighbour with a good index keeps its normal, looked up through the index table.
    EXPECT_EQ(m.normals[7].x, d.normals[d.renderVertexNormals[7]].x);
    EXPECT_EQ(m.cornerRenderVertices.size(), 36u);
    // The face planes are worked out again (the upgrade dropped them).
    EXPECT_EQ(m.facePlanes.size(), 13u);
}

TEST(MeshBuilder, EdgesOfNoLengthOrNotFiniteGetTheZeroPlane)
{
    // The third vertex either coincides with vertex 1, so the edge between them has no length, or
    // has a coordinate that is infinite or not a number, so the edge has no usable direction.
    for (const C3DVector& third : { C3DVector(1, 0, 0), C3DVector(INFINITY, 0, 0), C3DVector(NAN, 0, 0) }) {
        CDbMesh d = Strip(1);
        d.positions = { C3DVector(0, 0, 0), C3DVector(1, 0, 0), third };
        C3DMesh m;
        ASSERT_TRUE(BuildMesh(d, m, MESH_BUILD_EDGE_PLANES));
        ASSERT_EQ(m.edgePlanes.size(), 3u);
        // The edge from vertex 1 to the third vertex.
        const C3DPlane& q = m.edgePlanes[1];
        // With all four values zero the signed distance of any finite point is 0, which counts as
        // inside under the rule that a point is inside at 0 or more. Such an edge excludes
        // nothing.
        EXPECT_EQ(q.normal.x, 0.0f);
        EXPECT_EQ(q.normal.y, 0.0f);
        EXPECT_EQ(q.normal.z, 0.0f);
        EXPECT_EQ(q.distance, 0.0f);
    }
}

TEST(MeshBuilder, MeshesThatDisagreeWithThemselvesAreBuiltEmpty)
{
    struct Case {
        const char* name;
        // Introduces the contradiction into a good cube.
        std::function<void(CDbMesh&)> spoil;
        // A piece of the logged reason that tells this refusal from the others.
        const char* why;
        // Set where the spoiled list exists only after the upgrade.
        bool ownTables = false;
    };
    // Most wrong values sit right at the limit: the cube has vertices 0 to 7, so corner value 8 is
    // the first bad one, 35 and 11 are one short of 36 corners and 12 faces, and 24 is one past
    // the last render vertex. For the size limits, 21845 faces make 65535 corners and 21846 make
    // 65538, and each gets its own message.
    const Case cases[] = {
        { "fewer positions", [](CDbMesh& m) { m.positions.pop_back(); }, "sommets" },
        { "corners not three a face", [](CDbMesh& m) { m.corners.pop_back(); }, "trois par face" },
        { "a corner count apart", [](CDbMesh& m) { m.cornerCount = 35; }, "trois par face" },
        { "a corner names a missing vertex", [](CDbMesh& m) { m.corners[5] = 8; }, "sommet absent" },
        { "face planes", [](CDbMesh& m) { m.facePlanes.resize(11); }, "plans de faces" },
        { "edge planes", [](CDbMesh& m) { m.edgePlanes.resize(35); }, "plans d'aretes" },
        { "face groups", [](CDbMesh& m) { m.faceGroups.resize(13); }, "groupes de faces" },
        { "corner normals", [](CDbMesh& m) { m.cornerNormals.resize(30); }, "normales de coins" },
        { "group face counts", [](CDbMesh& m) { m.groupFaceCounts = { 11 }; }, "total des faces" },
        { "a face in a group of no material", [](CDbMesh& m) { m.faceGroups[3] = 1; }, "total des faces" },
        { "65535 vertices",
            [](CDbMesh& m) {
                // List and count grow together, otherwise the mismatch between them would be the
                // contradiction.
                m.positions.resize(65535);
                m.vertexCount = 65535;
            },
            "65535 sommets" },
        { "65538 corners", [](CDbMesh& m) { SetFaces(m, 21846); }, "plus de 65535 coins" },
        { "65535 corners: the tables' 16 bits", [](CDbMesh& m) { SetFaces(m, 21845); }, "16 bits" },
        // The mesh's own tables (made by the upgrade first).
        { "own tables: corner count", [](CDbMesh& m) { m.cornerRenderVertices.pop_back(); },
            "sommets de rendu des coins", true },
        { "own tables: a render vertex past the vertices", [](CDbMesh& m) { m.renderVertexPositions[3] = 8; },
            "nomme un sommet absent", true },
        { "own tables: a corner past the render vertices", [](CDbMesh& m) { m.cornerRenderVertices[3] = 24; },
            "sommet de rendu absent", true },
        { "own tables: group render vertex counts", [](CDbMesh& m) { m.groupRenderVertexCounts = { 23 }; },
            "ne font pas le total", true },
        { "own tables: normal indexes", [](CDbMesh& m) { m.renderVertexNormals.pop_back(); },
            "normales des sommets de rendu", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new cube, so no damage carries over.
        CDbMesh d = KitDbCube(false);
        if (c.ownTables) {
            // Has to run before the spoiling: taking an element off a list that is still empty
            // would be undefined behaviour.
            ASSERT_TRUE(DbUpgradeMesh(d));
        }
        c.spoil(d);
        LogLines log;
        C3DMesh m;
        // All three options are on, so a check that belongs to only one of them is reached as
        // well.
        EXPECT_FALSE(BuildMesh(d, m, MESH_BUILD_EDGE_PLANES | MESH_BUILD_RENDER_DATA | MESH_BUILD_MARKS));
        EXPECT_NE(log.Text().find("Erreur ( C3DMesh \\ Build ) : maillage cube : "), std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find(c.why), std::string::npos) << log.Text();
        // The name survives the refusal although everything else is emptied.
        ExpectEmptyBuild(m, "cube");
    }
}

TEST(MeshBuilder, TheKitsSceneFilesBuild)
{
    // The kit's grid: smooth, but the vertices of the three rows where the groups meet split in two.
    C3DMesh grid;
    // 100 by 100 squares of two triangles give 20000 faces and 60000 corners, still below the
    // 65535 corners that are refused. The render vertices come to 10201 + 303 = 10504.
    ASSERT_TRUE(BuildMesh(KitDbGrid(100), grid, MESH_BUILD_RENDER_DATA));
    EXPECT_EQ(grid.faceCount, 20000u);
    EXPECT_EQ(grid.renderVertexCount, 101u * 101u + 3u * 101u);
    EXPECT_EQ(grid.groupCount, 4u);

    // A flat cube in the newest layout (after the upgrade) and in a version-5 file
    // (whose meshes carry a normal a face, which the reader makes into face planes).
    CDbMesh cube = KitDbCube(false);
    C3DMesh planes;
    ASSERT_TRUE(BuildMesh(cube, planes, 0));
    // Copies the 12 real planes and leaves out the thirteenth, the end marker, because the builder
    // refuses a mesh whose planes do not match its faces.
    for (uint32_t f = 0; f < 12; ++f)
        cube.facePlanes.push_back(CDbPlane { planes.facePlanes[f].normal, planes.facePlanes[f].distance });
    CDbScene scene;
    scene.meshes["cube"] = cube;
    struct Case {
        const char* name;
        KitDbVersions versions;
    };
    for (const Case& c : { Case { "version 11", {} }, Case { "version 5", { 5, 5 } } }) {
        SCOPED_TRACE(c.name);
        // A copy for each case, since the upgrade changes the scene and the version 5 case must
        // start without it.
        CDbScene written = scene;
        if (c.versions.file == 11)
            written.Upgrade(0);
        const std::vector<uint8_t> file = KitWriteDb(written, c.versions);
        CDbScene read;
        ASSERT_TRUE(read.Load(file.data(), file.size()));
        C3DMesh m;
        ASSERT_TRUE(BuildMesh(read.meshes.at("cube"), m, MESH_BUILD_RENDER_DATA));
        // Both ways must arrive at the same 24 render vertices that the flat cube gives when built
        // directly.
        EXPECT_EQ(m.renderVertexCount, 24u);
        EXPECT_EQ(m.groupRenderVertexCounts, (CAlignedList<uint16_t> { 24 }));
        EXPECT_EQ(m.positions.size(), 9u);
        EXPECT_TRUE(IsMarker(m.positions[8].x));
        EXPECT_EQ(m.corners.back(), kMeshListEnd);
        EXPECT_EQ(m.cornerNormalIndices.back(), kMeshListEnd);
        EXPECT_TRUE(IsMarker(m.facePlanes.back().normal.x));
        // 8 vertices fill blocks 0 and 1, already an even number, so the marker opens block 2; 12
        // faces fill three plane blocks, so there it opens block 3.
        EXPECT_TRUE(IsMarker(m.vertexBlocks[2].x[0]));
        EXPECT_TRUE(IsMarker(m.facePlaneBlocks[3].nx[0]));
        // The cube's faces look out: the plane of each holds its corners at distance 1.
        for (uint32_t f = 0; f < 12; ++f) {
            // The origin is the cube's centre and must lie behind each face: 0 - 1 = -1. A normal
            // that looked inwards would give distance -1 and a signed distance of +1.
            EXPECT_FLOAT_EQ(m.facePlanes[f].distance, 1.0f);
            EXPECT_FLOAT_EQ(m.facePlanes[f].SignedDistance(C3DVector()), -1.0f);
        }
    }
}
