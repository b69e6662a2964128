// The first pass of the 3D pipeline on a grid of 10,201 vertices and 20,000
// faces (100 x 100 squares, four groups): the whole pass (positions and clip
// codes, culling, projection) of an object wholly inside the view and of one
// crossing its sides, stage one alone, under the portable routines and the
// x87 family's selection; beside the baselines: the same positions through
// C3DTransform::ApplyArray (the least a transform can do) and a memcpy of the
// positions into the pipeline's array. Then the passes after it on the grid
// turned to face the camera: diffuse lighting in the object's space and in
// camera space, specular lighting and planar coordinates, beside one packed
// colour per shading vertex.
#include "render/pipeline/Pipeline.h"

#include "kit/db_meshes.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "math3d/Material.h"
#include "math3d/Transform.h"
#include "platform/Clock.h"
#include "render/Object.h"
#include "render/pipeline/PipelineLighting.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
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

// --- Texture coordinates and lighting -------------------------------------------

// The grid turned to face the camera (every face drawn), transformed, with one
// material for its four groups and four lights: an ambient, a directional, a
// point and an attenuated point light.
struct CLitGrid {
    C3DCamera camera;
    C3DFrame frame;
    C3DMaterial material;
    std::unique_ptr<C3DLight> lights[4];
    C3DPipeline pipe { 2048, 2048, 16 };
    uint32_t flags;

    explicit CLitGrid(uint32_t flagWord)
        : frame(nullptr, C3DVector(50, -50, 400), CQuaternion(C3DVector(0, 1, 0), 3.14159265f))
        , flags(flagWord)
    {
        camera.SetViewport(CScreenRect(0, 0, 639, 479));
        camera.SetCenter(320, 240);
        camera.SetFar(5000);
        material.color1 = C3DVector4(0.8f, 0.7f, 0.6f, 1.0f);
        material.color2 = C3DVector4(0.1f, 0.1f, 0.1f, 1.0f);
        material.color3 = C3DVector4(1, 1, 1, 1);
        material.color4 = C3DVector4(1, 1, 1, 1);
        material.value1 = 16.0f;
        const uint32_t kinds[4] = { LIGHT_AMBIENT, LIGHT_DIRECTIONAL, LIGHT_POINT | LIGHT_SPECULAR,
            LIGHT_POINT | LIGHT_ATTENUATION_CONSTANT | LIGHT_ATTENUATION_LINEAR };
        const C3DVector places[4]
            = { C3DVector(), C3DVector(0, 0, 300), C3DVector(20, 10, 350), C3DVector(-30, 0, 380) };
        for (int i = 0; i < 4; ++i) {
            lights[i] = std::make_unique<C3DLight>();
            lights[i]->flags = kinds[i];
            lights[i]->frame.SetPosition(nullptr, places[i]);
            lights[i]->colour1 = C3DVector4(0.2f, 0.2f, 0.2f, 0);
            lights[i]->colour2 = C3DVector4(0.6f, 0.6f, 0.5f, 1);
            lights[i]->colour3 = C3DVector4(1, 1, 1, 1);
            lights[i]->value1 = 1.0f;
            lights[i]->value2 = 0.01f;
            pipe.AddLight(lights[i].get());
        }
        pipe.TransformVertices(camera, frame, Grid(), flags);
        pipe.m_groupMaterials.assign(4, &material);
    }
};

using PLightPass = uint32_t* (C3DPipeline::*)(const C3DCamera&, const C3DFrame&, const C3DMesh&, uint32_t);

void Lighting(benchmark::State& state, uint32_t flags, PLightPass pass)
{
    CLitGrid lit(flags);
    const C3DMesh& mesh = Grid();
    for (auto _ : state) {
        lit.pipe.SetupLights(lit.camera, lit.frame, mesh, flags);
        benchmark::DoNotOptimize((lit.pipe.*pass)(lit.camera, lit.frame, mesh, flags));
    }
    state.SetItemsProcessed(state.iterations() * mesh.renderVertexCount);
}

void LightDiffuseObjectSpace(benchmark::State& state)
{
    Lighting(state, kObjectFlags, &C3DPipeline::LightDiffuse);
}
BENCHMARK(LightDiffuseObjectSpace)->Unit(benchmark::kMicrosecond);

// With the camera-space normal rebuild.
void LightDiffuseCameraSpace(benchmark::State& state)
{
    Lighting(state, kCameraSpaceFlags, &C3DPipeline::LightDiffuse);
}
BENCHMARK(LightDiffuseCameraSpace)->Unit(benchmark::kMicrosecond);

void LightSpecularObjectSpace(benchmark::State& state)
{
    Lighting(state, kObjectFlags | PIPE_SPECULAR_LIGHTING, &C3DPipeline::LightSpecular);
}
BENCHMARK(LightSpecularObjectSpace)->Unit(benchmark::kMicrosecond);

// Planar coordinates of both stages for every drawn face.
void TexCoordsPlanar(benchmark::State& state)
{
    CLitGrid lit(kObjectFlags);
    const C3DMesh& mesh = Grid();
    for (auto _ : state) {
        lit.pipe.SetTexGenMode(0, 16);
        lit.pipe.SetTexGenMode(1, 16);
        benchmark::DoNotOptimize(lit.pipe.SetupTexCoords(lit.camera, lit.frame, mesh, kObjectFlags));
    }
    state.SetItemsProcessed(state.iterations() * mesh.faceCount * 3);
}
BENCHMARK(TexCoordsPlanar)->Unit(benchmark::kMicrosecond);

// Baseline: the least a lighting pass does, one colour packed per shading vertex.
void BaselinePackOnly(benchmark::State& state)
{
    const C3DMesh& mesh = Grid();
    std::vector<uint32_t> out(mesh.renderVertexCount);
    C3DVector4 colour(10, 20, 30, 255);
    for (auto _ : state) {
        for (uint32_t i = 0; i < mesh.renderVertexCount; ++i)
            out[i] = PackLitColour(colour);
        benchmark::DoNotOptimize(out.data());
        colour.x += 1e-3f;
    }
    state.SetItemsProcessed(state.iterations() * mesh.renderVertexCount);
}
BENCHMARK(BaselinePackOnly)->Unit(benchmark::kMicrosecond);

} // namespace
