// The deferred polygon queue on the Direct3D path: the depth keys of the two
// appends, the sort, the sorted drawing through the quad batch with a material
// set-up at each change, and what the device draws of it (pixels read back).
#include "d3d_calls.h"
#include "d3d_pixels.h"
#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "kit/recording_device.h"
#include "math3d/Material.h"
#include "render/DeferredQueue.h"
#include "render/FaceClip.h"
#include "render/RenderState.h"
#include "render/Renderer.h"
#include "soft_face.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fills the renderer's deferred queue by hand, lets it sort and draw, and compares the recorded
// device calls or the resulting pixels with the expected ones. A queued polygon is a record in
// m_polygons that finds its corners in m_vertices by index and count, so the two lists grow
// together. Drawing goes from the smallest depth key, the farthest, to the largest and passes the
// vertices through the shared quad batch, with a flush and a material set-up where the material or
// second key changes. The queue survives drawing, so a test that wants a fresh one clears it, and
// clears the recorded calls before the draw it means to measure.
class D3DQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_texture.Initialize(16, 16, PixelFormatFromId(PFID_A1R5G5B5), DDS_TEXTURE | DDS_MANAGED);
        // Both materials share one texture, so a split between them comes from the material being
        // another object, not from another texture.
        m_one.texture = m_two.texture = &m_texture;
        m_state.caps = D3D_CAPS_DEVICE;
        m_state.depthEnable = D3DZB_TRUE;
        // A clock that moves half a second per reading: a start and an end reading around one
        // drawing differ by exactly 0.5, whatever the machine's speed.
        m_renderer.m_now = [] { return s_clock += 0.5; };
    }
    void TearDown() override { m_texture.Release(); }

    // Queues a polygon of `count` vertices whose x are first, first + 1, ...
    C3DDeferredPolygon& Queue(C3DMaterial* material, float depth, uintptr_t second = 0, uint32_t count = 3,
        float first = 0.0f, uint32_t format = POLY_UV0)
    {
        // The reference stays good while vertices are added, as those go into another vector. A
        // later append to m_polygons could move it once the reserved capacity is used up.
        C3DDeferredPolygon& record = m_renderer.m_polygons.emplace_back();
        record.material = material;
        record.depth = depth;
        record.second = second;
        record.vertexCount = count;
        record.format = format;
        // Taken before the vertices are appended, so it is the index of the first of them: after
        // one triangle the next polygon starts at 3.
        record.firstVertex = uint32_t(m_renderer.m_vertices.size());
        for (uint32_t k = 0; k < count; ++k) {
            C3DClipVertex& v = m_renderer.m_vertices.emplace_back();
            v.x = first + float(k);
            v.y = 10.0f;
            v.z = 0.5f;
            v.rhw = depth;
        }
        return record;
    }
    std::vector<CQuadVertex> Drawn(size_t i) const
    {
        return kit::RecordingDevice::Vertices<CQuadVertex>(*m_device.Named("DrawPrimitive").at(i));
    }
    // The x of every vertex drawn, in order.
    std::vector<float> DrawnX() const
    {
        // Each polygon is queued with its own run of x values, so this one list shows both the
        // order of the polygons and how each was cut into triangles.
        std::vector<float> x;
        for (size_t i = 0; i < m_device.Named("DrawPrimitive").size(); ++i)
            for (const CQuadVertex& v : Drawn(i))
                x.push_back(v.x);
        return x;
    }

    // Static because the lambda without captures can reach nothing else of the fixture. It runs on
    // from test to test, so only differences between readings mean anything.
    static inline double s_clock = 0.0;
    kit::RecordingDevice m_device;
    CQuadBatch m_batch;
    CD3DRenderState m_state;
    C3DRenderer m_renderer { &m_batch, &m_state };
    CTexture m_texture;
    C3DMaterial m_one, m_two;
};

// Compared with "at least", since reserve may allocate more than it was asked for.
TEST_F(D3DQueue, TheRendererReservesEachListFor2048)
{
    EXPECT_GE(m_renderer.m_vertices.capacity(), 2048u);
    EXPECT_GE(m_renderer.m_polygons.capacity(), 2048u);
    EXPECT_GE(m_renderer.m_sorted.capacity(), 2048u);
}

