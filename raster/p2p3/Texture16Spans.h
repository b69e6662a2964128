// The span fillers of the 16-bit-texture records of the MMX and Pentium II/III classes
// (kinds 0x604 and 0x628: 15- and 16-bit targets): the kernel of raster/p2p3/Span1516.h,
// the texel a colour of the target's format.
#pragma once

#include "raster/Raster.h"

#include <cstddef>

// The Texture16 span of a record of those classes; null for any other record.
RasterProc RasterTexture16Span(size_t record);
