// The span kernel of the MMX and Pentium II/III records of 16-bit and 8-bit paletted
// textures into 15- and 16-bit targets (kinds 0x604 and 0x628), and of the Pentium II/III
// records of 32-bit textures into 32- and 24-bit targets (kinds 0x1028 and 0x828): one
// kernel, instantiated per state word and target, serves every record of a state. Linear or FastPerspective walk, the
// 32-bit Z buffer, the colour key, the intensity, and how the colour meets the pixel
// (copied; added or subtracted with saturation per channel; weighted by the light factors
// before; blended over it with the light factors as opacities). A 16-bit texel is a colour
// of the target's format; an 8-bit texel is an index into the bound palette
// (g_pRasterPalette, row 0 the colours), and the key is compared with the index. 5-6-5 and
// 5-5-5 differ only by the channel masks g_qRasterSplitMask (the low half: red and blue,
// the high half: green) and g_qRasterAuxMask (the bits above each channel in its
// saturating byte or word).
//
// The pixel arithmetic is that of 16-bit lanes: red and blue share a word (blue in its low
// byte, red in its high byte), green has its own. Scaling a colour by a factor f (0 to 32)
// shifts the word pair left by 5 as one 32-bit word, multiplies each half by its factor
// modulo 2^16 and shifts back by 10; on 5-5-5 targets that drops red's lowest bit. Full
// intensity (32767) gives the factor 31: 31/32 of the texel.
//
// A 32-bit texel is stored as it is, or with each of its four bytes times f over 32
// (bytes 0 and 2, then 1 and 3, in 16-bit lanes under the split mask 0x00FF00FF), its top
// byte included; a 24-bit target takes its first three bytes (a 16-bit word and a byte),
// and the key is compared with all 32 bits.
//
// A scalar pixel form written from the per-pixel steps, and SSE2 lanes that take eight
// pixels at a time with the same bits (RasterSpanSetSimd). A file that instantiates the
// kernel is built as raster/p2p3/RasterSpanMMX.h asks (see raster/CMakeLists.txt).
#pragma once

#include "raster/Raster.h"
#include "raster/RasterLanes.h"
#include "raster/RasterNames.h"
#include "raster/RasterSpan.h"
#include "raster/p2p3/RasterSpanMMX.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster_span1516 {


using raster_mmx::SIntensityLanes;

// A light factor as the spans read it: a signed 16-bit lane, kept within 0 to 32 (beyond,
// the 16-bit products spill into the next channel).
inline uint32_t LightFactor(uint64_t lanes, int at)
{
    return uint32_t(std::clamp<int32_t>(int16_t(uint16_t(lanes >> at)), 0, 32));
}

// What a span reads from the global block, once.
struct SInputs {
    const uint16_t* texels = reinterpret_cast<const uint16_t*>(g_pRasterTexels);
    const uint32_t* texels32 = reinterpret_cast<const uint32_t*>(g_pRasterTexels);
    // A paletted texture's indices and the bound palette (row 0 the colours).
    const uint8_t* indices = g_pRasterTexels;
    const uint16_t* palette = g_pRasterPalette;
    uint32_t umask = uint32_t(g_nRasterUMask);
    uint32_t vmask = uint32_t(g_nRasterVMask);
    uint32_t shift = uint32_t(g_nRasterTexelShift);
    uint32_t key = g_nRasterColorKey;
    uint32_t maskRB = uint32_t(g_qRasterSplitMask) & 0xFFFF;
    uint32_t maskG = uint32_t(g_qRasterSplitMask) >> 16;
    uint32_t fillRB = uint32_t(g_qRasterAuxMask) & 0xFFFF;
    uint32_t fillG = uint32_t(g_qRasterAuxMask) >> 16;
    uint32_t lb = LightFactor(g_qRasterLightRB, 0);
    uint32_t lr = LightFactor(g_qRasterLightRB, 16);
    uint32_t lg = LightFactor(g_qRasterLightG, 16);
};

// --- One pixel -----------------------------------------------------------------------

