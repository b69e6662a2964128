// The first pass of the 3D pipeline (TransformVertices: positions and clip
// codes, culling, projection) on grids of 2,049 and 4,097 vertices, wholly
// inside the view and crossing its top and bottom, under each processor
// family's vertex kernels beside the portable routines on the same vertices;
// then single stages, the portable routine beside the x87 kernel. This
// machine's feature word selects the x87 family: it must be at least as fast
// as the portable routines.
#include "kit/db_meshes.h"
#include "kit/fake_time.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "pixel/PixelCpu.h"
#include "render/pipeline/Pipeline.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kFlags = PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_LIGHTING;
constexpr uint32_t kPortableWord = 0;
constexpr uint32_t kCmovWord = 0x00808001;
constexpr uint32_t k3DNowWord = 0x80800001;
constexpr uint32_t kSseWord = 0x02808001; // the SSE family, with the processor's SSE instructions

struct CGrid {
    uint32_t cellsX, cellsY;
    C3DMesh mesh;
};

const CGrid& Grid(int64_t vertices)
{
    static const CGrid small { 2, 682, KitRenderMesh(KitDbGrid(2, 682)) }; // 2,049 vertices
    static const CGrid large { 16, 240, KitRenderMesh(KitDbGrid(16, 240)) }; // 4,097 vertices
    return vertices == 2049 ? small : large;
}

// A grid of `vertices` turned to face the camera at depth z, centred (2000:
// wholly inside; 40: crossing the top and bottom), and a pipeline of the family
// of `features`. The passes' timing records read the test kit's clock: every
// family makes the same calls, and the process clock's cost on a virtual
// machine would only blur the arithmetic being compared.
struct CBench {
    kit::FakeTime time;
    kit::UseFakeTime useTime { time };
    const CGrid& grid;
    C3DCamera camera;
    C3DFrame frame;
    C3DPipeline pipe { 2048, 2048, 16 };

    CBench(int64_t vertices, float z, uint32_t features)
        : grid(Prepare(vertices))
        , frame(nullptr, C3DVector(0.5f * float(grid.cellsX), -0.5f * float(grid.cellsY), z),
              CQuaternion(C3DVector(0.1f, 1, 0), 3.1f))
    {
        KitPipelineCamera(camera, CAMERA_PERSPECTIVE);
        camera.SetFar(5000);
        pipe.SetCpuFeatures(features);
        pipe.ReserveForMesh(grid.mesh);
    }
    static const CGrid& Prepare(int64_t vertices)
    {
        C3DFrame::ResetWorld();
        return Grid(vertices);
    }
};

// range(0): the vertex count; range(1): 1 inside, 0 crossing.
void Transform(benchmark::State& state, uint32_t features)
{
    CBench b(state.range(0), state.range(1) ? 2000.0f : 40.0f, features);
    for (auto _ : state) {
        b.pipe.TransformVertices(b.camera, b.frame, b.grid.mesh, kFlags);
        benchmark::DoNotOptimize(b.pipe.m_screen.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(b.grid.mesh.vertexCount));
}

void Args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "vertices", "inside" })
        ->Args({ 2049, 1 })
        ->Args({ 2049, 0 })
        ->Args({ 4097, 1 })
        ->Args({ 4097, 0 });
    b->Unit(benchmark::kMicrosecond);
}

void TransformPortable(benchmark::State& state)
{
    Transform(state, kPortableWord);
}
BENCHMARK(TransformPortable)->Apply(Args);

void TransformX87(benchmark::State& state)
{
    Transform(state, kCmovWord);
}
BENCHMARK(TransformX87)->Apply(Args);

// The x87 family in pairs of lanes, as on a processor without AVX2.
void TransformX87Pairs(benchmark::State& state)
{
    SetPixelCpuFeatureOverride(PIXEL_CPU_SSE2);
    Transform(state, kCmovWord);
    ClearPixelCpuFeatureOverride();
}
BENCHMARK(TransformX87Pairs)->Apply(Args);

void Transform3DNow(benchmark::State& state)
{
    Transform(state, k3DNowWord);
}
BENCHMARK(Transform3DNow)->Apply(Args);

void TransformSse(benchmark::State& state)
{
    Transform(state, kSseWord);
}
BENCHMARK(TransformSse)->Apply(Args);

// One stage routine alone, the family's row of the stage for the flag word.
void Stage(
    benchmark::State& state, uint32_t features, EPipeStage stage, uint32_t flags, int64_t vertices, float z)
{
    CBench b(vertices, z, features);
    C3DStageCall call { b.camera, &b.frame, {}, b.grid.mesh, flags };
    const C3DStageRow* row = SelectStageRoutine(EPipeEntry::Vertices, stage, flags, KernelFamily(features));
    for (auto _ : state) {
        PrepareKernels(KernelFamily(features));
        row->routine(b.pipe, call);
        benchmark::DoNotOptimize(b.pipe.m_clipCodes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(b.grid.mesh.vertexCount));
}

// Stage two's inside culling alone on the grids (2,728 and 7,680 faces).
void CullInside(benchmark::State& state)
{
    Stage(state, uint32_t(state.range(0)), EPipeStage::Two, kFlags | PIPE_INSIDE, state.range(1), 2000.0f);
}
BENCHMARK(CullInside)
    ->ArgNames({ "features", "vertices" })
    ->ArgsProduct({ { kPortableWord, kCmovWord }, { 2049, 4097 } })
    ->Unit(benchmark::kMicrosecond);

// Stage one alone in camera space (no box test: positions and clip codes of
// every vertex) on the 4,097-vertex grid crossing the top and bottom.
void StageOne(benchmark::State& state)
{
    Stage(state, uint32_t(state.range(0)), EPipeStage::One, kFlags | PIPE_CAMERA_SPACE, 4097, 40.0f);
}
BENCHMARK(StageOne)->ArgName("features")->Arg(kPortableWord)->Arg(kCmovWord)->Unit(benchmark::kMicrosecond);

// The SSE family's single stages beside the rows above: the grouped inside
// culling, and the single-vertex stage one of camera space.
BENCHMARK(CullInside)
    ->ArgNames({ "features", "vertices" })
    ->ArgsProduct({ { kSseWord }, { 2049, 4097 } })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(StageOne)->ArgName("features")->Arg(kSseWord)->Unit(benchmark::kMicrosecond);

} // namespace
