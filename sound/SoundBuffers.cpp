// The playing side of the sound library: the buffer pool, playback, volume,
// pan, frequency and position at the buffer, sound and instance levels, 3D
// records, the listener, virtual 3D and reverb.
#include "sound/SoundManager.h"

#include "os/kernel.h"
#include "sound/DSoundCalls.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Marks an unused entry in a sound's `indices` list; no pool slot can have this number.
constexpr DWORD kFreeSlot = 0xFFFFFFFFu;

// DirectSound can only stop a buffer, so a paused one reports itself as not playing. This flag is
// what tells a pause from an end, and it has to be tested beside IsBufferIdle.
bool Paused(const TSMBUFFER* b) { return (b->flags & TSM_BUFFER_PAUSED) != 0; }
// Paused or reserved buffers are neither reused for another play nor recycled.
bool Held(const TSMBUFFER* b) { return (b->flags & 0xFF) >= 64; }

} // namespace

// ---- checks --------------------------------------------------------------------

BOOL CSoundManager::CheckOpened()
{
    if (!m_opened)
        return Fail(TSMERR_NOTOPENED);
    return TRUE;
}

// The checks are nested: a listener needs 3D, and 3D needs an opened library. The first one that
// fails sets the error code, so callers just return FALSE.
BOOL CSoundManager::Check3D()
{
    if (!CheckOpened())
        return FALSE;
    if (!(m_openFlags & TSM_OPEN_3D))
        return Fail(TSMERR_NOT3D);
    return TRUE;
}

BOOL CSoundManager::CheckListener()
{
    if (!Check3D())
        return FALSE;
    if (!m_listener)
        return Fail(TSMERR_NOLISTENER);
    return TRUE;
}

// The size field serves as the record's signature: GetBuffer fills it in for each record it makes,
// so a null or zeroed record is refused. `position` is the argument number reported with the
// error.
BOOL CSoundManager::BufferOk(TSMBUFFER* buffer, DWORD position)
{
    if (!buffer || buffer->size != kTsmBufferSize)
        return Fail(TSMERR_BADARG, position);
    return TRUE;
}

BOOL CSoundManager::SoundOk(TSMSOUND* sound, DWORD position)
{
    if (!sound || sound->size != kTsmSoundSize)
        return Fail(TSMERR_BADARG, position);
    return TRUE;
}

BOOL CSoundManager::ParamsOk(TSM3DPARAMS* params, DWORD position)
{
    if (!params || params->size != kTsm3DParamsSize)
        return Fail(TSMERR_BADARG, position);
    return TRUE;
}

// Changes the vector in place from the caller's axes: mode 2 flips y, so (1, 2, 3) becomes (1, -2,
// 3), and mode 4 calls the converter if there is one. Other modes leave it alone.
void CSoundManager::Convert(D3DVECTOR* v) const
{
    if (m_coordinateSystem == 2)
        v->y = -v->y;
    else if (m_coordinateSystem == 4 && m_converter)
        m_converter(v);
}

BOOL CSoundManager::SetCoordinateSystem(DWORD mode, TSMCoordinateProc converter)
{
    // Affects vectors set from now on; those already stored in records or in the listener are not
    // converted again.
    m_coordinateSystem = mode;
    m_converter = converter;
    return TRUE;
}

// ---- pool ----------------------------------------------------------------------

int CSoundManager::IndexOfBuffer(TSMBUFFER* buffer) const
{
    // The slot number is also the instance number given to callers and the value kept in a sound's
    // `indices`, so a buffer must not move to another slot while in use.
    for (DWORD i = 0; i < m_bufferCount; ++i)
        if (m_buffers[i] == buffer)
            return int(i);
    return -1;
}

// Notification support must match exactly, wanted or not. A buffer with a 3D interface serves only
// types with the 3D bit. A 2D buffer needs the 2D bit, and the virtual 3D bit further demands a
// buffer flagged for it; the reverse is allowed, so a plain 2D request may take a virtual 3D
// buffer.
bool CSoundManager::TypeMatches(TSMBUFFER* b, DWORD type) const
{
    if (((b->flags & TSM_BUFFER_NOTIFY) != 0) != ((type & TSM_TYPE_NOTIFY) != 0))
        return false;
    if (b->buffer3D)
        return (type & TSM_TYPE_3D) != 0;
    if (!(type & TSM_TYPE_2D))
        return false;
    return !(type & TSM_TYPE_VIRTUAL3D) || (b->flags & TSM_BUFFER_VIRTUAL3D);
}

// Finds a buffer that already holds this sound's samples and can be started again without an
// upload.
TSMBUFFER* CSoundManager::FindReadyBuffer(TSMSOUND* sound, DWORD type)
{
    for (DWORD i = 0; i < m_bufferCount; ++i) {
        TSMBUFFER* b = m_buffers[i];
        // The test of b->buffer must come before IsBufferIdle, which calls through that pointer. A
        // failed status read counts as busy, so such a buffer is passed over.
        if (b && b->buffer && b->sound == sound && TypeMatches(b, type) && !Held(b) && IsBufferIdle(b))
            return b;
    }
    return nullptr;
}

// Unlike FindReadyBuffer this accepts playing and held buffers, because the result serves only as
// the original for a duplicate.
TSMBUFFER* CSoundManager::FindBufferOfSound(TSMSOUND* sound, DWORD type)
{
    for (DWORD i = 0; i < m_bufferCount; ++i) {
        TSMBUFFER* b = m_buffers[i];
        if (b && b->buffer && b->sound == sound && TypeMatches(b, type))
            return b;
    }
    return nullptr;
}

TSMBUFFER* CSoundManager::FindOldestIdleBuffer()
{
    TSMBUFFER* oldest = nullptr;
    for (DWORD i = 0; i < m_bufferCount; ++i) {
        TSMBUFFER* b = m_buffers[i];
        if (!b || !b->buffer || Held(b) || !IsBufferIdle(b))
            continue;
        // Comparing the signed difference survives the wrap of the millisecond clock: a start at
        // 0xFFFFFF00 against one at 0x100 gives -512, so the first is rightly the older.
        if (!oldest || LONG(b->startTime - oldest->startTime) < 0)
            oldest = b;
    }
    return oldest;
}

// The first empty slot of the list, which grows by one when none is empty; -1
// when it cannot grow.
int CSoundManager::TakeEmptySlot()
{
    for (DWORD i = 0; i < m_bufferCount; ++i)
        if (!m_buffers[i])
            return int(i);
    // The result goes to a separate pointer, so when realloc fails the old list and its count stay
    // valid.
    auto* grown = static_cast<TSMBUFFER**>(std::realloc(m_buffers, sizeof(TSMBUFFER*) * (m_bufferCount + 1)));
    if (!grown)
        return -1;
    m_buffers = grown;
    m_buffers[m_bufferCount] = nullptr;
    // Answers the old count, which is the index of the new slot, and then raises it.
    return int(m_bufferCount++);
}

BOOL CSoundManager::AddBufferToSound(TSMSOUND* sound, DWORD index)
{
    // Starting at the capacity means "no free entry found"; the loop lowers it when
    // RemoveBufferFromSound has left one to reuse.
    DWORD slot = sound->indexCapacity;
    for (DWORD i = 0; i < sound->indexCapacity; ++i) {
        if (sound->indices[i] == kFreeSlot) {
            slot = i;
            break;
        }
    }
    if (slot == sound->indexCapacity) {
        auto* grown = static_cast<DWORD*>(std::realloc(sound->indices, sizeof(DWORD) * (sound->indexCapacity + 1)));
        if (!grown)
            return Fail(TSMERR_FATAL, 2);
        // Stored only after the growth succeeded, so a failure leaves the sound's list as it was.
        sound->indices = grown;
        ++sound->indexCapacity;
    }
    sound->indices[slot] = index;
    ++sound->buffersInUse;
    Trace("Adding buffer %d for sound %s (current=%d,max=%d)", int(index), sound->name ? sound->name : "",
          int(sound->buffersInUse), int(sound->indexCapacity));
    return TRUE;
}

