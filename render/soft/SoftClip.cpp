// The software path's raster vertices, and its near and far clippers and
// queue operations: one template each (render/FaceClip.h), instantiated per
// draw mode.
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "render/DrawModeTable.h"
#include "render/Renderer.h"

namespace {

// The attributes a raster record carries: stage-0 coordinates and the diffuse colour.
constexpr uint32_t kRasterAttrs = POLY_DIFFUSE | POLY_UV0;

// Writes each point the clipper gives as the next raster record.
template <uint32_t Attrs> struct CRasterSink {
    // Coordinates and colour go into the record at the end pointer, and the position comes last
    // because writing it moves that pointer on. Attributes outside the set cost no test at run
    // time.
    void operator()(const C3DClipPoint& p) const
    {
        if constexpr ((Attrs & POLY_UV0) != 0) {
            g_pRasterVertexEnd->u = p.uv[0].u;
            g_pRasterVertexEnd->v = p.uv[0].v;
        }
        if constexpr ((Attrs & POLY_DIFFUSE) != 0)
            C3DRenderer::SetRasterVertexColor(p.diffuse);
        C3DRenderer::EmitRasterVertex(p.screen);
    }
};

} // namespace

// The colour's fourth component is dropped: a raster record has three colour values.
void C3DRenderer::SetRasterVertexColor(const C3DVector4& colour)
{
    CRasterVertex* v = g_pRasterVertexEnd;
    v->c0 = colour.x;
    v->c1 = colour.y;
    v->c2 = colour.z;
}

void C3DRenderer::EmitRasterVertex(const C3DVector4& screen)
{
    CRasterVertex* v = g_pRasterVertexEnd;
    v->x = screen.x;
    v->y = screen.y;
    // The record's z takes the screen point's fourth value, 1/z, and not its third.
    v->z = screen.w;
    g_pRasterVertexEnd = v + 1;
}

void C3DRenderer::FlushRasterPolygon()
{
    // A face cut away entirely leaves fewer than three records and draws nothing. The end pointer
    // is not rewound here; whoever writes the next polygon does that.
    if (g_pRasterVertexEnd - g_RasterVertex < 3)
        return;
    CSoftRasterizer* rasterizer = SoftTarget();
    if ((g_nRasterCachedState & RASTER_LINEARTWIN) && rasterizer)
        rasterizer->DrawTriangle();
    else if (g_pfnRasterTriangle)
        g_pfnRasterTriangle();
}

template <uint32_t Attrs> void C3DRenderer::ClipSoft(const C3DCamera& camera)
{
    // Attributes a raster record cannot hold are masked off, so the clipper does not interpolate
    // values that nobody reads.
    constexpr uint32_t carried = Attrs & kRasterAttrs;
    // Rewinding comes before clipping, or the new points would join the previous polygon.
    g_pRasterVertexEnd = g_RasterVertex;
    ClipFace<carried>(*this, m_face, camera, CRasterSink<carried> {});
    FlushRasterPolygon();
}

template <uint32_t Attrs>
void C3DRenderer::DeferSoft(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second)
{
    // The full attribute set is passed here, unlike in the direct clipper, because queued vertices
    // have room for it. The second material travels as an integer key.
    QueueClippedFace<Attrs>(*this, m_face, camera, material, reinterpret_cast<uintptr_t>(second),
        m_objectParam, m_vertices, m_polygons);
}

// Each draw mode's clipper and queue operation over its attribute set.
#define MORVANE_SOFT_CLIPPERS(Name, Mode, Attrs)                                                             \
    void C3DRenderer::ClipSoft##Name(const C3DCamera& camera)                                                \
    {                                                                                                        \
        ClipSoft<Attrs>(camera);                                                                             \
    }                                                                                                        \
    void C3DRenderer::DeferSoft##Name(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second)   \
    {                                                                                                        \
        DeferSoft<Attrs>(camera, material, second);                                                          \
    }

// The expansion yields ordinary members, which the draw-mode table can hold as member pointers.
MORVANE_FOR_EACH_DRAW_MODE(MORVANE_SOFT_CLIPPERS)

#undef MORVANE_SOFT_CLIPPERS
