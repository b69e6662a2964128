// The portable warp chain: coverage of fans, the spans' walk, bilinear weights, the
// Z spans, and cube faces seen from many directions read only inside their pictures.
#include "../kit/cube_faces.h"
#include "../raster/raster_fixture.h"
#include "kit/pixel_buffers.h"
#include "warp/WarpLoops.h"
#include "warp/WarpRenderer.h"

#include <cmath>
#include <vector>

namespace {

// Indexed by row, then column. These are globals because the span slot holds a plain function
// without arguments, so CountSpan has no other way to reach its data.
std::vector<std::vector<int>> g_counts;
uint8_t* g_rowBase;
int32_t g_rowStride;

// Finds the row from the distance between the row pointer and the first row: a pointer three
// strides on gives y 3. The span's end is exclusive, so start 4 and end 7 count pixels 4, 5 and 6.
// The indices go unchecked, so CountFan's rows and columns must cover the clip rectangle.
void CountSpan()
{
    const int32_t y = int32_t((g_pRasterRow - g_rowBase) / g_rowStride);
    for (int32_t x = g_nRasterSpanStart; x < g_nRasterSpanEnd; ++x)
        ++g_counts[size_t(y)][size_t(x)];
}

// A face over exactly its own bytes: rows of `pitch` texels, `height` rows.
struct SExactFace {
    // The face points into these bytes, so they are sized once, before Attach, and must live as
    // long as the face.
    std::vector<uint8_t> bytes;
    CMemPixelBuffer face;
    SExactFace(uint32_t width, uint32_t height, uint32_t pitch, uint32_t formatId)
    {
        const CPixelFormat f = PixelFormatFromId(formatId);
        bytes.resize(size_t(pitch) * height * f.BytesPerPixel());
        face.Attach(width, height, f, bytes.data());
        // Attach is given the width alone, so the wider pitch goes in afterwards, before the first
        // SetPixel.
        face.m_pitch = int32_t(pitch);
        // A texel's value names its place: column 5 of row 2 holds 0x0205. Columns past the width
        // hold 0xEEEE, so a read that strays into the padding shows up as a wrong pixel.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < pitch; ++x)
                SetPixel(face, x, y, x < width ? (y << 8 | x) : 0xEEEE);
    }
};

class WarpChain : public RasterTest {
protected:
    // Builds a fresh renderer and leaves the raster globals ready for Fan or CountFan. The target
    // and the face are bound before SelectRoutine; with no Z buffer or depth texture, the routine
    // works on colour alone.
    void Begin(CPixelBuffer* target, CPixelBuffer* face, uint32_t cls = 1)
    {
        m_renderer = std::make_unique<CWarpRenderer>();
        // Replaces the low byte of the kind and keeps the bits above it.
        m_renderer->m_kind = (m_renderer->m_kind & ~0xFFu) | cls;
        m_renderer->SetViewport(CScreenRect::Of(*target));
        m_renderer->SetRenderTarget(target);
        m_renderer->SetZBuffer(nullptr);
        m_renderer->BeginScene();
        m_renderer->SetTexture(face);
        m_renderer->SetDepthTexture(nullptr);
        m_renderer->SelectRoutine(WARP_PANORAMA_REQUEST);
    }
    void Fan(std::initializer_list<CRasterVertex> vertices)
    {
        RasterClearVertices();
        for (const auto& v : vertices)
            RasterAppendVertex(v);
        // A failed ASSERT returns from Fan alone; the calling test carries on.
        ASSERT_NE(g_pfnRasterTriangle, nullptr);
        g_pfnRasterTriangle();
    }
    // Draws the polygon with a counting span in the slot.
    void CountFan(const std::vector<std::pair<float, float>>& points, uint32_t rows, uint32_t columns)
    {
        g_counts.assign(rows, std::vector<int>(columns, 0));
        // The base and stride belong to the target that Begin bound, so Begin must come first.
        g_rowBase = g_pRasterTargetBits;
        g_rowStride = g_nRasterTargetStride;
        // CountSpan takes the slot after Begin has filled it. A later SelectRoutine would choose
        // the span anew, so nothing may select a routine between here and the draw.
        g_pfnRasterSpan = CountSpan;
        RasterClearVertices();
        for (auto [x, y] : points)
            RasterAppendVertex({ x, y, 1, 0.5f, 0.5f, 0, 0, 0, 0 });
        g_pfnRasterTriangle();
    }
    std::unique_ptr<CWarpRenderer> m_renderer;
};

} // namespace

