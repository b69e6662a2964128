// The Texture16 spans of the MMX and Pentium II/III records: the channel arithmetic of
// each combination, the intensity lanes, the depth and key rules, the sub-span walk, the
// SSE2 lanes against their scalar form, and whole polygons against the portable records.
#include "kit/pixel_buffers.h"
#include "raster/RasterNames.h"
#include "raster/RasterScratch.h"
#include "raster/p2p3/RasterMX.h"
#include "raster/p2p3/RasterPII.h"
#include "raster/p2p3/RasterSpanMMX.h"
#include "raster/p2p3/Texture16Spans.h"
#include "raster_span1516.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {


// The per-channel closed forms: each channel times f over 32; on 5-5-5 red first loses
// its lowest bit.
uint32_t Shade565(uint32_t t, uint32_t f)
{
    // The factor f is an intensity shifted right by 10, so 0 to 31 in these tests, and the
    // products are cut, not rounded. White at f 30: red and blue are 31 * 30 >> 5 = 29, green is
    // 63 * 30 >> 5 = 59, packed as 0xEF7D.
    return ((((t >> 11) & 31) * f) >> 5) << 11 | ((((t >> 5) & 63) * f) >> 5) << 5 | ((t & 31) * f) >> 5;
}
uint32_t Shade555(uint32_t t, uint32_t f)
{
    // The mask 30 clears red's lowest bit before the product, so red 1 gives the same black as red
    // 0. White at f 31: red is 30 * 31 >> 5 = 29, green and blue are 31 * 31 >> 5 = 30, packed as
    // 0x77DE.
    return ((((t >> 10) & 30) * f) >> 5) << 10 | ((((t >> 5) & 31) * f) >> 5) << 5 | ((t & 31) * f) >> 5;
}

// Fixture around one small texture. A test that drives a span directly writes the texels, selects
// the record, chooses scalar or SIMD, primes the edge values and then calls g_pfnRasterSpan; the
// pixels, depths and scratch globals are read back after that.
class RasterTexture16 : public RasterSpan1516Test {
protected:
    // The 16 x 16 texture bound.
    const CRasterRoutine* Select(uint32_t features, uint32_t state, uint32_t format)
    {
        return SelectWith(features, state, format, &m_texture);
    }
    // Hides the base check of the same name, to hand it the Texture16 span lookup and a callback
    // that fills the texture.
    void CheckChannels(const SChannelCase& c);

    // The buffer stays 5-6-5 for 5-5-5 targets too: tests put raw 16-bit words in it, and the
    // target format passed to Select decides how a word splits into channels.
    CCountingBuffer m_texture { 16, 16, PFID_R5G6B5 };
};

// The state words of the Texture16 spans, once each.
std::set<uint32_t> Texture16States() { return SpanStates(RasterTexture16Span); }

} // namespace

TEST_F(RasterTexture16, EveryRecordOfBothClassesHasItsSpan)
{
    // The name filter states which records ought to have a span. The two counts below tie
    // together: 104 records over 52 distinct state words make two records a state.
    const size_t records = CheckTwinRecords(
        RasterTexture16Span, [](const std::string& name) { return name.find("Texture16") != std::string::npos; });
    EXPECT_EQ(records, 104u);
    EXPECT_EQ(Texture16States().size(), 52u);
}

void RasterTexture16::CheckChannels(const SChannelCase& c)
{
    RasterSpan1516Test::CheckChannels(c, RasterTexture16Span, [&](uint32_t features, uint32_t state, uint32_t format) {
        // The texture holds one colour throughout, so the result doesn't depend on which texel a
        // walk addresses, and a single expected value serves for any state the base check asks
        // for.
        FillPixels(m_texture, c.texel);
        return Select(features, state, format);
    });
}

