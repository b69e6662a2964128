// The software draw variants: the draw-mode table, the drawing frame (groups,
// materials, skipped, drawn, cut and queued faces), the cursors, the two-stage
// members beside their one-stage twins, and a lit textured cube drawn into
// pixels beside a picture ray-cast in the test.
#include "draw_members.h"
#include "kit/db_meshes.h"
#include "kit/hand_mesh.h"
#include "kit/lit_cube.h"
#include "kit/pipeline_meshes.h"
#include "kit/reader_checks.h"
#include "kit/recording_rasterizer.h"
#include "math3d/Frame.h"
#include "math3d/Quaternion.h"
#include "render/Object.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"
#include "soft_face.h"
#include "soft_texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using drawmembers::kMembers;
using drawmembers::Member;

TEST(C3DDrawModes, EachModeReachesTheMembersOfBothPaths)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        const C3DDrawModeRow& row = C3DRenderer::DrawModeRow(m.mode);
        EXPECT_EQ(std::string(row.name), m.name);
        EXPECT_EQ(row.format, m.format);
        EXPECT_TRUE(row.soft == m.soft);
        EXPECT_TRUE(row.clip == m.clip);
        EXPECT_TRUE(row.defer == m.defer);
        EXPECT_TRUE(row.d3d == m.d3d);
        EXPECT_TRUE(row.d3dClip == m.d3dClip);
        EXPECT_TRUE(row.d3dQueue == m.d3dQueue);
    }
    // Every mode the table does not list is drawn by the generic members: bit
    // 1 without bit 0, and the projection bits or any bit of 0xFC whatever
    // texture stages or colours come with them.
    const uint32_t generic[] = { 0, 0x2, 0x20002, 0x40002, 0x200, 0x400, 0x201, 0x403, 0x20200, 0x60403,
        0x60601, 0x4, 0x80, 0x800, 0x20010, 0x40203, 0x20080 };
    for (uint32_t mode : generic) {
        EXPECT_TRUE(C3DRenderer::DrawModeRow(mode).soft == &C3DRenderer::DrawSoftGeneric) << std::hex << mode;
        EXPECT_TRUE(C3DRenderer::DrawModeRow(mode).d3d == &C3DRenderer::DrawD3DGeneric) << std::hex << mode;
    }
}

// The float nearest 1/3, which the depth key of a whole face is scaled by.
float OneThird()
{
    return std::bit_cast<float>(0x3EAAAAABu);
}

// A value no member writes into a raster record: each field of every record
// starts as it, so that a field a member leaves shows.
constexpr float kUnwritten = -12345.0f;

void FillRecords()
{
    for (CRasterVertex& v : g_RasterVertex)
        v = CRasterVertex { kUnwritten, kUnwritten, kUnwritten, kUnwritten, kUnwritten, kUnwritten,
            kUnwritten, kUnwritten, kUnwritten };
}

bool SameRecord(const CRasterVertex& a, const CRasterVertex& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The hand-filled mesh of the kit on a software renderer with a recording
// rasteriser as its output.
struct Scene : kit::HandMesh {
    Scene()
    {
        renderer.m_output = C3DSoftOutput { &raster, &state };
        g_nRasterCachedState = RASTER_FLAT;
        raster.Arm();
    }

    // The rasteriser's globals point at nothing of this scene once it is gone.
    ~Scene() { RasterResetGlobals(); }

    void Draw(C3DDrawVariant member)
    {
        Prepare();
        FillRecords();
        (renderer.*member)(camera, mesh);
        Finish();
    }

    kit::RecordingRasterizer raster;
    CSoftRenderState state;
};

// A material whose faces are queued: of variable transparency, neither
// additive nor subtractive.
C3DMaterial Queued()
{
    C3DMaterial m;
    m.flags = MATERIAL_VARIABLE_TRANSPARENCY;
    return m;
}

TEST(C3DSoftDrawFrame, AGroupWithoutMaterialIsDrawnFlatWhite)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        Scene s;
        s.Face(0, 1, 2);
        s.Face(3, 4, 5);
        s.Group(2, nullptr);
        s.Draw(m.soft);
        ASSERT_EQ(s.raster.Names(), (std::vector<std::string> { "SetColor", "SetState" }));
        EXPECT_EQ(s.raster.calls[0].value, 0xFFFFFFFFu);
        EXPECT_EQ(s.raster.calls[1].value, uint32_t(RASTER_FLAT));
        ASSERT_EQ(s.raster.polygons.size(), 2u);
        for (size_t f = 0; f < 2; ++f) {
            const kit::RecordingRasterizer::Polygon& p = s.raster.polygons[f];
            EXPECT_EQ(p.state, uint32_t(RASTER_FLAT));
            EXPECT_FALSE(p.viaDrawTriangle);
            ASSERT_EQ(p.records.size(), 3u);
            for (int k = 0; k < 3; ++k) {
                const CRasterVertex& v = p.records[k];
                const C3DVector4& screen = s.renderer.m_screen[s.mesh.corners[f * 3 + k]];
                EXPECT_EQ(v.x, screen.x);
                EXPECT_EQ(v.y, screen.y);
                EXPECT_EQ(v.z, screen.w);
                // The coordinates are still written, the colour where the member has it.
                if (m.format & POLY_UV0) {
                    EXPECT_EQ(v.u, s.uv0[f * 3 + k].u);
                    EXPECT_EQ(v.v, s.uv0[f * 3 + k].v);
                } else {
                    EXPECT_EQ(v.u, kUnwritten);
                    EXPECT_EQ(v.v, kUnwritten);
                }
                if (m.format & POLY_DIFFUSE) {
                    const C3DVector4 c = UnpackARGB(s.diffuse[s.mesh.cornerRenderVertices[f * 3 + k]]);
                    EXPECT_EQ(v.c0, c.x);
                    EXPECT_EQ(v.c1, c.y);
                    EXPECT_EQ(v.c2, c.z);
                } else {
                    EXPECT_EQ(v.c0, kUnwritten);
                    EXPECT_EQ(v.c2, kUnwritten);
                }
                EXPECT_EQ(v.c3, kUnwritten);
            }
        }
        EXPECT_TRUE(s.renderer.m_polygons.empty());
        EXPECT_EQ(s.renderer.m_drawCounters[0], 2u);
        EXPECT_EQ(s.renderer.m_drawCounters[1], 2u);
    }
}

