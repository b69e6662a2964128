// The movie player's frame decoding on a 640 x 480 frame, beside the decoders
// alone: DecodeFrame of an MPEG-4 frame into a 16-bit 5-6-5 buffer beside one
// xvid decode call into the same layout, and DecodeFrame of a JPEG frame into
// 16 bits (decoded into 3-byte rows, then converted) beside the JPEG stand-in's
// whole-image read alone. items_per_second counts frame pixels.
#include "kit/fake_time.h"
#include "kit/jpeg_writer.h"
#include "kit/mpeg4_writer.h"
#include "kit/zar_writer.h"
#include "os/ijl.h"
#include "os/xvid.h"
#include "video/ZarPlayer.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;
constexpr int kW = 640, kH = 480;

// A natural-looking picture: a smooth gradient with the bars over its middle.
Bytes Picture()
{
    Bytes bars = kit::ColourBars(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (y < kH / 3 || y > 2 * kH / 3) {
                uint8_t* p = &bars[(size_t(y) * kW + x) * 4];
                p[0] = uint8_t(x * 255 / kW);
                p[1] = uint8_t(y * 255 / kH);
                p[2] = uint8_t((x + y) / 5);
            }
    return bars;
}

const Bytes& Mpeg4Frame()
{
    static const Bytes frame = kit::EncodeMpeg4({ Picture() }, kW, kH, 4)[0];
    return frame;
}

const Bytes& JpegFrame()
{
    static const Bytes frame = [] {
        Bytes bgrx = Picture(), rgb(size_t(kW) * kH * 3);
        for (size_t i = 0; i < size_t(kW) * kH; ++i) {
            rgb[i * 3] = bgrx[i * 4 + 2];
            rgb[i * 3 + 1] = bgrx[i * 4 + 1];
            rgb[i * 3 + 2] = bgrx[i * 4];
        }
        return KitEncodeJpeg(rgb.data(), kW, kH, 3, 85);
    }();
    return frame;
}

void Finish(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// A one-frame looping movie (its block stays in the store), played into a buffer under a clock that
// stands still, so that only these calls decode.
void PlayerDecode(benchmark::State& state, const char* tag, const Bytes& picture)
{
    kit::FakeTime time;
    kit::UseFakeTime use(time);
    kit::ZarMovie movie;
    movie.width = kW;
    movie.height = kH;
    kit::ZarFrame frame;
    frame.chunks.push_back({ tag, 0, picture, {}, {} });
    movie.frames.push_back(frame);
    const Bytes file = movie.Build();
    CZarPlayer p;
    p.Init(CZarPlayer::kVersion, 0, nullptr, nullptr);
    p.SetMemoryFile(file.data(), file.size());
    p.SetLoop(true);
    Bytes screen(size_t(kW) * kH * 2);
    if (p.Open(nullptr, 3) != ZAR_OK || p.Play(screen.data(), CZarPlayer::OUTPUT_BUFFER, 0, 1) != ZAR_OK) {
        state.SkipWithError("the movie does not play");
        return;
    }
    for (auto _ : state) {
        if (p.DecodeFrame(0, nullptr, 0) != ZAR_OK) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(screen.data());
    }
    p.Close();
    Finish(state);
}

void BM_DecodeFrameMpeg4To565(benchmark::State& state) { PlayerDecode(state, "XV", Mpeg4Frame()); }
BENCHMARK(BM_DecodeFrameMpeg4To565);

void BM_XvidDecoreAloneTo565(benchmark::State& state)
{
    OsXvidGlobalInit(kOsXvidVersion, 0);
    void* decoder = nullptr;
    OsXvidDecoderCreate(kOsXvidVersion, 0, 0, &decoder);
    Bytes screen(size_t(kW) * kH * 2);
    const Bytes& frame = Mpeg4Frame();
    for (auto _ : state) {
        OsXvidImage image;
        image.csp = OS_XVID_CSP_RGB565;
        image.plane[0] = screen.data();
        image.stride[0] = kW * 2;
        if (OsXvidDecode(decoder, kOsXvidVersion, frame.data(), int(frame.size()), &image, nullptr) < 0) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(screen.data());
    }
    OsXvidDecoderDestroy(decoder);
    Finish(state);
}
BENCHMARK(BM_XvidDecoreAloneTo565);

void BM_DecodeFrameJpegTo565(benchmark::State& state) { PlayerDecode(state, "JP", JpegFrame()); }
BENCHMARK(BM_DecodeFrameJpegTo565);

void BM_IjlReadAloneTo24(benchmark::State& state)
{
    JPEG_CORE_PROPERTIES jpeg {};
    ijlInit(&jpeg);
    const Bytes& frame = JpegFrame();
    Bytes rows(size_t(kW) * kH * 3);
    for (auto _ : state) {
        jpeg.JPGBytes = frame.data();
        jpeg.JPGSizeBytes = uint32_t(frame.size());
        ijlRead(&jpeg, IJL_JBUFF_READPARAMS);
        jpeg.DIBWidth = jpeg.JPGWidth;
        jpeg.DIBHeight = jpeg.JPGHeight;
        jpeg.DIBPadBytes = 0;
        jpeg.DIBChannels = 3;
        jpeg.DIBColor = IJL_BGR;
        jpeg.DIBBytes = rows.data();
        if (ijlRead(&jpeg, IJL_JBUFF_READWHOLEIMAGE) != IJL_OK) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    ijlFree(&jpeg);
    Finish(state);
}
BENCHMARK(BM_IjlReadAloneTo24);
} // namespace
