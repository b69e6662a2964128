// The K6-3D records: the set-up and edge-walking engine through a recording span (fan,
// rows and columns, ties, flat bottoms, the values handed to the spans), the spans
// against a one-pixel-at-a-time reference of their stepping and blends, and whole
// polygons against the portable records.
#include "../kit/reader_checks.h"
#include "kit/pixel_buffers.h"
#include "raster/RasterLanes.h"
#include "raster/RasterScratch.h"
#include "raster/k63d/K63DFloat.h"
#include "raster/k63d/K63DPixel.h"
#include "raster/k63d/RasterK63D.h"
#include "raster_fixture.h"
#include "raster_k63d.h"
#include "raster_polygons.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <set>
#include <string>
#include <vector>

namespace {

struct SCall {
    int32_t row, start, end;
    CRasterEdge left;
    const CRasterEdge* edge;
};
std::vector<SCall> g_spans;
int g_triangles;
RasterProc g_edgeWalker;
uint8_t* g_rowBase;
int32_t g_rowStride;

void RecordingSpan()
{
    g_spans.push_back({ int32_t((g_pRasterRow - g_rowBase) / g_rowStride), g_nRasterSpanStart, g_nRasterSpanEnd,
        *g_pRasterLeftEdge, g_pRasterLeftEdge });
}

void CountingWalker()
{
    ++g_triangles;
    g_edgeWalker();
}

using SPoint = std::pair<float, float>;
using SPixels = std::set<std::pair<int32_t, int32_t>>; // (row, column)

constexpr uint32_t kLinear = 0x8, kPerspective = 0x4020000A;
constexpr uint32_t kZi32Perspective = 0x4020010E, kGouraud = 0x00100008, kZi32LinearGouraud = 0x0010010E;

class RasterK63D : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        Clip(0, 31);
        m_raster.SetRenderTarget(&m_target);
        m_raster.SetZBuffer(&m_z);
        m_raster.BeginScene();
        g_rowBase = g_pRasterTargetBits;
        g_rowStride = g_nRasterTargetStride;
        g_fRasterUScale = g_fRasterVScale = 1.0f;
    }
    void Clip(int32_t top, int32_t bottom) { m_raster.SetViewport(CScreenRect(0, top, 31, bottom)); }
    static void Fill(const std::vector<SPoint>& points, float z = 0.5f)
    {
        RasterClearVertices();
        for (auto [x, y] : points)
            RasterAppendVertex({ x, y, z, x * 0.25f, y * 0.5f, 0, 0, 0, 0 });
    }
    // The vertex list through a state's set-up and walker into the recording span.
    static void Run(uint32_t state)
    {
        g_spans.clear();
        g_triangles = 0;
        g_edgeWalker = RasterEdgeK63D(state);
        g_pfnRasterEdge = CountingWalker;
        g_pfnRasterSpan = RecordingSpan;
        RasterTriangleK63D(state)();
    }
    static void Draw(const std::vector<SPoint>& points, uint32_t state = kLinear)
    {
        Fill(points);
        Run(state);
    }
    static SPixels Pixels()
    {
        SPixels pixels;
        for (const SCall& c : g_spans)
            for (int32_t x = c.start; x < c.end; ++x)
                EXPECT_TRUE(pixels.insert({ c.row, x }).second) << "drawn twice: " << c.row << "," << x;
        return pixels;
    }
    static SPixels Rectangle(int32_t row0, int32_t row1, int32_t col0, int32_t col1)
    {
        SPixels pixels;
        for (int32_t y = row0; y < row1; ++y)
            for (int32_t x = col0; x < col1; ++x)
                pixels.insert({ y, x });
        return pixels;
    }
    // The pixel centres strictly inside a triangle given in the caller's coordinates.
    static SPixels Inside(SPoint a, SPoint b, SPoint c)
    {
        auto side = [](SPoint p, SPoint q, double x, double y) {
            return (double(q.first) - p.first) * (y - p.second) - (double(q.second) - p.second) * (x - p.first);
        };
        SPixels pixels;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const double s0 = side(a, b, x + 0.5, y + 0.5), s1 = side(b, c, x + 0.5, y + 0.5),
                             s2 = side(c, a, x + 0.5, y + 0.5);
                if ((s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0))
                    pixels.insert({ y, x });
            }
        return pixels;
    }

    CSoftRasterizer m_raster;
    CCountingBuffer m_target { 32, 32, PFID_R5G6B5 };
    CCountingBuffer m_z { 32, 32, PFID_Z32 };
};

} // namespace

TEST_F(RasterK63D, FiveVerticesDrawThreeFanTrianglesEachPreparedOnce)
{
    const std::vector<SPoint> points = { { 15.2f, 1.3f }, { 28.1f, 7.7f }, { 24.3f, 26.2f }, { 6.6f, 28.4f },
        { 1.9f, 9.1f } };
    // Each fan triangle's own pixels, in drawing order.
    std::vector<SPixels> expected;
    for (size_t k = 2; k < points.size(); ++k)
        expected.push_back(Inside(points[0], points[k - 1], points[k]));
    for (uint32_t state : { kLinear, kPerspective, kZi32Perspective, kGouraud, kZi32LinearGouraud }) {
        Fill(points);
        std::vector<SPixels> drawn;
        g_spans.clear();
        g_triangles = 0;
        g_edgeWalker = RasterEdgeK63D(state);
        g_pfnRasterEdge = [] {
            CountingWalker();
            g_spans.push_back({ -1, 0, 0, {}, nullptr }); // the end of a triangle
        };
        g_pfnRasterSpan = RecordingSpan;
        RasterTriangleK63D(state)();
        EXPECT_EQ(g_triangles, 3) << std::hex << state;
        SPixels current;
        for (const SCall& c : g_spans) {
            if (c.row < 0) {
                drawn.push_back(current);
                current.clear();
            }
            for (int32_t x = c.start; x < c.end; ++x)
                current.insert({ c.row, x });
        }
        EXPECT_EQ(drawn, expected) << std::hex << state;
        for (size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(g_RasterVertex[k].x, points[k].first + 0.5f) << k;
            EXPECT_EQ(g_RasterVertex[k].y, points[k].second + 0.5f) << k;
        }
    }
}

TEST_F(RasterK63D, RowsAndColumnsByTheirCentres)
{
    struct {
        const char* what;
        std::vector<SPoint> points;
        SPixels pixels;
    } cases[] = {
        { "top 10.5 and bottom 20.5, edges 3.5 and 7.5",
            { { 3.5f, 10.5f }, { 7.5f, 10.5f }, { 7.5f, 20.5f }, { 3.5f, 20.5f } }, Rectangle(11, 21, 4, 8) },
        { "square on pixel corners", { { 10, 5 }, { 20, 5 }, { 20, 15 }, { 10, 15 } }, Rectangle(5, 15, 10, 20) },
        { "one row", { { 1, 5.6f }, { 20, 5.6f }, { 9, 6.4f } }, {} },
        { "beyond the right column", { { 1, 1 }, { 40, 1 }, { 40, 3 }, { 1, 3 } }, Rectangle(1, 3, 1, 32) },
        { "left of column 0", { { -9, 1 }, { 2, 1 }, { 2, 3 }, { -9, 3 } }, Rectangle(1, 3, 0, 2) },
    };
    for (const auto& c : cases) {
        for (uint32_t state : { kLinear, kGouraud }) {
            Draw(c.points, state);
            EXPECT_EQ(Pixels(), c.pixels) << c.what;
        }
    }
    // Both windings draw the same pixels.
    Draw({ { 2.2f, 3.1f }, { 25.7f, 9.3f }, { 8.4f, 27.9f } });
    const SPixels clockwise = Pixels();
    Draw({ { 2.2f, 3.1f }, { 8.4f, 27.9f }, { 25.7f, 9.3f } });
    EXPECT_EQ(Pixels(), clockwise);
    EXPECT_EQ(clockwise, Inside({ 2.2f, 3.1f }, { 25.7f, 9.3f }, { 8.4f, 27.9f }));
}

TEST_F(RasterK63D, MiddleVertexOutsideTheClipRows)
{
    // Above the clip top: one part from row 8, its edges taken at the centre of that row.
    Clip(8, 23);
    for (uint32_t state : { kLinear, kPerspective }) {
        Draw({ { 0, 0 }, { 30, 4 }, { 10, 20 } }, state);
        ASSERT_EQ(g_triangles, 1);
        ASSERT_FALSE(g_spans.empty());
        EXPECT_EQ(g_spans.front().row, 8);
        EXPECT_EQ(g_spans.back().row, 19);
        EXPECT_FLOAT_EQ(g_spans.front().left.x, 4.75f); // the long edge at y 9
        EXPECT_EQ(g_spans.front().start, 4);
        EXPECT_EQ(g_pRasterSecondLeft, nullptr);
    }
    // At or below the clip bottom: the upper part alone.
    Clip(0, 3);
    Draw({ { 0, 0 }, { 30, 4 }, { 10, 20 } });
    ASSERT_FALSE(g_spans.empty());
    EXPECT_EQ(g_spans.front().row, 0);
    EXPECT_EQ(g_spans.back().row, 3);
    for (const SCall& c : g_spans)
        EXPECT_EQ(c.edge, &g_RasterEdges[0]) << c.row;
}