// A pixel of 2, 3 or 4 bytes; three bytes as a 16-bit word and a byte.
template <uint32_t Bytes>
inline void StorePixel(uint8_t* p, uint32_t s)
{
    if constexpr (Bytes == 3) {
        const uint16_t low = uint16_t(s);
        std::memcpy(p, &low, 2);
        p[2] = uint8_t(s >> 16);
    } else if constexpr (Bytes == 2) {
        const uint16_t v = uint16_t(s);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &s, 4);
    }
}
inline uint32_t LoadPixel16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Each byte of a and b added (subtracted) and held within 0 to 255; a word held within 0
// to 65535.
inline uint32_t AddBytes(uint32_t a, uint32_t b)
{
    return std::min(0xFFu, (a & 0xFF) + (b & 0xFF)) | std::min(0xFFu, ((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) << 8;
}
inline uint32_t SubBytes(uint32_t a, uint32_t b)
{
    const uint32_t lo = (a & 0xFF) > (b & 0xFF) ? (a & 0xFF) - (b & 0xFF) : 0;
    const uint32_t hi = ((a >> 8) & 0xFF) > ((b >> 8) & 0xFF) ? ((a >> 8) & 0xFF) - ((b >> 8) & 0xFF) : 0;
    return lo | hi << 8;
}
inline uint32_t AddWord(uint32_t a, uint32_t b) { return std::min(0xFFFFu, (a & 0xFFFF) + (b & 0xFFFF)); }
inline uint32_t SubWord(uint32_t a, uint32_t b) { return (a & 0xFFFF) > (b & 0xFFFF) ? (a & 0xFFFF) - (b & 0xFFFF) : 0; }

// Red and blue of the lanes a (red and blue) and g (green) times their factors over 32:
// the 32-bit word (g << 16 | a) << 5, its low half times fb and its high half times fr,
// each modulo 2^16, shifted right by 10, in the red-and-blue mask.
inline uint32_t ScaleRB(uint32_t a, uint32_t g, uint32_t fb, uint32_t fr, uint32_t maskRB)
{
    const uint32_t w = (a | g << 16) << 5;
    const uint32_t lo = ((w & 0xFFFF) * fb) & 0xFFFF, hi = ((w >> 16) * fr) & 0xFFFF;
    return ((hi << 16 | lo) >> 10) & maskRB;
}

// The high half of the word ScaleRB forms (green times fr, with red's top bits below it),
// shifted down by 10 and kept in the green mask.
inline uint32_t ScaleHighG(uint32_t a, uint32_t g, uint32_t fr, uint32_t maskG)
{
    const uint32_t w = (a | g << 16) << 5;
    return ((((w >> 16) * fr) & 0xFFFF) >> 10) & maskG;
}

// The texel t lit by the shade factor f: each channel times f over 32.
inline uint32_t Shade(const SInputs& in, uint32_t t, uint32_t f)
{
    const uint32_t a = t & in.maskRB, g = t & in.maskG;
    return ScaleRB(a, g, f, f, in.maskRB) | ((((g * f) & 0xFFFF) >> 5) & in.maskG);
}

// The colour s (texel, or lit texel) meeting the pixel p, by the state's mixing bits.
// Green2: the paletted DestSubSrcVar, whose subtracted green also takes the green of the
// scaled word's high half doubled (only its value 2 can pass the green mask).
template <uint32_t Mix, bool Green2 = false>
inline uint32_t Combine(const SInputs& in, uint32_t s, uint32_t p)
{
    const uint32_t mRB = in.maskRB, mG = in.maskG;
    const uint32_t at = s & mRB, gt = s & mG, ap = p & mRB, gp = p & mG;
    if constexpr (Mix == 0) {
        return s;
    } else if constexpr (Mix == RASTER_ADD) {
        return (AddBytes(at | in.fillRB, ap) & mRB) | (AddWord(gt | in.fillG, gp) & mG);
    } else if constexpr (Mix == RASTER_SRCSUBDEST) {
        return (SubBytes(at, ap) & mRB) | (SubWord(gt, gp) & mG);
    } else if constexpr (Mix == RASTER_DESTSUBSRC) {
        return (SubBytes(ap, at) & mRB) | (SubWord(gp, gt) & mG);
    } else if constexpr (Mix == RASTER_VAR) {
        // The blend: the pixel plus (colour - pixel) x factor / 32, in signed 16-bit lanes.
        const auto toward = [](uint32_t l, uint32_t d, uint32_t f) {
            const uint32_t x = ((l - d) * f) & 0xFFFF;
            return (uint32_t(int32_t(int16_t(uint16_t(x))) >> 5) + d) & 0xFFFF;
        };
        const uint32_t x = ((gt - gp) * in.lg) & 0xFFFF;
        const uint32_t y = (x + (gp << 5)) & 0xFFFF;
        const uint32_t g = uint32_t(int32_t(int16_t(uint16_t(y))) >> 5) & mG;
        const uint32_t ls = at << 5, ps = ap << 5;
        const uint32_t lo = toward(ls & 0xFFFF, ps & 0xFFFF, in.lb), hi = toward(ls >> 16, ps >> 16, in.lr);
        return (((hi << 16 | lo) >> 5) & 0xFFFF & mRB) | g;
    } else {
        // The texel weighted by the light factors: red and blue doubled with byte saturation,
        // green twice lg/32 with five fraction bits.
        const uint32_t rb = ScaleRB(at, gt, in.lb, in.lr, mRB);
        const uint32_t rs = AddBytes(rb, rb);
        const uint32_t gs = ((gt * in.lg) & 0xFFFF) >> 4;
        if constexpr (Mix == (RASTER_VAR | RASTER_ADD)) {
            return (AddBytes(rs, p | in.fillRB) & mRB) | (AddWord(gs, p | in.fillG) & mG);
        } else {
            const uint32_t sa = AddBytes(rs, in.fillRB) & mRB;
            if constexpr (Mix == (RASTER_VAR | RASTER_SRCSUBDEST)) {
                return SubBytes(sa, ap) | SubWord(AddWord(gs, in.fillG) & mG, gp);
            } else {
                uint32_t sg = AddWord(gs, in.fillG);
                if constexpr (Green2) {
                    const uint32_t high = ScaleHighG(at, gt, in.lr, mG);
                    sg |= AddBytes(AddBytes(high, high), in.fillG);
                }
                return SubBytes(ap, sa) | SubWord(gp, sg & mG);
            }
        }
    }
}

#if defined(__SSE2__)
// --- Eight pixels in SSE2 lanes --------------------------------------------------------

struct SLanes {
    __m128i maskRB, maskG, fillRB, fillG, lb, lr, lg, key, keyOn, umask, vmask, shift, key32, spread;
    explicit SLanes(const SInputs& in)
        : maskRB(_mm_set1_epi16(int16_t(in.maskRB)))
        , maskG(_mm_set1_epi16(int16_t(in.maskG)))
        , fillRB(_mm_set1_epi16(int16_t(in.fillRB)))
        , fillG(_mm_set1_epi16(int16_t(in.fillG)))
        , lb(_mm_set1_epi16(int16_t(in.lb)))
        , lr(_mm_set1_epi16(int16_t(in.lr)))
        , lg(_mm_set1_epi16(int16_t(in.lg)))
        , key(_mm_set1_epi16(int16_t(in.key)))
        , keyOn(_mm_set1_epi16(in.key <= 0xFFFF ? -1 : 0))
        , umask(_mm_set1_epi32(int32_t(in.umask)))
        , vmask(_mm_set1_epi32(int32_t(in.vmask)))
        , shift(_mm_cvtsi32_si128(int32_t(in.shift)))
        , key32(_mm_set1_epi32(int32_t(in.key)))
        , spread(_mm_set1_epi32(int32_t(uint32_t(g_qRasterSplitMask))))
    {
    }
};

inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }

// ScaleRB on eight pixels: the low half of (g << 16 | a) << 5 is a << 5, the high half
// g << 5 | a >> 11; recombined and shifted by 10, lo >> 10 | hi << 6.
inline __m128i ScaleRB8(__m128i a, __m128i g, __m128i fb, __m128i fr, __m128i maskRB)
{
    const __m128i lo = _mm_mullo_epi16(_mm_slli_epi16(a, 5), fb);
    const __m128i hi = _mm_mullo_epi16(Or(_mm_slli_epi16(g, 5), _mm_srli_epi16(a, 11)), fr);
    return And(Or(_mm_srli_epi16(lo, 10), _mm_slli_epi16(hi, 6)), maskRB);
}

inline __m128i Shade8(const SLanes& c, __m128i t, __m128i f)
{
    const __m128i a = And(t, c.maskRB), g = And(t, c.maskG);
    return Or(ScaleRB8(a, g, f, f, c.maskRB), And(_mm_srli_epi16(_mm_mullo_epi16(g, f), 5), c.maskG));
}

// Four 32-bit texels, each byte times its pixel's factor over 32 (f: the factor in both
// 16-bit lanes of its pixel): bytes 0 and 2, then 1 and 3, in 16-bit lanes.
inline __m128i Shade32x4(const SLanes& c, __m128i t, __m128i f)
{
    const __m128i even = _mm_srli_epi16(_mm_mullo_epi16(And(t, c.spread), f), 5);
    const __m128i odd = _mm_srli_epi16(_mm_mullo_epi16(And(_mm_srli_epi16(t, 8), c.spread), f), 5);
    return Or(even, _mm_slli_epi16(odd, 8));
}

template <uint32_t Mix, bool Green2 = false>
inline __m128i Combine8(const SLanes& c, __m128i s, __m128i p)
{
    const __m128i at = And(s, c.maskRB), gt = And(s, c.maskG), ap = And(p, c.maskRB), gp = And(p, c.maskG);
    if constexpr (Mix == 0) {
        return s;
    } else if constexpr (Mix == RASTER_ADD) {
        return Or(And(_mm_adds_epu8(Or(at, c.fillRB), ap), c.maskRB), And(_mm_adds_epu16(Or(gt, c.fillG), gp), c.maskG));
    } else if constexpr (Mix == RASTER_SRCSUBDEST) {
        return Or(And(_mm_subs_epu8(at, ap), c.maskRB), And(_mm_subs_epu16(gt, gp), c.maskG));
    } else if constexpr (Mix == RASTER_DESTSUBSRC) {
        return Or(And(_mm_subs_epu8(ap, at), c.maskRB), And(_mm_subs_epu16(gp, gt), c.maskG));
    } else if constexpr (Mix == RASTER_VAR) {
        const __m128i y = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(gt, gp), c.lg), _mm_slli_epi16(gp, 5));
        const __m128i g = And(_mm_srai_epi16(y, 5), c.maskG);
        const __m128i llo = _mm_slli_epi16(at, 5), plo = _mm_slli_epi16(ap, 5);
        const __m128i lhi = _mm_srli_epi16(at, 11), phi = _mm_srli_epi16(ap, 11);
        const __m128i lo = _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(llo, plo), c.lb), 5), plo);
        const __m128i hi = _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(lhi, phi), c.lr), 5), phi);
        return Or(And(Or(_mm_srli_epi16(lo, 5), _mm_slli_epi16(hi, 11)), c.maskRB), g);
    } else {
        const __m128i rb = ScaleRB8(at, gt, c.lb, c.lr, c.maskRB);
        const __m128i rs = _mm_adds_epu8(rb, rb);
        const __m128i gs = _mm_srli_epi16(_mm_mullo_epi16(gt, c.lg), 4);
        if constexpr (Mix == (RASTER_VAR | RASTER_ADD)) {
            return Or(And(_mm_adds_epu8(rs, Or(p, c.fillRB)), c.maskRB), And(_mm_adds_epu16(gs, Or(p, c.fillG)), c.maskG));
        } else {
            const __m128i sa = And(_mm_adds_epu8(rs, c.fillRB), c.maskRB);
            __m128i sg = _mm_adds_epu16(gs, c.fillG);
            if constexpr (Mix == (RASTER_VAR | RASTER_DESTSUBSRC) && Green2) {
                const __m128i hi = _mm_mullo_epi16(Or(_mm_slli_epi16(gt, 5), _mm_srli_epi16(at, 11)), c.lr);
                const __m128i high = And(_mm_srli_epi16(hi, 10), c.maskG);
                sg = Or(sg, _mm_adds_epu8(_mm_adds_epu8(high, high), c.fillG));
            }
            sg = And(sg, c.maskG);
            if constexpr (Mix == (RASTER_VAR | RASTER_SRCSUBDEST))
                return Or(_mm_subs_epu8(sa, ap), _mm_subs_epu16(sg, gp));
            else
                return Or(_mm_subs_epu8(ap, sa), _mm_subs_epu16(gp, sg));
        }
    }
}
#endif

