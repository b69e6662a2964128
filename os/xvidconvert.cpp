#include "os/xvidconvert.h"

#include <SDL2/SDL.h>
#include <cstddef>
#include <cstring>
#include <xvid.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVANE_XRGB_AVX2 1
#endif

namespace {

struct Planes {
    const uint8_t* y;
    const uint8_t* first; // the chroma plane that comes first in the block
    const uint8_t* second;
};

bool Usable(const OsXvidImage& input, const OsXvidImage& output, int width, int height)
{
    return input.plane[0] && input.plane[1] && input.plane[2] && output.plane[0] && width > 1 && height > 1
        && input.stride[0] >= width;
}

// The planes as one block of rows `width` (luma) and `width / 2` (chroma) wide,
// `firstU` telling which chroma plane comes first; the caller's own memory when
// it is laid so already.
const uint8_t* Block(const OsXvidImage& input, int width, int height, bool firstU, int chromaWidth,
    int chromaHeight, std::vector<uint8_t>& scratch)
{
    const size_t w = size_t(width), h = size_t(height), w2 = size_t(chromaWidth), h2 = size_t(chromaHeight);
    const int chromaStride = input.stride[2] ? input.stride[2] : input.stride[1];
    const auto* y = static_cast<const uint8_t*>(input.plane[0]);
    const auto* u = static_cast<const uint8_t*>(input.plane[1]);
    const auto* v = static_cast<const uint8_t*>(input.plane[2]);
    const uint8_t* first = firstU ? u : v;
    const uint8_t* second = firstU ? v : u;
    if (size_t(input.stride[0]) == w && size_t(input.stride[1]) == w2 && size_t(chromaStride) == w2
        && first == y + w * h && second == first + w2 * h2)
        return y;
    scratch.resize(w * h + 2 * w2 * h2);
    uint8_t* out = scratch.data();
    for (size_t row = 0; row < h; ++row)
        memcpy(out + row * w, y + row * size_t(input.stride[0]), w);
    uint8_t* a = out + w * h;
    uint8_t* b = a + w2 * h2;
    const int firstStride = firstU ? input.stride[1] : chromaStride;
    const int secondStride = firstU ? chromaStride : input.stride[1];
    for (size_t row = 0; row < h2; ++row) {
        memcpy(a + row * w2, first + row * size_t(firstStride), w2);
        memcpy(b + row * w2, second + row * size_t(secondStride), w2);
    }
    return out;
}

} // namespace

int OsXvidConvertXvid(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch)
{
    if (!Usable(input, output, width, height))
        return XVID_ERR_FAIL;
    // xvidcore reads luma, then the red, then the blue differences, rows of the
    // picture's width (the chroma half of it, rounded down).
    const uint8_t* block = Block(input, width, height, false, width / 2, height / 2, scratch);
    xvid_gbl_convert_t convert;
    memset(&convert, 0, sizeof convert);
    convert.version = XVID_VERSION;
    convert.input.csp = XVID_CSP_YV12;
    convert.input.plane[0] = const_cast<uint8_t*>(block);
    convert.input.stride[0] = width;
    convert.output.csp = output.csp;
    convert.output.plane[0] = output.plane[0];
    convert.output.stride[0] = output.stride[0];
    convert.width = width;
    convert.height = height;
    convert.interlacing = 0;
    return xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr);
}

namespace {

// The SDL pixel format of a layout, SDL_PIXELFORMAT_UNKNOWN where SDL has none.
Uint32 SdlFormat(int csp)
{
    switch (csp) {
    case OS_XVID_CSP_RGB565:
        return SDL_PIXELFORMAT_RGB565;
    case OS_XVID_CSP_RGB555:
        return SDL_PIXELFORMAT_RGB555;
    case OS_XVID_CSP_BGRA:
        return SDL_PIXELFORMAT_RGB888; // blue, green, red, unused bytes
    default:
        return SDL_PIXELFORMAT_UNKNOWN;
    }
}

// SDL writes the unused byte of 32-bit pixels opaque (0xFF); the engine's are 0.
void ClearFourthBytes(uint8_t* plane, int stride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* row = plane + ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            memcpy(&pixel, row + size_t(x) * 4, 4);
            pixel &= 0x00FFFFFFu;
            memcpy(row + size_t(x) * 4, &pixel, 4);
        }
    }
}

bool SdlConverts(const OsXvidImage& output)
{
    return SdlFormat(output.csp) != SDL_PIXELFORMAT_UNKNOWN && output.stride[0] > 0;
}

} // namespace

