#include "gfx2d/PixelRoutines.h"

#include "gfx2d/ImageConvert.h"
#include "pixel/PixelCpu.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Field layouts: 5-5-5 takes its red field as bits 10-15, as the scalers weight bit 15 with red.
struct S555 {
    using T = uint16_t;
    static constexpr int kFields = 3;
    static constexpr uint32_t kShift[4] = { 0, 5, 10, 0 };
    static constexpr uint32_t kMask[4] = { 0x1f, 0x1f, 0x3f, 0 };
};
struct S565 {
    using T = uint16_t;
    static constexpr int kFields = 3;
    static constexpr uint32_t kShift[4] = { 0, 5, 11, 0 };
    static constexpr uint32_t kMask[4] = { 0x1f, 0x3f, 0x1f, 0 };
};
struct S32 {
    using T = uint32_t;
    static constexpr int kFields = 4;
    static constexpr uint32_t kShift[4] = { 0, 8, 16, 24 };
    static constexpr uint32_t kMask[4] = { 0xff, 0xff, 0xff, 0xff };
};
// The movie player's 32-bit frames: the fourth byte is 0 in every pixel the scaler computes.
struct S32Colours {
    using T = uint32_t;
    static constexpr int kFields = 3;
    static constexpr uint32_t kShift[4] = { 0, 8, 16, 24 };
    static constexpr uint32_t kMask[4] = { 0xff, 0xff, 0xff, 0 };
};

// (wp x p + wq x q) >> shift, field by field.
template <class F>
inline typename F::T Mix(typename F::T p, typename F::T q, uint32_t wp, uint32_t wq, uint32_t shift)
{
    uint32_t out = 0;
    for (int f = 0; f < F::kFields; ++f) {
        uint32_t a = (uint32_t(p) >> F::kShift[f]) & F::kMask[f];
        uint32_t b = (uint32_t(q) >> F::kShift[f]) & F::kMask[f];
        out |= ((wp * a + wq * b) >> shift) << F::kShift[f];
    }
    return typename F::T(out);
}

// One output of a group or a band: inputs a and b with their weights.
struct SBandRow {
    uint8_t a, b, wa, wb;
};
// `copies`: bit j set when output j is input a as it is rather than computed (the two differ only
// where a field layout leaves bits out, as the movie player's 32-bit frames leave the fourth byte).
struct SScaling {
    uint32_t bandIn, bandOut, outWidth, shift;
    SBandRow rows[8];
    uint32_t copies;
};
constexpr SBandRow kRowsTo800[8]
    = { { 0, 0, 4, 0 }, { 0, 1, 1, 3 }, { 1, 2, 2, 2 }, { 2, 3, 3, 1 }, { 3, 3, 4, 0 } };
constexpr SBandRow kRowsTo1024[8] = { { 0, 0, 8, 0 }, { 0, 1, 5, 3 }, { 1, 1, 8, 0 }, { 1, 2, 1, 7 },
    { 2, 3, 7, 1 }, { 3, 3, 8, 0 }, { 3, 4, 3, 5 }, { 4, 4, 8, 0 } };
// The 32-bit scalers to 1024 weight their fourth output 2 and 6.
constexpr SBandRow kRowsTo1024Of32[8] = { { 0, 0, 8, 0 }, { 0, 1, 5, 3 }, { 1, 1, 8, 0 }, { 1, 2, 2, 6 },
    { 2, 3, 7, 1 }, { 3, 3, 8, 0 }, { 3, 4, 3, 5 }, { 4, 4, 8, 0 } };

constexpr SScaling Scaling(uint32_t bandIn, uint32_t bandOut, uint32_t outWidth, uint32_t shift,
    const SBandRow (&rows)[8], uint32_t copies)
{
    SScaling s { bandIn, bandOut, outWidth, shift, {}, copies };
    for (int j = 0; j < 8; ++j)
        s.rows[j] = rows[j];
    return s;
}
constexpr SScaling kTo800 = Scaling(4, 5, 800, 2, kRowsTo800, 0x11);
constexpr SScaling kTo1024 = Scaling(5, 8, 1024, 3, kRowsTo1024, 0xa5);
constexpr SScaling kTo1024Of32 = Scaling(5, 8, 1024, 3, kRowsTo1024Of32, 0xa5);
// The movie player's 32-bit scalers compute every pixel but the first of a group (to 800) or the
// last (to 1024), and pass the band's whole rows on as they were widened.
constexpr SScaling kMovieColsTo800 = Scaling(4, 5, 800, 2, kRowsTo800, 0x01);
constexpr SScaling kMovieColsTo1024 = Scaling(5, 8, 1024, 3, kRowsTo1024Of32, 0x80);

