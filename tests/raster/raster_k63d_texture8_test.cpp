// The K6-3D records of 8-bit paletted textures: the palette stage (the index's row 0
// entry, or the entry of the row of its pixel's intensity level), the key on the index,
// the stepping, the blends of the colour and the Z stage, span by span and in whole
// polygons against the portable records. The fixture's palette and texels lie in one
// block, the palette first, with the rows a record must not read poisoned; the same
// polygons are drawn from a palette bound apart from the texels, holding row 0 alone
// where the record is not lit (a read past it stops the sanitizer build).
#include "kit/pixel_buffers.h"
#include "raster/k63d/K63DPixel.h"
#include "raster/k63d/RasterK63D.h"
#include "raster_fixture.h"
#include "raster_k63d.h"
#include "raster_polygons.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One texel column and one texel row of the 16 x 16 textures in the edge's units.
constexpr float kColumn = 0x1p18f, kRow = 0x1p22f;
constexpr uint32_t kPaletteBytes = 35 * 256 * 2;
constexpr uint32_t kPoison = 0xDEAD, kBackground = 0x5A5A;

bool Lit(uint32_t state) { return (state & RASTER_GOURAUDMONO) != 0; }
bool Perspective(uint32_t state) { return (state & RASTER_PERSPECTIVE) != 0; }
bool Depth(uint32_t state) { return (state & RASTER_ZBUFFER) != 0; }

// The fixture palette's entry of row r and index i.
constexpr uint32_t Entry(uint32_t row, uint32_t index) { return row * 256 + index; }

// The paletted state words of class 0x10, twin flag aside, in table order.
std::vector<uint32_t> K63DTexture8States()
{
    std::vector<uint32_t> states;
    for (const CRasterRoutine& r : g_RasterRoutines)
        if ((r.kind & 0xFF) == RASTER_CLASS_3DNOW && (r.state & RASTER_TEXTURE8))
            states.push_back(r.state & ~RASTER_LINEARTWIN);
    return states;
}

// The palette image and the 16 x 16 index texels (texel (x, y) holds 16 y + x) in one
// block, the palette's 35 rows first.
struct SPaletteBlock {
    SPaletteBlock()
    {
        for (uint32_t i = 0; i < 256; ++i)
            SetPixel(texels, i % 16, i / 16, i);
    }
    // Whether `state` reads row r: row 0 without intensity, rows 3 to 34 with it.
    static bool Reads(uint32_t state, uint32_t row) { return Lit(state) ? row >= 3 : row == 0; }
    // The rows `state` reads hold colour(row, index), the others the poison.
    template <typename Colour>
    void Prepare(uint32_t state, Colour colour)
    {
        for (uint32_t row = 0; row < 35; ++row)
            for (uint32_t i = 0; i < 256; ++i)
                SetPixel(palette, i, row, Reads(state, row) ? colour(row, i) : kPoison);
    }
    void Prepare(uint32_t state) { Prepare(state, Entry); }
    // The colour of `index` in every row `state` reads.
    void SetColour(uint32_t state, uint32_t index, uint32_t colour)
    {
        for (uint32_t row = 0; row < 35; ++row)
            if (Reads(state, row))
                SetPixel(palette, index, row, colour);
    }

    std::vector<uint8_t> memory = std::vector<uint8_t>(kPaletteBytes + 256);
    CMemPixelBuffer palette { 256, 35, PixelFormatFromId(PFID_R5G6B5), memory.data() };
    CMemPixelBuffer texels { 16, 16, PixelFormatFromId(PFID_PALETTE8), memory.data() + kPaletteBytes };
};

// Where a span starts, at its first pixel's centre: the texel coordinates and their steps
// per pixel, the intensity and its step. Its depth: Linear Z values from 1000000 by 4096,
// FastPerspective q (and the Z value q x 2^31) as given.
struct SAt {
    float u = 0.5f, v = 0.5f, gu = 1, gv = 0;
    float i = 0, gi = 0;
    float q = 0.25f, gq = 0x1p-20f;
};

