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
#include "pixel/PixelCpu.h"
#include "raster/RasterScratch.h"
#include "warp/WarpLoops.h"
#include "warp/WarpRenderer.h"
#include "warp/WarpTexels.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define WARP_AVX2 1
#endif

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

    CRasterEdge* a = &g_RasterEdges[0];
    CRasterEdge* b = &g_RasterEdges[1];
    CRasterEdge* e = &g_RasterEdges[2];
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

// The level asked for; -1 until set: the best the processor has.
int g_nWarpSimdLevel = -1;
uint64_t g_nWarpSimdPixels;
uint64_t g_nWarpAvx2Pixels;

EWarpSimd ProbeLevel()
{
#if defined(__SSE2__)
#if defined(WARP_AVX2)
    if (PixelCpuHasAvx2())
        return EWarpSimd::Avx2;
#endif
    return EWarpSimd::Sse2;
#else
    return EWarpSimd::Scalar;
#endif
}
// What the processor has, probed at the first use and again whenever a level is set.
int g_nWarpBestLevel = -1;
inline EWarpSimd BestLevel()
{
    if (g_nWarpBestLevel < 0)
        g_nWarpBestLevel = int(ProbeLevel());
    return EWarpSimd(g_nWarpBestLevel);
}
inline EWarpSimd Level()
{
    return g_nWarpSimdLevel < 0 ? BestLevel() : std::min(EWarpSimd(g_nWarpSimdLevel), BestLevel());
}

#if defined(__SSE2__)
// Eight pixels of a run in coordinate words, as the pixel loops see them: the u and v
// words (eight 16-bit lanes each), the depth factors (two vectors of four) and what
// turns words into texel indices: the shift and the (1, pitch) weights of the
// multiply-add, which gives column + row x pitch for each pair of words.
struct SWordLanes {
    __m128i wu, wv, f0, f1;
    __m128i su8, sv8, df8;
    __m128i shift, weights;

    SWordLanes(uint16_t u, uint16_t v, int32_t f, uint16_t su, uint16_t sv, int32_t df, uint32_t s)
    {
        const __m128i steps = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        wu = _mm_add_epi16(_mm_set1_epi16(int16_t(u)), _mm_mullo_epi16(steps, _mm_set1_epi16(int16_t(su))));
        wv = _mm_add_epi16(_mm_set1_epi16(int16_t(v)), _mm_mullo_epi16(steps, _mm_set1_epi16(int16_t(sv))));
        su8 = _mm_set1_epi16(int16_t(uint16_t(su * 8)));
        sv8 = _mm_set1_epi16(int16_t(uint16_t(sv * 8)));
        const uint32_t uf = uint32_t(f), ud = uint32_t(df);
        f0 = _mm_setr_epi32(int32_t(uf), int32_t(uf + ud), int32_t(uf + 2 * ud), int32_t(uf + 3 * ud));
        f1 = _mm_add_epi32(f0, _mm_set1_epi32(int32_t(4 * ud)));
        df8 = _mm_set1_epi32(int32_t(8 * ud));
        shift = _mm_cvtsi32_si128(int32_t(s));
        weights = _mm_set1_epi32(int32_t(uint32_t(WarpPitch()) << 16 | 1));
    }
    void Next()
    {
        wu = _mm_add_epi16(wu, su8);
        wv = _mm_add_epi16(wv, sv8);
        f0 = _mm_add_epi32(f0, df8);
        f1 = _mm_add_epi32(f1, df8);
    }
    // Texel indices of lanes 0-3 and 4-7, at most `last`.
    void Indices(__m128i& lo, __m128i& hi, __m128i last) const
    {
        const __m128i a = _mm_srl_epi16(wu, shift), b = _mm_srl_epi16(wv, shift);
        lo = Min(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), last);
        hi = Min(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), last);
    }
    // The 6-bit bilinear weights, (64 - fu)(64 - fv) | fu(64 - fv) << 16 for the row and
    // (64 - fu)fv | fu.fv << 16 for the row below, lanes 0-3 and 4-7.
    void Weights(__m128i& top0, __m128i& top1, __m128i& bottom0, __m128i& bottom1) const
    {
        const __m128i mask = _mm_set1_epi16(63), one = _mm_set1_epi16(64);
        const __m128i fu = _mm_and_si128(wu, mask), fv = _mm_and_si128(wv, mask);
        const __m128i gu = _mm_sub_epi16(one, fu), gv = _mm_sub_epi16(one, fv);
        const __m128i w00 = _mm_mullo_epi16(gu, gv), w10 = _mm_mullo_epi16(fu, gv);
        const __m128i w01 = _mm_mullo_epi16(gu, fv), w11 = _mm_mullo_epi16(fu, fv);
        top0 = _mm_unpacklo_epi16(w00, w10);
        top1 = _mm_unpackhi_epi16(w00, w10);
        bottom0 = _mm_unpacklo_epi16(w01, w11);
        bottom1 = _mm_unpackhi_epi16(w01, w11);
    }
    static __m128i Min(__m128i a, __m128i b)
    {
        const __m128i greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
    }
};

