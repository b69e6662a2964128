// The textured span skeleton: one routine per record, instantiated from the
// record's state word and target (walk x depth x texel x operation x target), so
// that the inner loop never tests the mode.
#pragma once

#include "raster/RasterNames.h"
#include "raster/RasterSetup.h"

#include <array>
#include <cstdint>
#include <utility>

namespace raster_span {

// A state with none of these bits is opaque: its spans replace the pixel, and only they write the
// depth back.
constexpr uint32_t kMixBits = RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC | RASTER_VAR;

// The shading level of an intensity, kept within the palette's 32 rows.
inline uint32_t Level(int32_t i)
{
    // The shift leaves 0 to 31: 16384 gives 16 and 32767 gives 31. The clamp catches an intensity
    // that steps a little past either end, which would otherwise pick a palette row outside the
    // shaded ones.
    return uint32_t(i < 0 ? 0 : i > 32767 ? 32767 : i) >> 10;
}

// Saturate: the low half ORed with the complement of the high half; Floor: ANDed with it.
inline uint32_t Saturate(uint32_t t) { return (t | ~(t >> 16)) & 0xFFFF; }
// A difference below zero has a high half of ones, so the complement clears it: 0x400 - 0x800 is
// 0xFFFFFC00 and gives 0. A zero high half lets the low half through.
inline uint32_t Floor(uint32_t t) { return t & ~(t >> 16) & 0xFFFF; }

// The values a span reads, loaded once per span.
struct SSpanInputs {
    // These initialisers read the globals at construction, so the copy made in Draw holds for that
    // whole span.
    const uint8_t* texels = g_pRasterTexels;
    const uint16_t* palette = g_pRasterPalette;
    uint32_t umask = uint32_t(g_nRasterUMask);
    uint32_t vmask = uint32_t(g_nRasterVMask);
    uint32_t shift = uint32_t(g_nRasterTexelShift);
    uint32_t key = g_nRasterColorKey;
    uint32_t m[3] = { g_nRasterRedMask, g_nRasterGreenMask, 0x1F };
    // All bits above each channel's field. Added to a channel, they make a sum that outgrows the
    // field carry out of 32 bits, and Saturate sees that as a zero high half.
    uint32_t k[3] = { g_nRasterAboveRed, g_nRasterAboveGreen, 0xFFFFFFE0 };
    uint32_t l[3] = { g_nRasterLightR, g_nRasterLightG, g_nRasterLightB };
};

// 15/16-bit shade: each channel times the level, in thirty-seconds, kept in its field.
inline uint32_t Shade16(const SSpanInputs& in, uint32_t s, uint32_t level)
{
    uint32_t r = 0;
    // Blue 31 at level 16 gives 496 >> 5 = 15. The second mask drops the fraction bits that the
    // shift moved below the field.
    for (int c = 0; c < 3; ++c)
        r |= (((s & in.m[c]) * level) >> 5) & in.m[c];
    return r;
}

// The 15/16-bit mixing of texel colour s with destination d, by the state's mixing bits.
template <uint32_t Mix>
inline uint32_t Mix16(const SSpanInputs& in, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t M = in.m[c], K = in.k[c], L = in.l[c];
        uint32_t t;
        if constexpr (Mix == RASTER_ADD) {
            // Blue 20 + 15: 0x14 + 0xFFFFFFEF wraps to 3, the high half is zero and the field
            // becomes 31. For 5 + 6 the high half stays ones and 11 comes through. Bits of s below
            // the field meet zeros from d, so they cannot carry into it.
            t = Saturate((d & M) + (s | K));
        } else if constexpr (Mix == RASTER_SRCSUBDEST) {
            t = Floor((s & M) - (d & M));
        } else if constexpr (Mix == RASTER_DESTSUBSRC) {
            t = Floor((d & M) - (s & M));
        } else if constexpr (Mix == (RASTER_ADD | RASTER_VAR)) {
            // L counts thirty-seconds but the shift is 4, so a light of 0.5 (L = 16) keeps the
            // texel as it is and 1.0 doubles it before the saturated sum.
            t = Saturate((((s & M) * L) >> 4) + ((d & M) | K));
        } else if constexpr (Mix == (RASTER_SRCSUBDEST | RASTER_VAR)) {
            // The doubled source is held to the top of its field before the subtraction; otherwise
            // the mask would wrap it. Blue 20 at L = 32 becomes 40, is held to 31, and less a
            // destination of 5 gives 26.
            t = Saturate((((s & M) * L) >> 4) + K);
            t = Floor((t & M) - (d & M));
        } else if constexpr (Mix == (RASTER_DESTSUBSRC | RASTER_VAR)) {
            // No saturation is needed first: a source past its field only drives the difference
            // further below zero, which Floor turns into 0.
            t = Floor((d & M) - (((s & M) * L) >> 4));
        } else {
            static_assert(Mix == RASTER_VAR);
            // The blend: signed 32-bit difference and product, arithmetic shift.
            int32_t diff = int32_t((s & M) - (d & M));
            // The 64-bit product cut to 32 bits wraps without signed overflow. Blue 31 over 11 at
            // L = 16: 20 * 16 >> 5 = 10, giving 21.
            int32_t product = int32_t(uint32_t(int64_t(diff) * int64_t(L)));
            t = (d & M) + uint32_t(product >> 5);
        }
        r |= t & M;
    }
    return r;
}