TEST_F(RasterK63D, TheLeftEdgeGoesOnOrIsReplacedAtTheMiddleRow)
{
    // The middle vertex right of the long edge: the long edge is the left edge of both parts
    // and steps once more at the switch.
    for (uint32_t state : { kLinear, kPerspective }) {
        Draw({ { 2, 0 }, { 25, 8 }, { 6, 20 } }, state);
        ASSERT_EQ(g_spans.size(), 20u);
        const SCall &last = g_spans[7], &first = g_spans[8];
        EXPECT_EQ(last.edge, first.edge);
        EXPECT_FLOAT_EQ(first.left.x, last.left.x + last.left.dxdy);
        EXPECT_FLOAT_EQ(first.left.u, last.left.u + last.left.dudy);
    }
    // Left of it: the lower edge starts the second part as built.
    Draw({ { 20, 0 }, { 2, 8 }, { 16, 20 } });
    ASSERT_EQ(g_spans.size(), 20u);
    EXPECT_EQ(g_spans[8].edge, &g_RasterEdges[2]);
    EXPECT_FLOAT_EQ(g_spans[8].left.x, 2.5f + 0.5f * 14 / 12);
}

TEST_F(RasterK63D, TiesGoByTheFirstNamedEdge)
{
    // The first-named edge is right when greater, and on a tie when the values are negative;
    // -0.0 orders below +0.0.
    struct {
        float first, other;
        bool right;
    } values[] = {
        { 2.0f, 1.0f, true },
        { 1.0f, 2.0f, false },
        { 1.0f, 1.0f, false },
        { -1.0f, -1.0f, true },
        { 0.0f, 0.0f, false },
        { -0.0f, -0.0f, true },
        { -0.0f, 0.0f, false },
        { 0.0f, -0.0f, true },
        { -3.0f, -2.5f, false },
    };
    for (const auto& v : values)
        EXPECT_EQ(k63d::FirstIsRight(v.first, v.other), v.right) << v.first << " " << v.other;

    // Collinear corners: the long edge (record 0) and the upper edge have equal x steps.
    Draw({ { 0, 0 }, { 5, 5 }, { 10, 10 } });
    EXPECT_EQ(g_pRasterFirstLeft, &g_RasterEdges[0]);
    Draw({ { 10, 0 }, { 5, 5 }, { 0, 10 } });
    EXPECT_EQ(g_pRasterFirstRight, &g_RasterEdges[0]);
}

TEST_F(RasterK63D, FlatBottomsWithBottomVerticesOnDifferentY)
{
    // The bottom vertices share row 10 at different y: the left edge is the one of the smaller
    // x step, whatever their x, so the thin triangle draws the pixel of column r in each row r.
    SPixels diagonal;
    for (int32_t r = 0; r < 10; ++r)
        diagonal.insert({ r, r });
    const SPoint top { 0, 0 };
    for (SPoint a : { SPoint { 10, 9.6f } }) {
        for (SPoint b : { SPoint { 10.3f, 10.4f }, SPoint { 10, 10.4f } }) {
            std::array<SPoint, 3> order = { top, a, b };
            std::sort(order.begin(), order.end());
            int orders = 0;
            do {
                for (uint32_t state : { kLinear, kGouraud, kZi32Perspective }) {
                    Draw({ order[0], order[1], order[2] }, state);
                    EXPECT_EQ(Pixels(), diagonal) << b.first << " order " << orders << " " << std::hex << state;
                }
                ++orders;
            } while (std::next_permutation(order.begin(), order.end()));
            EXPECT_EQ(orders, 6);
        }
    }
}

TEST_F(RasterK63D, PreparedVerticesAndStepsForTheSpans)
{
    // Intensities clamped at full light only, times 32767.
    RasterClearVertices();
    const float intensities[] = { 1.7f, -0.2f, 0.5f };
    for (int k = 0; k < 3; ++k)
        RasterAppendVertex({ float(k * 9), float(k * k * 5), 0.5f, 0, 0, 0, 0, intensities[k], 0 });
    Run(kGouraud);
    EXPECT_EQ(g_RasterVertex[0].c2, 32767.0f);
    EXPECT_FLOAT_EQ(g_RasterVertex[1].c2, -6553.4f);
    EXPECT_FLOAT_EQ(g_RasterVertex[2].c2, 16383.5f);
    // The affine Z pair carries depth times 2^31, the perspective pair the depth itself.
    Fill({ { 0, 0 }, { 20, 1 }, { 3, 20 } }, 0.25f);
    Run(kZi32LinearGouraud);
    EXPECT_EQ(g_RasterVertex[0].z, 0.25f * 2147483648.0f);
    Fill({ { 0, 0 }, { 20, 1 }, { 3, 20 } }, 0.25f);
    Run(kZi32Perspective);
    EXPECT_EQ(g_RasterVertex[0].z, 0.25f);

    // An intensity gradient of -1.5 per pixel: step 0xFFFF, pair lanes 0xFFFE.
    RasterClearVertices();
    const float i0 = 0.5f, i1 = 0.5f - 30.0f / 32767.0f;
    RasterAppendVertex({ 0, 0, 0.5f, 0, 0, 0, 0, i0, 0 });
    RasterAppendVertex({ 20, 0, 0.5f, 0, 0, 0, 0, i1, 0 });
    RasterAppendVertex({ 0, 20, 0.5f, 0, 0, 0, 0, i0, 0 });
    Run(kGouraud);
    EXPECT_NEAR(g_fRasterDiDx, -1.5f, 1e-3f);
    EXPECT_EQ(RasterIntensityStep(g_nRasterDi), 0xFFFF);
    EXPECT_EQ(RasterIntensityPairStep(g_nRasterDi), 0xFFFE);

    // A u gradient of 100.7 per pixel: the step word 6400 (the pair step twice that).
    g_fRasterUScale = 100.7f * 20;
    RasterClearVertices();
    RasterAppendVertex({ 0, 0, 0.5f, 0, 0, 0, 0, 0, 0 });
    RasterAppendVertex({ 20, 0, 0.5f, 1, 0, 0, 0, 0, 0 });
    RasterAppendVertex({ 0, 20, 0.5f, 0, 0, 0, 0, 0, 0 });
    Run(kLinear);
    EXPECT_NEAR(g_fRasterDuDx, 100.7f, 1e-3f);
    EXPECT_EQ(g_nRasterDu, 6400);

    // A perspective depth gradient of 2^-20 per pixel: Z step 2048; a flat depth: 0.
    for (auto [dz, step] : { std::pair { 0x1p-20f, 2048 }, std::pair { 0.0f, 0 } }) {
        RasterClearVertices();
        RasterAppendVertex({ 0, 0, 0.5f, 0, 0, 0, 0, 0, 0 });
        RasterAppendVertex({ 16, 0, 0.5f + 16 * dz, 0, 0, 0, 0, 0, 0 });
        RasterAppendVertex({ 0, 16, 0.5f, 0, 0, 0, 0, 0, 0 });
        Run(kZi32Perspective);
        EXPECT_EQ(g_fRasterDzDx, dz);
        EXPECT_EQ(g_nRasterDz, step);
        EXPECT_EQ(g_fRasterDzDx32, dz * 32);
    }
}

