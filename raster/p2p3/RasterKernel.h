// The x87 triangle set-up and edge walker of the processor records (Pentium II/III and
// Pentium MMX): one kernel, its families chosen by switches. Arithmetic as the x87 under
// g_nRasterFpuControl: every operation in double rounded toward zero (the files that
// instantiate it are built with -frounding-math; the set-up holds the mode through
// CRasterFpuMode and gives the caller's back), every stored float rounded toward zero,
// every conversion by RasterTrunc.
#pragma once

#include "raster/RasterFamily.h"
#include "raster/RasterScratch.h"
#include "raster/RasterSetup.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace raster_x87 {

using namespace raster_family;

// The x87 kernel's own switch, the Pentium MMX class: the intensity taken as it comes (no
// clamp), a lower part whose upper part lies above the clip ordered by the edges' x at the
// clip row, the span's left end clipped as an integer, the texture steps truncated from
// the stored gradients.
constexpr uint32_t kX87Mmx = kKernelSwitch;

// The preparation of a vertex in x87 arithmetic (raster/RasterFamily.h): a product of
// doubles stored once; the affine depth value times 2^31 by 31 added to the exponent
// bits; the intensity clamped at full light only (a value that does not compare passes
// as it is), but for the Pentium MMX records, which take it as it comes.
template <uint32_t F>
struct SX87Arithmetic {
    static float Bias(float x) { return float(double(x) + 0.5); }
    static float Scale(float t, float scale) { return float(double(t) * double(scale)); }
    static float Scale(float t, float scale, float z) { return float(double(t) * double(scale) * double(z)); }
    static float Depth(float z) { return std::bit_cast<float>(std::bit_cast<uint32_t>(z) + 0x0F800000u); }
    static float Intensity(float i)
    {
        return float(double(!Has<F>(kX87Mmx) && i >= 1.0f ? 1.0f : i) * RASTER_INTENSITY_SCALE);
    }
};

// One carried value from a to b: its step per row, and its value at the first row's
// centre from the unrounded step.
inline void Carry(float a, float b, double inv, double ys, float& value, float& step)
{
    const double d = (double(b) - double(a)) * inv;
    step = float(d);
    value = float(double(a) + d * ys);
}

// The edge from upper vertex s to lower vertex e over rows [first, end); an edge that
// can only be a second part's right edge carries x alone.
template <uint32_t F>
void Build(const CRasterVertex& s, const CRasterVertex& e, int32_t first, int32_t end, bool full, CRasterEdge& r)
{
    const double inv = 1.0 / (double(e.y) - double(s.y));
    const double ys = (double(first) + 1.0) - double(s.y);
    r.ystart = first;
    r.yend = end;
    Carry(s.x, e.x, inv, ys, r.x, r.dxdy);
    if (!full)
        return;
    if constexpr (kCarriesZ<F>)
        Carry(s.z, e.z, inv, ys, r.z, r.dzdy);
    if constexpr (kTextured<F>) {
        Carry(s.u, e.u, inv, ys, r.u, r.dudy);
        Carry(s.v, e.v, inv, ys, r.v, r.dvdy);
    }
    if constexpr (Has<F>(kGouraud))
        Carry(s.c2, e.c2, inv, ys, r.i, r.didy);
}

// The first part's edges, the second part's (null when none), the first row, the walker.
template <uint32_t F>
void Walk(CRasterEdge* left, CRasterEdge* right, CRasterEdge* nextLeft, CRasterEdge* nextRight)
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

// A triangle whose two corners a and b share a row and whose corner o lies above or
// below them. The two edges go to or from o. A flat top's right edge is the one with the
// larger x at the first row. A flat bottom's is the one with the larger x step, not the
// one to the bottom corner with the larger x: the two bottom corners share a row but not
// always a y, and a sliver whose corner with the larger x lies higher has that corner's
// edge on the left (ordered by the corners' x, the edges came the wrong way round, every
// span was empty and a sliver holding pixel centres drew nothing, leaving holes between
// a mesh's faces). Every family orders them so, as the K6-3D engine does. Equal steps
// take the fixed table of corners.
template <uint32_t F>
void Flat(const CRasterVertex* const v[3], const int32_t row[3], int a, int b, int o)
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
        Build<F>(*v[a], *v[o], top, bottom, true, *ea);
        Build<F>(*v[b], *v[o], top, bottom, true, *eb);
        bRight = !(ea->x > eb->x);
    } else {
        Build<F>(*v[o], *v[a], top, bottom, true, *ea);
        Build<F>(*v[o], *v[b], top, bottom, true, *eb);
        const bool bTie = a == 0 && b == 1;
        bRight = eb->dxdy > ea->dxdy || (eb->dxdy == ea->dxdy && bTie);
    }
    if (bRight)
        Walk<F>(ea, eb, nullptr, nullptr);
    else
        Walk<F>(eb, ea, nullptr, nullptr);
}

