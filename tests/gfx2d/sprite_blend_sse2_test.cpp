// The SSE2 blends of the sprite library give the same bytes as its scalar loops:
// the run blends against SprBlend for every weight, and whole random sprites drawn
// both ways in every screen mode, clipped at the edges.
#include "gfx2d/sprlib/SprBlendRuns.h"
#include "pixel/PixelCpu.h"
#include "sprite_fixture.h"

#include <random>

namespace {

using kit::Bytes;
using kit::SpriteImage;

struct SFeatures {
    explicit SFeatures(uint32_t features) { SetPixelCpuFeatureOverride(features); }
    ~SFeatures() { ClearPixelCpuFeatureOverride(); }
};

struct SLayoutCase {
    ESprBlendLayout layout;
    int bytes;
    uint32_t maskRB, maskG;
};
const SLayoutCase kLayouts[] = {
    { SPR_BLEND_565, 2, MASK565_RB, MASK565_G },
    { SPR_BLEND_555, 2, 0x7c1f, 0x03e0 },
    { SPR_BLEND_8888, 4, MASK32_RB, MASK32_G },
};

TEST(SpriteBlendSse2, LayoutFollowsTheProcessorFeaturesAndTheMasks)
{
    {
        SFeatures sse2(PIXEL_CPU_SSE2);
        for (const SLayoutCase& c : kLayouts)
            EXPECT_EQ(SprChooseBlendLayout(c.bytes == 4, c.maskRB, c.maskG), c.layout);
        EXPECT_EQ(SprChooseBlendLayout(false, 0x7c1f, 0x07e0), SPR_BLEND_SCALAR);
        EXPECT_EQ(SprChooseBlendLayout(true, 0xf81f, 0x07e0), SPR_BLEND_SCALAR);
        EXPECT_EQ(SprChooseBlendLayout(true, 0xff0000ff, 0x00ff00), SPR_BLEND_SCALAR);
    }
    SFeatures none(0);
    for (const SLayoutCase& c : kLayouts)
        EXPECT_EQ(SprChooseBlendLayout(c.bytes == 4, c.maskRB, c.maskG), SPR_BLEND_SCALAR);
}

// Every weight and run length 0-40 over random pixels (bits outside the fields
// set too), from a source, from black, and with a weight per pixel.
TEST(SpriteBlendSse2, RunsMatchTheScalarBlend)
{
    std::mt19937 rng(7);
    for (const SLayoutCase& c : kLayouts) {
        const uint32_t all = c.bytes == 4 ? 0xffffffffu : 0xffffu;
        for (int n = 0; n <= 40; ++n) {
            for (uint32_t w = 0; w <= 32; ++w) {
                std::vector<uint8_t> src(size_t(n) * c.bytes + 1), dst(size_t(n) * c.bytes);
                std::vector<uint8_t> weights(static_cast<size_t>(n));
                for (uint8_t& b : src)
                    b = uint8_t(rng());
                for (uint8_t& b : dst)
                    b = uint8_t(rng());
                for (uint8_t& b : weights)
                    b = uint8_t(rng() % 33);
                auto get = [&](const std::vector<uint8_t>& v, size_t off, int i) {
                    uint32_t x = 0;
                    memcpy(&x, v.data() + off + size_t(i) * c.bytes, c.bytes);
                    return x & all;
                };
                // The source starts one byte in: the blends take unaligned colours.
                for (int kind = 0; kind < 3; ++kind) {
                    std::vector<uint8_t> out = dst;
                    const uint8_t* s = kind == 1 ? nullptr : src.data() + 1;
                    if (kind == 2)
                        SprBlendWeightsSse2(c.layout, out.data(), s, weights.data(), n);
                    else
                        SprBlendRunSse2(c.layout, out.data(), s, n, w);
                    for (int i = 0; i < n; ++i) {
                        uint32_t sv = kind == 1 ? 0 : get(src, 1, i);
                        uint32_t wi = kind == 2 ? weights[size_t(i)] : w;
                        uint32_t expected = SprBlend(sv, get(dst, 0, i), wi, c.maskRB, c.maskG);
                        ASSERT_EQ(get(out, 0, i), expected) << "layout " << c.layout << " n " << n << " w "
                                                            << wi << " kind " << kind << " i " << i;
                    }
                }
            }
        }
    }
}

// A frame kind: file flags and the bytes of its colours (1: palette indices).
struct SFrameKind {
    uint32_t flags;
    int bytes;
    bool raw;
};
const SFrameKind kFrames[] = {
    { SPRF_LEVELS | SPRF_COLOR16, 2, true },
    { SPRF_LEVELS | SPRF_COLOR32, 4, true },
    { SPRF_LEVELS, 1, true },
    { SPRF_COLOR16, 2, true },
    { SPRF_LEVELS | SPRF_RLE | SPRF_COLOR16, 2, false },
    { SPRF_LEVELS | SPRF_RLE | SPRF_COLOR16 | SPRF_NO_SHADOW_LEVEL, 2, false },
    { SPRF_LEVELS | SPRF_RLE | SPRF_COLOR32, 4, false },
    { SPRF_RLE | SPRF_COLOR16, 2, false },
    { SPRF_RLE | SPRF_COLOR32, 4, false },
};

// Random runs of one pixel class so that the rows hold runs of every length.
Bytes RandomFile(const SFrameKind& k, int width, int height, std::mt19937& rng)
{
    SpriteImage colours(width, height, k.bytes), coverage(width, height, k.bytes == 1 ? 4 : k.bytes);
    std::vector<uint8_t> levels;
    const uint32_t colourMask = k.bytes == 4 ? 0xffffff : k.bytes == 2 ? 0x7fff : 0xff;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            int run = 1 + int(rng() % (rng() % 3 ? 24 : 200)), cls = int(rng() % 4);
            for (; run > 0 && x < width; --run, ++x) {
                uint32_t colour = rng() & colourMask;
                int level = cls == 0 ? 0 : cls == 1 ? 31 : 1 + int(rng() % 30);
                if (cls != 0 && colour == 0)
                    colour = 1;
                colours.At(x, y) = (k.flags & SPRF_LEVELS) || cls != 0 ? colour : 0;
                // Coverage for the encoder: its brightness sorts the pixels into runs.
                coverage.At(x, y) = cls == 0 ? 0 : (rng() & (k.bytes == 2 ? 0x7fff : 0xffffff)) | 1;
                levels.push_back(uint8_t(level));
            }
        }
    }
    Bytes frame;
    if (k.raw)
        frame = kit::RawFrame(colours, (k.flags & SPRF_LEVELS) ? levels : std::vector<uint8_t> {}, 3, 2);
    else
        frame = kit::EncodedFrame(colours, &coverage, k.flags, 3, 2);
    if (frame.empty())
        return {};
    kit::SpritePalettes pals;
    if (k.bytes == 1) {
        pals.pal16.resize(512);
        pals.pal32.resize(1024);
        for (uint8_t& b : pals.pal16)
            b = uint8_t(rng());
        for (uint8_t& b : pals.pal32)
            b = uint8_t(rng());
    }
    return kit::SprFile(k.flags, { frame }, pals);
}

