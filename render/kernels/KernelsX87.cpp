// The vertex kernels of the x87 (CMOV) and 3DNow! families: one body per stage,
// instantiated with the arithmetic of each family (VertexKernels.h says how they
// differ from the portable routines and from each other).
#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/SqrtTable.h"
#include "math3d/Transform.h"
#include "pixel/PixelCpu.h"
#include "raster/k63d/K63DFloat.h"
#include "render/Mesh.h"
#include "render/kernels/KernelStages.h"
#include "render/kernels/VertexKernels.h"
#include "render/pipeline/MeshCounts.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

// The x87 family's wide lanes (CX87x4) exist only inside the loops built for
// AVX2 below, which inline everything they call: no call passes them between
// code built for different processors, so the compiler's note that such calls
// would change the calling convention does not apply. Clang refuses such calls
// even where they are inlined: built with it, the family keeps its pairs.
#if defined(__GNUC__) && !defined(__clang__) && defined(__OPTIMIZE__) && defined(__x86_64__)
#define MORVANE_X87_WIDE 1
#pragma GCC diagnostic ignored "-Wpsabi"
#define MORVANE_AVX2 __attribute__((target("avx2")))
#else
#define MORVANE_X87_WIDE 0
#endif

namespace {

// What the kernels of one family keep for the object of the current call.
struct CKernelScratch {
    C3DTransform transform; // object to camera, as built
    float m[3][3]; // the transform's matrix; the fused path folds the focal lengths in
    float t[3];
    float centre[3]; // the camera-space box: centre and the three scaled axes
    float axes[3][3];
};

CKernelScratch g_KernelCacheCmov;
CKernelScratch g_KernelCache3DNow;

// a.x * b.x + a.y * b.y + a.z * b.z in the family's arithmetic, in this order.
template <class A, class T> T Dot(const T* a, const T* b)
{
    return A::Add(A::Add(A::Mul(a[0], b[0]), A::Mul(a[1], b[1])), A::Mul(a[2], b[2]));
}

// Two doubles side by side: the x87 family works on two vertices at a time,
// each lane with the arithmetic of one x87 operation (the same bits as one at
// a time; the divisions of two vertices overlap).
typedef double CDoublePair __attribute__((vector_size(16)));

// The x87 unit: double precision rounded to nearest, true divisions, results
// rounded to float where they are stored.
struct CX87 {
    using Real = double;
    using Lane = CDoublePair;
    static constexpr uint32_t kLanes = 2;
    static CKernelScratch& Scratch() { return g_KernelCacheCmov; }
    static Real Add(Real a, Real b) { return a + b; }
    static Real Sub(Real a, Real b) { return a - b; }
    static Real Mul(Real a, Real b) { return a * b; }
    static Lane Add(Lane a, Lane b) { return a + b; }
    static Lane Sub(Lane a, Lane b) { return a - b; }
    static Lane Mul(Lane a, Lane b) { return a * b; }
    static Real Rcp(Real z) { return 1.0 / z; }
    static Lane Rcp(Lane z) { return Splat(1.0) / z; }
    static Lane Splat(Real r) { return Lane { r, r }; }
    static Lane Lanes(Real a, Real b) { return Lane { a, b }; }
    static Real At(Lane l, uint32_t j) { return l[j]; }
    static float Rsqrt(float x) { return FastInvSqrt(x); }
    // The clip codes of two points, one a 64-bit lane: each plane's comparison
    // mask keeps its bit.
    using Codes = __m128i;
    static Codes CodesOf(Lane x, Lane y, Lane z, const Lane window[6])
    {
        const auto bit = [](__m128d less, uint32_t value) {
            return _mm_and_si128(_mm_castpd_si128(less), _mm_set1_epi64x(value));
        };
        const __m128d px = __m128d(x), py = __m128d(y), pz = __m128d(z);
        const __m128i sides
            = _mm_or_si128(_mm_or_si128(bit(_mm_cmplt_pd(px, __m128d(window[2] * z)), CLIP_LEFT),
                               bit(_mm_cmplt_pd(__m128d(window[4] * z), px), CLIP_RIGHT)),
                _mm_or_si128(bit(_mm_cmplt_pd(py, __m128d(window[3] * z)), CLIP_TOP),
                    bit(_mm_cmplt_pd(__m128d(window[5] * z), py), CLIP_BOTTOM)));
        const __m128i depth = _mm_or_si128(bit(_mm_cmplt_pd(pz, __m128d(window[0])), CLIP_NEAR),
            bit(_mm_cmplt_pd(__m128d(window[1]), pz), CLIP_FAR));
        return _mm_or_si128(sides, depth);
    }
    static Codes AllCodes() { return _mm_set1_epi64x(0xFF); }
    static Codes NoCodes() { return _mm_setzero_si128(); }
    static Codes And(Codes a, Codes b) { return _mm_and_si128(a, b); }
    static Codes Or(Codes a, Codes b) { return _mm_or_si128(a, b); }
    static uint32_t Code(Codes c, uint32_t j)
    {
        return uint32_t(j == 0 ? _mm_cvtsi128_si32(c) : _mm_extract_epi16(c, 4)) & 0xFF;
    }
    static void StoreCodes(Codes c, uint8_t* codes, uint32_t count)
    {
        for (uint32_t j = 0; j < count; ++j)
            codes[j] = uint8_t(Code(c, j));
    }
    // Both lanes folded into one.
    static uint32_t FoldAnd(Codes c) { return Code(c, 0) & Code(c, 1); }
    static uint32_t FoldOr(Codes c) { return Code(c, 0) | Code(c, 1); }
    // Object space: n . E < d, the products and sums in double, in that order
    // (the plane's four floats widened two at a time).
    static bool Behind(const C3DPlane& plane, const Real eye[3])
    {
        const __m128 p = _mm_loadu_ps(&plane.normal.x); // nx ny nz d
        const __m128d xy = _mm_mul_pd(_mm_cvtps_pd(p), _mm_set_pd(eye[1], eye[0]));
        const __m128d zd = _mm_cvtps_pd(_mm_movehl_ps(p, p));
        const __m128d dot
            = _mm_add_sd(_mm_add_sd(xy, _mm_unpackhi_pd(xy, xy)), _mm_mul_sd(zd, _mm_set_sd(eye[2])));
        return _mm_comilt_sd(dot, _mm_unpackhi_pd(zd, zd)) != 0;
    }
    // Camera space: back-facing when n . P0 > 0, so both zeros are kept.
    static bool BackFacing(Real facing) { return facing > 0.0; }
    static constexpr bool kNormalW = false; // the face normal's fourth float left as it is
    static bool Occluded(const C3DPipeline& p, const C3DCamera& c, const C3DTransform& t, const C3DBox& b)
    {
        return p.IsBoxOccludedCmov(c, t, b);
    }
};

#if MORVANE_X87_WIDE
// Four doubles side by side, for the x87 family where the processor has AVX2.
typedef double CDoubleQuad __attribute__((vector_size(32)));

// The x87 unit four vertices at a time: each lane the arithmetic of one x87
// operation, as CX87's pairs (no fused multiply-add, true divisions). Its
// members are built for AVX2 and reached only from the loops below that are
// built for it too and inline everything they call (MORVANE_X87X4).
struct CX87x4 : CX87 {
    using Lane = CDoubleQuad;
    static constexpr uint32_t kLanes = 4;
    using CX87::Add, CX87::Sub, CX87::Mul, CX87::Rcp;
    MORVANE_AVX2 static Lane Add(const Lane& a, const Lane& b) { return a + b; }
    MORVANE_AVX2 static Lane Sub(const Lane& a, const Lane& b) { return a - b; }
    MORVANE_AVX2 static Lane Mul(const Lane& a, const Lane& b) { return a * b; }
    MORVANE_AVX2 static Lane Rcp(const Lane& z) { return Splat(1.0) / z; }
    MORVANE_AVX2 static Lane Splat(Real r) { return Lane { r, r, r, r }; }
    MORVANE_AVX2 static Real At(const Lane& l, uint32_t j) { return l[j]; }
    // `value` where a < b, one 64-bit lane a point.
    MORVANE_AVX2 static __m256i Bit(const Lane& a, const Lane& b, uint32_t value)
    {
        const __m256d less = _mm256_cmp_pd(__m256d(a), __m256d(b), _CMP_LT_OQ);
        return _mm256_and_si256(_mm256_castpd_si256(less), _mm256_set1_epi64x(value));
    }
    // The clip codes of four points, one a 64-bit lane.
    using Codes = __m256i;
    MORVANE_AVX2 static Codes CodesOf(const Lane& x, const Lane& y, const Lane& z, const Lane window[6])
    {
        const __m256i sides = _mm256_or_si256(
            _mm256_or_si256(Bit(x, window[2] * z, CLIP_LEFT), Bit(window[4] * z, x, CLIP_RIGHT)),
            _mm256_or_si256(Bit(y, window[3] * z, CLIP_TOP), Bit(window[5] * z, y, CLIP_BOTTOM)));
        const __m256i depth = _mm256_or_si256(Bit(z, window[0], CLIP_NEAR), Bit(window[1], z, CLIP_FAR));
        return _mm256_or_si256(sides, depth);
    }
    MORVANE_AVX2 static Codes AllCodes() { return _mm256_set1_epi64x(0xFF); }
    MORVANE_AVX2 static Codes NoCodes() { return _mm256_setzero_si256(); }
    MORVANE_AVX2 static Codes And(const Codes& a, const Codes& b) { return _mm256_and_si256(a, b); }
    MORVANE_AVX2 static Codes Or(const Codes& a, const Codes& b) { return _mm256_or_si256(a, b); }
    // The four codes as the bytes of one word, lane 0 lowest.
    MORVANE_AVX2 static uint32_t Packed(const Codes& c)
    {
        const __m128i words = _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(words, words), words)));
    }
    MORVANE_AVX2 static void StoreCodes(const Codes& c, uint8_t* codes, uint32_t count)
    {
        const uint32_t packed = Packed(c);
        if (count == kLanes)
            std::memcpy(codes, &packed, 4);
        else
            for (uint32_t j = 0; j < count; ++j)
                codes[j] = uint8_t(packed >> (8 * j));
    }
    MORVANE_AVX2 static uint32_t FoldAnd(const Codes& c)
    {
        uint32_t v = Packed(c);
        v &= v >> 16;
        return (v & (v >> 8)) & 0xFF;
    }
    MORVANE_AVX2 static uint32_t FoldOr(const Codes& c)
    {
        uint32_t v = Packed(c);
        v |= v >> 16;
        return (v | (v >> 8)) & 0xFF;
    }
    // Four whole records from `in`, x, y, z of each widened, one coordinate a lane.
    template <class Record> MORVANE_AVX2 static void Load(const Record* in, Lane v[3])
    {
        __m128 xs, ys, zs;
        if constexpr (sizeof(Record) == 16) {
            __m128 a = _mm_loadu_ps(&in[0].x), b = _mm_loadu_ps(&in[1].x), c = _mm_loadu_ps(&in[2].x),
                   d = _mm_loadu_ps(&in[3].x);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            xs = a;
            ys = b;
            zs = c;
        } else {
            // The four records' 48 bytes: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
            const float* f = &in[0].x;
            const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
            xs = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2)), _MM_SHUFFLE(2, 0, 3, 0));
            ys = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 1)),
                _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 2, 0, 3)), _MM_SHUFFLE(2, 0, 2, 0));
            zs = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 0, 2)),
                _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        }
        v[0] = Lane(_mm256_cvtps_pd(xs));
        v[1] = Lane(_mm256_cvtps_pd(ys));
        v[2] = Lane(_mm256_cvtps_pd(zs));
    }
    // Records (x, y, z, w) at `out` of the lanes set in `which` (bit j for lane
    // j), each value rounded to float as one store of it would.
    MORVANE_AVX2 static void Store(
        const Lane& x, const Lane& y, const Lane& z, const Lane& w, C3DVector4* out, uint32_t which)
    {
        __m128 r[4] = { _mm256_cvtpd_ps(__m256d(x)), _mm256_cvtpd_ps(__m256d(y)), _mm256_cvtpd_ps(__m256d(z)),
            _mm256_cvtpd_ps(__m256d(w)) };
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (uint32_t j = 0; j < 4; ++j)
            if (which & (1u << j))
                _mm_storeu_ps(&out[j].x, r[j]);
    }
};
#endif