class RasterK63DTexture8 : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        Bind(PFID_R5G6B5);
    }
    void Bind(uint32_t format)
    {
        auto target = std::make_unique<CCountingBuffer>(128, 4, format);
        FillPixels(*target, kBackground);
        m_raster.SetViewport(CScreenRect(0, 0, 127, 3));
        m_raster.SetRenderTarget(target.get());
        m_target = std::move(target);
        m_raster.SetZBuffer(&m_z);
        m_raster.BeginScene();
        m_raster.SetTexture(&m_block.texels);
        m_raster.SetPalette(&m_block.palette);
        g_nRasterColorKey = 0x100;
        g_pRasterRow = g_pRasterTargetBits + g_nRasterTargetStride;
        g_pRasterZRow = g_pRasterZBits + g_nRasterZStride;
        ClearZ();
    }
    // n pixels of row 1 from column x0 through the span of `state`.
    void Span(uint32_t state, int32_t x0, int32_t n, const SAt& at = {})
    {
        const bool perspective = Perspective(state);
        const float q = perspective ? at.q : 1.0f;
        SEdgeValues e;
        e.u = (at.u - at.gu / 2) * kColumn * q;
        e.v = (at.v - at.gv / 2) * kRow * q;
        e.dudx = at.gu * kColumn * q;
        e.dvdx = at.gv * kRow * q;
        e.i = at.i - at.gi / 2;
        e.didx = at.gi;
        e.z = perspective ? at.q - at.gq / 2 : 1000000.0f - 2048;
        e.dzdx = perspective ? at.gq : 4096;
        PrimeSpan(m_edge, x0, n, float(x0) + 0.5f, e, perspective);
        const RasterProc span = RasterSpanK63D(state, RASTER_TARGET_1516);
        ASSERT_NE(span, nullptr) << std::hex << state;
        span();
    }
    // The Z value of pixel k of a span from SAt's default depth.
    static uint32_t ZOf(uint32_t state, int32_t k)
    {
        return Perspective(state) ? 0x20000000u + 2048 * uint32_t(k) : 1000000u + 4096 * uint32_t(k);
    }
    uint32_t Pixel(int32_t x) const { return GetPixel(*m_target, uint32_t(x), 1); }
    uint32_t& ZAt(int32_t x) { return reinterpret_cast<uint32_t*>(g_pRasterZRow)[x]; }
    void ClearZ(uint32_t value = 0)
    {
        for (int32_t x = 0; x < 128; ++x)
            ZAt(x) = value;
    }
    void FillTexels(uint32_t index) { FillPixels(m_block.texels, index); }

    CSoftRasterizer m_raster;
    std::unique_ptr<CCountingBuffer> m_target;
    CCountingBuffer m_z { 128, 4, PFID_Z32 };
    SPaletteBlock m_block;
    CRasterEdge m_edge {};
};

// The states of one kind among the 52.
template <typename Predicate>
std::vector<uint32_t> StatesWhere(Predicate predicate)
{
    std::vector<uint32_t> states;
    for (uint32_t state : K63DTexture8States())
        if (predicate(state))
            states.push_back(state);
    return states;
}
constexpr uint32_t kBlendBits = RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC | RASTER_VAR;

} // namespace

TEST_F(RasterK63DTexture8, EveryPalettedRecordDrawsThroughTheK63DChain)
{
    const std::vector<uint32_t> states = K63DTexture8States();
    EXPECT_EQ(states.size(), 52u);
    CSoftRasterizer r;
    WithFeatures(r, kFeatures3DNow);
    r.SetRenderTarget(m_target.get());
    r.SetZBuffer(&m_z);
    r.SetTexture(&m_block.texels);
    r.SetPalette(&m_block.palette);
    for (uint32_t state : states) {
        r.SetState(state);
        ASSERT_EQ(r.m_pRoutine->state & ~RASTER_LINEARTWIN, state) << std::hex << state;
        EXPECT_EQ(r.m_pRoutine->kind, 0x610u) << r.m_pRoutine->name;
        EXPECT_NE(RasterSpanK63D(state, RASTER_TARGET_1516), nullptr) << r.m_pRoutine->name;
        EXPECT_EQ(g_pfnRasterTriangle, RasterTriangleK63D(state)) << r.m_pRoutine->name;
        EXPECT_EQ(g_pfnRasterEdge, RasterEdgeK63D(state)) << r.m_pRoutine->name;
        EXPECT_EQ(g_pfnRasterSpan, RasterSpanK63D(state, RASTER_TARGET_1516)) << r.m_pRoutine->name;
    }
    // The records keep the table's names, cut and "II" endings included.
    r.SetState(0x5420810E);
    EXPECT_STREQ(r.m_pRoutine->name, "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II");
    r.SetState(0x5070800A);
    EXPECT_STREQ(r.m_pRoutine->name, "Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D");
}

TEST_F(RasterK63DTexture8, TheIntensityLevelPicksTheRow)
{
    struct {
        const char* what;
        float i, gi;
        uint32_t rows[3];
    } cases[] = {
        { "1023", 1023, 0, { 3, 3, 3 } },
        { "1024", 1024, 0, { 4, 4, 4 } },
        { "32767", 32767, 0, { 34, 34, 34 } },
        { "stepped past 32767", 30000, 1500, { 32, 33, 34 } },
        { "stepped below 0", 2000, -1500, { 4, 3, 3 } },
        { "a start that rounds to 32768", 32768, 0, { 34, 34, 34 } },
        { "a start below 0", -5000, 0, { 3, 3, 3 } },
    };
    for (uint32_t state : StatesWhere([](uint32_t s) { return Lit(s) && !(s & kBlendBits); })) {
        m_block.Prepare(state);
        for (const auto& c : cases) {
            ClearZ();
            Span(state, 10, 3, { .u = 2.5f, .i = c.i, .gi = c.gi });
            for (int32_t k = 0; k < 3; ++k)
                EXPECT_EQ(Pixel(10 + k), Entry(c.rows[k], 2 + uint32_t(k)))
                    << std::hex << state << " " << c.what << " pixel " << k;
        }
    }
}

