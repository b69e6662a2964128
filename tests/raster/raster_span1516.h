// What the tests of the MMX and Pentium II/III spans of 15/16-bit targets share: a context
// of a class with its target and Z buffer rows, one span primed by hand, the records that
// carry a family's span, and the SSE2 lanes against their scalar form on random spans.
#pragma once

#include "kit/pixel_buffers.h"
#include "raster/RasterNames.h"
#include "raster/p2p3/RasterMX.h"
#include "raster/p2p3/RasterPII.h"
#include "raster/p2p3/RasterSpanMMX.h"
#include "raster_fixture.h"
#include "raster_polygons.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

inline constexpr uint32_t kSpanClasses[] = { kFeaturesMmx, kFeaturesCmov, kFeaturesSse };
inline constexpr uint32_t kSpanWidth = 4160;

// One texel (or, paletted, the colour of its index) over one pixel, nine pixels in a row,
// with an intensity and light factors.
struct SChannelCase {
    const char* what;
    uint32_t state; // the Linear form; its FastPerspective and Zi32 forms too
    uint32_t format;
    uint32_t texel, pixel;
    float intensity;
    uint32_t expected;
    int32_t lr = 32, lg = 32, lb = 32;
};

class RasterSpan1516Test : public RasterTest {
protected:
    void TearDown() override
    {
        RasterSpanSetSimd(true);
        RasterTest::TearDown();
    }
    // A context of the class `features` selects, drawing `state` into a width x 2 target of
    // `format` with the Z buffer, the texture and the palette, light factors 32; the rows at
    // their first row.
    const CRasterRoutine* SelectWith(uint32_t features, uint32_t state, uint32_t format, CPixelBuffer* texture,
        CPixelBuffer* palette = nullptr, uint32_t width = kSpanWidth)
    {
        CPUFeatures = features;
        m_raster = std::make_unique<CSoftRasterizer>();
        m_target = std::make_unique<CCountingBuffer>(width, 2, format);
        m_raster->SetViewport(CScreenRect(0, 0, int32_t(width) - 1, 1));
        m_raster->SetRenderTarget(m_target.get());
        m_raster->SetZBuffer(&m_z);
        m_raster->BeginScene();
        m_raster->SetTexture(texture);
        m_raster->SetPalette(palette);
        m_raster->SetState(state);
        m_raster->SetLight(1, 1, 1, 0); // factors 32
        g_pRasterRow = g_pRasterTargetBits;
        g_pRasterZRow = g_pRasterZBits;
        return m_raster->m_pRoutine;
    }
    void Prime(int32_t x0, int32_t n, float x, const SEdgeValues& e, bool perspective)
    {
        PrimeSpan(m_edge, x0, n, x, e, perspective);
    }
    uint32_t Pixel(uint32_t x) const { return GetPixel(*m_target, x, 0); }
    uint32_t Depth(uint32_t x) const { return GetPixel(m_z, x, 0); }

