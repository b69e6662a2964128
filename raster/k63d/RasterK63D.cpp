// The K6-3D set-up and edge-walking engine: one kernel, its families chosen by
// switches, in the 3DNow! arithmetic of K63DFloat.h; the fan set-up is the one both
// kernels share (raster/RasterFamily.h).
#include "raster/k63d/RasterK63D.h"

#include "raster/RasterFamily.h"
#include "raster/RasterSetup.h"
#include "raster/k63d/K63DFloat.h"

#include <algorithm>

using namespace k63d;
using namespace raster_family;

namespace {

// The 3DNow! arithmetic and rules of the fan set-up (raster/RasterFamily.h). The
// preparation: every product stored; the intensity clamped at full light. The right
// edge: by the x steps, flat bottoms included; flat tops, and a lower part whose upper
// part lies above the clip, by x on the first row; a tie going to the first-named edge
// by its sign (FirstIsRight).
struct SK6Kernel {
    static float Bias(float x) { return Add(x, 0.5f); }
    static float Scale(float t, float scale) { return Mul(t, scale); }
    static float Scale(float t, float scale, float z) { return Mul(Mul(t, scale), z); }
    static float Depth(float z) { return Times2p31(z); }
    static float Intensity(float i) { return Mul(i >= 1.0f ? 1.0f : i, float(RASTER_INTENSITY_SCALE)); }
    static int32_t Row(float y) { return Trunc(y); }

    // The reciprocal s of the edge's height, and the distance t from its upper vertex to
    // the first row's centre.
    struct SHeight {
        float s, t;
    };
    static SHeight Height(const CRasterVertex& p, const CRasterVertex& q, int32_t first)
    {
        return { Rcp(Sub(q.y, p.y)), Sub(float(first + 1), p.y) };
    }
    // The step per row, then the value at the first row's centre.
    static void Carry(float p, float q, const SHeight& h, float& value, float& step)
    {
        step = Mul(Sub(q, p), h.s);
        value = Add(p, Mul(step, h.t));
    }

    // A flat top's first-named edge comes from the later top corner. A flat bottom's goes
    // to the new corner when that is a bottom corner, else to the first corner.
    static bool FlatTopRight(const CRasterEdge& ea, const CRasterEdge& eb) { return FirstIsRight(eb.x, ea.x); }
    static bool FlatBottomRight(const CRasterEdge& ea, const CRasterEdge& eb, int b)
    {
        return b == 2 ? FirstIsRight(eb.dxdy, ea.dxdy) : !FirstIsRight(ea.dxdy, eb.dxdy);
    }
    static bool LowerLeft(const CRasterEdge& longEdge, const CRasterEdge& lower)
    {
        return FirstIsRight(longEdge.x, lower.x);
    }
    static bool LongRight(const CRasterEdge& longEdge, const CRasterEdge& upper)
    {
        return FirstIsRight(longEdge.dxdy, upper.dxdy);
    }