void CSoundManager::RemoveBufferFromSound(TSMSOUND* sound, DWORD index)
{
    if (!sound)
        return;
    for (DWORD i = 0; i < sound->indexCapacity; ++i) {
        if (sound->indices[i] == index) {
            if (sound->buffersInUse)
                --sound->buffersInUse;
            Trace("Suppressing buffer %d for sound %s (current=%d,max=%d)", int(index),
                  sound->name ? sound->name : "", int(sound->buffersInUse), int(sound->indexCapacity));
            // The entry is marked free rather than removed, so the list keeps its length and
            // AddBufferToSound can fill the gap.
            sound->indices[i] = kFreeSlot;
            return;
        }
    }
}

BOOL CSoundManager::CreateBuffer(DSBUFFERDESC* desc, TSMBUFFER* record, DWORD type)
{
    // The descriptor belongs to the sound and is used again for its later buffers. The flags added
    // for this type are taken out again before the result is even looked at, so a 3D buffer does
    // not turn the next 2D one into 3D.
    DWORD saved = desc->dwFlags;
    if (type & TSM_TYPE_3D) {
        desc->dwFlags |= DSBCAPS_CTRL3D;
        if (!(m_openFlags & TSM_OPEN_NO_MUTE_AT_MAX))
            desc->dwFlags |= DSBCAPS_MUTE3DATMAXDISTANCE;
    }
    // Software mixing needs both changes: the static flag asks for on-board memory, while the
    // other one forces the buffer into software.
    if (m_softwareMixing) {
        desc->dwFlags &= ~DSBCAPS_STATIC;
        desc->dwFlags |= DSBCAPS_LOCSOFTWARE;
    }
    if (type & TSM_TYPE_NOTIFY)
        desc->dwFlags |= DSBCAPS_CTRLPOSITIONNOTIFY;
    HRESULT hr = DSound_CreateSoundBuffer(m_directSound, desc, &record->buffer, nullptr);
    desc->dwFlags = saved;
    if (FAILED(hr)) {
        record->buffer = nullptr;
        return Fail(TSMERR_CREATEBUFFER, static_cast<DWORD>(hr));
    }
    if (type & TSM_TYPE_3D) {
        void* out = nullptr;
        if (FAILED(hr = record->buffer->QueryInterface(IID_IDirectSound3DBuffer, &out))) {
            // The buffer is released before its bytes enter m_totalBytes. With the pointer null, a
            // later DestroyBuffer subtracts nothing, and the total stays right.
            record->buffer->Release();
            record->buffer = nullptr;
            return Fail(TSMERR_3DINTERFACE, static_cast<DWORD>(hr));
        }
        record->buffer3D = static_cast<IDirectSound3DBuffer*>(out);
        out = nullptr;
        // The property set is optional: without it the buffer still plays in 3D, but no reverb
        // settings can be sent through it.
        if (SUCCEEDED(record->buffer->QueryInterface(IID_IKsPropertySet, &out)))
            record->propertySet = static_cast<IKsPropertySet*>(out);
        // Bit 1 means reverb support has not been asked for yet. It can be asked only through a
        // buffer's property set, so the first 3D buffer settles it for the whole manager.
        if (m_reverbSupport & 1)
            QueryReverbSupport(record);
    }
    if (type & TSM_TYPE_NOTIFY)
        record->flags |= TSM_BUFFER_NOTIFY;
    if (type & TSM_TYPE_VIRTUAL3D)
        record->flags |= TSM_BUFFER_VIRTUAL3D;
    // GetCaps requires dwSize to be filled in. The total counts the size DirectSound reports, and
    // DestroyBuffer takes off the same figure.
    DSBCAPS caps { sizeof(DSBCAPS), 0, 0, 0, 0 };
    if (SUCCEEDED(DSBuffer_GetCaps(record->buffer, &caps)))
        m_totalBytes += caps.dwBufferBytes;
    return TRUE;
}

// Releases what the record holds but neither frees the record nor tells its sound; callers do that
// with RemoveBufferFromSound and by freeing or clearing the record. Null members are skipped, so
// it also cleans up a half-built buffer.
void CSoundManager::DestroyBuffer(TSMBUFFER* record)
{
    if (record->buffer) {
        DSBCAPS caps { sizeof(DSBCAPS), 0, 0, 0, 0 };
        // The caps must be read while the buffer still exists. The subtraction stops at 0, since
        // the unsigned total would otherwise wrap to a huge value and make the budget look spent.
        if (SUCCEEDED(DSBuffer_GetCaps(record->buffer, &caps)))
            m_totalBytes -= caps.dwBufferBytes < m_totalBytes ? caps.dwBufferBytes : m_totalBytes;
    }
    if (record->propertySet) {
        record->propertySet->Release();
        record->propertySet = nullptr;
    }
    if (record->buffer3D) {
        record->buffer3D->Release();
        record->buffer3D = nullptr;
    }
    // Done before the flags are cleared and the buffer is released, while the record still
    // describes a live buffer.
    if (record->notificationsOn)
        StopNotifications(record);
    record->flags = 0;
    if (record->buffer) {
        record->buffer->Release();
        record->buffer = nullptr;
    }
}

BOOL CSoundManager::LockRegion(TSMBUFFER* buffer, DWORD offset, DWORD bytes, LPVOID* p1, DWORD* n1, LPVOID* p2,
                               DWORD* n2)
{
    HRESULT hr = DSBuffer_Lock(buffer->buffer, offset, bytes, p1, n1, p2, n2, 0);
    // A lost buffer gets one restore and one more try at the lock; if either fails the error is
    // TSMERR_LOST, while other lock failures give TSMERR_LOCK. A restore brings back the memory
    // but not the samples, so what lies outside the locked region is not recovered here.
    if (hr == DSERR_BUFFERLOST) {
        if (FAILED(hr = DSBuffer_Restore(buffer->buffer)))
            return Fail(TSMERR_LOST, static_cast<DWORD>(hr));
        if (FAILED(hr = DSBuffer_Lock(buffer->buffer, offset, bytes, p1, n1, p2, n2, 0)))
            return Fail(TSMERR_LOST, static_cast<DWORD>(hr));
    } else if (FAILED(hr)) {
        return Fail(TSMERR_LOCK, static_cast<DWORD>(hr));
    }
    return TRUE;
}