TEST(C3DSoftDrawFrame, AQueuedGroupLeavesTheRasteriserAndAppendsEachWholeFace)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        Scene s;
        C3DMaterial material = Queued();
        s.Face(0, 1, 2);
        s.Face(3, 4, 5, 0x40 | 0x10); // not drawn, whatever else its code says
        s.Face(5, 3, 0, 0x05); // side bits only: queued as it stands
        s.Group(3, &material);
        s.renderer.m_objectParam = 77;
        s.Draw(m.soft);
        EXPECT_TRUE(s.raster.calls.empty());
        EXPECT_TRUE(s.raster.polygons.empty());
        EXPECT_EQ(s.renderer.m_drawCounters[0], 3u);
        EXPECT_EQ(s.renderer.m_drawCounters[1], 2u);
        ASSERT_EQ(s.renderer.m_polygons.size(), 2u);
        ASSERT_EQ(s.renderer.m_vertices.size(), 6u);
        const uint32_t faces[2] = { 0, 2 };
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t f = faces[i];
            const C3DDeferredPolygon& p = s.renderer.m_polygons[i];
            EXPECT_EQ(p.format, m.format);
            EXPECT_EQ(p.vertexCount, 3u);
            EXPECT_EQ(p.clipCodes, uint32_t(s.codes[f]));
            EXPECT_EQ(p.material, &material);
            EXPECT_EQ(p.second, 0u);
            EXPECT_EQ(p.firstVertex, 3 * i);
            EXPECT_EQ(p.objectParam, 77u);
            float key = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const C3DClipVertex& v = s.renderer.m_vertices[3 * i + k];
                const C3DVector4& screen = s.renderer.m_screen[s.mesh.corners[f * 3 + k]];
                EXPECT_EQ(v.x, screen.x);
                EXPECT_EQ(v.y, screen.y);
                EXPECT_EQ(v.z, screen.z);
                EXPECT_EQ(v.rhw, screen.w);
                key += screen.w;
                const uint16_t colour = s.mesh.cornerRenderVertices[f * 3 + k];
                EXPECT_EQ(v.diffuse, (m.format & POLY_DIFFUSE) ? s.diffuse[colour] : 0xFFFFFFFFu);
                EXPECT_EQ(v.specular, (m.format & POLY_SPECULAR) ? s.specular[colour] : 0u);
                const C3DVector2 zero(0, 0);
                const C3DVector2& a = (m.format & POLY_UV0) ? s.uv0[f * 3 + k] : zero;
                const C3DVector2& b = (m.format & POLY_UV1) ? s.uv1[f * 3 + k] : zero;
                EXPECT_EQ(v.u0, a.u);
                EXPECT_EQ(v.v0, a.v);
                EXPECT_EQ(v.u1, b.u);
                EXPECT_EQ(v.v1, b.v);
            }
            EXPECT_EQ(p.depth, key * OneThird());
        }
    }
}

