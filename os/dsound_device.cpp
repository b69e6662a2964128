#include "os/dsound_state.h"

#include "os/aside.h"
#include "os/dxstandin.h"
#include "os/kernel.h"
#include "os/mixer.h"
#include "os/threads.h"
#include "os/window.h"

#include <AL/alext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using dxstandin::Enter;
using namespace dsound_detail;

namespace {

DSDevice* g_current = nullptr; // the most recently made device, for Render and the recording

// The devices made on the replay clock: loopback devices mixed as the clock moves.
std::set<DSDevice*>& ReplayDevices()
{
    static auto* devices = new std::set<DSDevice*>;
    return *devices;
}

// Heard at every move of the replay clock: each replay device mixes the frames
// of the time gone by since it was made, so that a sound lasts as many steps of
// the clock on any machine, and the recording is the same on every run.
void MixReplayTime()
{
    Hold hold(StandInLock());
    std::vector<float> mix;
    for (DSDevice* d : ReplayDevices()) {
        const uint64_t due = (OsReplayMilliseconds() - d->replayStart) * d->mixRate / 1000;
        if (due <= d->replayMixed)
            continue;
        const DWORD frames = DWORD(due - d->replayMixed);
        d->replayMixed = due;
        mix.assign(size_t(frames) * 2, 0.0f);
        MakeCurrent(d);
        Mix(d, frames, mix.data());
        if (d == g_current)
            RecordMix(mix.data(), frames, d->mixRate);
    }
}

dsstandin::Machine DefaultMachine()
{
    dsstandin::Machine m {};
    m.devices.push_back({ false, {}, "Primary Sound Driver", "" });
    m.devices.push_back({ true, { 0x4D565310, 1, 0, { 'O', 'P', 'E', 'N', 'A', 'L', 0, 1 } }, "OpenAL Soft", "openal" });
    DSCAPS& c = m.caps;
    c.dwSize = sizeof(DSCAPS);
    c.dwFlags = 0x0F1F; // primary and secondary mono/stereo, 8/16 bits, continuous rates
    c.dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    c.dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    c.dwPrimaryBuffers = 1;
    c.dwMaxHwMixingAllBuffers = c.dwMaxHwMixingStaticBuffers = c.dwMaxHwMixingStreamingBuffers = 64;
    c.dwFreeHwMixingAllBuffers = c.dwFreeHwMixingStaticBuffers = c.dwFreeHwMixingStreamingBuffers = 64;
    c.dwMaxHw3DAllBuffers = c.dwMaxHw3DStaticBuffers = c.dwMaxHw3DStreamingBuffers = 64;
    c.dwFreeHw3DAllBuffers = c.dwFreeHw3DStaticBuffers = c.dwFreeHw3DStreamingBuffers = 64;
    m.speakerConfig = DSSPEAKER_STEREO;
    m.reverb = false;
    m.mixRate = 22050;
    m.output = dsstandin::Output::Device;
    m.fileVersions["dsound.dll"] = "4.09.00.0904";
    m.fileVersions["ddraw.dll"] = "4.07.00.0700";
    return m;
}

} // namespace

namespace dsound_detail {

dsstandin::Machine& MachineRef()
{
    static auto* machine = new dsstandin::Machine(DefaultMachine());
    return *machine;
}

} // namespace dsound_detail

namespace {

// Headless runs use OpenAL's null back end, or its wave back end when
// MORVANE_SOUND_OUT names a file. OpenAL reads this once, before its first use.
void ChooseBackEnd()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (OsReplayClockOn() || !OsIsHeadless() || std::getenv("ALSOFT_DRIVERS") || std::getenv("ALSOFT_CONF"))
            return;
        const char* out = std::getenv("MORVANE_SOUND_OUT");
        if (!out || !*out) {
            setenv("ALSOFT_DRIVERS", "null", 0);
            return;
        }
        std::string conf = std::string(out) + ".alsoft.conf";
        if (FILE* f = std::fopen(conf.c_str(), "w")) {
            std::fprintf(f, "[general]\ndrivers = wave\n[wave]\nfile = %s\n", out);
            std::fclose(f);
            setenv("ALSOFT_CONF", conf.c_str(), 0);
        } else {
            setenv("ALSOFT_DRIVERS", "null", 0);
        }
    });
}