TEST_F(WarpChain, FansFillEachPixelOnce)
{
    CCountingBuffer target(64, 48, PFID_R5G6B5);
    SExactFace face(32, 32, 64, PFID_R5G6B5);
    // The square covers 16 by 16 pixels, so 256 is exact; -1 leaves the count unchecked. The last
    // shape has its corners on pixel centres and reaches x -5.5, so it also runs the clip at the
    // left edge.
    struct {
        const char* what;
        std::vector<std::pair<float, float>> points;
        int area; // pixels filled, when exact
    } cases[] = {
        { "square on pixel corners", { { 0, 0 }, { 16, 0 }, { 16, 16 }, { 0, 16 } }, 256 },
        { "heptagon", { { 30, 2 }, { 50, 8 }, { 58, 25 }, { 45, 44 }, { 20, 45 }, { 5, 30 }, { 8, 10 } }, -1 },
        { "thin sliver", { { 3.3f, 1.1f }, { 60.7f, 3.9f }, { 3.5f, 2.2f } }, -1 },
        { "shared centres", { { 0.5f, 0.5f }, { 20.5f, 10.5f }, { 10.5f, 30.5f }, { -5.5f, 20.5f } }, -1 },
    };
    for (const auto& c : cases) {
        Begin(&target, &face.face);
        CountFan(c.points, 48, 64);
        int filled = 0;
        for (int y = 0; y < 48; ++y) {
            // An empty row keeps first at -1, which stops the check for holes from running on it.
            int first = -1, last = -1;
            for (int x = 0; x < 64; ++x) {
                ASSERT_LE(g_counts[y][x], 1) << c.what << " " << x << "," << y;
                if (g_counts[y][x]) {
                    ++filled;
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            // Rows have no holes.
            for (int x = first; first >= 0 && x <= last; ++x)
                ASSERT_EQ(g_counts[y][x], 1) << c.what << " " << x << "," << y;
        }
        if (c.area >= 0) {
            EXPECT_EQ(filled, c.area) << c.what;
        }
        EXPECT_GT(filled, 0) << c.what;
    }
}

TEST_F(WarpChain, ScreenParallelFacesCopyTheirTexels)
{
    CCountingBuffer target(80, 40, PFID_R5G6B5);
    // The widths lie on and around 32 and 64 because the span globals carry a step for 32 pixels
    // beside the step for one.
    for (int32_t n : { 31, 32, 33, 64, 65 }) {
        SExactFace face(uint32_t(n), 4, uint32_t(n) + 32, PFID_R5G6B5);
        for (uint32_t cls : { 1u, 2u, 4u, 8u, 16u, 64u, 128u }) {
            // The texels copied here go no higher than 0x0340, so 0xDEAD marks a pixel that was
            // not drawn.
            FillPixels(target, 0xDEAD);
            Begin(&target, &face.face, cls);
            const float w = float(n);
            // u runs from 0 to 1 over n pixels and n texels at one depth, so pixel x reads texel
            // x.
            Fan({ { 0, 0, 1, 0, 0, 0, 0, 0, 0 }, { w, 0, 1, 1, 0, 0, 0, 0, 0 }, { w, 4, 1, 1, 1, 0, 0, 0, 0 },
                { 0, 4, 1, 0, 1, 0, 0, 0, 0 } });
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < uint32_t(n); ++x)
                    ASSERT_EQ(GetPixel(target, x, y), y << 8 | x) << n << " " << cls << " " << x << "," << y;
                EXPECT_EQ(GetPixel(target, uint32_t(n), y), 0xDEADu);
            }
        }
    }
}

