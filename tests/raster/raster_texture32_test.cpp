// The Texture32 spans of the Pentium II/III records into 32- and 24-bit targets: the records
// that carry them, the four-byte shading and its intensity lanes, the depth and key rules, the
// sub-span walk, the repeat of the texture, the three-byte store, the SSE2 lanes against their
// scalar form, and whole polygons against the portable records.
#include "kit/pixel_buffers.h"
#include "kit/reader_checks.h"
#include "raster/RasterNames.h"
#include "raster/RasterScratch.h"
#include "raster/p2p3/RasterPII.h"
#include "raster/p2p3/RasterSpanMMX.h"
#include "raster/p2p3/Texture32Spans.h"
#include "raster_span1516.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The targets of the two kinds: four bytes a pixel, and three.
constexpr uint32_t kTargets[] = { PFID_A8R8G8B8, PFID_R8G8B8 };
// One texel column and one texel row of the 16 x 16 texture in the scaled coordinates.
constexpr float kColumn = 262144.0f, kRow = 4194304.0f;

// Each byte of t times f over 32.
uint32_t ShadeBytes(uint32_t t, uint32_t f)
{
    // Each byte is scaled by itself, so nothing carries into its neighbour: 255 * 31 >> 5 = 247,
    // 0xF7. Even at f 32 a byte comes back unchanged and still fits its eight bits.
    uint32_t r = 0;
    for (int b = 0; b < 32; b += 8)
        r |= ((((t >> b) & 0xFF) * f) >> 5) << b;
    return r;
}

// The texel of row 0 to 15 and column 0 to 15 that the texel coordinates (u, v) address.
uint32_t TexelAt(const CPixelBuffer& texture, int32_t u, int32_t v)
{
    // The cast to unsigned comes before the shifts, so a negative coordinate wraps round the
    // texture: u at -3.25 columns has -4 as its whole part, and -4 & 15 is column 12.
    return GetPixel(texture, ((uint32_t(u) << 6) >> 24) & 15, (uint32_t(v) << 6) >> 28);
}

// Fixture for spans that read four-byte texels and store four or three bytes. Tests state what
// they expect as a 32-bit value and pass it through Seen, so one table or formula serves both
// targets.
class RasterTexture32 : public RasterSpan1516Test {
protected:
    // Replaces the base's class list: the loops over m_classes below then run the two feature sets
    // that select Pentium II/III records.
    RasterTexture32() { m_classes = { kFeaturesCmov, kFeaturesSse }; }
    // The 16 x 16 texture bound, into a target of `format`.
    const CRasterRoutine* Select(uint32_t features, uint32_t state, uint32_t format, uint32_t width = kSpanWidth)
    {
        const CRasterRoutine* r = SelectWith(features, state, format, &m_texture, nullptr, width);
        // Checked at each selection, because a fall back to another record could still draw
        // plausible pixels and the test would then be about the wrong span.
        EXPECT_EQ(r->span, RasterTexture32Span(IndexOf(r))) << r->name;
        return r;
    }
    // What the target keeps of a 32-bit value: three bytes or four.
    uint32_t Seen(uint32_t v) const { return m_target->BytesPerPixel() == 3 ? v & 0xFFFFFF : v; }

    CCountingBuffer m_texture { 16, 16, PFID_A8R8G8B8 };
};

std::set<uint32_t> Texture32States() { return SpanStates(RasterTexture32Span); }

} // namespace

