// The mesh builder on a mesh of 20,000 faces (a rolling grid of 100 x 100
// squares, smooth normals, four groups), its render-vertex tables computed or
// taken from the mesh, beside a memcpy of the source's lists (the least a build
// can do: read what it is given and write it somewhere).
#include "kit/db_meshes.h"
#include "scene3d/DbUpgrade.h"
#include "scene3d/MeshBuilder.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

const CDbMesh& Grid(bool ownTables)
{
    static const CDbMesh computed = KitDbGrid(100);
    static const CDbMesh own = [] {
        CDbMesh m = KitDbGrid(100);
        DbUpgradeMesh(m);
        return m;
    }();
    return ownTables ? own : computed;
}

template <class T> size_t Bytes(const std::vector<T>& list)
{
    return list.size() * sizeof(T);
}

void Build(benchmark::State& state, bool ownTables)
{
    const CDbMesh& d = Grid(ownTables);
    for (auto _ : state) {
        C3DMesh m;
        benchmark::DoNotOptimize(BuildMesh(d, m, MESH_BUILD_RENDER_DATA));
        benchmark::DoNotOptimize(m.vertexBlocks.data());
    }
    state.SetItemsProcessed(state.iterations() * d.faceCount);
}

void BuildComputedTables(benchmark::State& state)
{
    Build(state, false);
}
BENCHMARK(BuildComputedTables)->Unit(benchmark::kMicrosecond);

void BuildOwnTables(benchmark::State& state)
{
    Build(state, true);
}
BENCHMARK(BuildOwnTables)->Unit(benchmark::kMicrosecond);

// The source lists a build reads, copied with memcpy.
void MemcpySourceLists(benchmark::State& state)
{
    const CDbMesh& d = Grid(false);
    const size_t bytes = Bytes(d.positions) + Bytes(d.corners) + Bytes(d.cornerNormals) + Bytes(d.faceGroups);
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        uint8_t* p = out.data();
        std::memcpy(p, d.positions.data(), Bytes(d.positions));
        p += Bytes(d.positions);
        std::memcpy(p, d.corners.data(), Bytes(d.corners));
        p += Bytes(d.corners);
        std::memcpy(p, d.cornerNormals.data(), Bytes(d.cornerNormals));
        p += Bytes(d.cornerNormals);
        std::memcpy(p, d.faceGroups.data(), Bytes(d.faceGroups));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * d.faceCount);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(MemcpySourceLists)->Unit(benchmark::kMicrosecond);

} // namespace