TEST_F(RasterTexture16, ChannelArithmetic)
{
    // The numbers after the format are texel, pixel before, intensity and pixel after. For 5-6-5
    // Add, 0x8410 is (16, 32, 16) and 0xC618 is (24, 48, 24); the sums (40, 80, 40) stop at (31,
    // 63, 31), 0xFFFF. DestSubSrc takes the texel from the pixel and leaves (8, 16, 8), 0x4208,
    // while SrcSubDest goes below zero in each channel and stops at 0.
    const SChannelCase cases[] = {
        { "copy", 0x8, PFID_R5G6B5, 0x1234, 0xFFFF, 0, 0x1234 },
        { "5-5-5 white at full intensity", 0x100008, PFID_R5G5B5, 0x7FFF, 0x1111, 32767, 0x77DE },
        { "5-6-5 white at full intensity", 0x100008, PFID_R5G6B5, 0xFFFF, 0x1111, 32767, 0xF7BE },
        { "intensity above full is full", 0x100008, PFID_R5G6B5, 0xFFFF, 0x1111, 40000, 0xF7BE },
        { "intensity below zero is black", 0x100008, PFID_R5G6B5, 0xFFFF, 0x1111, -5000, 0x0000 },
        { "565 Add", 0x2000008, PFID_R5G6B5, 0x8410, 0xC618, 0, 0xFFFF },
        { "565 SrcSubDest", 0x4000008, PFID_R5G6B5, 0x8410, 0xC618, 0, 0x0000 },
        { "565 DestSubSrc", 0x8000008, PFID_R5G6B5, 0x8410, 0xC618, 0, 0x4208 },
        { "555 Add", 0x2000008, PFID_R5G5B5, 0x4210, 0xE318, 0, 0x7FFF },
        { "555 SrcSubDest", 0x4000008, PFID_R5G5B5, 0x4210, 0xE318, 0, 0x0000 },
        { "555 DestSubSrc", 0x8000008, PFID_R5G5B5, 0x4210, 0xE318, 0, 0x2108 },
        { "565 green 63 + 1 stays 63", 0x2000008, PFID_R5G6B5, 0x0020, 0x07E0, 0, 0x07E0 },
        { "565 blue 31 + 1 stays 31", 0x2000008, PFID_R5G6B5, 0x0001, 0x001F, 0, 0x001F },
        { "555 black texel clears bit 15", 0x2000008, PFID_R5G5B5, 0x0000, 0xD555, 0, 0x5555 },
        { "a key texel is added like any other", 0x2000008, PFID_R5G6B5, 0x0000, 0x1234, 0, 0x1234 },
        { "565 Add+Gouraud over black", 0x2100008, PFID_R5G6B5, 0xFFFF, 0x0000, 32767, 0xF7BE },
        { "555 Add+Gouraud over black", 0x2100008, PFID_R5G5B5, 0x7FFF, 0x0000, 32767, 0x77DE },
        { "555 red 1 adds no red", 0x2100008, PFID_R5G5B5, 0x0400, 0x0000, 32767, 0x0000 },
        { "Add+Gouraud at intensity 0", 0x2100008, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0x1234 },
    };
    for (const SChannelCase& c : cases)
        CheckChannels(c);
}