// The 3DNow! unit: single-precision pairs, no infinities, true reciprocals;
// one vertex at a time.
struct C3DNow {
    using Real = float;
    using Lane = float;
    static constexpr uint32_t kLanes = 1;
    static CKernelScratch& Scratch() { return g_KernelCache3DNow; }
    static Real Add(Real a, Real b) { return k63d::Add(a, b); }
    static Real Sub(Real a, Real b) { return k63d::Sub(a, b); }
    static Real Mul(Real a, Real b) { return k63d::Mul(a, b); }
    static Real Rcp(Real z) { return k63d::Rcp(z); }
    static Lane Splat(Real r) { return r; }
    static Lane Lanes(Real a, Real) { return a; }
    static Real At(Lane l, uint32_t) { return l; }
    static float Rsqrt(float x) { return k63d::Rcp(std::sqrt(x)); }
    // The clip code of a point; z = far is beyond far.
    using Codes = uint32_t;
    static Codes CodesOf(Lane x, Lane y, Lane z, const Lane window[6])
    {
        return (z < window[0] ? CLIP_NEAR : 0u) | (z >= window[1] ? CLIP_FAR : 0u)
            | (x < Mul(window[2], z) ? CLIP_LEFT : 0u) | (y < Mul(window[3], z) ? CLIP_TOP : 0u)
            | (Mul(window[4], z) < x ? CLIP_RIGHT : 0u) | (Mul(window[5], z) < y ? CLIP_BOTTOM : 0u);
    }
    static Codes AllCodes() { return 0xFF; }
    static Codes NoCodes() { return 0; }
    static Codes And(Codes a, Codes b) { return a & b; }
    static Codes Or(Codes a, Codes b) { return a | b; }
    static uint32_t Code(Codes c, uint32_t) { return c; }
    static void StoreCodes(Codes c, uint8_t* codes, uint32_t) { codes[0] = uint8_t(c); }
    static uint32_t FoldAnd(Codes c) { return c; }
    static uint32_t FoldOr(Codes c) { return c; }
    static bool Behind(const C3DPlane& plane, const Real eye[3])
    {
        const Real n[3] = { plane.normal.x, plane.normal.y, plane.normal.z };
        return Dot<C3DNow>(n, eye) < plane.distance;
    }
    // Camera space: kept only when the sign of n . P0 is set (-0 kept, +0 culled).
    static bool BackFacing(Real facing) { return !std::signbit(facing); }
    static constexpr bool kNormalW = true; // the face normal's fourth float is n.z
    static bool Occluded(const C3DPipeline& p, const C3DCamera& c, const C3DTransform& t, const C3DBox& b)
    {
        return p.IsBoxOccluded3DNow(c, t, b);
    }
};

