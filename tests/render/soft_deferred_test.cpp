// The software path's drawing of the deferred queue: order, fans, the
// rasteriser's set-up per material (state words, texture levels, locks), vertex
// conversion, timing and the records it refuses.
#include "kit/fake_time.h"
#include "kit/reader_checks.h"
#include "kit/recording_rasterizer.h"
#include "log/Log.h"
#include "math3d/Material.h"
#include "platform/Clock.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"
#include "soft_texture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Puts a renderer on a recording rasteriser so that the deferred queue can be drawn without
// pixels. A test fills the renderer's polygon and vertex lists through Add, calls
// DrawDeferredSoftware, then reads the recorder: its polygons say what was drawn and in what
// order, its calls say how the rasteriser was set up. The rasteriser type is a parameter so that a
// test can put in a recorder that notes more. The cached state word and the raster records are
// globals shared between tests, so each test starts them from known values where it depends on
// them.
template <class Raster> struct QueueOf {
    QueueOf()
    {
        renderer.m_output = C3DSoftOutput { &raster, &state };
        // This is a global, so a word left by an earlier test would otherwise carry over into this
        // one.
        g_nRasterCachedState = RASTER_FLAT;
        raster.Arm();
    }
    // Queues a record of `count` vertices whose x are id * 10 + k.
    C3DDeferredPolygon& Add(uint32_t id, float depth, C3DMaterial* material, uint32_t count = 3,
        uint32_t format = 0, uintptr_t second = 0)
    {
        // Use the returned reference before the next Add, since a growing list may move its
        // records.
        C3DDeferredPolygon& record = renderer.m_polygons.emplace_back();
        record.depth = depth;
        record.material = material;
        record.second = second;
        record.format = format;
        record.vertexCount = count;
        // Taken before the vertices are appended, so it is the index of the first of them: with
        // records of three, the second starts at 3.
        record.firstVertex = uint32_t(renderer.m_vertices.size());
        for (uint32_t k = 0; k < count; ++k) {
            C3DClipVertex& v = renderer.m_vertices.emplace_back();
            // Id 2 gives 20, 21, 22. The id can be read back from x as long as a record has no
            // more than ten vertices.
            v.x = float(id * 10 + k);
            v.y = float(k);
            v.z = 0.5f;
            // The vertex's 1/z agrees with the sort key, while z stays 0.5, so a test can tell
            // which of the two reached the rasteriser.
            v.rhw = depth;
        }
        return record;
    }
    // The first x of every polygon drawn, divided by 10: the record it came from.
    std::vector<int> Drawn() const
    {
        // One entry for each polygon the rasteriser received, not for each record: a record of
        // five vertices would list its id three times, once per triangle of its fan.
        std::vector<int> ids;
        for (const kit::RecordingRasterizer::Polygon& p : raster.polygons)
            ids.push_back(int(p.records[0].x) / 10);
        return ids;
    }
    std::vector<uint32_t> States() const
    {
        std::vector<uint32_t> states;
        for (const kit::RecordingRasterizer::Call& call : raster.calls)
            if (call.name == "SetState")
                states.push_back(call.value);
        return states;
    }

    // The renderer holds pointers to the two members before it. Members are destroyed in reverse
    // order, so it goes before what it points at.
    Raster raster;
    CSoftRenderState state;
    C3DRenderer renderer { nullptr };
};
using Queue = QueueOf<kit::RecordingRasterizer>;

// Records the width of every texture bound: the level it is locked at.
struct WidthProbe : kit::RecordingRasterizer {
    void SetTexture(CPixelBuffer* texture) override
    {
        // A null texture is an unbinding and has no width. The call is still passed on, so the
        // recorder's own list stays complete.
        if (texture)
            widths.push_back(texture->m_width);
        kit::RecordingRasterizer::SetTexture(texture);
    }
    std::vector<uint32_t> widths;
};

TEST(C3DDeferredSoftware, FarthestFirstAndEqualKeysInQueueOrder)
{
    Queue q;
    q.Add(1, 0.5f, nullptr);
    q.Add(2, 0.2f, nullptr);
    q.Add(3, 0.5f, nullptr);
    q.Add(4, 0.1f, nullptr);
    q.Add(5, 0.5f, nullptr);
    q.renderer.DrawDeferredSoftware();
    // The key is 1/z, so the smallest is the farthest: 0.1, then 0.2, then the three records of
    // 0.5 as they were queued.
    EXPECT_EQ(q.Drawn(), (std::vector<int> { 4, 2, 1, 3, 5 }));
    // The records and vertices stay for the frame; one set-up for the one material.
    EXPECT_EQ(q.renderer.m_polygons.size(), 5u);
    EXPECT_EQ(q.States(), (std::vector<uint32_t> { RASTER_FLAT }));
}