template <uint32_t F>
void Triangle(const CRasterVertex* v0, const CRasterVertex* v1, const CRasterVertex* v2, int32_t r0, int32_t r1,
    int32_t r2)
{
    const CRasterVertex* const v[3] = { v0, v1, v2 };
    const int32_t row[3] = { r0, r1, r2 };
    if (r1 == r2) {
        if (r0 != r1)
            Flat<F>(v, row, 1, 2, 0);
        return;
    }
    if (r0 == r2 || r0 == r1) {
        Flat<F>(v, row, 0, r0 == r2 ? 2 : 1, r0 == r2 ? 1 : 2);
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
    Build<F>(*v[t], *v[b], top, bottom, true, *longEdge);
    if (mid <= g_nRasterClipTop) {
        // The upper part lies above the clip rows: the lower edge and the long edge meet at
        // the bottom; the left one has the larger slope (the Pentium MMX: the smaller x at the clip row).
        Build<F>(*v[m], *v[b], g_nRasterClipTop, bottom, true, *upper);
        const bool upperLeft = Has<F>(kX87Mmx) ? upper->x < longEdge->x : upper->dxdy > longEdge->dxdy;
        if (upperLeft)
            Walk<F>(upper, longEdge, nullptr, nullptr);
        else
            Walk<F>(longEdge, upper, nullptr, nullptr);
        return;
    }
    Build<F>(*v[t], *v[m], top, mid, true, *upper);
    const bool shortRight = upper->dxdy > longEdge->dxdy;
    const bool second = mid != g_nRasterClipBottomEnd;
    if (second)
        Build<F>(*v[m], *v[b], mid, bottom, !shortRight, *lower);
    if (shortRight)
        Walk<F>(longEdge, upper, second ? longEdge : nullptr, lower);
    else
        Walk<F>(upper, longEdge, second ? lower : nullptr, longEdge);
}

// The set-up: the fan (0, k - 1, k), each vertex prepared once as it first takes part.
template <uint32_t F>
void Setup(const char* name)
{
    const ptrdiff_t count = RasterVertexCount(name);
    if (count < 3 || g_nRasterClipTop >= g_nRasterClipBottomEnd)
        return;
    const CRasterFpuMode mode;
    CRasterVertex* v = g_RasterVertex;
    Prepare<F, SX87Arithmetic<F>>(v[0]);
    Prepare<F, SX87Arithmetic<F>>(v[1]);
    const int32_t r0 = RasterTrunc(v[0].y);
    int32_t previous = RasterTrunc(v[1].y);
    for (ptrdiff_t k = 2; k < count; ++k) {
        Prepare<F, SX87Arithmetic<F>>(v[k]);
        const int32_t row = RasterTrunc(v[k].y);
        Triangle<F>(&v[0], &v[k - 1], &v[k], r0, previous, row);
        previous = row;
    }
}

// One row down for a left edge: every value it carries.
template <uint32_t F>
inline void StepLeft(CRasterEdge* e)
{
    e->x += e->dxdy;
    if constexpr (kCarriesZ<F>)
        e->z += e->dzdy;
    if constexpr (kTextured<F>) {
        e->u += e->dudy;
        e->v += e->dvdy;
    }
    if constexpr (Has<F>(kGouraud))
        e->i += e->didy;
}

// The shadow terms one row down.
inline void StepShadowRow()
{
    g_fShadowRowC = float(double(g_fShadowRowC) + double(g_fShadowDyC));
    g_fShadowRowA = float(double(g_fShadowRowA) + double(g_fShadowDyA));
    g_fShadowRowB = float(double(g_fShadowRowB) + double(g_fShadowDyB));
}

// `rows` rows between the edges, both stepped between rows (not after the last).
template <uint32_t F>
void Rows(CRasterEdge* left, CRasterEdge* right, int32_t rows)
{
    g_pRasterLeftEdge = left;
    const float clipLeft = g_fRasterClipLeft;
    const int32_t clipLeftColumn = g_nRasterClipLeft;
    const int32_t clipRight = g_nRasterClipRightEnd;
    for (;;) {
        const int32_t end = RasterTrunc(right->x);
        if constexpr (Has<F>(kX87Mmx)) {
            const int32_t start = RasterTrunc(left->x);
            g_nRasterSpanStart = start < clipLeftColumn ? clipLeftColumn : start;
        } else {
            g_nRasterSpanStart = RasterTrunc(left->x > clipLeft ? left->x : clipLeft);
        }
        g_nRasterSpanEnd = end < clipRight ? end : clipRight;
        if (g_nRasterSpanStart < g_nRasterSpanEnd)
            g_pfnRasterSpan();
        if constexpr (kTargetRow<F>)
            RasterAdvance(g_pRasterRow, g_nRasterTargetStride);
        if constexpr (kZRow<F>)
            RasterAdvance(g_pRasterZRow, g_nRasterZStride);
        if (--rows <= 0)
            return;
        right->x += right->dxdy;
        if constexpr (Has<F>(kShadow))
            StepShadowRow();
        StepLeft<F>(left);
    }
}

// The walker: the gradients once from the first part's edges, then both parts' rows.
template <uint32_t F>
void Edge()
{
    CRasterEdge* left = g_pRasterFirstLeft;
    CRasterEdge* right = g_pRasterFirstRight;
    const int32_t split = std::min(left->yend, right->yend);

    if constexpr (Has<F>(kShadow)) {
        // No gradient: the shadow terms at the triangle's first row.
        const double y = double(left->ystart);
        g_fShadowRowC = float(y * double(g_fShadowDyC) + double(g_fShadowOrgC));
        g_fShadowRowA = float(y * double(g_fShadowDyA) + double(g_fShadowOrgA));
        g_fShadowRowB = float(y * double(g_fShadowDyB) + double(g_fShadowOrgB));
    }
    // Equal slopes make k infinite and the gradients infinite or undefined.
    [[maybe_unused]] const double k = Has<F>(kShadow) ? 0.0 : 1.0 / (double(right->dxdy) - double(left->dxdy));
    if constexpr (kTextured<F>) {
        const double dvdx = (double(right->dvdy) - double(left->dvdy)) * k;
        const double dudx = (double(right->dudy) - double(left->dudy)) * k;
        g_fRasterDvDx = float(dvdx);
        g_fRasterDuDx = float(dudx);
        if constexpr (!Has<F>(kPerspective)) {
            // The Pentium MMX truncates the stored gradients, the Pentium II/III the products.
            g_nRasterDv = int32_t(uint32_t(RasterTrunc(Has<F>(kX87Mmx) ? double(g_fRasterDvDx) : dvdx)) << 6);
            g_nRasterDu = int32_t(uint32_t(RasterTrunc(Has<F>(kX87Mmx) ? double(g_fRasterDuDx) : dudx)) << 6);
        }
    }
    if constexpr (kCarriesZ<F>) {
        const double dzdx = (double(right->dzdy) - double(left->dzdy)) * k;
        g_fRasterDzDx = float(dzdx);
        // The Z step per pixel: the affine depth value is already in units of 2^-31.
        if constexpr (Has<F>(kZ))
            g_nRasterDz = RasterTrunc(Has<F>(kPerspective) ? dzdx * 2147483648.0 : dzdx);
    }
    if constexpr (Has<F>(kPerspective)) {
        g_fRasterDuDx32 = g_fRasterDuDx * 32.0f;
        g_fRasterDvDx32 = g_fRasterDvDx * 32.0f;
        g_fRasterDzDx32 = g_fRasterDzDx * 32.0f;
    }
    if constexpr (Has<F>(kGouraud)) {
        const double didx = (double(right->didy) - double(left->didy)) * k;
        g_fRasterDiDx = float(didx);
        g_nRasterDi = RasterTrunc(didx);
    }

    Rows<F>(left, right, split - left->ystart);
    right->x += right->dxdy;
    CRasterEdge* next = g_pRasterSecondLeft;
    if (!next)
        return;
    if constexpr (Has<F>(kShadow))
        StepShadowRow();
    if (next == left)
        StepLeft<F>(left);
    right = g_pRasterSecondRight;
    g_pRasterSecondLeft = nullptr;
    Rows<F>(next, right, right->yend - split);
}

// A set-up and its walker.
struct SFamily {
    RasterProc triangle = nullptr, edge = nullptr;
};

// The family of a textured state among eight (raster_family::TexturedFamily); two nulls
// for any other state.
inline SFamily FamilyOf(const SFamily (&families)[8], uint32_t state)
{
    const int family = TexturedFamily(state);
    return family < 0 ? SFamily {} : families[family];
}

} // namespace raster_x87
