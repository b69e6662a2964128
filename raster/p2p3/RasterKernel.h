// The x87 triangle set-up and edge walker of the processor records (Pentium II/III and
// Pentium MMX): one kernel, its families chosen by switches, the fan set-up the one both
// kernels share (raster/RasterFamily.h). Arithmetic as the x87 under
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

namespace raster_x87 {

using namespace raster_family;

// The x87 kernel's own switch, the Pentium MMX class: the intensity taken as it comes (no
// clamp), a lower part whose upper part lies above the clip ordered by the edges' x at the
// clip row, the span's left end clipped as an integer, the texture steps truncated from
// the stored gradients.
constexpr uint32_t kX87Mmx = kKernelSwitch;

// The x87 arithmetic and rules of the fan set-up (raster/RasterFamily.h). The
// preparation: a product of doubles stored once; the affine depth value times 2^31 by 31
// added to the exponent bits; the intensity clamped at full light only (a value that does
// not compare passes as it is), but for the Pentium MMX records, which take it as it
// comes. The right edge: a flat top's is the one with the larger x at the first row. A
// flat bottom's is the one with the larger x step, not the one to the bottom corner with
// the larger x: the two bottom corners share a row but not always a y, and a sliver whose
// corner with the larger x lies higher has that corner's edge on the left (ordered by the
// corners' x, the edges came the wrong way round, every span was empty and a sliver
// holding pixel centres drew nothing, leaving holes between a mesh's faces). Every family
// orders them so, as the K6-3D kernel does. Equal steps take the fixed table of corners.
template <uint32_t F>
struct SX87Kernel {
    static float Bias(float x) { return float(double(x) + 0.5); }
    static float Scale(float t, float scale) { return float(double(t) * double(scale)); }
    static float Scale(float t, float scale, float z) { return float(double(t) * double(scale) * double(z)); }
    static float Depth(float z) { return std::bit_cast<float>(std::bit_cast<uint32_t>(z) + 0x0F800000u); }
    static float Intensity(float i)
    {
        return float(double(!Has<F>(kX87Mmx) && i >= 1.0f ? 1.0f : i) * RASTER_INTENSITY_SCALE);
    }
    static int32_t Row(float y) { return RasterTrunc(y); }

    // The reciprocal of the edge's height, and the distance from its upper vertex to the
    // first row's centre.
    struct SHeight {
        double inv, ys;
    };
    static SHeight Height(const CRasterVertex& s, const CRasterVertex& e, int32_t first)
    {
        return { 1.0 / (double(e.y) - double(s.y)), (double(first) + 1.0) - double(s.y) };
    }
    // The step per row, and the value at the first row's centre from the unrounded step.
    static void Carry(float a, float b, const SHeight& h, float& value, float& step)
    {
        const double d = (double(b) - double(a)) * h.inv;
        step = float(d);
        value = float(double(a) + d * h.ys);
    }

    static bool FlatTopRight(const CRasterEdge& ea, const CRasterEdge& eb) { return !(ea.x > eb.x); }
    static bool FlatBottomRight(const CRasterEdge& ea, const CRasterEdge& eb, int b)
    {
        return eb.dxdy > ea.dxdy || (eb.dxdy == ea.dxdy && b == 1);
    }
    // The left one has the larger slope (the Pentium MMX: the smaller x at the clip row).
    static bool LowerLeft(const CRasterEdge& longEdge, const CRasterEdge& lower)
    {
        return Has<F>(kX87Mmx) ? lower.x < longEdge.x : lower.dxdy > longEdge.dxdy;
    }
    static bool LongRight(const CRasterEdge& longEdge, const CRasterEdge& upper) { return !(upper.dxdy > longEdge.dxdy); }

    // The rounding toward zero, held over the set-up.
    using Mode = CRasterFpuMode;
};

// The set-up: the fan over the vertex list, in x87 arithmetic.
template <uint32_t F>
void Setup(const char* name)
{
    FanSetup<F, SX87Kernel<F>>(name);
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