// Horizontal pass: every group of bandIn source pixels gives bandOut pixels with the band's weights.
template <class F> void ScaleRow(const SScaling& s, const typename F::T* in, typename F::T* out)
{
    for (uint32_t g = 0; g < 640 / s.bandIn; ++g) {
        const typename F::T* p = in + g * s.bandIn;
        typename F::T* o = out + g * s.bandOut;
        for (uint32_t j = 0; j < s.bandOut; ++j) {
            const SBandRow& r = s.rows[j];
            o[j] = (s.copies >> j & 1) ? p[r.a] : Mix<F>(p[r.a], p[r.b], r.wa, r.wb, s.shift);
        }
    }
}

template <class F>
using MixRowsFunc = void (*)(const typename F::T* a, const typename F::T* b, typename F::T* out, uint32_t n,
    uint32_t wa, uint32_t wb, uint32_t shift);

template <class F>
void MixRowsPortable(const typename F::T* a, const typename F::T* b, typename F::T* out, uint32_t n,
    uint32_t wa, uint32_t wb, uint32_t shift)
{
    for (uint32_t x = 0; x < n; ++x)
        out[x] = Mix<F>(a[x], b[x], wa, wb, shift);
}

// Source rows as the scaler's pixels: as they are, or 24-bit converted first.
enum class ESource { Same, Bgr24To565, Bgr24To32 };

