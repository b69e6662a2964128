// The Direct3D path's near and far clippers: a face cut against both planes
// straight into the quad batch (what the device is given to draw), a face cut
// against one plane into the deferred queue, the packing of float colours into
// a batch record, the batch's room as it fills, and a clipped face's picture.
#include "d3d_pixels.h"
#include "gfx2d/QuadBatch.h"
#include "kit/drawn_vertices.h"
#include "kit/reader_checks.h"
#include "kit/recording_device.h"
#include "math3d/Material.h"
#include "render/RenderState.h"
#include "render/Renderer.h"
#include "soft_face.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using softface::Channel;
using softface::CrossingT;
using softface::Lerp;

using EmitMember = void (C3DRenderer::*)(const C3DCamera&);
using QueueMember = C3DD3DQueueClipper;

// One face on the direct path: the face's arrays, a quad batch as the
// renderer's target and the recording device that the batch draws on.
struct Direct : softface::Face {
    // The device is declared before the batch, so it is constructed first and destroyed last: the
    // batch that draws on it never outlives it. Tests that need several of these create them one
    // after another, each inside its own scope.
    kit::RecordingDevice device;
    CQuadBatch batch;

    // The second member of the output, the render state, stays null here. Direct emission in these
    // tests gets along with the batch alone; the test that draws from the queue sets an output
    // with a state of its own.
    Direct() { renderer.m_output = C3DHardOutput { &batch, nullptr }; }

