// The Pentium MMX set-ups and edge walkers, reached through the routine table with class
// 0x04 forced: the cases of the set-up through a recording span, the values the walkers
// hand the spans, the depth-only record and its span, and whole polygons against the
// Pentium II/III and portable records.
#include "kit/pixel_buffers.h"
#include "raster/RasterScratch.h"
#include "raster/p2p3/RasterMX.h"
#include "raster/p2p3/RasterPII.h"
#include "raster/p2p3/RasterZi32b.h"
#include "raster_fixture.h"
#include "raster_polygons.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// What the span hook sees at one call, in the order the braces fill it. The edge is a copy because
// the walker steps its edge in place from row to row, so a pointer would show later values. The
// case tables below reuse the type and leave the edge empty.
struct SSpan {
    int32_t row, start, end;
    CRasterEdge left;
    int rounding;
};
// The routine pointers take no arguments and return nothing, so the hooks below can report only
// through these globals. Draw clears the spans and the count before each polygon.
std::vector<SSpan> g_spans;
int g_walks;
RasterProc g_walker;
uint8_t* g_base;
int32_t g_stride;

// Installed as the span routine. The row is worked out backwards from the row pointer, so g_base
// and g_stride must belong to the current target; SetUp reads them after BeginScene.
void RecordSpan()
{
    g_spans.push_back({ int32_t((g_pRasterRow - g_base) / g_stride), g_nRasterSpanStart, g_nRasterSpanEnd,
        *g_pRasterLeftEdge, std::fegetround() });
}

// Stands between the set-up and the real walker: it counts the call and passes it on to g_walker,
// which Draw must have set. A triangle split at its middle corner is still one walk.
void CountWalk()
{
    ++g_walks;
    g_walker();
}

// For tests that read only the gradients and steps the walker leaves in the globals.
void NoSpan() { }

// Bit 0x00200000 alone separates kPerspectiveZi32 from kZi32, and 0x00100000 alone separates
// kZi32Gouraud from it. Bit 0x2 is set in the affine kZi32 too, so it does not tell perspective
// from affine.
constexpr uint32_t kLinear = 0x8, kPerspective = 0x0020000A;
constexpr uint32_t kZi32 = 0x0000010E, kPerspectiveZi32 = 0x0020010E;
constexpr uint32_t kZi32Gouraud = 0x0010010E, kDepthOnly = 0x806;

// A vertex at (x, y) with depth z, texture coordinates (u, v) and intensity i.
CRasterVertex Vertex(float x, float y, float z = 0.5f, float u = 0, float v = 0, float i = 0)
{
    // The intensity goes into the eighth member, which VerticesArePreparedOnceWithoutClamp reads
    // back as c2.
    return { x, y, z, u, v, 0, 0, i, 0 };
}