    // The depth at the first pixel of the spans below: 10^9 (Linear), q = 0.5 (perspective).
    static uint32_t FirstDepth(uint32_t state) { return (state & RASTER_PERSPECTIVE) ? 0x40000000u : 1000000000u; }
    static float FirstQ(uint32_t state) { return (state & RASTER_PERSPECTIVE) ? 0.5f : 1.0f; }
    // Stored depth j under DrawOverPassingDepths: one below, or equal to, the span's z0 + 7j.
    static uint32_t PassingDepth(uint32_t z0, uint32_t j) { return z0 + 7 * j - (j % 3 ? 1 : 0); }
    // n pixels from column 0 at full intensity, texel j of row 0 at pixel j (`column`: one texel
    // in u), depth stepping 7 over `stored` elements of PassingDepth: every pixel passes.
    void DrawOverPassingDepths(uint32_t state, int32_t n, uint32_t stored, float column)
    {
        const bool perspective = state & RASTER_PERSPECTIVE;
        const float q = FirstQ(state);
        for (uint32_t j = 0; j < stored; ++j)
            SetPixel(m_z, j, 0, PassingDepth(FirstDepth(state), j));
        Prime(0, n, 1.0f, { .u = 0.5f * column * q, .z = perspective ? q : 1e9f, .i = 32767, .dudx = column * q },
            perspective);
        g_nRasterDz = 7;
        g_pfnRasterSpan();
    }
    // Stored depth j under DrawOverRejectingDepths: pixel 0 one above the span's (it fails),
    // pixels 1 and 7 equal (they pass), the others the largest.
    static uint32_t RejectingDepth(uint32_t z0, uint32_t j)
    {
        return j == 0 ? z0 + 1 : j == 1 || j == 7 ? z0 + 10 * j : 0xFFFFFFFF;
    }
    // Nine pixels from column 0 into a black target, texel j of row 0 at pixel j, depth stepping
    // 10 over RejectingDepth, the intensity from `i` by `di` a pixel.
    void DrawOverRejectingDepths(uint32_t state, float column, float i, float di)
    {
        const bool perspective = state & RASTER_PERSPECTIVE;
        const float q = FirstQ(state);
        FillPixels(*m_target, 0);
        FillPixels(m_z, 0);
        for (uint32_t j = 0; j < 9; ++j)
            SetPixel(m_z, j, 0, RejectingDepth(FirstDepth(state), j));
        Prime(0, 9, 1.0f,
            { .u = 0.5f * column * q, .z = perspective ? q : 1e9f, .i = i, .dudx = column * q, .didx = di }, perspective);
        g_nRasterDz = 10;
        g_pfnRasterSpan();
    }