template <class F> void ReadSourceRow(ESource kind, const uint8_t* row, typename F::T* out)
{
    if (kind == ESource::Same) {
        memcpy(out, row, 640 * sizeof(typename F::T));
        return;
    }
    for (uint32_t x = 0; x < 640; ++x) {
        const uint8_t* p = row + x * 3;
        if (kind == ESource::Bgr24To565)
            out[x] = typename F::T((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
        else
            out[x] = typename F::T(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
}

// What becomes of the rows after the last whole band: converted into the rows they fill, or
// left as they are (the movie player's scalers).
enum class ELeftover { Convert, Leave };

// `cols` weights the pixels of each row, `s` the rows of each band.
template <class F>
void Scale(const SScaling& cols, const SScaling& s, ELeftover leftover, ESource kind, const void* src,
    void* dst, uint32_t rows, int32_t pitch, MixRowsFunc<F> mixRows)
{
    using T = typename F::T;
    if (!src || !dst)
        return;
    if (leftover == ELeftover::Leave)
        rows -= rows % s.bandIn;
    const uint8_t* in = static_cast<const uint8_t*>(src);
    T* out = static_cast<T*>(dst);
    const size_t srcRowBytes = 640 * (kind == ESource::Same ? sizeof(T) : 3);
    T source[640];
    T scratch[5][1024];
    uint32_t done = 0, written = 0;
    while (done < rows) {
        // A whole band, or the rows left over: they fill rows x bandOut / bandIn destination rows,
        // whose weights reach only the rows that exist.
        uint32_t have = rows - done < s.bandIn ? rows - done : s.bandIn;
        uint32_t outRows = have == s.bandIn ? s.bandOut : have * s.bandOut / s.bandIn;
        for (uint32_t r = 0; r < have; ++r) {
            ReadSourceRow<F>(kind, in + size_t(done + r) * srcRowBytes, source);
            ScaleRow<F>(cols, source, scratch[r]);
        }
        for (uint32_t j = 0; j < outRows; ++j) {
            const SBandRow& r = s.rows[j];
            T* line = out + ptrdiff_t(written + j) * pitch;
            if (s.copies >> j & 1)
                memcpy(line, scratch[r.a], s.outWidth * sizeof(T));
            else
                mixRows(scratch[r.a], scratch[r.b], line, s.outWidth, r.wa, r.wb, s.shift);
        }
        done += have;
        written += outRows;
    }
}

// Blends, per pixel. The weights are 16-bit numbers and the sums wrap as 16-bit words.
inline uint32_t BlendByte(uint32_t d, uint32_t s, uint16_t w, uint16_t iw)
{
    return uint16_t(uint16_t(d * iw) + uint16_t(s * w)) >> 8;
}

inline uint32_t Blend32Pixel(uint32_t d, uint32_t s, uint16_t w, uint16_t iw)
{
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8)
        out |= BlendByte((d >> k) & 0xff, (s >> k) & 0xff, w, iw) << k;
    return out;
}

inline uint16_t Blend565Pixel(uint32_t d, uint32_t s, uint16_t w, uint16_t iw)
{
    uint32_t b = BlendByte((d & 0x1f) << 3, (s & 0x1f) << 3, w, iw) >> 3;
    uint32_t g = BlendByte(((d >> 5) & 0x3f) << 2, ((s >> 5) & 0x3f) << 2, w, iw) >> 3;
    uint32_t r = BlendByte((d >> 11) << 3, (s >> 11) << 3, w, iw) >> 3;
    return uint16_t(r << 11 | g << 6 | b);
}

inline uint16_t Blend555Pixel(uint32_t d, uint32_t s, uint16_t w, uint16_t iw)
{
    uint32_t b = BlendByte((d & 0x1f) << 3, (s & 0x1f) << 3, w, iw) >> 3;
    uint32_t g = BlendByte(((d >> 5) & 0x1f) << 3, ((s >> 5) & 0x1f) << 3, w, iw) >> 3;
    uint32_t r = BlendByte(((d >> 10) & 0x1f) << 3, ((s >> 10) & 0x1f) << 3, w, iw) >> 3;
    return uint16_t(r << 10 | g << 5 | b);
}

inline uint32_t AlphaBlend32Pixel(uint32_t d, uint32_t s)
{
    uint16_t a = uint16_t(s >> 24);
    return Blend32Pixel(d & 0x00ffffff, s, a, uint16_t(256 - a));
}

inline uint16_t AlphaBlend565Pixel(uint32_t d, uint32_t s)
{
    uint16_t a = uint16_t(s >> 24), ia = uint16_t(256 - a);
    uint32_t b = BlendByte((d & 0x1f) << 3, s & 0xff, a, ia) >> 3;
    uint32_t g = BlendByte(((d >> 5) & 0x3f) << 2, (s >> 8) & 0xff, a, ia) >> 3;
    uint32_t r = BlendByte((d >> 11) << 3, (s >> 16) & 0xff, a, ia) >> 3;
    return uint16_t(r << 11 | g << 6 | b);
}

// Row workers: `from` is the first column to do (the vector forms finish their rows with these).
template <typename TS, typename TD> using BlendRow = void (*)(const TS*, TD*, uint32_t, uint32_t, uint16_t);

void Blend32RowPortable(const uint32_t* s, uint32_t* d, uint32_t from, uint32_t n, uint16_t w)
{
    for (uint32_t x = from; x < n; ++x)
        d[x] = Blend32Pixel(d[x], s[x], w, uint16_t(256 - w));
}
void Blend565RowPortable(const uint16_t* s, uint16_t* d, uint32_t from, uint32_t n, uint16_t w)
{
    for (uint32_t x = from; x < n; ++x)
        d[x] = Blend565Pixel(d[x], s[x], w, uint16_t(256 - w));
}
void Blend555RowPortable(const uint16_t* s, uint16_t* d, uint32_t from, uint32_t n, uint16_t w)
{
    for (uint32_t x = from; x < n; ++x)
        d[x] = Blend555Pixel(d[x], s[x], w, uint16_t(256 - w));
}
void AlphaBlend32RowPortable(const uint32_t* s, uint32_t* d, uint32_t from, uint32_t n, uint16_t)
{
    for (uint32_t x = from; x < n; ++x)
        d[x] = AlphaBlend32Pixel(d[x], s[x]);
}
void AlphaBlend565RowPortable(const uint32_t* s, uint16_t* d, uint32_t from, uint32_t n, uint16_t)
{
    for (uint32_t x = from; x < n; ++x)
        d[x] = AlphaBlend565Pixel(d[x], s[x]);
}

template <typename TS, typename TD>
void BlendImage(const void* src, void* dst, uint32_t weight, uint32_t width, uint32_t height, int32_t pitch,
    BlendRow<TS, TD> row)
{
    const TS* s = static_cast<const TS*>(src);
    TD* d = static_cast<TD*>(dst);
    if (!s || !d)
        return;
    for (uint32_t y = 0; y < height; ++y)
        row(s + size_t(y) * width, d + ptrdiff_t(y) * pitch, 0, width, uint16_t(weight));
}
// The movie player passes its frame height as a signed number: below 0 nothing is done.
inline uint32_t Rows(int32_t height)
{
    return height > 0 ? uint32_t(height) : 0;
}
}

// The portable and vectorised forms share their bodies.

// Both forms of the routines, from the row workers of each (the dithered conversions are the
// image converters of the same namespace).
#define MORVANE_DEFINE_ROUTINES(MIX, BLEND32, BLEND565, BLEND555, ALPHA32, ALPHA565)                         \
    void MmxScale640To800_555(const void* src, void* dst, uint32_t rows, int32_t pitch)                      \
    {                                                                                                        \
        Scale<S555>(kTo800, kTo800, ELeftover::Convert, ESource::Same, src, dst, rows, pitch, MIX<S555>);    \
    }                                                                                                        \
    void MmxScale640To800_565To565(const void* src, void* dst, uint32_t rows, int32_t pitch)                 \
    {                                                                                                        \
        Scale<S565>(kTo800, kTo800, ELeftover::Convert, ESource::Same, src, dst, rows, pitch, MIX<S565>);    \
    }                                                                                                        \
    void MmxScale640To800_565(const void* src, void* dst, uint32_t rows, int32_t pitch)                      \
    {                                                                                                        \
        Scale<S565>(                                                                                         \
            kTo800, kTo800, ELeftover::Convert, ESource::Bgr24To565, src, dst, rows, pitch, MIX<S565>);      \
    }                                                                                                        \
    void MmxScale640To800_32To32(const void* src, void* dst, uint32_t rows, int32_t pitch)                   \
    {                                                                                                        \
        Scale<S32>(kTo800, kTo800, ELeftover::Convert, ESource::Same, src, dst, rows, pitch, MIX<S32>);      \
    }                                                                                                        \
    void MmxScale640To800_32(const void* src, void* dst, uint32_t rows, int32_t pitch)                       \
    {                                                                                                        \
        Scale<S32>(kTo800, kTo800, ELeftover::Convert, ESource::Bgr24To32, src, dst, rows, pitch, MIX<S32>); \
    }                                                                                                        \
    void MmxScale640To1024_555(const void* src, void* dst, uint32_t rows, int32_t pitch)                     \
    {                                                                                                        \
        Scale<S555>(kTo1024, kTo1024, ELeftover::Convert, ESource::Same, src, dst, rows, pitch, MIX<S555>);  \
    }                                                                                                        \
    void MmxScale640To1024_565(const void* src, void* dst, uint32_t rows, int32_t pitch)                     \
    {                                                                                                        \
        Scale<S565>(kTo1024, kTo1024, ELeftover::Convert, ESource::Same, src, dst, rows, pitch, MIX<S565>);  \
    }                                                                                                        \
    void MmxScale640To1024_32(const void* src, void* dst, uint32_t rows, int32_t pitch)                      \
    {                                                                                                        \
        Scale<S32>(                                                                                          \
            kTo1024Of32, kTo1024Of32, ELeftover::Convert, ESource::Same, src, dst, rows, pitch, MIX<S32>);   \
    }                                                                                                        \
    void ZarScale800Rows_555(const void* src, void* dst, int32_t height, int32_t pitch)                      \
    {                                                                                                        \
        Scale<S555>(                                                                                         \
            kTo800, kTo800, ELeftover::Leave, ESource::Same, src, dst, Rows(height), pitch, MIX<S555>);      \
    }                                                                                                        \
    void ZarScale800Rows_565(const void* src, void* dst, int32_t height, int32_t pitch)                      \
    {                                                                                                        \
        Scale<S565>(                                                                                         \
            kTo800, kTo800, ELeftover::Leave, ESource::Same, src, dst, Rows(height), pitch, MIX<S565>);      \
    }                                                                                                        \
    void ZarScale800Rows_32(const void* src, void* dst, int32_t height, int32_t pitch)                       \
    {                                                                                                        \
        Scale<S32Colours>(kMovieColsTo800, kTo800, ELeftover::Leave, ESource::Same, src, dst, Rows(height),  \
            pitch, MIX<S32Colours>);                                                                         \
    }                                                                                                        \
    void ZarScale1024Rows_555(const void* src, void* dst, int32_t height, int32_t pitch)                     \
    {                                                                                                        \
        Scale<S555>(                                                                                         \
            kTo1024, kTo1024, ELeftover::Leave, ESource::Same, src, dst, Rows(height), pitch, MIX<S555>);    \
    }                                                                                                        \
    void ZarScale1024Rows_565(const void* src, void* dst, int32_t height, int32_t pitch)                     \
    {                                                                                                        \
        Scale<S565>(                                                                                         \
            kTo1024, kTo1024, ELeftover::Leave, ESource::Same, src, dst, Rows(height), pitch, MIX<S565>);    \
    }                                                                                                        \
    void ZarScale1024Rows_32(const void* src, void* dst, int32_t height, int32_t pitch)                      \
    {                                                                                                        \
        Scale<S32Colours>(kMovieColsTo1024, kTo1024Of32, ELeftover::Leave, ESource::Same, src, dst,          \
            Rows(height), pitch, MIX<S32Colours>);                                                           \
    }                                                                                                        \
    void ZarScale800_555(const void* src, void* dst, int32_t pitch)                                          \
    {                                                                                                        \
        ZarScale800Rows_555(src, dst, 480, pitch);                                                           \
    }                                                                                                        \
    void ZarScale800_565(const void* src, void* dst, int32_t pitch)                                          \
    {                                                                                                        \
        ZarScale800Rows_565(src, dst, 480, pitch);                                                           \
    }                                                                                                        \
    void ZarScale1024_555(const void* src, void* dst, int32_t pitch)                                         \
    {                                                                                                        \
        ZarScale1024Rows_555(src, dst, 480, pitch);                                                          \
    }                                                                                                        \
    void ZarScale1024_565(const void* src, void* dst, int32_t pitch)                                         \
    {                                                                                                        \
        ZarScale1024Rows_565(src, dst, 480, pitch);                                                          \
    }                                                                                                        \
    void MmxScale640x480To800_555(const void* src, void* dst, int32_t pitch)                                 \
    {                                                                                                        \
        MmxScale640To800_555(src, dst, 480, pitch);                                                          \
    }                                                                                                        \
    void MmxScale640x480To800_565(const void* src, void* dst, int32_t pitch)                                 \
    {                                                                                                        \
        MmxScale640To800_565To565(src, dst, 480, pitch);                                                     \
    }                                                                                                        \
    void MmxScale640x480To1024_555(const void* src, void* dst, int32_t pitch)                                \
    {                                                                                                        \
        MmxScale640To1024_555(src, dst, 480, pitch);                                                         \
    }                                                                                                        \
    void MmxScale640x480To1024_565(const void* src, void* dst, int32_t pitch)                                \
    {                                                                                                        \
        MmxScale640To1024_565(src, dst, 480, pitch);                                                         \
    }                                                                                                        \
    void MmxBlend32(                                                                                         \
        const void* src, void* dst, uint32_t weight, uint32_t width, uint32_t height, int32_t pitch)         \
    {                                                                                                        \
        BlendImage<uint32_t, uint32_t>(src, dst, weight, width, height, pitch, BLEND32);                     \
    }                                                                                                        \
    void MmxBlend565(                                                                                        \
        const void* src, void* dst, uint32_t weight, uint32_t width, uint32_t height, int32_t pitch)         \
    {                                                                                                        \
        BlendImage<uint16_t, uint16_t>(src, dst, weight, width, height, pitch, BLEND565);                    \
    }                                                                                                        \
    void MmxBlend555(                                                                                        \
        const void* src, void* dst, uint32_t weight, uint32_t width, uint32_t height, int32_t pitch)         \
    {                                                                                                        \
        BlendImage<uint16_t, uint16_t>(src, dst, weight, width, height, pitch, BLEND555);                    \
    }                                                                                                        \
    void MmxAlphaBlend32(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)         \
    {                                                                                                        \
        BlendImage<uint32_t, uint32_t>(src, dst, 0, width, height, pitch, ALPHA32);                          \
    }                                                                                                        \
    void MmxAlphaBlend32To565(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)    \
    {                                                                                                        \
        BlendImage<uint32_t, uint16_t>(src, dst, 0, width, height, pitch, ALPHA565);                         \
    }                                                                                                        \
    void MmxDither32To555(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)        \
    {                                                                                                        \
        ConvertImage32To555Dither(src, dst, width, height, pitch);                                           \
    }                                                                                                        \
    void MmxDither32To565(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch)        \
    {                                                                                                        \
        ConvertImage32To565Dither(src, dst, width, height, pitch);                                           \
    }

namespace PixelPortable {
MORVANE_DEFINE_ROUTINES(MixRowsPortable, Blend32RowPortable, Blend565RowPortable, Blend555RowPortable,
    AlphaBlend32RowPortable, AlphaBlend565RowPortable)
}

// The vectorised forms

#if defined(__SSE2__)
namespace {
inline __m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline __m128i Set16(uint32_t v)
{
    return _mm_set1_epi16(int16_t(uint16_t(v)));
}

// (wa x a + wb x b) >> shift on 16-bit lanes, wrapping as 16-bit words.
inline __m128i MixLanes(__m128i a, __m128i b, __m128i wa, __m128i wb, __m128i shift)
{
    return _mm_srl_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), shift);
}

template <class F>
void MixRowsSse2(const typename F::T* a, const typename F::T* b, typename F::T* out, uint32_t n, uint32_t wa,
    uint32_t wb, uint32_t shift)
{
    const __m128i va = Set16(wa), vb = Set16(wb), count = _mm_cvtsi32_si128(int32_t(shift));
    uint32_t x = 0;
    if constexpr (sizeof(typename F::T) == 2) {
        for (; x + 8 <= n; x += 8) {
            __m128i p = Load(a + x), q = Load(b + x), result = _mm_setzero_si128();
            for (int f = 0; f < F::kFields; ++f) {
                const __m128i mask = Set16(F::kMask[f]);
                __m128i fp = _mm_and_si128(_mm_srli_epi16(p, F::kShift[f]), mask);
                __m128i fq = _mm_and_si128(_mm_srli_epi16(q, F::kShift[f]), mask);
                result = _mm_or_si128(result, _mm_slli_epi16(MixLanes(fp, fq, va, vb, count), F::kShift[f]));
            }
            Store(out + x, result);
        }
    } else {
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= n; x += 4) {
            __m128i p = Load(a + x), q = Load(b + x);
            __m128i lo = MixLanes(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero), va, vb, count);
            __m128i hi = MixLanes(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero), va, vb, count);
            __m128i mixed = _mm_packus_epi16(lo, hi);
            if constexpr (F::kFields == 3)
                mixed = _mm_and_si128(mixed, _mm_set1_epi32(0x00ffffff));
            Store(out + x, mixed);
        }
    }
    MixRowsPortable<F>(a + x, b + x, out + x, n - x, wa, wb, shift);
}

