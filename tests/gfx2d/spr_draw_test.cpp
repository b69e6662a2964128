#include "sprite_fixture.h"

#include <string>

namespace {

using kit::Bytes;
using kit::SpriteImage;

// A 5 x 4 frame: O and o opaque, t translucent (level 16), s shadow (level 8), . transparent.
const char* const g_plan[4] = { "Oo.tO", "s..tO", "ssOo.", "O.t.o" };
constexpr int PW = 5, PH = 4;

struct SRgb5 {
    uint32_t r, g, b;
};
SRgb5 PlanColour(char c)
{
    switch (c) {
    case 'O':
        return { 31, 0, 0 };
    case 'o':
        return { 0, 31, 31 };
    case 't':
        return { 10, 4, 2 };
    default:
        return { 0, 0, 0 };
    }
}

uint32_t E5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}
uint32_t FileColour(SRgb5 c, int bytes)
{
    return bytes == 2 ? kit::Rgb555(c.r, c.g, c.b) : E5(c.r) << 16 | E5(c.g) << 8 | E5(c.b);
}
uint32_t ScreenColour(SRgb5 c, const SprScreenMode& m)
{
    if (m.mode == 2)
        return E5(c.r) << 16 | E5(c.g) << 8 | E5(c.b);
    if (m.mode == 0)
        return To565(c.r, c.g, c.b);
    return kit::Rgb555(c.r, c.g, c.b);
}
uint32_t CoverageColour(char c, int bytes)
{
    SRgb5 v = c == 'O' || c == 'o' ? SRgb5 { 31, 31, 31 }
        : c == 't'                 ? SRgb5 { 16, 16, 16 }
        : c == 's'                 ? SRgb5 { 8, 8, 8 }
                                   : SRgb5 { 0, 0, 0 };
    return FileColour(v, bytes);
}

// The frame's pixels as the library should draw them: level (0 transparent) and screen colour.
struct SModelPixel {
    int level;
    uint32_t colour;
};
SModelPixel Model(int x, int y, bool levels, const SprScreenMode& m, int shadowLevel = 8)
{
    char c = g_plan[y][x];
    if (!levels)
        return { (c == '.' || c == 's') ? 0 : 31, ScreenColour(PlanColour(c), m) };
    switch (c) {
    case 'O':
    case 'o':
        return { 31, ScreenColour(PlanColour(c), m) };
    case 't':
        return { 16, ScreenColour(PlanColour(c), m) };
    case 's':
        return { shadowLevel, 0 };
    default:
        return { 0, 0 };
    }
}

Bytes PlanFile(uint32_t flags, int hotX, int hotY)
{
    int bytes = (flags & SPRF_COLOR32) ? 4 : 2;
    bool levels = flags & SPRF_LEVELS;
    SpriteImage colours(PW, PH, bytes), coverage(PW, PH, bytes);
    std::vector<uint8_t> lv;
    for (int y = 0; y < PH; ++y)
        for (int x = 0; x < PW; ++x) {
            char c = g_plan[y][x];
            colours.At(x, y) = FileColour(PlanColour(c), bytes);
            coverage.At(x, y) = CoverageColour(c, bytes);
        }
    return kit::SprFile(
        flags, { kit::EncodedFrame(colours, levels ? &coverage : nullptr, flags, hotX, hotY) });
}

struct SMasks {
    uint32_t rb, g;
};
SMasks MasksOf(const SprScreenMode& m)
{
    if (m.mode == 2)
        return { MASK32_RB, MASK32_G };
    if (m.mode == 0)
        return { MASK565_RB, MASK565_G };
    return { 0x7c1f, 0x03e0 };
}

struct SDrawCase {
    int mode; // 0, 1, 2
    uint32_t flags;
};
std::string Name(const ::testing::TestParamInfo<SDrawCase>& info)
{
    char text[32];
    snprintf(text, sizeof text, "mode%d_flags%x", info.param.mode, info.param.flags);
    return text;
}
SprScreenMode ModeOf(int mode)
{
    return mode == 0 ? SprMode565() : mode == 1 ? SprMode555() : SprMode32();
}

class SprDrawTest : public SpriteTest, public ::testing::WithParamInterface<SDrawCase> { };

