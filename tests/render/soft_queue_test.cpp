// The deferred queue of the software path: faces crossing a plane cut at one
// plane and queued with their mode's attributes, faces crossing none queued
// whole, and the records' keys, formats and vertex indices; the Direct3D
// path's queue clippers beside them.
#include "soft_face.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using softface::Channel;
using softface::CrossingT;
using softface::Face;
using softface::Lerp;

// Checks one queued vertex against its label: "Vk" corner k, "Ipc" the crossing
// of the edge between corners p and c (t measured from the one inside); the
// fields the format carries, and the others at their defaults.
void ExpectVertex(
    const Face& face, const C3DClipVertex& v, const std::string& label, float d, uint32_t format = 15)
{
    SCOPED_TRACE(label);
    // A field the format leaves out must keep its default, so a member that wrote an attribute
    // outside its mode is caught here: white diffuse, zero specular, zero texture coordinates. One
    // coordinate of each pair stands for the pair, u0 for the first stage and v1 for the second.
    if (!(format & POLY_DIFFUSE)) {
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    }
    if (!(format & POLY_SPECULAR)) {
        EXPECT_EQ(v.specular, 0u);
    }
    if (!(format & POLY_UV0)) {
        EXPECT_EQ(v.u0, 0.0f);
    }
    if (!(format & POLY_UV1)) {
        EXPECT_EQ(v.v1, 0.0f);
    }
    // A kept corner must carry the pipeline's own screen record and unblended words, so these
    // comparisons are exact. The colour words are looked up through the face's colour indices,
    // which differ from the position indices by default.
    if (label[0] == 'V') {
        const int k = label[1] - '0';
        const C3DVector4& s = face.renderer.m_screen[k];
        EXPECT_EQ(v.x, s.x);
        EXPECT_EQ(v.y, s.y);
        EXPECT_EQ(v.z, s.z);
        EXPECT_EQ(v.rhw, s.w);
        if (format & POLY_DIFFUSE) {
            EXPECT_EQ(v.diffuse, face.Diffuse(k));
        }
        if (format & POLY_SPECULAR) {
            EXPECT_EQ(v.specular, face.Specular(k));
        }
        if (format & POLY_UV0) {
            EXPECT_EQ(v.u0, face.uv0[k].u);
        }
        if (format & POLY_UV1) {
            EXPECT_EQ(v.v1, face.uv1[k].v);
        }
        return;
    }
    // The label names the edge in walking order, but the crossing is measured from the inside
    // corner, so the two are swapped when the first has a clip code. For depths 0.5, 4, 6 and
    // label I01, corner 0 is outside, so i becomes 1 and t = (1 - 4) / (0.5 - 4) = 0.857.
    int i = label[1] - '0', o = label[2] - '0';
    if (face.renderer.m_clipCodes[i] != 0)
        std::swap(i, o);
    const float t = CrossingT(face.corner[i], face.corner[o], d);
    // The cut vertex lies on the plane z = d, so its reciprocal depth is the plane's and not a
    // blend of the corners' values. At near 1 it is exactly 1, at far 100 it is 0.01.
    EXPECT_EQ(v.rhw, 1.0f / d);
    EXPECT_NEAR(v.z, face.camera.m_DepthA - face.camera.m_DepthB / d, 1e-6);
    // Position is interpolated in camera space first and projected afterwards, with d as the
    // divisor. The constants are the focal length and centre set by TestCamera and must change
    // with it.
    EXPECT_NEAR(v.x, Lerp(face.corner[i].x, face.corner[o].x, t) * 320.0f / d + 320.0f, 1e-3);
    EXPECT_NEAR(v.y, Lerp(face.corner[i].y, face.corner[o].y, t) * 320.0f / d + 240.0f, 1e-3);
    if (format & POLY_UV0) {
        EXPECT_NEAR(v.u0, Lerp(face.uv0[i].u, face.uv0[o].u, t), 1e-6);
    }
    if (format & POLY_UV1) {
        EXPECT_NEAR(v.v1, Lerp(face.uv1[i].v, face.uv1[o].v, t), 1e-5);
    }
    if (!(format & POLY_DIFFUSE))
        return;
    // Each byte is blended as a float and then truncated, not rounded, so the expected value has
    // to repeat the same steps in the same direction, from the inside corner outwards, to match
    // exactly.
    for (int shift : { 0, 8, 16, 24 }) {
        const float di = Channel(face.Diffuse(i), shift), dout = Channel(face.Diffuse(o), shift);
        EXPECT_EQ((v.diffuse >> shift) & 0xFF, uint32_t(Lerp(di, dout, t) * 255.0f)) << shift;
    }
}

