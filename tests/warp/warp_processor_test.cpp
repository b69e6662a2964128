// The processor chains: reached through the processor's identification, measured
// against the portable chain, their block tables, weights, rounding and masked walkers.
#include "../kit/cube_faces.h"
#include "../raster/raster_fixture.h"
#include "kit/pixel_buffers.h"
#include "os/cpu.h"
#include "raster/RasterScratch.h"
#include "warp/WarpLoops.h"
#include "warp/WarpRenderer.h"

#include <cfenv>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <cfloat>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Every texel holds its row and column (y << 8 | x); the margin holds 0xEEEE.
struct SGridFace {
    std::vector<uint8_t> bytes;
    CMemPixelBuffer face;
    SGridFace(uint32_t width, uint32_t height, uint32_t formatId = PFID_R5G6B5)
    {
        const CPixelFormat f = PixelFormatFromId(formatId);
        const uint32_t pitch = width + 32;
        bytes.resize(size_t(pitch) * height * f.BytesPerPixel());
        face.Attach(width, height, f, bytes.data());
        face.m_pitch = int32_t(pitch);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < pitch; ++x)
                SetPixel(face, x, y, x < width ? (y << 8 | x) : 0xEEEE);
    }
};

class WarpProcessor : public RasterTest {
protected:
    // A test that sets a loop level gives the processor's best back however it ends
    // (a failed assertion returns early), so that the next test starts from it.
    void TearDown() override
    {
        WarpSetSimd(true);
        RasterTest::TearDown();
    }
    void Begin(CPixelBuffer* target, CPixelBuffer* face, uint32_t cls, uint32_t request = WARP_PANORAMA_REQUEST)
    {
        m_renderer = std::make_unique<CWarpRenderer>();
        m_renderer->m_kind = (m_renderer->m_kind & ~0xFFu) | cls;
        m_renderer->SetViewport(CScreenRect::Of(*target));
        m_renderer->SetRenderTarget(target);
        m_renderer->SetZBuffer(nullptr);
        m_renderer->BeginScene();
        m_renderer->SetTexture(face);
        m_renderer->SetDepthTexture(nullptr);
        m_renderer->SelectRoutine(request);
    }
    static void Draw(const std::vector<CRasterVertex>& vertices)
    {
        RasterClearVertices();
        for (const auto& v : vertices)
            RasterAppendVertex(v);
        ASSERT_NE(g_pfnRasterTriangle, nullptr);
        g_pfnRasterTriangle();
    }
    std::unique_ptr<CWarpRenderer> m_renderer;
};

} // namespace

TEST_F(WarpProcessor, EveryClassByTheProcessorsIdentification)
{
    struct {
        const char* vendor;
        uint32_t features; // leaf 1 (Intel) or 0x80000001 (AMD)
        uint32_t cls;
        const char* name;
    } cases[] = {
        { "GenuineIntel", 0x0, 1, "warpC" },
        { "GenuineIntel", 0x1, 2, "warpP5" },
        { "GenuineIntel", 0x800001, 4, "warpMMX" },
        { "GenuineIntel", 0x808001, 8, "warp16PII" },
        { "AuthenticAMD", 0x80800001u, 16, "warpK63D" },
        { "AuthenticAMD", 0x80808001u, 64, "warpK63D" },
        { "GenuineIntel", 0x4808001, 128, "warpPII" },
    };
    CCountingBuffer target(40, 8, PFID_R5G6B5);
    SGridFace face(32, 8);
    for (const auto& c : cases) {
        OsCpuOverride cpu;
        cpu.SetVendor(c.vendor, 1);
        cpu.SetSignature(0x0680, c.features & 0x7FFFFFFF);
        cpu.SetExtendedFeatures(c.features);
        const OsCpuOverride* previous = OsSetCpuOverride(&cpu);
        ResetCPUProbe();
        ProbeCPU();
        CWarpRenderer r;
        OsSetCpuOverride(previous);
        ResetCPUProbe();
        ProbeCPU();
        ASSERT_EQ(r.m_kind & 0xFF, c.cls) << c.vendor << " " << std::hex << c.features;
        Begin(&target, &face.face, c.cls);
        EXPECT_STREQ(g_pszRasterRoutineName, c.name);
        FillPixels(target, 0xDEAD);
        Draw({ { 0, 0, 1, 0, 0, 0, 0, 0, 0 }, { 32, 0, 1, 1, 0, 0, 0, 0, 0 }, { 32, 8, 1, 1, 1, 0, 0, 0, 0 },
               { 0, 8, 1, 0, 1, 0, 0, 0, 0 } });
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                ASSERT_EQ(GetPixel(target, x, y), y << 8 | x) << c.cls;
    }
}

