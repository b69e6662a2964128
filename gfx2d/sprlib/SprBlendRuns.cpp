#include "gfx2d/sprlib/SprBlendRuns.h"

#include "pixel/PixelCpu.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#error "the sprite blends need SSE2 intrinsics on this target"
#endif

// Why the vectorised forms give the same bits: in the usual layouts the two
// channel groups of SprBlend keep their fields far enough apart that no sum
// reaches the next field (5-bit sums stay below 2^10, 8-bit ones below 2^13), so
// each field comes out as (s x w + d x (32 - w)) >> 5 on its own. Written as
// ((d << 5) + (s - d) x w) >> 5 that sum fits a 16-bit lane exactly (at most
// 63 x 32 or 255 x 32), whatever wrapping the intermediate terms take: only the
// final sum must lie in 0-65535.

namespace {
constexpr uint32_t kMaskRB565 = 0xf81f, kMaskG565 = 0x07e0;
constexpr uint32_t kMaskRB555 = 0x7c1f, kMaskG555 = 0x03e0;
constexpr uint32_t kMaskRB8888 = 0xff00ff, kMaskG8888 = 0x00ff00;

inline __m128i Set16(uint32_t v)
{
    return _mm_set1_epi16(int16_t(uint16_t(v)));
}
inline __m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// One channel per 16-bit lane: ((d << 5) + (s - d) x w) >> 5.
inline __m128i Mix(__m128i s, __m128i d, __m128i w)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(d, 5), _mm_mullo_epi16(_mm_sub_epi16(s, d), w)), 5);
}

// Eight 16-bit pixels, green GreenBits wide above a 5-bit blue, 5-bit red above.
// Green is blended where it stands: its sum, 32 times the channel's, still fits
// a lane (at most 63 x 32 x 32), and the field's mask then drops the fraction.
template <int GreenBits> inline __m128i Blend16(__m128i s, __m128i d, __m128i w)
{
    constexpr int redShift = 5 + GreenBits;
    const __m128i m5 = Set16(0x1f), mg = Set16(((1u << GreenBits) - 1) << 5);
    __m128i b = Mix(_mm_and_si128(s, m5), _mm_and_si128(d, m5), w);
    __m128i g = _mm_and_si128(Mix(_mm_and_si128(s, mg), _mm_and_si128(d, mg), w), mg);
    __m128i sr = _mm_srli_epi16(s, redShift), dr = _mm_srli_epi16(d, redShift);
    if constexpr (redShift + 5 < 16) {
        sr = _mm_and_si128(sr, m5);
        dr = _mm_and_si128(dr, m5);
    }
    __m128i r = _mm_slli_epi16(Mix(sr, dr, w), redShift);
    return _mm_or_si128(_mm_or_si128(b, g), r);
}

// Four 32-bit pixels; wlo and whi hold the weights of pixels 0-1 and 2-3 in their
// channel lanes. The top byte is no field and comes out zero.
inline __m128i Blend32(__m128i s, __m128i d, __m128i wlo, __m128i whi)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = Mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), wlo);
    __m128i hi = Mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), whi);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00ffffff));
}

template <class T> T Read(const void* s, int i)
{
    T v = 0;
    if (s)
        memcpy(&v, static_cast<const uint8_t*>(s) + size_t(i) * sizeof(T), sizeof(T));
    return v;
}

// The scalar blend of pixels [from, n).
template <class T>
void Tail(T* d, const void* s, const uint8_t* w, uint32_t wConst, int from, int n, uint32_t rb, uint32_t g)
{
    for (int i = from; i < n; ++i)
        d[i] = T(SprBlend(Read<T>(s, i), d[i], w ? w[i] : wConst, rb, g));
}

template <int GreenBits> void Run16(uint16_t* d, const void* s, const uint8_t* w, uint32_t wConst, int n)
{
    const auto* src = static_cast<const uint16_t*>(s);
    const __m128i zero = _mm_setzero_si128();
    __m128i wv = Set16(wConst);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        if (w)
            wv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + i)), zero);
        Store(d + i, Blend16<GreenBits>(src ? Load(src + i) : zero, Load(d + i), wv));
    }
    if (GreenBits == 6)
        Tail<uint16_t>(d, s, w, wConst, i, n, kMaskRB565, kMaskG565);
    else
        Tail<uint16_t>(d, s, w, wConst, i, n, kMaskRB555, kMaskG555);
}

void Run32(uint32_t* d, const void* s, const uint8_t* w, uint32_t wConst, int n)
{
    const auto* src = static_cast<const uint32_t*>(s);
    const __m128i zero = _mm_setzero_si128();
    __m128i wlo = Set16(wConst), whi = wlo;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        if (w) {
            int32_t four;
            memcpy(&four, w + i, 4);
            __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero); // w0 w1 w2 w3
            x = _mm_unpacklo_epi16(x, x); // w0 w0 w1 w1 w2 w2 w3 w3
            wlo = _mm_unpacklo_epi32(x, x);
            whi = _mm_unpackhi_epi32(x, x);
        }
        Store(d + i, Blend32(src ? Load(src + i) : zero, Load(d + i), wlo, whi));
    }
    Tail<uint32_t>(d, s, w, wConst, i, n, kMaskRB8888, kMaskG8888);
}

void Run(ESprBlendLayout layout, void* d, const void* s, const uint8_t* w, uint32_t wConst, int n)
{
    switch (layout) {
    case SPR_BLEND_565:
        Run16<6>(static_cast<uint16_t*>(d), s, w, wConst, n);
        break;
    case SPR_BLEND_555:
        Run16<5>(static_cast<uint16_t*>(d), s, w, wConst, n);
        break;
    case SPR_BLEND_8888:
        Run32(static_cast<uint32_t*>(d), s, w, wConst, n);
        break;
    default:
        break;
    }
}
} // namespace

ESprBlendLayout SprChooseBlendLayout(bool wide, uint32_t maskRB, uint32_t maskG)
{
    if (!PixelCpuHasSse2())
        return SPR_BLEND_SCALAR;
    if (wide)
        return maskRB == kMaskRB8888 && maskG == kMaskG8888 ? SPR_BLEND_8888 : SPR_BLEND_SCALAR;
    if (maskRB == kMaskRB565 && maskG == kMaskG565)
        return SPR_BLEND_565;
    if (maskRB == kMaskRB555 && maskG == kMaskG555)
        return SPR_BLEND_555;
    return SPR_BLEND_SCALAR;
}

void SprBlendRunSse2(ESprBlendLayout layout, void* d, const void* s, int n, uint32_t w)
{
    Run(layout, d, s, nullptr, w, n);
}

void SprBlendWeightsSse2(ESprBlendLayout layout, void* d, const void* s, const uint8_t* w, int n)
{
    Run(layout, d, s, w, 0, n);
}