// The scratch's matrix and translation in the family's lanes, held in locals by
// the vertex loops (the arrays they store into may alias the scratch).
template <class A> struct CRows {
    using L = typename A::Lane;
    L m[3][3];
    L t[3];

    explicit CRows(const CKernelScratch& s)
    {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] = A::Splat(s.m[r][c]);
            t[r] = A::Splat(s.t[r]);
        }
    }
    // Row r applied to v, plus the translation.
    L operator()(int r, const L* v) const { return A::Add(Dot<A>(m[r], v), t[r]); }
};

// Two records (x, y, z, w) from pairs of doubles, each value rounded to float
// as one store of it would.
inline void StorePair(CDoublePair x, CDoublePair y, CDoublePair z, CDoublePair w, C3DVector4* out)
{
    const __m128 xy = _mm_unpacklo_ps(_mm_cvtpd_ps(__m128d(x)), _mm_cvtpd_ps(__m128d(y))); // x0 y0 x1 y1
    const __m128 zw = _mm_unpacklo_ps(_mm_cvtpd_ps(__m128d(z)), _mm_cvtpd_ps(__m128d(w))); // z0 w0 z1 w1
    _mm_storeu_ps(&out[0].x, _mm_movelh_ps(xy, zw));
    _mm_storeu_ps(&out[1].x, _mm_movehl_ps(zw, xy));
}

