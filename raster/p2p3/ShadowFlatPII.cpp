// The shadow receivers of the Pentium II and Pentium III records.
#include "raster/p2p3/ShadowFlatPII.h"

#include "os/estimate.h"
#include "raster/RasterFlatSpans.h"

#include <cstdint>
#include <xmmintrin.h>
#include <emmintrin.h>

namespace {

// This is 2^31 - 128, exact in single precision, so the SSE span's conversion to float loses
// nothing.
constexpr double kDepthScale = 2147483520.0;
constexpr double kLightScale = 32767.0;
// 0x1F80 masks the six exceptions and 0x6000 selects rounding toward zero.
constexpr unsigned kSseControl = 0x7F80;

} // namespace

void ShadowFlatPII()
{
    const SRasterShadowInputs in;
    const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
    const double dxC = g_fShadowDxC, dxA = g_fShadowDxA, dxB = g_fShadowDxB;
    const double offC = g_fShadowOffC, offA = g_fShadowOffA, offB = g_fShadowOffB;
    const double mapU = g_fShadowMapU, mapV = g_fShadowMapV;
    // The row terms belong to column 0, so the start column is multiplied in here.
    double c = double(x0) * dxC + double(g_fShadowRowC);
    double a = double(x0) * dxA + double(g_fShadowRowA);
    double b = double(x0) * dxB + double(g_fShadowRowB);
    // The terms step in the loop header so that a pixel skipped by continue still advances them.
    for (int32_t x = x0; x < x1; ++x, c += dxC, a += dxA, b += dxB) {
        // An element of 0x40000000 gives w just below 2.
        const double w = kDepthScale / double(in.depths[x]);
        const double q = 1.0 / (c * w + offC);
        const int32_t u = RasterTrunc((a * w + offA) * q + mapU);
        // Both map tests must pass before Texel reads the map at (u, v).
        if (!in.InsideU(u))
            continue;
        const int32_t v = RasterTrunc((b * w + offB) * q + mapV);
        if (!in.InsideV(v))
            continue;
        // The light's depth uses the map's scale: q = 0.5 gives 16383.
        in.Mark(x, in.Texel(u, v), RasterTrunc(q * kLightScale));
    }
}

void ShadowFlatPIII()
{
    const unsigned saved = _mm_getcsr();
    // The conversions below follow this rounding mode; under rounding to nearest, a map column of
    // 5.7 would become 6 instead of 5.
    _mm_setcsr(kSseControl);
    {
        const SRasterShadowInputs in;
        const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
        // The lane order C, unused, A, B is shared by all four vectors, and P has to stay in lane
        // 0 for the scalar reciprocal.
        const __m128 dx = _mm_setr_ps(g_fShadowDxC, 0.0f, g_fShadowDxA, g_fShadowDxB);
        const __m128 add = _mm_setr_ps(g_fShadowOffC, 0.0f, g_fShadowOffA, g_fShadowOffB);
        const __m128 centre = _mm_setr_ps(0.0f, 0.0f, g_fShadowMapU, g_fShadowMapV);
        const __m128 row = _mm_setr_ps(g_fShadowRowC, 0.0f, g_fShadowRowA, g_fShadowRowB);
        const __m128 depthScale = _mm_set1_ps(float(kDepthScale));
        const __m128 lightScale = _mm_set_ss(float(kLightScale));
        const __m128 column = _mm_cvtsi32_ss(_mm_setzero_ps(), x0);
        __m128 terms = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(column, column, 0), dx), row);
        for (int32_t x = x0; x < x1; ++x, terms = _mm_add_ps(terms, dx)) {
            const __m128 z = _mm_cvtsi32_ss(_mm_setzero_ps(), in.depths[x]);
            const __m128 w = _mm_mul_ps(depthScale, OsRcpPs(_mm_shuffle_ps(z, z, 0)));
            const __m128 projected = _mm_add_ps(_mm_mul_ps(terms, w), add);
            const __m128 q = OsRcpSs(projected);
            const __m128 uv = _mm_add_ps(_mm_mul_ps(projected, _mm_shuffle_ps(q, q, 0)), centre);
            const __m128i columns = _mm_cvtps_epi32(uv);
            // 0xAA picks lane 2, the map column, and 0xFF below picks lane 3, the map row.
            const int32_t u = _mm_cvtsi128_si32(_mm_shuffle_epi32(columns, 0xAA));
            const int32_t v = _mm_cvtsi128_si32(_mm_shuffle_epi32(columns, 0xFF));
            if (!in.InsideU(u) || !in.InsideV(v))
                continue;
            in.Mark(x, in.Texel(u, v), _mm_cvtss_si32(_mm_mul_ss(q, lightScale)));
        }
    }
    // Skipped pixels use continue, so this line is reached for every span; a return inside the
    // loop would leave the caller with the span's rounding mode.
    _mm_setcsr(saved);
}
