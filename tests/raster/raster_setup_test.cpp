// The portable set-up and edge walker, watched through a recording span.
#include "../kit/reader_checks.h"
#include "kit/pixel_buffers.h"
#include "raster_fixture.h"

#include <vector>

namespace {

// Runs the polygon set-up with two hooks in place of real drawing: a counter that hands each
// triangle on to RasterEdgeWalker, and a span routine that stores its inputs instead of writing
// pixels. A test fills the vertex list and calls RasterTriangleSetup; control then passes through
// the edge hook once per triangle and the span hook once per row that has pixels. The tests
// compare the stored rows, columns and edge values with arithmetic done by hand. The recorder's
// globals are shared, so SetUp empties them first.
struct SSpanCall {
    int32_t row, start, end;
    float x, z, u, v, i;
    bool secondPart;
};
std::vector<SSpanCall> g_spans;
int g_triangles;
uint8_t* g_base;
int32_t g_stride;

void RecordSpan()
{
    const CRasterEdge& e = *g_pRasterLeftEdge;
    // The row number isn't passed to a span routine; it is recovered from the row pointer's
    // distance to the target's first row. The edge values are copied because the walker goes on
    // stepping the same edge record.
    g_spans.push_back({ int32_t((g_pRasterRow - g_base) / g_stride), g_nRasterSpanStart, g_nRasterSpanEnd, e.x, e.z,
        e.u, e.v, e.i, g_pRasterLeftEdge != g_pRasterFirstLeft });
}

void CountTriangle()
{
    // Counted before the walk, so a triangle that yields no span still counts. Zero therefore
    // means that the set-up rejected the polygon before the edge stage.
    ++g_triangles;
    RasterEdgeWalker();
}

class RasterSetup : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        g_spans.clear();
        g_triangles = 0;
        m_raster.SetViewport(CScreenRect(0, 0, 31, 23));
        m_raster.SetRenderTarget(&m_target);
        m_raster.SetZBuffer(&m_z);
        m_raster.BeginScene();
        // Read after BeginScene, once the target is bound; RecordSpan divides by this stride to
        // get its row numbers.
        g_base = g_pRasterTargetBits;
        g_stride = g_nRasterTargetStride;
        g_pfnRasterEdge = CountTriangle;
        g_pfnRasterSpan = RecordSpan;
        // The state word is written directly instead of through SetState, so no routine is
        // selected and both hooks stay in place.
        g_nRasterCachedState = RASTER_FLAT;
        RasterClearVertices();
    }
    // Gives all corners the same depth, texture coordinates and intensity, so only the outline
    // matters to the result.
    void Polygon(std::initializer_list<std::pair<float, float>> points)
    {
        RasterClearVertices();
        for (auto [x, y] : points)
            RasterAppendVertex({ x, y, 0.5f, 0.25f, 0.5f, 0, 0, 0.5f, 0 });
    }
    std::vector<int32_t> Rows() const
    {
        std::vector<int32_t> rows;
        for (const auto& s : g_spans)
            rows.push_back(s.row);
        return rows;
    }
    // Half open: Range(0, 9) is rows 0 to 8, and an equal first and end give an empty list.
    static std::vector<int32_t> Range(int32_t first, int32_t end)
    {
        std::vector<int32_t> rows;
        for (int32_t y = first; y < end; ++y)
            rows.push_back(y);
        return rows;
    }
    CSoftRasterizer m_raster;
    CCountingBuffer m_target { 32, 24, PFID_R5G6B5 };
    CCountingBuffer m_z { 32, 24, PFID_Z32 };
};

} // namespace

