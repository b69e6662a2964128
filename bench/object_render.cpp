// Object rendering and the software drawing of the deferred queue, into a
// rasteriser whose triangle routine does nothing:
// - RenderSoftwareGrid: the whole sequence for a height field of 5,000 faces
//   (transform, face materials, texture coordinates, its draw variant),
//   beside its baseline TransformOnly, the transform pass alone;
// - DrawDeferred: 600 queued polygons of four vertices over four materials in
//   runs, sorted, set up per change and drawn as fans, beside SortOnly (the
//   stable pointer sort alone) and EmitInQueueOrder (the same vertices written
//   into the raster records unsorted, without any set-up).
#include "kit/db_meshes.h"
#include "kit/null_rasterizer.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Frame.h"
#include "math3d/Material.h"
#include "math3d/Quaternion.h"
#include "raster/Raster.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

struct CGridScene {
    CGridScene()
    {
        C3DFrame::ResetWorld();
        KitPipelineCamera(camera, CAMERA_PERSPECTIVE);
        renderer.m_output = C3DSoftOutput { &raster, &state };
        mesh.groupMaterials.assign(mesh.groupFaceCounts.size(), &material);
    }
    kit::NullRasterizer raster;
    CSoftRenderState state;
    C3DRenderer renderer { nullptr };
    C3DCamera camera;
    // Turned to face the camera, centred on its axis.
    C3DFrame frame { nullptr, C3DVector(25, -25, 60), CQuaternion(C3DVector(0, 1, 0), 3.14159265f) };
    C3DMesh mesh = KitRenderMesh(KitDbGrid(50));
    C3DMaterial material;
};

void RenderSoftwareGrid(benchmark::State& state)
{
    CGridScene s;
    uint32_t drawn = 0;
    g_pfnRasterTriangle = [] {};
    for (auto _ : state) {
        s.renderer.RenderSoftware(s.camera, s.frame, s.mesh, 0x300000, 0);
        benchmark::DoNotOptimize(g_RasterVertex);
    }
    for (uint32_t f = 0; f < s.mesh.faceCount; ++f)
        drawn += (s.renderer.m_faceCodes[f] & (FACE_HIDDEN | CLIP_PLANES)) == 0;
    state.counters["faces_drawn"] = drawn;
    state.SetItemsProcessed(state.iterations() * s.mesh.faceCount);
}
BENCHMARK(RenderSoftwareGrid);

void TransformOnly(benchmark::State& state)
{
    CGridScene s;
    for (auto _ : state) {
        s.renderer.TransformVertices(s.camera, s.frame, s.mesh, 0x300000);
        benchmark::DoNotOptimize(s.renderer.m_screen.data());
    }
    state.SetItemsProcessed(state.iterations() * s.mesh.faceCount);
}
BENCHMARK(TransformOnly);

constexpr uint32_t kPolygons = 600;

struct CQueue {
    CQueue()
    {
        renderer.m_output = C3DSoftOutput { &raster, &state };
        for (uint32_t m = 0; m < 4; ++m)
            materials[m].color1 = C3DVector4(0.25f * float(m), 0.5f, 1.0f, 1.0f);
        for (uint32_t p = 0; p < kPolygons; ++p) {
            C3DDeferredPolygon& record = renderer.m_polygons.emplace_back();
            record.format = POLY_DIFFUSE | POLY_UV0;
            record.vertexCount = 4;
            record.firstVertex = uint32_t(renderer.m_vertices.size());
            // Runs of about ten polygons of one material, depths shuffled within 64 steps.
            record.material = &materials[(p / 10) % 4];
            record.depth = float((p * 37) % 64) / 64.0f;
            for (uint32_t k = 0; k < 4; ++k) {
                C3DClipVertex& v = renderer.m_vertices.emplace_back();
                v.x = float(p % 600);
                v.y = float(k * 10);
                v.rhw = record.depth;
                v.diffuse = 0xFF000000u | p * 2654435761u >> 8;
                v.u0 = float(k) * 0.25f;
            }
        }
    }
    kit::NullRasterizer raster;
    CSoftRenderState state;
    C3DRenderer renderer { nullptr };
    C3DMaterial materials[4];
};

void DrawDeferred(benchmark::State& state)
{
    CQueue q;
    for (auto _ : state) {
        q.renderer.DrawDeferredSoftware();
        benchmark::DoNotOptimize(g_RasterVertex);
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(DrawDeferred);

void SortOnly(benchmark::State& state)
{
    CQueue q;
    for (auto _ : state) {
        SortDeferredPolygons(q.renderer.m_polygons, q.renderer.m_sorted);
        benchmark::DoNotOptimize(q.renderer.m_sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(SortOnly);

void EmitInQueueOrder(benchmark::State& state)
{
    CQueue q;
    for (auto _ : state) {
        for (const C3DDeferredPolygon& record : q.renderer.m_polygons) {
            const C3DClipVertex* v = &q.renderer.m_vertices[record.firstVertex];
            for (uint32_t i = 2; i < record.vertexCount; ++i) {
                g_pRasterVertexEnd = g_RasterVertex;
                for (const C3DClipVertex* c : { &v[0], &v[i - 1], &v[i] }) {
                    C3DRenderer::SetRasterVertexColor(UnpackARGB(c->diffuse));
                    g_pRasterVertexEnd->u = c->u0;
                    g_pRasterVertexEnd->v = c->v0;
                    C3DRenderer::EmitRasterVertex(C3DVector4(c->x, c->y, c->z, c->rhw));
                }
                benchmark::DoNotOptimize(g_RasterVertex);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(EmitInQueueOrder);

} // namespace
