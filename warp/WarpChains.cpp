// The processor chains of the panorama. Three families draw the pictures of the
// portable chain with their own arithmetic:
// - FPU (classes 2 and 4) and PII (8, 128, 64 with bilinear filtering): x87 work at 53
//   bits rounded toward zero (the mode the set-up loads and gives back when the
//   polygon is done; this file is built with -frounding-math), the x87 pass of a span
//   filling the block-end table and a pixel pass in 16-bit coordinate words (10.6 for a
//   colour face), steps floored to 1/64 texel, 6-bit bilinear weights;
// - K6-3D (classes 16 and 64): single precision rounded to nearest, every reciprocal
//   the unrefined estimate, conversions saturating toward zero.
// Rows are clipped to [top, bottom + 1) without the portable chain's last-row rule, and
// the last run of a span is interpolated toward its last pixel.
#include "raster/RasterScratch.h"
#include "warp/WarpLoops.h"
#include "warp/WarpRenderer.h"
#include "warp/WarpTexels.h"

#include <algorithm>

namespace {

constexpr float kMaxFloat = 3.40282347e+38f; // bits 0x7F7FFFFF

// The arithmetic of a family.
struct SX87 {
    using Real = double;
    static constexpr int kRounding = FE_TOWARDZERO;
    static int32_t Trunc(double v) { return WarpTrunc(v); }
    static double Reciprocal(double v) { return 1.0 / v; }
};
struct S3DNow {
    using Real = float;
    static constexpr int kRounding = FE_TONEAREST;
    static int32_t Trunc(float v) { return RasterTruncSaturate(v); }
    static float Reciprocal(float v) { return RasterReciprocalEstimate(v); }
};

enum class EWalk { FPU, PII, K63D };

CRasterEdge g_chainEdges[3];

template <class A>
void Process(CRasterVertex& v)
{
    using R = typename A::Real;
    v.x = float(R(v.x) + R(0.5));
    v.y = float(R(v.y) + R(0.5));
    v.u = float(R(v.u) * R(g_fRasterUScale) * R(v.z));
    v.v = float(R(v.v) * R(g_fRasterVScale) * R(v.z));
}

// The edge from t (row rt) down to s (row rs), rows clipped to the rectangle; false
// (and the empty mark) when no row is left.
template <class A>
bool EdgeSetup(const CRasterVertex* t, int32_t rt, const CRasterVertex* s, int32_t rs, CRasterEdge* e, bool xOnly)
{
    using R = typename A::Real;
    const int32_t ys = std::max(rt, g_nRasterClipTop), ye = std::min(rs, g_nRasterClipBottomEnd);
    if (ys >= ye) {
        e->dxdy = kMaxFloat;
        return false;
    }
    e->ystart = ys;
    e->yend = ye;
    const R inv = A::Reciprocal(R(s->y) - R(t->y));
    const R p = R(float(R(ys + 1) - R(t->y)));
    const R dxdy = (R(s->x) - R(t->x)) * inv;
    e->dxdy = float(dxdy);
    e->x = float(dxdy * p + R(t->x));
    if (xOnly)
        return true;
    const R dzdy = (R(s->z) - R(t->z)) * inv, dudy = (R(s->u) - R(t->u)) * inv, dvdy = (R(s->v) - R(t->v)) * inv;
    e->dzdy = float(dzdy);
    e->z = float(dzdy * p + R(t->z));
    e->dudy = float(dudy);
    e->u = float(dudy * p + R(t->u));
    e->dvdy = float(dvdy);
    e->v = float(dvdy * p + R(t->v));
    return true;
}

template <class A>
void Triangle(const CRasterVertex* p0, int32_t r0, const CRasterVertex* p1, int32_t r1, const CRasterVertex* p2,
              int32_t r2)
{
    // Ordered by row (equal rows by y).
    struct SCorner {
        const CRasterVertex* v;
        int32_t row;
    } c[3] = { { p0, r0 }, { p1, r1 }, { p2, r2 } };
    auto before = [](const SCorner& a, const SCorner& b) { return a.row < b.row || (a.row == b.row && a.v->y < b.v->y); };
    if (before(c[1], c[0]))
        std::swap(c[0], c[1]);
    if (before(c[2], c[1]))
        std::swap(c[1], c[2]);
    if (before(c[1], c[0]))
        std::swap(c[0], c[1]);
    const SCorner &top = c[0], &mid = c[1], &bot = c[2];
    if (top.row >= g_nRasterClipBottomEnd || bot.row <= g_nRasterClipTop)
        return;

    CRasterEdge* a = &g_chainEdges[0];
    CRasterEdge* b = &g_chainEdges[1];
    CRasterEdge* e = &g_chainEdges[2];
    if (!EdgeSetup<A>(top.v, top.row, bot.v, bot.row, a, false))
        return;
    CRasterEdge *left, *right, *secondLeft = nullptr, *secondRight = nullptr;
    if (!EdgeSetup<A>(top.v, top.row, mid.v, mid.row, b, false)) {
        // Flat top, or the upper part above the rectangle: both edges start in the same row.
        EdgeSetup<A>(mid.v, mid.row, bot.v, bot.row, e, false);
        left = a->x < e->x ? a : e;
        right = left == a ? e : a;
    } else {
        left = a->dxdy < b->dxdy ? a : b;
        right = left == a ? b : a;
        // The lower edge continues the right side when the long edge is the left one.
        if (EdgeSetup<A>(mid.v, mid.row, bot.v, bot.row, e, left == a)) {
            if (left->yend > right->yend) {
                secondLeft = left;
                secondRight = e;
            } else {
                secondLeft = e;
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

template <class A>
void Setup(const char* name)
{
    const ptrdiff_t count = RasterVertexCount(name);
    if (count < 3)
        return;
    const CRasterFpuMode mode(A::kRounding);
    CRasterVertex* v = g_RasterVertex;
    Process<A>(v[0]);
    Process<A>(v[1]);
    const int32_t row0 = A::Trunc(v[0].y);
    int32_t previous = A::Trunc(v[1].y);
    for (ptrdiff_t k = 2; k < count; ++k) {
        Process<A>(v[k]);
        const int32_t row = A::Trunc(v[k].y);
        Triangle<A>(&v[0], row0, &v[k - 1], previous, &v[k], row);
        previous = row;
    }
}

// The span calls of a row cut to its dirty blocks: windows of 32 blocks from the run's
// first block, one call per group of dirty blocks (a group reaching the window's last
// block taken as 32 blocks long), one call when every block of the run is dirty.
void DirtyRuns(int32_t y, int32_t start, int32_t end)
{
    if (start >= end || !g_pWarpBlockMasks || y < 0 || y >= g_nWarpBlockMaskRows || start < 0)
        return;
    const uint64_t mask = g_pWarpBlockMasks[y];
    const int32_t shift = g_nWarpBlockShift;
    const int32_t first = start >> shift, last = (end - 1) >> shift;
    if (first > 63)
        return;
    // Bit 63 - b stands for block b; blocks past the map are clean.
    auto dirty = [&](int32_t block) { return block <= 63 && (mask >> (63 - block) & 1) != 0; };
    auto call = [](int32_t x0, int32_t x1) {
        g_nRasterSpanStart = x0;
        g_nRasterSpanEnd = x1;
        if (x0 < x1)
            g_pfnRasterSpan();
    };
    bool all = true, any = false;
    for (int32_t b = first; b <= last; ++b) {
        const bool d = dirty(b);
        all = all && d;
        any = any || d;
    }
    if (!any)
        return;
    if (all) {
        call(start, end);
        return;
    }
    for (int32_t window = first; window <= last && window < first + 64; window += 32) {
        const int32_t windowEnd = std::min(window + 31, last);
        for (int32_t b = window; b <= windowEnd;) {
            if (!dirty(b)) {
                ++b;
                continue;
            }
            int32_t g = b;
            while (g < windowEnd && dirty(g + 1))
                ++g;
            const int32_t groupEnd = g == window + 31 ? b + 32 : g + 1;
            call(std::max(start, b << shift), std::min(end, int32_t(uint32_t(groupEnd) << shift)));
            b = g + 1;
        }
    }
    g_nRasterSpanStart = start;
    g_nRasterSpanEnd = end;
}

template <class A, EWalk W, bool Masked>
int32_t WalkRows(int32_t y, int32_t yend, CRasterEdge* left, CRasterEdge* right)
{
    const int32_t clipLeft = WarpTrunc(g_fRasterClipLeft);
    for (; y < yend; ++y) {
        int32_t start, end;
        if constexpr (W == EWalk::K63D) {
            start = A::Trunc(std::max(left->x, -g_fRasterClipNegLeft));
            end = A::Trunc(std::min(right->x, g_fRasterClipXEnd));
        } else if constexpr (W == EWalk::PII) {
            start = WarpTrunc(std::max(left->x, g_fRasterClipLeft));
            end = std::min(WarpTrunc(right->x), g_nRasterClipRightEnd);
        } else {
            start = std::max(WarpTrunc(left->x), clipLeft);
            end = std::min(WarpTrunc(right->x), g_nRasterClipRightEnd);
        }
        if constexpr (Masked) {
            DirtyRuns(y, start, end);
        } else {
            g_nRasterSpanStart = start;
            g_nRasterSpanEnd = end;
            if (start < end)
                g_pfnRasterSpan();
        }
        RasterAdvance(g_pRasterRow, g_nRasterTargetStride);
        RasterAdvance(g_pRasterZRow, g_nRasterZStride);
        right->x += right->dxdy;
        left->x += left->dxdy;
        left->z += left->dzdy;
        left->u += left->dudy;
        left->v += left->dvdy;
    }
    return y;
}

template <class A, EWalk W, bool Masked>
void Edge()
{
    using R = typename A::Real;
    CRasterEdge* left = g_pRasterFirstLeft;
    CRasterEdge* right = g_pRasterFirstRight;
    g_pRasterLeftEdge = left;
    g_pRasterRow = g_pRasterTargetBits;
    RasterAdvance(g_pRasterRow, ptrdiff_t(left->ystart) * g_nRasterTargetStride);
    g_pRasterZRow = g_pRasterZBits;
    RasterAdvance(g_pRasterZRow, ptrdiff_t(left->ystart) * g_nRasterZStride);

    // Equal slopes make this infinite; every run of such a part is then empty.
    const R k = A::Reciprocal(R(right->dxdy) - R(left->dxdy));
    const R dz = (R(right->dzdy) - R(left->dzdy)) * k, du = (R(right->dudy) - R(left->dudy)) * k,
            dv = (R(right->dvdy) - R(left->dvdy)) * k;
    g_fRasterDzDx = float(dz);
    g_fRasterDuDx = float(du);
    g_fRasterDvDx = float(dv);
    g_fRasterDzDx32 = float(dz * R(32));
    g_fRasterDuDx32 = float(du * R(32));
    g_fRasterDvDx32 = float(dv * R(32));

    const int32_t stop = WalkRows<A, W, Masked>(left->ystart, std::min(left->yend, right->yend), left, right);
    if (CRasterEdge* second = g_pRasterSecondLeft) {
        g_pRasterLeftEdge = second;
        WalkRows<A, W, Masked>(stop, second->yend, second, g_pRasterSecondRight);
    }
}

// --- Spans ------------------------------------------------------------------------

// A coordinate in the bound scale as a 16-bit word: (2c) >> 16.
inline uint16_t Word(int32_t c) { return uint16_t(uint32_t(c) >> 15); }
// The per-pixel word step of a 32-pixel block, floored to 1/64 texel.
inline uint16_t BlockStep(int32_t a, int32_t b) { return uint16_t((int32_t(uint32_t(WarpSub(b, a)) << 1) >> 5) >> 16); }
// The word of a per-pixel step.
inline uint16_t PixelStep(int32_t d) { return uint16_t(int32_t(uint32_t(d) << 1) >> 16); }
inline uint32_t ShiftWord(uint32_t w, uint32_t shift) { return shift >= 16 ? 0 : w >> shift; }

// Pixels of a run in coordinate words: `pixel(x, texel index, fu, fv, factor)`.
template <class Pixel>
inline void RunWords(const Pixel& pixel, int32_t x, int32_t count, int32_t u, int32_t v, int32_t f, uint16_t su,
                     uint16_t sv, int32_t df, uint32_t shift)
{
    const int64_t pitch = WarpPitch();
    uint16_t wu = Word(u), wv = Word(v);
    for (int32_t i = 0; i < count; ++i, ++x) {
        const int64_t index = int64_t(ShiftWord(wu, shift)) + int64_t(ShiftWord(wv, shift)) * pitch;
        pixel(x, index, uint32_t(wu) & 63, uint32_t(wv) & 63, f);
        wu = uint16_t(wu + su);
        wv = uint16_t(wv + sv);
        f = WarpAdd(f, df);
    }
}

// Pixels of a run in 24.8 texel coordinates (the P5 span).
template <class Pixel>
inline void RunFixed(const Pixel& pixel, int32_t x, int32_t count, int32_t u, int32_t v, int32_t du, int32_t dv)
{
    const int64_t pitch = WarpPitch();
    for (int32_t i = 0; i < count; ++i, ++x) {
        pixel(x, int64_t(v >> 8) * pitch + (u >> 8), 0, 0, 0);
        u = WarpAdd(u, du);
        v = WarpAdd(v, dv);
    }
}

// Cuts a run longer than `limit` pixels into pieces the block table holds.
template <class Draw>
inline bool InPieces(int32_t limit, Draw draw)
{
    const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
    if (int64_t(x1) - x0 <= limit)
        return false;
    for (int32_t x = x0; x < x1; x += std::min(limit, x1 - x)) {
        g_nRasterSpanStart = x;
        g_nRasterSpanEnd = std::min(x1, x + limit);
        draw();
    }
    g_nRasterSpanStart = x0;
    g_nRasterSpanEnd = x1;
    return true;
}

// The x87 and MMX spans: an x87 pass fills g_RasterBlockEnds with the exact values at
// the start and at every block end and finds the last run's steps toward its last
// pixel; the pixel pass steps the coordinates between them.
template <bool Depth, bool P5, class Pixel>
void SpanX87(const Pixel& pixel)
{
    constexpr int32_t stride = Depth ? 4 : 2;
    if (InPieces(Depth ? RASTER_BLOCK_END_QUADS * 32 : RASTER_BLOCK_END_PAIRS * 32,
                 [&] { SpanX87<Depth, P5>(pixel); }))
        return;
    const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
    if (x0 >= x1 || (Depth ? g_nWarpDepthTexelCount : g_nWarpTexelCount) <= 0)
        return;
    const CRasterEdge& e = *g_pRasterLeftEdge;
    const int32_t n = x1 - x0;
    const int32_t full = n <= 32 ? 0 : (n - 1) >> 5;
    const int32_t m = n - 32 * full;

    const float d = float(double(x0 + 1) - double(e.x));
    double U = double(d) * g_fRasterDuDx + e.u;
    float V = float(double(d) * g_fRasterDvDx + e.v);
    double D = double(d) * g_fRasterDzDx + e.z;
    double cu = 0, cv = 0, c1 = 0;
    if constexpr (Depth) {
        cu = Pixel::CoefU();
        cv = Pixel::CoefV();
        c1 = Pixel::Coef1();
    }
    double uf = 0, vf = 0, ff = 0; // the last sample before its conversion
    auto sample = [&](double q, double u, double v, int32_t* out) {
        uf = q * u;
        vf = q * v;
        out[0] = WarpTrunc(uf);
        out[1] = WarpTrunc(vf);
        if constexpr (Depth) {
            ff = 1.0 / (cv * vf + cu * uf + c1);
            out[2] = WarpTrunc(ff);
            out[3] = 0;
        }
    };
    int32_t* ends = g_RasterBlockEnds;
    sample(1.0 / D, U, V, ends);
    for (int32_t b = 1; b <= full; ++b) {
        D += g_fRasterDzDx32;
        U += g_fRasterDuDx32;
        V = float(double(V) + g_fRasterDvDx32);
        sample(1.0 / D, U, V, ends + b * stride);
    }
    // The last run, toward its last pixel (steps 0 for one pixel).
    const double k = g_fRasterCountTable[size_t(m - 1)][0], r = g_fRasterReciprocalTable[size_t(m - 1)][0];
    const double u0 = uf, v0 = vf, f0 = ff;
    int32_t lastEnd[4];
    sample(1.0 / (k * g_fRasterDzDx + D), k * g_fRasterDuDx + U, k * g_fRasterDvDx + V, lastEnd);
    const int32_t du = WarpTrunc((uf - u0) * r), dv = WarpTrunc((vf - v0) * r);
    const int32_t df = Depth ? WarpTrunc((ff - f0) * r) : 0;

    const uint32_t shift = uint32_t(g_qWarpTexelShift);
    int32_t x = x0;
    for (int32_t b = 0; b < full; ++b, x += 32) {
        const int32_t* a = ends + b * stride;
        const int32_t* c = a + stride;
        if constexpr (P5)
            RunFixed(pixel, x, 32, a[0], a[1], WarpSub(c[0], a[0]) >> 5, WarpSub(c[1], a[1]) >> 5);
        else
            RunWords(pixel, x, 32, a[0], a[1], Depth ? a[2] : 0, BlockStep(a[0], c[0]), BlockStep(a[1], c[1]),
                     Depth ? WarpSub(c[2], a[2]) >> 5 : 0, shift);
    }
    const int32_t* a = ends + full * stride;
    if constexpr (P5)
        RunFixed(pixel, x, m, a[0], a[1], du, dv);
    else
        RunWords(pixel, x, m, a[0], a[1], Depth ? a[2] : 0, PixelStep(du), PixelStep(dv), df, shift);
}

// The 3DNow! spans: single precision, the reciprocal estimate, n >> 5 blocks each
// computed before its pixels, the n & 31 remaining pixels toward their last one.
template <bool Depth, class Pixel>
void SpanK63D(const Pixel& pixel, uint32_t shift)
{
    const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
    if (x0 >= x1 || (Depth ? g_nWarpDepthTexelCount : g_nWarpTexelCount) <= 0)
        return;
    const CRasterEdge& e = *g_pRasterLeftEdge;
    const int32_t n = x1 - x0;
    const float d = float(x0 + 1) - e.x;
    float U = d * g_fRasterDuDx + e.u, V = d * g_fRasterDvDx + e.v, D = d * g_fRasterDzDx + e.z;
    float cu = 0, cv = 0, c1 = 0;
    if constexpr (Depth) {
        cu = Pixel::CoefU();
        cv = Pixel::CoefV();
        c1 = Pixel::Coef1();
    }
    float uf = 0, vf = 0, ff = 0;
    auto sample = [&](float q, float u, float v, int32_t* out) {
        uf = q * u;
        vf = q * v;
        out[0] = RasterTruncSaturate(uf);
        out[1] = RasterTruncSaturate(vf);
        if constexpr (Depth) {
            ff = RasterReciprocalEstimate(cu * uf + cv * vf + c1);
            out[2] = RasterTruncSaturate(ff);
        } else {
            out[2] = 0;
        }
    };
    int32_t a[3], c[3];
    sample(RasterReciprocalEstimate(D), U, V, a);
    int32_t x = x0;
    for (int32_t blocks = n >> 5; blocks > 0; --blocks, x += 32) {
        D += g_fRasterDzDx32;
        U += g_fRasterDuDx32;
        V += g_fRasterDvDx32;
        sample(RasterReciprocalEstimate(D), U, V, c);
        RunWords(pixel, x, 32, a[0], a[1], a[2], BlockStep(a[0], c[0]), BlockStep(a[1], c[1]),
                 WarpSub(c[2], a[2]) >> 5, shift);
        std::copy(c, c + 3, a);
    }
    if (const int32_t m = n & 31) {
        const float k = g_fRasterCountTable[size_t(m - 1)][0], r = g_fRasterReciprocalTable[size_t(m - 1)][0];
        const float u0 = uf, v0 = vf, f0 = ff;
        sample(RasterReciprocalEstimate(k * g_fRasterDzDx + D), k * g_fRasterDuDx + U, k * g_fRasterDvDx + V, c);
        RunWords(pixel, x, m, a[0], a[1], a[2], PixelStep(RasterTruncSaturate((uf - u0) * r)),
                 PixelStep(RasterTruncSaturate((vf - v0) * r)), Depth ? RasterTruncSaturate((ff - f0) * r) : 0,
                 shift);
    }
}

// --- Pixels: (x, texel index, u fraction, v fraction in 1/64, depth factor) ------------

template <class Texel>
inline Texel ColourTexel(int64_t i)
{
    return reinterpret_cast<const Texel*>(g_pRasterTexels)[WarpClamped(i, g_nWarpTexelCount)];
}
inline uint32_t DepthTexel(int64_t i)
{
    return reinterpret_cast<const uint32_t*>(g_pWarpDepthTexels)[WarpClamped(i, g_nWarpDepthTexelCount)];
}

struct SCopy16 {
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t) const
    {
        reinterpret_cast<uint16_t*>(g_pRasterRow)[x] = ColourTexel<uint16_t>(i);
    }
};
struct SCopy32 {
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t) const
    {
        reinterpret_cast<uint32_t*>(g_pRasterRow)[x] = ColourTexel<uint32_t>(i);
    }
};
struct SCopy24 {
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t) const { WarpStore24(x, ColourTexel<uint32_t>(i)); }
};

// 15/16-bit bilinear by the target's own masks: blue and green fields in place, red
// shifted down by the width of the other two.
struct SBilinear16 {
    uint32_t blue = uint32_t(g_qRasterSplitMask) & 0xFFFF;
    uint32_t green = uint32_t(g_qRasterSplitMask >> 32) & 0xFFFF;
    int redShift = int(g_qRasterAuxMask & 31);
    void operator()(int32_t x, int64_t i, uint32_t fu, uint32_t fv, int32_t) const
    {
        const SWarpQuad<uint16_t, 6> q(i, fu, fv);
        const uint32_t b = (q.Sum(0, blue) >> 12) & blue, g = (q.Sum(0, green) >> 12) & green,
                       r = (q.Sum(redShift, 0xFFFF) >> 12) << redShift;
        reinterpret_cast<uint16_t*>(g_pRasterRow)[x] = uint16_t(b | g | r);
    }
};
template <bool Bytes24>
struct SBilinear32 {
    void operator()(int32_t x, int64_t i, uint32_t fu, uint32_t fv, int32_t) const
    {
        const SWarpQuad<uint32_t, 6> q(i, fu, fv);
        const uint32_t bgr = q.Sum(0, 255) >> 12 | (q.Sum(8, 255) >> 12) << 8 | (q.Sum(16, 255) >> 12) << 16;
        if constexpr (Bytes24)
            WarpStore24(x, bgr);
        else
            reinterpret_cast<uint32_t*>(g_pRasterRow)[x] = bgr;
    }
};

struct SDepthZ32 {
    static float CoefU() { return g_fWarpZ32CoefU; }
    static float CoefV() { return g_fWarpZ32CoefV; }
    static float Coef1() { return g_fWarpZ32Coef1; }
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t f) const
    {
        reinterpret_cast<uint32_t*>(g_pRasterZRow)[x] = (DepthTexel(i) >> 16) * uint32_t(f);
    }
};
struct SDepthCopy : SDepthZ32 {
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t) const
    {
        reinterpret_cast<uint32_t*>(g_pRasterZRow)[x] = DepthTexel(i);
    }
};
struct SDepthZ16 {
    static float CoefU() { return g_fWarpZ16CoefU; }
    static float CoefV() { return g_fWarpZ16CoefV; }
    static float Coef1() { return g_fWarpZ16Coef1; }
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t f) const
    {
        const int32_t z = int32_t((DepthTexel(i) >> 16) * uint32_t(f)) >> 16;
        reinterpret_cast<uint16_t*>(g_pRasterZRow)[x] = uint16_t(WarpAdd(z, g_nWarpZ16Bias));
    }
};

} // namespace