// --- The kernel ---------------------------------------------------------------------

inline constexpr uint32_t kMixBits = RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC | RASTER_VAR;

// The running values of a span: the next pixel, its depth element, depth and index.
struct SCursor {
    uint8_t* dst;
    uint32_t* zp;
    uint32_t z;
    int32_t j;
};

template <uint32_t State, uint32_t Target = RASTER_TARGET_1516>
struct SSpan1516 {
    // 8-bit indices into the bound palette, 16-bit texels in the target's format, or 32-bit
    // texels of the target's byte order.
    static constexpr bool kPaletted = (State & RASTER_TEXTURE8) != 0;
    static constexpr bool kTexel32 = (State & RASTER_TEXTURE32) != 0;
    static constexpr uint32_t kPixelBytes = raster_span::TargetBytes(Target);
    static constexpr bool kPerspective = (State & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
    static constexpr bool kZ = (State & RASTER_ZBUFFER) != 0;
    static constexpr bool kKey = (State & RASTER_OPACITY) != 0;
    static constexpr bool kShade = (State & RASTER_GOURAUDMONO) != 0;
    static constexpr uint32_t kMix = State & kMixBits;
    // Only the opaque spans write depth; the transparent ones test it.
    static constexpr bool kWritesZ = kZ && kMix == 0;
    // Whether a pixel's old value is needed: to combine with, or kept where not drawn.
    static constexpr bool kReadsPixel = kMix != 0 || kZ || kKey;

    // What the key is compared with: the texel, or the palette index (zero-extended, against
    // the whole 32-bit key).
    static uint32_t Texel(const SInputs& in, uint32_t u, uint32_t v)
    {
        const uint32_t index = RasterTexelIndex(u, v, in.umask, in.vmask, in.shift);
        if constexpr (kPaletted)
            return in.indices[index];
        else if constexpr (kTexel32)
            return in.texels32[index];
        else
            return in.texels[index];
    }

    static void Pixel(const SInputs& in, const SIntensityLanes& lanes, uint32_t u, uint32_t v, const SCursor& w)
    {
        if constexpr (kZ)
            if (w.z < *w.zp)
                return;
        const uint32_t t = Texel(in, u, v);
        if constexpr (kKey)
            if (t == in.key)
                return;
        uint32_t s = t;
        if constexpr (kPaletted) {
            // Row 0: the index's colour; rows 3 to 34: its colour at the intensity levels.
            const uint32_t row = kShade ? 3 + SIntensityLanes::Factor(lanes.Lane(w.j)) : 0;
            s = in.palette[row * 256 + t];
        } else if constexpr (kShade) {
            const uint32_t f = SIntensityLanes::Factor(lanes.Lane(w.j));
            s = kTexel32 ? raster_lanes::Shade32(t, f) : Shade(in, t, f);
        }
        if constexpr (kWritesZ)
            *w.zp = w.z;
        if constexpr (kMix == 0)
            StorePixel<kPixelBytes>(w.dst, s);
        else
            StorePixel<2>(w.dst, Combine<kMix, kPaletted>(in, s, LoadPixel16(w.dst)));
    }

#if defined(__SSE2__)
    // count (a multiple of 8) pixels from the coordinate words (u, v).
    static void Eights(const SInputs& in, const SIntensityLanes& lanes, int32_t count, uint32_t u, uint32_t v,
        uint32_t du, uint32_t dv, SCursor& w)
    {
        const SLanes c(in);
        __m128i ul = _mm_setr_epi32(int32_t(u), int32_t(u + du), int32_t(u + 2 * du), int32_t(u + 3 * du));
        __m128i vl = _mm_setr_epi32(int32_t(v), int32_t(v + dv), int32_t(v + 2 * dv), int32_t(v + 3 * dv));
        __m128i uh = _mm_add_epi32(ul, _mm_set1_epi32(int32_t(4 * du)));
        __m128i vh = _mm_add_epi32(vl, _mm_set1_epi32(int32_t(4 * dv)));
        const __m128i du8 = _mm_set1_epi32(int32_t(8 * du)), dv8 = _mm_set1_epi32(int32_t(8 * dv));
        const uint32_t dz = uint32_t(g_nRasterDz);
        const __m128i bias = _mm_set1_epi32(INT32_MIN);
        __m128i zl = _mm_setr_epi32(int32_t(w.z), int32_t(w.z + dz), int32_t(w.z + 2 * dz), int32_t(w.z + 3 * dz));
        __m128i zh = _mm_add_epi32(zl, _mm_set1_epi32(int32_t(4 * dz)));
        const __m128i dz8 = _mm_set1_epi32(int32_t(8 * dz));
        // The intensity lanes of the eight pixels, each moved on by four pair steps a block.
        __m128i il = _mm_setzero_si128();
        if constexpr (kShade)
            il = _mm_setr_epi16(int16_t(lanes.Lane(w.j)), int16_t(lanes.Lane(w.j + 1)), int16_t(lanes.Lane(w.j + 2)),
                int16_t(lanes.Lane(w.j + 3)), int16_t(lanes.Lane(w.j + 4)), int16_t(lanes.Lane(w.j + 5)),
                int16_t(lanes.Lane(w.j + 6)), int16_t(lanes.Lane(w.j + 7)));
        const __m128i pair = _mm_set1_epi16(int16_t(lanes.pair));
        alignas(16) uint32_t index[8];
        alignas(16) uint16_t texel[8], colour[8];
        for (int32_t k = 0; k < count; k += 8) {
            _mm_store_si128(reinterpret_cast<__m128i*>(index),
                _mm_srl_epi32(Or(And(ul, c.umask), And(vl, c.vmask)), c.shift));
            _mm_store_si128(reinterpret_cast<__m128i*>(index + 4),
                _mm_srl_epi32(Or(And(uh, c.umask), And(vh, c.vmask)), c.shift));
            // The depth test of the eight pixels, in their 32-bit lanes (all ones: drawn).
            __m128i drawn0 = _mm_set1_epi32(-1), drawn1 = drawn0, stored0 = _mm_setzero_si128(), stored1 = stored0;
            if constexpr (kZ) {
                stored0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.zp));
                stored1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.zp + 4));
                drawn0 = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_xor_si128(stored0, bias), _mm_xor_si128(zl, bias)), drawn0);
                drawn1 = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_xor_si128(stored1, bias), _mm_xor_si128(zh, bias)), drawn1);
            }
            if constexpr (kTexel32) {
                alignas(16) uint32_t texel32[8];
                for (int i = 0; i < 8; ++i)
                    texel32[i] = in.texels32[index[i]];
                const __m128i t0 = _mm_load_si128(reinterpret_cast<const __m128i*>(texel32));
                const __m128i t1 = _mm_load_si128(reinterpret_cast<const __m128i*>(texel32 + 4));
                if constexpr (kKey) {
                    drawn0 = _mm_andnot_si128(_mm_cmpeq_epi32(t0, c.key32), drawn0);
                    drawn1 = _mm_andnot_si128(_mm_cmpeq_epi32(t1, c.key32), drawn1);
                }
                __m128i s0 = t0, s1 = t1;
                if constexpr (kShade) {
                    const __m128i f = _mm_srli_epi16(_mm_max_epi16(il, _mm_setzero_si128()), 10);
                    s0 = Shade32x4(c, t0, _mm_unpacklo_epi16(f, f));
                    s1 = Shade32x4(c, t1, _mm_unpackhi_epi16(f, f));
                }
                if constexpr (kPixelBytes == 4) {
                    __m128i* dst = reinterpret_cast<__m128i*>(w.dst);
                    if constexpr (kReadsPixel) {
                        s0 = Or(And(drawn0, s0), _mm_andnot_si128(drawn0, _mm_loadu_si128(dst)));
                        s1 = Or(And(drawn1, s1), _mm_andnot_si128(drawn1, _mm_loadu_si128(dst + 1)));
                    }
                    _mm_storeu_si128(dst, s0);
                    _mm_storeu_si128(dst + 1, s1);
                } else {
                    // Three bytes a pixel, only where drawn: nothing of a neighbour, nothing past the span.
                    alignas(16) uint32_t result[8];
                    _mm_store_si128(reinterpret_cast<__m128i*>(result), s0);
                    _mm_store_si128(reinterpret_cast<__m128i*>(result + 4), s1);
                    const int drawnBits = _mm_movemask_ps(_mm_castsi128_ps(drawn0))
                        | _mm_movemask_ps(_mm_castsi128_ps(drawn1)) << 4;
                    for (int i = 0; i < 8; ++i)
                        if (drawnBits >> i & 1)
                            StorePixel<3>(w.dst + 3 * i, result[i]);
                }
            } else {
                if constexpr (kPaletted) {
                    // The shade row of each lane's level (a negative lane: level 0).
                    alignas(16) uint16_t row[8] = {};
                    if constexpr (kShade)
                        _mm_store_si128(reinterpret_cast<__m128i*>(row),
                            _mm_add_epi16(_mm_srli_epi16(_mm_max_epi16(il, _mm_setzero_si128()), 10), _mm_set1_epi16(3)));
                    for (int i = 0; i < 8; ++i) {
                        texel[i] = in.indices[index[i]];
                        colour[i] = in.palette[row[i] * 256u + texel[i]];
                    }
                } else {
                    for (int i = 0; i < 8; ++i)
                        texel[i] = in.texels[index[i]];
                }
                const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(texel));
                __m128i* dst = reinterpret_cast<__m128i*>(w.dst);
                __m128i drawn = _mm_packs_epi32(drawn0, drawn1);
                if constexpr (kKey) {
                    drawn = _mm_andnot_si128(And(_mm_cmpeq_epi16(t, c.key), c.keyOn), drawn);
                    drawn0 = _mm_unpacklo_epi16(drawn, drawn);
                    drawn1 = _mm_unpackhi_epi16(drawn, drawn);
                }
                __m128i s = t;
                if constexpr (kPaletted)
                    s = _mm_load_si128(reinterpret_cast<const __m128i*>(colour));
                else if constexpr (kShade)
                    s = Shade8(c, t, _mm_srli_epi16(_mm_max_epi16(il, _mm_setzero_si128()), 10));
                if constexpr (kReadsPixel) {
                    const __m128i p = _mm_loadu_si128(dst);
                    const __m128i result = Combine8<kMix, kPaletted>(c, s, p);
                    _mm_storeu_si128(dst, Or(And(drawn, result), _mm_andnot_si128(drawn, p)));
                } else {
                    _mm_storeu_si128(dst, s);
                }
            }
            if constexpr (kWritesZ) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w.zp), Or(And(drawn0, zl), _mm_andnot_si128(drawn0, stored0)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w.zp + 4), Or(And(drawn1, zh), _mm_andnot_si128(drawn1, stored1)));
            }
            ul = _mm_add_epi32(ul, du8);
            uh = _mm_add_epi32(uh, du8);
            vl = _mm_add_epi32(vl, dv8);
            vh = _mm_add_epi32(vh, dv8);
            if constexpr (kZ) {
                zl = _mm_add_epi32(zl, dz8);
                zh = _mm_add_epi32(zh, dz8);
                w.zp += 8;
                w.z += 8 * dz;
            }
            if constexpr (kShade)
                il = _mm_adds_epi16(_mm_adds_epi16(_mm_adds_epi16(_mm_adds_epi16(il, pair), pair), pair), pair);
            w.dst += 8 * kPixelBytes;
            w.j += 8;
        }
        g_nRasterSpanSimdPixels += uint64_t(count);
    }