// Records (x, y, z, w) at `out` of the lanes set in `which` (bit j for lane j).
template <class A>
void StoreRecords(const typename A::Lane& x, const typename A::Lane& y, const typename A::Lane& z,
    const typename A::Lane& w, C3DVector4* out, uint32_t which)
{
    if constexpr (A::kLanes == 2) {
        if (which == 3) {
            StorePair(x, y, z, w, out);
            return;
        }
    }
    if constexpr (A::kLanes == 4) {
        A::Store(x, y, z, w, out, which);
        return;
    }
    for (uint32_t j = 0; j < A::kLanes; ++j)
        if (which & (1u << j))
            out[j]
                = C3DVector4(float(A::At(x, j)), float(A::At(y, j)), float(A::At(z, j)), float(A::At(w, j)));
}

// The lanes of the first `count` as a mask, bit j for lane j.
constexpr uint32_t LaneMask(uint32_t count)
{
    return (1u << count) - 1;
}

// Up to kLanes points from `count` at `first` of an array of records with
// x, y, z first, one coordinate a lane; a missing lane repeats the first (two
// lanes) or the last (four).
template <class A, class Record>
void LoadLanes(const Record* in, uint32_t first, uint32_t count, typename A::Lane v[3])
{
    if constexpr (A::kLanes == 4) {
        if (count == 4) {
            A::Load(in + first, v);
        } else {
            const Record* q[4];
            for (uint32_t j = 0; j < 4; ++j)
                q[j] = &in[first + std::min(j, count - 1)];
            v[0] = typename A::Lane { q[0]->x, q[1]->x, q[2]->x, q[3]->x };
            v[1] = typename A::Lane { q[0]->y, q[1]->y, q[2]->y, q[3]->y };
            v[2] = typename A::Lane { q[0]->z, q[1]->z, q[2]->z, q[3]->z };
        }
        return;
    }
    if constexpr (A::kLanes == 2) {
        if (count == 2) {
            // Two whole records side by side: x, y, z of each as float pairs widened.
            __m128 xy, zz;
            if constexpr (sizeof(Record) == 16) {
                const __m128 a = _mm_loadu_ps(&in[first].x), b = _mm_loadu_ps(&in[first + 1].x);
                xy = _mm_unpacklo_ps(a, b); // x0 x1 y0 y1
                zz = _mm_unpackhi_ps(a, b); // z0 z1 ...
            } else {
                // x0 y0 z0 x1 (within the second record), then y1 z1.
                const __m128 a = _mm_loadu_ps(&in[first].x);
                const __m128 b
                    = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&in[first + 1].y)));
                const __m128 xs = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 0)); // x0 x1 ...
                const __m128 ys = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)); // y0 y0 y1 y1
                xy = _mm_shuffle_ps(xs, ys, _MM_SHUFFLE(2, 0, 1, 0)); // x0 x1 y0 y1
                zz = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)); // z0 z0 z1 z1
                zz = _mm_shuffle_ps(zz, zz, _MM_SHUFFLE(2, 2, 2, 0)); // z0 z1 ...
            }
            v[0] = typename A::Lane(_mm_cvtps_pd(xy));
            v[1] = typename A::Lane(_mm_cvtps_pd(_mm_movehl_ps(xy, xy)));
            v[2] = typename A::Lane(_mm_cvtps_pd(zz));
            return;
        }
    }
    if constexpr (A::kLanes <= 2) {
        const Record& a = in[first];
        const Record& b = in[count > 1 ? first + 1 : first];
        v[0] = A::Lanes(a.x, b.x);
        v[1] = A::Lanes(a.y, b.y);
        v[2] = A::Lanes(a.z, b.z);
    }
}

// step(i, lanes) over [first, end): whole steps of the family's lanes, then the
// rest (the lane count a constant in each call).
template <class A, class Step> void ForEachStep(uint32_t first, uint32_t end, Step step)
{
    uint32_t i = first;
    for (; end - i >= A::kLanes && i < end; i += A::kLanes)
        step(i, A::kLanes);
    if (i < end)
        step(i, end - i);
}

// The object-to-camera transform, built once per call (the camera's and the
// object's world values brought up to date by the 3D foundation).
template <class A> CKernelScratch& Transform(const C3DCamera& camera, const C3DFrame& frame)
{
    CKernelScratch& s = A::Scratch();
    if (g_KernelCacheFlags & KERNEL_CACHE_MATRIX)
        return s;
    s.transform = C3DTransform(camera.GetFrame(), frame, TRANSFORM_ALL);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            s.m[r][c] = s.transform.rotation.m[r][c];
    s.t[0] = s.transform.translation.x;
    s.t[1] = s.transform.translation.y;
    s.t[2] = s.transform.translation.z;
    g_KernelCacheFlags |= KERNEL_CACHE_MATRIX;
    return s;
}

