// Texel reads and pixel stores shared by the warp chains: the conversion toward zero,
// the pitch from the index weights, the index kept inside the face and the four texels
// of a bilinear sample.
#pragma once

#include "raster/RasterSetup.h"
#include "warp/WarpRenderer.h"

#include <cstdint>

// Conversion toward zero to a 64-bit integer, of which the low 32 bits are kept (the
// out-of-range value 0x8000000000000000 gives 0).
inline int32_t WarpTrunc(double v)
{
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0))
        return 0;
    return int32_t(uint32_t(uint64_t(int64_t(v))));
}

inline int32_t WarpSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WarpAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// The texel pitch: the 16-bit word of the index weights.
inline int64_t WarpPitch() { return int64_t((g_qWarpIndexWeights >> 16) & 0xFFFF); }

// Near the edge of a face seen at a grazing angle the linear steps between exact
// samples overshoot the face: the index is kept within the face's rows (the picture
// plus its margin), so no read leaves it.
inline int64_t WarpClamped(int64_t i, int64_t count) { return i < 0 ? 0 : i >= count ? count - 1 : i; }

inline void WarpStore24(int32_t x, uint32_t bgr)
{
    uint8_t* p = g_pRasterRow + 3 * ptrdiff_t(x);
    p[0] = uint8_t(bgr);
    p[1] = uint8_t(bgr >> 8);
    p[2] = uint8_t(bgr >> 16);
}

// The four texels around texel `index` and their weights from fractions of `Bits`
// bits; in the face's last row the row itself stands for the row below.
template <class Texel, int Bits>
struct SWarpQuad {
    Texel t[4];
    uint32_t w[4];
    SWarpQuad(int64_t index, uint32_t fu, uint32_t fv)
    {
        constexpr uint32_t one = 1u << Bits;
        const Texel* texels = reinterpret_cast<const Texel*>(g_pRasterTexels);
        // The texel to the right and the row below stay within the face as well.
        const int64_t i = WarpClamped(index, g_nWarpTexelCount - 1);
        const int64_t pitch = WarpPitch();
        const int64_t below = i >= g_nWarpLastRowStart || i + pitch + 1 >= g_nWarpTexelCount ? 0 : pitch;
        t[0] = texels[i];
        t[1] = texels[i + 1];
        t[2] = texels[i + below];
        t[3] = texels[i + below + 1];
        w[0] = (one - fu) * (one - fv);
        w[1] = fu * (one - fv);
        w[2] = (one - fu) * fv;
        w[3] = fu * fv;
    }
    uint32_t Sum(int shift, uint32_t mask) const
    {
        uint32_t s = 0;
        for (int k = 0; k < 4; ++k)
            s += ((uint32_t(t[k]) >> shift) & mask) * w[k];
        return s;
    }
};
