// The paletted spans of the MMX and Pentium II/III records: the pixel operations on the
// bound palette's colours, the key on the index, the perspective run points and their
// steps, the intensity levels and their shade rows, the depth test and write, the SSE2 lanes
// against their scalar form, and whole polygons against the portable records. The palette
// bound holds row 0 only (all 35 rows for the intensity states) and the textures exactly
// their texels: a read past either stops the sanitizer build.
#include "kit/pixel_buffers.h"
#include "raster/RasterNames.h"
#include "raster/RasterScratch.h"
#include "raster/p2p3/RasterMX.h"
#include "raster/p2p3/RasterPII.h"
#include "raster/p2p3/RasterSpanMMX.h"
#include "raster/p2p3/Texture8Spans.h"
#include "raster_span1516.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// One texel column of the 16 x 16 texture in the units of the edge values.
const float kColumn = std::ldexp(1.0f, 26 - 8);

class RasterTexture8 : public RasterSpan1516Test {
protected:
    // The texture and the one-row palette bound, the 35-row table for the intensity states.
    const CRasterRoutine* Select(uint32_t features, uint32_t state, uint32_t format, uint32_t width = kSpanWidth)
    {
        CPixelBuffer* palette = (state & RASTER_GOURAUDMONO) ? static_cast<CPixelBuffer*>(&m_shades) : &m_palette;
        return SelectWith(features, state, format, m_texture.get(), palette, width);
    }
    void CheckChannels(const SChannelCase& c);
    void SetColour(uint32_t index, uint32_t colour) { SetPixel(m_palette, index, 0, colour); }
    uint32_t Colour(uint32_t index) const { return GetPixel(m_palette, index, 0); }

    // Texel (x, y) holds the index 16 y + x.
    std::unique_ptr<CCountingBuffer> m_texture = std::make_unique<SIndexTexture>(16, PFID_PALETTE8);
    CCountingBuffer m_palette { 256, 1, PFID_R5G6B5 };
    // Entry (row, index) 256 row + index: a lit pixel tells its row and index.
    SPaletteTable m_shades;
};

// The state words of the paletted spans, once each.
std::set<uint32_t> Texture8States() { return SpanStates(RasterTexture8Span); }

bool Perspective(uint32_t state) { return (state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE; }

} // namespace

TEST_F(RasterTexture8, EveryRecordOfBothClassesHasItsSpan)
{
    const size_t records = CheckTwinRecords(
        RasterTexture8Span, [](const std::string& name) { return name.find("Texture8") != std::string::npos; });
    EXPECT_EQ(records, 104u);
    EXPECT_EQ(Texture8States().size(), 52u);
}

// The case's texel is the colour of index 7 (in every row), the index of every texel.
void RasterTexture8::CheckChannels(const SChannelCase& c)
{
    RasterSpan1516Test::CheckChannels(c, RasterTexture8Span, [&](uint32_t features, uint32_t state, uint32_t format) {
        FillPixels(*m_texture, 7);
        FillPixels(m_palette, 0x5555);
        FillPixels(m_shades, 0x5555);
        SetColour(7, c.texel);
        for (uint32_t row = 0; row < 35; ++row)
            SetPixel(m_shades, 7, row, c.texel);
        return Select(features, state, format);
    });
}

