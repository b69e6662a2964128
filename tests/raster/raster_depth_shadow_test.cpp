// The depth-only and shadow records of the Pentium II, Pentium III and K6-3D classes,
// reached through the routine table with the class forced: what the depth-only records
// store, the set-ups' flat bottoms and shadow terms, the shadow receivers' tests span by
// span, modes given back, and whole polygons against the portable records and against
// each other.
#include "kit/pixel_buffers.h"
#include "raster/RasterScratch.h"
#include "raster/k63d/RasterK63D.h"
#include "raster/p2p3/RasterPII.h"
#include "raster/p2p3/RasterZi32b.h"
#include "raster/p2p3/ShadowFlatPII.h"
#include "raster_fixture.h"
#include "raster_polygons.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>
#include <xmmintrin.h>

namespace {

constexpr uint32_t kDepth32 = 0x106, kDepth15 = 0x806, kShadow = 0x10117;

// The SSE control word without its sticky exception flags, which any arithmetic may raise.
unsigned SseControl() { return _mm_getcsr() & ~0x3Fu; }

CRasterVertex Vertex(float x, float y, float q = 0.5f) { return { x, y, q, 0.25f, 0.75f, 0, 0, 0.5f, 0 }; }

std::vector<CRasterVertex> Square(float x0, float y0, float x1, float y1, float q)
{
    return { Vertex(x0, y0, q), Vertex(x1, y0, q), Vertex(x1, y1, q), Vertex(x0, y1, q) };
}

// The classes of the processor records: features, the depth-only records of 0x106 and 0x806,
// the shadow record.
struct SClass {
    const char* name;
    uint32_t features;
    size_t depth32, depth15, shadow;
};
constexpr SClass kPIII { "Pentium III", kFeaturesSse, 275, 274, 273 };
constexpr SClass kPII { "Pentium II", kFeaturesCmov, 2, 1, 276 };
constexpr SClass kK63D { "K6-3D", kFeatures3DNow, 135, 134, 136 };

// A 64 x 64 r5g6b5 target and Z buffers of both formats behind a context of a class.
class RasterDepthOnly : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        FillPixels(m_target, 0x5A5A);
    }
    // The polygon through the record that `features` selects for `state`, into the Z buffer of
    // the state's format filled with `fill`; the record.
    const CRasterRoutine* Draw(uint32_t features, uint32_t state, const std::vector<CRasterVertex>& polygon,
        uint32_t fill = 0, int32_t clipTop = 0)
    {
        CPUFeatures = features;
        CCountingBuffer& z = state == kDepth15 ? m_z16 : m_z32;
        FillPixels(z, fill);
        CSoftRasterizer r;
        r.SetViewport(CScreenRect(0, clipTop, 63, 63));
        r.SetRenderTarget(&m_target);
        r.SetZBuffer(&z);
        r.BeginScene();
        r.SetState(state);
        RasterClearVertices();
        for (const CRasterVertex& v : polygon)
            RasterAppendVertex(v);
        uint8_t* const row = g_pRasterRow;
        g_pfnRasterTriangle();
        if (features != 0) {
            EXPECT_EQ(g_pRasterRow, row) << "the target row moved";
        }
        return r.m_pRoutine;
    }
    std::vector<uint32_t> Depths(uint32_t state) const
    {
        const CCountingBuffer& z = state == kDepth15 ? m_z16 : m_z32;
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                out.push_back(GetPixel(z, x, y));
        return out;
    }
    void ExpectTargetUntouched() const
    {
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                ASSERT_EQ(GetPixel(m_target, x, y), 0x5A5Au) << x << "," << y;
    }

    CCountingBuffer m_target { 64, 64, PFID_R5G6B5 };
    CCountingBuffer m_z32 { 64, 64, PFID_Z32 };
    CCountingBuffer m_z16 { 64, 64, PFID_Z16 };
};

} // namespace

