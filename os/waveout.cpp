#include "os/waveout.h"

#include "os/dxstandin.h"
#include "os/kernel.h"
#include "os/mixer.h"
#include "os/threads.h"
#include "os/waveoutstandin.h"
#include "os/window.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct WODevice {
    WAVEFORMATEX format {};
    LPWAVECALLBACK callback = nullptr;
    DWORD_PTR instance = 0;
    DWORD volume = 0xFFFFFFFFu;
    DWORD rate = 0x10000;
    float level = -1.0f; // the program's output level the source's gain holds
    bool paused = false;
    bool test = false;
    std::deque<WAVEHDR*> queue; // written, not yet handed back
    int calling = 0;            // threads calling the callback outside the lock
    // OpenAL: one source fed with one AL buffer per queued header.
    ALCdevice* al = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false; // mixed into nothing in real time
    bool away = false;     // on the wall clock: it stands while the program is away
    DWORD mixRate = 22050;
    DWORD lastMix = 0;
    ALuint source = 0;
    std::vector<ALuint> spare;
    std::vector<float> convert;
    // The thread that hands played headers back.
    std::thread thread;
    bool stopping = false;
    std::condition_variable_any wake;
};

std::recursive_mutex& Lock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}
using Hold = std::unique_lock<std::recursive_mutex>;

std::set<WODevice*>& Live()
{
    static auto* live = new std::set<WODevice*>;
    return *live;
}

waveoutstandin::Machine& MachineRef()
{
    static auto* machine = new waveoutstandin::Machine;
    return *machine;
}

// What the test device recorded.
struct TestRecord {
    waveoutstandin::State state;
    std::vector<uint8_t> played;
    WODevice* device = nullptr;
};
TestRecord& Record()
{
    static auto* record = new TestRecord;
    return *record;
}

WODevice* Find(HWAVEOUT handle)
{
    auto* d = reinterpret_cast<WODevice*>(handle);
    return Live().count(d) ? d : nullptr;
}

void SyncRecord(WODevice* d)
{
    if (!d->test || Record().device != d)
        return;
    waveoutstandin::State& s = Record().state;
    s.volume = d->volume;
    s.rate = d->rate;
    s.paused = d->paused;
    s.queued = d->queue.size();
}

// The stand-in's contexts are current on the calling thread only, so that they
// never disturb the sound library's contexts.
void SetThreadContext(ALCcontext* context)
{
    static auto set = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    if (set)
        set(context);
    else
        alcMakeContextCurrent(context);
}

class UseContext {
public:
    explicit UseContext(WODevice* d) : m_on(d->context != nullptr)
    {
        if (m_on)
            SetThreadContext(d->context);
    }
    ~UseContext()
    {
        if (m_on)
            SetThreadContext(nullptr);
    }
    UseContext(const UseContext&) = delete;
    UseContext& operator=(const UseContext&) = delete;

private:
    bool m_on;
};

// With the device's context current: the device's volume times the program's
// output level (the mixer's wave-output line), and its rate.
void ApplyGainAndPitch(WODevice* d)
{
    if (!d->source)
        return;
    d->level = OsOutputLevel();
    DWORD left = d->volume & 0xFFFF, right = d->volume >> 16;
    alSourcef(d->source, AL_GAIN, float(std::max(left, right)) / 65535.0f * d->level);
    alSourcef(d->source, AL_PITCH, std::clamp(float(d->rate) / 65536.0f, 0.01f, 64.0f));
}

// With the device's context current: a change of the output level is heard.
void FollowLevel(WODevice* d)
{
    if (d->source && OsOutputLevel() != d->level)
        ApplyGainAndPitch(d);
}

