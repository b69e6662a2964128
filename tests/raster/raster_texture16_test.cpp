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
#include "raster_fixture.h"
#include "raster_polygons.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kClasses[] = { kFeaturesMmx, kFeaturesCmov, kFeaturesSse };
constexpr uint32_t kWidth = 4160;

// The per-channel closed forms: each channel times f over 32; on 5-5-5 red first loses
// its lowest bit.
uint32_t Shade565(uint32_t t, uint32_t f)
{
    return ((((t >> 11) & 31) * f) >> 5) << 11 | ((((t >> 5) & 63) * f) >> 5) << 5 | ((t & 31) * f) >> 5;
}
uint32_t Shade555(uint32_t t, uint32_t f)
{
    return ((((t >> 10) & 30) * f) >> 5) << 10 | ((((t >> 5) & 31) * f) >> 5) << 5 | ((t & 31) * f) >> 5;
}

// The values of the left edge and the gradients a span starts from.
struct SEdgeValues {
    float u = 0, v = 0, z = 0.5f, i = 0;
    float dudx = 0, dvdx = 0, dzdx = 0, didx = 0;
};

class RasterTexture16 : public RasterTest {
protected:
    void TearDown() override
    {
        RasterSpanSetSimd(true);
        RasterTest::TearDown();
    }
    // A context of the class `features` selects, drawing `state` into a kWidth x 2 target
    // of `format` with a Z buffer and the 16 x 16 texture, light factors 32; the rows at
    // their first row.
    const CRasterRoutine* Select(uint32_t features, uint32_t state, uint32_t format)
    {
        CPUFeatures = features;
        m_raster = std::make_unique<CSoftRasterizer>();
        m_target = std::make_unique<CCountingBuffer>(kWidth, 2, format);
        m_raster->SetViewport(CScreenRect(0, 0, int32_t(kWidth) - 1, 1));
        m_raster->SetRenderTarget(m_target.get());
        m_raster->SetZBuffer(&m_z);
        m_raster->BeginScene();
        m_raster->SetTexture(&m_texture);
        m_raster->SetState(state);
        m_raster->SetLight(1, 1, 1, 0); // factors 32
        g_pRasterRow = g_pRasterTargetBits;
        g_pRasterZRow = g_pRasterZBits;
        return m_raster->m_pRoutine;
    }
    // The span from column x0, n pixels, with the left edge at x and the values e; the steps
    // as the walker of the state makes them.
    void Prime(int32_t x0, int32_t n, float x, const SEdgeValues& e, bool perspective)
    {
        m_edge = {};
        m_edge.x = x;
        m_edge.u = e.u;
        m_edge.v = e.v;
        m_edge.z = e.z;
        m_edge.i = e.i;
        g_pRasterLeftEdge = &m_edge;
        g_fRasterDuDx = e.dudx;
        g_fRasterDvDx = e.dvdx;
        g_fRasterDzDx = e.dzdx;
        g_fRasterDiDx = e.didx;
        g_fRasterDuDx32 = e.dudx * 32;
        g_fRasterDvDx32 = e.dvdx * 32;
        g_fRasterDzDx32 = e.dzdx * 32;
        g_nRasterDu = int32_t(uint32_t(RasterTrunc(e.dudx)) << 6);
        g_nRasterDv = int32_t(uint32_t(RasterTrunc(e.dvdx)) << 6);
        g_nRasterDz = perspective ? RasterTrunc(double(e.dzdx) * 2147483648.0) : RasterTrunc(e.dzdx);
        g_nRasterDi = RasterTrunc(e.didx);
        g_nRasterSpanStart = x0;
        g_nRasterSpanEnd = x0 + n;
    }
    void CheckChannels(const struct SChannelCase& c);
    uint32_t Pixel(uint32_t x) const { return GetPixel(*m_target, x, 0); }
    uint32_t Depth(uint32_t x) const { return GetPixel(m_z, x, 0); }

    std::unique_ptr<CSoftRasterizer> m_raster;
    std::unique_ptr<CCountingBuffer> m_target;
    CCountingBuffer m_z { kWidth, 2, PFID_Z32 };
    CCountingBuffer m_texture { 16, 16, PFID_R5G6B5 };
    CRasterEdge m_edge {};
};

