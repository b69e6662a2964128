// The software rasteriser filling a 1024 x 768 r5g6b5 frame with two triangles in
// the states the 3D world draws most, beside a memcpy of the frame's bytes: through
// the class this machine selects, and through the portable, Pentium II/III (0x08),
// Pentium MMX (0x04) and K6-3D (0x10) records forced by their feature words; the Texture16
// and paletted spans of class 0x08 in their SSE2 lanes and in their scalar form; the
// Texture32 spans of class 0x08 into a 32-bit frame beside the portable records and a memcpy
// of its bytes; and a depth-only frame into a 16-bit Z buffer. Pixels per second in
// items_per_second. And the frame as a mesh of small quads, where the triangle set-up
// weighs (triangles per second).
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "raster/p2p3/RasterSpanMMX.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr uint32_t kWidth = 1024, kHeight = 768;
// Feature words: the processor's own, none (the portable records), MMX with CMOV (class
// 0x08), MMX without CMOV (class 0x04), 3DNow! (class 0x10).
constexpr uint64_t kProbed = ~uint64_t(0), kPortable = 0, kPII = 0x00808001, kMMX = 0x00800001,
                   kK63D = 0x80800001;

void Fill(CPixelBuffer& b)
{
    size_t n = size_t(b.m_pitch) * b.m_height * b.BytesPerPixel();
    for (size_t i = 0; i < n; ++i)
        b.m_data[i] = uint8_t(i * 131 + (i >> 9));
}

// The surfaces of a frame and the rasteriser bound to them for a state, through the
// class of the feature word's processor; the scene ends with it.
struct SScene {
    CMemorySurface target, zbuffer, texture16, texture8, texture32, palette;
    CSoftRasterizer raster;

    SScene(benchmark::State& state, uint32_t renderState, uint64_t features, uint32_t targetFormat)
        : target(kWidth, kHeight, PixelFormatFromId(targetFormat), 0, 1)
        , zbuffer(kWidth, kHeight, PixelFormatFromId((renderState & RASTER_ZB15) ? PFID_Z16 : PFID_Z32), 0, 1)
        , texture16(256, 256, PixelFormatFromId(PFID_R5G6B5), 0, 1)
        , texture8(256, 256, PixelFormatFromId(PFID_PALETTE8), 0, 1)
        , texture32(256, 256, PixelFormatFromId(PFID_X8R8G8B8), 0, 1)
        , palette(256, 35, PixelFormatFromId(PFID_R5G6B5), 0, 1)
    {
        Fill(target);
        Fill(texture16);
        Fill(texture8);
        Fill(texture32);
        Fill(palette);
        memset(zbuffer.m_data, 0, size_t(zbuffer.m_pitch) * kHeight * zbuffer.BytesPerPixel());

        if (features != kProbed)
            raster.SetCpuFeatures(uint32_t(features));
        raster.SetViewport(CScreenRect(0, 0, kWidth - 1, kHeight - 1));
        raster.SetRenderTarget(&target);
        raster.SetZBuffer(&zbuffer);
        raster.BeginScene();
        raster.SetTexture(renderState & RASTER_TEXTURE8 ? &texture8 : renderState & RASTER_TEXTURE32 ? &texture32 : &texture16);
        raster.SetPalette(&palette);
        raster.SetLight(0.5f, 0.5f, 0.5f, 1);
        raster.SetState(renderState);
        if (raster.m_pRoutine == g_RasterRoutines.data())
            state.SkipWithError("no routine for the state");
        state.SetLabel(raster.m_pRoutine->name);
    }
    ~SScene() { raster.EndScene(); }
};

