// The span fillers of the 16-bit-texture records of the MMX and Pentium II/III classes
// (kinds 0x604 and 0x628: 15- and 16-bit targets). One kernel, instantiated per state
// word, serves both records of a state: Linear or FastPerspective walk, the 32-bit
// Z buffer, the colour key, the intensity, and how the texel meets the pixel (copied;
// added or subtracted with saturation per channel; weighted by the light factors before;
// blended over it with the light factors as opacities). Texel and target have the same
// format; 5-6-5 and 5-5-5 differ only by the channel masks g_qRasterSplitMask (the low
// half: red and blue, the high half: green) and g_qRasterAuxMask (the bits above each
// channel in its saturating byte or word).
//
// The pixel arithmetic is that of 16-bit lanes: red and blue share a word (blue in its low
// byte, red in its high byte), green has its own. Scaling a texel by a factor f (0 to 32)
// shifts the word pair left by 5 as one 32-bit word, multiplies each half by its factor
// modulo 2^16 and shifts back by 10; on 5-5-5 targets that drops red's lowest bit. Full
// intensity (32767) gives the factor 31: 31/32 of the texel.
#pragma once

#include "raster/Raster.h"

#include <cstddef>

// The Texture16 span of a record of those classes; null for any other record.
RasterProc RasterTexture16Span(size_t record);
