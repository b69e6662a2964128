// The Direct3D draw variants on the recording device: the draw-mode table and
// its dispatch, the drawing frame on the direct path (whole faces into the
// quad batch, flushes, overrides, the batch's room) and the deferred path
// (whole and cut faces into the queue), the per-face secondary values, and
// the cursors.
#include "draw_members.h"
#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "kit/drawn_vertices.h"
#include "kit/hand_mesh.h"
#include "kit/reader_checks.h"
#include "kit/recording_device.h"
#include "math3d/Material.h"
#include "render/RenderState.h"
#include "render/Renderer.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using drawmembers::kMembers;
using drawmembers::Member;

// The float nearest 1/3, which the depth key of a whole face is scaled by.
float OneThird()
{
    return std::bit_cast<float>(0x3EAAAAABu);
}

// A material whose faces are deferred while the device's defer bit is set:
// of variable transparency, neither additive nor subtractive.
C3DMaterial Deferred()
{
    C3DMaterial m;
    m.flags = MATERIAL_VARIABLE_TRANSPARENCY;
    m.color2 = C3DVector4(1, 1, 1, 0.5f);
    return m;
}

// The hand-filled mesh of the kit on a Direct3D renderer over a quad batch,
// the batch drawing on the recording device; the defer bit set.
struct Scene : kit::HandMesh {
    Scene()
    {
        state.caps = D3D_CAPS_DEVICE;
        state.depthEnable = D3DZB_TRUE;
        renderer.m_output = C3DHardOutput { &batch, &state };
        device.ClearCalls();
    }

    // Every vertex the device was given, in order.
    std::vector<CQuadVertex> Drawn() const
    {
        std::vector<CQuadVertex> all;
        for (const D3DCALLRECORD* draw : device.Named("DrawPrimitive")) {
            EXPECT_EQ(draw->args[0], DWORD(D3DPT_TRIANGLELIST));
            const std::vector<CQuadVertex> v = kit::DrawnVertices(*draw);
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    }
    // The number of vertices of each draw.
    std::vector<size_t> Draws() const
    {
        std::vector<size_t> sizes;
        for (const D3DCALLRECORD* draw : device.Named("DrawPrimitive"))
            sizes.push_back(kit::DrawnVertices(*draw).size());
        return sizes;
    }

    kit::RecordingDevice device;
    CQuadBatch batch;
    CD3DRenderState state;
};

// The words of a whole face's corner k as the member carries them: the
// corner's colour words and pairs, the others a fresh clip vertex's.
CQuadVertex Expected(const Scene& s, uint32_t f, int k, uint32_t mask)
{
    const C3DVector4& p = s.renderer.m_screen[s.mesh.corners[f * 3 + k]];
    CQuadVertex v { p.x, p.y, p.z, p.w, 0xFFFFFFFF, 0, 0, 0, 0, 0 };
    if (mask & POLY_DIFFUSE)
        v.diffuse = s.Diffuse(f, k);
    if (mask & POLY_SPECULAR)
        v.specular = s.Specular(f, k);
    if (mask & POLY_UV0) {
        v.u0 = s.uv0[f * 3 + k].u;
        v.v0 = s.uv0[f * 3 + k].v;
    }
    if (mask & POLY_UV1) {
        v.u1 = s.uv1[f * 3 + k].u;
        v.v1 = s.uv1[f * 3 + k].v;
    }
    return v;
}

void ExpectVertex(const CQuadVertex& got, const CQuadVertex& expected)
{
    EXPECT_EQ(got.x, expected.x);
    EXPECT_EQ(got.y, expected.y);
    EXPECT_EQ(got.z, expected.z);
    EXPECT_EQ(got.rhw, expected.rhw);
    EXPECT_EQ(got.diffuse, expected.diffuse);
    EXPECT_EQ(got.specular, expected.specular);
    EXPECT_EQ(got.u0, expected.u0);
    EXPECT_EQ(got.v0, expected.v0);
    EXPECT_EQ(got.u1, expected.u1);
    EXPECT_EQ(got.v1, expected.v1);
}

TEST(D3DDrawModes, TheDispatchDrawsByTheVariantOfTheMaskedFlagWord)
{
    // A deferred face tells the variant that queued it by its mask.
    const std::pair<uint32_t, uint32_t> cases[] = { { 0x0, 0 }, { 0x2, 0 }, { 0x20002, 0 }, { 0x201, 0 },
        { 0x4, 0 }, { 0x700000 | 0x20001, 5 }, { 0x1000000 | 0x60003, 15 }, { 0x40000, 2 }, { 0x3, 12 } };
    for (const auto& [flags, mask] : cases) {
        SCOPED_TRACE(flags);
        Scene s;
        C3DMaterial deferred = Deferred();
        s.Face(0, 1, 2);
        s.Group(1, &deferred);
        s.Prepare();
        s.renderer.m_objectParam = 9;
        s.renderer.DrawDirect3D(s.camera, s.mesh, flags);
        s.Finish();
        ASSERT_EQ(s.renderer.m_polygons.size(), 1u);
        EXPECT_EQ(s.renderer.m_polygons[0].format, mask);
        EXPECT_EQ(s.renderer.m_polygons[0].objectParam, 9u);
        // The object parameter returns to 0 after the draw.
        EXPECT_EQ(s.renderer.m_objectParam, 0u);
    }
}

TEST(D3DDrawFrame, AMeshWithoutGroupsMakesNoDeviceCall)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        Scene s;
        s.Face(0, 1, 2);
        s.Draw(m.d3d);
        EXPECT_TRUE(s.device.Calls().empty());
        EXPECT_FALSE(s.batch.HasVertices());
        EXPECT_TRUE(s.renderer.m_polygons.empty());
    }
}