class RasterMX : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        WithFeatures(m_raster, kFeaturesMmx);
        m_raster.SetViewport(CScreenRect(0, 0, 639, 479));
        m_raster.SetRenderTarget(&m_target);
        m_raster.SetZBuffer(&m_z);
        m_raster.BeginScene();
        m_raster.SetTexture(&m_texture);
        // With both scales at 1 the prepared u and v are the given ones, multiplied by z in
        // perspective only, so expected values can be written down directly.
        g_fRasterUScale = g_fRasterVScale = 1.0f;
        g_base = g_pRasterTargetBits;
        g_stride = g_nRasterTargetStride;
    }
    // The polygon through the record the context selects for `state`, its walker counted and
    // its spans recorded.
    void Draw(uint32_t state, const std::vector<CRasterVertex>& polygon)
    {
        m_raster.SetState(state);
        // A failing ASSERT here returns from Draw alone; the calling test goes on with the spans
        // and the count of the polygon before.
        ASSERT_EQ(m_raster.m_pRoutine->kind & 0xFF, RASTER_CLASS_MMX) << m_raster.m_pRoutine->name;
        ASSERT_EQ(g_pfnRasterTriangle, RasterTriangleMX(state)) << m_raster.m_pRoutine->name;
        // Taken from the record and not from g_pfnRasterEdge: that pointer still holds CountWalk
        // after an earlier Draw, and CountWalk would then call itself without end.
        g_walker = m_raster.m_pRoutine->edge;
        // SetState installs the record's own walker, so the hooks have to go in after it.
        g_pfnRasterEdge = CountWalk;
        g_pfnRasterSpan = RecordSpan;
        g_spans.clear();
        g_walks = 0;
        // The set-up prepares the vertices in place (it adds 0.5 to x and y, for one), so the list
        // is filled afresh for each polygon.
        RasterClearVertices();
        for (const CRasterVertex& v : polygon)
            RasterAppendVertex(v);
        g_pfnRasterTriangle();
    }
    // The rows drawn.
    static std::set<int32_t> Rows()
    {
        // A row whose span came out empty is missing here, since the walker makes no span call for
        // it.
        std::set<int32_t> rows;
        for (const SSpan& s : g_spans)
            rows.insert(s.row);
        return rows;
    }
    // Both ends are included, so Range(5, 24) is twenty rows.
    static std::set<int32_t> Range(int32_t first, int32_t last)
    {
        std::set<int32_t> rows;
        for (int32_t r = first; r <= last; ++r)
            rows.insert(r);
        return rows;
    }

    CSoftRasterizer m_raster;
    // The same size as the viewport set in SetUp, so the clip rows of the cases below are 0 to
    // 479.
    CCountingBuffer m_target { 640, 480, PFID_R5G6B5 };
    CCountingBuffer m_z { 640, 480, PFID_Z32 };
    CCountingBuffer m_texture { 16, 16, PFID_R5G6B5 };
};

} // namespace

TEST_F(RasterMX, RecordsOfClass04DrawThroughTheirOwnSetUps)
{
    // Every record 413-517 is selected by its state under class 0x04 and draws through the
    // Pentium MMX set-up and walker.
    CCountingBuffer texture8(16, 16, PFID_PALETTE8), palette(256, 35, PFID_R5G6B5), z16(640, 480, PFID_Z16);
    size_t own = 0;
    for (size_t i = 413; i < RASTER_ROUTINE_COUNT; ++i) {
        const CRasterRoutine& record = g_RasterRoutines[i];
        m_raster.SetTexture(record.state & RASTER_TEXTURE8 ? &texture8 : &m_texture);
        m_raster.SetPalette(&palette);
        // The depth-only state is paired with a 16-bit Z buffer, the other states with the 32-bit
        // one.
        m_raster.SetZBuffer(record.state == kDepthOnly ? &z16 : &m_z);
        // The twin bit is masked out of the request only. The record must still be the one found,
        // and its set-up and walker are looked up below with its full state.
        m_raster.SetState(record.state & ~RASTER_LINEARTWIN);
        // Stops at the first wrong record, as the two checks after it would otherwise judge the
        // routines of another one.
        ASSERT_EQ(IndexOf(m_raster.m_pRoutine), i) << record.name;
        ++own;
        EXPECT_EQ(g_pfnRasterTriangle, RasterTriangleMX(record.state)) << record.name;
        EXPECT_EQ(g_pfnRasterEdge, RasterEdgeMX(record.state)) << record.name;
    }
    // Indices 413 to 517 make 105 records; a table that grows or shrinks fails here.
    EXPECT_EQ(own, 105u);
    // The set-ups of each family by the state's perspective, intensity and Z bits.
    struct {
        uint32_t state;
        RasterProc triangle, edge;
    } families[] = {
        { 0x8, RasterTriangleLinearMX, RasterEdgeLinearMX },
        { 0x4020800A, RasterTriangleFastPerspectiveMX, RasterEdgeFastPerspectiveMX },
        { 0x10108008, RasterTriangleLinearGouraudmonoMX, RasterEdgeLinearGouraudmonoMX },
        { 0x4070000A, RasterTriangleFastPerspectiveGouraudmonoMX, RasterEdgeFastPerspectiveGouraudmonoMX },
        { 0x1400810E, RasterTriangleLinearZi32MX, RasterEdgeLinearZi32MX },
        { 0x4020010E, RasterTriangleFastPerspectiveZi32MX, RasterEdgeFastPerspectiveZi32MX },
        { 0x0050010E, RasterTriangleLinearZi32GouraudmonoMX, RasterEdgeLinearZi32GouraudmonoMX },
        { 0x5070810E, RasterTriangleFastPerspectiveZi32GouraudmonoMX, RasterEdgeFastPerspectiveZi32GouraudmonoMX },
        { 0x806, RasterTriangleZi32b15MX, RasterEdgeZi32b15MX },
        { 0x6, nullptr, nullptr },
        { 0x106, nullptr, nullptr },
    };
    for (const auto& f : families) {
        EXPECT_EQ(RasterTriangleMX(f.state), f.triangle) << std::hex << f.state;
        EXPECT_EQ(RasterEdgeMX(f.state), f.edge) << std::hex << f.state;
    }
}