// Camera depths of the three corners, with the labels of the vertices expected in the queue, in
// order.
struct QueueCase {
    float z0, z1, z2;
    std::vector<std::string> vertices;
};

TEST(SoftQueue, EveryOutsidePatternQueuesItsVerticesInEdgeOrder)
{
    // Edges are walked 2-0, 0-1, 1-2; each gives its crossing, if it has one, and then its end
    // corner, if that is inside. With corner 0 outside, 2-0 gives I20, 0-1 gives I01 and V1, and
    // 1-2 gives V2. One corner outside leaves four vertices, two leave three.
    const QueueCase cases[] = {
        { 0.5f, 4, 6, { "I20", "I01", "V1", "V2" } },
        { 4, 0.5f, 6, { "V0", "I01", "I12", "V2" } },
        { 4, 6, 0.5f, { "I20", "V0", "V1", "I12" } },
        { 0.5f, 0.25f, 6, { "I20", "I12", "V2" } },
        { 0.5f, 6, 0.25f, { "I01", "V1", "I12" } },
        { 6, 0.5f, 0.25f, { "I20", "V0", "I01" } },
    };
    C3DMaterial material;
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z0 << " " << c.z1 << " " << c.z2);
        // A fresh face for each case starts with empty lists, which is why the record is expected
        // at index 0 and its first vertex at 0.
        Face face;
        face.renderer.m_objectParam = 77;
        face.Place({ C3DVector(0, 0, c.z0), C3DVector(2, 1, c.z1), C3DVector(-1, 2, c.z2) });
        face.renderer.DeferSoftDiffuseSpecularTex2(face.camera, &material, nullptr);
        ASSERT_EQ(face.renderer.m_polygons.size(), 1u);
        const C3DDeferredPolygon& record = face.renderer.m_polygons[0];
        EXPECT_EQ(record.clipCodes, uint32_t(CLIP_NEAR));
        EXPECT_EQ(record.format, 15u);
        EXPECT_EQ(record.vertexCount, c.vertices.size());
        EXPECT_EQ(record.material, &material);
        // The second material was passed as null, and the record holds it as an integer key, hence
        // zero.
        EXPECT_EQ(record.second, 0u);
        EXPECT_EQ(record.firstVertex, 0u);
        EXPECT_EQ(record.objectParam, 77u);
        ASSERT_EQ(face.renderer.m_vertices.size(), c.vertices.size());
        float sum = 0.0f;
        for (size_t k = 0; k < c.vertices.size(); ++k) {
            ExpectVertex(face, face.renderer.m_vertices[k], c.vertices[k], 1.0f);
            sum += face.renderer.m_vertices[k].rhw;
        }
        // Compared exactly, so the sum here runs over the vertices in queue order; adding the same
        // floats in another order could round differently.
        EXPECT_EQ(record.depth, sum / float(c.vertices.size()));
        // Deferring must leave the rasteriser untouched: neither a polygon nor any other call may
        // reach it while the face is queued.
        EXPECT_TRUE(face.raster.polygons.empty());
        EXPECT_TRUE(face.raster.calls.empty());
    }
}

TEST(SoftQueue, TheDepthKeyIsTheMeanOneOverZOfAllItsVertices)
{
    Face face;
    C3DMaterial material;
    face.Place({ C3DVector(0, 0, 0.5f), C3DVector(1, 0, 4), C3DVector(0, 1, 4) });
    face.renderer.DeferSoftGeneric(face.camera, &material, nullptr);
    ASSERT_EQ(face.renderer.m_polygons.size(), 1u);
    // The cuts at z = 1 give 1 and 1, the kept corners at z = 4 give 0.25 each, and 2.5 / 4 =
    // 0.625. Dividing by the original three corners would give 0.833 instead.
    EXPECT_EQ(face.renderer.m_polygons[0].depth, 0.625f);
}