TEST(D3DDrawFrame, ADirectGroupIsOneDrawOfThreeVerticesAFaceAndAnEmptyOneAFlushOfNothing)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        Scene s;
        C3DMaterial plain;
        s.Face(0, 1, 2);
        s.Face(3, 4, 5, 0x05); // side bits only: drawn whole
        s.Face(2, 5, 3);
        s.Group(3, &plain);
        s.Group(0, &plain);
        s.batch.m_stateFlags = 0x80;
        s.Draw(m.d3d);
        EXPECT_EQ(s.Draws(), std::vector<size_t> { 9 });
        const std::vector<CQuadVertex> drawn = s.Drawn();
        for (uint32_t f = 0; f < 3; ++f)
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(f * 3 + k);
                ExpectVertex(drawn[f * 3 + k], Expected(s, f, k, m.format));
            }
        // The empty group's flush drew nothing and cleared the face flags.
        EXPECT_EQ(s.batch.m_stateFlags, 0u);
        EXPECT_FALSE(s.batch.HasVertices());
        EXPECT_TRUE(s.renderer.m_polygons.empty());
    }
}

TEST(D3DDrawFrame, AHiddenFaceGivesNothingAndTheNextTakesItsOwnWords)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        Scene s;
        s.Face(0, 1, 2);
        s.Face(3, 4, 5, 0x40 | 0x10); // not drawn, whatever else its code says
        s.Face(2, 5, 3);
        s.Group(3, nullptr);
        s.Draw(m.d3d);
        const std::vector<CQuadVertex> drawn = s.Drawn();
        ASSERT_EQ(drawn.size(), 6u);
        for (int k = 0; k < 3; ++k) {
            CQuadVertex expected = Expected(s, 2, k, m.format);
            // A group without material: the missing-material colour overrides.
            expected.diffuse = 0x00102030;
            ExpectVertex(drawn[3 + k], expected);
        }
        EXPECT_EQ(s.renderer.m_drawCounters[0], 3u);
        EXPECT_EQ(s.renderer.m_drawCounters[1], 2u);
    }
}

TEST(D3DDrawFrame, ANullMaterialIsDrawnNowInTheMissingMaterialColourWhileTheDeferBitIsSet)
{
    Scene s;
    C3DMaterial deferred = Deferred();
    s.Face(0, 1, 2);
    s.Face(3, 4, 5);
    s.Face(2, 5, 3);
    s.Group(1, nullptr);
    s.Group(1, &deferred);
    s.Group(1, nullptr);
    s.Draw(&C3DRenderer::DrawD3DDiffuseTex1);
    // Each group without material a flat colour of its own, 0x102030 apart.
    const std::vector<CQuadVertex> drawn = s.Drawn();
    ASSERT_EQ(drawn.size(), 6u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(drawn[k].diffuse, 0x00102030u);
        EXPECT_EQ(drawn[3 + k].diffuse, 0x00204060u);
    }
    EXPECT_EQ(s.Draws(), (std::vector<size_t> { 3, 3 }));
    ASSERT_EQ(s.renderer.m_polygons.size(), 1u);
    EXPECT_EQ(s.renderer.m_polygons[0].material, &deferred);
}

