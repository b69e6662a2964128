#include "pixel/ConvertBlit.h"

#include "os/bytes.h"
#include "pixel/ConvertFixed.h"
#include "pixel/PixelCpu.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Channel transfer

void SChannelTransfer::SetChannel(int c, uint32_t ms, uint32_t md)
{
    if (ms == 0 || md == 0)
        ms = md = 0;
    // Distance between the tops of the two fields.
    int32_t d = int32_t(MaskShift(ms) + CountMaskBits(ms)) - int32_t(MaskShift(md) + CountMaskBits(md));
    srcMask[c] = ms;
    dstMask[c] = md;
    right[c] = d > 0 ? uint32_t(d) & 31 : 0;
    left[c] = d < 0 ? uint32_t(-d) & 31 : 0;
}

SChannelTransfer SChannelTransfer::Colours(const CPixelFormat& dst, const CPixelFormat& src, uint32_t fill)
{
    SChannelTransfer t;
    t.SetChannel(0, src.rMask, dst.rMask);
    t.SetChannel(1, src.gMask, dst.gMask);
    t.SetChannel(2, src.bMask, dst.bMask);
    t.SetChannel(3, 0, 0);
    t.fill = fill;
    return t;
}

SChannelTransfer SChannelTransfer::ForRgb(
    const CPixelFormat& dst, const CPixelFormat& src, bool keyOn, uint32_t key)
{
    bool srcAlpha = src.Has(PF_ALPHA);
    if (srcAlpha && dst.Has(PF_ALPHA)) {
        SChannelTransfer t = Colours(dst, src, 0);
        t.SetChannel(3, src.aMask, dst.aMask);
        return t;
    }
    if (srcAlpha)
        return Colours(dst, src, 0);
    SChannelTransfer t = Colours(dst, src, dst.aMask);
    t.keyTest = keyOn;
    t.key = key;
    return t;
}

// Pixel access by size

namespace {
template <int N> inline uint32_t ReadPixel(const uint8_t* p)
{
    if constexpr (N == 1)
        return p[0];
    else if constexpr (N == 2)
        return LoadLe16(p);
    else if constexpr (N == 3)
        return LoadLe24(p);
    else
        return LoadLe32(p);
}

template <int N> inline void WritePixel(uint8_t* p, uint32_t v)
{
    if constexpr (N == 1)
        p[0] = uint8_t(v);
    else if constexpr (N == 2)
        StoreLe16(p, uint16_t(v));
    else if constexpr (N == 3)
        StoreLe24(p, v);
    else
        StoreLe32(p, v);
}

template <int S, int D>
void ConvertRowT(uint8_t* dst, const uint8_t* src, uint32_t count, const SChannelTransfer& t)
{
    for (uint32_t x = 0; x < count; ++x)
        WritePixel<D>(dst + size_t(x) * D, t.Apply(ReadPixel<S>(src + size_t(x) * S)));
}

using RowFunc = void (*)(uint8_t*, const uint8_t*, uint32_t, const SChannelTransfer&);

template <int S> RowFunc RowFor(uint32_t dstBytes)
{
    switch (dstBytes) {
    case 1:
        return ConvertRowT<S, 1>;
    case 2:
        return ConvertRowT<S, 2>;
    case 3:
        return ConvertRowT<S, 3>;
    case 4:
        return ConvertRowT<S, 4>;
    }
    return nullptr;
}

RowFunc PortableRow(uint32_t srcBytes, uint32_t dstBytes)
{
    switch (srcBytes) {
    case 1:
        return RowFor<1>(dstBytes);
    case 2:
        return RowFor<2>(dstBytes);
    case 3:
        return RowFor<3>(dstBytes);
    case 4:
        return RowFor<4>(dstBytes);
    }
    return nullptr;
}

bool Sse2Handles(uint32_t srcBytes, uint32_t dstBytes)
{
#if defined(__SSE2__)
    return (srcBytes == 2 || srcBytes == 4) && (dstBytes == 2 || dstBytes == 4);
#else
    return false;
#endif
}
}

void ConvertRowPortable(uint8_t* dst, uint32_t dstBytes, const uint8_t* src, uint32_t srcBytes,
    uint32_t count, const SChannelTransfer& transfer)
{
    if (RowFunc f = PortableRow(srcBytes, dstBytes))
        f(dst, src, count, transfer);
}