TEST(SoftQueue, ColoursAreCutChannelByChannelAlphaIncluded)
{
    Face face;
    C3DMaterial material;
    // Words are written through the colour indices so that each lands on the intended corner:
    // corner 0 uses word 2, corner 1 word 0 and corner 2 word 1.
    face.diffuse[face.colours[0]] = 0xFF000000;
    face.diffuse[face.colours[1]] = 0xFFFFFFFF;
    face.diffuse[face.colours[2]] = 0xFFFFFFFF;
    face.specular[face.colours[0]] = 0x00FFFFFF;
    face.specular[face.colours[2]] = 0xFF000000;
    face.Place({ C3DVector(0, 0, 0), C3DVector(1, 0, 2), C3DVector(0, 1, 2) }); // t = 0.5 on both cut edges
    face.renderer.DeferSoftDiffuseSpecular(face.camera, &material, nullptr);
    ASSERT_EQ(face.renderer.m_vertices.size(), 4u);
    // Halfway between 0 and 255 is 127.5, which truncates to 0x7F, while alpha is 0xFF at both
    // ends and stays so. The specular word below has alpha running from 0xFF to 0 and the other
    // channels from 0 to 0xFF, so all four come to 0x7F.
    EXPECT_EQ(face.renderer.m_vertices[0].diffuse, 0xFF7F7F7Fu);
    EXPECT_EQ(face.renderer.m_vertices[1].diffuse, 0xFF7F7F7Fu);
    EXPECT_EQ(face.renderer.m_vertices[0].specular, 0x7F7F7F7Fu);
}

TEST(SoftQueue, AFarCutAndAFaceCrossingBothPlanesCutAtNearOnly)
{
    C3DMaterial material;
    {
        Face face; // corner 1 beyond far
        face.Place({ C3DVector(0, 0, 5), C3DVector(2, 0, 200), C3DVector(0, 2, 50) });
        face.renderer.DeferSoftTex1(face.camera, &material, nullptr);
        ASSERT_EQ(face.renderer.m_vertices.size(), 4u);
        const std::vector<std::string> labels = { "V0", "I01", "I12", "V2" };
        for (size_t k = 0; k < 4; ++k)
            ExpectVertex(face, face.renderer.m_vertices[k], labels[k], 100.0f, POLY_UV0);
        // From corner 0 at z = 5, t = 95 / 195 = 0.487, so x = 0.974 * 3.2 + 320. On edge 1-2 the
        // inside corner is 2, t = 50 / 150, and y = 1.333 * 3.2 + 240.
        EXPECT_NEAR(face.renderer.m_vertices[1].x, 323.1179f, 1e-3);
        EXPECT_NEAR(face.renderer.m_vertices[2].y, 244.2667f, 1e-3);
        // The mean of 1/5, 1/100, 1/100 and 1/50 is 0.24 / 4.
        EXPECT_NEAR(face.renderer.m_polygons[0].depth, 0.06f, 1e-7);
        EXPECT_EQ(face.renderer.m_polygons[0].format, 4u);
    }
    {
        Face face; // corner 0 nearer than near, corner 1 beyond far
        face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 200), C3DVector(0, 2, 50) });
        // Confirms that the depths really set both plane bits, since the rest of the block depends
        // on the near plane taking precedence.
        ASSERT_EQ(face.code, CLIP_NEAR | CLIP_FAR);
        face.renderer.DeferSoftGeneric(face.camera, &material, nullptr);
        ASSERT_EQ(face.renderer.m_vertices.size(), 4u);
        EXPECT_EQ(face.renderer.m_polygons[0].clipCodes, uint32_t(CLIP_NEAR | CLIP_FAR));
        // The order is I20, I01, V1, V2: both cuts lie on near, and corner 1 counts as inside
        // because the far plane is not tested in this case.
        EXPECT_EQ(face.renderer.m_vertices[0].rhw, 1.0f);
        EXPECT_EQ(face.renderer.m_vertices[1].rhw, 1.0f);
        // Corner 1 is kept as the pipeline left its record (here the sentinel of a far corner).
        EXPECT_EQ(face.renderer.m_vertices[2].x, face.renderer.m_screen[1].x);
        EXPECT_EQ(face.renderer.m_vertices[3].rhw, face.renderer.m_screen[2].w);
    }
}

