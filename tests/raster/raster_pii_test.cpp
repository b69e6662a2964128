// The Pentium II/III set-ups and edge walkers: coverage and tie-breaks through a
// recording span, the values they hand the spans, the caller's rounding mode, and
// whole polygons against the portable records.
#include "../kit/reader_checks.h"
#include "kit/pixel_buffers.h"
#include "raster/p2p3/RasterPII.h"
#include "raster_fixture.h"
#include "raster_polygons.h"

#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct SSpanCall {
    int32_t row, zrow, start, end;
    CRasterEdge left;
    const CRasterEdge* edge;
    int rounding;
};
std::vector<SSpanCall> g_calls;
int g_walks;
const CRasterEdge* g_right;
RasterProc g_walker;
uint8_t *g_base, *g_zbase;
int32_t g_stride, g_zstride;

void RecordSpan()
{
    g_calls.push_back({ int32_t((g_pRasterRow - g_base) / g_stride),
        g_zbase ? int32_t((g_pRasterZRow - g_zbase) / g_zstride) : -1, g_nRasterSpanStart, g_nRasterSpanEnd,
        *g_pRasterLeftEdge, g_pRasterLeftEdge, std::fegetround() });
}

void Walk()
{
    ++g_walks;
    g_right = g_pRasterFirstRight;
    g_walker();
}

constexpr uint32_t kLinear = 0x8, kPerspective = 0x0020000A;

using SPoint = std::pair<float, float>;

class RasterPII : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        Clip(0, 23);
        m_raster.SetRenderTarget(&m_target);
        m_raster.BeginScene();
        g_base = g_pRasterTargetBits;
        g_stride = g_nRasterTargetStride;
        g_zbase = nullptr;
        g_fRasterUScale = g_fRasterVScale = 1.0f;
        g_calls.clear();
        g_walks = 0;
        g_right = nullptr;
    }
    void Clip(int32_t top, int32_t bottom) { m_raster.SetViewport(CScreenRect(0, top, 31, bottom)); }
    // The polygon through the affine (or perspective) set-up and walker into the recording span.
    void Draw(const std::vector<SPoint>& points, bool perspective = false)
    {
        RasterClearVertices();
        for (auto [x, y] : points)
            RasterAppendVertex({ x, y, 0.5f, x * 0.25f, y * 0.5f, 0, 0, 0, 0 });
        Run(perspective ? kPerspective : kLinear);
    }
    // The vertex list through the set-up and walker of a state's family into the recording span.
    static void Run(uint32_t state)
    {
        g_calls.clear();
        g_walks = 0;
        g_walker = RasterEdgePII(state);
        g_pfnRasterEdge = Walk;
        g_pfnRasterSpan = RecordSpan;
        RasterTrianglePII(state)();
    }
    // How many times each pixel was drawn.
    static std::map<std::pair<int32_t, int32_t>, int> Pixels()
    {
        std::map<std::pair<int32_t, int32_t>, int> pixels;
        for (const SSpanCall& c : g_calls)
            for (int32_t x = c.start; x < c.end; ++x)
                ++pixels[{ c.row, x }];
        return pixels;
    }
    static std::map<std::pair<int32_t, int32_t>, int> Rectangle(int32_t row0, int32_t row1, int32_t col0, int32_t col1)
    {
        std::map<std::pair<int32_t, int32_t>, int> pixels;
        for (int32_t y = row0; y < row1; ++y)
            for (int32_t x = col0; x < col1; ++x)
                pixels[{ y, x }] = 1;
        return pixels;
    }
    CSoftRasterizer m_raster;
    CCountingBuffer m_target { 32, 24, PFID_R5G6B5 };
};

} // namespace

TEST_F(RasterPII, CoverageOfRowsAndColumns)
{
    struct {
        const char* what;
        std::vector<SPoint> points;
        std::map<std::pair<int32_t, int32_t>, int> pixels;
    } cases[] = {
        { "square on pixel centres", { { 10.5f, 5.5f }, { 20.5f, 5.5f }, { 20.5f, 15.5f }, { 10.5f, 15.5f } },
            Rectangle(6, 16, 11, 21) },
        { "square on pixel corners", { { 10, 5 }, { 20, 5 }, { 20, 15 }, { 10, 15 } }, Rectangle(5, 15, 10, 20) },
        { "one row", { { 1, 5.6f }, { 20, 5.6f }, { 9, 6.4f } }, {} },
        { "top at 9.5", { { 2, 9.5f }, { 12, 9.5f }, { 12, 12.5f }, { 2, 12.5f } }, Rectangle(10, 13, 2, 12) },
        { "bottom at 9.5", { { 2, 6.5f }, { 12, 6.5f }, { 12, 9.5f }, { 2, 9.5f } }, Rectangle(7, 10, 2, 12) },
        { "left at 3.5", { { 3.5f, 1 }, { 8, 1 }, { 8, 3 }, { 3.5f, 3 } }, Rectangle(1, 3, 4, 8) },
        { "right at 3.5", { { 0, 1 }, { 3.5f, 1 }, { 3.5f, 3 }, { 0, 3 } }, Rectangle(1, 3, 0, 4) },
    };
    for (const auto& c : cases) {
        Draw(c.points);
        EXPECT_EQ(Pixels(), c.pixels) << c.what;
    }
}