TEST_F(RasterDepthOnly, RecordsOfTheClassesAndTheirRoutines)
{
    CCountingBuffer target16(8, 8, PFID_A4R4G4B4), map(8, 8, PFID_Z16);
    for (const SClass& c : { kPIII, kPII, kK63D }) {
        for (auto [state, record] : { std::pair { kDepth32, c.depth32 }, std::pair { kDepth15, c.depth15 } }) {
            const CRasterRoutine* selected = Draw(c.features, state, {});
            EXPECT_EQ(IndexOf(selected), record) << c.name << std::hex << " " << state;
        }
        CPUFeatures = c.features;
        CSoftRasterizer r;
        r.SetRenderTarget(&target16);
        r.SetZBuffer(&m_z32);
        r.SetTexture(&map);
        r.SetState(kShadow);
        EXPECT_EQ(IndexOf(r.m_pRoutine), c.shadow) << c.name;
    }
    // The routines each record draws with; "Zi32b15AsmMMX3" of class 0x28 is the Pentium MMX one's.
    const struct {
        size_t record;
        RasterProc triangle, edge, span;
    } records[] = {
        { 273, SetupShadowFlatPII, EdgeShadowFlatPII, ShadowFlatPIII },
        { 274, SetupZi32bPII, EdgeZi32bPII, Zi32b15AsmMMX3 },
        { 275, SetupZi32bPII, EdgeZi32bPII, Zi32b32AsmMMX3 },
        { 276, SetupShadowFlatPII, EdgeShadowFlatPII, ShadowFlatPII },
        { 413, g_RasterRoutines[413].triangle, g_RasterRoutines[413].edge, Zi32b15AsmMMX3 },
        { 134, Zi32bSetupK63D, Zi32bEdgeK63D, RasterSpanFlatK63D(kDepth15, RASTER_TARGET_1516) },
        { 135, Zi32bSetupK63D, Zi32bEdgeK63D, RasterSpanFlatK63D(kDepth32, RASTER_TARGET_1516) },
        { 136, ShadowFlatSetupK63D, ShadowFlatEdgeK63D, RasterSpanFlatK63D(kShadow, RASTER_TARGET_OTHER16) },
    };
    for (const auto& k : records) {
        const CRasterRoutine& r = g_RasterRoutines[k.record];
        EXPECT_EQ(r.triangle, k.triangle) << k.record;
        EXPECT_EQ(r.edge, k.edge) << k.record;
        EXPECT_EQ(r.span, k.span) << k.record;
        EXPECT_NE(r.span, nullptr) << k.record;
    }
    EXPECT_NE(g_RasterRoutines[134].span, g_RasterRoutines[135].span);
    EXPECT_NE(g_RasterRoutines[134].span, Zi32b15AsmMMX3);
}

TEST_F(RasterDepthOnly, EqualSmallerAndLargerEntries)
{
    // A square at q = 0.5 over rows and columns 0-9: 0x40000000 (0x4000) against entries equal
    // (rewritten), smaller (replaced) and larger (kept); the target never touched.
    struct {
        uint32_t state, old, after;
    } cases[] = {
        { kDepth32, 0x40000000, 0x40000000 },
        { kDepth32, 0x3FFFFFFF, 0x40000000 },
        { kDepth32, 0x40000001, 0x40000001 },
        { kDepth15, 0x4000, 0x4000 },
        { kDepth15, 0x3FFF, 0x4000 },
        { kDepth15, 0x4001, 0x4001 },
    };
    for (const SClass& k : { kPIII, kK63D })
        for (const auto& c : cases) {
            const CRasterRoutine* record = Draw(k.features, c.state, Square(0, 0, 10, 10, 0.5f), c.old);
            EXPECT_EQ(IndexOf(record), c.state == kDepth32 ? k.depth32 : k.depth15);
            const std::vector<uint32_t> depths = Depths(c.state);
            for (uint32_t y = 0; y < 12; ++y)
                for (uint32_t x = 0; x < 12; ++x)
                    ASSERT_EQ(depths[y * 64 + x], x < 10 && y < 10 ? c.after : c.old)
                        << k.name << std::hex << " " << c.old << " at " << std::dec << x << "," << y;
            ExpectTargetUntouched();
            // Prepared in place: x and y biased, q times 2^31, u and v as they came.
            EXPECT_EQ(g_RasterVertex[2].x, 10.5f);
            EXPECT_EQ(g_RasterVertex[2].z, 1073741824.0f);
            EXPECT_EQ(g_RasterVertex[2].u, 0.25f);
            EXPECT_EQ(g_RasterVertex[2].v, 0.75f);
        }
}