int OsXvidConvertSdl(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch)
{
    if (!Usable(input, output, width, height) || !SdlConverts(output))
        return XVID_ERR_FAIL;
    const Uint32 format = SdlFormat(output.csp);
    // SDL reads luma, then the blue, then the red differences, rows of half the
    // luma's width rounded up; the decoder's own planes are usually laid so.
    const uint8_t* block = Block(input, width, height, true, (width + 1) / 2, (height + 1) / 2, scratch);
    // MPEG-4 pictures are BT.601 at any size (SDL would take BT.709 above 576 rows).
    static const bool mode = (SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT601), true);
    (void)mode;
    if (SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_IYUV, block, width, format, output.plane[0],
            output.stride[0])
        != 0)
        return XVID_ERR_FAIL;
    if (output.csp == OS_XVID_CSP_BGRA)
        ClearFourthBytes(static_cast<uint8_t*>(output.plane[0]), output.stride[0], width, height);
    return 0;
}

namespace {

// SDL's BT.601 video-range converter into x8r8g8b8, with the fourth byte
// written 0 instead of 0xFF and every colour bit as SDL gives it. SDL works in
// fixed point with 6 fraction bits: (Y - 16) * 75 plus the red (V * 102),
// green (U * -25 + V * -52) or blue (U * 129) term, U and V less 128. Whole
// blocks of 32 columns in pairs of rows (when the picture is 32 or more wide)
// go through its vector code, which sums in 16 bits (wrapping) and saturates
// the sum shifted down; every other pixel (the columns past the last block,
// a last odd row) through its plain code, which sums in 32 bits and clamps
// through a table of 512 entries indexed by the sum shifted down, plus 128,
// modulo 512.
constexpr int kYOffset = 16, kYFactor = 75, kVRed = 102, kUGreen = -25, kVGreen = -52, kUBlue = 129;
constexpr int kFraction = 6;

uint32_t PlainChannel(int32_t sum)
{
    const int32_t entry = ((sum + (128 << kFraction)) >> kFraction) & 511;
    return uint32_t(entry < 128 ? 0 : entry >= 384 ? 255 : entry - 128);
}

uint32_t PlainPixel(int luma, int blue, int red)
{
    const int32_t y = (luma - kYOffset) * kYFactor, u = blue - 128, v = red - 128;
    return PlainChannel(y + v * kVRed) << 16 | PlainChannel(y + (u * kUGreen + v * kVGreen)) << 8
        | PlainChannel(y + u * kUBlue);
}

struct XrgbPlanes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    ptrdiff_t yStride, uStride, vStride;
    uint8_t* out;
    ptrdiff_t outStride;
};

void PlainSpan(const XrgbPlanes& p, int row, int from, int to)
{
    const uint8_t* y = p.y + row * p.yStride;
    const uint8_t* u = p.u + row / 2 * p.uStride;
    const uint8_t* v = p.v + row / 2 * p.vStride;
    uint8_t* out = p.out + row * p.outStride;
    for (int x = from; x < to; ++x) {
        const uint32_t pixel = PlainPixel(y[x], u[x / 2], v[x / 2]);
        memcpy(out + size_t(x) * 4, &pixel, 4);
    }
}

#ifdef MORVANE_XRGB_AVX2

struct ChromaTerms {
    __m256i red, green, blue;
};

// SDL's 16-bit sums less the luma's product Y * 75, for the pixels of 16
// chroma samples: each sample twice (the two pixels of a row that share it),
// pixels 0-7 and 16-23 in `a`, 8-15 and 24-31 in `b`, as the luma bytes unpack.
// The offsets (U - 128, V - 128, Y - 16) go into one constant per channel: the
// sums are taken modulo 2^16 either way.
__attribute__((target("avx2"))) inline void Terms(
    const uint8_t* blue, const uint8_t* red, ChromaTerms& a, ChromaTerms& b)
{
    const __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blue)));
    const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(red)));
    constexpr int yConstant = -kYOffset * kYFactor;
    const __m256i r = _mm256_add_epi16(
        _mm256_mullo_epi16(v, _mm256_set1_epi16(kVRed)), _mm256_set1_epi16(-128 * kVRed + yConstant));
    const __m256i g = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(kUGreen)),
                                           _mm256_mullo_epi16(v, _mm256_set1_epi16(kVGreen))),
        _mm256_set1_epi16(-128 * (kUGreen + kVGreen) + yConstant));
    const __m256i bl = _mm256_add_epi16(
        _mm256_mullo_epi16(u, _mm256_set1_epi16(kUBlue)), _mm256_set1_epi16(-128 * kUBlue + yConstant));
    a.red = _mm256_unpacklo_epi16(r, r);
    b.red = _mm256_unpackhi_epi16(r, r);
    a.green = _mm256_unpacklo_epi16(g, g);
    b.green = _mm256_unpackhi_epi16(g, g);
    a.blue = _mm256_unpacklo_epi16(bl, bl);
    b.blue = _mm256_unpackhi_epi16(bl, bl);
}

