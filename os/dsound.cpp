#include "os/dsound.h"

#include "os/aside.h"
#include "os/dsstandin.h"
#include "os/dxstandin.h"
#include "os/kernel.h"
#include "os/mixer.h"
#include "os/threads.h"
#include "os/window.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <set>
#include <string>
#include <thread>
#include <vector>

using dxstandin::Enter;

// ---- state ---------------------------------------------------------------------

// Frames per chunk handed to OpenAL; a playing buffer keeps at least two queued.
static constexpr DWORD kChunkFrames = 512;

struct DSDevice {
    ALCdevice* al = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    bool silent = false; // no output device could be opened: the feeding thread mixes into nothing
    DWORD mixRate = 22050;
    unsigned references = 1; // the sound object and each of its buffers
    std::set<DSBufferState*> buffers;
    DS3DLISTENER listener {};
    DS3DLISTENER pending {};
    bool hasPending = false;
    std::shared_ptr<struct DSPump> pump; // real devices: the thread that keeps buffers fed
    bool hadBuffers = false; // a buffer was made on it (a sound object that did more than ask its capabilities)
    float level = -1.0f; // the output level its listener's gain holds (none yet)
    // On the replay clock: the clock's time when it was made, and the frames mixed since.
    bool replay = false;
    ULONGLONG replayStart = 0;
    uint64_t replayMixed = 0;
};

// Shared by a device and its feeding thread, which may outlive it by one wake.
struct DSPump {
    bool stopping = false;
    std::condition_variable_any wake;
};

struct DSBufferState {
    DSDevice* device = nullptr;
    IDirectSoundBuffer* iface = nullptr;
    bool primary = false;
    DWORD flags = 0;
    WAVEFORMATEX format {};
    std::shared_ptr<std::vector<BYTE>> data; // shared with duplicates
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0; // 0: the format's rate
    bool playing = false;
    bool looping = false;
    bool lost = false;
    DWORD position = 0; // the play cursor while stopped
    // Feeding OpenAL.
    ALuint source = 0;
    std::deque<std::pair<ALuint, DWORD>> queued; // AL buffer, frames
    std::vector<ALuint> spare;
    DWORD basePos = 0; // byte offset of the first queued frame
    DWORD feedPos = 0; // byte offset of the next frame to queue
    bool fedToEnd = false;
    std::vector<float> convert;
    // 3D.
    DS3DBUFFER params {};
    IDirectSound3DBuffer* buffer3D = nullptr;
    IKsPropertySet* properties = nullptr;
    IDirectSound3DListener* listener = nullptr;
    std::map<std::pair<int, ULONG>, std::vector<BYTE>> propertyValues;
    std::vector<DSBPOSITIONNOTIFY> notifications;
    // Lock and Unlock go through a copy, so that the feeding thread never reads
    // bytes while the caller writes them.
    std::vector<BYTE> staging;
    DWORD stagingOffset = 0;
    DWORD stagingBytes = 0;
    bool locked = false;
};