TEST(C3DDeferredSoftware, APolygonIsDrawnAsAFanOfTriangles)
{
    // A record of n vertices gives n - 2 triangles, each starting at vertex 0, so two vertices
    // give none.
    struct Case {
        uint32_t count;
        std::vector<std::vector<int>> triangles; // vertex numbers
    };
    const Case cases[] = {
        { 2, {} },
        { 3, { { 0, 1, 2 } } },
        { 4, { { 0, 1, 2 }, { 0, 2, 3 } } },
        { 5, { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 4 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Queue q;
        q.Add(1, 0.5f, nullptr, c.count);
        q.renderer.DrawDeferredSoftware();
        std::vector<std::vector<int>> drawn;
        for (const kit::RecordingRasterizer::Polygon& p : q.raster.polygons) {
            std::vector<int> corners;
            // Id 1 puts x at 10 and up; taking 10 off leaves the vertex number.
            for (const CRasterVertex& v : p.records)
                corners.push_back(int(v.x) - 10);
            drawn.push_back(corners);
            EXPECT_FALSE(p.viaDrawTriangle) << "the flat state has no linear twin";
        }
        EXPECT_EQ(drawn, c.triangles);
    }
}

TEST(C3DDeferredSoftware, VerticesCarryColourAndPairsByTheirFormat)
{
    for (uint32_t format : { 0u, uint32_t(POLY_DIFFUSE), uint32_t(POLY_UV0),
             uint32_t(POLY_DIFFUSE | POLY_UV0 | POLY_SPECULAR | POLY_UV1) }) {
        SCOPED_TRACE(format);
        Queue q;
        q.Add(1, 0.25f, nullptr, 3, format);
        // The values are set whatever the format says, so a format without the bit has to leave
        // them unused.
        for (C3DClipVertex& v : q.renderer.m_vertices) {
            v.diffuse = 0x80FF4000;
            v.u0 = 0.75f;
            v.v0 = 0.125f;
        }
        // What the records held before.
        for (CRasterVertex& r : g_RasterVertex)
            r.u = r.v = r.c0 = r.c1 = r.c2 = -1.0f;
        // Only the two plane bits are expected at the rasteriser: the 0x80 must be masked off on
        // the way.
        q.renderer.m_polygons[0].clipCodes = 0x80 | CLIP_LEFT | CLIP_NEAR;
        q.renderer.DrawDeferredSoftware();
        ASSERT_EQ(q.raster.polygons.size(), 1u);
        const CRasterVertex& r = q.raster.polygons[0].records[1];
        EXPECT_EQ(r.x, 11.0f);
        EXPECT_EQ(r.y, 1.0f);
        EXPECT_EQ(r.z, 0.25f) << "the depth is 1/z";
        const bool diffuse = (format & POLY_DIFFUSE) != 0;
        EXPECT_EQ(r.c0, diffuse ? 1.0f : -1.0f);
        // Green is 0x40, that is 64 steps of a channel. The size of one step is taken from
        // UnpackARGB itself, so the exact comparison holds.
        EXPECT_EQ(r.c1, diffuse ? float(0x40) * UnpackARGB(0x01).z : -1.0f);
        EXPECT_EQ(r.c2, diffuse ? 0.0f : -1.0f);
        EXPECT_EQ(r.u, (format & POLY_UV0) ? 0.75f : -1.0f);
        EXPECT_EQ(r.v, (format & POLY_UV0) ? 0.125f : -1.0f);
        EXPECT_EQ(q.raster.m_nClipCode, uint32_t(CLIP_LEFT | CLIP_NEAR));
    }
}

TEST(C3DDeferredSoftware, StateWordsByMaterial)
{
    struct Case {
        const char* what;
        bool texture;
        bool paletted;
        uint32_t flags;
        uint8_t depth;
        Names calls;
        uint32_t state;
    };
    // The queue holds materials of variable transparency: the blend, its factor
    // the second colour as the light. Without it opaque.
    constexpr uint32_t VAR = MATERIAL_VARIABLE_TRANSPARENCY;
    // The words differ by one part per property: depth adds 0x4, a palette 0x8000, the colour key
    // 0x400000 and variable transparency 0x10000000. So 0x1030000A with palette, key and depth
    // becomes 0x1070800E. An untextured row stays at the flat state even with depth on.
    const Case cases[] = {
        { "no material", false, false, VAR, 1, { "SetColor", "SetState" }, RASTER_FLAT },
        { "untextured", false, false, VAR | MATERIAL_OPACITY, 1, { "SetColor", "SetState" }, RASTER_FLAT },
        { "textured", true, false, VAR, 0, { "SetTexture", "SetLight", "SetState", "SetTexture" },
            0x1030000A },
        { "textured, depth", true, false, VAR, 1, { "SetTexture", "SetLight", "SetState", "SetTexture" },
            0x1030000E },
        { "textured, keyed", true, false, VAR | MATERIAL_OPACITY, 0,
            { "SetTexture", "SetColorKey", "SetLight", "SetState", "SetTexture" }, 0x1070000A },
        { "paletted", true, true, VAR, 0,
            { "SetTexture", "SetPalette", "SetLight", "SetState", "SetTexture", "SetPalette" }, 0x1030800A },
        { "paletted, keyed, depth", true, true, VAR | MATERIAL_OPACITY, 1,
            { "SetTexture", "SetPalette", "SetColorKeyIndex", "SetLight", "SetState", "SetTexture",
                "SetPalette" },
            0x1070800E },
        { "textured, opaque", true, false, 0, 1, { "SetTexture", "SetState", "SetTexture" }, 0x30000E },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Queue q;
        q.state.depth = c.depth;
        C3DMaterial material;
        material.flags = c.flags;
        material.color1 = C3DVector4(0.0f, 1.0f, 0.0f, 0.5f);
        material.color2 = C3DVector4(0.25f, 0.5f, 0.75f, 1.0f);
        CTexture texture;
        if (c.texture) {
            softtexture::MakeImage(texture, c.paletted);
            material.texture = &texture;
        }
        // The row without a material is known by its text, here and in the colour check below, so
        // the wording must change in all these places together.
        q.Add(1, 0.5f, std::string(c.what) == "no material" ? nullptr : &material);
        q.renderer.DrawDeferredSoftware();
        EXPECT_EQ(q.raster.Names(), c.calls);
        ASSERT_EQ(q.States().size(), 1u);
        EXPECT_EQ(q.States()[0], c.state) << std::hex << q.States()[0];
        // Without a material the colour is opaque white. Otherwise it is color1 packed as ARGB,
        // with alpha 0.5 x 255 = 127.5 cut down to 0x7F.
        if (!c.texture) {
            EXPECT_EQ(q.raster.calls[0].value,
                material.texture || std::string(c.what) == "no material" ? 0xFFFFFFFFu : 0x7F00FF00u);
        }
        for (const kit::RecordingRasterizer::Call& call : q.raster.calls) {
            // A true-colour texture is keyed by a colour, opaque black, and a paletted one by
            // palette index 0.
            if (call.name == "SetColorKey") {
                EXPECT_EQ(call.value, 0xFF000000u);
            }
            if (call.name == "SetColorKeyIndex") {
                EXPECT_EQ(call.value, 0u);
            }
            if (call.name == "SetLight") {
                EXPECT_EQ(std::vector<float>(call.f, call.f + 4),
                    (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f }));
            }
        }
        // Locks and lock bits given back; nothing bound.
        EXPECT_FALSE(texture.memoryImage.IsLocked());
        EXPECT_EQ(texture.memoryImage.m_flags & PB_LOCK_BITS, 0u);
        if (c.paletted) {
            EXPECT_FALSE(texture.memoryImage.Palette().IsLocked());
            EXPECT_EQ(texture.memoryImage.Palette().m_flags & PB_LOCK_BITS, 0u);
        }
        // The texture is declared after the queue and so destroyed before it; a pointer left bound
        // would dangle.
        EXPECT_EQ(q.raster.GetTexture(), nullptr);
        EXPECT_EQ(q.raster.GetPalette(), nullptr);
    }
}

TEST(C3DDeferredSoftware, ATextureOfThreeLevelsIsDrawnAtTheStateLevelOrItsLast)
{
    // The image has levels 0 to 2, of widths 8, 4 and 2. State levels 3 to 5 fall back to the last
    // one, so level 5 still gives 2.
    const uint32_t widths[6] = { 8, 4, 2, 2, 2, 2 };
    for (uint8_t level = 0; level <= 5; ++level) {
        SCOPED_TRACE(int(level));
        QueueOf<WidthProbe> q;
        q.state.textureLevel = level;
        C3DMaterial material;
        CTexture texture;
        softtexture::MakeImage(texture, false, 3);
        material.texture = &texture;
        q.Add(1, 0.5f, &material);
        q.renderer.DrawDeferredSoftware();
        // A single entry also shows that the texture is bound just once.
        EXPECT_EQ(q.raster.widths, (std::vector<uint32_t> { widths[level] }));
        // The width follows the locked level, so 8 means the image is back at its top level.
        EXPECT_EQ(texture.memoryImage.m_width, 8u) << "unlocked again";
    }
}

TEST(C3DDeferredSoftware, TheRasteriserChangesOnlyWithTheMaterialOrTheSecondKey)
{
    Queue q;
    C3DMaterial a, b;
    a.color1 = C3DVector4(1, 0, 0, 1);
    b.color1 = C3DVector4(0, 0, 1, 1);
    q.Add(1, 0.1f, &a);
    q.Add(2, 0.2f, &a);
    // The last argument is the second key. Depths rise with the ids, so the records are drawn in
    // the order they are queued.
    q.Add(3, 0.3f, &a, 3, 0, 7);
    q.Add(4, 0.4f, &b, 3, 0, 7);
    q.Add(5, 0.5f, &b, 3, 0, 7);
    q.Add(6, 0.6f, nullptr);
    q.renderer.DrawDeferredSoftware();
    EXPECT_EQ(q.Drawn(), (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
    std::vector<uint32_t> colours;
    for (const kit::RecordingRasterizer::Call& call : q.raster.calls)
        if (call.name == "SetColor")
            colours.push_back(call.value);
    // Record 1 sets up a, record 3 sets it up again because the second key went from 0 to 7,
    // record 4 brings b, and record 6 has no material and gives white. Records 2 and 5 match the
    // one before them and set nothing.
    EXPECT_EQ(colours, (std::vector<uint32_t> { 0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF }));
}

TEST(C3DDeferredSoftware, AnEmptyQueueTouchesNothingAndAFullOneIsTimed)
{
    kit::FakeTime time;
    kit::UseFakeTime use(time);
    CWin32Clock::Global().Now();
    Queue q;
    time.m_msPerRead = 4;
    q.renderer.DrawDeferredSoftware();
    EXPECT_TRUE(q.raster.calls.empty());
    EXPECT_TRUE(q.raster.polygons.empty());
    // An empty queue adds no time, although each clock read would have moved the time on.
    EXPECT_EQ(q.renderer.m_timings[TIMING_DRAW].total, 0.0);
    q.Add(1, 0.5f, nullptr);
    q.renderer.DrawDeferredSoftware();
    EXPECT_EQ(q.raster.polygons.size(), 1u);
    // In seconds: the start and end reads lie one step of 4 ms apart. Another clock read in
    // between would raise the total.
    EXPECT_NEAR(q.renderer.m_timings[TIMING_DRAW].total, 0.004, 1e-9);
    time.m_msPerRead = 0;
}

TEST(C3DDeferredSoftware, ARecordWithVerticesOutsideTheListIsSkippedWithAnErrorLine)
{
    CLogCatcher log;
    Queue q;
    q.Add(1, 0.1f, nullptr);
    // Vertices 11 to 13 would be needed, and the list ends at 11.
    q.Add(2, 0.2f, nullptr).firstVertex = 11; // of 12
    // Its first vertex is 6, and 6 + 0xFFFFFFFF wraps to 5 in 32 bits, which looks inside the
    // list. The range check must not rely on that sum.
    q.Add(3, 0.3f, nullptr).vertexCount = 0xFFFFFFFF;
    q.Add(4, 0.4f, nullptr);
    q.renderer.DrawDeferredSoftware();
    // A refused record does not stop the queue: record 4 is still drawn.
    EXPECT_EQ(q.Drawn(), (std::vector<int> { 1, 4 }));
    // The text is matched as logged, with the count and first vertex of record 2; the line for
    // record 3 is not looked for.
    EXPECT_NE(log.Text().find(
                  "Erreur ( C3DRenderer \\ DrawDeferredSoftware ) : polygone de 3 sommets a partir de 11"),
        std::string::npos)
        << log.Text();
}

} // namespace