constexpr uint32_t TargetBytes(uint32_t target) { return target == RASTER_TARGET_32 ? 4 : target == RASTER_TARGET_24 ? 3 : 2; }

// The running values of a span.
struct SWalk {
    // The destination moves in bytes because a 24-bit pixel has no matching integer type; the
    // depth pointer moves in 32-bit elements and stays null in states without a Z buffer.
    uint8_t* dst;
    uint32_t* zp;
    uint32_t z;
    int32_t i;
};

template <uint32_t State, uint32_t Target>
struct STextureSpan {
    static constexpr bool kZ = (State & RASTER_ZBUFFER) != 0;
    // All bits of the perspective value must be set, not just one of them, for the span to divide
    // by depth.
    static constexpr bool kPerspective = (State & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
    static constexpr bool kKey = (State & RASTER_OPACITY) != 0;
    static constexpr bool kShade = (State & RASTER_GOURAUDMONO) != 0;
    static constexpr uint32_t kMix = State & kMixBits;
    static constexpr bool kOpaque = kMix == 0;
    static constexpr uint32_t kTexelBytes = (State & RASTER_TEXTURE8) ? 1 : (State & RASTER_TEXTURE32) ? 4 : 2;
    static constexpr uint32_t kPixelBytes = TargetBytes(Target);

    static inline uint32_t Fetch(const SSpanInputs& in, uint32_t index)
    {
        if constexpr (kTexelBytes == 1)
            return in.texels[index];
        else if constexpr (kTexelBytes == 2)
            return reinterpret_cast<const uint16_t*>(in.texels)[index];
        else
            return reinterpret_cast<const uint32_t*>(in.texels)[index];
    }

    // One pixel: depth test, fetch, key, operation and writes.
    static inline void Pixel(const SSpanInputs& in, uint32_t u, uint32_t v, const SWalk& w)
    {
        // An equal depth passes, so a later surface at the same depth overwrites an earlier one. A
        // hidden pixel leaves before its texel is read.
        if constexpr (kZ)
            if (w.z < *w.zp)
                return;
        const uint32_t t = Fetch(in, RasterTexelIndex(u, v, in.umask, in.vmask, in.shift));
        // The key is compared with the raw texel, before palette and shading; for an 8-bit texture
        // it is therefore a palette index.
        if constexpr (kKey)
            if (t == in.key)
                return;
        if constexpr (Target == RASTER_TARGET_1516) {
            uint32_t s;
            // Levels 0 to 31 select rows 3 to 34 of 256 entries, and unshaded texels use row 0;
            // Missing in the rasterizer checks the palette's size against these same rows.
            if constexpr (kTexelBytes == 1)
                s = kShade ? in.palette[(Level(w.i) + 3) * 256 + t] : in.palette[t];
            else
                s = kShade ? Shade16(in, t, Level(w.i)) : t;
            uint16_t* d = reinterpret_cast<uint16_t*>(w.dst);
            if constexpr (kOpaque)
                *d = uint16_t(s);
            else
                *d = uint16_t(Mix16<kMix>(in, s, *d));
        } else if constexpr (Target == RASTER_TARGET_32) {
            uint32_t s = t;
            if constexpr (kShade) {
                const uint32_t l = Level(w.i);
                // The channels are multiplied in place, and the masks are the red and green fields
                // moved up by 5, so no fraction bits fall into the neighbour below. 0xFF at level
                // 16 becomes 127; the top byte ends as 0.
                s = ((((t & 0xFF0000) * l) & 0x1FE00000) | (((t & 0xFF00) * l) & 0x1FE000) | ((t & 0xFF) * l)) >> 5;
            }
            *reinterpret_cast<uint32_t*>(w.dst) = s;
        } else {
            static_assert(Target == RASTER_TARGET_24);
            if constexpr (kShade) {
                const uint32_t l = Level(w.i);
                w.dst[0] = uint8_t(((t & 0xFF) * l) >> 5);
                // The shift is 5 for the level plus 8 for the channel's position, and the next
                // line's is 5 + 16.
                w.dst[1] = uint8_t(((t & 0xFF00) * l) >> 13);
                w.dst[2] = uint8_t(((t & 0xFF0000) * l) >> 21);
            } else {
                w.dst[0] = uint8_t(t);
                w.dst[1] = uint8_t(t >> 8);
                w.dst[2] = uint8_t(t >> 16);
            }
        }
        if constexpr (kZ && kOpaque)
            *w.zp = w.z;
    }

    // n pixels from (u, v) with the steps (du, dv); z and the intensity step by their integer steps.
    static inline void Run(const SSpanInputs& in, int32_t n, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
        SWalk& w)
    {
        // The steps are added unsigned, so a negative step wraps to the right value without signed
        // overflow.
        const uint32_t dz = uint32_t(g_nRasterDz);
        const int32_t di = g_nRasterDi;
        for (; n > 0; --n) {
            // The steps also run after the last pixel. Since w is a reference, the next
            // perspective block continues its pointers, depth and intensity, while u and v are
            // passed afresh.
            Pixel(in, u, v, w);
            u += du;
            v += dv;
            w.dst += kPixelBytes;
            if constexpr (kZ) {
                w.z += dz;
                ++w.zp;
            }
            if constexpr (kShade)
                w.i = int32_t(uint32_t(w.i) + uint32_t(di));
        }
    }

    static void Draw()
    {
        const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
        if (x0 >= x1)
            return;
        const CRasterEdge& e = *g_pRasterLeftEdge;
        const SSpanInputs in;
        // With x0 = 10 and the edge at 10.25, the first centre is at 11 and d is 0.75.
        const float d = float(x0 + 1) - e.x;
        SWalk w;
        w.dst = g_pRasterRow + ptrdiff_t(x0) * kPixelBytes;
        w.zp = kZ ? reinterpret_cast<uint32_t*>(g_pRasterZRow) + x0 : nullptr;
        w.i = kShade ? RasterTrunc(e.i + d * g_fRasterDiDx) : 0;
        w.z = 0;
        if constexpr (!kPerspective) {
            if constexpr (kZ)
                w.z = uint32_t(RasterTrunc(e.z + d * g_fRasterDzDx));
            // The scales of SetTexture leave 6 bits of headroom for the conversion to a signed
            // integer; the shift then wraps repeated coordinates modulo 2^32.
            const uint32_t u = uint32_t(RasterTrunc(e.u + d * g_fRasterDuDx)) << 6;
            const uint32_t v = uint32_t(RasterTrunc(e.v + d * g_fRasterDvDx)) << 6;
            Run(in, x1 - x0, u, v, uint32_t(g_nRasterDu), uint32_t(g_nRasterDv), w);
        } else {
            float Z = e.z + d * g_fRasterDzDx;
            float U = e.u + d * g_fRasterDuDx;
            float V = e.v + d * g_fRasterDvDx;
            // Taken before the blocks advance Z; from here on the depth runs linearly by its
            // integer step. A Z of 0.5 becomes 0x40000000.
            if constexpr (kZ)
                w.z = uint32_t(RasterTrunc(double(Z) * 2147483648.0));
            double q = 1.0 / double(Z);
            int32_t ua = RasterTrunc(q * U), va = RasterTrunc(q * V);
            const int32_t n = x1 - x0;
            // The division is made once per 32 pixels and the texture runs linearly between: 70
            // pixels make two blocks and a rest of 6.
            for (int32_t blocks = n >> 5; blocks > 0; --blocks) {
                Z += g_fRasterDzDx32;
                U += g_fRasterDuDx32;
                V += g_fRasterDvDx32;
                q = 1.0 / double(Z);
                const int32_t ub = RasterTrunc(q * U), vb = RasterTrunc(q * V);
                // The unsigned difference wraps with the coordinates, and the shift divides by 32
                // rounding down. The lost fraction does not build up, because the next block
                // starts from ub and vb.
                const uint32_t du = uint32_t(int32_t(uint32_t(ub) - uint32_t(ua)) >> 5) << 6;
                const uint32_t dv = uint32_t(int32_t(uint32_t(vb) - uint32_t(va)) >> 5) << 6;
                Run(in, 32, uint32_t(ua) << 6, uint32_t(va) << 6, du, dv, w);
                ua = ub;
                va = vb;
            }
            // The last block ends after its own pixel count, so its steps divide by the rest,
            // which is not zero here.
            if (const int32_t rest = n & 31) {
                const float r = float(rest);
                const float qe = float(1.0 / (Z + r * g_fRasterDzDx));
                const double ir = 1.0 / r;
                const int32_t ue = RasterTrunc((U + r * g_fRasterDuDx) * qe);
                const int32_t ve = RasterTrunc((V + r * g_fRasterDvDx) * qe);
                const uint32_t du = uint32_t(RasterTrunc(double(int32_t(uint32_t(ue) - uint32_t(ua))) * ir)) << 6;
                const uint32_t dv = uint32_t(RasterTrunc(double(int32_t(uint32_t(ve) - uint32_t(va))) * ir)) << 6;
                Run(in, rest, uint32_t(ua) << 6, uint32_t(va) << 6, du, dv, w);
            }
        }
    }
};

// The spans of records First to First + Count - 1, in record order.
template <size_t First, size_t... I>
constexpr std::array<RasterProc, sizeof...(I)> MakeSpans(std::index_sequence<I...>)
{
    // Each record's state and target become template arguments, in record order, because SpanOf
    // finds a span by its distance from First.
    return { &STextureSpan<raster_names::StateOf(First + I),
        raster_names::KindOf(First + I) & RASTER_TARGET_MASK>::Draw... };
}

} // namespace raster_span

namespace raster_span {

// The span of `record` among the Count records from First, null for any other.
template <size_t First, size_t Count>
RasterProc SpanOf(size_t record)
{
    static constexpr auto spans = MakeSpans<First>(std::make_index_sequence<Count>());
    // The lower bound is tested first, so the unsigned subtraction cannot wrap.
    return record >= First && record - First < Count ? spans[record - First] : nullptr;
}

} // namespace raster_span
