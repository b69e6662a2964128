// The cost of presenting one 800 x 600 frame of the primary surface, beside a
// memcpy of the frame's bytes: OsPresent headless (what the engine pays per
// frame without a window), the conversion to x8r8g8b8 that capture uses, and the
// window's texture upload on SDL's software renderer, in the surface's own format
// and after a conversion. Frames per second in items_per_second.
#include "os/present.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {
constexpr int kWidth = 800, kHeight = 600;

struct Format {
    int bits;
    uint32_t r, g, b;
    uint32_t sdl;
};
const Format kRgb565 { 16, 0xF800, 0x07E0, 0x001F, SDL_PIXELFORMAT_RGB565 };
const Format kXrgb1555 { 16, 0x7C00, 0x03E0, 0x001F, SDL_PIXELFORMAT_RGB555 };
const Format kXrgb8888 { 32, 0xFF0000, 0xFF00, 0xFF, SDL_PIXELFORMAT_RGB888 };

std::vector<uint8_t> Frame(const Format& f)
{
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * f.bits / 8);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 131 + (i >> 9));
    return bytes;
}

OsImage Image(const std::vector<uint8_t>& bytes, const Format& f)
{
    return OsImage { bytes.data(), kWidth, kHeight, kWidth * f.bits / 8, f.bits, f.r, f.g, f.b, nullptr };
}

void Present(benchmark::State& state, Format f)
{
    std::vector<uint8_t> bytes = Frame(f);
    OsImage image = Image(bytes, f);
    OsResetPresent();
    for (auto _ : state) {
        OsPresent(nullptr, image, nullptr);
        benchmark::ClobberMemory();
    }
    OsResetPresent();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void Convert(benchmark::State& state, Format f)
{
    std::vector<uint8_t> bytes = Frame(f);
    OsImage image = Image(bytes, f);
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        OsConvertToXrgb(image, RECT { 0, 0, kWidth, kHeight }, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void Memcpy(benchmark::State& state, Format f)
{
    std::vector<uint8_t> a = Frame(f), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(a.size()));
}

// SDL's software renderer on a hidden window of the dummy video driver: the frame
// uploaded to a streaming texture and drawn scaled to the window.
enum class Path { Native, OurConversion, SdlConversion };
void Upload(benchmark::State& state, Format f, Path path)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1024, 768, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    uint32_t format = path == Path::Native ? f.sdl : uint32_t(SDL_PIXELFORMAT_RGB888);
    SDL_Texture* texture = renderer
        ? SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
        : nullptr;
    if (!texture) {
        state.SkipWithError("no SDL texture");
    } else {
        std::vector<uint8_t> bytes = Frame(f);
        OsImage image = Image(bytes, f);
        std::vector<uint32_t> xrgb(size_t(kWidth) * kHeight);
        for (auto _ : state) {
            if (path == Path::OurConversion) {
                OsConvertToXrgb(image, RECT { 0, 0, kWidth, kHeight }, xrgb.data());
                SDL_UpdateTexture(texture, nullptr, xrgb.data(), kWidth * 4);
            } else if (path == Path::SdlConversion) {
                void* pixels = nullptr;
                int pitch = 0;
                SDL_LockTexture(texture, nullptr, &pixels, &pitch);
                SDL_ConvertPixels(kWidth, kHeight, f.sdl, bytes.data(), image.pitch, SDL_PIXELFORMAT_RGB888,
                    pixels, pitch);
                SDL_UnlockTexture(texture);
            } else {
                SDL_UpdateTexture(texture, nullptr, bytes.data(), image.pitch);
            }
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
        state.SetItemsProcessed(state.iterations());
    }
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace

BENCHMARK_CAPTURE(Memcpy, r5g6b5, kRgb565);
BENCHMARK_CAPTURE(Present, r5g6b5, kRgb565);
BENCHMARK_CAPTURE(Convert, r5g6b5, kRgb565);
BENCHMARK_CAPTURE(Upload, r5g6b5_native, kRgb565, Path::Native);
BENCHMARK_CAPTURE(Upload, r5g6b5_sdl_converted, kRgb565, Path::SdlConversion);
BENCHMARK_CAPTURE(Upload, r5g6b5_our_converted, kRgb565, Path::OurConversion);
BENCHMARK_CAPTURE(Memcpy, x1r5g5b5, kXrgb1555);
BENCHMARK_CAPTURE(Present, x1r5g5b5, kXrgb1555);
BENCHMARK_CAPTURE(Upload, x1r5g5b5_native, kXrgb1555, Path::Native);
BENCHMARK_CAPTURE(Upload, x1r5g5b5_sdl_converted, kXrgb1555, Path::SdlConversion);
BENCHMARK_CAPTURE(Upload, x1r5g5b5_our_converted, kXrgb1555, Path::OurConversion);
BENCHMARK_CAPTURE(Memcpy, x8r8g8b8, kXrgb8888);
BENCHMARK_CAPTURE(Present, x8r8g8b8, kXrgb8888);
BENCHMARK_CAPTURE(Convert, x8r8g8b8, kXrgb8888);
BENCHMARK_CAPTURE(Upload, x8r8g8b8_native, kXrgb8888, Path::Native);
BENCHMARK_CAPTURE(Upload, x8r8g8b8_sdl_converted, kXrgb8888, Path::SdlConversion);
BENCHMARK_CAPTURE(Upload, x8r8g8b8_our_converted, kXrgb8888, Path::OurConversion);
