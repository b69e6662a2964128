// What the span fillers of the MMX and Pentium II/III records share, whatever their
// texture: the start values of a span, the walk of its texel coordinate words (one
// affine run, or the 32-pixel sub-spans of the perspective forms), the 16-bit
// intensity lanes, and the switch between the SSE2 pixel lanes and their scalar form.
//
// The start values and the sub-span ends are x87 arithmetic: double under the mode the
// set-up holds (toward zero for the Pentium II/III set-ups), floats stored in that mode,
// conversions by RasterTrunc. A file that instantiates these templates is built with
// -frounding-math and -ffp-contract=off (see raster/CMakeLists.txt).
#pragma once

#include "raster/RasterScratch.h"
#include "raster/RasterSetup.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// The spans' pixel loops run eight pixels at a time in SSE2 where the host has it, with
// the bits of their scalar form; off, every pixel takes the scalar form. On by default.
void RasterSpanSetSimd(bool on);
bool RasterSpanSimd();
// Pixels drawn by the SSE2 loops since the start.
uint64_t RasterSpanSimdPixels();

extern bool g_bRasterSpanSimd;
extern uint64_t g_nRasterSpanSimdPixels;

namespace raster_mmx {

// From the left edge to the centre of the span's first pixel (more than one pixel when
// the walker clipped the span on the left).
inline double StartOffset(const CRasterEdge& e)
{
    return double(g_nRasterSpanStart + 1) - double(e.x);
}

// A value of the left edge carried to the first pixel's centre.
inline double AtStart(float edgeValue, float gradient, double d)
{
    return double(edgeValue) + double(gradient) * d;
}

// The intensity at the first pixel, kept within 0 to 32767: beyond, the factor of a
// lane would pass 31 and spill into the next channel.
inline int32_t StartIntensity(const CRasterEdge& e, double d)
{
    return std::clamp(RasterTrunc(AtStart(e.i, g_fRasterDiDx, d)), 0, 32767);
}

// The depth value of q at a perspective span's first pixel: the float q times 2^31 by
// 31 added to its exponent bits, converted toward zero (q of 1.0 or more: 0x80000000).
inline uint32_t PerspectiveDepth(const CRasterEdge& e, double d)
{
    const float q = float(AtStart(e.z, g_fRasterDzDx, d));
    return uint32_t(RasterTrunc(std::bit_cast<float>(std::bit_cast<uint32_t>(q) + 0x0F800000u)));
}
// The depth value at an affine span's first pixel: the edge carries it already scaled.
inline uint32_t LinearDepth(const CRasterEdge& e, double d)
{
    return uint32_t(RasterTrunc(AtStart(e.z, g_fRasterDzDx, d)));
}

// The intensity lanes: even pixels of a span take lane A (from the start intensity),
// odd pixels lane B (from the start plus one step, modulo 2^16); after every pair both
// lanes add the pair step with signed saturation. Pixel j's lane in closed form: the
// lane's start plus (j / 2) pair steps, held within the signed 16-bit range (the sums
// move one way only, so a lane that reaches a bound stays there).
struct SIntensityLanes {
    int32_t a = 0, b = 0, pair = 0;