#if defined(__SSE2__)
namespace {
// The transfer with its active channels first, for the vector unit.
struct SSse2Transfer {
    __m128i srcMask[4], dstMask[4], right[4], left[4], fill, key;
    int channels = 0;
    explicit SSse2Transfer(const SChannelTransfer& t)
    {
        for (int c = 0; c < 4; ++c) {
            if (!t.dstMask[c])
                continue;
            srcMask[channels] = _mm_set1_epi32(int32_t(t.srcMask[c]));
            dstMask[channels] = _mm_set1_epi32(int32_t(t.dstMask[c]));
            right[channels] = _mm_cvtsi32_si128(int32_t(t.right[c]));
            left[channels] = _mm_cvtsi32_si128(int32_t(t.left[c]));
            ++channels;
        }
        fill = _mm_set1_epi32(int32_t(t.fill));
        key = _mm_set1_epi32(int32_t(t.key));
    }
    // Four 32-bit lanes, each a zero-extended source pixel.
    template <int N, bool Key> inline __m128i Apply(__m128i p) const
    {
        __m128i out = fill;
        for (int c = 0; c < N; ++c) {
            __m128i v = _mm_and_si128(p, srcMask[c]);
            v = _mm_sll_epi32(_mm_srl_epi32(v, right[c]), left[c]);
            out = _mm_or_si128(out, _mm_and_si128(v, dstMask[c]));
        }
        if (Key)
            out = _mm_andnot_si128(_mm_cmpeq_epi32(p, key), out);
        return out;
    }
};

template <int S, int D, int N, bool Key>
void ConvertRowSse2N(uint8_t* dst, const uint8_t* src, uint32_t count, const SSse2Transfer& v)
{
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t x = 0; x + 8 <= count; x += 8) {
        __m128i lo, hi;
        if constexpr (S == 2) {
            __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 2));
            lo = _mm_unpacklo_epi16(p, zero);
            hi = _mm_unpackhi_epi16(p, zero);
        } else {
            lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 4));
            hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 4 + 16));
        }
        lo = v.Apply<N, Key>(lo);
        hi = v.Apply<N, Key>(hi);
        if constexpr (D == 2) {
            // Keep the low 16 bits of each lane: sign-extend them so that the saturating pack is exact.
            lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
            hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 2), _mm_packs_epi32(lo, hi));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 4), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 4 + 16), hi);
        }
    }
}

template <int S, int D>
void ConvertRowSse2T(uint8_t* dst, const uint8_t* src, uint32_t count, const SChannelTransfer& t)
{
    const SSse2Transfer v(t);
    switch (v.channels * 2 + (t.keyTest ? 1 : 0)) {
    case 8:
        ConvertRowSse2N<S, D, 4, false>(dst, src, count, v);
        break;
    case 9:
        ConvertRowSse2N<S, D, 4, true>(dst, src, count, v);
        break;
    case 7:
        ConvertRowSse2N<S, D, 3, true>(dst, src, count, v);
        break;
    case 6:
        ConvertRowSse2N<S, D, 3, false>(dst, src, count, v);
        break;
    default: // fewer channels: the portable loop does the whole row
        ConvertRowT<S, D>(dst, src, count, t);
        return;
    }
    uint32_t x = count & ~7u;
    ConvertRowT<S, D>(dst + size_t(x) * D, src + size_t(x) * S, count - x, t);
}

RowFunc Sse2Row(uint32_t srcBytes, uint32_t dstBytes)
{
    if (srcBytes == 2)
        return dstBytes == 2 ? ConvertRowSse2T<2, 2> : ConvertRowSse2T<2, 4>;
    return dstBytes == 2 ? ConvertRowSse2T<4, 2> : ConvertRowSse2T<4, 4>;
}
}
#endif

void ConvertRowSse2(uint8_t* dst, uint32_t dstBytes, const uint8_t* src, uint32_t srcBytes, uint32_t count,
    const SChannelTransfer& transfer)
{
#if defined(__SSE2__)
    if (Sse2Handles(srcBytes, dstBytes)) {
        Sse2Row(srcBytes, dstBytes)(dst, src, count, transfer);
        return;
    }
#endif
    ConvertRowPortable(dst, dstBytes, src, srcBytes, count, transfer);
}