TEST_F(RasterSetup, FansRowsAndClipRows)
{
    struct {
        const char* what;
        std::vector<std::pair<float, float>> points;
        int32_t clipTop, clipBottom;
        int triangles;
        std::vector<int32_t> rows;
    } cases[] = {
        { "two vertices", { { 1, 1 }, { 20, 20 } }, 0, 23, 0, {} },
        { "five vertices", { { 10, 0 }, { 20, 5 }, { 18, 15 }, { 5, 15 }, { 2, 6 } }, 0, 23, 3, {} },
        { "one row", { { 1, 3.0f }, { 20, 3.2f }, { 9, 3.4f } }, 0, 23, 0, {} },
        { "flat top", { { 0, 0 }, { 10, 0 }, { 5, 10 } }, 0, 23, 1, Range(0, 9) },
        { "above the clip", { { 0, 0 }, { 10, 2 }, { 5, 4 } }, 5, 23, 0, {} },
        { "on the last clip row", { { 0, 9 }, { 10, 9.2f }, { 5, 14 } }, 0, 9, 0, {} },
        { "ending on the last clip row", { { 0, 0 }, { 30, 9 }, { 0, 9 } }, 0, 9, 1, Range(0, 10) },
        { "ending above the last clip row", { { 0, 0 }, { 30, 9 }, { 0, 9 } }, 0, 12, 1, Range(0, 9) },
        { "cut by the clip", { { 0, 0 }, { 20, 0 }, { 10, 20 } }, 4, 9, 1, Range(4, 10) },
    };
    for (const auto& c : cases) {
        // Run again for each case, so spans and triangle counts don't add up across cases; the
        // case's clip replaces the full viewport afterwards. Both clip rows are inclusive, so a
        // clip of 4 to 9 allows Range(4, 10).
        SetUp();
        m_raster.SetViewport(CScreenRect(0, c.clipTop, 31, c.clipBottom));
        RasterClearVertices();
        for (auto [x, y] : c.points)
            RasterAppendVertex({ x, y, 0.5f, 0, 0, 0, 0, 0, 0 });
        RasterTriangleSetup();
        EXPECT_EQ(g_triangles, c.triangles) << c.what;
        // The three triangles of this fan share rows, so its rows are no single ascending run and
        // the empty list in the table is no expectation. The std::string makes this compare text,
        // not pointers.
        if (c.what != std::string("five vertices")) {
            EXPECT_EQ(Rows(), c.rows) << c.what;
        }
        for (const auto& s : g_spans) {
            EXPECT_LT(s.start, s.end) << c.what;
            EXPECT_GE(s.row, c.clipTop) << c.what;
            EXPECT_LE(s.row, c.clipBottom) << c.what;
        }
    }
}

TEST_F(RasterSetup, TwoPartsAndTheLeftEdgeAttributes)
{
    // The middle corner left of the long edge: the lower edge is the second left edge.
    g_nRasterCachedState = 0x106 | RASTER_TEXTURE | RASTER_GOURAUDMONO;
    g_fRasterUScale = g_fRasterVScale = 1.0f;
    RasterClearVertices();
    RasterAppendVertex({ 10, 0, 0.5f, 0, 0, 0, 0, 0, 0 });
    RasterAppendVertex({ 2, 8, 0.5f, 8, 0, 0, 0, 0.5f, 0 });
    RasterAppendVertex({ 20, 16, 0.5f, 16, 16, 0, 0, 1.0f, 0 });
    RasterTriangleSetup();
    // Row 0 is missing because it is empty: at its centre the left edge is at 10.0 and the right
    // edge at about 10.3, both in column 10.
    ASSERT_EQ(Rows(), Range(1, 16));
    for (const auto& s : g_spans) {
        EXPECT_EQ(s.secondPart, s.row >= 8) << s.row;
        // The left edge carries its values at the row's centre, stepped from its first row.
        const float y = float(s.row) + 1.0f;
        // Corners are moved by half a pixel, so the upper edge runs from (10.5, 0.5) to (2.5, 8.5)
        // with slope -1 and the lower one has slope 18/8. Row 4 gives 10.5 - 4.5 = 6; row 8 gives
        // 2.5 + 0.5 * 2.25 = 3.625, column 3.
        const float x = s.row < 8 ? 10.5f + (y - 0.5f) * -1.0f : 2.5f + (y - 8.5f) * 18.0f / 8.0f;
        EXPECT_NEAR(s.x, x, 1e-4f) << s.row;
        EXPECT_EQ(s.start, std::max(0, int32_t(x))) << s.row;
    }
    // Index 3 is row 4, since row 0 left no record. Its centre lies 4.5 rows below the top corner,
    // and u grows by 8 over 8 rows, hence 4.5.
    const SSpanCall& row4 = g_spans[3];
    ASSERT_EQ(row4.row, 4);
    EXPECT_NEAR(row4.u, 4.5f, 1e-4f);
    EXPECT_NEAR(row4.i, 32767.0f * 0.5f * 4.5f / 8.0f, 0.05f);
    EXPECT_NEAR(row4.z, 0.5f * 2147483648.0f, 64.0f);
}

