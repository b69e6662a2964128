// The software path's drawing of the deferred queue at the end of a 3D frame:
// the records sorted farthest first, each drawn as a fan of triangles through
// the rasteriser, the rasteriser set up again only where the material or the
// second key changes between consecutive records.
#include "log/Log.h"
#include "math3d/Material.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"

namespace {

// A queued vertex as the next raster record: its colour when it carries one,
// its stage-0 pair when it carries one, its position and 1/z.
void EmitQueuedVertex(const C3DClipVertex& v, uint32_t format)
{
    if (format & POLY_DIFFUSE)
        C3DRenderer::SetRasterVertexColor(UnpackARGB(v.diffuse));
    if (format & POLY_UV0) {
        g_pRasterVertexEnd->u = v.u0;
        g_pRasterVertexEnd->v = v.v0;
    }
    C3DRenderer::EmitRasterVertex(C3DVector4(v.x, v.y, v.z, v.rhw));
}

} // namespace

void C3DRenderer::DrawDeferredSoftware()
{
    CSoftRasterizer* rasterizer = SoftTarget();
    const CSoftRenderState* state = SoftState();
    if (m_polygons.empty() || !rasterizer || !state)
        return;
    SortDeferredPolygons(m_polygons, m_sorted);
    StartTiming(TIMING_DRAW);

    bool haveCurrent = false;
    const C3DMaterial* material = nullptr;
    uintptr_t second = 0;
    for (const C3DDeferredPolygon* record : m_sorted) {
        if (!haveCurrent || record->material != material || record->second != second) {
            UnbindMaterialTexture(rasterizer, material);
            haveCurrent = true;
            material = record->material;
            second = record->second;
            state->ApplyQueuedMaterial(rasterizer, material);
        }
        const size_t first = record->firstVertex;
        const size_t count = record->vertexCount;
        if (first > m_vertices.size() || count > m_vertices.size() - first) {
            Log("Erreur ( C3DRenderer \\ DrawDeferredSoftware ) : polygone de %zu sommets a partir de %zu "
                "hors de la "
                "liste (%zu sommets), ignore",
                count, first, m_vertices.size());
            continue;
        }
        rasterizer->m_nClipCode = record->clipCodes & CLIP_PLANES;
        const C3DClipVertex* v = &m_vertices[first];
        for (size_t i = 2; i < count; ++i) {
            g_pRasterVertexEnd = g_RasterVertex;
            EmitQueuedVertex(v[0], record->format);
            EmitQueuedVertex(v[i - 1], record->format);
            EmitQueuedVertex(v[i], record->format);
            FlushRasterPolygon();
        }
    }
    UnbindMaterialTexture(rasterizer, material);
    StopTiming(TIMING_DRAW);
}
