// The portable warp chain. Its floating-point work is done in double precision and
// rounded to single precision where a value is stored.
#include "warp/WarpLoops.h"

#include "warp/WarpRenderer.h"
#include "warp/WarpTexels.h"

#include <cstring>
#include <utility>

namespace {

// Marks an edge that covers no rows. warpEdgeSetupC stores it in dxdy, and Triangle must test for
// it before reading any other field of the edge.
constexpr float kMaxFloat = 3.40282347e+38f; // bits 0x7F7FFFFF

// Working edges, overwritten by each triangle. The global edge pointers point in here, so a
// triangle must be drawn before the next one is set up.
CRasterEdge g_warpEdges[3];

// Changes the vertex in place, so it must run exactly once per vertex. Adding 0.5 makes later
// truncation round to the nearest pixel: x = 10.6 becomes 11.1, pixel 11. Multiplying u and v by z
// makes them linear across the screen; Walk divides by the interpolated z to get them back.
template <bool PortableScales>
void Process(CRasterVertex& v)
{
    const double us = PortableScales ? g_fWarpPortableUScale : g_fRasterUScale;
    const double vs = PortableScales ? g_fWarpPortableVScale : g_fRasterVScale;
    v.x = float(double(v.x) + 0.5);
    v.y = float(double(v.y) + 0.5);
    v.u = float(double(v.u) * us * double(v.z));
    v.v = float(double(v.v) * vs * double(v.z));
}

void Triangle(const CRasterVertex* p0, const CRasterVertex* p1, const CRasterVertex* p2)
{
    const CRasterVertex *top = p0, *mid = p1, *bot = p2;
    RasterSortCorners(top, mid, bot);

    CRasterEdge* a = &g_warpEdges[0];
    CRasterEdge* b = &g_warpEdges[1];
    CRasterEdge* c = &g_warpEdges[2];
    // The edge from top to bottom spans the whole triangle, so if it covers no rows there is
    // nothing to draw.
    warpEdgeSetupC(top, bot, a, false);
    if (a->dxdy == kMaxFloat)
        return;
    warpEdgeSetupC(top, mid, b, false);
    CRasterEdge *left, *right, *secondLeft = nullptr, *secondRight = nullptr;
    // The upper part is empty: top and mid share a row, or the part lies above the clip area. The
    // other two edges then start on the same row, and their x there tells left from right. Edge c
    // needs its full setup here because warpEdgeC takes the gradients from the first pair.
    if (b->dxdy == kMaxFloat) {
        warpEdgeSetupC(mid, bot, c, false);
        left = a->x < c->x ? a : c;
        right = left == a ? c : a;
    } else {
        // Both edges leave the same corner, so the one with the smaller slope is on the left:
        // slopes -1 and 2 are 3 pixels apart one row down.
        left = a->dxdy < b->dxdy ? a : b;
        right = left == a ? b : a;
        // With mid to the right of both other corners, c can only be a right edge of the lower
        // part. Such an edge is stepped in x alone, so its z, u and v are not worked out.
        warpEdgeSetupC(mid, bot, c, top->x < mid->x && bot->x < mid->x);
        if (c->dxdy != kMaxFloat) {
            // The edge that reaches further down is the long one. It carries on into the lower
            // part, and c replaces the one that ended at mid. If c covers no rows, both second
            // pointers stay null and only one part is drawn.
            if (left->yend > right->yend) {
                secondLeft = left;
                secondRight = c;
            } else {
                secondLeft = c;
                secondRight = right;
            }
        }
    }
    g_pRasterFirstLeft = left;
    g_pRasterFirstRight = right;
    g_pRasterSecondLeft = secondLeft;
    g_pRasterSecondRight = secondRight;
    g_pfnRasterEdge();
}

template <bool PortableScales>
void Setup()
{
    const ptrdiff_t count = RasterVertexCount("warpSetupC");
    if (count < 3)
        return;
    Process<PortableScales>(g_RasterVertex[0]);
    Process<PortableScales>(g_RasterVertex[1]);
    // Draws the polygon as a fan around vertex 0: five vertices give 0-1-2, 0-2-3 and 0-3-4. Only
    // the newest vertex is processed in each round, as the other two already were.
    for (ptrdiff_t k = 2; k < count; ++k) {
        Process<PortableScales>(g_RasterVertex[k]);
        Triangle(&g_RasterVertex[0], &g_RasterVertex[k - 1], &g_RasterVertex[k]);
    }
}

// Rows y to yend - 1: the left edge steps in full, the right one in x only.
int32_t WalkRows(int32_t y, int32_t yend, CRasterEdge* left, CRasterEdge* right)
{
    const int32_t clipLeft = WarpTrunc(g_fRasterClipLeft);
    const bool z = (g_nRasterCachedState & 0x6) != 0;
    for (; y < yend; ++y) {
        const int32_t l = WarpTrunc(left->x), r = WarpTrunc(right->x);
        // The end is exclusive: edges at 10.7 and 14.2 fill pixels 10 to 13. A neighbour sharing
        // the right edge starts at 14, so there is neither gap nor overlap.
        g_nRasterSpanStart = clipLeft > l ? clipLeft : l;
        g_nRasterSpanEnd = r < g_nRasterClipRightEnd ? r : g_nRasterClipRightEnd;
        if (g_nRasterSpanStart < g_nRasterSpanEnd)
            g_pfnRasterSpan();
        // Rows with an empty run still step the row pointers and edges, or the following rows
        // would be drawn from the wrong place.
        RasterAdvance(g_pRasterRow, g_nRasterTargetStride);
        right->x += right->dxdy;
        left->x += left->dxdy;
        if (z)
            RasterAdvance(g_pRasterZRow, g_nRasterZStride);
        left->z += left->dzdy;
        left->u += left->dudy;
        left->v += left->dvdy;
    }
    return y;
}

// u and v are fixed point with 8 fraction bits: u = 0x340 is texel 3 and a quarter. The 64-bit
// product keeps large coordinates from overflowing before the index is clamped.
inline int64_t TexelIndex(int32_t u, int32_t v) { return int64_t(v >> 8) * WarpPitch() + (u >> 8); }
inline int64_t ColourIndex(int32_t u, int32_t v) { return WarpClamped(TexelIndex(u, v), g_nWarpTexelCount); }
inline int64_t DepthIndex(int32_t u, int32_t v) { return WarpClamped(TexelIndex(u, v), g_nWarpDepthTexelCount); }

// The perspective walk of every portable span in blocks of 32 pixels: `pixel(x, u, v, f)`
// for each pixel, f the depth factor of the Z spans (0 for the others).
template <bool DepthFactor, class Pixel>
inline void Walk(Pixel pixel)
{
    const CRasterEdge& e = *g_pRasterLeftEdge;
    const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
    // Without texels there is no valid index to clamp to, so the span is left undrawn.
    if (x0 >= x1 || (DepthFactor ? g_nWarpDepthTexelCount : g_nWarpTexelCount) <= 0)
        return;
    // Distance from the edge to the sample point x0 + 1, the same offset that warpEdgeSetupC uses
    // for rows. With e.x = 10.7 and x0 = 10 it is 0.3. When clipping moved x0 to the right, it
    // also covers the pixels cut off.
    const float d = float(double(x0 + 1) - double(e.x));
    double U = double(d) * g_fRasterDuDx + e.u;
    // V is rounded to float here and after each block, while U and D stay double. Changing either
    // precision can change the texels picked.
    float V = float(double(d) * g_fRasterDvDx + e.v);
    double D = double(d) * g_fRasterDzDx + e.z;

    float cu = 0, cv = 0, c1 = 0;
    if constexpr (DepthFactor) {
        // Set by the chain's span: the 32- or the 16-bit coefficients.
        cu = Pixel::CoefU();
        cv = Pixel::CoefV();
        c1 = Pixel::Coef1();
    }
    // The exact u, v (and factor) at a sample point.
    auto sample = [&](double q, double u, double v, int32_t& ua, int32_t& va, int32_t& f) {
        if constexpr (DepthFactor) {
            const float uf = float(q * u), vf = float(q * v);
            // Taken from u and v before truncation, so their fractions still count in the depth
            // factor.
            f = WarpTrunc(1.0 / (double(cv) * vf + double(cu) * uf + double(c1)));
            ua = WarpTrunc(uf);
            va = WarpTrunc(vf);
        } else {
            ua = WarpTrunc(q * u);
            va = WarpTrunc(q * v);
            f = 0;
        }
    };

    int32_t ua, va, fa;
    sample(1.0 / D, U, V, ua, va, fa);
    const int32_t n = x1 - x0;
    int32_t x = x0;
    // A run of 70 pixels makes two full blocks and a rest of 6. Each block costs one perspective
    // division, for its far end; the pixels between are stepped linearly.
    for (int32_t blocks = n >> 5; blocks > 0; --blocks) {
        D += g_fRasterDzDx32;
        U += g_fRasterDuDx32;
        V = float(double(V) + g_fRasterDvDx32);
        int32_t ub, vb, fb;
        sample(1.0 / D, U, V, ub, vb, fb);
        // The shift rounds the step down. From 1000 to 1330 the step is 10, so the last pixel gets
        // 1310, but the next block starts from the exact 1330 and the error does not build up.
        const int32_t du = WarpSub(ub, ua) >> 5, dv = WarpSub(vb, va) >> 5, df = WarpSub(fb, fa) >> 5;
        int32_t u = ua, v = va, f = fa;
        for (int i = 0; i < 32; ++i, ++x) {
            pixel(x, u, v, f);
            // Added as unsigned so that an overflow wraps instead of being undefined.
            u = int32_t(uint32_t(u) + uint32_t(du));
            v = int32_t(uint32_t(v) + uint32_t(dv));
            f = int32_t(uint32_t(f) + uint32_t(df));
        }
        ua = ub;
        va = vb;
        fa = fb;
    }
    if (const int32_t rest = n & 31) {
        const float r = float(rest);
        const float qe = float(1.0 / (double(r) * g_fRasterDzDx + D));
        const float ir = float(1.0 / double(r));
        int32_t ue, ve, fe;
        if constexpr (DepthFactor) {
            sample(qe, double(r) * g_fRasterDuDx + U, double(r) * g_fRasterDvDx + V, ue, ve, fe);
        } else {
            ue = WarpTrunc((double(r) * g_fRasterDuDx + U) * qe);
            ve = WarpTrunc((double(r) * g_fRasterDvDx + V) * qe);
            fe = 0;
        }
        // u and v use the single-precision reciprocal, f a true division, and the results can
        // differ by one. For a rest of 25, ir lies just below 0.04, so a difference of 50 gives a
        // step of 1 for u but 2 for f.
        const int32_t du = WarpTrunc(double(WarpSub(ue, ua)) * ir), dv = WarpTrunc(double(WarpSub(ve, va)) * ir);
        const int32_t df = WarpTrunc(double(WarpSub(fe, fa)) / double(r));
        int32_t u = ua, v = va, f = fa;
        for (int32_t i = 0; i < rest; ++i, ++x) {
            pixel(x, u, v, f);
            u = int32_t(uint32_t(u) + uint32_t(du));
            v = int32_t(uint32_t(v) + uint32_t(dv));
            f = int32_t(uint32_t(f) + uint32_t(df));
        }
    }
}

struct SPlain16 {
    void operator()(int32_t x, int32_t u, int32_t v, int32_t) const
    {
        reinterpret_cast<uint16_t*>(g_pRasterRow)[x] = reinterpret_cast<const uint16_t*>(g_pRasterTexels)[ColourIndex(u, v)];
    }
};
struct SPlain32 {
    void operator()(int32_t x, int32_t u, int32_t v, int32_t) const
    {
        reinterpret_cast<uint32_t*>(g_pRasterRow)[x] = reinterpret_cast<const uint32_t*>(g_pRasterTexels)[ColourIndex(u, v)];
    }
};
struct SPlain24 {
    void operator()(int32_t x, int32_t u, int32_t v, int32_t) const
    {
        const uint32_t t = reinterpret_cast<const uint32_t*>(g_pRasterTexels)[ColourIndex(u, v)];
        WarpStore24(x, t);
    }
};

// Hands over the unclamped texel index and the low 8 bits of u and v as blend fractions out of
// 256.
template <class Texel>
struct SQuad : SWarpQuad<Texel, 8> {
    SQuad(int32_t u, int32_t v) : SWarpQuad<Texel, 8>(TexelIndex(u, v), uint32_t(u) & 255, uint32_t(v) & 255) { }
};

struct SBilinear16 {
    void operator()(int32_t x, int32_t u, int32_t v, int32_t) const
    {
        const SQuad<uint16_t> q(u, v);
        const uint32_t red = q.Sum(11, 31), green = q.Sum(5, 63), blue = q.Sum(0, 31);
        // The sums carry 16 fraction bits. Shifting red by 5 and green by 11 puts them straight
        // into their 5-6-5 places; a full red of 31 * 65536 becomes 0xF800. The first mask clears
        // red's fraction from the green bits, the second clears both fractions from the blue bits.
        reinterpret_cast<uint16_t*>(g_pRasterRow)[x]
            = uint16_t(((((red >> 5) & 0xF81F) | (green >> 11)) & 0xFFE0) | (blue >> 16));
    }
};
template <bool Bytes24>
struct SBilinear32 {
    void operator()(int32_t x, int32_t u, int32_t v, int32_t) const
    {
        const SQuad<uint32_t> q(u, v);
        const uint32_t blue = q.Sum(0, 255) >> 16, green = q.Sum(8, 255) >> 16, red = q.Sum(16, 255) >> 16;
        if constexpr (Bytes24) {
            // Written byte by byte, as a 32-bit store would spill into the next pixel.
            uint8_t* p = g_pRasterRow + 3 * ptrdiff_t(x);
            p[0] = uint8_t(blue);
            p[1] = uint8_t(green);
            p[2] = uint8_t(red);
        } else {
            reinterpret_cast<uint32_t*>(g_pRasterRow)[x] = blue | green << 8 | red << 16;
        }
    }
};

struct SDepth32 {
    static float CoefU() { return g_fWarpZ32CoefU; }
    static float CoefV() { return g_fWarpZ32CoefV; }
    static float Coef1() { return g_fWarpZ32Coef1; }
    void operator()(int32_t x, int32_t u, int32_t v, int32_t f) const
    {
        const uint32_t texel = reinterpret_cast<const uint32_t*>(g_pWarpDepthTexels)[DepthIndex(u, v)];
        // The depth is the upper half of the texel, read as signed: 0x8000 and above turn
        // negative. SDepth16 reads the same half as unsigned.
        const int64_t sample = int16_t(texel >> 16);
        reinterpret_cast<uint32_t*>(g_pRasterZRow)[x] = uint32_t(uint64_t(sample * int64_t(f)));
    }
};
struct SDepth16 {
    static float CoefU() { return g_fWarpZ16CoefU; }
    static float CoefV() { return g_fWarpZ16CoefV; }
    static float Coef1() { return g_fWarpZ16Coef1; }
    void operator()(int32_t x, int32_t u, int32_t v, int32_t f) const
    {
        const uint32_t texel = reinterpret_cast<const uint32_t*>(g_pWarpDepthTexels)[DepthIndex(u, v)];
        const uint32_t z = ((texel >> 16) * uint32_t(f)) >> 16;
        reinterpret_cast<uint16_t*>(g_pRasterZRow)[x] = uint16_t(z + uint32_t(g_nWarpZ16Bias));
    }
};

} // namespace

