#include "gfx2d/sprlib/SprColor.h"

namespace {
uint32_t Field(uint8_t shift, uint8_t loss)
{
    return loss >= 8 ? 0 : (0xffu >> loss) << shift;
}

uint32_t Extract(uint32_t pixel, uint8_t shift, uint8_t loss)
{
    if (loss >= 8)
        return 0;
    int bits = 8 - loss;
    uint32_t v = (pixel >> shift) & (0xffu >> loss);
    uint32_t out = v << loss;
    for (int have = bits; have < 8; have += bits)
        out |= (v << loss) >> have;
    return out & 0xff;
}
} // namespace

const uint8_t g_sprLevelWeight[32] = {
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    9,
    10,
    11,
    12,
    13,
    14,
    15,
    17,
    18,
    19,
    20,
    21,
    22,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    30,
    31,
    32,
};

void SprScaledWeights(int t, uint8_t out[32])
{
    t &= 31;
    for (int l = 0; l < 32; ++l)
        out[l] = uint8_t((l * t * 32 + 480) / 961);
}

void SprColorSpace::Set(const SprScreenMode& m)
{
    mode = m;
    wide = m.mode == 2;
    for (int v = 0; v < 256; ++v) {
        red[v] = m.rLoss >= 8 ? 0 : uint32_t(v >> m.rLoss) << m.rShift;
        green[v] = m.gLoss >= 8 ? 0 : uint32_t(v >> m.gLoss) << m.gShift;
        blue[v] = m.bLoss >= 8 ? 0 : uint32_t(v >> m.bLoss) << m.bShift;
    }
    for (int v = 0; v < 32; ++v) {
        red5[v] = red[SprExpand5(v)];
        green5[v] = green[SprExpand5(v)];
        blue5[v] = blue[SprExpand5(v)];
    }
    maskRB = Field(m.rShift, m.rLoss) | Field(m.bShift, m.bLoss);
    maskG = Field(m.gShift, m.gLoss);
    standard32 = wide && m.rShift == 16 && m.rLoss == 0 && m.gShift == 8 && m.gLoss == 0 && m.bShift == 0
        && m.bLoss == 0;
}

uint32_t SprColorSpace::ToRgb(uint32_t pixel) const
{
    return Extract(pixel, mode.rShift, mode.rLoss) << 16 | Extract(pixel, mode.gShift, mode.gLoss) << 8
        | Extract(pixel, mode.bShift, mode.bLoss);
}