class SpriteBlendSse2Draw : public SpriteTest { };

// Random sprites 1-70 (and 65-200) pixels wide at random places (many cut by the box's edges),
// drawn plainly, translucent at a random level and half-way, with the scalar loops
// and with SSE2 over the same random background.
TEST_F(SpriteBlendSse2Draw, DrawsMatchTheScalarLoopsInEveryMode)
{
    std::mt19937 rng(1234);
    constexpr int CW = 220, CH = 14, ROUNDS = 30, DRAWS = 6;
    int changed = 0;
    for (int m = 0; m < 3; ++m) {
        SprScreenMode mode = m == 0 ? SprMode565() : m == 1 ? SprMode555() : SprMode32();
        ResetLibrary();
        Init(mode);
        for (const SFrameKind& k : kFrames) {
            for (int round = 0; round < ROUNDS; ++round) {
                // Every fourth sprite is wider, so that long runs are blended in parts.
                int width = round % 4 ? 1 + int(rng() % 70) : 65 + int(rng() % 136),
                    height = 1 + int(rng() % 6);
                Bytes file = RandomFile(k, width, height, rng);
                if (file.empty())
                    continue;
                std::vector<uint8_t> block = Loaded(file);
                SCanvas background(CW, CH, mode);
                for (uint8_t& b : background.memory)
                    b = uint8_t(rng());
                for (int draw = 0; draw < DRAWS; ++draw) {
                    int x = int(rng() % (CW + 40)) - 20, y = int(rng() % (CH + 8)) - 4;
                    int level = int(rng() % 33) - 1; // -1: half-way, 31: plain
                    SCanvas out[2] = { background, background };
                    for (int form = 0; form < 2; ++form) {
                        SFeatures features(form ? uint32_t(PIXEL_CPU_SSE2) : 0u);
                        SprDest d = out[form].Box(1, CH - 1, 2, CW - 3);
                        uint32_t status = level == 31 ? Spr_Aff(block.data(), &d, x, y, 0)
                            : level < 0               ? Spr_AffTrs50(block.data(), &d, x, y, 0)
                                                      : Spr_AffTrs(block.data(), &d, x, y, 0, uint8_t(level));
                        ASSERT_EQ(status, SPR_OK);
                    }
                    ASSERT_TRUE(out[0].memory == out[1].memory)
                        << "mode " << m << " flags " << std::hex << k.flags << std::dec << " width " << width
                        << " height " << height << " at " << x << "," << y << " level " << level;
                    changed += out[1].memory != background.memory;
                }
            }
        }
    }
    // A good part of the draws reach the box.
    EXPECT_GT(changed, 3 * int(std::size(kFrames)) * ROUNDS * DRAWS / 4);
}

} // namespace