TEST_F(RasterPII, FlatTrianglesTakeTheRightEdgeOfTheTable)
{
    // Two corners of each triangle share a row. A flat top's right edge has the larger x at
    // the first row, a flat bottom's the larger x step (its corners may lie at different y);
    // on a tie the table names the right edge (0: the first edge built, 1: the second).
    struct {
        const char* what;
        std::vector<SPoint> points;
        int right;
    } cases[] = {
        { "flat top 1-2", { { 10, 10 }, { 5, 2 }, { 15, 2 } }, 1 },
        { "flat top 1-2, tie", { { 10, 10 }, { 5, 2 }, { 5, 2 } }, 1 },
        { "flat top 2-1", { { 10, 10 }, { 15, 2 }, { 5, 2 } }, 0 },
        { "flat top 0-2, tie", { { 5, 2 }, { 10, 10 }, { 5, 2 } }, 1 },
        { "flat top 0-1, tie", { { 5, 2 }, { 5, 2 }, { 10, 10 } }, 1 },
        { "flat top 0-1", { { 15, 2 }, { 5, 2 }, { 10, 10 } }, 0 },
        { "flat bottom 0-2, lower corner on the left", { { 5, 10 }, { 0, 0 }, { 5, 10.2f } }, 0 },
        { "flat bottom 0-2", { { 2, 10 }, { 0, 0 }, { 9, 10 } }, 1 },
        { "flat bottom 0-2, tie", { { 5, 10 }, { 0, 0 }, { 5, 10 } }, 0 },
        { "flat bottom 1-2, lower corner on the left", { { 0, 0 }, { 5, 10 }, { 5, 10.2f } }, 0 },
        { "flat bottom 1-2, tie", { { 0, 0 }, { 5, 10 }, { 5, 10 } }, 0 },
        { "flat bottom 0-1, lower corner on the left", { { 5, 10 }, { 5, 10.2f }, { 0, 0 } }, 0 },
        { "flat bottom 0-1, tie", { { 5, 10 }, { 5, 10 }, { 0, 0 } }, 1 },
        { "flat bottom 0-1, lower corner with the larger x", { { 10, 5.55f }, { 10.5f, 6.45f }, { 0.2f, 0.2f } }, 0 },
        { "flat bottom 0-1", { { 9, 10 }, { 2, 10 }, { 0, 0 } }, 0 },
    };
    for (const auto& c : cases) {
        g_right = nullptr;
        Draw(c.points);
        EXPECT_EQ(g_right, &g_RasterEdges[c.right]) << c.what;
    }
}

TEST_F(RasterPII, MiddleCornerOutsideTheClipRows)
{
    // Above the clip top: the lower part alone, its edges taken at the centre of row 8.
    Clip(8, 23);
    Draw({ { 0, 0 }, { 30, 4 }, { 10, 20 } });
    ASSERT_EQ(g_walks, 1);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.front().row, 8);
    EXPECT_EQ(g_calls.back().row, 19);
    // The long edge from (0.5, 0.5) to (10.5, 20.5) at y 9: x 4.75, u (x - 0.5) / 4, v (y - 0.5) / 2.
    const CRasterEdge& left = g_calls.front().left;
    EXPECT_FLOAT_EQ(left.x, 4.75f);
    EXPECT_FLOAT_EQ(left.u, 4.25f / 4);
    EXPECT_FLOAT_EQ(left.v, 8.5f / 2);
    EXPECT_EQ(g_calls.front().start, 4);
    // The gradients of the plane u = x / 4 - ..., v = y / 2 - ... still hold.
    EXPECT_NEAR(g_fRasterDuDx, 0.25f, 1e-6f);
    EXPECT_NEAR(g_fRasterDvDx, 0.0f, 1e-6f);

    // At or below the clip bottom: the upper part alone.
    Clip(0, 3);
    Draw({ { 0, 0 }, { 30, 4 }, { 10, 20 } });
    ASSERT_EQ(g_walks, 1);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.front().row, 0);
    EXPECT_EQ(g_calls.back().row, 3);
    for (const SSpanCall& c : g_calls)
        EXPECT_EQ(c.edge, &g_RasterEdges[0]) << c.row;
}

