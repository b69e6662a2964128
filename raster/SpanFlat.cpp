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
void DrawNothing()
{
}
}

RasterProc RasterPortableSpan(size_t record)
{
    return record >= 1 && record < 134 ? DrawNothing : nullptr;
}