TEST_F(RasterSetup, EmptyRowsAreSteppedNotDrawn)
{
    // The upper rows lie left of the clip: skipped, yet the left edge keeps stepping.
    m_raster.SetViewport(CScreenRect(12, 0, 31, 23));
    // The right edge is at 8.5 + row + 0.5. In row 3 that is 12.0, still no pixel right of the
    // clip's first column; in row 4 it is 13.0 and column 12 appears.
    Polygon({ { 0, 0 }, { 8, 0 }, { 24, 16 } });
    RasterTriangleSetup();
    ASSERT_FALSE(g_spans.empty());
    EXPECT_GT(g_spans.front().row, 0);
    for (const auto& s : g_spans) {
        const float y = float(s.row) + 1.0f - 0.5f;
        // The recorded x is the edge's own position, not the clipped one: row 4 has x 7.25 but
        // starts at column 12.
        EXPECT_NEAR(s.x, 0.5f + y * 24.0f / 16.0f, 1e-4f) << s.row;
        EXPECT_EQ(s.start, std::max(12, int32_t(s.x))) << s.row;
    }
}

TEST_F(RasterSetup, PreparedVerticesAndIntensities)
{
    struct {
        uint32_t state;
        float c2;
        CRasterVertex after;
    } cases[] = {
        { 0x106 | RASTER_TEXTURE | RASTER_GOURAUDMONO, 1.3f, { 4.5f, 2.5f, 0.5f * 2147483648.0f, 0.5f, 0.75f, 32767.0f, 0, 32767.0f, 0 } },
        { 0x106 | RASTER_TEXTURE | RASTER_GOURAUDMONO, -0.5f, { 4.5f, 2.5f, 0.5f * 2147483648.0f, 0.5f, 0.75f, 32767.0f, 0, 0, 0 } },
        { 0x106 | RASTER_TEXTURE | RASTER_GOURAUDMONO, std::numeric_limits<float>::quiet_NaN(), { 4.5f, 2.5f, 0.5f * 2147483648.0f, 0.5f, 0.75f, 32767.0f, 0, 0, 0 } },
        { 0x106 | RASTER_TEXTURE | RASTER_FASTPERSPECTIVE, 0.3f, { 4.5f, 2.5f, 0.5f, 0.25f, 0.375f, 1, 0, 0.3f, 0 } },
        { RASTER_FLAT, 0.3f, { 4.5f, 2.5f, 0.5f * 2147483648.0f, 0.5f, 0.75f, 1, 0, 0.3f, 0 } },
    };
    for (const auto& c : cases) {
        g_nRasterCachedState = c.state;
        g_fRasterUScale = 2.0f;
        g_fRasterVScale = 3.0f;
        RasterClearVertices();
        // Three equal corners enclose nothing, yet the vertices are still prepared in place: moved
        // by half a pixel, u and v scaled, depth scaled by 2^31. With perspective the depth stays
        // 0.5 and multiplies u and v instead, so u is 0.25 * 2 * 0.5 = 0.25. Only the Gouraud
        // states scale and clamp intensity, with NaN ending at 0.
        for (int i = 0; i < 3; ++i)
            RasterAppendVertex({ 4, 2, 0.5f, 0.25f, 0.25f, 1, 0, c.c2, 0 });
        RasterTriangleSetup();
        for (int i = 0; i < 3; ++i) {
            const CRasterVertex& v = g_RasterVertex[i];
            EXPECT_EQ(v.x, c.after.x);
            EXPECT_EQ(v.y, c.after.y);
            EXPECT_EQ(v.z, c.after.z) << std::hex << c.state;
            EXPECT_EQ(v.u, c.after.u) << std::hex << c.state;
            EXPECT_EQ(v.v, c.after.v) << std::hex << c.state;
            EXPECT_EQ(v.c0, c.after.c0) << std::hex << c.state;
            EXPECT_EQ(v.c2, c.after.c2) << std::hex << c.state << " " << c.c2;
        }
    }
}

