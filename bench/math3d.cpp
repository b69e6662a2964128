// Hot paths of the 3D foundation beside plain baselines: transforming vertex
// arrays through a frame-to-frame transform, and normalising by the tables.
#include "math3d/Frame.h"
#include "math3d/SqrtTable.h"
#include "math3d/Transform.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

std::vector<C3DVector> MakePoints(size_t n)
{
    std::vector<C3DVector> points(n);
    for (size_t i = 0; i < n; ++i)
        points[i] = C3DVector(float(i % 97) - 48.0f, float(i % 31) * 0.5f, float(i % 13) + 1.0f);
    return points;
}

C3DTransform MakeTransform()
{
    static C3DFrame camera(nullptr, C3DVector(1, 2, -30), CQuaternion(C3DVector(0, 1, 0), 0.3f), 1.0f);
    static C3DFrame object(nullptr, C3DVector(-4, 0, 2), CQuaternion(C3DVector(1, 1, 0), 1.1f), 2.0f);
    return C3DTransform(camera, object, TRANSFORM_ALL);
}

void TransformArray(benchmark::State& state)
{
    auto in = MakePoints(state.range(0));
    std::vector<C3DVector> out(in.size());
    C3DTransform t = MakeTransform();
    for (auto _ : state) {
        t.ApplyArray(in.data(), out.data(), int(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * in.size());
}
BENCHMARK(TransformArray)->Arg(1024)->Arg(16384);

// Baseline: one matrix product and one addition per point through the value operators.
void TransformLoop(benchmark::State& state)
{
    auto in = MakePoints(state.range(0));
    std::vector<C3DVector> out(in.size());
    C3DTransform t = MakeTransform();
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = t.rotation * in[i] + t.translation;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * in.size());
}
BENCHMARK(TransformLoop)->Arg(1024)->Arg(16384);

void NormalizeTable(benchmark::State& state)
{
    auto in = MakePoints(state.range(0));
    std::vector<C3DVector> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = in[i] * FastInvSqrt(in[i].SquaredLength());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * in.size());
}
BENCHMARK(NormalizeTable)->Arg(16384);

// Baseline: the library square root and a division.
void NormalizeSqrt(benchmark::State& state)
{
    auto in = MakePoints(state.range(0));
    std::vector<C3DVector> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = in[i] * (1.0f / std::sqrt(in[i].SquaredLength()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * in.size());
}
BENCHMARK(NormalizeSqrt)->Arg(16384);

} // namespace
