// The span fillers: mode arithmetic, walks, depth and key rules, the 32- and 24-bit
// writes, the shadow receiver, and whole polygons through the context.
#include "../kit/reader_checks.h"
#include "kit/pixel_buffers.h"
#include "raster/RasterSpan.h"
#include "raster_fixture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace raster_span;

namespace {

// Calls the span fillers on hand-made spans and compares the pixels and depths they leave with
// expected values, then draws whole polygons through a context. For a single span, Bind points the
// row globals at row 1 of the target and Z buffer, WalkColumns sets the left edge, gradients and
// column range, and SpanOf fetches the filler of one state from the routine table, past the normal
// selection. The fillers take their input from globals, so textures, light and keys must be set
// before the call. The last tests go through SetState instead and check which record it selects.
class RasterSpan : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        m_raster.SetViewport(CScreenRect(0, 0, 127, 3));
        Bind(&m_target);
    }
    void Bind(CPixelBuffer* target)
    {
        m_raster.SetRenderTarget(target);
        m_raster.SetZBuffer(&m_z);
        m_raster.BeginScene();
        // BeginScene comes first because the bits and strides used here belong to the buffers just
        // bound. Row 1 is the row that Pixel and ZAt read back.
        g_pRasterRow = g_pRasterTargetBits + g_nRasterTargetStride;
        g_pRasterZRow = g_pRasterZBits + g_nRasterZStride;
    }
    // Texel column k at pixel x0 + k, texel row `row`, for a texture of 2^wl columns
    // and 2^hl rows, in the state's walk.
    void WalkColumns(uint32_t state, int32_t x0, int32_t n, uint32_t row, int wl, int hl)
    {
        // The texture's whole height spans 2^26 units and one row's columns share that row's part.
        // For 64 x 64 texels a column is 2^14 = 16384 and a row 2^20 = 1048576.
        const float column = std::ldexp(1.0f, 26 - hl - wl), line = std::ldexp(1.0f, 26 - hl);
        m_edge = {};
        m_edge.x = float(x0) + 0.5f; // the first pixel's centre is half a pixel right of the edge
        // The perspective walk takes depth as a fraction, here 1, which also leaves u and v
        // undivided; the linear walk takes it in Z buffer units.
        m_edge.z = (state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE ? 1.0f : 1000.0f;
        // The half pixel from the edge to the first centre adds half a column, so each sample
        // falls in the middle of its texel, away from rounding at the borders. The half row added
        // to v does the same downwards.
        m_edge.u = 0;
        m_edge.v = (float(row) + 0.5f) * line;
        m_edge.i = m_intensity;
        g_pRasterLeftEdge = &m_edge;
        g_fRasterDuDx = column;
        g_fRasterDvDx = 0;
        g_fRasterDzDx = 0;
        g_fRasterDiDx = 0;
        g_fRasterDuDx32 = column * 32;
        g_fRasterDvDx32 = g_fRasterDzDx32 = 0;
        // The integer step carries six more fraction bits than the float one: 16384 becomes
        // 1048576.
        g_nRasterDu = RasterTrunc(column) << 6;
        g_nRasterDv = g_nRasterDz = g_nRasterDi = 0;
        g_nRasterSpanStart = x0;
        // The end is exclusive: x0 3 and n 1 draw column 3 only.
        g_nRasterSpanEnd = x0 + n;
    }
    // Matches state and kind exactly. The kind tells apart records for different targets: 0x601 is
    // used here with 16-bit targets, 0x801 with 24-bit, 0x1001 with 32-bit and 0x2001 with the
    // shadow receiver.
    RasterProc SpanOf(uint32_t state, uint32_t kind = 0x601)
    {
        for (const CRasterRoutine& r : g_RasterRoutines)
            if (r.state == state && r.kind == kind)
                return r.span;
        ADD_FAILURE() << "no record " << std::hex << state;
        // An empty routine, so that callers which call the result at once record a failure instead
        // of jumping through null.
        return [] { };
    }
    // Reads whichever target is bound at the moment, while ZAt reads m_z even when a test has
    // bound another Z buffer.
    uint32_t Pixel(uint32_t x) const { return GetPixel(*g_pRasterTarget, x, 1); }
    uint32_t ZAt(uint32_t x) const { return GetPixel(m_z, x, 1); }

    CSoftRasterizer m_raster;
    CCountingBuffer m_target { 128, 4, PFID_R5G6B5 };
    CCountingBuffer m_z { 128, 4, PFID_Z32 };
    CRasterEdge m_edge {};
    // Edge intensity for the next WalkColumns, on the scale where 32767 is full; it keeps its
    // value between calls.
    float m_intensity = 0;
};