    // The case's nine pixels from column 3 in the Linear, FastPerspective and Zi32 forms of its
    // state, through every class of m_classes, scalar and in SSE2 lanes (select binds the case's texture):
    // each the expected value, the pixels around untouched; the plain and key forms write their
    // depths, the others only test them.
    void CheckChannels(const SChannelCase& c, RasterProc (*spanOf)(size_t),
        const std::function<const CRasterRoutine*(uint32_t features, uint32_t state, uint32_t format)>& select)
    {
        for (uint32_t state : Walks(c.state)) {
            for (uint32_t features : m_classes) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = select(features, state, c.format);
                    ASSERT_EQ(r->span, spanOf(IndexOf(r))) << r->name;
                    RasterSpanSetSimd(simd);
                    m_raster->SetLight(float(c.lr) / 32, float(c.lg) / 32, float(c.lb) / 32, 0);
                    FillPixels(*m_target, c.pixel);
                    FillPixels(m_z, 0);
                    g_nRasterColorKey = 0; // the key of the states with Opacity only
                    Prime(3, 9, 3.5f, { .z = 0.5f, .i = c.intensity, .dzdx = 0 }, state & RASTER_PERSPECTIVE);
                    g_nRasterDz = 5;
                    g_pfnRasterSpan();
                    for (uint32_t x = 0; x < 16; ++x)
                        ASSERT_EQ(Pixel(x), x >= 3 && x < 12 ? c.expected : c.pixel)
                            << c.what << " " << r->name << " simd " << simd << " x " << x;
                    const uint32_t z0 = (state & RASTER_PERSPECTIVE) ? 0x40000000u : 0;
                    for (uint32_t x = 0; x < 16; ++x)
                        ASSERT_EQ(Depth(x), (state & RASTER_ZBUFFER) && Opaque(state) && x >= 3 && x < 12 ? z0 + 5 * (x - 3) : 0)
                            << c.what << " " << r->name << " x " << x;
                }
            }
        }
    }

    // Spans of each state and count at random places with random values, light factors -4 to
    // 40 (outside 0 to 32 read as the nearest bound), target and Z buffer, drawn scalar and
    // in SSE2 lanes by the class 0x08 record (its texture bound by select): the same target
    // and Z bytes; only the plain and key forms write depth. randomTexture fills the texture
    // and gives the key. Into targets of each of `formats`.
    void CompareScalarAndSimd(const std::set<uint32_t>& states, const std::vector<int32_t>& counts,
        std::mt19937& random, const std::function<const CRasterRoutine*(uint32_t state, uint32_t format)>& select,
        const std::function<uint32_t()>& randomTexture,
        const std::vector<uint32_t>& formats = { PFID_R5G6B5, PFID_R5G5B5 })
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto between = [&](float a, float b) { return a + (b - a) * unit(random); };
        const uint64_t before = RasterSpanSimdPixels();
        for (uint32_t state : states) {
            const bool perspective = (state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
            for (uint32_t format : formats) {
                const CRasterRoutine* r = select(state, format);
                const size_t bytes = size_t(kSpanWidth) * m_target->BytesPerPixel();
                for (int32_t n : counts) {
                    g_nRasterColorKey = randomTexture();
                    auto factor = [&] { return float(int32_t(random() % 45) - 4) / 32; };
                    m_raster->SetLight(factor(), factor(), factor(), 0);
                    for (uint32_t x = 0; x < kSpanWidth; ++x) {
                        SetPixel(*m_target, x, 0, uint32_t(random()));
                        SetPixel(m_z, x, 0, perspective ? random() & 0x7FFFFFFF : random());
                    }
                    const std::vector<uint8_t> target(m_target->m_data, m_target->m_data + bytes);
                    const std::vector<uint8_t> z(m_z.m_data, m_z.m_data + 4 * kSpanWidth);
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
                    const int32_t x0 = int32_t(random() % uint32_t(kSpanWidth - n + 1));
                    const float x = float(x0) + between(-3.0f, 1.0f);
                    std::vector<uint8_t> seen[2][2];
                    for (bool simd : { false, true }) {
                        std::memcpy(m_target->m_data, target.data(), target.size());
                        std::memcpy(m_z.m_data, z.data(), z.size());
                        RasterSpanSetSimd(simd);
                        Prime(x0, n, x, e, perspective);
                        g_pfnRasterSpan();
                        seen[simd][0].assign(m_target->m_data, m_target->m_data + bytes);
                        seen[simd][1].assign(m_z.m_data, m_z.m_data + 4 * kSpanWidth);
                    }
                    ASSERT_EQ(seen[0][0], seen[1][0]) << r->name << " format " << format << " n " << n;
                    ASSERT_EQ(seen[0][1], seen[1][1]) << r->name << " format " << format << " n " << n;
                    if (!(state & RASTER_ZBUFFER) || !Opaque(state)) {
                        ASSERT_EQ(seen[0][1], z) << r->name << ": only the plain and key spans write depth";
                    }
                }
            }
        }
        EXPECT_GT(RasterSpanSimdPixels() - before, 100000u);
    }

    // The classes whose records carry the spans under test.
    std::vector<uint32_t> m_classes { std::begin(kSpanClasses), std::end(kSpanClasses) };
    std::unique_ptr<CSoftRasterizer> m_raster;
    std::unique_ptr<CCountingBuffer> m_target;
    CCountingBuffer m_z { kSpanWidth, 2, PFID_Z32 };
    CRasterEdge m_edge {};
};

