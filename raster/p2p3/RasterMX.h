// The triangle set-ups and edge walkers of the Pentium MMX records (kind 0x604): the
// x87 kernel of the Pentium II/III records (raster/p2p3/RasterKernel.h) with the Pentium
// MMX switch. Beside the Pentium II/III forms they take the intensity as it comes (no
// clamp at full light), order the lower part of a triangle whose upper part lies above
// the clip by the edges' x at the clip row, clip the span's left end as an integer, and
// truncate the affine texture steps g_nRasterDu/Dv from the stored float gradients.
#pragma once

#include "raster/Raster.h"

#include <cstdint>

void RasterTriangleLinearMX();
void RasterEdgeLinearMX();
void RasterTriangleFastPerspectiveMX();
void RasterEdgeFastPerspectiveMX();
void RasterTriangleLinearGouraudmonoMX();
void RasterEdgeLinearGouraudmonoMX();
void RasterTriangleFastPerspectiveGouraudmonoMX();
void RasterEdgeFastPerspectiveGouraudmonoMX();
void RasterTriangleLinearZi32MX();
void RasterEdgeLinearZi32MX();
void RasterTriangleFastPerspectiveZi32MX();
void RasterEdgeFastPerspectiveZi32MX();
void RasterTriangleLinearZi32GouraudmonoMX();
void RasterEdgeLinearZi32GouraudmonoMX();
void RasterTriangleFastPerspectiveZi32GouraudmonoMX();
void RasterEdgeFastPerspectiveZi32GouraudmonoMX();
// Depth alone into the 16-bit Z buffer: x and the affine depth value (z times 2^31), the Z
// row pointer and step; no texture, and the target row is neither set nor advanced.
void RasterTriangleZi32b15MX();
void RasterEdgeZi32b15MX();

// The set-up and edge walker of a Pentium MMX record's state word; null for a state no
// family of this file draws.
RasterProc RasterTriangleMX(uint32_t state);
RasterProc RasterEdgeMX(uint32_t state);