TEST(C3DSoftDrawFrame, FacesAcrossTheNearOrFarPlaneGoThroughTheModesClipperOrQueueOperation)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        for (const bool queued : { false, true }) {
            SCOPED_TRACE(queued ? "queued" : "drawn now");
            Scene s;
            C3DMaterial material = Queued();
            s.Face(6, 1, 2); // corner 0 nearer than near
            s.Face(0, 7, 1); // corner 1 beyond far
            s.Group(2, queued ? &material : nullptr);
            s.Draw(m.soft);

            // The same faces through the mode's own clipper or queue operation.
            Scene r;
            r.Face(6, 1, 2);
            r.Face(0, 7, 1);
            r.Prepare();
            FillRecords();
            std::vector<kit::RecordingRasterizer::Polygon> expected;
            for (uint32_t f = 0; f < 2; ++f) {
                r.renderer.m_face = C3DFaceCursor { &r.mesh.corners[f * 3],
                    &r.mesh.cornerRenderVertices[f * 3], &r.codes[f] };
                r.renderer.m_stageCoords[0] = &r.uv0[f * 3];
                r.renderer.m_stageCoords[1] = &r.uv1[f * 3];
                if (queued)
                    (r.renderer.*m.defer)(r.camera, &material, nullptr);
                else
                    (r.renderer.*m.clip)(r.camera);
            }
            if (queued) {
                EXPECT_TRUE(s.raster.polygons.empty());
                ASSERT_EQ(s.renderer.m_polygons.size(), 2u);
                ASSERT_EQ(r.renderer.m_polygons.size(), 2u);
                for (size_t i = 0; i < 2; ++i) {
                    EXPECT_EQ(s.renderer.m_polygons[i].format, m.format);
                    EXPECT_EQ(s.renderer.m_polygons[i].vertexCount, r.renderer.m_polygons[i].vertexCount);
                    EXPECT_EQ(s.renderer.m_polygons[i].depth, r.renderer.m_polygons[i].depth);
                    EXPECT_EQ(s.renderer.m_polygons[i].second, 0u);
                }
                ASSERT_EQ(s.renderer.m_vertices.size(), r.renderer.m_vertices.size());
                EXPECT_EQ(std::memcmp(s.renderer.m_vertices.data(), r.renderer.m_vertices.data(),
                              s.renderer.m_vertices.size() * sizeof(C3DClipVertex)),
                    0);
                // The near cut gives four vertices, the far cut four.
                EXPECT_EQ(s.renderer.m_polygons[0].vertexCount, 4u);
                EXPECT_EQ(s.renderer.m_polygons[1].vertexCount, 4u);
            } else {
                EXPECT_TRUE(s.renderer.m_polygons.empty());
                ASSERT_EQ(s.raster.polygons.size(), 2u);
                ASSERT_EQ(r.raster.polygons.size(), 2u);
                for (size_t i = 0; i < 2; ++i) {
                    ASSERT_EQ(s.raster.polygons[i].records.size(), 4u);
                    ASSERT_EQ(r.raster.polygons[i].records.size(), 4u);
                    for (size_t k = 0; k < 4; ++k)
                        EXPECT_TRUE(
                            SameRecord(s.raster.polygons[i].records[k], r.raster.polygons[i].records[k]))
                            << i << " " << k;
                }
                // The first record of the near cut lies on the near plane.
                EXPECT_EQ(s.raster.polygons[0].records[0].z, 1.0f);
            }
        }
    }
}

// The raster records of every drawn polygon, flattened.
std::vector<CRasterVertex> Records(const kit::RecordingRasterizer& raster)
{
    std::vector<CRasterVertex> out;
    for (const kit::RecordingRasterizer::Polygon& p : raster.polygons)
        out.insert(out.end(), p.records.begin(), p.records.end());
    return out;
}

// A scene of faces drawn whole, skipped and cut, in two groups drawn now.
void MixedFaces(Scene& s, C3DMaterial* first, C3DMaterial* second)
{
    s.Face(0, 1, 2);
    s.Face(3, 4, 5, 0x40);
    s.Face(6, 1, 2);
    s.Face(2, 5, 3, 0x0A);
    s.Face(0, 7, 1);
    s.Group(3, first);
    s.Group(2, second);
}

TEST(C3DSoftDrawFrame, MembersWithoutRasterFieldsOfTheirOwnDrawAsTheirTwins)
{
    // Specular draws what Generic draws, DiffuseSpecular what Diffuse draws,
    // and each textured member with specular colour or a second stage what
    // its member without draws.
    const std::pair<uint32_t, uint32_t> twins[] = { { 0x40000, 0x0 }, { 0x60000, 0x20000 }, { 0x40001, 0x1 },
        { 0x60001, 0x20001 }, { 0x3, 0x1 }, { 0x20003, 0x20001 }, { 0x40003, 0x1 }, { 0x60003, 0x20001 } };
    struct Drawn {
        std::vector<std::string> calls;
        std::vector<CRasterVertex> records;
        std::vector<uint32_t> states;
    };
    // One scene at a time: the triangle slot records into the newest recorder.
    const auto draw = [](uint32_t mode, bool wildSecondStage) {
        CTexture texture;
        softtexture::MakeImage(texture, false);
        C3DMaterial textured;
        textured.texture = &texture;
        Scene s;
        MixedFaces(s, &textured, nullptr);
        if (wildSecondStage)
            for (C3DVector2& p : s.uv1)
                p = C3DVector2(std::numeric_limits<float>::quiet_NaN(), -1e30f);
        s.Draw(C3DRenderer::DrawModeRow(mode).soft);
        Drawn d { s.raster.Names(), Records(s.raster), {} };
        for (const kit::RecordingRasterizer::Polygon& p : s.raster.polygons)
            d.states.push_back(p.state);
        return d;
    };
    for (const auto& [member, twin] : twins) {
        SCOPED_TRACE(C3DRenderer::DrawModeRow(member).name);
        // The second stage's pairs of one differ wildly: they reach no record.
        const Drawn a = draw(member, true), b = draw(twin, false);
        EXPECT_EQ(a.calls, b.calls);
        EXPECT_EQ(a.states, b.states);
        ASSERT_EQ(a.records.size(), 3u + 4u + 3u + 4u);
        ASSERT_EQ(a.records.size(), b.records.size());
        for (size_t i = 0; i < a.records.size(); ++i)
            EXPECT_TRUE(SameRecord(a.records[i], b.records[i])) << i;
    }
}