    // The batch flushed: every vertex the device was given, in order.
    std::vector<CQuadVertex> Drawn()
    {
        // The flush hands the records still waiting to the device, so the loop below sees these as
        // well as whatever was drawn early. The device's record is not cleared here, so a second
        // call would return the earlier vertices again.
        batch.FlushQuads();
        std::vector<CQuadVertex> all;
        for (const D3DCALLRECORD* draw : device.Named("DrawPrimitive")) {
            EXPECT_EQ(draw->args[0], DWORD(D3DPT_TRIANGLELIST));
            EXPECT_EQ(draw->args[1], QUAD_BATCH_FVF);
            const std::vector<CQuadVertex> v = kit::DrawnVertices(*draw);
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    }
    // The batch's records since its first, without drawing.
    std::vector<CQuadVertex> Batched() { return { batch.First(), batch.m_write }; }
};

// The polygon a triangle list of one polygon holds: (first, second, third),
// then (previous, first, next) for each further vertex.
std::vector<CQuadVertex> PolygonOf(const std::vector<CQuadVertex>& list)
{
    // Undoes the fan: the list A B C, C A D, D A E comes back as A B C D E. A polygon of n corners
    // is a list of 3 * (n - 2) vertices, so five corners take nine. The list must hold one polygon
    // only, since a second one would fail the comparisons below.
    std::vector<CQuadVertex> polygon;
    if (list.size() % 3 != 0 || list.empty()) {
        ADD_FAILURE() << list.size() << " vertices are no triangle list";
        return polygon;
    }
    polygon.assign(list.begin(), list.begin() + 3);
    for (size_t k = 3; k < list.size(); k += 3) {
        // The two shared vertices of each further triangle are compared byte for byte, not with a
        // tolerance: they have to be copies of the vertices already written, or neighbouring
        // triangles could meet at slightly different points.
        EXPECT_EQ(std::memcmp(&list[k], &polygon.back(), sizeof(CQuadVertex)), 0) << k;
        EXPECT_EQ(std::memcmp(&list[k + 1], &polygon.front(), sizeof(CQuadVertex)), 0) << k;
        polygon.push_back(list[k + 2]);
    }
    return polygon;
}

// Checks one emitted vertex against its label: "Vk" corner k, "Npc"/"Fpc" the
// near or far cut of the edge from corner p to corner c, t measured from p.
// Every word of the vertex: a kept corner's words as they stand, a cut's
// interpolated, and the words the member does not carry as a fresh clip vertex.
void ExpectEmitted(const Direct& face, const CQuadVertex& v, const std::string& label, uint32_t attrs)
{
    // Tests name the vertices they expect with these labels and pass the attribute mask of the
    // member that ran. An empty or longer label is not checked for; the function reads the first
    // character and then one digit for a kept corner, two for a cut.
    SCOPED_TRACE(label);
    const C3DClipVertex fresh;
    if (label[0] == 'V') {
        const int k = label[1] - '0';
        const C3DVector4& s = face.renderer.m_screen[k];
        // Equality is exact for a kept corner, because its position is the one already projected
        // into m_screen. Projecting it again, even with the same formula, could differ in the last
        // bit and open a seam towards a neighbour that was not clipped.
        EXPECT_EQ(v.x, s.x);
        EXPECT_EQ(v.y, s.y);
        EXPECT_EQ(v.z, s.z);
        EXPECT_EQ(v.rhw, s.w);
        EXPECT_EQ(v.diffuse, (attrs & POLY_DIFFUSE) ? face.Diffuse(k) : fresh.diffuse);
        EXPECT_EQ(v.specular, (attrs & POLY_SPECULAR) ? face.Specular(k) : fresh.specular);
        EXPECT_EQ(v.u0, (attrs & POLY_UV0) ? face.uv0[k].u : 0.0f);
        EXPECT_EQ(v.v0, (attrs & POLY_UV0) ? face.uv0[k].v : 0.0f);
        EXPECT_EQ(v.u1, (attrs & POLY_UV1) ? face.uv1[k].u : 0.0f);
        EXPECT_EQ(v.v1, (attrs & POLY_UV1) ? face.uv1[k].v : 0.0f);
        return;
    }
    // The order of the two digits matters: t runs from p to c, so "N20" and "N02" name the same
    // crossing with t and 1 - t, which may round differently in the colour bytes.
    const int p = label[1] - '0', c = label[2] - '0';
    const C3DCamera& camera = face.camera;
    const float d = label[0] == 'N' ? camera.m_Near : camera.m_Far;
    const float t = CrossingT(face.corner[p], face.corner[c], d);
    EXPECT_EQ(v.rhw, 1.0f / d);
    // Depth is A - B / d, which gives 0 on the near plane and 1 on the far plane. With near 1 and
    // far 100 both A and B are 100 / 99, so a corner at z 3 gets 1.010101 - 0.336700 = 0.673401.
    EXPECT_NEAR(v.z, camera.m_DepthA - camera.m_DepthB / d, 1e-6);
    // The cut is interpolated in camera space and projected afterwards with the plane's distance
    // as its z. Interpolating the projected corners instead would fail for a corner at or behind
    // the eye, which has no usable projection.
    EXPECT_NEAR(v.x, Lerp(face.corner[p].x, face.corner[c].x, t) * camera.m_FocalX / d + camera.m_CenterX, 1e-3);
    EXPECT_NEAR(v.y, Lerp(face.corner[p].y, face.corner[c].y, t) * camera.m_FocalY / d + camera.m_CenterY, 1e-3);
    // Each of the four bytes is interpolated as a float and then cut down to an integer, not
    // rounded: halfway between 255 and 0 is 127.5 and gives 127. The expectation is exact, so a
    // change to rounding in the clipper shows up here.
    const auto word = [&](uint32_t wp, uint32_t wc) {
        uint32_t out = 0;
        for (int shift : { 0, 8, 16, 24 })
            out |= uint32_t(Lerp(Channel(wp, shift), Channel(wc, shift), t) * 255.0f) << shift;
        return out;
    };
    EXPECT_EQ(v.diffuse, (attrs & POLY_DIFFUSE) ? word(face.Diffuse(p), face.Diffuse(c)) : fresh.diffuse);
    EXPECT_EQ(v.specular, (attrs & POLY_SPECULAR) ? word(face.Specular(p), face.Specular(c)) : fresh.specular);
    if (attrs & POLY_UV0) {
        EXPECT_NEAR(v.u0, Lerp(face.uv0[p].u, face.uv0[c].u, t), 1e-6);
        EXPECT_NEAR(v.v0, Lerp(face.uv0[p].v, face.uv0[c].v, t), 1e-6);
    } else {
        EXPECT_EQ(v.u0, 0.0f);
        EXPECT_EQ(v.v0, 0.0f);
    }
    if (attrs & POLY_UV1) {
        EXPECT_NEAR(v.u1, Lerp(face.uv1[p].u, face.uv1[c].u, t), 1e-5);
        EXPECT_NEAR(v.v1, Lerp(face.uv1[p].v, face.uv1[c].v, t), 1e-5);
    } else {
        EXPECT_EQ(v.u1, 0.0f);
        EXPECT_EQ(v.v1, 0.0f);
    }
}

// Corner k at (x_k, y_k, z): corner 0 (0, 0), corner 1 (2, 0), corner 2 (0, 2).
void PlaceAt(softface::Face& face, float z0, float z1, float z2)
{
    // Only the depths vary between cases, so a test picks which corners fall before, between or
    // beyond the planes by its three z values alone.
    face.Place({ C3DVector(0, 0, z0), C3DVector(2, 0, z1), C3DVector(0, 2, z2) });
}

// One depth for each side, against planes at near 1 and far 100: kIn lies between them, kNear
// before the near plane and kFar beyond the far plane.
constexpr float kIn = 5.0f, kNear = 0.5f, kFar = 200.0f;

// The four colour combinations for each of no pair, the first pair, and both pairs. The mask
// beside a member tells ExpectEmitted which words must be carried and which must keep their fresh
// values, so a wrong mask here makes a correct member fail.
const std::pair<EmitMember, uint32_t> kEmitMembers[] = {
    { &C3DRenderer::ClipEmitD3DGeneric, 0 },
    { &C3DRenderer::ClipEmitD3DDiffuse, POLY_DIFFUSE },
    { &C3DRenderer::ClipEmitD3DSpecular, POLY_SPECULAR },
    { &C3DRenderer::ClipEmitD3DDiffuseSpecular, POLY_DIFFUSE | POLY_SPECULAR },
    { &C3DRenderer::ClipEmitD3DTex1, POLY_UV0 },
    { &C3DRenderer::ClipEmitD3DDiffuseTex1, POLY_DIFFUSE | POLY_UV0 },
    { &C3DRenderer::ClipEmitD3DSpecularTex1, POLY_SPECULAR | POLY_UV0 },
    { &C3DRenderer::ClipEmitD3DDiffuseSpecularTex1, POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0 },
    { &C3DRenderer::ClipEmitD3DTex2, POLY_UV0 | POLY_UV1 },
    { &C3DRenderer::ClipEmitD3DDiffuseTex2, POLY_DIFFUSE | POLY_UV0 | POLY_UV1 },
    { &C3DRenderer::ClipEmitD3DSpecularTex2, POLY_SPECULAR | POLY_UV0 | POLY_UV1 },
    { &C3DRenderer::ClipEmitD3DDiffuseSpecularTex2, POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0 | POLY_UV1 },
};

// ---- Direct emission ---------------------------------------------------------------------------

TEST(D3DClipEmit, TheNearCutOfAnEdgeFromBetweenToNear)
{
    // Worked by hand: t = (3 - 1) / (3 - -1) = 0.5, so the cut lies at (2, 0, 1) in camera space.
    // With focal 200 and centre (320, 240) that is x = 2 * 200 + 320 = 720 and y = 240; each byte
    // that runs between 255 and 0 becomes 127.
    Direct face;
    face.camera.SetFocal(C3DVector2(200, 200));
    face.camera.SetFar(101);
    // P = corner 2 between the planes, C = corner 0 nearer than near; corner 1 between.
    face.Place({ C3DVector(0, 2, -1), C3DVector(1, 1, 5), C3DVector(4, -2, 3) });
    face.diffuse[face.colours[2]] = 0xFFFF0000; // (A, R, G, B) = (255, 255, 0, 0)
    face.diffuse[face.colours[0]] = 0x000000FF; // (0, 0, 0, 255)
    face.renderer.ClipEmitD3DDiffuse(face.camera);
    const std::vector<CQuadVertex> polygon = PolygonOf(face.Drawn());
    ASSERT_EQ(polygon.size(), 4u); // N20, N01, V1, V2
    const CQuadVertex& cut = polygon[0];
    EXPECT_FLOAT_EQ(cut.x, 720.0f);
    EXPECT_FLOAT_EQ(cut.y, 240.0f);
    EXPECT_NEAR(cut.z, 0.0f, 1e-6);
    EXPECT_EQ(cut.rhw, 1.0f);
    EXPECT_EQ(cut.diffuse, 0x7F7F007Fu); // (127, 127, 0, 127)
    // The near cut of the other edge and the two kept corners are checked through the general
    // function; only the first cut is compared with numbers written out by hand.
    for (const auto& [v, label] : { std::pair { 1, "N01" }, std::pair { 2, "V1" }, std::pair { 3, "V2" } })
        ExpectEmitted(face, polygon[size_t(v)], label, POLY_DIFFUSE);
}

TEST(D3DClipEmit, EveryCaseEmitsItsPolygonInEdgeOrderAsATriangleList)
{
    struct Case {
        float z0, z1, z2;
        std::vector<std::string> vertices;
    };
    // The walk takes the edges 2-0, 0-1 and 1-2 in turn. Each edge adds its cuts in the order they
    // are met from its start, then its end corner if that lies between the planes. For depths 5,
    // 0.5 and 200: edge 2-0 gives F20 and V0, edge 0-1 gives N01, and edge 1-2 gives N12 and F12.
    const Case cases[] = {
        { kIn, kFar, 300.0f, { "F20", "V0", "F01" } }, // one triangle
        { kIn, kNear, kFar, { "F20", "V0", "N01", "N12", "F12" } }, // three triangles
        { kNear, kFar, 300.0f, { "F20", "N20", "N01", "F01" } }, // four cuts, two triangles
        { kIn, kNear, kIn + 1, { "V0", "N01", "N12", "V2" } },
        { kNear, kIn, kFar, { "F20", "N20", "N01", "V1", "F12" } },
        { kNear, kFar, kNear, { "N01", "F01", "F12", "N12" } },
        { kNear, 0.25f, kIn, { "N20", "N12", "V2" } },
        { kIn, kIn + 1, kIn + 2, { "V0", "V1", "V2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z0 << " " << c.z1 << " " << c.z2);
        // A new face, batch and device for each case, so the vertices drawn for one case cannot
        // appear in the list of the next.
        Direct face;
        PlaceAt(face, c.z0, c.z1, c.z2);
        face.renderer.ClipEmitD3DDiffuseSpecularTex2(face.camera);
        const std::vector<CQuadVertex> list = face.Drawn();
        // The size is checked on the raw list, before PolygonOf folds it: a polygon of three, four
        // or five corners must take exactly three, six or nine vertices.
        EXPECT_EQ(list.size(), 3 * (c.vertices.size() - 2));
        const std::vector<CQuadVertex> polygon = PolygonOf(list);
        ASSERT_EQ(polygon.size(), c.vertices.size());
        for (size_t k = 0; k < polygon.size(); ++k)
            ExpectEmitted(face, polygon[k], c.vertices[k], 0xF);
    }
}

TEST(D3DClipEmit, AQuadrilateralIsTwoTrianglesThatShareItsFirstVertex)
{
    Direct face;
    PlaceAt(face, kIn, kNear, kIn + 1); // corner 0, N01, N12, corner 2
    face.renderer.ClipEmitD3DGeneric(face.camera);
    const std::vector<CQuadVertex> list = face.Drawn();
    ASSERT_EQ(list.size(), 6u);
    // The second triangle is (previous, first, next). N12, V0, V2 is a rotation of V0, N12, V2, so
    // both triangles keep the same winding and culling treats them alike.
    const std::vector<std::string> labels = { "V0", "N01", "N12", "N12", "V0", "V2" };
    for (size_t k = 0; k < 6; ++k)
        ExpectEmitted(face, list[k], labels[k], 0);
}

TEST(D3DClipEmit, AFaceWhollyBeyondOnePlaneEmitsNothingButStartsAPolygonAndMergesItsFlags)
{
    // With z 0.25 the corners lie at 0.25, 0.375 and 0.5, all before the near plane; with kFar
    // they lie at 200, 300 and 400, all beyond the far one. No edge crosses a plane, so there is
    // neither a cut nor a kept corner.
    for (float z : { 0.25f, kFar }) {
        SCOPED_TRACE(z);
        Direct face;
        PlaceAt(face, kIn, kIn + 1, kIn + 2);
        face.renderer.ClipEmitD3DGeneric(face.camera); // a whole triangle first
        ASSERT_EQ(face.batch.Count(), 3u);
        PlaceAt(face, z, z * 1.5f, z * 2.0f);
        // The face's code equals that of one corner, so the face has no bit that this corner
        // lacks. That confirms the whole face is on one side before the extra bits are added.
        ASSERT_EQ(face.code, face.renderer.m_clipCodes[1]);
        face.code = uint8_t(face.code | 0x81); // left and used: merged as they stand
        face.renderer.ClipEmitD3DDiffuseSpecularTex2(face.camera);
        EXPECT_EQ(face.batch.Count(), 3u);
        // The polygon start has moved to the write position although nothing was written. The
        // three vertices of the earlier triangle therefore count as finished and do not belong to
        // the polygon now open.
        EXPECT_EQ(face.batch.m_quadStart, face.batch.First() + 3);
        EXPECT_EQ(face.batch.m_stateFlags, uint32_t(face.code));
    }
}

TEST(D3DClipEmit, ACornerOnAPlaneGivesACutOnItselfAndBothAreEmitted)
{
    Direct face;
    // Corner 0 counts as kept, yet corner 1 lies before the near plane, so their edge is cut as
    // well, with t = (1 - 1) / (1 - 0.5) = 0. N01 thus falls exactly on V0. Duplicates are not
    // merged, and the first triangle of the list has no area.
    PlaceAt(face, 1.0f, kNear, kIn); // corner 0 on the near plane, coded between
    face.renderer.ClipEmitD3DTex1(face.camera);
    const std::vector<CQuadVertex> polygon = PolygonOf(face.Drawn());
    ASSERT_EQ(polygon.size(), 4u); // V0, N01, N12, V2
    EXPECT_EQ(polygon[1].x, polygon[0].x);
    EXPECT_EQ(polygon[1].y, polygon[0].y);
    EXPECT_EQ(polygon[1].rhw, 1.0f);
    EXPECT_EQ(polygon[1].u0, polygon[0].u0);
}

TEST(D3DClipEmit, TheOverridesActOnTheDiffuseWordOfEveryVertex)
{
    struct Case {
        const char* what;
        EmitMember member;
        bool colour, alpha;
    };
    // Colour and alpha act differently: the colour override replaces the whole word, its alpha
    // byte included, while the alpha override alone replaces just the top byte. The last case has
    // both on and expects the same word as the colour override by itself.
    const Case cases[] = {
        { "Generic, colour override", &C3DRenderer::ClipEmitD3DGeneric, true, false },
        { "Specular, colour override", &C3DRenderer::ClipEmitD3DSpecular, true, false },
        { "Diffuse, alpha override only", &C3DRenderer::ClipEmitD3DDiffuse, false, true },
        { "DiffuseTex2, colour override", &C3DRenderer::ClipEmitD3DDiffuseTex2, true, false },
        { "SpecularTex1, both overrides", &C3DRenderer::ClipEmitD3DSpecularTex1, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each run builds its own face and device and releases them on return, so the two runs
        // never hold a device at the same time. The vertices are returned by value and outlive
        // both.
        const auto run = [&](bool overrides) {
            Direct face;
            PlaceAt(face, kIn, kNear, kFar);
            // The colour is stored in the plain run too, so that run also shows that a stored
            // colour has no effect while both flags are off. The flags are written after the call,
            // so they alone decide what the run tests.
            face.batch.SetVertexColor(0x5A123456);
            face.batch.m_useColor = overrides && c.colour;
            face.batch.m_useAlpha = overrides && c.alpha;
            (face.renderer.*c.member)(face.camera);
            return face.Drawn();
        };
        const std::vector<CQuadVertex> plain = run(false), overridden = run(true);
        ASSERT_EQ(plain.size(), 9u);
        ASSERT_EQ(overridden.size(), 9u);
        for (size_t k = 0; k < plain.size(); ++k) {
            // For a plain diffuse word of 0x80FF0000, the alpha override expects (0x00FF0000) |
            // 0x5A000000 = 0x5AFF0000, while any case with the colour override expects 0x5A123456.
            const uint32_t expected = c.colour ? 0x5A123456u : (plain[k].diffuse & 0x00FFFFFFu) | 0x5A000000u;
            EXPECT_EQ(overridden[k].diffuse, expected) << k;
            // Putting the plain diffuse word back into the copy lets one comparison of the whole
            // record show that position, specular and both pairs are untouched.
            CQuadVertex same = overridden[k];
            same.diffuse = plain[k].diffuse;
            EXPECT_EQ(std::memcmp(&same, &plain[k], sizeof same), 0) << k << ": only the diffuse word changes";
        }
    }
}

TEST(D3DClipEmit, AKeptCornerKeepsItsWordsForEveryByteValue)
{
    Direct face;
    PlaceAt(face, kIn, kIn + 1, kNear);
    // Multiplying by 0x01010101 puts b into all four bytes and the exclusive or inverts two of
    // them. For b = 1 the diffuse word is 0x01FE01FE and the specular word 0xFE01FE01. Over the
    // loop every byte of both words takes all 256 values, so a corner sent through floats and back
    // would be caught if even one value came back changed.
    for (uint32_t b = 0; b < 256; ++b) {
        face.diffuse[face.colours[0]] = b * 0x01010101u ^ 0x00FF00FFu;
        face.specular[face.colours[1]] = b * 0x01010101u ^ 0xFF00FF00u;
        // Rewinding empties the batch between rounds, so Batched returns this round's polygon
        // only. Reading the batch instead of drawing also keeps 256 draws out of the device's
        // record.
        face.batch.Rewind();
        face.renderer.ClipEmitD3DDiffuseSpecular(face.camera); // N20, V0, V1, N12
        const std::vector<CQuadVertex> v = PolygonOf(face.Batched());
        ASSERT_EQ(v.size(), 4u);
        ASSERT_EQ(v[1].diffuse, face.Diffuse(0)) << b;
        ASSERT_EQ(v[2].specular, face.Specular(1)) << b;
    }
}

TEST(D3DClipEmit, PairsAreCutWithTheOneParameterOfThePositionStageByStage)
{
    // The same face goes through a member with one pair and one with two; the second pair must be
    // cut in the latter and stay zero in the former.
    for (const auto& [member, attrs] : { std::pair { &C3DRenderer::ClipEmitD3DTex1, uint32_t(POLY_UV0) },
             std::pair { &C3DRenderer::ClipEmitD3DTex2, uint32_t(POLY_UV0 | POLY_UV1) } }) {
        SCOPED_TRACE(attrs);
        Direct face;
        // P = corner 2 at z 5, C = corner 0 at z 0: t = 0.8.
        face.Place({ C3DVector(1, -1, 0), C3DVector(2, 1, 6), C3DVector(-4, 3, 5) });
        face.uv0[2] = C3DVector2(0.0f, 0.0f);
        face.uv0[0] = C3DVector2(1.0f, 0.5f);
        face.uv1[2] = C3DVector2(2.0f, 2.0f);
        face.uv1[0] = C3DVector2(0.0f, 4.0f);
        (face.renderer.*member)(face.camera);
        const std::vector<CQuadVertex> polygon = PolygonOf(face.Drawn());
        ASSERT_EQ(polygon.size(), 4u); // N20, N01, V1, V2
        const CQuadVertex& cut = polygon[0];
        EXPECT_FLOAT_EQ(cut.u0, 0.8f);
        EXPECT_FLOAT_EQ(cut.v0, 0.4f);
        EXPECT_FLOAT_EQ(cut.u1, attrs & POLY_UV1 ? 0.4f : 0.0f);
        EXPECT_FLOAT_EQ(cut.v1, attrs & POLY_UV1 ? 3.6f : 0.0f);
        EXPECT_EQ(cut.rhw, 1.0f);
        EXPECT_FLOAT_EQ(cut.x, (-4.0f + 5.0f * 0.8f) * 320.0f + 320.0f);
        EXPECT_FLOAT_EQ(cut.y, (3.0f - 4.0f * 0.8f) * 320.0f + 240.0f);
        for (size_t k = 0; k < 4; ++k)
            ExpectEmitted(face, polygon[k], std::vector<std::string> { "N20", "N01", "V1", "V2" }[k], attrs);
    }
}

TEST(D3DClipEmit, EveryMemberCarriesItsWordsAndTheFreshValuesOfTheOthers)
{
    for (const auto& [member, attrs] : kEmitMembers) {
        SCOPED_TRACE(attrs);
        Direct face;
        // These depths give a near cut, a far cut and a kept corner in one polygon, so every
        // member goes through each kind of vertex.
        PlaceAt(face, kIn, kNear, kFar);
        (face.renderer.*member)(face.camera);
        const std::vector<CQuadVertex> polygon = PolygonOf(face.Drawn());
        ASSERT_EQ(polygon.size(), 5u);
        const std::vector<std::string> labels = { "F20", "V0", "N01", "N12", "F12" };
        for (size_t k = 0; k < 5; ++k)
            ExpectEmitted(face, polygon[k], labels[k], attrs);
        EXPECT_EQ(face.batch.m_stateFlags, 0u) << "the flush clears the flags";
    }
}

TEST(D3DClipEmit, TwinsDifferOnlyInTheWordTheColourLandsIn)
{
    const std::pair<EmitMember, EmitMember> twins[] = {
        { &C3DRenderer::ClipEmitD3DDiffuse, &C3DRenderer::ClipEmitD3DSpecular },
        { &C3DRenderer::ClipEmitD3DDiffuseTex1, &C3DRenderer::ClipEmitD3DSpecularTex1 },
        { &C3DRenderer::ClipEmitD3DDiffuseTex2, &C3DRenderer::ClipEmitD3DSpecularTex2 },
    };
    for (const auto& [diffuse, specular] : twins) {
        const auto run = [&](EmitMember member) {
            Direct face;
            // Both words now start from the same colours. The two members must therefore produce
            // equal values, and any difference left between the records comes from where the
            // colour was written.
            std::memcpy(face.specular, face.diffuse, sizeof face.diffuse);
            PlaceAt(face, kNear, kIn, kFar);
            (face.renderer.*member)(face.camera);
            return face.Drawn();
        };
        const std::vector<CQuadVertex> a = run(diffuse), b = run(specular);
        ASSERT_EQ(a.size(), 9u);
        ASSERT_EQ(b.size(), 9u);
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].diffuse, b[k].specular) << k;
            // The word a member does not carry keeps its default: zero for specular, all ones for
            // diffuse. They differ, so both words have to be copied over before the records are
            // compared as a whole.
            EXPECT_EQ(a[k].specular, 0u);
            EXPECT_EQ(b[k].diffuse, 0xFFFFFFFFu);
            CQuadVertex swapped = b[k];
            swapped.diffuse = a[k].diffuse;
            swapped.specular = a[k].specular;
            EXPECT_EQ(std::memcmp(&swapped, &a[k], sizeof swapped), 0) << k;
        }
    }
}

TEST(D3DClipEmit, TheSoftwareSinkGetsTheSamePointsFromTheSameWalk)
{
    Direct face;
    PlaceAt(face, kNear, kIn, kFar);
    face.renderer.ClipEmitD3DTex1(face.camera);
    const std::vector<CQuadVertex> polygon = PolygonOf(face.Drawn());
    // Only the output changes; the face, the camera and the projected corners stay as they are.
    // Both polygons then come from the same input, and the values are compared exactly.
    face.renderer.m_output = C3DSoftOutput { &face.raster, &face.state };
    face.renderer.ClipSoftTex1(face.camera);
    ASSERT_EQ(face.raster.polygons.size(), 1u);
    const std::vector<CRasterVertex>& records = face.raster.polygons[0].records;
    ASSERT_EQ(records.size(), polygon.size());
    ASSERT_EQ(polygon.size(), 5u);
    for (size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(records[k].x, polygon[k].x) << k;
        EXPECT_EQ(records[k].y, polygon[k].y) << k;
        // The software record keeps 1 / z in its z, which the Direct3D vertex has in rhw. The
        // Direct3D z is the depth between the planes and has no counterpart in this comparison.
        EXPECT_EQ(records[k].z, polygon[k].rhw) << k;
        EXPECT_EQ(records[k].u, polygon[k].u0) << k;
        EXPECT_EQ(records[k].v, polygon[k].v0) << k;
    }
}

TEST(D3DClipEmit, AFullBatchDrawsEarlyAndNothingIsWrittenPastItsEnd)
{
    // The largest polygon (five vertices, nine in the batch) from every free
    // room up to it: the finished vertices are drawn early and the polygon
    // moves to the front, whole.
    // (one recording device at a time: the process has one device)
    const std::vector<CQuadVertex> whole = [] {
        // The reference face lives only inside this function, so its device is gone before the
        // loop creates the next one. Its polygon is read from the batch without a draw and copied
        // out.
        Direct reference;
        PlaceAt(reference, kIn, kNear, kFar);
        reference.renderer.ClipEmitD3DDiffuseSpecularTex2(reference.camera);
        return reference.Batched();
    }();
    ASSERT_EQ(whole.size(), 9u);
    for (uint32_t free = 1; free <= 11; ++free) {
        SCOPED_TRACE(free);
        Direct face;
        PlaceAt(face, kIn, kNear, kFar);
        const uint32_t used = QUAD_BATCH_CAPACITY - free;
        // Both pointers are moved by hand to pretend that the batch already holds that many
        // finished vertices. Moving only the write pointer would make them part of the open
        // polygon.
        face.batch.m_write = face.batch.m_quadStart = face.batch.First() + used;
        face.renderer.ClipEmitD3DDiffuseSpecularTex2(face.camera);
        const std::vector<const D3DCALLRECORD*> early = face.device.Named("DrawPrimitive");
        // The batch keeps a free record at its write position: nine vertices
        // and that one fit without an early draw.
        if (free >= 10) {
            EXPECT_TRUE(early.empty());
            EXPECT_EQ(face.batch.Count(), used + 9);
            continue;
        }
        ASSERT_EQ(early.size(), 1u);
        // The early draw covers exactly the vertices that were there before this polygon. A larger
        // count would mean that a piece of the unfinished polygon was drawn too, and then again
        // after its move to the front.
        EXPECT_EQ(early[0]->args[2], DWORD(used));
        // Comparing with the reference shows that the move keeps the vertices written before the
        // early draw, and that those written after it follow without a gap.
        const std::vector<CQuadVertex> kept = face.Batched();
        ASSERT_EQ(kept.size(), whole.size());
        EXPECT_EQ(std::memcmp(kept.data(), whole.data(), sizeof(CQuadVertex) * whole.size()), 0);
    }
}

TEST(D3DClipEmit, ARendererWithoutBatchWritesNothingAndSaysSo)
{
    // This face has no device at all, so reaching the end of the test already shows that the
    // member returns without drawing. The message is matched as text: changing its wording in the
    // renderer means changing it here.
    CLogCatcher log;
    softface::Face face;
    face.renderer.m_output = C3DHardOutput {};
    PlaceAt(face, kIn, kNear, kFar);
    face.renderer.ClipEmitD3DDiffuse(face.camera);
    EXPECT_NE(log.Text().find("Erreur ( C3DRenderer \\ ClipEmitD3D ) : pas de lot de sommets"), std::string::npos)
        << log.Text();
}

// ---- Into the queue ---------------------------------------------------------------------------

// The worked face: corner 0 nearer than near, focal 320, near 1, far 100.
void PlaceWorkedFace(softface::Face& face)
{
    // Each corner gets a colour entry of its own, so that no two corners share a word and every
    // cut has a distinct expected colour.
    face.colours[0] = 0;
    face.colours[1] = 1;
    face.colours[2] = 2;
    face.diffuse[0] = 0x80FF0000;
    face.diffuse[1] = 0x4000FF00;
    face.diffuse[2] = 0xFF0000FF;
    face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 3), C3DVector(0, 2, 5) });
}

