/*
 * Creates, duplicates, fills, plays and destroys sound buffers, and hands out the extra interfaces
 * attached to them. A DSBufferState holds everything about one buffer, and its IDirectSoundBuffer
 * owns that state and deletes it. The primary buffer mostly just records flags and a format, while
 * other buffers have an OpenAL source and sample data that duplicates share. Callers write samples
 * through a staging copy between Lock and Unlock. Attached interfaces keep a reference to their
 * buffer, so the buffer outlives them, and the device in turn counts its buffers.
 */
#include "os/dsound_state.h"

#include "os/dxstandin.h"

#include <algorithm>
#include <cstring>

using dxstandin::Enter;
using namespace dsound_detail;

// ---- the sound object's buffers ------------------------------------------------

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
    // The unique_ptr frees the half-built state on each early return below. Nothing is registered
    // with the device until the checks have passed.
    auto state = std::make_unique<DSBufferState>();
    state->device = m_device;
    state->flags = desc->dwFlags;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        // The primary buffer takes neither a size nor a format from the caller; its format can be
        // changed later through SetFormat.
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        state->primary = true;
        // The default is 16-bit stereo at 22050 Hz: 4 bytes a frame, so 22050 * 4 = 88200 bytes a
        // second. The 8820 bytes of data below are a tenth of a second.
        state->format = { WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0 };
        state->data = std::make_shared<std::vector<BYTE>>(8820);
    } else {
        if (!FormatValid(desc->lpwfxFormat))
            return DSERR_BADFORMAT;
        // The lower limit of 4 bytes is one frame of 16-bit stereo.
        if (desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFF)
            return DSERR_INVALIDPARAM;
        if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) && (desc->dwFlags & DSBCAPS_LOCSOFTWARE))
            return DSERR_INVALIDPARAM;
        state->format = *desc->lpwfxFormat;
        // Only the fixed part of the format is kept, so no extra bytes may be announced after it.
        state->format.cbSize = 0;
        // The size is rounded down to whole frames: 1003 bytes at 4 bytes a frame become 1000. The
        // fill is silence, which is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
        state->data = std::make_shared<std::vector<BYTE>>(desc->dwBufferBytes / state->format.nBlockAlign
                                                              * state->format.nBlockAlign,
                                                          state->format.wBitsPerSample == 8 ? 0x80 : 0);
        MakeSource(state.get());
        Live().insert(state.get());
    }
    // Each buffer counts as a reference on the device; the buffer's destructor gives it back
    // through ReleaseDevice.
    ++m_device->references;
    m_device->buffers.insert(state.get());
    m_device->hadBuffers = true;
    // Ownership of the state passes to the new object here. The raw pointers in the device's set
    // and in Live() stay valid until its destructor erases them.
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
    // Only a non-primary buffer of this same device can be duplicated.
    if (!original || original->m_state->primary || original->m_state->device != m_device)
        return DSERR_INVALIDPARAM;
    const DSBufferState* from = original->m_state;
    auto state = std::make_unique<DSBufferState>();
    state->device = m_device;
    state->flags = from->flags;
    state->format = from->format;
    // The samples are shared, not copied: an Unlock on either buffer changes what both hold.
    // Position, play state and staging belong to each buffer alone, and notifications and property
    // values are not carried over.
    state->data = from->data;
    state->volume = from->volume;
    state->pan = from->pan;
    state->frequency = from->frequency;
    MakeSource(state.get());
    // The 3D settings are copied after MakeSource, so Apply3D is needed to pass them to the new
    // source.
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

// ---- buffers -------------------------------------------------------------------

namespace {

// A setting's value, when the buffer was made with its control.
template <typename T>
HRESULT Controlled(const DSBufferState* b, DWORD control, T& out, T value)
{
    // On refusal out is left untouched, so the caller's variable keeps its old value.
    if (!(b->flags & control))
        return DSERR_CONTROLUNAVAIL;
    out = value;
    return DS_OK;
}

} // namespace