// Queues a header's sound, converted to float with the channels' balance.
void QueueSound(WODevice* d, const WAVEHDR* h)
{
    const WAVEFORMATEX& f = d->format;
    DWORD align = std::max<DWORD>(1, f.nBlockAlign);
    DWORD frames = h->dwBufferLength / align;
    DWORD left = d->volume & 0xFFFF, right = d->volume >> 16;
    float top = float(std::max<DWORD>(1, std::max(left, right)));
    float gains[2] = { float(left) / top, float(right) / top };
    d->convert.resize(size_t(frames) * 2);
    const auto* in = reinterpret_cast<const uint8_t*>(h->lpData);
    for (DWORD i = 0; i < frames; ++i) {
        float s[2] = { 0.0f, 0.0f };
        for (int c = 0; c < f.nChannels; ++c) {
            const uint8_t* p = in + size_t(i) * align + size_t(c) * (f.wBitsPerSample / 8);
            s[c] = f.wBitsPerSample == 8 ? (int(p[0]) - 128) / 128.0f : int16_t(p[0] | (p[1] << 8)) / 32768.0f;
        }
        if (f.nChannels == 1)
            s[1] = s[0];
        d->convert[size_t(i) * 2] = s[0] * gains[0];
        d->convert[size_t(i) * 2 + 1] = s[1] * gains[1];
    }
    ALuint id;
    if (d->spare.empty())
        alGenBuffers(1, &id);
    else {
        id = d->spare.back();
        d->spare.pop_back();
    }
    alBufferData(id, AL_FORMAT_STEREO_FLOAT32, d->convert.data(), ALsizei(d->convert.size() * sizeof(float)),
        ALsizei(f.nSamplesPerSec));
    alSourceQueueBuffers(d->source, 1, &id);
}

void MarkDone(WAVEHDR* h)
{
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
}

// Under the lock, with the device's context: a loopback device mixed in real
// time mixes the time gone by into nothing; none while the program is away.
void MixGoneBy(WODevice* d)
{
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    DWORD now = timeGetTime();
    DWORD frames = DWORD(uint64_t(now - d->lastMix) * d->mixRate / 1000);
    if (d->away || frames == 0 || !render)
        return;
    d->lastMix = now;
    std::vector<float> dropped(size_t(std::min<DWORD>(frames, d->mixRate)) * 2);
    for (DWORD left = frames; left > 0;) {
        DWORD slice = std::min<DWORD>(left, DWORD(dropped.size() / 2));
        render(d->al, dropped.data(), ALCsizei(slice));
        left -= slice;
    }
}

// Under the lock: takes the headers OpenAL has played off the queue. A loopback
// device first mixes the time gone by into nothing (`mix`; on the replay clock
// only its listener mixes, as the clock moves).
void CollectPlayed(WODevice* d, std::vector<WAVEHDR*>& done, bool mix = !OsReplayClockOn())
{
    UseContext use(d);
    FollowLevel(d);
    if (d->loopback && mix)
        MixGoneBy(d);
    ALint processed = 0;
    alGetSourcei(d->source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed && !d->queue.empty(); ++i) {
        ALuint id;
        alSourceUnqueueBuffers(d->source, 1, &id);
        d->spare.push_back(id);
        MarkDone(d->queue.front());
        done.push_back(d->queue.front());
        d->queue.pop_front();
    }
    // A source that ran dry while more was written plays on.
    ALint state = 0;
    alGetSourcei(d->source, AL_SOURCE_STATE, &state);
    if (!d->queue.empty() && !d->paused && state != AL_PLAYING)
        alSourcePlay(d->source);
}

// A device's callback, taken under the lock and called outside it.
struct Callback {
    LPWAVECALLBACK function;
    HWAVEOUT device;
    DWORD_PTR instance;
    void operator()(UINT message, DWORD_PTR param) const
    {
        if (function)
            function(device, message, instance, param, 0);
    }
};

Callback CallbackOf(WODevice* d) { return { d->callback, reinterpret_cast<HWAVEOUT>(d), d->instance }; }

void Hand(WODevice* d, UINT message, DWORD_PTR param) { CallbackOf(d)(message, param); }

// Close waits until no thread is calling a device's callback.
std::condition_variable_any& CallsDone()
{
    static auto* done = new std::condition_variable_any;
    return *done;
}