TEST_F(RasterTexture8, PixelOperations)
{
    const SChannelCase cases[] = {
        { "copy", 0x8008, PFID_R5G6B5, 0x1234, 0xFFFF, 0, 0x1234 },
        { "copy writes the palette's word", 0x8008, PFID_R5G5B5, 0x9234, 0x0000, 0, 0x9234 },
        { "key 0 keys nothing of index 7", 0x408008, PFID_R5G6B5, 0x1234, 0xFFFF, 0, 0x1234 },
        { "565 Add onto white", 0x2008008, PFID_R5G6B5, 0x8C71, 0xFFFF, 0, 0xFFFF },
        { "555 Add onto white", 0x2008008, PFID_R5G5B5, 0x4631, 0x7FFF, 0, 0x7FFF },
        { "555 Add clears bit 15", 0x2008008, PFID_R5G5B5, 0xC631, 0xFFFF, 0, 0x7FFF },
        { "565 Add saturates each channel", 0x2008008, PFID_R5G6B5, 0x8410, 0xC618, 0, 0xFFFF },
        { "565 green 63 + 1 stays 63", 0x2008008, PFID_R5G6B5, 0x0020, 0x07E0, 0, 0x07E0 },
        { "565 SrcSubDest of itself", 0x4008008, PFID_R5G6B5, 0x8C71, 0x8C71, 0, 0x0000 },
        { "565 DestSubSrc of itself", 0x8008008, PFID_R5G6B5, 0x8C71, 0x8C71, 0, 0x0000 },
        { "555 SrcSubDest of itself", 0x4008008, PFID_R5G5B5, 0xC631, 0xC631, 0, 0x0000 },
        { "555 DestSubSrc of itself", 0x8008008, PFID_R5G5B5, 0xC631, 0xC631, 0, 0x0000 },
        { "565 DestSubSrc floors at 0", 0x8008008, PFID_R5G6B5, 0x8410, 0xC618, 0, 0x4208 },
        { "565 SrcSubDest floors at 0", 0x4008008, PFID_R5G6B5, 0xC618, 0x8410, 0, 0x4208 },
        // Weighted by the light words, then added or subtracted.
        { "words 16: AddVar onto black, red and blue even", 0x12008008, PFID_R5G6B5, 0x8C71, 0, 0, 0x8470, 16, 16, 16 },
        { "words 16: AddVar white onto black", 0x12008008, PFID_R5G6B5, 0xFFFF, 0, 0, 0xF7FE, 16, 16, 16 },
        { "555 words 16: AddVar onto black", 0x12008008, PFID_R5G5B5, 0x4631, 0, 0, 0x4230, 16, 16, 16 },
        { "555 words 16: AddVar white onto black", 0x12008008, PFID_R5G5B5, 0x7FFF, 0, 0, 0x7BFE, 16, 16, 16 },
        { "words 0: AddVar writes the destination", 0x12008008, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0x1234, 0, 0, 0 },
        { "words 0: DestSubSrcVar writes the destination", 0x18008008, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0x1234, 0, 0, 0 },
        { "555 words 0: AddVar, bit 15 cleared", 0x12008008, PFID_R5G5B5, 0x7FFF, 0x9234, 0, 0x1234, 0, 0, 0 },
        { "555 words 0: DestSubSrcVar, bit 15 cleared", 0x18008008, PFID_R5G5B5, 0x7FFF, 0x9234, 0, 0x1234, 0, 0, 0 },
        { "words 0: SrcSubDestVar writes black", 0x14008008, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0x0000, 0, 0, 0 },
        { "words 32: SrcSubDestVar 0x8410 with black", 0x14008008, PFID_R5G6B5, 0x8410, 0, 0, 0xFFFF },
        { "words 32: AddVar 0x8410 onto black", 0x12008008, PFID_R5G6B5, 0x8410, 0, 0, 0xFFFF },
        { "green fraction and the pixel's blue carry", 0x12008008, PFID_R5G6B5, 0x0020, 0x0010, 0, 0x0030, 0, 8, 0 },
        { "green fraction without carry", 0x12008008, PFID_R5G6B5, 0x0020, 0x000F, 0, 0x000F, 0, 8, 0 },
        { "words 16: DestSubSrcVar white from white", 0x18008008, PFID_R5G6B5, 0xFFFF, 0xFFFF, 0, 0x0801, 16, 16, 16 },
        // DestSubSrcVar's green 2 from bit 5 of the scaled word's high half: green times lr
        // with red's top bits below it.
        { "DestSubSrcVar green 2: lr 1, 0x8400", 0x18008008, PFID_R5G6B5, 0x8400, 0xFFFF, 0, 0xFFBF, 1, 0, 0 },
        { "DestSubSrcVar green 2: lr 32, lg 0, 0x0020", 0x18008008, PFID_R5G6B5, 0x0020, 0xFFFF, 0, 0xFFBF, 32, 0, 0 },
        { "DestSubSrcVar green 2 under a zero green", 0x18008008, PFID_R5G6B5, 0x0020, 0xF81F, 0, 0xF81F, 32, 0, 0 },
        { "light words above 32 read as 32", 0x12008008, PFID_R5G6B5, 0x8410, 0, 0, 0xFFFF, 40, 40, 40 },
    };
    for (const SChannelCase& c : cases)
        CheckChannels(c);
}