// Every position against the model: inside, cut at each edge of the box, outside;
// opaque draws and translucent ones.
TEST_P(SprDrawTest, MatchesTheModelClippedAtEveryEdge)
{
    const SDrawCase& p = GetParam();
    SprScreenMode mode = ModeOf(p.mode);
    Init(mode);
    std::vector<uint8_t> block = Loaded(PlanFile(p.flags, 1, 1));
    const bool levels = p.flags & SPRF_LEVELS;
    const SMasks masks = MasksOf(mode);
    const uint32_t background = mode.mode == 2 ? 0x00406080 : 0x2a6b;
    struct SPos {
        int x, y;
    };
    const SPos positions[]
        = { { 4, 4 }, { 2, 4 }, { 9, 4 }, { 4, 2 }, { 4, 7 }, { 30, 30 }, { -100, 4 }, { 1, 1 } };
    for (int trs : { 31, 20, 0, -1 }) { // -1: the half-way draw
        for (SPos pos : positions) {
            SCanvas c(12, 10, mode, background);
            SprDest d = c.Box(2, 8, 2, 10);
            uint32_t status = trs == 31 ? Spr_Aff(block.data(), &d, pos.x, pos.y, 0)
                : trs < 0               ? Spr_AffTrs50(block.data(), &d, pos.x, pos.y, 0)
                                        : Spr_AffTrs(block.data(), &d, pos.x, pos.y, 0, uint8_t(trs));
            ASSERT_EQ(status, SPR_OK);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 12; ++x) {
                    uint32_t expected = background;
                    int fx = x - (pos.x - 1), fy = y - (pos.y - 1);
                    bool inBox = y >= 2 && y < 8 && x >= 2 && x < 10;
                    if (inBox && fx >= 0 && fx < PW && fy >= 0 && fy < PH) {
                        SModelPixel m = Model(fx, fy, levels, mode,
                            (p.flags & SPRF_NO_SHADOW_LEVEL) ? SPR_DEFAULT_SHADOW_LEVEL : 8);
                        int w = (m.level * 32 + 15) / 31;
                        if (trs < 0)
                            w = (w + 1) / 2;
                        else if (trs < 31)
                            w = (m.level * trs * 32 + 480) / 961;
                        if (m.level)
                            expected
                                = ((((m.colour & masks.rb) * w + (background & masks.rb) * (32 - w)) >> 5)
                                      & masks.rb)
                                | ((((m.colour & masks.g) * w + (background & masks.g) * (32 - w)) >> 5)
                                    & masks.g);
                    }
                    ASSERT_EQ(c.Get(x, y), expected)
                        << "pixel " << x << "," << y << " at " << pos.x << "," << pos.y << " level " << trs;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, SprDrawTest,
    ::testing::Values(SDrawCase { 1, 0x80 }, SDrawCase { 1, 0x90 }, SDrawCase { 1, 0xa0 },
        SDrawCase { 1, 0xb0 }, SDrawCase { 0, 0xa0 }, SDrawCase { 0, 0xb0 }, SDrawCase { 0, 0x130 },
        SDrawCase { 0, 0x110 }, SDrawCase { 2, 0x100 }, SDrawCase { 2, 0x110 }, SDrawCase { 2, 0x120 },
        SDrawCase { 2, 0x130 }, SDrawCase { 2, 0xb0 }, SDrawCase { 1, 0x2b0 }),
    Name);

// The documented blend on its own: level 16 of red over blue in 5-6-5.
TEST_F(SpriteTest, TranslucencyIsAWeightedBlend)
{
    EXPECT_EQ(
        ExpectedBlend(0xf800, 0x001f, 16, MASK565_RB, MASK565_G), (17u * 31 / 32) << 11 | (15u * 31 / 32));
    EXPECT_EQ(ExpectedBlend(0xf800, 0x001f, 31, MASK565_RB, MASK565_G), 0xf800u);
    EXPECT_EQ(ExpectedBlend(0xf800, 0x001f, 0, MASK565_RB, MASK565_G), 0x001fu);
}

class SprOpsTest : public SpriteTest {
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        Init(SprMode32());
        block = Loaded(PlanFile(0x130, 1, 1));
    }
    std::vector<uint8_t> block;
};

TEST_F(SprOpsTest, Queries)
{
    int32_t pair[2] = {};
    EXPECT_EQ(Spr_GetNb(block.data()), 1);
    EXPECT_EQ(Spr_Gett(block.data(), 0, pair), 1);
    EXPECT_EQ(pair[0], PW);
    EXPECT_EQ(pair[1], PH);
    EXPECT_EQ(Spr_Gett(block.data(), 1, pair), 0);
    EXPECT_EQ(Spr_Getoff(block.data(), 0, pair), 1);
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(Spr_Modoff(block.data(), -3, 7, 0), 1);
    Spr_Getoff(block.data(), 0, pair);
    EXPECT_EQ(pair[0], -3);
    EXPECT_EQ(pair[1], 7);
    Spr_Getcoord(block.data(), 0, pair);
    EXPECT_EQ(pair[0], 0);
    SCanvas c(4, 4, SprMode32());
    SprDest d = c.Dest();
    EXPECT_EQ(Spr_Aff(block.data(), &d, 0, 0, 1), SPR_ERR_TYPE);
}

TEST_F(SprOpsTest, ZonesAreClippedToTheBox)
{
    SCanvas c(12, 10, SprMode32());
    struct SCase {
        int x, y;
        SprZone zone, texture;
        int32_t result;
    };
    const SCase cases[] = {
        { 4, 4, { 3, 3, 5, 4 }, { 2, 2, 7, 6 }, 1 },
        { 2, 4, { 2, 3, 4, 4 }, { 2, 2, 5, 6 }, 1 }, // left cut
        { 9, 7, { 8, 6, 2, 2 }, { 7, 5, 3, 3 }, 1 }, // right and bottom cut
        { 40, 4, { 40, 3, 0, 4 }, {}, 0 },
    };
    for (const SCase& s : cases) {
        SprDest d = c.Box(2, 8, 2, 10);
        SprZone z {};
        EXPECT_EQ(Spr_Getz(block.data(), &d, s.x, s.y, 0, &z) != 0, s.result != 0);
        if (s.result) {
            EXPECT_EQ(z.x, s.zone.x);
            EXPECT_EQ(z.y, s.zone.y);
            EXPECT_EQ(z.width, s.zone.width);
            EXPECT_EQ(z.height, s.zone.height);
            EXPECT_TRUE(Spr_zonetexture(block.data(), &d, s.x, s.y, 0, &z));
            EXPECT_EQ(z.x, s.texture.x);
            EXPECT_EQ(z.y, s.texture.y);
            EXPECT_EQ(z.width, s.texture.width);
            EXPECT_EQ(z.height, s.texture.height);
        }
    }
}

TEST_F(SprOpsTest, TextureHasABorderAndAlphaFromTheLevels)
{
    SCanvas t(8, 8, SprMode32(), 0xdeadbeef);
    SprDest d = t.Box(-100, 100, -100, 100);
    EXPECT_EQ(Spr_Texture(block.data(), &d, 1, 1, 0), SPR_OK); // frame at (0, 0): area from (-1, -1)
    for (int y = 0; y < PH + 2; ++y)
        for (int x = 0; x < PW + 2; ++x) {
            uint32_t v = t.Get(x, y);
            if (x == 0 || y == 0 || x == PW + 1 || y == PH + 1) {
                EXPECT_EQ(v, 0u) << x << "," << y;
                continue;
            }
            SModelPixel m = Model(x - 1, y - 1, true, SprMode32());
            EXPECT_EQ(v, m.level ? (uint32_t(m.level * 8 + 7) << 24 | m.colour) : 0u) << x << "," << y;
        }
    EXPECT_EQ(t.Get(PW + 2, 0), 0xdeadbeefu);
    EXPECT_EQ(t.Get(0, PH + 2), 0xdeadbeefu);

    // Clipped on the left: the texture starts with the first column inside the box.
    SCanvas t2(8, 8, SprMode32(), 0xdeadbeef);
    d = t2.Box(0, 100, 2, 100);
    Spr_Texture(block.data(), &d, 1, 1, 0);
    EXPECT_EQ(t2.Get(0, 1), 0u); // frame pixel (2, 0): transparent
    EXPECT_EQ(t2.Get(1, 1), (16u * 8 + 7) << 24 | ScreenColour(PlanColour('t'), SprMode32()));
}

TEST_F(SprOpsTest, CollisionHitsVisiblePixelsOnly)
{
    for (int y = 0; y < PH; ++y)
        for (int x = 0; x < PW; ++x) {
            SprPoint p { 10 + x - 1, 20 + y - 1 };
            EXPECT_EQ(
                Spr_Collision(block.data(), &p, 10, 20, 0), Model(x, y, true, SprMode32()).level ? 1 : 0);
        }
    SprPoint outside { 9 - 1, 20 };
    EXPECT_EQ(Spr_Collision(block.data(), &outside, 10, 20, 0), 0);
}

TEST_F(SprOpsTest, ScaledDrawCoversTheScaledSize)
{
    SpriteImage image(101, 51, 4, 0x00ffffff);
    Bytes file = kit::SprFile(0x100, { kit::RawFrame(image, {}) });
    std::vector<uint8_t> big = Loaded(file);
    SCanvas c(120, 60, SprMode32());
    SprDest d = c.Dest();
    EXPECT_EQ(Spr_AffScaled(big.data(), &d, 0, 0, 0.5f, 0), SPR_OK);
    int width = 0, height = 0;
    for (int x = 0; x < 120; ++x)
        width += c.Get(x, 0) != 0;
    for (int y = 0; y < 60; ++y)
        height += c.Get(0, y) != 0;
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 25);
    EXPECT_EQ(Spr_AffScaled(big.data(), &d, 0, 0, 0.0f, 0), 1u);
}