TEST_F(WarpChain, SpanStepsEndOneStepShort)
{
    // u runs 0 to 256 texels' worth over the span: every pixel one texel on, and the
    // last pixel one step before the exact end.
    CCountingBuffer target(80, 4, PFID_R5G6B5);
    SExactFace face(128, 2, 160, PFID_R5G6B5);
    for (int32_t n : { 1, 31, 32, 33 }) {
        Begin(&target, &face.face);
        FillPixels(target, 0xDEAD);
        CRasterEdge edge {};
        edge.x = 0.5f;
        edge.z = 1;
        // The edge's u is -128, half a step before pixel 0. Half of 512 more gives 128, texel 0.5,
        // which truncates to 0; pixel 1 is at 640, texel 2.5, and reads texel 2.
        edge.u = 0.5f * 256 - 0.5f * 512; // pixel 0's centre samples u = 0.5 texel
        edge.v = 0.5f * 256;
        g_pRasterLeftEdge = &edge;
        g_fRasterDzDx = g_fRasterDzDx32 = g_fRasterDvDx = g_fRasterDvDx32 = 0;
        g_fRasterDuDx = 512; // two texels per pixel
        // Must stay 32 times the step for one pixel, or the span of 33 would miss its expected
        // texels.
        g_fRasterDuDx32 = 512 * 32;
        g_nRasterSpanStart = 0;
        g_nRasterSpanEnd = n;
        g_pRasterRow = g_pRasterTargetBits;
        // Called by name and not through the slot; Begin is still needed for the face and target
        // globals.
        warpSpan16C();
        for (int32_t x = 0; x < n; ++x)
            ASSERT_EQ(GetPixel(target, uint32_t(x), 0), uint32_t(2 * x)) << n << " " << x;
        EXPECT_EQ(GetPixel(target, uint32_t(n), 0), 0xDEADu);
    }
}

TEST_F(WarpChain, BilinearWeights)
{
    // A two-colour face: black in columns 0-1, white in 2-3.
    CCountingBuffer target(8, 4, PFID_R5G6B5);
    SExactFace face(4, 4, 36, PFID_R5G6B5);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 36; ++x)
            SetPixel(face.face, x, y, x >= 2 ? 0xFFFF : 0);
    // Whole coordinates sit on the texels themselves here. At u 1.5 black column 1 and white
    // column 2 weigh the same: 31 / 2 and 63 / 2 truncate to 15 and 31, which pack to 0x7BEF.
    struct {
        float u, v; // texel coordinates in 24.8 of the sample
        uint32_t pixel;
    } cases[] = {
        { 1.5f * 256, 1 * 256, 0x7BEF }, // halfway: red 15, green 31, blue 15
        { 1.75f * 256, 1 * 256, 0xBDF7 }, // three quarters white: red 23, green 47, blue 23
        { 1 * 256, 1 * 256, 0x0000 },
        { 2 * 256, 3 * 256, 0xFFFF }, // the last row stands for the row below
    };
    for (const auto& c : cases) {
        Begin(&target, &face.face);
        CRasterEdge edge {};
        edge.x = 0.5f;
        edge.z = 1;
        edge.u = c.u;
        edge.v = c.v;
        g_pRasterLeftEdge = &edge;
        // With every step zero, the pixel samples exactly the case's u and v.
        g_fRasterDzDx = g_fRasterDzDx32 = g_fRasterDuDx = g_fRasterDuDx32 = g_fRasterDvDx = g_fRasterDvDx32 = 0;
        g_nRasterSpanStart = 0;
        g_nRasterSpanEnd = 1;
        g_pRasterRow = g_pRasterTargetBits;
        warpSpan16BFC();
        EXPECT_EQ(GetPixel(target, 0, 0), c.pixel) << c.u << " " << c.v;
    }

    // 32-bit texels: each channel weighted and truncated, byte 3 zero.
    CCountingBuffer target32(8, 4, PFID_A8R8G8B8);
    SExactFace face32(4, 4, 36, PFID_A8R8G8B8);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 36; ++x)
            SetPixel(face32.face, x, y, x >= 2 ? 0xFF102030 : 0xFF000000);
    Begin(&target32, &face32.face);
    CRasterEdge edge {};
    edge.x = 0.5f;
    edge.z = 1;
    edge.u = 1.5f * 256;
    edge.v = 256;
    g_pRasterLeftEdge = &edge;
    g_fRasterDzDx = g_fRasterDzDx32 = g_fRasterDuDx = g_fRasterDuDx32 = g_fRasterDvDx = g_fRasterDvDx32 = 0;
    g_nRasterSpanStart = 0;
    g_nRasterSpanEnd = 1;
    g_pRasterRow = g_pRasterTargetBits;
    warpSpan32BFC();
    // Half of 0x10, 0x20 and 0x30 gives 0x08, 0x10 and 0x18.
    EXPECT_EQ(GetPixel(target32, 0, 0), 0x00081018u);
}