BOOL CSoundManager::FillBuffer(TSMBUFFER* buffer, DWORD offset, DWORD bytes, const void* source)
{
    if (!BufferOk(buffer, 1) || !buffer->buffer)
        return FALSE;
    LPVOID p1 = nullptr, p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (!LockRegion(buffer, offset, bytes, &p1, &n1, &p2, &n2))
        return FALSE;
    const BYTE* from = static_cast<const BYTE*>(source);
    std::memcpy(p1, from, n1);
    // DirectSound buffers are circular, so a region that passes the end comes back in two parts.
    // With 100 bytes locked and n1 = 60, the second part receives source bytes 60 to 99.
    if (p2 && n2)
        std::memcpy(p2, from + n1, n2);
    // Here and in the calls below, each nonzero HRESULT is treated as a failure, not just the
    // negative ones.
    if (HRESULT hr = DSBuffer_Unlock(buffer->buffer, p1, n1, p2, n2))
        return Fail(TSMERR_UNLOCK, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::FillBufferUser(TSMBUFFER* buffer, TSMFillProc fill, DWORD bytes, void* data, void* user)
{
    if (!BufferOk(buffer, 1) || !buffer->buffer)
        return FALSE;
    LPVOID p1 = nullptr, p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (!LockRegion(buffer, 0, bytes, &p1, &n1, &p2, &n2))
        return FALSE;
    // The callback writes directly into the locked memory and gets just the first part. That is
    // enough because the lock starts at offset 0 and UploadSound passes the buffer's own size, so
    // the region does not wrap.
    fill(p1, data, n1, user);
    if (p2)
        Trace("Problem : should not have two buffers portions");
    if (HRESULT hr = DSBuffer_Unlock(buffer->buffer, p1, n1, p2, n2))
        return Fail(TSMERR_UNLOCK, static_cast<DWORD>(hr));
    return TRUE;
}

// Samples come from one of three places: a fill callback, data read again for this upload, or data
// the sound keeps in memory. A sound that has neither callback nor data gives FALSE.
BOOL CSoundManager::UploadSound(TSMBUFFER* buffer, TSMSOUND* sound)
{
    DWORD bytes = sound->desc.dwBufferBytes;
    if (sound->flags & TSM_SOUND_FILLED)
        return FillBufferUser(buffer, sound->fill, bytes, sound->data, sound->user);
    bool deferred = (sound->flags & TSM_SOUND_DEFERRED) != 0;
    if (deferred && !LoadSoundData(sound, true))
        return FALSE;
    BOOL ok = sound->data ? FillBuffer(buffer, 0, bytes, sound->data) : FALSE;
    // The data of a deferred sound exists just for the upload and is freed whether the copy worked
    // or not, so the next new buffer loads it again.
    if (deferred) {
        std::free(sound->data);
        sound->data = nullptr;
    }
    return ok;
}

// Finds or makes a buffer holding `sound`, trying the cheapest way first: an idle buffer that has
// it already, then under software mixing a duplicate of one that has it, then the oldest idle
// buffer of the pool when the budget is reached, and last a new record. Null means failure. Except
// for the ready one, which is listed already, the buffer is entered in the sound's index list;
// starting it is left to the caller.
TSMBUFFER* CSoundManager::GetBuffer(TSMSOUND* sound, DWORD type)
{
    if (TSMBUFFER* ready = FindReadyBuffer(sound, type))
        return ready;
    Trace("Can't find ready TSM buffer of specified type with that sound");
    TSMBUFFER* similar = FindBufferOfSound(sound, type);
    if (similar && m_softwareMixing) {
        int slot = TakeEmptySlot();
        // A slot taken here still holds null until the copy is complete, so the failure paths need
        // only free the copy, and TakeEmptySlot will find the slot again.
        auto* copy = slot < 0 ? nullptr : static_cast<TSMBUFFER*>(std::calloc(1, sizeof(TSMBUFFER)));
        if (!copy) {
            Fail(TSMERR_FATAL);
            return nullptr;
        }
        copy->size = kTsmBufferSize;
        // A duplicate shares the sample memory of its original, so it needs no upload, yet it has
        // its own position, volume and pan.
        HRESULT hr = DSound_DuplicateSoundBuffer(m_directSound, similar->buffer, &copy->buffer);
        if (FAILED(hr)) {
            std::free(copy);
            Fail(TSMERR_CREATEBUFFER, static_cast<DWORD>(hr));
            return nullptr;
        }
        if (type & TSM_TYPE_3D) {
            void* out = nullptr;
            if (FAILED(hr = copy->buffer->QueryInterface(IID_IDirectSound3DBuffer, &out))) {
                copy->buffer->Release();
                std::free(copy);
                Fail(TSMERR_3DINTERFACE, static_cast<DWORD>(hr));
                return nullptr;
            }
            copy->buffer3D = static_cast<IDirectSound3DBuffer*>(out);
            out = nullptr;
            if (SUCCEEDED(copy->buffer->QueryInterface(IID_IKsPropertySet, &out)))
                copy->propertySet = static_cast<IKsPropertySet*>(out);
        }
        // Just the bits that describe the buffer's kind are copied; the original may be paused or
        // reserved, and the copy must not start out that way.
        copy->flags = similar->flags & (TSM_BUFFER_NOTIFY | TSM_BUFFER_VIRTUAL3D);
        // Duplicates count in the byte total as any buffer does: added here,
        // taken off when destroyed.
        DSBCAPS caps { sizeof(DSBCAPS), 0, 0, 0, 0 };
        if (SUCCEEDED(DSBuffer_GetCaps(copy->buffer, &caps)))
            m_totalBytes += caps.dwBufferBytes;
        Trace("Duplicating similar buffer.");
        m_buffers[slot] = copy;
        copy->sound = sound;
        AddBufferToSound(sound, DWORD(slot));
        return copy;
    }
    TSMBUFFER* record = nullptr;
    int slot = -1;
    // With a budget of 1000000, 900000 bytes in use and a sound of 100000, the limit counts as
    // reached and a buffer is recycled. The budget is soft: one buffer at most is given up,
    // whatever its size, and when none is idle a new one is made all the same.
    if (m_budget <= sound->desc.dwBufferBytes + m_totalBytes) {
        if (TSMBUFFER* old = FindOldestIdleBuffer()) {
            Trace("Founded other TSM 2D/3D buffer no more used %p", static_cast<void*>(old));
            slot = IndexOfBuffer(old);
            // Slot and owner must be read before the record is cleared. The old sound has to
            // forget the index, or its calls would later act on a buffer that plays another sound.
            RemoveBufferFromSound(old->sound, DWORD(slot));
            DestroyBuffer(old);
            // The record keeps its address and slot and is wiped for reuse, so no flag, start time
            // or 3D data passes to the new sound; only the size signature is put back.
            std::memset(old, 0, sizeof *old);
            old->size = kTsmBufferSize;
            record = old;
        }
    }
    if (!record) {
        Trace("cannot find another TSM 2D/3D buffer");
        slot = TakeEmptySlot();
        record = slot < 0 ? nullptr : static_cast<TSMBUFFER*>(std::calloc(1, sizeof(TSMBUFFER)));
        if (!record) {
            Fail(TSMERR_FATAL);
            return nullptr;
        }
        record->size = kTsmBufferSize;
        m_buffers[slot] = record;
        Trace("Creating new TSM buffer of specified type at %p (%d)", static_cast<void*>(record), slot);
    }
    // Common failure exit for new and recycled records alike: it releases the DirectSound objects,
    // frees the record and empties the slot. A recycled buffer is therefore lost when the new
    // sound cannot be put into it.
    auto drop = [&] {
        DestroyBuffer(record);
        std::free(record);
        m_buffers[slot] = nullptr;
        return nullptr;
    };
    if (!CreateBuffer(&sound->desc, record, type))
        return drop();
    Trace("DS Sound buffer of specified type created at %p", static_cast<void*>(record->buffer));
    if (!UploadSound(record, sound))
        return drop();
    // The owner is set after a successful upload, so FindReadyBuffer cannot take a buffer with
    // unfilled memory for one that holds the sound.
    record->sound = sound;
    if (!AddBufferToSound(sound, DWORD(slot))) {
        record->sound = nullptr;
        return drop();
    }
    return record;
}

// ---- play ----------------------------------------------------------------------

BOOL CSoundManager::StartBuffer(TSMBUFFER* buffer, DWORD flags, DWORD keep)
{
    // Puts the play flags on the record, where ResumeBuffer and the pool searches read them later.
    ChangeFlags(buffer, flags, 0);
    DWORD position = 0;
    // With this flag the values of the last SetPlayParams are used and `keep` has no say. Without
    // it, bit 1 of `keep` spares the pan and bit 2 the volume; otherwise they go back to centre
    // and 100, because a reused buffer still has the settings of its last play.
    if (flags & TSM_BUFFER_PLAYPARAMS) {
        SetBufferPan(buffer, m_playPan);
        SetBufferVolume(buffer, m_playVolume);
        SetBufferFrequency(buffer, m_playFrequency);
        position = m_playPosition;
    } else {
        if (!(keep & 1))
            SetBufferPan(buffer, 0);
        if (!(keep & 2))
            SetBufferVolume(buffer, 100);
        // Frequency 0 asks DirectSound for the rate the buffer was created with.
        SetBufferFrequency(buffer, 0);
    }
    SetBufferPosition(buffer, position);
    // A setting that could not be applied does not stop the play, so the errors left by the
    // setters are cleared, and what remains afterwards comes from Play itself.
    ClearError();
    if (HRESULT hr = DSBuffer_Play(buffer->buffer, 0, 0, (flags & TSM_BUFFER_LOOP) ? DSBPLAY_LOOPING : 0))
        return Fail(TSMERR_PLAY, static_cast<DWORD>(hr));
    // FindOldestIdleBuffer orders the pool by this time.
    buffer->startTime = timeGetTime();
    return TRUE;
}

BOOL CSoundManager::PlaySound2D(TSMSOUND* sound, DWORD flags)
{
    ClearError();
    if (!CheckOpened() || !SoundOk(sound, 1))
        return FALSE;
    Trace("Playing 2D sound %s", sound->name ? sound->name : "");
    TSMBUFFER* buffer = GetBuffer(sound, TSM_TYPE_2D);
    if (!buffer || !StartBuffer(buffer, flags, 0))
        return FALSE;
    // PlaySoundInstance2D and PlaySoundInstance3D fetch the instance number from here, so it must
    // be set before the play returns.
    m_lastInstance = IndexOfBuffer(buffer);
    Trace("Playing DS 2D sound buffer at %p. Sound instance=%d", static_cast<void*>(buffer->buffer), m_lastInstance);
    return TRUE;
}

BOOL CSoundManager::PlaySound3D(TSMSOUND* sound, TSM3DPARAMS* params, DWORD flags)
{
    ClearError();
    if (!Check3D() || !SoundOk(sound, 1) || !ParamsOk(params, 2))
        return FALSE;
    Trace("Playing 3D sound %s", sound->name ? sound->name : "");
    bool virtual3D = (m_openFlags & TSM_OPEN_VIRTUAL3D) != 0;
    // Virtual 3D runs on ordinary 2D buffers that carry a flag, and positions are turned into
    // volume and pan; otherwise the buffer needs a real 3D interface.
    TSMBUFFER* buffer = GetBuffer(sound, virtual3D ? (TSM_TYPE_2D | TSM_TYPE_VIRTUAL3D) : TSM_TYPE_3D);
    if (!buffer || !Apply3D(buffer, params))
        return FALSE;
    // Sends pending listener changes before the start, so the sound is placed against the current
    // listener from its first sample. The result is not tested, and a failure does not stop the
    // play.
    CommitDeferred();
    // The 3 keeps the pan and volume that Apply3D has just worked out for virtual 3D, which
    // StartBuffer would otherwise reset.
    if (!StartBuffer(buffer, flags, virtual3D ? 3 : 0))
        return FALSE;
    m_lastInstance = IndexOfBuffer(buffer);
    Trace("Playing DS 3D sound buffer at %p. Sound instance=%d", static_cast<void*>(buffer->buffer), m_lastInstance);
    return TRUE;
}

BOOL CSoundManager::PlaySoundInstance2D(TSMSOUND* sound, DWORD flags, int* instance)
{
    // Instance 0 is also a valid number, so a caller must look at the return value to know whether
    // the play succeeded.
    if (instance)
        *instance = 0;
    // The reserved flag keeps the pool from giving this buffer to another play, so the instance
    // number stays tied to this one until the reservation is dropped.
    if (!PlaySound2D(sound, flags | TSM_BUFFER_RESERVED))
        return FALSE;
    if (instance)
        *instance = m_lastInstance;
    return TRUE;
}

BOOL CSoundManager::PlaySoundInstance3D(TSMSOUND* sound, TSM3DPARAMS* params, DWORD flags, int* instance)
{
    if (instance)
        *instance = 0;
    // Reserves the buffer just as the 2D variant does, so the instance can be moved with
    // Apply3DInstance while it plays.
    if (!PlaySound3D(sound, params, flags | TSM_BUFFER_RESERVED))
        return FALSE;
    if (instance)
        *instance = m_lastInstance;
    return TRUE;
}

// ---- one buffer ----------------------------------------------------------------

BOOL CSoundManager::StopBuffer(TSMBUFFER* buffer)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    if (HRESULT hr = DSBuffer_Stop(buffer->buffer))
        return Fail(TSMERR_STOP, static_cast<DWORD>(hr));
    // Without this a buffer stopped during a pause would stay held and could not be reused. The
    // play position is left alone, because StartBuffer sets it at the next play.
    ChangeFlags(buffer, 0, TSM_BUFFER_PAUSED);
    if (buffer->notificationsOn)
        StopNotifications(buffer);
    return TRUE;
}

BOOL CSoundManager::PauseBuffer(TSMBUFFER* buffer)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    if (HRESULT hr = DSBuffer_Stop(buffer->buffer))
        return Fail(TSMERR_PAUSE, static_cast<DWORD>(hr));
    // Stop leaves the play cursor where it is, so ResumeBuffer goes on from there. The flag also
    // keeps the buffer out of the pool's reach meanwhile.
    ChangeFlags(buffer, TSM_BUFFER_PAUSED, 0);
    return TRUE;
}