TEST_F(RasterDepthOnly, DepthOneAndJustBelow)
{
    // Depth 1 saturates: at the K6-3D's largest value, at the x87's invalid-conversion result.
    const float below = std::nextafter(1.0f, 0.0f);
    struct {
        SClass k;
        uint32_t state;
        float q;
        uint32_t stored;
    } cases[] = {
        { kK63D, kDepth32, 1.0f, 0x7FFFFFFF },
        { kK63D, kDepth15, 1.0f, 0x7FFF },
        { kPIII, kDepth32, 1.0f, 0x80000000 },
        { kPIII, kDepth15, 1.0f, 0x8000 },
        { kPIII, kDepth15, below, 0x7FFF },
        { kPIII, kDepth32, below, 0x7FFFFF80 },
        { kK63D, kDepth15, below, 0x7FFF },
        { kK63D, kDepth32, 0.5f, 0x40000000 },
        { kPIII, kDepth32, 0.5f, 0x40000000 },
    };
    for (const auto& c : cases) {
        Draw(c.k.features, c.state, Square(2, 2, 6, 6, c.q));
        const std::vector<uint32_t> depths = Depths(c.state);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                ASSERT_EQ(depths[y * 64 + x], x >= 2 && x < 6 && y >= 2 && y < 6 ? c.stored : 0u)
                    << c.k.name << " " << c.q << std::hex << " " << c.state;
    }
}

TEST_F(RasterDepthOnly, ANegativeDepthPassesAsALargeValue)
{
    // q from 0.25 at the left to -0.25 at the right: the K6-3D's negative values compare as
    // unsigned and pass against every entry; the positive ones only where not below.
    Draw(kK63D.features, kDepth32,
        { Vertex(0, 0, 0.25f), Vertex(32, 0, -0.25f), Vertex(32, 4, -0.25f), Vertex(0, 4, 0.25f) }, 0x70000000);
    const std::vector<uint32_t> depths = Depths(kDepth32);
    size_t negative = 0;
    for (uint32_t x = 0; x < 32; ++x) {
        const double q = 0.25 - 0.5 * (x + 0.5) / 32;
        const uint32_t d = depths[64 + x];
        if (q < -1e-3) {
            ++negative;
            EXPECT_GE(d, 0x80000000u) << x;
            EXPECT_NEAR(double(int32_t(d)), q * 2147483648.0, 1024) << x;
        } else if (q > 1e-3) {
            EXPECT_EQ(d, 0x70000000u) << x;
        }
    }
    EXPECT_GT(negative, 12u);
    ExpectTargetUntouched();
}

TEST_F(RasterDepthOnly, FlatBottomsByTheEdgesSteps)
{
    // The bottom corners share row 6 at different heights: the one with the larger x ends the
    // steeper edge, which is the left one. Both classes draw the pixel centres inside.
    const std::vector<CRasterVertex> triangle = { Vertex(0.2f, 0.2f), Vertex(10, 5.55f), Vertex(10.5f, 6.45f) };
    for (const SClass& k : { kPIII, kK63D }) {
        Draw(k.features, kDepth32, triangle);
        const std::vector<uint32_t> depths = Depths(kDepth32);
        std::set<std::pair<int, int>> drawn, inside;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                if (depths[size_t(y) * 64 + size_t(x)])
                    drawn.insert({ y, x });
                // Right of o->b, left of o->a, above a->b, at the pixel centre.
                const double cx = x + 0.5, cy = y + 0.5;
                auto side = [&](const CRasterVertex& p, const CRasterVertex& q) {
                    return (double(q.x) - p.x) * (cy - p.y) - (double(q.y) - p.y) * (cx - p.x);
                };
                if (side(triangle[0], triangle[1]) > 0 && side(triangle[1], triangle[2]) > 0
                    && side(triangle[2], triangle[0]) > 0)
                    inside.insert({ y, x });
            }
        EXPECT_FALSE(inside.empty());
        EXPECT_EQ(drawn, inside) << k.name;
    }
}

TEST_F(RasterDepthOnly, TheCallersRoundingModeComesBack)
{
    for (int mode : { FE_UPWARD, FE_DOWNWARD, FE_TONEAREST })
        for (const SClass& k : { kPIII, kK63D })
            for (uint32_t state : { kDepth32, kDepth15 }) {
                std::fesetround(mode);
                const unsigned csr = SseControl();
                Draw(k.features, state, { Vertex(1, 1), Vertex(40, 3), Vertex(9, 50) });
                const int after = std::fegetround();
                const unsigned csrAfter = SseControl();
                std::fesetround(FE_TONEAREST);
                EXPECT_EQ(after, mode) << k.name;
                EXPECT_EQ(csrAfter, csr) << k.name;
            }
}

