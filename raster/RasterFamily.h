// The families of the two triangle set-up and edge-walking kernels, the x87 one
// (raster/p2p3/RasterKernel.h) and the K6-3D one (raster/k63d/RasterK63D.cpp): the
// switches that choose a family, what a family's edges carry and the rows its walker
// keeps, the preparation of its vertices, the fan set-up both kernels share (each in its
// own arithmetic, with its own rule for the right edge), and the family of a textured
// state.
#pragma once

#include "raster/RasterSetup.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace raster_family {

// The switches of a family. The first three index a kernel's table of the eight
// families of a textured state.
constexpr uint32_t kPerspective = 1; // perspective texturing
constexpr uint32_t kGouraud = 2;     // the intensity
constexpr uint32_t kZ = 4;           // the 32-bit Z buffer
// Depth alone (with kZ): x and the affine depth value carried, no texture, no target row.
constexpr uint32_t kDepthOnly = 8;
// The shadow receiver: x alone, the target's and the Z buffer's rows, no gradient; the
// walker keeps the shadow terms on the current row (g_fShadowRowC/A/B = row x
// g_fShadowDyC/A/B + g_fShadowOrgC/A/B, one step of g_fShadowDy per row).
constexpr uint32_t kShadow = 16;
// The first switch a kernel may number for itself.
constexpr uint32_t kKernelSwitch = 32;

template <uint32_t F>
constexpr bool Has(uint32_t s)
{
    return (F & s) != 0;
}

// Whether the edges carry z: the perspective divisor, or the affine depth value.
template <uint32_t F>
constexpr bool kCarriesZ = Has<F>(kPerspective | kZ);
template <uint32_t F>
constexpr bool kTextured = !Has<F>(kDepthOnly | kShadow);
// The rows the walker keeps: the target's but for depth alone, the Z buffer's with it or the shadow.
template <uint32_t F>
constexpr bool kTargetRow = !Has<F>(kDepthOnly);
template <uint32_t F>
constexpr bool kZRow = Has<F>(kZ | kShadow);

// Once per vertex, in place, in the kernel's arithmetic A: the half-pixel bias, the
// texture scales (times z in perspective), the affine depth value times 2^31, the
// intensity at the scale of the spans. A gives Bias(x), Scale(t, scale),
// Scale(t, scale, z), Depth(z) and Intensity(i).
template <uint32_t F, class A>
void Prepare(CRasterVertex& v)
{
    v.x = A::Bias(v.x);
    v.y = A::Bias(v.y);
    if constexpr (kTextured<F>) {
        if constexpr (Has<F>(kPerspective)) {
            v.u = A::Scale(v.u, g_fRasterUScale, v.z);
            v.v = A::Scale(v.v, g_fRasterVScale, v.z);
        } else {
            v.u = A::Scale(v.u, g_fRasterUScale);
            v.v = A::Scale(v.v, g_fRasterVScale);
        }
    }
    if constexpr (Has<F>(kZ) && !Has<F>(kPerspective))
        v.z = A::Depth(v.z);
    if constexpr (Has<F>(kGouraud))
        v.c2 = A::Intensity(v.c2);
}

// --- The fan set-up ---------------------------------------------------------------
//
// The kernel K gives, in its own arithmetic:
// - the preparation's arithmetic (Prepare above) and Row(y), the row of a prepared y;
// - SHeight Height(s, e, first): what the edge from upper vertex s to lower vertex e
//   over rows from `first` needs, and Carry(a, b, height, value, step): one carried value
//   from a to b, its step per row and its value at the first row's centre;
// - the right edges: FlatTopRight(ea, eb) of a flat top's edges from corners a and b,
//   FlatBottomRight(ea, eb, b) of a flat bottom's, both whether eb is the right one;
//   LowerLeft(longEdge, lower) of a lower part whose upper part lies above the clip,
//   whether the lower edge is the left one; LongRight(longEdge, upper) of a triangle of
//   two parts, whether the long edge is the right one;
// - Mode, held over the whole set-up (the floating-point mode it needs, or nothing).