void Frame(benchmark::State& state, uint32_t renderState, uint64_t features = kProbed,
    uint32_t targetFormat = PFID_R5G6B5, bool simd = true)
{
    RasterSpanSetSimd(simd);
    SScene scene(state, renderState, features, targetFormat);
    for (auto _ : state) {
        // The whole frame, nearer on the left, the texture repeated four times across.
        RasterClearVertices();
        RasterAppendVertex({ 0, 0, 1.0f, 0, 0, 0, 0, 1.0f, 0 });
        RasterAppendVertex({ kWidth, 0, 0.5f, 4, 0, 0, 0, 0.5f, 0 });
        RasterAppendVertex({ kWidth, kHeight, 0.5f, 4, 3, 0, 0, 0.2f, 0 });
        RasterAppendVertex({ 0, kHeight, 1.0f, 0, 3, 0, 0, 0.8f, 0 });
        g_pfnRasterTriangle();
        benchmark::DoNotOptimize(scene.target.m_data);
    }
    RasterSpanSetSimd(true);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * int64_t(scene.target.BytesPerPixel()));
}

// The frame as a mesh of small quads (16 x 16 pixels, two triangles each, a slope and a
// depth of their own), where the triangle set-up and the edge walker weigh as much as the
// spans. Triangles per second in items_per_second.
void Mesh(benchmark::State& state, uint32_t renderState, uint64_t features)
{
    constexpr uint32_t kCell = 16, kColumns = kWidth / kCell, kRows = kHeight / kCell;
    SScene scene(state, renderState, features, PFID_R5G6B5);
    for (auto _ : state) {
        for (uint32_t row = 0; row < kRows; ++row) {
            for (uint32_t column = 0; column < kColumns; ++column) {
                const float x = float(column * kCell) + 0.3f, y = float(row * kCell) + 0.6f;
                const float z = 0.4f + float((row + column) % 7) * 0.05f, skew = float(column % 5) * 0.7f;
                RasterClearVertices();
                RasterAppendVertex({ x, y, z, 0, 0, 0, 0, 1.0f, 0 });
                RasterAppendVertex({ x + kCell + skew, y + 0.4f, z * 0.9f, 1, 0, 0, 0, 0.7f, 0 });
                RasterAppendVertex({ x + kCell - skew, y + kCell, z * 0.8f, 1, 1, 0, 0, 0.4f, 0 });
                RasterAppendVertex({ x - 0.2f, y + kCell - 0.5f, z * 1.1f, 0, 1, 0, 0, 0.9f, 0 });
                g_pfnRasterTriangle();
            }
        }
        benchmark::DoNotOptimize(scene.target.m_data);
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kRows * 2);
}

// A frame's bytes copied: 2 or 4 bytes a pixel.
void CopyFrame(benchmark::State& state, size_t bytesPerPixel)
{
    std::vector<uint8_t> a(size_t(kWidth) * kHeight * bytesPerPixel, 1), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * a.size());
}
void Memcpy(benchmark::State& state) { CopyFrame(state, 2); }
void Memcpy32Bits(benchmark::State& state) { CopyFrame(state, 4); }
}

