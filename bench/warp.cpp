// A panorama frame warped in software (the faces of a typical view projected onto the
// screen) at 1024 x 768 and 640 x 480, 16- and 32-bit, by the portable chain and by each
// processor class's chain (classes forced on the renderer), the coordinate-word pixel
// loops in their scalar form, in SSE2 and, where the processor has it, in AVX2 (the
// plain copies gathering eight texels at a time), plain and bilinear, beside a memcpy
// of the frame's bytes and a plain affine loop of one texel read per pixel; the class-128
// frame over faces on the heap beside the same frame over faces on large pages; and the
// dirty-block save and restore of a 128 x 128 sprite area beside a memcpy of those
// bytes. Pixels per second in items_per_second.
#include "kit/cube_faces.h"
#include "platform/Clock.h"
#include "warp/DirtyBlocks.h"
#include "warp/WarpLoops.h"
#include "warp/WarpRenderer.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kFace = 768, kFacePitch = kFace + 32;

void Fill(uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 131 + (i >> 9));
}

// The faces are made as the panorama item makes them: 32 pixels of row padding, on
// large pages where the system grants them (`pages`), else on the heap.
void Frame(benchmark::State& state, uint32_t width, uint32_t height, uint32_t bpp, bool bilinear, uint32_t cls,
           EWarpSimd level, uint32_t faceSize, EBlockPages pages)
{
    WarpSetSimdLevel(level);
    const uint32_t formatId = bpp == 16 ? PFID_R5G6B5 : PFID_X8R8G8B8;
    CMemorySurface faces[6];
    for (auto& face : faces) {
        if (!face.Create(faceSize, faceSize, PixelFormatFromId(formatId), int32_t(faceSize + 32), 1, pages)) {
            state.SkipWithError("no memory for the faces");
            return;
        }
        Fill(face.m_data, size_t(face.RowBytes()) * faceSize);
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
    WarpSetSimd(true);
    state.SetItemsProcessed(state.iterations() * width * height);
    state.SetBytesProcessed(state.iterations() * width * height * bpp / 8);
}

// The floor of a warp: a plain affine loop, one texel read per pixel (16.16 steps
// along the face's rows, each frame row on a face row of its own).
template <class Texel>
void PlainGather(benchmark::State& state, uint32_t width, uint32_t height)
{
    std::vector<Texel> face(size_t(kFacePitch) * kFace);
    for (size_t i = 0; i < face.size(); ++i)
        face[i] = Texel(i * 2654435761u);
    std::vector<Texel> frame(size_t(width) * height);
    const int32_t du = int32_t(65536.0 * 700 / width);
    for (auto _ : state) {
        for (uint32_t y = 0; y < height; ++y) {
            const Texel* row = face.data() + size_t(y * 700 / height) * kFacePitch;
            Texel* out = frame.data() + size_t(y) * width;
            int32_t u = 0x8000 + int32_t(y) * 37;
            for (uint32_t x = 0; x < width; ++x, u += du)
                out[x] = row[u >> 16];
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.SetBytesProcessed(state.iterations() * width * height * sizeof(Texel));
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

// Per size and depth: the copy, the portable chain, then each processor class with its
// pixel loops scalar, in SSE2 and in AVX2 (the P5 span steps 24.8 coordinates and has
// no vector form; class 4 draws no 32-bit face).
struct SLevel {
    EWarpSimd level;
    const char* name;
};

const bool g_registered = [] {
    struct {
        uint32_t cls;
        const char* name;
    } classes[] = { { 2, "p5" }, { 4, "mmx" }, { 8, "pii" }, { 16, "k63d" }, { 64, "k7" }, { 128, "p4" } };
    std::vector<SLevel> levels { { EWarpSimd::Scalar, "scalar" }, { EWarpSimd::Sse2, "sse2" } };
    if (WarpBestSimdLevel() == EWarpSimd::Avx2)
        levels.push_back({ EWarpSimd::Avx2, "avx2" });
    for (auto [width, height] : { std::pair<uint32_t, uint32_t>(1024, 768), std::pair<uint32_t, uint32_t>(640, 480) })
        for (uint32_t bpp : { 16u, 32u }) {
            const std::string size = std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(bpp);
            benchmark::RegisterBenchmark(("Memcpy/frame_" + size).c_str(), Memcpy, size_t(width) * height * bpp / 8);
            benchmark::RegisterBenchmark(("PlainGather/frame_" + size).c_str(),
                                         bpp == 16 ? PlainGather<uint16_t> : PlainGather<uint32_t>, width, height);
            for (bool bilinear : { false, true }) {
                const std::string filter = bilinear ? "_bilinear" : "";
                benchmark::RegisterBenchmark(("Frame/portable_class1_" + size + filter).c_str(), Frame, width, height,
                                             bpp, bilinear, 1u, EWarpSimd::Scalar, kFace,
                                             EBlockPages::Large);
                for (const auto& c : classes) {
                    // Bilinear filtering is a PII-chain span, taken by classes 8, 64 and 128.
                    if ((bilinear && c.cls != 8 && c.cls != 64 && c.cls != 128) || (bpp == 32 && c.cls == 4))
                        continue;
                    for (const auto& l : levels) {
                        if (l.level != EWarpSimd::Scalar && c.cls == 2)
                            continue;
                        // AVX2 gathers the plain copies of the x87 family alone.
                        if (l.level == EWarpSimd::Avx2 && (bilinear || c.cls == 16 || c.cls == 64))
                            continue;
                        const std::string name = std::string("Frame/") + c.name + "_class" + std::to_string(c.cls) +
                                                 "_" + size + filter + "_" + l.name;
                        benchmark::RegisterBenchmark(name.c_str(), Frame, width, height, bpp, bilinear, c.cls, l.level,
                                                     kFace, EBlockPages::Large);
                    }
                }
            }
        }
    // The class-128 frame over 128-texel faces, which stay in the second-level cache
    // (six faces of 128 x 160 texels: 480 KB at 32 bits, more than the first level
    // holds): what the texel reads of the 768-texel faces cost beside it.
    for (const auto& l : levels) {
        if (l.level == EWarpSimd::Scalar)
            continue;
        const std::string suffix = std::string("_") + l.name + "_faces128";
        benchmark::RegisterBenchmark(("Frame/p4_class128_1024x768_16" + suffix).c_str(), Frame, 1024u, 768u, 16u, false,
                                     128u, l.level, 128u, EBlockPages::Heap);
        for (uint32_t bpp : { 16u, 32u })
            benchmark::RegisterBenchmark(("Frame/p4_class128_640x480_" + std::to_string(bpp) + suffix).c_str(), Frame,
                                         640u, 480u, bpp, false, 128u, l.level, 128u, EBlockPages::Heap);
    }
    // The class-128 frame over 768-texel faces on the heap: what the large pages save.
    for (const auto& l : levels) {
        if (l.level == EWarpSimd::Scalar)
            continue;
        for (auto [width, height] :
             { std::pair<uint32_t, uint32_t>(1024, 768), std::pair<uint32_t, uint32_t>(640, 480) })
            for (uint32_t bpp : { 16u, 32u })
                benchmark::RegisterBenchmark(("Frame/p4_class128_" + std::to_string(width) + "x" +
                                              std::to_string(height) + "_" + std::to_string(bpp) + "_" + l.name +
                                              "_heapfaces")
                                                 .c_str(),
                                             Frame, width, height, bpp, false, 128u, l.level, kFace, EBlockPages::Heap);
    }
    benchmark::RegisterBenchmark("Memcpy/sprite_area_128x128_16_twice", Memcpy, size_t(128) * 128 * 2 * 2);
    benchmark::RegisterBenchmark("SaveRestore", SaveRestore);
    return true;
}();
} // namespace