TEST_F(SprOpsTest, AlphaTintAndShadowDraws)
{
    const uint32_t bg = 0x00404040;
    SCanvas a(8, 8, SprMode32(), bg), e(8, 8, SprMode32(), bg), o(8, 8, SprMode32(), bg);
    SprDest da = a.Dest(), de = e.Dest(), dob = o.Dest();
    EXPECT_EQ(Spr_Alpha(block.data(), &da, 1, 1, 0), SPR_OK);
    EXPECT_EQ(Spr_Ecl(block.data(), &de, 1, 1, 0, 31, 0, 31), SPR_OK);
    EXPECT_EQ(Spr_Omb(block.data(), &dob, 1, 1, 0, 0, 16, 31), SPR_OK);
    // (0, 0) is an opaque red pixel; (4, 0) too; (2, 0) is transparent.
    EXPECT_EQ(a.Get(0, 0), 0x00ff4040u); // added, saturated
    EXPECT_EQ(e.Get(0, 0), 0x00ff0000u); // green and blue scaled to 0 (none there)
    EXPECT_EQ(o.Get(0, 0), 0x00002140u); // the background under it scaled by 0, 16/31, 31/31
    EXPECT_EQ(a.Get(2, 0), bg);
    EXPECT_EQ(e.Get(2, 0), bg);
    EXPECT_EQ(o.Get(2, 0), bg);
}

