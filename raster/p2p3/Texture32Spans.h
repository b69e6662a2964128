// The span fillers of the 32-bit-texture records of the Pentium II/III class (kinds 0x1028
// and 0x828: 32- and 24-bit targets): the kernel of raster/p2p3/Span1516.h, the texel
// stored in the target's byte order as it is or with its four bytes shaded, four bytes a
// pixel or the first three.
#pragma once

#include "raster/Raster.h"

#include <cstddef>

// The Texture32 span of a record of that class; null for any other record.
RasterProc RasterTexture32Span(size_t record);