// Coverage follows from the biased corners: row r is sampled at y = r + 1 and the columns are the
// truncated edge positions. In "flat top" the left edge at row 24 is at 20.2 - 10 * 1.2 / 20.5 +
// 0.5 = 20.1 and the right one at 21.3, giving columns 20 to 21. At row 25 both truncate to 20, so
// the span is empty and the last recorded row is 24. In "three rows equal" the biased y values
// 6.1, 6.1 and 6.9 all truncate to 6, so there is no walk.
TEST_F(RasterMX, TrianglesOfTheSetUp)
{
    struct {
        const char* what;
        std::vector<CRasterVertex> polygon;
        int walks;
        std::set<int32_t> rows;
        SSpan first, last; // row, start, end; not checked where end is 0
    } cases[] = {
        { "flat top", { Vertex(10.2f, 5.2f), Vertex(30.2f, 5.3f), Vertex(20.2f, 25.7f) }, 1, Range(5, 24),
            { 5, 10, 30, {}, 0 }, { 24, 20, 21, {}, 0 } },
        { "flat bottom", { Vertex(10.2f, 25.2f), Vertex(30.2f, 25.3f), Vertex(20.2f, 5.7f) }, 1, Range(6, 24),
            { 6, 20, 21, {}, 0 }, { 24, 11, 30, {}, 0 } },
        { "middle corner above the clip", { Vertex(10.2f, -25.2f), Vertex(30.2f, -5.3f), Vertex(20.2f, 30.7f) }, 1,
            Range(0, 29), { 0, 15, 29, {}, 0 }, {} },
        { "middle corner below the clip", { Vertex(10.2f, 470.2f), Vertex(30.2f, 485.3f), Vertex(20.2f, 500.7f) },
            1, Range(470, 479), {}, {} },
        { "three rows equal", { Vertex(1, 5.6f), Vertex(20, 5.6f), Vertex(9, 6.4f) }, 0, {}, {}, {} },
        { "above the clip", { Vertex(10, -25.2f), Vertex(30, -5.3f), Vertex(20, -0.7f) }, 0, {}, {}, {} },
        { "below the clip", { Vertex(10, 480.2f), Vertex(30, 485.3f), Vertex(20, 500.7f) }, 0, {}, {}, {} },
        { "five corners, the first triangle above the clip",
            { Vertex(100, -50), Vertex(150, -40), Vertex(160, -10), Vertex(140, 50), Vertex(90, 40) }, 2,
            Range(0, 49), {}, {} },
    };
    // Coverage depends on x and y alone, so the affine and the perspective set-up must meet the
    // same table.
    for (uint32_t state : { kLinear, kPerspective }) {
        for (const auto& c : cases) {
            Draw(state, c.polygon);
            EXPECT_EQ(g_walks, c.walks) << c.what;
            EXPECT_EQ(Rows(), c.rows) << c.what;
            if (c.first.end != 0) {
                // An empty list must end the test here, because front and back on it are
                // undefined.
                ASSERT_FALSE(g_spans.empty()) << c.what;
                EXPECT_EQ(g_spans.front().row, c.first.row) << c.what;
                EXPECT_EQ(g_spans.front().start, c.first.start) << c.what;
                EXPECT_EQ(g_spans.front().end, c.first.end) << c.what;
            }
            if (c.last.end != 0) {
                EXPECT_EQ(g_spans.back().row, c.last.row) << c.what;
                EXPECT_EQ(g_spans.back().start, c.last.start) << c.what;
                EXPECT_EQ(g_spans.back().end, c.last.end) << c.what;
            }
        }
    }
}

