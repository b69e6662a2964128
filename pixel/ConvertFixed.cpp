// Row converters for the common pairs of 16-, 24- and 32-bit rgb formats: every
// channel moves by a shift known when compiling, so a pixel takes one shift,
// one mask and one OR a channel. The masks, the filled bits and the key stay
// in registers. SSE2 and AVX2 forms; the row's tail goes to the portable loop.
#include "pixel/ConvertFixed.h"

#include "pixel/PixelCpu.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVANE_FIXED_KERNELS 1
#endif

namespace {

// Shifts of red, green and blue, rightwards (negative: leftwards), with the
// sizes of the pixels they go between.
struct SFixedPair {
    int srcBytes, dstBytes;
    int shift[3];
};

constexpr SFixedPair kPairs[] = {
    { 4, 2, { 8, 5, 3 } }, // x8r8g8b8 / a8r8g8b8 -> r5g6b5
    { 4, 2, { 9, 6, 3 } }, // -> x1r5g5b5 / a1r5g5b5
    { 2, 4, { -8, -5, -3 } }, // r5g6b5 -> x8r8g8b8 / a8r8g8b8
    { 2, 4, { -9, -6, -3 } }, // x1r5g5b5 -> x8r8g8b8 / a8r8g8b8
    { 2, 2, { 1, 1, 0 } }, // r5g6b5 -> x1r5g5b5
    { 2, 2, { -1, -1, 0 } }, // x1r5g5b5 -> r5g6b5
    { 3, 4, { 0, 0, 0 } }, // r8g8b8 -> x8r8g8b8 / a8r8g8b8
    { 3, 2, { 8, 5, 3 } }, // r8g8b8 -> r5g6b5
    { 3, 2, { 9, 6, 3 } }, // r8g8b8 -> x1r5g5b5 / a1r5g5b5
};

// Which of kPairs the transfer is, -1 when none; `mask` receives the bits each
// channel keeps after its shift.
int FindPair(uint32_t srcBytes, uint32_t dstBytes, const SChannelTransfer& t, uint32_t mask[3])
{
    if (t.dstMask[3] != 0)
        return -1;
    for (int i = 0; i < int(sizeof kPairs / sizeof kPairs[0]); ++i) {
        const SFixedPair& p = kPairs[i];
        if (uint32_t(p.srcBytes) != srcBytes || uint32_t(p.dstBytes) != dstBytes)
            continue;
        bool same = true;
        for (int c = 0; c < 3 && same; ++c) {
            int shift = int(t.right[c]) - int(t.left[c]);
            same = t.dstMask[c] != 0 && shift == p.shift[c] && !(t.right[c] && t.left[c]);
            // ((pixel & srcMask) >> right << left) & dstMask, with one shift
            uint32_t moved = shift >= 0 ? t.srcMask[c] >> shift : t.srcMask[c] << -shift;
            mask[c] = t.dstMask[c] & moved;
        }
        if (same)
            return i;
    }
    return -1;
}

#if defined(MORVANE_FIXED_KERNELS)

template <int Shift> inline __m128i Shift32(__m128i v)
{
    if constexpr (Shift > 0)
        return _mm_srli_epi32(v, Shift);
    else if constexpr (Shift < 0)
        return _mm_slli_epi32(v, -Shift);
    else
        return v;
}

template <int Shift> inline __m128i Shift16(__m128i v)
{
    if constexpr (Shift > 0)
        return _mm_srli_epi16(v, Shift);
    else if constexpr (Shift < 0)
        return _mm_slli_epi16(v, -Shift);
    else
        return v;
}

template <int Shift> __attribute__((target("avx2"))) inline __m256i Shift32(__m256i v)
{
    if constexpr (Shift > 0)
        return _mm256_srli_epi32(v, Shift);
    else if constexpr (Shift < 0)
        return _mm256_slli_epi32(v, -Shift);
    else
        return v;
}

template <int Shift> __attribute__((target("avx2"))) inline __m256i Shift16(__m256i v)
{
    if constexpr (Shift > 0)
        return _mm256_srli_epi16(v, Shift);
    else if constexpr (Shift < 0)
        return _mm256_slli_epi16(v, -Shift);
    else
        return v;
}

using SMasks = SFixedMasks;

// Four packed 24-bit pixels as 32-bit lanes, the top byte clear; reads 16 bytes.
inline __m128i Load24x4(const uint8_t* p)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i ab = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    __m128i cd = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    return _mm_and_si128(_mm_unpacklo_epi64(ab, cd), _mm_set1_epi32(0x00FFFFFF));
}