// Polygons of full intensity in the four walks of `linear` through every class, over
// `pixel` and the Z rows of PassOrFail: every pixel drawn is `expected`, drawn only where
// its Z passes, and the Z buffer keeps its values.
inline void CheckUniformPolygons(uint32_t linear, CPixelBuffer& texture, CPixelBuffer* palette, uint32_t format,
    uint32_t pixel, uint32_t expected, RasterProc (*spanOf)(size_t))
{
    for (uint32_t state : Walks(linear)) {
        for (uint32_t features : kSpanClasses) {
            for (auto corners : RasterTestPolygons(4, 64, 5)) {
                for (CRasterVertex& v : corners)
                    v.c2 = 1.0f;
                const SDrawn own = DrawWithClass(features, state, texture, format, corners, palette, { 64, pixel, PassOrFail });
                EXPECT_EQ(own.record->span, spanOf(size_t(own.record - g_RasterRoutines.data()))) << own.record->name;
                size_t drawn = 0;
                for (size_t i = 0; i < own.pixels.size(); ++i) {
                    if (own.pixels[i] == pixel)
                        continue;
                    ++drawn;
                    ASSERT_EQ(own.pixels[i], expected) << own.record->name << " " << i;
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

// One pixel drawn by a class's record and by the portable record of its state: own and
// portable colours, the record's name, the column, the row and the row's first drawn column.
struct SPixelPair {
    uint32_t own, portable;
    const char* name;
    uint32_t x, y;
    int32_t first;
};

// Each polygon (in a size x size target, into.size) drawn by the portable record of `state`
// and by the records of `classes`, whose span spanOf gives: compare(pixel pair) on every pixel
// that either draws (stopping at a fatal failure), the Z buffer kept where the state does not
// write it. The number of pixels compared, and worstDepth raised to the largest difference of
// the depths.
template <class Compare>
size_t ComparePolygonsWithPortable(uint32_t state, CPixelBuffer& texture, uint32_t format,
    const std::vector<std::vector<CRasterVertex>>& polygons, const SDrawInto& into, const std::vector<uint32_t>& classes,
    RasterProc (*spanOf)(size_t), uint32_t& worstDepth, Compare&& compare)
{
    size_t compared = 0;
    for (const auto& corners : polygons) {
        const SDrawn portable = DrawWithClass(0, state, texture, format, corners, nullptr, into);
        EXPECT_EQ(portable.record->kind & 0xFF, 0x01u);
        for (uint32_t features : classes) {
            const SDrawn own = DrawWithClass(features, state, texture, format, corners, nullptr, into);
            const size_t record = size_t(own.record - g_RasterRoutines.data());
            EXPECT_EQ(own.record->span, spanOf(record)) << own.record->name;
            for (uint32_t y = 0; y < into.size; ++y) {
                int32_t first = -1;
                for (uint32_t x = 0; x < into.size; ++x) {
                    const size_t i = y * into.size + x;
                    const uint32_t a = own.pixels[i], b = portable.pixels[i];
                    const uint32_t za = own.depths[i], zb = portable.depths[i];
                    worstDepth = std::max(worstDepth, za > zb ? za - zb : zb - za);
                    if (!Opaque(state) || !(state & RASTER_ZBUFFER)) {
                        EXPECT_EQ(za, PassOrFail(uint32_t(i))) << own.record->name;
                    }
                    if (a == into.background && b == into.background)
                        continue;
                    ++compared;
                    if (first < 0)
                        first = int32_t(x);
                    compare(SPixelPair { a, b, own.record->name, x, y, first });
                    if (::testing::Test::HasFailure())
                        return compared;
                }
            }
        }
    }
    return compared;
}

// The state words whose records carry a span of spanOf, once each.
inline std::set<uint32_t> SpanStates(RasterProc (*spanOf)(size_t))
{
    std::set<uint32_t> states;
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i)
        if (spanOf(i))
            states.insert(g_RasterRoutines[i].state & ~RASTER_LINEARTWIN);
    return states;
}

// The records of classes 0x04 and 0x28 whose names `carries` accepts have the span of
// spanOf, and no other record: both records of a state share it, each behind its class's
// own set-up. The number of records.
inline size_t CheckTwinRecords(RasterProc (*spanOf)(size_t), bool (*carries)(const std::string& name))
{
    size_t records = 0;
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i) {
        const CRasterRoutine& r = g_RasterRoutines[i];
        const RasterProc span = spanOf(i);
        const std::string name = r.name;
        const bool twinClass = (r.kind & 0xFF) == 0x04 || (r.kind & 0xFF) == 0x28;
        EXPECT_EQ(span != nullptr, carries(name) && (r.kind & 0xFF00) == 0x600 && twinClass) << name;
        if (!span)
            continue;
        ++records;
        EXPECT_EQ(r.span, span) << name;
        const std::string other = name.substr(0, name.size() - 2) + ((r.kind & 0xFF) == 0x04 ? "II" : "MX");
        size_t twins = 0;
        for (const CRasterRoutine& s : g_RasterRoutines)
            if (other == s.name && ((s.kind & 0xFF) == 0x04 || (s.kind & 0xFF) == 0x28)) {
                ++twins;
                EXPECT_EQ(s.span, span) << name;
            }
        EXPECT_EQ(twins, 1u) << name;
        if ((r.kind & 0xFF) == 0x28)
            EXPECT_EQ(r.triangle, RasterTrianglePII(r.state)) << name;
        else
            EXPECT_EQ(r.triangle, RasterTriangleMX(r.state)) << name;
    }
    return records;
}