TEST_F(RasterDepthOnly, AgainstThePortableRecords)
{
    // Off ties and away from the viewport's last rows: the K6-3D stores the portable records'
    // values; the Pentium III's differ by the float rounding of the edges' depth as they step
    // down: up to one unit of the float's last place (128 below 2^31) for each row the Pentium
    // III truncates and half of one for each the portable rounds, over up to 64 rows; one unit
    // of a 16-bit entry.
    size_t written = 0, differing = 0;
    for (const auto& polygon : RasterTestPolygons(60)) {
        for (uint32_t state : { kDepth32, kDepth15 }) {
            Draw(0, state, polygon, 0);
            const std::vector<uint32_t> portable = Depths(state);
            Draw(kK63D.features, state, polygon, 0);
            ASSERT_EQ(Depths(state), portable) << std::hex << state;
            const CRasterRoutine* record = Draw(kPIII.features, state, polygon, 0);
            ASSERT_EQ(IndexOf(record), state == kDepth32 ? 275u : 274u);
            const std::vector<uint32_t> pii = Depths(state);
            const uint32_t tolerance = state == kDepth32 ? 192 * 64 : 1;
            for (size_t i = 0; i < pii.size(); ++i) {
                ASSERT_EQ(pii[i] != 0, portable[i] != 0) << i % 64 << "," << i / 64;
                ASSERT_LE(pii[i] > portable[i] ? pii[i] - portable[i] : portable[i] - pii[i], tolerance)
                    << std::hex << state << std::dec << " at " << i % 64 << "," << i / 64;
                written += pii[i] != 0;
                differing += pii[i] != portable[i];
            }
            ExpectTargetUntouched();
        }
    }
    EXPECT_GT(written, 5000u);
    EXPECT_GT(differing, 0u);

}

// --- The shadow receivers ----------------------------------------------------------

namespace {

// A span's values: 16 columns of one row of a 16-bit target of another format, their Z
// elements and an 8 x 8 z16 map.
class RasterShadowSpan : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        CPUFeatures = kFeaturesSse;
        m_raster.Reset();
        m_raster.SetRenderTarget(&m_target);
        m_raster.SetZBuffer(&m_z);
        m_raster.SetViewport(CScreenRect(0, 0, 15, 0));
        m_raster.BeginScene();
        m_raster.SetTexture(&m_map);
        m_raster.SetColor(CColor::FromValue(0xFF00FF00));
        g_pRasterRow = g_pRasterTargetBits;
        g_pRasterZRow = g_pRasterZBits;
        g_pRasterLeftEdge = nullptr;
        FillPixels(m_target, kBackground);
        FillPixels(m_z, 0x40000000);
    }
    // The projection of the span tests: every column's point at map column u0 + x (u0 a
    // half-integer, so that every estimate truncates alike), map row v0 + 0.5, and 1 / P = q
    // (P = 65534 puts the light depth 32767 q at 0, for every estimate).
    static void Project(float u0, float v0, float p = 65534.0f)
    {
        // Z elements of 2^30 make z = 2147483520 / 2^30 = 2 - 2^-23.
        g_fShadowDxC = g_fShadowRowC = 0;
        g_fShadowOffC = p;
        g_fShadowDxA = p / 2;
        g_fShadowRowA = 0;
        g_fShadowOffA = u0 * p;
        g_fShadowDxB = g_fShadowRowB = 0;
        g_fShadowOffB = (v0 + 0.5f) * p;
        g_fShadowMapU = g_fShadowMapV = 0;
    }
    // The span over columns [x0, x1) through `span`, as its set-up runs it; the columns marked.
    std::set<int32_t> Run(RasterProc span, int32_t x0 = 0, int32_t x1 = 16)
    {
        g_nRasterSpanStart = x0;
        g_nRasterSpanEnd = x1;
        FillPixels(m_target, kBackground);
        {
            const CRasterFpuMode mode;
            span();
        }
        std::set<int32_t> marked;
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t p = GetPixel(m_target, uint32_t(x), 0);
            if (p != kBackground) {
                EXPECT_EQ(p, g_nRasterFlatPixel & 0xFFFF) << x;
                marked.insert(x);
            }
        }
        return marked;
    }
    static std::set<int32_t> Columns(int32_t first, int32_t end)
    {
        std::set<int32_t> s;
        for (int32_t x = first; x < end; ++x)
            s.insert(x);
        return s;
    }

    static constexpr uint32_t kBackground = 0x1234;
    CSoftRasterizer m_raster;
    CCountingBuffer m_target { 16, 1, PFID_A4R4G4B4 };
    CCountingBuffer m_z { 16, 1, PFID_Z32 };
    CCountingBuffer m_map { 8, 8, PFID_Z16 };
};