// The low 32 bits of the products of four pairs of 32-bit lanes.
inline __m128i MulLow32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
// The low 16 bits of eight 32-bit lanes.
inline __m128i Low16(__m128i lo, __m128i hi)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}
inline __m128i Last(int64_t count) { return _mm_set1_epi32(int32_t(count - 1)); }

// Lanes hold up to 2^30 texels; the words, once shifted, stay below 2^15 (a signed
// multiply-add) and the pitch as well.
inline bool SimdAddressable(uint32_t shift, int64_t count)
{
    return shift >= 1 && WarpPitch() < 0x8000 && count >= 2 && count <= (int64_t(1) << 30);
}
#endif

// Pixels of a run in coordinate words: `pixel(x, texel index, fu, fv, factor)`; eight
// at a time through `pixel.Simd8` where the pixel has it and SSE2 is on.
template <class Pixel>
inline void RunWords(const Pixel& pixel, int32_t x, int32_t count, int32_t u, int32_t v, int32_t f, uint16_t su,
                     uint16_t sv, int32_t df, uint32_t shift)
{
    const int64_t pitch = WarpPitch();
    uint16_t wu = Word(u), wv = Word(v);
#if defined(__SSE2__)
    if (count >= 8 && Level() != EWarpSimd::Scalar && pixel.SimdReady(shift)) {
        SWordLanes lanes(wu, wv, f, su, sv, df, shift);
        const int32_t eights = count & ~7;
        for (int32_t i = 0; i < eights; i += 8, lanes.Next())
            pixel.Simd8(x + i, lanes);
        x += eights;
        count -= eights;
        g_nWarpSimdPixels += uint64_t(eights);
        wu = uint16_t(wu + su * uint32_t(eights));
        wv = uint16_t(wv + sv * uint32_t(eights));
        f = int32_t(uint32_t(f) + uint32_t(df) * uint32_t(eights));
    }
#endif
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

#if defined(__SSE2__)
// Whether the unit rounds toward zero, as it does inside an x87 family's polygon: a
// float sum rounded toward zero once equals the double sum rounded to float (the double
// sum is exact, or rounded toward zero on a finer grid first).
inline bool TowardZero() { return (_mm_getcsr() & 0x6000) == 0x6000; }

// The exact samples of a span's start and its first `full` block ends into `ends`
// (u, v pairs), two divisions at a time; D, U and V are left at block `full`, stepped
// as the x87 pass steps them (V in single precision, rounded toward zero).
__attribute__((always_inline)) inline void SampleBlockEnds(int32_t full, double& Dio, double& Uio, float& Vio, int32_t* ends)
{
    const double dz = g_fRasterDzDx32, du = g_fRasterDuDx32;
    const float dv = g_fRasterDvDx32;
    double D = Dio, U = Uio;
    float V = Vio;
    const __m128d one = _mm_set1_pd(1.0);
    // Outside the 32-bit range the conversion answers 0x80000000: that pair is done
    // again by the scalar conversion.
    const __m128i outside = _mm_set1_epi32(INT32_MIN);
    for (int32_t b = 0; b < full; b += 2) {
        // Blocks b and b + 1 (the second one past the table's end is not stored).
        const double d0 = D, u0 = U, v0 = V;
        D += dz;
        U += du;
        V = V + dv;
        const double d1 = D, u1 = U, v1 = V;
        if (b + 1 < full) {
            D += dz;
            U += du;
            V = V + dv;
        }
        const __m128d q = _mm_div_pd(one, _mm_setr_pd(d0, d1));
        const __m128d u = _mm_mul_pd(q, _mm_setr_pd(u0, u1)), v = _mm_mul_pd(q, _mm_setr_pd(v0, v1));
        const __m128i pairs = _mm_unpacklo_epi32(_mm_cvttpd_epi32(u), _mm_cvttpd_epi32(v));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(pairs, outside)) == 0) {
            if (b + 1 < full)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(ends + 2 * b), pairs);
            else
                _mm_storel_epi64(reinterpret_cast<__m128i*>(ends + 2 * b), pairs);
            continue;
        }
        alignas(16) double uf[2], vf[2];
        _mm_store_pd(uf, u);
        _mm_store_pd(vf, v);
        for (int32_t k = 0; k < 2 && b + k < full; ++k) {
            ends[2 * (b + k)] = WarpTrunc(uf[k]);
            ends[2 * (b + k) + 1] = WarpTrunc(vf[k]);
        }
    }
    Dio = D;
    Uio = U;
    Vio = V;
}
#endif