TEST(D3DClipQueue, TheWorkedFaceQueuesItsFourVertices)
{
    softface::Face face;
    C3DMaterial material;
    PlaceWorkedFace(face);
    // The parameter is set on the renderer before the call, because the clipper takes it from
    // there when it writes the record; the material and 0x1234 come in as arguments.
    face.renderer.m_objectParam = 9;
    face.renderer.ClipQueueD3DGeneric(face.camera, &material, 0x1234);
    ASSERT_EQ(face.renderer.m_polygons.size(), 1u);
    const C3DDeferredPolygon& record = face.renderer.m_polygons[0];
    EXPECT_EQ(record.clipCodes, 16u);
    EXPECT_EQ(record.format, 0u);
    EXPECT_EQ(record.vertexCount, 4u);
    // The record's depth is the mean of the polygon's rhw values, cuts included: (1 + 1 + 0.333333
    // + 0.2) / 4 = 0.633333. A nearer polygon thus has the larger value.
    EXPECT_NEAR(record.depth, 0.6333333f, 1e-6);
    EXPECT_EQ(record.material, &material);
    EXPECT_EQ(record.second, 0x1234u);
    EXPECT_EQ(record.firstVertex, 0u);
    EXPECT_EQ(record.objectParam, 9u);
    const std::vector<C3DClipVertex>& v = face.renderer.m_vertices;
    ASSERT_EQ(v.size(), 4u);
    // The first row is the cut of edge 2-0: t = (5 - 1) / (5 - 0.5) = 0.888889, y = 2 * 0.111111 =
    // 0.222222, and on the screen 0.222222 * 320 + 240 = 311.1111. The second is the cut of edge
    // 0-1 with t = 0.5 / 2.5 = 0.2, which puts x at 0.4 * 320 + 320 = 448.
    const float expected[4][4] = {
        { 320.0f, 311.1111f, 0.0f, 1.0f },
        { 448.0f, 240.0f, 0.0f, 1.0f },
        { 533.3333f, 240.0f, 0.6734006f, 0.3333333f },
        { 320.0f, 368.0f, 0.8080808f, 0.2f },
    };
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(v[k].x, expected[k][0], 1e-3);
        EXPECT_NEAR(v[k].y, expected[k][1], 1e-3);
        EXPECT_NEAR(v[k].z, expected[k][2], 1e-6);
        EXPECT_NEAR(v[k].rhw, expected[k][3], 1e-6);
        EXPECT_EQ(v[k].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v[k].specular, 0u);
        EXPECT_EQ(v[k].u0, 0.0f);
        EXPECT_EQ(v[k].v1, 0.0f);
    }
    EXPECT_EQ(v[2].rhw, face.renderer.m_screen[1].w);
    EXPECT_EQ(v[3].z, face.renderer.m_screen[2].z);
}