TEST_F(WarpProcessor, AgainstThePortableChain)
{
    // Faces seen in perspective from many directions: where each chain draws and which
    // texel it takes, beside the portable chain.
    constexpr uint32_t W = 160, H = 120;
    CCountingBuffer portable(W, H, PFID_R5G6B5), chain(W, H, PFID_R5G6B5);
    SGridFace face(64, 64);
    struct {
        uint32_t cls;
        int maxTexelDiff; // in column and row, off the last row
        int maxCoverageDiff; // pixels per view, off the last row
    } cases[] = {
        { 2, 1, 0 }, { 4, 1, 0 }, { 8, 1, 0 }, { 128, 1, 0 }, { 16, 1, 4 }, { 64, 1, 4 },
    };
    for (const auto& c : cases) {
        int compared = 0;
        for (int yawStep = 0; yawStep < 12; ++yawStep)
            for (int pitchStep = -2; pitchStep <= 2; ++pitchStep)
                for (int f = 0; f < 6; ++f) {
                    const auto vertices = ProjectFace(f, yawStep * M_PI / 6 + 0.05, pitchStep * M_PI / 7, W, H);
                    if (vertices.size() < 3)
                        continue;
                    FillPixels(portable, 0xDEAD);
                    FillPixels(chain, 0xDEAD);
                    Begin(&portable, &face.face, 1);
                    Draw(vertices);
                    Begin(&chain, &face.face, c.cls);
                    Draw(vertices);
                    int coverage = 0;
                    for (uint32_t y = 0; y + 1 < H; ++y)
                        for (uint32_t x = 0; x < W; ++x) {
                            const uint32_t a = GetPixel(portable, x, y), b = GetPixel(chain, x, y);
                            if ((a == 0xDEAD) != (b == 0xDEAD)) {
                                ++coverage;
                                continue;
                            }
                            // At grazing angles the steps overshoot the face, into the margin
                            // or kept at its first texel: the face's outer texels are not compared.
                            auto border = [](uint32_t t) {
                                return t == 0xEEEE || (t & 255) == 0 || (t & 255) == 63 || (t >> 8) == 0 || (t >> 8) == 63;
                            };
                            if (a == 0xDEAD || border(a) || border(b))
                                continue;
                            ++compared;
                            ASSERT_LE(std::abs(int(a & 255) - int(b & 255)), c.maxTexelDiff)
                                << c.cls << " face " << f << " yaw " << yawStep << " pitch " << pitchStep << " at "
                                << x << "," << y << std::hex << " " << a << " " << b;
                            ASSERT_LE(std::abs(int(a >> 8) - int(b >> 8)), c.maxTexelDiff)
                                << c.cls << " face " << f << " at " << x << "," << y;
                        }
                    ASSERT_LE(coverage, c.maxCoverageDiff) << c.cls << " face " << f << " yaw " << yawStep;
                }
        EXPECT_GT(compared, 100000) << c.cls;
    }
}

TEST_F(WarpProcessor, TheLastClipRowIsClippedPlainly)
{
    // The rectangle's last row is row 7 (centre 7.5). The portable chain draws it from
    // the polygon whose bottom lies in it and never from one whose top does; the
    // processor chains draw the rows whose centres the polygon covers.
    CCountingBuffer target(32, 16, PFID_R5G6B5);
    SGridFace face(32, 32);
    struct {
        float top, bottom;
        bool portable, chain;
    } cases[] = {
        { 0, 6.6f, true, false }, { 0, 7.0f, true, false }, { 0, 7.6f, true, true }, { 0, 20, true, true },
        { 7.0f, 20, false, true }, { 6.6f, 20, false, true }, { 6.4f, 20, true, true },
    };
    for (const auto& c : cases)
        for (uint32_t cls : { 1u, 8u, 16u }) {
            FillPixels(target, 0xDEAD);
            Begin(&target, &face.face, cls);
            m_renderer->SetViewport(CScreenRect(0, 0, 31, 7));
            Draw({ { 0, c.top, 1, 0, 0, 0, 0, 0, 0 }, { 30, c.top, 1, 1, 0, 0, 0, 0, 0 },
                   { 30, c.bottom, 1, 1, 1, 0, 0, 0, 0 }, { 0, c.bottom, 1, 0, 1, 0, 0, 0, 0 } });
            EXPECT_EQ(GetPixel(target, 4, 7) != 0xDEAD, cls == 1 ? c.portable : c.chain)
                << c.top << "-" << c.bottom << " " << cls;
            EXPECT_EQ(GetPixel(target, 4, 8), 0xDEADu);
        }
}

namespace {
// A span of n pixels from x = 0 over an edge sampling u = 2 texels per pixel at z
// falling along the row, so that block ends and last-run ends fall between texels.
void PerspectiveSpan(int32_t n, RasterProc span, CRasterEdge& edge)
{
    edge = {};
    edge.x = 0.5f;
    edge.z = 1;
    edge.u = 0;
    edge.v = 0;
    g_pRasterLeftEdge = &edge;
    g_fRasterDzDx = -1.0f / 512;
    g_fRasterDzDx32 = g_fRasterDzDx * 32;
    g_fRasterDuDx = 2 * 2097152.0f / 4;
    g_fRasterDuDx32 = g_fRasterDuDx * 32;
    g_fRasterDvDx = g_fRasterDvDx32 = 0;
    g_nRasterSpanStart = 0;
    g_nRasterSpanEnd = n;
    g_pRasterRow = g_pRasterTargetBits;
    const CRasterFpuMode mode;
    span();
}
} // namespace