TEST_F(WarpChain, DepthSpansWithCoefficients)
{
    CCountingBuffer z32(8, 2, PFID_Z32), z16(8, 2, PFID_Z16);
    SExactFace depth(4, 4, 36, PFID_A8R8G8B8);
    // The depth is the texel's signed upper half: 3 here, with the 0xFFFF below it dropped. Z32
    // expects 3 times the factor 65536. Z16 expects 3 plus the bias 7, which is 10, and for the
    // other texel 0xFFFE + 7 wrapped to 16 bits, which is 5.
    SetPixel(depth.face, 1, 1, 0x0003FFFF);
    SetPixel(depth.face, 2, 1, 0xFFFE0000); // -2 signed
    struct {
        CPixelBuffer* z;
        uint32_t expected[2];
    } cases[] = { { &z32, { 3u * 65536, uint32_t(-2 * 65536) } }, { &z16, { 3 + 7, (0xFFFE + 7) & 0xFFFF } } };
    for (const auto& c : cases) {
        // Begin is not used, because this pass has no colour target or face and writes to the Z
        // buffer.
        CWarpRenderer r;
        r.m_kind = 1;
        r.SetViewport(CScreenRect(0, 0, 7, 1));
        r.SetRenderTarget(nullptr);
        r.SetZBuffer(c.z);
        r.BeginScene();
        r.SetTexture(nullptr);
        r.SetDepthTexture(&depth.face);
        r.SelectRoutine(WARP_PANORAMA_REQUEST);
        ASSERT_STREQ(g_pszRasterRoutineName, "warpZC");
        g_fWarpZ32CoefU = g_fWarpZ32CoefV = g_fWarpZ16CoefU = g_fWarpZ16CoefV = 0;
        g_fWarpZ32Coef1 = g_fWarpZ16Coef1 = 1.0f / 65536; // a factor of 65536
        g_nWarpZ16Bias = 7;
        CRasterEdge edge {};
        edge.x = 0.5f;
        edge.z = 1;
        // The edge starts at 256; half a step of 256 more gives 384, texel 1.5, and the next pixel
        // is at 640, texel 2.5. The span so reads columns 1 and 2 of row 1, the two texels set
        // above.
        edge.u = 1.5f * 256 - 0.5f * 256;
        edge.v = 1.5f * 256;
        g_pRasterLeftEdge = &edge;
        g_fRasterDzDx = g_fRasterDzDx32 = g_fRasterDvDx = g_fRasterDvDx32 = 0;
        g_fRasterDuDx = 256;
        g_fRasterDuDx32 = 256 * 32;
        g_nRasterSpanStart = 0;
        g_nRasterSpanEnd = 2;
        g_pRasterZRow = g_pRasterZBits;
        g_pfnRasterSpan();
        EXPECT_EQ(GetPixel(*c.z, 0, 0), c.expected[0]);
        EXPECT_EQ(GetPixel(*c.z, 1, 0), c.expected[1]);
    }
    // These globals outlive the test, so they go back to zero for the tests that follow.
    g_fWarpZ32Coef1 = g_fWarpZ16Coef1 = 0;
    g_nWarpZ16Bias = 0;
}