TEST_F(RasterTexture32, EveryTexture32RecordOfTheClassHasItsSpan)
{
    size_t records = 0;
    // Runs over the whole table, not just the expected range, so a record outside the set that was
    // handed a span fails as surely as a member that lacks one.
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i) {
        const CRasterRoutine& r = g_RasterRoutines[i];
        const std::string name = r.name;
        const uint32_t target = r.kind & 0xFF00;
        // A record belongs when the low byte of its kind is 0x28, its second byte names one of the
        // two targets and its name holds Texture32. 0x1000 goes with names ending in 32AsmPII,
        // 0x800 with 24AsmPII.
        const bool own = (r.kind & 0xFF) == 0x28 && (target == 0x1000 || target == 0x800)
            && name.find("Texture32") != std::string::npos;
        const RasterProc span = RasterTexture32Span(i);
        EXPECT_EQ(span != nullptr, own) << name;
        if (!span)
            continue;
        ++records;
        EXPECT_TRUE(i >= 381 && i <= 412) << name;
        EXPECT_EQ(name.substr(name.size() - 8), target == 0x1000 ? "32AsmPII" : "24AsmPII");
        EXPECT_EQ(r.span, span) << name;
        EXPECT_EQ(r.triangle, RasterTrianglePII(r.state)) << name;
        EXPECT_EQ(r.edge, RasterEdgePII(r.state)) << name;
        // The twin of the other target: the same state, its own store.
        const size_t twin = target == 0x1000 ? i + 16 : i - 16;
        EXPECT_EQ(g_RasterRoutines[twin].state, r.state) << name;
        EXPECT_NE(RasterTexture32Span(twin), span) << name;
    }
    // Two targets times 16 states; the set of states counts a twin pair once.
    EXPECT_EQ(records, 32u);
    EXPECT_EQ(Texture32States().size(), 16u);
}

TEST_F(RasterTexture32, FourByteShading)
{
    // Expectations are written for four bytes. Half intensity: 16384 >> 10 is factor 16, so 0x80,
    // 0x40, 0x20 and 0x10 become 0x40, 0x20, 0x10 and 0x08.
    struct {
        const char* what;
        uint32_t state, texel, pixel;
        float intensity;
        uint32_t expected;
    } cases[] = {
        { "copy", 0x4008, 0x12345678, 0xFFFFFFFF, 0, 0x12345678 },
        { "a texel that is not the key", 0x404008, 0x12345678, 0xFFFFFFFF, 0, 0x12345678 },
        { "full intensity: 31/32 of every byte, the top one too", 0x104008, 0xFFFFFFFF, 0x11111111, 32767, 0xF7F7F7F7 },
        { "intensity above full is full", 0x104008, 0xFFFFFFFF, 0x11111111, 40000, 0xF7F7F7F7 },
        { "intensity 0: black in all four bytes", 0x104008, 0xFFFFFFFF, 0x11111111, 0, 0 },
        { "intensity below zero is black", 0x104008, 0xFFFFFFFF, 0x11111111, -5000, 0 },
        { "half intensity halves each byte", 0x104008, 0x80402010, 0x11111111, 16384, 0x40201008 },
        { "the top byte alone", 0x104008, 0xFF000000, 0x11111111, 32767, 0xF7000000 },
        { "key and intensity", 0x504008, 0xFFFFFFFF, 0x11111111, 32767, 0xF7F7F7F7 },
    };
    for (uint32_t format : kTargets) {
        for (const auto& c : cases) {
            const uint32_t seen = format == PFID_R8G8B8 ? 0xFFFFFF : 0xFFFFFFFF;
            // For the three-byte target the pixel before and after lose their top byte, since
            // reading back can't return one. The texel keeps all four bytes.
            const SChannelCase channel { c.what, c.state, format, c.texel, c.pixel & seen, c.intensity, c.expected & seen };
            CheckChannels(channel, RasterTexture32Span, [&](uint32_t features, uint32_t state, uint32_t f) {
                FillPixels(m_texture, c.texel);
                return Select(features, state, f);
            });
        }
    }
}