TEST_F(WarpProcessor, BlockEndsAndOnePixel)
{
    CCountingBuffer target(80, 1, PFID_R5G6B5);
    SGridFace face(128, 2);
    Begin(&target, &face.face, 8);
    CRasterEdge edge;
    // 64 pixels: the start, one block end after 32 pixels, then a last run of 32.
    for (auto& e : g_RasterBlockEnds)
        e = 0x5A5A5A5A;
    FillPixels(target, 0xDEAD);
    PerspectiveSpan(64, warpSpan16MMX, edge);
    auto exact = [](int32_t x) {
        const double d = x + 0.5, z = 1 + d * g_fRasterDzDx;
        return int32_t(d * g_fRasterDuDx / z);
    };
    EXPECT_NEAR(g_RasterBlockEnds[0], exact(0), 2);
    EXPECT_NEAR(g_RasterBlockEnds[2], exact(32), 2);
    EXPECT_EQ(g_RasterBlockEnds[4], 0x5A5A5A5A); // no third entry
    // The last pixel aims at its own exact value (one pixel's worth below pixel 64's).
    EXPECT_NEAR(double(GetPixel(target, 63, 0) & 255), double(exact(63) >> 21), 1);
    EXPECT_EQ(GetPixel(target, 64, 0), 0xDEADu);
    // One pixel: the start values.
    FillPixels(target, 0xDEAD);
    PerspectiveSpan(1, warpSpan16MMX, edge);
    EXPECT_EQ(GetPixel(target, 0, 0), uint32_t(exact(0) >> 21));
    EXPECT_EQ(GetPixel(target, 1, 0), 0xDEADu);
    // 3DNow!: 64 pixels are two whole blocks; the last pixel is one step short of pixel 64.
    Begin(&target, &face.face, 16);
    FillPixels(target, 0xDEAD);
    PerspectiveSpan(64, warpSpan16K63D, edge);
    EXPECT_EQ(GetPixel(target, 64, 0), 0xDEADu);
    EXPECT_NE(GetPixel(target, 63, 0), 0xDEADu);
}

TEST_F(WarpProcessor, WorkedBilinearPixelsByTheTargetsMasks)
{
    // u = 1/4 and v = 1/2 texel: weights 48 x 32, 16 x 32, 48 x 32, 16 x 32 of 4096.
    struct {
        uint32_t formatId;
        uint16_t t00, t10, t01, t11;
        uint32_t expected;
    } cases[] = {
        // 5-5-5: blue (31 x 2048) >> 12 = 15; green field (0x3E0 x 1024) >> 12 = 0xF8, masked
        // 0xE0; red 15 << 10.
        { PFID_R5G5B5, 0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x3CEF },
        // 5-6-5: blue 15; green field (0x7E0 x 1024) >> 12 = 0x1F8, masked 0x1E0; red 15 << 11.
        { PFID_R5G6B5, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x79EF },
    };
    for (const auto& c : cases) {
        CCountingBuffer target(4, 1, c.formatId);
        SGridFace face(2, 2, c.formatId);
        SetPixel(face.face, 0, 0, c.t00);
        SetPixel(face.face, 1, 0, c.t10);
        SetPixel(face.face, 0, 1, c.t01);
        SetPixel(face.face, 1, 1, c.t11);
        Begin(&target, &face.face, 8, WARP_PANORAMA_REQUEST | WARP_BILINEAR);
        ASSERT_EQ(g_pfnRasterSpan, warpSpan16BFMMX);
        CRasterEdge edge {};
        edge.x = 0.5f;
        edge.z = 1;
        edge.u = 2097152.0f / 4;
        edge.v = 2097152.0f / 2;
        g_pRasterLeftEdge = &edge;
        g_fRasterDzDx = g_fRasterDuDx = g_fRasterDvDx = 0;
        g_fRasterDzDx32 = g_fRasterDuDx32 = g_fRasterDvDx32 = 0;
        g_nRasterSpanStart = 0;
        g_nRasterSpanEnd = 1;
        g_pRasterRow = g_pRasterTargetBits;
        warpSpan16BFMMX();
        EXPECT_EQ(GetPixel(target, 0, 0), c.expected) << c.formatId;
        // In the face's last row the row itself stands for the row below.
        edge.v = 2097152.0f * 1.5f;
        warpSpan16BFMMX();
        EXPECT_EQ(GetPixel(target, 0, 0) & 0x1F, ((c.t01 & 0x1Fu) * 3072 + (c.t11 & 0x1Fu) * 1024) >> 12) << c.formatId;
    }
}