IDirectSoundBuffer::IDirectSoundBuffer(DSBufferState* state)
    : m_state(state)
{
    // The state points back at its interface object; this is a plain pointer and holds no
    // reference.
    state->iface = this;
}

// Order matters here. The context is made current before the OpenAL calls, and playback stops and
// the source goes before the spare buffers, as OpenAL refuses to delete a buffer still attached to
// a source. The state leaves both sets before it is deleted, so neither keeps a dangling pointer.
// The device is released last, through the saved pointer d, because b is gone by then.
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

// Hands out the interface asked for, provided the buffer's kind and creation flags allow it. The
// listener, 3D buffer and property set exist at most once per buffer: the state remembers the
// object, a repeated query adds a reference to it, and its destructor clears the pointer so that a
// later query makes a new one. On E_NOINTERFACE the output stays null.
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
        // The listener belongs to the primary buffer, and only if that was created with 3D
        // control. The 3D buffer interface below needs the same flag but a buffer that is not
        // primary.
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
        // Notify objects are not remembered in the state, so each query makes a new one. They all
        // write to the same list in the buffer state.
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
    return Query("IDirectSoundBuffer::GetCaps", [&] {
        if (caps->dwSize != sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        caps->dwFlags = m_state->flags;
        // A buffer created without a location flag reports itself as a software buffer. The stored
        // flags are not changed.
        if (!(caps->dwFlags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE)))
            caps->dwFlags |= DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = Size(m_state);
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }, caps);
}

// Either cursor may be left out.
HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    return Query("IDirectSoundBuffer::GetCurrentPosition", [&] {
        DSBufferState* b = m_state;
        if (b->lost)
            return DSERR_BUFFERLOST;
        MakeCurrent(b->device);
        // PlayCursor runs before b->playing is read below, so the write cursor goes by the play
        // state after that call.
        DWORD cursor = b->primary ? 0 : PlayCursor(b);
        if (play)
            *play = cursor;
        // While playing, the write cursor is the feed position wrapped into the buffer: feedPos
        // 2500 in a 1000-byte buffer gives 500. When stopped, both cursors are equal. The max
        // guards the division against a size of zero.
        if (write)
            *write = b->playing ? b->feedPos % std::max<DWORD>(1, Size(b)) : cursor;
        return DS_OK;
    });
}

// The format or its size may be left out, not both.
HRESULT IDirectSoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written)
{
    return Query("IDirectSoundBuffer::GetFormat", [&] {
        if (!format && !written)
            return DSERR_INVALIDPARAM;
        if (format) {
            // A short destination gets only the leading bytes of the format, and *written then
            // reports that shorter count. With no destination, *written gives the full size
            // needed.
            DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
            std::memcpy(format, &m_state->format, n);
        }
        if (written)
            *written = format ? std::min<DWORD>(size, sizeof(WAVEFORMATEX)) : sizeof(WAVEFORMATEX);
        return DS_OK;
    });
}

HRESULT IDirectSoundBuffer::GetFrequency(DWORD* frequency)
{
    // The value reported is the one Rate works out, not the raw frequency field, which may hold
    // DSBFREQUENCY_ORIGINAL.
    return Query("IDirectSoundBuffer::GetFrequency", [&] { return Controlled(m_state, DSBCAPS_CTRLFREQUENCY, *frequency, Rate(m_state)); }, frequency);
}

HRESULT IDirectSoundBuffer::GetPan(LONG* pan)
{
    return Query("IDirectSoundBuffer::GetPan", [&] { return Controlled(m_state, DSBCAPS_CTRLPAN, *pan, m_state->pan); }, pan);
}

