/*
 * Holds the switch and pixel counter of the SSE2 span loops; without SSE2, RasterSpanSimd reports
 * false whatever was set.
 */
#include "raster/p2p3/RasterSpanMMX.h"

bool g_bRasterSpanSimd = true;
uint64_t g_nRasterSpanSimdPixels;

void RasterSpanSetSimd(bool on) { g_bRasterSpanSimd = on; }
uint64_t RasterSpanSimdPixels() { return g_nRasterSpanSimdPixels; }
bool RasterSpanSimd()
{
#if defined(__SSE2__)
    return g_bRasterSpanSimd;
#else
    return false;
#endif
}