    SIntensityLanes() = default;
    SIntensityLanes(int32_t start, int32_t di)
        : a(start)
        , b(int16_t(uint16_t(uint32_t(start) + RasterIntensityStep(di))))
        , pair(int16_t(RasterIntensityPairStep(di)))
    {
    }
    int32_t Lane(int32_t j) const
    {
        const int64_t v = int64_t(j & 1 ? b : a) + int64_t(j >> 1) * pair;
        return int32_t(std::clamp<int64_t>(v, -32768, 32767));
    }
    // The shade factor of a lane, 0 to 31; a negative lane gives 0.
    static uint32_t Factor(int32_t lane) { return lane < 0 ? 0u : uint32_t(lane) >> 10; }
};

// The texel coordinate words of one span, as runs of pixels that step affinely:
// run(count, u, v, du, dv) in order from the first pixel. Linear: one run from the
// start values with the walker's integer steps.
template <class Run>
inline void LinearRuns(const CRasterEdge& e, double d, int32_t n, Run&& run)
{
    const uint32_t u = uint32_t(RasterTrunc(AtStart(e.u, g_fRasterDuDx, d))) << 6;
    const uint32_t v = uint32_t(RasterTrunc(AtStart(e.v, g_fRasterDvDx, d))) << 6;
    run(n, u, v, uint32_t(g_nRasterDu), uint32_t(g_nRasterDv));
}

// The perspective sub-spans: q, u.q and v.q carried from the first pixel in x87
// precision, divided at the first pixel of every 32-pixel sub-span (the ends kept in
// g_RasterBlockEnds), each full sub-span stepping affinely to the next one's exact value
// and the last one (1 to 32 pixels) to the exact value at its own last pixel. A span of
// more than 4096 pixels is computed and drawn in pieces of the block table.
template <class Run>
inline void PerspectiveRuns(const CRasterEdge& e, double d, int32_t n, Run&& run)
{
    double q = AtStart(e.z, g_fRasterDzDx, d);
    double uq = AtStart(e.u, g_fRasterDuDx, d);
    double vq = AtStart(e.v, g_fRasterDvDx, d);
    double r = 1.0 / q;
    double u = uq * r, v = vq * r;
    int32_t* ends = g_RasterBlockEnds;
    ends[0] = RasterTrunc(u);
    ends[1] = RasterTrunc(v);
    float tailU = float(u), tailV = float(v);

    int32_t full = 0, last = n;
    if (n > 32) {
        full = n >> 5;
        last = n & 31;
        if (last == 0) {
            --full;
            last = 32;
        }
    }
    for (int32_t done = 0; done < full;) {
        const int32_t piece = std::min(full - done, RASTER_BLOCK_END_PAIRS - 1);
        for (int32_t k = 1; k <= piece; ++k) {
            q += double(g_fRasterDzDx32);
            uq += double(g_fRasterDuDx32);
            vq += double(g_fRasterDvDx32);
            r = 1.0 / q;
            u = uq * r;
            v = vq * r;
            ends[2 * k] = RasterTrunc(u);
            ends[2 * k + 1] = RasterTrunc(v);
        }
        for (int32_t k = 0; k < piece; ++k) {
            const int32_t u0 = ends[2 * k], v0 = ends[2 * k + 1], u1 = ends[2 * k + 2], v1 = ends[2 * k + 3];
            const uint32_t du = (uint32_t(u1 >> 5) - uint32_t(u0 >> 5)) << 6;
            const uint32_t dv = (uint32_t(v1 >> 5) - uint32_t(v0 >> 5)) << 6;
            run(32, uint32_t(u0) << 6, uint32_t(v0) << 6, du, dv);
        }
        ends[0] = ends[2 * piece];
        ends[1] = ends[2 * piece + 1];
        done += piece;
        if (done == full) {
            tailU = float(u);
            tailV = float(v);
        }
    }

    // The last sub-span aims at its own last pixel, last - 1 pixels on.
    const double t = double(g_fRasterCountTable[size_t(last - 1)][0]);
    const double reciprocal = double(g_fRasterReciprocalTable[size_t(last - 1)][0]);
    const double re = 1.0 / (q + double(g_fRasterDzDx) * t);
    const int32_t du = RasterTrunc(((uq + double(g_fRasterDuDx) * t) * re - double(tailU)) * reciprocal);
    const int32_t dv = RasterTrunc(((vq + double(g_fRasterDvDx) * t) * re - double(tailV)) * reciprocal);
    run(last, uint32_t(ends[0]) << 6, uint32_t(ends[1]) << 6, uint32_t(du) << 6, uint32_t(dv) << 6);
}

} // namespace raster_mmx
