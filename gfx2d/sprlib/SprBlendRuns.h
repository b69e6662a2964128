// Blending runs of pixels into the destination, the inner loops of the translucent
// draws: out = (src x w + dst x (32 - w)) >> 5 per channel field, exactly as
// SprBlend. The vectorised forms cover the three usual screen layouts (5-6-5,
// x-5-5-5 and 8-8-8-x); any other layout, or a processor without SSE2, takes the
// scalar loops.
#pragma once

#include "gfx2d/sprlib/SprColor.h"

#include <cstdint>

enum ESprBlendLayout {
    SPR_BLEND_SCALAR, // SprBlend pixel by pixel
    SPR_BLEND_565,
    SPR_BLEND_555,
    SPR_BLEND_8888,
};

// The form the runs of a draw take: a vectorised one when the processor has SSE2
// and the blend masks are those of a usual layout.
ESprBlendLayout SprChooseBlendLayout(bool wide, uint32_t maskRB, uint32_t maskG);

// d[i] = blend(s[i], d[i], w) for n pixels of the destination's size; s need not
// be aligned; a null s blends black. The layout must not be SPR_BLEND_SCALAR.
void SprBlendRunSse2(ESprBlendLayout layout, void* d, const void* s, int n, uint32_t w);
// The same with a weight (0-32) per pixel.
void SprBlendWeightsSse2(ESprBlendLayout layout, void* d, const void* s, const uint8_t* w, int n);