TEST(SoftQueue, TheWorkedExampleGivesItsValues)
{
    Face face;
    C3DMaterial material;
    // Makes the colour indices equal the position indices, so word k below is simply the colour of
    // corner k.
    face.colours[0] = 0;
    face.colours[1] = 1;
    face.colours[2] = 2;
    face.diffuse[0] = 0x80FF0000;
    face.diffuse[1] = 0x4000FF00;
    face.diffuse[2] = 0xFF0000FF;
    face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 3), C3DVector(0, 2, 5) });
    face.renderer.DeferSoftDiffuseTex1(face.camera, &material, nullptr);
    const std::vector<C3DClipVertex>& v = face.renderer.m_vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0].x, 320.0f, 1e-3);
    // I20 runs from corner 2 at z = 5 to corner 0 at 0.5: t = 4 / 4.5 = 0.889, y = 2 * 0.111 =
    // 0.222, and 0.222 * 320 + 240 = 311.11. I01 starts at z = 3, so t = 2 / 2.5 = 0.8 and x = 0.4
    // * 320 + 320 = 448.
    EXPECT_NEAR(v[0].y, 311.1111f, 1e-3);
    EXPECT_NEAR(v[1].x, 448.0f, 1e-3);
    EXPECT_NEAR(v[1].y, 240.0f, 1e-3);
    EXPECT_NEAR(v[2].x, 533.3333f, 1e-3);
    EXPECT_NEAR(v[3].y, 368.0f, 1e-3);
    // (1 + 1 + 1/3 + 1/5) / 4.
    EXPECT_NEAR(face.renderer.m_polygons[0].depth, 0.6333333f, 1e-6);
    EXPECT_EQ(v[0].diffuse, 0x8EE2001Cu); // (142, 226, 0, 28)
    // Green is 255 * 0.2, which is 51 on paper, but the float result falls just short and
    // truncation makes it 50. A change in the order of the arithmetic can shift this byte by one.
    EXPECT_EQ(v[1].diffuse, 0x73CC3200u); // (115, 204, 50, 0)
    EXPECT_EQ(v[2].diffuse, 0x4000FF00u);
    EXPECT_EQ(v[3].diffuse, 0xFF0000FFu);
    EXPECT_NEAR(v[0].v0, 0.1111111f, 1e-6);
    EXPECT_NEAR(v[1].u0, 0.2f, 1e-6);
    EXPECT_EQ(v[0].specular, 0u);
}