TEST(D3DClipQueue, TheWorkedFaceCutsItsColoursAndPairs)
{
    softface::Face face;
    C3DMaterial material;
    PlaceWorkedFace(face);
    // Both calls append to the same two arrays: vertices 0 to 3 belong to the diffuse polygon and
    // 4 to 7 to the textured one, whose record therefore starts at 4.
    face.renderer.ClipQueueD3DDiffuse(face.camera, &material, 0);
    face.renderer.ClipQueueD3DTex1(face.camera, &material, 0);
    const std::vector<C3DClipVertex>& v = face.renderer.m_vertices;
    ASSERT_EQ(v.size(), 8u);
    // With t = 0.888889 from corner 2 to corner 0, alpha falls from 255 to 142.1, red rises to
    // 226.7 and blue falls to 28.3; the fractions are dropped.
    EXPECT_EQ(v[0].diffuse, 0x8EE2001Cu); // (142, 226, 0, 28)
    EXPECT_EQ(v[1].diffuse, 0x73CC3200u); // (115, 204, 50, 0): green 50, not 51
    EXPECT_EQ(v[2].diffuse, 0x4000FF00u);
    EXPECT_EQ(v[3].diffuse, 0xFF0000FFu);
    EXPECT_EQ(v[4].u0, 0.0f);
    EXPECT_NEAR(v[4].v0, 0.1111111f, 1e-6);
    EXPECT_NEAR(v[5].u0, 0.2f, 1e-6);
    EXPECT_EQ(v[5].v0, 0.0f);
    EXPECT_EQ(v[4].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(face.renderer.m_polygons[1].firstVertex, 4u);
}

TEST(D3DClipQueue, AFarCutAndAFaceCrossingBothPlanes)
{
    C3DMaterial material;
    {
        softface::Face face; // corner 1 beyond far: cut at far
        face.Place({ C3DVector(0, 0, 5), C3DVector(2, 0, 200), C3DVector(0, 2, 50) });
        ASSERT_EQ(face.code, CLIP_FAR);
        face.renderer.ClipQueueD3DGeneric(face.camera, &material, 0);
        const std::vector<C3DClipVertex>& v = face.renderer.m_vertices;
        ASSERT_EQ(v.size(), 4u); // V0, I01, I12, V2
        EXPECT_EQ(v[0].x, face.renderer.m_screen[0].x);
        // Edge 0-1 meets the far plane at t = (100 - 5) / (200 - 5) = 0.487179, so x = 0.974359 *
        // 320 / 100 + 320 = 323.1179. Edge 1-2 starts beyond the plane: t = (200 - 100) / (200 -
        // 50) = 0.666667.
        EXPECT_NEAR(v[1].x, 323.1179f, 1e-3);
        EXPECT_NEAR(v[1].y, 240.0f, 1e-3);
        EXPECT_NEAR(v[1].z, 1.0f, 1e-6);
        EXPECT_EQ(v[1].rhw, 0.01f);
        EXPECT_NEAR(v[2].x, 322.1333f, 1e-3);
        EXPECT_NEAR(v[2].y, 244.2667f, 1e-3);
        EXPECT_EQ(v[3].rhw, face.renderer.m_screen[2].w);
        EXPECT_NEAR(face.renderer.m_polygons[0].depth, 0.06f, 1e-7);
    }
    {
        softface::Face face; // flag 48: near only, the corner beyond far kept as stored
        face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 200), C3DVector(0, 2, 50) });
        // Corner 1 is kept although it lies beyond the far plane, and a kept corner is copied from
        // m_screen. The test stores its projection there itself, so the copied values are known.
        face.renderer.m_screen[1] = face.camera.ProjectVertex(C3DVector(2, 0, 200));
        ASSERT_EQ(face.code, CLIP_NEAR | CLIP_FAR);
        face.renderer.ClipQueueD3DGeneric(face.camera, &material, 0);
        const std::vector<C3DClipVertex>& v = face.renderer.m_vertices;
        ASSERT_EQ(v.size(), 4u); // I20, I01, V1, V2
        EXPECT_EQ(face.renderer.m_polygons[0].clipCodes, 48u);
        EXPECT_EQ(v[0].rhw, 1.0f);
        EXPECT_EQ(v[1].rhw, 1.0f);
        // Past the far plane the depth exceeds 1: 1.010101 - 1.010101 / 200 = 1.005051. The queue
        // cuts against one plane only, and with both bits set that is the near one, unlike the
        // direct path, which cuts against both.
        EXPECT_NEAR(v[2].z, 1.0050504f, 1e-6);
        EXPECT_NEAR(face.renderer.m_polygons[0].depth, 0.50625f, 1e-6);
    }
}