TEST(D3DDrawFrame, OverridesActOnTheDiffuseWordAlone)
{
    struct Case {
        const char* what;
        bool nullMaterial; // the missing-material colour switches the colour override on
        uint32_t mode;
    };
    const Case cases[] = {
        { "alpha override, Diffuse", false, 0x20000 },
        { "alpha override, DiffuseTex2", false, 0x20003 },
        { "alpha override, SpecularTex2", false, 0x40003 },
        { "colour override, Tex2", true, 0x3 },
        { "colour override, DiffuseSpecular", true, 0x60000 },
        { "colour override, Specular", true, 0x40000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        C3DMaterial plain; // untextured: the alpha switch stays as it is
        s.Face(0, 1, 2);
        s.Group(1, c.nullMaterial ? nullptr : &plain);
        s.batch.m_useAlpha = 1;
        s.batch.m_overrideAlpha = 0x5A000000;
        const uint32_t mask = C3DRenderer::DrawModeRow(c.mode).format;
        s.Draw(C3DRenderer::DrawModeRow(c.mode).d3d);
        const std::vector<CQuadVertex> drawn = s.Drawn();
        ASSERT_EQ(drawn.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            CQuadVertex expected = Expected(s, 0, k, mask);
            expected.diffuse = c.nullMaterial ? 0x00102030u : (expected.diffuse & 0x00FFFFFF) | 0x5A000000u;
            ExpectVertex(drawn[k], expected);
        }
    }
}

TEST(D3DDrawFrame, ASharedPositionTakesEachCornersOwnColours)
{
    for (const uint32_t mode : { 0x20000u, 0x40001u, 0x60003u }) {
        SCOPED_TRACE(mode);
        Scene s;
        s.Face(0, 1, 2);
        s.Face(2, 1, 5); // vertices 1 and 2 shared, with other colour indices
        C3DMaterial plain;
        s.Group(2, &plain);
        const uint32_t mask = C3DRenderer::DrawModeRow(mode).format;
        s.Draw(C3DRenderer::DrawModeRow(mode).d3d);
        const std::vector<CQuadVertex> drawn = s.Drawn();
        ASSERT_EQ(drawn.size(), 6u);
        ASSERT_NE(s.mesh.cornerRenderVertices[1], s.mesh.cornerRenderVertices[4]);
        // Vertex 1 as corner 1 of both faces, vertex 2 as corner 2 and corner 0.
        EXPECT_NE(std::memcmp(&drawn[1], &drawn[4], sizeof(CQuadVertex)), 0);
        ExpectVertex(drawn[1], Expected(s, 0, 1, mask));
        ExpectVertex(drawn[4], Expected(s, 1, 1, mask));
        ExpectVertex(drawn[3], Expected(s, 1, 0, mask));
        EXPECT_EQ(drawn[1].x, drawn[4].x);
    }
}

TEST(D3DDrawFrame, TheMembersCarryBothPairsAsTheyStandAndSetNothingOnStageOne)
{
    C3DMaterial textured;
    CTexture texture;
    textured.texture = &texture;
    for (const uint32_t mode : { 0x3u, 0x20003u, 0x40003u, 0x60003u }) {
        SCOPED_TRACE(mode);
        Scene s;
        s.Face(0, 1, 2);
        s.Group(1, &textured);
        s.Prepare();
        s.uv0[1] = C3DVector2(0.25f, 0.5f);
        s.uv1[1] = C3DVector2(3.0f, -1.0f);
        s.renderer.m_stageCoords[0] = s.uv0.data();
        s.renderer.m_stageCoords[1] = s.uv1.data();
        (s.renderer.*C3DRenderer::DrawModeRow(mode).d3d)(s.camera, s.mesh);
        s.Finish();
        const std::vector<CQuadVertex> drawn = s.Drawn();
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(drawn[1].u0, 0.25f);
        EXPECT_EQ(drawn[1].v0, 0.5f);
        EXPECT_EQ(drawn[1].u1, 3.0f);
        EXPECT_EQ(drawn[1].v1, -1.0f);
        // The group's set-up and its draw, nothing of stage 1.
        EXPECT_EQ(s.device.Named("DrawPrimitive").size(), 1u);
        for (const D3DCALLRECORD& c : s.device.Calls()) {
            if (c.name == "SetTextureStageState" || c.name == "SetTexture") {
                EXPECT_EQ(c.args[0], 0u) << c.name;
            }
        }
    }
}

TEST(D3DDrawFrame, AFaceAcrossAPlaneOnTheDirectPathGoesThroughTheRowsClipper)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        // One scene at a time: the recording device is the process's.
        std::vector<CQuadVertex> a, b;
        {
            Scene s;
            s.Face(6, 1, 2); // corner 0 nearer than near
            s.Face(0, 7, 1); // corner 1 beyond far
            s.Group(2, nullptr);
            s.Draw(m.d3d);
            a = s.Drawn();
        }
        {
            // The same faces through the row's clipper, one at a time.
            Scene r;
            r.Face(6, 1, 2);
            r.Face(0, 7, 1);
            r.Prepare();
            r.state.SetD3DMaterial(&r.batch, nullptr, 0, 0);
            for (uint32_t f = 0; f < 2; ++f) {
                r.renderer.m_face = C3DFaceCursor { &r.mesh.corners[f * 3],
                    &r.mesh.cornerRenderVertices[f * 3], &r.codes[f] };
                r.renderer.m_stageCoords[0] = &r.uv0[f * 3];
                r.renderer.m_stageCoords[1] = &r.uv1[f * 3];
                (r.renderer.*m.d3dClip)(r.camera);
            }
            r.batch.FlushQuads();
            r.Finish();
            b = r.Drawn();
        }
        // Two quadrilaterals: two triangles each.
        ASSERT_EQ(a.size(), 12u);
        ASSERT_EQ(b.size(), a.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(CQuadVertex)), 0);
        EXPECT_EQ(a[0].rhw, 1.0f); // the first vertex is the near cut
    }
}

