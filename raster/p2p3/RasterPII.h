// The triangle set-ups and edge walkers of the Pentium II/III records (kinds 0x628,
// 0x828 and 0x1028). One kernel with switches (perspective, and the intensity and
// depth values that later families add) serves every record of a family whatever its
// texture and target: only the span differs.
//
// They keep the contract of raster/RasterSetup.h (the triangle scratch) and work as
// the x87 does under g_nRasterFpuControl: double precision rounded toward zero while
// the set-up runs (the caller's mode is given back on return), floats stored rounded
// toward zero, conversions by RasterTrunc.
#pragma once

#include "raster/Raster.h"

#include <cstdint>

// Affine: u and v scaled, integer steps in g_nRasterDu / g_nRasterDv.
void RasterTriangleLinearPII();
void RasterEdgeLinearPII();
// Perspective: u and v scaled and multiplied by the depth value z, which the edges
// carry too; float gradients and their 32-pixel forms.
void RasterTriangleFastPerspectivePII();
void RasterEdgeFastPerspectivePII();
// With the intensity: the vertex intensity (c2) clamped at 1.0 and scaled to 32767, the
// edges carrying it, its float gradient and g_nRasterDi.
void RasterTriangleLinearGouraudmonoPII();
void RasterEdgeLinearGouraudmonoPII();
void RasterTriangleFastPerspectiveGouraudmonoPII();
void RasterEdgeFastPerspectiveGouraudmonoPII();
// With the 32-bit Z buffer: the row pointer g_pRasterZRow beside the target's, the Z
// step g_nRasterDz; the affine forms carry z scaled by 2^31 (31 added to its exponent).
void RasterTriangleLinearZi32PII();
void RasterEdgeLinearZi32PII();
void RasterTriangleFastPerspectiveZi32PII();
void RasterEdgeFastPerspectiveZi32PII();
void RasterTriangleLinearZi32GouraudmonoPII();
void RasterEdgeLinearZi32GouraudmonoPII();
void RasterTriangleFastPerspectiveZi32GouraudmonoPII();
void RasterEdgeFastPerspectiveZi32GouraudmonoPII();
// Depth alone (states 0x106 and 0x806): x and the affine depth value (z times 2^31), the
// Z row pointer and g_nRasterDz; no texture, and the target row is neither set nor
// advanced. A flat bottom's edges are ordered by their x steps.
void SetupZi32bPII();
void EdgeZi32bPII();
// The shadow receiver (state 0x10117): x alone, both row pointers, no gradient; the walker
// keeps g_fShadowRowC/A/B on the current row. Flat bottoms as the depth-only pair's.
void SetupShadowFlatPII();
void EdgeShadowFlatPII();

// The set-up and edge walker of a Pentium II/III record's state word; null for a state
// no family of this file draws yet.
RasterProc RasterTrianglePII(uint32_t state);
RasterProc RasterEdgePII(uint32_t state);
// The own span of a Pentium II/III record of kind `kind` that draws no texture: the
// depth-only spans of both Z formats, the shadow receivers of class 0x08 (x87) and class
// 0x20 (SSE); null for any other record.
RasterProc RasterSpanPII(uint32_t kind, uint32_t state);