namespace {

std::recursive_mutex& StandInLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

using Hold = std::lock_guard<std::recursive_mutex>;

DSDevice* g_current = nullptr; // the most recently made device, for Render
std::set<DSBufferState*>& Live()
{
    static auto* live = new std::set<DSBufferState*>;
    return *live;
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

dsstandin::Machine& MachineRef()
{
    static auto* machine = new dsstandin::Machine(DefaultMachine());
    return *machine;
}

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

float Gain(LONG hundredths)
{
    if (hundredths <= DSBVOLUME_MIN)
        return 0.0f;
    if (hundredths >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// Every use of a device's context goes through here, its feeding thread's and
// its renders' too: the listener's gain follows the program's output level.
void MakeCurrent(DSDevice* d)
{
    alcMakeContextCurrent(d->context);
    float level = OsOutputLevel();
    if (level != d->level) {
        d->level = level;
        alListenerf(AL_GAIN, level);
    }
}

bool Is3D(const DSBufferState* b) { return (b->flags & DSBCAPS_CTRL3D) != 0 && !b->primary; }

DWORD BlockAlign(const DSBufferState* b) { return std::max<DWORD>(1, b->format.nBlockAlign); }

DWORD Size(const DSBufferState* b) { return b->data ? static_cast<DWORD>(b->data->size()) : 0; }

DWORD Rate(const DSBufferState* b) { return b->frequency ? b->frequency : b->format.nSamplesPerSec; }

// Frames played from the head of the queue.
DWORD QueueOffset(DSBufferState* b)
{
    if (b->queued.empty())
        return 0;
    ALint offset = 0;
    alGetSourcei(b->source, AL_SAMPLE_OFFSET, &offset);
    return offset > 0 ? static_cast<DWORD>(offset) : 0;
}

DWORD Advance(const DSBufferState* b, DWORD pos, uint64_t bytes)
{
    DWORD size = Size(b);
    if (size == 0)
        return 0;
    return static_cast<DWORD>((pos + bytes) % size);
}

// Takes the chunks OpenAL has played off the queue; notices the end of a
// buffer that does not loop.
void Reclaim(DSBufferState* b)
{
    if (!b->playing || b->source == 0)
        return;
    ALint processed = 0;
    alGetSourcei(b->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !b->queued.empty()) {
        auto [id, frames] = b->queued.front();
        ALuint unqueued = id;
        alSourceUnqueueBuffers(b->source, 1, &unqueued);
        b->queued.pop_front();
        b->spare.push_back(id);
        if (b->looping)
            b->basePos = Advance(b, b->basePos, uint64_t(frames) * BlockAlign(b));
        else
            b->basePos = std::min<DWORD>(Size(b), b->basePos + frames * BlockAlign(b));
    }
    if (!b->looping && b->fedToEnd && b->queued.empty()) {
        alSourceStop(b->source);
        b->playing = false;
        b->position = 0;
    }
}

DWORD PlayCursor(DSBufferState* b)
{
    if (!b->playing)
        return b->position;
    Reclaim(b);
    if (!b->playing)
        return b->position;
    uint64_t bytes = uint64_t(QueueOffset(b)) * BlockAlign(b);
    if (b->looping)
        return Advance(b, b->basePos, bytes);
    return static_cast<DWORD>(std::min<uint64_t>(Size(b) ? Size(b) - 1 : 0, b->basePos + bytes));
}

// Converts one chunk at the feed position and queues it.
void FeedChunk(DSBufferState* b)
{
    DWORD align = BlockAlign(b);
    DWORD size = Size(b);
    DWORD left = (size - b->feedPos) / align;
    DWORD frames = std::min(kChunkFrames, left);
    if (frames == 0) {
        if (b->looping && size >= align) {
            b->feedPos = 0;
            frames = std::min(kChunkFrames, size / align);
        } else {
            b->fedToEnd = true;
            return;
        }
    }
    const BYTE* in = b->data->data() + b->feedPos;
    int channels = b->format.nChannels == 2 ? 2 : 1;
    bool eight = b->format.wBitsPerSample == 8;
    bool mono3D = Is3D(b);
    int outChannels = mono3D ? 1 : 2;
    float gainLeft = 1.0f, gainRight = 1.0f;
    if (!mono3D) {
        if (b->pan < 0)
            gainRight = Gain(b->pan);
        else if (b->pan > 0)
            gainLeft = Gain(-b->pan);
    }
    b->convert.resize(size_t(frames) * outChannels);
    float* out = b->convert.data();
    for (DWORD f = 0; f < frames; ++f) {
        float s[2];
        for (int c = 0; c < channels; ++c) {
            if (eight)
                s[c] = (static_cast<int>(in[f * align + c]) - 128) / 128.0f;
            else {
                const BYTE* p = in + f * align + c * 2;
                s[c] = static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
            }
        }
        if (channels == 1)
            s[1] = s[0];
        if (mono3D)
            out[f] = channels == 1 ? s[0] : 0.5f * (s[0] + s[1]);
        else {
            out[f * 2] = s[0] * gainLeft;
            out[f * 2 + 1] = s[1] * gainRight;
        }
    }
    ALuint id;
    if (b->spare.empty())
        alGenBuffers(1, &id);
    else {
        id = b->spare.back();
        b->spare.pop_back();
    }
    alBufferData(id, mono3D ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, out,
                 static_cast<ALsizei>(frames * outChannels * sizeof(float)),
                 static_cast<ALsizei>(b->format.nSamplesPerSec));
    alSourceQueueBuffers(b->source, 1, &id);
    b->queued.emplace_back(id, frames);
    b->feedPos += frames * align;
    if (b->feedPos >= size) {
        if (b->looping)
            b->feedPos = 0;
        else
            b->fedToEnd = true;
    }
}

// Keeps enough queued for `deviceFrames` more frames of the mix, and restarts
// a source that ran dry.
void Service(DSBufferState* b, DWORD deviceFrames)
{
    if (!b->playing || b->source == 0)
        return;
    Reclaim(b);
    if (!b->playing)
        return;
    double ratio = double(Rate(b)) / double(b->device->mixRate);
    uint64_t need = uint64_t(std::ceil(deviceFrames * ratio)) + 2 * kChunkFrames;
    uint64_t ahead = 0;
    for (auto& q : b->queued)
        ahead += q.second;
    ahead -= std::min<uint64_t>(ahead, QueueOffset(b));
    while (ahead < need && !b->fedToEnd) {
        size_t before = b->queued.size();
        FeedChunk(b);
        if (b->queued.size() == before)
            break;
        ahead += b->queued.back().second;
    }
    ALint state = 0;
    alGetSourcei(b->source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && !b->queued.empty())
        alSourcePlay(b->source);
}

// Drops everything queued; the next feed starts at `pos`.
void Requeue(DSBufferState* b, DWORD pos)
{
    if (b->source) {
        alSourceStop(b->source);
        alSourcei(b->source, AL_BUFFER, 0);
    }
    for (auto& q : b->queued)
        b->spare.push_back(q.first);
    b->queued.clear();
    b->basePos = b->feedPos = pos;
    b->fedToEnd = false;
    if (b->playing)
        Service(b, kChunkFrames);
}

void Restart(DSBufferState* b)
{
    if (b->playing) {
        DWORD pos = PlayCursor(b);
        if (b->playing)
            Requeue(b, pos);
    }
}

void ApplyGain(DSBufferState* b)
{
    if (!b->source)
        return;
    float gain = Gain(b->volume);
    if (Is3D(b) && (b->flags & DSBCAPS_MUTE3DATMAXDISTANCE) && b->params.dwMode != DS3DMODE_DISABLE) {
        const D3DVECTOR& p = b->params.vPosition;
        const D3DVECTOR& l = b->device->listener.vPosition;
        float dx = p.x, dy = p.y, dz = p.z;
        if (b->params.dwMode == DS3DMODE_NORMAL) {
            dx -= l.x;
            dy -= l.y;
            dz -= l.z;
        }
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > b->params.flMaxDistance)
            gain = 0.0f;
    }
    alSourcef(b->source, AL_GAIN, gain);
}

void ApplyPitch(DSBufferState* b)
{
    if (b->source && b->format.nSamplesPerSec)
        alSourcef(b->source, AL_PITCH, float(Rate(b)) / float(b->format.nSamplesPerSec));
}

void Apply3D(DSBufferState* b)
{
    if (!b->source || !Is3D(b))
        return;
    const DS3DBUFFER& p = b->params;
    bool disabled = p.dwMode == DS3DMODE_DISABLE;
    alSourcei(b->source, AL_SOURCE_RELATIVE, p.dwMode != DS3DMODE_NORMAL ? AL_TRUE : AL_FALSE);
    if (disabled)
        alSource3f(b->source, AL_POSITION, 0, 0, 0);
    else
        alSource3f(b->source, AL_POSITION, p.vPosition.x, p.vPosition.y, -p.vPosition.z);
    alSource3f(b->source, AL_VELOCITY, p.vVelocity.x, p.vVelocity.y, -p.vVelocity.z);
    alSource3f(b->source, AL_DIRECTION, p.vConeOrientation.x, p.vConeOrientation.y, -p.vConeOrientation.z);
    alSourcef(b->source, AL_CONE_INNER_ANGLE, float(p.dwInsideConeAngle));
    alSourcef(b->source, AL_CONE_OUTER_ANGLE, float(p.dwOutsideConeAngle));
    alSourcef(b->source, AL_CONE_OUTER_GAIN, Gain(p.lConeOutsideVolume));
    alSourcef(b->source, AL_REFERENCE_DISTANCE, std::max(p.flMinDistance, 1e-6f));
    alSourcef(b->source, AL_MAX_DISTANCE, p.flMaxDistance);
    alSourcef(b->source, AL_ROLLOFF_FACTOR, disabled ? 0.0f : b->device->listener.flRolloffFactor);
    ApplyGain(b);
}

void ApplyListener(DSDevice* d)
{
    MakeCurrent(d);
    const DS3DLISTENER& l = d->listener;
    alListener3f(AL_POSITION, l.vPosition.x, l.vPosition.y, -l.vPosition.z);
    alListener3f(AL_VELOCITY, l.vVelocity.x, l.vVelocity.y, -l.vVelocity.z);
    float orientation[6] = { l.vOrientFront.x, l.vOrientFront.y, -l.vOrientFront.z,
                             l.vOrientTop.x, l.vOrientTop.y, -l.vOrientTop.z };
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(l.flDopplerFactor);
    if (l.flDistanceFactor > 0)
        alSpeedOfSound(343.3f / l.flDistanceFactor);
    for (DSBufferState* b : d->buffers)
        Apply3D(b);
}

DS3DLISTENER DefaultListener()
{
    DS3DLISTENER l {};
    l.dwSize = sizeof(DS3DLISTENER);
    l.vOrientFront = { 0, 0, 1 };
    l.vOrientTop = { 0, 1, 0 };
    l.flDistanceFactor = l.flRolloffFactor = l.flDopplerFactor = 1.0f;
    return l;
}

DS3DBUFFER DefaultParams()
{
    DS3DBUFFER p {};
    p.dwSize = sizeof(DS3DBUFFER);
    p.dwInsideConeAngle = p.dwOutsideConeAngle = 360;
    p.vConeOrientation = { 0, 0, 1 };
    p.flMinDistance = 1.0f;
    p.flMaxDistance = 1e9f;
    return p;
}

// The device is freed under the lock after `stopping` is set, so the thread
// never touches it once it sees the flag.
// Mixes `frames` frames of a loopback device into `out` (interleaved stereo), feeding its buffers on the way.
void Mix(DSDevice* d, DWORD frames, float* out)
{
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    MakeCurrent(d);
    DWORD done = 0;
    while (done < frames) {
        DWORD slice = std::min(kChunkFrames, frames - done);
        for (DSBufferState* b : d->buffers)
            Service(b, slice);
        render(d->al, out + size_t(done) * 2, static_cast<ALCsizei>(slice));
        done += slice;
    }
    for (DSBufferState* b : d->buffers)
        Reclaim(b);
}

// ---- the replay clock's mix

// The devices made on the replay clock: loopback devices mixed as the clock moves.
std::set<DSDevice*>& ReplayDevices()
{
    static auto* devices = new std::set<DSDevice*>;
    return *devices;
}

// The mix of the most recently made replay device, written as it is made into
// the file MORVANE_SOUND_OUT names: 16-bit stereo PCM at the mix rate, its sizes
// set after every piece, so that the file is whole whenever the program ends.
class CMixRecorder {
public:
    void Append(const float* samples, size_t frames, DWORD rate)
    {
        if (!Open(rate))
            return;
        m_pcm.resize(frames * 2 * 2);
        for (size_t i = 0; i < frames * 2; ++i) {
            const long v = std::lrintf(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
            m_pcm[i * 2] = BYTE(v & 0xFF);
            m_pcm[i * 2 + 1] = BYTE((v >> 8) & 0xFF);
        }
        std::fseek(m_file, 0, SEEK_END);
        if (std::fwrite(m_pcm.data(), 1, m_pcm.size(), m_file) != m_pcm.size()) {
            Fail("write");
            return;
        }
        m_bytes += uint32_t(m_pcm.size());
        WriteSizes();
    }

private:
    bool Open(DWORD rate)
    {
        if (m_file || m_failed)
            return m_file != nullptr;
        const char* out = std::getenv("MORVANE_SOUND_OUT");
        if (!out || !*out) {
            m_failed = true;
            return false;
        }
        m_file = std::fopen(out, "wb");
        if (!m_file) {
            Fail("open");
            return false;
        }
        BYTE header[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1, 0, 2, 0 };
        const DWORD bytesPerSecond = rate * 4;
        for (int i = 0; i < 4; ++i) {
            header[24 + i] = BYTE(rate >> (8 * i));
            header[28 + i] = BYTE(bytesPerSecond >> (8 * i));
        }
        header[32] = 4;
        header[34] = 16;
        std::memcpy(header + 36, "data", 4);
        if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
            Fail("write");
            return false;
        }
        WriteSizes();
        return true;
    }
    void WriteSizes()
    {
        const uint32_t sizes[2] = { 36 + m_bytes, m_bytes };
        const long at[2] = { 4, 40 };
        for (int k = 0; k < 2; ++k) {
            BYTE le[4];
            for (int i = 0; i < 4; ++i)
                le[i] = BYTE(sizes[k] >> (8 * i));
            std::fseek(m_file, at[k], SEEK_SET);
            std::fwrite(le, 1, 4, m_file);
        }
        std::fflush(m_file);
    }
    void Fail(const char* what)
    {
        std::fprintf(stderr, "morvane: cannot %s the sound recording MORVANE_SOUND_OUT: %s\n", what,
                     std::strerror(errno));
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        m_failed = true;
    }

    FILE* m_file = nullptr;
    bool m_failed = false;
    uint32_t m_bytes = 0;
    std::vector<BYTE> m_pcm;
};

CMixRecorder& Recorder()
{
    static auto* recorder = new CMixRecorder;
    return *recorder;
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
            Recorder().Append(mix.data(), frames, d->mixRate);
    }
}

void Pump(std::shared_ptr<DSPump> pump, DSDevice* d)
{
    std::unique_lock<std::recursive_mutex> hold(StandInLock());
    DWORD last = timeGetTime();
    std::vector<float> dropped;
    while (!pump->stopping) {
        MakeCurrent(d);
        if (d->silent) {
            // The mix of the time gone by is made and dropped, so that buffers play on and end.
            DWORD now = timeGetTime();
            DWORD frames = DWORD(uint64_t(now - last) * d->mixRate / 1000);
            if (frames > 0) {
                last = now;
                dropped.resize(size_t(frames) * 2);
                Mix(d, frames, dropped.data());
            }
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

void ReleaseDevice(DSDevice* d)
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
    MakeCurrent(d);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    d->listener = d->pending = DefaultListener();
    ApplyListener(d);
    return d;
}

bool FormatValid(const WAVEFORMATEX* f)
{
    return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2)
        && (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= DSBFREQUENCY_MIN
        && f->nSamplesPerSec <= DSBFREQUENCY_MAX && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

void MakeSource(DSBufferState* b)
{
    MakeCurrent(b->device);
    alGenSources(1, &b->source);
    if (Is3D(b)) {
        b->params = DefaultParams();
        Apply3D(b);
    } else {
        alSourcei(b->source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(b->source, AL_POSITION, 0, 0, 0);
        alSourcef(b->source, AL_ROLLOFF_FACTOR, 0.0f);
        if (alIsExtensionPresent("AL_SOFT_direct_channels"))
            alSourcei(b->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    }
    ApplyGain(b);
    ApplyPitch(b);
}

void StopPlaying(DSBufferState* b)
{
    if (b->playing) {
        MakeCurrent(b->device);
        b->position = PlayCursor(b);
        b->playing = false;
    }
    if (b->source) {
        alSourceStop(b->source);
        alSourcei(b->source, AL_BUFFER, 0);
    }
    for (auto& q : b->queued)
        b->spare.push_back(q.first);
    b->queued.clear();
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

HRESULT IDirectSound::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer)
{
    Hold hold(StandInLock());
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (HRESULT hr = Enter("IDirectSound::CreateSoundBuffer"))
        return hr;
    if (!desc || desc->dwSize != sizeof(DSBUFFERDESC) || outer)
        return DSERR_INVALIDPARAM;
    auto state = std::make_unique<DSBufferState>();
    state->device = m_device;
    state->flags = desc->dwFlags;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        state->primary = true;
        state->format = { WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0 };
        state->data = std::make_shared<std::vector<BYTE>>(8820);
    } else {
        if (!FormatValid(desc->lpwfxFormat))
            return DSERR_BADFORMAT;
        if (desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFF)
            return DSERR_INVALIDPARAM;
        if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) && (desc->dwFlags & DSBCAPS_LOCSOFTWARE))
            return DSERR_INVALIDPARAM;
        state->format = *desc->lpwfxFormat;
        state->format.cbSize = 0;
        state->data = std::make_shared<std::vector<BYTE>>(desc->dwBufferBytes / state->format.nBlockAlign
                                                              * state->format.nBlockAlign,
                                                          state->format.wBitsPerSample == 8 ? 0x80 : 0);
        MakeSource(state.get());
        Live().insert(state.get());
    }
    ++m_device->references;
    m_device->buffers.insert(state.get());
    m_device->hadBuffers = true;
    auto* buffer = new IDirectSoundBuffer(state.release());
    *out = buffer;
    return DS_OK;
}

HRESULT IDirectSound::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out)
{
    Hold hold(StandInLock());
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (HRESULT hr = Enter("IDirectSound::DuplicateSoundBuffer"))
        return hr;
    if (!original || original->m_state->primary || original->m_state->device != m_device)
        return DSERR_INVALIDPARAM;
    const DSBufferState* from = original->m_state;
    auto state = std::make_unique<DSBufferState>();
    state->device = m_device;
    state->flags = from->flags;
    state->format = from->format;
    state->data = from->data;
    state->volume = from->volume;
    state->pan = from->pan;
    state->frequency = from->frequency;
    MakeSource(state.get());
    if (Is3D(state.get())) {
        state->params = from->params;
        Apply3D(state.get());
    }
    Live().insert(state.get());
    ++m_device->references;
    m_device->buffers.insert(state.get());
    m_device->hadBuffers = true;
    *out = new IDirectSoundBuffer(state.release());
    return DS_OK;
}

HRESULT IDirectSound::GetCaps(DSCAPS* caps)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSound::GetCaps"))
        return hr;
    if (!caps || caps->dwSize != sizeof(DSCAPS))
        return DSERR_INVALIDPARAM;
    *caps = MachineRef().caps;
    caps->dwSize = sizeof(DSCAPS);
    return DS_OK;
}

HRESULT IDirectSound::GetSpeakerConfig(DWORD* config)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSound::GetSpeakerConfig"))
        return hr;
    if (!config)
        return DSERR_INVALIDPARAM;
    *config = m_speakerConfig;
    return DS_OK;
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

// ---- buffers -------------------------------------------------------------------

IDirectSoundBuffer::IDirectSoundBuffer(DSBufferState* state)
    : m_state(state)
{
    state->iface = this;
}

IDirectSoundBuffer::~IDirectSoundBuffer()
{
    DSBufferState* b = m_state;
    DSDevice* d = b->device;
    MakeCurrent(d);
    StopPlaying(b);
    if (b->source)
        alDeleteSources(1, &b->source);
    if (!b->spare.empty())
        alDeleteBuffers(static_cast<ALsizei>(b->spare.size()), b->spare.data());
    d->buffers.erase(b);
    Live().erase(b);
    delete b;
    ReleaseDevice(d);
}

HRESULT IDirectSoundBuffer::QueryInterface(REFIID iid, LPVOID* out)
{
    Hold hold(StandInLock());
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    DSBufferState* b = m_state;
    if (iid == IID_IDirectSound3DListener) {
        if (HRESULT hr = Enter("IDirectSoundBuffer::QueryInterface(IDirectSound3DListener)"))
            return hr;
        if (!b->primary || !(b->flags & DSBCAPS_CTRL3D))
            return E_NOINTERFACE;
        if (b->listener)
            b->listener->AddRef();
        else
            b->listener = new IDirectSound3DListener(this);
        *out = b->listener;
        return DS_OK;
    }
    if (iid == IID_IDirectSound3DBuffer) {
        if (HRESULT hr = Enter("IDirectSoundBuffer::QueryInterface(IDirectSound3DBuffer)"))
            return hr;
        if (b->primary || !(b->flags & DSBCAPS_CTRL3D))
            return E_NOINTERFACE;
        if (b->buffer3D)
            b->buffer3D->AddRef();
        else
            b->buffer3D = new IDirectSound3DBuffer(this);
        *out = b->buffer3D;
        return DS_OK;
    }
    if (iid == IID_IKsPropertySet) {
        if (HRESULT hr = Enter("IDirectSoundBuffer::QueryInterface(IKsPropertySet)"))
            return hr;
        if (b->primary)
            return E_NOINTERFACE;
        if (b->properties)
            b->properties->AddRef();
        else
            b->properties = new IKsPropertySet(this);
        *out = b->properties;
        return DS_OK;
    }
    if (iid == IID_IDirectSoundNotify) {
        if (HRESULT hr = Enter("IDirectSoundBuffer::QueryInterface(IDirectSoundNotify)"))
            return hr;
        if (b->primary || !(b->flags & DSBCAPS_CTRLPOSITIONNOTIFY))
            return E_NOINTERFACE;
        *out = new IDirectSoundNotify(this);
        return DS_OK;
    }
    if (iid == IID_IDirectSoundBuffer) {
        AddRef();
        *out = this;
        return DS_OK;
    }
    return E_NOINTERFACE;
}

HRESULT IDirectSoundBuffer::GetCaps(DSBCAPS* caps)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::GetCaps"))
        return hr;
    if (!caps || caps->dwSize != sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    caps->dwFlags = m_state->flags;
    if (!(caps->dwFlags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE)))
        caps->dwFlags |= DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = Size(m_state);
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::GetCurrentPosition"))
        return hr;
    DSBufferState* b = m_state;
    if (b->lost)
        return DSERR_BUFFERLOST;
    MakeCurrent(b->device);
    DWORD cursor = b->primary ? 0 : PlayCursor(b);
    if (play)
        *play = cursor;
    if (write)
        *write = b->playing ? b->feedPos % std::max<DWORD>(1, Size(b)) : cursor;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::GetFormat"))
        return hr;
    if (!format && !written)
        return DSERR_INVALIDPARAM;
    if (format) {
        DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
        std::memcpy(format, &m_state->format, n);
    }
    if (written)
        *written = format ? std::min<DWORD>(size, sizeof(WAVEFORMATEX)) : sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFrequency(DWORD* frequency)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::GetFrequency"))
        return hr;
    if (!frequency)
        return DSERR_INVALIDPARAM;
    if (!(m_state->flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    *frequency = Rate(m_state);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetPan(LONG* pan)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::GetPan"))
        return hr;
    if (!pan)
        return DSERR_INVALIDPARAM;
    if (!(m_state->flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    *pan = m_state->pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetStatus(DWORD* status)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::GetStatus"))
        return hr;
    if (!status)
        return DSERR_INVALIDPARAM;
    DSBufferState* b = m_state;
    MakeCurrent(b->device);
    Reclaim(b);
    *status = 0;
    if (b->lost)
        *status |= DSBSTATUS_BUFFERLOST;
    if (b->playing)
        *status |= DSBSTATUS_PLAYING | (b->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(LONG* volume)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::GetVolume"))
        return hr;
    if (!volume)
        return DSERR_INVALIDPARAM;
    if (!(m_state->flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    *volume = m_state->volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Initialize(IDirectSound*, const DSBUFFERDESC*)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::Initialize"))
        return hr;
    return DSERR_ALREADYINITIALIZED;
}

HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* part1, DWORD* bytes1, LPVOID* part2,
                                 DWORD* bytes2, DWORD flags)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::Lock"))
        return hr;
    DSBufferState* b = m_state;
    if (!part1 || !bytes1)
        return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2)
        *part2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    if (b->primary)
        return DSERR_PRIOLEVELNEEDED;
    if (b->lost)
        return DSERR_BUFFERLOST;
    if (b->locked)
        return DSERR_INVALIDCALL;
    DWORD size = Size(b);
    if (flags & DSBLOCK_FROMWRITECURSOR) {
        MakeCurrent(b->device);
        DWORD write = 0;
        PlayCursor(b);
        write = b->playing ? b->feedPos % size : b->position;
        offset = write;
    }
    if (flags & DSBLOCK_ENTIREBUFFER)
        bytes = size;
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    DWORD first = std::min(bytes, size - offset);
    DWORD second = bytes - first;
    if (second && (!part2 || !bytes2))
        return DSERR_INVALIDPARAM;
    b->staging.resize(bytes);
    std::memcpy(b->staging.data(), b->data->data() + offset, first);
    std::memcpy(b->staging.data() + first, b->data->data(), second);
    b->stagingOffset = offset;
    b->stagingBytes = bytes;
    b->locked = true;
    *part1 = b->staging.data();
    *bytes1 = first;
    if (second) {
        *part2 = b->staging.data() + first;
        *bytes2 = second;
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::Play"))
        return hr;
    DSBufferState* b = m_state;
    if (reserved != 0)
        return DSERR_INVALIDPARAM;
    if (b->lost)
        return DSERR_BUFFERLOST;
    if (b->primary) {
        if (!(flags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        b->playing = b->looping = true;
        return DS_OK;
    }
    MakeCurrent(b->device);
    bool looping = (flags & DSBPLAY_LOOPING) != 0;
    if (b->playing) {
        if (b->looping != looping) {
            DWORD pos = PlayCursor(b);
            b->looping = looping;
            if (b->playing)
                Requeue(b, pos);
        }
        return DS_OK;
    }
    b->looping = looping;
    b->playing = true;
    Requeue(b, b->position);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Restore()
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::Restore"))
        return hr;
    m_state->lost = false;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(DWORD position)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::SetCurrentPosition"))
        return hr;
    DSBufferState* b = m_state;
    if (b->primary)
        return DSERR_INVALIDCALL;
    if (b->lost)
        return DSERR_BUFFERLOST;
    if (position >= Size(b))
        return DSERR_INVALIDPARAM;
    position -= position % BlockAlign(b);
    MakeCurrent(b->device);
    b->position = position;
    if (b->playing)
        Requeue(b, position);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFormat(const WAVEFORMATEX* format)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::SetFormat"))
        return hr;
    if (!m_state->primary)
        return DSERR_INVALIDCALL;
    if (!FormatValid(format))
        return DSERR_BADFORMAT;
    m_state->format = *format;
    m_state->format.cbSize = 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFrequency(DWORD frequency)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::SetFrequency"))
        return hr;
    DSBufferState* b = m_state;
    if (!(b->flags & DSBCAPS_CTRLFREQUENCY) || b->primary)
        return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    MakeCurrent(b->device);
    b->frequency = frequency;
    ApplyPitch(b);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetPan(LONG pan)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::SetPan"))
        return hr;
    DSBufferState* b = m_state;
    if (!(b->flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    if (b->pan != pan) {
        b->pan = pan;
        MakeCurrent(b->device);
        Restart(b);
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(LONG volume)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::SetVolume"))
        return hr;
    DSBufferState* b = m_state;
    if (!(b->flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    b->volume = volume;
    MakeCurrent(b->device);
    ApplyGain(b);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop()
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::Stop"))
        return hr;
    DSBufferState* b = m_state;
    if (b->primary) {
        b->playing = false;
        return DS_OK;
    }
    StopPlaying(b);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::Unlock"))
        return hr;
    DSBufferState* b = m_state;
    if (!b->locked)
        return DSERR_INVALIDCALL;
    b->locked = false;
    if (part1 != b->staging.data() || bytes1 > b->stagingBytes || bytes1 + bytes2 > b->stagingBytes
        || (bytes2 && part2 != b->staging.data() + bytes1))
        return DSERR_INVALIDPARAM;
    DWORD size = Size(b);
    DWORD first = std::min(bytes1 + bytes2, size - b->stagingOffset);
    std::memcpy(b->data->data() + b->stagingOffset, b->staging.data(), first);
    std::memcpy(b->data->data(), b->staging.data() + first, bytes1 + bytes2 - first);
    return DS_OK;
}

// ---- 3D buffer -----------------------------------------------------------------

IDirectSound3DBuffer::IDirectSound3DBuffer(IDirectSoundBuffer* owner)
    : m_owner(owner)
{
    owner->AddRef();
}

IDirectSound3DBuffer::~IDirectSound3DBuffer()
{
    m_owner->m_state->buffer3D = nullptr;
    m_owner->Release();
}

#define DS3DB_GET(Method, Body)                                                                                \
    {                                                                                                          \
        Hold hold(StandInLock());                                                                                     \
        if (HRESULT hr = Enter("IDirectSound3DBuffer::" Method))                                               \
            return hr;                                                                                         \
        const DS3DBUFFER& p = m_owner->m_state->params;                                                        \
        Body;                                                                                                  \
        return DS_OK;                                                                                          \
    }

HRESULT IDirectSound3DBuffer::GetAllParameters(DS3DBUFFER* params)
DS3DB_GET("GetAllParameters", if (!params || params->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
          *params = p)
HRESULT IDirectSound3DBuffer::GetConeAngles(DWORD* inside, DWORD* outside)
DS3DB_GET("GetConeAngles", if (!inside || !outside) return DSERR_INVALIDPARAM; *inside = p.dwInsideConeAngle;
          *outside = p.dwOutsideConeAngle)
HRESULT IDirectSound3DBuffer::GetConeOrientation(D3DVECTOR* v)
DS3DB_GET("GetConeOrientation", if (!v) return DSERR_INVALIDPARAM; *v = p.vConeOrientation)
HRESULT IDirectSound3DBuffer::GetConeOutsideVolume(LONG* v)
DS3DB_GET("GetConeOutsideVolume", if (!v) return DSERR_INVALIDPARAM; *v = p.lConeOutsideVolume)
HRESULT IDirectSound3DBuffer::GetMaxDistance(float* v)
DS3DB_GET("GetMaxDistance", if (!v) return DSERR_INVALIDPARAM; *v = p.flMaxDistance)
HRESULT IDirectSound3DBuffer::GetMinDistance(float* v)
DS3DB_GET("GetMinDistance", if (!v) return DSERR_INVALIDPARAM; *v = p.flMinDistance)
HRESULT IDirectSound3DBuffer::GetMode(DWORD* v)
DS3DB_GET("GetMode", if (!v) return DSERR_INVALIDPARAM; *v = p.dwMode)
HRESULT IDirectSound3DBuffer::GetPosition(D3DVECTOR* v)
DS3DB_GET("GetPosition", if (!v) return DSERR_INVALIDPARAM; *v = p.vPosition)
HRESULT IDirectSound3DBuffer::GetVelocity(D3DVECTOR* v)
DS3DB_GET("GetVelocity", if (!v) return DSERR_INVALIDPARAM; *v = p.vVelocity)

#undef DS3DB_GET

// Every setting applies at once, deferred or not.
HRESULT IDirectSound3DBuffer::Change(const char* call, DS3DBUFFER next)
{
    if (HRESULT hr = Enter(std::string("IDirectSound3DBuffer::") + call))
        return hr;
    if (next.dwMode > DS3DMODE_DISABLE || next.dwInsideConeAngle > 360 || next.dwOutsideConeAngle > 360
        || next.flMinDistance <= 0 || next.flMaxDistance <= 0 || next.lConeOutsideVolume < DSBVOLUME_MIN
        || next.lConeOutsideVolume > 0)
        return DSERR_INVALIDPARAM;
    DSBufferState* b = m_owner->m_state;
    b->params = next;
    b->params.dwSize = sizeof(DS3DBUFFER);
    MakeCurrent(b->device);
    Apply3D(b);
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetAllParameters(const DS3DBUFFER* params, DWORD)
{
    Hold hold(StandInLock());
    if (!params || params->dwSize != sizeof(DS3DBUFFER))
        return DSERR_INVALIDPARAM;
    return Change("SetAllParameters", *params);
}

HRESULT IDirectSound3DBuffer::SetConeAngles(DWORD inside, DWORD outside, DWORD)
{
    Hold hold(StandInLock());
    DS3DBUFFER p = m_owner->m_state->params;
    p.dwInsideConeAngle = inside;
    p.dwOutsideConeAngle = outside;
    return Change("SetConeAngles", p);
}

HRESULT IDirectSound3DBuffer::SetConeOrientation(float x, float y, float z, DWORD)
{
    Hold hold(StandInLock());
    DS3DBUFFER p = m_owner->m_state->params;
    p.vConeOrientation = { x, y, z };
    return Change("SetConeOrientation", p);
}

HRESULT IDirectSound3DBuffer::SetConeOutsideVolume(LONG volume, DWORD)
{
    Hold hold(StandInLock());
    DS3DBUFFER p = m_owner->m_state->params;
    p.lConeOutsideVolume = volume;
    return Change("SetConeOutsideVolume", p);
}

HRESULT IDirectSound3DBuffer::SetMaxDistance(float distance, DWORD)
{
    Hold hold(StandInLock());
    DS3DBUFFER p = m_owner->m_state->params;
    p.flMaxDistance = distance;
    return Change("SetMaxDistance", p);
}

HRESULT IDirectSound3DBuffer::SetMinDistance(float distance, DWORD)
{
    Hold hold(StandInLock());
    DS3DBUFFER p = m_owner->m_state->params;
    p.flMinDistance = distance;
    return Change("SetMinDistance", p);
}

HRESULT IDirectSound3DBuffer::SetMode(DWORD mode, DWORD)
{
    Hold hold(StandInLock());
    DS3DBUFFER p = m_owner->m_state->params;
    p.dwMode = mode;
    return Change("SetMode", p);
}

HRESULT IDirectSound3DBuffer::SetPosition(float x, float y, float z, DWORD)
{
    Hold hold(StandInLock());
    DS3DBUFFER p = m_owner->m_state->params;
    p.vPosition = { x, y, z };
    return Change("SetPosition", p);
}

HRESULT IDirectSound3DBuffer::SetVelocity(float x, float y, float z, DWORD)
{
    Hold hold(StandInLock());
    DS3DBUFFER p = m_owner->m_state->params;
    p.vVelocity = { x, y, z };
    return Change("SetVelocity", p);
}

// ---- listener ------------------------------------------------------------------

IDirectSound3DListener::IDirectSound3DListener(IDirectSoundBuffer* primary)
    : m_primary(primary)
{
    primary->AddRef();
}

IDirectSound3DListener::~IDirectSound3DListener()
{
    m_primary->m_state->listener = nullptr;
    m_primary->Release();
}

HRESULT IDirectSound3DListener::CommitDeferredSettings()
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSound3DListener::CommitDeferredSettings"))
        return hr;
    DSDevice* d = m_primary->m_state->device;
    if (d->hasPending) {
        d->listener = d->pending;
        d->hasPending = false;
        ApplyListener(d);
    }
    return DS_OK;
}

#define DS3DL_GET(Method, Body)                                                                                \
    {                                                                                                          \
        Hold hold(StandInLock());                                                                                     \
        if (HRESULT hr = Enter("IDirectSound3DListener::" Method))                                             \
            return hr;                                                                                         \
        const DS3DLISTENER& l = m_primary->m_state->device->listener;                                          \
        Body;                                                                                                  \
        return DS_OK;                                                                                          \
    }

HRESULT IDirectSound3DListener::GetAllParameters(DS3DLISTENER* params)
DS3DL_GET("GetAllParameters", if (!params || params->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
          *params = l)
HRESULT IDirectSound3DListener::GetDistanceFactor(float* v)
DS3DL_GET("GetDistanceFactor", if (!v) return DSERR_INVALIDPARAM; *v = l.flDistanceFactor)
HRESULT IDirectSound3DListener::GetDopplerFactor(float* v)
DS3DL_GET("GetDopplerFactor", if (!v) return DSERR_INVALIDPARAM; *v = l.flDopplerFactor)
HRESULT IDirectSound3DListener::GetOrientation(D3DVECTOR* front, D3DVECTOR* top)
DS3DL_GET("GetOrientation", if (!front || !top) return DSERR_INVALIDPARAM; *front = l.vOrientFront;
          *top = l.vOrientTop)
HRESULT IDirectSound3DListener::GetPosition(D3DVECTOR* v)
DS3DL_GET("GetPosition", if (!v) return DSERR_INVALIDPARAM; *v = l.vPosition)
HRESULT IDirectSound3DListener::GetRolloffFactor(float* v)
DS3DL_GET("GetRolloffFactor", if (!v) return DSERR_INVALIDPARAM; *v = l.flRolloffFactor)
HRESULT IDirectSound3DListener::GetVelocity(D3DVECTOR* v)
DS3DL_GET("GetVelocity", if (!v) return DSERR_INVALIDPARAM; *v = l.vVelocity)

#undef DS3DL_GET

HRESULT IDirectSound3DListener::Change(const char* call, DS3DLISTENER next, DWORD apply)
{
    if (HRESULT hr = Enter(std::string("IDirectSound3DListener::") + call))
        return hr;
    if (next.flRolloffFactor < 0 || next.flRolloffFactor > 10 || next.flDopplerFactor < 0
        || next.flDopplerFactor > 10 || next.flDistanceFactor <= 0)
        return DSERR_INVALIDPARAM;
    DSDevice* d = m_primary->m_state->device;
    next.dwSize = sizeof(DS3DLISTENER);
    d->pending = next;
    d->hasPending = true;
    if (apply == DS3D_IMMEDIATE) {
        d->listener = next;
        d->hasPending = false;
        ApplyListener(d);
    }
    return DS_OK;
}

static DS3DLISTENER Base(DSDevice* d) { return d->hasPending ? d->pending : d->listener; }

HRESULT IDirectSound3DListener::SetAllParameters(const DS3DLISTENER* params, DWORD apply)
{
    Hold hold(StandInLock());
    if (!params || params->dwSize != sizeof(DS3DLISTENER))
        return DSERR_INVALIDPARAM;
    return Change("SetAllParameters", *params, apply);
}

HRESULT IDirectSound3DListener::SetDistanceFactor(float factor, DWORD apply)
{
    Hold hold(StandInLock());
    DS3DLISTENER l = Base(m_primary->m_state->device);
    l.flDistanceFactor = factor;
    return Change("SetDistanceFactor", l, apply);
}

HRESULT IDirectSound3DListener::SetDopplerFactor(float factor, DWORD apply)
{
    Hold hold(StandInLock());
    DS3DLISTENER l = Base(m_primary->m_state->device);
    l.flDopplerFactor = factor;
    return Change("SetDopplerFactor", l, apply);
}

HRESULT IDirectSound3DListener::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                               DWORD apply)
{
    Hold hold(StandInLock());
    DS3DLISTENER l = Base(m_primary->m_state->device);
    l.vOrientFront = { fx, fy, fz };
    l.vOrientTop = { tx, ty, tz };
    return Change("SetOrientation", l, apply);
}

HRESULT IDirectSound3DListener::SetPosition(float x, float y, float z, DWORD apply)
{
    Hold hold(StandInLock());
    DS3DLISTENER l = Base(m_primary->m_state->device);
    l.vPosition = { x, y, z };
    return Change("SetPosition", l, apply);
}

HRESULT IDirectSound3DListener::SetRolloffFactor(float factor, DWORD apply)
{
    Hold hold(StandInLock());
    DS3DLISTENER l = Base(m_primary->m_state->device);
    l.flRolloffFactor = factor;
    return Change("SetRolloffFactor", l, apply);
}

HRESULT IDirectSound3DListener::SetVelocity(float x, float y, float z, DWORD apply)
{
    Hold hold(StandInLock());
    DS3DLISTENER l = Base(m_primary->m_state->device);
    l.vVelocity = { x, y, z };
    return Change("SetVelocity", l, apply);
}

// ---- property sets -------------------------------------------------------------

IKsPropertySet::IKsPropertySet(IDirectSoundBuffer* owner)
    : m_owner(owner)
{
    owner->AddRef();
}

IKsPropertySet::~IKsPropertySet()
{
    m_owner->m_state->properties = nullptr;
    m_owner->Release();
}

static int PropertySetIndex(REFGUID set)
{
    if (set == DSPROPSETID_EAX_ReverbProperties)
        return 1;
    if (set == DSPROPSETID_EAXBUFFER_ReverbProperties)
        return 2;
    return 0;
}

HRESULT IKsPropertySet::Get(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG length, ULONG* returned)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IKsPropertySet::Get"))
        return hr;
    int index = PropertySetIndex(set);
    if (!MachineRef().reverb || index == 0)
        return E_NOTIMPL;
    auto& values = m_owner->m_state->propertyValues;
    auto it = values.find({ index, id });
    ULONG n = it == values.end() ? 0 : static_cast<ULONG>(std::min<size_t>(length, it->second.size()));
    if (n && data)
        std::memcpy(data, it->second.data(), n);
    if (returned)
        *returned = n;
    return DS_OK;
}

HRESULT IKsPropertySet::QuerySupport(REFGUID set, ULONG, ULONG* support)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IKsPropertySet::QuerySupport"))
        return hr;
    if (!support)
        return DSERR_INVALIDPARAM;
    *support = 0;
    if (!MachineRef().reverb || PropertySetIndex(set) == 0)
        return E_NOTIMPL;
    *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return DS_OK;
}

HRESULT IKsPropertySet::Set(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG length)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IKsPropertySet::Set"))
        return hr;
    int index = PropertySetIndex(set);
    if (!MachineRef().reverb || index == 0)
        return E_NOTIMPL;
    if (!data && length)
        return DSERR_INVALIDPARAM;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    m_owner->m_state->propertyValues[{ index, id }] = std::vector<BYTE>(bytes, bytes + length);
    return DS_OK;
}

// ---- notify --------------------------------------------------------------------

IDirectSoundNotify::IDirectSoundNotify(IDirectSoundBuffer* owner)
    : m_owner(owner)
{
    owner->AddRef();
}

IDirectSoundNotify::~IDirectSoundNotify() { m_owner->Release(); }

HRESULT IDirectSoundNotify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundNotify::SetNotificationPositions"))
        return hr;
    DSBufferState* b = m_owner->m_state;
    if (b->playing)
        return DSERR_INVALIDCALL;
    if (count && !positions)
        return DSERR_INVALIDPARAM;
    b->notifications.assign(positions, positions + count);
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

// ---- file versions -------------------------------------------------------------

namespace {

std::string Lower(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string BaseName(const char* path)
{
    std::string s = Lower(path);
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Block layout: "MVER", u16 language, u16 code page, the version text and its terminator.
constexpr WORD kLanguage = 0x0409;
constexpr WORD kCodePage = 0x04B0;

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle)
{
    Hold hold(StandInLock());
    if (handle)
        *handle = 0;
    auto& table = MachineRef().fileVersions;
    auto it = table.find(BaseName(file));
    if (it == table.end() || it->second.empty())
        return 0;
    return static_cast<DWORD>(8 + it->second.size() + 1);
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data)
{
    Hold hold(StandInLock());
    auto& table = MachineRef().fileVersions;
    auto it = table.find(BaseName(file));
    if (it == table.end() || it->second.empty() || !data)
        return FALSE;
    std::vector<BYTE> block(8 + it->second.size() + 1, 0);
    std::memcpy(block.data(), "MVER", 4);
    block[4] = kLanguage & 0xFF;
    block[5] = kLanguage >> 8;
    block[6] = kCodePage & 0xFF;
    block[7] = kCodePage >> 8;
    std::memcpy(block.data() + 8, it->second.data(), it->second.size());
    std::memcpy(data, block.data(), std::min<size_t>(size, block.size()));
    return size >= block.size();
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR path, LPVOID* value, UINT* length)
{
    if (!block || !path || !value || !length)
        return FALSE;
    auto* bytes = static_cast<BYTE*>(const_cast<void*>(block));
    if (std::memcmp(bytes, "MVER", 4) != 0)
        return FALSE;
    std::string p = Lower(path);
    if (p == "\\varfileinfo\\translation") {
        *value = bytes + 4;
        *length = 4;
        return TRUE;
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "\\stringfileinfo\\%04x%04x\\fileversion", kLanguage, kCodePage);
    if (p != expected)
        return FALSE;
    char* text = reinterpret_cast<char*>(bytes + 8);
    *value = text;
    *length = static_cast<UINT>(std::strlen(text) + 1);
    return TRUE;
}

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