TEST_F(RasterTexture16, VariableTransparencyArithmetic)
{
    // The last three numbers are the red, green and blue factors; a row without them runs at 32.
    // In the weighted modes 16 is weight one and 32 doubles: 0x8410 at 32 becomes white. White at
    // 16 gives red and blue (31 * 16 >> 5) * 2 = 30 but green 63, hence 0xF7FE. As opacities 32 is
    // the whole: the lit texel (30, 61, 30) at 16 over black gives (15, 30, 15), 0x7BCF.
    const SChannelCase cases[] = {
        // Weighted, then added or subtracted.
        { "factors 16: AddVar white to black", 0x12000008, PFID_R5G6B5, 0xFFFF, 0, 0, 0xF7FE, 16, 16, 16 },
        { "factors 16: 555 AddVar white to black", 0x12000008, PFID_R5G5B5, 0x7FFF, 0, 0, 0x7BFE, 16, 16, 16 },
        { "factors 32: AddVar 0x8410 to black", 0x12000008, PFID_R5G6B5, 0x8410, 0, 0, 0xFFFF },
        { "factors 32: SrcSubDestVar 0x8410 with black", 0x14000008, PFID_R5G6B5, 0x8410, 0, 0, 0xFFFF },
        { "factors 16: DestSubSrcVar white from white", 0x18000008, PFID_R5G6B5, 0xFFFF, 0xFFFF, 0, 0x0801, 16, 16, 16 },
        { "green fraction and the pixel's blue carry", 0x12000008, PFID_R5G6B5, 0x0020, 0x0010, 0, 0x0030, 0, 8, 0 },
        { "green fraction without carry", 0x12000008, PFID_R5G6B5, 0x0020, 0x000F, 0, 0x000F, 0, 8, 0 },
        { "factors 0: Add leaves the pixel", 0x12000008, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0x1234, 0, 0, 0 },
        { "factors 0: DestSubSrc leaves the pixel", 0x18000008, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0x1234, 0, 0, 0 },
        { "factors 0: SrcSubDest writes black", 0x14000008, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0x0000, 0, 0, 0 },
        { "DestSubSrcVar, lg 0: green never changes", 0x18000008, PFID_R5G6B5, 0x0020, 0xFFFF, 0, 0xFFFF, 32, 0, 0 },
        { "555 red 1 scales to 0", 0x12000008, PFID_R5G5B5, 0x0400, 0x0000, 0, 0x0000, 32, 32, 32 },
        { "factors above 32 read as 32", 0x12000008, PFID_R5G6B5, 0x8410, 0, 0, 0xFFFF, 40, 40, 40 },
        { "factors below 0 read as 0", 0x12000008, PFID_R5G6B5, 0xFFFF, 0x1234, 0, 0x1234, -5, -1, -32 },
        // Lit, then blended with the factors as opacities.
        { "factors 32: the lit texel over any pixel", 0x10100008, PFID_R5G6B5, 0xFFFF, 0x1234, 32767, 0xF7BE },
        { "factors 16 over black", 0x10100008, PFID_R5G6B5, 0xFFFF, 0, 32767, 0x7BCF, 16, 16, 16 },
        { "555 factors 32 over black", 0x10100008, PFID_R5G5B5, 0x7FFF, 0, 32767, 0x73DE },
        { "555 factors 32 over 0x0400", 0x10100008, PFID_R5G5B5, 0x7FFF, 0x0400, 32767, 0x77DE },
        { "555 lb 1", 0x10100008, PFID_R5G5B5, 0x7C1F, 0, 32767, 0x0400, 0, 0, 1 },
        { "555 lb 2", 0x10100008, PFID_R5G5B5, 0x7C1F, 0, 32767, 0x0001, 0, 0, 2 },
        { "555 lb 1 over 0x001F", 0x10100008, PFID_R5G5B5, 0x7C1F, 0x001F, 32767, 0x001E, 0, 0, 1 },
        { "factors 0 leave the pixel", 0x10100008, PFID_R5G6B5, 0xFFFF, 0x1234, 32767, 0x1234, 0, 0, 0 },
        { "intensity 0 moves toward black", 0x10100008, PFID_R5G6B5, 0xFFFF, 0xFFFF, 0, 0x7BEF, 16, 16, 16 },
    };
    for (const SChannelCase& c : cases)
        CheckChannels(c);
}

