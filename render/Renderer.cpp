#include "render/Renderer.h"

#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "platform/Clock.h"
#include "platform/DirectX.h"

#include <algorithm>

namespace {

constexpr uint32_t kClipNear = 16;

} // namespace

C3DRenderer::C3DRenderer(CQuadBatch* batch)
    : C3DRenderBase(2048, 2048, 16)
{
    m_output = C3DHardOutput { batch, nullptr };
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
    if (rejected || record.vertexCount == 0)
        return;
    record.depth /= float(record.vertexCount);
    m_polygons.push_back(record);
}

void C3DRenderer::SortPolygons()
{
    m_sorted.clear();
    for (C3DDeferredPolygon& record : m_polygons)
        m_sorted.push_back(&record);
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
        [](const C3DDeferredPolygon* a, const C3DDeferredPolygon* b) { return a->depth < b->depth; });
}

void C3DRenderer::DrawSortedSpritePolygons()
{
    CQuadBatch* target = HardTarget();
    if (m_polygons.empty() || !target)
        return;
    CQuadBatch& batch = *target;
    SortPolygons();
    const double start = Now();

    bool haveLast = false;
    const C3DMaterial* lastMaterial = nullptr;
    uintptr_t lastSecond = 0;
    for (const C3DDeferredPolygon* record : m_sorted) {
        if (!haveLast || record->material != lastMaterial || record->second != lastSecond) {
            if (batch.HasVertices())
                batch.FlushQuads();
            batch.m_stateFlags = 0;
            haveLast = true;
            lastMaterial = record->material;
            lastSecond = record->second;
            SetD3DMaterial(&batch, record->material, record->second, record->objectParam);
        }
        batch.BeginQuad();
        batch.m_stateFlags |= record->clipCodes;
        for (uint32_t k = 0; k < record->vertexCount; ++k) {
            const C3DClipVertex& v = m_vertices[record->firstVertex + k];
            CQuadVertex* out = batch.m_write;
            out->x = v.x;
            out->y = v.y;
            out->z = v.z;
            out->rhw = v.rhw;
            if (record->format & POLY_DIFFUSE)
                out->diffuse = v.diffuse;
            if (record->format & POLY_SPECULAR)
                out->specular = v.specular;
            if (record->format & POLY_UV0) {
                out->u0 = v.u0;
                out->v0 = v.v0;
            }
            if (record->format & POLY_UV1) {
                out->u1 = v.u1;
                out->v1 = v.v1;
            }
            batch.Commit();
        }
    }
    batch.FlushQuads();
    m_drawTime += Now() - start;
}

void SetD3DMaterial(CQuadBatch* batch, const C3DMaterial* material, uintptr_t, uint32_t)
{
    IDirect3DDevice3* device = g_D3DDevice;
    if (!device)
        return;
    if (batch)
        batch->m_useAlpha = 0;
    CTexture* texture = material ? material->texture : nullptr;
    device->SetTexture(0, texture ? texture->m_texture : nullptr);
    if (!material) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        return;
    }
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    if (material->flags & MATERIAL_TEXTURE_FACTOR) {
        device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, PackARGB(material->BaseColor()));
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
        const bool test = (material->flags & MATERIAL_OPACITY) != 0;
        device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, test ? 1 : 0);
        if (test) {
            device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
            device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        }
        return;
    }
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, texture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    if (texture && CountMaskBits(texture->m_format.aMask) > 1) {
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        return;
    }
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    if (batch) {
        batch->m_useAlpha = 1;
        batch->m_overrideAlpha = PackARGB(material->BaseColor()) & 0xFF000000;
    }
}