#endif

    static void Run(const SInputs& in, const SIntensityLanes& lanes, int32_t count, uint32_t u, uint32_t v,
        uint32_t du, uint32_t dv, SCursor& w)
    {
#if defined(__SSE2__)
        if (g_bRasterSpanSimd && count >= 8) {
            const int32_t eights = count & ~7;
            Eights(in, lanes, eights, u, v, du, dv, w);
            u += du * uint32_t(eights);
            v += dv * uint32_t(eights);
            count -= eights;
        }
#endif
        const uint32_t dz = uint32_t(g_nRasterDz);
        for (; count > 0; --count) {
            Pixel(in, lanes, u, v, w);
            u += du;
            v += dv;
            w.dst += kPixelBytes;
            if constexpr (kZ) {
                ++w.zp;
                w.z += dz;
            }
            ++w.j;
        }
    }

    static void Draw()
    {
        const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
        if (x0 >= x1)
            return;
        const CRasterEdge& e = *g_pRasterLeftEdge;
        const SInputs in;
        const double d = raster_mmx::StartOffset(e);
        SCursor w { g_pRasterRow + ptrdiff_t(x0) * kPixelBytes, nullptr, 0, 0 };
        if constexpr (kZ) {
            w.zp = reinterpret_cast<uint32_t*>(g_pRasterZRow) + x0;
            w.z = kPerspective ? raster_mmx::PerspectiveDepth(e, d) : raster_mmx::LinearDepth(e, d);
        }
        SIntensityLanes lanes;
        if constexpr (kShade)
            lanes = SIntensityLanes(raster_mmx::StartIntensity(e, d), g_nRasterDi);
        const auto run = [&](int32_t count, uint32_t u, uint32_t v, uint32_t du, uint32_t dv) {
            Run(in, lanes, count, u, v, du, dv, w);
        };
        if constexpr (kPerspective)
            raster_mmx::PerspectiveRuns(e, d, x1 - x0, run);
        else
            raster_mmx::LinearRuns(e, d, x1 - x0, run);
        g_nRasterSpanStart = x0 + 1;
    }
};