#if defined(WARP_AVX2)
// The AVX2 form of the plain 16- and 32-bit spans. The coordinate words of eight pixels
// lie in one register as (u, v) pairs, so that one multiply-add with the (1, pitch)
// weights gives the eight texel indices in pixel order; they are kept at most `last`,
// the texels gathered and stored whole, the end of the span's last run by a mask.
struct SGatherAvx2 {
    __m128i shift;
    __m256i weights, last, below;
};

// The texel indices of eight pixels from their (u, v) words.
__attribute__((target("avx2"))) inline __m256i Indices8(const SGatherAvx2& g, __m256i uv)
{
    return _mm256_madd_epi16(_mm256_srl_epi16(uv, g.shift), g.weights);
}

// The 32-bit texels of eight pixels.
__attribute__((target("avx2"))) inline __m256i Texels8(const SGatherAvx2& g, const uint8_t* texels, __m256i uv)
{
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), _mm256_min_epi32(Indices8(g, uv), g.last), 4);
}

// The 16-bit texels of sixteen pixels, `uv` holding the first eight, `uv8` the next.
// A texel is read as the 32-bit word at it, the face's last texel (index `last`, or any
// index past it) as the high half of the word at the texel before.
__attribute__((target("avx2"))) inline __m256i Texels16(const SGatherAvx2& g, const uint8_t* texels, __m256i uv,
                                                        __m256i uv8)
{
    const int* t = reinterpret_cast<const int*>(texels);
    const __m256i lo = Indices8(g, uv), hi = Indices8(g, uv8);
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i ol = _mm256_cmpgt_epi32(lo, g.below), oh = _mm256_cmpgt_epi32(hi, g.below);
    __m256i tl, th;
    if (_mm256_testz_si256(_mm256_or_si256(ol, oh), _mm256_or_si256(ol, oh))) {
        tl = _mm256_i32gather_epi32(t, lo, 2);
        th = _mm256_i32gather_epi32(t, hi, 2);
    } else {
        const __m256i sixteen = _mm256_set1_epi32(16);
        tl = _mm256_srlv_epi32(_mm256_i32gather_epi32(t, _mm256_min_epi32(lo, g.below), 2), _mm256_and_si256(ol, sixteen));
        th = _mm256_srlv_epi32(_mm256_i32gather_epi32(t, _mm256_min_epi32(hi, g.below), 2), _mm256_and_si256(oh, sixteen));
    }
    // The packing interleaves the two registers' halves: put back in pixel order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_and_si256(tl, low), _mm256_and_si256(th, low)),
                                    _MM_SHUFFLE(3, 1, 2, 0));
}