TEST_F(RasterK63D, RefusedListsAndDegenerateTriangles)
{
    CLogCatcher log;
    Draw({ { 1, 1 }, { 20, 20 } });
    EXPECT_EQ(g_triangles, 0);
    EXPECT_EQ(g_RasterVertex[0].x, 1.0f);
    Fill({ { 1, 1 }, { 20, 2 }, { 3, 20 } });
    g_pRasterVertexEnd = g_RasterVertex + RASTER_MAX_VERTICES + 1;
    Run(kLinear);
    EXPECT_EQ(g_triangles, 0);
    EXPECT_NE(log.Text().find("Erreur ( LinearSetupK63D ) : fin de la liste de sommets hors du tableau"),
        std::string::npos);

    // Collinear corners: finite gradients from the largest float, no pixel.
    for (uint32_t state : { kLinear, kPerspective }) {
        Draw({ { 0, 0 }, { 5, 5.2f }, { 10, 10.4f } }, state);
        EXPECT_EQ(g_triangles, 1);
        EXPECT_LE(Pixels().size(), 10u);
        EXPECT_TRUE(std::isfinite(g_fRasterDuDx));
    }
    // Corners that do not compare, or beyond every range: rows and columns stay in the clip,
    // also through the records' own spans into a bound target (the sanitiser watches).
    const float nan = std::nanf(""), huge = FLT_MAX;
    const std::vector<SPoint> odd[] = { { { nan, 1 }, { 20, 2 }, { 3, 20 } }, { { 1, nan }, { 20, 2 }, { 3, 20 } },
        { { -huge, 1 }, { huge, 2 }, { 3, huge } } };
    for (const std::vector<SPoint>& points : odd) {
        Draw(points, kPerspective);
        for (const SCall& c : g_spans) {
            EXPECT_GE(c.start, 0);
            EXPECT_LE(c.end, 32);
            EXPECT_GE(c.row, 0);
            EXPECT_LT(c.row, 32);
        }
    }
    SIndexTexture texture(16, PFID_R5G6B5);
    for (const std::vector<SPoint>& points : odd) {
        std::vector<CRasterVertex> polygon;
        for (auto [x, y] : points)
            polygon.push_back({ x, y, 0.5f, 0.3f, 0.7f, 0, 0, 0, 0 });
        for (uint32_t state : { kLinear, kPerspective, 0x4220000Au })
            EXPECT_EQ(DrawWithClass(kFeatures3DNow, state, texture, PFID_R5G6B5, polygon).record->kind & 0xFF, 0x10u);
    }
}

// --- Spans ------------------------------------------------------------------------------------

namespace {

// The span blends of 15/16-bit pixels worked out by hand on the spread forms, with byte and
// half-word saturation: what the kernel's packed arithmetic must give.
enum class EBlend { Add, SrcSubDest, DestSubSrc };
uint32_t SpreadBlend(EBlend blend, uint32_t t, uint32_t d, uint32_t spread, uint32_t fill)
{
    const uint32_t D = ((d << 16) | d) & spread;
    const uint32_t T = blend == EBlend::Add ? ((t << 16) | t) | fill : ((t << 16) | t) & spread;
    auto each = [&](int width) {
        const uint32_t mask = (1u << width) - 1;
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += width) {
            const int32_t a = int32_t((D >> shift) & mask), b = int32_t((T >> shift) & mask);
            const int32_t s = blend == EBlend::Add ? a + b : blend == EBlend::SrcSubDest ? b - a : a - b;
            r |= uint32_t(std::clamp(s, 0, int32_t(mask))) << shift;
        }
        return r & spread;
    };
    return ((each(16) >> 16) | (each(8) & 0xFFFF)) & 0xFFFF;
}

constexpr uint32_t kStates[] = { 0x8, 0x4020000A, 0x00400008, 0x4060000A, 0x02000008, 0x4220000A, 0x04000008,
    0x4420000A, 0x08000008, 0x4820000A };

class RasterK63DSpan : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        Bind(PFID_R5G6B5);
    }
    void Bind(uint32_t format, CPixelBuffer* texture = nullptr)
    {
        auto target = std::make_unique<CCountingBuffer>(128, 4, format);
        FillPixels(*target, 0x1234);
        m_raster.SetViewport(CScreenRect(0, 0, 127, 3));
        m_raster.SetRenderTarget(target.get());
        m_raster.SetZBuffer(&m_zbuffer);
        m_target = std::move(target);
        m_raster.BeginScene();
        m_raster.SetTexture(texture ? texture : &m_texture);
        m_size = texture ? texture->m_width : 64;
        m_kind = m_target->BytesPerPixel() == 4 ? RASTER_TARGET_32
            : m_target->BytesPerPixel() == 3    ? RASTER_TARGET_24
                                                : RASTER_TARGET_1516;
        g_pRasterRow = g_pRasterTargetBits + g_nRasterTargetStride;
        g_pRasterZRow = g_pRasterZBits + g_nRasterZStride;
    }
    // A span of n pixels from column x0: the left edge half a pixel left of the first
    // centre, coordinates (u, v) texels there with gradients (gu, gv) per pixel, the
    // depth z with gradient gz (perspective: the edge and the gradients carry u/z and v/z).
    void Span(uint32_t state, int32_t x0, int32_t n, float u, float v, float gu, float gv, float z = 1.0f,
        float gz = 0.0f)
    {
        // The scales span the whole texture: per texel, over its size.
        const float cu = g_fRasterUScale / float(m_size), cv = g_fRasterVScale / float(m_size);
        const bool perspective = (state & RASTER_PERSPECTIVE) != 0;
        m_edge = {};
        m_edge.x = float(x0) + 0.5f;
        m_edge.z = z;
        m_edge.u = u * cu * (perspective ? z : 1.0f);
        m_edge.v = v * cv * (perspective ? z : 1.0f);
        g_pRasterLeftEdge = &m_edge;
        g_fRasterDuDx = gu * cu * (perspective ? z : 1.0f);
        g_fRasterDvDx = gv * cv * (perspective ? z : 1.0f);
        g_fRasterDzDx = gz;
        g_fRasterDuDx32 = g_fRasterDuDx * 32;
        g_fRasterDvDx32 = g_fRasterDvDx * 32;
        g_fRasterDzDx32 = gz * 32;
        g_nRasterDu = int32_t(uint32_t(RasterTruncSaturate(g_fRasterDuDx)) << 6);
        g_nRasterDv = int32_t(uint32_t(RasterTruncSaturate(g_fRasterDvDx)) << 6);
        // The intensity and, in Z units (affine) or as q (perspective), the depth.
        m_edge.i = m_light;
        g_fRasterDiDx = m_lightStep;
        g_nRasterDi = RasterTruncSaturate(m_lightStep);
        if ((state & RASTER_ZBUFFER) && !perspective)
            m_edge.z = m_depth;
        g_fRasterDzDx = perspective ? gz : m_depthStep;
        g_fRasterDzDx32 = g_fRasterDzDx * 32;
        g_nRasterDz = RasterTruncSaturate(perspective ? k63d::Times2p31(gz) : m_depthStep);
        g_nRasterSpanStart = x0;
        g_nRasterSpanEnd = x0 + n;
        RasterProc span = RasterSpanK63D(state, m_kind);
        ASSERT_NE(span, nullptr) << std::hex << state;
        span();
    }
    uint32_t Pixel(uint32_t x) const { return GetPixel(*m_target, x, 1); }
    uint32_t& ZAt(uint32_t x) { return reinterpret_cast<uint32_t*>(g_pRasterZRow)[x]; }
    void ClearZ(uint32_t value = 0)
    {
        for (uint32_t x = 0; x < 128; ++x)
            ZAt(x) = value;
    }

    CSoftRasterizer m_raster;
    std::unique_ptr<CCountingBuffer> m_target;
    CCountingBuffer m_zbuffer { 128, 4, PFID_Z32 };
    SIndexTexture m_texture { 64, PFID_R5G6B5 };
    uint32_t m_size = 64; // of the bound texture
    uint32_t m_kind = RASTER_TARGET_1516; // of the bound target
    float m_light = 0, m_lightStep = 0; // the intensity at the edge and per pixel
    float m_depth = 0, m_depthStep = 0; // the affine depth in Z units at the edge and per pixel
    CRasterEdge m_edge {};
};

} // namespace

TEST_F(RasterK63DSpan, TenRecordsDrawThroughTheK63DChain)
{
    CSoftRasterizer r;
    WithFeatures(r, kFeatures3DNow);
    CCountingBuffer z(128, 4, PFID_Z32);
    r.SetRenderTarget(m_target.get());
    r.SetZBuffer(&z);
    r.SetTexture(&m_texture);
    for (uint32_t state : kStates) {
        r.SetState(state);
        ASSERT_NE(r.m_pRoutine, g_RasterRoutines.data()) << std::hex << state;
        EXPECT_EQ(r.m_pRoutine->kind, 0x610u) << r.m_pRoutine->name;
        EXPECT_EQ(g_pfnRasterTriangle, RasterTriangleK63D(state)) << r.m_pRoutine->name;
        EXPECT_EQ(g_pfnRasterEdge, RasterEdgeK63D(state)) << r.m_pRoutine->name;
        EXPECT_EQ(g_pfnRasterSpan, RasterSpanK63D(state, RASTER_TARGET_1516)) << r.m_pRoutine->name;
        EXPECT_NE(std::string(r.m_pRoutine->name).find("K63D"), std::string::npos);
    }
}

