// A panorama frame warped in software (the faces of a typical view projected onto the
// screen) at 1024 x 768 and 640 x 480, 16- and 32-bit, plain and bilinear, beside a
// memcpy of the frame's bytes; and the dirty-block save and restore of a 128 x 128
// sprite area beside a memcpy of those bytes. Pixels per second in items_per_second.
#include "kit/cube_faces.h"
#include "platform/Clock.h"
#include "warp/DirtyBlocks.h"
#include "warp/WarpRenderer.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kFace = 768, kFacePitch = kFace + 32;

void Fill(std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 131 + (i >> 9));
}

void Frame(benchmark::State& state, uint32_t width, uint32_t height, uint32_t bpp, bool bilinear, uint32_t cls)
{
    const uint32_t formatId = bpp == 16 ? PFID_R5G6B5 : PFID_X8R8G8B8;
    std::vector<uint8_t> faceBytes[6];
    CMemPixelBuffer faces[6];
    for (int f = 0; f < 6; ++f) {
        faceBytes[f].resize(size_t(kFacePitch) * kFace * bpp / 8);
        Fill(faceBytes[f]);
        faces[f].Attach(kFace, kFace, PixelFormatFromId(formatId), faceBytes[f].data());
        faces[f].m_pitch = kFacePitch;
    }
    CMemorySurface target(width, height, PixelFormatFromId(formatId), 0, 1);
    CWarpRenderer renderer;
    renderer.m_kind = (renderer.m_kind & ~0xFFu) | cls;
    std::vector<std::vector<CRasterVertex>> polygons;
    for (int f = 0; f < 6; ++f)
        polygons.push_back(ProjectFace(f, 0.5, 0.3, width, height));
    for (auto _ : state) {
        renderer.SetViewport(CScreenRect::Of(target));
        renderer.SetRenderTarget(&target);
        renderer.SetZBuffer(nullptr);
        renderer.BeginScene();
        for (int f = 0; f < 6; ++f) {
            if (polygons[size_t(f)].size() < 3)
                continue;
            renderer.SetTexture(&faces[f]);
            renderer.SetDepthTexture(nullptr);
            renderer.SelectRoutine(WARP_PANORAMA_REQUEST | (bilinear ? WARP_BILINEAR : 0));
            if (!g_pfnRasterTriangle)
                continue;
            RasterClearVertices();
            for (const auto& v : polygons[size_t(f)])
                RasterAppendVertex(v);
            g_pfnRasterTriangle();
        }
        renderer.EndScene();
        benchmark::DoNotOptimize(target.m_data);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.SetBytesProcessed(state.iterations() * width * height * bpp / 8);
}

void Memcpy(benchmark::State& state, size_t bytes)
{
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void SaveRestore(benchmark::State& state)
{
    CMemorySurface face(kFace, kFace, PixelFormatFromId(PFID_R5G6B5), kFacePitch, 1);
    CDirtyBlockMap maps[WARP_FACE_COUNT];
    for (auto& map : maps)
        map.Init(1024, 1024);
    maps[0].AddRect(CScreenRect(300, 200, 427, 327));
    g_DirtyBlockSaver.Reset();
    g_DirtyBlockSaver.m_faces[0] = &face;
    for (auto _ : state) {
        g_DirtyBlockSaver.Save(maps);
        g_DirtyBlockSaver.Restore(maps);
        benchmark::DoNotOptimize(face.m_data);
    }
    g_DirtyBlockSaver.Reset();
    state.SetBytesProcessed(state.iterations() * 2 * 128 * 128 * 2);
}
}

BENCHMARK_CAPTURE(Memcpy, frame_1024x768_16, size_t(1024) * 768 * 2);
BENCHMARK_CAPTURE(Frame, c_1024x768_16, 1024, 768, 16, false, 1);
BENCHMARK_CAPTURE(Frame, c_1024x768_16_bilinear, 1024, 768, 16, true, 1);
BENCHMARK_CAPTURE(Memcpy, frame_1024x768_32, size_t(1024) * 768 * 4);
BENCHMARK_CAPTURE(Frame, c_1024x768_32, 1024, 768, 32, false, 1);
BENCHMARK_CAPTURE(Frame, c_1024x768_32_bilinear, 1024, 768, 32, true, 1);
BENCHMARK_CAPTURE(Memcpy, frame_640x480_16, size_t(640) * 480 * 2);
BENCHMARK_CAPTURE(Frame, c_640x480_16, 640, 480, 16, false, 1);
BENCHMARK_CAPTURE(Frame, c_640x480_16_bilinear, 640, 480, 16, true, 1);
BENCHMARK_CAPTURE(Frame, p5_class2_1024x768_16, 1024, 768, 16, false, 2);
BENCHMARK_CAPTURE(Frame, mmx_class4_1024x768_16, 1024, 768, 16, false, 4);
BENCHMARK_CAPTURE(Frame, pii_class8_1024x768_16, 1024, 768, 16, false, 8);
BENCHMARK_CAPTURE(Frame, k63d_class16_1024x768_16, 1024, 768, 16, false, 16);
BENCHMARK_CAPTURE(Frame, pii_class128_1024x768_16, 1024, 768, 16, false, 128);
BENCHMARK_CAPTURE(Frame, pii_class128_1024x768_16_bilinear, 1024, 768, 16, true, 128);
BENCHMARK_CAPTURE(Frame, pii_class128_1024x768_32, 1024, 768, 32, false, 128);
BENCHMARK_CAPTURE(Frame, k63d_class16_1024x768_32, 1024, 768, 32, false, 16);
BENCHMARK_CAPTURE(Frame, p5_class2_640x480_16, 640, 480, 16, false, 2);
BENCHMARK_CAPTURE(Frame, pii_class128_640x480_16, 640, 480, 16, false, 128);
BENCHMARK_CAPTURE(Frame, k63d_class16_640x480_16, 640, 480, 16, false, 16);
BENCHMARK_CAPTURE(Memcpy, sprite_area_128x128_16_twice, size_t(128) * 128 * 2 * 2);
BENCHMARK(SaveRestore);