// The first `count` (0 to 7) of eight 32-bit pixels, or (0 to 15) of sixteen 16-bit ones.
template <int Bytes>
__attribute__((target("avx2"))) inline void StoreFirst(uint8_t* out, int32_t count, __m256i p)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int* q = reinterpret_cast<int*>(out);
    if constexpr (Bytes == 4) {
        _mm256_maskstore_epi32(q, _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes), p);
    } else {
        // Pairs of pixels by a 32-bit mask, an odd last pixel alone.
        _mm256_maskstore_epi32(q, _mm256_cmpgt_epi32(_mm256_set1_epi32(count >> 1), lanes), p);
        if (count & 1) {
            alignas(32) uint16_t pixels[16];
            _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), p);
            std::memcpy(out + 2 * (count - 1), &pixels[count - 1], 2);
        }
    }
}

// A run of `count` pixels (at most 32) from its first (u, v) words and their steps,
// each pair as one 32-bit word (u low).
template <int Bytes>
__attribute__((target("avx2"))) inline void GatherRunAvx2(const SGatherAvx2& g, const uint8_t* texels, uint8_t* out,
                                                          int32_t count, uint32_t words, uint32_t steps)
{
    const __m256i pairs = _mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i step = _mm256_set1_epi32(int32_t(steps));
    const __m256i step8 = _mm256_slli_epi16(step, 3);
    __m256i uv = _mm256_add_epi16(_mm256_set1_epi32(int32_t(words)), _mm256_mullo_epi16(pairs, step));
    if constexpr (Bytes == 4) {
        for (; count >= 8; count -= 8, out += 32, uv = _mm256_add_epi16(uv, step8))
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Texels8(g, texels, uv));
        if (count > 0)
            StoreFirst<4>(out, count, Texels8(g, texels, uv));
    } else {
        for (; count >= 16; count -= 16, out += 32) {
            const __m256i uv8 = _mm256_add_epi16(uv, step8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Texels16(g, texels, uv, uv8));
            uv = _mm256_add_epi16(uv8, step8);
        }
        if (count > 0)
            StoreFirst<2>(out, count, Texels16(g, texels, uv, _mm256_add_epi16(uv, step8)));
    }
}

// The (u, v) words of a table entry, and the steps between two entries, as 32-bit words.
inline uint32_t WordPair(const int32_t* e) { return uint32_t(Word(e[0])) | uint32_t(Word(e[1])) << 16; }
inline uint32_t StepPair(const int32_t* e)
{
    return uint32_t(BlockStep(e[0], e[2])) | uint32_t(BlockStep(e[1], e[3])) << 16;
}

// A whole span: `full` blocks of 32 pixels between the table's exact samples, then the
// last run of m pixels (1 to 32) with its own steps.
template <int Bytes>
__attribute__((target("avx2"))) void GatherSpanAvx2(int32_t x, int32_t full, int32_t m, const int32_t* ends,
                                                    uint16_t lastSu, uint16_t lastSv, uint32_t shift)
{
    SGatherAvx2 g;
    g.shift = _mm_cvtsi32_si128(int32_t(shift));
    g.weights = _mm256_set1_epi32(int32_t(uint32_t(WarpPitch()) << 16 | 1));
    g.last = _mm256_set1_epi32(int32_t(g_nWarpTexelCount - 1));
    g.below = _mm256_set1_epi32(int32_t(g_nWarpTexelCount - 2));
    uint8_t* out = g_pRasterRow + Bytes * ptrdiff_t(x);
    const uint8_t* texels = g_pRasterTexels;
    for (int32_t b = 0; b < full; ++b, ends += 2, out += 32 * Bytes)
        GatherRunAvx2<Bytes>(g, texels, out, 32, WordPair(ends), StepPair(ends));
    GatherRunAvx2<Bytes>(g, texels, out, m, WordPair(ends), uint32_t(lastSu) | uint32_t(lastSv) << 16);
}
#endif