TEST_F(RasterK63DSpan, EveryPixelTakesTheTexelOfItsSteppedCoordinate)
{
    // Counts 1 to 3 in both walks; the perspective blocks of 31, 32, 33 and 64 pixels and
    // beyond, with a depth that falls along the span.
    struct {
        uint32_t state;
        int32_t n;
    } cases[] = { { 0x8, 1 }, { 0x8, 2 }, { 0x8, 3 }, { 0x8, 100 }, { 0x4020000A, 1 }, { 0x4020000A, 2 },
        { 0x4020000A, 3 }, { 0x4020000A, 31 }, { 0x4020000A, 32 }, { 0x4020000A, 33 }, { 0x4020000A, 64 },
        { 0x4020000A, 97 } };
    for (const auto& c : cases) {
        FillPixels(*m_target, 0x1234);
        Span(c.state, 7, c.n, 3.3f, 5.6f, 0.93f, 0.31f, 1.0f, -0.0043f);
        const auto words = K63DCoordinateWords(c.state);
        ASSERT_EQ(words.size(), size_t(c.n));
        for (int32_t k = 0; k < c.n; ++k)
            EXPECT_EQ(Pixel(uint32_t(7 + k)),
                RasterTexelIndex(words[k].first, words[k].second, uint32_t(g_nRasterUMask), uint32_t(g_nRasterVMask),
                    uint32_t(g_nRasterTexelShift)))
                << std::hex << c.state << std::dec << " count " << c.n << " pixel " << k;
        EXPECT_EQ(Pixel(6), 0x1234u);
        EXPECT_EQ(Pixel(uint32_t(7 + c.n)), 0x1234u);
    }
    // Count 1 is the texel at the start; count 32 ends before the block end; 33 draws the block
    // end's own texel.
    Span(0x4020000A, 0, 33, 2.0f, 3.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Pixel(0), 3u * 64 + 2);
    EXPECT_EQ(Pixel(31), 3u * 64 + 33);
    EXPECT_EQ(Pixel(32), 3u * 64 + 34);
}

TEST_F(RasterK63DSpan, BlockAndRestStepsRoundAsTheirShiftsDo)
{
    // -33.7 scaled units: -2 x 64 over a block (shift rounds down), -1 x 64 over a rest of 31.
    EXPECT_EQ(int32_t(k63d::BlockStep(100.0f, 100.0f - 33.7f)), -128);
    EXPECT_EQ(int32_t(k63d::RestStep(100.0f, 100.0f - 33.7f, g_fRasterReciprocalTable[30][0])), -64);
    EXPECT_EQ(int32_t(k63d::BlockStep(0.0f, 33.7f)), 64);
    EXPECT_EQ(int32_t(k63d::RestStep(0.0f, 33.7f, g_fRasterReciprocalTable[30][0])), 64);
    // Conversions saturate; reciprocals and products stay finite.
    EXPECT_EQ(k63d::Trunc(3e9f), INT32_MAX);
    EXPECT_EQ(k63d::Trunc(-3e9f), INT32_MIN);
    EXPECT_EQ(k63d::Rcp(0.0f), FLT_MAX);
    EXPECT_EQ(k63d::Rcp(-0.0f), -FLT_MAX);
    EXPECT_EQ(k63d::Rcp(1e-45f), FLT_MAX);
    EXPECT_EQ(k63d::Mul(-FLT_MAX, 2.0f), -FLT_MAX);
    EXPECT_EQ(k63d::Times2p31(0.25f), 536870912.0f);
    EXPECT_EQ(k63d::Times2p31(-0.25f), -536870912.0f);
    EXPECT_EQ(k63d::Trunc(k63d::Times2p31(0.0f)), 0);
}

TEST_F(RasterK63DSpan, NegativeCoordinatesWrap)
{
    for (uint32_t state : { 0x8u, 0x4020000Au }) {
        Span(state, 10, 3, -1.0f, -1.0f, 1.0f, 0.0f);
        // Texel (-1, -1) is (63, 63); then (0, 63), (1, 63).
        EXPECT_EQ(Pixel(10), 63u * 64 + 63) << std::hex << state;
        EXPECT_EQ(Pixel(11), 63u * 64 + 0);
        EXPECT_EQ(Pixel(12), 63u * 64 + 1);
    }
}

TEST_F(RasterK63DSpan, TheKeyLeavesTheDestination)
{
    for (uint32_t state : { 0x00400008u, 0x4060000Au }) {
        for (int32_t n : { 1, 2, 3, 40 }) {
            FillPixels(*m_target, 0x1234);
            g_nRasterColorKey = 5 * 64 + 1; // the second pixel's texel
            Span(state, 0, n, 0.0f, 5.0f, 1.0f, 0.0f);
            for (int32_t k = 0; k < n; ++k)
                EXPECT_EQ(Pixel(uint32_t(k)), k == 1 ? 0x1234u : 5u * 64 + uint32_t(k)) << n << " " << k;
            // Upper bits in the key match no 16-bit texel.
            g_nRasterColorKey = 0x10000 | (5 * 64 + 1);
            Span(state, 0, n, 0.0f, 5.0f, 1.0f, 0.0f);
            if (n > 1) {
                EXPECT_EQ(Pixel(1), 5u * 64 + 1);
            }
        }
    }
}

TEST_F(RasterK63DSpan, SaturatingBlendsPerChannel)
{
    struct {
        uint32_t format, state, t, d, result;
        const char* what;
    } cases[] = {
        { PFID_R5G6B5, 0x02000008, 20u << 11, 20u << 11, 31u << 11, "565 red 20 + 20" },
        { PFID_R5G6B5, 0x02000008, 40u << 5, 40u << 5, 63u << 5, "565 green 40 + 40" },
        { PFID_R5G6B5, 0x02000008, 31 | (3u << 5) | (4u << 11), 1 | (5u << 5) | (6u << 11),
            31 | (8u << 5) | (10u << 11), "565 blue 31 + 1, the others their sums" },
        { PFID_R5G6B5, 0x02000008, 0, 0xABCD, 0xABCD, "565 plus nothing" },
        { PFID_R5G6B5, 0x02000008, 0xFFFF, 0x1234, 0xFFFF, "565 white" },
        { PFID_R5G5B5, 0x02000008, 0, 0xABCD, 0x2BCD, "555 plus nothing clears bit 15" },
        { PFID_R5G5B5, 0x02000008, 0x8000 | (20u << 10), 20u << 10, 31u << 10, "555 red 20 + 20" },
        { PFID_R5G5B5, 0x02000008, 20u << 5, 0x8000 | (20u << 5), 31u << 5, "555 green 20 + 20" },
        { PFID_R5G6B5, 0x04000008, (10u << 11) | (30u << 5) | 5, (12u << 11) | (20u << 5) | 2, (10u << 5) | 3,
            "565 source minus destination" },
        { PFID_R5G6B5, 0x08000008, (10u << 11) | (30u << 5) | 5, (12u << 11) | (20u << 5) | 2, 2u << 11,
            "565 destination minus source" },
        { PFID_R5G5B5, 0x04000008, 0xFFFF, 0x8000 | (3u << 10), (28u << 10) | (31u << 5) | 31,
            "555 source minus destination" },
        { PFID_R5G5B5, 0x08000008, 0x8000, 0xFFFF, 0x7FFF, "555 destination minus source" },
    };
    for (const auto& c : cases) {
        CCountingBuffer flat(4, 4, c.format);
        FillPixels(flat, c.t);
        Bind(c.format, &flat);
        for (uint32_t state : { c.state, c.state | 0x4020000Au }) {
            for (int32_t n : { 1, 2, 3 }) {
                FillPixels(*m_target, c.d);
                SetPixel(*m_target, 9, 1, 0x0F0F);
                SetPixel(*m_target, uint32_t(10 + n), 1, 0x0F0F);
                Span(state, 10, n, 0.5f, 0.5f, 0.1f, 0.0f);
                for (int32_t k = 0; k < n; ++k)
                    EXPECT_EQ(Pixel(uint32_t(10 + k)), c.result) << c.what << " count " << n << " pixel " << k;
                EXPECT_EQ(Pixel(9), 0x0F0Fu) << c.what;
                EXPECT_EQ(Pixel(uint32_t(10 + n)), 0x0F0Fu) << c.what;
            }
        }
        const uint32_t spread = uint32_t(g_qRasterSplitMask), fill = uint32_t(g_qRasterAuxMask);
        const EBlend blend = c.state == 0x02000008 ? EBlend::Add
            : c.state == 0x04000008                ? EBlend::SrcSubDest
                                                   : EBlend::DestSubSrc;
        EXPECT_EQ(SpreadBlend(blend, c.t, c.d, spread, fill), c.result) << c.what;
    }
}