// Bit 8j + 7 set where code j of the `count` (at most 4) has `need` under `mask`.
inline uint32_t LanesWith(const uint8_t* codes, uint32_t count, uint8_t mask, uint8_t need)
{
    uint32_t word = 0;
    if (count == 4)
        std::memcpy(&word, codes, 4);
    else
        for (uint32_t j = 0; j < count; ++j)
            word |= uint32_t(codes[j]) << (8 * j);
    // A byte of `differ` is 0 where its code has `need`; bytes past `count` never are.
    const uint32_t past = count == 4 ? 0u : ~0u << (8 * count);
    const uint32_t differ = ((word & (mask * 0x01010101u)) ^ (need * 0x01010101u)) | past;
    return ~(((differ & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | differ | 0x7F7F7F7Fu);
}

// The projection's camera values in the family's lanes.
template <class A> struct CProjection {
    using L = typename A::Lane;
    L cx, cy, a, b;

    explicit CProjection(const C3DCamera& camera)
        : cx(A::Splat(camera.m_CenterX))
        , cy(A::Splat(camera.m_CenterY))
        , a(A::Splat(camera.m_DepthA))
        , b(A::Splat(camera.m_DepthB))
    {
    }
    // The screen records of (x, y), already times the focal lengths, and w = 1/z:
    // lanes [0, count) stored from `out`, those whose code has `need` under `mask`
    // (all with mask 0); returns how many.
    uint32_t Store(const L& x, const L& y, const L& w, C3DVector4* out, const uint8_t* codes, uint32_t count,
        uint8_t mask, uint8_t need) const
    {
        const L sx = A::Add(A::Mul(x, w), cx), sy = A::Add(A::Mul(y, w), cy), depth = A::Sub(a, A::Mul(b, w));
        const uint32_t with = LanesWith(codes, count, mask, need);
        uint32_t which = 0, stored = 0;
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t bit = (with >> (8 * j + 7)) & 1;
            which |= bit << j;
            stored += bit;
        }
        StoreRecords<A>(sx, sy, depth, w, out, which);
        return stored;
    }
};

// The box's clip code: 0 inside, CLIP_OUTSIDE wholly beyond a plane, else the
// planes it crosses; comparisons strict, near and far first, then the sides.
template <class A> uint32_t ClipBox(const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box)
{
    using R = typename A::Real;
    CKernelScratch& s = Transform<A>(camera, frame);
    if (!(g_KernelCacheFlags & KERNEL_CACHE_BOX)) {
        R m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = s.m[r][c];
        const R c[3] = { box.centre.x, box.centre.y, box.centre.z };
        for (int r = 0; r < 3; ++r)
            s.centre[r] = float(A::Add(Dot<A>(m[r], c), R(s.t[r])));
        for (int k = 0; k < 3; ++k) {
            const C3DVector a = box.axis[k] * box.halfExtent[k];
            const R v[3] = { a.x, a.y, a.z };
            for (int r = 0; r < 3; ++r)
                s.axes[k][r] = float(Dot<A>(m[r], v));
        }
        g_KernelCacheFlags |= KERNEL_CACHE_BOX;
    }
    const R c[3] = { s.centre[0], s.centre[1], s.centre[2] };
    uint32_t code = 0;
    const R depth
        = A::Add(A::Add(std::fabs(R(s.axes[0][2])), std::fabs(R(s.axes[1][2]))), std::fabs(R(s.axes[2][2])));
    const R towardNear = A::Sub(camera.m_Near, c[2]);
    if (towardNear > depth)
        return CLIP_OUTSIDE;
    if (towardNear > -depth)
        code |= CLIP_NEAR;
    const R pastFar = A::Sub(c[2], camera.m_Far);
    if (pastFar > depth)
        return CLIP_OUTSIDE;
    if (pastFar > -depth)
        code |= CLIP_FAR;
    const struct {
        const C3DVector* normal;
        uint32_t bit;
    } sides[4] = { { &camera.m_LeftPlane, CLIP_LEFT }, { &camera.m_RightPlane, CLIP_RIGHT },
        { &camera.m_TopPlane, CLIP_TOP }, { &camera.m_BottomPlane, CLIP_BOTTOM } };
    for (const auto& side : sides) {
        const R n[3] = { side.normal->x, side.normal->y, side.normal->z };
        const R dist = Dot<A>(n, c);
        R extent = 0;
        for (int k = 0; k < 3; ++k) {
            const R a[3] = { s.axes[k][0], s.axes[k][1], s.axes[k][2] };
            extent = A::Add(extent, std::fabs(Dot<A>(n, a)));
        }
        if (dist > extent)
            return CLIP_OUTSIDE;
        if (std::fabs(dist) < extent)
            code |= side.bit;
    }
    return code;
}

#if MORVANE_X87_WIDE
// The x87 family's vertex loops four vertices at a time (CX87x4) where the
// processor has AVX2, else in pairs; the bits are the same either way.
bool UseX87x4()
{
    return PixelCpuHasAvx2();
}

// Built for AVX2 with everything they call inlined, so that the wide lanes stay
// in registers of that width; reached only through UseX87x4.
#define MORVANE_X87X4 __attribute__((target("avx2"), flatten))
MORVANE_X87X4 void ClipRangeX87x4(const CKernelScratch& s, const C3DCamera& camera, const C3DVector* in,
    uint32_t first, uint32_t end, C3DVector4* positions, uint8_t* codes, uint32_t& all, uint32_t& any);
MORVANE_X87X4 uint32_t ProjectUsedX87x4(const CKernelScratch& s, const C3DCamera& camera, const C3DVector* in,
    const uint8_t* codes, C3DVector4* screen, uint32_t count);
MORVANE_X87X4 uint32_t ProjectRangeX87x4(const C3DCamera& camera, const C3DVector4* positions,
    const uint8_t* codes, C3DVector4* screen, uint32_t count);
#endif

// Positions and clip codes of vertices [first, end); folds the codes into
// `all` (AND) and `any` (OR).
template <class A>
void ClipRange(const CKernelScratch& s, const C3DCamera& camera, const C3DVector* in, uint32_t first,
    uint32_t end, C3DVector4* positions, uint8_t* codes, uint32_t& all, uint32_t& any)
{
#if MORVANE_X87_WIDE
    if constexpr (std::is_same_v<A, CX87>) {
        if (UseX87x4())
            return ClipRangeX87x4(s, camera, in, first, end, positions, codes, all, any);
    }
#endif
    using L = typename A::Lane;
    // near, far, then the x or y per unit of z of the left, top, right and bottom sides.
    const L window[6] = { A::Splat(camera.m_Near), A::Splat(camera.m_Far), A::Splat(camera.m_WindowLeft),
        A::Splat(camera.m_WindowTop), A::Splat(camera.m_WindowRight), A::Splat(camera.m_WindowBottom) };
    const CRows<A> rows(s);
    // A missing last lane repeats the last point, whose code changes neither fold.
    typename A::Codes allCodes = A::AllCodes(), anyCodes = A::NoCodes();
    const auto step = [&](uint32_t i, uint32_t lanes) {
        L v[3];
        LoadLanes<A>(in, i, lanes, v);
        const L x = rows(0, v), y = rows(1, v), z = rows(2, v);
        const typename A::Codes c = A::CodesOf(x, y, z, window);
        StoreRecords<A>(x, y, z, A::Splat(0), positions + i, LaneMask(lanes));
        A::StoreCodes(c, codes + i, lanes);
        allCodes = A::And(allCodes, c);
        anyCodes = A::Or(anyCodes, c);
    };
    ForEachStep<A>(first, end, step);
    const uint32_t a = all & A::FoldAnd(allCodes), o = any | A::FoldOr(anyCodes);
    all = a;
    any = o;
}

// The face loop of the culling kernels: `hidden(f)` is true for a face turned
// away; the loop stops at the face count and where `more(f)` is false (the
// list's end marker).
template <bool Inside, class More, class Hidden>
void CullLoop(C3DPipeline& p, const C3DMesh& mesh, uint32_t faces, More more, Hidden hidden)
{
    const uint16_t* corners = mesh.corners.data();
    uint8_t* clip = p.m_clipCodes.data();
    uint8_t* faceCodes = p.m_faceCodes.data();
    for (uint32_t f = 0; f < faces && more(f); ++f) {
        uint8_t code = FACE_HIDDEN;
        if (!hidden(f)) {
            const uint16_t a = corners[3 * f], b = corners[3 * f + 1], c = corners[3 * f + 2];
            if constexpr (Inside) {
                code = 0;
                clip[a] = clip[b] = clip[c] = CLIP_USED;
            } else {
                // The OR of the three codes once marked.
                const uint8_t ca = clip[a], cb = clip[b], cc = clip[c];
                if ((ca & cb & cc & CLIP_PLANES) == 0) {
                    clip[a] = uint8_t(ca | CLIP_USED);
                    clip[b] |= CLIP_USED;
                    clip[c] |= CLIP_USED;
                    code = uint8_t(ca | cb | cc | CLIP_USED);
                }
            }
        }
        faceCodes[f] = code;
    }
}

// Object space: a face is back-facing when n . E < d (one whose plane holds the
// eye is kept). The list ends at the plane list's end marker.
template <class A, bool Inside>
void CullAgainstEye(C3DPipeline& p, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    using R = typename A::Real;
    p.m_eye = p.ObjectSpacePoint(camera.GetFrame(), frame, C3DVector());
    const R eye[3] = { p.m_eye.x, p.m_eye.y, p.m_eye.z };
    const C3DPlane* planes = mesh.facePlanes.data();
    const uint32_t faces = std::min(MeshFaceCount(mesh, true), p.m_faceCapacity);
    CullLoop<Inside>(
        p, mesh, faces,
        [&](uint32_t f) { return std::bit_cast<uint32_t>(planes[f].normal.x) != kMeshEndMarker; },
        [&](uint32_t f) { return A::Behind(planes[f], eye); });
}

// Camera space: the face normal from the camera-space corners, stored; the
// family decides from n . P0. The list ends at the first index kMeshListEnd.
template <class A, bool Inside> void CullByNormal(C3DPipeline& p, const C3DMesh& mesh)
{
    using R = typename A::Real;
    const uint16_t* corners = mesh.corners.data();
    const C3DVector4* positions = p.m_positions.data();
    C3DVector4* normals = p.m_faceNormals.data();
    const uint32_t faces = std::min(MeshFaceCount(mesh, false), p.m_faceCapacity);
    CullLoop<Inside>(
        p, mesh, faces, [&](uint32_t f) { return corners[3 * f] != kMeshListEnd; },
        [&](uint32_t f) {
            const C3DVector4 &q0 = positions[corners[3 * f]], &q1 = positions[corners[3 * f + 1]],
                             &q2 = positions[corners[3 * f + 2]];
            const R p0[3] = { q0.x, q0.y, q0.z };
            const R e1[3] = { A::Sub(q1.x, q0.x), A::Sub(q1.y, q0.y), A::Sub(q1.z, q0.z) };
            const R e2[3] = { A::Sub(q2.x, q0.x), A::Sub(q2.y, q0.y), A::Sub(q2.z, q0.z) };
            const R n[3] = { A::Sub(A::Mul(e1[1], e2[2]), A::Mul(e1[2], e2[1])),
                A::Sub(A::Mul(e1[2], e2[0]), A::Mul(e1[0], e2[2])),
                A::Sub(A::Mul(e1[0], e2[1]), A::Mul(e1[1], e2[0])) };
            normals[f].x = float(n[0]);
            normals[f].y = float(n[1]);
            normals[f].z = float(n[2]);
            if constexpr (A::kNormalW)
                normals[f].w = float(n[2]);
            return A::BackFacing(Dot<A>(n, p0));
        });
}

// The screen records of the used vertices among the first `count`, transformed
// by the scratch's rows (the focal lengths folded in); returns how many.
template <class A>
uint32_t ProjectUsed(const CKernelScratch& s, const C3DCamera& camera, const C3DVector* in,
    const uint8_t* codes, C3DVector4* screen, uint32_t count)
{
#if MORVANE_X87_WIDE
    if constexpr (std::is_same_v<A, CX87>) {
        if (UseX87x4())
            return ProjectUsedX87x4(s, camera, in, codes, screen, count);
    }
#endif
    const CRows<A> rows(s);
    const CProjection<A> project(camera);
    uint32_t projected = 0;
    ForEachStep<A>(0, count, [&](uint32_t i, uint32_t lanes) {
        if (LanesWith(codes + i, lanes, CLIP_USED, CLIP_USED) == 0)
            return;
        typename A::Lane v[3];
        LoadLanes<A>(in, i, lanes, v);
        projected += project.Store(
            rows(0, v), rows(1, v), A::Rcp(rows(2, v)), screen + i, codes + i, lanes, CLIP_USED, CLIP_USED);
    });
    return projected;
}

// The fused transform and projection of the used vertices of an object wholly
// inside: the focal lengths folded into the cached rows, nothing else written.
template <class A>
uint32_t TransformProject(
    const C3DCamera& camera, const C3DFrame& frame, C3DPipeline& p, uint32_t count, const C3DMesh& mesh)
{
    using R = typename A::Real;
    CKernelScratch& s = Transform<A>(camera, frame);
    const R focal[2] = { camera.m_FocalX, camera.m_FocalY };
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c)
            s.m[r][c] = float(A::Mul(s.m[r][c], focal[r]));
        s.t[r] = float(A::Mul(s.t[r], focal[r]));
    }
    return ProjectUsed<A>(s, camera, mesh.positions.data(), p.m_clipCodes.data(), p.m_screen.data(), count);
}