TEST(C3DSoftDrawFrame, MaterialsAreAppliedOnceAGroupAndTexturesReleasedAfterIt)
{
    CTexture texture;
    softtexture::MakeImage(texture, false);
    C3DMaterial textured, plain, queued = Queued();
    textured.texture = &texture;
    plain.color1 = C3DVector4(1.0f, 0.5f, 0.25f, 1.0f);
    Scene s;
    s.Face(0, 1, 2);
    s.Face(3, 4, 5);
    s.Face(0, 2, 4);
    s.Face(1, 3, 5);
    s.Group(2, &textured);
    s.Group(1, &queued);
    s.Group(0, &plain); // an empty group still sets its material up
    s.Group(1, &plain);
    s.Draw(&C3DRenderer::DrawSoftTex1);
    EXPECT_EQ(s.raster.Names(),
        (std::vector<std::string> { "SetColor", "SetTexture", "SetState", "SetTexture", "SetColor",
            "SetState", "SetColor", "SetState" }));
    EXPECT_EQ(s.raster.calls[1].pointer, &texture.memoryImage);
    EXPECT_EQ(s.raster.calls[2].value, 0x20000Eu);
    EXPECT_EQ(s.raster.calls[3].pointer, nullptr);
    EXPECT_FALSE(texture.memoryImage.IsLocked());
    ASSERT_EQ(s.raster.polygons.size(), 3u);
    // The drawn state word also carries the depth buffer's format bits.
    EXPECT_EQ(s.raster.polygons[0].state & 0x20000Eu, 0x20000Eu);
    EXPECT_EQ(s.raster.polygons[2].state, uint32_t(RASTER_FLAT));
    ASSERT_EQ(s.renderer.m_polygons.size(), 1u);
}

