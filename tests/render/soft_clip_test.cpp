// The software path's raster vertices and its near and far clippers: which
// records a face cut at both planes gives, in which order and with which
// values, and how the polygon reaches the rasteriser.
#include "raster/RasterSetup.h"
#include "soft_face.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using softface::Channel;
using softface::CrossingT;
using softface::Face;
using softface::Lerp;

// These are corner depths and not the plane distances: the near plane is at 1, so 0.5 lies in
// front of it, and 200 lies beyond the far plane.
constexpr float kInside = 5.0f;
constexpr float kNear = 0.5f;
constexpr float kFar = 200.0f;

// Corner k at (x_k, y_k, z): corner 0 (0, 0), corner 1 (2, 0), corner 2 (0, 2).
void PlaceAt(Face& face, float z0, float z1, float z2)
{
    face.Place({ C3DVector(0, 0, z0), C3DVector(2, 0, z1), C3DVector(0, 2, z2) });
}

// Checks one raster record against its label: "Vk" corner k, "Npc"/"Fpc" the
// near or far crossing of the edge from corner p to corner c.
void ExpectRecord(const Face& face, const CRasterVertex& r, const std::string& label)
{
    SCOPED_TRACE(label);
    if (label[0] == 'V') {
        // The label's digits are corner numbers, turned into indices by subtracting '0'.
        const int k = label[1] - '0';
        const C3DVector4& s = face.renderer.m_screen[k];
        EXPECT_EQ(r.x, s.x);
        EXPECT_EQ(r.y, s.y);
        // A raster record keeps the reciprocal depth in z, taken from the screen vertex's w; the
        // screen z is not passed on.
        EXPECT_EQ(r.z, s.w);
        EXPECT_EQ(r.u, face.uv0[k].u);
        EXPECT_EQ(r.v, face.uv0[k].v);
        EXPECT_EQ(r.c0, Channel(face.Diffuse(k), 16));
        EXPECT_EQ(r.c1, Channel(face.Diffuse(k), 8));
        EXPECT_EQ(r.c2, Channel(face.Diffuse(k), 0));
        return;
    }
    const int p = label[1] - '0', c = label[2] - '0';
    const float d = label[0] == 'N' ? face.camera.m_Near : face.camera.m_Far;
    // The fraction runs from p to c, so "N20" and "N02" name the same point but different
    // directions of interpolation.
    const float t = CrossingT(face.corner[p], face.corner[c], d);
    const float x = Lerp(face.corner[p].x, face.corner[c].x, t);
    const float y = Lerp(face.corner[p].y, face.corner[c].y, t);
    // Every crossing lies on its plane, so the reciprocal depth is that of the plane exactly and
    // is not interpolated.
    EXPECT_EQ(r.z, 1.0f / d);
    // The crossing is found in camera space and then projected with scale 320 about (320, 240).
    // For z = 0.5 at corner 2 and 5 at corner 0, N20 has t = 0.5 / 4.5 = 0.111, y = 1.778 and a
    // screen y of about 808.9.
    EXPECT_NEAR(r.x, x * 320.0f / d + 320.0f, 1e-3);
    EXPECT_NEAR(r.y, y * 320.0f / d + 240.0f, 1e-3);
    EXPECT_NEAR(r.u, Lerp(face.uv0[p].u, face.uv0[c].u, t), 1e-6);
    EXPECT_NEAR(r.v, Lerp(face.uv0[p].v, face.uv0[c].v, t), 1e-6);
    EXPECT_NEAR(r.c0, Lerp(Channel(face.Diffuse(p), 16), Channel(face.Diffuse(c), 16), t), 1e-6);
    EXPECT_NEAR(r.c1, Lerp(Channel(face.Diffuse(p), 8), Channel(face.Diffuse(c), 8), t), 1e-6);
    EXPECT_NEAR(r.c2, Lerp(Channel(face.Diffuse(p), 0), Channel(face.Diffuse(c), 0), t), 1e-6);
}

// The corner depths and the labels of the records expected from them; an empty list means that no
// polygon is drawn.
struct ClipCase {
    float z0, z1, z2;
    std::vector<std::string> records;
};