template <class A> void TransformClipFamily(C3DPipeline& p, C3DStageCall& call)
{
    const C3DCamera& camera = call.camera;
    const C3DFrame& frame = *call.frame;
    const C3DMesh& mesh = call.mesh;
    const uint32_t flags = call.flags;
    if (RanPortableStageOne(p, call))
        return;
    if (RejectedBeforeVertices(
            p, flags, [&] { return ClipBox<A>(camera, frame, mesh.bounds); },
            [&] { return A::Occluded(p, camera, A::Scratch().transform, mesh.bounds); }))
        return;
    p.StartTiming(TIMING_STAGE_ONE);
    const uint32_t count = std::min(MeshVertexCount(mesh), p.m_vertexCapacity);
    if (p.m_clipUnion != 0) {
        uint32_t all = 0xFF, any = 0;
        ClipRange<A>(Transform<A>(camera, frame), camera, mesh.positions.data(), 0, count,
            p.m_positions.data(), p.m_clipCodes.data(), all, any);
        p.m_clipIntersection = all;
        p.m_clipUnion = any;
    } else {
        p.m_clipIntersection = 0;
        std::fill_n(p.m_clipCodes.data(), count, uint8_t(0));
        CullAgainstEye<A, true>(p, camera, frame, mesh);
        call.flags |= PIPE_CULLED | PIPE_PROJECTED;
        p.m_projectedVertices += TransformProject<A>(camera, frame, p, count, mesh);
    }
    p.StopTiming(TIMING_STAGE_ONE);
}