TEST_F(RasterK63DSpan, BlendsAgreeWithTheSpreadFormsOnEveryChannelPair)
{
    // Every texel against a set of destinations on both targets, through pairs and odd pixels.
    for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
        CCountingBuffer texture(128, 1, format);
        Bind(format, &texture);
        const uint32_t spread = uint32_t(g_qRasterSplitMask), fill = uint32_t(g_qRasterAuxMask);
        for (auto [state, blend] : { std::pair { 0x02000008u, EBlend::Add }, std::pair { 0x04000008u, EBlend::SrcSubDest },
                 std::pair { 0x08000008u, EBlend::DestSubSrc } }) {
            for (uint32_t base = 0; base < 0x10000; base += 128 * 37) {
                for (uint32_t x = 0; x < 128; ++x)
                    SetPixel(texture, x, 0, (base + x * 517) & 0xFFFF);
                m_raster.SetTexture(&texture);
                m_size = 128;
                for (uint32_t d : { 0x0000u, 0xFFFFu, 0x8421u, 0x7BDEu, 0x5555u, 0xAAAAu, base ^ 0x3C3Cu }) {
                    FillPixels(*m_target, d);
                    Span(state, 0, 127, 0.0f, 0.0f, 1.0f, 0.0f);
                    for (uint32_t x = 0; x < 127; ++x) {
                        const uint32_t t = GetPixel(texture, x, 0);
                        ASSERT_EQ(Pixel(x), SpreadBlend(blend, t, d, spread, fill))
                            << std::hex << format << " " << state << " t " << t << " d " << d;
                    }
                }
            }
        }
    }
}

// --- Whole polygons against the portable records ----------------------------------------------

namespace {

class RasterK63DAgainstPortable : public RasterTest, protected SRasterTestTextures { };

} // namespace

TEST_F(RasterK63DAgainstPortable, LinearPixelsAreThePortableOnesPerspectiveSamplesWithinATexel)
{
    size_t drawn = 0, compared = 0, moved = 0;
    int polygon = 0;
    for (auto corners : RasterTestPolygons(40)) {
        ++polygon;
        // A quarter repeat at most across a polygon: neighbouring pixels a texel apart or less,
        // where the two perspective steppings (over n - 1 pixels here, n there) both stay
        // within a texel of the exact curve.
        for (CRasterVertex& v : corners) {
            v.u *= 0.125f;
            v.v *= 0.125f;
        }
        for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
            for (uint32_t state : kStates) {
                const SDrawn own = DrawWithClass(kFeatures3DNow, state, m_texture16, format, corners);
                const SDrawn portable = DrawWithClass(0, state, m_texture16, format, corners);
                ASSERT_EQ(own.record->kind & 0xFF, 0x10u) << std::hex << state;
                ASSERT_EQ(portable.record->kind & 0xFF, 0x01u) << std::hex << state;
                const bool perspective = (state & RASTER_PERSPECTIVE) != 0;
                const bool copy = (state & (RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC)) == 0;
                for (size_t i = 0; i < own.pixels.size(); ++i) {
                    const uint32_t a = own.pixels[i], b = portable.pixels[i];
                    ASSERT_EQ(a != 0x5A5A, b != 0x5A5A)
                        << own.record->name << " polygon " << polygon << " pixel " << i % 64 << "," << i / 64;
                    drawn += a != 0x5A5A;
                    if (!perspective) {
                        ASSERT_EQ(a, b) << own.record->name << " polygon " << polygon << " pixel " << i % 64 << ","
                                        << i / 64;
                        continue;
                    }
                    if (!copy)
                        continue;
                    // The texels tell their column (bits 1-4) and row (bits 11-15).
                    auto near = [](uint32_t p, uint32_t q) { return ((p - q + 1) & 15) <= 2; };
                    EXPECT_TRUE(near(a >> 1, b >> 1) && near(a >> 11, b >> 11))
                        << own.record->name << " polygon " << polygon << " pixel " << i % 64 << "," << i / 64
                        << std::hex << " " << a << " " << b;
                    compared += a != 0x5A5A;
                    moved += a != b;
                }
            }
        }
    }
    EXPECT_GT(drawn, 50000u);
    std::printf("perspective samples on a neighbouring texel: %zu of %zu\n", moved, compared);
}

// --- Lighting, the variable modes, the Z buffer and 32-bit texels --------------------------------

namespace {

struct SChannels {
    uint32_t r, g, b;
};
SChannels Channels(uint32_t p, bool is565)
{
    return is565 ? SChannels { p >> 11 & 31, p >> 5 & 63, p & 31 } : SChannels { p >> 10 & 31, p >> 5 & 31, p & 31 };
}
uint32_t Pack(SChannels c, bool is565) { return is565 ? c.r << 11 | c.g << 5 | c.b : c.r << 10 | c.g << 5 | c.b; }
uint32_t SplitOf(bool is565) { return is565 ? 0x07E0F81F : 0x03E07C1F; }
uint32_t FillOf(bool is565) { return is565 ? 0xF80000E0 : 0xFC0080E0; }
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The tables of the lighting, the blend of the lit texel and the scaled texel, channel by channel.
SChannels LitTable(uint32_t p, uint32_t m, bool is565)
{
    const SChannels c = Channels(p, is565);
    return { (is565 ? c.r : c.r & 0x1E) * m / 32, c.g * m / 32, c.b * m / 32 };
}
SChannels VarTable(uint32_t l, uint32_t d, const k63d::SFactors& a, bool is565)
{
    const SChannels cl = Channels(l, is565), cd = Channels(d, is565);
    auto blend = [](uint32_t x, uint32_t y, uint32_t f) { return uint32_t(int32_t(y) + FloorDiv((int32_t(x) - int32_t(y)) * int32_t(f), 32)); };
    SChannels r { blend(cl.r, cd.r, a.r), blend(cl.g, cd.g, a.g), blend(cl.b, cd.b, a.b) };
    if (!is565) {
        // 555 red: the upper four bits blended, the lowest the destination's unless the odd
        // blue factor and a lit blue at least the destination's bring the lit one's.
        const uint32_t upper = uint32_t(int32_t(cd.r >> 1) + FloorDiv((int32_t(cl.r >> 1) - int32_t(cd.r >> 1)) * int32_t(a.r), 32));
        const bool lit = (a.b & 1) && cl.b >= cd.b && (cl.r & 1) != (cd.r & 1);
        r.r = upper << 1 | (lit ? cl.r & 1 : cd.r & 1);
    }
    return r;
}
SChannels ScaledTable(uint32_t p, const k63d::SFactors& a, bool is565)
{
    const SChannels c = Channels(p, is565);
    const uint32_t gmax = is565 ? 63 : 31;
    return { std::min(31u, 2 * ((is565 ? c.r : c.r & 0x1E) * a.r / 32)), std::min(gmax, c.g * a.g / 16),
        std::min(31u, 2 * (c.b * a.b / 32)) };
}

} // namespace

TEST_F(RasterK63DSpan, LaneArithmeticFollowsThePerChannelTables)
{
    std::mt19937 random(106);
    for (bool is565 : { true, false }) {
        const uint32_t split = SplitOf(is565), fill = FillOf(is565), gmax = is565 ? 63 : 31;
        for (uint32_t p = 0; p < 0x10000; p += 7)
            for (uint32_t m = 0; m <= 32; ++m) {
                const SChannels t = LitTable(p, m, is565);
                ASSERT_EQ(k63d::Lit16(p, m, split), Pack(t, is565)) << std::hex << p << " m " << std::dec << m;
            }
        for (int n = 0; n < 200000; ++n) {
            const uint32_t l = random() & 0xFFFF, d = random() & 0xFFFF;
            const k63d::SFactors a { uint32_t(random() % 33), uint32_t(random() % 33), uint32_t(random() % 33) };
            ASSERT_EQ(k63d::VarBlend16(l, d, a, split), Pack(VarTable(l, d, a, is565), is565))
                << is565 << std::hex << " l " << l << " d " << d << std::dec << " a " << a.r << " " << a.g << " "
                << a.b;
            const SChannels s = ScaledTable(l, a, is565), cd = Channels(d, is565);
            const SChannels add { std::min(31u, cd.r + s.r), std::min(gmax, cd.g + s.g), std::min(31u, cd.b + s.b) };
            auto minus = [](uint32_t x, uint32_t y) { return x > y ? x - y : 0; };
            const SChannels src { minus(s.r, cd.r), minus(s.g, cd.g), minus(s.b, cd.b) };
            const SChannels dst { minus(cd.r, s.r), minus(cd.g, s.g), minus(cd.b, s.b) };
            ASSERT_EQ(k63d::ScaledBlend16<k63d::EScaled::Add>(l, d, a, split, fill), Pack(add, is565));
            ASSERT_EQ(k63d::ScaledBlend16<k63d::EScaled::SrcSubDest>(l, d, a, split, fill), Pack(src, is565));
            ASSERT_EQ(k63d::ScaledBlend16<k63d::EScaled::DestSubSrc>(l, d, a, split, fill), Pack(dst, is565));
        }
    }
    for (int n = 0; n < 100000; ++n) {
        const uint32_t t = uint32_t(random()), m = uint32_t(random() % 33);
        uint32_t expected = 0;
        for (int b = 0; b < 32; b += 8)
            expected |= ((t >> b & 0xFF) * m >> 5) << b;
        ASSERT_EQ(raster_lanes::Shade32(t, m), expected) << std::hex << t << " m " << std::dec << m;
    }
    // Beyond 32 the even bytes' ninth bit lands in the odd bytes' lowest.
    EXPECT_EQ(raster_lanes::Shade32(0x00FF00FF, 63), 0x01F601F6u);
}

