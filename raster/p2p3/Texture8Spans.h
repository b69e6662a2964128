// The span fillers of the 8-bit paletted texture records of the MMX and Pentium II/III
// classes (kinds 0x604 and 0x628: 15- and 16-bit targets): the kernel of the Texture16
// spans (raster/p2p3/Span1516.h) with each texel an index into the bound palette
// (g_pRasterPalette: row 0 the colours of the 256 indices in the target's format, rows 3
// to 34 their colours at the 32 intensity levels). The key is compared with the index,
// zero-extended, against the whole 32-bit g_nRasterColorKey. Copy, key, the saturating add
// and subtract and the three light-weighted forms; with intensity (the level of each
// pixel's lane picks the row): copied, keyed, blended over the pixel with the light factors
// as opacities, or added. Linear or FastPerspective, with or without the 32-bit Z buffer:
// 52 states, 104 records. The subtracted green of DestSubSrcVar also takes the high half
// of the scaled word (its value 2 where that half's bit 5 is set).
#pragma once

#include "raster/Raster.h"

#include <cstddef>

// The paletted span of a record of those classes; null for any other record.
RasterProc RasterTexture8Span(size_t record);
