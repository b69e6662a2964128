// The K6-3D span skeleton: one routine per record, instantiated from the record's
// state word and target, in the 3DNow! arithmetic of K63DFloat.h.
//
// A span takes its first pixel's values at the pixel's centre from the left edge and
// the gradients (one multiply, one add). Linear spans step the texture coordinate words
// by the walker's integer steps. FastPerspective spans divide exactly every 32 pixels:
// the coordinates at each block's end give the block's steps (the difference truncated,
// shifted right by 5), and the next block starts from the exact value; the rest of n
// pixels is stepped from the value at its last pixel over n - 1 (the count and reciprocal
// tables of RasterScratch.h). Pixels go in pairs, then the odd one; every per-pixel
// value steps once per pixel, drawn or not.
#pragma once

#include "raster/RasterScratch.h"
#include "raster/RasterSetup.h"
#include "raster/RasterSpan.h"
#include "raster/k63d/K63DFloat.h"

#include <cstdint>

namespace k63d {

// The values a span reads, loaded once per span.
using raster_span::SSpanInputs;

template <uint32_t State, uint32_t Target>
struct SSpan {
    static constexpr bool kPerspective = (State & RASTER_FASTPERSPECTIVE) == RASTER_FASTPERSPECTIVE;
    static constexpr bool kKey = (State & RASTER_OPACITY) != 0;
    static constexpr uint32_t kMix = State & raster_span::kMixBits;
    static_assert(Target == RASTER_TARGET_1516, "15/16-bit targets so far");
    static_assert((State & (RASTER_TEXTURE8 | RASTER_TEXTURE32 | RASTER_ZBUFFER | RASTER_GOURAUDMONO)) == 0,
        "16-bit textures without Z buffer or intensity so far");

    // One pixel at coordinate words (u, v): the texel, the key, the store or the blend.
    static inline void Put(const SSpanInputs& in, uint16_t* d, uint32_t u, uint32_t v)
    {
        const uint32_t t
            = reinterpret_cast<const uint16_t*>(in.texels)[RasterTexelIndex(u, v, in.umask, in.vmask, in.shift)];
        if constexpr (kKey)
            if (t == in.key)
                return;
        if constexpr (kMix == 0)
            *d = uint16_t(t);
        else
            *d = uint16_t(raster_span::Mix16<kMix>(in, t, *d));
    }

    // n pixels from (u, v) with the steps (du, dv): the pairs, each stepped by twice the
    // steps, then the odd pixel at the coordinate the pairs stepped to.
    static inline void Run(const SSpanInputs& in, uint16_t*& d, int32_t n, uint32_t u, uint32_t v, uint32_t du,
        uint32_t dv)
    {
        uint32_t u1 = u + du, v1 = v + dv;
        const uint32_t du2 = du * 2, dv2 = dv * 2;
        for (int32_t pairs = n >> 1; pairs > 0; --pairs) {
            Put(in, d, u, v);
            Put(in, d + 1, u1, v1);
            u += du2;
            v += dv2;
            u1 += du2;
            v1 += dv2;
            d += 2;
        }
        if (n & 1) {
            Put(in, d, u, v);
            ++d;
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
        uint16_t* d = reinterpret_cast<uint16_t*>(g_pRasterRow) + x0;
        const int32_t n = x1 - x0;
        if constexpr (!kPerspective) {
            const uint32_t u = Packed(Add(e.u, Mul(dx, g_fRasterDuDx)));
            const uint32_t v = Packed(Add(e.v, Mul(dx, g_fRasterDvDx)));
            Run(in, d, n, u, v, uint32_t(g_nRasterDu), uint32_t(g_nRasterDv));
        } else {
            float q = Add(e.z, Mul(dx, g_fRasterDzDx));
            float a = Add(e.u, Mul(dx, g_fRasterDuDx));
            float b = Add(e.v, Mul(dx, g_fRasterDvDx));
            float r = Rcp(q);
            float us = Mul(a, r), vs = Mul(b, r);
            for (int32_t blocks = n >> 5; blocks > 0; --blocks) {
                q = Add(q, g_fRasterDzDx32);
                a = Add(a, g_fRasterDuDx32);
                b = Add(b, g_fRasterDvDx32);
                r = Rcp(q);
                const float ue = Mul(a, r), ve = Mul(b, r);
                Run(in, d, 32, Packed(us), Packed(vs), BlockStep(us, ue), BlockStep(vs, ve));
                us = ue;
                vs = ve;
            }
            const int32_t rest = n & 31;
            if (rest == 1) {
                Put(in, d, Packed(us), Packed(vs));
            } else if (rest > 1) {
                const float c = g_fRasterCountTable[size_t(rest - 1)][0];
                const float rr = g_fRasterReciprocalTable[size_t(rest - 1)][0];
                r = Rcp(Add(q, Mul(c, g_fRasterDzDx)));
                const float ue = Mul(Add(a, Mul(c, g_fRasterDuDx)), r);
                const float ve = Mul(Add(b, Mul(c, g_fRasterDvDx)), r);
                Run(in, d, rest, Packed(us), Packed(vs), RestStep(us, ue, rr), RestStep(vs, ve, rr));
            }
        }
    }
};

} // namespace k63d