// The texel size of a pixel that the AVX2 span gathers whole (0: none).
template <class Pixel, class = void>
struct GatherBytes : std::integral_constant<int, 0> { };
template <class Pixel>
struct GatherBytes<Pixel, std::void_t<decltype(Pixel::kGatherBytes)>> : std::integral_constant<int, Pixel::kGatherBytes> { };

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
    const EWarpSimd level = Level();
    // The last run, toward its last pixel (steps 0 for one pixel).
    const double k = g_fRasterCountTable[size_t(m - 1)][0], r = g_fRasterReciprocalTable[size_t(m - 1)][0];
    int32_t du, dv, df = 0;
#if defined(__SSE2__)
    if (!Depth && level != EWarpSimd::Scalar && TowardZero()) {
        SampleBlockEnds(full, D, U, V, ends);
        // The last block end and the last run's end, divided together.
        const __m128d q = _mm_div_pd(_mm_set1_pd(1.0), _mm_setr_pd(D, k * g_fRasterDzDx + D));
        alignas(16) double us[2], vs[2];
        _mm_store_pd(us, _mm_mul_pd(q, _mm_setr_pd(U, k * g_fRasterDuDx + U)));
        _mm_store_pd(vs, _mm_mul_pd(q, _mm_setr_pd(V, k * g_fRasterDvDx + V)));
        ends[full * stride] = WarpTrunc(us[0]);
        ends[full * stride + 1] = WarpTrunc(vs[0]);
        du = WarpTrunc((us[1] - us[0]) * r);
        dv = WarpTrunc((vs[1] - vs[0]) * r);
    } else
#endif
    {
        sample(1.0 / D, U, V, ends);
        for (int32_t b = 1; b <= full; ++b) {
            D += g_fRasterDzDx32;
            U += g_fRasterDuDx32;
            V = float(double(V) + g_fRasterDvDx32);
            sample(1.0 / D, U, V, ends + b * stride);
        }
        const double u0 = uf, v0 = vf, f0 = ff;
        int32_t lastEnd[4];
        sample(1.0 / (k * g_fRasterDzDx + D), k * g_fRasterDuDx + U, k * g_fRasterDvDx + V, lastEnd);
        du = WarpTrunc((uf - u0) * r);
        dv = WarpTrunc((vf - v0) * r);
        if constexpr (Depth)
            df = WarpTrunc((ff - f0) * r);
    }

    const uint32_t shift = uint32_t(g_qWarpTexelShift);
    int32_t x = x0;
#if defined(WARP_AVX2)
    if constexpr (!Depth && !P5 && GatherBytes<Pixel>::value != 0) {
        if (level == EWarpSimd::Avx2 && pixel.SimdReady(shift)) {
            GatherSpanAvx2<GatherBytes<Pixel>::value>(x0, full, m, ends, PixelStep(du), PixelStep(dv), shift);
            g_nWarpSimdPixels += uint64_t(n);
            g_nWarpAvx2Pixels += uint64_t(n);
            return;
        }
    }
#endif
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