BOOL CSoundManager::ResumeBuffer(TSMBUFFER* buffer)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    if (!Paused(buffer))
        return Fail(TSMERR_RESUME, 0);
    // Play has to be told about looping on each call, so it is taken from the flags stored at the
    // start; either of the two flags means looping.
    DWORD play = (buffer->flags & (TSM_BUFFER_LOOP | TSM_BUFFER_RING)) ? DSBPLAY_LOOPING : 0;
    if (HRESULT hr = DSBuffer_Play(buffer->buffer, 0, 0, play))
        return Fail(TSMERR_RESUME, static_cast<DWORD>(hr));
    ChangeFlags(buffer, 0, TSM_BUFFER_PAUSED);
    return TRUE;
}

// Makes no checks of its own: the caller must hold a record with a live DirectSound buffer. A
// paused buffer is idle by this test.
BOOL CSoundManager::IsBufferIdle(TSMBUFFER* buffer)
{
    DWORD status = 0;
    if (HRESULT hr = DSBuffer_GetStatus(buffer->buffer, &status)) {
        // An unreadable status answers "not idle", so the pool does not recycle a buffer that may
        // still be sounding.
        Fail(TSMERR_STATUS, static_cast<DWORD>(hr));
        return FALSE;
    }
    return (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) == 0;
}

BOOL CSoundManager::IsBufferPlaying(TSMBUFFER* buffer)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    // A failed status read counts as playing.
    return !IsBufferIdle(buffer);
}

BOOL CSoundManager::IsBuffer3D(TSMBUFFER* buffer)
{
    return buffer && (buffer->buffer3D || (buffer->flags & TSM_BUFFER_VIRTUAL3D));
}