TEST_F(RasterTexture8, TheKeyIsTheIndexAgainstTheWholeWord)
{
    // Pixel j shows index j % 16; index 5 has the colour of index 3, index 0 a colour too.
    for (uint32_t i = 0; i < 256; ++i)
        SetColour(i, 0x2000 + i * 3);
    SetColour(5, Colour(3));
    for (uint32_t state : Walks(0x408008)) {
        for (uint32_t key : { 3u, 0u, 0x103u, 0xFFFFFF03u }) {
            for (uint32_t features : kSpanClasses) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                    RasterSpanSetSimd(simd);
                    g_nRasterColorKey = key;
                    const uint32_t z0 = FirstDepth(state);
                    FillPixels(*m_target, 0x5A5A);
                    DrawOverPassingDepths(state, 37, 40, kColumn);
                    for (uint32_t j = 0; j < 40; ++j) {
                        const bool keyed = j < 37 && j % 16 == key;
                        const uint32_t stored = PassingDepth(z0, j);
                        EXPECT_EQ(Pixel(j), keyed || j >= 37 ? 0x5A5A : Colour(j % 16))
                            << r->name << " key " << key << " simd " << simd << " " << j;
                        EXPECT_EQ(Depth(j), (state & RASTER_ZBUFFER) && !keyed && j < 37 ? z0 + 7 * j : stored)
                            << r->name << " key " << key << " " << j;
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture8, FullRunStepsDivideEachRunPointBy32First)
{
    // Run points u 31 and 32 step one unit a pixel, 0 and 31 none, -1 and 63 two: each point
    // shifted down by 5 before the difference. w 1 along the row; the span starts half a
    // pixel from the edge.
    struct {
        float u, dudx;
        int32_t first, second, step;
    } cases[] = {
        { 31.234375f, 1.0f / 32, 31, 32, 1 },
        { 0.25f - 0.5f * 0.96875f, 0.96875f, 0, 31, 0 },
        { -1.25f - 0.5f * 2.015625f, 2.015625f, -1, 63, 2 },
    };
    for (const auto& c : cases) {
        Prime(0, 33, 0.5f, { .u = c.u, .z = 1.0f, .dudx = c.dudx }, true);
        std::vector<std::pair<int32_t, uint32_t>> runs;
        raster_mmx::PerspectiveRuns(m_edge, raster_mmx::StartOffset(m_edge), 33,
            [&](int32_t count, uint32_t u, uint32_t, uint32_t du, uint32_t) {
                runs.push_back({ count, du });
                if (runs.size() == 1) {
                    EXPECT_EQ(u, uint32_t(c.first) << 6);
                }
            });
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].first, 32);
        EXPECT_EQ(runs[0].second, uint32_t(c.step) << 6) << c.first << " to " << c.second;
        EXPECT_EQ(g_RasterBlockEnds[0], c.second) << "the last run starts at run point 1";
        EXPECT_EQ(runs[1].first, 1);
    }
}

TEST_F(RasterTexture8, RowsEndWithTheirRunPoints)
{
    // Index i has the colour 0x100 + i; texel (x, y) is index 16 y + x.
    for (uint32_t i = 0; i < 256; ++i)
        SetColour(i, 0x100 + i);
    const float line = std::ldexp(1.0f, 26 - 4);
    for (int32_t n : { 33, 65, 4096 }) {
        const SEdgeValues e { .u = 0.3f * kColumn * 0.8f, .v = 2.6f * line * 0.8f, .z = 0.8f,
            .dudx = 0.23f * kColumn, .dvdx = 0.05f * line, .dzdx = n > 100 ? -0.0001f : -0.004f };
        for (uint32_t state : { 0x0020800Au, 0x0020810Eu, 0x0220800Au }) {
            for (uint32_t features : kSpanClasses) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(features, state, PFID_R5G6B5, 4096);
                    RasterSpanSetSimd(simd);
                    FillPixels(*m_target, 0);
                    FillPixels(m_z, 0);
                    Prime(0, n, 0.5f, e, true);
                    std::memset(g_RasterBlockEnds, 0x55, sizeof g_RasterBlockEnds);
                    g_pfnRasterSpan();
                    // The run points: q, u.q and v.q carried 32 pixels at a time from the first
                    // pixel's centre, divided.
                    const int32_t full = (n - 1) >> 5;
                    double q = double(e.z) + double(e.dzdx) * 0.5, uq = double(e.u) + double(e.dudx) * 0.5,
                           vq = double(e.v) + double(e.dvdx) * 0.5;
                    for (int32_t k = 0; k <= full; ++k) {
                        if (k > 0) {
                            q += double(g_fRasterDzDx32);
                            uq += double(g_fRasterDuDx32);
                            vq += double(g_fRasterDvDx32);
                        }
                        const double w = 1.0 / q;
                        const int32_t u = RasterTrunc(uq * w), v = RasterTrunc(vq * w);
                        if (k > 0) {
                            ASSERT_EQ(g_RasterBlockEnds[2 * k], u) << r->name << " n " << n << " point " << k;
                            ASSERT_EQ(g_RasterBlockEnds[2 * k + 1], v) << r->name << " n " << n << " point " << k;
                        }
                        const uint32_t index = RasterTexelIndex(uint32_t(u) << 6, uint32_t(v) << 6, 0x0FFFFFFF, 0xF0000000, 24);
                        const uint32_t pixel = Pixel(uint32_t(32 * k));
                        // The additive record over black shows the colour too.
                        ASSERT_EQ(pixel, 0x100 + index) << r->name << " n " << n << " point " << k;
                    }
                    EXPECT_EQ(full, n == 4096 ? 127 : (n - 1) / 32);
                    EXPECT_EQ(g_nRasterSpanStart, 1) << "the span steps its first column";
                }
            }
        }
    }
}

TEST_F(RasterTexture8, AOneTexelTextureGivesIndexZero)
{
    m_texture = std::make_unique<CCountingBuffer>(1, 1, PFID_PALETTE8);
    FillPixels(*m_texture, 9);
    FillPixels(m_palette, 0x1111);
    SetColour(9, 0x4321);
    std::mt19937 random(101);
    for (uint32_t linear : { 0x8008u, 0x408008u, 0x2008008u }) {
        for (uint32_t state : Walks(linear)) {
            for (int32_t n : { 1, 2, 3, 9, 33, 40 }) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(kFeaturesCmov, state, PFID_R5G6B5);
                    RasterSpanSetSimd(simd);
                    g_nRasterColorKey = 0;
                    FillPixels(*m_target, 0);
                    FillPixels(m_z, 0);
                    auto any = [&] { return float(int32_t(random())) * 0.01f; };
                    const bool perspective = Perspective(state);
                    Prime(2, n, 2.5f, { .u = any(), .v = any(), .z = perspective ? 0.5f : 1e9f, .dudx = any(), .dvdx = any() },
                        perspective);
                    g_pfnRasterSpan();
                    for (uint32_t x = 0; x < 50; ++x)
                        ASSERT_EQ(Pixel(x), x >= 2 && x < uint32_t(2 + n) ? 0x4321u : 0u) << r->name << " n " << n << " " << x;
                }
            }
        }
    }
}