TEST_F(RasterK63DTexture8, TheKeyIsTheIndexAgainstTheWholeWord)
{
    // Pixel k shows index k; the opaque Z members write D(k) where they draw, the blends never.
    m_raster.SetLight(1, 1, 1, 0);
    for (uint32_t state : StatesWhere([](uint32_t s) { return (s & RASTER_OPACITY) != 0; })) {
        m_block.Prepare(state);
        const uint32_t row = Lit(state) ? 34 : 0;
        for (uint32_t key : { 0u, 3u, 0x100u, 0x103u }) {
            FillPixels(*m_target, kBackground);
            ClearZ();
            g_nRasterColorKey = key;
            Span(state, 0, 5, { .u = 0.5f, .i = 32767 });
            for (int32_t k = 0; k < 5; ++k) {
                const bool keyed = uint32_t(k) == key;
                EXPECT_EQ(Pixel(k), keyed ? kBackground : Entry(row, uint32_t(k)))
                    << std::hex << state << " key " << key << " pixel " << k;
                const bool written = Depth(state) && !(state & kBlendBits) && !keyed;
                EXPECT_EQ(ZAt(k), written ? ZOf(state, k) : 0u) << std::hex << state << " key " << key << " pixel " << k;
            }
        }
    }
}

TEST_F(RasterK63DTexture8, KeyedLitPixelsTakeTheLevelOfTheirOwnStep)
{
    // Index 2 is the key: pixels 2, 18 and 34 are skipped, and pixel k is lit at the level
    // of I0 + k x step whatever was keyed before it, in pairs, odd pixels and blocks.
    m_raster.SetLight(1, 1, 1, 0);
    g_nRasterColorKey = 2;
    const float i0 = 1000, step = 700;
    for (uint32_t state : StatesWhere([](uint32_t s) { return Lit(s) && (s & RASTER_OPACITY); })) {
        m_block.Prepare(state);
        for (int32_t n : { 1, 2, 3, 31, 33, 40 }) {
            FillPixels(*m_target, kBackground);
            ClearZ();
            Span(state, 0, n, { .u = 0.5f, .i = i0, .gi = step });
            for (int32_t k = 0; k < n; ++k) {
                const uint32_t level = uint32_t(i0 + step * float(k)) >> 10;
                EXPECT_EQ(Pixel(k), k % 16 == 2 ? kBackground : Entry(3 + level, uint32_t(k % 16)))
                    << std::hex << state << std::dec << " count " << n << " pixel " << k;
            }
        }
    }
}

TEST_F(RasterK63DTexture8, EveryPixelTakesTheTexelOfItsSteppedCoordinate)
{
    // Counts 1 to 3 in both walks; FastPerspective spans of 31, 32, 33 and 64 pixels (the rest
    // alone, one block, a block and the pixel at the block's end, two blocks), rests of 2 and
    // 31 (stepped over 1 and 30 pixels) after a block; the depth falling along the span.
    for (uint32_t state : { 0x00008008u, 0x0020800Au, 0x0000810Eu, 0x0020810Eu }) {
        m_block.Prepare(state);
        for (int32_t n : { 1, 2, 3, 31, 32, 33, 34, 63, 64, 97 }) {
            FillPixels(*m_target, kBackground);
            ClearZ();
            Span(state, 7, n, { .u = 3.3f, .v = 5.6f, .gu = 0.93f, .gv = 0.31f, .q = 1.0f, .gq = -0.0043f });
            const auto words = K63DCoordinateWords(state);
            ASSERT_EQ(words.size(), size_t(n));
            for (int32_t k = 0; k < n; ++k)
                EXPECT_EQ(Pixel(7 + k),
                    RasterTexelIndex(words[size_t(k)].first, words[size_t(k)].second, uint32_t(g_nRasterUMask),
                        uint32_t(g_nRasterVMask), uint32_t(g_nRasterTexelShift)))
                    << std::hex << state << std::dec << " count " << n << " pixel " << k;
            EXPECT_EQ(Pixel(6), kBackground);
            EXPECT_EQ(Pixel(7 + n), kBackground);
        }
        // A block of 32 and one more: the pixel after the block at the block end's own texel.
        ClearZ();
        Span(state, 0, 33, { .u = 2.5f, .v = 3.5f, .gq = 0 });
        EXPECT_EQ(Pixel(0), 3u * 16 + 2);
        EXPECT_EQ(Pixel(31), 3u * 16 + 1);
        EXPECT_EQ(Pixel(32), 3u * 16 + 2);
    }
}