BOOL CSoundManager::SetBufferFrequency(TSMBUFFER* buffer, DWORD frequency)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    // 0 passes through as "original rate"; other values are brought into 100 to 100000, so 50
    // becomes 100.
    if (frequency != 0)
        frequency = frequency < 100 ? 100 : frequency > 100000 ? 100000 : frequency;
    if (HRESULT hr = DSBuffer_SetFrequency(buffer->buffer, frequency))
        return Fail(TSMERR_FREQUENCY, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::SetBufferPosition(TSMBUFFER* buffer, DWORD position)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    DWORD size = 0;
    if (buffer->sound)
        size = buffer->sound->desc.dwBufferBytes;
    else {
        DSBCAPS caps { sizeof(DSBCAPS), 0, 0, 0, 0 };
        if (SUCCEEDED(DSBuffer_GetCaps(buffer->buffer, &caps)))
            size = caps.dwBufferBytes;
    }
    // Positions are byte offsets. One at or past the end goes to the last byte, so 1000 in a
    // buffer of 1000 bytes becomes 999; with an unknown size the value is passed on as it is.
    if (size && position >= size)
        position = size - 1;
    if (HRESULT hr = DSBuffer_SetCurrentPosition(buffer->buffer, position))
        return Fail(TSMERR_SETPOSITION, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::GetBufferPosition(TSMBUFFER* buffer, DWORD* position)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    if (!position)
        return Fail(TSMERR_BADARG, 2);
    if (HRESULT hr = DSBuffer_GetCurrentPosition(buffer->buffer, position, nullptr))
        return Fail(TSMERR_GETPOSITION, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::ApplyVolume(IDirectSoundBuffer* buffer, DWORD volume)
{
    LONG attenuation = VolumeToAttenuation(0, 100, LONG(volume)) * LONG(m_masterVolume) / 100;
    if (HRESULT hr = DSBuffer_SetVolume(buffer, attenuation))
        return Fail(TSMERR_VOLUME, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::SetBufferVolume(TSMBUFFER* buffer, DWORD volume)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    // Out of range is refused, not limited. A negative number converted to DWORD is huge and is
    // caught by the same test.
    if (volume > 100)
        return Fail(TSMERR_BADARG, 2);
    return ApplyVolume(buffer->buffer, volume);
}

BOOL CSoundManager::ApplyPan(IDirectSoundBuffer* buffer, LONG pan)
{
    if (m_reverseStereo)
        pan = -pan;
    // Moves the pan to 0..200 with the centre at 100. Both sides use the same curve: pan -40 gives
    // q = 60 and PanToAttenuation(0, 100, 60), while pan 40 gives q = 140 and the negative of that
    // same value. Exactly 100 gives 0 without the curve.
    LONG q = pan + 100;
    LONG attenuation = q < 100 ? PanToAttenuation(0, 100, q) : q == 100 ? 0 : -PanToAttenuation(0, 100, 200 - q);
    if (HRESULT hr = DSBuffer_SetPan(buffer, attenuation))
        return Fail(TSMERR_PAN, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::SetBufferPan(TSMBUFFER* buffer, LONG pan)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    if (pan < -100 || pan > 100)
        return Fail(TSMERR_BADARG, 2);
    return ApplyPan(buffer->buffer, pan);
}

BOOL CSoundManager::GetBufferInfo(TSMBUFFER* buffer, BYTE* info)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    if (!info)
        return Fail(TSMERR_BADARG, 2);
    // `info` must have room for 18 bytes of format plus a DSBCAPS. The caps start at offset 18
    // with no padding, so readers should copy them out rather than cast.
    if (HRESULT hr = DSBuffer_GetFormat(buffer->buffer, reinterpret_cast<WAVEFORMATEX*>(info), 18, nullptr))
        return Fail(TSMERR_FORMAT, static_cast<DWORD>(hr));
    DSBCAPS caps { sizeof(DSBCAPS), 0, 0, 0, 0 };
    if (HRESULT hr = DSBuffer_GetCaps(buffer->buffer, &caps))
        return Fail(TSMERR_BUFFERCAPS, static_cast<DWORD>(hr));
    std::memcpy(info + 18, &caps, sizeof caps);
    return TRUE;
}

BOOL CSoundManager::SetBufferReverbMix(TSMBUFFER* buffer, float mix)
{
    ClearError();
    if (!CheckOpened() || !BufferOk(buffer, 1))
        return FALSE;
    // Needs support that has been asked for (bit 1 clear) and includes the per-buffer mix (bit 4).
    // Otherwise it answers FALSE without setting an error code.
    if ((m_reverbSupport & 1) || !(m_reverbSupport & 4) || !buffer->propertySet)
        return FALSE;
    if (HRESULT hr = KsPropertySet_Set(buffer->propertySet, DSPROPSETID_EAXBUFFER_ReverbProperties,
                                       DSPROPERTY_EAXBUFFER_REVERBMIX, nullptr, 0, &mix, sizeof mix))
        return Fail(TSMERR_PROPERTYSET2, static_cast<DWORD>(hr));
    return TRUE;
}

BOOL CSoundManager::Apply3D(TSMBUFFER* buffer, TSM3DPARAMS* params)
{
    ClearError();
    if (!Check3D() || !BufferOk(buffer, 1) || !ParamsOk(params, 2))
        return FALSE;
    if (m_openFlags & TSM_OPEN_VIRTUAL3D) {
        // The record is copied into the buffer because CommitDeferred works out volume and pan
        // again from it whenever the listener may have moved, long after the caller's record is
        // gone.
        buffer->params3D = *params;
        ApplyVirtual3D(buffer);
        return TRUE;
    }
    if (!buffer->buffer3D)
        return Fail(TSMERR_3DINTERFACE, 0);
    if (HRESULT hr = DS3DBuffer_SetAllParameters(buffer->buffer3D, &params->params, DS3D_IMMEDIATE))
        return Fail(TSMERR_3DINTERFACE, static_cast<DWORD>(hr));
    return TRUE;
}

// ---- every buffer of a sound ---------------------------------------------------

template <typename Fn>
BOOL CSoundManager::ForSoundBuffers(TSMSOUND* sound, Fn fn)
{
    ClearError();
    if (!CheckOpened() || !SoundOk(sound, 1))
        return FALSE;
    // Visits each buffer the sound has in the pool and stops at the first for which fn answers
    // FALSE, leaving the rest untouched. A sound without buffers succeeds.
    for (DWORD i = 0; i < sound->indexCapacity; ++i) {
        DWORD index = sound->indices[i];
        // Free entries are skipped, and so are numbers that no longer lead to a buffer.
        if (index == kFreeSlot || index >= m_bufferCount || !m_buffers[index])
            continue;
        if (!fn(m_buffers[index]))
            return FALSE;
    }
    return TRUE;
}

BOOL CSoundManager::StopSound(TSMSOUND* sound)
{
    return ForSoundBuffers(sound, [this](TSMBUFFER* b) { return StopBuffer(b); });
}

BOOL CSoundManager::PauseSound(TSMSOUND* sound)
{
    return ForSoundBuffers(sound, [this](TSMBUFFER* b) { return PauseBuffer(b); });
}

BOOL CSoundManager::ResumeSound(TSMSOUND* sound)
{
    // Expects PauseSound to have come first: ResumeBuffer refuses a buffer that is not paused, and
    // that ends the walk.
    return ForSoundBuffers(sound, [this](TSMBUFFER* b) { return ResumeBuffer(b); });
}

BOOL CSoundManager::IsSoundPlaying(TSMSOUND* sound)
{
    BOOL playing = FALSE;
    if (!ForSoundBuffers(sound, [&](TSMBUFFER* b) {
            // The callback answers TRUE even for a silent buffer, since FALSE would end the walk
            // before a later buffer that plays. A final FALSE can mean silence or a failed check;
            // the error code tells which.
            playing = playing || IsBufferPlaying(b);
            return TRUE;
        }))
        return FALSE;
    return playing;
}

BOOL CSoundManager::SetSoundFrequency(TSMSOUND* sound, DWORD frequency)
{
    // Reaches just the buffers the sound has now. A later play sets frequency, volume, pan and
    // position anew in StartBuffer, so these changes do not last beyond it.
    return ForSoundBuffers(sound, [&](TSMBUFFER* b) { return SetBufferFrequency(b, frequency); });
}

BOOL CSoundManager::SetSoundPosition(TSMSOUND* sound, DWORD position)
{
    return ForSoundBuffers(sound, [&](TSMBUFFER* b) { return SetBufferPosition(b, position); });
}

BOOL CSoundManager::SetSoundVolume(TSMSOUND* sound, DWORD volume)
{
    return ForSoundBuffers(sound, [&](TSMBUFFER* b) { return SetBufferVolume(b, volume); });
}

BOOL CSoundManager::SetSoundPan(TSMSOUND* sound, LONG pan)
{
    return ForSoundBuffers(sound, [&](TSMBUFFER* b) { return SetBufferPan(b, pan); });
}

BOOL CSoundManager::SetSoundReverbMix(TSMSOUND* sound, float mix)
{
    return ForSoundBuffers(sound, [&](TSMBUFFER* b) { return SetBufferReverbMix(b, mix); });
}

BOOL CSoundManager::Apply3DSound(TSMSOUND* sound, TSM3DPARAMS* params)
{
    // A buffer that is neither 3D nor virtual 3D makes the call fail, and the buffers after it are
    // not updated.
    return ForSoundBuffers(sound, [&](TSMBUFFER* b) { return IsBuffer3D(b) ? Apply3D(b, params) : FALSE; });
}

// ---- instances -----------------------------------------------------------------

// The buffer of an instance; null with `failed` set when the call must answer
// 0. Without manual instances, an instance that neither plays nor is paused is
// released and refused.
TSMBUFFER* CSoundManager::InstanceBuffer(int instance, bool checkAlive, BOOL* failed)
{
    *failed = TRUE;
    ClearError();
    if (!CheckOpened())
        return nullptr;
    // The sign is tested first, since the cast would turn -1 into a huge number.
    if (instance < 0 || DWORD(instance) >= m_bufferCount) {
        Fail(TSMERR_BADARG, 1);
        return nullptr;
    }
    TSMBUFFER* b = m_buffers[instance];
    if (!b)
        return nullptr;
    // The pause must be tested as well, because a paused buffer is idle too and would be taken for
    // a finished one.
    if (checkAlive && !(m_openFlags & TSM_OPEN_MANUAL_INSTANCES) && !Paused(b) && IsBufferIdle(b)) {
        // Dropping the reservation lets the pool reuse the buffer, so a caller that keeps using
        // the number would reach another sound.
        ChangeFlags(b, 0, TSM_BUFFER_RESERVED);
        Fail(TSMERR_INSTANCE);
        return nullptr;
    }
    *failed = FALSE;
    return b;
}

BOOL CSoundManager::StopInstance(int instance)
{
    BOOL failed;
    // Skips the liveness check, so an instance that has already played to its end can still be
    // stopped without an error.
    TSMBUFFER* b = InstanceBuffer(instance, false, &failed);
    if (failed || !StopBuffer(b))
        return FALSE;
    // With manual instances the reservation outlives the stop, and the caller has to end it with
    // ReleaseInstance or FreeAllInstances.
    if (!(m_openFlags & TSM_OPEN_MANUAL_INSTANCES))
        ChangeFlags(b, 0, TSM_BUFFER_RESERVED);
    return TRUE;
}

// Forms a whole function body: it looks up `instance` and returns the given call, which uses the
// local `b` and is evaluated only when the lookup succeeded. Outside manual mode the lookup
// refuses and releases a finished instance.
#define SOUND_INSTANCE_CALL(call)                                                                              \
    BOOL failed;                                                                                               \
    TSMBUFFER* b = InstanceBuffer(instance, true, &failed);                                                    \
    if (failed)                                                                                                \
        return FALSE;                                                                                          \
    return call;

BOOL CSoundManager::PauseInstance(int instance) { SOUND_INSTANCE_CALL(PauseBuffer(b)) }
BOOL CSoundManager::ResumeInstance(int instance) { SOUND_INSTANCE_CALL(ResumeBuffer(b)) }
// Outside manual mode, asking about a finished instance answers FALSE with TSMERR_INSTANCE and
// also gives its buffer back to the pool.
BOOL CSoundManager::IsInstancePlaying(int instance) { SOUND_INSTANCE_CALL(IsBufferPlaying(b)) }
BOOL CSoundManager::SetInstanceVolume(int instance, DWORD volume) { SOUND_INSTANCE_CALL(SetBufferVolume(b, volume)) }
BOOL CSoundManager::SetInstancePan(int instance, LONG pan) { SOUND_INSTANCE_CALL(SetBufferPan(b, pan)) }
BOOL CSoundManager::SetInstanceFrequency(int instance, DWORD frequency)
{
    SOUND_INSTANCE_CALL(SetBufferFrequency(b, frequency))
}
BOOL CSoundManager::SetInstancePosition(int instance, DWORD position)
{
    SOUND_INSTANCE_CALL(SetBufferPosition(b, position))
}
BOOL CSoundManager::GetInstancePosition(int instance, DWORD* position)
{
    SOUND_INSTANCE_CALL(GetBufferPosition(b, position))
}
BOOL CSoundManager::GetInstanceInfo(int instance, BYTE* info) { SOUND_INSTANCE_CALL(GetBufferInfo(b, info)) }
BOOL CSoundManager::SetInstanceReverbMix(int instance, float mix) { SOUND_INSTANCE_CALL(SetBufferReverbMix(b, mix)) }
BOOL CSoundManager::Apply3DInstance(int instance, TSM3DPARAMS* params) { SOUND_INSTANCE_CALL(Apply3D(b, params)) }

#undef SOUND_INSTANCE_CALL

BOOL CSoundManager::ReleaseInstance(int instance)
{
    ClearError();
    if (!CheckOpened())
        return FALSE;
    if (instance < 0 || DWORD(instance) >= m_bufferCount)
        return Fail(TSMERR_BADARG, 1);
    if (!m_buffers[instance])
        return FALSE;
    // Does not stop the sound: it plays on, and its buffer becomes reusable once it is idle and
    // not paused.
    ChangeFlags(m_buffers[instance], 0, TSM_BUFFER_RESERVED);
    return TRUE;
}

BOOL CSoundManager::FreeAllInstances(int* instances, DWORD* count, DWORD capacity)
{
    ClearError();
    if (!CheckOpened())
        return FALSE;
    if (!instances)
        return Fail(TSMERR_BADARG, 1);
    if (!count)
        return Fail(TSMERR_BADARG, 2);
    *count = 0;
    // Elsewhere finished instances are released as they are looked up, so there is nothing to
    // collect; the count is 0 and no error is set.
    if (!(m_openFlags & TSM_OPEN_MANUAL_INSTANCES))
        return FALSE;
    for (DWORD i = 0; i < m_bufferCount; ++i) {
        TSMBUFFER* b = m_buffers[i];
        if (!b || !b->buffer || !(b->flags & TSM_BUFFER_RESERVED) || Paused(b) || !IsBufferIdle(b))
            continue;
        ChangeFlags(b, 0, TSM_BUFFER_RESERVED);
        // The reservation is dropped even when the list is full. With three finished instances and
        // a capacity of 2, all three are freed but two are reported.
        if (*count < capacity)
            instances[(*count)++] = int(i);
        else
            Trace("FreeAllInstaces : No enough memory to store freed instances");
    }
    return TRUE;
}

// ---- 3D records ----------------------------------------------------------------

#define SOUND_PARAMS_CALL(...)                                                                                \
    ClearError();                                                                                              \
    if (!Check3D() || !ParamsOk(params, 1))                                                                    \
        return FALSE;                                                                                          \
    DS3DBUFFER& p = params->params;                                                                            \
    __VA_ARGS__;                                                                                               \
    return TRUE;

// params->size must be set before the call, because the check runs first and the fill covers just
// the inner DS3DBUFFER. Cones of 360 degrees make the sound equal in all directions, and the huge
// maximum distance keeps it from being reached in practice.
BOOL CSoundManager::Init3DParams(TSM3DPARAMS* params)
{
    SOUND_PARAMS_CALL({
        std::memset(&p, 0, sizeof p);
        p.dwSize = sizeof(DS3DBUFFER);
        p.dwInsideConeAngle = 360;
        p.dwOutsideConeAngle = 360;
        p.flMinDistance = 1.0f;
        p.flMaxDistance = 1000000000.0f;
        p.dwMode = DS3DMODE_NORMAL;
    })
}

// Points the cone along x and leaves both angles at 0, so Set3DConeAngles should follow. The
// zeroed mode is DS3DMODE_NORMAL.
BOOL CSoundManager::Init3DParamsDirectional(TSM3DPARAMS* params)
{
    SOUND_PARAMS_CALL({
        std::memset(&p, 0, sizeof p);
        p.dwSize = sizeof(DS3DBUFFER);
        p.vConeOrientation = { 1.0f, 0.0f, 0.0f };
        p.flMinDistance = 1.0f;
        p.flMaxDistance = 1000000000.0f;
    })
}

BOOL CSoundManager::Set3DConeAngles(TSM3DPARAMS* params, DWORD inside, DWORD outside)
{
    SOUND_PARAMS_CALL({
        p.dwInsideConeAngle = inside;
        p.dwOutsideConeAngle = outside;
    })
}

// Takes the direction in the caller's axes and converts the stored copy. Like the other record
// setters it changes nothing audible until the record is passed to a play or an Apply3D call.
BOOL CSoundManager::Set3DConeOrientation(TSM3DPARAMS* params, float x, float y, float z)
{
    SOUND_PARAMS_CALL({
        p.vConeOrientation = { x, y, z };
        Convert(&p.vConeOrientation);
    })
}

BOOL CSoundManager::Set3DConeOrientationV(TSM3DPARAMS* params, const D3DVECTOR* v)
{
    // The pointer is tested here because the call below reads through it; the checks of library
    // and record are left to the three-float version.
    if (!v)
        return Fail(TSMERR_BADARG, 2);
    return Set3DConeOrientation(params, v->x, v->y, v->z);
}

BOOL CSoundManager::Set3DConeOutsideAttenuation(TSM3DPARAMS* params, LONG attenuation)
{
    // Takes DirectSound's own unit, hundredths of a decibel, where 0 is full volume;
    // Set3DConeOutsideVolume takes 0 to 100 and converts.
    SOUND_PARAMS_CALL(p.lConeOutsideVolume = attenuation)
}

BOOL CSoundManager::Set3DConeOutsideVolume(TSM3DPARAMS* params, DWORD volume)
{
    SOUND_PARAMS_CALL(p.lConeOutsideVolume = VolumeToAttenuation(0, 100, LONG(volume)))
}

BOOL CSoundManager::Set3DMaxDistance(TSM3DPARAMS* params, float distance)
{
    SOUND_PARAMS_CALL(p.flMaxDistance = distance)
}

BOOL CSoundManager::Set3DMinDistance(TSM3DPARAMS* params, float distance)
{
    SOUND_PARAMS_CALL(p.flMinDistance = distance)
}

BOOL CSoundManager::Set3DMode(TSM3DPARAMS* params, DWORD mode) { SOUND_PARAMS_CALL(p.dwMode = mode) }

BOOL CSoundManager::Set3DPosition(TSM3DPARAMS* params, float x, float y, float z)
{
    SOUND_PARAMS_CALL({
        p.vPosition = { x, y, z };
        Convert(&p.vPosition);
    })
}

BOOL CSoundManager::Set3DPositionV(TSM3DPARAMS* params, const D3DVECTOR* v)
{
    if (!v)
        return Fail(TSMERR_BADARG, 2);
    return Set3DPosition(params, v->x, v->y, v->z);
}

BOOL CSoundManager::Set3DVelocity(TSM3DPARAMS* params, float x, float y, float z)
{
    // Velocity matters for real 3D buffers. ApplyVirtual3D reads positions, distances and the
    // listener's front, so it has no Doppler effect.
    SOUND_PARAMS_CALL({
        p.vVelocity = { x, y, z };
        Convert(&p.vVelocity);
    })
}

BOOL CSoundManager::Set3DVelocityV(TSM3DPARAMS* params, const D3DVECTOR* v)
{
    if (!v)
        return Fail(TSMERR_BADARG, 2);
    return Set3DVelocity(params, v->x, v->y, v->z);
}

#undef SOUND_PARAMS_CALL

// ---- listener ------------------------------------------------------------------

BOOL CSoundManager::ResetListener()
{
    // Puts the listener at the origin, looking along z with y up, and all factors at 1. No check
    // is made, so it can run before the listener exists.
    m_listenerSize = kTsmListenerSize;
    std::memset(&m_listenerParams, 0, sizeof m_listenerParams);
    m_listenerParams.dwSize = sizeof(DS3DLISTENER);
    m_listenerParams.vOrientFront = { 0.0f, 0.0f, 1.0f };
    m_listenerParams.vOrientTop = { 0.0f, 1.0f, 0.0f };
    m_listenerParams.flDistanceFactor = 1.0f;
    m_listenerParams.flRolloffFactor = 1.0f;
    m_listenerParams.flDopplerFactor = 1.0f;
    m_reverbEnvironment = 2;
    m_reverbVolume = 0.417f;
    m_reverbDecayTime = 0.4f;
    m_reverbDamping = 0.666f;
    // Both marks are set so that the next CommitDeferred sends these defaults, whatever the device
    // held before.
    m_listenerChanged = 1;
    m_reverbChanged = 1;
    return TRUE;
}

// Body of the listener setters: it changes the stored copy and marks it, and DirectSound hears of
// it at the next CommitDeferred. Several setters can thus be called for one frame and take effect
// together.
#define SOUND_LISTENER_CALL(...)                                                                              \
    ClearError();                                                                                              \
    if (!CheckListener())                                                                                      \
        return FALSE;                                                                                          \
    DS3DLISTENER& l = m_listenerParams;                                                                        \
    __VA_ARGS__;                                                                                               \
    m_listenerChanged = 1;                                                                                     \
    return TRUE;

BOOL CSoundManager::SetListenerPosition(float x, float y, float z)
{
    SOUND_LISTENER_CALL({
        l.vPosition = { x, y, z };
        Convert(&l.vPosition);
    })
}

BOOL CSoundManager::SetListenerPositionV(const D3DVECTOR* v)
{
    if (!v)
        return Fail(TSMERR_BADARG, 1);
    return SetListenerPosition(v->x, v->y, v->z);
}

BOOL CSoundManager::SetListenerVelocity(float x, float y, float z)
{
    SOUND_LISTENER_CALL({
        l.vVelocity = { x, y, z };
        Convert(&l.vVelocity);
    })
}

BOOL CSoundManager::SetListenerVelocityV(const D3DVECTOR* v)
{
    if (!v)
        return Fail(TSMERR_BADARG, 1);
    return SetListenerVelocity(v->x, v->y, v->z);
}

BOOL CSoundManager::SetListenerOrientation(const D3DVECTOR* front, const D3DVECTOR* top)
{
    if (!front)
        return Fail(TSMERR_BADARG, 1);
    if (!top)
        return Fail(TSMERR_BADARG, 2);
    // Both pointers have been tested by now; the six-float version makes the library checks and
    // converts the axes.
    return SetListenerOrientation6(front->x, front->y, front->z, top->x, top->y, top->z);
}

BOOL CSoundManager::SetListenerOrientation6(float fx, float fy, float fz, float tx, float ty, float tz)
{
    // Front and top are converted alike, so the two stay at right angles if the caller's were.
    SOUND_LISTENER_CALL({
        l.vOrientFront = { fx, fy, fz };
        l.vOrientTop = { tx, ty, tz };
        Convert(&l.vOrientFront);
        Convert(&l.vOrientTop);
    })
}

BOOL CSoundManager::SetDistanceFactor(float factor) { SOUND_LISTENER_CALL(l.flDistanceFactor = factor) }
BOOL CSoundManager::SetRolloffFactor(float factor) { SOUND_LISTENER_CALL(l.flRolloffFactor = factor) }
BOOL CSoundManager::SetDopplerFactor(float factor) { SOUND_LISTENER_CALL(l.flDopplerFactor = factor) }

#undef SOUND_LISTENER_CALL

// Imitates 3D on a 2D buffer with volume and pan. Listener at the origin facing (0, 0, 1), sound
// at (3, 0, 4), minimum distance 1, maximum 10: dist is 5, lateral -3, so the volume is 100 / 5 =
// 20 and the pan -3 / 5 * -100 = 60, to the right.
void CSoundManager::ApplyVirtual3D(TSMBUFFER* buffer)
{
    const DS3DBUFFER& p = buffer->params3D.params;
    const DS3DLISTENER& l = m_listenerParams;
    float dx = p.vPosition.x - l.vPosition.x;
    float dy = p.vPosition.y - l.vPosition.y;
    float dz = p.vPosition.z - l.vPosition.z;
    float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    float fx = l.vOrientFront.x;
    float fz = l.vOrientFront.z;
    // A listener looking straight up or down has no horizontal direction. Taking x for it keeps h
    // from being 0 in the divisions below.
    if (fx == 0.0f && fz == 0.0f)
        fx = 1.0f;
    float h = std::sqrt(fx * fx + fz * fz);
    float lateral = (fx * dz - fz * dx) / h;
    // A sound exactly at the listener would divide by zero; with the tiny distance, its lateral
    // offset of 0 gives a centred pan.
    if (dist == 0.0f)
        dist = 5e-05f;
    // The cosine between the listener's back and the direction of the sound: positive means
    // behind. It uses the unpatched front, so a vertical one gives 0 and no rear damping.
    float back = ((l.vOrientFront.x / h) * -dx + (l.vOrientFront.z / h) * -dz) / dist;
    float volume;
    if (dist < p.flMinDistance)
        volume = 100.0f;
    else if (dist < p.flMaxDistance)
        volume = p.flMinDistance * 100.0f / dist;
    else
        volume = p.flMaxDistance == 0.0f ? 0.0f : p.flMinDistance * 100.0f / p.flMaxDistance;
    if (back > 0.0f)
        volume *= 0.95f;
    float pan = lateral / dist * -100.0f;
    SetBufferVolume(buffer, DWORD(volume));
    SetBufferPan(buffer, LONG(pan));
}

BOOL CSoundManager::CommitDeferred()
{
    ClearError();
    if (!CheckListener())
        return FALSE;
    if (m_openFlags & TSM_OPEN_VIRTUAL3D) {
        // Each virtual buffer is worked out again from its stored record, since a listener move
        // changes them all. DirectSound's listener plays no part in this mode, so the pending mark
        // is not consulted.
        for (DWORD i = 0; i < m_bufferCount; ++i) {
            TSMBUFFER* b = m_buffers[i];
            if (b && b->buffer && (b->flags & TSM_BUFFER_VIRTUAL3D))
                ApplyVirtual3D(b);
        }
        return TRUE;
    }
    if (m_listenerChanged) {
        if (HRESULT hr = DS3DListener_SetAllParameters(m_listener, &m_listenerParams, DS3D_IMMEDIATE))
            return Fail(TSMERR_NOLISTENER, static_cast<DWORD>(hr));
        // Cleared after success only, so a failed send is tried again at the next commit.
        m_listenerChanged = 0;
    }
    // Needs support that has been asked for (bit 1 clear) and includes the environment settings
    // (bit 2), and something new to send.
    if (!(m_reverbSupport & 1) && (m_reverbSupport & 2) && m_reverbChanged) {
        TSMBUFFER* first = nullptr;
        // The environment is a property of the whole device but can be reached only through a
        // buffer's property set, so the first 3D buffer lends its own. With none available the
        // mark stays set for a later commit.
        for (DWORD i = 0; i < m_bufferCount && !first; ++i)
            if (m_buffers[i] && m_buffers[i]->buffer3D)
                first = m_buffers[i];
        if (first && first->propertySet) {
            struct {
                DWORD environment;
                float volume;
                float decayTime;
                float damping;
            } reverb = { m_reverbEnvironment, m_reverbVolume, m_reverbDecayTime, m_reverbDamping };
            // The block is handed over as raw bytes, so the field order and the 16-byte size must
            // match the property's own layout.
            static_assert(sizeof reverb == 16);
            if (HRESULT hr = KsPropertySet_Set(first->propertySet, DSPROPSETID_EAX_ReverbProperties,
                                               DSPROPERTY_EAX_ALL, nullptr, 0, &reverb, sizeof reverb))
                return Fail(TSMERR_PROPERTYSET2, static_cast<DWORD>(hr));
            m_reverbChanged = 0;
        }
    }
    return TRUE;
}

// ---- reverb --------------------------------------------------------------------

void CSoundManager::QueryReverbSupport(TSMBUFFER* buffer)
{
    // Marks the question as asked. The code below can only clear bits 2 and 4, so they must have
    // been set beforehand for support to be found.
    m_reverbSupport &= ~1u;
    if (!buffer->propertySet) {
        m_reverbSupport &= ~6u;
        return;
    }
    const DWORD both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    ULONG support = 0;
    if (FAILED(KsPropertySet_QuerySupport(buffer->propertySet, DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL,
                                          &support))
        || (support & both) != both)
        m_reverbSupport &= ~2u;
    support = 0;
    if (FAILED(KsPropertySet_QuerySupport(buffer->propertySet, DSPROPSETID_EAXBUFFER_ReverbProperties,
                                          DSPROPERTY_EAXBUFFER_REVERBMIX, &support))
        || (support & both) != both)
        m_reverbSupport &= ~4u;
}

int CSoundManager::GetReverbLevel() const
{
    // Unknown until the first 3D buffer has been made, hence -1. After that the level counts the
    // two features: support bits 2 and 4 together give 2, one of them gives 1.
    if (m_reverbSupport & 1)
        return -1;
    return ((m_reverbSupport & 2) ? 1 : 0) + ((m_reverbSupport & 4) ? 1 : 0);
}

BOOL CSoundManager::SetReverb(DWORD environment, float volume, float decayTime, float damping)
{
    m_reverbEnvironment = environment;
    m_reverbVolume = volume;
    m_reverbDecayTime = decayTime;
    m_reverbDamping = damping;
    // The values are stored unchecked and sent at the next CommitDeferred if the device supports
    // them, so TRUE does not mean that the reverb is heard.
    m_reverbChanged = 1;
    return TRUE;
}

BOOL CSoundManager::SetReverbEnvironment(DWORD environment)
{
    m_reverbEnvironment = environment;
    // CommitDeferred sends the four reverb values as one block, so changing a single one sends the
    // other three again as stored.
    m_reverbChanged = 1;
    return TRUE;
}

BOOL CSoundManager::SetReverbVolume(float volume)
{
    m_reverbVolume = volume;
    m_reverbChanged = 1;
    return TRUE;
}

BOOL CSoundManager::SetReverbDecayTime(float decayTime)
{
    m_reverbDecayTime = decayTime;
    m_reverbChanged = 1;
    return TRUE;
}

BOOL CSoundManager::SetReverbDamping(float damping)
{
    m_reverbDamping = damping;
    // A value equal to the old one also sets the mark, which costs one more send and nothing else.
    m_reverbChanged = 1;
    return TRUE;
}