// Edges are taken as 2-0, 0-1, 1-2. Each gives its crossings in the direction of travel and then
// its end corner if that is inside. Near, inside, far thus gives F20 N20 from the first edge, N01
// V1 from the second and F12 from the third.
TEST(SoftClip, EveryCaseGivesItsRecordsInEdgeOrder)
{
    const ClipCase cases[] = {
        { kInside, kInside + 1, kInside + 2, { "V0", "V1", "V2" } },
        { kInside, kInside + 1, kNear, { "N20", "V0", "V1", "N12" } },
        { kNear, kInside, kFar, { "F20", "N20", "N01", "V1", "F12" } },
        { kInside, kNear, kFar, { "F20", "V0", "N01", "N12", "F12" } },
        { kNear, kFar, kNear, { "N01", "F01", "F12", "N12" } },
        { kNear, 0.25f, kInside, { "N20", "N12", "V2" } },
        { kFar, kInside, kInside, { "F20", "F01", "V1", "V2" } },
        { kInside, kFar, 300.0f, { "F20", "V0", "F01" } },
        { kNear, 0.25f, 0.75f, {} },
        { kFar, 300.0f, 400.0f, {} },
    };
    for (const ClipCase& c : cases) {
        Face face;
        PlaceAt(face, c.z0, c.z1, c.z2);
        // This member writes both texture coordinates and diffuse colour, which ExpectRecord
        // compares.
        face.renderer.ClipSoftDiffuseTex1(face.camera);
        SCOPED_TRACE(testing::Message() << c.z0 << " " << c.z1 << " " << c.z2);
        // The end pointer is global and survives from case to case, so it must be back at the
        // start of the array even when the face is clipped away entirely.
        EXPECT_EQ(g_pRasterVertexEnd - g_RasterVertex, ptrdiff_t(c.records.size()));
        if (c.records.empty()) {
            EXPECT_TRUE(face.raster.polygons.empty());
            continue;
        }
        ASSERT_EQ(face.raster.polygons.size(), 1u);
        const std::vector<CRasterVertex>& records = face.raster.polygons[0].records;
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t k = 0; k < records.size(); ++k)
            ExpectRecord(face, records[k], c.records[k]);
        EXPECT_FALSE(face.raster.polygons[0].viaDrawTriangle);
    }
}

TEST(SoftClip, ACornerOnAPlaneGivesACrossingOnItself)
{
    Face face;
    PlaceAt(face, 1.0f, kNear, kInside); // corner 0 lies on the near plane, coded inside
    face.renderer.ClipSoftGeneric(face.camera);
    ASSERT_EQ(face.raster.polygons.size(), 1u);
    const std::vector<CRasterVertex>& r = face.raster.polygons[0].records;
    ASSERT_EQ(r.size(), 4u); // V0, N01, N12, V2
    // Corner 0 is inside and corner 1 is not, so edge 0-1 is cut, at t = 0. The crossing coincides
    // with V0 and is kept as a record of its own, which makes four records where three points are
    // distinct.
    EXPECT_EQ(r[1].x, r[0].x);
    EXPECT_EQ(r[1].y, r[0].y);
    EXPECT_EQ(r[1].z, 1.0f);
}

// Every record field as bits, 0x7FC00BAD where a member wrote nothing.
std::vector<uint32_t> Bits(const std::vector<CRasterVertex>& records)
{
    // A record is nine 32-bit words. The marker is a NaN when read as a float and would compare
    // unequal to itself, so the fields are compared as integers.
    std::vector<uint32_t> bits(records.size() * 9);
    std::memcpy(bits.data(), records.data(), bits.size() * 4);
    return bits;
}