TEST_F(RasterTexture32, LanesSteppingUpStopAtFullIntensity)
{
    // Lane A from 30000, lane B from 32000, each pair 4000 more: saturated at 32767 from
    // pixel 2 on (wrapped, they would turn negative and black).
    FillPixels(m_texture, 0xFFFFFFFF);
    for (uint32_t format : kTargets) {
        for (uint32_t state : Walks(0x104008)) {
            for (uint32_t features : m_classes) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(features, state, format);
                    RasterSpanSetSimd(simd);
                    const bool perspective = state & RASTER_PERSPECTIVE;
                    FillPixels(*m_target, 0);
                    // A stored depth of 0 lets the whole span pass in the states that test depth,
                    // so each of the 20 pixels shows its lane.
                    FillPixels(m_z, 0);
                    // With the edge at 1.0 the first pixel has exactly 30000, factor 29. Pixel 1
                    // has 32000, factor 31, and from pixel 2 on, at 34000 and more, the lanes must
                    // hold 32767, factor 31 again.
                    Prime(0, 20, 1.0f, { .z = 0.5f, .i = 30000, .didx = 2000 }, perspective);
                    g_pfnRasterSpan();
                    for (uint32_t j = 0; j < 20; ++j) {
                        const uint32_t f = std::min(30000u + 2000u * j, 32767u) >> 10;
                        ASSERT_EQ(Pixel(j), Seen(ShadeBytes(0xFFFFFFFF, f))) << r->name << " simd " << simd << " " << j;
                    }
                    // The pixel just past the end stays black: a group store must not spill over
                    // the span's length.
                    EXPECT_EQ(Pixel(20), 0u) << r->name;
                }
            }
        }
    }
}

