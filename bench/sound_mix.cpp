// Sound mixing: a second of 16 playing buffers rendered on OpenAL's loopback
// device through the DirectSound stand-in and the sound library, beside the
// same PCM given to OpenAL directly as 16 looping static sources. The library's
// mix runs at the program's full output level and at half of it (the mixer's
// wave-output line), which scales every mixed sample.
#include "os/dsstandin.h"
#include "os/dxstandin.h"
#include "os/mixer.h"
#include "os/mixerstandin.h"
#include "sound/SoundManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kRate = 22050;
constexpr int kBuffers = 16;

std::vector<int16_t> Tone(int index)
{
    std::vector<int16_t> pcm(kRate);
    // Each index has its own pitch: 0.01 radians a sample is about 35 Hz for index 0, and index 15
    // runs 16 times faster. The amplitude of 1500 keeps the plain sum of 16 tones within 16 * 1500
    // = 24000, below the 16-bit limit.
    for (DWORD i = 0; i < kRate; ++i)
        pcm[i] = int16_t(1500 * std::sin(i * 0.01 * (index + 1)));
    return pcm;
}

struct Source {
    std::vector<int16_t> pcm;
};

// The user pointer is the Source handed to LoadSoundUser. A tone of 22050 samples reports 44100
// bytes.
BOOL Open(const char*, DWORD* bytes, DWORD* rate, DWORD* bits, DWORD* channels, void* user)
{
    *bytes = DWORD(static_cast<Source*>(user)->pcm.size() * 2);
    *rate = kRate;
    *bits = 16;
    *channels = 1;
    return TRUE;
}
BOOL Read(void* buffer, DWORD bytes, void* user)
{
    // No read position is kept: every call copies from the start of the PCM, so bytes must not
    // exceed the sound's size.
    std::memcpy(buffer, static_cast<Source*>(user)->pcm.data(), bytes);
    return TRUE;
}
BOOL Close(void*) { return TRUE; }

// The argument: the output level in percent.
void MixThroughTheLibrary(benchmark::State& state)
{
    // The output level is written straight after this call, before the manager is set up: 100
    // percent gives 65535 and 50 percent gives 32767, the division rounding down.
    mixerstandin::PlayerMachine();
    *mixerstandin::Volume(0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) = DWORD(state.range(0) * 0xFFFF / 100);
    dsstandin::Reset();
    dsstandin::GetMachine().output = dsstandin::Output::Loopback;
    CSoundManager manager;
    manager.Initialize(kTsmHeaderVersion, 0);
    manager.Open(reinterpret_cast<HWND>(uintptr_t(1)), manager.GetDevice(0), TSM_OPEN_2D);
    // Sized up front because the address of each element is handed out as a user pointer; growing
    // the vector later could move the elements and leave those pointers dangling.
    std::vector<Source> sources(kBuffers);
    std::vector<TSMSOUND> sounds(kBuffers);
    for (int i = 0; i < kBuffers; ++i) {
        sources[i].pcm = Tone(i);
        manager.LoadSoundUser("tone", &sounds[i], Open, Read, Close, &sources[i], 0);
        manager.PlaySound2D(&sounds[i], TSM_BUFFER_LOOP);
        // Pans run evenly from 0 * 12 - 90 = -90 to 15 * 12 - 90 = 90. The direct version places
        // its sources by the same formula.
        manager.SetBufferPan(manager.GetBufferRecord(DWORD(manager.GetLastInstance())), i * 12 - 90);
    }
    for (auto _ : state) {
        auto mix = dsstandin::Render(kRate);
        benchmark::DoNotOptimize(mix.data());
    }
    // Counts the source PCM consumed, not the mixed output: 16 * 22050 * 2 = 705,600 bytes an
    // iteration. Both benchmarks count alike, so their rates can be compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBuffers * kRate * 2);
    // The sounds are freed while the manager is still open and their Source entries still exist.
    for (auto& sound : sounds)
        manager.FreeSound(&sound);
    manager.Close();
    dsstandin::Reset();
    mixerstandin::PlayerMachine();
}
BENCHMARK(MixThroughTheLibrary)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

void MixInOpenALDirectly(benchmark::State& state)
{
    // The loopback calls belong to an OpenAL extension, so they are fetched by name, with a null
    // device because none is open yet.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open(nullptr);
    // Name and value pairs ended by a zero. HRTF is turned off so that its filtering adds no cost
    // to the mix.
    ALCint attrs[] = { ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                       ALC_FREQUENCY, ALCint(kRate), ALC_HRTF_SOFT, ALC_FALSE, 0 };
    ALCcontext* context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    ALuint buffers[kBuffers], sources[kBuffers];
    alGenBuffers(kBuffers, buffers);
    alGenSources(kBuffers, sources);
    for (int i = 0; i < kBuffers; ++i) {
        auto pcm = Tone(i);
        // OpenAL copies the samples during this call, so the local vector may go at the end of the
        // turn.
        alBufferData(buffers[i], AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), kRate);
        alSourcei(sources[i], AL_BUFFER, ALint(buffers[i]));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        // Positions are taken relative to the listener, so x alone, from -0.9 to 0.9, places the
        // source left or right.
        alSourcei(sources[i], AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(sources[i], AL_POSITION, (i * 12 - 90) / 100.0f, 0, 0);
        alSourcePlay(sources[i]);
    }
    // Two floats for each stereo frame; the render call below counts frames, not floats.
    std::vector<float> mix(kRate * 2);
    for (auto _ : state) {
        render(device, mix.data(), kRate);
        benchmark::DoNotOptimize(mix.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBuffers * kRate * 2);
    // Sources go first, since a buffer still attached to a source can't be deleted. The context is
    // then released before it is destroyed, and the device closes last.
    alDeleteSources(kBuffers, sources);
    alDeleteBuffers(kBuffers, buffers);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(MixInOpenALDirectly)->Unit(benchmark::kMillisecond);

} // namespace