#if defined(__SSE2__)
// Indices of eight lanes into an array.
struct SIndices {
    alignas(16) int32_t i[8];
    SIndices(__m128i lo, __m128i hi)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(i), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(i + 4), hi);
    }
};
// The 32-bit texels of eight lanes, as two vectors of four.
inline void Gather32(const uint8_t* texels, const SIndices& n, __m128i& lo, __m128i& hi)
{
    const uint32_t* t = reinterpret_cast<const uint32_t*>(texels);
    lo = _mm_setr_epi32(int32_t(t[n.i[0]]), int32_t(t[n.i[1]]), int32_t(t[n.i[2]]), int32_t(t[n.i[3]]));
    hi = _mm_setr_epi32(int32_t(t[n.i[4]]), int32_t(t[n.i[5]]), int32_t(t[n.i[6]]), int32_t(t[n.i[7]]));
}
// The 32-bit texels at the eight lanes' words, indices kept below `count`.
inline void Texels32(const SWordLanes& l, const uint8_t* texels, int64_t count, __m128i& lo, __m128i& hi)
{
    l.Indices(lo, hi, Last(count));
    Gather32(texels, SIndices(lo, hi), lo, hi);
}
inline void Store32(uint8_t* row, int32_t x, __m128i lo, __m128i hi)
{
    __m128i* p = reinterpret_cast<__m128i*>(row + 4 * ptrdiff_t(x));
    _mm_storeu_si128(p, lo);
    _mm_storeu_si128(p + 1, hi);
}
inline void Store24(int32_t x, __m128i lo, __m128i hi)
{
    alignas(16) uint32_t p[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(p), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), hi);
    for (int32_t k = 0; k < 8; ++k)
        WarpStore24(x + k, p[k]);
}
// The bilinear quads of eight lanes: the texel and its right neighbour, and the same
// pair in the row below (the row itself in the face's last row), read as one word
// each: `Pair` is the 32-bit pair of 16-bit texels or the 64-bit pair of 32-bit ones.
template <class Pair>
struct SQuadPairs {
    alignas(16) Pair top[8];
    alignas(16) Pair bottom[8];
    explicit SQuadPairs(const SWordLanes& l)
    {
        __m128i lo, hi;
        l.Indices(lo, hi, Last(g_nWarpTexelCount - 1));
        const __m128i pitch = _mm_set1_epi32(int32_t(WarpPitch()));
        const __m128i lastRow = _mm_set1_epi32(g_nWarpLastRowStart - 1);
        const __m128i past = _mm_set1_epi32(int32_t(g_nWarpTexelCount - 1));
        auto below = [&](__m128i i) {
            const __m128i inLastRow = _mm_cmpgt_epi32(i, lastRow);
            const __m128i outside = _mm_cmpgt_epi32(_mm_add_epi32(_mm_add_epi32(i, pitch), _mm_set1_epi32(1)), past);
            return _mm_add_epi32(i, _mm_andnot_si128(_mm_or_si128(inLastRow, outside), pitch));
        };
        const SIndices at(lo, hi), under(below(lo), below(hi));
        const uint8_t* texels = g_pRasterTexels;
        for (int32_t k = 0; k < 8; ++k) {
            std::memcpy(&top[k], texels + sizeof(Pair) / 2 * size_t(at.i[k]), sizeof(Pair));
            std::memcpy(&bottom[k], texels + sizeof(Pair) / 2 * size_t(under.i[k]), sizeof(Pair));
        }
    }
};
#endif

struct SCopy16 {
    static constexpr int kGatherBytes = 2;
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t) const
    {
        reinterpret_cast<uint16_t*>(g_pRasterRow)[x] = ColourTexel<uint16_t>(i);
    }
#if defined(__SSE2__)
    bool SimdReady(uint32_t shift) const { return SimdAddressable(shift, g_nWarpTexelCount); }
    void Simd8(int32_t x, const SWordLanes& l) const
    {
        __m128i lo, hi;
        l.Indices(lo, hi, Last(g_nWarpTexelCount));
        const SIndices n(lo, hi);
        const uint16_t* t = reinterpret_cast<const uint16_t*>(g_pRasterTexels);
        __m128i p = _mm_cvtsi32_si128(t[n.i[0]]);
        p = _mm_insert_epi16(p, t[n.i[1]], 1);
        p = _mm_insert_epi16(p, t[n.i[2]], 2);
        p = _mm_insert_epi16(p, t[n.i[3]], 3);
        p = _mm_insert_epi16(p, t[n.i[4]], 4);
        p = _mm_insert_epi16(p, t[n.i[5]], 5);
        p = _mm_insert_epi16(p, t[n.i[6]], 6);
        p = _mm_insert_epi16(p, t[n.i[7]], 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g_pRasterRow + 2 * ptrdiff_t(x)), p);
    }
#endif
};
struct SCopy32 {
    static constexpr int kGatherBytes = 4;
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t) const
    {
        reinterpret_cast<uint32_t*>(g_pRasterRow)[x] = ColourTexel<uint32_t>(i);
    }