HRESULT IDirectSoundBuffer::GetStatus(DWORD* status)
{
    return Query("IDirectSoundBuffer::GetStatus", [&] {
        DSBufferState* b = m_state;
        MakeCurrent(b->device);
        // Reclaim comes before the flags are read, so the status reflects the play state after it
        // has run.
        Reclaim(b);
        *status = 0;
        if (b->lost)
            *status |= DSBSTATUS_BUFFERLOST;
        // Looping is reported only together with playing, as Stop on the primary buffer leaves its
        // looping flag set.
        if (b->playing)
            *status |= DSBSTATUS_PLAYING | (b->looping ? DSBSTATUS_LOOPING : 0);
    }, status);
}

HRESULT IDirectSoundBuffer::GetVolume(LONG* volume)
{
    return Query("IDirectSoundBuffer::GetVolume", [&] { return Controlled(m_state, DSBCAPS_CTRLVOLUME, *volume, m_state->volume); }, volume);
}

HRESULT IDirectSoundBuffer::Initialize(IDirectSound*, const DSBUFFERDESC*)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::Initialize"))
        return hr;
    return DSERR_ALREADYINITIALIZED;
}

// Lends the caller a staging copy of a range of the buffer; the real samples change only in
// Unlock. A range running past the end comes back as two parts. The outputs are cleared first, so
// a failure after that point leaves null pointers and zero sizes.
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
    // One lock at a time: a second one would resize the staging memory and could invalidate the
    // pointers already handed out.
    if (b->locked)
        return DSERR_INVALIDCALL;
    DWORD size = Size(b);
    if (flags & DSBLOCK_FROMWRITECURSOR) {
        MakeCurrent(b->device);
        DWORD write = 0;
        // The cursor value itself is not used. The call is made so that playing, feedPos and
        // position are read after it.
        PlayCursor(b);
        write = b->playing ? b->feedPos % size : b->position;
        offset = write;
    }
    // The whole-buffer flag overrides bytes but not offset, so a lock of the whole buffer from the
    // write cursor usually wraps.
    if (flags & DSBLOCK_ENTIREBUFFER)
        bytes = size;
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    // In a 1000-byte buffer, offset 900 with 300 bytes gives first = 100 and second = 200. Both
    // lie back to back in staging, the second starting 100 bytes in. A caller who passes no second
    // part cannot lock a range that wraps.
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
        // The primary buffer can only be played looping. It has no samples to queue here, so
        // playing it just sets flags.
        if (!(flags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        b->playing = b->looping = true;
        return DS_OK;
    }
    MakeCurrent(b->device);
    bool looping = (flags & DSBPLAY_LOOPING) != 0;
    // Playing a buffer that is already playing does not rewind it. Only a change of the looping
    // flag requeues the samples, from the current cursor.
    if (b->playing) {
        if (b->looping != looping) {
            DWORD pos = PlayCursor(b);
            b->looping = looping;
            // The flag is tested again after PlayCursor, so a buffer no longer playing by then is
            // not queued anew.
            if (b->playing)
                Requeue(b, pos);
        }
        return DS_OK;
    }
    b->looping = looping;
    b->playing = true;
    // Playback starts at the stored position, which SetCurrentPosition can set while the buffer is
    // stopped.
    Requeue(b, b->position);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Restore()
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSoundBuffer::Restore"))
        return hr;
    // Only the lost flag is cleared; the samples are left as they are.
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
    // The position is rounded down to the start of a frame: 1003 becomes 1000 at 4 bytes a frame.
    // Starting inside a frame would mix up sample bytes or channels.
    position -= position % BlockAlign(b);
    MakeCurrent(b->device);
    // The position is stored even when stopped, for the next Play. While playing, the queue must
    // also be rebuilt from there.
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
    // Only the primary buffer can change its format. The new one is recorded for GetFormat, and
    // the buffer's data is not resized.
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
    // DSBFREQUENCY_ORIGINAL is 0, below the minimum, so it needs its own exception to the range
    // check.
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
    // A new pan goes through Restart, whereas volume and frequency have their own apply calls.
    // Setting the same pan again therefore skips that work.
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
    // Volume is in hundredths of a decibel and never above 0, so buffers can be attenuated but not
    // amplified.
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
    // The lock ends even if the arguments are refused below. In that case the staged samples are
    // dropped and the caller has to lock again.
    b->locked = false;
    // The parts must be those Lock returned: part1 at the start of staging and, if bytes2 is not
    // zero, part2 exactly bytes1 further on. Smaller counts are allowed, so a caller can give back
    // less than it locked.
    if (part1 != b->staging.data() || bytes1 > b->stagingBytes || bytes1 + bytes2 > b->stagingBytes
        || (bytes2 && part2 != b->staging.data() + bytes1))
        return DSERR_INVALIDPARAM;
    DWORD size = Size(b);
    // Reverses the split made in Lock. For offset 900 in 1000 bytes with 100 + 200 bytes returned,
    // first is 100 and goes to the end of the buffer, and the other 200 go to its start. If only
    // 40 bytes are returned, first is 40 and the second copy is empty.
    DWORD first = std::min(bytes1 + bytes2, size - b->stagingOffset);
    std::memcpy(b->data->data() + b->stagingOffset, b->staging.data(), first);
    std::memcpy(b->data->data(), b->staging.data() + first, bytes1 + bytes2 - first);
    return DS_OK;
}

