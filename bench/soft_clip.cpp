// The software path's near and far clipping and its deferred queue on 600
// faces that each have one corner nearer than the near plane (a four-vertex
// polygon each): cut into the raster records and drawn by a triangle routine
// that does nothing, with diffuse colour and stage-0 pairs (the fullest raster
// member) and positions alone; cut and queued with all four attributes; beside
// the baselines: the same faces written unclipped into the raster records (what
// a face crossing no plane costs) and queued whole. The Direct3D path's direct
// clippers cut the same faces into a quad batch (no device: nothing is drawn),
// beside the same faces' corners copied into the batch unclipped; its queue
// clippers are the software path's queue operation itself (QueueClippedAll).
#include "gfx2d/QuadBatch.h"
#include "math3d/Camera.h"
#include "raster/Raster.h"
#include "raster/RasterSetup.h"
#include "render/Renderer.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr uint32_t kFaces = 600; // 1,800 vertices: within the pipeline's first 2,048

struct CFaces {
    CQuadBatch batch;
    C3DRenderer renderer { nullptr };
    C3DCamera camera;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> diffuse, specular;
    std::vector<C3DVector2> uv0, uv1;
    std::vector<uint8_t> codes;

    // crossing: corner 0 of every face nearer than the near plane.
    explicit CFaces(bool crossing)
    {
        camera.SetViewport(CScreenRect(0, 0, 639, 479));
        camera.SetCenter(320, 240);
        camera.SetFar(5000);
        for (uint32_t v = 0; v < kFaces * 3; ++v) {
            const float k = float(v % 97);
            const C3DVector p(k - 48.0f, float(v % 13) - 6.0f, v % 3 == 0 && crossing ? 0.5f : 3.0f + k);
            renderer.m_positions[v] = C3DVector4(p.x, p.y, p.z, 1.0f);
            renderer.m_clipCodes[v] = uint8_t(camera.ClipDepthBits(p));
            renderer.m_screen[v] = camera.ProjectVertex(p);
            indices.push_back(uint16_t(v));
            diffuse.push_back(0xFF000000u | v * 2654435761u >> 8);
            specular.push_back(v * 40503u);
            uv0.emplace_back(k / 97.0f, float(v % 13) / 13.0f);
            uv1.emplace_back(k / 50.0f, float(v % 7));
        }
        for (uint32_t f = 0; f < kFaces; ++f)
            codes.push_back(crossing ? uint8_t(CLIP_NEAR) : uint8_t(0));
        renderer.m_currentDiffuse = diffuse.data();
        renderer.m_currentSpecular = specular.data();
        renderer.m_vertices.reserve(kFaces * 4);
        renderer.m_polygons.reserve(kFaces);
        g_pfnRasterTriangle = [] {};
        g_nRasterCachedState = RASTER_FLAT;
    }
    // The Direct3D path: the batch as the renderer's target.
    void Hardware() { renderer.m_output = C3DHardOutput { &batch, nullptr }; }
    // The cursors on face f.
    void At(uint32_t f)
    {
        renderer.m_face = C3DFaceCursor { &indices[3 * f], &indices[3 * f], &codes[f] };
        renderer.m_stageCoords[0] = &uv0[3 * f];
        renderer.m_stageCoords[1] = &uv1[3 * f];
    }
};

template <class Each> void Faces(benchmark::State& state, bool crossing, Each each, bool hardware = false)
{
    CFaces faces(crossing);
    if (hardware)
        faces.Hardware();
    for (auto _ : state) {
        faces.renderer.m_vertices.clear();
        faces.renderer.m_polygons.clear();
        faces.batch.Rewind();
        for (uint32_t f = 0; f < kFaces; ++f) {
            faces.At(f);
            each(faces);
        }
        benchmark::DoNotOptimize(g_RasterVertex);
        benchmark::DoNotOptimize(faces.renderer.m_vertices.data());
        benchmark::DoNotOptimize(faces.batch.m_write);
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}

void ClipDiffuseTex1(benchmark::State& state)
{
    Faces(state, true, [](CFaces& f) { f.renderer.ClipSoftDiffuseTex1(f.camera); });
}

void ClipGeneric(benchmark::State& state)
{
    Faces(state, true, [](CFaces& f) { f.renderer.ClipSoftGeneric(f.camera); });
}

void QueueClippedAll(benchmark::State& state)
{
    Faces(
        state, true, [](CFaces& f) { f.renderer.DeferSoftDiffuseSpecularTex2(f.camera, nullptr, nullptr); });
}

// Baseline: the three corners written as raster records and drawn, as an
// unclipped face of the diffuse, textured member is.
void UnclippedDiffuseTex1(benchmark::State& state)
{
    Faces(state, false, [](CFaces& f) {
        g_pRasterVertexEnd = g_RasterVertex;
        for (int k = 0; k < 3; ++k) {
            const uint16_t v = f.renderer.m_face.positions[k];
            g_pRasterVertexEnd->u = f.renderer.m_stageCoords[0][k].u;
            g_pRasterVertexEnd->v = f.renderer.m_stageCoords[0][k].v;
            C3DRenderer::SetRasterVertexColor(UnpackARGB(f.renderer.m_currentDiffuse[v]));
            C3DRenderer::EmitRasterVertex(f.renderer.m_screen[v]);
        }
        f.renderer.FlushRasterPolygon();
    });
}

// Baseline: the same faces queued whole.
void QueueWholeAll(benchmark::State& state)
{
    Faces(state, false, [](CFaces& f) {
        QueueWholeFace<0xF>(
            f.renderer, f.renderer.m_face, nullptr, 0, 0, f.renderer.m_vertices, f.renderer.m_polygons);
    });
}

void D3DClipAll(benchmark::State& state)
{
    Faces(state, true, [](CFaces& f) { f.renderer.ClipEmitD3DDiffuseSpecularTex2(f.camera); }, true);
}

void D3DClipGeneric(benchmark::State& state)
{
    Faces(state, true, [](CFaces& f) { f.renderer.ClipEmitD3DGeneric(f.camera); }, true);
}

// Baseline: the three corners copied into the batch with all four attributes,
// as an unclipped face of the fullest mode is.
void D3DUnclippedAll(benchmark::State& state)
{
    Faces(
        state, false,
        [](CFaces& f) {
            CQuadBatch& batch = f.batch;
            batch.BeginQuad();
            batch.m_stateFlags |= *f.renderer.m_face.code;
            for (int k = 0; k < 3; ++k) {
                const uint16_t v = f.renderer.m_face.positions[k];
                batch.m_write->diffuse = f.renderer.m_currentDiffuse[v];
                batch.m_write->specular = f.renderer.m_currentSpecular[v];
                batch.SetVertexUV0(&f.renderer.m_stageCoords[0][k].u);
                batch.SetVertexUV1(&f.renderer.m_stageCoords[1][k].u);
                const C3DVector4& s = f.renderer.m_screen[v];
                const float position[4] = { s.x, s.y, s.z, s.w };
                batch.EmitVertex(position);
            }
        },
        true);
}

BENCHMARK(ClipDiffuseTex1);
BENCHMARK(ClipGeneric);
BENCHMARK(UnclippedDiffuseTex1);
BENCHMARK(QueueClippedAll);
BENCHMARK(QueueWholeAll);
BENCHMARK(D3DClipAll);
BENCHMARK(D3DClipGeneric);
BENCHMARK(D3DUnclippedAll);

} // namespace