TEST_F(RasterTexture8, DepthTestedOnceWithItsOwnValue)
{
    FillPixels(*m_texture, 7);
    SetColour(7, 0x1234);
    for (uint32_t linear : { 0x8008u, 0x408008u, 0x2008008u, 0x12008008u }) {
        for (uint32_t state : { linear | 0x106, linear | 0x106 | RASTER_FASTPERSPECTIVE }) {
            const bool perspective = Perspective(state);
            for (uint32_t features : kSpanClasses) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                    RasterSpanSetSimd(simd);
                    g_nRasterColorKey = 0;
                    m_raster->SetLight(0.5f, 0.5f, 0.5f, 0);
                    const uint32_t colour = 0x1234; // red 2, green 17, blue 20: kept by words 16 onto black
                    // A Z buffer of 0 lets every pixel through, also depth 0.
                    FillPixels(*m_target, 0);
                    FillPixels(m_z, 0);
                    Prime(0, 5, 0.5f, { .z = 0 }, perspective);
                    g_nRasterDz = 0;
                    g_pfnRasterSpan();
                    for (uint32_t j = 0; j < 5; ++j) {
                        EXPECT_EQ(Pixel(j), colour) << r->name << " " << j;
                        EXPECT_EQ(Depth(j), 0u) << r->name << " " << j;
                    }
                    // Spans of 1, 2 and 3 pixels (and 9): pixel k tested with zStart + k zStep,
                    // drawn over an equal depth and not over one above.
                    for (int32_t n : { 1, 2, 3, 9 }) {
                        for (uint32_t above : { 0u, 1u }) {
                            const uint32_t z0 = perspective ? 0x40000000u : 1000000000u;
                            FillPixels(*m_target, 0);
                            for (uint32_t j = 0; j < 12; ++j)
                                SetPixel(m_z, j, 0, z0 + 10 * j + above);
                            Prime(0, n, 0.5f, { .z = perspective ? 0.5f : 1e9f }, perspective);
                            g_nRasterDz = 10;
                            g_pfnRasterSpan();
                            for (uint32_t j = 0; j < 12; ++j) {
                                const bool drawn = j < uint32_t(n) && !above;
                                EXPECT_EQ(Pixel(j), drawn ? colour : 0u) << r->name << " n " << n << " " << j;
                                EXPECT_EQ(Depth(j), z0 + 10 * j + above) << r->name << " " << j;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture8, KeyPairsWhoseFirstPixelFails)
{
    // Pixel j shows index j % 16, index 3 is the key. The first pixel of every pair fails;
    // the second passes on an equal depth and writes zStart + (2j + 1) zStep; the odd last
    // pixel too; the key pixels 3 and 19 leave pixel and depth.
    for (uint32_t i = 0; i < 256; ++i)
        SetColour(i, 0x2000 + i * 3);
    for (uint32_t state : { 0x0040810Eu, 0x0060810Eu }) {
        const bool perspective = Perspective(state);
        for (uint32_t features : kSpanClasses) {
            for (bool simd : { false, true }) {
                const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                RasterSpanSetSimd(simd);
                g_nRasterColorKey = 3;
                const float q = perspective ? 0.5f : 1.0f;
                const uint32_t z0 = perspective ? 0x40000000u : 1000000000u;
                FillPixels(*m_target, 0x5A5A);
                for (uint32_t j = 0; j < 21; ++j)
                    SetPixel(m_z, j, 0, j % 2 == 0 && j != 20 ? 0xFFFFFFFF : z0 + 9 * j);
                Prime(0, 21, 1.0f, { .u = 0.5f * kColumn * q, .z = perspective ? q : 1e9f, .dudx = kColumn * q },
                    perspective);
                g_nRasterDz = 9;
                g_pfnRasterSpan();
                for (uint32_t j = 0; j < 21; ++j) {
                    const bool drawn = (j % 2 == 1 || j == 20) && j % 16 != 3;
                    EXPECT_EQ(Pixel(j), drawn ? Colour(j % 16) : 0x5A5A) << r->name << " simd " << simd << " " << j;
                    EXPECT_EQ(Depth(j), j % 2 == 0 && j != 20 ? 0xFFFFFFFF : z0 + 9 * j) << r->name << " " << j;
                }
            }
        }
    }
}

TEST_F(RasterTexture8, PerspectiveDepthFromWOfOneOrMore)
{
    FillPixels(*m_texture, 7);
    for (float w : { 1.0f, 1.5f, 1e6f, 0.75f }) {
        for (uint32_t features : kSpanClasses) {
            const CRasterRoutine* r = Select(features, 0x0020810E, PFID_R5G6B5);
            FillPixels(m_z, 0);
            Prime(0, 3, 0.5f, { .z = w }, true);
            g_nRasterDz = 3;
            g_pfnRasterSpan();
            const uint32_t z0 = w >= 1.0f ? 0x80000000u : 0x60000000u;
            for (uint32_t j = 0; j < 3; ++j)
                EXPECT_EQ(Depth(j), z0 + 3 * j) << r->name << " w " << w;
        }
    }
}

TEST_F(RasterTexture8, ScalarAndSimdGiveTheSameBits)
{
    std::mt19937 random(101);
    CompareScalarAndSimd(Texture8States(), { 1, 2, 3, 7, 8, 9, 32, 33, 64, 65, 333, 4100 }, random,
        [&](uint32_t state, uint32_t format) { return Select(kFeaturesCmov, state, format); },
        [&] {
            for (uint32_t i = 0; i < 256; ++i) {
                SetPixel(*m_texture, i % 16, i / 16, random() & 0xFF);
                SetColour(i, random() & 0xFFFF);
            }
            for (size_t i = 0; i < 256 * 35; ++i)
                reinterpret_cast<uint16_t*>(m_shades.m_data)[i] = uint16_t(random());
            return GetPixel(*m_texture, 3, 3);
        });

    // Whole random polygons, every state, both formats.
    CCountingBuffer texture(16, 16, PFID_PALETTE8), palette(256, 35, PFID_R5G6B5);
    for (uint32_t i = 0; i < 256; ++i)
        SetPixel(texture, i % 16, i / 16, random() & 0xFF);
    for (uint32_t i = 0; i < 256 * 35; ++i)
        SetPixel(palette, i % 256, i / 256, random() & 0xFFFF);
    const auto polygons = RasterTestPolygons(12, 64, 101);
    for (uint32_t state : Texture8States()) {
        for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
            for (const auto& corners : polygons) {
                SDrawn drawn[2];
                for (bool simd : { false, true }) {
                    RasterSpanSetSimd(simd);
                    drawn[simd] = DrawWithClass(kFeaturesSse, state, texture, format, corners, &palette,
                        { 64, 0x5A5A, [](uint32_t i) { return (i * 2654435761u) >> 1; }, { 0.75f, 0.5f, 0.25f } });
                }
                ASSERT_EQ(drawn[0].record->span, RasterTexture8Span(IndexOf(drawn[0].record)));
                ASSERT_EQ(drawn[0].pixels, drawn[1].pixels) << drawn[0].record->name << " format " << format;
                ASSERT_EQ(drawn[0].depths, drawn[1].depths) << drawn[0].record->name << " format " << format;
            }
        }
    }
}

TEST_F(RasterTexture8, PolygonsAgainstThePortableRecords)
{
    // Texel (x, y) is index 16 y + x, whose colour tells the texel, and in the shade rows
    // also the level (bits 5 to 9).
    CCountingBuffer texture(16, 16, PFID_PALETTE8), palette(256, 35, PFID_R5G6B5);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            SetPixel(texture, x, y, 16 * y + x);
            for (uint32_t row = 0; row < 35; ++row)
                SetPixel(palette, 16 * y + x, row, TexelColour(x, y) | (row >= 3 ? (row - 3) << 5 : 0));
        }
    constexpr uint32_t kSize = 160;
    const auto polygons = ExactRectangles(4, kSize, 98);
    size_t compared = 0, runStarts = 0, neighbours = 0, weighted = 0, blendReds = 0;
    uint32_t worstDepth = 0;
    for (uint32_t state : Texture8States()) {
        const bool perspective = Perspective(state);
        const bool var = state & RASTER_VAR;
        const bool shade = state & RASTER_GOURAUDMONO;
        if (shade && (state & RASTER_ADD))
            continue; // no portable record draws it (AddedAndLitRecordsAgainstHandComputedPixels)
        for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
            if (format == PFID_R5G5B5 && !var)
                continue; // the same bits as on 5-6-5
            const uint32_t background = var ? 0x8410 : (state & RASTER_DESTSUBSRC) ? 0xFFFF : 0;
            const uint32_t decode = (state & RASTER_DESTSUBSRC) ? 0xFFFF : 0;
            std::vector<SDrawInto> lights { { kSize, background, PassOrFail } };
            if (var && !shade) {
                lights.push_back({ kSize, background, PassOrFail, { 0, 0, 0 } });
                lights.push_back({ kSize, background, PassOrFail, { 1, 1, 1 } });
            }
            for (const SDrawInto& into : lights) {
                for (const auto& corners : polygons) {
                    const SDrawn portable = DrawWithClass(0, state, texture, format, corners, &palette, into);
                    ASSERT_EQ(portable.record->kind & 0xFF, 0x01u);
                    for (uint32_t features : { kFeaturesMmx, kFeaturesCmov }) {
                        const SDrawn own = DrawWithClass(features, state, texture, format, corners, &palette, into);
                        ASSERT_EQ(own.record->span, RasterTexture8Span(IndexOf(own.record))) << own.record->name;
                        for (uint32_t y = 0; y < kSize; ++y) {
                            int32_t first = -1;
                            for (uint32_t x = 0; x < kSize; ++x) {
                                const size_t i = y * kSize + x;
                                const uint32_t a = own.pixels[i], b = portable.pixels[i];
                                if ((state & RASTER_ZBUFFER) && Opaque(state)) {
                                    const uint32_t d = own.depths[i] > portable.depths[i] ? own.depths[i] - portable.depths[i]
                                                                                          : portable.depths[i] - own.depths[i];
                                    worstDepth = std::max(worstDepth, d);
                                    ASSERT_LE(d, perspective ? 128u : 0u) << own.record->name << " " << x << "," << y;
                                } else {
                                    ASSERT_EQ(own.depths[i], PassOrFail(uint32_t(i))) << own.record->name;
                                }
                                if (b == background && a == background)
                                    continue;
                                ++compared;
                                if (first < 0)
                                    first = int32_t(x);
                                if (var && shade) {
                                    // The blend: d + (s - d) f / 32 on 5-6-5; on 5-5-5 red's lowest bit
                                    // comes from the blue word.
                                    if (perspective)
                                        continue;
                                    if (format == PFID_R5G6B5) {
                                        ASSERT_EQ(a, b) << own.record->name << " " << x << "," << y;
                                    } else {
                                        ASSERT_EQ(a & 0x83FFu, b & 0x83FFu) << own.record->name << " " << x << "," << y;
                                        ASSERT_LE(std::abs(int32_t(a >> 10 & 31) - int32_t(b >> 10 & 31)), 1) << own.record->name;
                                        blendReds += a != b;
                                    }
                                } else if (var) {
                                    if (perspective)
                                        continue;
                                    // Red and blue scaled to even values, green with the pixel's
                                    // blue under its fraction; DestSubSrcVar's green 2.
                                    weighted += a != b;
                                    const bool five = format == PFID_R5G5B5;
                                    const uint32_t greenBits = five ? 31 : 63;
                                    const int32_t greenSlack = (state & RASTER_DESTSUBSRC) ? 2 : 1;
                                    const int32_t ra = int32_t(a >> (five ? 10 : 11)) & 31, rb = int32_t(b >> (five ? 10 : 11)) & 31;
                                    const int32_t ga = int32_t(a >> 5 & greenBits), gb = int32_t(b >> 5 & greenBits);
                                    ASSERT_LE(std::abs(ra - rb), five ? 2 : 1) << own.record->name << " " << x << "," << y;
                                    ASSERT_LE(std::abs(ga - gb), greenSlack) << own.record->name << " " << x << "," << y;
                                    ASSERT_LE(std::abs(int32_t(a & 31) - int32_t(b & 31)), 1) << own.record->name;
                                } else if (!perspective) {
                                    ASSERT_EQ(a, b) << own.record->name << " " << x << "," << y;
                                } else {
                                    if (shade) {
                                        ASSERT_EQ(a >> 5 & 31, b >> 5 & 31) << "level " << own.record->name << " " << x << "," << y;
                                    }
                                    ASSERT_TRUE(SameRunTexels(a ^ decode, b ^ decode,
                                        y % 2 == 0 && (int32_t(x) - first) % 32 == 0, runStarts, neighbours))
                                        << own.record->name << " " << x << "," << y;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 30000u);
    EXPECT_GT(runStarts, 300u);
    EXPECT_GT(neighbours, 0u) << "the last runs aim at different pixels";
    EXPECT_GT(weighted, 30u);
    EXPECT_GT(blendReds, 0u);
    EXPECT_LE(worstDepth, 128u);
}

// --- Intensity: the shade rows 3 to 34 of the bound palette -----------------------------

namespace {

// The lit colours of a span of n pixels from intensity i0 with the step di, each pixel
// showing index 7: the row (level + 3) of the pixel's colour, read back from the 35-row
// table whose entry (row, index) is 256 row + index.
uint32_t RowOf(uint32_t pixel) { return pixel >> 8; }

} // namespace

TEST_F(RasterTexture8, ShadeRowsOfTheIntensityLevels)
{
    FillPixels(*m_texture, 7);
    struct {
        const char* what;
        float i, didx;
        int32_t n;
        std::vector<uint32_t> rows;
    } cases[] = {
        { "1023: level 0", 1023, 0, 1, { 3 } },
        { "1024: level 1", 1024, 0, 2, { 4, 4 } },
        { "31744: level 31", 31744, 0, 2, { 34, 34 } },
        { "32767: level 31", 32767, 0, 3, { 34, 34, 34 } },
        { "a three-pixel row: the third pixel at start + 2 step", 0, 1024, 3, { 3, 4, 5 } },
        { "rising past 32767 stays 32767", 30000, 1000, 6, { 32, 33, 34, 34, 34, 34 } },
        { "a lane of -1 reads level 0", 0, -1, 4, { 3, 3, 3, 3 } },
        { "a start of -5 starts at 0: lanes 0 and 0 + step", -1029, 2048, 4, { 3, 5, 7, 9 } },
        { "a start of 40000 (the MMX set-ups) is full light", 40000, 0, 3, { 34, 34, 34 } },
    };
    for (const auto& c : cases) {
        for (uint32_t linear : { 0x108008u, 0x508008u }) {
            for (uint32_t state : Walks(linear)) {
                for (uint32_t features : kSpanClasses) {
                    for (bool simd : { false, true }) {
                        const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                        ASSERT_EQ(r->span, RasterTexture8Span(IndexOf(r))) << r->name;
                        RasterSpanSetSimd(simd);
                        FillPixels(*m_target, 0);
                        FillPixels(m_z, 0);
                        g_nRasterColorKey = 0;
                        Prime(0, c.n, 0.5f, { .z = 0.5f, .i = c.i, .didx = c.didx }, Perspective(state));
                        g_pfnRasterSpan();
                        for (int32_t j = 0; j < c.n; ++j) {
                            EXPECT_EQ(Pixel(uint32_t(j)) & 0xFF, 7u) << c.what << " " << r->name;
                            EXPECT_EQ(RowOf(Pixel(uint32_t(j))), c.rows[size_t(j)]) << c.what << " " << r->name << " " << j;
                        }
                        EXPECT_EQ(Pixel(uint32_t(c.n)), 0u) << r->name;
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture8, LitColoursMeetThePixel)
{
    // Index 7 has the case's colour in every shade row: lit at full intensity, it is the colour.
    const SChannelCase cases[] = {
        { "Var, factors 32: the colour", 0x10108008, PFID_R5G6B5, 0x1234, 0xFFFF, 32767, 0x1234 },
        { "Var, factors 0: the pixel", 0x10108008, PFID_R5G6B5, 0x1234, 0xABCD, 32767, 0xABCD, 0, 0, 0 },
        { "Var, fR 16: red 31 over 0 gives 15", 0x10108008, PFID_R5G6B5, 0xF800, 0x0000, 32767, 0x7800, 16, 32, 32 },
        { "Var, factors 16: the mean rounded down", 0x10108008, PFID_R5G6B5, 0x0843, 0x0000, 32767, 0x0021, 16, 16, 16 },
        { "555 Var, factors 32: red's lowest bit from the blue word", 0x10108008, PFID_R5G5B5, 0x7FFF, 0x0000, 32767,
            0x7BFF },
        { "VarOpacity, factors 32", 0x10508008, PFID_R5G6B5, 0x1234, 0xFFFF, 32767, 0x1234 },
        { "Add: red sum 40 is 31, green and blue summed alone", 0x02108008, PFID_R5G6B5, 0xA145, 0xA066, 32767, 0xF9AB },
        { "555 Add onto white", 0x02108008, PFID_R5G5B5, 0x4631, 0xFFFF, 32767, 0x7FFF },
        { "plain", 0x108008, PFID_R5G6B5, 0x1234, 0xFFFF, 32767, 0x1234 },
        { "Opacity, key 0", 0x508008, PFID_R5G6B5, 0x1234, 0xFFFF, 0, 0x1234 },
    };
    for (const SChannelCase& c : cases)
        CheckChannels(c);
}

TEST_F(RasterTexture8, KeyedPixelsKeepTheLanesOfTheOthers)
{
    // Pixel j shows index j % 16 lit at level j (lanes 512 + 1024 j); index 5 is the key.
    for (uint32_t linear : { 0x508008u, 0x10508008u }) {
        for (uint32_t state : Walks(linear)) {
            for (uint32_t features : kSpanClasses) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                    RasterSpanSetSimd(simd);
                    g_nRasterColorKey = 5;
                    const bool perspective = Perspective(state);
                    const float q = perspective ? 0.5f : 1.0f;
                    const uint32_t z0 = perspective ? 0x40000000u : 1000000000u;
                    FillPixels(*m_target, 0x5A5A);
                    FillPixels(m_z, 0);
                    Prime(0, 23, 1.0f,
                        { .u = 0.5f * kColumn * q, .z = perspective ? q : 1e9f, .i = 0, .dudx = kColumn * q, .didx = 1024 },
                        perspective);
                    g_nRasterDz = 3;
                    g_pfnRasterSpan();
                    for (uint32_t j = 0; j < 24; ++j) {
                        const bool keyed = j % 16 == 5, drawn = j < 23 && !keyed;
                        EXPECT_EQ(Pixel(j), drawn ? (3 + j) * 256 + j % 16 : 0x5A5A) << r->name << " simd " << simd << " " << j;
                        EXPECT_EQ(Depth(j), drawn && (state & RASTER_ZBUFFER) && Opaque(state) ? z0 + 3 * j : 0)
                            << r->name << " " << j;
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture8, RunsRestartTheCoordinatesNeverTheLanesOrTheDepth)
{
    // Rows of 33 and 35 pixels: one full run, then pixel 32 straight from run point 1 (33), or a
    // pair and the odd pixel (35). Every pixel lit with start + j step, depth start + j step.
    const float line = std::ldexp(1.0f, 26 - 4);
    const SEdgeValues e { .u = 0.3f * kColumn * 0.8f, .v = 2.6f * line * 0.8f, .z = 0.8f, .i = 0,
        .dudx = 0.23f * kColumn, .dvdx = 0.05f * line, .dzdx = -0.004f, .didx = 900 };
    for (int32_t n : { 33, 35 }) {
        for (uint32_t state : { 0x0030810Eu, 0x0070810Eu, 0x1030810Eu, 0x0230810Eu }) {
            for (uint32_t features : kSpanClasses) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                    RasterSpanSetSimd(simd);
                    g_nRasterColorKey = 0x100;
                    FillPixels(*m_target, 0);
                    FillPixels(m_z, 0);
                    Prime(0, n, 0.5f, e, true);
                    g_nRasterDz = -1000;
                    g_pfnRasterSpan();
                    const uint32_t z0 = raster_mmx::PerspectiveDepth(m_edge, 0.5);
                    for (uint32_t j = 0; j < uint32_t(n); ++j) {
                        EXPECT_EQ(RowOf(Pixel(j)), 3 + (450 + 900 * j) / 1024) << r->name << " n " << n << " " << j;
                        EXPECT_EQ(Depth(j), Opaque(state) ? z0 - 1000 * j : 0) << r->name << " n " << n << " " << j;
                    }
                    // Pixel 32 from run point 1: q, u.q and v.q carried 32 pixels on, divided.
                    const double q = double(e.z) + double(e.dzdx) * 0.5 + double(g_fRasterDzDx32);
                    const double uq = double(e.u) + double(e.dudx) * 0.5 + double(g_fRasterDuDx32);
                    const double vq = double(e.v) + double(e.dvdx) * 0.5 + double(g_fRasterDvDx32);
                    const int32_t u1 = RasterTrunc(uq * (1.0 / q)), v1 = RasterTrunc(vq * (1.0 / q));
                    EXPECT_EQ(Pixel(32) & 0xFF, RasterTexelIndex(uint32_t(u1) << 6, uint32_t(v1) << 6, 0x0FFFFFFF, 0xF0000000, 24))
                        << r->name << " n " << n;
                }
            }
        }
    }
}

TEST_F(RasterTexture8, LitPairsWhoseFirstPixelFailsTheDepthTest)
{
    // Pixel 0 fails (its depth one below the stored); pixel 1 passes on an equal depth with its
    // own texel (index 1), lane B (level 1) and depth; pixels 2 to 8 fail but 7 (lane B, level 7).
    for (uint32_t state : { 0x0010810Eu, 0x0030810Eu, 0x0050810Eu, 0x0070810Eu, 0x1010810Eu, 0x1030810Eu }) {
        for (uint32_t features : kSpanClasses) {
            for (bool simd : { false, true }) {
                const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                RasterSpanSetSimd(simd);
                g_nRasterColorKey = 0x100;
                const uint32_t z0 = FirstDepth(state);
                DrawOverRejectingDepths(state, kColumn, 0, 1024);
                for (uint32_t j = 0; j < 9; ++j) {
                    const bool drawn = j == 1 || j == 7;
                    EXPECT_EQ(Pixel(j), drawn ? (3 + j) * 256 + j : 0) << r->name << " " << j;
                    EXPECT_EQ(Depth(j), drawn ? z0 + 10 * j : RejectingDepth(z0, j)) << r->name << " " << j;
                }
            }
        }
    }
}

TEST_F(RasterTexture8, AddedAndLitRecordsAgainstHandComputedPixels)
{
    // No portable record draws the Texture8 Add+Gouraud states. At full intensity (row 34):
    // red 20 + 20 is 31, green 10 + 3, blue 5 + 6; on 5-5-5 each channel 17 + 1.
    CCountingBuffer texture(16, 16, PFID_PALETTE8), shades(256, 35, PFID_R5G6B5);
    FillPixels(texture, 9);
    FillPixels(shades, 0x1111);
    SetPixel(shades, 9, 34, 0xA145);
    CheckUniformPolygons(0x02108008, texture, &shades, PFID_R5G6B5, 0xA066, 0xF9AB, RasterTexture8Span);
    SetPixel(shades, 9, 34, 0x4631);
    CheckUniformPolygons(0x02108008, texture, &shades, PFID_R5G5B5, 0x0421, 0x4A52, RasterTexture8Span);
}