TEST(D3DClipQueue, SideBitsAndTheUsedBitAreCopiedAndChangeNothing)
{
    C3DMaterial material;
    std::vector<C3DClipVertex> plain;
    // The round without extra bits must come first, as it supplies the vertices the second round
    // is compared with. 0x8F leaves the near and far bits, 16 and 32, alone, so the choice of
    // plane stays the same.
    for (uint8_t extra : { 0x00, 0x8F }) {
        softface::Face face;
        PlaceWorkedFace(face);
        face.code = uint8_t(face.code | extra);
        face.renderer.ClipQueueD3DDiffuseSpecularTex2(face.camera, &material, 0);
        ASSERT_EQ(face.renderer.m_polygons.size(), 1u);
        EXPECT_EQ(face.renderer.m_polygons[0].clipCodes, uint32_t(16 | extra));
        const std::vector<C3DClipVertex>& v = face.renderer.m_vertices;
        if (extra == 0)
            plain = v;
        ASSERT_EQ(v.size(), plain.size());
        EXPECT_EQ(std::memcmp(v.data(), plain.data(), v.size() * sizeof(C3DClipVertex)), 0);
    }
}

TEST(D3DClipQueue, AppendsAtTheEndsAfterAWholeTriangle)
{
    softface::Face face;
    C3DMaterial material;
    face.Place({ C3DVector(0, 0, 5), C3DVector(2, 0, 6), C3DVector(0, 2, 7) });
    // The whole triangle adds three vertices and each clipped face four, so the records start at
    // 0, 3 and 7 and the array ends at 11.
    QueueWholeFace<POLY_DIFFUSE>(face.renderer, face.renderer.m_face, &material, 0, 0, face.renderer.m_vertices,
        face.renderer.m_polygons);
    PlaceWorkedFace(face);
    face.renderer.ClipQueueD3DDiffuse(face.camera, &material, 0);
    face.renderer.ClipQueueD3DDiffuse(face.camera, &material, 0);
    ASSERT_EQ(face.renderer.m_polygons.size(), 3u);
    EXPECT_EQ(face.renderer.m_polygons[1].firstVertex, 3u);
    EXPECT_EQ(face.renderer.m_polygons[2].firstVertex, 7u);
    EXPECT_EQ(face.renderer.m_vertices.size(), 11u);
}