// Eight packed 24-bit pixels as 32-bit lanes, the top byte clear; reads 28 bytes.
__attribute__((target("avx2"))) inline __m256i Load24x8(const uint8_t* p)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
        3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    return _mm256_shuffle_epi8(v, spread);
}

// A step of 24-bit pixels reads 4 bytes past its last pixel: two more pixels must follow it.
template <int S> constexpr uint32_t kReach = S == 3 ? 2 : 0;

// SSE2: 8 pixels a step.
template <int S, int D, int R, int G, int B, bool Key>
uint32_t RowSse2(uint8_t* dst, const uint8_t* src, uint32_t count, const SMasks& m)
{
    uint32_t x = 0;
    if constexpr (S == 2 && D == 2) {
        const __m128i mr = _mm_set1_epi16(int16_t(m.mask[0])), mg = _mm_set1_epi16(int16_t(m.mask[1]));
        const __m128i mb = _mm_set1_epi16(int16_t(m.mask[2])), fill = _mm_set1_epi16(int16_t(m.fill));
        const __m128i key = _mm_set1_epi16(int16_t(m.key));
        for (; x + 8 <= count; x += 8) {
            __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 2));
            __m128i o = _mm_or_si128(_mm_or_si128(fill, _mm_and_si128(Shift16<R>(p), mr)),
                _mm_or_si128(_mm_and_si128(Shift16<G>(p), mg), _mm_and_si128(Shift16<B>(p), mb)));
            if constexpr (Key)
                o = _mm_andnot_si128(_mm_cmpeq_epi16(p, key), o);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 2), o);
        }
    } else {
        const __m128i mr = _mm_set1_epi32(int32_t(m.mask[0])), mg = _mm_set1_epi32(int32_t(m.mask[1]));
        const __m128i mb = _mm_set1_epi32(int32_t(m.mask[2])), fill = _mm_set1_epi32(int32_t(m.fill));
        const __m128i key = _mm_set1_epi32(int32_t(m.key));
        // Into 16 bits, red in the high half-word of the source and blue in the low one, blue
        // moving by 3: one multiply-add takes both, red moved up to 3 bits left of its place
        // (no carry between the two fields), one shift puts them in place. Without the key,
        // the multiply-add puts red and blue where green already is, G bits left of their
        // places; green joins them unshifted and one shift pair brings the three down
        // together, sign-extended from the result's top bit for the signed pack below,
        // which then needs no bias; the fill goes in after the pack.
        constexpr bool kMadd = D == 2 && S != 2 && B == 3 && R >= 8 && R <= 11;
        constexpr bool kPlaced = kMadd && !Key && G >= B && G <= 8;
        constexpr int kRed = kMadd ? R : 0;
        constexpr int kGreen = kPlaced ? G : 3;
        const __m128i redBlue = _mm_set1_epi32(int32_t(m.mask[0] << kRed | m.mask[2] << 3));
        const __m128i lift = _mm_set1_epi32(int32_t(uint32_t(1) << (19 - kRed) << 16 | 1));
        const __m128i placed = _mm_set1_epi32(
            int32_t(uint32_t(1) << (16 - kRed + kGreen) << 16 | uint32_t(1) << (kGreen - 3)));
        const __m128i greenInPlace = _mm_set1_epi32(int32_t(m.mask[1] << kGreen));
        const __m128i fill16 = _mm_set1_epi16(int16_t(m.fill));
        // Red, green and blue of 5, 6 and 5 bits fill the 16-bit pixel: nothing to fill.
        constexpr bool kWhole = R == 8 && G == 5;
        auto convert = [&](__m128i p) {
            __m128i o;
            if constexpr (kPlaced) {
                const __m128i x = _mm_or_si128(
                    _mm_madd_epi16(_mm_and_si128(p, redBlue), placed), _mm_and_si128(p, greenInPlace));
                return _mm_srai_epi32(_mm_slli_epi32(x, 16 - kGreen), 16);
            } else if constexpr (kMadd) {
                const __m128i rb = _mm_srli_epi32(_mm_madd_epi16(_mm_and_si128(p, redBlue), lift), 3);
                const __m128i g = _mm_and_si128(Shift32<G>(p), mg);
                o = _mm_or_si128(_mm_or_si128(fill, rb), g);
            } else {
                o = _mm_or_si128(_mm_or_si128(fill, _mm_and_si128(Shift32<R>(p), mr)),
                    _mm_or_si128(_mm_and_si128(Shift32<G>(p), mg), _mm_and_si128(Shift32<B>(p), mb)));
            }
            if constexpr (Key)
                o = _mm_andnot_si128(_mm_cmpeq_epi32(p, key), o);
            return o;
        };
        for (; x + 8 + kReach<S> <= count; x += 8) {
            if constexpr (S == 4 || S == 3) {
                __m128i lo, hi;
                if constexpr (S == 4) {
                    lo = convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 4)));
                    hi = convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 4 + 16)));
                } else {
                    lo = convert(Load24x4(src + size_t(x) * 3));
                    hi = convert(Load24x4(src + size_t(x) * 3 + 12));
                }
                if constexpr (kPlaced) {
                    const __m128i packed = _mm_packs_epi32(lo, hi);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 2),
                        kWhole ? packed : _mm_or_si128(packed, fill16));
                } else if constexpr (D == 2) {
                    // 16-bit results: moved to the signed range so that the saturating pack is exact
                    const __m128i half = _mm_set1_epi32(0x8000);
                    lo = _mm_sub_epi32(lo, half);
                    hi = _mm_sub_epi32(hi, half);
                    const __m128i packed = _mm_packs_epi32(lo, hi);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 2),
                        _mm_xor_si128(packed, _mm_set1_epi16(-0x8000)));
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 4), lo);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 4 + 16), hi);
                }
            } else {
                __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 2));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(dst + size_t(x) * 4), convert(_mm_unpacklo_epi16(p, zero)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 4 + 16),
                    convert(_mm_unpackhi_epi16(p, zero)));
            }
        }
    }
    return x;
}

