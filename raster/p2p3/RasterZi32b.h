// The depth-only spans of the x87 processor records: the Z buffer filled, no texture
// read, no pixel of the target written.
#pragma once

#include "raster/Raster.h"

#include <cstdint>

// For the columns g_nRasterSpanStart to g_nRasterSpanEnd - 1 of the Z row at g_pRasterZRow,
// the depth D starts as trunc(z + ((start + 1) - x) x g_fRasterDzDx) of the left edge (the
// affine depth value, z times 2^31) and steps by g_nRasterDz modulo 2^32. Arithmetic as
// the set-up's: double, under its rounding (toward zero). A depth of one unit from the eye
// or nearer saturates D at 0x80000000.
// "Zi32b32AsmMMX3": D itself stored in the 32-bit element where not below it (unsigned;
// equal passes).
void Zi32b32AsmMMX3();
// "Zi32b15AsmMMX3", the span of the depth-only records of the Pentium MMX and Pentium II/III
// classes into a 16-bit Z buffer: the upper half D >> 16 stored where not below the element
// (0x8000 at depth 1).
void Zi32b15AsmMMX3();
// The span of a depth-only state word: 0x106 the 32-bit elements, 0x806 the 16-bit ones;
// null for any other state.
RasterProc RasterSpanZi32b(uint32_t state);