// The blit

namespace {
struct SArea {
    uint32_t width;
    uint32_t height;
};

SArea CommonArea(const CPixelBuffer& dst, const CPixelBuffer& src)
{
    if (!dst.m_data || !src.m_data)
        return { 0, 0 };
    return { dst.m_width < src.m_width ? dst.m_width : src.m_width,
        dst.m_height < src.m_height ? dst.m_height : src.m_height };
}

bool IsPixelSize(uint32_t bpp)
{
    return bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

void CopyRaw(CPixelBuffer& dst, CPixelBuffer& src, SArea area)
{
    uint32_t bytes = dst.BytesPerPixel();
    if (dst.m_format.bpp < 8 || bytes == 0 || area.width == 0 || area.height == 0)
        return;
    // One block when the rows of both buffers lie back to back over exactly the copied width.
    if (dst.m_pitch == src.m_pitch && uint32_t(dst.m_pitch) == area.width) {
        memcpy(dst.m_data, src.m_data, size_t(area.width) * area.height * bytes);
        return;
    }
    for (uint32_t y = 0; y < area.height; ++y)
        memcpy(dst.Row(y), src.Row(y), size_t(area.width) * bytes);
}

void ConvertRows(CPixelBuffer& dst, CPixelBuffer& src, SArea area, const SChannelTransfer& t)
{
    uint32_t sb = src.BytesPerPixel();
    uint32_t db = dst.BytesPerPixel();
    CFixedRowConverter fixed;
    if (fixed.Select(sb, db, t, GetPixelCpuFeatures())) {
        // Rows back to back in both buffers: one run, the vector steps going on
        // across the row ends.
        if (dst.m_pitch == int32_t(area.width) && src.m_pitch == int32_t(area.width)
            && uint64_t(area.width) * area.height <= UINT32_MAX) {
            fixed.Convert(dst.Row(0), src.Row(0), area.width * area.height);
            return;
        }
        for (uint32_t y = 0; y < area.height; ++y)
            fixed.Convert(dst.Row(y), src.Row(y), area.width);
        return;
    }
    RowFunc row = PortableRow(sb, db);
#if defined(__SSE2__)
    if (Sse2Handles(sb, db) && PixelCpuHasSse2())
        row = Sse2Row(sb, db);
#endif
    if (!row)
        return;
    for (uint32_t y = 0; y < area.height; ++y)
        row(dst.Row(y), src.Row(y), area.width, t);
}

// Number of palette entries that can be read from the palette's memory.
uint32_t PaletteEntries(const CPixelBuffer& palette)
{
    if (!palette.m_data)
        return 0;
    uint64_t n = palette.m_width;
    if (palette.m_pitch == int32_t(palette.m_width))
        n *= palette.m_height;
    else if (palette.m_height == 0)
        n = 0;
    return n > 256 ? 256 : uint32_t(n);
}

template <int D> void ExpandRows(CPixelBuffer& dst, CPixelBuffer& src, SArea area, const uint32_t* table)
{
    for (uint32_t y = 0; y < area.height; ++y) {
        const uint8_t* s = src.Row(y);
        uint8_t* d = dst.Row(y);
        for (uint32_t x = 0; x < area.width; ++x)
            WritePixel<D>(d + size_t(x) * D, table[s[x]]);
    }
}

void ExpandPalette(
    CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer& palette, SArea area, bool keyOn, uint32_t key)
{
    const CPixelFormat& pf = palette.m_format;
    const CPixelFormat& df = dst.m_format;
    // Every destination pixel depends on its index only: work the 256 out once.
    uint32_t table[256] = {};
    uint32_t entries = PaletteEntries(palette);
    uint32_t pb = pf.bpp / 8;
    auto entry = [&](uint32_t i) -> uint32_t {
        if (i >= entries)
            return 0; // beyond the palette's memory: a black entry
        const uint8_t* p = palette.m_data + size_t(i) * pb;
        return pb == 2 ? ReadPixel<2>(p) : pb == 3 ? ReadPixel<3>(p) : ReadPixel<4>(p);
    };
    bool raw = pf == df && !keyOn;
    bool colourOnly = src.m_format.Has(PF_ALPHA) && keyOn;
    SChannelTransfer t = SChannelTransfer::Colours(df, pf, colourOnly ? 0 : df.aMask);
    for (uint32_t i = 0; i < 256; ++i) {
        if (raw)
            table[i] = entry(i);
        else if (!colourOnly && i == key)
            table[i] = 0;
        else
            table[i] = t.Apply(entry(i));
    }
    switch (df.bpp) {
    case 8:
        ExpandRows<1>(dst, src, area, table);
        break;
    case 16:
        ExpandRows<2>(dst, src, area, table);
        break;
    case 24:
        ExpandRows<3>(dst, src, area, table);
        break;
    case 32:
        ExpandRows<4>(dst, src, area, table);
        break;
    }
}

// trunc(x) as a 64-bit integer; out of range and not-a-number give the integer indefinite value.
int64_t TruncToInt64(double x)
{
    if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0))
        return INT64_MIN;
    return int64_t(x);
}

