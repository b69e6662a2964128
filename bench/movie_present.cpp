// A movie's MPEG-4 frame onto a 16-bit (5-6-5) screen: the decoder alone
// (xvid_decore into 4:2:0 planes), the colour conversion alone (the planes into
// the screen rectangle), and both as the engine's movie does them every frame
// (the player's clock decodes, the main thread waits and presents at an offset
// of an 800 x 600 screen with black borders). 640 x 480, a different picture
// with the make-up of a photograph every frame (frames of a photograph's size,
// each coded almost whole).
// items_per_second counts frames.
#include "kit/fake_time.h"
#include "kit/mpeg4_writer.h"
#include "kit/zar_writer.h"
#include "os/xvid.h"
#include "os/xvidconvert.h"
#include "video/ZarMovie.h"
#include "video/ZarPlayer.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kW = 640, kH = 480, kFrames = 30;

const std::vector<std::vector<uint8_t>>& Frames()
{
    static const auto frames = [] {
        std::vector<std::vector<uint8_t>> pictures;
        for (int f = 0; f < kFrames; ++f)
            pictures.push_back(kit::PhotoLike(kW, kH, f * kW));
        return kit::EncodeMpeg4(pictures, kW, kH);
    }();
    return frames;
}

struct Decoder {
    void* handle = nullptr;
    std::vector<uint8_t> planes;
    Decoder()
    {
        Frames(); // encoded once, outside the timings
        OsXvidGlobalInit(kOsXvidVersion, 0);
        OsXvidDecoderCreate(kOsXvidVersion, 0, 0, &handle);
    }
    ~Decoder() { OsXvidDecoderDestroy(handle); }
    // Decodes frame `f` into 4:2:0 planes, as the player does for the movie.
    OsXvidImage Decode(int f)
    {
        OsXvidImage image;
        image.csp = OS_XVID_CSP_PLANAR;
        planes.resize(size_t(kW) * kH * 3 / 2);
        image.plane[0] = planes.data();
        image.plane[1] = planes.data() + size_t(kW) * kH;
        image.plane[2] = planes.data() + size_t(kW) * kH * 5 / 4;
        image.stride[0] = kW;
        image.stride[1] = image.stride[2] = kW / 2;
        const auto& bits = Frames()[size_t(f)];
        OsXvidDecode(handle, kOsXvidVersion, bits.data(), int(bits.size()), &image, nullptr);
        return image;
    }
};

void Finish(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 2);
}

void BM_XvidDecore(benchmark::State& state)
{
    Decoder decoder;
    int f = 0;
    for (auto _ : state) {
        OsXvidImage image = decoder.Decode(f);
        benchmark::DoNotOptimize(image.plane[0]);
        f = (f + 1) % kFrames;
    }
    Finish(state);
}
BENCHMARK(BM_XvidDecore);

// The planes into a rectangle of an 800 x 600 screen of the layout, through one converter.
using Converter = int (*)(const OsXvidImage&, const OsXvidImage&, int, int, std::vector<uint8_t>&);
void ConvertPlanes(benchmark::State& state, int csp, Converter convert)
{
    Decoder decoder;
    OsXvidImage planes = decoder.Decode(0);
    const int bytes = csp == OS_XVID_CSP_BGRA ? 4 : 2;
    std::vector<uint8_t> screen(size_t(800) * 600 * bytes);
    std::vector<uint8_t> scratch;
    OsXvidImage out;
    out.csp = csp;
    out.plane[0] = &screen[(size_t(60) * 800 + 80) * bytes];
    out.stride[0] = 800 * bytes;
    for (auto _ : state) {
        convert(planes, out, kW, kH, scratch);
        benchmark::DoNotOptimize(screen.data());
    }
    Finish(state);
}
// SDL's converter with nothing of the engine's around it: the planes (laid end
// to end) straight into the layout, the fourth byte of 32-bit pixels left 0xFF.
int SdlAlone(const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>&)
{
    const Uint32 format = output.csp == OS_XVID_CSP_BGRA ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    return SDL_ConvertPixels(
        width, height, SDL_PIXELFORMAT_IYUV, input.plane[0], width, format, output.plane[0], output.stride[0]);
}

// The engine's converter, then xvidcore's and SDL's alone, for each layout (for
// x8r8g8b8 also SDL's with the fourth bytes then cleared to 0, as the engine's
// were before it converted in one pass).
BENCHMARK_CAPTURE(ConvertPlanes, r5g6b5_engine, OS_XVID_CSP_RGB565, OsXvidConvert);
BENCHMARK_CAPTURE(ConvertPlanes, r5g6b5_xvid, OS_XVID_CSP_RGB565, OsXvidConvertXvid);
BENCHMARK_CAPTURE(ConvertPlanes, r5g6b5_sdl, OS_XVID_CSP_RGB565, OsXvidConvertSdl);
BENCHMARK_CAPTURE(ConvertPlanes, x1r5g5b5_xvid, OS_XVID_CSP_RGB555, OsXvidConvertXvid);
BENCHMARK_CAPTURE(ConvertPlanes, x1r5g5b5_sdl, OS_XVID_CSP_RGB555, OsXvidConvertSdl);
BENCHMARK_CAPTURE(ConvertPlanes, x8r8g8b8_engine, OS_XVID_CSP_BGRA, OsXvidConvert);
BENCHMARK_CAPTURE(ConvertPlanes, x8r8g8b8_xvid, OS_XVID_CSP_BGRA, OsXvidConvertXvid);
BENCHMARK_CAPTURE(ConvertPlanes, x8r8g8b8_sdl_cleared, OS_XVID_CSP_BGRA, OsXvidConvertSdl);
BENCHMARK_CAPTURE(ConvertPlanes, x8r8g8b8_sdl, OS_XVID_CSP_BGRA, SdlAlone);

// The engine's path: the player's timer clock decodes the next frame, the main
// thread waits for it and presents it.
void BM_MovieDecodeAndPresent(benchmark::State& state)
{
    kit::ZarMovie zar;
    zar.width = kW;
    zar.height = kH;
    for (const auto& bits : Frames()) {
        kit::ZarFrame frame;
        frame.chunks.push_back(kit::ZarChunk { "XV", 0, bits, {}, {} });
        zar.frames.push_back(std::move(frame));
    }
    std::vector<uint8_t> file = zar.Build();
    char path[] = "/tmp/morvane-bench-movie-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, file.data(), file.size()) != ssize_t(file.size())) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    close(fd);
    kit::FakeTime time;
    kit::UseFakeTime use(time);
    CMemorySurface screen;
    screen.Create(800, 600, PixelFormatFromId(PFID_R5G6B5), 0, 1);
    CZarMovie movie;
    movie.Open(path);
    movie.GetPlayer()->SetLoop(true);
    movie.Play();
    // The timer's first tick decodes nothing.
    time.Advance(67);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const CScreenRect rect(80, 60, 80 + kW - 1, 60 + kH - 1);
    for (auto _ : state) {
        time.Advance(67);
        movie.WaitFrame();
        movie.PresentFrame(&screen, rect, true);
        benchmark::DoNotOptimize(screen.m_data);
    }
    movie.Close();
    std::remove(path);
    Finish(state);
}
BENCHMARK(BM_MovieDecodeAndPresent)->UseRealTime();

} // namespace