TEST_F(RasterPII, SpansStartOnThePlane)
{
    for (bool perspective : { false, true }) {
        g_fRasterUScale = 64.0f;
        g_fRasterVScale = 32.0f;
        RasterClearVertices();
        RasterAppendVertex({ 3.2f, 1.3f, 0.9f, 0.1f, 0.2f, 0, 0, 0, 0 });
        RasterAppendVertex({ 28.7f, 6.1f, 0.4f, 0.9f, 0.3f, 0, 0, 0, 0 });
        RasterAppendVertex({ 11.4f, 21.8f, 0.6f, 0.4f, 0.95f, 0, 0, 0, 0 });
        const CRasterVertex before[3] = { g_RasterVertex[0], g_RasterVertex[1], g_RasterVertex[2] };
        Run(perspective ? kPerspective : kLinear);
        ASSERT_EQ(g_calls.size(), 21u);

        // The plane of a value through the prepared vertices.
        const CRasterVertex* p = g_RasterVertex;
        auto plane = [&](float CRasterVertex::*field, double x, double y) {
            const double ax = p[1].x - p[0].x, ay = p[1].y - p[0].y, bx = p[2].x - p[0].x, by = p[2].y - p[0].y;
            const double da = p[1].*field - p[0].*field, db = p[2].*field - p[0].*field;
            const double det = ax * by - ay * bx;
            const double gx = (da * by - db * ay) / det, gy = (db * ax - da * bx) / det;
            return p[0].*field + gx * (x - p[0].x) + gy * (y - p[0].y);
        };
        for (const SSpanCall& c : g_calls) {
            EXPECT_EQ(c.rounding, FE_TOWARDZERO);
            const double x = c.start + 1.0, y = c.row + 1.0;
            const double d = x - c.left.x;
            EXPECT_NEAR(c.left.u + d * g_fRasterDuDx, plane(&CRasterVertex::u, x, y), 2e-3) << c.row;
            EXPECT_NEAR(c.left.v + d * g_fRasterDvDx, plane(&CRasterVertex::v, x, y), 2e-3) << c.row;
            if (perspective) {
                EXPECT_NEAR(c.left.z + d * g_fRasterDzDx, plane(&CRasterVertex::z, x, y), 4e-6) << c.row;
            }
        }
        if (perspective) {
            EXPECT_EQ(g_fRasterDuDx32, g_fRasterDuDx * 32);
            EXPECT_EQ(g_fRasterDvDx32, g_fRasterDvDx * 32);
            EXPECT_EQ(g_fRasterDzDx32, g_fRasterDzDx * 32);
        } else {
            EXPECT_EQ(g_nRasterDu, RasterTrunc(g_fRasterDuDx) * 64);
            EXPECT_EQ(g_nRasterDv, RasterTrunc(g_fRasterDvDx) * 64);
        }
        // Prepared once: x and y biased, u and v scaled (and times z in perspective).
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p[k].x, before[k].x + 0.5f);
            EXPECT_EQ(p[k].y, before[k].y + 0.5f);
            const double zu = perspective ? before[k].z : 1.0;
            EXPECT_NEAR(p[k].u, before[k].u * 64.0 * zu, 1e-5);
            EXPECT_NEAR(p[k].v, before[k].v * 32.0 * zu, 1e-5);
            EXPECT_EQ(p[k].z, before[k].z);
        }
    }
}

TEST_F(RasterPII, TheContinuingLeftEdgeStepsOnceAtTheSwitch)
{
    // The middle corner right of the long edge: the long edge is the left edge of both parts.
    for (bool perspective : { false, true }) {
        Draw({ { 2, 0 }, { 25, 8 }, { 6, 20 } }, perspective);
        ASSERT_EQ(g_calls.size(), 20u);
        const SSpanCall &last = g_calls[7], &first = g_calls[8];
        ASSERT_EQ(last.row, 7);
        EXPECT_EQ(last.edge, first.edge);
        const CRasterEdge& e = last.left;
        EXPECT_FLOAT_EQ(first.left.x, e.x + e.dxdy);
        EXPECT_FLOAT_EQ(first.left.u, e.u + e.dudy);
        EXPECT_FLOAT_EQ(first.left.v, e.v + e.dvdy);
        EXPECT_FLOAT_EQ(first.left.z, perspective ? e.z + e.dzdy : e.z);
        EXPECT_EQ(g_pRasterSecondLeft, nullptr);
    }
    // The middle corner left of it: the lower edge starts the second part as built.
    Draw({ { 20, 0 }, { 2, 8 }, { 16, 20 } });
    ASSERT_EQ(g_calls.size(), 20u);
    EXPECT_NE(g_calls[7].edge, g_calls[8].edge);
    EXPECT_EQ(g_calls[8].edge, &g_RasterEdges[2]);
    EXPECT_FLOAT_EQ(g_calls[8].left.x, 2.5f + 0.5f * 14 / 12);
}