float ReadFloat(const uint8_t* p)
{
    float f;
    memcpy(&f, p, 4);
    return f;
}

uint32_t PackFloatDepth16(float f)
{
    uint32_t v = uint32_t(TruncToInt64(double(f) * 2147483648.0));
    if (v == 0)
        return 0;
    uint32_t e = 31 - __builtin_clz(v);
    uint32_t rest = v & ((1u << e) - 1); // the bits below the highest one (e of them)
    uint32_t mantissa = e > 11 ? rest >> (e - 11) : rest << (11 - e);
    return e << 11 | (mantissa & 0x7ff);
}
}

void DepthConvert(CPixelBuffer& dst, CPixelBuffer& src)
{
    SArea area = CommonArea(dst, src);
    bool srcInt = src.m_format.Has(PF_INTEGER);
    bool dstInt = dst.m_format.Has(PF_INTEGER);
    if (srcInt && dstInt)
        return;
    if (src.m_format.bpp != 32)
        return;
    if (!srcInt && dstInt) {
        uint32_t db = dst.m_format.bpp;
        if (db != 32 && db != 16)
            return;
        for (uint32_t y = 0; y < area.height; ++y) {
            const uint8_t* s = src.Row(y);
            uint8_t* d = dst.Row(y);
            for (uint32_t x = 0; x < area.width; ++x) {
                float f = ReadFloat(s + size_t(x) * 4);
                if (db == 32)
                    WritePixel<4>(d + size_t(x) * 4, uint32_t(TruncToInt64(double(f) * 2147483648.0)));
                else
                    WritePixel<2>(d + size_t(x) * 2, uint32_t(TruncToInt64(double(f) * 65535.0)));
            }
        }
        return;
    }
    if (dst.m_format.bpp != 16)
        return;
    for (uint32_t y = 0; y < area.height; ++y) {
        const uint8_t* s = src.Row(y);
        uint8_t* d = dst.Row(y);
        for (uint32_t x = 0; x < area.width; ++x)
            WritePixel<2>(d + size_t(x) * 2, PackFloatDepth16(ReadFloat(s + size_t(x) * 4)));
    }
}

void ConvertBlit(CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer* palette, bool keyOn, uint32_t key)
{
    SArea area = CommonArea(dst, src);
    if (area.width == 0 || area.height == 0)
        return;
    const CPixelFormat& df = dst.m_format;
    const CPixelFormat& sf = src.m_format;
    if (df == sf && !keyOn) {
        CopyRaw(dst, src, area);
        return;
    }
    if (df.Has(PF_RGB) && sf.Has(PF_RGB)) {
        if (IsPixelSize(sf.bpp) && IsPixelSize(df.bpp))
            ConvertRows(dst, src, area, SChannelTransfer::ForRgb(df, sf, keyOn, key));
        return;
    }
    if (palette && palette->m_format.Has(PF_RGB) && sf.Has(PF_PALETTED) && df.Has(PF_RGB)) {
        uint32_t pbpp = palette->m_format.bpp;
        if (sf.bpp == 8 && (pbpp == 16 || pbpp == 24 || pbpp == 32) && IsPixelSize(df.bpp))
            ExpandPalette(dst, src, *palette, area, keyOn, key);
        return;
    }
    if (df.Has(PF_DEPTH) && sf.Has(PF_DEPTH))
        DepthConvert(dst, src);
}
