// The untextured K6-3D spans: depth alone into either Z buffer, and the shadow receiver,
// in the 3DNow! arithmetic of K63DFloat.h.
#include "raster/RasterFlatSpans.h"
#include "raster/k63d/K63DFloat.h"
#include "raster/k63d/RasterK63D.h"

using namespace k63d;

namespace {

// "Zi32b32AsmMMX3" and "Zi32b15AsmMMX3" of class 0x10: the depth value at the first pixel's
// centre in single precision, converted with saturation (a depth of 1 or more stores
// 0x7FFFFFFF, or 0x7FFF); a negative one passes every test as a large unsigned value.
template <typename Element>
void DepthOnly()
{
    const CRasterEdge& e = *g_pRasterLeftEdge;
    const float dx = Sub(float(g_nRasterSpanStart + 1), e.x);
    RasterDepthRun<Element>(uint32_t(Trunc(Add(e.z, Mul(dx, g_fRasterDzDx)))));
}

// "ShadowFlatK63D": the terms (C, A, B) start as column x g_fShadowDx + g_fShadowRow and step
// by g_fShadowDx per pixel, drawn or not. A Z element of 0 is skipped; otherwise z = (1 /
// the element as a signed value) x 2147483520 is the point's distance, (P, Q, R) = z x
// (C, A, B) + g_fShadowOff, w = 1 / P, the map column and row trunc(Q w + g_fShadowMapU)
// and trunc(R w + g_fShadowMapV) (saturating; outside the map: skipped), the point's light
// depth trunc(w x 32767). The unit knows no infinities: P = 0 gives the largest float as w.
void ShadowFlat()
{
    const SRasterShadowInputs in;
    const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
    const float x = float(x0);
    float c = Add(Mul(g_fShadowDxC, x), g_fShadowRowC);
    float a = Add(Mul(g_fShadowDxA, x), g_fShadowRowA);
    float b = Add(Mul(g_fShadowDxB, x), g_fShadowRowB);
    for (int32_t column = x0; column < x1;
         ++column, c = Add(c, g_fShadowDxC), a = Add(a, g_fShadowDxA), b = Add(b, g_fShadowDxB)) {
        const int32_t depth = in.depths[column];
        if (depth == 0)
            continue;
        const float z = Mul(Rcp(float(depth)), 2147483520.0f);
        const float w = Rcp(Add(Mul(z, c), g_fShadowOffC));
        const int32_t u = Trunc(Add(Mul(Add(Mul(z, a), g_fShadowOffA), w), g_fShadowMapU));
        const int32_t v = Trunc(Add(Mul(Add(Mul(z, b), g_fShadowOffB), w), g_fShadowMapV));
        if (!in.InsideU(u) || !in.InsideV(v))
            continue;
        in.Mark(column, in.Texel(u, v), Trunc(Mul(w, 32767.0f)));
    }
}

} // namespace

RasterProc RasterSpanFlatK63D(uint32_t state, uint32_t target)
{
    if (target == RASTER_TARGET_1516 && state == (RASTER_Z32 | RASTER_ZBUFFER | RASTER_DEPTH))
        return DepthOnly<uint32_t>;
    if (target == RASTER_TARGET_1516 && state == (RASTER_ZB15 | RASTER_ZBUFFER | RASTER_DEPTH))
        return DepthOnly<uint16_t>;
    if (target == RASTER_TARGET_OTHER16
        && state == (RASTER_SHADOW | RASTER_Z32 | RASTER_ZTEXTURE16 | RASTER_ZBUFFER | RASTER_DEPTH | RASTER_FLAT))
        return ShadowFlat;
    return nullptr;
}