const RasterProc kShadowSpans[] = { ShadowFlatPII, ShadowFlatPIII, RasterSpanFlatK63D(kShadow, RASTER_TARGET_OTHER16) };
const char* const kShadowNames[] = { "ShadowFlatPII", "ShadowFlatP!!!", "ShadowFlatK63D" };

} // namespace

TEST_F(RasterShadowSpan, TheBiasAndItsSuccessor)
{
    // Light depth 0: a map element equal to the bias keeps the pixel, one more marks it.
    for (uint32_t x = 0; x < 8; ++x)
        SetPixel(m_map, x, 3, 100 + x);
    Project(0.5f, 3);
    for (int s = 0; s < 3; ++s)
        for (int32_t bias : { 99, 103, 107, -5 }) {
            g_nShadowBias = bias;
            EXPECT_EQ(Run(kShadowSpans[s], 0, 8), Columns(std::max(0, bias - 99), 8)) << kShadowNames[s] << " " << bias;
        }
    // Light depth 32767 q = 16383.5 at P = 2 for the exact reciprocals: t - 16383 against the bias.
    Project(0.5f, 3, 2.0f);
    for (int s : { 0, 2 })
        for (int32_t bias : { -16283, -16280, -16276 }) {
            g_nShadowBias = bias;
            EXPECT_EQ(Run(kShadowSpans[s], 0, 8), Columns(std::max(0, bias + 16284), 8))
                << kShadowNames[s] << " " << bias;
        }
}

TEST_F(RasterShadowSpan, OutsideTheMapAndEmptyElements)
{
    // Columns from -2.5 on: -2 and -1 outside, -0.5 and 0.5 read column 0 (truncated toward
    // zero), 8 and beyond outside; rows 8 and -1.5 outside. Every map element marks.
    FillPixels(m_map, 0xFFFF);
    g_nShadowBias = 0;
    for (int s = 0; s < 3; ++s) {
        Project(-2.5f, 2);
        EXPECT_EQ(Run(kShadowSpans[s]), Columns(2, 11)) << kShadowNames[s];
        Project(-2.5f, 8);
        EXPECT_EQ(Run(kShadowSpans[s]), Columns(0, 0)) << kShadowNames[s];
        Project(-2.5f, -2);
        EXPECT_EQ(Run(kShadowSpans[s]), Columns(0, 0)) << kShadowNames[s];
        // Row -0.5 + 0.5 = 0: inside.
        Project(-2.5f, -1);
        EXPECT_EQ(Run(kShadowSpans[s]), Columns(2, 11)) << kShadowNames[s];
        // Empty Z elements (columns 4 and 5) are never written.
        Project(-2.5f, 2);
        SetPixel(m_z, 4, 0, 0);
        SetPixel(m_z, 5, 0, 0);
        std::set<int32_t> expected = Columns(2, 11);
        expected.erase(4);
        expected.erase(5);
        EXPECT_EQ(Run(kShadowSpans[s]), expected) << kShadowNames[s];
        FillPixels(m_z, 0x40000000);
        // The span's own columns only.
        EXPECT_EQ(Run(kShadowSpans[s], 5, 7), Columns(5, 7)) << kShadowNames[s];
    }
    // Column 0 of the map read for -0.5 and 0.5: its element alone low.
    SetPixel(m_map, 0, 2, 0);
    Project(-2.5f, 2);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(Run(kShadowSpans[s]), Columns(4, 11)) << kShadowNames[s];
}

TEST_F(RasterShadowSpan, AnAllZeroProjectionDrawsNothing)
{
    FillPixels(m_map, 0xFFFF);
    g_nShadowBias = 0;
    for (int s = 0; s < 3; ++s)
        EXPECT_TRUE(Run(kShadowSpans[s]).empty()) << kShadowNames[s];
}

TEST_F(RasterShadowSpan, TheSseControlComesBack)
{
    FillPixels(m_map, 0xFFFF);
    Project(0.5f, 1);
    g_nRasterSpanStart = 0;
    g_nRasterSpanEnd = 16;
    const unsigned saved = _mm_getcsr();
    for (unsigned csr : { 0x1F80u, 0x9FC0u, 0x3F80u }) {
        _mm_setcsr(csr);
        ShadowFlatPIII();
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(after, csr);
    }
}

