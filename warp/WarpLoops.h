// The panorama's portable warp chain: the polygon set-up, its edge set-up, the edge
// walker and the eight spans (16-, 24- and 32-bit, plain and bilinear, and the Z spans).
#pragma once

#include "raster/RasterSetup.h"

void warpSetupC();
void warpEdgeSetupC(const CRasterVertex* a, const CRasterVertex* b, CRasterEdge* e, bool xOnly);
void warpEdgeC();
void warpSpan16C();
void warpSpan32C();
void warpSpan24C();
void warpSpan16BFC();
void warpSpan32BFC();
void warpSpan24BFC();
void warpSpanZ32C();
void warpSpanZ16C();

// The set-up of the processor chains until their own routines exist: warpSetupC at
// the portable face scales.
void warpSetupPortableScales();