// The state words of the Texture16 spans drawn so far, once each.
std::set<uint32_t> Texture16States()
{
    std::set<uint32_t> states;
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i)
        if (RasterTexture16Span(i))
            states.insert(g_RasterRoutines[i].state & ~RASTER_LINEARTWIN);
    return states;
}

// Whether a state's spans write depth: those that replace the pixel.
bool Opaque(uint32_t state) { return !(state & (RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC | RASTER_VAR)); }

// A Linear state and its FastPerspective, Zi32 and FastPerspective Zi32 forms.
std::vector<uint32_t> Walks(uint32_t linear)
{
    return { linear, linear | RASTER_FASTPERSPECTIVE, linear | 0x106, linear | RASTER_FASTPERSPECTIVE | 0x106 };
}

} // namespace

TEST_F(RasterTexture16, EveryRecordOfBothClassesHasItsSpan)
{
    size_t records = 0;
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i) {
        const CRasterRoutine& r = g_RasterRoutines[i];
        const RasterProc span = RasterTexture16Span(i);
        const std::string name = r.name;
        const bool texture16 = name.find("Texture16") != std::string::npos && (r.kind & 0xFF00) == 0x600
            && ((r.kind & 0xFF) == 0x04 || (r.kind & 0xFF) == 0x28);
        EXPECT_EQ(span != nullptr, texture16) << name;
        if (!span)
            continue;
        ++records;
        EXPECT_EQ(r.span, span) << name;
        // The two records of a state share the span.
        const std::string other = name.substr(0, name.size() - 2) + ((r.kind & 0xFF) == 0x04 ? "II" : "MX");
        size_t twins = 0;
        for (const CRasterRoutine& s : g_RasterRoutines)
            if (other == s.name && ((s.kind & 0xFF) == 0x04 || (s.kind & 0xFF) == 0x28)) {
                ++twins;
                EXPECT_EQ(s.span, span) << name;
            }
        EXPECT_EQ(twins, 1u) << name;
        // Both classes behind their own set-ups.
        if ((r.kind & 0xFF) == 0x28)
            EXPECT_EQ(r.triangle, RasterTrianglePII(r.state)) << name;
        else
            EXPECT_EQ(r.triangle, RasterTriangleMX(r.state)) << name;
    }
    EXPECT_EQ(records, 104u);
    EXPECT_EQ(Texture16States().size(), 52u);
}

namespace {

// One texel over one pixel, nine pixels in a row, with an intensity and light factors.
struct SChannelCase {
    const char* what;
    uint32_t state; // the Linear form; its FastPerspective and Zi32 forms too
    uint32_t format;
    uint32_t texel, pixel;
    float intensity;
    uint32_t expected;
    int32_t lr = 32, lg = 32, lb = 32;
};

} // namespace

void RasterTexture16::CheckChannels(const SChannelCase& c)
{
    for (uint32_t state : Walks(c.state)) {
        for (uint32_t features : kClasses) {
            for (bool simd : { false, true }) {
                const CRasterRoutine* r = Select(features, state, c.format);
                ASSERT_EQ(r->span, RasterTexture16Span(IndexOf(r))) << r->name;
                RasterSpanSetSimd(simd);
                m_raster->SetLight(float(c.lr) / 32, float(c.lg) / 32, float(c.lb) / 32, 0);
                FillPixels(m_texture, c.texel);
                FillPixels(*m_target, c.pixel);
                FillPixels(m_z, 0);
                g_nRasterColorKey = 0; // the key of the states with Opacity only
                Prime(3, 9, 3.5f, { .z = 0.5f, .i = c.intensity, .dzdx = 0 }, state & RASTER_PERSPECTIVE);
                g_nRasterDz = 5;
                g_pfnRasterSpan();
                for (uint32_t x = 0; x < 16; ++x)
                    ASSERT_EQ(Pixel(x), x >= 3 && x < 12 ? c.expected : c.pixel)
                        << c.what << " " << r->name << " simd " << simd << " x " << x;
                // Opaque spans write their depths, the others only test them.
                const uint32_t z0 = (state & RASTER_PERSPECTIVE) ? 0x40000000u : 0;
                for (uint32_t x = 0; x < 16; ++x)
                    ASSERT_EQ(Depth(x), (state & RASTER_ZBUFFER) && Opaque(state) && x >= 3 && x < 12 ? z0 + 5 * (x - 3) : 0)
                        << c.what << " " << r->name << " x " << x;
            }
        }
    }
}