TEST_F(RasterMX, GradientsAndStepsOfTheWalker)
{
    // The plane's gradients; row 5 has an empty span and no call, the row pointer still moves.
    Draw(kLinear,
        { Vertex(10.2f, 5.3f, 0.5f, 0.1f, 0.2f), Vertex(30.7f, 20.9f, 0.5f, 0.9f, 0.3f),
            Vertex(5.1f, 40.2f, 0.5f, 0.4f, 0.8f) });
    // From the corner differences (20.5, 15.6) and (-5.1, 34.9) the determinant is 795.01; with u
    // differences 0.8 and 0.3 the gradient is (0.8 * 34.9 - 0.3 * 15.6) / 795.01 = 0.0292323.
    EXPECT_NEAR(g_fRasterDuDx, 0.0292323, 5e-7);
    EXPECT_NEAR(g_fRasterDvDx, -0.0073836, 5e-7);
    ASSERT_FALSE(g_spans.empty());
    // At row 5 the edges, at 10.67 and 10.96, truncate to the same column 10. At row 6 they are at
    // 10.5 and 12.3, which gives columns 10 to 12.
    EXPECT_EQ(g_spans.front().row, 6);
    EXPECT_EQ(g_spans.front().start, 10);
    EXPECT_EQ(g_spans.front().end, 12);
    EXPECT_EQ(g_spans.back().row, 39);
    EXPECT_EQ(g_spans.back().start, 5);
    EXPECT_EQ(g_spans.back().end, 6);
    for (const SSpan& s : g_spans)
        EXPECT_EQ(s.rounding, FE_TOWARDZERO);

    // A gradient of 56.21 at a scale of 2^18: a step of 56 x 64.
    g_fRasterUScale = 262144.0f;
    Draw(kLinear, { Vertex(0, 0), Vertex(100, 0, 0.5f, float(100 * 56.21 / 262144)), Vertex(0, 50) });
    EXPECT_NEAR(g_fRasterDuDx, 56.21, 1e-3);
    // The gradient is truncated before it is multiplied: 56 * 64 = 3584, where 56.21 * 64 would
    // give 3597.
    EXPECT_EQ(g_nRasterDu, 3584);
}

namespace {

// The walker of a state run on two edges of one row: the left one upright, the right one one
// pixel wider a row, with the right edge's steps of u, z and the intensity given.
void WalkTwoEdges(uint32_t state, float dudy, float dzdy, float didy)
{
    CRasterEdge left {}, right {};
    left.yend = right.yend = 1;
    right.x = 10;
    right.dxdy = 1;
    right.dudy = dudy;
    right.dzdy = dzdy;
    right.didy = didy;
    g_pRasterFirstLeft = &left;
    g_pRasterFirstRight = &right;
    // No second left edge: the walk ends after the one row and does not switch to a lower part.
    g_pRasterSecondLeft = nullptr;
    g_pfnRasterSpan = NoSpan;
    // No set-up runs here, so the test holds the FPU mode itself. The object needs its name: an
    // unnamed temporary would be gone before the walker is called.
    const CRasterFpuMode mode;
    RasterEdgeMX(state)();
}

} // namespace