// The colour fields of eight 16-bit pixels widened to 8 bits (low bits zero).
struct SWide {
    __m128i b, g, r;
};
inline SWide Widen565(__m128i v)
{
    return { _mm_slli_epi16(_mm_and_si128(v, Set16(0x1f)), 3),
        _mm_and_si128(_mm_srli_epi16(v, 3), Set16(0xfc)), _mm_and_si128(_mm_srli_epi16(v, 8), Set16(0xf8)) };
}
inline SWide Widen555(__m128i v)
{
    return { _mm_slli_epi16(_mm_and_si128(v, Set16(0x1f)), 3),
        _mm_and_si128(_mm_srli_epi16(v, 2), Set16(0xf8)), _mm_and_si128(_mm_srli_epi16(v, 7), Set16(0xf8)) };
}
// 5-6-5 with the blended green's five bits in bits 6-10.
inline __m128i Pack565(const SWide& x)
{
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(x.b, 3), _mm_slli_epi16(_mm_srli_epi16(x.g, 3), 6)),
        _mm_slli_epi16(_mm_srli_epi16(x.r, 3), 11));
}
inline __m128i Pack555(const SWide& x)
{
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(x.b, 3), _mm_slli_epi16(_mm_srli_epi16(x.g, 3), 5)),
        _mm_slli_epi16(_mm_srli_epi16(x.r, 3), 10));
}
inline __m128i BlendLanes(__m128i d, __m128i s, __m128i w, __m128i iw)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, iw), _mm_mullo_epi16(s, w)), 8);
}

