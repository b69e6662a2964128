// A software 3D frame of 1024 x 768: a lit, textured height field of 2,048
// faces (a 256 x 256 texture tiled over it, Gouraud shading and the 32-bit
// depth buffer on) filling the view, drawn by the object rendering through its
// draw variant into a 16-bit target by the rasteriser:
// - SoftFrame: the whole frame (the depth buffer cleared, the object prepared,
//   its variant and the rasteriser drawing every face);
// - SoftFrameNullRaster: the same sequence into a rasteriser that draws
//   nothing, the pipeline and the variant alone;
// beside the baselines MemsetFrame (the frame's 16-bit pixels written by
// memset) and MemsetFrameAndDepth (its pixels and its depth buffer).
#include "gfx2d/Texture.h"
#include "kit/db_meshes.h"
#include "kit/null_rasterizer.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Frame.h"
#include "math3d/Material.h"
#include "math3d/Quaternion.h"
#include "raster/Raster.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "render/Object.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr uint32_t kCells = 32; // 32 x 32 cells of two faces
constexpr int kTexels = 256;

struct CFrameScene {
    explicit CFrameScene(CSoftRasterizer& rasterizer)
        : raster(rasterizer)
    {
        C3DFrame::ResetWorld();
        camera.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
        camera.SetCenter(512, 384);
        camera.SetFocal(C3DVector2(600, 600));
        camera.SetNear(1);
        camera.SetFar(200);
        // Centred on the camera's axis, leaning back: the near rows larger
        // than the far ones, the whole view covered.
        frame.SetOrientation(nullptr, CQuaternion(C3DVector(1, 0, 0), 3.14159265f - 0.45f));
        frame.SetPosition(nullptr, C3DVector(0, 0, 15));
        frame.SetPosition(nullptr, frame.PointToWorld(C3DVector(-16, -16, 0)));
        texture.memoryImage.Create(kTexels, kTexels, PixelFormatFromId(PFID_R5G6B5), kTexels, 1);
        for (int y = 0; y < kTexels; ++y)
            for (int x = 0; x < kTexels; ++x)
                reinterpret_cast<uint16_t*>(
                    texture.memoryImage.m_data + size_t(y) * texture.memoryImage.m_pitch * 2)[x]
                    = uint16_t((x * 31 / kTexels) << 11 | ((x ^ y) & 63) << 5 | (y * 31 / kTexels));
        material.texture = &texture;
        material.color1 = C3DVector4(1, 1, 1, 1);
        mesh.groupMaterials.assign(mesh.groupFaceCounts.size(), &material);
        light.flags = LIGHT_DIRECTIONAL;
        light.colour2 = C3DVector4(1, 1, 1, 1);
        light.frame.SetOrientation(nullptr, CQuaternion(C3DVector(1, 0, 0), 0.3f));
        state.gouraud = 1;
        state.depth = 1;
        renderer.m_output = C3DSoftOutput { &raster, &state };
        renderer.AddLight(&light);
        raster.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
        raster.SetRenderTarget(&target);
        raster.SetZBuffer(&depth);
        raster.BeginScene();
    }
    ~CFrameScene() { RasterResetGlobals(); }

    void Frame()
    {
        std::memset(depth.m_data, 0, size_t(depth.m_pitch) * kHeight * 4);
        renderer.BeginFrame();
        renderer.RenderSoftware(camera, frame, mesh, 0x700000, 0);
        renderer.DrawDeferredSoftware();
    }

    CSoftRasterizer& raster;
    CMemorySurface target { kWidth, kHeight, PixelFormatFromId(PFID_R5G6B5), 0, 1 };
    CMemorySurface depth { kWidth, kHeight, PixelFormatFromId(PFID_Z32), 0, 1 };
    CSoftRenderState state;
    C3DRenderer renderer { nullptr };
    C3DCamera camera;
    C3DFrame frame { nullptr };
    C3DMesh mesh = KitRenderMesh(KitDbTexturedGrid(kCells, 8.0f)); // the texture once every 8 cells
    CTexture texture;
    C3DMaterial material;
    C3DLight light;
};

void Counters(benchmark::State& state, const CFrameScene& s)
{
    uint32_t drawn = 0, covered = 0;
    for (uint32_t f = 0; f < s.mesh.faceCount; ++f)
        drawn += (s.renderer.m_faceCodes[f] & FACE_HIDDEN) == 0;
    const auto* z = reinterpret_cast<const uint32_t*>(s.depth.m_data);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            covered += z[size_t(y) * s.depth.m_pitch + x] != 0;
    state.counters["faces_drawn"] = drawn;
    state.counters["pixels_covered"] = covered;
    state.counters["draw_mode"] = s.renderer.m_objectFlags & kPipeDrawModeMask;
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

void SoftFrame(benchmark::State& state)
{
    CSoftRasterizer raster;
    CFrameScene s(raster);
    for (auto _ : state) {
        s.Frame();
        benchmark::DoNotOptimize(s.target.m_data);
    }
    Counters(state, s);
}
BENCHMARK(SoftFrame)->Unit(benchmark::kMillisecond);

void SoftFrameNullRaster(benchmark::State& state)
{
    kit::NullRasterizer raster;
    CFrameScene s(raster);
    for (auto _ : state) {
        s.Frame();
        benchmark::DoNotOptimize(g_RasterVertex);
    }
    state.counters["draw_mode"] = s.renderer.m_objectFlags & kPipeDrawModeMask;
}
BENCHMARK(SoftFrameNullRaster)->Unit(benchmark::kMillisecond);

void MemsetFrame(benchmark::State& state)
{
    CMemorySurface target(kWidth, kHeight, PixelFormatFromId(PFID_R5G6B5), 0, 1);
    for (auto _ : state) {
        std::memset(target.m_data, 0x5A, size_t(target.m_pitch) * kHeight * 2);
        benchmark::DoNotOptimize(target.m_data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}
BENCHMARK(MemsetFrame)->Unit(benchmark::kMillisecond);

void MemsetFrameAndDepth(benchmark::State& state)
{
    CMemorySurface target(kWidth, kHeight, PixelFormatFromId(PFID_R5G6B5), 0, 1);
    CMemorySurface depth(kWidth, kHeight, PixelFormatFromId(PFID_Z32), 0, 1);
    for (auto _ : state) {
        std::memset(target.m_data, 0x5A, size_t(target.m_pitch) * kHeight * 2);
        std::memset(depth.m_data, 0, size_t(depth.m_pitch) * kHeight * 4);
        benchmark::DoNotOptimize(target.m_data);
        benchmark::DoNotOptimize(depth.m_data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}
BENCHMARK(MemsetFrameAndDepth)->Unit(benchmark::kMillisecond);

} // namespace