TEST_F(RasterMX, IntegerStepsOfTheWalkers)
{
    struct {
        float didy;
        // The pair step is twice the truncated step, not the truncated double: 3276.7 gives 3276
        // and then 6552 (0x1998), whereas 2 * 3276.7 would truncate to 6553. Negative values are
        // kept in 16 bits, so -100 is 0xFF9C.
        uint16_t step, pair;
    } intensities[] = { { 3276.7f, 0x0CCC, 0x1998 }, { 20000.5f, 0x4E20, 0x9C40 }, { -100.7f, 0xFF9C, 0xFF38 } };
    for (const auto& c : intensities)
        for (uint32_t state : { 0x00100008u, 0x4030000Au, kZi32Gouraud, 0x4030810Eu }) {
            WalkTwoEdges(state, 0, 0, c.didy);
            EXPECT_EQ(RasterIntensityStep(g_nRasterDi), c.step) << c.didy << std::hex << " " << state;
            EXPECT_EQ(RasterIntensityPairStep(g_nRasterDi), c.pair) << c.didy << std::hex << " " << state;
        }
    struct {
        uint32_t state;
        float dzdy;
        // In perspective the walker scales the depth gradient itself: 1e-6 * 2^31 = 2147.48,
        // truncated to 2147. In the affine and depth-only states the vertices already carry the
        // factor 2^31, so 2147.9 is only truncated. Negative values also go toward zero.
        int32_t dz;
    } depths[] = {
        { kPerspectiveZi32, 1e-6f, 2147 },
        { kPerspectiveZi32, -1e-6f, -2147 },
        { 0x0030010E, -0.001f, -2147483 },
        { kZi32, 2147.9f, 2147 },
        { kZi32Gouraud, -2147.9f, -2147 },
        { kDepthOnly, 2147.9f, 2147 },
    };
    for (const auto& c : depths) {
        WalkTwoEdges(c.state, 0, c.dzdy, 0);
        EXPECT_EQ(g_nRasterDz, c.dz) << std::hex << c.state;
    }
    // The affine texture steps come from the stored gradient (16777219 stores as 16777218),
    // the Pentium II/III's from the unrounded one.
    CRasterEdge left {}, right {};
    // The u gradient is 16777218 - (-1) = 16777219, an odd number above 2^24 that a float cannot
    // hold. Rounded toward zero it is stored as 16777218; rounding to nearest would give 16777220.
    left.yend = right.yend = 1;
    left.dudy = -1;
    right.dxdy = 1;
    right.dudy = 16777218.0f;
    const struct {
        RasterProc edge;
        int32_t steps;
    } walkers[] = { { RasterEdgeLinearMX, 16777218 }, { RasterEdgeLinearPII, 16777219 } };
    for (auto [edge, steps] : walkers) {
        // Fresh copies for each walker, since a walk steps the edges it is given.
        CRasterEdge l = left, r = right;
        g_pRasterFirstLeft = &l;
        g_pRasterFirstRight = &r;
        g_pRasterSecondLeft = nullptr;
        g_pfnRasterSpan = NoSpan;
        const CRasterFpuMode mode;
        edge();
        // Both walkers store the same float; only the integer step tells which value it was taken
        // from.
        EXPECT_EQ(g_fRasterDuDx, 16777218.0f);
        EXPECT_EQ(g_nRasterDu, int32_t(uint32_t(steps) << 6));
    }
}