TEST(D3DDrawQueue, AWholeDeferredFaceHasTheMeanRhwTheMaskAndFreshWords)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        Scene s;
        C3DMaterial deferred = Deferred();
        s.Vertices({ C3DVector(-1, -1, 2), C3DVector(1, -1, 4), C3DVector(0, 1, 4) });
        s.Face(0, 1, 2);
        s.Group(1, &deferred);
        s.renderer.m_objectParam = 5;
        s.renderer.m_drawMaterial = &deferred;
        s.Draw(m.d3d);
        EXPECT_TRUE(s.device.Calls().empty());
        ASSERT_EQ(s.renderer.m_polygons.size(), 1u);
        const C3DDeferredPolygon& p = s.renderer.m_polygons[0];
        EXPECT_EQ(p.depth, 0.33333334f);
        EXPECT_EQ(p.depth, (0.5f + 0.25f + 0.25f) * OneThird());
        EXPECT_EQ(p.format, m.format);
        EXPECT_EQ(p.vertexCount, 3u);
        EXPECT_EQ(p.material, &deferred);
        EXPECT_EQ(p.second, reinterpret_cast<uintptr_t>(&deferred));
        EXPECT_EQ(p.objectParam, 5u);
        EXPECT_EQ(p.firstVertex, 0u);
        ASSERT_EQ(s.renderer.m_vertices.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            const C3DClipVertex& v = s.renderer.m_vertices[k];
            const CQuadVertex e = Expected(s, 0, k, m.format);
            EXPECT_EQ(v.x, e.x);
            EXPECT_EQ(v.rhw, e.rhw);
            EXPECT_EQ(v.diffuse, e.diffuse);
            EXPECT_EQ(v.specular, e.specular);
            EXPECT_EQ(v.u0, e.u0);
            EXPECT_EQ(v.v0, e.v0);
            EXPECT_EQ(v.u1, e.u1);
            EXPECT_EQ(v.v1, e.v1);
        }
    }
}

