// The Direct3D draw variants beside the software path, on one 1024 x 768 frame
// of a lit, textured height field of 2,048 faces (a 256 x 256 texture tiled
// over it): its nearest rows cross the near plane, so that some faces are cut,
// and its farthest quarter has a translucent material, deferred to the
// frame's end. The object goes through the object rendering of each path; its draw
// mode is DiffuseTex1 (0x20001) on both.
// - D3DVariant: DrawD3DDiffuseTex1 alone (the time the object rendering
//   measures around the variant), into the quad batch on the device stand-in
//   with its call log off and no pixels;
// - D3DFrame: the whole frame through the device's pixel back end (OpenGL
//   through EGL): the object prepared and drawn, the deferred faces drawn
//   farthest first, the scene ended and the pixels read back (the target is
//   not cleared, as the software frame's is not);
// - SoftVariant: DrawSoftDiffuseTex1 alone, drawing into a 16-bit memory
//   surface with the 32-bit depth buffer;
// - SoftFrame: the whole software frame (depth cleared, object, deferred faces).
// Faces per second in items_per_second.
#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "kit/db_meshes.h"
#include "kit/pipeline_meshes.h"
#include "kit/pixel_device.h"
#include "math3d/Frame.h"
#include "math3d/Material.h"
#include "math3d/Quaternion.h"
#include "os/dxstandin.h"
#include "platform/DirectX.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "render/Object.h"
#include "render/RenderState.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr uint32_t kCells = 32; // 32 x 32 cells of two faces
constexpr int kTexels = 256;

uint16_t Texel(int x, int y)
{
    return uint16_t((x * 31 / kTexels) << 11 | ((x ^ y) & 63) << 5 | (y * 31 / kTexels));
}

// The object, its camera, materials and light, for either path.
struct CGridScene {
    CGridScene()
    {
        C3DFrame::ResetWorld();
        camera.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
        camera.SetCenter(512, 384);
        camera.SetFocal(C3DVector2(300, 300));
        camera.SetNear(1);
        camera.SetFar(200);
        // A floor before the camera, receding: its first row's middle just
        // below the camera's axis at z = 0.7, before the near plane, its
        // last row at z = 32.
        frame.SetOrientation(nullptr, CQuaternion(C3DVector(1, 0, 0), 3.14159265f - 1.37f));
        frame.SetPosition(nullptr, C3DVector(-16, 0.5f, 0.7f));
        opaque.texture = &texture;
        opaque.color1 = C3DVector4(1, 1, 1, 1);
        glass = opaque;
        glass.flags = MATERIAL_VARIABLE_TRANSPARENCY;
        glass.color2 = C3DVector4(1, 1, 1, 0.5f);
        // The grid's four groups of rows, the farthest translucent.
        mesh.groupMaterials = { &opaque, &opaque, &opaque, &glass };
        light.flags = LIGHT_DIRECTIONAL;
        light.colour2 = C3DVector4(1, 1, 1, 1);
        light.frame.SetOrientation(nullptr, CQuaternion(C3DVector(1, 0, 0), 0.3f));
    }

    // The renderer lit by the light, with stage 1 off: DiffuseTex1.
    void Prepare(C3DRenderer& renderer)
    {
        renderer.AddLight(&light);
        renderer.SetTexGenMode(1, 99);
    }

    // The faces drawn, cut and deferred by the last object, and its draw mode.
    void Counters(benchmark::State& state, const C3DRenderer& renderer) const
    {
        uint32_t drawn = 0, cut = 0;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const uint8_t code = renderer.m_faceCodes[f];
            drawn += (code & FACE_HIDDEN) == 0;
            cut += (code & FACE_HIDDEN) == 0 && (code & (CLIP_NEAR | CLIP_FAR)) != 0;
        }
        state.counters["faces_drawn"] = drawn;
        state.counters["faces_cut"] = cut;
        state.counters["faces_deferred"] = double(renderer.m_polygons.size());
        state.counters["draw_mode"] = renderer.m_objectFlags & kPipeDrawModeMask;
        state.SetItemsProcessed(state.iterations() * mesh.faceCount);
    }

    C3DCamera camera;
    C3DFrame frame { nullptr };
    C3DMesh mesh = KitRenderMesh(KitDbTexturedGrid(kCells, 8.0f)); // the texture once every 8 cells
    CTexture texture;
    C3DMaterial opaque, glass;
    C3DLight light;
};