template <class A> void TransformClipSegmentsFamily(C3DPipeline& p, C3DStageCall& call)
{
    const C3DCamera& camera = call.camera;
    const C3DMesh& mesh = call.mesh;
    if (RanPortableStageOne(p, call))
        return;
    p.StartTiming(TIMING_STAGE_ONE);
    ClipSegments(p, call, std::min(MeshVertexCount(mesh), p.m_vertexCapacity),
        [&](const C3DFrame& frame, uint32_t first, uint32_t end, uint32_t& all, uint32_t& any) {
            ClipRange<A>(Transform<A>(camera, frame), camera, mesh.positions.data(), first, end,
                p.m_positions.data(), p.m_clipCodes.data(), all, any);
        });
    p.StopTiming(TIMING_STAGE_ONE);
}

// The screen records of the camera-space positions among the first `count`
// whose codes are used and not before the near plane; returns how many.
template <class A>
uint32_t ProjectRange(const C3DCamera& camera, const C3DVector4* positions, const uint8_t* codes,
    C3DVector4* screen, uint32_t count)
{
#if MORVANE_X87_WIDE
    if constexpr (std::is_same_v<A, CX87>) {
        if (UseX87x4())
            return ProjectRangeX87x4(camera, positions, codes, screen, count);
    }
#endif
    const typename A::Lane fx = A::Splat(camera.m_FocalX), fy = A::Splat(camera.m_FocalY);
    const CProjection<A> project(camera);
    constexpr uint8_t kMask = CLIP_USED | CLIP_NEAR;
    uint32_t projected = 0;
    ForEachStep<A>(0, count, [&](uint32_t i, uint32_t lanes) {
        if (LanesWith(codes + i, lanes, kMask, CLIP_USED) == 0)
            return;
        typename A::Lane q[3];
        LoadLanes<A>(positions, i, lanes, q);
        projected += project.Store(
            A::Mul(fx, q[0]), A::Mul(fy, q[1]), A::Rcp(q[2]), screen + i, codes + i, lanes, kMask, CLIP_USED);
    });
    return projected;
}

template <class A> void ProjectFamily(C3DPipeline& p, C3DStageCall& call)
{
    const uint32_t count = std::min(MeshVertexCount(call.mesh), p.m_vertexCapacity);
    p.m_projectedVertices
        += ProjectRange<A>(call.camera, p.m_positions.data(), p.m_clipCodes.data(), p.m_screen.data(), count);
}