TEST(D3DDrawQueue, AFaceAcrossTheNearPlaneIsCutFromItsInsideCorners)
{
    // Corner 0 at z = -2 beyond the near plane (1), corner 2 at z = 2: the cut
    // on the edge 2-0 lies a quarter of the way from corner 2.
    Scene s;
    C3DMaterial deferred = Deferred();
    s.Vertices({ C3DVector(0, 0, -2), C3DVector(2, 0, 2), C3DVector(0, 2, 2) });
    s.Face(0, 1, 2);
    s.Group(1, &deferred);
    s.Prepare();
    s.uv0[0] = C3DVector2(1, 1);
    s.uv0[2] = C3DVector2(0, 0);
    s.uv1[0] = C3DVector2(6, 0);
    s.uv1[2] = C3DVector2(2, 4);
    s.renderer.DrawD3DTex2(s.camera, s.mesh);
    s.Finish();
    ASSERT_EQ(s.renderer.m_polygons.size(), 1u);
    EXPECT_EQ(s.renderer.m_polygons[0].format, 12u);
    EXPECT_EQ(s.renderer.m_polygons[0].vertexCount, 4u);
    const std::vector<C3DClipVertex>& v = s.renderer.m_vertices;
    ASSERT_EQ(v.size(), 4u);
    // Cut 2-0, cut 0-1, corner 1, corner 2.
    EXPECT_EQ(v[0].u0, 0.25f);
    EXPECT_EQ(v[0].v0, 0.25f);
    EXPECT_EQ(v[0].u1, 3.0f);
    EXPECT_EQ(v[0].v1, 3.0f);
    EXPECT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[1].rhw, 1.0f);
    EXPECT_EQ(v[2].x, s.renderer.m_screen[1].x);
    EXPECT_EQ(v[2].u0, s.uv0[1].u);
    EXPECT_EQ(v[2].u1, s.uv1[1].u);
    EXPECT_EQ(v[3].x, s.renderer.m_screen[2].x);
    EXPECT_EQ(v[3].u1, 2.0f);
    EXPECT_EQ(v[3].v1, 4.0f);
    // Every clip vertex of Tex2 keeps the fresh colour words.
    for (const C3DClipVertex& w : v) {
        EXPECT_EQ(w.diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(w.specular, 0u);
    }
}

TEST(D3DDrawQueue, ACutsColoursAreInterpolatedAndTruncated)
{
    // Corner 0 at z = -1, corner 2 at z = 3: the cut on 2-0 half way.
    Scene s;
    C3DMaterial deferred = Deferred();
    s.Vertices({ C3DVector(0, 0, -1), C3DVector(2, 0, 3), C3DVector(0, 2, 3) });
    s.Face(0, 1, 2);
    s.Group(1, &deferred);
    s.Prepare();
    // Red 0 inside, 255 outside; green 10 and 20; blue and alpha alike.
    s.diffuse[s.mesh.cornerRenderVertices[0]] = 0x80FF1440;
    s.diffuse[s.mesh.cornerRenderVertices[2]] = 0x80000A40;
    s.specular[s.mesh.cornerRenderVertices[0]] = 0x00FF1440;
    s.specular[s.mesh.cornerRenderVertices[2]] = 0xFF000A40;
    s.renderer.DrawD3DDiffuseSpecular(s.camera, s.mesh);
    s.Finish();
    ASSERT_EQ(s.renderer.m_polygons.size(), 1u);
    const C3DClipVertex& cut = s.renderer.m_vertices[0];
    EXPECT_EQ((cut.diffuse >> 16) & 0xFF, 127u);
    EXPECT_EQ((cut.diffuse >> 8) & 0xFF, 15u);
    EXPECT_EQ(cut.diffuse & 0xFF, 0x40u);
    EXPECT_EQ(cut.diffuse >> 24, 0x80u);
    EXPECT_EQ(cut.specular >> 24, 127u);
    EXPECT_EQ((cut.specular >> 16) & 0xFF, 127u);
    // The kept corner 2 carries its words as they stand.
    EXPECT_EQ(s.renderer.m_vertices.back().diffuse, 0x80000A40u);
}