// 8-bit frames take the 1024-byte palette, else the 512-byte one, in every mode.
TEST_F(SpriteTest, PalettedFramesInEveryMode)
{
    SpriteImage indices(3, 2, 1, 1);
    indices.At(0, 0) = 0; // transparent in a raw frame
    indices.At(2, 1) = 2;
    Bytes pal32(1024, 0), pal16(512, 0);
    auto set32 = [&](int i, uint32_t rgb) { memcpy(pal32.data() + i * 4, &rgb, 4); };
    auto set16 = [&](int i, uint32_t v) { memcpy(pal16.data() + i * 2, &v, 2); };
    set32(1, 0x00ff0000);
    set32(2, 0x000000ff);
    set16(1, kit::Rgb555(0, 31, 0));
    set16(2, kit::Rgb555(0, 0, 31));
    for (int m = 0; m < 3; ++m) {
        SprScreenMode mode = ModeOf(m);
        for (int which = 0; which < 2; ++which) {
            ResetLibrary();
            Init(mode);
            kit::SpritePalettes pals;
            if (which == 0)
                pals.pal32 = pal32, pals.pal16 = pal16;
            else
                pals.pal16 = pal16;
            std::vector<uint8_t> block = Loaded(kit::SprFile(0, { kit::RawFrame(indices, {}) }, pals));
            SCanvas c(3, 2, mode, 7);
            SprDest d = c.Dest();
            ASSERT_EQ(Spr_Aff(block.data(), &d, 0, 0, 0), SPR_OK);
            SRgb5 one = which == 0 ? SRgb5 { 31, 0, 0 } : SRgb5 { 0, 31, 0 };
            SRgb5 two = which == 0 ? SRgb5 { 0, 0, 31 } : SRgb5 { 0, 0, 31 };
            EXPECT_EQ(c.Get(0, 0), 7u);
            EXPECT_EQ(c.Get(1, 0), ScreenColour(one, mode)) << m << which;
            EXPECT_EQ(c.Get(2, 1), ScreenColour(two, mode)) << m << which;
        }
    }
}