TEST(C3DSoftDrawFrame, WhatAMemberReadsMissingIsAnErrorLineAndNothingDrawn)
{
    struct Case {
        const char* what;
        uint32_t mode;
        void (*spoil)(Scene&);
        const char* line;
    };
    const Case cases[] = {
        { "no rasteriser", 0x0, [](Scene& s) { s.renderer.m_output = C3DSoftOutput {}; },
            "Erreur ( C3DRenderer \\ DrawSoftGeneric ) : pas de rasteriseur, m n'est pas dessine" },
        { "no diffuse colours", 0x20000, [](Scene& s) { s.renderer.m_currentDiffuse = nullptr; },
            "Erreur ( C3DRenderer \\ DrawSoftDiffuse ) : pas de couleurs diffuses" },
        { "no specular colours", 0x40001, [](Scene& s) { s.renderer.m_currentSpecular = nullptr; },
            "Erreur ( C3DRenderer \\ DrawSoftSpecularTex1 ) : pas de couleurs speculaires" },
        { "no colour indices", 0x60000, [](Scene& s) { s.mesh.cornerRenderVertices.resize(2); },
            "Erreur ( C3DRenderer \\ DrawSoftDiffuseSpecular ) : pas d'indices de couleurs" },
        { "no stage-0 pairs", 0x1, [](Scene& s) { s.renderer.m_stageCoords[0] = nullptr; },
            "Erreur ( C3DRenderer \\ DrawSoftTex1 ) : pas de coordonnees de texture" },
        { "no stage-1 pairs", 0x3, [](Scene& s) { s.renderer.m_stageCoords[1] = nullptr; },
            "Erreur ( C3DRenderer \\ DrawSoftTex2 ) : pas de coordonnees du second etage" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLogCatcher log;
        Scene s;
        s.mesh.name = "m";
        s.Face(0, 1, 2);
        s.Group(1, nullptr);
        s.Prepare();
        s.Finish();
        c.spoil(s);
        (s.renderer.*C3DRenderer::DrawModeRow(c.mode).soft)(s.camera, s.mesh);
        EXPECT_TRUE(s.raster.calls.empty());
        EXPECT_TRUE(s.raster.polygons.empty());
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    }
}

TEST(C3DSoftDrawCursors, EveryFaceMovesEveryCursorOnWhateverBecameOfIt)
{
    struct Case {
        const char* what;
        bool hidden; // every face 0x40
        bool queuedFirst; // the first group queued
    };
    const Case cases[] = { { "all hidden", true, false }, { "mixed, drawn", false, false },
        { "mixed, first group queued", false, true } };
    for (const Case& c : cases) {
        for (const Member& m : kMembers) {
            SCOPED_TRACE(std::string(c.what) + " " + m.name);
            Scene s;
            C3DMaterial queued = Queued();
            if (c.hidden) {
                for (int f = 0; f < 4; ++f)
                    s.Face(uint16_t(f), uint16_t(f + 1), uint16_t(f + 2), 0x40);
                s.Group(1, nullptr);
                s.Group(3, &queued);
            } else {
                MixedFaces(s, c.queuedFirst ? &queued : nullptr, nullptr);
            }
            s.Draw(m.soft);
            if (c.hidden) {
                EXPECT_TRUE(s.raster.polygons.empty());
                EXPECT_TRUE(s.renderer.m_polygons.empty());
            }
            s.ExpectCursorsAfterLastFace(m.format);
        }
    }
}

TEST(C3DSoftDrawCursors, AFaceAfterAQueuedGroupReadsItsOwnPairs)
{
    for (const uint32_t mode : { 0x1u, 0x3u, 0x60003u }) {
        SCOPED_TRACE(C3DRenderer::DrawModeRow(mode).name);
        Scene s;
        C3DMaterial queued = Queued();
        // Vertex 1 and 2 are shared by faces 0 and 2, each with its own pairs.
        s.Face(0, 1, 2);
        s.Face(3, 4, 5, 0x40);
        s.Face(2, 1, 5);
        s.Group(2, &queued);
        s.Group(1, nullptr);
        s.uv0[6] = C3DVector2(-3.5f, 7.25f);
        s.uv0[7] = C3DVector2(1e30f, -1e30f);
        s.Draw(C3DRenderer::DrawModeRow(mode).soft);
        ASSERT_EQ(s.raster.polygons.size(), 1u);
        const std::vector<CRasterVertex>& r = s.raster.polygons[0].records;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r[k].u, s.uv0[6 + k].u) << k;
            EXPECT_EQ(r[k].v, s.uv0[6 + k].v) << k;
        }
        // The queued face carries face 0's pairs at the shared vertices.
        ASSERT_EQ(s.renderer.m_polygons.size(), 1u);
        EXPECT_EQ(s.renderer.m_vertices[1].u0, s.uv0[1].u);
        EXPECT_EQ(s.renderer.m_vertices[2].v0, s.uv0[2].v);
        EXPECT_EQ(s.renderer.m_vertices[1].u1, (mode & 2) ? s.uv1[1].u : 0.0f);
    }
}

TEST(C3DSoftDrawTwoStages, TheQueueDiffersFromTheTwinsOnlyInFormatAndSecondPairs)
{
    const std::pair<uint32_t, uint32_t> pairs[]
        = { { 0x3, 0x1 }, { 0x20003, 0x20001 }, { 0x40003, 0x40001 }, { 0x60003, 0x60001 } };
    for (const auto& [two, one] : pairs) {
        SCOPED_TRACE(C3DRenderer::DrawModeRow(two).name);
        C3DMaterial queued = Queued();
        Scene a, b;
        for (Scene* s : { &a, &b }) {
            s->Face(0, 1, 2);
            s->Face(6, 1, 2);
            s->Face(0, 7, 1);
            s->Face(3, 4, 5, 0x40);
            s->Face(2, 5, 3);
            s->Group(5, &queued);
        }
        a.uv1[0] = C3DVector2(std::numeric_limits<float>::quiet_NaN(), -7.0f);
        a.uv1[13] = C3DVector2(1e38f, -1e38f);
        a.Draw(C3DRenderer::DrawModeRow(two).soft);
        b.Draw(C3DRenderer::DrawModeRow(one).soft);
        ASSERT_EQ(a.renderer.m_polygons.size(), b.renderer.m_polygons.size());
        ASSERT_EQ(a.renderer.m_polygons.size(), 4u);
        for (size_t i = 0; i < a.renderer.m_polygons.size(); ++i) {
            const C3DDeferredPolygon &p = a.renderer.m_polygons[i], &q = b.renderer.m_polygons[i];
            EXPECT_EQ(p.format, q.format | POLY_UV1);
            EXPECT_EQ(p.vertexCount, q.vertexCount);
            EXPECT_EQ(p.depth, q.depth);
            EXPECT_EQ(p.clipCodes, q.clipCodes);
            EXPECT_EQ(p.firstVertex, q.firstVertex);
        }
        ASSERT_EQ(a.renderer.m_vertices.size(), b.renderer.m_vertices.size());
        for (size_t i = 0; i < a.renderer.m_vertices.size(); ++i) {
            C3DClipVertex v = a.renderer.m_vertices[i];
            const C3DClipVertex& w = b.renderer.m_vertices[i];
            // The twin leaves the second pair at 0.
            EXPECT_EQ(w.u1, 0.0f);
            EXPECT_EQ(w.v1, 0.0f);
            v.u1 = v.v1 = 0.0f;
            EXPECT_EQ(std::memcmp(&v, &w, sizeof v), 0) << i;
        }
        // The whole faces carry their corners' pairs, any values.
        EXPECT_TRUE(std::isnan(a.renderer.m_vertices[0].u1));
        EXPECT_EQ(a.renderer.m_vertices[0].v1, -7.0f);
        const C3DClipVertex& last = a.renderer.m_vertices[a.renderer.m_vertices.size() - 2];
        EXPECT_EQ(last.u1, 1e38f);
        EXPECT_EQ(last.v1, -1e38f);
    }
}