TEST_F(RasterTexture16, ChannelArithmetic)
{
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
    const float column = std::ldexp(1.0f, 26 - 8), line = std::ldexp(1.0f, 26 - 4);
    const SEdgeValues e { .u = 0.3f * column * 0.8f, .v = 2.6f * line * 0.8f, .z = 0.8f, .dudx = 0.23f * column,
        .dvdx = 0.05f * line, .dzdx = -0.004f };
    for (uint32_t features : kClasses) {
        for (bool simd : { false, true }) {
            const CRasterRoutine* r = Select(features, 0x0020000A, PFID_R5G6B5);
            RasterSpanSetSimd(simd);
            Prime(0, 33, 0.5f, e, true);
            g_pfnRasterSpan();
            // Entry 1 of the sub-span ends: q, u.q and v.q carried 32 pixels on, divided.
            const double d = 0.5, q = double(e.z) + double(e.dzdx) * d + double(g_fRasterDzDx32);
            const double uq = double(e.u) + double(e.dudx) * d + double(g_fRasterDuDx32);
            const double vq = double(e.v) + double(e.dvdx) * d + double(g_fRasterDvDx32);
            const int32_t u1 = RasterTrunc(uq * (1.0 / q)), v1 = RasterTrunc(vq * (1.0 / q));
            EXPECT_EQ(g_RasterBlockEnds[0], u1) << r->name;
            EXPECT_EQ(g_RasterBlockEnds[1], v1) << r->name;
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
                for (uint32_t features : kClasses) {
                    for (bool simd : { false, true }) {
                        const CRasterRoutine* r = Select(features, state, format);
                        RasterSpanSetSimd(simd);
                        FillPixels(*m_target, 0);
                        Prime(0, n, 0.5f, { .z = 0.8f, .i = 0, .didx = float(di) }, true);
                        g_pfnRasterSpan();
                        for (uint32_t j = 0; j < uint32_t(n); ++j) {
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
    for (uint32_t state : { 0x0210010Eu, 0x0230010Eu, 0x0010010Eu, 0x0030010Eu, 0x1010010Eu, 0x1030010Eu }) {
        for (uint32_t features : kClasses) {
            for (bool simd : { false, true }) {
                const CRasterRoutine* r = Select(features, state, PFID_R5G6B5);
                RasterSpanSetSimd(simd);
                const bool perspective = state & RASTER_PERSPECTIVE;
                const uint32_t z0 = perspective ? 0x40000000u : 1000000000u;
                FillPixels(*m_target, 0);
                FillPixels(m_z, 0);
                // Nine pixels: the first pair, then pixels 2 to 8 all failing but 7.
                for (uint32_t j = 0; j < 9; ++j)
                    SetPixel(m_z, j, 0, j == 0 ? z0 + 1 : j == 1 || j == 7 ? z0 + 10 * j : 0xFFFFFFFF);
                Prime(0, 9, 1.0f, { .z = perspective ? 0.5f : 1e9f, .i = 30720 }, perspective);
                g_nRasterDz = 10;
                g_nRasterDi = 1024;
                g_pfnRasterSpan();
                // Lane B of the first pair has factor 31 (lane A 30); pixel 7's lane has saturated.
                for (uint32_t j = 0; j < 9; ++j) {
                    const bool drawn = j == 1 || j == 7;
                    EXPECT_EQ(Pixel(j), drawn ? Shade565(0xFFFF, 31) : 0) << r->name << " " << j;
                    EXPECT_EQ(Depth(j), j == 0 ? z0 + 1 : drawn ? z0 + 10 * j : 0xFFFFFFFF) << r->name << " " << j;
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
            for (uint32_t key : { 0x1111u, 0x11111u }) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(kFeaturesCmov, state, PFID_R5G6B5);
                    RasterSpanSetSimd(simd);
                    g_nRasterColorKey = key;
                    const bool perspective = state & RASTER_PERSPECTIVE;
                    const float q = perspective ? 0.5f : 1.0f;
                    const uint32_t z0 = perspective ? 0x40000000u : 1000000000u;
                    FillPixels(*m_target, 0x5A5A);
                    // Stored depths one below, or equal to, the span's: every pixel passes.
                    for (uint32_t j = 0; j < 20; ++j)
                        SetPixel(m_z, j, 0, z0 + 7 * j - (j % 3 ? 1 : 0));
                    Prime(0, 20, 1.0f,
                        { .u = 0.5f * column * q, .z = perspective ? q : 1e9f, .i = 32767, .dudx = column * q },
                        perspective);
                    g_nRasterDz = 7;
                    g_pfnRasterSpan();
                    for (uint32_t j = 0; j < 20; ++j) {
                        const uint32_t t = GetPixel(m_texture, j % 16, 0);
                        const bool keyed = t == key;
                        const uint32_t s = (state & RASTER_GOURAUDMONO) ? Shade565(t, 31) : t;
                        EXPECT_EQ(Pixel(j), keyed ? 0x5A5A : s) << r->name << " key " << key << " " << j;
                        const uint32_t stored = z0 + 7 * j - (j % 3 ? 1 : 0);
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
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto between = [&](float a, float b) { return a + (b - a) * unit(random); };
    const uint64_t before = RasterSpanSimdPixels();
    for (uint32_t state : Texture16States()) {
        const bool perspective = (state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
        for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
            const CRasterRoutine* r = Select(kFeaturesCmov, state, format);
            for (int32_t n : { 1, 7, 8, 9, 32, 33, 64, 65, 333, 4100 }) {
                for (uint32_t i = 0; i < 256; ++i)
                    SetPixel(m_texture, i % 16, i / 16, random() & 0xFFFF);
                g_nRasterColorKey = GetPixel(m_texture, 3, 3);
                // Light factors -4 to 40: outside 0 to 32 they are read as the nearest bound.
                auto factor = [&] { return float(int32_t(random() % 45) - 4) / 32; };
                m_raster->SetLight(factor(), factor(), factor(), 0);
                for (uint32_t x = 0; x < kWidth; ++x) {
                    SetPixel(*m_target, x, 0, random() & 0xFFFF);
                    SetPixel(m_z, x, 0, perspective ? random() & 0x7FFFFFFF : random());
                }
                const std::vector<uint8_t> target(m_target->m_data, m_target->m_data + 2 * kWidth);
                const std::vector<uint8_t> z(m_z.m_data, m_z.m_data + 4 * kWidth);
                SEdgeValues e;
                e.z = perspective ? between(0.2f, 1.0f) : between(0.0f, 4e9f);
                const float q = perspective ? e.z : 1.0f;
                e.u = between(-1e7f, 1e7f) * q;
                e.v = between(-1e8f, 1e8f) * q;
                e.dudx = between(-3e5f, 3e5f) * q;
                e.dvdx = between(-5e6f, 5e6f) * q;
                e.dzdx = perspective ? between(-4e-5f, 4e-5f) : between(-1e5f, 1e5f);
                e.i = between(-2000.0f, 40000.0f);
                e.didx = n % 2 ? between(-40000.0f, 40000.0f) : between(-3000.0f, 3000.0f);
                const int32_t x0 = int32_t(random() % uint32_t(kWidth - n + 1));
                const float x = float(x0) + between(-3.0f, 1.0f);
                std::vector<uint8_t> seen[2][2];
                for (bool simd : { false, true }) {
                    std::memcpy(m_target->m_data, target.data(), target.size());
                    std::memcpy(m_z.m_data, z.data(), z.size());
                    RasterSpanSetSimd(simd);
                    Prime(x0, n, x, e, perspective);
                    g_pfnRasterSpan();
                    seen[simd][0].assign(m_target->m_data, m_target->m_data + 2 * kWidth);
                    seen[simd][1].assign(m_z.m_data, m_z.m_data + 4 * kWidth);
                }
                ASSERT_EQ(seen[0][0], seen[1][0]) << r->name << " format " << format << " n " << n;
                ASSERT_EQ(seen[0][1], seen[1][1]) << r->name << " format " << format << " n " << n;
                if (!(state & RASTER_ZBUFFER) || !Opaque(state)) {
                    ASSERT_EQ(seen[0][1], z) << r->name << ": only opaque spans write depth";
                }
            }
        }
    }
    EXPECT_GT(RasterSpanSimdPixels() - before, 100000u);
}

namespace {

// Texel (x, y) of the 16 x 16 texture holds 0x0800 y + 2x + 1 (and bit 10 where x + y is
// odd); the texel a pixel shows.
struct STexelAt {
    int32_t x, y;
};
STexelAt TexelOf(uint32_t pixel) { return { int32_t(((pixel & 31) - 1) / 2), int32_t(pixel >> 11) }; }
int32_t WrapDistance(int32_t a, int32_t b)
{
    const int32_t d = (a - b) & 15;
    return d > 8 ? 16 - d : d;
}
// Depths: 0 (every pixel passes) or the largest value (none does): in the even rows of a
// 160-pixel target every pixel passes, in the odd ones by a hash of the pixel.
uint32_t PassOrFail(uint32_t i) { return (i / 160) % 2 && (i * 2654435761u) >> 31 ? 0xFFFFFFFFu : 0; }

// Rectangles whose sides are powers of two (8 to 128 wide, 4 to 64 high), corners a quarter
// pixel off the pixel borders, with depths, texture coordinates (a quarter texel or less a
// pixel, off the texel borders) and one intensity of few bits: every value of both set-ups
// and walkers is exact in single precision, so the portable chain and the processor
// chains hand the spans the same values.
std::vector<std::vector<CRasterVertex>> ExactRectangles(int count, uint32_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::vector<CRasterVertex>> rectangles;
    for (int k = 0; k < count; ++k) {
        const float w = float(8 << (random() % 5)), h = float(4 << (random() % 5));
        const float x = float(random() % uint32_t(float(size) - w - 1)) + 0.25f;
        const float y = float(random() % uint32_t(float(size) - h - 1)) + 0.25f;
        const float i = float(random() % 9) / 8;
        const float u = float(random() % 16) / 16 + 1.0f / 64, v = float(random() % 16) / 16 + 1.0f / 64;
        auto corner = [&](float dx, float dy) {
            const float q = float(2 + random() % 7) / 8;
            return CRasterVertex { x + dx, y + dy, q, u + dx / 64, v + dy / 64, 0, 0, i, 0 };
        };
        rectangles.push_back({ corner(0, 0), corner(w, 0), corner(w, h), corner(0, h) });
    }
    return rectangles;
}
} // namespace

TEST_F(RasterTexture16, PolygonsAgainstThePortableRecords)
{
    CCountingBuffer texture(16, 16, PFID_R5G6B5);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            SetPixel(texture, x, y, 0x0800 * y + 0x0400 * ((x + y) & 1) + 2 * x + 1);
    constexpr uint32_t kSize = 160;
    const auto polygons = ExactRectangles(4, kSize, 98);
    size_t compared = 0, redBits = 0, runStarts = 0, neighbours = 0, weighted = 0;
    uint32_t worstDepth = 0;
    for (uint32_t state : Texture16States()) {
        const bool perspective = (state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
        const bool shade = state & RASTER_GOURAUDMONO;
        const bool var = state & RASTER_VAR;
        // Weighted by the light (16.160 on 5-6-5): the portable records at factors 0 and 32,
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
            const uint32_t decode = (state & RASTER_DESTSUBSRC) ? 0xFFFF : 0;
            std::vector<SDrawInto> lights { { kSize, background, PassOrFail } };
            if (weightedMix) {
                lights.push_back({ kSize, background, PassOrFail, { 0, 0, 0 } });
                lights.push_back({ kSize, background, PassOrFail, { 1, 1, 1 } });
            }
            for (const SDrawInto& into : lights) {
                const bool exact = !weightedMix || into.light[0] != 0.5f;
                for (const auto& corners : polygons) {
                    const SDrawn portable = DrawWithClass(0, state, texture, format, corners, nullptr, into);
                    ASSERT_EQ(portable.record->kind & 0xFF, 0x01u);
                    for (uint32_t features : { kFeaturesMmx, kFeaturesCmov }) {
                        const SDrawn own = DrawWithClass(features, state, texture, format, corners, nullptr, into);
                        ASSERT_EQ(own.record->span, RasterTexture16Span(IndexOf(own.record))) << own.record->name;
                        for (uint32_t y = 0; y < kSize; ++y) {
                            int32_t first = -1;
                            for (uint32_t x = 0; x < kSize; ++x) {
                                const size_t i = y * kSize + x;
                                const uint32_t a = own.pixels[i], b = portable.pixels[i];
                                const uint32_t d = own.depths[i] > portable.depths[i] ? own.depths[i] - portable.depths[i]
                                                                                      : portable.depths[i] - own.depths[i];
                                worstDepth = std::max(worstDepth, d);
                                if (!Opaque(state) || !(state & RASTER_ZBUFFER)) {
                                    ASSERT_EQ(own.depths[i], PassOrFail(uint32_t(i))) << own.record->name;
                                }
                                if (b == background && a == background)
                                    continue;
                                ++compared;
                                if (first < 0)
                                    first = int32_t(x);
                                if (!perspective) {
                                    if (shade && format == PFID_R5G5B5) {
                                        // 5-5-5 intensity: red's lowest bit dropped before the scaling, so
                                        // red is at most one below (blended: its lowest bit from the pixel or
                                        // the texel, one apart either way); green and blue the same.
                                        ASSERT_EQ(a & 0x83FFu, b & 0x83FFu) << own.record->name << " " << x << "," << y;
                                        const int32_t ra = int32_t(a >> 10) & 31, rb = int32_t(b >> 10) & 31;
                                        ASSERT_TRUE(ra == rb || ra + 1 == rb || (var && ra == rb + 1))
                                            << own.record->name << " " << x << "," << y << " " << ra << " " << rb;
                                        redBits += a != b;
                                    } else if (!exact) {
                                        // Red and blue rounded to even values, green with the pixel's blue
                                        // under its fraction: each channel within one.
                                        weighted += a != b;
                                        for (auto [shift, bits] : { std::pair { 11, 31u }, std::pair { 5, 63u }, std::pair { 0, 31u } }) {
                                            const int32_t ca = int32_t((a >> shift) & bits), cb = int32_t((b >> shift) & bits);
                                            ASSERT_LE(std::abs(ca - cb), 1) << own.record->name << " " << x << "," << y;
                                        }
                                    } else {
                                        ASSERT_EQ(a, b) << own.record->name << " " << x << "," << y;
                                    }
                                } else if (!shade && !var) {
                                    const STexelAt s = TexelOf(a ^ decode), t = TexelOf(b ^ decode);
                                    if (y % 2 == 0 && (int32_t(x) - first) % 32 == 0) {
                                        ++runStarts;
                                        ASSERT_EQ(s.x, t.x) << own.record->name << " " << x << "," << y;
                                        ASSERT_EQ(s.y, t.y) << own.record->name << " " << x << "," << y;
                                    } else {
                                        neighbours += s.x != t.x || s.y != t.y;
                                        ASSERT_LE(WrapDistance(s.x, t.x), 1) << own.record->name << " " << x << "," << y;
                                        ASSERT_LE(WrapDistance(s.y, t.y), 1) << own.record->name << " " << x << "," << y;
                                    }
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
        for (uint32_t state : Walks(0x2100008)) {
            for (uint32_t features : kClasses) {
                for (auto corners : RasterTestPolygons(4, 64, 5)) {
                    for (CRasterVertex& v : corners)
                        v.c2 = 1.0f;
                    const SDrawn own = DrawWithClass(features, state, texture, c.format, corners, nullptr,
                        { 64, c.pixel, PassOrFail });
                    EXPECT_EQ(own.record->span, RasterTexture16Span(IndexOf(own.record))) << own.record->name;
                    size_t drawn = 0;
                    for (size_t i = 0; i < own.pixels.size(); ++i) {
                        if (own.pixels[i] == c.pixel)
                            continue;
                        ++drawn;
                        ASSERT_EQ(own.pixels[i], c.expected) << own.record->name << " " << i;
                        if (state & RASTER_ZBUFFER) {
                            ASSERT_EQ(PassOrFail(uint32_t(i)), 0u) << own.record->name;
                        }
                    }
                    for (size_t i = 0; i < own.depths.size(); ++i)
                        ASSERT_EQ(own.depths[i], PassOrFail(uint32_t(i))) << own.record->name;
                    EXPECT_GT(drawn, 10u) << own.record->name;
                }
            }
        }
    }
}
