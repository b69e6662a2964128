#include "gfx2d/QuadBatch.h"

#include "log/Log.h"
#include "platform/DirectX.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::is_trivial_v<CQuadVertex>, "the batch storage is zeroed by the allocator");

CQuadBatch::CQuadBatch()
    : m_storage(static_cast<CQuadVertex*>(std::calloc(QUAD_BATCH_CAPACITY, sizeof(CQuadVertex))))
{
    if (!m_storage)
        throw std::bad_alloc();
    m_vertices = m_write = m_quadStart = m_storage.get();
}

void CQuadBatch::FreeStorage::operator()(CQuadVertex* p) const
{
    std::free(p);
}

CQuadBatch::~CQuadBatch() = default;

void CQuadBatch::AddQuadVertex(const C3DVector& position)
{
    m_write->x = position.x;
    m_write->y = position.y;
    m_write->z = 1.0f - position.z;
    m_write->rhw = position.z;
    Commit();
}

void CQuadBatch::EmitVertex(const float* position)
{
    m_write->x = position[0];
    m_write->y = position[1];
    m_write->z = position[2];
    m_write->rhw = position[3];
    Commit();
}

void CQuadBatch::SetVertexUV0(const float* uv)
{
    m_write->u0 = uv[0];
    m_write->v0 = uv[1];
}

void CQuadBatch::SetVertexUV1(const float* uv)
{
    m_write->u1 = uv[0];
    m_write->v1 = uv[1];
}

void CQuadBatch::Commit()
{
    if (m_useColor)
        m_write->diffuse = m_overrideColor;
    else if (m_useAlpha)
        m_write->diffuse = (m_write->diffuse & 0x00FFFFFF) | m_overrideAlpha;
    ++m_write;
    const bool completes = m_write - m_quadStart > 3;
    // The completion writes two records; the caller then writes into the next one.
    MakeRoom(completes ? 3 : 1);
    if (!completes)
        return;
    CQuadVertex* v = m_write - 1; // the vertex just appended
    v[1] = *m_quadStart;
    v[2] = v[0];
    v[0] = v[-1];
    m_write = v + 3;
}

void CQuadBatch::MakeRoom(uint32_t records)
{
    if (m_write + records <= m_vertices + QUAD_BATCH_CAPACITY)
        return;
    if (m_quadStart == m_vertices) {
        // One polygon larger than the whole batch: nothing of it can be drawn whole.
        Log("Erreur ( C3DWorld \\ AddQuadVertex ) : polygone de %u sommets trop grand pour le lot, ignore",
            uint32_t(m_write - m_vertices));
        m_write = m_quadStart = m_vertices;
        return;
    }
    Draw(m_vertices, uint32_t(m_quadStart - m_vertices));
    const size_t kept = size_t(m_write - m_quadStart);
    memmove(m_vertices, m_quadStart, kept * sizeof(CQuadVertex));
    m_quadStart = m_vertices;
    m_write = m_vertices + kept;
}

void CQuadBatch::Draw(CQuadVertex* first, uint32_t count)
{
    if (!count || !g_D3DDevice)
        return;
    D3DSaid(g_D3DDevice->DrawPrimitive(D3DPT_TRIANGLELIST, QUAD_BATCH_FVF, first, count, QUAD_BATCH_DRAW_FLAGS),
        "IDirect3DDevice3::DrawPrimitive");
}

void CQuadBatch::FlushQuads()
{
    if (m_write > m_vertices) {
        Draw(m_vertices, uint32_t(m_write - m_vertices));
        m_write = m_quadStart = m_vertices;
    }
    m_stateFlags = 0;
}