// ---------------------------------------------------------------------------
// Pixels: a lit, textured cube drawn by the object rendering into a 640 x 480
// 16-bit target with a 32-bit depth buffer, beside a picture ray-cast here.

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTexels = 64;

// r5g6b5 texel of the checkerboard: 8 x 8 squares of two colours.
uint16_t Checker(int x, int y)
{
    return ((x / 8 + y / 8) & 1) ? uint16_t((30 << 11) | (52 << 5) | 9)
                                 : uint16_t((7 << 11) | (23 << 5) | 29);
}

struct Pixels : kit::LitCube {
    Pixels()
        : LitCube(kWidth, kHeight, 400, 1.0f)
    {
        CMemorySurface& image = texture.memoryImage;
        EXPECT_TRUE(image.Create(kTexels, kTexels, PixelFormatFromId(PFID_R5G6B5), kTexels, 1));
        for (int y = 0; y < kTexels; ++y)
            for (int x = 0; x < kTexels; ++x)
                reinterpret_cast<uint16_t*>(image.m_data + size_t(y) * image.m_pitch * 2)[x] = Checker(x, y);
        state.gouraud = 1;
        state.depth = 1;
        renderer.m_output = C3DSoftOutput { &raster, &state };
        renderer.AddLight(&light);
    }

    ~Pixels() { RasterResetGlobals(); }

    // Draws the cube (the mode's stage 1 switched off when `oneStage`) and
    // returns the target's pixels.
    std::vector<uint16_t> Draw(bool oneStage = false)
    {
        std::memset(target.m_data, 0, size_t(target.m_pitch) * kHeight * 2);
        std::memset(zbuffer.m_data, 0, size_t(zbuffer.m_pitch) * kHeight * 4);
        raster.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
        raster.SetRenderTarget(&target);
        raster.SetZBuffer(&zbuffer);
        raster.BeginScene();
        renderer.BeginFrame();
        if (oneStage)
            renderer.SetTexGenMode(1, 99);
        renderer.RenderSoftware(camera, cube, mesh, 0x700000, 0);
        drawMode = renderer.m_objectFlags & kPipeDrawModeMask;
        renderer.DrawDeferredSoftware();
        raster.EndScene();
        std::vector<uint16_t> out(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&out[size_t(y) * kWidth], target.m_data + size_t(y) * target.m_pitch * 2, kWidth * 2);
        return out;
    }

    CMemorySurface target { kWidth, kHeight, PixelFormatFromId(PFID_R5G6B5), 0, 1 };
    CMemorySurface zbuffer { kWidth, kHeight, PixelFormatFromId(PFID_Z32), 0, 1 };
    CSoftRasterizer raster;
    CSoftRenderState state;
    C3DRenderer renderer { nullptr };
    uint32_t drawMode = 0;
};

// What the ray through a point of the screen meets first.
struct Hit {
    int face = -1; // -1: nothing
    int cellX = 0, cellY = 0; // the checker square
    uint16_t texel = 0;
    float intensity = 0.0f;
    float q = 0.0f; // 1/z of the point met
    bool nearCut = false; // a front face nearer than the near plane lies on the ray
};

// The reference: the cube's faces in camera space, each with its corner pairs
// and its light intensity, met by rays from the eye.
class RayCaster {
public:
    explicit RayCaster(const Pixels& p)
    {
        const C3DFrame& eye = p.camera.GetFrame();
        const C3DVector centre = eye.PointFromWorld(p.cube.PointToWorld(C3DVector()));
        const C3DVector origin = p.light.frame.PointToWorld(C3DVector());
        const C3DVector towardsLight = (p.light.frame.PointToWorld(C3DVector(0, 0, -1)) - origin).Normalize();
        m_near = p.camera.m_Near;
        m_focal = C3DVector2(p.camera.m_FocalX, p.camera.m_FocalY);
        m_centre = C3DVector2(p.camera.m_CenterX, p.camera.m_CenterY);
        const size_t faces = p.mesh.faceCount;
        for (size_t f = 0; f < faces; ++f) {
            Face face;
            C3DVector world[3];
            for (int k = 0; k < 3; ++k) {
                world[k] = p.cube.PointToWorld(p.mesh.positions[p.mesh.corners[f * 3 + k]]);
                face.corner[k] = eye.PointFromWorld(world[k]);
                face.uv[k] = p.mesh.textureCoordinates[f * 3 + k];
            }
            // The outward normal: away from the cube's centre.
            C3DVector n = CrossProduct(face.corner[1] - face.corner[0], face.corner[2] - face.corner[0]);
            if (DotProduct(n, face.corner[0] - centre) < 0)
                n = n * -1.0f;
            face.normal = n;
            C3DVector wn = CrossProduct(world[1] - world[0], world[2] - world[0]).Normalize();
            if (DotProduct(wn, world[0] - p.cube.PointToWorld(C3DVector())) < 0)
                wn = wn * -1.0f;
            face.intensity = std::max(0.0f, DotProduct(wn, towardsLight));
            m_faces.push_back(face);
        }
    }

