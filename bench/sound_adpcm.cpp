// APC decoding: a minute of 22050 Hz 16-bit sound, stereo and mono, decoded
// whole and in stream parts of 2760 PCM bytes, beside memcpy of the same PCM
// bytes. Throughput is counted in PCM bytes produced.
#include "sound/Adpcm.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A minute is 22050 * 60 = 1,323,000 frames, which is 2,646,000 PCM bytes in mono and 5,292,000 in
// stereo.
constexpr uint32_t kRate = 22050;
constexpr uint32_t kSeconds = 60;

struct Data {
    std::vector<uint8_t> apc;
    uint32_t pcmBytes = 0;
};

// Builds and encodes each variant on its first request and keeps it for later calls, so callers
// fetch it before their timed loop. The argument indexes the array directly and must be 0 (mono)
// or 1 (stereo).
const Data& Minute(int stereo)
{
    static Data data[2];
    Data& d = data[stereo];
    if (d.apc.empty()) {
        AdpcmInit(kAdpcmMagic);
        int channels = stereo ? 2 : 1;
        std::vector<int16_t> pcm;
        // Channels are interleaved frame by frame. The two sines peak at 9000 + 4000 = 13000,
        // which stays inside the 16-bit range.
        for (uint32_t f = 0; f < kRate * kSeconds; ++f)
            for (int c = 0; c < channels; ++c)
                pcm.push_back(int16_t(9000 * std::sin(f * (0.031 + 0.017 * c)) + 4000 * std::sin(f * 0.0021)));
        d.pcmBytes = uint32_t(pcm.size() * 2);
        uint32_t size = 0;
        AdpcmGetEncodedSize(d.pcmBytes, &size, stereo);
        d.apc.resize(size);
        AdpcmEncode(pcm.data(), d.pcmBytes, d.apc.data(), size, kRate, stereo);
    }
    return d;
}

void DecodeWhole(benchmark::State& state)
{
    const Data& d = Minute(int(state.range(0)));
    std::vector<uint8_t> out(d.pcmBytes);
    for (auto _ : state) {
        AdpcmDecode(d.apc.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * d.pcmBytes);
}
BENCHMARK(DecodeWhole)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void DecodeInParts(benchmark::State& state)
{
    const Data& d = Minute(int(state.range(0)));
    // The block decoder counts in frames: a part is 2760 / 4 = 690 stereo frames or 2760 / 2 =
    // 1380 mono ones.
    const uint32_t frameBytes = state.range(0) ? 4 : 2, partBytes = 2760;
    std::vector<uint8_t> part(partBytes);
    for (auto _ : state) {
        AdpcmDecodeState decoder;
        AdpcmDecodeBegin(d.apc.data(), &decoder);
        while (decoder.remaining) {
            // The pointer is passed by address, so it is set back to the start each turn and every
            // part overwrites the one before.
            uint8_t* at = part.data();
            uint32_t shortfall;
            AdpcmDecodeBlock(&at, &decoder, partBytes / frameBytes, &shortfall);
            benchmark::DoNotOptimize(part.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * d.pcmBytes);
}
BENCHMARK(DecodeInParts)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void MemcpyTheSamePcmBytes(benchmark::State& state)
{
    // The stereo size, so this figure compares with the decoders' Arg(1) runs.
    const Data& d = Minute(1);
    std::vector<uint8_t> from(d.pcmBytes, 1), to(d.pcmBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * d.pcmBytes);
}
BENCHMARK(MemcpyTheSamePcmBytes)->Unit(benchmark::kMillisecond);

} // namespace