// Under the lock, a silent device: the mix of the time gone by is made and
// dropped, so that buffers play on and end; none while the program is away.
void MixSilent(DSDevice* d, std::vector<float>& dropped)
{
    DWORD now = timeGetTime();
    DWORD frames = DWORD(uint64_t(now - d->lastMix) * d->mixRate / 1000);
    if (d->away || frames == 0)
        return;
    d->lastMix = now;
    dropped.resize(size_t(frames) * 2);
    MakeCurrent(d);
    Mix(d, frames, dropped.data());
}

// The devices that play on the wall clock (not loopback), the idle one too.
std::set<DSDevice*>& WallDevices()
{
    static auto* devices = new std::set<DSDevice*>;
    return *devices;
}

// Under the lock: a wall-clock device stands while the program is away, and
// plays on from where it stood when it is back. A silent one first mixes the
// time up to now, and on its return forgets the time away.
void Stand(DSDevice* d, bool away)
{
    if (d->away == away)
        return;
    if (d->silent) {
        std::vector<float> dropped;
        MixSilent(d, dropped);
        d->lastMix = timeGetTime();
    } else {
        OsStandSoundDevice(d->al, away);
    }
    d->away = away;
}

// Heard when the program goes away or comes back.
void StandWallDevices(bool away)
{
    Hold hold(StandInLock());
    for (DSDevice* d : WallDevices())
        Stand(d, away);
}

// The device is freed under the lock after `stopping` is set, so the thread
// never touches it once it sees the flag.
void Pump(std::shared_ptr<DSPump> pump, DSDevice* d)
{
    std::unique_lock<std::recursive_mutex> hold(StandInLock());
    std::vector<float> dropped;
    while (!pump->stopping) {
        MakeCurrent(d);
        if (d->silent) {
            MixSilent(d, dropped);
        } else {
            for (DSBufferState* b : d->buffers)
                Service(b, kChunkFrames * 2);
        }
        pump->wake.wait_for(hold, std::chrono::milliseconds(5));
    }
}

void CloseDevice(DSDevice* d)
{
    if (d->pump) {
        d->pump->stopping = true;
        d->pump->wake.notify_all();
    }
    if (g_current == d)
        g_current = nullptr;
    ReplayDevices().erase(d);
    WallDevices().erase(d);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(d->context);
    alcCloseDevice(d->al);
    delete d;
}

// A device whose sound object made no buffer (the sound library opens each device
// once to read its capabilities before it opens the one it uses) stays open for
// the next sound object: opening OpenAL's device and its context costs tens of
// milliseconds. Real devices only; it is closed at the exit of the process.
DSDevice* g_idle = nullptr;

void CloseIdleDevice()
{
    Hold hold(StandInLock());
    if (g_idle)
        CloseDevice(std::exchange(g_idle, nullptr));
}

void CloseAtExit();

// The idle device is closed when the process ends.
void CloseIdleAtExit()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(CloseAtExit); });
}

} // namespace

void dsound_detail::ReleaseDevice(DSDevice* d)
{
    if (--d->references > 0)
        return;
    if (!d->loopback && !d->hadBuffers && !g_idle) {
        CloseIdleAtExit();
        if (g_current == d)
            g_current = nullptr;
        g_idle = d;
        return;
    }
    CloseDevice(d);
}

