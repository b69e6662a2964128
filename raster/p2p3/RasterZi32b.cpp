// The depth-only spans of the x87 processor records.
#include "raster/p2p3/RasterZi32b.h"

#include "raster/RasterSetup.h"

void Zi32b15AsmMMX3()
{
    const CRasterEdge& e = *g_pRasterLeftEdge;
    const int32_t start = g_nRasterSpanStart, end = g_nRasterSpanEnd;
    uint32_t d = uint32_t(RasterTrunc(double(e.z) + (double(start + 1) - double(e.x)) * double(g_fRasterDzDx)));
    const uint32_t dz = uint32_t(g_nRasterDz);
    uint16_t* z = reinterpret_cast<uint16_t*>(g_pRasterZRow) + start;
    for (int32_t c = start; c < end; ++c, ++z, d += dz) {
        const uint16_t stored = uint16_t(d >> 16);
        if (stored >= *z)
            *z = stored;
    }
}