// The edge from upper vertex s to lower vertex e over rows [first, end); an edge that
// can only be a second part's right edge carries x alone.
template <uint32_t F, class K>
void BuildEdge(const CRasterVertex& s, const CRasterVertex& e, int32_t first, int32_t end, bool full, CRasterEdge& r)
{
    const typename K::SHeight height = K::Height(s, e, first);
    r.ystart = first;
    r.yend = end;
    K::Carry(s.x, e.x, height, r.x, r.dxdy);
    if (!full)
        return;
    if constexpr (kCarriesZ<F>)
        K::Carry(s.z, e.z, height, r.z, r.dzdy);
    if constexpr (kTextured<F>) {
        K::Carry(s.u, e.u, height, r.u, r.dudy);
        K::Carry(s.v, e.v, height, r.v, r.dvdy);
    }
    if constexpr (Has<F>(kGouraud))
        K::Carry(s.c2, e.c2, height, r.i, r.didy);
}

// The first part's edges, the second part's (null when none), the row pointers, the walker.
template <uint32_t F>
void WalkEdges(CRasterEdge* left, CRasterEdge* right, CRasterEdge* nextLeft, CRasterEdge* nextRight)
{
    g_pRasterFirstLeft = left;
    g_pRasterFirstRight = right;
    g_pRasterSecondLeft = nextLeft;
    g_pRasterSecondRight = nextRight;
    if constexpr (kTargetRow<F>) {
        g_pRasterRow = g_pRasterTargetBits;
        RasterAdvance(g_pRasterRow, ptrdiff_t(left->ystart) * g_nRasterTargetStride);
    }
    if constexpr (kZRow<F>) {
        g_pRasterZRow = g_pRasterZBits;
        RasterAdvance(g_pRasterZRow, ptrdiff_t(left->ystart) * g_nRasterZStride);
    }
    g_pfnRasterEdge();
}

// One part between two edges, `right` on the right when `swap` is false.
template <uint32_t F>
void WalkPart(CRasterEdge* left, CRasterEdge* right, bool swap)
{
    if (swap)
        WalkEdges<F>(right, left, nullptr, nullptr);
    else
        WalkEdges<F>(left, right, nullptr, nullptr);
}

// A triangle whose two corners a < b (in the fan triangle's order: first vertex,
// previous, new) share a row, and whose corner o lies above or below them. The two
// edges go to or from o.
template <uint32_t F, class K>
void FlatTriangle(const CRasterVertex* const v[3], const int32_t row[3], int a, int b, int o)
{
    const bool flatTop = row[a] < row[o];
    const int32_t topRow = flatTop ? row[a] : row[o], bottomRow = flatTop ? row[o] : row[a];
    if (topRow >= g_nRasterClipBottomEnd || bottomRow <= g_nRasterClipTop)
        return;
    const int32_t top = std::max(topRow, g_nRasterClipTop), bottom = std::min(bottomRow, g_nRasterClipBottomEnd);
    CRasterEdge* ea = &g_RasterEdges[0];
    CRasterEdge* eb = &g_RasterEdges[1];
    bool bRight;
    if (flatTop) {
        BuildEdge<F, K>(*v[a], *v[o], top, bottom, true, *ea);
        BuildEdge<F, K>(*v[b], *v[o], top, bottom, true, *eb);
        bRight = K::FlatTopRight(*ea, *eb);
    } else {
        BuildEdge<F, K>(*v[o], *v[a], top, bottom, true, *ea);
        BuildEdge<F, K>(*v[o], *v[b], top, bottom, true, *eb);
        bRight = K::FlatBottomRight(*ea, *eb, b);
    }
    WalkPart<F>(ea, eb, !bRight);
}

