// The vertex list and the portable triangle set-up and edge walker.
#include "raster/RasterSetup.h"

#include "log/Log.h"

#include <utility>

// The end pointer alone holds the count, so resetting it empties the list and leaves the old
// vertices in place.
void RasterClearVertices()
{
    g_pRasterVertexEnd = g_RasterVertex;
}

bool RasterAppendVertex(const CRasterVertex& vertex)
{
    // The write below goes through the end pointer, so it must first be known to lie in the array
    // on a vertex boundary.
    if (RasterVertexCount("RasterAppendVertex") < 0)
        return false;
    if (g_pRasterVertexEnd == g_RasterVertex + RASTER_MAX_VERTICES) {
        Log("Erreur ( RasterAppendVertex ) : plus de %zu sommets", RASTER_MAX_VERTICES);
        return false;
    }
    *g_pRasterVertexEnd++ = vertex;
    return true;
}

ptrdiff_t RasterVertexCount(const char* who)
{
    // Compared as addresses: the end pointer may have been set to anything.
    auto end = reinterpret_cast<uintptr_t>(g_pRasterVertexEnd);
    auto first = reinterpret_cast<uintptr_t>(g_RasterVertex);
    auto last = reinterpret_cast<uintptr_t>(g_RasterVertex + RASTER_MAX_VERTICES);
    // An end equal to last is valid and means a full list; an address in the middle of a vertex is
    // refused.
    if (end < first || end > last || (end - first) % sizeof(CRasterVertex) != 0) {
        Log("Erreur ( %s ) : fin de la liste de sommets hors du tableau", who);
        return -1;
    }
    return ptrdiff_t((end - first) / sizeof(CRasterVertex));
}

