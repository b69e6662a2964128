#include "gfx2d/ImageConvert.h"

#include "pixel/ConvertFixed.h"
#include "pixel/PixelCpu.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const uint8_t g_ditherTable[4][4][4] = {
    { { 2, 2, 5, 0 }, { 4, 6, 3, 0 }, { 7, 4, 7, 0 }, { 1, 2, 1, 0 } },
    { { 7, 6, 3, 0 }, { 2, 2, 5, 0 }, { 1, 2, 1, 0 }, { 4, 6, 4, 0 } },
    { { 7, 3, 7, 0 }, { 0, 5, 0, 0 }, { 5, 1, 2, 0 }, { 3, 4, 6, 0 } },
    { { 0, 5, 0, 0 }, { 6, 3, 6, 0 }, { 3, 7, 4, 0 }, { 5, 1, 2, 0 } },
};

namespace {
constexpr uint32_t kBias = 3;

// One dithered channel: saturating add of the offset, saturating subtract of the bias.
inline uint32_t Dither(uint32_t c, uint32_t offset)
{
    uint32_t v = c + offset;
    v = v > 255 ? 255 : v;
    return v > kBias ? v - kBias : 0;
}

template <bool Is565> inline uint16_t PackDithered(const uint8_t* bgr, const uint8_t* entry)
{
    uint32_t b = Dither(bgr[0], entry[0]), g = Dither(bgr[1], entry[1]), r = Dither(bgr[2], entry[2]);
    if (Is565)
        return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Row converters: `from` is the first column to do (the vector forms finish their rows with these).
template <int S> void RowTo32(const uint8_t* src, uint32_t* dst, uint32_t from, uint32_t width)
{
    for (uint32_t x = from; x < width; ++x) {
        const uint8_t* p = src + size_t(x) * S;
        dst[x] = 0xff000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
}

template <int S, bool Is565, uint32_t Columns>
void RowDither(const uint8_t* src, uint16_t* dst, uint32_t from, uint32_t width, uint32_t ditherRow)
{
    for (uint32_t x = from; x < width; ++x)
        dst[x] = PackDithered<Is565>(src + size_t(x) * S, g_ditherTable[ditherRow][x % Columns]);
}

using Row32Func = void (*)(const uint8_t*, uint32_t*, uint32_t, uint32_t);
using Row16Func = void (*)(const uint8_t*, uint16_t*, uint32_t, uint32_t, uint32_t);

void Image32(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch, uint32_t srcBytes,
    Row32Func row)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint32_t* d = static_cast<uint32_t*>(dst);
    if (!s || !d)
        return;
    ptrdiff_t absPitch = pitch < 0 ? -ptrdiff_t(pitch) : ptrdiff_t(pitch);
    for (uint32_t y = 0; y < height; ++y) {
        // A negative pitch makes the destination pointer the lowest address of a bottom-up image.
        ptrdiff_t line = pitch < 0 ? ptrdiff_t(height - 1 - y) * absPitch : ptrdiff_t(y) * pitch;
        row(s + size_t(y) * width * srcBytes, d + line, 0, width);
    }
}

void Image16(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch, uint32_t srcBytes,
    Row16Func row)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint16_t* d = static_cast<uint16_t*>(dst);
    if (!s || !d)
        return;
    for (uint32_t y = 0; y < height; ++y)
        row(s + size_t(y) * width * srcBytes, d + ptrdiff_t(y) * pitch, 0, width, (height - y) & 3);
}
}

// Both forms of the converters, from the row workers of each.
#define MORVANE_DEFINE_CONVERTERS(TO32, DITHER)                                                              \
    void ConvertImage32To32(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)      \
    {                                                                                                        \
        Image32(src, dst, width, height, pitch, 4, TO32<4>);                                                 \
    }                                                                                                        \
    void ConvertImage24To32(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)      \
    {                                                                                                        \
        Image32(src, dst, width, height, pitch, 3, TO32<3>);                                                 \
    }                                                                                                        \
    void ConvertImage32To555Dither(                                                                          \
        const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)                          \
    {                                                                                                        \
        Image16(src, dst, width, height, pitch, 4, DITHER<4, false, 4>);                                     \
    }                                                                                                        \
    void ConvertImage32To565Dither(                                                                          \
        const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)                          \
    {                                                                                                        \
        Image16(src, dst, width, height, pitch, 4, DITHER<4, true, 4>);                                      \
    }                                                                                                        \
    void ConvertImage24To555Dither(                                                                          \
        const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)                          \
    {                                                                                                        \
        Image16(src, dst, width, height, pitch, 3, DITHER<3, false, 4>);                                     \
    }                                                                                                        \
    void ConvertImage24To565Dither(                                                                          \
        const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)                          \
    {                                                                                                        \
        Image16(src, dst, width, height, pitch, 3, DITHER<3, true, 2>);                                      \
    }