// The Direct3D path queues through the same operation: its members give the
// same records and vertices, with the secondary value as the second key.
TEST(SoftQueue, MembersCarryTheFieldsOfTheirFormatAndLeaveTheDefaultsOnBothPaths)
{
    using Member = void (C3DRenderer::*)(const C3DCamera&, C3DMaterial*, C3DMaterial*);
    using D3DMember = C3DD3DQueueClipper;
    // Pairs the two members for one format. They differ in the last argument: the software one
    // takes a second material, the Direct3D one an integer value.
    struct Row {
        Member soft;
        D3DMember d3d;
        uint32_t format;
    };
    // The format is a sum of bits: 1 diffuse, 2 specular, 4 first texture pair, 8 second. The
    // second pair comes only together with the first, so 8 to 11 do not occur.
    const Row members[] = {
        { &C3DRenderer::DeferSoftGeneric, &C3DRenderer::ClipQueueD3DGeneric, 0 },
        { &C3DRenderer::DeferSoftDiffuse, &C3DRenderer::ClipQueueD3DDiffuse, 1 },
        { &C3DRenderer::DeferSoftSpecular, &C3DRenderer::ClipQueueD3DSpecular, 2 },
        { &C3DRenderer::DeferSoftDiffuseSpecular, &C3DRenderer::ClipQueueD3DDiffuseSpecular, 3 },
        { &C3DRenderer::DeferSoftTex1, &C3DRenderer::ClipQueueD3DTex1, 4 },
        { &C3DRenderer::DeferSoftDiffuseTex1, &C3DRenderer::ClipQueueD3DDiffuseTex1, 5 },
        { &C3DRenderer::DeferSoftSpecularTex1, &C3DRenderer::ClipQueueD3DSpecularTex1, 6 },
        { &C3DRenderer::DeferSoftDiffuseSpecularTex1, &C3DRenderer::ClipQueueD3DDiffuseSpecularTex1, 7 },
        { &C3DRenderer::DeferSoftTex2, &C3DRenderer::ClipQueueD3DTex2, 12 },
        { &C3DRenderer::DeferSoftDiffuseTex2, &C3DRenderer::ClipQueueD3DDiffuseTex2, 13 },
        { &C3DRenderer::DeferSoftSpecularTex2, &C3DRenderer::ClipQueueD3DSpecularTex2, 14 },
        { &C3DRenderer::DeferSoftDiffuseSpecularTex2, &C3DRenderer::ClipQueueD3DDiffuseSpecularTex2, 15 },
    };
    C3DMaterial material, second;
    for (const Row& row : members) {
        SCOPED_TRACE(row.format);
        Face face;
        face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 3), C3DVector(0, 2, 5) });
        (face.renderer.*row.soft)(face.camera, &material, &second);
        (face.renderer.*row.d3d)(face.camera, &material, 5);
        const std::vector<C3DDeferredPolygon>& records = face.renderer.m_polygons;
        // Both members append to the same lists, the software record first, so vertices 0 to 3 are
        // its own and 4 to 7 the Direct3D ones.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].format, row.format);
        EXPECT_EQ(records[0].second, reinterpret_cast<uintptr_t>(&second));
        EXPECT_EQ(records[1].format, row.format);
        EXPECT_EQ(records[1].second, 5u);
        EXPECT_EQ(records[1].depth, records[0].depth);
        const std::vector<C3DClipVertex>& v = face.renderer.m_vertices;
        ASSERT_EQ(v.size(), 8u);
        // A byte comparison also covers the fields the format leaves out, so both paths must fill
        // in identical defaults.
        EXPECT_EQ(std::memcmp(&v[0], &v[4], 4 * sizeof(C3DClipVertex)), 0);
        for (size_t k = 0; k < 4; ++k) {
            // These tests rely on the face's data: no corner's diffuse is white, no specular is
            // zero and no u1 is zero. For the first pair either coordinate may be zero, as u0 is
            // on edge 2-0, so both are looked at; corner 0, with (0, 0), is cut away.
            EXPECT_EQ(v[k].diffuse != 0xFFFFFFFF, (row.format & 1) != 0);
            EXPECT_EQ(v[k].specular != 0, (row.format & 2) != 0);
            EXPECT_EQ(v[k].u0 != 0 || v[k].v0 != 0, (row.format & 4) != 0);
            EXPECT_EQ(v[k].u1 != 0, (row.format & 8) != 0);
        }
    }
}

TEST(SoftQueue, TwoFacesSharingACutEdgeGetTheSameCutBitForBitOnBothPaths)
{
    C3DMaterial material;
    const std::function<void(Face&)> queues[] = {
        [&](Face& face) { face.renderer.DeferSoftGeneric(face.camera, &material, nullptr); },
        [&](Face& face) { face.renderer.ClipQueueD3DDiffuseTex1(face.camera, &material, 0); },
    };
    for (const auto& queue : queues) {
        Face face;
        // Uneven coordinates make rounding show, so a crossing computed from the other end of the
        // edge could differ in its last bits.
        face.Place({ C3DVector(0.3f, 0.1f, 0.5f), C3DVector(2.7f, -1.3f, 3.1f), C3DVector(0, 2, 5) });
        queue(face); // I20, I01, V1, V2
        // The second face walks the edge 0-1 the other way: corners 1, 0 and a fourth vertex.
        face.renderer.m_positions[3] = C3DVector4(3, 3, 4, 1);
        // Place fills only three slots, so the fourth vertex gets its code and screen record by
        // hand. It is inside, and corner 0 is still in the second face, so the face's combined
        // code remains right.
        face.renderer.m_clipCodes[3] = 0;
        face.renderer.m_screen[3] = face.camera.ProjectVertex(C3DVector(3, 3, 4));
        const uint16_t second[3] = { 1, 0, 3 };
        face.renderer.m_face.positions = second;
        queue(face); // V1, I10, I03, V3
        ASSERT_EQ(face.renderer.m_vertices.size(), 8u);
        const C3DClipVertex& a = face.renderer.m_vertices[1];
        const C3DClipVertex& b = face.renderer.m_vertices[5];
        // Compares x, y, z and rhw, which lie side by side from x. Colours are left out, because
        // the colour indices still follow the first face's corner order. Differing positions here
        // would open a crack between neighbouring faces.
        EXPECT_EQ(std::memcmp(&a.x, &b.x, 4 * sizeof(float)), 0);
    }
}

