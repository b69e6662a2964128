/*
 * Draws deferred polygons in ascending depth order through a quad batch. DrawDeferredPolygons
 * sorts pointers to the records, then emits each record's vertices from the shared list, changing
 * material only between runs. The sorted list points into the polygon vector, so it goes stale
 * once that vector reallocates.
 */
#include "render/DeferredQueue.h"

#include "gfx2d/QuadBatch.h"
#include "log/Log.h"
#include "render/RenderState.h"

#include <algorithm>

void SortDeferredPolygons(std::vector<C3DDeferredPolygon>& polygons, std::vector<C3DDeferredPolygon*>& sorted)
{
    sorted.clear();
    for (C3DDeferredPolygon& record : polygons)
        sorted.push_back(&record);
    // Stable, so equal depths keep their list order: depths 5, 2, 5 come out as second, first,
    // third.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const C3DDeferredPolygon* a, const C3DDeferredPolygon* b) { return a->depth < b->depth; });
}

void EmitDeferredPolygon(const std::vector<C3DClipVertex>& vertices, const C3DDeferredPolygon& record, CQuadBatch& batch)
{
    batch.BeginQuad();
    batch.m_stateFlags |= record.clipCodes;
    // Subtracting after the first test cannot wrap, as a sum could. With 12 vertices, first 10 and
    // count 3, 3 > 2 rejects the record.
    if (record.firstVertex > vertices.size() || record.vertexCount > vertices.size() - record.firstVertex) {
        Log("Erreur ( C3DRenderer \\ DrawDeferredPolygons ) : polygone de %u sommets hors de la liste (%u)",
            record.vertexCount, record.firstVertex);
        return;
    }
    const C3DClipVertex fresh;
    for (uint32_t k = 0; k < record.vertexCount; ++k) {
        const C3DClipVertex& v = vertices[record.firstVertex + k];
        // Attributes the format lacks come from the default-constructed vertex, not from whatever
        // v holds.
        const auto carried = [&](uint32_t bit) -> const C3DClipVertex& { return (record.format & bit) ? v : fresh; };
        batch.m_write->diffuse = carried(POLY_DIFFUSE).diffuse;
        batch.m_write->specular = carried(POLY_SPECULAR).specular;
        batch.SetVertexUV0(&carried(POLY_UV0).u0);
        batch.SetVertexUV1(&carried(POLY_UV1).u1);
        batch.EmitVertex(&v.x);
    }
}

void DrawDeferredPolygons(const std::vector<C3DClipVertex>& vertices, std::vector<C3DDeferredPolygon>& polygons,
    std::vector<C3DDeferredPolygon*>& sorted, CQuadBatch& batch, CD3DRenderState& state)
{
    if (polygons.empty())
        return;
    SortDeferredPolygons(polygons, sorted);
    const C3DMaterial* material = nullptr;
    uintptr_t second = 0;
    for (const C3DDeferredPolygon* record : sorted) {
        if (record->material != material || record->second != second) {
            // Quads already batched belong to the previous material, so they go out before the
            // state changes.
            batch.FlushQuads();
            state.SetD3DMaterial(&batch, record->material, record->second, record->objectParam);
            material = record->material;
            second = record->second;
        }
        EmitDeferredPolygon(vertices, *record, batch);
    }
    // No later material change follows the last run to flush it.
    batch.FlushQuads();
}