void warpSetupC()
{
    Setup<false>();
}

void warpSetupPortableScales()
{
    Setup<true>();
}

// Prepares the rows ystart to yend - 1 of an edge whose ends may come in either order. When no
// rows are left, only dxdy is written and the other fields keep the values of an earlier triangle.
void warpEdgeSetupC(const CRasterVertex* a, const CRasterVertex* b, CRasterEdge* e, bool xOnly)
{
    // Ends in the same row cross no row. This also rules out equal y values, which would divide by
    // zero below.
    if (WarpTrunc(a->y) == WarpTrunc(b->y)) {
        e->dxdy = kMaxFloat;
        return;
    }
    const CRasterVertex* t = a->y <= b->y ? a : b;
    const CRasterVertex* s = t == a ? b : a;
    const int32_t r0 = WarpTrunc(t->y);
    if (r0 >= g_nRasterClipBottomEnd - 1) {
        e->dxdy = kMaxFloat;
        return;
    }
    int32_t r1 = WarpTrunc(s->y);
    if (r1 <= g_nRasterClipTop) {
        e->dxdy = kMaxFloat;
        return;
    }
    // An edge that reaches the last clip row or beyond runs to the clip end: with an end of 480, a
    // lower end at row 479 gives yend 480.
    if (r1 >= g_nRasterClipBottomEnd - 1)
        r1 = g_nRasterClipBottomEnd;
    e->ystart = r0 > g_nRasterClipTop ? r0 : g_nRasterClipTop;
    e->yend = r1;
    const double inv = 1.0 / (double(s->y) - double(t->y));
    // Distance from the upper end to the first sample row, including rows cut off at the top. With
    // t->y = -2.5 and ystart = 0 it is 3.5, so x, z, u and v start where the clipped edge really
    // is.
    const double p = float(double(e->ystart + 1) - double(t->y));
    const double dxdy = (double(s->x) - t->x) * inv;
    e->dxdy = float(dxdy);
    e->x = float(dxdy * p + t->x);
    if (xOnly)
        return;
    const double dzdy = (double(s->z) - t->z) * inv, dudy = (double(s->u) - t->u) * inv,
                 dvdy = (double(s->v) - t->v) * inv;
    e->dzdy = float(dzdy);
    e->z = float(dzdy * p + t->z);
    e->dudy = float(dudy);
    e->u = float(dudy * p + t->u);
    e->dvdy = float(dvdy);
    e->v = float(dvdy * p + t->v);
}