    // No floating-point mode is changed.
    struct Mode { };
};

template <uint32_t F>
void Setup(const char* name)
{
    FanSetup<F, SK6Kernel>(name);
}

// One row down for a left edge: every value it carries.
template <uint32_t F>
inline void StepLeft(CRasterEdge* e)
{
    e->x = Add(e->x, e->dxdy);
    if constexpr (kCarriesZ<F>)
        e->z = Add(e->z, e->dzdy);
    if constexpr (kTextured<F>) {
        e->u = Add(e->u, e->dudy);
        e->v = Add(e->v, e->dvdy);
    }
    if constexpr (Has<F>(kGouraud))
        e->i = Add(e->i, e->didy);
}

// The shadow terms one row down.
inline void StepShadowRow()
{
    g_fShadowRowC = Add(g_fShadowRowC, g_fShadowDyC);
    g_fShadowRowA = Add(g_fShadowRowA, g_fShadowDyA);
    g_fShadowRowB = Add(g_fShadowRowB, g_fShadowDyB);
}

// `rows` rows between the edges, both stepped between rows (not after the last). The
// columns: the right x against the clip's end and the negated left x against the negated
// clip left, one minimum each (a value that does not compare takes the clip's).
template <uint32_t F>
void Rows(CRasterEdge* left, CRasterEdge* right, int32_t rows)
{
    g_pRasterLeftEdge = left;
    const float clipEnd = g_fRasterClipXEnd, clipNegLeft = g_fRasterClipNegLeft;
    for (;;) {
        const float xr = right->x < clipEnd ? right->x : clipEnd;
        const float nl = -left->x < clipNegLeft ? -left->x : clipNegLeft;
        g_nRasterSpanStart = Trunc(-nl);
        g_nRasterSpanEnd = Trunc(xr);
        if (g_nRasterSpanStart < g_nRasterSpanEnd)
            g_pfnRasterSpan();
        if constexpr (kTargetRow<F>)
            RasterAdvance(g_pRasterRow, g_nRasterTargetStride);
        if constexpr (kZRow<F>)
            RasterAdvance(g_pRasterZRow, g_nRasterZStride);
        if (--rows <= 0)
            return;
        right->x = Add(right->x, right->dxdy);
        if constexpr (Has<F>(kShadow))
            StepShadowRow();
        StepLeft<F>(left);
    }
}

template <uint32_t F>
void Edge()
{
    CRasterEdge* left = g_pRasterFirstLeft;
    CRasterEdge* right = g_pRasterFirstRight;
    const int32_t split = std::min(left->yend, right->yend);

    if constexpr (Has<F>(kShadow)) {
        // No gradient: the shadow terms at the triangle's first row.
        const float y = float(left->ystart);
        g_fShadowRowC = Add(Mul(g_fShadowDyC, y), g_fShadowOrgC);
        g_fShadowRowA = Add(Mul(g_fShadowDyA, y), g_fShadowOrgA);
        g_fShadowRowB = Add(Mul(g_fShadowDyB, y), g_fShadowOrgB);
    }
    // The gradients from the first part's steps over the difference of their x steps
    // (equal steps: the largest float, meaningless gradients, empty spans).
    [[maybe_unused]] const float k = Has<F>(kShadow) ? 0.0f : Rcp(Sub(right->dxdy, left->dxdy));
    [[maybe_unused]] float dudx = 0, dvdx = 0;
    if constexpr (kTextured<F>) {
        dudx = Mul(Sub(right->dudy, left->dudy), k);
        dvdx = Mul(Sub(right->dvdy, left->dvdy), k);
        g_fRasterDuDx = dudx;
        g_fRasterDvDx = dvdx;
    }
    if constexpr (kCarriesZ<F>) {
        const float dzdx = Mul(Sub(right->dzdy, left->dzdy), k);
        g_fRasterDzDx = dzdx;
        // The Z step per pixel: the affine depth value is already in units of 2^-31.
        if constexpr (Has<F>(kZ))
            g_nRasterDz = Trunc(Has<F>(kPerspective) ? Times2p31(dzdx) : dzdx);
    }
    if constexpr (Has<F>(kPerspective)) {
        g_fRasterDuDx32 = Mul(dudx, 32.0f);
        g_fRasterDvDx32 = Mul(dvdx, 32.0f);
        g_fRasterDzDx32 = Mul(g_fRasterDzDx, 32.0f);
    } else if constexpr (kTextured<F>) {
        g_nRasterDu = int32_t(uint32_t(Trunc(dudx)) << 6);
        g_nRasterDv = int32_t(uint32_t(Trunc(dvdx)) << 6);
    }
    if constexpr (Has<F>(kGouraud)) {
        g_fRasterDiDx = Mul(Sub(right->didy, left->didy), k);
        g_nRasterDi = Trunc(g_fRasterDiDx);
    }

    Rows<F>(left, right, split - left->ystart);
    right->x = Add(right->x, right->dxdy);
    CRasterEdge* next = g_pRasterSecondLeft;
    if (!next)
        return;
    if constexpr (Has<F>(kShadow))
        StepShadowRow();
    // The long edge on the left goes on one row down; a new left edge starts as built.
    if (next == left)
        StepLeft<F>(left);
    right = g_pRasterSecondRight;
    g_pRasterSecondLeft = nullptr;
    Rows<F>(next, right, right->yend - split);
}

} // namespace