TEST_F(RasterTexture16, ThirtyThreePixelsEndWithTheirOwnSubSpanAndIntensity)
{
    // Texel (x, y) holds 0x0800 y + 2x + 1: the pixel tells the texel.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            SetPixel(m_texture, x, y, 0x0800 * y + 2 * x + 1);
    // The column number sits in bits 18 to 25 of u and the row number in bits 22 to 25 of v, so
    // one column is 2^18 = 262144 and one row 2^22 = 4194304. The six bits above fall away.
    const float column = std::ldexp(1.0f, 26 - 8), line = std::ldexp(1.0f, 26 - 4);
    // u and v are stored multiplied by q, here 0.8, and q drops 0.004 a pixel. At pixel 32, 32.5
    // steps on, q is 0.67, u is 7.715 / 0.67 = 11.5 columns and v is 3.705 / 0.67 = 5.5 rows:
    // texel (11, 5), which holds 0x2817.
    const SEdgeValues e { .u = 0.3f * column * 0.8f, .v = 2.6f * line * 0.8f, .z = 0.8f, .dudx = 0.23f * column,
        .dvdx = 0.05f * line, .dzdx = -0.004f };
    for (uint32_t features : kSpanClasses) {
        for (bool simd : { false, true }) {
            const CRasterRoutine* r = Select(features, 0x0020000A, PFID_R5G6B5);
            RasterSpanSetSimd(simd);
            // The third argument is where the edge values hold. At 0.5 the span carries them half
            // a pixel on to reach its first pixel; at 1.0 the first pixel takes them unchanged.
            Prime(0, 33, 0.5f, e, true);
            g_pfnRasterSpan();
            // Entry 1 of the sub-span ends: q, u.q and v.q carried 32 pixels on, divided.
            const double d = 0.5, q = double(e.z) + double(e.dzdx) * d + double(g_fRasterDzDx32);
            const double uq = double(e.u) + double(e.dudx) * d + double(g_fRasterDuDx32);
            const double vq = double(e.v) + double(e.dvdx) * d + double(g_fRasterDvDx32);
            // Multiplied by the reciprocal instead of divided by q: the two can round differently
            // in the last bit, and the truncated results are compared exactly below.
            const int32_t u1 = RasterTrunc(uq * (1.0 / q)), v1 = RasterTrunc(vq * (1.0 / q));
            EXPECT_EQ(g_RasterBlockEnds[0], u1) << r->name;
            EXPECT_EQ(g_RasterBlockEnds[1], v1) << r->name;
            // The unsigned cast makes the shifts plain bit extraction, with no sign carried down.
            // The column field is eight bits wide, so & 15 folds it onto the 16 columns; the row
            // field has just four bits.
            const uint32_t column32 = ((uint32_t(u1) << 6) >> 24) & 15, row32 = (uint32_t(v1) << 6) >> 28;
            EXPECT_EQ(Pixel(32), 0x0800 * row32 + 2 * column32 + 1) << r->name;
            EXPECT_EQ(g_nRasterSpanStart, 1) << "the span steps its first column";
        }
    }
    // The intensity of pixel j is startI + j stepI: 33 pixels 500 + 1000 j, 65 pixels 250 + 500 j;
    // the factor its value >> 10, the last pixel's too. Added to black, or blended with factors 32.
    for (auto [n, di] : { std::pair { 33, 1000 }, std::pair { 65, 500 } }) {
        for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
            const uint32_t white = format == PFID_R5G6B5 ? 0xFFFF : 0x7FFF;
            FillPixels(m_texture, white);
            for (uint32_t state : { 0x0030000Au, 0x0230000Au, 0x1030000Au }) {
                for (uint32_t features : kSpanClasses) {
                    for (bool simd : { false, true }) {
                        const CRasterRoutine* r = Select(features, state, format);
                        RasterSpanSetSimd(simd);
                        // The target must be black again for each run, because the adding and
                        // blending states read it: leftovers from the run before would enter the
                        // sums.
                        FillPixels(*m_target, 0);
                        Prime(0, n, 0.5f, { .z = 0.8f, .i = 0, .didx = float(di) }, true);
                        g_pfnRasterSpan();
                        for (uint32_t j = 0; j < uint32_t(n); ++j) {
                            // Half a step covers the way from the edge at 0.5 to the first pixel.
                            // With step 1000, pixel 0 has 500 and factor 0, pixel 1 has 1500 and
                            // factor 1.
                            const uint32_t f = (uint32_t(di) / 2 + uint32_t(di) * j) >> 10;
                            uint32_t lit = format == PFID_R5G6B5 ? Shade565(white, f) : Shade555(white, f);
                            // Blended over black at factor 32, 5-5-5 red keeps the pixel's lowest bit, 0.
                            if ((state & RASTER_VAR) && format == PFID_R5G5B5)
                                lit &= ~0x0400u;
                            ASSERT_EQ(Pixel(j), lit) << r->name << " n " << n << " " << j;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture16, PairsWhoseFirstPixelFailsTheDepthTest)
{
    // Pixel 0 fails (its depth is one below the stored), pixel 1 passes on an equal depth and
    // takes its own intensity: lane A 30720 (factor 30), lane B 31744 (factor 31).
    FillPixels(m_texture, 0xFFFF);
    // Over a black target the six states agree: the lit texel written, added to 0, or blended at
    // full opacity gives the same 5-6-5 value, so one expected colour does for all of them.
    for (uint32_t state : { 0x0210010Eu, 0x0230010Eu, 0x0010010Eu, 0x0030010Eu, 0x1010010Eu, 0x1030010Eu }) {
        for (uint32_t features : kSpanClasses) {
            for (bool simd : { false, true }) {
                const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                RasterSpanSetSimd(simd);
                const uint32_t z0 = FirstDepth(state);
                // The intensity rises 1024, exactly one factor, per pixel. Were pixel 1 to take
                // its rejected neighbour's lane it would show factor 30, 0xEF7D, instead of
                // 0xF7BE.
                DrawOverRejectingDepths(state, 0, 30720, 1024);
                // Lane B of the first pair has factor 31 (lane A 30); pixel 7's lane has saturated.
                for (uint32_t j = 0; j < 9; ++j) {
                    // Columns 1 and 7 pass the depth test. The others must keep both their black
                    // pixel and their stored depth, though they share a group with a column that
                    // writes.
                    const bool drawn = j == 1 || j == 7;
                    EXPECT_EQ(Pixel(j), drawn ? Shade565(0xFFFF, 31) : 0) << r->name << " " << j;
                    EXPECT_EQ(Depth(j), drawn ? z0 + 10 * j : RejectingDepth(z0, j)) << r->name << " " << j;
                }
            }
        }
    }
}

TEST_F(RasterTexture16, KeyTexelsAndEqualDepths)
{
    // Texel j of row 0 at pixel j; every fourth texel from the second is the key 0x1111.
    for (uint32_t x = 0; x < 16; ++x)
        SetPixel(m_texture, x, 0, x % 4 == 1 ? 0x1111 : 0x2000 + x * 3);
    const float column = std::ldexp(1.0f, 26 - 8);
    for (uint32_t linear : { 0x400008u, 0x500008u, 0x10500008u }) {
        for (uint32_t state : Walks(linear)) {
            // The second key has the same low 16 bits plus bit 16. No 16-bit texel can equal it,
            // so every pixel must be drawn: the comparison uses the full key, not its low half.
            for (uint32_t key : { 0x1111u, 0x11111u }) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(kFeaturesCmov, state, PFID_R5G6B5);
                    RasterSpanSetSimd(simd);
                    g_nRasterColorKey = key;
                    const uint32_t z0 = FirstDepth(state);
                    FillPixels(*m_target, 0x5A5A);
                    DrawOverPassingDepths(state, 20, 20, column);
                    for (uint32_t j = 0; j < 20; ++j) {
                        // One column a pixel over 20 pixels runs past the 16 columns, so pixels 16
                        // to 19 read texels 0 to 3 again.
                        const uint32_t t = GetPixel(m_texture, j % 16, 0);
                        const bool keyed = t == key;
                        const uint32_t s = (state & RASTER_GOURAUDMONO) ? Shade565(t, 31) : t;
                        EXPECT_EQ(Pixel(j), keyed ? 0x5A5A : s) << r->name << " key " << key << " " << j;
                        const uint32_t stored = PassingDepth(z0, j);
                        // A new depth, 7 more per pixel, is stored where the state has the depth
                        // buffer, counts as opaque and the texel isn't the key. Otherwise the old
                        // depth must survive, even where a colour was written.
                        EXPECT_EQ(Depth(j), (state & RASTER_ZBUFFER) && Opaque(state) && !keyed ? z0 + 7 * j : stored)
                            << r->name << " " << j;
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture16, ScalarAndSimdGiveTheSameBits)
{
    // The fixed seed makes a failing comparison repeat with the same texels and spans.
    std::mt19937 random(99);
    // The lengths lie on and around 8, 32 and 64 pixels, where groups and sub-spans end and the
    // leftover pixels are handled; the two long ones cross many sub-spans.
    CompareScalarAndSimd(Texture16States(), { 1, 7, 8, 9, 32, 33, 64, 65, 333, 4100 }, random,
        [&](uint32_t state, uint32_t format) { return Select(kFeaturesCmov, state, format); },
        [&] {
            for (uint32_t i = 0; i < 256; ++i)
                SetPixel(m_texture, i % 16, i / 16, random() & 0xFFFF);
            // The texel returned serves as colour key. Taking it from the freshly filled texture
            // ensures that at least one texel matches.
            return GetPixel(m_texture, 3, 3);
        });
}

TEST_F(RasterTexture16, PolygonsAgainstThePortableRecords)
{
    CCountingBuffer texture(16, 16, PFID_R5G6B5);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            SetPixel(texture, x, y, TexelColour(x, y));
    constexpr uint32_t kSize = 160;
    const auto polygons = ExactRectangles(4, kSize, 98);
    size_t compared = 0, redBits = 0, runStarts = 0, neighbours = 0, weighted = 0;
    uint32_t worstDepth = 0;
    for (uint32_t state : Texture16States()) {
        // Compared with the whole mask, so a state holding just some of its bits isn't treated as
        // perspective.
        const bool perspective = (state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
        const bool shade = state & RASTER_GOURAUDMONO;
        const bool var = state & RASTER_VAR;
        // Weighted by the light (on 5-6-5): the portable records at factors 0 and 32,
        // within one elsewhere.
        const bool weightedMix = var && (state & (RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC));
        if (shade && (state & RASTER_ADD))
            continue; // no portable record draws it: below
        for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
            if (format == PFID_R5G5B5 && !shade)
                continue; // the same bits as on 5-6-5
            // Texels decoded from the pixel: added to or taken from black, or subtracted from white;
            // the blends over a grey.
            const uint32_t background = var ? 0x8410 : (state & RASTER_DESTSUBSRC) ? 0xFFFF : 0;
            // White minus a texel inverts its bits, with no borrow between channels: 0xFFFF -
            // 0x1234 = 0xEDCB, and 0xEDCB ^ 0xFFFF gives 0x1234 back. On black, adding the texel
            // or subtracting the pixel from it leaves the texel as it is, so the decode is 0.
            const uint32_t decode = (state & RASTER_DESTSUBSRC) ? 0xFFFF : 0;
            std::vector<SDrawInto> lights { { kSize, background, PassOrFail } };
            if (weightedMix) {
                lights.push_back({ kSize, background, PassOrFail, { 0, 0, 0 } });
                lights.push_back({ kSize, background, PassOrFail, { 1, 1, 1 } });
            }
            for (const SDrawInto& into : lights) {
                // Lights 0 and 1 become factors 0 and 32, where equality is demanded. The entry
                // without a light runs at 0.5, the one case that gets the tolerance of one.
                const bool exact = !weightedMix || into.light[0] != 0.5f;
                compared += ComparePolygonsWithPortable(state, texture, format, polygons, into, { kFeaturesMmx, kFeaturesCmov },
                    RasterTexture16Span, worstDepth, [&](const SPixelPair& p) {
                        const uint32_t a = p.own, b = p.portable;
                        if (!perspective) {
                            if (shade && format == PFID_R5G5B5) {
                                // 5-5-5 intensity: red's lowest bit dropped before the scaling, so
                                // red is at most one below (blended: its lowest bit from the pixel or
                                // the texel, one apart either way); green and blue the same.
                                ASSERT_EQ(a & 0x83FFu, b & 0x83FFu) << p.name << " " << p.x << "," << p.y;
                                // Red 31 at factor 31 shows the gap: 30 * 31 >> 5 = 29 with the
                                // lowest bit dropped, 31 * 31 >> 5 = 30 with it kept. The mask
                                // 0x83FF above leaves red out so that it can be judged here.
                                const int32_t ra = int32_t(a >> 10) & 31, rb = int32_t(b >> 10) & 31;
                                ASSERT_TRUE(ra == rb || ra + 1 == rb || (var && ra == rb + 1))
                                    << p.name << " " << p.x << "," << p.y << " " << ra << " " << rb;
                                redBits += a != b;
                            } else if (!exact) {
                                // Red and blue rounded to even values, green with the pixel's blue
                                // under its fraction: each channel within one.
                                weighted += a != b;
                                for (auto [shift, bits] : { std::pair { 11, 31u }, std::pair { 5, 63u }, std::pair { 0, 31u } }) {
                                    const int32_t ca = int32_t((a >> shift) & bits), cb = int32_t((b >> shift) & bits);
                                    ASSERT_LE(std::abs(ca - cb), 1) << p.name << " " << p.x << "," << p.y;
                                }
                            } else {
                                ASSERT_EQ(a, b) << p.name << " " << p.x << "," << p.y;
                            }
                        } else if (!shade && !var) {
                            // In perspective, texels are compared where no shading or blending has
                            // changed them, since the XOR recovers a texel just there. The flag
                            // marks columns a multiple of 32 from the span's first, on even rows.
                            ASSERT_TRUE(SameRunTexels(a ^ decode, b ^ decode,
                                p.y % 2 == 0 && (int32_t(p.x) - p.first) % 32 == 0, runStarts, neighbours))
                                << p.name << " " << p.x << "," << p.y;
                        }
                    });
                // An ASSERT inside the callback leaves the callback alone, so the failure has to
                // be looked up here to end the test.
                ASSERT_FALSE(HasFailure());
            }
        }
    }
    // These floors keep the test from passing on too few pixels: each tolerance above must have
    // been met by real cases.
    EXPECT_GT(compared, 30000u);
    EXPECT_GT(runStarts, 300u);
    EXPECT_GT(neighbours, 0u) << "the last sub-spans aim at different pixels";
    EXPECT_GT(redBits, 30u);
    EXPECT_GT(weighted, 30u);
    // Depths from the same exact values: the same bits.
    EXPECT_EQ(worstDepth, 0u);
}

TEST_F(RasterTexture16, AddedAndLitRecordsAgainstHandComputedPixels)
{
    // At full intensity (factor 31): 5-6-5 white gives (30, 61, 30), 0x8410 (16, 32, 16) gives (15, 31, 15).
    struct {
        // Draws the Add and Gouraud state that the polygon comparison skips. 0x0821 is one in each
        // channel: (15, 31, 15) plus it gives (16, 32, 16), 0x8410, and (30, 61, 30) plus it gives
        // (31, 62, 31), 0xFFDF.
        uint32_t format, texel, pixel, expected;
    } cases[] = {
        { PFID_R5G6B5, 0xFFFF, 0x0000, 0xF7BE },
        { PFID_R5G5B5, 0x7FFF, 0x0000, 0x77DE },
        { PFID_R5G6B5, 0x8410, 0x0821, 0x8410 },
        { PFID_R5G6B5, 0xFFFF, 0x0821, 0xFFDF },
    };
    for (const auto& c : cases) {
        CCountingBuffer texture(16, 16, PFID_R5G6B5);
        FillPixels(texture, c.texel);
        CheckUniformPolygons(0x2100008, texture, nullptr, c.format, c.pixel, c.expected, RasterTexture16Span);
    }
}
