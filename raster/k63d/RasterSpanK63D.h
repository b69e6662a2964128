// The K6-3D span skeleton: one routine per record, instantiated from the record's
// state word and target, in the 3DNow! arithmetic of K63DFloat.h and the lane
// arithmetic of K63DPixel.h.
//
// A span takes its first pixel's values at the pixel's centre from the left edge and
// the gradients (one multiply, one add). Linear spans step the texture coordinate words
// by the walker's integer steps. FastPerspective spans divide exactly every 32 pixels:
// the coordinates at each block's end give the block's steps (the difference truncated,
// shifted right by 5), and the next block starts from the exact value; the rest of n
// pixels is stepped from the value at its last pixel over n - 1 (the count and reciprocal
// tables of RasterScratch.h). Pixels go in pairs, then the odd one; the coordinate, the Z
// value and the intensity step once per pixel, drawn or not, and a pixel goes through the
// stages of its record in order: Z test, texel, key, shading, blend, store, Z write.
//
// The Z value starts from the edge's depth (affine: already times 2^31; perspective: q
// times 2^31, exact) and steps by g_nRasterDz to the span's end, block ends included. The
// intensity travels in two signed 16-bit lanes, the pair's pixels: the first from the
// start value kept within 0 to 32767, the second one step on, both moved by twice the step
// per pair with saturation; a lane's multiplier is its top six bits (0 below 0).
//
// An 8-bit texel is an index into the bound palette (g_pRasterPalette, whose rows the
// context checks before it selects the record): the key is compared with the index
// against the whole 32-bit key, and the colour is the index's entry of row 0, or of row
// 3 + L for the lane's level L (its multiplier) where the record is lit; the blends then
// take that colour as they take a 16-bit texel, lit or not.
#pragma once

#include "raster/RasterLanes.h"
#include "raster/RasterScratch.h"
#include "raster/RasterSetup.h"
#include "raster/RasterSpan.h"
#include "raster/k63d/K63DFloat.h"
#include "raster/k63d/K63DPixel.h"

#include <array>
#include <cstdint>