namespace PixelPortable {
MORVANE_DEFINE_CONVERTERS(RowTo32, RowDither)
}

#if defined(__SSE2__)
namespace {
// Four source pixels as 32-bit lanes (blue in the low byte); a 24-bit read takes 16 bytes.
template <int S> inline __m128i LoadFour(const uint8_t* p)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (S == 4)
        return v;
    __m128i ab = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    __m128i cd = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    return _mm_unpacklo_epi64(ab, cd);
}

// Columns that can be done four at a time without reading past the row.
template <int S> inline uint32_t VectorColumns(uint32_t width)
{
    if constexpr (S == 4)
        return width & ~3u;
    return width >= 6 ? ((width - 6) / 4 + 1) * 4 : 0;
}

template <int S> void RowTo32Sse2(const uint8_t* src, uint32_t* dst, uint32_t, uint32_t width)
{
    if constexpr (S == 3) {
        // the pixel core's 24-bit row, which the blits of r8g8b8 surfaces take too
        ConvertRow24To32(reinterpret_cast<uint8_t*>(dst), src, width, 0xff000000u,
            GetPixelCpuFeatures() | PIXEL_CPU_SSE2);
        return;
    }
    const __m128i alpha = _mm_set1_epi32(int32_t(0xff000000u));
    const __m128i colours = _mm_set1_epi32(0x00ffffff);
    uint32_t n = VectorColumns<S>(width);
    for (uint32_t x = 0; x < n; x += 4) {
        __m128i v = _mm_and_si128(LoadFour<S>(src + size_t(x) * S), colours);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(v, alpha));
    }
    RowTo32<S>(src, dst, n, width);
}

inline __m128i Pack32To16(__m128i lo, __m128i hi)
{
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
    return _mm_packs_epi32(lo, hi);
}

template <bool Is565> inline __m128i Fields(__m128i v)
{
    if (Is565)
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x1f)),
                                _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x7e0))),
            _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xf800)));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x1f)),
                            _mm_and_si128(_mm_srli_epi32(v, 6), _mm_set1_epi32(0x3e0))),
        _mm_and_si128(_mm_srli_epi32(v, 9), _mm_set1_epi32(0x7c00)));
}

template <int S, bool Is565, uint32_t Columns>
void RowDitherSse2(const uint8_t* src, uint16_t* dst, uint32_t, uint32_t width, uint32_t ditherRow)
{
    // The row's offsets for four columns (every vector starts at a multiple of four).
    uint8_t offsets[16];
    for (uint32_t i = 0; i < 4; ++i)
        memcpy(offsets + i * 4, g_ditherTable[ditherRow][i % Columns], 4);
    const __m128i dither = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets));
    const __m128i bias = _mm_set1_epi32(0x00030303);
    uint32_t n = VectorColumns<S>(width) & ~7u; // both groups of the last step lie within the row
    for (uint32_t x = 0; x < n; x += 8) {
        __m128i a = LoadFour<S>(src + size_t(x) * S);
        __m128i b = LoadFour<S>(src + size_t(x + 4) * S);
        a = _mm_subs_epu8(_mm_adds_epu8(a, dither), bias);
        b = _mm_subs_epu8(_mm_adds_epu8(b, dither), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), Pack32To16(Fields<Is565>(a), Fields<Is565>(b)));
    }
    RowDither<S, Is565, Columns>(src, dst, n, width, ditherRow);
}
}
#endif

namespace PixelSse2 {
#if defined(__SSE2__)
MORVANE_DEFINE_CONVERTERS(RowTo32Sse2, RowDitherSse2)
#else
#error "the image converters need SSE2 intrinsics on this target"
#endif
}
#undef MORVANE_DEFINE_CONVERTERS

#define MORVANE_DISPATCH(name)                                                                               \
    void name(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)                    \
    {                                                                                                        \
        if (PixelCpuHasSse2())                                                                               \
            PixelSse2::name(src, dst, width, height, pitch);                                                 \
        else                                                                                                 \
            PixelPortable::name(src, dst, width, height, pitch);                                             \
    }

MORVANE_DISPATCH(ConvertImage32To32)
MORVANE_DISPATCH(ConvertImage32To555Dither)
MORVANE_DISPATCH(ConvertImage32To565Dither)
MORVANE_DISPATCH(ConvertImage24To32)
MORVANE_DISPATCH(ConvertImage24To555Dither)
MORVANE_DISPATCH(ConvertImage24To565Dither)
#undef MORVANE_DISPATCH

ImageConverter Image24Converter(uint32_t greenBits)
{
    switch (greenBits) {
    case 5:
        return ConvertImage24To555Dither;
    case 6:
        return ConvertImage24To565Dither;
    case 8:
        return ConvertImage24To32;
    default:
        return nullptr;
    }
}
