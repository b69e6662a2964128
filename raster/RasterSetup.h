// The polygon the rasteriser draws, the edges of its current triangle and the
// per-triangle and per-row values that the set-up and the edge walker hand to the spans.
#pragma once

#include "raster/Raster.h"

#include <cstddef>
#include <cstdint>

struct CRasterVertex {
    float x, y; // screen pixels
    float z; // depth value (1/w): larger is nearer
    float u, v; // texture coordinates, 0 to 1 across the texture
    float c0, c1, c2, c3; // colour values; c2 is the Gouraudmono intensity (0 to 1)
};

struct CRasterEdge {
    int32_t ystart; // first row drawn
    int32_t yend; // row at which the edge stops (not drawn)
    float x, z;
    float dxdy; // the largest finite float marks an empty edge
    float dzdy;
    float u, v;
    float dudy, dvdy;
    float i;
    float didy;
};

constexpr size_t RASTER_MAX_VERTICES = 64;
// The intensity of full light in the edges, gradients and spans (a vertex's 1.0).
constexpr double RASTER_INTENSITY_SCALE = 32767.0;
// The polygon: a convex fan of three or more vertices up to g_pRasterVertexEnd.
extern CRasterVertex g_RasterVertex[RASTER_MAX_VERTICES];
extern CRasterVertex* g_pRasterVertexEnd;

// Empties the vertex list.
void RasterClearVertices();
// Appends one vertex; false (and an error line) when the list is full.
bool RasterAppendVertex(const CRasterVertex& vertex);
// The number of vertices in the list, or -1 (with an error line naming `who`) when the
// end pointer lies outside the array.
ptrdiff_t RasterVertexCount(const char* who);

// --- The triangle scratch: what set-up, edge walker and span hand each other -----
//
// Every routine chain of the table (portable and processor records) keeps this
// contract, so any span works behind any set-up and walker of its state:
// - The set-up draws g_RasterVertex up to g_pRasterVertexEnd as a fan (0, k - 1, k),
//   preparing each vertex once in place (x and y + 0.5, so that the centre of pixel
//   (c, r) lies at (c + 1, r + 1); u and v times the texture scales, and times z in the
//   perspective forms). Conversions toward zero give the rows: a pixel is drawn when its
//   centre lies strictly below the top and right of the left edge, and on or above the
//   bottom and on or left of the right edge. Under three vertices, an end pointer outside
//   the array or an empty clip band draws nothing.
// - For each fan triangle with a row inside the clip rows it fills g_RasterEdges, the
//   first part's edges (g_pRasterFirstLeft/Right, both starting at the same row; the part
//   ends at the smaller yend) and the second part's (g_pRasterSecondLeft/Right, null when
//   there is none), then calls g_pfnRasterEdge. An edge carries x, and for a possible
//   left edge and the first right edge the values the state interpolates (z, u, v, i),
//   each at the centre of its first row, with their steps per row.
// - The walker computes the gradients once per triangle from the first part's edges,
//   (right step - left step) / (right dxdy - left dxdy): g_fRasterDuDx, DvDx, DzDx, DiDx,
//   the 32-pixel forms, and the integer steps the spans take (g_nRasterDu/Dv: trunc x 64;
//   g_nRasterDz, g_nRasterDi). For each row it sets g_nRasterSpanStart/End (the clipped
//   columns) and g_pRasterLeftEdge, calls g_pfnRasterSpan when the span is not empty, and
//   steps g_pRasterRow (g_pRasterZRow in the depth forms) and the edges.
// - The span takes every value at its first pixel's centre as left value + ((start + 1)
//   - left x) x gradient, and changes nothing the walker reads but the span columns.
// Nothing is reported; the values live for one fan triangle.

// The three edges of the triangle being drawn.
extern CRasterEdge g_RasterEdges[3];
extern CRasterEdge* g_pRasterFirstLeft;
extern CRasterEdge* g_pRasterFirstRight;
extern CRasterEdge* g_pRasterSecondLeft;
extern CRasterEdge* g_pRasterSecondRight;
extern CRasterEdge* g_pRasterLeftEdge;
extern int32_t g_nRasterSpanStart;
extern int32_t g_nRasterSpanEnd;
extern uint8_t* g_pRasterRow;
extern uint8_t* g_pRasterZRow;
extern float g_fRasterDzDx, g_fRasterDuDx, g_fRasterDvDx, g_fRasterDiDx;
extern float g_fRasterDzDx32, g_fRasterDuDx32, g_fRasterDvDx32;
extern int32_t g_nRasterDz, g_nRasterDu, g_nRasterDv, g_nRasterDi;

// The intensity steps of a span's 16-bit lanes, from the walker's g_nRasterDi (the gradient
// truncated): one pixel's step, and a pixel pair's in each lane, both modulo 2^16.
inline uint16_t RasterIntensityStep(int32_t di) { return uint16_t(uint32_t(di)); }
inline uint16_t RasterIntensityPairStep(int32_t di) { return uint16_t(uint32_t(di) << 1); }

// Shadow receiver parameters: three screen-linear values A, B, C with their steps per
// pixel and per row, the value at the origin and at x 0 of the current row, the offsets
// and bounds of the shadow map's projection, and the depth bias.
extern float g_fShadowDxA, g_fShadowDxB, g_fShadowDxC;
extern float g_fShadowDyA, g_fShadowDyB, g_fShadowDyC;
extern float g_fShadowOrgA, g_fShadowOrgB, g_fShadowOrgC;
extern float g_fShadowRowA, g_fShadowRowB, g_fShadowRowC;
extern float g_fShadowOffA, g_fShadowOffB, g_fShadowOffC;
extern float g_fShadowMinA, g_fShadowMaxA, g_fShadowMinB, g_fShadowMaxB;
extern float g_fShadowMapU, g_fShadowMapV;
extern int32_t g_nShadowBias;

// Orders a triangle's corners by y; equal y: the smaller x is the top of a flat top and
// the bottom of a flat bottom.
void RasterSortCorners(const CRasterVertex*& top, const CRasterVertex*& mid, const CRasterVertex*& bot);
// Moves a row pointer by a byte count (the pointer of an unbound buffer may be null).
inline void RasterAdvance(uint8_t*& p, ptrdiff_t bytes)
{
    p = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes));
}

// The portable chain's first two links.
void RasterTriangleSetup();
void RasterEdgeWalker();
// Record 0: the polygon's fan as white outlines.
void RasterWireframe();