// Corners are shared between the three triangles of the polygon, so scaling them once per triangle
// would show up as a factor applied twice or more. Intensity 1.7 must stay above the full scale,
// at about 55704; the Pentium II/III set-up stops it at 32767.
TEST_F(RasterMX, VerticesArePreparedOnceWithoutClamp)
{
    // Five corners: each intensity times 32767 as it comes, each affine depth times 2^31, once.
    const float intensity[5] = { 1.7f, 0.5f, -0.25f, 1.0f, 0.0f };
    const float depth[5] = { 0.25f, 0.3f, 0.0f, 1.0f, 0.5f };
    // The factor 2^31 is applied by adding 31 to the exponent field, that is 0x0F800000 to the
    // bits: 0.25 is 0x3E800000 and becomes 0x4E000000. Zero therefore becomes the tiny value
    // 0x0F800000 and not zero, which is why the bits are compared.
    const uint32_t depthBits[5] = { 0x4E000000, 0x4E19999A, 0x0F800000, 0x4F000000, 0x4E800000 };
    const float corners[5][2] = { { 10, 0 }, { 20, 5 }, { 18, 15 }, { 5, 15 }, { 2, 6 } };
    for (uint32_t state : { kZi32Gouraud, 0x0030010Eu, kZi32 }) {
        std::vector<CRasterVertex> polygon;
        for (int k = 0; k < 5; ++k)
            polygon.push_back(Vertex(corners[k][0], corners[k][1], depth[k], 0.25f, 0.75f, intensity[k]));
        Draw(state, polygon);
        EXPECT_EQ(g_walks, 3);
        for (int k = 0; k < 5; ++k) {
            const CRasterVertex& v = g_RasterVertex[k];
            EXPECT_EQ(v.x, corners[k][0] + 0.5f);
            EXPECT_EQ(v.y, corners[k][1] + 0.5f);
            if (state & RASTER_GOURAUDMONO)
                EXPECT_NEAR(v.c2, intensity[k] * 32767.0, 0.005) << k;
            else
                EXPECT_EQ(v.c2, intensity[k]) << k;
            if (state & RASTER_PERSPECTIVE) {
                // Perspective keeps the depth as given and multiplies u by it; the affine case
                // scales the depth and leaves u alone.
                EXPECT_EQ(v.z, depth[k]);
                EXPECT_EQ(v.u, float(0.25 * depth[k]));
            } else {
                EXPECT_EQ(std::bit_cast<uint32_t>(v.z), depthBits[k]) << k;
                EXPECT_EQ(v.u, 0.25f);
            }
        }
    }
    // The vertices still hold the result of the last state, the affine kZi32: 0.3f times 2^31, and
    // 0.25 times 2^31 for the first corner.
    EXPECT_EQ(g_RasterVertex[1].z, 644245120.0f);
    EXPECT_EQ(g_RasterVertex[0].z, 536870912.0f);
}

TEST_F(RasterMX, TheCallersRoundingModeComesBack)
{
    for (int mode : { FE_UPWARD, FE_TONEAREST, FE_DOWNWARD }) {
        std::fesetround(mode);
        Draw(mode == FE_UPWARD ? kPerspective : kZi32Gouraud, { Vertex(1, 1), Vertex(20, 2), Vertex(3, 20) });
        // Read before anything else can change the mode, then put back to nearest before the
        // assertions, which may leave the test.
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(after, mode);
        ASSERT_FALSE(g_spans.empty());
        EXPECT_EQ(g_spans.front().rounding, FE_TOWARDZERO);
    }
}

// --- The depth-only record ------------------------------------------------------

namespace {

// A context of class 0x04 drawing depth alone (state 0x806) into a 16-bit Z buffer.
class RasterMXDepthOnly : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        // A fill value to recognise: a pixel that no longer reads 0x5A5A was drawn, and depth-only
        // drawing must leave none.
        FillPixels(m_target, 0x5A5A);
    }
    // The polygon through the record that `features` select for state 0x806.
    const CRasterRoutine* Draw(uint32_t features, const std::vector<CRasterVertex>& polygon)
    {
        // Set before the context is built, so that the context picks its record under these
        // features.
        CPUFeatures = features;
        CSoftRasterizer r;
        r.SetViewport(CScreenRect(0, 0, 63, 63));
        r.SetRenderTarget(&m_target);
        r.SetZBuffer(&m_z);
        r.BeginScene();
        r.SetState(kDepthOnly);
        RasterClearVertices();
        for (const CRasterVertex& v : polygon)
            RasterAppendVertex(v);
        m_rowBefore = g_pRasterRow;
        // As the draw variants call a record without a Linear twin: its set-up directly.
        g_pfnRasterTriangle();
        // The record belongs to the routine table, so the pointer stays valid after the local
        // context is gone.
        return r.m_pRoutine;
    }
    // Row by row, so element i is column i % 64 of row i / 64, as the failure messages below
    // decode it.
    std::vector<uint32_t> Depths() const
    {
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                out.push_back(GetPixel(m_z, x, y));
        return out;
    }
    CCountingBuffer m_target { 64, 64, PFID_R5G6B5 };
    CCountingBuffer m_z { 64, 64, PFID_Z16 };
    uint8_t* m_rowBefore = nullptr;
};

} // namespace