TEST_F(WarpProcessor, RoundingTowardZeroAndTheCallersModeKept)
{
    // 0.1 x 48 x 2^21 rounds up to the nearest float and down toward zero.
    CCountingBuffer target(64, 4, PFID_R5G6B5);
    SGridFace face(48, 4);
    const float u = 0.1f;
    const double product = double(u) * (48 * 2097152.0);
    const float nearest = float(product);
    std::fesetround(FE_TOWARDZERO);
    const volatile double p = product;
    const float towardZero = float(p);
    std::fesetround(FE_TONEAREST);
    ASSERT_NE(nearest, towardZero);
    for (uint32_t cls : { 8u, 16u }) {
        std::fesetround(FE_UPWARD);
        Begin(&target, &face.face, cls);
        Draw({ { 0, 0, 1, u, 0, 0, 0, 0, 0 }, { 64, 0, 1, 1, 0, 0, 0, 0, 0 }, { 64, 4, 1, 1, 1, 0, 0, 0, 0 } });
        EXPECT_EQ(std::fegetround(), FE_UPWARD);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(g_RasterVertex[0].u, cls == 8 ? towardZero : nearest) << cls;
    }
}

TEST_F(WarpProcessor, TowardZeroPicksTheTexelBelow)
{
    // A screen-parallel face at depth 3 whose u is 5/8 of an 8-texel face everywhere:
    // q = 1/3 lies just below a third, so q x U lies just below texel 5's first value.
    // Rounded to nearest the product is texel 5's start; toward zero it stays below it
    // and the x87 chains take texel 4. The portable chain runs in the caller's mode.
    CCountingBuffer target(48, 4, PFID_R5G6B5);
    SGridFace face(8, 4);
    for (uint32_t cls : { 1u, 2u, 4u, 8u, 128u }) {
        FillPixels(target, 0xDEAD);
        Begin(&target, &face.face, cls);
        Draw({ { 0, 0, 3, 0.625f, 0, 0, 0, 0, 0 }, { 48, 0, 3, 0.625f, 0, 0, 0, 0, 0 },
               { 48, 4, 3, 0.625f, 0, 0, 0, 0, 0 }, { 0, 4, 3, 0.625f, 0, 0, 0, 0, 0 } });
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        for (uint32_t x = 0; x < 48; ++x)
            ASSERT_EQ(GetPixel(target, x, 0), cls == 1 ? 5u : 4u) << cls << " " << x;
    }
}

namespace {
std::vector<std::tuple<int32_t, int32_t, int32_t>> g_runs;
void RecordRun()
{
    g_runs.emplace_back(int32_t((g_pRasterZRow - g_pRasterZBits) / g_nRasterZStride), g_nRasterSpanStart,
                        g_nRasterSpanEnd);
}
} // namespace

TEST_F(WarpProcessor, MaskedWalkersCallTheSpanPerDirtyGroup)
{
    // A 1024-pixel map of 16-pixel blocks over a Z buffer; a rectangle over all of it.
    CCountingBuffer z(1024, 2, PFID_Z32), depth(64, 64, PFID_A8R8G8B8);
    using Runs = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
    struct {
        const char* what;
        std::vector<CScreenRect> dirty; // left, top, right, bottom
        Runs runs;
    } cases[] = {
        // Row 0 has no dirty block: no call.
        { "one row dirty", { CScreenRect(0, 1, 79, 1) }, { { 1, 0, 80 } } },
        { "all dirty", { CScreenRect(96, 0, 511, 1) }, { { 0, 96, 512 }, { 1, 96, 512 } } },
        { "two groups", { CScreenRect(0, 0, 79, 0), CScreenRect(160, 0, 191, 0) }, { { 0, 0, 80 }, { 0, 160, 192 } } },
        // Blocks 0-4 and 6-40: the second group reaches block 31, the end of its window,
        // and is taken as 32 blocks from block 6; the next window starts at block 32.
        { "a group to the window's end",
          { CScreenRect(0, 0, 79, 0), CScreenRect(96, 0, 655, 0) },
          { { 0, 0, 80 }, { 0, 96, 608 }, { 0, 512, 656 } } },
    };
    for (uint32_t cls : { 4u, 8u, 16u })
        for (const auto& c : cases) {
            CDirtyBlockMap map;
            map.Init(1024, 2);
            for (const auto& rect : c.dirty)
                map.AddRect(rect);
            CWarpRenderer r;
            r.m_kind = (r.m_kind & ~0xFFu) | cls;
            r.SetViewport(CScreenRect(0, 0, 1023, 1));
            r.SetRenderTarget(nullptr);
            r.SetZBuffer(&z);
            r.BeginScene();
            r.SetTexture(nullptr);
            r.SetDepthTexture(&depth);
            r.SetDirtyMap(map);
            r.SelectRoutine(WARP_PANORAMA_REQUEST);
            EXPECT_EQ(g_pfnRasterEdge, cls == 4 ? warpEdgeMaskedFPU : cls == 8 ? warpEdgeMaskedPII : warpEdgeMaskedK63D);
            g_pfnRasterSpan = RecordRun;
            g_runs.clear();
            // One triangle over both rows, past the right end of the map.
            Draw({ { 0, 0, 1, 0, 0, 0, 0, 0, 0 }, { 2048, 0, 1, 1, 0, 0, 0, 0, 0 }, { 0, 4, 1, 0, 1, 0, 0, 0, 0 } });
            EXPECT_EQ(g_runs, c.runs) << c.what << " " << cls;
        }
}

