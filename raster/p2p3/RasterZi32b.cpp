// The depth-only spans of the x87 processor records.
#include "raster/p2p3/RasterZi32b.h"

#include "raster/RasterFlatSpans.h"

namespace {

template <typename Element>
void DepthOnly()
{
    const CRasterEdge& e = *g_pRasterLeftEdge;
    // The distance from the edge to the first pixel's centre: start 10 and x 10.25 give 11 - 10.25
    // = 0.75.
    const double dx = double(g_nRasterSpanStart + 1) - double(e.x);
    // The signed result is reread as unsigned, so the saturated 0x80000000 counts as a near depth,
    // not a negative one.
    RasterDepthRun<Element>(uint32_t(RasterTrunc(double(e.z) + dx * double(g_fRasterDzDx))));
}

} // namespace

void Zi32b32AsmMMX3() { DepthOnly<uint32_t>(); }
void Zi32b15AsmMMX3() { DepthOnly<uint16_t>(); }

RasterProc RasterSpanZi32b(uint32_t state)
{
    switch (state) {
    case RASTER_Z32 | RASTER_ZBUFFER | RASTER_DEPTH:
        return Zi32b32AsmMMX3;
    case RASTER_ZB15 | RASTER_ZBUFFER | RASTER_DEPTH:
        return Zi32b15AsmMMX3;
    default:
        return nullptr;
    }
}