TEST(D3DClipQueue, TwinsDifferOnlyInTheWordAndTheMask)
{
    const std::pair<QueueMember, QueueMember> twins[] = {
        { &C3DRenderer::ClipQueueD3DDiffuse, &C3DRenderer::ClipQueueD3DSpecular },
        { &C3DRenderer::ClipQueueD3DDiffuseTex1, &C3DRenderer::ClipQueueD3DSpecularTex1 },
        { &C3DRenderer::ClipQueueD3DDiffuseTex2, &C3DRenderer::ClipQueueD3DSpecularTex2 },
    };
    C3DMaterial material;
    for (const auto& [diffuse, specular] : twins) {
        const auto run = [&](QueueMember member) {
            softface::Face face;
            std::memcpy(face.specular, face.diffuse, sizeof face.diffuse);
            face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 3), C3DVector(0, 2, 5) });
            (face.renderer.*member)(face.camera, &material, 0);
            // The pair holds a copy of the vertices, which is needed because the renderer is
            // destroyed when the function returns. If nothing was queued, at() throws instead of
            // reading past the end.
            return std::pair { face.renderer.m_polygons.at(0).format, face.renderer.m_vertices };
        };
        const auto [maskA, a] = run(diffuse);
        const auto [maskB, b] = run(specular);
        // The mask has diffuse as 1, specular as 2, the first pair as 4 and the second as 8. With
        // both pairs that makes 1 + 4 + 8 = 13 against 2 + 4 + 8 = 14.
        EXPECT_EQ(maskB, maskA + 1); // 1 / 2, 5 / 6, 13 / 14
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].diffuse, b[k].specular) << k;
            C3DClipVertex swapped = b[k];
            swapped.diffuse = a[k].diffuse;
            swapped.specular = a[k].specular;
            EXPECT_EQ(std::memcmp(&swapped, &a[k], sizeof swapped), 0) << k;
        }
    }
}