TEST_F(RasterK63DTexture8, CoordinatesWrapAroundTheTexture)
{
    for (uint32_t state : Walks(0x8008)) {
        m_block.Prepare(state);
        // One texel left of column 0 is column 15; one past the last row is row 0.
        Span(state, 10, 3, { .u = -0.5f, .v = 3.5f });
        EXPECT_EQ(Pixel(10), 3u * 16 + 15) << std::hex << state;
        EXPECT_EQ(Pixel(11), 3u * 16 + 0) << std::hex << state;
        EXPECT_EQ(Pixel(12), 3u * 16 + 1) << std::hex << state;
        Span(state, 10, 1, { .u = 4.5f, .v = 16.5f });
        EXPECT_EQ(Pixel(10), 4u) << std::hex << state;
    }
}

namespace {

// One colour of index 7 over one destination through a state's spans, light (r, g, b) and
// the brightest row: every pixel of spans of 1 to 3 pixels becomes `result`.
struct SBlendCase {
    const char* what;
    std::vector<uint32_t> states;
    uint32_t format, colour, d, result;
    float r = 0.5f, g = 0.5f, b = 0.5f;
};

} // namespace

class RasterK63DTexture8Blends : public RasterK63DTexture8 {
protected:
    void Check(const SBlendCase& c)
    {
        Bind(c.format);
        FillTexels(7);
        m_raster.SetLight(c.r, c.g, c.b, 0);
        for (uint32_t state : c.states) {
            // The index is the key of the members without one: it blends as any other.
            g_nRasterColorKey = (state & RASTER_OPACITY) ? 0x100 : 7;
            m_block.Prepare(state);
            m_block.SetColour(state, 7, c.colour);
            for (int32_t n : { 1, 2, 3 }) {
                FillPixels(*m_target, c.d);
                SetPixel(*m_target, 9, 1, 0x0F0F);
                SetPixel(*m_target, uint32_t(10 + n), 1, 0x0F0F);
                Span(state, 10, n, { .i = 32767 });
                for (int32_t k = 0; k < n; ++k)
                    EXPECT_EQ(Pixel(10 + k), c.result)
                        << c.what << std::hex << " state " << state << std::dec << " count " << n << " pixel " << k;
                EXPECT_EQ(Pixel(9), 0x0F0Fu) << c.what;
                EXPECT_EQ(Pixel(10 + n), 0x0F0Fu) << c.what;
            }
        }
    }
};

TEST_F(RasterK63DTexture8Blends, SaturatingAddAndSubtractions)
{
    const auto adds = StatesWhere([](uint32_t s) { return (s & kBlendBits) == RASTER_ADD; });
    const auto srcSubDest = StatesWhere([](uint32_t s) { return (s & kBlendBits) == RASTER_SRCSUBDEST; });
    const auto destSubSrc = StatesWhere([](uint32_t s) { return (s & kBlendBits) == RASTER_DESTSUBSRC; });
    const SBlendCase cases[] = {
        { "565 green 40 + 40", adds, PFID_R5G6B5, 40u << 5, 40u << 5, 63u << 5 },
        { "565 red 20 + 20", adds, PFID_R5G6B5, 20u << 11, 20u << 11, 31u << 11 },
        { "565 blue 31 + 1, the others their sums", adds, PFID_R5G6B5, 31 | (3u << 5) | (4u << 11),
            1 | (5u << 5) | (6u << 11), 31 | (8u << 5) | (10u << 11) },
        { "565 white", adds, PFID_R5G6B5, 0xFFFF, 0x1234, 0xFFFF },
        { "555 plus nothing clears bit 15", adds, PFID_R5G5B5, 0, 0xABCD, 0x2BCD },
        { "555 red 20 + 20", adds, PFID_R5G5B5, 0x8000 | (20u << 10), 20u << 10, 31u << 10 },
        { "565 source minus destination", srcSubDest, PFID_R5G6B5, (10u << 11) | (30u << 5) | 5,
            (12u << 11) | (20u << 5) | 2, (10u << 5) | 3 },
        { "565 black minus the destination", srcSubDest, PFID_R5G6B5, 0, 0x1234, 0 },
        { "555 source minus destination, bit 15 cleared", srcSubDest, PFID_R5G5B5, 0xFFFF, 0x8000 | (3u << 10),
            (28u << 10) | (31u << 5) | 31 },
        { "565 destination minus source", destSubSrc, PFID_R5G6B5, (10u << 11) | (30u << 5) | 5,
            (12u << 11) | (20u << 5) | 2, 2u << 11 },
        { "555 destination minus source, bit 15 cleared", destSubSrc, PFID_R5G5B5, 0x8000, 0xFFFF, 0x7FFF },
    };
    for (const SBlendCase& c : cases)
        Check(c);
}

