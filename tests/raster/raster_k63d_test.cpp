// The K6-3D records: the set-up and edge-walking engine through a recording span (fan,
// rows and columns, ties, flat bottoms, the values handed to the spans), the spans
// against a one-pixel-at-a-time reference of their stepping and blends, and whole
// polygons against the portable records.
#include "../kit/reader_checks.h"
#include "kit/pixel_buffers.h"
#include "raster/RasterScratch.h"
#include "raster/k63d/K63DFloat.h"
#include "raster/k63d/RasterK63D.h"
#include "raster_fixture.h"
#include "raster_polygons.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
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

// The Part's blends of 15/16-bit pixels on the spread forms, with byte and half-word saturation.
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
    void Bind(uint32_t format)
    {
        auto target = std::make_unique<CCountingBuffer>(128, 4, format);
        FillPixels(*target, 0x1234);
        m_raster.SetViewport(CScreenRect(0, 0, 127, 3));
        m_raster.SetRenderTarget(target.get());
        m_target = std::move(target);
        m_raster.BeginScene();
        m_raster.SetTexture(&m_texture);
        g_pRasterRow = g_pRasterTargetBits + g_nRasterTargetStride;
    }
    // A span of n pixels from column x0: the left edge half a pixel left of the first
    // centre, coordinates (u, v) texels there with gradients (gu, gv) per pixel, the
    // depth z with gradient gz (perspective: the edge carries u/z and v/z).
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
        g_fRasterDuDx = gu * cu;
        g_fRasterDvDx = gv * cv;
        g_fRasterDzDx = gz;
        g_fRasterDuDx32 = g_fRasterDuDx * 32;
        g_fRasterDvDx32 = g_fRasterDvDx * 32;
        g_fRasterDzDx32 = gz * 32;
        g_nRasterDu = int32_t(uint32_t(RasterTruncSaturate(g_fRasterDuDx)) << 6);
        g_nRasterDv = int32_t(uint32_t(RasterTruncSaturate(g_fRasterDvDx)) << 6);
        g_nRasterSpanStart = x0;
        g_nRasterSpanEnd = x0 + n;
        RasterSpanK63D(state, RASTER_TARGET_1516)();
    }
    // The coordinate words of each pixel of the last span, one pixel at a time as the Part
    // steps them.
    static std::vector<std::pair<uint32_t, uint32_t>> Reference(uint32_t state)
    {
        const CRasterEdge& e = *g_pRasterLeftEdge;
        const int32_t n = g_nRasterSpanEnd - g_nRasterSpanStart;
        const float dx = float(g_nRasterSpanStart + 1) - e.x;
        auto word = [](float s) { return uint32_t(RasterTruncSaturate(s)) << 6; };
        std::vector<std::pair<uint32_t, uint32_t>> words;
        if (!(state & RASTER_PERSPECTIVE)) {
            uint32_t u = word(e.u + dx * g_fRasterDuDx), v = word(e.v + dx * g_fRasterDvDx);
            for (int32_t k = 0; k < n; ++k, u += uint32_t(g_nRasterDu), v += uint32_t(g_nRasterDv))
                words.push_back({ u, v });
            return words;
        }
        float q = e.z + dx * g_fRasterDzDx, a = e.u + dx * g_fRasterDuDx, b = e.v + dx * g_fRasterDvDx;
        float us = a * (1.0f / q), vs = b * (1.0f / q);
        int32_t left = n;
        while (left >= 32) {
            q += g_fRasterDzDx32;
            a += g_fRasterDuDx32;
            b += g_fRasterDvDx32;
            const float ue = a * (1.0f / q), ve = b * (1.0f / q);
            const int32_t su = int32_t(ue - us) >> 5, sv = int32_t(ve - vs) >> 5;
            for (int32_t k = 0; k < 32; ++k)
                words.push_back({ word(us) + uint32_t(k * su) * 64, word(vs) + uint32_t(k * sv) * 64 });
            us = ue;
            vs = ve;
            left -= 32;
        }
        if (left > 0) {
            const float c = float(left - 1), r = left > 1 ? 1.0f / c : 0.0f;
            const float qe = q + c * g_fRasterDzDx;
            const float ue = (a + c * g_fRasterDuDx) * (1.0f / qe), ve = (b + c * g_fRasterDvDx) * (1.0f / qe);
            const int32_t su = int32_t((ue - us) * r), sv = int32_t((ve - vs) * r);
            for (int32_t k = 0; k < left; ++k)
                words.push_back({ word(us) + uint32_t(k * su) * 64, word(vs) + uint32_t(k * sv) * 64 });
        }
        return words;
    }
    uint32_t Pixel(uint32_t x) const { return GetPixel(*m_target, x, 1); }

    CSoftRasterizer m_raster;
    std::unique_ptr<CCountingBuffer> m_target;
    SIndexTexture m_texture { 64, PFID_R5G6B5 };
    uint32_t m_size = 64; // of the bound texture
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
        const auto words = Reference(c.state);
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
        Bind(c.format);
        CCountingBuffer flat(4, 4, c.format);
        FillPixels(flat, c.t);
        m_raster.SetTexture(&flat);
        m_size = 4;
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
        Bind(format);
        CCountingBuffer texture(128, 1, format);
        m_size = 128;
        const uint32_t spread = uint32_t(g_qRasterSplitMask), fill = uint32_t(g_qRasterAuxMask);
        for (auto [state, blend] : { std::pair { 0x02000008u, EBlend::Add }, std::pair { 0x04000008u, EBlend::SrcSubDest },
                 std::pair { 0x08000008u, EBlend::DestSubSrc } }) {
            for (uint32_t base = 0; base < 0x10000; base += 128 * 37) {
                for (uint32_t x = 0; x < 128; ++x)
                    SetPixel(texture, x, 0, (base + x * 517) & 0xFFFF);
                m_raster.SetTexture(&texture);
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