TEST_F(D3DQueue, AMaterialCallAndADrawAtEachChangeOfMaterial)
{
    struct Case {
        const char* what;
        bool withB;
        size_t materialCalls;
        std::vector<DWORD> counts;
        std::vector<float> x;
    };
    // Sorted, the x runs start at 0, 10, 20. With B between them, A and C cannot share a draw
    // though their material is the same, giving three draws of 3 vertices; without B they are
    // neighbours and become one draw of 6.
    const Case cases[] = {
        { "A (one, 0.1), B (two, 0.2), C (one, 0.3)", true, 3, { 3, 3, 3 }, { 0, 1, 2, 10, 11, 12, 20, 21, 22 } },
        { "A and C: one material", false, 1, { 6 }, { 0, 1, 2, 20, 21, 22 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drawing leaves the records in place, so the polygons of the case before would be drawn
        // again without this.
        m_renderer.ClearPolygons();
        Queue(&m_one, 0.3f, 0, 3, 20); // C, nearest, queued first
        if (c.withB)
            Queue(&m_two, 0.2f, 0, 3, 10);
        Queue(&m_one, 0.1f, 0, 3, 0); // A
        m_device.ClearCalls();
        m_renderer.DrawSortedSpritePolygons();
        // A textured material's set-up sets the texture once, which makes this the count of
        // set-ups.
        EXPECT_EQ(m_device.Named("SetTexture").size(), c.materialCalls);
        std::vector<DWORD> counts;
        for (const D3DCALLRECORD* draw : m_device.Named("DrawPrimitive")) {
            // The recorded arguments leave out the vertex pointer, so the vertex count is the
            // third and the flags are the fourth.
            counts.push_back(draw->args[2]);
            EXPECT_EQ(draw->args[0], DWORD(D3DPT_TRIANGLELIST));
            EXPECT_EQ(draw->args[1], QUAD_BATCH_FVF);
            EXPECT_EQ(draw->args[3], QUAD_BATCH_DRAW_FLAGS);
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(DrawnX(), c.x);
        EXPECT_EQ(m_renderer.m_polygons.size(), c.withB ? 3u : 2u) << "the drawing empties nothing";
    }
}

// One material throughout, with second keys 0, 7, 7: the step from 0 to 7 forces a new set-up and
// draw, while the third polygon joins the second.
TEST_F(D3DQueue, ASecondKeyChangeAlsoSetsTheMaterialAgain)
{
    Queue(&m_one, 0.1f, 0, 3, 0);
    Queue(&m_one, 0.2f, 7, 3, 10);
    Queue(&m_one, 0.3f, 7, 3, 20);
    m_renderer.DrawSortedSpritePolygons();
    EXPECT_EQ(m_device.Named("SetTexture").size(), 2u);
    EXPECT_EQ(m_device.Named("DrawPrimitive").size(), 2u);
}

TEST_F(D3DQueue, AFirstPolygonWithoutMaterialKeepsTheStateLeftBefore)
{
    Queue(nullptr, 0.1f, 0, 3, 0);
    Queue(nullptr, 0.2f, 0, 3, 10);
    m_renderer.DrawSortedSpritePolygons();
    std::vector<std::string> names;
    for (const D3DCALLRECORD& call : m_device.Calls())
        names.push_back(call.name);
    // No material and second key 0 count as no change at the start of a drawing, so no state call
    // comes before the draw, and the two polygons share it.
    EXPECT_EQ(names, (std::vector<std::string> { "DrawPrimitive" }));
    EXPECT_EQ(m_state.missingColor, 0u);
    // Another second key than 0 is a change: the missing colour's set-up.
    m_device.ClearCalls();
    // Edited in place, which works because the queue is still filled. This is the farther-on
    // polygon (0.2 after 0.1), so the change falls between the two and splits the draw.
    m_renderer.m_polygons[1].second = 1;
    m_renderer.DrawSortedSpritePolygons();
    EXPECT_EQ(d3dcalls::Lines(m_device),
        (std::vector<std::string> { "DrawPrimitive", "0:COLOROP=3", "ALPHATESTENABLE=0", "DrawPrimitive" }));
    // The first step of the missing colour: it started at 0, and one set-up took place.
    EXPECT_EQ(m_state.missingColor, 0x00102030u);
}

// Overlapping translucent polygons look different in another order, so equal depths must come out
// as they went in. The extras fall at i = 0, 5, 10, 15: 0.75 for 0 and 10 (x -1000 and -1100),
// 0.25 for 5 and 15. That makes 24 records, with the twenty equal ones at places 2 to 21.
TEST_F(D3DQueue, EqualKeysKeepTheOrderTheyWereQueuedIn)
{
    // 20 polygons of one key among nearer and farther ones.
    for (int i = 0; i < 20; ++i) {
        Queue(&m_one, 0.5f, 0, 3, float(10 * i));
        if (i % 5 == 0)
            Queue(&m_one, i % 10 == 0 ? 0.75f : 0.25f, 0, 3, float(-10 * i - 1000));
    }
    // The sort orders pointers into m_polygons and moves no record, so the list is good only until
    // the queue grows or is cleared.
    std::vector<C3DDeferredPolygon*> sorted;
    SortDeferredPolygons(m_renderer.m_polygons, sorted);
    ASSERT_EQ(sorted.size(), 24u);
    EXPECT_EQ(sorted[0]->depth, 0.25f);
    EXPECT_EQ(sorted[1]->depth, 0.25f);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(m_renderer.m_vertices[sorted[size_t(2 + i)]->firstVertex].x, float(10 * i)) << i;
    EXPECT_EQ(sorted[22]->depth, 0.75f);
    EXPECT_EQ(m_renderer.m_vertices[sorted[22]->firstVertex].x, -1000.0f);
    EXPECT_EQ(m_renderer.m_vertices[sorted[23]->firstVertex].x, -1100.0f);

    m_renderer.DrawSortedSpritePolygons();
    const std::vector<float> x = DrawnX();
    ASSERT_EQ(x.size(), 72u);
    // The two polygons at 0.25 take the first 6 of the 72 vertices, so equal polygon i starts at 6
    // + 3i.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(x[size_t(6 + 3 * i)], float(10 * i)) << i;
    EXPECT_EQ(m_renderer.m_sorted.size(), 24u);
}

TEST_F(D3DQueue, TheDrawingTimeIsAdded)
{
    m_renderer.DrawSortedSpritePolygons();
    EXPECT_EQ(m_renderer.m_drawTime, 0.0) << "an empty queue is not timed";
    Queue(&m_one, 0.1f);
    m_renderer.DrawSortedSpritePolygons();
    // Exact equality holds because 0.5 has an exact binary form and the clock was read just twice;
    // a reading taken for the empty queue would not change this, but an added difference would.
    EXPECT_EQ(m_renderer.m_drawTime, 0.5);
}

// With no corners the polygon still ORs its clip codes into the batch's flags, 0x1 | 0x30 = 0x31,
// and the write position stays put. Drawn through the queue it still gets its material set-up, but
// the empty batch sends no draw.
TEST_F(D3DQueue, AnEmptyPolygonOnlyAddsItsFlags)
{
    m_batch.m_stateFlags = 0x1;
    C3DDeferredPolygon& record = Queue(&m_one, 0.1f, 0, 0);
    record.clipCodes = 0x30;
    CQuadVertex* write = m_batch.m_write;
    EmitDeferredPolygon(m_renderer.m_vertices, record, m_batch);
    EXPECT_EQ(m_batch.m_stateFlags, 0x31u);
    EXPECT_EQ(m_batch.m_write, write);
    m_renderer.DrawSortedSpritePolygons();
    EXPECT_TRUE(m_device.Named("DrawPrimitive").empty());
    EXPECT_EQ(m_device.Named("SetTexture").size(), 1u);
}

TEST_F(D3DQueue, UncarriedWordsAreFreshAndAPentagonIsThreeTriangles)
{
    // A polygon that carries everything, then the same slots for one that carries nothing.
    for (uint32_t format : { 15u, 0u }) {
        SCOPED_TRACE(format);
        m_renderer.ClearPolygons();
        Queue(nullptr, 0.1f, 0, 5, 1, format);
        for (C3DClipVertex& v : m_renderer.m_vertices) {
            v.diffuse = 0x12345678;
            v.specular = 0x9ABCDEF0;
            v.u0 = v.v0 = 7;
            v.u1 = v.v1 = 8;
        }
        m_device.ClearCalls();
        m_renderer.DrawSortedSpritePolygons();
        const std::vector<float> x = DrawnX();
        // The fan over corners 1 to 5 is 1 2 3, then 3 1 4, then 4 1 5: each further triangle
        // starts with the last corner emitted, goes back to the first and adds a new one. Five
        // corners thus give 9 vertices.
        EXPECT_EQ(x, (std::vector<float> { 1, 2, 3, 3, 1, 4, 4, 1, 5 }));
        // With format 0 the values put in the queue must not show, nor those the first round left
        // in the batch: diffuse falls back to white, specular and the coordinates to 0. Position
        // and rhw are written in either case.
        for (const CQuadVertex& v : Drawn(0)) {
            EXPECT_EQ(v.diffuse, format ? 0x12345678u : 0xFFFFFFFFu);
            EXPECT_EQ(v.specular, format ? 0x9ABCDEF0u : 0u);
            EXPECT_EQ(v.u0, format ? 7.0f : 0.0f);
            EXPECT_EQ(v.v1, format ? 8.0f : 0.0f);
            EXPECT_EQ(v.y, 10.0f);
            EXPECT_EQ(v.z, 0.5f);
            EXPECT_EQ(v.rhw, 0.1f);
        }
    }
    // The overrides the material set-up left apply to the position-only words too.
    m_batch.m_useAlpha = 1;
    // Only the alpha override is switched on, so white keeps its colour and takes the top byte
    // 0x40. The polygon has no material and second key 0, so no set-up replaces the override
    // before the draw.
    m_batch.SetVertexColor(0x40000000);
    m_device.ClearCalls();
    m_renderer.DrawSortedSpritePolygons();
    EXPECT_EQ(Drawn(0).at(0).diffuse, 0x40FFFFFFu);
}

TEST_F(D3DQueue, TheTwoAppendsKeyByAThirdOfTheSumAndByTheMean)
{
    softface::Face face;
    C3DMaterial material;
    // rhw 0.5, 0.25, 0.25
    face.Place({ C3DVector(0, 0, 2), C3DVector(2, 0, 4), C3DVector(0, 2, 4) });
    QueueWholeFace<POLY_DIFFUSE>(face.renderer, face.renderer.m_face, &material, 5, 6, face.renderer.m_vertices,
        face.renderer.m_polygons);
    // One corner before the near plane at 2: rhw 0.5 and 0.5 at the cuts, 0.125 and 0.125 kept.
    face.camera.SetNear(2);
    face.Place({ C3DVector(0, 0, 1), C3DVector(2, 0, 8), C3DVector(0, 2, 8) });
    QueueClippedFace<POLY_DIFFUSE>(face.renderer, face.renderer.m_face, face.camera, &material, 5, 6,
        face.renderer.m_vertices, face.renderer.m_polygons);
    ASSERT_EQ(face.renderer.m_polygons.size(), 2u);
    const C3DDeferredPolygon& whole = face.renderer.m_polygons[0];
    const C3DDeferredPolygon& piece = face.renderer.m_polygons[1];
    // rhw is 1/z, so the sum is 1 and a third of it is 0.33333334. Cutting off the corner at z = 1
    // leaves four corners, whose mean is (0.5 + 0.5 + 0.125 + 0.125) / 4 = 0.3125.
    EXPECT_EQ(whole.depth, 0.33333334f);
    EXPECT_EQ(piece.vertexCount, 4u);
    EXPECT_EQ(piece.depth, 0.3125f);
    for (const C3DDeferredPolygon* record : { &whole, &piece }) {
        EXPECT_EQ(record->material, &material);
        EXPECT_EQ(record->second, 5u);
        EXPECT_EQ(record->objectParam, 6u);
        EXPECT_EQ(record->format, uint32_t(POLY_DIFFUSE));
    }
    // The whole face put its three vertices in first, so the clipped piece starts behind them.
    EXPECT_EQ(piece.firstVertex, 3u);
}

// ---- Pictures through the device's pixel back end ------------------------------------------

using d3dpixels::Channel;
using d3dpixels::kBackground;
using d3dpixels::kSize;
using d3dpixels::Near;

// Offers two ways to the same square: through the queue, where the renderer sets the material up,
// or straight into the batch, where the test must apply the material first and flush afterwards.
class D3DQueuePixels : public d3dpixels::Picture {
protected:
    // The square (x0, y0)-(x1, y1) queued with texture coordinates 0..1.
    void QueueSquare(C3DMaterial* material, float x0, float y0, float x1, float y1, float depth)
    {
        C3DDeferredPolygon& record = m_renderer.m_polygons.emplace_back();
        record.material = material;
        record.depth = depth;
        record.vertexCount = 4;
        record.format = POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0 | POLY_UV1;
        record.firstVertex = uint32_t(m_renderer.m_vertices.size());
        // The corners run round the outline. Taken crosswise, the fan built from them would fold
        // over and leave part of the square bare.
        const float corners[4][4] = { { x0, y0, 0, 0 }, { x1, y0, 1, 0 }, { x1, y1, 1, 1 }, { x0, y1, 0, 1 } };
        for (const auto& c : corners) {
            C3DClipVertex& v = m_renderer.m_vertices.emplace_back();
            v.x = c[0];
            v.y = c[1];
            v.z = 0.5f;
            // The same rhw at each corner keeps the texture mapping linear over the square,
            // whatever the depth key.
            v.rhw = depth;
            v.u0 = c[2];
            v.v0 = c[3];
        }
    }
    // The same square emitted into the batch at once, its texture coordinates written.
    void EmitSquare(float x0, float y0, float x1, float y1)
    {
        m_batch.BeginQuad();
        const float corners[4][4] = { { x0, y0, 0, 0 }, { x1, y0, 1, 0 }, { x1, y1, 1, 1 }, { x0, y1, 0, 1 } };
        for (const auto& c : corners) {
            const float position[4] = { c[0], c[1], 0.5f, 1.0f };
            // Written before EmitVertex, which completes the vertex at the write position. White
            // leaves the texture's colours as they are where the two are multiplied.
            m_batch.m_write->diffuse = 0xFFFFFFFF;
            m_batch.SetVertexUV0(&c[2]);
            m_batch.EmitVertex(position);
        }
    }
};

TEST_F(D3DQueuePixels, AnOpaqueGroupWithOpacityCutsOutItsAlphaZeroTexels)
{
    m_textures.reserve(1);
    // 1-5-5-5: the left half transparent black, the right half opaque red.
    C3DMaterial material;
    material.flags = MATERIAL_OPACITY;
    // 0xFC00 is the alpha bit and five full red bits. Stretched over 32 pixels a texel is 2 wide,
    // so the edge between the halves lies at x = 16, well away from the pixels read at 4 and 28.
    material.texture = Texture(PFID_A1R5G5B5, [](int x, int) { return x < 8 ? 0x0000u : 0xFC00u; });
    ASSERT_EQ(m_state.ApplyMaterial(&m_batch, &material, 0, 0), D3D_DRAW_NOW);
    EmitSquare(0, 0, kSize, kSize);
    // The square waits in the batch until this; reading pixels before it would show the
    // background.
    m_batch.FlushQuads();
    for (int y : { 4, 28 }) {
        EXPECT_TRUE(Near(Pixel(4, y), kBackground)) << y;
        EXPECT_TRUE(Near(Pixel(28, y), 0x00FF0000)) << y;
    }
}

TEST_F(D3DQueuePixels, AnAdditiveGroupAddsItsTexture)
{
    m_textures.reserve(1);
    C3DMaterial material;
    material.flags = MATERIAL_ADDITIVE;
    material.texture = Texture(PFID_X8R8G8B8, [](int, int) { return 0x00804020u; });
    ASSERT_EQ(m_state.ApplyMaterial(&m_batch, &material, 0, 0), D3D_DRAW_NOW);
    EmitSquare(0, 0, kSize, kSize);
    m_batch.FlushQuads();
    // Source and target are added per channel: 0x80 and 0x40 over black stay, and blue 0x20 + 0xFF
    // is held at 0xFF.
    EXPECT_TRUE(Near(Pixel(4, 28), 0x008040FF));
    EXPECT_TRUE(Near(Pixel(28, 4), 0x008040FF));
}

TEST_F(D3DQueuePixels, ATextureFactorSpriteAtHalfAlpha)
{
    m_textures.reserve(1);
    C3DMaterial sprite;
    sprite.flags = MATERIAL_TEXTURE_FACTOR;
    // Alpha 0.5 is 127.5 of 255 and packs to 127, which is why the result has red 0x7F and blue
    // 0x80 instead of two equal halves.
    sprite.color2 = C3DVector4(1.0f, 1.0f, 1.0f, 0.5f);
    sprite.texture = Texture(PFID_A8R8G8B8, [](int, int) { return 0xFFFF0000u; });
    QueueSquare(&sprite, 0, 0, kSize, kSize, 0.5f);
    m_renderer.DrawSortedSpritePolygons();
    // Red at 127/255 over blue.
    EXPECT_TRUE(Near(Pixel(4, 28), 0x007F0080));
    // The two pixels lie on opposite sides of the diagonal from the first corner to the third, so
    // both triangles of the square are tested.
    EXPECT_TRUE(Near(Pixel(28, 4), 0x007F0080));
}

TEST_F(D3DQueuePixels, AMixedQueueIsDrawnFarToNear)
{
    m_textures.reserve(3);
    // Two translucent layers by their own alpha, and an opaque-coloured additive one.
    C3DMaterial red, green, glow;
    red.texture = Texture(PFID_A8R8G8B8, [](int, int) { return 0x80FF0000u; });
    green.texture = Texture(PFID_A8R8G8B8, [](int, int) { return 0x8000FF00u; });
    glow.flags = MATERIAL_ADDITIVE;
    glow.texture = Texture(PFID_X8R8G8B8, [](int, int) { return 0x00000040u; });
    // Queued nearest first: green over the left three quarters, red over the
    // right three quarters, and the glow, farthest, over the whole.
    QueueSquare(&green, 0, 0, 24, kSize, 0.5f);
    QueueSquare(&red, 8, 0, kSize, kSize, 0.25f);
    QueueSquare(&glow, 0, 0, kSize, kSize, 0.125f);
    m_renderer.DrawSortedSpritePolygons();
    // Three different materials in a row, so no two squares can share a draw.
    EXPECT_EQ(m_device.Named("DrawPrimitive").size(), 3u);
    // Blue 255 + 64 saturates; then red over it, then green over both.
    const double a = 128.0 / 255.0;
    // Blends one layer over another per channel by alpha 0x80, or 128/255. Red over blue gives
    // 0x80007F, and green over that 0x40803F.
    auto over = [&](DWORD top, DWORD below) {
        DWORD out = 0;
        for (int shift : { 16, 8, 0 })
            out |= DWORD(std::lround(Channel(top, shift) * a + Channel(below, shift) * (1 - a))) << shift;
        return out;
    };
    const DWORD glowed = 0x000000FF;
    for (int y : { 4, 28 }) {
        EXPECT_TRUE(Near(Pixel(4, y), over(0x0000FF00, glowed))) << y;
        // Only this column has both layers, so it shows their order: red drawn last would give
        // about 0x80403F. The glow's place shows in the blue, as adding it after the layers would
        // raise the result by 64.
        EXPECT_TRUE(Near(Pixel(16, y), over(0x0000FF00, over(0x00FF0000, glowed)))) << y;
        EXPECT_TRUE(Near(Pixel(28, y), over(0x00FF0000, glowed))) << y;
    }
}

} // namespace