TEST_F(RasterK63DSpan, LightingCases)
{
    struct {
        const char* what;
        uint32_t p, m;
        bool is565;
        uint32_t result;
    } cases[] = {
        { "565 white at 31", 0xFFFF, 31, true, 0xF7BE },
        { "555 white at 31", 0x7FFF, 31, false, 29u << 10 | 30u << 5 | 30 },
        { "565 at 32", 0xA5C3, 32, true, 0xA5C3 },
        { "555 white at 32", 0x7FFF, 32, false, 0x7BFF },
        { "555 red 1", 0x0400, 32, false, 0 },
        { "555 red 1 at 20", 0x0400, 20, false, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(k63d::Lit16(c.p, c.m, SplitOf(c.is565)), c.result) << c.what;

    // Through the spans: below 0x400 the plain and keyed members write black, the added one
    // keeps the destination; full light added to 0xF000 gives 0xFFBE.
    CCountingBuffer white(4, 4, PFID_R5G6B5);
    FillPixels(white, 0xFFFF);
    Bind(PFID_R5G6B5, &white);
    g_nRasterColorKey = 0x10000;
    for (uint32_t state : { 0x00100008u, 0x4030000Au, 0x00500008u, 0x4070000Au, 0x02100008u, 0x4230000Au }) {
        for (auto [light, d, result] : { std::tuple { 1023.0f, 0xF000u, (state & RASTER_ADD) ? 0xF000u : 0u },
                 std::tuple { 32767.0f, 0xF000u, (state & RASTER_ADD) ? 0xFFBEu : 0xF7BEu } }) {
            FillPixels(*m_target, d);
            m_light = light;
            m_lightStep = 0;
            Span(state, 3, 3, 0.5f, 0.5f, 0.0f, 0.0f);
            for (uint32_t x = 3; x < 6; ++x)
                EXPECT_EQ(Pixel(x), result) << std::hex << state << " light " << light << " x " << x;
            EXPECT_EQ(Pixel(2), d);
            EXPECT_EQ(Pixel(6), d);
        }
    }
}

TEST_F(RasterK63DSpan, EveryPixelIsLitAtItsOwnIntensity)
{
    // Texel column 1 is the key, the others white: pixel k is lit with I0 + k x step in both
    // walks, pairs, odd pixels and perspective blocks alike, the keyed pixel (a pair's first)
    // skipped.
    CCountingBuffer texture(64, 1, PFID_R5G6B5);
    FillPixels(texture, 0xFFFF);
    SetPixel(texture, 1, 0, 0x1234);
    Bind(PFID_R5G6B5, &texture);
    g_nRasterColorKey = 0x1234;
    const float i0 = 1000, step = 700;
    for (uint32_t state : { 0x00500008u, 0x4070000Au, 0x00100008u, 0x4030000Au }) {
        for (int32_t n : { 1, 2, 3, 31, 33, 40 }) {
            FillPixels(*m_target, 0x0F0F);
            m_light = i0 - step / 2;
            m_lightStep = step;
            // Pixel k reads texel column k - 1 (k = 0 the last one): the key lies under pixel 2.
            Span(state, 0, n, -1.0f, 0.0f, 1.0f, 0.0f);
            for (int32_t k = 0; k < n; ++k) {
                const uint32_t m = uint32_t(i0 + step * float(k)) >> 10;
                const bool keyed = (state & RASTER_OPACITY) && k == 2;
                EXPECT_EQ(Pixel(uint32_t(k)), keyed ? 0x0F0Fu : k63d::Lit16(k == 2 ? 0x1234 : 0xFFFF, m, 0x07E0F81F))
                    << std::hex << state << std::dec << " count " << n << " pixel " << k;
            }
        }
    }
    // Intensities below 0 and beyond full light stay in the lanes' range (mended): black and
    // 31/32 light.
    for (uint32_t state : { 0x00100008u, 0x4030000Au }) {
        FillPixels(*m_target, 0x0F0F);
        m_light = -5000;
        m_lightStep = -3000;
        Span(state, 0, 40, 2.0f, 0.0f, 1.0f, 0.0f);
        for (uint32_t x = 0; x < 40; ++x)
            EXPECT_EQ(Pixel(x), 0u) << x;
        m_light = 40000;
        m_lightStep = 3000;
        Span(state, 0, 40, 2.0f, 0.0f, 1.0f, 0.0f);
        for (uint32_t x = 0; x < 40; ++x)
            EXPECT_EQ(Pixel(x), 0xF7BEu) << x;
    }
}

TEST_F(RasterK63DSpan, VariableModes)
{
    using k63d::SFactors;
    // The blend of the lit texel, channel by channel on 565.
    struct {
        const char* what;
        uint32_t l, d;
        SFactors a;
        SChannels result;
    } blends[] = {
        { "white at 0x8000 over black at 16", k63d::Lit16(0xFFFF, 32, 0x07E0F81F), 0, { 16, 16, 16 }, { 15, 31, 15 } },
        { "black over white at 8", 0, 0xFFFF, { 8, 8, 8 }, { 23, 47, 23 } },
        { "lopsided at 1: down", 0, 31u << 11, { 1, 1, 1 }, { 30, 0, 0 } },
        { "lopsided at 1: not up", 31u << 11, 0, { 1, 1, 1 }, { 0, 0, 0 } },
    };
    for (const auto& c : blends)
        EXPECT_EQ(k63d::VarBlend16(c.l, c.d, c.a, 0x07E0F81F), Pack(c.result, true)) << c.what;
    struct {
        const char* what;
        k63d::EScaled op;
        uint32_t p, d;
        SFactors a;
        SChannels result;
    } scaled[] = {
        { "AddVar 16 of white over black", k63d::EScaled::Add, 0xFFFF, 0, { 16, 16, 16 }, { 30, 63, 30 } },
        { "AddVar 8 of white over 0x0841", k63d::EScaled::Add, 0xFFFF, 0x0841, { 8, 8, 8 }, { 15, 33, 15 } },
        { "AddVar 16 of green 1 and red 1", k63d::EScaled::Add, 1u << 11 | 1u << 5, 0, { 16, 16, 16 }, { 0, 1, 0 } },
        { "AddVar clamps", k63d::EScaled::Add, 0xFFFF, 31u << 11, { 32, 32, 32 }, { 31, 63, 31 } },
        { "SrcSubDestVar 0", k63d::EScaled::SrcSubDest, 0xFFFF, 0x1234, { 0, 0, 0 }, { 0, 0, 0 } },
        { "DestSubSrcVar 0", k63d::EScaled::DestSubSrc, 0xFFFF, 0x1234, { 0, 0, 0 }, Channels(0x1234, true) },
    };
    for (const auto& c : scaled) {
        const uint32_t r = c.op == k63d::EScaled::Add ? k63d::ScaledBlend16<k63d::EScaled::Add>(c.p, c.d, c.a, 0x07E0F81F, 0xF80000E0)
            : c.op == k63d::EScaled::SrcSubDest ? k63d::ScaledBlend16<k63d::EScaled::SrcSubDest>(c.p, c.d, c.a, 0x07E0F81F, 0xF80000E0)
                                                : k63d::ScaledBlend16<k63d::EScaled::DestSubSrc>(c.p, c.d, c.a, 0x07E0F81F, 0xF80000E0);
        EXPECT_EQ(r, Pack(c.result, true)) << c.what;
    }

    // Through the spans, the factors from the light colour: 32 writes the lit texel, 0 the
    // destination; the keyed members leave keyed pixels; the scaled modes at 0.
    CCountingBuffer texture(64, 1, PFID_R5G6B5);
    FillPixels(texture, 0xFFFF);
    SetPixel(texture, 1, 0, 0x1234);
    Bind(PFID_R5G6B5, &texture);
    g_nRasterColorKey = 0x1234;
    m_light = 32767;
    m_lightStep = 0;
    for (uint32_t state : { 0x10100008u, 0x5030000Au, 0x10500008u, 0x5070000Au }) {
        for (auto [factor, result] : { std::pair { 1.0f, 0xF7BEu }, std::pair { 0.0f, 0x4321u } }) {
            m_raster.SetLight(factor, factor, factor, 0);
            FillPixels(*m_target, 0x4321);
            Span(state, 0, 3, 0.0f, 0.0f, 1.0f, 0.0f);
            EXPECT_EQ(Pixel(0), result) << std::hex << state;
            if ((state & RASTER_OPACITY) || factor == 0.0f) {
                EXPECT_EQ(Pixel(1), 0x4321u) << std::hex << state;
            }
            EXPECT_EQ(Pixel(2), result) << std::hex << state;
        }
    }
    m_raster.SetLight(0, 0, 0, 0);
    for (auto [state, result] : { std::pair { 0x14000008u, 0u }, std::pair { 0x5420000Au, 0u },
             std::pair { 0x18000008u, 0x4321u }, std::pair { 0x5820000Au, 0x4321u } }) {
        FillPixels(*m_target, 0x4321);
        Span(state, 0, 3, 0.0f, 0.0f, 1.0f, 0.0f);
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(Pixel(x), result) << std::hex << state;
    }
}

TEST_F(RasterK63DSpan, TheZStage)
{
    // Affine Z values start at the edge's depth in Z units and step every pixel; perspective
    // ones at q x 2^31 (0x7FFFFFFF from q 1.0 on).
    CCountingBuffer texture(64, 1, PFID_R5G6B5);
    FillPixels(texture, 0x0841);
    SetPixel(texture, 2, 0, 0x1234);
    Bind(PFID_R5G6B5, &texture);
    g_nRasterColorKey = 0x1234;
    m_depth = 1000000.0f - 2048;
    m_depthStep = 4096;
    const uint32_t d0 = 1000000;
    for (uint32_t state : { 0x0000010Eu, 0x0040010Eu, 0x0010010Eu, 0x0050010Eu }) {
        // A cleared buffer: every pixel drawn, D(k) written.
        ClearZ();
        FillPixels(*m_target, 0);
        m_light = 32767;
        Span(state, 0, 5, 0.0f, 0.0f, 1.0f, 0.0f);
        const bool key = (state & RASTER_OPACITY) != 0;
        for (uint32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(ZAt(x), key && x == 2 ? 0u : d0 + 4096 * x) << std::hex << state << " " << x;
            EXPECT_EQ(Pixel(x) != 0, !(key && x == 2)) << std::hex << state << " " << x;
        }
        // One greater fails; equal passes and is written again: a pair whose first pixel fails
        // draws its second with D(1) and its own texel, one whose second fails its first.
        const uint32_t before[5] = { d0 + 1, d0 + 4096, 0, d0 + 3 * 4096 + 1, d0 + 4 * 4096 };
        for (uint32_t x = 0; x < 5; ++x)
            ZAt(x) = before[x];
        std::vector<uint32_t> drawn;
        for (uint32_t x = 0; x < 5; ++x)
            drawn.push_back(Pixel(x));
        FillPixels(*m_target, 0x5555);
        Span(state, 0, 5, 0.0f, 0.0f, 1.0f, 0.0f);
        for (uint32_t x = 0; x < 5; ++x) {
            const bool passes = x == 1 || x == 4 || (x == 2 && !key);
            EXPECT_EQ(Pixel(x), passes ? drawn[x] : 0x5555u) << std::hex << state << " " << x;
            EXPECT_EQ(ZAt(x), passes ? d0 + 4096 * x : before[x]) << std::hex << state << " " << x;
        }
    }
    // Perspective: q 0.25 -> 0x20000000 stepped by 2048 to the span's end across block ends;
    // q 1 -> 0x7FFFFFFF.
    for (uint32_t state : { 0x4020010Eu, 0x4030010Eu }) {
        ClearZ();
        Span(state, 0, 40, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 0x1p-20f);
        EXPECT_EQ(g_nRasterDz, 2048);
        EXPECT_EQ(ZAt(0), 0x20000000u + 2048 / 2); // the first centre half a pixel on
        EXPECT_EQ(ZAt(3) - ZAt(0), 3u * 2048);
        EXPECT_EQ(ZAt(32) - ZAt(0), 32u * 2048);
        EXPECT_EQ(ZAt(39) - ZAt(0), 39u * 2048);
        ClearZ();
        Span(state, 0, 1, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
        EXPECT_EQ(ZAt(0), 0x7FFFFFFFu);
        Span(state, 0, 1, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f - 0x1p-21f, 0x1p-20f);
        EXPECT_EQ(ZAt(0), 0x7FFFFFFFu) << "behind the nearer entry";
    }
    // The blending members test and never write: a cleared buffer stays cleared, and the add
    // adds again over itself.
    for (uint32_t state : { 0x1010010Eu, 0x1050010Eu, 0x5030010Eu, 0x0200010Eu, 0x4220010Eu, 0x1200010Eu,
             0x0210010Eu, 0x4230010Eu, 0x0800010Eu }) {
        ClearZ();
        FillPixels(*m_target, 0);
        m_raster.SetLight(1, 1, 1, 0);
        m_light = 32767;
        const bool add = (state & RASTER_ADD) && !(state & RASTER_VAR) && !(state & RASTER_GOURAUDMONO);
        Span(state, 0, 2, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f);
        const uint32_t once = Pixel(0);
        Span(state, 0, 2, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f);
        if (add) {
            EXPECT_EQ(once, 0x0841u);
            EXPECT_EQ(Pixel(0), 0x1082u);
        }
        for (uint32_t x = 0; x < 2; ++x)
            EXPECT_EQ(ZAt(x), 0u) << std::hex << state;
        // Behind a nearer entry nothing changes.
        ZAt(0) = ZAt(1) = 0xFFFFFFFFu;
        FillPixels(*m_target, 0x5555);
        Span(state, 0, 2, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f);
        EXPECT_EQ(Pixel(0), 0x5555u) << std::hex << state;
        EXPECT_EQ(Pixel(1), 0x5555u) << std::hex << state;
    }
}

TEST_F(RasterK63DSpan, ThirtyTwoBitTexels)
{
    CCountingBuffer texture(4, 4, PFID_A8R8G8B8);
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y)
            SetPixel(texture, x, y, 0xA0FF8001 + x);
    // A 24-bit span of three at column 5 writes bytes 15 to 23 only; a keyed or hidden last
    // pixel keeps its three.
    Bind(PFID_R8G8B8, &texture);
    uint8_t* row = m_target->m_data + m_target->RowBytes();
    for (uint32_t state : { 0x00004008u, 0x0040410Eu, 0x0070400Au, 0x0050410Eu }) {
        for (bool hideLast : { false, true }) {
            memset(row, 0xEE, 128 * 3);
            ClearZ();
            g_nRasterColorKey = 0x12345678;
            if (hideLast) {
                g_nRasterColorKey = 0xA0FF8001 + 2; // column 2 of the texture, under pixel 7
                ZAt(7) = 0xFFFFFFFF;
            }
            m_light = 32767;
            m_depth = 1000;
            Span(state, 5, 3, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f);
            const bool hidden = hideLast && (state & (RASTER_OPACITY | RASTER_ZBUFFER));
            for (uint32_t b = 0; b < 128 * 3; ++b) {
                const bool written = b >= 15 && b < (hidden ? 21u : 24u);
                EXPECT_EQ(row[b] != 0xEE, written) << std::hex << state << std::dec << " byte " << b;
            }
        }
    }
    // On 32 bits: the key compares all four bytes; the shade scales all four.
    Bind(PFID_A8R8G8B8, &texture);
    g_nRasterColorKey = 0x00FF8001;
    Span(0x00404008, 0, 1, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Pixel(0), 0xA0FF8001u);
    for (auto [light, result] : { std::pair { 1024.0f, 0x05070400u }, std::pair { 32767.0f, 0x9BF77C00u } }) {
        m_light = light;
        Span(0x00104008, 0, 1, 0.0f, 0.0f, 1.0f, 0.0f);
        EXPECT_EQ(Pixel(0), result) << light;
    }
}

namespace {

// The Z members of the class and their counterparts without Z buffer.
constexpr uint32_t kZ16States[] = { 0x0000010E, 0x4020010E, 0x0040010E, 0x4060010E, 0x0010010E, 0x4030010E,
    0x0050010E, 0x4070010E, 0x1010010E, 0x5030010E, 0x1050010E, 0x5070010E, 0x0200010E, 0x4220010E, 0x0400010E,
    0x4420010E, 0x0800010E, 0x4820010E, 0x1200010E, 0x5220010E, 0x1400010E, 0x5420010E, 0x1800010E, 0x5820010E,
    0x0210010E, 0x4230010E };
constexpr uint32_t kZ32States[] = { 0x0000410E, 0x0040410E, 0x0010410E, 0x0050410E, 0x0020410E, 0x0060410E,
    0x0030410E, 0x0070410E };
constexpr uint32_t WithoutZ(uint32_t state)
{
    return state & ~(RASTER_Z32 | RASTER_ZBUFFER | ((state & RASTER_PERSPECTIVE) ? 0 : RASTER_DEPTH));
}

} // namespace

TEST_F(RasterK63DAgainstPortable, ZMembersOverAClearedBufferDrawTheirCounterparts)
{
    size_t drawn = 0;
    for (const auto& corners : RasterTestPolygons(12)) {
        auto compare = [&](uint32_t state, CPixelBuffer& texture, uint32_t format) {
            const SDrawn z = DrawWithClass(kFeatures3DNow, state, texture, format, corners);
            const SDrawn plain = DrawWithClass(kFeatures3DNow, WithoutZ(state), texture, format, corners);
            ASSERT_EQ(z.record->kind & 0xFF, 0x10u) << std::hex << state;
            ASSERT_EQ(plain.record->kind & 0xFF, 0x10u) << std::hex << WithoutZ(state);
            const bool writes = (state & (RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC | RASTER_VAR)) == 0;
            for (size_t i = 0; i < z.pixels.size(); ++i) {
                ASSERT_EQ(z.pixels[i], plain.pixels[i]) << z.record->name << " pixel " << i % 64 << "," << i / 64;
                const bool here = z.pixels[i] != 0x5A5A;
                drawn += here;
                EXPECT_EQ(z.depths[i] != 0, writes && here) << z.record->name << " pixel " << i % 64 << "," << i / 64;
            }
        };
        for (uint32_t state : kZ16States)
            for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 })
                compare(state, m_texture16, format);
        for (uint32_t state : kZ32States)
            for (uint32_t format : { PFID_A8R8G8B8, PFID_R8G8B8 })
                compare(state, m_texture32, format);
    }
    EXPECT_GT(drawn, 20000u);
}