// The records of the kernel's classes: MMX or Pentium II/III, 15/16-bit targets, textured.
constexpr bool IsClassRecord(size_t record)
{
    using namespace raster_names;
    const uint32_t cls = ClassByte(record);
    return (cls == RASTER_CLASS_MMX || cls == (RASTER_CLASS_MMX_CMOV | RASTER_CLASS_SSE))
        && (KindOf(record) & RASTER_TARGET_MASK) == RASTER_TARGET_1516 && (StateOf(record) & RASTER_TEXTURE);
}

// The kernel's span of a record that Draws(record) accepts, null for the others.
template <auto Draws, size_t Record>
constexpr RasterProc SpanIf()
{
    if constexpr (Draws(Record))
        return &SSpan1516<raster_names::StateOf(Record), raster_names::KindOf(Record) & RASTER_TARGET_MASK>::Draw;
    else
        return nullptr;
}

// One entry per record of the routine table.
template <auto Draws, size_t... I>
constexpr std::array<RasterProc, sizeof...(I)> SpanTable(std::index_sequence<I...>)
{
    return { SpanIf<Draws, I>()... };
}
template <auto Draws>
constexpr std::array<RasterProc, RASTER_ROUTINE_COUNT> SpanTable()
{
    return SpanTable<Draws>(std::make_index_sequence<RASTER_ROUTINE_COUNT>());
}

} // namespace raster_span1516
