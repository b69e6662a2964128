// Colours inside the blitter library: the screen's pixel layout (from the mode
// record), 8-bit channel tables into it, and the weights of the 32 levels.
#pragma once

#include "gfx2d/sprlib/SprFormat.h"

#include <cstdint>

struct SprColorSpace {
    SprScreenMode mode {};
    bool wide = false; // 4 bytes per pixel
    bool standard32 = false; // 32-bit pixels laid out as bytes blue, green, red, x
    uint32_t red[256] {}, green[256] {}, blue[256] {}; // channel byte -> screen bits
    uint32_t red5[32] {}, green5[32] {}, blue5[32] {}; // 5-bit channel -> screen bits
    uint32_t maskRB = 0, maskG = 0; // blend masks: red and blue fields, green field

    void Set(const SprScreenMode& m);
    // 0xRRGGBB of a screen pixel.
    uint32_t ToRgb(uint32_t pixel) const;
    uint32_t FromRgb(uint32_t rgb) const
    {
        return red[(rgb >> 16) & 255] | green[(rgb >> 8) & 255] | blue[rgb & 255];
    }
};

// 5-bit channel to 8 bits (bit replication).
inline uint32_t SprExpand5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}
inline uint32_t SprRgbFrom555(uint32_t v)
{
    return SprExpand5((v >> 10) & 31) << 16 | SprExpand5((v >> 5) & 31) << 8 | SprExpand5(v & 31);
}

// Level 0-31 to a blend weight 0-32: round(level x 32 / 31), so 31 is opaque.
extern const uint8_t g_sprLevelWeight[32];
// Weights of the 32 levels for a whole-sprite level t (0-31): round(l x t x 32 / 961).
void SprScaledWeights(int t, uint8_t out[32]);

// A weighted blend of source and destination with weight w of 32, on two
// interleaved channel groups (masks from the colour space) so that one
// multiplication serves two channels.
inline uint32_t SprBlend(uint32_t s, uint32_t d, uint32_t w, uint32_t maskRB, uint32_t maskG)
{
    uint32_t rb = (((s & maskRB) * w + (d & maskRB) * (32 - w)) >> 5) & maskRB;
    uint32_t g = (((s & maskG) * w + (d & maskG) * (32 - w)) >> 5) & maskG;
    return rb | g;
}
