// The K6-3D records (class 0x10, kinds 0x610, 0x810, 0x1010 and 0x2010): one set-up and
// edge-walking engine, its attributes chosen by switches (perspective, the 32-bit Z
// buffer, the intensity, depth alone, the shadow receiver), and the spans, one skeleton
// instantiated per textured record, and the untextured spans of SpanFlatK63D.cpp.
//
// They keep the contract of raster/RasterSetup.h (the triangle scratch) in the 3DNow!
// arithmetic of raster/k63d/K63DFloat.h: single precision rounded to nearest, true
// reciprocals without infinities, saturating conversions. No floating-point mode is
// changed. Each fan triangle is classified by its three rows; the right edge is the
// one of the greater x step (flat tops: of the greater x on the first row), a tie
// going by a fixed rule on the first-named edge (see RasterK63D.cpp).
#pragma once

#include "raster/Raster.h"

#include <cstdint>

// Affine and perspective texturing without Z buffer and without intensity.
void LinearSetupK63D();
void LinearEdgeK63D();
void FastPerspectiveSetupK63D();
void FastPerspectiveEdgeK63D();
// With the 32-bit Z buffer: the affine pair carries z times 2^31, the perspective pair z
// itself (the divisor) and hands the spans g_nRasterDz = gradient x 2^31.
void Zi32LinearSetupK63D();
void Zi32LinearEdgeK63D();
void Zi32FastPerspectiveSetupK63D();
void Zi32FastPerspectiveEdgeK63D();
// With the Z buffer and the intensity (c2 clamped at 1.0, times 32767).
void Zi32LinearGouraudmonoSetupK63D();
void Zi32LinearGouraudmonoEdgeK63D();
void Zi32FastPerspectiveGouraudmonoSetupK63D();
void Zi32FastPerspectiveGouraudmonoEdgeK63D();
// The intensity without Z buffer.
void SetupLinearGouraudmonoK63D();
void EdgeLinearGouraudmonoK63D();
void SetupFastPerspectiveGouraudmonoK63D();
void EdgeFastPerspectiveGouraudmonoK63D();
// Depth alone into the 32- or 16-bit Z buffer (states 0x106, 0x806): x and the affine
// depth value (z times 2^31) carried, the Z row pointer and g_nRasterDz; u and v are left as
// they are, and the target row is neither set nor advanced.
void Zi32bSetupK63D();
void Zi32bEdgeK63D();
// The shadow receiver (state 0x10117): x alone, both row pointers, no gradient; the walker
// keeps g_fShadowRowC/A/B on the current row.
void ShadowFlatSetupK63D();
void ShadowFlatEdgeK63D();

// The set-up and edge walker of a textured, depth-only or shadow state word; null for any other.
RasterProc RasterTriangleK63D(uint32_t state);
RasterProc RasterEdgeK63D(uint32_t state);
// The span of a state word (twin flag aside) into a target (RASTER_TARGET_1516, _24 or
// _32); null where none exists.
RasterProc RasterSpanK63D(uint32_t state, uint32_t target);
// Each group's span of a state word without the twin flag, null for any other: 16-bit
// and 8-bit paletted textures into 15/16-bit targets, 32-bit textures into 32- and 24-bit
// targets.
RasterProc RasterSpan16K63D(uint32_t state);
RasterProc RasterSpan8K63D(uint32_t state);
RasterProc RasterSpan32K63D(uint32_t state, uint32_t target);
// The untextured spans: depth alone (0x106 and 0x806, into 15/16-bit targets' records) and
// the shadow receiver (0x10117, into another 16-bit format); null for any other.
RasterProc RasterSpanFlatK63D(uint32_t state, uint32_t target);
// A class-0x10 record of `kind` and `state` takes the three routines together once its
// span exists: true when `record` was given them.
bool RasterRoutinesK63D(uint32_t kind, uint32_t state, CRasterRoutine& record);
