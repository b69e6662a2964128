// The depth-only spans of the x87 processor records: the Z buffer filled, no texture
// read, no pixel of the target written.
#pragma once

// "Zi32b15AsmMMX3", the span of the depth-only records of the Pentium MMX and Pentium
// II/III classes: for the columns g_nRasterSpanStart to g_nRasterSpanEnd - 1 of the
// 16-bit Z row at g_pRasterZRow, the depth D starts as trunc(z + ((start + 1) - x) x
// g_fRasterDzDx) of the left edge (the affine depth value, z times 2^31) and steps by
// g_nRasterDz modulo 2^32; its upper half D >> 16 is stored where it is not below the
// element (equal passes). A depth of one unit from the eye or nearer (D saturated at
// 0x80000000) stores 0x8000. Arithmetic as its set-up's: double, under the set-up's
// rounding (toward zero).
void Zi32b15AsmMMX3();