namespace {

// What a shadow set-up hands its span row by row: the row and the three terms.
struct STerms {
    int32_t row;
    float c, a, b;
    int32_t start, end;
};
std::vector<STerms> g_terms;
uint8_t* g_termsBase;
int32_t g_termsStride;

void RecordTerms()
{
    g_terms.push_back({ int32_t((g_pRasterRow - g_termsBase) / g_termsStride), g_fShadowRowC, g_fShadowRowA,
        g_fShadowRowB, g_nRasterSpanStart, g_nRasterSpanEnd });
    EXPECT_EQ(g_pRasterZRow - g_pRasterZBits, (g_pRasterRow - g_termsBase) * 2);
}

} // namespace

TEST_F(RasterShadowSpan, TheTermsStandOnEveryRow)
{
    CCountingBuffer target(64, 64, PFID_A4R4G4B4), z(64, 64, PFID_Z32);
    g_fShadowDyC = 0.5f;
    g_fShadowDyA = -0.25f;
    g_fShadowDyB = 2.0f;
    g_fShadowOrgC = 3;
    g_fShadowOrgA = 100;
    g_fShadowOrgB = -7;
    const struct {
        const char* what;
        int32_t clipTop;
        std::vector<CRasterVertex> triangle;
        int32_t first, last;
    } cases[] = {
        // The middle corner on the left: the second part's left edge is new.
        { "new left edge", 0, { Vertex(20, 2), Vertex(5, 15), Vertex(25, 30) }, 2, 29 },
        { "long edge on the left", 0, { Vertex(20, 2), Vertex(35, 15), Vertex(25, 30) }, 2, 28 },
        { "top clipped", 10, { Vertex(20, 2), Vertex(5, 15), Vertex(25, 30) }, 10, 29 },
        { "upper part above the clip", 20, { Vertex(20, 2), Vertex(5, 15), Vertex(25, 30) }, 20, 29 },
        { "flat top", 0, { Vertex(5, 4.2f), Vertex(30, 4.4f), Vertex(20, 20) }, 4, 18 },
        // Rows left of the viewport call no span; the terms go on all the same.
        { "partly left of the viewport", 0, { Vertex(-40, 2), Vertex(10, 8), Vertex(-40, 30) }, 7, 11 },
    };
    for (const SClass& k : { kPII, kK63D }) {
        CPUFeatures = k.features;
        CSoftRasterizer r;
        r.SetRenderTarget(&target);
        r.SetZBuffer(&z);
        r.BeginScene();
        r.SetTexture(&m_map);
        g_termsBase = g_pRasterTargetBits;
        g_termsStride = g_nRasterTargetStride;
        for (const auto& c : cases) {
            r.SetViewport(CScreenRect(0, c.clipTop, 63, 63));
            r.SetState(kShadow);
            ASSERT_EQ(IndexOf(r.m_pRoutine), k.shadow);
            g_pfnRasterSpan = RecordTerms;
            g_terms.clear();
            RasterClearVertices();
            for (const CRasterVertex& v : c.triangle)
                RasterAppendVertex(v);
            g_pfnRasterTriangle();
            ASSERT_FALSE(g_terms.empty()) << c.what;
            EXPECT_EQ(g_terms.front().row, c.first) << k.name << " " << c.what;
            EXPECT_EQ(g_terms.back().row, c.last) << k.name << " " << c.what;
            for (const STerms& t : g_terms) {
                EXPECT_EQ(t.c, 0.5f * float(t.row) + 3) << k.name << " " << c.what << " row " << t.row;
                EXPECT_EQ(t.a, -0.25f * float(t.row) + 100) << k.name << " " << c.what << " row " << t.row;
                EXPECT_EQ(t.b, 2.0f * float(t.row) - 7) << k.name << " " << c.what << " row " << t.row;
                EXPECT_LT(t.start, t.end);
            }
            // The set-up left the vertices' depth and texture coordinates as they were.
            EXPECT_EQ(g_RasterVertex[1].z, 0.5f);
            EXPECT_EQ(g_RasterVertex[1].u, 0.25f);
        }
        r.EndScene();
    }
}

// --- Whole shadow frames ------------------------------------------------------------