BENCHMARK(Memcpy);
BENCHMARK(Memcpy32Bits);
BENCHMARK_CAPTURE(Frame, Texture16Linear, 0x8);
BENCHMARK_CAPTURE(Frame, Texture16LinearPortable, 0x8, kPortable);
BENCHMARK_CAPTURE(Frame, Texture16LinearPII, 0x8, kPII);
BENCHMARK_CAPTURE(Frame, Texture16LinearPIIScalar, 0x8, kPII, PFID_R5G6B5, false);
BENCHMARK_CAPTURE(Frame, Texture16LinearMX, 0x8, kMMX);
BENCHMARK_CAPTURE(Frame, Texture16FastPerspective, 0x0020000A);
BENCHMARK_CAPTURE(Frame, Texture16FastPerspectivePortable, 0x0020000A, kPortable);
BENCHMARK_CAPTURE(Frame, Texture16FastPerspectivePII, 0x0020000A, kPII);
BENCHMARK_CAPTURE(Frame, Texture16FastPerspectivePIIScalar, 0x0020000A, kPII, PFID_R5G6B5, false);
BENCHMARK_CAPTURE(Frame, Texture16FastPerspectiveMX, 0x0020000A, kMMX);
BENCHMARK_CAPTURE(Frame, Texture16LinearK63D, 0x8, kK63D);
BENCHMARK_CAPTURE(Frame, Texture16FastPerspectiveK63D, 0x0020000A, kK63D);
BENCHMARK_CAPTURE(Frame, Texture16AddTransparencyK63D, 0x02000008, kK63D);
BENCHMARK_CAPTURE(Frame, Texture16AddTransparencyPortable, 0x02000008, kPortable);
BENCHMARK_CAPTURE(Frame, Texture16GouraudmonoK63D, 0x00100008, kK63D);
BENCHMARK_CAPTURE(Frame, Texture16GouraudmonoPortable, 0x00100008, kPortable);
BENCHMARK_CAPTURE(Frame, Zi32Texture16FastPerspectiveGouraudmonoK63D, 0x0030010E, kK63D);
BENCHMARK_CAPTURE(Frame, Zi32Texture16FastPerspectiveGouraudmonoPortable, 0x0030010E, kPortable);
BENCHMARK_CAPTURE(Frame, Texture16VarTransparencyGouraudmonoK63D, 0x10100008, kK63D);
BENCHMARK_CAPTURE(Frame, Texture16VarTransparencyGouraudmonoPortable, 0x10100008, kPortable);
BENCHMARK_CAPTURE(Frame, Texture32LinearOn32BitsK63D, 0x4008, kK63D, PFID_X8R8G8B8);
BENCHMARK_CAPTURE(Frame, Zi32Texture8FastPerspectiveGouraudmono, 0x0030810E);
BENCHMARK_CAPTURE(Frame, Zi32Texture8FastPerspectiveGouraudmonoPortable, 0x0030810E, kPortable);
BENCHMARK_CAPTURE(Frame, Zi32Texture8FastPerspectiveGouraudmonoPII, 0x0030810E, kPII);
BENCHMARK_CAPTURE(Frame, Zi32Texture8FastPerspectiveGouraudmonoMX, 0x0030810E, kMMX);
BENCHMARK_CAPTURE(Frame, Zi32Texture8FastPerspectiveGouraudmonoK63D, 0x0030810E, kK63D);
BENCHMARK_CAPTURE(Frame, Texture8LinearAddTransparencyK63D, 0x02008008, kK63D);
BENCHMARK_CAPTURE(Frame, Texture8LinearAddTransparencyPortable, 0x02008008, kPortable);
BENCHMARK_CAPTURE(Frame, Zi32b15Portable, 0x806, kPortable);
BENCHMARK_CAPTURE(Frame, Zi32b15MX, 0x806, kMMX);
BENCHMARK_CAPTURE(Frame, Texture16AddTransparency, 0x02000008);
BENCHMARK_CAPTURE(Frame, Texture16AddTransparencyPortable, 0x02000008, kPortable);
BENCHMARK_CAPTURE(Frame, Texture16AddTransparencyPII, 0x02000008, kPII);
BENCHMARK_CAPTURE(Frame, Texture16AddTransparencyPIIScalar, 0x02000008, kPII, PFID_R5G6B5, false);
BENCHMARK_CAPTURE(Frame, Texture16AddVarTransparency, 0x12000008);
BENCHMARK_CAPTURE(Frame, Texture16AddVarTransparencyPortable, 0x12000008, kPortable);
BENCHMARK_CAPTURE(Frame, Texture16AddVarTransparencyPII, 0x12000008, kPII);
BENCHMARK_CAPTURE(Frame, Texture16AddVarTransparencyPIIScalar, 0x12000008, kPII, PFID_R5G6B5, false);
BENCHMARK_CAPTURE(Frame, Texture16VarTransparencyGouraudmono, 0x10100008);
BENCHMARK_CAPTURE(Frame, Texture16VarTransparencyGouraudmonoPortable, 0x10100008, kPortable);
BENCHMARK_CAPTURE(Frame, Texture16VarTransparencyGouraudmonoPII, 0x10100008, kPII);
BENCHMARK_CAPTURE(Frame, Texture16VarTransparencyGouraudmonoPIIScalar, 0x10100008, kPII, PFID_R5G6B5, false);
BENCHMARK_CAPTURE(Frame, FlatC, 0x1);
BENCHMARK_CAPTURE(Mesh, Zi32Texture16FastPerspectiveGouraudmonoPortable, 0x0030010E, kPortable);
BENCHMARK_CAPTURE(Mesh, Zi32Texture16FastPerspectiveGouraudmonoPII, 0x0030010E, kPII);
BENCHMARK_CAPTURE(Mesh, Zi32Texture16FastPerspectiveGouraudmonoMX, 0x0030010E, kMMX);
BENCHMARK_CAPTURE(Mesh, Zi32Texture16FastPerspectiveGouraudmonoK63D, 0x0030010E, kK63D);
BENCHMARK_CAPTURE(Mesh, Texture16LinearPII, 0x8, kPII);
BENCHMARK_CAPTURE(Mesh, Texture16LinearK63D, 0x8, kK63D);