#if defined(__SSE2__)
    bool SimdReady(uint32_t shift) const { return SimdAddressable(shift, g_nWarpTexelCount); }
    void Simd8(int32_t x, const SWordLanes& l) const
    {
        __m128i lo, hi;
        Texels32(l, g_pRasterTexels, g_nWarpTexelCount, lo, hi);
        Store32(g_pRasterRow, x, lo, hi);
    }
#endif
};
struct SCopy24 {
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t) const { WarpStore24(x, ColourTexel<uint32_t>(i)); }
#if defined(__SSE2__)
    bool SimdReady(uint32_t shift) const { return SimdAddressable(shift, g_nWarpTexelCount); }
    void Simd8(int32_t x, const SWordLanes& l) const
    {
        __m128i lo, hi;
        Texels32(l, g_pRasterTexels, g_nWarpTexelCount, lo, hi);
        Store24(x, lo, hi);
    }
#endif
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
#if defined(__SSE2__)
    // The fields enter a signed multiply-add: each must stay below 2^15.
    bool SimdReady(uint32_t shift) const
    {
        return blue < 0x8000 && green < 0x8000 && redShift >= 1 && SimdAddressable(shift, g_nWarpTexelCount);
    }
    void Simd8(int32_t x, const SWordLanes& l) const
    {
        const SQuadPairs<uint32_t> q(l);
        __m128i wt[2], wb[2];
        l.Weights(wt[0], wt[1], wb[0], wb[1]);
        const __m128i blues = _mm_set1_epi32(int32_t(blue | blue << 16)), greens = _mm_set1_epi32(int32_t(green | green << 16));
        const __m128i red = _mm_cvtsi32_si128(redShift);
        __m128i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(q.top + 4 * h));
            const __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(q.bottom + 4 * h));
            auto sum = [&](__m128i a, __m128i b) {
                return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(a, wt[h]), _mm_madd_epi16(b, wb[h])), 12);
            };
            const __m128i sb = sum(_mm_and_si128(t, blues), _mm_and_si128(u, blues));
            const __m128i sg = sum(_mm_and_si128(t, greens), _mm_and_si128(u, greens));
            const __m128i sr = sum(_mm_srl_epi16(t, red), _mm_srl_epi16(u, red));
            out[h] = _mm_or_si128(_mm_or_si128(_mm_and_si128(sb, _mm_set1_epi32(int32_t(blue))),
                                               _mm_and_si128(sg, _mm_set1_epi32(int32_t(green)))),
                                  _mm_sll_epi32(sr, red));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g_pRasterRow + 2 * ptrdiff_t(x)), Low16(out[0], out[1]));
    }
#endif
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
#if defined(__SSE2__)
    bool SimdReady(uint32_t shift) const { return SimdAddressable(shift, g_nWarpTexelCount); }
    void Simd8(int32_t x, const SWordLanes& l) const
    {
        const SQuadPairs<uint64_t> q(l);
        __m128i wt[2], wb[2];
        l.Weights(wt[0], wt[1], wb[0], wb[1]);
        const __m128i low = _mm_set1_epi32(0xFF), high = _mm_set1_epi32(0xFF0000);
        // One channel of a texel pair as the 16-bit words (left, right).
        auto blue = [&](__m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(a, low), _mm_and_si128(_mm_slli_epi32(b, 16), high));
        };
        auto green = [&](__m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(a, 8), low), _mm_and_si128(_mm_slli_epi32(b, 8), high));
        };
        auto red = [&](__m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(a, 16), low), _mm_and_si128(b, high));
        };
        auto split = [](const uint64_t* pairs, __m128i& left, __m128i& right) {
            const __m128 p01 = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(pairs)));
            const __m128 p23 = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(pairs + 2)));
            left = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
            right = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
        };
        __m128i out[2];
        for (int h = 0; h < 2; ++h) {
            __m128i t0, t1, b0, b1;
            split(q.top + 4 * h, t0, t1);
            split(q.bottom + 4 * h, b0, b1);
            auto sum = [&](__m128i a, __m128i b) {
                return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(a, wt[h]), _mm_madd_epi16(b, wb[h])), 12);
            };
            out[h] = _mm_or_si128(_mm_or_si128(sum(blue(t0, t1), blue(b0, b1)),
                                               _mm_slli_epi32(sum(green(t0, t1), green(b0, b1)), 8)),
                                  _mm_slli_epi32(sum(red(t0, t1), red(b0, b1)), 16));
        }
        if constexpr (Bytes24)
            Store24(x, out[0], out[1]);
        else
            Store32(g_pRasterRow, x, out[0], out[1]);
    }