namespace {

constexpr float kMaxFloat = 3.40282347e+38f; // bits 0x7F7FFFFF

// Converts one vertex in place to the units the edges interpolate. A second call would shift and
// scale it again, so each vertex must pass through once.
void Prepare(CRasterVertex& v, uint32_t state)
{
    // With the half added, truncation picks the first pixel centre at or after a coordinate: 2.3
    // becomes 2.8 and gives pixel 2, 2.7 becomes 3.2 and gives pixel 3.
    v.x += 0.5f;
    v.y += 0.5f;
    v.u *= g_fRasterUScale;
    v.v *= g_fRasterVScale;
    // The whole mask is compared, so having only some of its bits set does not select this mode.
    // Here z stays unscaled, and RasterEdgeWalker applies the 2^31 to its gradient instead.
    if ((state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE) {
        v.u *= v.z;
        v.v *= v.z;
    } else {
        v.z *= 2147483648.0f;
    }
    if (state & RASTER_GOURAUDMONO) {
        // Kept within the palette's intensity rows: 0 to 1 (NaN reads as 0).
        if (!(v.c2 >= 0.0f))
            v.c2 = 0.0f;
        else if (v.c2 > 1.0f)
            v.c2 = 1.0f;
        v.c0 *= 32767.0f;
        v.c1 *= 32767.0f;
        v.c2 *= 32767.0f;
        v.c3 *= 32767.0f;
    }
}

// The edge from a to b clipped to the clip rows; false (and an empty edge) when no row is drawn.
bool MakeEdge(const CRasterVertex* a, const CRasterVertex* b, bool xOnly, uint32_t state, CRasterEdge& e)
{
    // The edge slots are reused by every triangle, so they are reset before the early returns can
    // leave old values behind.
    e = CRasterEdge {};
    e.dxdy = kMaxFloat;
    // Ends such as 3.1 and 3.9 share row 3 and cross no sampling line. Leaving here also keeps the
    // division by b->y - a->y away from zero.
    if (RasterTrunc(a->y) == RasterTrunc(b->y))
        return false;
    if (a->y > b->y)
        std::swap(a, b);
    const int32_t ytop = RasterTrunc(a->y);
    if (ytop >= g_nRasterClipBottomEnd - 1)
        return false;
    int32_t ybot = RasterTrunc(b->y);
    if (ybot <= g_nRasterClipTop)
        return false;
    if (ybot >= g_nRasterClipBottomEnd - 1)
        ybot = g_nRasterClipBottomEnd;
    e.ystart = ytop > g_nRasterClipTop ? ytop : g_nRasterClipTop;
    e.yend = ybot;
    // Distance from a down to the sampling line of the first row. With a->y = 2.8 and ystart = 2
    // it is 0.2; if the clip top moves ystart to 10 it is 8.2, which skips the hidden rows in one
    // step.
    const float pre = float(e.ystart + 1) - a->y;
    const float inv = 1.0f / (b->y - a->y);
    e.dxdy = (b->x - a->x) * inv;
    e.x = a->x + e.dxdy * pre;
    if (xOnly)
        return true;
    if (state & RASTER_DEPTH) {
        e.dzdy = (b->z - a->z) * inv;
        e.z = a->z + e.dzdy * pre;
    }
    if (state & RASTER_TEXTURE) {
        e.dudy = (b->u - a->u) * inv;
        e.u = a->u + e.dudy * pre;
        e.dvdy = (b->v - a->v) * inv;
        e.v = a->v + e.dvdy * pre;
    }
    if (state & RASTER_GOURAUDMONO) {
        e.didy = (b->c2 - a->c2) * inv;
        e.i = a->c2 + e.didy * pre;
    }
    return true;
}

// Splits the triangle at its middle corner: the long edge from top to bottom faces first the
// upper, then the lower short edge. The pairs are passed on through the global edge pointers,
// which must be set before g_pfnRasterEdge runs.
void Triangle(const CRasterVertex* p0, const CRasterVertex* p1, const CRasterVertex* p2, uint32_t state)
{
    const CRasterVertex *top = p0, *mid = p1, *bot = p2;
    RasterSortCorners(top, mid, bot);

    CRasterEdge& longEdge = g_RasterEdges[0];
    CRasterEdge& upper = g_RasterEdges[1];
    CRasterEdge& lower = g_RasterEdges[2];
    if (!MakeEdge(top, bot, false, state, longEdge))
        return;
    // A null second pair tells RasterEdgeWalker that the triangle has one section only.
    g_pRasterSecondLeft = g_pRasterSecondRight = nullptr;
    if (!MakeEdge(top, mid, false, state, upper)) {
        if (!MakeEdge(mid, bot, false, state, lower))
            return;
        // The upper edge has no rows, so the long and lower edges start on the same row and their
        // x values there can be compared.
        const bool longLeft = longEdge.x < lower.x;
        g_pRasterFirstLeft = longLeft ? &longEdge : &lower;
        g_pRasterFirstRight = longLeft ? &lower : &longEdge;
    } else {
        // Both edges leave the top corner, so the one with the smaller slope lies on the left.
        const bool longLeft = longEdge.dxdy < upper.dxdy;
        g_pRasterFirstLeft = longLeft ? &longEdge : &upper;
        g_pRasterFirstRight = longLeft ? &upper : &longEdge;
        // A middle corner to the right of both others, such as x = 40 against 10 and 20, makes the
        // lower edge a right edge. Only its x is then needed, as WalkRows steps the other values
        // on the left edge.
        const bool rightOnly = top->x < mid->x && bot->x < mid->x;
        if (MakeEdge(mid, bot, rightOnly, state, lower)) {
            // The edge reaching further down is the long one. It continues into the second section
            // with its values as already stepped, while the lower edge replaces the finished one.
            if (g_pRasterFirstLeft->yend > g_pRasterFirstRight->yend) {
                g_pRasterSecondLeft = g_pRasterFirstLeft;
                g_pRasterSecondRight = &lower;
            } else {
                g_pRasterSecondLeft = &lower;
                g_pRasterSecondRight = g_pRasterFirstRight;
            }
        }
    }
    g_pfnRasterEdge();
}

// Rows y to yend - 1 between the two edges; returns the row where it stopped.
int32_t WalkRows(int32_t y, int32_t yend, CRasterEdge* left, CRasterEdge* right, uint32_t state)
{
    const int32_t clipLeft = RasterTrunc(g_fRasterClipLeft);
    for (; y < yend; ++y) {
        // The span is half open: left 10.7 and right 14.2 cover pixels 10 to 13, so triangles
        // sharing an edge do not both draw its pixels.
        const int32_t l = RasterTrunc(left->x), r = RasterTrunc(right->x);
        g_nRasterSpanStart = clipLeft > l ? clipLeft : l;
        g_nRasterSpanEnd = r < g_nRasterClipRightEnd ? r : g_nRasterClipRightEnd;
        if (g_nRasterSpanStart < g_nRasterSpanEnd)
            g_pfnRasterSpan();
        // Stepping happens even when the span was empty, since later rows depend on it.
        RasterAdvance(g_pRasterRow, g_nRasterTargetStride);
        right->x += right->dxdy;
        left->x += left->dxdy;
        if (state & (RASTER_DEPTH | RASTER_ZBUFFER))
            RasterAdvance(g_pRasterZRow, g_nRasterZStride);
        if (state & RASTER_DEPTH)
            left->z += left->dzdy;
        if (state & RASTER_TEXTURE) {
            left->u += left->dudy;
            left->v += left->dvdy;
        }
        if (state & RASTER_GOURAUDMONO)
            left->i += left->didy;
        if (state & RASTER_SHADOW) {
            g_fShadowRowA += g_fShadowDyA;
            g_fShadowRowB += g_fShadowDyB;
            g_fShadowRowC += g_fShadowDyC;
        }
    }
    return y;
}

} // namespace

// Reorders only the pointers, by rising y. On equal y the leftmost corner becomes top in a
// flat-topped triangle, and bot in a flat-bottomed one.
void RasterSortCorners(const CRasterVertex*& top, const CRasterVertex*& mid, const CRasterVertex*& bot)
{
    if (mid->y < top->y)
        std::swap(top, mid);
    if (bot->y < mid->y)
        std::swap(mid, bot);
    if (mid->y < top->y)
        std::swap(top, mid);
    if (top->y == mid->y && mid->x < top->x)
        std::swap(top, mid);
    if (mid->y == bot->y && mid->x < bot->x)
        std::swap(mid, bot);
}

// Draws the list as a fan around vertex 0: five vertices give 0-1-2, 0-2-3 and 0-3-4. The vertices
// are changed in place, so the list must be refilled before another call.
void RasterTriangleSetup()
{
    const ptrdiff_t count = RasterVertexCount("RasterTriangleSetup");
    if (count < 3)
        return;
    const uint32_t state = g_nRasterCachedState;
    Prepare(g_RasterVertex[0], state);
    Prepare(g_RasterVertex[1], state);
    for (ptrdiff_t i = 2; i < count; ++i) {
        Prepare(g_RasterVertex[i], state);
        Triangle(&g_RasterVertex[0], &g_RasterVertex[i - 1], &g_RasterVertex[i], state);
    }
}

// Derives the per-pixel gradients from the first edge pair, then walks one or two sections. The
// gradients are constant over the triangle, so the second section reuses them.
void RasterEdgeWalker()
{
    const uint32_t state = g_nRasterCachedState;
    CRasterEdge* left = g_pRasterFirstLeft;
    CRasterEdge* right = g_pRasterFirstRight;
    // Parallel edges enclose nothing and give no finite gradient.
    if (right->dxdy == left->dxdy)
        return;
    g_pRasterLeftEdge = left;
    const int32_t y = left->ystart;
    g_pRasterRow = g_pRasterTargetBits;
    RasterAdvance(g_pRasterRow, ptrdiff_t(y) * g_nRasterTargetStride);
    g_pRasterZRow = g_pRasterZBits;
    RasterAdvance(g_pRasterZRow, ptrdiff_t(y) * g_nRasterZStride);

    // One row down, the edges have moved apart by the difference of their slopes, and a value by
    // the difference of its steps. With slopes 2 and -1 and dudy 5 and 2, u changes by 3 / 3 = 1
    // per pixel.
    const float inv = 1.0f / (right->dxdy - left->dxdy);
    const bool perspective = (state & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
    if (state & RASTER_DEPTH) {
        g_fRasterDzDx = (right->dzdy - left->dzdy) * inv;
        g_fRasterDzDx32 = g_fRasterDzDx * 32.0f;
        g_nRasterDz = perspective ? RasterTrunc(double(g_fRasterDzDx) * 2147483648.0) : RasterTrunc(g_fRasterDzDx);
    }
    if (state & RASTER_TEXTURE) {
        g_fRasterDuDx = (right->dudy - left->dudy) * inv;
        g_fRasterDvDx = (right->dvdy - left->dvdy) * inv;
        if (perspective) {
            g_fRasterDuDx32 = g_fRasterDuDx * 32.0f;
            g_fRasterDvDx32 = g_fRasterDvDx * 32.0f;
        } else {
            // The shift is done unsigned so that high bits drop out without signed overflow; -3
            // becomes -192.
            g_nRasterDu = int32_t(uint32_t(RasterTrunc(g_fRasterDuDx)) << 6);
            g_nRasterDv = int32_t(uint32_t(RasterTrunc(g_fRasterDvDx)) << 6);
        }
    }
    if (state & RASTER_GOURAUDMONO) {
        g_fRasterDiDx = (right->didy - left->didy) * inv;
        g_nRasterDi = RasterTrunc(g_fRasterDiDx);
    }
    if (state & RASTER_SHADOW) {
        // Starting values for row y, computed directly; WalkRows then adds one Dy step per row.
        g_fShadowRowA = float(y) * g_fShadowDyA + g_fShadowOrgA;
        g_fShadowRowB = float(y) * g_fShadowDyB + g_fShadowOrgB;
        g_fShadowRowC = float(y) * g_fShadowDyC + g_fShadowOrgC;
    }

    // The first section ends with the shorter edge. The row pointers and shadow values are global
    // and already stand at stop, so the second section carries on without set-up.
    const int32_t stop = WalkRows(y, left->yend < right->yend ? left->yend : right->yend, left, right, state);
    if (CRasterEdge* second = g_pRasterSecondLeft) {
        g_pRasterLeftEdge = second;
        WalkRows(stop, second->yend, second, g_pRasterSecondRight, state);
    }
}