TEST_F(RasterK63DTexture8Blends, ScaledColourAddedAndSubtracted)
{
    const auto addVar = StatesWhere([](uint32_t s) { return (s & kBlendBits) == (RASTER_ADD | RASTER_VAR); });
    const auto srcSubDestVar
        = StatesWhere([](uint32_t s) { return (s & kBlendBits) == (RASTER_SRCSUBDEST | RASTER_VAR); });
    const auto destSubSrcVar
        = StatesWhere([](uint32_t s) { return (s & kBlendBits) == (RASTER_DESTSUBSRC | RASTER_VAR); });
    // The add onto the whole pixel: every AddVar member but the FastPerspective one without Z.
    const std::vector<uint32_t> overPixel { 0x12008008, 0x1200810E, 0x1220810E }, masked { 0x1220800A };
    const uint32_t colour = (5u << 11) | (7u << 5) | 9;
    const SBlendCase cases[] = {
        { "light 0.5: red and blue even, green exact", addVar, PFID_R5G6B5, colour, 0, (4u << 11) | (7u << 5) | 8 },
        { "555 light 0.5: red from its upper bits", addVar, PFID_R5G5B5, (5u << 10) | (7u << 5) | 9, 0,
            (4u << 10) | (7u << 5) | 8 },
        { "light 0 added: kept", addVar, PFID_R5G6B5, 0xFFFF, 0x1234, 0x1234, 0, 0, 0 },
        { "light 0, source minus destination: black", srcSubDestVar, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0, 0, 0 },
        { "light 0, destination minus source: kept", destSubSrcVar, PFID_R5G6B5, 0xFFFF, 0x1234, 0x1234, 0, 0, 0 },
        { "light 1: blue 10 on 5 is 25", addVar, PFID_R5G6B5, 10, 5, 25, 1, 1, 1 },
        { "light 1: saturates", addVar, PFID_R5G6B5, 0xFFFF, 31u << 11, 0xFFFF, 1, 1, 1 },
        { "light 0.5: destination minus the scaled source", destSubSrcVar, PFID_R5G6B5, colour, 0xFFFF,
            (27u << 11) | (56u << 5) | 23 },
        { "light 0.5: the scaled source minus the destination", srcSubDestVar, PFID_R5G6B5, colour,
            (1u << 11) | (2u << 5) | 3, (3u << 11) | (5u << 5) | 5 },
        // Green 1 at 24: 48 thirty-seconds of a step, and the destination's blue under them.
        { "green carry, blue 15", overPixel, PFID_R5G6B5, 1u << 5, 15, (1u << 5) | 15, 0, 0.75f, 0 },
        { "green carry, blue 16", overPixel, PFID_R5G6B5, 1u << 5, 16, (2u << 5) | 16, 0, 0.75f, 0 },
        { "555 green carry, blue 16", overPixel, PFID_R5G5B5, 1u << 5, 16, (2u << 5) | 16, 0, 0.75f, 0 },
        { "no carry without Z in perspective, blue 15", masked, PFID_R5G6B5, 1u << 5, 15, (1u << 5) | 15, 0, 0.75f,
            0 },
        { "no carry without Z in perspective, blue 16", masked, PFID_R5G6B5, 1u << 5, 16, (1u << 5) | 16, 0, 0.75f,
            0 },
    };
    for (const SBlendCase& c : cases)
        Check(c);
}