TEST_F(SpriteTest, PaletteToolsWorkOnTheDrawingPalette)
{
    Init(SprMode32());
    SpriteImage indices(2, 2, 1, 1);
    Bytes pal32(1024, 0);
    uint32_t white = 0x00f8f8f8;
    memcpy(pal32.data() + 4, &white, 4);
    std::vector<uint8_t> block = Loaded(kit::SprFile(0, { kit::RawFrame(indices, {}) }, { {}, pal32 }));
    SCanvas c(2, 2, SprMode32());
    SprDest d = c.Dest();
    EXPECT_EQ(Spr_SavPal(block.data()), 1);
    EXPECT_EQ(Spr_Repal(block.data(), 1, 1, 31, 0, 31), 1);
    Spr_Aff(block.data(), &d, 0, 0, 0);
    EXPECT_EQ(c.Get(0, 0), 0x00f800f8u);
    EXPECT_EQ(Spr_RestoPal(block.data()), 1);
    Spr_Aff(block.data(), &d, 0, 0, 0);
    EXPECT_EQ(c.Get(0, 0), white);
    EXPECT_EQ(Spr_OmbrePal(block.data(), 0), 1);
    Spr_Aff(block.data(), &d, 0, 0, 0);
    EXPECT_EQ(c.Get(0, 0), 0u);
}

} // namespace

namespace {

// Frames decoded from coded SPW files keep the file's colours (5-5-5 here) and
// are converted as they are drawn.
TEST_F(SpriteTest, DecodedFrameEntries)
{
    Init(SprMode565());
    SpriteImage image(3, 2, 2, kit::Rgb555(31, 16, 0));
    image.At(0, 0) = 0;
    Bytes record = kit::EncodedFrame(image, nullptr, 0xa0, -1, 0);
    SprDllHandle library = SprDllLoadLibrary("spr_p6.dll");
    auto aff = reinterpret_cast<SpwcAffFn>(SprDllGetProcAddress(library, "AFF_SPWC"));
    auto texture = reinterpret_cast<SpwcTextureFn>(SprDllGetProcAddress(library, "SPWC_TEXTURE"));
    auto hit = reinterpret_cast<SpwcCollisionFn>(SprDllGetProcAddress(library, "SPWC_COLLISION"));
    const uint32_t flags = SPRF_CODED | SPRF_LZSS | 0xa0;
    uint8_t palettes[4] = {};
    SCanvas c(5, 3, SprMode565(), 0x1111);
    SprDest d = c.Dest();
    EXPECT_NE(aff(record.data(), &d, flags, palettes), 0);
    EXPECT_EQ(c.Get(0, 0), 0x1111u);
    EXPECT_EQ(c.Get(1, 0), 0x1111u); // transparent pixel at (1, 0)
    EXPECT_EQ(c.Get(2, 0), To565(31, 16, 0));
    EXPECT_EQ(c.Get(3, 1), To565(31, 16, 0));
    EXPECT_EQ(c.Get(4, 1), 0x1111u);
    SprPoint p { 1, 0 }, q { 2, 0 };
    EXPECT_EQ(hit(record.data(), &p, flags, palettes), 0);
    EXPECT_EQ(hit(record.data(), &q, flags, palettes), 1);
    SCanvas t(6, 4, SprMode565(), 0x1111);
    SprDest td = t.Box(-10, 10, -10, 10);
    EXPECT_NE(texture(record.data(), &td, 0, 0, flags, palettes), 0);
    EXPECT_EQ(t.Get(0, 0), 0u);
    EXPECT_EQ(t.Get(2, 1), 0xf000u | (31u >> 1) << 8 | (16u >> 1) << 4); // a4r4g4b4, opaque
}

} // namespace