int32_t g_nWarpBlockMaskRows;

void warpSetupFPU() { Setup<SX87>("warpSetupFPU"); }
void warpSetupPII() { Setup<SX87>("warpSetupPII"); }
void warpSetupK63D() { Setup<S3DNow>("warpSetupK63D"); }
void warpEdgeFPU() { Edge<SX87, EWalk::FPU, false>(); }
void warpEdgePII() { Edge<SX87, EWalk::PII, false>(); }
void warpEdgeK63D() { Edge<S3DNow, EWalk::K63D, false>(); }
void warpEdgeMaskedFPU() { Edge<SX87, EWalk::FPU, true>(); }
void warpEdgeMaskedPII() { Edge<SX87, EWalk::PII, true>(); }
void warpEdgeMaskedK63D() { Edge<S3DNow, EWalk::K63D, true>(); }

void warpSpanP5() { SpanX87<false, true>(SCopy16()); }
void warpSpan16MMX() { SpanX87<false, false>(SCopy16()); }
void warpSpan24MMX() { SpanX87<false, false>(SCopy24()); }
void warpSpan32MMX() { SpanX87<false, false>(SCopy32()); }
void warpSpan16BFMMX() { SpanX87<false, false>(SBilinear16()); }
void warpSpan24BFMMX() { SpanX87<false, false>(SBilinear32<true>()); }
void warpSpan32BFMMX() { SpanX87<false, false>(SBilinear32<false>()); }
void warpSpanZ16MMX() { SpanX87<true, false>(SDepthZ16()); }
void warpSpanZ32MMX() { SpanX87<true, false>(SDepthZ32()); }
void warpSpanZ32CopyMMX() { SpanX87<true, false>(SDepthCopy()); }
// Four texel indices per step in the original; the values are those of the MMX span.
void warpSpanZ16SSE2() { SpanX87<true, false>(SDepthZ16()); }
void warpSpan16K63D() { SpanK63D<false>(SCopy16(), 6); }
void warpSpan24K63D() { SpanK63D<false>(SCopy24(), 6); }
void warpSpan32K63D() { SpanK63D<false>(SCopy32(), 6); }
void warpSpanZ16K63D() { SpanK63D<true>(SDepthZ16(), 7); }
void warpSpanZ32K63D() { SpanK63D<true>(SDepthZ32(), 7); }