// AVX2: 16 pixels a step.
template <int S, int D, int R, int G, int B, bool Key>
__attribute__((target("avx2"))) uint32_t RowAvx2(
    uint8_t* dst, const uint8_t* src, uint32_t count, const SMasks& m)
{
    uint32_t x = 0;
    if constexpr (S == 2 && D == 2) {
        const __m256i mr = _mm256_set1_epi16(int16_t(m.mask[0])), mg = _mm256_set1_epi16(int16_t(m.mask[1]));
        const __m256i mb = _mm256_set1_epi16(int16_t(m.mask[2])), fill = _mm256_set1_epi16(int16_t(m.fill));
        const __m256i key = _mm256_set1_epi16(int16_t(m.key));
        for (; x + 16 <= count; x += 16) {
            __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size_t(x) * 2));
            __m256i o = _mm256_or_si256(_mm256_or_si256(fill, _mm256_and_si256(Shift16<R>(p), mr)),
                _mm256_or_si256(_mm256_and_si256(Shift16<G>(p), mg), _mm256_and_si256(Shift16<B>(p), mb)));
            if constexpr (Key)
                o = _mm256_andnot_si256(_mm256_cmpeq_epi16(p, key), o);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size_t(x) * 2), o);
        }
    } else {
        const __m256i mr = _mm256_set1_epi32(int32_t(m.mask[0])), mg = _mm256_set1_epi32(int32_t(m.mask[1]));
        const __m256i mb = _mm256_set1_epi32(int32_t(m.mask[2])), fill = _mm256_set1_epi32(int32_t(m.fill));
        const __m256i key = _mm256_set1_epi32(int32_t(m.key));
        auto convert = [&](__m256i p) __attribute__((target("avx2")))
        {
            __m256i o = _mm256_or_si256(_mm256_or_si256(fill, _mm256_and_si256(Shift32<R>(p), mr)),
                _mm256_or_si256(_mm256_and_si256(Shift32<G>(p), mg), _mm256_and_si256(Shift32<B>(p), mb)));
            if constexpr (Key)
                o = _mm256_andnot_si256(_mm256_cmpeq_epi32(p, key), o);
            return o;
        };
        for (; x + 16 + kReach<S> <= count; x += 16) {
            if constexpr (S == 4 || S == 3) {
                __m256i lo, hi;
                if constexpr (S == 4) {
                    lo = convert(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size_t(x) * 4)));
                    hi = convert(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size_t(x) * 4 + 32)));
                } else {
                    lo = convert(Load24x8(src + size_t(x) * 3));
                    hi = convert(Load24x8(src + size_t(x) * 3 + 24));
                }
                if constexpr (D == 2) {
                    // results fit in 16 bits: the unsigned pack is exact; it works per
                    // 128-bit half, so the quarters go back in order afterwards
                    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size_t(x) * 2), packed);
                } else {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size_t(x) * 4), lo);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size_t(x) * 4 + 32), hi);
                }
            } else {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 2));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 2 + 16));
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(dst + size_t(x) * 4), convert(_mm256_cvtepu16_epi32(a)));
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(dst + size_t(x) * 4 + 32), convert(_mm256_cvtepu16_epi32(b)));
            }
        }
    }
    return x;
}