// A fan triangle by its corners' rows r0, r1 and r2: a flat top or bottom, or an upper
// and a lower part split at the middle corner's row, clipped to [top, bottom + 1).
template <uint32_t F, class K>
void FanTriangle(const CRasterVertex* v0, const CRasterVertex* v1, const CRasterVertex* v2, int32_t r0, int32_t r1,
    int32_t r2)
{
    const CRasterVertex* const v[3] = { v0, v1, v2 };
    const int32_t row[3] = { r0, r1, r2 };
    if (r1 == r2) {
        if (r0 != r1)
            FlatTriangle<F, K>(v, row, 1, 2, 0);
        return;
    }
    if (r0 == r1 || r0 == r2) {
        if (r0 == r1)
            FlatTriangle<F, K>(v, row, 0, 1, 2);
        else
            FlatTriangle<F, K>(v, row, 0, 2, 1);
        return;
    }

    // Three rows: top, middle and bottom corners.
    int t = 0, m = 1, b = 2;
    if (row[m] < row[t])
        std::swap(t, m);
    if (row[b] < row[m])
        std::swap(m, b);
    if (row[m] < row[t])
        std::swap(t, m);
    if (row[t] >= g_nRasterClipBottomEnd || row[b] <= g_nRasterClipTop)
        return;
    const int32_t top = std::max(row[t], g_nRasterClipTop);
    const int32_t bottom = std::min(row[b], g_nRasterClipBottomEnd);
    const int32_t mid = std::min(row[m], g_nRasterClipBottomEnd);
    CRasterEdge* longEdge = &g_RasterEdges[0];
    CRasterEdge* upper = &g_RasterEdges[1];
    CRasterEdge* lower = &g_RasterEdges[2];
    BuildEdge<F, K>(*v[t], *v[b], top, bottom, true, *longEdge);
    if (mid <= g_nRasterClipTop) {
        // The upper part lies above the clip rows: the lower edge (built in `upper`'s
        // place) beside the long one.
        BuildEdge<F, K>(*v[m], *v[b], g_nRasterClipTop, bottom, true, *upper);
        WalkPart<F>(upper, longEdge, !K::LowerLeft(*longEdge, *upper));
        return;
    }
    BuildEdge<F, K>(*v[t], *v[m], top, mid, true, *upper);
    const bool longRight = K::LongRight(*longEdge, *upper);
    if (mid == g_nRasterClipBottomEnd) {
        WalkPart<F>(upper, longEdge, !longRight);
        return;
    }
    // The lower edge carries everything when it becomes the left edge.
    BuildEdge<F, K>(*v[m], *v[b], mid, bottom, longRight, *lower);
    if (longRight)
        WalkEdges<F>(upper, longEdge, lower, longEdge);
    else
        WalkEdges<F>(longEdge, upper, longEdge, lower);
}

// The set-up: the fan (0, k - 1, k) over the vertex list, each vertex prepared once as
// it first takes part; nothing for fewer than three vertices or an empty clip band.
template <uint32_t F, class K>
void FanSetup(const char* name)
{
    const ptrdiff_t count = RasterVertexCount(name);
    if (count < 3 || g_nRasterClipTop >= g_nRasterClipBottomEnd)
        return;
    [[maybe_unused]] const typename K::Mode mode {};
    CRasterVertex* v = g_RasterVertex;
    Prepare<F, K>(v[0]);
    Prepare<F, K>(v[1]);
    const int32_t r0 = K::Row(v[0].y);
    int32_t previous = K::Row(v[1].y);
    for (ptrdiff_t k = 2; k < count; ++k) {
        Prepare<F, K>(v[k]);
        const int32_t row = K::Row(v[k].y);
        FanTriangle<F, K>(&v[0], &v[k - 1], &v[k], r0, previous, row);
        previous = row;
    }
}

// The index of a textured state's family among the eight (its switches kPerspective,
// kGouraud and kZ); -1 for a state without texture, or with a Z buffer other than the
// 32-bit one.
inline int TexturedFamily(uint32_t state)
{
    constexpr uint32_t kZi32 = RASTER_DEPTH | RASTER_ZBUFFER | RASTER_Z32;
    if (!(state & RASTER_TEXTURE))
        return -1;
    const bool z = (state & RASTER_ZBUFFER) != 0;
    if (z && (state & kZi32) != kZi32)
        return -1;
    const bool perspective = (state & RASTER_PERSPECTIVE) != 0;
    const bool gouraud = (state & RASTER_GOURAUDMONO) != 0;
    return int((perspective ? kPerspective : 0) | (gouraud ? kGouraud : 0) | (z ? kZ : 0));
}

} // namespace raster_family