// Hands `done` back to the device's callback outside the lock (taken again after).
void HandBack(WODevice* d, Hold& hold, std::vector<WAVEHDR*>& done)
{
    if (done.empty())
        return;
    Callback callback = CallbackOf(d);
    ++d->calling;
    hold.unlock();
    for (WAVEHDR* h : done)
        callback(WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
    done.clear();
    hold.lock();
    if (--d->calling == 0)
        CallsDone().notify_all();
}

// Heard at every move of the replay clock: each loopback device mixes the time
// gone by and hands back what it played, on the clock's driver, so that a
// movie's soundtrack runs on that clock.
void MixReplayTime()
{
    Hold hold(Lock());
    std::vector<WODevice*> devices(Live().begin(), Live().end());
    std::vector<WAVEHDR*> done;
    for (WODevice* d : devices) {
        if (!Live().count(d) || !d->loopback || d->stopping)
            continue;
        CollectPlayed(d, done, true);
        HandBack(d, hold, done);
    }
}

// Under the lock: a device on the wall clock stands while the program is away
// and plays on from where it stood when it is back. One mixed in real time
// first mixes the time up to now, and on its return forgets the time away. The
// replay clock's devices move only with that clock, which stands meanwhile.
void Stand(WODevice* d, bool away)
{
    if (d->test || d->away == away || (d->loopback && OsReplayClockOn()))
        return;
    if (d->loopback) {
        UseContext use(d);
        MixGoneBy(d);
        d->lastMix = timeGetTime();
    } else {
        OsStandSoundDevice(d->al, away);
    }
    d->away = away;
}

// Heard when the program goes away or comes back.
void StandDevices(bool away)
{
    Hold hold(Lock());
    for (WODevice* d : Live())
        Stand(d, away);
}

void Feed(WODevice* d)
{
    Hold hold(Lock());
    std::vector<WAVEHDR*> done;
    while (!d->stopping) {
        CollectPlayed(d, done);
        if (!done.empty()) {
            HandBack(d, hold, done);
            continue;
        }
        d->wake.wait_for(hold, std::chrono::milliseconds(5));
    }
}

bool OpenOpenAl(WODevice* d)
{
    if (!OsIsHeadless() && !OsReplayClockOn())
        d->al = alcOpenDevice(nullptr);
    if (d->al) {
        ALCint attrs[] = { ALC_HRTF_SOFT, ALC_FALSE, 0 };
        d->context = alcCreateContext(d->al, attrs);
    } else {
        auto open
            = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        d->al = open ? open(nullptr) : nullptr;
        if (!d->al)
            return false;
        d->loopback = true;
        ALCint attrs[] = { ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
            ALC_FREQUENCY, ALCint(d->mixRate), ALC_HRTF_SOFT, ALC_FALSE, 0 };
        d->context = alcCreateContext(d->al, attrs);
        d->lastMix = timeGetTime();
    }
    if (!d->context) {
        alcCloseDevice(d->al);
        d->al = nullptr;
        return false;
    }
    UseContext use(d);
    alGenSources(1, &d->source);
    alSourcei(d->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(d->source, AL_ROLLOFF_FACTOR, 0.0f);
    if (alIsExtensionPresent("AL_SOFT_direct_channels"))
        alSourcei(d->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    ApplyGainAndPitch(d);
    return true;
}

void CloseOpenAl(WODevice* d)
{
    if (!d->context)
        return;
    {
        UseContext use(d);
        alSourceStop(d->source);
        alSourcei(d->source, AL_BUFFER, 0);
        alDeleteSources(1, &d->source);
        if (!d->spare.empty())
            alDeleteBuffers(ALsizei(d->spare.size()), d->spare.data());
    }
    alcDestroyContext(d->context);
    alcCloseDevice(d->al);
}

bool FormatValid(const WAVEFORMATEX* f)
{
    return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2)
        && (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 100
        && f->nSamplesPerSec <= 200000 && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// Stops playing and takes every queued header off (under the lock).
void TakeAll(WODevice* d, std::vector<WAVEHDR*>& done)
{
    if (d->source) {
        UseContext use(d);
        alSourceStop(d->source);
        ALint queued = 0;
        alGetSourcei(d->source, AL_BUFFERS_QUEUED, &queued);
        for (ALint i = 0; i < queued; ++i) {
            ALuint id;
            alSourceUnqueueBuffers(d->source, 1, &id);
            d->spare.push_back(id);
        }
    }
    for (WAVEHDR* h : d->queue) {
        MarkDone(h);
        done.push_back(h);
    }
    d->queue.clear();
}

// A call on an open device: counted and failed by name (`call`, null for the
// queries), then `body` under the lock; the test device's record follows.
template <typename Body> MMRESULT OnDevice(const char* call, HWAVEOUT handle, Body body)
{
    if (call)
        if (MMRESULT r = MMRESULT(dxstandin::Enter(call)))
            return r;
    Hold hold(Lock());
    WODevice* d = Find(handle);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    MMRESULT result = body(d, hold);
    if (hold.owns_lock())
        SyncRecord(d);
    return result;
}

} // namespace

// ---- control ----------------------------------------------------------------------

namespace waveoutstandin {

Machine& GetMachine() { return MachineRef(); }

void Reset()
{
    Hold hold(Lock());
    MachineRef() = Machine {};
    Record() = TestRecord {};
}

State GetState()
{
    Hold hold(Lock());
    return Record().state;
}

size_t ReturnBuffers(size_t count)
{
    Hold hold(Lock());
    WODevice* d = Record().device;
    if (!d || d->paused)
        return 0;
    std::vector<WAVEHDR*> done;
    while (done.size() < count && !d->queue.empty()) {
        WAVEHDR* h = d->queue.front();
        d->queue.pop_front();
        const auto* bytes = reinterpret_cast<const uint8_t*>(h->lpData);
        Record().played.insert(Record().played.end(), bytes, bytes + h->dwBufferLength);
        MarkDone(h);
        done.push_back(h);
    }
    size_t handed = done.size();
    Record().state.returned += handed;
    SyncRecord(d);
    HandBack(d, hold, done);
    return handed;
}

std::vector<uint8_t> Played()
{
    Hold hold(Lock());
    return Record().played;
}

float HeardGain(HWAVEOUT handle)
{
    Hold hold(Lock());
    WODevice* d = Find(handle);
    if (!d || !d->source)
        return -1.0f;
    UseContext use(d);
    FollowLevel(d);
    ALfloat gain = -1.0f;
    alGetSourcef(d->source, AL_GAIN, &gain);
    return gain;
}

} // namespace waveoutstandin

// ---- the functions -------------------------------------------------------------------

UINT waveOutGetNumDevs()
{
    Hold hold(Lock());
    return MachineRef().devices;
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
    DWORD_PTR instance, DWORD flags)
{
    if (MMRESULT r = MMRESULT(dxstandin::Enter("waveOutOpen")))
        return r;
    Hold hold(Lock());
    const waveoutstandin::Machine& m = MachineRef();
    if (m.devices == 0)
        return MMSYSERR_NODRIVER;
    if (deviceId != WAVE_MAPPER && deviceId >= m.devices)
        return MMSYSERR_BADDEVICEID;
    if (!device)
        return MMSYSERR_INVALPARAM;
    DWORD kind = flags & 0x00070000;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION)
        return MMSYSERR_NOTSUPPORTED;
    if (!FormatValid(format))
        return WAVERR_BADFORMAT;
    auto d = std::make_unique<WODevice>();
    d->format = *format;
    d->format.cbSize = 0;
    if (kind == CALLBACK_FUNCTION)
        d->callback = reinterpret_cast<LPWAVECALLBACK>(callback);
    d->instance = instance;
    d->test = m.output == waveoutstandin::Output::Test;
    if (!d->test) {
        if (!OpenOpenAl(d.get()))
            return MMSYSERR_NODRIVER;
    } else {
        Record() = TestRecord {};
        Record().device = d.get();
        Record().state.open = true;
        Record().state.format = d->format;
    }
    WODevice* raw = d.release();
    Live().insert(raw);
    if (raw->loopback && OsReplayClockOn())
        OsAddReplayListener(MixReplayTime);
    static std::once_flag listening;
    std::call_once(listening, [] { OsAddAwayListener(StandDevices); });
    Stand(raw, OsProgramAway());
    *device = reinterpret_cast<HWAVEOUT>(raw);
    if (!raw->test)
        raw->thread = std::thread(Feed, raw);
    hold.unlock();
    Hand(raw, WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle)
{
    if (MMRESULT r = MMRESULT(dxstandin::Enter("waveOutClose")))
        return r;
    Hold hold(Lock());
    WODevice* d = Find(handle);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    if (!d->queue.empty())
        return WAVERR_STILLPLAYING;
    Live().erase(d);
    if (Record().device == d) {
        Record().device = nullptr;
        Record().state.open = false;
    }
    // Headers handed back on other threads reach the callback before the device goes.
    CallsDone().wait(hold, [d] { return d->calling == 0; });
    d->stopping = true;
    d->wake.notify_all();
    hold.unlock();
    if (d->thread.joinable())
        d->thread.join();
    CloseOpenAl(d);
    // The device is out of the live set: the callback hears of the close with its
    // handle, which no call accepts any more, before the record goes.
    Callback callback = CallbackOf(d);
    callback(WOM_CLOSE, 0);
    delete d;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    return OnDevice("waveOutPrepareHeader", handle, [=](WODevice*, Hold&) {
        if (!header || size < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength))
            return MMSYSERR_INVALPARAM;
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    return OnDevice("waveOutUnprepareHeader", handle, [=](WODevice*, Hold&) {
        if (!header || size < sizeof(WAVEHDR))
            return MMSYSERR_INVALPARAM;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        header->dwFlags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    return OnDevice("waveOutWrite", handle, [=](WODevice* d, Hold&) {
        if (!header || size < sizeof(WAVEHDR))
            return MMSYSERR_INVALPARAM;
        if (!(header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        d->queue.push_back(header);
        if (d->source) {
            UseContext use(d);
            QueueSound(d, header);
            ALint state = 0;
            alGetSourcei(d->source, AL_SOURCE_STATE, &state);
            if (!d->paused && state != AL_PLAYING)
                alSourcePlay(d->source);
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveOutPause(HWAVEOUT handle)
{
    return OnDevice("waveOutPause", handle, [](WODevice* d, Hold&) {
        d->paused = true;
        if (d->source) {
            UseContext use(d);
            alSourcePause(d->source);
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveOutRestart(HWAVEOUT handle)
{
    return OnDevice("waveOutRestart", handle, [](WODevice* d, Hold&) {
        d->paused = false;
        if (d->source && !d->queue.empty()) {
            UseContext use(d);
            alSourcePlay(d->source);
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveOutReset(HWAVEOUT handle)
{
    return OnDevice("waveOutReset", handle, [](WODevice* d, Hold& hold) {
        std::vector<WAVEHDR*> done;
        TakeAll(d, done);
        if (d->test && Record().device == d) {
            Record().state.resets++;
            Record().state.returned += done.size();
        }
        SyncRecord(d);
        HandBack(d, hold, done);
        return MMSYSERR_NOERROR;
    });
}

namespace {

// Volume and rate: kept by the device, heard from the next mix.
MMRESULT ChangeSetting(const char* call, HWAVEOUT handle, DWORD value, DWORD WODevice::*field)
{
    return OnDevice(call, handle, [=](WODevice* d, Hold&) {
        d->*field = value;
        UseContext use(d);
        ApplyGainAndPitch(d);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT ReadSetting(HWAVEOUT handle, DWORD* out, DWORD WODevice::*field)
{
    return OnDevice(nullptr, handle, [=](WODevice* d, Hold&) {
        return out ? (*out = d->*field, MMSYSERR_NOERROR) : MMSYSERR_INVALPARAM;
    });
}

} // namespace

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume)
{
    return ChangeSetting("waveOutSetVolume", handle, volume, &WODevice::volume);
}

MMRESULT waveOutGetVolume(HWAVEOUT handle, DWORD* volume)
{
    return ReadSetting(handle, volume, &WODevice::volume);
}

MMRESULT waveOutSetPlaybackRate(HWAVEOUT handle, DWORD rate)
{
    if (rate == 0)
        return MMSYSERR_INVALPARAM;
    return ChangeSetting("waveOutSetPlaybackRate", handle, rate, &WODevice::rate);
}

MMRESULT waveOutGetPlaybackRate(HWAVEOUT handle, DWORD* rate)
{
    return ReadSetting(handle, rate, &WODevice::rate);
}