namespace {

// A 64 x 64 scene: the Z buffer of a slanted surface with holes, a 16 x 16 map of occluder
// depths with empty elements, and a light projection whose divisor stays positive.
struct SShadowScene {
    explicit SShadowScene(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const double q = 0.3 + 0.4 * (x + 2.0 * y) / 192 + 0.05 * unit(random);
                depths[y * 64 + x] = unit(random) < 0.03f ? 0 : uint32_t(q * 2147483648.0);
            }
        for (uint32_t i = 0; i < 256; ++i)
            map[i] = unit(random) < 0.1f ? 0 : uint16_t(5000 + 20000 * unit(random));
        dxC = 0.002f + 0.002f * unit(random);
        dyC = 0.001f + 0.002f * unit(random);
        orgC = 1;
        offC = 0.5f;
        dxA = 0.15f + 0.1f * unit(random);
        dyA = 0.05f * unit(random);
        orgA = -1.0f + unit(random);
        offA = 0.3f;
        dxB = 0.03f * unit(random);
        dyB = 0.15f + 0.1f * unit(random);
        orgB = -1.0f + unit(random);
        offB = -0.2f;
        bias = int32_t(unit(random) * 100) - 50;
    }
    void Load() const
    {
        g_fShadowDxC = dxC;
        g_fShadowDyC = dyC;
        g_fShadowOrgC = orgC;
        g_fShadowOffC = offC;
        g_fShadowDxA = dxA;
        g_fShadowDyA = dyA;
        g_fShadowOrgA = orgA;
        g_fShadowOffA = offA;
        g_fShadowDxB = dxB;
        g_fShadowDyB = dyB;
        g_fShadowOrgB = orgB;
        g_fShadowOffB = offB;
        g_fShadowMapU = g_fShadowMapV = 0;
        // The portable receiver's bounds at the map's edges.
        g_fShadowMinA = g_fShadowMinB = 0;
        g_fShadowMaxA = g_fShadowMaxB = 16;
        g_nShadowBias = bias;
    }
    // Whether pixel (x, y) may be marked differently by two receivers: an empty element or
    // Z entry, a point within `tolerance` (relative) of a map border, a texel border or the
    // bias (one unit more).
    bool Uncertain(uint32_t x, uint32_t y, double tolerance) const
    {
        const uint32_t d = depths[y * 64 + x];
        if (d == 0)
            return true;
        const double z = 2147483648.0 / d;
        const double p = z * (orgC + dxC * x + dyC * y) + offC;
        const double u = (z * (orgA + dxA * x + dyA * y) + offA) / p;
        const double v = (z * (orgB + dxB * x + dyB * y) + offB) / p;
        auto nearBorder = [&](double s) { return std::fabs(s - std::round(s)) <= tolerance * std::max(1.0, std::fabs(s)) + 1e-4; };
        if (nearBorder(u) || nearBorder(v) || u <= 0 || v <= 0)
            return true;
        if (u >= 16 || v >= 16)
            return false;
        const uint16_t t = map[uint32_t(v) * 16 + uint32_t(u)];
        const double e = 32767 / p;
        return t == 0 || std::fabs(t - e - bias) <= 2 + tolerance * e;
    }

    uint32_t depths[64 * 64];
    uint16_t map[256];
    float dxC, dyC, orgC, offC, dxA, dyA, orgA, offA, dxB, dyB, orgB, offB;
    int32_t bias;
};

struct SShadowDrawn {
    std::vector<uint32_t> pixels;
    const CRasterRoutine* record;
};

// The polygon through the shadow record of `features` into a fresh 16-bit target of another
// format; the Z buffer and the map checked unchanged.
SShadowDrawn DrawShadow(uint32_t features, const SShadowScene& scene, const std::vector<CRasterVertex>& polygon)
{
    CPUFeatures = features;
    CCountingBuffer target(64, 64, PFID_A4R4G4B4), z(64, 64, PFID_Z32), map(16, 16, PFID_Z16);
    FillPixels(target, 0x1234);
    for (uint32_t i = 0; i < 64 * 64; ++i)
        SetPixel(z, i % 64, i / 64, scene.depths[i]);
    for (uint32_t i = 0; i < 256; ++i)
        SetPixel(map, i % 16, i / 16, scene.map[i]);
    CSoftRasterizer r;
    r.SetColor(CColor::FromValue(0xFFFF0000));
    r.SetViewport(CScreenRect(0, 0, 63, 63));
    r.SetRenderTarget(&target);
    r.SetZBuffer(&z);
    r.BeginScene();
    r.SetTexture(&map);
    r.SetState(kShadow);
    scene.Load();
    RasterClearVertices();
    for (const CRasterVertex& v : polygon)
        RasterAppendVertex(v);
    g_pfnRasterTriangle();
    SShadowDrawn drawn { {}, r.m_pRoutine };
    for (uint32_t i = 0; i < 64 * 64; ++i) {
        drawn.pixels.push_back(GetPixel(target, i % 64, i / 64));
        EXPECT_EQ(GetPixel(z, i % 64, i / 64), scene.depths[i]);
    }
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(GetPixel(map, i % 16, i / 16), scene.map[i]);
    return drawn;
}

} // namespace

