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

// warpSetupC at the portable face scales: the processor classes draw a face their
// coordinate words cannot address with the portable chain.
void warpSetupPortableScales();

// The processor chains: set-ups, edge walkers, the masked walkers of the Z chains
// (runs cut to the dirty blocks) and their spans.
void warpSetupFPU();
void warpSetupPII();
void warpSetupK63D();
void warpEdgeFPU();
void warpEdgePII();
void warpEdgeK63D();
void warpEdgeMaskedFPU();
void warpEdgeMaskedPII();
void warpEdgeMaskedK63D();
void warpSpanP5();
void warpSpan16MMX();
void warpSpan24MMX();
void warpSpan32MMX();
void warpSpan16BFMMX();
void warpSpan24BFMMX();
void warpSpan32BFMMX();
void warpSpanZ16MMX();
void warpSpanZ32MMX();
void warpSpanZ32CopyMMX();
void warpSpanZ16SSE2();
void warpSpan16K63D();
void warpSpan24K63D();
void warpSpan32K63D();
void warpSpanZ16K63D();
void warpSpanZ32K63D();

// The pixel loops of the spans in 16-bit coordinate words (the MMX, SSE2 and 3DNow!
// spans) run eight pixels at a time in SSE2 where the host has it, with the bits of
// their scalar form; off, every pixel takes the scalar form. On by default.
// Where the processor has AVX2, the plain 16- and 32-bit copy spans of the x87 family
// gather their texels eight at a time instead, and the exact samples at their block
// ends are divided two at a time (also under SSE2 alone); same bits again.
enum class EWarpSimd { Scalar, Sse2, Avx2 };
void WarpSetSimd(bool on); // on: the best level the processor has
bool WarpSimd();
// The level asked for, held to what the processor has.
void WarpSetSimdLevel(EWarpSimd level);
EWarpSimd WarpSimdLevel();
EWarpSimd WarpBestSimdLevel();
// Pixels drawn by the SSE2 and AVX2 loops since the start, and by the AVX2 ones alone.
uint64_t WarpSimdPixels();
uint64_t WarpAvx2Pixels();
