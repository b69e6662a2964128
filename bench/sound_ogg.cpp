// The Ogg Vorbis source: a minute of 22050 Hz stereo decoded through the file
// manager (a loose file and an archive entry) in stream parts of 2760 bytes,
// beside libvorbisfile alone decoding the same bytes from memory. Throughput
// is counted in PCM bytes produced.
#include "kit/ogg_writer.h"
#include "kit/reader_files.h"
#include "sound/SoundSources.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSeconds = 60;

struct Data {
    Data()
    {
        file = kit::OggFile(kRate, 2, kit::OggTone(kRate * kSeconds, 2));
        pcmBytes = kit::OggDecode(file).size();
        files.AddLoose("music\\minute.ogg", file);
        files.AddEntry("music\\packed.ogg", file);
        files.Mount();
        SoundSetFileManager(&files.Files());
    }
    std::vector<uint8_t> file;
    size_t pcmBytes = 0;
    CReaderFiles files;
};

Data& Minute()
{
    static Data* data = new Data;
    return *data;
}

void SourceThroughTheFileManager(benchmark::State& state, const char* name)
{
    Data& d = Minute();
    std::vector<uint8_t> part(2760);
    for (auto _ : state) {
        OggSourceState source;
        DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
        if (!SoundOggOpen(name, &bytes, &rate, &bits, &channels, &source)) {
            state.SkipWithError("open");
            break;
        }
        for (DWORD done = 0; done < bytes; done += DWORD(part.size()))
            SoundOggRead(part.data(), std::min<DWORD>(DWORD(part.size()), bytes - done), &source);
        SoundOggClose(&source);
        benchmark::DoNotOptimize(part.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.pcmBytes));
}
void OggSourceLooseFile(benchmark::State& state) { SourceThroughTheFileManager(state, "music\\minute.ogg"); }
void OggSourceArchiveEntry(benchmark::State& state) { SourceThroughTheFileManager(state, "music\\packed.ogg"); }
BENCHMARK(OggSourceLooseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(OggSourceArchiveEntry)->Unit(benchmark::kMillisecond);

void VorbisfileAloneFromMemory(benchmark::State& state)
{
    Data& d = Minute();
    for (auto _ : state) {
        std::vector<uint8_t> pcm = kit::OggDecode(d.file);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.pcmBytes));
}
BENCHMARK(VorbisfileAloneFromMemory)->Unit(benchmark::kMillisecond);

} // namespace
