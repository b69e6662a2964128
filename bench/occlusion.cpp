// The occluder's hot paths at side 128 (the size its vector bodies were made
// for): the clear beside a memset of the same 32 KB; the pyramid build beside a
// memcpy of the depth level it reads; the reduction of a 512 x 512 depth
// surface ("z32" and "d32", 4 x 4 blocks) beside a memcpy of the source; the
// rectangle test on a half-hidden scene beside the naive test it replaces (a
// scan of every depth pixel under the rectangle); and the pipeline's object
// test: a hidden 10,201-vertex grid rejected before its vertices, beside the
// same grid transformed without the test.
#include "kit/db_meshes.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "platform/Clock.h"
#include "render/occlusion/OcclusionBuffer.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSide = 128;
constexpr uint32_t kSourceSide = 512;

// Depths of a scene: a near wall over the left half, far ground elsewhere,
// some noise.
void FillScene(COcclusionBuffer& buffer)
{
    std::mt19937 random(128);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            buffer.DepthRow(y)[x] = uint16_t((x < kSide / 2 ? 20000 : 1000) + random() % 500);
}

void Clear(benchmark::State& state)
{
    COcclusionBuffer buffer(kSide);
    for (auto _ : state) {
        buffer.Clear();
        benchmark::DoNotOptimize(buffer.DepthRow(0));
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(Clear);

void BaselineMemset(benchmark::State& state)
{
    std::vector<uint16_t> level(kSide * kSide);
    for (auto _ : state) {
        std::memset(level.data(), 0, level.size() * 2);
        benchmark::DoNotOptimize(level.data());
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(BaselineMemset);

void BuildPyramid(benchmark::State& state)
{
    COcclusionBuffer buffer(kSide);
    FillScene(buffer);
    for (auto _ : state) {
        buffer.BuildPyramid();
        benchmark::DoNotOptimize(buffer.m_levelData[1]);
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(BuildPyramid);

void BaselineMemcpyLevel(benchmark::State& state)
{
    COcclusionBuffer buffer(kSide);
    std::vector<uint16_t> copy(kSide * kSide);
    for (auto _ : state) {
        std::memcpy(copy.data(), buffer.DepthRow(0), copy.size() * 2);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(BaselineMemcpyLevel);

void Downsample(benchmark::State& state, uint32_t format)
{
    CMemPixelBuffer source(kSourceSide, kSourceSide, PixelFormatFromId(format));
    std::mt19937 random(512);
    for (uint32_t y = 0; y < kSourceSide; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(source.Row(y));
        for (uint32_t x = 0; x < kSourceSide; ++x) {
            const float depth = float(random() % 30000) / 32768.0f;
            row[x] = format == PFID_D32 ? std::bit_cast<uint32_t>(depth) : uint32_t(random());
        }
    }
    COcclusionBuffer buffer(kSide);
    for (auto _ : state) {
        DownsampleDepth(buffer.DepthSurface(), source);
        benchmark::DoNotOptimize(buffer.DepthRow(0));
    }
    state.SetBytesProcessed(state.iterations() * kSourceSide * kSourceSide * 4);
}

void DownsampleZ32(benchmark::State& state)
{
    Downsample(state, PFID_Z32);
}
BENCHMARK(DownsampleZ32);

void DownsampleD32(benchmark::State& state)
{
    Downsample(state, PFID_D32);
}
BENCHMARK(DownsampleD32);

void BaselineMemcpySource(benchmark::State& state)
{
    std::vector<uint32_t> source(kSourceSide * kSourceSide, 7), copy(kSourceSide * kSourceSide);
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), copy.size() * 4);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * kSourceSide * kSourceSide * 4);
}
BENCHMARK(BaselineMemcpySource);

// Rectangles of a 640 x 480 screen, 8 to 200 pixels wide, at depths around
// both halves' depths.
struct CRectangles {
    std::vector<float> values; // x0, y0, x1, y1, depth

    CRectangles()
    {
        std::mt19937 random(640);
        for (int i = 0; i < 1024; ++i) {
            const float w = 8.0f + float(random() % 192), h = 8.0f + float(random() % 144);
            const float x = float(random() % 640) - w / 2, y = float(random() % 480) - h / 2;
            const float depth = float(500 + random() % 25000) / 32768.0f;
            values.insert(values.end(), { x, y, x + w, y + h, depth });
        }
    }
};

void IsVisible(benchmark::State& state)
{
    COcclusionBuffer buffer(kSide);
    buffer.SetScreenSize(640, 480);
    FillScene(buffer);
    buffer.BuildPyramid();
    const CRectangles rects;
    size_t i = 0, visible = 0;
    for (auto _ : state) {
        const float* r = &rects.values[i];
        visible += buffer.IsVisible(r[0], r[1], r[2], r[3], r[4]) ? 1 : 0;
        i = (i + 5) % rects.values.size();
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IsVisible);

// Baseline: the same answer from every depth pixel under the rectangle.
void BaselineScanLevel0(benchmark::State& state)
{
    COcclusionBuffer buffer(kSide);
    buffer.SetScreenSize(640, 480);
    FillScene(buffer);
    const CRectangles rects;
    size_t i = 0, visible = 0;
    for (auto _ : state) {
        const float* r = &rects.values[i];
        const auto at = [](float v, float scale) {
            return std::clamp(int32_t(double(v) * scale), 0, int32_t(kSide) - 1);
        };
        const int32_t x0 = at(r[0], buffer.m_scaleX), x1 = at(r[2], buffer.m_scaleX);
        const int32_t y0 = at(r[1], buffer.m_scaleY), y1 = at(r[3], buffer.m_scaleY);
        const uint32_t d = uint32_t(r[4] * 32768.0f);
        bool seen = false;
        for (int32_t y = y0; y <= y1 && !seen; ++y)
            for (int32_t x = x0; x <= x1 && !seen; ++x)
                seen = buffer.DepthRow(uint32_t(y))[x] <= d;
        visible += seen ? 1 : 0;
        i = (i + 5) % rects.values.size();
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BaselineScanLevel0);

// The pipeline: the 100 x 100 grid in view behind a near wall.
void Transform(benchmark::State& state, uint32_t flags)
{
    static const C3DMesh grid = KitRenderMesh(KitDbGrid(100));
    C3DCamera camera;
    camera.SetViewport(CScreenRect(0, 0, 639, 479));
    camera.SetCenter(320, 240);
    camera.SetFar(5000);
    C3DFrame frame(nullptr, C3DVector(-50, -50, 400));
    COcclusionBuffer occluder(kSide);
    occluder.SetScreenSize(640, 480);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            occluder.DepthRow(y)[x] = 20000;
    occluder.BuildPyramid();
    C3DPipeline pipe(2048, 2048, 16);
    pipe.SetCpuFeatures(CPUFeatures);
    pipe.m_occluder = &occluder;
    for (auto _ : state) {
        pipe.TransformVertices(camera, frame, grid, flags);
        benchmark::DoNotOptimize(pipe.m_clipIntersection);
    }
    state.SetItemsProcessed(state.iterations());
}

void HiddenObjectRejected(benchmark::State& state)
{
    Transform(state, PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_OCCLUSION);
}
BENCHMARK(HiddenObjectRejected)->Unit(benchmark::kMicrosecond);

void BaselineObjectTransformed(benchmark::State& state)
{
    Transform(state, PIPE_TRANSFORM | PIPE_BOX_TEST);
}
BENCHMARK(BaselineObjectTransformed)->Unit(benchmark::kMicrosecond);

} // namespace
