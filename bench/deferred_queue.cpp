// The end-of-frame drawing of the deferred polygon queue on the Direct3D path:
// 2,000 translucent triangles of eight materials at scattered depths, sorted
// far to near and written through the quad batch with a material set-up at
// each change (no device: the set-up and the draws cost their bookkeeping
// alone), beside the baseline of the same records written in queue order with
// no sort and no set-up, and the sort by itself.
#include "gfx2d/QuadBatch.h"
#include "math3d/Material.h"
#include "render/DeferredQueue.h"
#include "render/RenderState.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr uint32_t kPolygons = 2000;

struct CQueue {
    std::vector<C3DMaterial> materials = std::vector<C3DMaterial>(8);
    std::vector<C3DClipVertex> vertices;
    std::vector<C3DDeferredPolygon> polygons;
    std::vector<C3DDeferredPolygon*> sorted;

    CQueue()
    {
        for (C3DMaterial& m : materials)
            m.flags = MATERIAL_VARIABLE_TRANSPARENCY;
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < kPolygons; ++i) {
            seed = seed * 1103515245u + 12345u;
            C3DDeferredPolygon& record = polygons.emplace_back();
            record.material = &materials[(seed >> 16) % 8];
            record.format = POLY_DIFFUSE | POLY_UV0;
            record.vertexCount = 3;
            record.firstVertex = uint32_t(vertices.size());
            for (int k = 0; k < 3; ++k) {
                C3DClipVertex& v = vertices.emplace_back();
                v.x = float(i % 640);
                v.y = float(k * 10);
                v.rhw = float((seed >> 8) & 0xFFFF) / 65536.0f + 0.01f;
                v.diffuse = 0x80FFFFFF;
                record.depth += v.rhw;
            }
            record.depth *= 0.33333334f;
        }
    }
};

void BM_SortedDrawing(benchmark::State& state)
{
    CQueue queue;
    CQuadBatch batch;
    CD3DRenderState block;
    for (auto _ : state) {
        DrawDeferredPolygons(queue.vertices, queue.polygons, queue.sorted, batch, block);
        benchmark::DoNotOptimize(batch.m_overrideColor);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPolygons);
}
BENCHMARK(BM_SortedDrawing);

void BM_SortAlone(benchmark::State& state)
{
    CQueue queue;
    for (auto _ : state) {
        SortDeferredPolygons(queue.polygons, queue.sorted);
        benchmark::DoNotOptimize(queue.sorted.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPolygons);
}
BENCHMARK(BM_SortAlone);

// Baseline: the records written in queue order, one batch, no sort, no set-up.
void BM_BaselineWrittenInOrder(benchmark::State& state)
{
    CQueue queue;
    CQuadBatch batch;
    for (auto _ : state) {
        for (const C3DDeferredPolygon& record : queue.polygons)
            EmitDeferredPolygon(queue.vertices, record, batch);
        batch.FlushQuads();
        benchmark::DoNotOptimize(batch.m_stateFlags);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPolygons);
}
BENCHMARK(BM_BaselineWrittenInOrder);

} // namespace