// The paletted frames: selected, portable, class 0x08 in SSE2 lanes and scalar, class 0x10
// (and the lit depth-buffered perspective frame's scalar form beside its rows above).
[[maybe_unused]] const bool kTexture8Frames = [] {
    const std::pair<const char*, uint32_t> states[] = { { "Texture8Linear", 0x8008 },
        { "Texture8FastPerspective", 0x0020800A }, { "Zi32Texture8Linear", 0x0000810E },
        { "Zi32Texture8FastPerspective", 0x0020810E }, { "Texture8AddVarTransparency", 0x12008008 } };
    for (const auto& [name, state] : states) {
        const std::string frame = std::string("Frame/") + name;
        benchmark::RegisterBenchmark(frame.c_str(), Frame, state, kProbed, PFID_R5G6B5, true);
        benchmark::RegisterBenchmark((frame + "Portable").c_str(), Frame, state, kPortable, PFID_R5G6B5, true);
        benchmark::RegisterBenchmark((frame + "PII").c_str(), Frame, state, kPII, PFID_R5G6B5, true);
        benchmark::RegisterBenchmark((frame + "PIIScalar").c_str(), Frame, state, kPII, PFID_R5G6B5, false);
        benchmark::RegisterBenchmark((frame + "K63D").c_str(), Frame, state, kK63D, PFID_R5G6B5, true);
    }
    benchmark::RegisterBenchmark(
        "Frame/Zi32Texture8FastPerspectiveGouraudmonoPIIScalar", Frame, 0x0030810E, kPII, PFID_R5G6B5, false);
    return true;
}();

// The Texture32 frames into a 32-bit target: portable, class 0x08 in SSE2 lanes and scalar.
[[maybe_unused]] const bool kTexture32Frames = [] {
    const std::pair<const char*, uint32_t> states[] = { { "Texture32Linear", 0x4008 },
        { "Texture32FastPerspective", 0x0020400A }, { "Texture32LinearGouraudmono", 0x00104008 },
        { "Zi32Texture32FastPerspectiveOpacityGouraudmono", 0x0070410E } };
    for (const auto& [name, state] : states) {
        const std::string frame = std::string("Frame/") + name + "On32Bits";
        benchmark::RegisterBenchmark((frame + "Portable").c_str(), Frame, state, kPortable, PFID_X8R8G8B8, true);
        benchmark::RegisterBenchmark((frame + "PII").c_str(), Frame, state, kPII, PFID_X8R8G8B8, true);
        benchmark::RegisterBenchmark((frame + "PIIScalar").c_str(), Frame, state, kPII, PFID_X8R8G8B8, false);
    }
    return true;
}();