void Blend32RowSse2(const uint32_t* s, uint32_t* d, uint32_t, uint32_t n, uint16_t w)
{
    const __m128i vw = Set16(w), viw = Set16(uint16_t(256 - w)), zero = _mm_setzero_si128();
    uint32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        __m128i dv = Load(d + x), sv = Load(s + x);
        __m128i lo = BlendLanes(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), vw, viw);
        __m128i hi = BlendLanes(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), vw, viw);
        Store(d + x, _mm_packus_epi16(lo, hi));
    }
    Blend32RowPortable(s, d, x, n, w);
}

template <bool Is565> void Blend16RowSse2(const uint16_t* s, uint16_t* d, uint32_t, uint32_t n, uint16_t w)
{
    const __m128i vw = Set16(w), viw = Set16(uint16_t(256 - w));
    uint32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128i dv = Load(d + x), sv = Load(s + x);
        SWide dw = Is565 ? Widen565(dv) : Widen555(dv), sw = Is565 ? Widen565(sv) : Widen555(sv);
        SWide r = { BlendLanes(dw.b, sw.b, vw, viw), BlendLanes(dw.g, sw.g, vw, viw),
            BlendLanes(dw.r, sw.r, vw, viw) };
        Store(d + x, Is565 ? Pack565(r) : Pack555(r));
    }
    if (Is565)
        Blend565RowPortable(s, d, x, n, w);
    else
        Blend555RowPortable(s, d, x, n, w);
}