TEST_F(RasterK63DTexture8Blends, LitColourBlendedByTheLight)
{
    const auto var = StatesWhere([](uint32_t s) { return (s & kBlendBits) == RASTER_VAR; });
    // The Z members blend every channel exactly; those without Z take 555 red's lowest bit
    // from the blend's blue lane (here the destination's).
    const auto exact = StatesWhere([](uint32_t s) { return (s & kBlendBits) == RASTER_VAR && Depth(s); });
    const auto lanes = StatesWhere([](uint32_t s) { return (s & kBlendBits) == RASTER_VAR && !Depth(s); });
    const SBlendCase cases[] = {
        { "weights 32: the shaded colour", var, PFID_R5G6B5, 0xA5C3, 0x1234, 0xA5C3, 1, 1, 1 },
        { "weights 0: kept", var, PFID_R5G6B5, 0xA5C3, 0x1234, 0x1234, 0, 0, 0 },
        { "weights 16: 31 on 0", var, PFID_R5G6B5, 0xFFFF, 0, (15u << 11) | (31u << 5) | 15 },
        { "weights 16: 0 on 31", var, PFID_R5G6B5, 0, 0xFFFF, (15u << 11) | (31u << 5) | 15 },
        { "weights 32, 0, 16: each channel its own", var, PFID_R5G6B5, (20u << 11) | (40u << 5) | 30,
            (4u << 11) | (10u << 5) | 2, (20u << 11) | (10u << 5) | 16, 1, 0, 0.5f },
        { "light 0.99: 31 on 0 is 30", var, PFID_R5G6B5, 31, 0, 30, 0.99f, 0.99f, 0.99f },
        { "555 red 3 on 0 at 16", exact, PFID_R5G5B5, 3u << 10, 0, 1u << 10 },
        { "555 red 1 on 0 at 16", exact, PFID_R5G5B5, 1u << 10, 0, 0 },
        { "555 red 3 on 0 at 16, in the lanes", lanes, PFID_R5G5B5, 3u << 10, 0, 0 },
        { "555 bit 15 cleared", var, PFID_R5G5B5, 0x7BFF, 0x8000, 0x7BFF, 1, 1, 1 },
    };
    for (const SBlendCase& c : cases)
        Check(c);
}

TEST_F(RasterK63DTexture8, BlendingMembersLeaveTheZBuffer)
{
    // Depth entries equal to the pixel's (blended), one above (kept), 0 (blended) and the
    // largest (kept), in pairs and odd pixels; the Z buffer comes back byte for byte.
    m_raster.SetLight(0.5f, 0.5f, 0.5f, 0);
    FillTexels(7);
    for (uint32_t state : StatesWhere([](uint32_t s) { return Depth(s) && (s & kBlendBits); })) {
        m_block.Prepare(state);
        m_block.SetColour(state, 7, 0xFFFF);
        for (int32_t n : { 7, 8 }) {
            FillPixels(*m_target, 0x0841);
            for (int32_t k = 0; k < n; ++k) {
                const uint32_t entries[4] = { ZOf(state, k), ZOf(state, k) + 1, 0, 0xFFFFFFFF };
                ZAt(k) = entries[(k + n) % 4];
            }
            std::vector<uint8_t> before(m_z.m_data, m_z.m_data + 128 * 4 * 4);
            Span(state, 0, n, { .i = 32767 });
            EXPECT_EQ(memcmp(before.data(), m_z.m_data, before.size()), 0) << std::hex << state;
            for (int32_t k = 0; k < n; ++k) {
                const bool passes = (k + n) % 4 == 0 || (k + n) % 4 == 2;
                EXPECT_EQ(Pixel(k) != 0x0841, passes) << std::hex << state << std::dec << " count " << n << " pixel " << k;
            }
        }
    }
}

TEST_F(RasterK63DTexture8, TheAddVarSpanWithoutZDrawsOverAnyDepth)
{
    m_raster.SetLight(0.5f, 0.5f, 0.5f, 0);
    m_block.Prepare(0x12008008, [](uint32_t, uint32_t) { return 0xFFFFu; });
    ClearZ(0xFFFFFFFF);
    Span(0x12008008, 0, 5);
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_NE(Pixel(k), kBackground) << k;
        EXPECT_EQ(ZAt(k), 0xFFFFFFFFu) << k;
    }
    // No Z buffer bound: the record still draws the polygon.
    CSoftRasterizer r;
    WithFeatures(r, kFeatures3DNow);
    CCountingBuffer target(32, 32, PFID_R5G6B5);
    FillPixels(target, kBackground);
    r.SetViewport(CScreenRect(0, 0, 31, 31));
    r.SetRenderTarget(&target);
    r.BeginScene();
    r.SetTexture(&m_block.texels);
    r.SetPalette(&m_block.palette);
    r.SetLight(0.5f, 0.5f, 0.5f, 0);
    r.SetState(0x12008008);
    ASSERT_STREQ(r.m_pRoutine->name, "Texture8LinearAddVarTransparency1516K63D");
    RasterClearVertices();
    for (auto [x, y] : { std::pair { 2.0f, 2.0f }, std::pair { 30.0f, 3.0f }, std::pair { 16.0f, 29.0f } })
        RasterAppendVertex({ x, y, 0.5f, x / 32, y / 32, 0, 0, 0, 0 });
    g_pfnRasterTriangle();
    size_t drawn = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            drawn += GetPixel(target, x, y) != kBackground;
    EXPECT_GT(drawn, 200u);
}