TEST_F(RasterTexture32, KeyComparesAllThirtyTwoBits)
{
    // Texel j of row 0 at pixel j: every fourth from the second is the key, every fourth from the
    // fourth differs from it in its top byte only.
    const uint32_t key = 0x11223344;
    for (uint32_t x = 0; x < 16; ++x)
        SetPixel(m_texture, x, 0, x % 4 == 1 ? key : x % 4 == 3 ? 0x01223344 : 0x20000000 + x * 0x030201);
    for (uint32_t format : kTargets) {
        for (uint32_t linear : { 0x404008u, 0x504008u }) {
            for (uint32_t state : Walks(linear)) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(kFeaturesCmov, state, format);
                    RasterSpanSetSimd(simd);
                    g_nRasterColorKey = key;
                    const uint32_t z0 = FirstDepth(state);
                    FillPixels(*m_target, 0x5A5A5A5A);
                    DrawOverPassingDepths(state, 20, 20, kColumn);
                    // Runs one pixel past the 20 drawn. That last one is treated as keyed, which
                    // makes the background its expected colour.
                    for (uint32_t j = 0; j < 21; ++j) {
                        const uint32_t t = GetPixel(m_texture, j % 16, 0);
                        const bool keyed = j == 20 || t == key;
                        const uint32_t s = (state & RASTER_GOURAUDMONO) ? ShadeBytes(t, 31) : t;
                        EXPECT_EQ(Pixel(j), Seen(keyed ? 0x5A5A5A5A : s)) << r->name << " simd " << simd << " " << j;
                        if (j == 20)
                            continue;
                        // A keyed pixel leaves its depth alone as well as its colour; a drawn one
                        // stores z0 + 7 j if the state has the depth buffer.
                        EXPECT_EQ(Depth(j), (state & RASTER_ZBUFFER) && !keyed ? z0 + 7 * j : PassingDepth(z0, j)) << r->name << " " << j;
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture32, ARejectedPixelsNeighbourTakesItsOwnValues)
{
    // Texel j of row 0 at pixel j. Pixel 0 fails (its depth is one below the stored), pixel 1
    // passes on an equal depth with its own texel and lane (lane A 30720, factor 30; lane B
    // 31744, factor 31); of pixels 2 to 8 only 7 passes, its lane saturated.
    for (uint32_t x = 0; x < 16; ++x)
        SetPixel(m_texture, x, 0, 0xF0E0D0C0 - x * 0x01010101);
    for (uint32_t format : kTargets) {
        for (uint32_t state : { 0x0000410Eu, 0x0020410Eu, 0x0010410Eu, 0x0030410Eu, 0x0050410Eu, 0x0070410Eu }) {
            for (uint32_t features : m_classes) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(features, state, format);
                    RasterSpanSetSimd(simd);
                    const uint32_t z0 = FirstDepth(state);
                    // One column a pixel and one factor a pixel: a span that gave pixel 1 the
                    // texel or the lane of rejected pixel 0 would show a wrong colour.
                    DrawOverRejectingDepths(state, kColumn, 30720, 1024);
                    for (uint32_t j = 0; j < 9; ++j) {
                        // These are the two passing columns. Each has rejected pixels beside it,
                        // whose colour and depth must stay as they were.
                        const bool drawn = j == 1 || j == 7;
                        const uint32_t t = GetPixel(m_texture, j, 0);
                        const uint32_t s = (state & RASTER_GOURAUDMONO) ? ShadeBytes(t, 31) : t;
                        EXPECT_EQ(Pixel(j), drawn ? Seen(s) : 0) << r->name << " simd " << simd << " " << j;
                        EXPECT_EQ(Depth(j), drawn ? z0 + 10 * j : RejectingDepth(z0, j)) << r->name << " " << j;
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture32, SubSpansOfOneThirtyTwoThirtyThreeAndSixtyFourPixels)
{
    // Texel (x, y) holds its place: the pixel tells the texel.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            SetPixel(m_texture, x, y, 0xC0000000 | y << 8 | x);
    // u and v are stored times q. At pixel 0, half a step on, they divide to 0.44 columns and 2.6
    // rows, texel (0, 2); at pixel 32 to 11.5 and 5.5, texel (11, 5), which reads 0xC000050B.
    const SEdgeValues e { .u = 0.3f * kColumn * 0.8f, .v = 2.6f * kRow * 0.8f, .z = 0.8f, .dudx = 0.23f * kColumn,
        .dvdx = 0.05f * kRow, .dzdx = -0.004f };
    // q, u.q and v.q carried `at` pixels on from the first pixel's centre (whole sub-spans in
    // their 32-pixel gradients), divided.
    const double d = 0.5;
    // Follows the spans' own way of stepping: whole blocks through the 32-pixel gradients first,
    // then single pixels, then a multiplication by the reciprocal. Exact equality with the block
    // ends depends on keeping these operations in this form.
    auto divided = [&](int32_t blocks, int32_t pixels) {
        const double q = double(e.z) + double(e.dzdx) * d + blocks * double(g_fRasterDzDx32) + pixels * double(e.dzdx);
        const double uq = double(e.u) + double(e.dudx) * d + blocks * double(g_fRasterDuDx32) + pixels * double(e.dudx);
        const double vq = double(e.v) + double(e.dvdx) * d + blocks * double(g_fRasterDvDx32) + pixels * double(e.dvdx);
        return std::pair { RasterTrunc(uq * (1.0 / q)), RasterTrunc(vq * (1.0 / q)) };
    };
    for (uint32_t format : kTargets) {
        for (uint32_t state : { 0x0020400Au, 0x0030400Au, 0x0020410Eu, 0x0070410Eu }) {
            for (uint32_t features : m_classes) {
                for (bool simd : { false, true }) {
                    // One pixel, one full sub-span, a full one plus a single pixel, and two full
                    // ones: the ends where the walk chooses between a further sub-span and the
                    // last.
                    for (int32_t n : { 1, 32, 33, 64 }) {
                        const CRasterRoutine* r = Select(features, state, format);
                        RasterSpanSetSimd(simd);
                        FillPixels(m_z, 0);
                        // Spelled out by position because e has no intensity: u, v, q, intensity
                        // and then their four steps. The intensity stays at 32767, so shaded
                        // pixels have factor 31 throughout.
                        Prime(0, n, 0.5f, { e.u, e.v, e.z, 32767, e.dudx, e.dvdx, e.dzdx, 0 }, true);
                        g_pfnRasterSpan();
                        auto shaded = [&](uint32_t t) { return Seen(state & RASTER_GOURAUDMONO ? ShadeBytes(t, 31) : t); };
                        const auto [u0, v0] = divided(0, 0);
                        EXPECT_EQ(Pixel(0), shaded(TexelAt(m_texture, u0, v0))) << r->name << " n " << n;
                        if (n > 32) {
                            // Pixel 32 starts the second sub-span on entry 1 of the sub-span ends.
                            const auto [u1, v1] = divided(1, 0);
                            EXPECT_EQ(g_RasterBlockEnds[0], u1) << r->name;
                            EXPECT_EQ(g_RasterBlockEnds[1], v1) << r->name;
                            EXPECT_EQ(Pixel(32), shaded(TexelAt(m_texture, u1, v1))) << r->name << " n " << n;
                        }
                        // The last sub-span ends on the divided coordinates of the span's last pixel.
                        const auto [ue, ve] = divided(n > 32 ? 1 : 0, n > 32 ? n - 33 : n - 1);
                        EXPECT_EQ(Pixel(uint32_t(n) - 1), shaded(TexelAt(m_texture, ue, ve))) << r->name << " n " << n;
                        EXPECT_EQ(g_nRasterSpanStart, 1) << "the span steps its first column";
                    }
                }
            }
        }
    }
}

TEST_F(RasterTexture32, FastPerspectiveDepthOfQAtOrAboveOne)
{
    for (uint32_t format : kTargets) {
        for (uint32_t state : { 0x0020410Eu, 0x0030410Eu, 0x0060410Eu }) {
            // The three values of q share one expected depth: from 1 upward the stored depth must
            // stay at 0x80000000, neither growing with q nor wrapping round.
            for (float q : { 1.0f, 1.5f, 1000.0f }) {
                for (bool simd : { false, true }) {
                    const CRasterRoutine* r = Select(kFeaturesSse, state, format);
                    RasterSpanSetSimd(simd);
                    // A key that the white texels don't equal, so the keyed state draws its pixels
                    // and stores their depths too.
                    g_nRasterColorKey = 0x12345678;
                    FillPixels(m_texture, 0xFFFFFFFF);
                    FillPixels(m_z, 0);
                    Prime(0, 10, 1.0f, { .z = q, .i = 32767 }, true);
                    // Set between Prime and the span call, so that the depth is level along the
                    // span and pixel 9 must hold the same value as pixel 0.
                    g_nRasterDz = 0;
                    g_pfnRasterSpan();
                    for (uint32_t j = 0; j < 10; ++j)
                        ASSERT_EQ(Depth(j), 0x80000000u) << r->name << " q " << q << " " << j;
                    EXPECT_EQ(Depth(10), 0u);
                }
            }
        }
    }
}

TEST_F(RasterTexture32, NegativeCoordinatesRepeatTheTexture)
{
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            SetPixel(m_texture, x, y, 0xC0000000 | y << 8 | x);
    // From u = -3.25 and v = -0.5 texels, one texel a pixel: columns 12, 13, ..., row 15.
    for (uint32_t format : kTargets) {
        for (uint32_t state : { 0x4008u, 0x0020400Au, 0x0000410Eu, 0x0020410Eu }) {
            for (bool simd : { false, true }) {
                const CRasterRoutine* r = Select(kFeaturesCmov, state, format);
                RasterSpanSetSimd(simd);
                const bool perspective = state & RASTER_PERSPECTIVE;
                // In perspective the coordinates are multiplied by q and divided back by the span.
                // With q constant at 0.5, a power of two, both steps are exact, so the two kinds
                // of walk expect the same texels.
                const float q = perspective ? 0.5f : 1.0f;
                FillPixels(m_z, 0);
                // Column and row numbers round down, not toward zero: -3.25 lies in column -4,
                // which is 12, and -0.5 in row -1, which is 15. Pixel 4 is back at column 0, and
                // 40 pixels also carry the repeat across a sub-span end.
                Prime(0, 40, 1.0f, { .u = -3.25f * kColumn * q, .v = -0.5f * kRow * q, .z = q, .dudx = kColumn * q },
                    perspective);
                g_pfnRasterSpan();
                for (uint32_t j = 0; j < 40; ++j)
                    ASSERT_EQ(Pixel(j), Seen(0xC0000F00 | ((12 + j) & 15))) << r->name << " simd " << simd << " " << j;
            }
        }
    }
}

TEST_F(RasterTexture32, SpansEndingOnTheLastByteOfAThreeByteTarget)
{
    // A 77 x 2 target holds exactly 462 bytes; the spans end on the last column of row 1.
    constexpr uint32_t kWidth = 77;
    FillPixels(m_texture, 0xA1B2C3D4);
    for (uint32_t state : Texture32States()) {
        for (int32_t n : { 1, 5, 8, 13, 33 }) {
            for (bool simd : { false, true }) {
                const CRasterRoutine* r = Select(kFeaturesCmov, state, PFID_R8G8B8, kWidth);
                // 77 * 3 * 2 = 462 bytes, with no padding after a row. The last pixel has bytes
                // 459 to 461, so a four-byte store there would write byte 462, one past the
                // buffer.
                ASSERT_EQ(m_target->BytesPerPixel() * kWidth * 2, 462u);
                RasterSpanSetSimd(simd);
                FillPixels(*m_target, 0x5A5A5A);
                FillPixels(m_z, 0);
                // Both row pointers move down one row after the selection, so colour and depth go
                // to row 1, and row 0 must keep its fill.
                RasterAdvance(g_pRasterRow, g_nRasterTargetStride);
                RasterAdvance(g_pRasterZRow, g_nRasterZStride);
                const int32_t x0 = int32_t(kWidth) - n;
                // The edge lies half a pixel after x0, just as 0.5 goes with column 0 elsewhere.
                // Without x0 in it the span would carry its values over the wrong distance.
                Prime(x0, n, float(x0) + 0.5f, { .z = 0.5f, .i = 32767 }, state & RASTER_PERSPECTIVE);
                g_pfnRasterSpan();
                // Shaded by 31: 0xB2 becomes 178 * 31 >> 5 = 172, 0xC3 becomes 188 and 0xD4
                // becomes 205, so 0xACBCCD. The texel's top byte 0xA1 must not show up in the
                // target.
                const uint32_t drawn = (state & RASTER_GOURAUDMONO) ? ShadeBytes(0xA1B2C3D4, 31) & 0xFFFFFF : 0xB2C3D4;
                for (uint32_t x = 0; x < kWidth; ++x) {
                    ASSERT_EQ(GetPixel(*m_target, x, 0), 0x5A5A5Au) << r->name;
                    ASSERT_EQ(GetPixel(*m_target, x, 1), x >= uint32_t(x0) ? drawn : 0x5A5A5Au) << r->name << " n " << n << " " << x;
                }
            }
        }
    }
}

TEST_F(RasterTexture32, ScalarAndSimdGiveTheSameBits)
{
    std::mt19937 random(104);
    CompareScalarAndSimd(Texture32States(), { 1, 7, 8, 9, 32, 33, 64, 65, 333, 4100 }, random,
        [&](uint32_t state, uint32_t format) { return Select(kFeaturesCmov, state, format); },
        [&] {
            for (uint32_t i = 0; i < 256; ++i)
                SetPixel(m_texture, i % 16, i / 16, uint32_t(random()));
            // A few texels the key, a few differing from it in the top byte only.
            const uint32_t key = GetPixel(m_texture, 3, 3);
            SetPixel(m_texture, 4, 3, key);
            SetPixel(m_texture, 5, 3, key ^ 0x80000000);
            return key;
        },
        { kTargets[0], kTargets[1] });
}

TEST_F(RasterTexture32, PolygonsAgainstThePortableRecords)
{
    // Bytes 0 and 1 tell the texel; bytes 2 and 3 are full, so that the portable records' shaded
    // byte 2 is what these spans make of byte 3.
    CCountingBuffer texture(16, 16, PFID_A8R8G8B8);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            SetPixel(texture, x, y, 0xFFFF0000 | TexelColour(x, y));
    constexpr uint32_t kSize = 160;
    const auto polygons = ExactRectangles(4, kSize, 104);
    size_t compared = 0, runStarts = 0, neighbours = 0, topBytes = 0;
    uint32_t worstDepth = 0;
    for (uint32_t state : Texture32States()) {
        const bool perspective = (state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
        const bool shade = state & RASTER_GOURAUDMONO;
        for (uint32_t format : kTargets) {
            const bool four = format == PFID_A8R8G8B8;
            const uint32_t background = four ? 0x5A5A5A5A : 0x5A5A5A;
            const SDrawInto into { kSize, background, PassOrFail };
            compared += ComparePolygonsWithPortable(state, texture, format, polygons, into, m_classes, RasterTexture32Span,
                worstDepth, [&](const SPixelPair& p) {
                    const uint32_t a = p.own, b = p.portable;
                    // Both records must cover the same pixels. A pixel drawn by just one of them
                    // fails here, whatever its colour.
                    ASSERT_EQ(a == background, b == background) << p.name << " " << p.x << "," << p.y;
                    if (perspective) {
                        if (!shade) {
                            // The low 16 bits identify the texel; the full bytes above them would
                            // add nothing. Shaded perspective pixels are held to the coverage
                            // check above, as their low bits no longer name a texel.
                            ASSERT_TRUE(SameRunTexels(a & 0xFFFF, b & 0xFFFF,
                                p.y % 2 == 0 && (int32_t(p.x) - p.first) % 32 == 0, runStarts, neighbours))
                                << p.name << " " << p.x << "," << p.y;
                        }
                    } else if (shade && four) {
                        // The portable records write 0 above the three shaded bytes; these spans
                        // shade the fourth alike.
                        ASSERT_EQ(a & 0xFFFFFF, b) << p.name << " " << p.x << "," << p.y;
                        // Bytes 2 and 3 of each texel are equal, so shading them alike must give
                        // equal bytes: at factor 31 both are 0xF7.
                        ASSERT_EQ(a >> 24, (b >> 16) & 0xFF) << p.name << " " << p.x << "," << p.y;
                        topBytes += (a >> 24) != 0;
                    } else {
                        ASSERT_EQ(a, b) << p.name << " " << p.x << "," << p.y;
                    }
                });
            // An ASSERT in the callback returns from the callback alone; this stops the test at
            // the first state and target that differ.
            ASSERT_FALSE(HasFailure());
        }
    }
    EXPECT_GT(compared, 30000u);
    EXPECT_GT(runStarts, 300u);
    EXPECT_GT(neighbours, 0u) << "the last sub-spans aim at different pixels";
    // Asks for many nonzero top bytes, since a pair of zeros would satisfy the comparison without
    // any shading.
    EXPECT_GT(topBytes, 1000u);
    // Depths from the same exact values: the same bits.
    EXPECT_EQ(worstDepth, 0u);
}

TEST_F(RasterTexture32, WhiteAtFullIntensityAgainstThePortableRecords)
{
    // All ones at full intensity: 0xF7F7F7F7 here, 0x00F7F7F7 from the portable records; on
    // 24-bit targets both 0xF7F7F7.
    CCountingBuffer texture(16, 16, PFID_A8R8G8B8);
    FillPixels(texture, 0xFFFFFFFF);
    for (uint32_t format : kTargets) {
        // The corners are taken by value, because their c2 is overwritten to give full intensity
        // at each vertex.
        for (auto corners : RasterTestPolygons(3, 64, 7)) {
            for (CRasterVertex& v : corners)
                v.c2 = 1.0f;
            // Feature set 0 selects the portable records, whose top byte stays 0 on a 32-bit
            // target; the other two select the spans tested here.
            for (uint32_t features : { 0u, kFeaturesCmov, kFeaturesSse }) {
                const SDrawn drawn = DrawWithClass(features, 0x104008, texture, format, corners, nullptr, { 64, 0 });
                const uint32_t expected = format == PFID_R8G8B8 ? 0xF7F7F7 : features ? 0xF7F7F7F7 : 0x00F7F7F7;
                size_t count = 0;
                for (uint32_t p : drawn.pixels) {
                    // The target starts at 0 and the drawn colour is known to be nonzero, so a
                    // zero pixel is one the polygon didn't cover.
                    if (p == 0)
                        continue;
                    ++count;
                    ASSERT_EQ(p, expected) << drawn.record->name;
                }
                EXPECT_GT(count, 10u) << drawn.record->name;
            }
        }
    }
}

TEST_F(RasterTexture32, AOneTexelTextureReadsTexelZero)
{
    CCountingBuffer texture(1, 1, PFID_A8R8G8B8);
    // Four different bytes, none of them zero: a swapped or missing byte shows, and a drawn pixel
    // can't be taken for background.
    SetPixel(texture, 0, 0, 0x89ABCDEF);
    for (uint32_t format : kTargets) {
        for (uint32_t state : { 0x4008u, 0x0020400Au, 0x0000410Eu, 0x0020410Eu }) {
            for (uint32_t features : m_classes) {
                for (bool simd : { false, true }) {
                    RasterSpanSetSimd(simd);
                    const SDrawn own = DrawWithClass(features, state, texture, format,
                        { { 2, 2, 1, 0.3f, 0.7f, 0, 0, 0, 0 }, { 60, 4, 0.5f, 5.5f, 0.2f, 0, 0, 0, 0 },
                            { 30, 50, 0.8f, 2.1f, 9.7f, 0, 0, 0, 0 } },
                        nullptr, { 64, 0 });
                    // Makes sure the draw kept its span: a small texture could also lead to a
                    // refusal, as the next test shows.
                    ASSERT_EQ(own.record->span, RasterTexture32Span(IndexOf(own.record))) << own.record->name;
                    size_t drawn = 0;
                    for (uint32_t p : own.pixels) {
                        if (p == 0)
                            continue;
                        ++drawn;
                        ASSERT_EQ(p, format == PFID_R8G8B8 ? 0xABCDEFu : 0x89ABCDEFu) << own.record->name;
                    }
                    EXPECT_GT(drawn, 1000u) << own.record->name;
                }
            }
        }
    }
}

TEST_F(RasterTexture32, ATextureHoldingFewerTexelsThanItsSpansReadDrawsTheWireframe)
{
    // 3 x 3 texels are addressed as 4 x 4: the spans would read past them.
    CLogCatcher log;
    // 3 x 3 holds 9 texels where the 4 x 4 addressing reaches 16; the square texture holds exactly
    // those 16 and must be accepted.
    CCountingBuffer odd(3, 3, PFID_A8R8G8B8), square(4, 4, PFID_A8R8G8B8);
    for (uint32_t format : kTargets) {
        for (uint32_t state : { 0x4008u, 0x0070410Eu }) {
            // The log keeps growing across the loop. Searching from this length on finds just the
            // message of the next selection, not one left by an earlier round.
            const size_t before = log.Text().size();
            // Goes to SelectWith directly, as the fixture's Select expects a Texture32 span and
            // would report the refusal as a failure.
            SelectWith(kFeaturesCmov, state, format, &odd);
            EXPECT_EQ(IndexOf(m_raster->m_pRoutine), 0u) << std::hex << state;
            // Matched word for word, so a change to the logged text has to be made here too.
            EXPECT_NE(log.Text().substr(before).find(
                          "Erreur ( CSoftRasterizer \\ SelectRoutine ) : texture ou palette trop petite"),
                std::string::npos);
            // The same state and target with enough texels gets its span, which shows that the
            // refusal came from the texture's size and doesn't outlast it.
            SelectWith(kFeaturesCmov, state, format, &square);
            EXPECT_EQ(m_raster->m_pRoutine->span, RasterTexture32Span(IndexOf(m_raster->m_pRoutine)));
            EXPECT_NE(IndexOf(m_raster->m_pRoutine), 0u);
        }
    }
}