#endif
};

#if defined(__SSE2__)
// The depth texels of eight lanes (the sample is their high 16 bits).
inline void DepthSamples(const SWordLanes& l, __m128i& lo, __m128i& hi)
{
    Texels32(l, g_pWarpDepthTexels, g_nWarpDepthTexelCount, lo, hi);
}
inline bool DepthSimdReady(uint32_t shift) { return SimdAddressable(shift, g_nWarpDepthTexelCount); }
#endif

struct SDepthZ32 {
    static float CoefU() { return g_fWarpZ32CoefU; }
    static float CoefV() { return g_fWarpZ32CoefV; }
    static float Coef1() { return g_fWarpZ32Coef1; }
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t f) const
    {
        reinterpret_cast<uint32_t*>(g_pRasterZRow)[x] = (DepthTexel(i) >> 16) * uint32_t(f);
    }
#if defined(__SSE2__)
    bool SimdReady(uint32_t shift) const { return DepthSimdReady(shift); }
    void Simd8(int32_t x, const SWordLanes& l) const
    {
        __m128i lo, hi;
        DepthSamples(l, lo, hi);
        Store32(g_pRasterZRow, x, MulLow32(_mm_srli_epi32(lo, 16), l.f0), MulLow32(_mm_srli_epi32(hi, 16), l.f1));
    }
#endif
};
struct SDepthCopy : SDepthZ32 {
    void operator()(int32_t x, int64_t i, uint32_t, uint32_t, int32_t) const
    {
        reinterpret_cast<uint32_t*>(g_pRasterZRow)[x] = DepthTexel(i);
    }
#if defined(__SSE2__)
    void Simd8(int32_t x, const SWordLanes& l) const
    {
        __m128i lo, hi;
        DepthSamples(l, lo, hi);
        Store32(g_pRasterZRow, x, lo, hi);
    }
#endif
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
#if defined(__SSE2__)
    bool SimdReady(uint32_t shift) const { return DepthSimdReady(shift); }
    void Simd8(int32_t x, const SWordLanes& l) const
    {
        __m128i lo, hi;
        DepthSamples(l, lo, hi);
        const __m128i bias = _mm_set1_epi32(g_nWarpZ16Bias);
        lo = _mm_add_epi32(_mm_srai_epi32(MulLow32(_mm_srli_epi32(lo, 16), l.f0), 16), bias);
        hi = _mm_add_epi32(_mm_srai_epi32(MulLow32(_mm_srli_epi32(hi, 16), l.f1), 16), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g_pRasterZRow + 2 * ptrdiff_t(x)), Low16(lo, hi));
    }
#endif
};

} // namespace

int32_t g_nWarpBlockMaskRows;

void WarpSetSimd(bool on)
{
    g_nWarpBestLevel = int(ProbeLevel());
    g_nWarpSimdLevel = on ? -1 : int(EWarpSimd::Scalar);
}
bool WarpSimd() { return Level() != EWarpSimd::Scalar; }
void WarpSetSimdLevel(EWarpSimd level)
{
    g_nWarpBestLevel = int(ProbeLevel());
    g_nWarpSimdLevel = int(level);
}
EWarpSimd WarpSimdLevel() { return Level(); }
EWarpSimd WarpBestSimdLevel() { return BestLevel(); }
uint64_t WarpSimdPixels() { return g_nWarpSimdPixels; }
uint64_t WarpAvx2Pixels() { return g_nWarpAvx2Pixels; }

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
