// The Direct3D path's near and far clippers: the two templates of
// render/FaceClip.h, instantiated per draw mode. On the direct path a face is
// cut against both planes into the quad batch (ClipFace with the batch as its
// sink); on the deferred path it is cut against one plane into the queue
// (QueueClippedFace, the software path's queue operation).
#include "gfx2d/QuadBatch.h"
#include "log/Log.h"
#include "math3d/Material.h"
#include "render/DrawModeTable.h"
#include "render/Renderer.h"
#include "render/d3d/D3DVertex.h"

namespace {

// Writes each point the clipper gives as the next vertex of the polygon being
// built in the batch: the mode's colour words, packed from their float form,
// and pairs, the other words as a fresh clip vertex has them, then the screen
// record, which emits the vertex (overrides, advance, triangle list).
template <uint32_t Attrs> struct CBatchSink {
    CQuadBatch& batch;

    void operator()(const C3DClipPoint& p) const
    {
        uint32_t diffuse = 0, specular = 0;
        if constexpr ((Attrs & POLY_DIFFUSE) != 0)
            diffuse = PackARGB(p.diffuse);
        if constexpr ((Attrs & POLY_SPECULAR) != 0)
            specular = PackARGB(p.specular);
        d3dvertex::Emit<Attrs>(batch, diffuse, specular, p.uv[0], p.uv[1], p.screen);
    }
};

} // namespace

template <uint32_t Attrs> void C3DRenderer::ClipEmitD3D(const C3DCamera& camera)
{
    CQuadBatch* batch = HardTarget();
    if (!batch) {
        Log("Erreur ( C3DRenderer \\ ClipEmitD3D ) : pas de lot de sommets, face non dessinee");
        return;
    }
    batch->BeginQuad();
    batch->m_stateFlags |= *m_face.code;
    ClipFace<Attrs>(*this, m_face, camera, CBatchSink<Attrs> { *batch });
}

template <uint32_t Attrs>
void C3DRenderer::ClipQueueD3D(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary)
{
    QueueClippedFace<Attrs>(
        *this, m_face, camera, material, secondary, m_objectParam, m_vertices, m_polygons);
}

// Each draw mode's two members over its attribute set.
#define MORVANE_D3D_CLIPPERS(Name, Mode, Attrs)                                                              \
    void C3DRenderer::ClipEmitD3D##Name(const C3DCamera& camera)                                             \
    {                                                                                                        \
        ClipEmitD3D<Attrs>(camera);                                                                          \
    }                                                                                                        \
    void C3DRenderer::ClipQueueD3D##Name(                                                                    \
        const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary)                                 \
    {                                                                                                        \
        ClipQueueD3D<Attrs>(camera, material, secondary);                                                    \
    }

MORVANE_FOR_EACH_DRAW_MODE(MORVANE_D3D_CLIPPERS)

#undef MORVANE_D3D_CLIPPERS