class RasterShadowFrames : public RasterTest { };

TEST_F(RasterShadowFrames, AgainstThePortableReceiverAndEachOther)
{
    // The estimates' error: 1.5 x 2^-12 on each of two reciprocals, carried into u, v and the
    // light depth.
    const double estimate = 4 * 1.5 / 4096;
    size_t compared = 0, marked = 0, kept = 0;
    int polygon = 0;
    for (const auto& corners : RasterTestPolygons(24)) {
        const SShadowScene scene(unsigned(100 + polygon++));
        const SShadowDrawn portable = DrawShadow(0, scene, corners);
        const SShadowDrawn pii = DrawShadow(kFeaturesCmov, scene, corners);
        const SShadowDrawn piii = DrawShadow(kFeaturesSse, scene, corners);
        const SShadowDrawn k63d = DrawShadow(kFeatures3DNow, scene, corners);
        ASSERT_EQ(IndexOf(portable.record), 5u);
        ASSERT_EQ(IndexOf(pii.record), 276u);
        ASSERT_EQ(IndexOf(piii.record), 273u);
        ASSERT_EQ(IndexOf(k63d.record), 136u);
        for (uint32_t i = 0; i < 64 * 64; ++i) {
            const uint32_t x = i % 64, y = i / 64;
            for (const SShadowDrawn* drawn : { &portable, &pii, &piii, &k63d })
                ASSERT_TRUE(drawn->pixels[i] == 0x1234 || drawn->pixels[i] == 0xFF00) << drawn->record->name;
            if (!scene.Uncertain(x, y, 1e-5)) {
                ASSERT_EQ(pii.pixels[i], portable.pixels[i]) << "polygon " << polygon << " at " << x << "," << y;
                ASSERT_EQ(k63d.pixels[i], portable.pixels[i]) << "polygon " << polygon << " at " << x << "," << y;
                ++compared;
                marked += pii.pixels[i] == 0xFF00;
                kept += pii.pixels[i] == 0x1234 && portable.pixels[i] == 0x1234;
            }
            if (!scene.Uncertain(x, y, estimate)) {
                ASSERT_EQ(piii.pixels[i], pii.pixels[i]) << "polygon " << polygon << " at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(compared, 10000u);
    EXPECT_GT(marked, 1000u);
    EXPECT_GT(kept, 1000u);
}

TEST_F(RasterShadowFrames, ModesComeBackAsTheCallerHadThem)
{
    const SShadowScene scene(7);
    const std::vector<CRasterVertex> triangle = { Vertex(1, 1), Vertex(60, 5), Vertex(20, 60) };
    const unsigned saved = _mm_getcsr();
    for (int mode : { FE_UPWARD, FE_DOWNWARD, FE_TONEAREST }) {
        for (uint32_t features : { kFeaturesCmov, kFeaturesSse, kFeatures3DNow }) {
            std::fesetround(mode);
            const unsigned csr = SseControl();
            DrawShadow(features, scene, triangle);
            const int after = std::fegetround();
            const unsigned csrAfter = SseControl();
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(after, mode) << features;
            EXPECT_EQ(csrAfter, csr) << features;
        }
    }
    _mm_setcsr(saved);
}

TEST_F(RasterShadowFrames, AMapTheReceiversCannotReadSelectsTheWireframe)
{
    CCountingBuffer target(8, 8, PFID_A4R4G4B4), z(8, 8, PFID_Z32), map(8, 8, PFID_Z16), bytes(8, 8, PFID_PALETTE8);
    for (uint32_t features : { 0u, kFeaturesCmov, kFeaturesSse, kFeatures3DNow }) {
        CPUFeatures = features;
        // Unbound: the record falls back, and is not found again without a map. A map of bytes
        // would be read past its rows.
        for (CPixelBuffer* unreadable : { static_cast<CPixelBuffer*>(nullptr), static_cast<CPixelBuffer*>(&bytes) }) {
            CSoftRasterizer r;
            r.SetRenderTarget(&target);
            r.SetZBuffer(&z);
            r.SetTexture(&map);
            r.SetState(kShadow);
            EXPECT_NE(IndexOf(r.m_pRoutine), 0u) << features;
            r.SetTexture(unreadable);
            EXPECT_EQ(IndexOf(r.m_pRoutine), 0u) << features;
            r.SetState(kShadow);
            EXPECT_EQ(IndexOf(r.m_pRoutine), 0u) << features;
        }
    }
}
