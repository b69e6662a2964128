// The untextured routines: the wireframe of record 0, the flat-colour, depth-only
// and shadow-receiver spans.
#include "gfx2d/Draw.h"
#include "raster/RasterSetup.h"
#include "raster/RasterSpans.h"

void RasterWireframe()
{
    ptrdiff_t count = RasterVertexCount("RasterWireframe");
    if (count < 3 || !g_pRasterTarget)
        return;
    const CScreenRect clip(RasterTrunc(g_fRasterClipLeft), g_nRasterClipTop, g_nRasterClipRightEnd - 1,
        g_nRasterClipBottomEnd - 1);
    const CColor white = CColor::FromValue(0xFFFFFFFF);
    auto point = [](const CRasterVertex& v) { return C2DPoint(RasterTrunc(v.x), RasterTrunc(v.y)); };
    const C2DPoint first = point(g_RasterVertex[0]);
    for (ptrdiff_t i = 2; i < count; ++i) {
        const C2DPoint previous = point(g_RasterVertex[i - 1]);
        const C2DPoint current = point(g_RasterVertex[i]);
        DrawLine(*g_pRasterTarget, first, previous, clip, white);
        DrawLine(*g_pRasterTarget, previous, current, clip, white);
        DrawLine(*g_pRasterTarget, current, first, clip, white);
    }
}

namespace {

// The start of a span: the pixel pointer of the first pixel and the distance from the
// left edge to its centre.
struct SFlatStart {
    int32_t x0 = g_nRasterSpanStart;
    int32_t n = g_nRasterSpanEnd - g_nRasterSpanStart;
    float d = float(g_nRasterSpanStart + 1) - g_pRasterLeftEdge->x;
    uint32_t z = uint32_t(RasterTrunc(g_pRasterLeftEdge->z + d * g_fRasterDzDx));
};

void FlatC()
{
    const SFlatStart s;
    uint16_t* p = reinterpret_cast<uint16_t*>(g_pRasterRow) + s.x0;
    const uint16_t pixel = uint16_t(g_nRasterFlatPixel);
    for (int32_t i = 0; i < s.n; ++i)
        p[i] = pixel;
}

// Depth-tested spans: the pixel and the Z value only where z is strictly greater.
template <bool Pixel>
void DepthSpan32()
{
    const SFlatStart s;
    uint16_t* p = reinterpret_cast<uint16_t*>(g_pRasterRow) + s.x0;
    uint32_t* zp = reinterpret_cast<uint32_t*>(g_pRasterZRow) + s.x0;
    const uint16_t pixel = uint16_t(g_nRasterFlatPixel);
    const uint32_t dz = uint32_t(g_nRasterDz);
    uint32_t z = s.z;
    for (int32_t i = 0; i < s.n; ++i, z += dz)
        if (z > zp[i]) {
            zp[i] = z;
            if constexpr (Pixel)
                p[i] = pixel;
        }
}

// The 16-bit Z buffer holds the upper half of z.
void DepthSpan15()
{
    const SFlatStart s;
    uint16_t* zp = reinterpret_cast<uint16_t*>(g_pRasterZRow) + s.x0;
    const uint32_t dz = uint32_t(g_nRasterDz);
    uint32_t z = s.z;
    for (int32_t i = 0; i < s.n; ++i, z += dz)
        if (uint16_t(z >> 16) > zp[i])
            zp[i] = uint16_t(z >> 16);
}

// The shadow receiver: the flat colour where the shadow map, seen from the pixel's
// depth, holds something nearer its light than the pixel. Map cells outside the map are skipped.
void ShadowFlatC()
{
    const int32_t x0 = g_nRasterSpanStart, x1 = g_nRasterSpanEnd;
    uint16_t* p = reinterpret_cast<uint16_t*>(g_pRasterRow);
    const uint32_t* zp = reinterpret_cast<const uint32_t*>(g_pRasterZRow);
    const uint16_t* map = reinterpret_cast<const uint16_t*>(g_pRasterTexels);
    const int64_t width = -int64_t(g_nRasterTexNegWidth), height = -int64_t(g_nRasterTexNegHeight);
    const int64_t pitch = g_nRasterTexPitch;
    const uint16_t pixel = uint16_t(g_nRasterFlatPixel);
    float A = float(x0) * g_fShadowDxA + g_fShadowRowA;
    float B = float(x0) * g_fShadowDxB + g_fShadowRowB;
    float C = float(x0) * g_fShadowDxC + g_fShadowRowC;
    for (int32_t x = x0; x < x1; ++x, A += g_fShadowDxA, B += g_fShadowDxB, C += g_fShadowDxC) {
        const float w = 1.0f / (float(zp[x]) * 0x1p-31f);
        const float P = w * C + g_fShadowOffC;
        const float Q = w * A + g_fShadowOffA;
        const float R = w * B + g_fShadowOffB;
        if (!(g_fShadowMinA * P < Q) || !(g_fShadowMaxA * P > Q) || !(g_fShadowMinB * P < R)
            || !(g_fShadowMaxB * P > R))
            continue;
        const int32_t column = RasterTrunc(Q / P + g_fShadowMapU);
        const int32_t row = RasterTrunc(R / P + g_fShadowMapV);
        if (!map || column < 0 || column >= width || row < 0 || row >= height)
            continue;
        const uint16_t texel = map[int64_t(row) * pitch + column];
        if (texel != 0 && RasterTrunc(double(texel) - 32767.0 / double(P)) > g_nShadowBias)
            p[x] = pixel;
    }
}

} // namespace

RasterProc RasterFlatSpan(size_t record)
{
    switch (record) {
    case 1:
        return DepthSpan15;
    case 2:
        return DepthSpan32<false>;
    case 3:
        return DepthSpan32<true>;
    case 4:
        return FlatC;
    case 5:
        return ShadowFlatC;
    default:
        return nullptr;
    }
}