#if MORVANE_X87_WIDE
void ClipRangeX87x4(const CKernelScratch& s, const C3DCamera& camera, const C3DVector* in, uint32_t first,
    uint32_t end, C3DVector4* positions, uint8_t* codes, uint32_t& all, uint32_t& any)
{
    ClipRange<CX87x4>(s, camera, in, first, end, positions, codes, all, any);
}

uint32_t ProjectUsedX87x4(const CKernelScratch& s, const C3DCamera& camera, const C3DVector* in,
    const uint8_t* codes, C3DVector4* screen, uint32_t count)
{
    return ProjectUsed<CX87x4>(s, camera, in, codes, screen, count);
}

uint32_t ProjectRangeX87x4(const C3DCamera& camera, const C3DVector4* positions, const uint8_t* codes,
    C3DVector4* screen, uint32_t count)
{
    return ProjectRange<CX87x4>(camera, positions, codes, screen, count);
}
#endif

// The fourth word of a shading normal that a face touched.
constexpr uint32_t kSlotTouched = 0xFFFFFFFFu;

template <class A> void BuildShadingNormalsFamily(C3DPipeline& p, C3DStageCall& call)
{
    using R = typename A::Real;
    const C3DMesh& mesh = call.mesh;
    const uint32_t slots = std::min(mesh.normalCount, p.m_shadingCapacity);
    C3DVector4* records = p.m_shadingNormals.data();
    std::fill_n(records, slots, C3DVector4());
    const uint32_t faces = std::min(
        { MeshFaceCount(mesh, false), p.m_faceCapacity, uint32_t(mesh.cornerNormalIndices.size() / 3) });
    const uint32_t vertices = std::min(MeshVertexCount(mesh), p.m_vertexCapacity);
    const uint16_t* corners = mesh.corners.data();
    const uint16_t* slotOf = mesh.cornerNormalIndices.data();
    const uint8_t* clip = p.m_clipCodes.data();
    // The unit vector of (x, y, z); a zero vector stays zero.
    const auto unit = [](const C3DVector4& n, float out[3]) {
        const R v[3] = { n.x, n.y, n.z };
        const float length2 = float(Dot<A>(v, v));
        const R s = length2 > 0.0f ? R(A::Rsqrt(length2)) : R(0);
        for (int k = 0; k < 3; ++k)
            out[k] = float(A::Mul(v[k], s));
    };
    for (uint32_t f = 0; f < faces && slotOf[3 * f] != kMeshListEnd; ++f) {
        bool taken = !(p.m_faceCodes[f] & FACE_HIDDEN);
        for (uint32_t c = 3 * f; c < 3 * f + 3 && !taken; ++c)
            taken = corners[c] < vertices && (clip[corners[c]] & CLIP_USED);
        if (!taken)
            continue;
        float u[3];
        unit(p.m_faceNormals[f], u);
        for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
            if (slotOf[c] >= slots)
                continue;
            C3DVector4& r = records[slotOf[c]];
            r.x = float(A::Add(r.x, u[0]));
            r.y = float(A::Add(r.y, u[1]));
            r.z = float(A::Add(r.z, u[2]));
            std::memcpy(&r.w, &kSlotTouched, 4);
        }
    }
    for (uint32_t j = 0; j < slots; ++j) {
        uint32_t touched;
        std::memcpy(&touched, &records[j].w, 4);
        if (touched == 0)
            continue;
        float u[3];
        unit(records[j], u);
        records[j].x = u[0];
        records[j].y = u[1];
        records[j].z = u[2];
    }
}

} // namespace

#define MORVANE_FAMILY_KERNELS(Family, Arith)                                                                \
    void TransformClip##Family(C3DPipeline& p, C3DStageCall& c)                                              \
    {                                                                                                        \
        TransformClipFamily<Arith>(p, c);                                                                    \
    }                                                                                                        \
    void TransformClipSegments##Family(C3DPipeline& p, C3DStageCall& c)                                      \
    {                                                                                                        \
        TransformClipSegmentsFamily<Arith>(p, c);                                                            \
    }                                                                                                        \
    void CullFaces##Family(C3DPipeline& p, C3DStageCall& c)                                                  \
    {                                                                                                        \
        CullAgainstEye<Arith, false>(p, c.camera, *c.frame, c.mesh);                                         \
    }                                                                                                        \
    void CullFacesInside##Family(C3DPipeline& p, C3DStageCall& c)                                            \
    {                                                                                                        \
        CullAgainstEye<Arith, true>(p, c.camera, *c.frame, c.mesh);                                          \
    }                                                                                                        \
    void CullFacesByNormal##Family(C3DPipeline& p, C3DStageCall& c)                                          \
    {                                                                                                        \
        CullByNormal<Arith, false>(p, c.mesh);                                                               \
    }                                                                                                        \
    void CullFacesByNormalInside##Family(C3DPipeline& p, C3DStageCall& c)                                    \
    {                                                                                                        \
        CullByNormal<Arith, true>(p, c.mesh);                                                                \
    }                                                                                                        \
    void Project##Family(C3DPipeline& p, C3DStageCall& c)                                                    \
    {                                                                                                        \
        ProjectFamily<Arith>(p, c);                                                                          \
    }                                                                                                        \
    void BuildShadingNormals##Family(C3DPipeline& p, C3DStageCall& c)                                        \
    {                                                                                                        \
        BuildShadingNormalsFamily<Arith>(p, c);                                                              \
    }

MORVANE_FAMILY_KERNELS(Cmov, CX87)
MORVANE_FAMILY_KERNELS(3DNow, C3DNow)