TEST(SoftQueue, ACutLeavingFewerThanThreeVerticesQueuesNothing)
{
    Face face;
    C3DMaterial material;
    // All three corners are nearer than near, so no edge crosses the plane and no corner is kept.
    // Neither list may grow, or a later record's first vertex would be shifted by leftovers.
    face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 0.25f), C3DVector(0, 2, 0.75f) });
    face.renderer.DeferSoftDiffuse(face.camera, &material, nullptr);
    EXPECT_TRUE(face.renderer.m_polygons.empty());
    EXPECT_TRUE(face.renderer.m_vertices.empty());
}

TEST(SoftQueue, FirstVerticesAreIndicesThatHoldAsTheListGrows)
{
    Face face;
    C3DMaterial material;
    face.Place({ C3DVector(0, 0, 5), C3DVector(2, 0, 6), C3DVector(0, 2, 7) });
    // The 0 is the second key and the 3 the object parameter, which the first record must still
    // show after the list has grown.
    QueueWholeFace<POLY_DIFFUSE>(face.renderer, face.renderer.m_face, &material, 0, 3,
        face.renderer.m_vertices, face.renderer.m_polygons);
    face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 3), C3DVector(0, 2, 5) });
    // Asks for spare capacity to be dropped, so the following appends are likely to move the
    // storage at once. An index survives such a move; a pointer into the list would not.
    face.renderer.m_vertices.shrink_to_fit();
    for (int k = 0; k < 1000; ++k)
        face.renderer.DeferSoftDiffuse(face.camera, &material, nullptr);
    const std::vector<C3DDeferredPolygon>& records = face.renderer.m_polygons;
    ASSERT_EQ(records.size(), 1001u);
    EXPECT_EQ(records[0].vertexCount, 3u);
    EXPECT_EQ(records[0].objectParam, 3u);
    EXPECT_EQ(records[1].firstVertex, 3u);
    EXPECT_EQ(records[2].firstVertex, 7u);
    // After the whole face's three vertices each cut face adds four, so record n, from 1 on,
    // starts at 3 + (n - 1) * 4.
    EXPECT_EQ(records[1000].firstVertex, 3u + 999u * 4u);
    EXPECT_EQ(face.renderer.m_vertices.size(), 3u + 1000u * 4u);
    // Offset 2 in I20, I01, V1, V2 is corner 1, so the last record's index must lead to that
    // corner's own reciprocal depth.
    EXPECT_EQ(face.renderer.m_vertices[records[1000].firstVertex + 2].rhw, face.renderer.m_screen[1].w);
}

TEST(SoftQueue, AWholeFaceKeepsItsRecordsAndWordsAndKeysByAThirdOfTheSum)
{
    Face face;
    C3DMaterial material;
    face.Place({ C3DVector(0, 0, 2), C3DVector(2, 0, 4), C3DVector(0, 2, 4) });
    QueueWholeFace<0xF>(face.renderer, face.renderer.m_face, &material, 0, 0, face.renderer.m_vertices,
        face.renderer.m_polygons);
    ASSERT_EQ(face.renderer.m_polygons.size(), 1u);
    const C3DDeferredPolygon& record = face.renderer.m_polygons[0];
    // The sum 0.5 + 0.25 + 0.25 is exactly 1, so the key is the float nearest one third.
    EXPECT_EQ(record.depth, 0.33333334f);
    EXPECT_EQ(record.vertexCount, 3u);
    EXPECT_EQ(record.format, 15u);
    // The vertices follow corner order. The plane distance passed along is not used for kept
    // corners.
    for (int k = 0; k < 3; ++k)
        ExpectVertex(face, face.renderer.m_vertices[size_t(k)], "V" + std::to_string(k), 1.0f);
}

} // namespace