TEST_F(WarpProcessor, LongRunsAreDrawnInPieces)
{
    // A row of 5000 pixels over a 1000-texel face: longer than the block table holds.
    CCountingBuffer target(5000, 2, PFID_R5G6B5);
    SGridFace face(1000, 2);
    for (uint32_t cls : { 4u, 8u, 16u, 128u }) {
        FillPixels(target, 0xDEAD);
        Begin(&target, &face.face, cls);
        Draw({ { 0, 0, 1, 0, 0, 0, 0, 0, 0 }, { 5000, 0, 1, 1, 0, 0, 0, 0, 0 }, { 5000, 2, 1, 1, 1, 0, 0, 0, 0 },
               { 0, 2, 1, 0, 1, 0, 0, 0, 0 } });
        uint32_t previous = 0;
        for (uint32_t x = 0; x < 5000; ++x) {
            const uint32_t t = GetPixel(target, x, 0);
            ASSERT_NE(t, 0xDEADu) << cls << " " << x;
            ASSERT_GE(t & 0x3FF, previous) << cls << " " << x;
            ASSERT_LE(std::abs(int(t & 0x3FF) - int(x / 5)), 1) << cls << " " << x;
            previous = t & 0x3FF;
        }
    }
}

TEST_F(WarpProcessor, ReciprocalEstimateAndSaturatingConversion)
{
    for (float x : { 1.0f, 3.0f, -7.5f, 0.001f, 123456.7f, 1e-30f, -2.0e38f }) {
        const double exact = 1.0 / double(x), estimate = RasterReciprocalEstimate(x);
        EXPECT_LE(std::fabs(estimate - exact) / std::fabs(exact), 1.0 / 16384) << x;
    }
    EXPECT_EQ(RasterReciprocalEstimate(1.0f), 1.0f);
    EXPECT_EQ(RasterReciprocalEstimate(0.0f), FLT_MAX);
    EXPECT_EQ(RasterReciprocalEstimate(-0.0f), -FLT_MAX);
    EXPECT_EQ(RasterReciprocalEstimate(1e-39f), FLT_MAX);
    EXPECT_EQ(RasterTruncSaturate(-2.9f), -2);
    EXPECT_EQ(RasterTruncSaturate(3e9f), INT32_MAX);
    EXPECT_EQ(RasterTruncSaturate(-3e9f), INT32_MIN);
    EXPECT_EQ(RasterTruncSaturate(NAN), INT32_MIN);
}

namespace {
// The levels of the pixel loops this processor runs, the scalar reference first.
std::vector<EWarpSimd> SimdLevels()
{
    std::vector<EWarpSimd> levels { EWarpSimd::Scalar, EWarpSimd::Sse2 };
    if (WarpBestSimdLevel() == EWarpSimd::Avx2)
        levels.push_back(EWarpSimd::Avx2);
    return levels;
}

// A face of seeded random texels, `extra` texels of margin on each row.
struct SRandomFace {
    std::vector<uint8_t> bytes;
    CMemPixelBuffer face;
    SRandomFace(uint32_t width, uint32_t height, uint32_t formatId, uint32_t& seed)
    {
        const CPixelFormat f = PixelFormatFromId(formatId);
        const uint32_t pitch = width + 32;
        bytes.resize(size_t(pitch) * height * f.BytesPerPixel());
        for (auto& b : bytes)
            b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        face.Attach(width, height, f, bytes.data());
        face.m_pitch = int32_t(pitch);
    }
};
} // namespace

