// The Ogg Vorbis source: a minute of 22050 Hz stereo decoded through the file
// manager (a loose file and an archive entry) in stream parts of 2760 bytes,
// beside libvorbisfile alone decoding the same bytes from memory. Throughput
// is counted in PCM bytes produced.
#include "kit/ogg_writer.h"
#include "kit/reader_files.h"
#include "sound/SoundSources.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>

#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSeconds = 60;

struct Data {
    Data()
    {
        file = kit::OggFile(kRate, 2, kit::OggTone(kRate * kSeconds, 2));
        // The length comes from decoding the file once here, outside any timing; it sets the
        // throughput figures and ends the in-memory loop.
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
    // Allocated once and never deleted: the sound sources are given the address of its file
    // manager, which therefore stays valid until the process ends.
    static Data* data = new Data;
    return *data;
}

void SourceThroughTheFileManager(benchmark::State& state, const char* name)
{
    // Needed before the first open even though only the size is used below, because building the
    // data mounts the files and registers their manager.
    Data& d = Minute();
    std::vector<uint8_t> part(2760);
    for (auto _ : state) {
        // Opening and closing are part of the timed work, as they are in the in-memory baseline.
        OggSourceState source;
        DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
        if (!SoundOggOpen(name, &bytes, &rate, &bits, &channels, &source)) {
            state.SkipWithError("open");
            break;
        }
        // The last request is cut to what is left. For 5,292,000 bytes, 1917 full parts make
        // 5,290,920 and the final one asks for 1080.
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

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at;
};
// Follows fread: it returns whole items rather than bytes, and 0 once the position reaches the
// end.
size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return n / size;
}
int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(source);
    // Any whence other than SEEK_SET and SEEK_CUR counts from the end. A target outside the data
    // returns -1 and leaves the position alone, while one exactly at the end is allowed, as
    // libvorbisfile seeks there to find the length.
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->bytes->size());
    if (base + offset < 0 || base + offset > int64_t(m->bytes->size()))
        return -1;
    m->at = size_t(base + offset);
    return 0;
}
long MemoryTell(void* source) { return long(static_cast<Memory*>(source)->at); }

// libvorbisfile alone over the bytes in memory, into the same parts.
void VorbisfileAloneFromMemory(benchmark::State& state)
{
    Data& d = Minute();
    std::vector<char> part(2760);
    for (auto _ : state) {
        Memory memory { &d.file, 0 };
        OggVorbis_File vf;
        // With no close callback, ov_clear frees only the decoder's own state; the bytes belong to
        // the shared data and serve the next iteration.
        ov_callbacks io { MemoryRead, MemorySeek, nullptr, MemoryTell };
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, io) < 0) {
            state.SkipWithError("open");
            break;
        }
        int section = 0;
        for (size_t done = 0; done < d.pcmBytes;) {
            // Asks for little-endian, 16-bit, signed samples. One call may return fewer bytes than
            // requested, so the loop advances by n, not by a whole part. Zero means the end of the
            // stream and a negative value an error; both stop the loop.
            long n = ov_read(&vf, part.data(), int(std::min(part.size(), d.pcmBytes - done)), 0, 2, 1, &section);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ov_clear(&vf);
        benchmark::DoNotOptimize(part.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.pcmBytes));
}
BENCHMARK(VorbisfileAloneFromMemory)->Unit(benchmark::kMillisecond);

} // namespace