void AlphaBlend32RowSse2(const uint32_t* s, uint32_t* d, uint32_t, uint32_t n, uint16_t)
{
    const __m128i zero = _mm_setzero_si128(), colours = _mm_set1_epi32(0x00ffffff), full = Set16(256);
    uint32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        __m128i dv = _mm_and_si128(Load(d + x), colours), sv = Load(s + x);
        __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
        // Each pixel's alpha in its four lanes.
        __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xff), 0xff);
        __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xff), 0xff);
        __m128i lo = BlendLanes(_mm_unpacklo_epi8(dv, zero), slo, alo, _mm_sub_epi16(full, alo));
        __m128i hi = BlendLanes(_mm_unpackhi_epi8(dv, zero), shi, ahi, _mm_sub_epi16(full, ahi));
        Store(d + x, _mm_packus_epi16(lo, hi));
    }
    AlphaBlend32RowPortable(s, d, x, n, 0);
}

void AlphaBlend565RowSse2(const uint32_t* s, uint16_t* d, uint32_t, uint32_t n, uint16_t)
{
    const __m128i byte = _mm_set1_epi32(0xff), full = Set16(256);
    auto channel = [&](__m128i lo, __m128i hi, int shift) {
        return _mm_packs_epi32(
            _mm_and_si128(_mm_srli_epi32(lo, shift), byte), _mm_and_si128(_mm_srli_epi32(hi, shift), byte));
    };
    uint32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128i lo = Load(s + x), hi = Load(s + x + 4);
        __m128i a = channel(lo, hi, 24), ia = _mm_sub_epi16(full, a);
        SWide dw = Widen565(Load(d + x));
        SWide r = { BlendLanes(dw.b, channel(lo, hi, 0), a, ia), BlendLanes(dw.g, channel(lo, hi, 8), a, ia),
            BlendLanes(dw.r, channel(lo, hi, 16), a, ia) };
        Store(d + x, Pack565(r));
    }
    AlphaBlend565RowPortable(s, d, x, n, 0);
}
}