// One channel of 32 pixels in order: the 16-bit sums shifted down and saturated.
__attribute__((target("avx2"))) inline __m256i Channel32(__m256i termA, __m256i termB, __m256i yA, __m256i yB)
{
    return _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(termA, yA), kFraction),
        _mm256_srai_epi16(_mm256_add_epi16(termB, yB), kFraction));
}

__attribute__((target("avx2"))) inline void Row32(
    const uint8_t* luma, const ChromaTerms& a, const ChromaTerms& b, uint8_t* out)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i zero = _mm256_setzero_si256(), factor = _mm256_set1_epi16(kYFactor);
    const __m256i yA = _mm256_mullo_epi16(_mm256_unpacklo_epi8(bytes, zero), factor); // pixels 0-7 | 16-23
    const __m256i yB = _mm256_mullo_epi16(_mm256_unpackhi_epi8(bytes, zero), factor); // 8-15 | 24-31
    const __m256i red = Channel32(a.red, b.red, yA, yB);
    const __m256i green = Channel32(a.green, b.green, yA, yB);
    const __m256i blue = Channel32(a.blue, b.blue, yA, yB);
    const __m256i bgLow = _mm256_unpacklo_epi8(blue, green); // pixels 0-7 | 16-23
    const __m256i bgHigh = _mm256_unpackhi_epi8(blue, green); // 8-15 | 24-31
    const __m256i r0Low = _mm256_unpacklo_epi8(red, zero);
    const __m256i r0High = _mm256_unpackhi_epi8(red, zero);
    const __m256i p0 = _mm256_unpacklo_epi16(bgLow, r0Low); // pixels 0-3 | 16-19
    const __m256i p1 = _mm256_unpackhi_epi16(bgLow, r0Low); // 4-7 | 20-23
    const __m256i p2 = _mm256_unpacklo_epi16(bgHigh, r0High); // 8-11 | 24-27
    const __m256i p3 = _mm256_unpackhi_epi16(bgHigh, r0High); // 12-15 | 28-31
    auto* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// Rows `row` and `row + 1`, columns 0 to `width` (a multiple of 32).
__attribute__((target("avx2"))) void RowPairAvx2(const XrgbPlanes& p, int row, int width)
{
    const uint8_t* y0 = p.y + row * p.yStride;
    const uint8_t* y1 = y0 + p.yStride;
    const uint8_t* u = p.u + row / 2 * p.uStride;
    const uint8_t* v = p.v + row / 2 * p.vStride;
    uint8_t* out0 = p.out + row * p.outStride;
    uint8_t* out1 = out0 + p.outStride;
    for (int x = 0; x < width; x += 32) {
        ChromaTerms a, b;
        Terms(u + x / 2, v + x / 2, a, b);
        Row32(y0 + x, a, b, out0 + size_t(x) * 4);
        Row32(y1 + x, a, b, out1 + size_t(x) * 4);
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

// SDL's picture, fourth bytes 0, in one pass; false where the processor lacks
// the vector instructions it takes.
bool ConvertXrgb(const OsXvidImage& input, const OsXvidImage& output, int width, int height)
{
#ifdef MORVANE_XRGB_AVX2
    if (!HasAvx2())
        return false;
    XrgbPlanes p;
    p.y = static_cast<const uint8_t*>(input.plane[0]);
    p.u = static_cast<const uint8_t*>(input.plane[1]);
    p.v = static_cast<const uint8_t*>(input.plane[2]);
    p.yStride = input.stride[0];
    p.uStride = input.stride[1];
    p.vStride = input.stride[2] ? input.stride[2] : input.stride[1];
    p.out = static_cast<uint8_t*>(output.plane[0]);
    p.outStride = output.stride[0];
    const int blocks = width >= 32 ? width & ~31 : 0;
    const int pairs = blocks ? height & ~1 : 0;
    for (int row = 0; row < height; ++row) {
        if (row < pairs && row % 2 == 0)
            RowPairAvx2(p, row, blocks);
        PlainSpan(p, row, row < pairs ? blocks : 0, width);
    }
    return true;
#else
    (void)input, (void)output, (void)width, (void)height;
    return false;
#endif
}

} // namespace

int OsXvidConvert(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch)
{
    if (output.csp == OS_XVID_CSP_BGRA && SdlConverts(output) && Usable(input, output, width, height)
        && ConvertXrgb(input, output, width, height))
        return 0;
    if (SdlConverts(output))
        return OsXvidConvertSdl(input, output, width, height, scratch);
    return OsXvidConvertXvid(input, output, width, height, scratch);
}