TEST_F(RasterMXDepthOnly, StoresTheUpperHalfWhereNotBelow)
{
    // Columns 0-7 of rows 0-9 hold old values; the square covers rows and columns 0-9.
    struct {
        float q;
        uint16_t old, after;
    } cases[] = {
        { 1.0f, 0x7FFF, 0x8000 },
        { 1.0f, 0x8000, 0x8000 },
        { 1.0f, 0x8001, 0x8001 },
        { 1.5f, 0x1234, 0x8000 },
        { 0.5f, 0x3FFF, 0x4000 },
        { 0.5f, 0x4000, 0x4000 },
        { 0.5f, 0x4001, 0x4001 },
    };
    for (const auto& c : cases) {
        // The whole buffer gets the old value, so the two extra rows and columns checked below
        // show that the square stops at 9.
        FillPixels(m_z, c.old);
        const CRasterRoutine* record
            = Draw(kFeaturesMmx, { Vertex(0, 0, c.q), Vertex(10, 0, c.q), Vertex(10, 10, c.q), Vertex(0, 10, c.q) });
        EXPECT_EQ(IndexOf(record), 413u);
        EXPECT_EQ(record->span, Zi32b15AsmMMX3);
        for (uint32_t y = 0; y < 12; ++y)
            for (uint32_t x = 0; x < 12; ++x)
                ASSERT_EQ(GetPixel(m_z, x, y), x < 10 && y < 10 ? c.after : c.old)
                    << c.q << " " << std::hex << c.old << " at " << x << "," << y;
        // Prepared once: x and y biased, q times 2^31; the target and its row pointer untouched.
        EXPECT_EQ(g_RasterVertex[2].x, 10.5f);
        EXPECT_EQ(g_RasterVertex[2].z, float(c.q * 2147483648.0));
        EXPECT_EQ(g_pRasterRow, m_rowBefore);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                ASSERT_EQ(GetPixel(m_target, x, y), 0x5A5Au);
    }
}

TEST_F(RasterMXDepthOnly, TheSpanDropsTheLowHalf)
{
    // D = 0x1FFFF stores 1; then D steps by g_nRasterDz per column.
    FillPixels(m_z, 0);
    // The span is called alone, with the globals a walker would leave. Column 2 is sampled at x =
    // 3, exactly at the edge, so D starts at 0x1FFFF. The upper halves of 0x1FFFF, 0x2FFFF and
    // 0x3FFFF are 1, 2 and 3; rounding would give 2 first.
    CRasterEdge left {};
    left.x = 3;
    left.z = float(0x1FFFF);
    g_pRasterLeftEdge = &left;
    g_fRasterDzDx = 0;
    g_nRasterDz = 0x10000;
    g_pRasterZRow = m_z.m_data + 5 * m_z.RowBytes();
    g_nRasterSpanStart = 2;
    g_nRasterSpanEnd = 5;
    Zi32b15AsmMMX3();
    // Columns 1 and 5 stay 0: the start column is drawn, the end column is not.
    EXPECT_EQ(GetPixel(m_z, 1, 5), 0u);
    EXPECT_EQ(GetPixel(m_z, 2, 5), 1u);
    EXPECT_EQ(GetPixel(m_z, 3, 5), 2u);
    EXPECT_EQ(GetPixel(m_z, 4, 5), 3u);
    EXPECT_EQ(GetPixel(m_z, 5, 5), 0u);
}