void warpEdgeC()
{
    CRasterEdge* left = g_pRasterFirstLeft;
    CRasterEdge* right = g_pRasterFirstRight;
    g_pRasterLeftEdge = left;
    g_pRasterRow = g_pRasterTargetBits;
    RasterAdvance(g_pRasterRow, ptrdiff_t(left->ystart) * g_nRasterTargetStride);
    g_pRasterZRow = g_pRasterZBits;
    RasterAdvance(g_pRasterZRow, ptrdiff_t(left->ystart) * g_nRasterZStride);

    // Equal slopes make this infinite; every run of such a part is then empty.
    const double k = 1.0 / (double(right->dxdy) - double(left->dxdy));
    // Along each edge a value changes by its own row step plus slope times pixel step, so the
    // difference between the edges leaves the pixel step. With slopes 2 and -1 and dudy 7 and 1, u
    // changes by 6 / 3 = 2 per pixel. It holds for the whole triangle, so the lower part reuses
    // it.
    const double dz = (double(right->dzdy) - left->dzdy) * k, du = (double(right->dudy) - left->dudy) * k,
                 dv = (double(right->dvdy) - left->dvdy) * k;
    g_fRasterDzDx = float(dz);
    g_fRasterDuDx = float(du);
    g_fRasterDvDx = float(dv);
    g_fRasterDzDx32 = float(dz * 32.0);
    g_fRasterDuDx32 = float(du * 32.0);
    g_fRasterDvDx32 = float(dv * 32.0);
    g_nRasterDz = WarpTrunc(double(g_fRasterDzDx) * 2147483648.0);

    const int32_t stop
        = WalkRows(left->ystart, left->yend < right->yend ? left->yend : right->yend, left, right);
    // The row pointers already stand at row stop, so the lower part must follow directly. Walk
    // reads its start values through g_pRasterLeftEdge, which therefore has to change before the
    // rows are walked.
    if (CRasterEdge* second = g_pRasterSecondLeft) {
        g_pRasterLeftEdge = second;
        WalkRows(stop, second->yend, second, g_pRasterSecondRight);
    }
}

void warpSpan16C() { Walk<false>(SPlain16()); }
void warpSpan32C() { Walk<false>(SPlain32()); }
void warpSpan24C() { Walk<false>(SPlain24()); }
void warpSpan16BFC() { Walk<false>(SBilinear16()); }
void warpSpan32BFC() { Walk<false>(SBilinear32<false>()); }
void warpSpan24BFC() { Walk<false>(SBilinear32<true>()); }
// The depth spans check the depth texel count instead of the colour one and pass a stepped factor
// to each pixel, with coefficients from the pixel type.
void warpSpanZ32C() { Walk<true>(SDepth32()); }
void warpSpanZ16C() { Walk<true>(SDepth16()); }