using KernelFunc = CFixedRowConverter::Kernel;

template <int Pair, bool Key> KernelFunc Kernel(bool avx2)
{
    constexpr SFixedPair p = kPairs[Pair];
    constexpr int S = p.srcBytes, D = p.dstBytes, R = p.shift[0], G = p.shift[1], B = p.shift[2];
    return avx2 ? RowAvx2<S, D, R, G, B, Key> : RowSse2<S, D, R, G, B, Key>;
}

template <bool Key> KernelFunc KernelFor(int pair, bool avx2)
{
    switch (pair) {
    case 0:
        return Kernel<0, Key>(avx2);
    case 1:
        return Kernel<1, Key>(avx2);
    case 2:
        return Kernel<2, Key>(avx2);
    case 3:
        return Kernel<3, Key>(avx2);
    case 4:
        return Kernel<4, Key>(avx2);
    case 5:
        return Kernel<5, Key>(avx2);
    case 6:
        return Kernel<6, Key>(avx2);
    case 7:
        return Kernel<7, Key>(avx2);
    default:
        return Kernel<8, Key>(avx2);
    }
}

#endif

} // namespace

bool CFixedRowConverter::Select(
    uint32_t srcBytes, uint32_t dstBytes, const SChannelTransfer& transfer, uint32_t features)
{
    m_kernel = nullptr;
#if defined(MORVANE_FIXED_KERNELS)
    if (!(features & (PIXEL_CPU_SSE2 | PIXEL_CPU_AVX2)))
        return false;
    int pair = FindPair(srcBytes, dstBytes, transfer, m_masks.mask);
    if (pair < 0)
        return false;
    m_masks.fill = transfer.fill;
    m_masks.key = transfer.key;
    m_transfer = transfer;
    m_srcBytes = srcBytes;
    m_dstBytes = dstBytes;
    bool avx2 = (features & PIXEL_CPU_AVX2) != 0;
    // a 16- or 24-bit pixel never equals a key above its size
    bool keyed = transfer.keyTest && !(srcBytes < 4 && transfer.key >> (srcBytes * 8));
    m_kernel = keyed ? KernelFor<true>(pair, avx2) : KernelFor<false>(pair, avx2);
#else
    (void)srcBytes, (void)dstBytes, (void)transfer, (void)features;
#endif
    return m_kernel != nullptr;
}

void CFixedRowConverter::Convert(uint8_t* dst, const uint8_t* src, uint32_t count) const
{
    uint32_t done = m_kernel(dst, src, count, m_masks);
    ConvertRowPortable(dst + size_t(done) * m_dstBytes, m_dstBytes, src + size_t(done) * m_srcBytes,
        m_srcBytes, count - done, m_transfer);
}

bool ConvertRowFixed(uint8_t* dst, uint32_t dstBytes, const uint8_t* src, uint32_t srcBytes, uint32_t count,
    const SChannelTransfer& transfer, uint32_t features)
{
    CFixedRowConverter converter;
    if (!converter.Select(srcBytes, dstBytes, transfer, features))
        return false;
    converter.Convert(dst, src, count);
    return true;
}

void ConvertRow24To32(uint8_t* dst, const uint8_t* src, uint32_t count, uint32_t fill, uint32_t features)
{
    static const SChannelTransfer colours
        = SChannelTransfer::Colours(PixelFormatFromId(PFID_X8R8G8B8), PixelFormatFromId(PFID_R8G8B8), 0);
    SChannelTransfer transfer = colours;
    transfer.fill = fill;
    if (!ConvertRowFixed(dst, 4, src, 3, count, transfer, features))
        ConvertRowPortable(dst, 4, src, 3, count, transfer);
}