TEST(D3DDrawQueue, TwoCornersNearLeaveATriangleAboutTheThird)
{
    Scene s;
    C3DMaterial deferred = Deferred();
    s.Vertices({ C3DVector(0, 0, -1), C3DVector(2, 0, 0.5f), C3DVector(0, 2, 3) });
    s.Face(0, 1, 2);
    s.Group(1, &deferred);
    s.Draw(&C3DRenderer::DrawD3DTex1);
    ASSERT_EQ(s.renderer.m_polygons.size(), 1u);
    EXPECT_EQ(s.renderer.m_polygons[0].vertexCount, 3u);
    const std::vector<C3DClipVertex>& v = s.renderer.m_vertices;
    ASSERT_EQ(v.size(), 3u);
    // Cut 2-0 half way from corner 2, cut 1-2 from corner 2 (t = 0.8), corner 2.
    EXPECT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[0].u0, s.uv0[2].u + (s.uv0[0].u - s.uv0[2].u) * 0.5f);
    EXPECT_EQ(v[1].rhw, 1.0f);
    const float t = (1.0f - 3.0f) / (0.5f - 3.0f);
    EXPECT_EQ(v[1].u0, s.uv0[2].u + (s.uv0[1].u - s.uv0[2].u) * t);
    EXPECT_EQ(v[2].x, s.renderer.m_screen[2].x);
    EXPECT_EQ(s.renderer.m_polygons[0].depth, (1.0f + 1.0f + s.renderer.m_screen[2].w) / 3.0f);
}

TEST(D3DDrawSecondary, PerFaceValuesApplyTheMaterialAgainWhereTheyChange)
{
    C3DMaterial a, b;
    CTexture texture;
    C3DMaterial textured;
    textured.texture = &texture; // an opaque textured group: one SetTexture an application
    C3DMaterial* list[5] = { &a, &a, &b, &b, &a };
    Scene s;
    for (int f = 0; f < 5; ++f)
        s.Face(0, 1, 2);
    s.Group(5, &textured);
    s.Group(0, &textured); // no entry of its own: nothing read past the list
    s.Prepare();
    // The list exactly as long as the faces.
    std::vector<C3DMaterial*> faces(list, list + 5);
    s.renderer.m_drawFaceMaterials = faces.data();
    s.renderer.DrawD3DTex1(s.camera, s.mesh);
    s.Finish();
    // Three applications and three flushes in the group (two before the
    // applications again, one at its end); the empty group's application.
    EXPECT_EQ(s.device.Named("SetTexture").size(), 4u);
    EXPECT_EQ(s.Draws(), (std::vector<size_t> { 6, 6, 3 }));
}

TEST(D3DDrawSecondary, DeferredFacesCarryTheirOwnValue)
{
    C3DMaterial a, b;
    C3DMaterial deferred = Deferred();
    Scene s;
    s.Face(0, 1, 2);
    s.Face(6, 1, 2); // across the near plane: through the queue clipper
    s.Face(3, 4, 5, 0x40);
    s.Face(2, 5, 3);
    s.Group(4, &deferred);
    s.Prepare();
    std::vector<C3DMaterial*> faces { &a, &b, &a, &b };
    s.renderer.m_drawFaceMaterials = faces.data();
    s.renderer.m_drawMaterial = &a; // the list wins
    s.renderer.DrawD3DDiffuse(s.camera, s.mesh);
    s.Finish();
    EXPECT_TRUE(s.device.Calls().empty());
    ASSERT_EQ(s.renderer.m_polygons.size(), 3u);
    EXPECT_EQ(s.renderer.m_polygons[0].second, reinterpret_cast<uintptr_t>(&a));
    EXPECT_EQ(s.renderer.m_polygons[1].second, reinterpret_cast<uintptr_t>(&b));
    EXPECT_EQ(s.renderer.m_polygons[1].vertexCount, 4u);
    EXPECT_EQ(s.renderer.m_polygons[2].second, reinterpret_cast<uintptr_t>(&b));
}

TEST(D3DDrawSecondary, TheOverrideIsTheValueOfEveryFaceWithoutAList)
{
    C3DMaterial a;
    C3DMaterial deferred = Deferred();
    Scene s;
    s.Face(0, 1, 2);
    s.Face(6, 1, 2);
    s.Group(2, &deferred);
    s.renderer.m_drawMaterial = &a;
    s.Draw(&C3DRenderer::DrawD3DGeneric);
    ASSERT_EQ(s.renderer.m_polygons.size(), 2u);
    for (const C3DDeferredPolygon& p : s.renderer.m_polygons)
        EXPECT_EQ(p.second, reinterpret_cast<uintptr_t>(&a));
}