void LinearSetupK63D() { Setup<0>("LinearSetupK63D"); }
void LinearEdgeK63D() { Edge<0>(); }
void FastPerspectiveSetupK63D() { Setup<kPerspective>("FastPerspectiveSetupK63D"); }
void FastPerspectiveEdgeK63D() { Edge<kPerspective>(); }
void Zi32LinearSetupK63D() { Setup<kZ>("Zi32LinearSetupK63D"); }
void Zi32LinearEdgeK63D() { Edge<kZ>(); }
void Zi32FastPerspectiveSetupK63D() { Setup<kPerspective | kZ>("Zi32FastPerspectiveSetupK63D"); }
void Zi32FastPerspectiveEdgeK63D() { Edge<kPerspective | kZ>(); }
void Zi32LinearGouraudmonoSetupK63D() { Setup<kZ | kGouraud>("Zi32LinearGouraudmonoSetupK63D"); }
void Zi32LinearGouraudmonoEdgeK63D() { Edge<kZ | kGouraud>(); }
void Zi32FastPerspectiveGouraudmonoSetupK63D()
{
    Setup<kPerspective | kZ | kGouraud>("Zi32FastPerspectiveGouraudmonoSetupK63D");
}
void Zi32FastPerspectiveGouraudmonoEdgeK63D() { Edge<kPerspective | kZ | kGouraud>(); }
void SetupLinearGouraudmonoK63D() { Setup<kGouraud>("SetupLinearGouraudmonoK63D"); }
void EdgeLinearGouraudmonoK63D() { Edge<kGouraud>(); }
void SetupFastPerspectiveGouraudmonoK63D() { Setup<kPerspective | kGouraud>("SetupFastPerspectiveGouraudmonoK63D"); }
void EdgeFastPerspectiveGouraudmonoK63D() { Edge<kPerspective | kGouraud>(); }
void Zi32bSetupK63D() { Setup<kZ | kDepthOnly>("Zi32bSetupK63D"); }
void Zi32bEdgeK63D() { Edge<kZ | kDepthOnly>(); }
void ShadowFlatSetupK63D() { Setup<kShadow>("ShadowFlatSetupK63D"); }
void ShadowFlatEdgeK63D() { Edge<kShadow>(); }

namespace {

struct SFamily {
    RasterProc triangle, edge;
};

// The families of a textured state, by their switches (raster_family::TexturedFamily).
constexpr SFamily kFamilies[8] = {
    { LinearSetupK63D, LinearEdgeK63D },
    { FastPerspectiveSetupK63D, FastPerspectiveEdgeK63D },
    { SetupLinearGouraudmonoK63D, EdgeLinearGouraudmonoK63D },
    { SetupFastPerspectiveGouraudmonoK63D, EdgeFastPerspectiveGouraudmonoK63D },
    { Zi32LinearSetupK63D, Zi32LinearEdgeK63D },
    { Zi32FastPerspectiveSetupK63D, Zi32FastPerspectiveEdgeK63D },
    { Zi32LinearGouraudmonoSetupK63D, Zi32LinearGouraudmonoEdgeK63D },
    { Zi32FastPerspectiveGouraudmonoSetupK63D, Zi32FastPerspectiveGouraudmonoEdgeK63D },
};

// Depth alone into either Z buffer, the shadow receiver.
constexpr SFamily kDepthOnlyFamily = { Zi32bSetupK63D, Zi32bEdgeK63D };
constexpr SFamily kShadowFamily = { ShadowFlatSetupK63D, ShadowFlatEdgeK63D };

const SFamily* FamilyOf(uint32_t state)
{
    constexpr uint32_t kZi32 = RASTER_DEPTH | RASTER_ZBUFFER | RASTER_Z32;
    if (state == kZi32 || state == (RASTER_DEPTH | RASTER_ZBUFFER | RASTER_ZB15))
        return &kDepthOnlyFamily;
    if (state == (RASTER_SHADOW | kZi32 | RASTER_ZTEXTURE16 | RASTER_FLAT))
        return &kShadowFamily;
    const int family = TexturedFamily(state);
    return family < 0 ? nullptr : &kFamilies[family];
}

} // namespace

RasterProc RasterTriangleK63D(uint32_t state)
{
    const SFamily* family = FamilyOf(state);
    return family ? family->triangle : nullptr;
}

RasterProc RasterEdgeK63D(uint32_t state)
{
    const SFamily* family = FamilyOf(state);
    return family ? family->edge : nullptr;
}

RasterProc RasterSpanK63D(uint32_t state, uint32_t target)
{
    state &= ~RASTER_LINEARTWIN;
    if (RasterProc span = RasterSpanFlatK63D(state, target))
        return span;
    if (target != RASTER_TARGET_1516)
        return RasterSpan32K63D(state, target);
    return (state & RASTER_TEXTURE8) ? RasterSpan8K63D(state) : RasterSpan16K63D(state);
}

bool RasterRoutinesK63D(uint32_t kind, uint32_t state, CRasterRoutine& record)
{
    const SFamily* family = FamilyOf(state);
    RasterProc span = family ? RasterSpanK63D(state, kind & RASTER_TARGET_MASK) : nullptr;
    if (!span)
        return false;
    record.triangle = family->triangle;
    record.edge = family->edge;
    record.span = span;
    return true;
}
