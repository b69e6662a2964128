// The stand-in's state as OpenAL plays it: the lock and the live buffers, a
// buffer's source fed in chunks from its bytes, its settings and the listener
// applied to OpenAL, and a loopback device's mix. The devices
// (os/dsound_device.cpp) and the interfaces above them (os/dsound_buffer.cpp,
// os/dsound_3d.cpp) call down to it; it calls none of them.
#include "os/dsound_state.h"

#include "os/mixer.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>

using namespace dsound_detail;

namespace dsound_detail {

std::recursive_mutex& StandInLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::set<DSBufferState*>& Live()
{
    static auto* live = new std::set<DSBufferState*>;
    return *live;
}

// Every use of a device's context goes through here, its feeding thread's and
// its renders' too: the listener's gain follows the program's output level on
// a device that plays (OpenAL makes its mix). A loopback device's mix is made
// by Mix, which scales it by the level itself: its listener's gain stays 1.
void MakeCurrent(DSDevice* d)
{
    alcMakeContextCurrent(d->context);
    float level = d->loopback ? 1.0f : OsOutputLevel();
    if (level != d->level) {
        d->level = level;
        alListenerf(AL_GAIN, level);
    }
}

float Gain(LONG hundredths)
{
    if (hundredths <= DSBVOLUME_MIN)
        return 0.0f;
    if (hundredths >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

bool Is3D(const DSBufferState* b) { return (b->flags & DSBCAPS_CTRL3D) != 0 && !b->primary; }

DWORD BlockAlign(const DSBufferState* b) { return std::max<DWORD>(1, b->format.nBlockAlign); }

DWORD Size(const DSBufferState* b) { return b->data ? static_cast<DWORD>(b->data->size()) : 0; }

DWORD Rate(const DSBufferState* b) { return b->frequency ? b->frequency : b->format.nSamplesPerSec; }

} // namespace dsound_detail

namespace {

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

// Frames over which a change of the output level glides, so that a moving
// volume bar does not click (3 ms at 22050 Hz).
constexpr DWORD kLevelGlideFrames = 64;

// The program's output level applied where a loopback device's mix is made, as a
// sound card's output line does: every sound, already queued or not, is heard at
// the level of the moment from the slice being mixed on, and the level 0 is silence.
void ScaleByOutputLevel(DSDevice* d, float* samples, DWORD frames)
{
    const float level = OsOutputLevel();
    const float from = d->mixLevel < 0.0f ? level : d->mixLevel;
    d->mixLevel = level;
    if (from == 1.0f && level == 1.0f)
        return;
    const DWORD glide = from == level ? 0 : std::min(frames, kLevelGlideFrames);
    for (DWORD f = 0; f < glide; ++f) {
        const float gain = from + (level - from) * float(f + 1) / float(glide);
        samples[f * 2] *= gain;
        samples[f * 2 + 1] *= gain;
    }
    for (size_t i = size_t(glide) * 2; i < size_t(frames) * 2; ++i)
        samples[i] *= level;
}

// Stops the source and takes back every chunk queued on it.
void DropQueue(DSBufferState* b)
{
    if (b->source) {
        alSourceStop(b->source);
        alSourcei(b->source, AL_BUFFER, 0);
    }
    for (auto& q : b->queued)
        b->spare.push_back(q.first);
    b->queued.clear();
}

} // namespace

namespace dsound_detail {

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
    DropQueue(b);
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
        float* at = out + size_t(done) * 2;
        render(d->al, at, static_cast<ALCsizei>(slice));
        ScaleByOutputLevel(d, at, slice);
        done += slice;
    }
    for (DSBufferState* b : d->buffers)
        Reclaim(b);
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
    DropQueue(b);
}

int PropertySetIndex(REFGUID set)
{
    if (set == DSPROPSETID_EAX_ReverbProperties)
        return 1;
    if (set == DSPROPSETID_EAXBUFFER_ReverbProperties)
        return 2;
    return 0;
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

} // namespace dsound_detail