TEST_F(RasterSetup, RefusedListsAndParallelEdges)
{
    CLogCatcher log;
    for (auto& v : g_RasterVertex)
        v = { 0, 0, 0.5f, 0, 0, 0, 0, 0, 0 };
    g_RasterVertex[1] = { 20, 10, 0.5f, 0, 0, 0, 0, 0, 0 };
    g_RasterVertex[2] = { 0, 20, 0.5f, 0, 0, 0, 0, 0, 0 };
    g_pRasterVertexEnd = g_RasterVertex + RASTER_MAX_VERTICES + 1;
    RasterTriangleSetup();
    EXPECT_EQ(g_triangles, 0);
    // A prepared vertex would have x 0.5, so 0 shows that the refusal comes before any vertex is
    // changed.
    EXPECT_EQ(g_RasterVertex[0].x, 0.0f); // not prepared
    EXPECT_NE(log.Text().find("Erreur ( RasterTriangleSetup ) : fin de la liste de sommets hors du tableau"),
        std::string::npos);
    g_pRasterVertexEnd = g_RasterVertex - 1;
    RasterTriangleSetup();
    EXPECT_EQ(g_triangles, 0);

    // Collinear corners: the walker computes no gradient and draws nothing.
    g_nRasterCachedState = 0x106 | RASTER_TEXTURE;
    // Marker values: they survive only if the walker leaves the gradients alone.
    g_fRasterDzDx = g_fRasterDuDx = 123.0f;
    Polygon({ { 0, 0 }, { 5, 5 }, { 10, 10 } });
    RasterTriangleSetup();
    EXPECT_EQ(g_triangles, 1);
    EXPECT_TRUE(g_spans.empty());
    EXPECT_EQ(g_fRasterDzDx, 123.0f);
    EXPECT_EQ(g_fRasterDuDx, 123.0f);
}

TEST_F(RasterSetup, GradientsAndIntegerSteps)
{
    g_nRasterCachedState = 0x106 | RASTER_TEXTURE | RASTER_GOURAUDMONO;
    g_fRasterUScale = g_fRasterVScale = 1.0f;
    RasterClearVertices();
    // u grows 1000 per pixel, v 0; z half a unit over 20 pixels; intensity 0 to 1 over 20 pixels.
    RasterAppendVertex({ 0, 0, 0.25f, 0, 0, 0, 0, 0, 0 });
    RasterAppendVertex({ 20, 0, 0.75f, 20000, 0, 0, 0, 1, 0 });
    RasterAppendVertex({ 0, 20, 0.25f, 0, 0, 0, 0, 0, 0 });
    RasterTriangleSetup();
    EXPECT_NEAR(g_fRasterDuDx, 1000.0f, 0.01f);
    // Truncated first, then shifted, so the fraction of the gradient is lost: 1000 becomes 64000.
    EXPECT_EQ(g_nRasterDu, RasterTrunc(g_fRasterDuDx) << 6);
    EXPECT_NEAR(g_fRasterDzDx, 0.025f * 2147483648.0f, 2000.0f);
    EXPECT_EQ(g_nRasterDz, RasterTrunc(g_fRasterDzDx));
    EXPECT_NEAR(g_fRasterDiDx, 32767.0f / 20, 0.01f);
    // 32767 / 20 is 1638.35, cut to 1638.
    EXPECT_EQ(g_nRasterDi, 1638);

    g_nRasterCachedState = 0x106 | RASTER_TEXTURE | RASTER_FASTPERSPECTIVE;
    RasterClearVertices();
    RasterAppendVertex({ 0, 0, 0.25f, 0, 0, 0, 0, 0, 0 });
    RasterAppendVertex({ 20, 0, 0.75f, 1, 0, 0, 0, 0, 0 });
    RasterAppendVertex({ 0, 20, 0.25f, 0, 0, 0, 0, 0, 0 });
    RasterTriangleSetup();
    EXPECT_NEAR(g_fRasterDzDx, 0.025f, 1e-6f);
    EXPECT_EQ(g_fRasterDzDx32, g_fRasterDzDx * 32);
    EXPECT_EQ(g_nRasterDz, RasterTrunc(double(g_fRasterDzDx) * 2147483648.0));
    // u is multiplied by the corner's depth before the gradient is taken: 1 * 0.75 over 20 pixels.
    EXPECT_NEAR(g_fRasterDuDx, 0.75f / 20, 1e-6f);
    EXPECT_EQ(g_fRasterDuDx32, g_fRasterDuDx * 32);
}
