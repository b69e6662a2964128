// Streaming: a minute of 22050 Hz 16-bit stereo PCM through the sound
// library's ring (every part read from the source and copied into the ring as
// the play cursor passes it, on the loopback device), beside memcpy of the
// same bytes.
#include "kit/fake_time.h"
#include "os/dsstandin.h"
#include "sound/SoundManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Serves generated PCM from memory to a sound manager through four file callbacks, which share one
// Source passed as their user pointer. The benchmark drives playback itself: each step renders a
// slice, advances the fake clock and then polls. Opening and releasing the stream are timed with
// the rest, while making the music is not.
constexpr DWORD kRate = 22050;
constexpr DWORD kSeconds = 60;

struct Source {
    std::vector<BYTE> bytes;
    DWORD at = 0;
};

BOOL Open(const char*, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* user)
{
    auto* s = static_cast<Source*>(user);
    // Rewinding here lets each iteration stream the same Source again from its first byte.
    s->at = 0;
    *bytes = DWORD(s->bytes.size());
    *rate = kRate;
    *bits = 16;
    *channels = 2;
    return TRUE;
}
BOOL Read(void* buffer, DWORD bytes, void* user)
{
    auto* s = static_cast<Source*>(user);
    // A read past the end fails whole: nothing is copied and the position stays put.
    if (s->at + bytes > s->bytes.size())
        return FALSE;
    std::memcpy(buffer, s->bytes.data() + s->at, bytes);
    s->at += bytes;
    return TRUE;
}
LONG Seek(LONG offset, int origin, void* user)
{
    auto* s = static_cast<Source*>(user);
    // Origin 1 sets an absolute position here, unlike the C library's SEEK_CUR; other origins move
    // nothing and just report the position.
    if (origin == 1)
        s->at = DWORD(offset);
    return LONG(s->at);
}
BOOL Close(void*) { return TRUE; }

std::vector<BYTE> Music()
{
    // Two channels of two bytes make 4 bytes a frame: 22050 * 60 * 4 = 5,292,000 bytes.
    std::vector<BYTE> bytes(size_t(kRate) * kSeconds * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = BYTE(i * 7);
    return bytes;
}

void StreamThroughTheRing(benchmark::State& state)
{
    kit::FakeTime clock;
    COsTimeSource* previous = OsSetTimeSource(&clock);
    dsstandin::Reset();
    dsstandin::GetMachine().output = dsstandin::Output::Loopback;
    CSoundManager manager;
    manager.Initialize(kTsmHeaderVersion, 0);
    manager.Open(reinterpret_cast<HWND>(uintptr_t(1)), manager.GetDevice(0), TSM_OPEN_2D | TSM_OPEN_NO_THREAD);
    Source source { Music() };
    manager.PollNotifications();
    for (auto _ : state) {
        TSMSTREAM* stream = nullptr;
        manager.StreamFile("music", 0, &stream, Open, Read, Seek, Close, &source);
        // One poll per 10 ms of sound: every part is refilled in time.
        for (DWORD t = 0; t < kSeconds * 100; ++t) {
            dsstandin::Render(kRate / 100);
            clock.Advance(6);
            manager.PollNotifications();
        }
        manager.ReleaseStream(stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.bytes.size()));
    // Closed by hand while source is alive: source is declared after manager and so is destroyed
    // before it.
    manager.Close();
    dsstandin::Reset();
    OsSetTimeSource(previous);
}
BENCHMARK(StreamThroughTheRing)->Unit(benchmark::kMillisecond);

void MemcpyTheSameBytes(benchmark::State& state)
{
    std::vector<BYTE> source = Music();
    std::vector<BYTE> ring(88320);
    for (auto _ : state) {
        // The ring holds 32 parts of 2760 bytes, so the offset is at most 85,560 and no copy runs
        // over the end. The last part is short: 5,292,000 - 1917 * 2760 = 1080 bytes.
        for (size_t at = 0; at < source.size(); at += 2760) {
            size_t n = std::min<size_t>(2760, source.size() - at);
            std::memcpy(ring.data() + at % ring.size(), source.data() + at, n);
        }
        benchmark::DoNotOptimize(ring.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(MemcpyTheSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