namespace {

// Opens OpenAL's device and context for a new device, with its feeding thread
// (real devices): the slow part of opening, which needs no lock.
DSDevice* MakeDevice(DWORD mixRate, bool loopback)
{
    auto d = std::make_unique<DSDevice>();
    d->mixRate = mixRate;
    d->loopback = loopback;
    if (!d->loopback) {
        d->al = alcOpenDevice(nullptr);
        // No output device (a machine without sound): the mix goes nowhere, in real time.
        if (!d->al) {
            static std::once_flag said;
            std::call_once(said, [] { std::fprintf(stderr, "morvane: no sound device could be opened; sound is not heard\n"); });
            d->silent = true;
        }
    }
    if (d->loopback || d->silent) {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (!open)
            return nullptr;
        d->al = open(nullptr);
        if (!d->al)
            return nullptr;
        ALCint attrs[] = { ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                           ALC_FREQUENCY, static_cast<ALCint>(mixRate), ALC_HRTF_SOFT, ALC_FALSE, 0 };
        d->context = alcCreateContext(d->al, attrs);
    } else {
        ALCint attrs[] = { ALC_HRTF_SOFT, ALC_FALSE, 0 };
        d->context = alcCreateContext(d->al, attrs);
        ALCint rate = 0;
        alcGetIntegerv(d->al, ALC_FREQUENCY, 1, &rate);
        if (rate > 0)
            d->mixRate = static_cast<DWORD>(rate);
    }
    if (!d->context) {
        alcCloseDevice(d->al);
        return nullptr;
    }
    if (!d->loopback) {
        d->lastMix = timeGetTime();
        d->pump = std::make_shared<DSPump>();
        std::thread(Pump, d->pump, d.get()).detach();
    }
    return d.release();
}

// The device opened aside at the program's start (dsstandin::OpenDeviceAside)
// is parked as the idle device when ready; a sound object made meanwhile waits
// for it (at most the time OpenAL takes to open). Never destroyed: an opening
// still running at the end is waited for by the exit handler.
COsAside& DeviceAside()
{
    static auto* aside = new COsAside;
    return *aside;
}

void AwaitDeviceAside()
{
    DeviceAside().Await();
}

void CloseAtExit()
{
    AwaitDeviceAside();
    CloseIdleDevice();
}

DSDevice* OpenDevice()
{
    ChooseBackEnd();
    const dsstandin::Machine& m = MachineRef();
    // On the replay clock the mix is made as the clock moves, through a loopback device.
    const bool replay = OsReplayClockOn();
    const bool loopback = m.output == dsstandin::Output::Loopback || replay;
    DSDevice* d = std::exchange(g_idle, nullptr);
    if (d && loopback) {
        CloseDevice(d);
        d = nullptr;
    }
    if (d) {
        // As a new device.
        d->references = 1;
        d->hasPending = false;
        if (d->silent)
            d->mixRate = m.mixRate;
    } else {
        d = MakeDevice(m.mixRate, loopback);
        if (!d)
            return nullptr;
        if (replay) {
            d->replay = true;
            d->replayStart = OsReplayMilliseconds();
            ReplayDevices().insert(d);
            OsAddReplayListener(MixReplayTime);
        }
    }
    if (!d->loopback) {
        static std::once_flag listening;
        std::call_once(listening, [] { OsAddAwayListener(StandWallDevices); });
        WallDevices().insert(d);
        Stand(d, OsProgramAway());
    }
    MakeCurrent(d);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    d->listener = d->pending = DefaultListener();
    ApplyListener(d);
    return d;
}

} // namespace

// ---- reference counting --------------------------------------------------------

ULONG CDSUnknown::AddRef()
{
    Hold hold(StandInLock());
    return ++m_references;
}

ULONG CDSUnknown::Release()
{
    Hold hold(StandInLock());
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// ---- sound object --------------------------------------------------------------

IDirectSound::IDirectSound(DSDevice* device)
    : m_device(device)
    , m_speakerConfig(MachineRef().speakerConfig)
{
}

IDirectSound::~IDirectSound() { ReleaseDevice(m_device); }

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("DirectSoundEnumerate"))
        return hr;
    if (!callback)
        return DSERR_INVALIDPARAM;
    std::vector<dsstandin::SoundDevice> devices = MachineRef().devices;
    for (auto& device : devices) {
        GUID guid = device.guid;
        if (!callback(device.hasGuid ? &guid : nullptr, device.description.c_str(), device.module.c_str(), context))
            break;
    }
    return DS_OK;
}

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, void* outer)
{
    AwaitDeviceAside();
    Hold hold(StandInLock());
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (HRESULT hr = Enter("DirectSoundCreate"))
        return hr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (device) {
        bool known = false;
        for (auto& d : MachineRef().devices)
            known = known || (d.hasGuid && d.guid == *device);
        if (!known)
            return DSERR_NODRIVER;
    }
    DSDevice* d = OpenDevice();
    if (!d)
        return DSERR_NODRIVER;
    g_current = d;
    *out = new IDirectSound(d);
    return DS_OK;
}

HRESULT IDirectSound::Compact()
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSound::Compact"))
        return hr;
    return m_level >= DSSCL_PRIORITY ? DS_OK : DSERR_PRIOLEVELNEEDED;
}

HRESULT IDirectSound::GetCaps(DSCAPS* caps)
{
    return Query("IDirectSound::GetCaps", [&] {
        if (caps->dwSize != sizeof(DSCAPS))
            return DSERR_INVALIDPARAM;
        *caps = MachineRef().caps;
        caps->dwSize = sizeof(DSCAPS);
        return DS_OK;
    }, caps);
}

HRESULT IDirectSound::GetSpeakerConfig(DWORD* config)
{
    return Query("IDirectSound::GetSpeakerConfig", [&] { *config = m_speakerConfig; }, config);
}

