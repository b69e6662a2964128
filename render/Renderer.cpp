/*
 * Turns sprite polygons into projected screen vertices and draws the resulting queue through the
 * quad batch. AddPolygon reads the view and material set beforehand, so both must be in place
 * before it runs. Each record refers to its vertices by index, and the sorted list points into the
 * records, so the three lists are emptied together.
 */
#include "render/Renderer.h"

#include "gfx2d/QuadBatch.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "render/RenderState.h"

namespace {

constexpr uint32_t kClipNear = 16;

} // namespace

C3DRenderer::C3DRenderer(CQuadBatch* batch, CD3DRenderState* state)
    : C3DRenderBase(2048, 2048, 16)
{
    m_output = C3DHardOutput { batch, state };
    m_vertices.reserve(2048);
    m_polygons.reserve(2048);
    m_sorted.reserve(2048);
}

double C3DRenderer::Now() const
{
    return m_now ? m_now() : CWin32Clock::Global().Now();
}

void C3DRenderer::ClearPolygons()
{
    m_vertices.clear();
    m_polygons.clear();
    m_sorted.clear();
}

void C3DRenderer::SetView(const C3DTransform& transform, C3DCamera* camera)
{
    m_transform = transform;
    m_camera = camera;
}

void C3DRenderer::AddPolygon(const C3DVector* corners, const float (*uv)[2], int count)
{
    if (!m_camera)
        return;
    C3DDeferredPolygon record;
    record.format = POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0 | POLY_UV1;
    record.material = m_material;
    record.firstVertex = uint32_t(m_vertices.size());
    bool rejected = false;
    for (int k = 0; k < count; ++k) {
        m_u = uv[k][0];
        m_v = uv[k][1];
        if (rejected)
            continue;
        const C3DVector p = m_transform.Apply(corners[k]);
        const uint32_t code = m_camera->ClipPoint(p);
        // One corner with the near bit drops the whole polygon; nothing is cut here. The loop
        // still runs on, leaving m_u and m_v at the last corner's values.
        if (code & kClipNear) {
            rejected = true;
            continue;
        }
        const C3DVector4 s = m_camera->ProjectVertex(p);
        C3DClipVertex v;
        v.x = s.x;
        v.y = s.y;
        v.z = s.z;
        v.rhw = s.w;
        v.u0 = m_u;
        v.v0 = m_v;
        m_vertices.push_back(v);
        record.clipCodes |= code;
        record.depth += s.w;
        ++record.vertexCount;
    }
    // Vertices stored before a rejection stay without a record; the next polygon starts at the
    // list's current size and so skips them.
    if (rejected || record.vertexCount == 0)
        return;
    // The sort depth is the mean of the corners' fourth projected value: 0.5, 0.5, 0.25 and 0.25
    // give 0.375.
    record.depth /= float(record.vertexCount);
    m_polygons.push_back(record);
}

void C3DRenderer::DrawSortedSpritePolygons()
{
    CQuadBatch* batch = HardTarget();
    CD3DRenderState* state = HardState();
    if (m_polygons.empty() || !batch)
        return;
    if (!state) {
        Log("Erreur ( C3DRenderer \\ DrawSortedSpritePolygons ) : pas de bloc d'etats Direct3D, %u polygones non dessines",
            uint32_t(m_polygons.size()));
        return;
    }
    const double start = Now();
    DrawDeferredPolygons(m_vertices, m_polygons, m_sorted, *batch, *state);
    m_drawTime += Now() - start;
}