TEST(SoftClip, MembersFillTheFieldsOfTheirModeAndLeaveTheRest)
{
    using Member = void (C3DRenderer::*)(const C3DCamera&);
    struct Row {
        // Specular colour and the second stage have no place in a raster record, so a member that
        // handles them must give the same bits as the one named in the second column.
        Member member, without; // the member without specular colour or second stage
        bool uv, colour;
    };
    const Row rows[] = {
        { &C3DRenderer::ClipSoftGeneric, &C3DRenderer::ClipSoftGeneric, false, false },
        { &C3DRenderer::ClipSoftDiffuse, &C3DRenderer::ClipSoftDiffuse, false, true },
        { &C3DRenderer::ClipSoftSpecular, &C3DRenderer::ClipSoftGeneric, false, false },
        { &C3DRenderer::ClipSoftDiffuseSpecular, &C3DRenderer::ClipSoftDiffuse, false, true },
        { &C3DRenderer::ClipSoftTex1, &C3DRenderer::ClipSoftTex1, true, false },
        { &C3DRenderer::ClipSoftDiffuseTex1, &C3DRenderer::ClipSoftDiffuseTex1, true, true },
        { &C3DRenderer::ClipSoftSpecularTex1, &C3DRenderer::ClipSoftTex1, true, false },
        { &C3DRenderer::ClipSoftDiffuseSpecularTex1, &C3DRenderer::ClipSoftDiffuseTex1, true, true },
        { &C3DRenderer::ClipSoftTex2, &C3DRenderer::ClipSoftTex1, true, false },
        { &C3DRenderer::ClipSoftDiffuseTex2, &C3DRenderer::ClipSoftDiffuseTex1, true, true },
        { &C3DRenderer::ClipSoftSpecularTex2, &C3DRenderer::ClipSoftTex1, true, false },
        { &C3DRenderer::ClipSoftDiffuseSpecularTex2, &C3DRenderer::ClipSoftDiffuseTex1, true, true },
    };
    const uint32_t stale = 0x7FC00BAD;
    const auto run = [&](Member member) {
        Face face;
        // One corner before the near plane, one inside and one beyond the far plane yield five
        // records that include a corner and crossings of both planes.
        PlaceAt(face, kNear, kInside, kFar);
        // The whole array is marked before each run, since records of the previous member would
        // otherwise pass for fields written by this one.
        for (CRasterVertex& r : g_RasterVertex)
            std::memcpy(&r, std::vector<uint32_t>(9, stale).data(), sizeof r);
        (face.renderer.*member)(face.camera);
        EXPECT_EQ(face.raster.polygons.size(), 1u);
        // The expectation above does not stop the run, so an empty result is returned instead of
        // indexing a polygon that is not there.
        return face.raster.polygons.empty() ? std::vector<uint32_t>() : Bits(face.raster.polygons[0].records);
    };
    for (const Row& row : rows) {
        const std::vector<uint32_t> bits = run(row.member);
        EXPECT_EQ(bits, run(row.without));
        ASSERT_EQ(bits.size(), 5u * 9u);
        for (size_t k = 0; k < 5; ++k) {
            const uint32_t* r = bits.data() + k * 9;
            EXPECT_NE(r[0], stale);
            EXPECT_NE(r[2], stale);
            // Words 3 and 4 are the texture pair and 5 to 7 the colour; word 8 stays unwritten by
            // every member in the table.
            EXPECT_EQ(r[3] != stale, row.uv);
            EXPECT_EQ(r[4] != stale, row.uv);
            EXPECT_EQ(r[5] != stale, row.colour);
            EXPECT_EQ(r[7] != stale, row.colour);
            EXPECT_EQ(r[8], stale);
        }
    }
}

TEST(SoftClip, ColourBytesBecomeFloatsByTheScaleNearestOneTo255th)
{
    Face face;
    // The colour is changed through corner 1's own index. Its top byte, 0x12, must not appear in
    // the record, which takes three channels.
    face.diffuse[face.colours[1]] = 0x12804000; // red 128, green 64, blue 0
    PlaceAt(face, kInside, kInside, kInside);
    face.renderer.ClipSoftDiffuse(face.camera);
    ASSERT_EQ(face.raster.polygons.size(), 1u);
    const CRasterVertex& r = face.raster.polygons[0].records[1];
    // Equality is exact because the byte is multiplied once by this constant; 128 becomes about
    // 0.50196. A division by 255 could round differently.
    EXPECT_EQ(r.c0, 128.0f * std::bit_cast<float>(0x3B808081u));
    EXPECT_EQ(r.c1, 64.0f * std::bit_cast<float>(0x3B808081u));
    EXPECT_EQ(r.c2, 0.0f);
}