TEST(D3DClipQueue, AFaceWithNoCornerInsideQueuesNoRecord)
{
    softface::Face face;
    C3DMaterial material;
    // All three corners lie before the near plane, so no edge crosses it. The vertex array is
    // checked as well as the records, since vertices without a record would shift nothing but
    // would never be drawn.
    face.Place({ C3DVector(0, 0, 0.5f), C3DVector(2, 0, 0.25f), C3DVector(0, 2, 0.75f) });
    face.renderer.ClipQueueD3DDiffuseSpecularTex2(face.camera, &material, 0);
    EXPECT_TRUE(face.renderer.m_polygons.empty());
    EXPECT_TRUE(face.renderer.m_vertices.empty());
}

TEST(D3DClipQueue, TheQueuedPolygonIsDrawnAtTheFrameEndAndNotBefore)
{
    Direct face;
    CD3DRenderState state;
    // This replaces the output set by Direct, because drawing the queue at the frame end is given
    // a render state as well as the batch.
    face.renderer.m_output = C3DHardOutput { &face.batch, &state };
    C3DMaterial material;
    PlaceWorkedFace(face);
    face.renderer.ClipQueueD3DTex1(face.camera, &material, 0);
    // Queueing leaves the batch alone: neither vertices nor state flags reach it until the sorted
    // polygons are drawn.
    EXPECT_EQ(face.batch.Count(), 0u);
    EXPECT_EQ(face.batch.m_stateFlags, 0u);
    EXPECT_TRUE(face.device.Named("DrawPrimitive").empty());
    face.renderer.DrawSortedSpritePolygons();
    const std::vector<CQuadVertex> polygon = PolygonOf(face.Drawn());
    // The queue still holds its vertices after the draw, so they can be compared with what the
    // device received.
    const std::vector<C3DClipVertex>& queued = face.renderer.m_vertices;
    ASSERT_EQ(polygon.size(), queued.size());
    for (size_t k = 0; k < polygon.size(); ++k) {
        EXPECT_EQ(polygon[k].x, queued[k].x);
        EXPECT_EQ(polygon[k].rhw, queued[k].rhw);
        EXPECT_EQ(polygon[k].u0, queued[k].u0);
        EXPECT_EQ(polygon[k].v0, queued[k].v0);
    }
}