TEST_F(WarpProcessor, CoordinateWordSpansStepWordsFlooredToA64thOfATexel)
{
    // Rows of 90 pixels at one depth whose u step is a little off a multiple of 1/64
    // texel: two blocks of 32 and a last run of 26 (the x87 families), or two blocks
    // and 26 remaining pixels (K6-3D). Each run starts from the coordinate word of its
    // first pixel and steps by the per-pixel word floored to 1/64 texel, falling behind
    // within the run: pixel x of the run from xs takes the texel
    // (word(xs) + (x - xs) x floor(64 x step)) >> 6. Stepped exactly, or by a rounded
    // word, pixels late in a run take the texel after.
    constexpr uint32_t W = 90, F = 256;
    constexpr double kTexel = 2097152.0; // a texel in the bound scale; a word is 1/64 of it
    const struct {
        uint32_t cls, format;
        RasterProc span;
    } chains[] = { { 8, PFID_R5G6B5, warpSpan16MMX }, { 128, PFID_X8R8G8B8, warpSpan32MMX },
                   { 128, PFID_R8G8B8, warpSpan24MMX }, { 16, PFID_R5G6B5, warpSpan16K63D },
                   { 16, PFID_X8R8G8B8, warpSpan32K63D }, { 16, PFID_R8G8B8, warpSpan24K63D } };
    const float steps[] = { 127.0f / 128, 0.75f + 1.0f / 256, 1.5f - 1.0f / 512, 0.6f };
    const float starts[] = { 0.1f, 0.37f, 0.9f };
    ASSERT_TRUE(WarpSimd());
    for (const auto& c : chains) {
        const uint32_t faceFormat = PixelFormatFromId(c.format).BytesPerPixel() == 2 ? c.format : PFID_X8R8G8B8;
        SGridFace face(F, 2, faceFormat);
        CCountingBuffer target(W, 1, c.format);
        for (const EWarpSimd level : SimdLevels())
            for (const float step : steps) {
                int behind = 0; // pixels a texel short of the one under their centre
                for (const float u0 : starts) {
                    WarpSetSimdLevel(level);
                    FillPixels(target, 0xDEAD);
                    Begin(&target, &face.face, c.cls);
                    ASSERT_EQ(g_pfnRasterSpan, c.span) << c.cls << " " << c.format;
                    CRasterEdge edge {};
                    edge.x = 0.5f;
                    edge.z = 1;
                    edge.u = float(u0 * kTexel);
                    edge.v = float(kTexel / 4);
                    g_pRasterLeftEdge = &edge;
                    g_fRasterDzDx = g_fRasterDzDx32 = g_fRasterDvDx = g_fRasterDvDx32 = 0;
                    g_fRasterDuDx = float(step * kTexel);
                    g_fRasterDuDx32 = 32 * g_fRasterDuDx;
                    g_nRasterSpanStart = 0;
                    g_nRasterSpanEnd = int32_t(W);
                    g_pRasterRow = g_pRasterTargetBits;
                    {
                        const CRasterFpuMode mode;
                        c.span();
                    }
                    const int32_t wordStep = int32_t(std::floor(64.0 * double(step)));
                    for (uint32_t x = 0; x < W; ++x) {
                        const uint32_t xs = x & ~31u;
                        const int32_t first = int32_t((xs + 0.5) * double(g_fRasterDuDx) + double(edge.u)) >> 15;
                        const uint32_t texel = uint32_t(first + int32_t(x - xs) * wordStep) >> 6;
                        ASSERT_EQ(GetPixel(target, x, 0), texel)
                            << "class " << c.cls << " format " << c.format << " level " << int(level) << " step "
                            << step << " from " << u0 << " pixel " << x;
                        behind += texel + 1 == uint32_t(std::floor(double(u0) + (x + 0.5) * double(step)));
                    }
                }
                EXPECT_GT(behind, 5) << "step " << step;
            }
    }
}