TEST_F(RasterK63DTexture8, LaneFormsAgainstTheChannelTables)
{
    std::mt19937 random(107);
    for (bool is565 : { true, false }) {
        const uint32_t split = is565 ? 0x07E0F81F : 0x03E07C1F, fill = is565 ? 0xF80000E0 : 0xFC0080E0;
        const uint32_t gmax = is565 ? 63 : 31, low = is565 ? 0x07FF : 0x03FF;
        const int redShift = is565 ? 11 : 10;
        for (int n = 0; n < 200000; ++n) {
            const uint32_t s = random() & 0xFFFF, d = random() & 0xFFFF;
            const k63d::SFactors a { uint32_t(random() % 33), uint32_t(random() % 33), uint32_t(random() % 33) };
            // The weighted blend: floor((a s + (32 - a) d) / 32) in every channel.
            auto weighted = [](uint32_t x, uint32_t y, uint32_t f) { return (f * x + (32 - f) * y) / 32; };
            const uint32_t expected = weighted(s >> redShift & 31, d >> redShift & 31, a.r) << redShift
                | weighted(s >> 5 & gmax, d >> 5 & gmax, a.g) << 5 | weighted(s & 31, d & 31, a.b);
            ASSERT_EQ(k63d::WeightedBlend16(s, d, a, split), expected)
                << is565 << std::hex << " s " << s << " d " << d << std::dec << " a " << a.r << " " << a.g << " " << a.b;
            // The add onto the whole pixel: Add's red and blue; green from the pixel's low bits
            // and the scaled green's 2 x Gs x aG thirty-seconds.
            const uint32_t add = k63d::ScaledBlend16<k63d::EScaled::Add>(s, d, a, split, fill);
            const uint32_t green = std::min(gmax, ((d & low) + 2 * (s >> 5 & gmax) * a.g) >> 5);
            ASSERT_EQ(k63d::ScaledBlend16<k63d::EScaled::AddOverPixel>(s, d, a, split, fill),
                (add & ~(gmax << 5) & 0xFFFF) | green << 5)
                << is565 << std::hex << " s " << s << " d " << d << std::dec << " a " << a.r << " " << a.g << " " << a.b;
        }
    }
    // Weights above 32 wrap within the channel: blue 31 on 0 at 40 is 38, kept as 6.
    EXPECT_EQ(k63d::WeightedBlend16(31, 0, { 0, 0, 40 }, 0x07E0F81F), 6u);
}

namespace {

// How far a K6-3D pixel may lie from the portable one, channel by channel (red, green,
// blue on 565, then on 555), and whether green may only be above the portable one.
struct STolerance {
    uint32_t blend;
    bool depth;
    uint32_t r565, g565, b565, r555, g555, b555;
};

} // namespace