namespace k63d {

// The values a span reads, loaded once per span.
struct SSpanInputs : raster_span::SSpanInputs {
    uint32_t split = uint32_t(g_qRasterSplitMask);
    uint32_t fill = uint32_t(g_qRasterAuxMask);
    SFactors factors { uint32_t(g_qRasterLightRB >> 16) & 0xFFFF, uint32_t(g_qRasterLightG >> 16) & 0xFFFF,
        uint32_t(g_qRasterLightRB) & 0xFFFF };
    uint32_t dz = uint32_t(g_nRasterDz);
    int32_t di = Lane(RasterIntensityStep(g_nRasterDi));
    int32_t di2 = Lane(RasterIntensityPairStep(g_nRasterDi));
};

// Where the span stands: the pixel, its Z entry and Z value, and the pair's intensity lanes.
struct SWalk {
    uint8_t* dst;
    uint32_t* zp;
    uint32_t z;
    int32_t i0, i1;
};

template <uint32_t State, uint32_t Target>
struct SSpan {
    static constexpr bool kZ = (State & RASTER_ZBUFFER) != 0;
    static constexpr bool kPerspective = (State & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
    static constexpr bool kKey = (State & RASTER_OPACITY) != 0;
    static constexpr bool kShade = (State & RASTER_GOURAUDMONO) != 0;
    static constexpr bool kTexel32 = (State & RASTER_TEXTURE32) != 0;
    static constexpr bool kTexel8 = (State & RASTER_TEXTURE8) != 0;
    static constexpr uint32_t kMix = State & raster_span::kMixBits;
    static constexpr bool kZWrite = kZ && kMix == 0;
    static constexpr uint32_t kPixelBytes = raster_span::TargetBytes(Target);
    // The paletted blends of their own: the variable add onto the whole pixel (every one
    // but the FastPerspective one without Z buffer), the Z-tested blend of the lit colour
    // exact in every channel.
    static constexpr bool kAddOverPixel = kTexel8 && kMix == (RASTER_ADD | RASTER_VAR) && (kZ || !kPerspective);
    static constexpr bool kWeighted = kTexel8 && kZ && kMix == RASTER_VAR;
    static_assert(kTexel32 ? Target != RASTER_TARGET_1516 : Target == RASTER_TARGET_1516);
    static_assert(!kTexel32 || kMix == 0, "32-bit texels are copied or shaded");

    // The blend of the (shaded) texel s with the destination pixel d.
    [[gnu::always_inline]] static inline uint32_t Blend(const SSpanInputs& __restrict in, uint32_t s, uint32_t d)
    {
        constexpr uint32_t kOps = RASTER_ADD | RASTER_SRCSUBDEST | RASTER_DESTSUBSRC;
        if constexpr (kMix == RASTER_VAR)
            return kWeighted ? WeightedBlend16(s, d, in.factors, in.split) : VarBlend16(s, d, in.factors, in.split);
        else if constexpr (kMix == (RASTER_ADD | RASTER_VAR))
            return ScaledBlend16<kAddOverPixel ? EScaled::AddOverPixel : EScaled::Add>(
                s, d, in.factors, in.split, in.fill);
        else if constexpr (kMix == (RASTER_SRCSUBDEST | RASTER_VAR))
            return ScaledBlend16<EScaled::SrcSubDest>(s, d, in.factors, in.split, in.fill);
        else if constexpr (kMix == (RASTER_DESTSUBSRC | RASTER_VAR))
            return ScaledBlend16<EScaled::DestSubSrc>(s, d, in.factors, in.split, in.fill);
        else {
            static_assert((kMix & ~kOps) == 0);
            return raster_span::Mix16<kMix>(in, s, d);
        }
    }

    // One pixel at coordinate words (u, v), Z value z and intensity lane i.
    [[gnu::always_inline]] static inline void Put(const SSpanInputs& __restrict in, uint8_t* dst, uint32_t* zp, uint32_t z, int32_t i, uint32_t u,
        uint32_t v)
    {
        if constexpr (kZ)
            if (z < *zp)
                return;
        const uint32_t index = RasterTexelIndex(u, v, in.umask, in.vmask, in.shift);
        if constexpr (kTexel32) {
            uint32_t t = reinterpret_cast<const uint32_t*>(in.texels)[index];
            if constexpr (kKey)
                if (t == in.key)
                    return;
            if constexpr (kShade)
                t = raster_lanes::Shade32(t, Multiplier(i));
            if constexpr (Target == RASTER_TARGET_32) {
                *reinterpret_cast<uint32_t*>(dst) = t;
            } else {
                dst[0] = uint8_t(t);
                dst[1] = uint8_t(t >> 8);
                dst[2] = uint8_t(t >> 16);
            }
        } else {
            uint32_t t;
            if constexpr (kTexel8) {
                // The index's colour in the bound palette: row 0, or the row of the lane's
                // level (3 + L) in place of the lighting.
                const uint32_t b = in.texels[index];
                if constexpr (kKey)
                    if (b == in.key)
                        return;
                t = in.palette[kShade ? (Multiplier(i) + 3) * 256 + b : b];
            } else {
                t = reinterpret_cast<const uint16_t*>(in.texels)[index];
                if constexpr (kKey)
                    if (t == in.key)
                        return;
                if constexpr (kShade)
                    t = Lit16(t, Multiplier(i), in.split);
            }
            uint16_t* d = reinterpret_cast<uint16_t*>(dst);
            if constexpr (kMix == 0)
                *d = uint16_t(t);
            else
                *d = uint16_t(Blend(in, t, *d));
        }
        if constexpr (kZWrite)
            *zp = z;
    }

    // n pixels from (u, v) with the steps (du, dv): the pairs, each pixel at its own
    // coordinate, Z value and lane, then the odd pixel with the first lane.
    [[gnu::always_inline]] static inline void Run(const SSpanInputs& __restrict in, SWalk& w, int32_t n, uint32_t u, uint32_t v, uint32_t du,
        uint32_t dv)
    {
        uint32_t u1 = u + du, v1 = v + dv;
        const uint32_t du2 = du * 2, dv2 = dv * 2;
        for (int32_t pairs = n >> 1; pairs > 0; --pairs) {
            Put(in, w.dst, w.zp, w.z, w.i0, u, v);
            Put(in, w.dst + kPixelBytes, kZ ? w.zp + 1 : nullptr, w.z + in.dz, w.i1, u1, v1);
            u += du2;
            v += dv2;
            u1 += du2;
            v1 += dv2;
            w.dst += 2 * kPixelBytes;
            if constexpr (kZ) {
                w.zp += 2;
                w.z += 2 * in.dz;
            }
            if constexpr (kShade) {
                w.i0 = AddSaturate16(w.i0, in.di2);
                w.i1 = AddSaturate16(w.i1, in.di2);
            }
        }
        if (n & 1) {
            Put(in, w.dst, w.zp, w.z, w.i0, u, v);
            w.dst += kPixelBytes;
            if constexpr (kZ) {
                ++w.zp;
                w.z += in.dz;
            }
        }
    }

    static void Draw()
    {
        const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
        if (x0 >= x1)
            return;
        const CRasterEdge& e = *g_pRasterLeftEdge;
        const SSpanInputs in;
        const float dx = Sub(float(x0 + 1), e.x);
        const int32_t n = x1 - x0;
        SWalk w { g_pRasterRow + ptrdiff_t(x0) * kPixelBytes, nullptr, 0, 0, 0 };
        if constexpr (kZ)
            w.zp = reinterpret_cast<uint32_t*>(g_pRasterZRow) + x0;
        if constexpr (kShade) {
            const int32_t i = Trunc(Add(e.i, Mul(dx, g_fRasterDiDx)));
            w.i0 = i < 0 ? 0 : i > 0x7FFF ? 0x7FFF : i;
            w.i1 = AddSaturate16(w.i0, in.di);
        }
        if constexpr (!kPerspective) {
            if constexpr (kZ)
                w.z = uint32_t(Trunc(Add(e.z, Mul(dx, g_fRasterDzDx))));
            const uint32_t u = Packed(Add(e.u, Mul(dx, g_fRasterDuDx)));
            const uint32_t v = Packed(Add(e.v, Mul(dx, g_fRasterDvDx)));
            Run(in, w, n, u, v, uint32_t(g_nRasterDu), uint32_t(g_nRasterDv));
        } else {
            float q = Add(e.z, Mul(dx, g_fRasterDzDx));
            float a = Add(e.u, Mul(dx, g_fRasterDuDx));
            float b = Add(e.v, Mul(dx, g_fRasterDvDx));
            if constexpr (kZ)
                w.z = uint32_t(Trunc(Times2p31(q)));
            float r = Rcp(q);
            float us = Mul(a, r), vs = Mul(b, r);
            for (int32_t blocks = n >> 5; blocks > 0; --blocks) {
                q = Add(q, g_fRasterDzDx32);
                a = Add(a, g_fRasterDuDx32);
                b = Add(b, g_fRasterDvDx32);
                r = Rcp(q);
                const float ue = Mul(a, r), ve = Mul(b, r);
                Run(in, w, 32, Packed(us), Packed(vs), BlockStep(us, ue), BlockStep(vs, ve));
                us = ue;
                vs = ve;
            }
            const int32_t rest = n & 31;
            if (rest == 1) {
                Run(in, w, 1, Packed(us), Packed(vs), 0, 0);
            } else if (rest > 1) {
                const float c = g_fRasterCountTable[size_t(rest - 1)][0];
                const float rr = g_fRasterReciprocalTable[size_t(rest - 1)][0];
                r = Rcp(Add(q, Mul(c, g_fRasterDzDx)));
                const float ue = Mul(Add(a, Mul(c, g_fRasterDuDx)), r);
                const float ve = Mul(Add(b, Mul(c, g_fRasterDvDx)), r);
                Run(in, w, rest, Packed(us), Packed(vs), RestStep(us, ue, rr), RestStep(vs, ve, rr));
            }
        }
    }
};

// A span of the lookup tables: its state word (without the twin flag), target and routine.
struct SSpanEntry {
    uint32_t state;
    uint32_t target;
    RasterProc span;
};

template <uint32_t Target, uint32_t... States>
constexpr std::array<SSpanEntry, sizeof...(States)> Spans()
{
    return { { { States, Target, &SSpan<States, Target>::Draw }... } };
}

// The span of `state` and `target` among `entries`, null when none.
template <size_t N>
RasterProc FindSpan(const std::array<SSpanEntry, N>& entries, uint32_t state, uint32_t target)
{
    for (const SSpanEntry& entry : entries)
        if (entry.state == state && entry.target == target)
            return entry.span;
    return nullptr;
}

} // namespace k63d