TEST(D3DDrawCursors, EveryFaceMovesEveryCursorOnWhateverBecameOfIt)
{
    C3DMaterial deferred = Deferred(), plain;
    for (const bool perFace : { false, true }) {
        for (const Member& m : kMembers) {
            SCOPED_TRACE(std::string(m.name) + (perFace ? " per face" : ""));
            Scene s;
            s.Face(0, 1, 2);
            s.Face(3, 4, 5, 0x40);
            s.Face(6, 1, 2);
            s.Face(2, 5, 3, 0x0A);
            s.Face(0, 7, 1);
            s.Face(1, 3, 4);
            s.Face(6, 7, 2);
            s.Group(3, &plain);
            s.Group(0, nullptr);
            s.Group(4, &deferred);
            std::vector<C3DMaterial*> faces(7, nullptr);
            faces[5] = &plain;
            if (perFace)
                s.renderer.m_drawFaceMaterials = faces.data();
            s.Draw(m.d3d);
            s.ExpectCursorsAfterLastFace(m.format);
            // A whole face and a near cut drawn in the first group, nothing in
            // the empty one; two whole faces and two cut ones queued.
            EXPECT_EQ(s.Draws(), std::vector<size_t> { 3 + 6 });
            EXPECT_EQ(s.renderer.m_polygons.size(), 4u);
        }
    }
}

TEST(D3DDrawBatch, AGroupLargerThanTheBatchIsDrawnWholeInSeveralDraws)
{
    constexpr uint32_t kFaces = 30000;
    for (const uint32_t mode : { 0x0u, 0x60003u }) {
        SCOPED_TRACE(mode);
        Scene s;
        CTexture texture;
        C3DMaterial textured;
        textured.texture = &texture;
        s.renderer.Resize(64, kFaces, 64, 0);
        s.Vertices({ C3DVector(-1, -1, 5), C3DVector(1, -1, 5), C3DVector(0, 1, 6), C3DVector(2, 1, 7),
            C3DVector(-2, 2, 8), C3DVector(1, 2, 4) });
        for (uint32_t f = 0; f < kFaces; ++f)
            s.Face(uint16_t(f % 4), uint16_t(f % 4 + 1), uint16_t(f % 4 + 2));
        s.Group(uint16_t(kFaces), &textured);
        s.Draw(C3DRenderer::DrawModeRow(mode).d3d);
        EXPECT_EQ(s.device.Named("SetTexture").size(), 1u);
        size_t total = 0;
        for (size_t n : s.Draws()) {
            EXPECT_LE(n, size_t(QUAD_BATCH_CAPACITY));
            EXPECT_EQ(n % 3, 0u);
            total += n;
        }
        EXPECT_EQ(total, size_t(kFaces) * 3);
        EXPECT_GE(s.Draws().size(), 2u);
        // Every face once, in order.
        const std::vector<CQuadVertex> drawn = s.Drawn();
        ASSERT_EQ(drawn.size(), size_t(kFaces) * 3);
        for (uint32_t f = 0; f < kFaces; f += 997)
            EXPECT_EQ(drawn[f * 3].x, s.renderer.m_screen[f % 4].x) << f;
        EXPECT_EQ(drawn.back().x, s.renderer.m_screen[(kFaces - 1) % 4 + 2].x);
    }
}

// What the variants read of the pipeline is checked by the frame of both
// paths (the software variants' tests); the Direct3D path adds its batch.
TEST(D3DDrawFrame, WithoutABatchAVariantLogsAnErrorLineAndDrawsNothing)
{
    CLogCatcher log;
    Scene s;
    s.mesh.name = "m";
    s.Face(0, 1, 2);
    s.Group(1, nullptr);
    s.renderer.m_output = C3DHardOutput { nullptr, &s.state };
    s.Draw(&C3DRenderer::DrawD3DDiffuseTex1);
    EXPECT_TRUE(s.device.Calls().empty());
    EXPECT_FALSE(s.batch.HasVertices());
    EXPECT_NE(log.Text().find("Erreur ( C3DRenderer \\ DrawD3DDiffuseTex1 ) : pas de lot ou de bloc d'etats "
                              "Direct3D, m n'est pas dessine"),
        std::string::npos)
        << log.Text();
}

} // namespace