// ---- 3D interfaces: made here, each holding a reference to its buffer ----------

IDirectSound3DBuffer::IDirectSound3DBuffer(IDirectSoundBuffer* owner)
    : m_owner(owner)
{
    owner->AddRef();
}

IDirectSound3DBuffer::~IDirectSound3DBuffer()
{
    // The state's pointer is cleared before Release, because that may drop the last reference and
    // destroy the buffer together with its state. The listener and property set destructors keep
    // the same order.
    m_owner->m_state->buffer3D = nullptr;
    m_owner->Release();
}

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

// The value and its length may each be left out.
HRESULT IKsPropertySet::Get(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG length, ULONG* returned)
{
    return Query("IKsPropertySet::Get", [&] {
        int index = PropertySetIndex(set);
        // An index of 0 stands for a property set that is not known here. Without reverb on the
        // machine, the known sets are refused too.
        if (!MachineRef().reverb || index == 0)
            return E_NOTIMPL;
        auto& values = m_owner->m_state->propertyValues;
        auto it = values.find({ index, id });
        // A property that was never set succeeds with 0 bytes. Otherwise the count is cut to the
        // caller's length: 16 stored bytes read with length 4 give 4, reported even when data is
        // null.
        ULONG n = it == values.end() ? 0 : static_cast<ULONG>(std::min<size_t>(length, it->second.size()));
        if (n && data)
            std::memcpy(data, it->second.data(), n);
        if (returned)
            *returned = n;
        return DS_OK;
    });
}

HRESULT IKsPropertySet::QuerySupport(REFGUID set, ULONG, ULONG* support)
{
    return Query("IKsPropertySet::QuerySupport", [&] {
        *support = 0;
        if (!MachineRef().reverb || PropertySetIndex(set) == 0)
            return E_NOTIMPL;
        *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
        return DS_OK;
    }, support);
}

HRESULT IKsPropertySet::Set(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG length)
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IKsPropertySet::Set"))
        return hr;
    int index = PropertySetIndex(set);
    if (!MachineRef().reverb || index == 0)
        return E_NOTIMPL;
    // Null data is accepted with length 0 and stores an empty value.
    if (!data && length)
        return DSERR_INVALIDPARAM;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // The bytes are copied, so the caller may reuse its memory. An earlier value under the same
    // set and id is replaced entirely, even by a shorter one.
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
    // Positions can be changed only while the buffer is not playing.
    if (b->playing)
        return DSERR_INVALIDCALL;
    if (count && !positions)
        return DSERR_INVALIDPARAM;
    // The new list replaces the old one rather than adding to it, so a count of 0 removes all
    // positions.
    b->notifications.assign(positions, positions + count);
    return DS_OK;
}