TEST_F(WarpProcessor, SimdLoopsGiveTheScalarBits)
{
    // Seeded random polygons (texture coordinates a little past the face now and then,
    // depth over a range of 1:8) through every span of the coordinate-word loops, drawn
    // with the scalar loops, the SSE2 ones and, where the processor has it, AVX2: the
    // same bytes.
    struct {
        uint32_t cls;
        uint32_t target; // colour target format, or a Z buffer format with a depth face
        bool depth;
        uint32_t request;
        RasterProc span;
    } cases[] = {
        { 4, PFID_R5G6B5, false, WARP_PANORAMA_REQUEST, warpSpan16MMX },
        { 8, PFID_R5G6B5, false, WARP_PANORAMA_REQUEST, warpSpan16MMX },
        { 8, PFID_R5G6B5, false, WARP_PANORAMA_REQUEST | WARP_BILINEAR, warpSpan16BFMMX },
        { 8, PFID_R5G5B5, false, WARP_PANORAMA_REQUEST | WARP_BILINEAR, warpSpan16BFMMX },
        { 128, PFID_X8R8G8B8, false, WARP_PANORAMA_REQUEST, warpSpan32MMX },
        { 128, PFID_R8G8B8, false, WARP_PANORAMA_REQUEST, warpSpan24MMX },
        { 128, PFID_X8R8G8B8, false, WARP_PANORAMA_REQUEST | WARP_BILINEAR, warpSpan32BFMMX },
        { 64, PFID_R8G8B8, false, WARP_PANORAMA_REQUEST | WARP_BILINEAR, warpSpan24BFMMX },
        { 16, PFID_R5G6B5, false, WARP_PANORAMA_REQUEST, warpSpan16K63D },
        { 16, PFID_X8R8G8B8, false, WARP_PANORAMA_REQUEST, warpSpan32K63D },
        { 64, PFID_R8G8B8, false, WARP_PANORAMA_REQUEST, warpSpan24K63D },
        { 4, PFID_Z32, true, WARP_PANORAMA_REQUEST, warpSpanZ32MMX },
        { 4, PFID_Z16, true, WARP_PANORAMA_REQUEST, warpSpanZ16MMX },
        { 8, PFID_Z32, true, WARP_PANORAMA_REQUEST | WARP_Z32_COPY, warpSpanZ32CopyMMX },
        { 128, PFID_Z16, true, WARP_PANORAMA_REQUEST, warpSpanZ16SSE2 },
        { 16, PFID_Z32, true, WARP_PANORAMA_REQUEST, warpSpanZ32K63D },
        { 16, PFID_Z16, true, WARP_PANORAMA_REQUEST, warpSpanZ16K63D },
    };
    ASSERT_TRUE(WarpSimd());
    const std::vector<EWarpSimd> levels = SimdLevels();
    constexpr uint32_t W = 300, H = 90;
    uint32_t seed = 40;
    auto random = [&] { return float(((seed = seed * 1103515245u + 12345u) >> 8) & 0xFFFF) / 65535.0f; };
    for (const auto& c : cases) {
        const uint32_t faceFormat =
            c.depth ? PFID_A8R8G8B8 : PixelFormatFromId(c.target).BytesPerPixel() == 2 ? c.target : PFID_X8R8G8B8;
        // Depth faces 257 to 512 texels wide, as the 3DNow! depth loops address them.
        SRandomFace face(c.depth ? 300 + seed % 200 : 40 + seed % 600, 20 + seed % 200, faceFormat, seed);
        std::vector<std::unique_ptr<CCountingBuffer>> targets;
        for (size_t k = 0; k < levels.size(); ++k)
            targets.push_back(std::make_unique<CCountingBuffer>(W, H, c.target));
        g_fWarpZ32CoefU = g_fWarpZ16CoefU = 1.0f / 4194304;
        g_fWarpZ32CoefV = g_fWarpZ16CoefV = 1.0f / 8388608;
        g_fWarpZ32Coef1 = g_fWarpZ16Coef1 = 1.0f / 65536;
        g_nWarpZ16Bias = 0x1234;
        const uint64_t before = WarpSimdPixels(), beforeAvx2 = WarpAvx2Pixels();
        for (int polygon = 0; polygon < 40; ++polygon) {
            std::vector<CRasterVertex> vertices;
            const int n = 3 + int(random() * 4);
            const float cx = random() * W, cy = random() * H, radius = 10 + random() * 200;
            for (int k = 0; k < n; ++k) {
                const double angle = 2 * M_PI * (k + random() * 0.8) / n;
                CRasterVertex v {};
                v.x = cx + float(radius * std::cos(angle));
                v.y = cy + float(radius * std::sin(angle) * 0.6);
                v.z = 0.25f + random() * 1.75f;
                v.u = random() * 1.1f - 0.05f;
                v.v = random() * 1.1f - 0.05f;
                vertices.push_back(v);
            }
            for (size_t k = 0; k < levels.size(); ++k) {
                CCountingBuffer* target = targets[k].get();
                WarpSetSimdLevel(levels[k]);
                m_renderer = std::make_unique<CWarpRenderer>();
                m_renderer->m_kind = (m_renderer->m_kind & ~0xFFu) | c.cls;
                m_renderer->SetViewport(CScreenRect::Of(*target));
                m_renderer->SetRenderTarget(c.depth ? nullptr : target);
                m_renderer->SetZBuffer(c.depth ? target : nullptr);
                m_renderer->BeginScene();
                m_renderer->SetTexture(c.depth ? nullptr : &face.face);
                m_renderer->SetDepthTexture(c.depth ? &face.face : nullptr);
                m_renderer->SelectRoutine(c.request);
                ASSERT_EQ(g_pfnRasterSpan, c.span) << c.cls << " " << c.target;
                Draw(vertices);
            }
            WarpSetSimd(true);
        }
        EXPECT_GT(WarpSimdPixels() - before, 20000u) << c.cls << " " << c.target;
        // The plain copies of the x87 family gather in AVX2.
        const bool gathered = !c.depth && c.cls != 16 && c.request == WARP_PANORAMA_REQUEST &&
                              PixelFormatFromId(c.target).BytesPerPixel() != 3;
        if (levels.back() == EWarpSimd::Avx2) {
            EXPECT_EQ(WarpAvx2Pixels() - beforeAvx2 > 20000u, gathered) << c.cls << " " << c.target;
        }
        for (size_t k = 1; k < levels.size(); ++k)
            for (uint32_t y = 0; y < H; ++y)
                ASSERT_EQ(memcmp(targets[0]->PixelAt(0, y), targets[k]->PixelAt(0, y), W * targets[0]->BytesPerPixel()), 0)
                    << "class " << c.cls << " target " << c.target << " level " << int(levels[k]) << " row " << y;
    }
}