TEST_F(RasterMXDepthOnly, AgainstThePortableRecord)
{
    // The same elements written as "Zi32b15C" writes; the values differ by the rounding of the
    // start value at most (one unit of the upper half).
    size_t written = 0, differing = 0;
    for (const auto& polygon : RasterTestPolygons(40)) {
        // The fill value doubles as the mark of an element not written, so both runs must begin
        // from it.
        FillPixels(m_z, 0x2000);
        const CRasterRoutine* own = Draw(kFeaturesMmx, polygon);
        const std::vector<uint32_t> mmx = Depths();
        FillPixels(m_z, 0x2000);
        const CRasterRoutine* portable = Draw(0, polygon);
        const std::vector<uint32_t> c = Depths();
        ASSERT_EQ(IndexOf(own), 413u);
        ASSERT_EQ(IndexOf(portable), 1u);
        for (size_t i = 0; i < c.size(); ++i) {
            ASSERT_EQ(mmx[i] != 0x2000, c[i] != 0x2000) << i % 64 << "," << i / 64;
            written += mmx[i] != 0x2000;
            differing += mmx[i] != c[i];
            // The depths are unsigned, so the smaller is taken from the larger; a plain difference
            // could wrap.
            ASSERT_LE(mmx[i] > c[i] ? mmx[i] - c[i] : c[i] - mmx[i], 1u) << i % 64 << "," << i / 64;
        }
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                ASSERT_EQ(GetPixel(m_target, x, y), 0x5A5Au);
    }
    // Without a least number of written elements the comparison would also pass with nothing
    // drawn.
    EXPECT_GT(written, 2000u);
    EXPECT_LT(differing, written / 100) << differing << " of " << written;
}

// --- Against the Pentium II/III records ----------------------------------------------

class RasterMXAgainstPII : public RasterTest, protected SRasterTestTextures { };

// The polygons keep their intensities at or below 1.0, because only the Pentium II/III set-up
// clamps there; above it the shades would rightly differ.
TEST_F(RasterMXAgainstPII, SamePixelsAndDepths)
{
    // Intensities up to 1.0: the two classes' set-ups hand the shared spans the same values.
    const struct {
        uint32_t state;
        CPixelBuffer* texture;
        uint32_t target;
    } states[] = {
        { 0x8, &m_texture16, PFID_R5G6B5 },
        { 0x0020000A, &m_texture16, PFID_R5G6B5 },
        { 0x02000008, &m_texture16, PFID_R5G5B5 },
        { 0x0820000A, &m_texture16, PFID_R5G6B5 },
        { 0x8008, &m_texture8, PFID_R5G6B5 },
        { 0x0060800A, &m_texture8, PFID_R5G6B5 },
        { 0x00100008, &m_texture16, PFID_R5G6B5 },
        { 0x0030800A, &m_texture8, PFID_R5G6B5 },
        { 0x0000010E, &m_texture16, PFID_R5G6B5 },
        { 0x0020810E, &m_texture8, PFID_R5G6B5 },
        { 0x0010810E, &m_texture8, PFID_R5G6B5 },
        { 0x0030010E, &m_texture16, PFID_R5G5B5 },
    };
    size_t drawn = 0;
    int polygon = 0;
    for (const auto& corners : RasterTestPolygons(40)) {
        ++polygon;
        for (const auto& s : states) {
            const SDrawn mmx = DrawWithClass(kFeaturesMmx, s.state, *s.texture, s.target, corners, &m_palette);
            const SDrawn pii = DrawWithClass(kFeaturesCmov, s.state, *s.texture, s.target, corners, &m_palette);
            // Checks that the two runs really went through different set-ups; otherwise a record
            // might be compared with itself.
            ASSERT_EQ(mmx.record->kind & 0xFF, 0x04u) << std::hex << s.state;
            ASSERT_EQ(mmx.record->triangle, RasterTriangleMX(s.state)) << mmx.record->name;
            ASSERT_EQ(pii.record->triangle, RasterTrianglePII(s.state)) << pii.record->name;
            ASSERT_EQ(mmx.pixels, pii.pixels) << mmx.record->name << " polygon " << polygon;
            ASSERT_EQ(mmx.depths, pii.depths) << mmx.record->name << " polygon " << polygon;
            // Counts touched pixels over all states, so that the equalities above cannot hold
            // merely because both images are blank.
            for (uint32_t p : mmx.pixels)
                drawn += p != 0x5A5A;
        }
    }
    EXPECT_GT(drawn, 10000u);
}