// The Direct3D device stand-in over a 32-bit target of the frame's size, the
// grid's texture on it, and the renderer over the quad batch.
struct CDeviceScene : CGridScene {
    explicit CDeviceScene(bool pixels)
        : device(kWidth, kHeight, pixels)
    {
        texture.Initialize(kTexels, kTexels, PixelFormatFromId(PFID_R5G6B5), DDS_TEXTURE | DDS_MANAGED);
        {
            CPixelBufferLock lock(&texture, PB_LOCK_WRITE);
            for (int y = 0; y < kTexels; ++y)
                for (int x = 0; x < kTexels; ++x) {
                    const uint16_t v = Texel(x, y);
                    std::memcpy(texture.PixelAt(uint32_t(x), uint32_t(y)), &v, 2);
                }
        }
        // As the caps check leaves them.
        state.caps = D3D_CAPS_DEVICE;
        state.depthEnable = D3DZB_TRUE;
        state.gouraud = 1;
        g_D3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        g_D3DDevice->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        Prepare(renderer);
    }
    ~CDeviceScene() { texture.Release(); }

    // The object between the frame's start and end as the 3D world makes them.
    void Frame()
    {
        g_D3DDevice->BeginScene();
        batch.Rewind();
        state.Reset();
        renderer.BeginFrame();
        renderer.RenderDirect3D(camera, frame, mesh, 0x700000);
        renderer.DrawSortedSpritePolygons();
        batch.FlushQuads();
        g_D3DDevice->EndScene();
    }

    kit::PixelDevice device;
    CQuadBatch batch;
    CD3DRenderState state;
    C3DRenderer renderer { &batch, &state };
};

void D3DVariant(benchmark::State& state)
{
    CDeviceScene s(false);
    for (auto _ : state) {
        s.renderer.BeginFrame();
        const double before = s.renderer.m_timings[TIMING_DRAW].total;
        s.renderer.RenderDirect3D(s.camera, s.frame, s.mesh, 0x700000);
        state.SetIterationTime(s.renderer.m_timings[TIMING_DRAW].total - before);
        s.batch.Rewind();
    }
    s.Counters(state, s.renderer);
}
BENCHMARK(D3DVariant)->UseManualTime()->Unit(benchmark::kMicrosecond);

void D3DFrame(benchmark::State& state)
{
    CDeviceScene s(true);
    for (auto _ : state) {
        s.Frame();
        s.device.ReadBack();
    }
    if (!dxstandin::PixelsDrawn())
        state.SkipWithError("no OpenGL through EGL");
    s.Counters(state, s.renderer);
}
BENCHMARK(D3DFrame)->Unit(benchmark::kMillisecond);

// The software path into a 16-bit memory surface with a 32-bit depth buffer.
struct CSoftScene : CGridScene {
    CSoftScene()
    {
        texture.memoryImage.Create(kTexels, kTexels, PixelFormatFromId(PFID_R5G6B5), kTexels, 1);
        for (int y = 0; y < kTexels; ++y)
            for (int x = 0; x < kTexels; ++x)
                reinterpret_cast<uint16_t*>(
                    texture.memoryImage.m_data + size_t(y) * texture.memoryImage.m_pitch * 2)[x]
                    = Texel(x, y);
        state.gouraud = 1;
        state.depth = 1;
        renderer.m_output = C3DSoftOutput { &raster, &state };
        Prepare(renderer);
        raster.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
        raster.SetRenderTarget(&target);
        raster.SetZBuffer(&depth);
        raster.BeginScene();
    }
    ~CSoftScene() { RasterResetGlobals(); }

    void Frame()
    {
        std::memset(depth.m_data, 0, size_t(depth.m_pitch) * kHeight * 4);
        renderer.BeginFrame();
        renderer.RenderSoftware(camera, frame, mesh, 0x700000, 0);
        renderer.DrawDeferredSoftware();
    }

    CSoftRasterizer raster;
    CMemorySurface target { kWidth, kHeight, PixelFormatFromId(PFID_R5G6B5), 0, 1 };
    CMemorySurface depth { kWidth, kHeight, PixelFormatFromId(PFID_Z32), 0, 1 };
    CSoftRenderState state;
    C3DRenderer renderer { nullptr };
};

void SoftVariant(benchmark::State& state)
{
    CSoftScene s;
    for (auto _ : state) {
        std::memset(s.depth.m_data, 0, size_t(s.depth.m_pitch) * kHeight * 4);
        s.renderer.BeginFrame();
        const double before = s.renderer.m_timings[TIMING_DRAW].total;
        s.renderer.RenderSoftware(s.camera, s.frame, s.mesh, 0x700000, 0);
        state.SetIterationTime(s.renderer.m_timings[TIMING_DRAW].total - before);
    }
    s.Counters(state, s.renderer);
}
BENCHMARK(SoftVariant)->UseManualTime()->Unit(benchmark::kMicrosecond);

void SoftFrame(benchmark::State& state)
{
    CSoftScene s;
    for (auto _ : state) {
        s.Frame();
        benchmark::DoNotOptimize(s.target.m_data);
    }
    s.Counters(state, s.renderer);
}
BENCHMARK(SoftFrame)->Unit(benchmark::kMillisecond);

} // namespace