TEST_F(RasterK63DTexture8, PolygonsAgainstThePortableRecordsFromEitherPalette)
{
    // Bit for bit but where the lane arithmetic differs from the portable records': the
    // scaled red and blue even; the green of the add onto the whole pixel one step up where
    // the destination's blue carries; the scaled green subtracted from the destination
    // without its fraction (the portable records subtract the fraction too: one step
    // lower); 555 red of the lit colour blended without Z.
    const STolerance tolerances[] = {
        { RASTER_ADD | RASTER_VAR, false, 1, 1, 1, 2, 1, 1 },
        { RASTER_ADD | RASTER_VAR, true, 1, 1, 1, 2, 1, 1 },
        { RASTER_SRCSUBDEST | RASTER_VAR, false, 1, 0, 1, 2, 0, 1 },
        { RASTER_SRCSUBDEST | RASTER_VAR, true, 1, 0, 1, 2, 0, 1 },
        { RASTER_DESTSUBSRC | RASTER_VAR, false, 1, 1, 1, 2, 1, 1 },
        { RASTER_DESTSUBSRC | RASTER_VAR, true, 1, 1, 1, 2, 1, 1 },
        { RASTER_VAR, false, 0, 0, 0, 1, 0, 0 },
    };
    auto toleranceOf = [&](uint32_t state) -> STolerance {
        for (const STolerance& t : tolerances)
            if (t.blend == (state & kBlendBits) && t.depth == Depth(state))
                return t;
        return { 0, false, 0, 0, 0, 0, 0, 0 };
    };
    // The palette apart from the texels: row 0 alone where the record is not lit.
    CCountingBuffer texels(16, 16, PFID_PALETTE8), row0(256, 1, PFID_R5G6B5), rows(256, 35, PFID_R5G6B5);
    for (uint32_t i = 0; i < 256; ++i)
        SetPixel(texels, i % 16, i / 16, i);
    std::mt19937 random(7);
    std::vector<uint32_t> colours(35 * 256);
    for (uint32_t& c : colours)
        c = random() & 0xFFFF;
    size_t drawn = 0, compared = 0;
    // Perspective polygons a quarter repeat across at most: neighbouring pixels a texel apart
    // or less, where both perspective steppings stay within a texel of the exact curve.
    const auto polygons = RasterTestPolygons(12);
    auto narrow = polygons;
    for (auto& corners : narrow)
        for (CRasterVertex& v : corners) {
            v.u *= 0.125f;
            v.v *= 0.125f;
        }
    for (uint32_t state : K63DTexture8States()) {
        const bool perspective = Perspective(state);
        const bool blend = (state & kBlendBits) != 0;
        // Random colours; perspective copies the fixture's entries, which tell the index.
        auto colour = [&](uint32_t row, uint32_t index) {
            return perspective && !blend ? Entry(row, index) : colours[row * 256 + index];
        };
        m_block.Prepare(state, colour);
        for (uint32_t row = 0; row < 35; ++row)
            for (uint32_t i = 0; i < 256; ++i) {
                SetPixel(rows, i, row, GetPixel(m_block.palette, i, row));
                if (row == 0)
                    SetPixel(row0, i, 0, colour(0, i));
            }
        CPixelBuffer& apart = Lit(state) ? static_cast<CPixelBuffer&>(rows) : row0;
        const STolerance t = toleranceOf(state);
        for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
            const bool is565 = format == PFID_R5G6B5;
            for (const auto& corners : perspective ? narrow : polygons) {
                for (uint32_t background : { kBackground, 0xC7E3u }) {
                    SDrawInto into;
                    into.background = background;
                    const SDrawn own = DrawWithClass(kFeatures3DNow, state, m_block.texels, format, corners,
                        &m_block.palette, into);
                    const SDrawn other = DrawWithClass(kFeatures3DNow, state, texels, format, corners, &apart, into);
                    const SDrawn portable = DrawWithClass(0, state, m_block.texels, format, corners, &m_block.palette, into);
                    ASSERT_EQ(own.record->kind & 0xFF, 0x10u) << std::hex << state;
                    ASSERT_EQ(other.record, own.record) << std::hex << state;
                    ASSERT_EQ(portable.record->kind & 0xFF, 0x01u) << std::hex << state;
                    ASSERT_EQ(own.pixels, other.pixels) << own.record->name;
                    ASSERT_EQ(own.depths, other.depths) << own.record->name;
                    // The lit add has no portable record (the wireframe stands in).
                    if (portable.record == g_RasterRoutines.data())
                        continue;
                    // (Keyed perspective records may sample the key a texel apart.)
                    const bool keyedSamples = perspective && (state & RASTER_OPACITY);
                    if (!keyedSamples) {
                        ASSERT_EQ(own.depths, portable.depths) << own.record->name;
                    }
                    for (size_t i = 0; i < own.pixels.size(); ++i) {
                        const uint32_t a = own.pixels[i], b = portable.pixels[i];
                        drawn += a != background;
                        if (perspective) {
                            if (blend)
                                continue;
                            // The index within a texel of the portable one, each way, wrapping
                            // (keyed where either samples the key).
                            if (!(state & RASTER_OPACITY)) {
                                ASSERT_EQ(a == background, b == background) << own.record->name;
                            }
                            if (a == background || b == background)
                                continue;
                            ASSERT_EQ(own.depths[i], portable.depths[i]) << own.record->name;
                            auto near = [](uint32_t p, uint32_t q) { return ((p - q + 1) & 15) <= 2; };
                            EXPECT_TRUE(near(a, b) && near(a >> 4, b >> 4))
                                << own.record->name << " pixel " << i % 64 << "," << i / 64 << std::hex << " " << a
                                << " " << b;
                            EXPECT_EQ(a >> 8, b >> 8) << own.record->name << " row";
                            continue;
                        }
                        ++compared;
                        if (!is565) {
                            ASSERT_EQ(a & 0x8000, b & 0x8000) << own.record->name;
                        }
                        const int redShift = is565 ? 11 : 10;
                        const uint32_t gmax = is565 ? 63 : 31;
                        const uint32_t ca[3] = { a >> redShift & 31, a >> 5 & gmax, a & 31 };
                        const uint32_t cb[3] = { b >> redShift & 31, b >> 5 & gmax, b & 31 };
                        const uint32_t allowed[3] = { is565 ? t.r565 : t.r555, is565 ? t.g565 : t.g555,
                            is565 ? t.b565 : t.b555 };
                        for (int c = 0; c < 3; ++c) {
                            const uint32_t d = ca[c] > cb[c] ? ca[c] - cb[c] : cb[c] - ca[c];
                            ASSERT_LE(d, allowed[c]) << own.record->name << " channel " << c << " pixel " << i % 64
                                                     << "," << i / 64 << std::hex << " " << a << " " << b;
                        }
                        if (allowed[0] == 0 && allowed[1] == 0 && allowed[2] == 0) {
                            ASSERT_EQ(a, b) << own.record->name;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(drawn, 100000u);
    EXPECT_GT(compared, 100000u);
}