TEST(SoftClip, FlushDrawsThreeRecordsOrMoreThroughTheSlotOrDrawTriangle)
{
    for (int count = 0; count <= 4; ++count) {
        Face face;
        // Emitting appends at the end pointer, so it is put back to the start for each count.
        g_pRasterVertexEnd = g_RasterVertex;
        for (int k = 0; k < count; ++k) {
            // The colour is set as current state first, and the emit that follows stores it in its
            // record.
            C3DRenderer::SetRasterVertexColor(C3DVector4(0.25f, 0.5f, 0.75f, 1));
            C3DRenderer::EmitRasterVertex(C3DVector4(float(k), float(2 * k), 3, 0.125f));
        }
        face.renderer.FlushRasterPolygon();
        // Flushing does not rewind the pointer; whoever starts the next polygon has to.
        EXPECT_EQ(g_pRasterVertexEnd, g_RasterVertex + count);
        ASSERT_EQ(face.raster.polygons.size(), count >= 3 ? 1u : 0u) << count;
        if (count >= 3) {
            const CRasterVertex& last = face.raster.polygons[0].records.back();
            EXPECT_EQ(last.x, float(count - 1));
            EXPECT_EQ(last.y, float(2 * (count - 1)));
            // The emitted vertex's w of 0.125 becomes the record's z, and its own z of 3 is
            // dropped.
            EXPECT_EQ(last.z, 0.125f);
            EXPECT_EQ(last.c1, 0.5f);
            EXPECT_FALSE(face.raster.polygons[0].viaDrawTriangle);
        }
    }
    Face face;
    // With this cached raster state the polygon goes through DrawTriangle. The pointer is merely
    // moved to three records, as the route and not their content is checked.
    g_nRasterCachedState = RASTER_TEXTURE | RASTER_LINEARTWIN;
    g_pRasterVertexEnd = g_RasterVertex + 3;
    face.renderer.FlushRasterPolygon();
    ASSERT_EQ(face.raster.polygons.size(), 1u);
    EXPECT_TRUE(face.raster.polygons[0].viaDrawTriangle);
}

} // namespace

namespace {

// The both-planes template with every attribute and a sink of its own, as the
// Direct3D path's clippers use it: specular colours and second-stage pairs are
// cut with the same t, depth values are 0 on the near plane and 1 on the far one.
TEST(FaceClip, AnySinkGetsEveryAttributeOfItsMode)
{
    Face face;
    PlaceAt(face, kInside, kNear, kFar);
    std::vector<C3DClipPoint> points;
    // The template argument selects the attributes to cut, and the sink is called once per output
    // point in polygon order.
    ClipFace<0xF>(face.renderer, face.renderer.m_face, face.camera,
        [&](const C3DClipPoint& p) { points.push_back(p); });
    ASSERT_EQ(points.size(), 5u); // F20, V0, N01, N12, F12
    EXPECT_NEAR(points[0].screen.z, 1.0f, 1e-6);
    EXPECT_NEAR(points[2].screen.z, 0.0f, 1e-6);
    EXPECT_EQ(points[1].screen.z, face.renderer.m_screen[0].z);
    // The corner's colour passes through floats and must pack back to the very same word.
    EXPECT_EQ(PackARGB(points[1].specular), face.Specular(0));
    // Corner 1 at 0.5 and corner 2 at 200 meet the near plane at t = 0.5 / 199.5, about 0.0025, so
    // the values stay close to corner 1's.
    const float t = CrossingT(face.corner[1], face.corner[2], 1.0f); // N12, from corner 1
    EXPECT_NEAR(points[3].uv[1].u, Lerp(face.uv1[1].u, face.uv1[2].u, t), 1e-5);
    EXPECT_NEAR(
        points[3].specular.w, Lerp(Channel(face.Specular(1), 24), Channel(face.Specular(2), 24), t), 1e-6);
}

TEST(FaceClip, APairIsCutAtTheFractionOfItsPosition)
{
    Face face;
    face.uv0[0] = C3DVector2(0.0f, 0.0f);
    face.uv0[1] = C3DVector2(1.0f, 0.5f);
    // Corner 1 has z = 0 and no finite projection, so the cut has to be made in camera space. From
    // z = 5 to 0 the near plane at 1 is met at t = 4 / 5 = 0.8.
    face.Place({ C3DVector(0, 0, 5), C3DVector(4, 2, 0), C3DVector(1, 1, 5) });
    std::vector<C3DClipPoint> points;
    ClipFace<POLY_UV0>(face.renderer, face.renderer.m_face, face.camera,
        [&](const C3DClipPoint& p) { points.push_back(p); });
    ASSERT_EQ(points.size(), 4u); // V0, N01, N12, V2
    EXPECT_FLOAT_EQ(points[1].uv[0].u, 0.8f);
    EXPECT_FLOAT_EQ(points[1].uv[0].v, 0.4f);
    // At the crossing x = 4 x 0.8 = 3.2, which projects to 3.2 x 320 + 320 = 1344; the division by
    // depth drops out because the near distance is 1.
    EXPECT_FLOAT_EQ(points[1].screen.x, 4.0f * 0.8f * 320.0f + 320.0f);
    EXPECT_EQ(points[1].screen.w, 1.0f);
}

} // namespace