TEST_F(WarpChain, CubeFacesFromManyDirectionsReadOnlyTheirPictures)
{
    // Faces allocated exactly (pitch width + 32): any read past a face is caught by the sanitizer.
    CCountingBuffer target16(320, 240, PFID_R5G6B5), target32(320, 240, PFID_A8R8G8B8);
    SExactFace face16(64, 64, 96, PFID_R5G6B5), face32(64, 64, 96, PFID_A8R8G8B8);
    // The loops make 28224 combinations, and many faces are out of view. The count shows that
    // enough were drawn for the test to mean something.
    int drawn = 0;
    for (uint32_t cls : { 1u, 2u, 4u, 8u, 16u, 64u, 128u })
        for (bool bilinear : { false, true })
            for (int yawStep = 0; yawStep < 24; ++yawStep)
                for (int pitchStep = -3; pitchStep <= 3; ++pitchStep)
                    for (int f = 0; f < 6; ++f)
                        for (bool deep : { false, true }) {
                            CCountingBuffer& target = deep ? target32 : target16;
                            CWarpRenderer r;
                            r.m_kind = cls;
                            r.SetViewport(CScreenRect::Of(target));
                            r.SetRenderTarget(&target);
                            r.SetZBuffer(nullptr);
                            r.BeginScene();
                            r.SetTexture(deep ? &face32.face : &face16.face);
                            r.SelectRoutine(WARP_PANORAMA_REQUEST | (bilinear ? WARP_BILINEAR : 0));
                            // Yaw goes in steps of 15 degrees and pitch in steps of 22.5, from
                            // -67.5 to 67.5. The extra 0.01 radian keeps the yaw off the exact
                            // axes.
                            const auto vertices = ProjectFace(f, yawStep * M_PI / 12 + 0.01, pitchStep * M_PI / 8,
                                320, 240);
                            if (vertices.size() < 3 || !g_pfnRasterTriangle)
                                continue;
                            RasterClearVertices();
                            for (const auto& v : vertices)
                                RasterAppendVertex(v);
                            g_pfnRasterTriangle();
                            ++drawn;
                        }
    EXPECT_GT(drawn, 5000);
}

// A polygon that ends at y 7.0 fills row 7 although it stops short of that row's centre, while one
// that begins at 7.0 and runs on below leaves the row empty. One that ends at 6.4 does not reach
// it.
TEST_F(WarpChain, TheLastClipRowBelongsToThePolygonAbove)
{
    // The clip rectangle's last row is row 7; its centre is at y 7.5.
    CCountingBuffer target(32, 16, PFID_R5G6B5);
    SExactFace face(32, 32, 64, PFID_R5G6B5);
    struct {
        const char* what;
        std::vector<std::pair<float, float>> points;
        bool lastRow;
    } cases[] = {
        { "top vertex in the last row", { { 0, 7.0f }, { 30, 7.0f }, { 15, 20 } }, false },
        { "bottom vertices in the last row", { { 0, 0 }, { 30, 7.0f }, { 0, 7.0f } }, true },
        { "bottom vertices just above", { { 0, 0 }, { 30, 6.4f }, { 0, 6.4f } }, false },
    };
    for (const auto& c : cases) {
        Begin(&target, &face.face);
        // Begin sets the viewport to the whole target, so the smaller one must come after it. Its
        // right and bottom are inclusive.
        m_renderer->SetViewport(CScreenRect(0, 0, 31, 7));
        CountFan(c.points, 16, 32);
        int lastRow = 0;
        for (int x = 0; x < 32; ++x) {
            lastRow += g_counts[7][x];
            for (int y = 8; y < 16; ++y)
                ASSERT_EQ(g_counts[y][x], 0) << c.what;
        }
        EXPECT_EQ(lastRow > 0, c.lastRow) << c.what;
    }
}