HRESULT IDirectSound::Initialize(const GUID*)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSound::Initialize"))
        return hr;
    return DSERR_ALREADYINITIALIZED;
}

HRESULT IDirectSound::SetCooperativeLevel(HWND window, DWORD level)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSound::SetCooperativeLevel"))
        return hr;
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    m_level = level;
    return DS_OK;
}

HRESULT IDirectSound::SetSpeakerConfig(DWORD config)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSound::SetSpeakerConfig"))
        return hr;
    m_speakerConfig = config;
    return DS_OK;
}

// ---- capture -------------------------------------------------------------------

HRESULT DirectSoundCaptureCreate(const GUID*, IDirectSoundCapture** out, void*)
{
    if (out)
        *out = nullptr;
    return DSERR_NODRIVER;
}

HRESULT IDirectSoundCapture::CreateCaptureBuffer(const DSCBUFFERDESC*, IDirectSoundCaptureBuffer** out, void*)
{
    if (out)
        *out = nullptr;
    return DSERR_NODRIVER;
}
HRESULT IDirectSoundCapture::GetCaps(DSCCAPS*) { return DSERR_NODRIVER; }
HRESULT IDirectSoundCapture::Initialize(const GUID*) { return DSERR_NODRIVER; }
HRESULT IDirectSoundCaptureBuffer::GetCaps(DSCBCAPS*) { return DSERR_NODRIVER; }
HRESULT IDirectSoundCaptureBuffer::GetCurrentPosition(DWORD*, DWORD*) { return DSERR_NODRIVER; }
HRESULT IDirectSoundCaptureBuffer::GetFormat(WAVEFORMATEX*, DWORD, DWORD*) { return DSERR_NODRIVER; }
HRESULT IDirectSoundCaptureBuffer::GetStatus(DWORD*) { return DSERR_NODRIVER; }
HRESULT IDirectSoundCaptureBuffer::Initialize(IDirectSoundCapture*, const DSCBUFFERDESC*) { return DSERR_NODRIVER; }
HRESULT IDirectSoundCaptureBuffer::Lock(DWORD, DWORD, LPVOID*, DWORD*, LPVOID*, DWORD*, DWORD)
{
    return DSERR_NODRIVER;
}
HRESULT IDirectSoundCaptureBuffer::Start(DWORD) { return DSERR_NODRIVER; }
HRESULT IDirectSoundCaptureBuffer::Stop() { return DSERR_NODRIVER; }
HRESULT IDirectSoundCaptureBuffer::Unlock(LPVOID, DWORD, LPVOID, DWORD) { return DSERR_NODRIVER; }

// ---- steering ------------------------------------------------------------------

namespace dsstandin {

Machine& GetMachine() { return MachineRef(); }

void Reset()
{
    Hold hold(StandInLock());
    MachineRef() = DefaultMachine();
}

void LoseBuffers()
{
    Hold hold(StandInLock());
    for (DSBufferState* b : Live()) {
        StopPlaying(b);
        b->lost = true;
    }
}

size_t LiveBuffers()
{
    Hold hold(StandInLock());
    return Live().size();
}

std::vector<float> Render(DWORD frames)
{
    Hold hold(StandInLock());
    DSDevice* d = g_current;
    if (!d || !d->loopback)
        return {};
    std::vector<float> mix(size_t(frames) * 2);
    MakeCurrent(d);
    Mix(d, frames, mix.data());
    return mix;
}

std::vector<BYTE> PropertyValue(IDirectSoundBuffer* buffer, REFGUID set, ULONG id)
{
    Hold hold(StandInLock());
    auto& values = buffer->State()->propertyValues;
    auto it = values.find({ PropertySetIndex(set), id });
    return it == values.end() ? std::vector<BYTE> {} : it->second;
}

float AttenuationGain(LONG hundredths) { return Gain(hundredths); }

void OpenDeviceAside()
{
    DWORD mixRate;
    {
        Hold hold(StandInLock());
        ChooseBackEnd();
        if (MachineRef().output == Output::Loopback || OsReplayClockOn() || g_idle)
            return;
        mixRate = MachineRef().mixRate;
    }
    CloseIdleAtExit();
    DeviceAside().Start([mixRate] {
        DSDevice* d = MakeDevice(mixRate, false);
        if (!d)
            return;
        Hold hold(StandInLock());
        if (g_idle)
            CloseDevice(d);
        else
            g_idle = d;
    });
}

} // namespace dsstandin