namespace PixelSse2 {
MORVANE_DEFINE_ROUTINES(MixRowsSse2, Blend32RowSse2, Blend16RowSse2<true>, Blend16RowSse2<false>,
    AlphaBlend32RowSse2, AlphaBlend565RowSse2)
}
#else
#error "the pixel routines need SSE2 intrinsics on this target"
#endif

// The plain names: the vectorised form when the processor has it.

#define MORVANE_CHOOSE(name, params, args)                                                                   \
    void name params                                                                                         \
    {                                                                                                        \
        if (PixelCpuHasSse2())                                                                               \
            PixelSse2::name args;                                                                            \
        else                                                                                                 \
            PixelPortable::name args;                                                                        \
    }
#define MORVANE_FIXED (const void* src, void* dst, int32_t pitch), (src, dst, pitch)
#define MORVANE_ROWS (const void* src, void* dst, uint32_t rows, int32_t pitch), (src, dst, rows, pitch)
#define MORVANE_HEIGHT (const void* src, void* dst, int32_t height, int32_t pitch), (src, dst, height, pitch)
#define MORVANE_BLEND                                                                                        \
    (const void* src, void* dst, uint32_t weight, uint32_t width, uint32_t height, int32_t pitch),           \
        (src, dst, weight, width, height, pitch)