struct SChannels {
    uint32_t s, d, result;
};

} // namespace

TEST_F(RasterSpan, ModeArithmeticOn565And555)
{
    // Light 0.5 is factor 16 of 32. A blend then takes half of each side, whereas Add with factors
    // counts 16 as the whole texel.
    m_raster.SetLight(0.5f, 0.5f, 0.5f, 0);
    const SSpanInputs in;
    struct {
        const char* what;
        uint32_t (*mix)(const SSpanInputs&, uint32_t, uint32_t);
        // Texel, destination and expected pixel. Green 30 + 40 is 70 and stops at 63, the most six
        // bits hold; the blends of 10 and 3 both come to 6.5 and give 6.
        uint32_t s, d, result;
    } cases[] = {
        { "Add saturates red", Mix16<RASTER_ADD>, 0xF800, 0x0800, 0xF800 },
        { "Add green 40 + 30", Mix16<RASTER_ADD>, 30 << 5, 40 << 5, 63 << 5 },
        { "Add blue", Mix16<RASTER_ADD>, 0x0003, 0x0004, 0x0007 },
        { "SrcSubDest floors", Mix16<RASTER_SRCSUBDEST>, 0x0010, 0x001F, 0 },
        { "SrcSubDest 10 - 20", Mix16<RASTER_SRCSUBDEST>, 10, 20, 0 },
        { "DestSubSrc", Mix16<RASTER_DESTSUBSRC>, 0x0010, 0x001F, 0x000F },
        { "DestSubSrc 20 - 10", Mix16<RASTER_DESTSUBSRC>, 10, 20, 10 },
        { "AddVar at 16 saturates", Mix16<RASTER_ADD | RASTER_VAR>, 0xF800, 0x0800, 0xF800 },
        { "blend 10 over 3", Mix16<RASTER_VAR>, 10, 3, 6 },
        { "blend 3 over 10", Mix16<RASTER_VAR>, 3, 10, 6 },
        { "blend red 10 over 3", Mix16<RASTER_VAR>, 10 << 11, 3 << 11, 6 << 11 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mix(in, c.s, c.d), c.result) << c.what;

    // AddVar with every factor 16 is Add, pixel for pixel.
    for (uint32_t s = 0; s < 0x10000; s += 0x0421)
        for (uint32_t d = 0; d < 0x10000; d += 0x1083)
            ASSERT_EQ(Mix16<RASTER_ADD | RASTER_VAR>(in, s, d), Mix16<RASTER_ADD>(in, s, d)) << s << " " << d;

    // Factor 32 writes the texel, factor 0 keeps the destination.
    m_raster.SetLight(1, 1, 1, 0);
    EXPECT_EQ(Mix16<RASTER_VAR>(SSpanInputs(), 0x1234, 0xFEDC), 0x1234u);
    m_raster.SetLight(0, 0, 0, 0);
    EXPECT_EQ(Mix16<RASTER_VAR>(SSpanInputs(), 0x1234, 0xFEDC), 0xFEDCu);

    // DestSubSrcVar at factor 8: texel 3 from destination 10 is 8 in green, 9 in blue.
    m_raster.SetLight(0.25f, 0.25f, 0.25f, 0);
    // The factor 8 takes half the texel, 1.5, from 10. The exact 8.5 ends as 8 in green and 9 in
    // blue, so the two channels round differently.
    EXPECT_EQ(Mix16<RASTER_DESTSUBSRC | RASTER_VAR>(SSpanInputs(), 3 << 5 | 3, 10 << 5 | 10), 8u << 5 | 9u);

    // Shade at full intensity: white becomes 0xF7BE; level 0 is black.
    EXPECT_EQ(Shade16(in, 0xFFFF, Level(32767)), 0xF7BEu);
    EXPECT_EQ(Shade16(in, 0xFFFF, Level(0)), 0u);

    // 15-bit targets: green is five bits and nothing sets bit 15.
    CCountingBuffer target555(4, 4, PFID_R5G5B5);
    m_raster.SetRenderTarget(&target555);
    for (float light : { 0.5f, 1.0f }) {
        m_raster.SetLight(light, light, light, 0);
        const SSpanInputs in555;
        for (uint32_t s = 0; s < 0x8000; s += 0x0211)
            for (uint32_t d = 0; d < 0x8000; d += 0x0307) {
                // Every mode must keep bit 15 clear at both light levels, because a carry out of
                // five-bit red would land there.
                for (uint32_t r : { Mix16<RASTER_ADD>(in555, s, d), Mix16<RASTER_SRCSUBDEST>(in555, s, d),
                         Mix16<RASTER_DESTSUBSRC>(in555, s, d), Mix16<RASTER_ADD | RASTER_VAR>(in555, s, d),
                         Mix16<RASTER_SRCSUBDEST | RASTER_VAR>(in555, s, d),
                         Mix16<RASTER_DESTSUBSRC | RASTER_VAR>(in555, s, d), Mix16<RASTER_VAR>(in555, s, d),
                         Shade16(in555, s, d & 31) })
                    ASSERT_EQ(r & 0x8000, 0u) << s << " " << d;
            }
        // 30 + 20 is 50, which six-bit green would hold; here it must stop at 31.
        EXPECT_EQ(Mix16<RASTER_ADD>(in555, 30 << 5, 20 << 5), 31u << 5);
    }
}

TEST_F(RasterSpan, WalksTakeTheTexelsOfTheirColumns)
{
    SIndexTexture texture(64, PFID_R5G6B5);
    m_raster.SetTexture(&texture);
    struct {
        uint32_t state;
        // Lengths on both sides of 32 cross the perspective walk's 32-pixel steps, and lengths
        // beyond 64 make the columns wrap round the texture.
        int32_t n;
        uint32_t row, texelRow; // the row the walk asks for and the row it reads after wrapping
    } cases[] = {
        { 0x0020000A, 1, 5, 5 }, { 0x0020000A, 31, 5, 5 }, { 0x0020000A, 32, 5, 5 }, { 0x0020000A, 33, 5, 5 },
        { 0x0020000A, 64, 5, 5 }, { 0x0020000A, 65, 63, 63 }, { 0x0020000A, 100, 64, 0 }, { 0x8, 1, 7, 7 },
        { 0x8, 65, 7, 7 }, { 0x8, 100, 66, 2 }, { 0x0020010E, 65, 9, 9 }, { 0x10E, 33, 9, 9 },
    };
    for (const auto& c : cases) {
        // Texel values run from 0 to 4095 here, so 0xDEAD can't be mistaken for a drawn pixel. The
        // cleared Z buffer lets the states with a depth test draw all their pixels.
        FillPixels(m_target, 0xDEAD);
        FillPixels(m_z, 0);
        WalkColumns(c.state, 3, c.n, c.row, 6, 6);
        SpanOf(c.state)();
        // The pixels just before and just after the span must stay untouched.
        EXPECT_EQ(Pixel(2), 0xDEADu);
        EXPECT_EQ(Pixel(3 + c.n), 0xDEADu);
        for (int32_t k = 0; k < c.n; ++k)
            ASSERT_EQ(Pixel(3 + k), c.texelRow * 64 + uint32_t(k % 64)) << std::hex << c.state << " n " << std::dec
                                                                        << c.n << " k " << k;
    }
}

TEST_F(RasterSpan, PaletteRowsIntensityAndKey)
{
    SIndexTexture texture(16, PFID_PALETTE8);
    SPaletteTable palette;
    m_raster.SetTexture(&texture);
    m_raster.SetPalette(&palette);
    struct {
        uint32_t state;
        // A shaded row is 3 plus the intensity divided by 1024, with the intensity held to 0 to
        // 32767: 7 * 1024 + 5 gives 10, -500 gives 3 and 40000 gives 34. Without shading the row
        // is 0.
        float intensity;
        uint32_t paletteRow;
    } cases[] = {
        { 0x8008, 0, 0 }, { 0x108008, 32767, 34 }, { 0x108008, 0, 3 }, { 0x108008, 1024 * 7 + 5, 10 },
        { 0x108008, -500, 3 }, { 0x108008, 40000, 34 }, { 0x30810E, 32767, 34 },
    };
    for (const auto& c : cases) {
        FillPixels(m_target, 0xDEAD);
        FillPixels(m_z, 0);
        m_intensity = c.intensity;
        WalkColumns(c.state, 10, 16, 2, 4, 4);
        SpanOf(c.state)();
        for (uint32_t k = 0; k < 16; ++k)
            ASSERT_EQ(Pixel(10 + k), c.paletteRow * 256 + 32 + k) << std::hex << c.state << " " << c.intensity;
    }

    // A key index of 300 keys texel 44.
    m_raster.SetColorKeyIndex(300);
    FillPixels(m_target, 0xDEAD);
    WalkColumns(0x408008, 10, 16, 2, 4, 4);
    SpanOf(0x408008)();
    // Texture row 2 holds indices 32 to 47. The key 300 keeps its low eight bits, 44, which is 32
    // + 12, so only k 12 stays unpainted.
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(Pixel(10 + k), k == 12 ? 0xDEADu : 32 + k) << k;
}

TEST_F(RasterSpan, DepthRules)
{
    SIndexTexture texture(64, PFID_R5G6B5);
    m_raster.SetTexture(&texture);
    m_raster.SetColor(CColor(255, 255, 255, 255));
    m_raster.SetLight(1, 1, 1, 0);
    // No texel of row 1 has this value (they are 64 to 69), so the key state rejects nothing and
    // only depth decides.
    g_nRasterColorKey = 0xFFFF;
    const uint32_t z = 1000;
    // Equal, one nearer the limit on each side, and both extremes; the largest value fails only if
    // the compare is unsigned.
    const uint32_t stored[6] = { 1000, 1001, 999, 0, 0xFFFFFFFF, 1000 };
    struct {
        const char* what;
        uint32_t state;
        // The textured states also draw at equal depth, while the flat and depth-only ones need a
        // greater one. Add and blend test depth but leave it as it was.
        bool drawsEqual, writesZ, writesPixel;
    } cases[] = {
        { "textured copy", 0x10E, true, true, true },
        { "textured key", 0x40010E, true, true, true },
        { "textured perspective", 0x0020010E, true, true, true },
        { "Add", 0x0200010E, true, false, true },
        { "blend", 0x1010010E, true, false, true },
        { "flat", 0x107, false, true, true },
        { "depth only", 0x106, false, true, false },
    };
    for (const auto& c : cases) {
        FillPixels(m_target, 0x0001);
        for (uint32_t x = 0; x < 6; ++x)
            SetPixel(m_z, 20 + x, 1, stored[x]);
        WalkColumns(c.state, 20, 6, 1, 6, 6);
        // The perspective walk's z is Z times 2^31: 1000 there too.
        if ((c.state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE)
            m_edge.z = 1000.0f / 2147483648.0f;
        // Called after the override above, since WalkColumns resets the edge's depth each time.
        SpanOf(c.state)();
        for (uint32_t x = 0; x < 6; ++x) {
            const bool passes = z > stored[x] || (c.drawsEqual && z == stored[x]);
            EXPECT_EQ(ZAt(20 + x), passes && c.writesZ ? z : stored[x]) << c.what << " " << x;
            EXPECT_EQ(Pixel(20 + x) != 0x0001, passes && c.writesPixel) << c.what << " " << x;
            // Failing pixels still step: a drawn copy shows its own column.
            if (passes && c.state == 0x10E) {
                EXPECT_EQ(Pixel(20 + x), 64 + x) << x;
            }
        }
    }

    // The 15-bit Z buffer keeps the upper half of z, strictly greater.
    CCountingBuffer z16(128, 4, PFID_Z16);
    m_raster.SetZBuffer(&z16);
    // Needed again after the change of Z buffer so that g_pRasterZBits refers to the new one; only
    // the Z row pointer is then recomputed.
    m_raster.BeginScene();
    g_pRasterZRow = g_pRasterZBits + g_nRasterZStride;
    const uint16_t halves[3] = { 0x1233, 0x1234, 0x1235 };
    for (uint32_t x = 0; x < 3; ++x)
        SetPixel(z16, 30 + x, 1, halves[x]);
    WalkColumns(0x806, 30, 3, 0, 6, 6);
    // The upper half is 0x1234, and the float's rounding touches only the low bits. Against 0x1233
    // it passes and is stored; against 0x1234 it is equal and fails; 0x1235 stays.
    m_edge.z = float(0x12345678);
    SpanOf(0x806)();
    EXPECT_EQ(GetPixel(z16, 30, 1), 0x1234u);
    EXPECT_EQ(GetPixel(z16, 31, 1), 0x1234u);
    EXPECT_EQ(GetPixel(z16, 32, 1), 0x1235u);
    // The depth passed at this column, but this state writes no colour.
    EXPECT_EQ(Pixel(30), 0x0001u);
}

TEST_F(RasterSpan, DeepTexelsInto32And24BitTargets)
{
    CCountingBuffer texture(16, 16, PFID_A8R8G8B8);
    SetPixel(texture, 0, 0, 0x80112233);
    SetPixel(texture, 1, 0, 0xFFFFFFFF);
    // Same colour as texel 0 with another top byte, which shows whether the key looks at that
    // byte.
    SetPixel(texture, 2, 0, 0x7F112233);
    m_raster.SetTexture(&texture);
    CCountingBuffer target32(128, 4, PFID_A8R8G8B8), target24(128, 4, PFID_R8G8B8);

    Bind(&target32);
    m_intensity = 32767;
    struct {
        uint32_t state;
        // At full intensity each channel is 31/32 of its value, rounded down: 0x33 (51) becomes
        // 0x31 (49) and 0xFF becomes 0xF7. Shading clears the top byte; the plain copy keeps it.
        uint32_t pixels[3];
    } cases32[] = {
        { 0x4008, { 0x80112233, 0xFFFFFFFF, 0x7F112233 } },
        { 0x104008, { 0x00102031, 0x00F7F7F7, 0x00102031 } },
        { 0x404008, { 0xDEAD, 0xFFFFFFFF, 0x7F112233 } }, // the key compares all 32 bits
    };
    m_raster.SetColorKey(CColor::FromValue(0x80112233));
    for (const auto& c : cases32) {
        FillPixels(target32, 0xDEAD);
        WalkColumns(c.state, 5, 3, 0, 4, 4);
        SpanOf(c.state, 0x1001)();
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(GetPixel(target32, 5 + k, 1), c.pixels[k]) << std::hex << c.state << " " << k;
        EXPECT_EQ(GetPixel(target32, 8, 1), 0xDEADu);
    }
    m_intensity = 0;
    WalkColumns(0x104008, 5, 3, 0, 4, 4);
    SpanOf(0x104008, 0x1001)();
    // Column 6 takes the white texel, so 0 here comes from the intensity alone.
    EXPECT_EQ(GetPixel(target32, 6, 1), 0u);

    Bind(&target24);
    FillPixels(target24, 0xABCDEF);
    WalkColumns(0x4008, 5, 1, 0, 4, 4);
    SpanOf(0x4008, 0x801)();
    // The bytes lie blue, green, red. The fourth belongs to the next pixel and would change if the
    // filler wrote four bytes at a time.
    const uint8_t* p = target24.PixelAt(5, 1);
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(p[3], 0xEF); // the next pixel's first byte
    m_intensity = 32767;
    WalkColumns(0x104008, 5, 2, 0, 4, 4);
    SpanOf(0x104008, 0x801)();
    EXPECT_EQ(GetPixel(target24, 6, 1), 0xF7F7F7u);

    // Zi32 into 24 bits: three bytes of pixel, four of Z per column.
    FillPixels(m_z, 0);
    WalkColumns(0x410E, 5, 3, 0, 4, 4);
    SpanOf(0x410E, 0x801)();
    EXPECT_EQ(ZAt(4), 0u);
    EXPECT_EQ(ZAt(5), 1000u);
    EXPECT_EQ(ZAt(7), 1000u);
    EXPECT_EQ(ZAt(8), 0u);
    // Texel 2 is 0x7F112233; its top byte has no place in a 24-bit pixel.
    EXPECT_EQ(GetPixel(target24, 7, 1), 0x112233u);

    // No record draws a deep texture with a transparency.
    m_raster.SetState(0x02004008);
    // Index 0 is the wireframe record, which the selection falls back to when no record fits.
    EXPECT_EQ(IndexOf(m_raster.m_pRoutine), 0u);
}

TEST_F(RasterSpan, ShadowReceiver)
{
    CCountingBuffer target(16, 4, PFID_A4R4G4B4);
    CCountingBuffer map(8, 8, PFID_Z16);
    SetPixel(map, 2, 3, 40000);
    m_raster.SetTexture(&map);
    m_raster.SetColor(CColor(255, 255, 255, 255));
    Bind(&target);
    FillPixels(m_z, 0x80000000u); // depth 1 everywhere
    CRasterEdge edge {};
    g_pRasterLeftEdge = &edge;
    g_nRasterSpanStart = 0;
    g_nRasterSpanEnd = 4;
    const RasterProc shadow = SpanOf(0x10117, 0x2001);

    // All parameters 0: nothing.
    shadow();
    for (uint32_t x = 0; x < 16; ++x)
        EXPECT_EQ(GetPixel(target, x, 1), 0u);

    // Every pixel projects onto map column 2, row 3 (P 1, Q 2, R 3).
    g_fShadowRowC = 1;
    g_fShadowOffA = 2;
    g_fShadowOffB = 3;
    g_fShadowMaxA = g_fShadowMaxB = 10;
    g_fShadowMinA = g_fShadowMinB = 0;
    struct {
        // Shifts the map column: 0 reads column 2, 10 would give 12 and -5 would give -3. Both of
        // those lie off the 8-column map and must leave the pixel unshadowed.
        float mapU;
        uint16_t texel;
        bool shadowed;
    } cases[] = { { 0, 40000, true }, { 0, 0, false }, { 0, 30000, false }, { 10, 40000, false },
        { -5, 40000, false } };
    for (const auto& c : cases) {
        FillPixels(target, 0);
        SetPixel(map, 2, 3, c.texel);
        SetPixel(map, 7, 7, 40000); // past the map's last column: never read as column 12
        g_fShadowMapU = c.mapU;
        shadow();
        // Pixels 0 and 3 are the ends of the span and pixel 4 lies just past it.
        EXPECT_EQ(GetPixel(target, 0, 1) != 0, c.shadowed) << c.mapU << " " << c.texel;
        EXPECT_EQ(GetPixel(target, 3, 1) != 0, c.shadowed) << c.mapU << " " << c.texel;
        EXPECT_EQ(GetPixel(target, 4, 1), 0u);
    }
}

namespace {

// An 8 x 8 quad covering pixels 0 to 7 of rows 0 to 7, texture coordinates 0 to 1.
void DrawQuad(float z = 1.0f)
{
    // Goes through the selected record's triangle routine, so set-up, edge walk and span all take
    // part. SetState must have run, as it fills the slot called here.
    RasterClearVertices();
    RasterAppendVertex({ 0, 0, z, 0, 0, 0, 0, 1, 0 });
    RasterAppendVertex({ 8, 0, z, 1, 0, 0, 0, 1, 0 });
    RasterAppendVertex({ 8, 8, z, 1, 1, 0, 0, 1, 0 });
    RasterAppendVertex({ 0, 8, z, 0, 1, 0, 0, 1, 0 });
    g_pfnRasterTriangle();
}

} // namespace

TEST_F(RasterSpan, WholePolygonsReproduceTheTexture)
{
    CCountingBuffer target(12, 12, PFID_R5G6B5), z(12, 12, PFID_Z32);
    SIndexTexture texture8(8, PFID_PALETTE8), texture16(8, PFID_R5G6B5), texture32(8, PFID_A8R8G8B8, 0x80000000);
    CCountingBuffer target32(12, 12, PFID_A8R8G8B8);
    SPaletteTable palette;
    struct {
        uint32_t state;
        CPixelBuffer* texture;
        CPixelBuffer* target;
        uint32_t offset; // the palette row 0 or 34 adds
        uint32_t top;
    } cases[] = {
        { 0x8, &texture16, &target, 0, 0 },
        { 0x0020000A, &texture16, &target, 0, 0 },
        { 0x0020010E, &texture16, &target, 0, 0 },
        { 0x8008, &texture8, &target, 0, 0 },
        { 0x0030810E, &texture8, &target, 34 * 256, 0 },
        { 0x4008, &texture32, &target32, 0, 0x80000000 },
    };
    for (const auto& c : cases) {
        // A new context for each case, so that no cached state or binding carries over from the
        // one before.
        CSoftRasterizer r;
        r.SetViewport(CScreenRect(0, 0, 11, 11));
        r.SetRenderTarget(c.target);
        r.SetZBuffer(&z);
        FillPixels(*c.target, 0xDEAD);
        FillPixels(z, 0);
        r.BeginScene();
        r.SetTexture(c.texture);
        r.SetPalette(&palette);
        r.SetState(c.state);
        // Without this check a refused state would only show up later as wrong pixels.
        ASSERT_NE(IndexOf(r.m_pRoutine), 0u) << std::hex << c.state;
        DrawQuad(0.5f);
        for (uint32_t y = 0; y < 12; ++y)
            for (uint32_t x = 0; x < 12; ++x) {
                // Eight texels over eight pixels give one texel per pixel, y * 8 + x. Column 8 and
                // row 8 lie on the quad's far edges and are not drawn.
                const uint32_t expected = x < 8 && y < 8 ? c.top + c.offset + y * 8 + x : 0xDEAD;
                ASSERT_EQ(GetPixel(*c.target, x, y), expected) << std::hex << c.state << std::dec << " " << x << "," << y;
            }
        if (c.state & RASTER_ZBUFFER) {
            // Depth 0.5 times 2^31, the same in the linear and the perspective walk.
            EXPECT_EQ(GetPixel(z, 7, 7), 0x40000000u);
        }
    }
}

TEST_F(RasterSpan, TexturesAndPalettesThatFallShort)
{
    CLogCatcher log;
    CCountingBuffer target(12, 12, PFID_R5G6B5), target32(12, 12, PFID_A8R8G8B8);
    SIndexTexture texture16(8, PFID_R5G6B5), texture8(8, PFID_PALETTE8);
    CCountingBuffer odd(100, 60, PFID_R5G6B5);
    // One row of 256 colours is enough unshaded, but shading reaches up to row 34 and so needs 35
    // rows.
    SPaletteTable shortPalette(1), palette;
    struct {
        const char* what;
        CPixelBuffer* texture;
        CPixelBuffer* palette;
        uint32_t state;
        bool drawn;
        CPixelBuffer* target = nullptr;
    } cases[] = {
        { "16-bit", &texture16, nullptr, 0x8, true },
        { "not a power of two", &odd, nullptr, 0x8, false },
        { "16-bit texels as 32-bit", &texture16, nullptr, 0x4008, false, &target32 },
        { "8-bit texels as 16-bit", &texture8, nullptr, 0x8, false },
        { "one palette row", &texture8, &shortPalette, 0x8008, true },
        { "one palette row, shaded", &texture8, &shortPalette, 0x108008, false },
        { "35 palette rows, shaded", &texture8, &palette, 0x108008, true },
    };
    for (const auto& c : cases) {
        CSoftRasterizer r;
        r.SetRenderTarget(c.target ? c.target : &target);
        r.SetTexture(c.texture);
        r.SetPalette(c.palette);
        // With this flag the deep-texture state gets past the resource test, so it is the size
        // check that has to refuse the 16-bit texture.
        if (c.state & RASTER_TEXTURE32)
            r.m_nResources |= RASTER_TEXTURE32; // as a deep texture would have left it
        // The log grows over all cases; its length here marks where this case's text begins.
        const size_t before = log.Text().size();
        r.SetState(c.state);
        EXPECT_EQ(IndexOf(r.m_pRoutine) != 0, c.drawn) << c.what;
        const std::string added = log.Text().substr(before);
        // The message must appear exactly when the selection is refused.
        EXPECT_EQ(added.find("Erreur ( CSoftRasterizer \\ SelectRoutine ) : texture ou palette trop petite") != std::string::npos,
            !c.drawn)
            << c.what;
        // Asked again, the cache answers: no second line.
        r.SetState(c.state);
        EXPECT_EQ(log.Text().size() - before, added.size()) << c.what;
    }

    // A short texture bound under a selected record takes the slots back to the wireframe.
    CSoftRasterizer r;
    r.SetRenderTarget(&target);
    r.SetTexture(&texture16);
    r.SetState(0x8);
    ASSERT_NE(IndexOf(r.m_pRoutine), 0u);
    // No SetState follows: binding alone has to check the selected record again, or the next
    // triangle would read beyond the smaller texture's layout.
    r.SetTexture(&odd);
    EXPECT_EQ(IndexOf(r.m_pRoutine), 0u);
    EXPECT_EQ(g_pfnRasterTriangle, g_RasterRoutines[0].triangle);
    r.SetTexture(&texture16);
    // A fitting texture does not bring the record back by itself in this test; the state is asked
    // for again.
    r.SetState(0x8);
    EXPECT_NE(IndexOf(r.m_pRoutine), 0u);
    r.SetTexture(nullptr);
    EXPECT_EQ(IndexOf(r.m_pRoutine), 0u);
}

TEST_F(RasterSpan, DrawTriangleDrawsNarrowTrianglesWithTheLinearTwin)
{
    CPUFeatures = kFeatures3DNow;
    SIndexTexture texture(16, PFID_PALETTE8);
    SPaletteTable palette;
    CCountingBuffer z(64, 16, PFID_Z32);
    // Draws one triangle on a fresh target and returns its pixels, either through DrawTriangle,
    // which may pick the twin, or straight through the record's own routine. The Z buffer is
    // shared, so it is cleared each time.
    auto draw = [&](uint32_t state, float width, bool throughDrawTriangle) {
        CCountingBuffer* target = new CCountingBuffer(64, 16, PFID_R5G6B5);
        CSoftRasterizer r;
        r.SetViewport(CScreenRect(0, 0, 63, 15));
        r.SetRenderTarget(target);
        r.SetZBuffer(&z);
        FillPixels(z, 0);
        r.BeginScene();
        r.SetTexture(&texture);
        r.SetPalette(&palette);
        r.SetState(state);
        RasterClearVertices();
        // The three depths differ, so linear and perspective texturing give different pixels; with
        // equal depths the comparisons below could not tell the two spans apart.
        RasterAppendVertex({ 0, 0, 1.0f, 0, 0, 0, 0, 1, 0 });
        RasterAppendVertex({ width, 2, 0.25f, 1, 0.2f, 0, 0, 0.5f, 0 });
        RasterAppendVertex({ 3, 15, 0.5f, 0.3f, 1, 0, 0, 0.8f, 0 });
        if (throughDrawTriangle)
            r.DrawTriangle();
        else
            g_pfnRasterTriangle();
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                pixels.push_back(GetPixel(*target, x, y));
        delete target;
        return pixels;
    };
    // Narrow: the twin's Linear span; wide: the record's own perspective span.
    EXPECT_EQ(draw(0x4030810E, 32.9f, true), draw(0x0010810E, 32.9f, false));
    // Proves that the two spans differ on this triangle, without which the equality above would
    // show nothing.
    EXPECT_NE(draw(0x4030810E, 32.9f, true), draw(0x0030810E, 32.9f, false));
    // At width 50 the same state keeps its own span, so the choice depends on the triangle and not
    // on the state.
    EXPECT_EQ(draw(0x4030810E, 50.0f, true), draw(0x0030810E, 50.0f, false));
}
