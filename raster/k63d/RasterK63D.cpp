// The K6-3D set-up and edge-walking engine: one kernel, its families chosen by
// switches, in the 3DNow! arithmetic of K63DFloat.h.
#include "raster/k63d/RasterK63D.h"

#include "raster/RasterFamily.h"
#include "raster/RasterSetup.h"
#include "raster/k63d/K63DFloat.h"

#include <algorithm>
#include <utility>

using namespace k63d;
using namespace raster_family;

namespace {

// The preparation of a vertex in the 3DNow! arithmetic (raster/RasterFamily.h): every
// product stored; the intensity clamped at full light.
struct SK6Arithmetic {
    static float Bias(float x) { return Add(x, 0.5f); }
    static float Scale(float t, float scale) { return Mul(t, scale); }
    static float Scale(float t, float scale, float z) { return Mul(Mul(t, scale), z); }
    static float Depth(float z) { return Times2p31(z); }
    static float Intensity(float i) { return Mul(i >= 1.0f ? 1.0f : i, float(RASTER_INTENSITY_SCALE)); }
};

// One carried value from p to q: its step per row (over the reciprocal s of the height),
// then its value at the first row's centre, t rows below p.
inline void Carry(float p, float q, float s, float t, float& value, float& step)
{
    step = Mul(Sub(q, p), s);
    value = Add(p, Mul(step, t));
}

// The edge from upper vertex p to lower vertex q over rows [first, end); an edge that can
// only be a second part's right edge carries x alone.
template <uint32_t F>
void Build(const CRasterVertex& p, const CRasterVertex& q, int32_t first, int32_t end, bool full, CRasterEdge& e)
{
    const float s = Rcp(Sub(q.y, p.y));
    const float t = Sub(float(first + 1), p.y);
    e.ystart = first;
    e.yend = end;
    Carry(p.x, q.x, s, t, e.x, e.dxdy);
    if (!full)
        return;
    if constexpr (kCarriesZ<F>)
        Carry(p.z, q.z, s, t, e.z, e.dzdy);
    if constexpr (kTextured<F>) {
        Carry(p.u, q.u, s, t, e.u, e.dudy);
        Carry(p.v, q.v, s, t, e.v, e.dvdy);
    }
    if constexpr (Has<F>(kGouraud))
        Carry(p.c2, q.c2, s, t, e.i, e.didy);
}

// The first part's edges, the second part's (null when none), the row pointers, the walker.
template <uint32_t F>
void Walk(CRasterEdge* left, CRasterEdge* right, CRasterEdge* nextLeft, CRasterEdge* nextRight)
{
    g_pRasterFirstLeft = left;
    g_pRasterFirstRight = right;
    g_pRasterSecondLeft = nextLeft;
    g_pRasterSecondRight = nextRight;
    // The target's row but for depth alone, the Z buffer's with it or the shadow.
    if constexpr (!Has<F>(kDepthOnly)) {
        g_pRasterRow = g_pRasterTargetBits;
        RasterAdvance(g_pRasterRow, ptrdiff_t(left->ystart) * g_nRasterTargetStride);
    }
    if constexpr (Has<F>(kZ | kShadow)) {
        g_pRasterZRow = g_pRasterZBits;
        RasterAdvance(g_pRasterZRow, ptrdiff_t(left->ystart) * g_nRasterZStride);
    }
    g_pfnRasterEdge();
}

// One part: `first` is the first-named edge of the tie rule, right when FirstIsRight says so.
template <uint32_t F>
void WalkOnePart(CRasterEdge* first, CRasterEdge* other, bool firstRight)
{
    if (firstRight)
        Walk<F>(other, first, nullptr, nullptr);
    else
        Walk<F>(first, other, nullptr, nullptr);
}

// Two corners a < b (in the fan triangle's order: first vertex, previous, new) share a row;
// corner o lies above or below them.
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
    if (flatTop) {
        // The first-named edge comes from the later top corner; x compared on the first row.
        Build<F>(*v[a], *v[o], top, bottom, true, *ea);
        Build<F>(*v[b], *v[o], top, bottom, true, *eb);
        WalkOnePart<F>(eb, ea, FirstIsRight(eb->x, ea->x));
    } else {
        // The first-named edge goes to the new corner when it is a bottom corner, else to the
        // first corner; x steps compared (the bottom corners may lie at different y).
        Build<F>(*v[o], *v[a], top, bottom, true, *ea);
        Build<F>(*v[o], *v[b], top, bottom, true, *eb);
        if (b == 2)
            WalkOnePart<F>(eb, ea, FirstIsRight(eb->dxdy, ea->dxdy));
        else
            WalkOnePart<F>(ea, eb, FirstIsRight(ea->dxdy, eb->dxdy));
    }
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
    if (r0 == r1 || r0 == r2) {
        if (r0 == r1)
            Flat<F>(v, row, 0, 1, 2);
        else
            Flat<F>(v, row, 0, 2, 1);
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
        // The upper part lies above the clip rows: the lower edge beside the long one, by x
        // on the first row.
        Build<F>(*v[m], *v[b], g_nRasterClipTop, bottom, true, *upper);
        WalkOnePart<F>(longEdge, upper, FirstIsRight(longEdge->x, upper->x));
        return;
    }
    Build<F>(*v[t], *v[m], top, mid, true, *upper);
    const bool longRight = FirstIsRight(longEdge->dxdy, upper->dxdy);
    if (mid == g_nRasterClipBottomEnd) {
        WalkOnePart<F>(longEdge, upper, longRight);
        return;
    }
    // The lower edge carries everything when it becomes the left edge.
    Build<F>(*v[m], *v[b], mid, bottom, longRight, *lower);
    if (longRight)
        Walk<F>(upper, longEdge, lower, longEdge);
    else
        Walk<F>(longEdge, upper, longEdge, lower);
}

template <uint32_t F>
void Setup(const char* name)
{
    const ptrdiff_t count = RasterVertexCount(name);
    if (count < 3 || g_nRasterClipTop >= g_nRasterClipBottomEnd)
        return;
    CRasterVertex* v = g_RasterVertex;
    Prepare<F, SK6Arithmetic>(v[0]);
    Prepare<F, SK6Arithmetic>(v[1]);
    const int32_t r0 = Trunc(v[0].y);
    int32_t previous = Trunc(v[1].y);
    for (ptrdiff_t k = 2; k < count; ++k) {
        Prepare<F, SK6Arithmetic>(v[k]);
        const int32_t row = Trunc(v[k].y);
        Triangle<F>(&v[0], &v[k - 1], &v[k], r0, previous, row);
        previous = row;
    }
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