// ---- A picture --------------------------------------------------------------------------------

using D3DClipPixels = d3dpixels::Picture;

TEST_F(D3DClipPixels, ATexturedTriangleThroughTheNearPlaneShowsItsCutPolygon)
{
    // Focal 16, centre (16, 16): corner 0 behind the eye, corners 1 and 2 at z 4.
    // The polygon: the near cuts (32, 8) and (0, 8), then (8, 24) and (24, 24).
    // The texture is red where v < 0.75, green below; v runs from 0.5 on the
    // near plane to 1 at the far edge, 0.75 at screen y 20.8 in perspective.
    m_textures.reserve(1);
    C3DMaterial material;
    material.texture = Texture(PFID_X8R8G8B8, [](int, int y) { return y < 12 ? 0x00FF0000u : 0x0000FF00u; });
    // ClipEmitD3DTex1 takes no material, so the texture has to be set up before the face is
    // emitted. Any answer other than drawing now would make the direct path the wrong one for this
    // material, and the test stops.
    ASSERT_EQ(m_state.ApplyMaterial(&m_batch, &material, 0, 0), D3D_DRAW_NOW);
    softface::Face face;
    face.renderer.m_output = C3DHardOutput { &m_batch, &m_state };
    face.camera.SetFocal(C3DVector2(16, 16));
    face.camera.SetCenter(16, 16);
    face.uv0[0] = C3DVector2(0.5f, 0.0f);
    face.uv0[1] = C3DVector2(0.0f, 1.0f);
    face.uv0[2] = C3DVector2(1.0f, 1.0f);
    // Both near cuts have t = 0.5: corner 2 to corner 0 gives (1, -0.5, 1), on the screen (1 * 16
    // + 16, -0.5 * 16 + 16) = (32, 8), and the other edge mirrors it at (0, 8). The kept corners
    // land at 2 / 4 * 16 = 8 either side of the centre.
    face.Place({ C3DVector(0, -3, -2), C3DVector(-2, 2, 4), C3DVector(2, 2, 4) });
    ASSERT_EQ(face.code, CLIP_NEAR);
    face.renderer.ClipEmitD3DTex1(face.camera);
    // The polygon is still waiting in the batch at this point; without the flush the probes would
    // read a picture that lacks it.
    m_batch.FlushQuads();
    struct Probe {
        int x, y;
        DWORD colour;
    };
    // The probes at y 17 and y 23 lie on either side of the colour change at 20.8. Without
    // perspective the change would come halfway down the polygon, at y 16, and the probe at 17
    // would be green, so it is the one that shows whether rhw is used.
    const Probe probes[] = {
        { 16, 4, d3dpixels::kBackground }, // before the near plane
        { 2, 22, d3dpixels::kBackground }, // beside the polygon's left edge
        { 29, 22, d3dpixels::kBackground },
        { 16, 28, d3dpixels::kBackground }, // below its far edge
        { 16, 10, 0x00FF0000 },
        { 4, 10, 0x00FF0000 },
        { 16, 17, 0x00FF0000 }, // v 0.63: red in perspective (0.8 if drawn flat)
        { 16, 23, 0x0000FF00 },
        { 12, 22, 0x0000FF00 },
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(d3dpixels::Near(Pixel(p.x, p.y), p.colour)) << p.x << ", " << p.y;
}

} // namespace
