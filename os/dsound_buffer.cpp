#include "os/dsound_state.h"

#include "os/dxstandin.h"
#include "os/mixer.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using dxstandin::Enter;
using namespace dsound_detail;

namespace dsound_detail {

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
    if (b->source) {
        alSourceStop(b->source);
        alSourcei(b->source, AL_BUFFER, 0);
    }
    for (auto& q : b->queued)
        b->spare.push_back(q.first);
    b->queued.clear();
}

} // namespace dsound_detail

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

int dsound_detail::PropertySetIndex(REFGUID set)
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

