// The first pass of the 3D pipeline on a grid of 10,201 vertices and 20,000
// faces (100 x 100 squares, four groups): the whole pass (positions and clip
// codes, culling, projection) of an object wholly inside the view and of one
// crossing its sides, stage one alone, under the portable routines and the
// x87 family's selection; beside the baselines: the same positions through
// C3DTransform::ApplyArray (the least a transform can do) and a memcpy of the
// positions into the pipeline's array.
#include "kit/db_meshes.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "math3d/Transform.h"
#include "platform/Clock.h"
#include "render/pipeline/Pipeline.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kObjectFlags = PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_LIGHTING;
constexpr uint32_t kCameraSpaceFlags = kObjectFlags | PIPE_CAMERA_SPACE;
constexpr uint32_t kCmovWord = 0x00808000;

const C3DMesh& Grid()
{
    static const C3DMesh mesh = KitRenderMesh(KitDbGrid(100));
    return mesh;
}

struct CScene {
    C3DCamera camera;
    C3DFrame frame;

    // inside: the grid wholly in view; else it crosses the left and right sides.
    explicit CScene(bool inside)
        : frame(nullptr, C3DVector(-50, -50, inside ? 400.0f : 60.0f))
    {
        camera.SetViewport(CScreenRect(0, 0, 639, 479));
        camera.SetCenter(320, 240);
        camera.SetFar(5000);
    }
};

void Pass(benchmark::State& state, bool inside, uint32_t flags, uint32_t features)
{
    CScene scene(inside);
    C3DPipeline pipe(2048, 2048, 16);
    pipe.SetCpuFeatures(features);
    const C3DMesh& mesh = Grid();
    for (auto _ : state) {
        pipe.TransformVertices(scene.camera, scene.frame, mesh, flags);
        benchmark::DoNotOptimize(pipe.m_screen.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.vertexCount);
}

void PassInsidePortable(benchmark::State& state)
{
    Pass(state, true, kObjectFlags, 0);
}
BENCHMARK(PassInsidePortable)->Unit(benchmark::kMicrosecond);

void PassInsideX87(benchmark::State& state)
{
    Pass(state, true, kObjectFlags, kCmovWord);
}
BENCHMARK(PassInsideX87)->Unit(benchmark::kMicrosecond);

void PassCrossingPortable(benchmark::State& state)
{
    Pass(state, false, kObjectFlags, 0);
}
BENCHMARK(PassCrossingPortable)->Unit(benchmark::kMicrosecond);

void PassCrossingCameraSpace(benchmark::State& state)
{
    Pass(state, false, kCameraSpaceFlags, 0);
}
BENCHMARK(PassCrossingCameraSpace)->Unit(benchmark::kMicrosecond);

// Stage one alone: positions and clip codes of every vertex.
void StageOneClip(benchmark::State& state)
{
    CScene scene(false);
    C3DPipeline pipe(2048, 2048, 16);
    const C3DMesh& mesh = Grid();
    pipe.ReserveForMesh(mesh);
    for (auto _ : state) {
        pipe.TransformClip(scene.camera, scene.frame, mesh, kCameraSpaceFlags);
        benchmark::DoNotOptimize(pipe.m_clipCodes.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.vertexCount);
}
BENCHMARK(StageOneClip)->Unit(benchmark::kMicrosecond);

// Baseline: the positions through the 3D foundation's transform.
void BaselineApplyArray(benchmark::State& state)
{
    CScene scene(false);
    const C3DMesh& mesh = Grid();
    const C3DTransform transform(scene.camera.GetFrame(), scene.frame, TRANSFORM_ALL);
    std::vector<C3DVector> out(mesh.vertexCount);
    for (auto _ : state) {
        transform.ApplyArray(mesh.positions.data(), out.data(), int(mesh.vertexCount));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.vertexCount);
}
BENCHMARK(BaselineApplyArray)->Unit(benchmark::kMicrosecond);

// Baseline: the positions copied, as much memory as stage one reads.
void BaselineMemcpy(benchmark::State& state)
{
    const C3DMesh& mesh = Grid();
    std::vector<C3DVector> out(mesh.vertexCount);
    for (auto _ : state) {
        std::memcpy(out.data(), mesh.positions.data(), mesh.vertexCount * sizeof(C3DVector));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh.vertexCount);
}
BENCHMARK(BaselineMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace
