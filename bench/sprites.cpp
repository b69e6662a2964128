// Drawing a 256 x 256 run-length sprite with transparency into a 640 x 480 5-6-5
// surface, beside a plain copy of the same pixels and the translucent draws. The
// blending draws run in their scalar form (argument 0) and their SSE2 form (1).
#include "gfx2d/SprLib.h"
#include "gfx2d/SpriteEncoder.h"
#include "pixel/PixelCpu.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

constexpr int SW = 640, SH = 480, N = 256;

struct SSetup {
    std::vector<uint16_t> screen = std::vector<uint16_t>(size_t(SW) * SH, 0x1234);
    std::vector<uint16_t> image = std::vector<uint16_t>(size_t(N) * N);
    std::vector<uint8_t> opaque, levels;
    SSetup()
    {
        SprScreenMode mode { 0, 11, 3, 5, 2, 0, 3 };
        Spr_Init(SPR_LIB_MAGIC, &mode, nullptr);
        // A disc with a soft rim on a transparent background, striped so that runs vary.
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                int dx = x - N / 2, dy = y - N / 2, d2 = dx * dx + dy * dy;
                uint16_t v = 0;
                if (d2 < 120 * 120)
                    v = uint16_t(0xf800 | ((x * 7) & 0x3f) << 5 | (y & 31));
                else if (d2 < 127 * 127)
                    v = uint16_t(((x + y) & 15) << 11 | 8);
                if ((x / 16 + y / 16) % 7 == 0)
                    v = 0;
                image[size_t(y) * N + x] = v;
            }
        opaque.resize(SprEncodeBound(N, N));
        levels.resize(SprEncodeBound(N, N));
        Spr_EncodeOpaque(image.data(), opaque.data(), N, N, 0);
        Spr_EncodeLevels(image.data(), levels.data(), N, N, 0);
    }
    SprDest Dest() { return { screen.data(), SW, 0, SH, 0, SW }; }
};

SSetup& Setup()
{
    static SSetup s;
    return s;
}

// The processor features of the pixel routines as the benchmark's argument asks.
struct SForm {
    explicit SForm(const benchmark::State& state)
    {
        SetPixelCpuFeatureOverride(state.range(0) ? uint32_t(PIXEL_CPU_SSE2) : 0u);
    }
    ~SForm() { ClearPixelCpuFeatureOverride(); }
};

void BM_PlainCopy(benchmark::State& state)
{
    SSetup& s = Setup();
    for (auto _ : state) {
        for (int y = 0; y < N; ++y)
            memcpy(&s.screen[size_t(y + 100) * SW + 200], &s.image[size_t(y) * N], N * 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * N * N * 2);
}
BENCHMARK(BM_PlainCopy);

void BM_SpriteTransparent(benchmark::State& state)
{
    SSetup& s = Setup();
    SprDest d = s.Dest();
    for (auto _ : state) {
        Spr_Aff(s.opaque.data(), &d, 200, 100, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * N * N * 2);
}
BENCHMARK(BM_SpriteTransparent);

void BM_SpriteClippedHalf(benchmark::State& state)
{
    SSetup& s = Setup();
    SprDest d = s.Dest();
    for (auto _ : state) {
        Spr_Aff(s.opaque.data(), &d, SW - N / 2, SH - N / 2, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpriteClippedHalf);

// The draws that blend, each in the form the argument asks.
enum EBlendDraw { LEVELS, TRANSLUCENT, LEVELS_TRANSLUCENT, HALFWAY };
void BM_SpriteBlend(benchmark::State& state, EBlendDraw draw)
{
    SSetup& s = Setup();
    SForm form(state);
    SprDest d = s.Dest();
    uint8_t* data = draw == LEVELS || draw == LEVELS_TRANSLUCENT ? s.levels.data() : s.opaque.data();
    for (auto _ : state) {
        if (draw == LEVELS)
            Spr_Aff(data, &d, 200, 100, 0);
        else if (draw == HALFWAY)
            Spr_AffTrs50(data, &d, 200, 100, 0);
        else
            Spr_AffTrs(data, &d, 200, 100, 0, 12);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_SpriteBlend, Levels, LEVELS)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_SpriteBlend, Translucent12, TRANSLUCENT)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_SpriteBlend, LevelsTranslucent12, LEVELS_TRANSLUCENT)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_SpriteBlend, Halfway, HALFWAY)->Arg(0)->Arg(1);

} // namespace