TEST_F(RasterPII, FiveVerticesArePreparedOnce)
{
    g_fRasterUScale = 4.0f;
    g_fRasterVScale = 2.0f;
    for (bool perspective : { false, true }) {
        const SPoint points[] = { { 10, 0 }, { 20, 5 }, { 18, 15 }, { 5, 15 }, { 2, 6 } };
        RasterClearVertices();
        for (auto [x, y] : points)
            RasterAppendVertex({ x, y, 0.5f, 0.25f, 0.75f, 0, 0, 0, 0 });
        Run(perspective ? kPerspective : kLinear);
        EXPECT_EQ(g_walks, 3);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(g_RasterVertex[k].x, points[k].first + 0.5f);
            EXPECT_EQ(g_RasterVertex[k].y, points[k].second + 0.5f);
            EXPECT_EQ(g_RasterVertex[k].u, perspective ? 0.5f : 1.0f);
            EXPECT_EQ(g_RasterVertex[k].v, perspective ? 0.75f : 1.5f);
        }
    }
}

TEST_F(RasterPII, RefusedListsEmptyBandsAndEqualSlopes)
{
    CLogCatcher log;
    Draw({ { 1, 1 }, { 20, 20 } });
    EXPECT_EQ(g_walks, 0);
    EXPECT_EQ(g_RasterVertex[0].x, 1.0f);

    Draw({ { 1, 1 }, { 20, 2 }, { 3, 20 } });
    ASSERT_EQ(g_walks, 1);
    g_pRasterVertexEnd = g_RasterVertex + RASTER_MAX_VERTICES + 1;
    Run(kLinear);
    EXPECT_EQ(g_walks, 0);
    EXPECT_NE(log.Text().find("Erreur ( RasterTriangleLinearPII ) : fin de la liste de sommets hors du tableau"),
        std::string::npos);

    // An empty clip band: nothing prepared, nothing drawn.
    m_raster.SetViewport(CScreenRect(0, 5, 31, 4));
    Draw({ { 1, 1 }, { 20, 2 }, { 3, 20 } });
    EXPECT_EQ(g_walks, 0);
    EXPECT_EQ(g_RasterVertex[0].x, 1.0f);

    // Collinear corners: equal slopes give non-finite gradients and empty spans.
    Clip(0, 23);
    Draw({ { 0, 0 }, { 5, 5 }, { 10, 10 } });
    EXPECT_EQ(g_walks, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(std::isfinite(g_fRasterDuDx));
    EXPECT_EQ(g_nRasterDu, int32_t(uint32_t(INT32_MIN) << 6));
    Draw({ { 0, 0 }, { 5, 5 }, { 10, 10 } }, true);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(std::isfinite(g_fRasterDzDx));
}

TEST_F(RasterPII, TheCallersRoundingModeComesBack)
{
    for (int mode : { FE_UPWARD, FE_TONEAREST, FE_DOWNWARD }) {
        std::fesetround(mode);
        Draw({ { 1, 1 }, { 20, 2 }, { 3, 20 } }, mode == FE_UPWARD);
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(after, mode);
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(g_calls.front().rounding, FE_TOWARDZERO);
    }
}

// Polygons (RasterTestPolygons) over textures whose texels tell where they come from.
class RasterPIIAgainstPortable : public RasterPII, protected SRasterTestTextures { };

struct SState {
    uint32_t state;
    CPixelBuffer* texture;
    uint32_t target;
};

// Forty polygons drawn in each state through classes 0x08 and 0x20 and through the portable
// records: the same pixels drawn (asserted); how many differ in colour and by how much at
// most their depths.
// The Texture16, paletted and Texture32 records have spans of their own (FastPerspective
// runs aim at their last pixel, 5-5-5 shades drop red's lowest bit, 32-bit shades scale the
// top byte): only their states that draw the portable pixels are here;
// raster_texture16_test.cpp, raster_texture8_test.cpp and raster_texture32_test.cpp compare
// the rest.
struct SCompared {
    size_t drawn = 0, differing = 0;
    uint32_t worstDepth = 0;
};
SCompared CompareWithPortable(const std::vector<SState>& states, CPixelBuffer* palette)
{
    SCompared out;
    int polygon = 0;
    for (const auto& corners : RasterTestPolygons(40)) {
        ++polygon;
        for (const auto& s : states) {
            for (uint32_t features : { kFeaturesCmov, kFeaturesSse }) {
                const SDrawn own = DrawWithClass(features, s.state, *s.texture, s.target, corners, palette);
                const SDrawn portable = DrawWithClass(0, s.state, *s.texture, s.target, corners, palette);
                EXPECT_EQ(own.record->kind & 0xFF, 0x28u) << std::hex << s.state;
                EXPECT_EQ(portable.record->kind & 0xFF, 0x01u) << std::hex << s.state;
                EXPECT_EQ(own.record->triangle, RasterTrianglePII(s.state)) << own.record->name;
                for (size_t i = 0; i < own.pixels.size(); ++i) {
                    const bool a = own.pixels[i] != 0x5A5A, b = portable.pixels[i] != 0x5A5A;
                    if (a != b) {
                        ADD_FAILURE() << own.record->name << " polygon " << polygon << " pixel " << i % 64 << ","
                                      << i / 64;
                        return out;
                    }
                    out.drawn += a;
                    out.differing += own.pixels[i] != portable.pixels[i];
                    const uint32_t d = own.depths[i] > portable.depths[i] ? own.depths[i] - portable.depths[i]
                                                                          : portable.depths[i] - own.depths[i];
                    out.worstDepth = std::max(out.worstDepth, d);
                }
            }
        }
    }
    return out;
}

TEST_F(RasterPIIAgainstPortable, SamePixelsWithoutIntensityOrDepth)
{
    const SCompared c = CompareWithPortable(
        {
            { 0x8, &m_texture16, PFID_R5G6B5 },
            { 0x02000008, &m_texture16, PFID_R5G5B5 },
            { 0x8008, &m_texture8, PFID_R5G6B5 },
            { 0x4008, &m_texture32, PFID_A8R8G8B8 },
            { 0x00404008, &m_texture32, PFID_R8G8B8 },
        },
        &m_palette);
    EXPECT_GT(c.drawn, 10000u);
    EXPECT_EQ(c.differing, 0u) << c.differing << " of " << c.drawn;
}

TEST_F(RasterPIIAgainstPortable, SameShadesAndDepthsAsThePortableRecords)
{
    const SCompared c = CompareWithPortable(
        {
            { 0x00100008, &m_texture16, PFID_R5G6B5 },
            { 0x0000010E, &m_texture16, PFID_R5G6B5 },
            { 0x0010810E, &m_texture8, PFID_R5G6B5 },
            { 0x0000410E, &m_texture32, PFID_A8R8G8B8 },
            { 0x0000410E, &m_texture32, PFID_R8G8B8 },
        },
        &m_palette);
    EXPECT_GT(c.drawn, 10000u);
    EXPECT_EQ(c.differing, 0u) << c.differing << " of " << c.drawn;
    // The stored depths differ by the rounding of the gradients (float there, double rounded
    // toward zero here, stepped across up to 64 columns): under 2^14, 2^-17 of the unit depth.
    EXPECT_LT(c.worstDepth, 16384u);
}

TEST_F(RasterPII, AOneTexelTextureReadsTexelZero)
{
    CCountingBuffer texture(1, 1, PFID_R5G6B5);
    SetPixel(texture, 0, 0, 0x1234);
    for (uint32_t state : { 0x8u, 0x0020000Au }) {
        const SDrawn own = DrawWithClass(kFeaturesCmov, state, texture, PFID_R5G6B5,
            { { 2, 2, 1, 0.3f, 0.7f, 0, 0, 0, 0 }, { 60, 4, 0.5f, 5.5f, 0.2f, 0, 0, 0, 0 },
                { 30, 50, 0.8f, 2.1f, 9.7f, 0, 0, 0, 0 } });
        size_t drawn = 0;
        for (uint32_t p : own.pixels) {
            if (p != 0x5A5A) {
                EXPECT_EQ(p, 0x1234u);
                ++drawn;
            }
        }
        EXPECT_GT(drawn, 1000u) << std::hex << state << own.record->name;
    }
}

// --- Intensity and depth --------------------------------------------------------

namespace {

constexpr uint32_t kGouraud = 0x00100008, kPerspectiveGouraud = 0x0030000A;
constexpr uint32_t kZi32 = 0x0000010E, kPerspectiveZi32 = 0x0020010E;
constexpr uint32_t kZi32Gouraud = 0x0010010E, kPerspectiveZi32Gouraud = 0x0030010E;

// A triangle of three vertices (x, y, z, u, v, intensity).
void Triangle(std::initializer_list<std::array<float, 6>> corners)
{
    RasterClearVertices();
    for (const auto& c : corners)
        RasterAppendVertex({ c[0], c[1], c[2], c[3], c[4], 0, 0, c[5], 0 });
}

} // namespace

class RasterPIIValues : public RasterPII {
protected:
    void SetUp() override
    {
        RasterPII::SetUp();
        m_raster.SetZBuffer(&m_z);
        m_raster.BeginScene();
        g_zbase = g_pRasterZBits;
        g_zstride = g_nRasterZStride;
    }
    CCountingBuffer m_z { 32, 24, PFID_Z32 };
};

TEST_F(RasterPIIValues, VertexIntensitiesAndDepthsArePreparedOnce)
{
    // Five corners: each intensity clamped at 1.0 and scaled, each affine depth times 2^31, once.
    const float intensity[5] = { 1.7f, 0.5f, -0.25f, 1.0f, std::numeric_limits<float>::quiet_NaN() };
    const float scaled[5] = { 32767.0f, 16383.5f, -8191.75f, 32767.0f, 0 };
    const float depth[5] = { 1.0f, 0.5f, 0.0f, 0.25f, -2.0f };
    const uint32_t depthBits[5] = { 0x4F000000, 0x4E800000, 0x0F800000, 0x4E000000, 0xCF800000 };
    const SPoint points[5] = { { 10, 0 }, { 20, 5 }, { 18, 15 }, { 5, 15 }, { 2, 6 } };
    for (uint32_t state : { kGouraud, kPerspectiveGouraud, kZi32Gouraud, kPerspectiveZi32Gouraud, kZi32 }) {
        RasterClearVertices();
        for (int k = 0; k < 5; ++k)
            RasterAppendVertex({ points[k].first, points[k].second, depth[k], 0, 0, 0, 0, intensity[k], 0 });
        Run(state);
        EXPECT_EQ(g_walks, 3);
        for (int k = 0; k < 5; ++k) {
            const CRasterVertex& v = g_RasterVertex[k];
            if (state & RASTER_GOURAUDMONO) {
                if (k == 4)
                    EXPECT_TRUE(std::isnan(v.c2));
                else
                    EXPECT_EQ(v.c2, scaled[k]) << std::hex << state << " " << k;
            } else {
                EXPECT_EQ(std::bit_cast<uint32_t>(v.c2), std::bit_cast<uint32_t>(intensity[k])) << std::hex << state;
            }
            if ((state & RASTER_ZBUFFER) && !(state & RASTER_PERSPECTIVE))
                EXPECT_EQ(std::bit_cast<uint32_t>(v.z), depthBits[k]) << std::hex << state << " " << k;
            else
                EXPECT_EQ(v.z, depth[k]) << std::hex << state << " " << k;
        }
    }
}

TEST_F(RasterPIIValues, IntensityAndDepthSteps)
{
    struct {
        const char* what;
        float left, right; // intensities of the two left corners and of the corner 4 pixels right
        int32_t di;
        uint16_t step, pair;
    } cases[] = {
        { "20000 a pixel", float(1.0 - 80002.0 / 32767.0), 1.0f, 20000, 20000, uint16_t(40000) },
        { "-3.7 a pixel", 1.0f, float(1.0 - 14.8 / 32767.0), -3, 0xFFFD, 0xFFFA },
        { "flat", 0.5f, 0.5f, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        for (uint32_t state : { kGouraud, kPerspectiveGouraud, kZi32Gouraud, kPerspectiveZi32Gouraud }) {
            Triangle({ { 0, 0, 0.5f, 0, 0, c.left }, { 4, 0, 0.5f, 0, 0, c.right }, { 0, 8, 0.5f, 0, 0, c.left } });
            Run(state);
            EXPECT_EQ(g_nRasterDi, c.di) << c.what << std::hex << " " << state;
            EXPECT_EQ(RasterIntensityStep(g_nRasterDi), c.step) << c.what;
            EXPECT_EQ(RasterIntensityPairStep(g_nRasterDi), c.pair) << c.what;
            EXPECT_EQ(int16_t(RasterIntensityPairStep(g_nRasterDi)), int16_t(c.pair)) << c.what;
        }
    }
    // Equal slopes: the Z step 0x80000000, the intensity steps 0.
    for (uint32_t state : { kZi32Gouraud, kPerspectiveZi32Gouraud }) {
        Triangle({ { 0, 0, 0.5f, 0, 0, 0 }, { 5, 5, 0.7f, 0, 0, 0.5f }, { 10, 10, 0.9f, 0, 0, 1 } });
        Run(state);
        EXPECT_EQ(g_nRasterDz, INT32_MIN);
        EXPECT_EQ(RasterIntensityStep(g_nRasterDi), 0);
        EXPECT_EQ(RasterIntensityPairStep(g_nRasterDi), 0);
        EXPECT_TRUE(g_calls.empty());
    }
    // A perspective depth step past the 32-bit range.
    Triangle({ { 0, 0, 0.5f, 0, 0, 0 }, { 1, 0, 2.5f, 0, 0, 0 }, { 0, 8, 0.5f, 0, 0, 0 } });
    Run(kPerspectiveZi32);
    EXPECT_EQ(g_nRasterDz, INT32_MIN);
    // The perspective Z step and its affine twin's agree.
    int32_t dz[2];
    for (bool perspective : { true, false }) {
        Triangle({ { 0, 0, 0.75f, 0, 0, 0 }, { 30, 3, 0.3f, 0, 0, 0 }, { 7, 20, 0.55f, 0, 0, 0 } });
        Run(perspective ? kPerspectiveZi32 : kZi32);
        dz[perspective] = g_nRasterDz;
    }
    EXPECT_EQ(dz[0], dz[1]);
    EXPECT_LT(dz[0], -1000000);
}

TEST_F(RasterPIIValues, RowPointersValuesAndTheSwitch)
{
    // Top clipped at row 4 and the upper rows left of the clip: both row pointers start at the
    // clip row and advance over empty rows; z and i are taken at the clip row.
    m_raster.SetViewport(CScreenRect(16, 4, 31, 23));
    for (uint32_t state : { kZi32Gouraud, kPerspectiveZi32Gouraud }) {
        Triangle({ { 0, 0, 0.8f, 0, 0, 0 }, { 8, 0, 0.8f, 0, 0, 0 }, { 24, 16, 0.4f, 0, 0, 1 } });
        Run(state);
        ASSERT_FALSE(g_calls.empty());
        EXPECT_GT(g_calls.front().row, 4);
        const float scale = (state & RASTER_PERSPECTIVE) ? 1.0f : 2147483648.0f;
        for (const SSpanCall& c : g_calls) {
            EXPECT_EQ(c.zrow, c.row);
            // Along the left edge from (0.5, 0.5) to (24.5, 16.5): z from 0.8 to 0.4, i from 0 to 1.
            const double t = (c.row + 1.0 - 0.5) / 16.0;
            EXPECT_NEAR(c.left.z / scale, 0.8 - 0.4 * t, 1e-5) << c.row;
            EXPECT_NEAR(c.left.i, 32767.0 * t, 0.2) << c.row;
        }
    }
    m_raster.SetViewport(CScreenRect(0, 0, 31, 23));
    // The long edge continues on the left: z and i stepped once at the switch.
    for (uint32_t state : { kZi32Gouraud, kPerspectiveZi32Gouraud }) {
        Triangle({ { 2, 0, 0.9f, 0, 0, 0.2f }, { 25, 8, 0.5f, 0, 0, 0.6f }, { 6, 20, 0.3f, 0, 0, 1 } });
        Run(state);
        ASSERT_EQ(g_calls.size(), 20u);
        const CRasterEdge &e = g_calls[7].left, &f = g_calls[8].left;
        EXPECT_EQ(g_calls[7].edge, g_calls[8].edge);
        EXPECT_FLOAT_EQ(f.z, e.z + e.dzdy);
        EXPECT_FLOAT_EQ(f.i, e.i + e.didy);
        EXPECT_EQ(g_calls[8].zrow, 8);
    }
}

TEST_F(RasterPIIValues, OneTriangleThroughTexture8And16And32Records)
{
    // The same edges and walker values whatever the texture and target of the record.
    CCountingBuffer texture8(16, 16, PFID_PALETTE8), texture16(16, 16, PFID_R5G6B5), texture32(16, 16, PFID_A8R8G8B8);
    CCountingBuffer palette(256, 35, PFID_R5G6B5), target32(32, 24, PFID_A8R8G8B8);
    for (uint32_t base : { 0x0030000Au, 0x0000010Eu, 0x0010010Eu, 0x0020010Eu }) {
        struct SSeen {
            std::vector<SSpanCall> calls;
            float gradients[7];
            int32_t steps[4];
        };
        std::vector<SSeen> seen;
        for (auto [bits, texture, target] : { std::tuple { 0x8000u, &texture8, static_cast<CPixelBuffer*>(&m_target) },
                 std::tuple { 0u, &texture16, static_cast<CPixelBuffer*>(&m_target) },
                 std::tuple { 0x4000u, &texture32, static_cast<CPixelBuffer*>(&target32) } }) {
            CPUFeatures = kFeaturesCmov;
            CSoftRasterizer r;
            r.SetViewport(CScreenRect(0, 0, 31, 23));
            r.SetRenderTarget(target);
            r.SetZBuffer(&m_z);
            r.BeginScene();
            r.SetTexture(texture);
            r.SetPalette(&palette);
            r.SetState(base | bits);
            ASSERT_EQ(r.m_pRoutine->kind & 0xFF, 0x28u) << std::hex << (base | bits);
            ASSERT_EQ(r.m_pRoutine->triangle, RasterTrianglePII(base | bits)) << r.m_pRoutine->name;
            g_base = g_pRasterTargetBits;
            g_stride = g_nRasterTargetStride;
            Triangle({ { 3, 1, 0.9f, 0.1f, 0.2f, 0.3f }, { 28, 6, 0.4f, 0.9f, 0.3f, 0.9f },
                { 11, 21, 0.6f, 0.4f, 0.95f, 0.1f } });
            g_calls.clear();
            g_pfnRasterSpan = RecordSpan;
            g_pfnRasterTriangle();
            seen.push_back({ g_calls,
                { g_fRasterDuDx, g_fRasterDvDx, g_fRasterDzDx, g_fRasterDiDx, g_fRasterDuDx32, g_fRasterDvDx32,
                    g_fRasterDzDx32 },
                { g_nRasterDu, g_nRasterDv, g_nRasterDz, g_nRasterDi } });
        }
        ASSERT_EQ(seen.size(), 3u);
        for (size_t k = 1; k < 3; ++k) {
            ASSERT_EQ(seen[k].calls.size(), seen[0].calls.size()) << std::hex << base;
            for (size_t c = 0; c < seen[0].calls.size(); ++c)
                EXPECT_EQ(std::memcmp(&seen[k].calls[c].left, &seen[0].calls[c].left, sizeof(CRasterEdge)), 0);
            EXPECT_EQ(std::memcmp(seen[k].gradients, seen[0].gradients, sizeof seen[0].gradients), 0) << std::hex << base;
            EXPECT_EQ(std::memcmp(seen[k].steps, seen[0].steps, sizeof seen[0].steps), 0) << std::hex << base;
        }
    }
}

TEST_F(RasterPII, SmallerTargetsAndZBuffersCutTheClip)
{
    CLogCatcher log;
    CCountingBuffer texture(16, 16, PFID_R5G6B5), half(16, 24, PFID_Z32), target(32, 24, PFID_R5G6B5);
    for (uint32_t state : { 0x0000010Eu, 0x0030010Eu, 0x0010010Eu }) {
        CPUFeatures = kFeaturesCmov;
        CSoftRasterizer r;
        r.SetViewport(CScreenRect(0, 0, 31, 23));
        r.SetRenderTarget(&target);
        r.SetZBuffer(&half);
        FillPixels(target, 0x5A5A);
        r.BeginScene();
        r.SetTexture(&texture);
        r.SetState(state);
        EXPECT_EQ(g_nRasterClipRightEnd, 16);
        RasterClearVertices();
        RasterAppendVertex({ 0, 0, 0.5f, 0, 0, 0, 0, 1, 0 });
        RasterAppendVertex({ 31, 0, 0.5f, 1, 0, 0, 0, 1, 0 });
        RasterAppendVertex({ 31, 23, 0.5f, 1, 1, 0, 0, 1, 0 });
        RasterAppendVertex({ 0, 23, 0.5f, 0, 1, 0, 0, 1, 0 });
        g_pfnRasterTriangle();
        for (uint32_t y = 0; y < 24; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                ASSERT_EQ(GetPixel(target, x, y) != 0x5A5A, x < 16 && y < 23) << std::hex << state << " " << x << "," << y;
    }
    size_t lines = 0;
    for (size_t at = 0; (at = log.Text().find("plus petit que la zone d'affichage", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u);
}