    Hit At(float sx, float sy) const
    {
        const C3DVector dir((sx - m_centre.u) / m_focal.u, (sy - m_centre.v) / m_focal.v, 1.0f);
        Hit best;
        float bestZ = std::numeric_limits<float>::max();
        for (size_t f = 0; f < m_faces.size(); ++f) {
            const Face& face = m_faces[f];
            // Front faces only: the eye on the outer side of the plane.
            if (DotProduct(face.normal, face.corner[0]) >= 0)
                continue;
            const C3DVector e1 = face.corner[1] - face.corner[0], e2 = face.corner[2] - face.corner[0];
            const C3DVector pv = CrossProduct(dir, e2);
            const float det = DotProduct(e1, pv);
            if (std::fabs(det) < 1e-12f)
                continue;
            const C3DVector tv = face.corner[0] * -1.0f;
            const float b1 = DotProduct(tv, pv) / det;
            const C3DVector qv = CrossProduct(tv, e1);
            const float b2 = DotProduct(dir, qv) / det;
            if (b1 < 0 || b2 < 0 || b1 + b2 > 1)
                continue;
            const float z = DotProduct(e2, qv) / det; // dir.z is 1: the distance along z
            if (z < m_near) {
                best.nearCut = true;
                continue;
            }
            if (z >= bestZ)
                continue;
            bestZ = z;
            const float u
                = face.uv[0].u + b1 * (face.uv[1].u - face.uv[0].u) + b2 * (face.uv[2].u - face.uv[0].u);
            const float v
                = face.uv[0].v + b1 * (face.uv[1].v - face.uv[0].v) + b2 * (face.uv[2].v - face.uv[0].v);
            const int tx = std::clamp(int(std::floor(u * kTexels)), 0, kTexels - 1);
            const int ty = std::clamp(int(std::floor(v * kTexels)), 0, kTexels - 1);
            best.face = int(f);
            best.cellX = tx / 8;
            best.cellY = ty / 8;
            best.texel = Checker(tx, ty);
            best.intensity = face.intensity;
            best.q = 1.0f / z;
        }
        return best;
    }

private:
    struct Face {
        C3DVector corner[3];
        C3DVector2 uv[3];
        C3DVector normal;
        float intensity = 0.0f;
    };
    std::vector<Face> m_faces;
    float m_near = 1.0f;
    C3DVector2 m_focal, m_centre;
};

struct Comparison {
    int compared = 0; // pixels at least a pixel from every edge and boundary
    int lit = 0; // of them, on the cube
    int wrong = 0;
    int cut = 0; // rays with a front face nearer than the near plane
    std::string first;
};