namespace {
// A face whose last texel ends a readable page, an unreadable page right behind it: a
// read past the face stops the test.
struct SGuardedFace {
    size_t size = 0, mapped = 0;
    uint8_t* memory = nullptr;
    CMemPixelBuffer face;
    SGuardedFace(uint32_t width, uint32_t height, uint32_t pitch, uint32_t formatId, uint32_t& seed)
    {
        const CPixelFormat f = PixelFormatFromId(formatId);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        size = size_t(pitch) * height * f.BytesPerPixel();
        mapped = (size + page - 1) / page * page + page;
        void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return;
        memory = static_cast<uint8_t*>(m);
        mprotect(memory + mapped - page, page, PROT_NONE);
        uint8_t* bytes = memory + mapped - page - size;
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        face.Attach(width, height, f, bytes);
        face.m_pitch = int32_t(pitch);
    }
    ~SGuardedFace()
    {
        if (memory)
            munmap(memory, mapped);
    }
};
} // namespace

TEST_F(WarpProcessor, GatheredSpansKeepToTheirRunsAndTheFace)
{
    // Runs of every length from 1 up, starting at a row's start or ending at its end,
    // over faces without a margin whose last texel ends the readable memory, with
    // texture coordinates past every edge of the face (indices held at its last texel,
    // 1024-texel faces whose block ends leave the 32-bit range): each level gives the
    // scalar loops' bytes, in the runs and in the padding after each row.
    struct {
        uint32_t format, width, height, pitch;
        float u0, u1, v0, v1;
    } cases[] = {
        { PFID_R5G6B5, 40, 30, 40, -0.2f, 1.3f, -0.25f, 1.2f },
        { PFID_R5G6B5, 37, 5, 40, 0.0f, 1.0f, 0.9f, 1.4f },
        { PFID_R5G6B5, 2, 1, 2, -0.5f, 1.5f, -0.5f, 1.5f },
        { PFID_R5G6B5, 1024, 6, 1024, -0.1f, 1.1f, 0.5f, 1.1f },
        { PFID_R5G6B5, 1024, 3, 1024, 1.02f, 1.3f, 0.2f, 0.9f },
        { PFID_X8R8G8B8, 33, 17, 33, -0.3f, 1.2f, -0.1f, 1.3f },
        { PFID_X8R8G8B8, 64, 64, 80, 0.1f, 0.9f, 0.1f, 0.9f },
        { PFID_X8R8G8B8, 1024, 4, 1024, -0.05f, 1.08f, 0.0f, 1.2f },
    };
    const std::vector<EWarpSimd> levels = SimdLevels();
    constexpr uint32_t W = 71, H = 75, Pad = 5;
    uint32_t seed = 7;
    for (const auto& c : cases) {
        SGuardedFace face(c.width, c.height, c.pitch, c.format, seed);
        ASSERT_NE(face.memory, nullptr);
        const uint32_t bytes = PixelFormatFromId(c.format).BytesPerPixel();
        // Two right triangles: one with its upright edge on the rows' starts, one on their
        // ends; depth from 1 to 3 across and down.
        auto at = [](float x, float y, float z, float u, float v) { return CRasterVertex { x, y, z, u, v, 0, 0, 0, 0 }; };
        const std::vector<std::vector<CRasterVertex>> polygons {
            { at(0, 0, 1.0f, c.u0, c.v0), at(W, H, 3.0f, c.u1, c.v1), at(0, H, 2.0f, c.u0, c.v1) },
            { at(W, 0, 1.5f, c.u1, c.v0), at(W, H, 1.0f, c.u1, c.v1), at(0, H, 3.0f, c.u0, c.v1) },
        };
        std::vector<std::unique_ptr<SPitchedBuffer>> targets;
        const uint64_t beforeAvx2 = WarpAvx2Pixels();
        for (EWarpSimd level : levels) {
            targets.push_back(std::make_unique<SPitchedBuffer>(W, H, c.format, int32_t((W + Pad) * bytes)));
            WarpSetSimdLevel(level);
            for (const auto& polygon : polygons) {
                Begin(&targets.back()->buffer, &face.face, 128);
                Draw(polygon);
            }
        }
        WarpSetSimd(true);
        if (levels.back() == EWarpSimd::Avx2) {
            EXPECT_GT(WarpAvx2Pixels() - beforeAvx2, uint64_t(W * H / 2)) << c.width << " " << bytes;
        }
        for (size_t k = 1; k < levels.size(); ++k)
            for (uint32_t y = 0; y < H; ++y)
                ASSERT_EQ(memcmp(targets[0]->buffer.PixelAt(0, y), targets[k]->buffer.PixelAt(0, y), (W + Pad) * bytes), 0)
                    << "face " << c.width << "x" << c.height << " bytes " << bytes << " level " << int(levels[k])
                    << " row " << y;
        // Something was drawn, and the padding kept.
        EXPECT_NE(GetPixel(targets[0]->buffer, 0, H - 2), 0xCDCDCDCDu & ((1ull << (8 * bytes)) - 1));
        EXPECT_EQ(targets[0]->memory[(W + Pad) * bytes * (H / 2) + W * bytes], 0xCD);
    }
}