#define MORVANE_IMAGE                                                                                        \
    (const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch),                            \
        (src, dst, width, height, pitch)
#define MORVANE_CHOOSE_WITH(...) MORVANE_CHOOSE(__VA_ARGS__)

MORVANE_CHOOSE_WITH(MmxScale640x480To800_555, MORVANE_FIXED)
MORVANE_CHOOSE_WITH(MmxScale640x480To800_565, MORVANE_FIXED)
MORVANE_CHOOSE_WITH(MmxScale640x480To1024_555, MORVANE_FIXED)
MORVANE_CHOOSE_WITH(MmxScale640x480To1024_565, MORVANE_FIXED)
MORVANE_CHOOSE_WITH(MmxScale640To800_555, MORVANE_ROWS)
MORVANE_CHOOSE_WITH(MmxScale640To800_565To565, MORVANE_ROWS)
MORVANE_CHOOSE_WITH(MmxScale640To800_565, MORVANE_ROWS)
MORVANE_CHOOSE_WITH(MmxScale640To800_32To32, MORVANE_ROWS)
MORVANE_CHOOSE_WITH(MmxScale640To800_32, MORVANE_ROWS)
MORVANE_CHOOSE_WITH(MmxScale640To1024_555, MORVANE_ROWS)
MORVANE_CHOOSE_WITH(MmxScale640To1024_565, MORVANE_ROWS)
MORVANE_CHOOSE_WITH(MmxScale640To1024_32, MORVANE_ROWS)
MORVANE_CHOOSE_WITH(ZarScale800Rows_555, MORVANE_HEIGHT)
MORVANE_CHOOSE_WITH(ZarScale800Rows_565, MORVANE_HEIGHT)
MORVANE_CHOOSE_WITH(ZarScale800Rows_32, MORVANE_HEIGHT)
MORVANE_CHOOSE_WITH(ZarScale1024Rows_555, MORVANE_HEIGHT)
MORVANE_CHOOSE_WITH(ZarScale1024Rows_565, MORVANE_HEIGHT)
MORVANE_CHOOSE_WITH(ZarScale1024Rows_32, MORVANE_HEIGHT)
MORVANE_CHOOSE_WITH(ZarScale800_555, MORVANE_FIXED)
MORVANE_CHOOSE_WITH(ZarScale800_565, MORVANE_FIXED)
MORVANE_CHOOSE_WITH(ZarScale1024_555, MORVANE_FIXED)
MORVANE_CHOOSE_WITH(ZarScale1024_565, MORVANE_FIXED)
MORVANE_CHOOSE_WITH(MmxBlend32, MORVANE_BLEND)
MORVANE_CHOOSE_WITH(MmxBlend565, MORVANE_BLEND)
MORVANE_CHOOSE_WITH(MmxBlend555, MORVANE_BLEND)
MORVANE_CHOOSE_WITH(MmxAlphaBlend32, MORVANE_IMAGE)
MORVANE_CHOOSE_WITH(MmxAlphaBlend32To565, MORVANE_IMAGE)
MORVANE_CHOOSE_WITH(MmxDither32To555, MORVANE_IMAGE)
MORVANE_CHOOSE_WITH(MmxDither32To565, MORVANE_IMAGE)

#undef MORVANE_CHOOSE_WITH
#undef MORVANE_IMAGE
#undef MORVANE_BLEND
#undef MORVANE_HEIGHT
#undef MORVANE_ROWS
#undef MORVANE_FIXED
#undef MORVANE_CHOOSE
#undef MORVANE_DEFINE_ROUTINES