// Each pixel whose centre and eight neighbours a pixel away meet the same face
// in the same checker square (or nothing) is the texel times the face's
// intensity, each channel within one of the 32 shading levels plus one unit.
Comparison Compare(const std::vector<uint16_t>& pixels, const RayCaster& caster)
{
    std::vector<Hit> hits(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            hits[size_t(y) * kWidth + x] = caster.At(float(x) + 0.5f, float(y) + 0.5f);
    Comparison c;
    for (int y = 1; y + 1 < kHeight; ++y) {
        for (int x = 1; x + 1 < kWidth; ++x) {
            const Hit& h = hits[size_t(y) * kWidth + x];
            c.cut += h.nearCut;
            bool interior = true;
            for (int dy = -1; dy <= 1 && interior; ++dy)
                for (int dx = -1; dx <= 1 && interior; ++dx) {
                    const Hit& n = hits[size_t(y + dy) * kWidth + x + dx];
                    interior = n.face == h.face && (h.face < 0 || (n.cellX == h.cellX && n.cellY == h.cellY));
                }
            // Along a row the rasteriser divides exactly every 32 pixels and
            // steps the texture coordinates linearly between: a checker
            // boundary may lie up to 32^2 / 8 x |d2u/dx2| / |du/dx| = 256 x
            // |d(1/z)/dx| / (1/z) pixels from its exact place along the row.
            if (interior && h.face >= 0) {
                const float qx
                    = 0.5f * (hits[size_t(y) * kWidth + x + 1].q - hits[size_t(y) * kWidth + x - 1].q);
                const int reach = 1 + int(std::ceil(256.0f * std::fabs(qx) / h.q));
                for (int k = 2; k <= reach && interior; ++k)
                    for (const int dx : { -k, k }) {
                        const int nx = x + dx;
                        const Hit* n = nx >= 0 && nx < kWidth ? &hits[size_t(y) * kWidth + nx] : nullptr;
                        interior = interior && n
                            && (n->face != h.face || (n->cellX == h.cellX && n->cellY == h.cellY));
                    }
            }
            if (!interior)
                continue;
            ++c.compared;
            const uint16_t got = pixels[size_t(y) * kWidth + x];
            bool ok = true;
            if (h.face < 0) {
                ok = got == 0;
            } else {
                ++c.lit;
                const int shifts[3] = { 11, 5, 0 }, masks[3] = { 31, 63, 31 };
                for (int ch = 0; ch < 3; ++ch) {
                    const int texel = (h.texel >> shifts[ch]) & masks[ch];
                    const int value = (got >> shifts[ch]) & masks[ch];
                    const float expected = float(texel) * h.intensity;
                    ok = ok && std::fabs(float(value) - expected) <= float(texel) / 32.0f + 1.0f + 1e-3f;
                }
            }
            if (!ok && c.wrong++ < 10)
                c.first += "pixel " + std::to_string(x) + "," + std::to_string(y) + " face "
                    + std::to_string(h.face) + " got " + std::to_string(got) + " texel "
                    + std::to_string(h.texel) + " intensity " + std::to_string(h.intensity) + "\n";
        }
    }
    return c;
}

TEST(C3DSoftDrawPicture, ALitTexturedCubeMatchesItsRayCastPicture)
{
    struct Placement {
        const char* what;
        C3DVector position;
        CQuaternion orientation;
        bool cut;
    };
    const Placement placements[] = {
        { "whole cube in view", C3DVector(0.4f, -0.3f, -5.0f), CQuaternion(C3DVector(0, 1, 0), 0.08f),
            false },
        // Close in front of the corner turned towards the camera: the near
        // plane cuts it off.
        { "corner cut at the near plane", C3DVector(-0.35f, 0.35f, -2.25f),
            CQuaternion(C3DVector(1, 0, 0), -0.05f), true },
    };
    // The pipeline under each processor family's vertex kernels: portable, x87,
    // 3DNow!, SSE.
    for (const uint32_t features : { 0x0u, 0x00808001u, 0x80800001u, 0x02808001u }) {
        for (const Placement& placement : placements) {
            SCOPED_TRACE(std::string(placement.what) + " " + KernelFamilyName(KernelFamily(features)));
            Pixels p;
            p.renderer.SetCpuFeatures(features);
            p.camera.GetFrame().SetPosition(nullptr, placement.position);
            p.camera.GetFrame().SetOrientation(nullptr, placement.orientation);
            const std::vector<uint16_t> pixels = p.Draw();
            // Lit and textured with both stages prepared.
            EXPECT_EQ(p.drawMode, 0x20003u);
            const Comparison c = Compare(pixels, RayCaster(p));

            EXPECT_EQ(c.wrong, 0) << c.first;
            EXPECT_GT(c.lit, 20000);
            EXPECT_GT(c.compared - c.lit, 1000) << "some background in view";
            if (placement.cut)
                EXPECT_GT(c.cut, 500) << "the near plane cuts the cube";
            else
                EXPECT_EQ(c.cut, 0);
        }
    }
}

TEST(C3DSoftDrawPicture, TwoStagesDrawTheSamePixelsAsOne)
{
    for (const float distance : { -5.0f, -2.25f }) {
        SCOPED_TRACE(distance);
        Pixels p;
        p.camera.GetFrame().SetPosition(nullptr, C3DVector(-0.35f, 0.35f, distance));
        const std::vector<uint16_t> two = p.Draw();
        EXPECT_EQ(p.drawMode, 0x20003u);
        const std::vector<uint16_t> one = p.Draw(true);
        EXPECT_EQ(p.drawMode, 0x20001u);
        EXPECT_TRUE(one == two);
        EXPECT_GT(std::count_if(one.begin(), one.end(), [](uint16_t v) { return v != 0; }), 20000);
    }
}

// The generic member under a textured material leaves the texture fields of
// the records as the last polygon left them: the spans mask the coordinates,
// so nothing is read outside the texture, whatever was there.
TEST(C3DSoftDrawPicture, TheGenericMemberUnderATextureReadsOnlyTexels)
{
    for (const float stale : { 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 12345.75f }) {
        SCOPED_TRACE(stale);
        Pixels p;
        p.camera.GetFrame().SetPosition(nullptr, C3DVector(0, 0, -5));
        for (CRasterVertex& v : g_RasterVertex) {
            v.u = stale;
            v.v = -stale;
            v.c2 = 1.0f;
        }
        // No texture stage: the generic member, the material still textured.
        p.renderer.SetTexGenMode(0, 99);
        p.renderer.SetTexGenMode(1, 99);
        p.renderer.ClearLights();
        const std::vector<uint16_t> pixels = p.Draw();
        EXPECT_EQ(p.drawMode, 0u);
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint16_t v) { return v != 0; }), 1000);
    }
}

} // namespace