namespace {

// How far a K6-3D pixel may lie from the portable one, channel by channel (red, green, blue;
// for 32-bit pixels bytes 2, 1, 0), and whether byte 3 is compared.
struct STolerance {
    uint32_t state;
    uint32_t r565, g565, b565, r555, g555, b555;
    bool byte3 = true;
};

} // namespace

TEST_F(RasterK63DAgainstPortable, LitBlendedDepthTestedAnd32BitPixelsAgainstThePortableRecords)
{
    // Exact but where the lane forms differ from the portable arithmetic: 555 red lit and
    // blended without its lowest bit; the scaled texel's red and blue doubled from whole units;
    // a shaded 32-bit pixel's byte 3 (0 in the portable records).
    const STolerance table[] = {
        { 0x00100008, 0, 0, 0, 1, 0, 0 },
        { 0x00500008, 0, 0, 0, 1, 0, 0 },
        { 0x10100008, 0, 0, 0, 1, 0, 0 },
        { 0x10500008, 0, 0, 0, 1, 0, 0 },
        { 0x12000008, 1, 0, 1, 2, 0, 1 },
        { 0x14000008, 1, 0, 1, 2, 0, 1 },
        { 0x18000008, 1, 0, 1, 2, 0, 1 },
        { 0x0000010E, 0, 0, 0, 0, 0, 0 },
        { 0x0040010E, 0, 0, 0, 0, 0, 0 },
        { 0x0010010E, 0, 0, 0, 1, 0, 0 },
        { 0x0050010E, 0, 0, 0, 1, 0, 0 },
        { 0x1010010E, 0, 0, 0, 1, 0, 0 },
        { 0x1050010E, 0, 0, 0, 1, 0, 0 },
        { 0x0200010E, 0, 0, 0, 0, 0, 0 },
        { 0x0400010E, 0, 0, 0, 0, 0, 0 },
        { 0x0800010E, 0, 0, 0, 0, 0, 0 },
        { 0x1200010E, 1, 0, 1, 2, 0, 1 },
        { 0x1400010E, 1, 0, 1, 2, 0, 1 },
        { 0x1800010E, 1, 0, 1, 2, 0, 1 },
        { 0x00004008, 0, 0, 0, 0, 0, 0 },
        { 0x00404008, 0, 0, 0, 0, 0, 0 },
        { 0x00104008, 0, 0, 0, 0, 0, 0, false },
        { 0x00504008, 0, 0, 0, 0, 0, 0, false },
        { 0x0000410E, 0, 0, 0, 0, 0, 0 },
        { 0x0040410E, 0, 0, 0, 0, 0, 0 },
        { 0x0010410E, 0, 0, 0, 0, 0, 0, false },
        { 0x0050410E, 0, 0, 0, 0, 0, 0, false },
    };
    std::map<std::string, uint32_t> worst;
    size_t drawn = 0;
    for (const auto& corners : RasterTestPolygons(12)) {
        for (const STolerance& t : table) {
            const bool texel32 = (t.state & RASTER_TEXTURE32) != 0;
            for (uint32_t format : texel32 ? std::vector<uint32_t> { PFID_A8R8G8B8, PFID_R8G8B8 }
                                           : std::vector<uint32_t> { PFID_R5G6B5, PFID_R5G5B5 }) {
                CPixelBuffer& texture = texel32 ? static_cast<CPixelBuffer&>(m_texture32) : m_texture16;
                // Linear walks only: the perspective ones sample within a texel of the portable ones.
                for (uint32_t state : { t.state, t.state | RASTER_FASTPERSPECTIVE }) {
                    const SDrawn own = DrawWithClass(kFeatures3DNow, state, texture, format, corners);
                    const SDrawn portable = DrawWithClass(0, state, texture, format, corners);
                    ASSERT_EQ(own.record->kind & 0xFF, 0x10u) << std::hex << state;
                    ASSERT_EQ(portable.record->kind & 0xFF, 0x01u) << std::hex << state;
                    const bool perspective = state != t.state;
                    for (size_t i = 0; i < own.pixels.size(); ++i) {
                        // (A blend may leave a drawn pixel as it was: no test of coverage here.)
                        const uint32_t a = own.pixels[i], b = portable.pixels[i];
                        ASSERT_EQ(own.depths[i], portable.depths[i])
                            << own.record->name << " pixel " << i % 64 << "," << i / 64;
                        drawn += a != 0x5A5A;
                        if (perspective)
                            continue;
                        uint32_t da[3], db[3], allowed[3];
                        if (texel32) {
                            for (int c = 0; c < 3; ++c) {
                                da[c] = a >> (16 - 8 * c) & 0xFF;
                                db[c] = b >> (16 - 8 * c) & 0xFF;
                                allowed[c] = 0;
                            }
                            if (t.byte3 && format == PFID_A8R8G8B8) {
                                ASSERT_EQ(a >> 24, b >> 24) << own.record->name;
                            }
                        } else {
                            const bool is565 = format == PFID_R5G6B5;
                            const SChannels ca = Channels(a, is565), cb = Channels(b, is565);
                            da[0] = ca.r, da[1] = ca.g, da[2] = ca.b;
                            db[0] = cb.r, db[1] = cb.g, db[2] = cb.b;
                            allowed[0] = is565 ? t.r565 : t.r555;
                            allowed[1] = is565 ? t.g565 : t.g555;
                            allowed[2] = is565 ? t.b565 : t.b555;
                            if (!is565 && (t.state & (RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC | RASTER_VAR | RASTER_GOURAUDMONO))) {
                                ASSERT_EQ(a & 0x8000, 0u) << own.record->name;
                            }
                        }
                        for (int c = 0; c < 3; ++c) {
                            const uint32_t d = da[c] > db[c] ? da[c] - db[c] : db[c] - da[c];
                            ASSERT_LE(d, allowed[c]) << own.record->name << " channel " << c << " pixel " << i % 64
                                                     << "," << i / 64 << std::hex << " " << a << " " << b;
                            uint32_t& w = worst[std::string(own.record->name) + " channel " + char('0' + c)];
                            w = std::max(w, d);
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(drawn, 20000u);
    for (const auto& [what, d] : worst)
        if (d)
            std::printf("%s: at most %u\n", what.c_str(), d);
}

TEST_F(RasterK63DSpan, TheThirtyTwoBitRecordsRefuseA24BitTexture)
{
    // Four bytes a texel are read: a texture of three is refused (the wireframe draws).
    CCountingBuffer texture(4, 4, PFID_R8G8B8), z(128, 4, PFID_Z32);
    Bind(PFID_A8R8G8B8);
    CLogCatcher log;
    CSoftRasterizer r;
    WithFeatures(r, kFeatures3DNow);
    r.SetRenderTarget(m_target.get());
    r.SetZBuffer(&z);
    r.SetTexture(&texture);
    for (uint32_t state : { 0x00004008u, 0x0030410Eu }) {
        r.SetState(state);
        EXPECT_EQ(r.m_pRoutine, g_RasterRoutines.data()) << std::hex << state;
    }
    CCountingBuffer texture32(4, 4, PFID_X8R8G8B8);
    r.SetTexture(&texture32);
    r.SetState(0x00004008);
    EXPECT_NE(r.m_pRoutine, g_RasterRoutines.data());
}
