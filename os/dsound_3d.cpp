/*
 * Keeps the 3D settings of sound buffers and of the listener, and passes changes on to the audio
 * output. The values live in the buffer state and the device state, not in the interface objects,
 * so they outlast the interface they were set through. Getters run a short lambda through Query.
 * Setters take the lock, copy the whole settings struct, edit their own fields and hand the copy
 * to a Change method, which checks and stores it. Buffer settings take effect straight away, while
 * listener settings may wait in a pending copy on the device.
 */
#include "os/dsound_state.h"

#include "os/dxstandin.h"

#include <string>

using dxstandin::Enter;
using namespace dsound_detail;

// ---- 3D buffer -----------------------------------------------------------------

HRESULT IDirectSound3DBuffer::GetAllParameters(DS3DBUFFER* params)
{
    return Query("IDirectSound3DBuffer::GetAllParameters", [&] {
        // The caller must fill in dwSize beforehand, because the whole struct is copied out and
        // its size has to agree with this one.
        if (params->dwSize != sizeof(DS3DBUFFER))
            return DSERR_INVALIDPARAM;
        *params = m_owner->m_state->params;
        return DS_OK;
    }, params);
}

HRESULT IDirectSound3DBuffer::GetConeAngles(DWORD* inside, DWORD* outside)
{
    return Query("IDirectSound3DBuffer::GetConeAngles", [&] {
        *inside = m_owner->m_state->params.dwInsideConeAngle;
        *outside = m_owner->m_state->params.dwOutsideConeAngle;
    }, inside, outside);
}

HRESULT IDirectSound3DBuffer::GetConeOrientation(D3DVECTOR* v)
{
    return Query("IDirectSound3DBuffer::GetConeOrientation", [&] { *v = m_owner->m_state->params.vConeOrientation; }, v);
}

HRESULT IDirectSound3DBuffer::GetConeOutsideVolume(LONG* v)
{
    return Query("IDirectSound3DBuffer::GetConeOutsideVolume", [&] { *v = m_owner->m_state->params.lConeOutsideVolume; }, v);
}

HRESULT IDirectSound3DBuffer::GetMaxDistance(float* v)
{
    return Query("IDirectSound3DBuffer::GetMaxDistance", [&] { *v = m_owner->m_state->params.flMaxDistance; }, v);
}

HRESULT IDirectSound3DBuffer::GetMinDistance(float* v)
{
    return Query("IDirectSound3DBuffer::GetMinDistance", [&] { *v = m_owner->m_state->params.flMinDistance; }, v);
}

HRESULT IDirectSound3DBuffer::GetMode(DWORD* v)
{
    return Query("IDirectSound3DBuffer::GetMode", [&] { *v = m_owner->m_state->params.dwMode; }, v);
}

HRESULT IDirectSound3DBuffer::GetPosition(D3DVECTOR* v)
{
    return Query("IDirectSound3DBuffer::GetPosition", [&] { *v = m_owner->m_state->params.vPosition; }, v);
}

HRESULT IDirectSound3DBuffer::GetVelocity(D3DVECTOR* v)
{
    return Query("IDirectSound3DBuffer::GetVelocity", [&] { *v = m_owner->m_state->params.vVelocity; }, v);
}

// Every setting applies at once, deferred or not.
HRESULT IDirectSound3DBuffer::Change(const char* call, DS3DBUFFER next)
{
    // The setter passes only its short name, so "SetMode" reaches Enter as
    // "IDirectSound3DBuffer::SetMode". A failure here ends the call with the stored settings
    // untouched.
    if (HRESULT hr = Enter(std::string("IDirectSound3DBuffer::") + call))
        return hr;
    // The complete candidate is checked, whichever field was edited, so stored params pass these
    // limits after any successful change. The bounds are inclusive for angles and volume: 360
    // degrees passes and 361 fails, volume 0 passes and 1 fails. Distances must be above zero but
    // are not compared with each other. Mode and angles are unsigned, so an upper bound is enough.
    if (next.dwMode > DS3DMODE_DISABLE || next.dwInsideConeAngle > 360 || next.dwOutsideConeAngle > 360
        || next.flMinDistance <= 0 || next.flMaxDistance <= 0 || next.lConeOutsideVolume < DSBVOLUME_MIN
        || next.lConeOutsideVolume > 0)
        return DSERR_INVALIDPARAM;
    DSBufferState* b = m_owner->m_state;
    b->params = next;
    // GetAllParameters hands this struct back whole, so its dwSize has to hold the real size.
    b->params.dwSize = sizeof(DS3DBUFFER);
    // The device is made current before Apply3D, because OpenAL calls act on whichever context is
    // current.
    MakeCurrent(b->device);
    Apply3D(b);
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetAllParameters(const DS3DBUFFER* params, DWORD)
{
    // Change takes no lock of its own, so each setter holds it across the call.
    Hold hold(StandInLock());
    if (!params || params->dwSize != sizeof(DS3DBUFFER))
        return DSERR_INVALIDPARAM;
    return Change("SetAllParameters", *params);
}

HRESULT IDirectSound3DBuffer::SetConeAngles(DWORD inside, DWORD outside, DWORD)
{
    Hold hold(StandInLock());
    // Working on a copy means a value refused by Change leaves the stored params as they were. The
    // copy is made under the same Hold as the store, so two setters cannot start from the same old
    // struct and lose one another's field.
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

HRESULT IDirectSound3DListener::CommitDeferredSettings()
{
    Hold hold(StandInLock());
    if (HRESULT hr = Enter("IDirectSound3DListener::CommitDeferredSettings"))
        return hr;
    DSDevice* d = m_primary->m_state->device;
    // With nothing pending the commit succeeds and does nothing. Otherwise the pending struct
    // replaces the active one as a whole, and clearing the flag makes later setters start from the
    // active values again.
    if (d->hasPending) {
        d->listener = d->pending;
        d->hasPending = false;
        ApplyListener(d);
    }
    return DS_OK;
}

// The listener getters read the settings in force, never the pending ones. After a deferred
// SetDopplerFactor(2) on a factor of 1, GetDopplerFactor still reports 1 until the change is
// committed.
HRESULT IDirectSound3DListener::GetAllParameters(DS3DLISTENER* params)
{
    return Query("IDirectSound3DListener::GetAllParameters", [&] {
        if (params->dwSize != sizeof(DS3DLISTENER))
            return DSERR_INVALIDPARAM;
        *params = m_primary->m_state->device->listener;
        return DS_OK;
    }, params);
}

HRESULT IDirectSound3DListener::GetDistanceFactor(float* v)
{
    return Query("IDirectSound3DListener::GetDistanceFactor", [&] { *v = m_primary->m_state->device->listener.flDistanceFactor; }, v);
}

HRESULT IDirectSound3DListener::GetDopplerFactor(float* v)
{
    return Query("IDirectSound3DListener::GetDopplerFactor", [&] { *v = m_primary->m_state->device->listener.flDopplerFactor; }, v);
}

HRESULT IDirectSound3DListener::GetOrientation(D3DVECTOR* front, D3DVECTOR* top)
{
    return Query("IDirectSound3DListener::GetOrientation", [&] {
        *front = m_primary->m_state->device->listener.vOrientFront;
        *top = m_primary->m_state->device->listener.vOrientTop;
    }, front, top);
}

HRESULT IDirectSound3DListener::GetPosition(D3DVECTOR* v)
{
    return Query("IDirectSound3DListener::GetPosition", [&] { *v = m_primary->m_state->device->listener.vPosition; }, v);
}

HRESULT IDirectSound3DListener::GetRolloffFactor(float* v)
{
    return Query("IDirectSound3DListener::GetRolloffFactor", [&] { *v = m_primary->m_state->device->listener.flRolloffFactor; }, v);
}

HRESULT IDirectSound3DListener::GetVelocity(D3DVECTOR* v)
{
    return Query("IDirectSound3DListener::GetVelocity", [&] { *v = m_primary->m_state->device->listener.vVelocity; }, v);
}

// Checks a full set of listener settings and makes it the pending set, then activates it if apply
// is DS3D_IMMEDIATE. Any other apply value counts as deferred. The caller must hold the lock.
HRESULT IDirectSound3DListener::Change(const char* call, DS3DLISTENER next, DWORD apply)
{
    if (HRESULT hr = Enter(std::string("IDirectSound3DListener::") + call))
        return hr;
    // Rolloff and Doppler factors run from 0 to 10 inclusive, while the distance factor must be
    // above zero. A refusal comes before pending is written, so earlier deferred changes survive
    // it.
    if (next.flRolloffFactor < 0 || next.flRolloffFactor > 10 || next.flDopplerFactor < 0
        || next.flDopplerFactor > 10 || next.flDistanceFactor <= 0)
        return DSERR_INVALIDPARAM;
    DSDevice* d = m_primary->m_state->device;
    next.dwSize = sizeof(DS3DLISTENER);
    d->pending = next;
    d->hasPending = true;
    // An immediate change leaves nothing pending, since next was built on the pending settings and
    // already contains them, except when SetAllParameters supplied the whole struct.
    if (apply == DS3D_IMMEDIATE) {
        d->listener = next;
        d->hasPending = false;
        ApplyListener(d);
    }
    return DS_OK;
}

// Picks the struct a single-field setter starts from. Using the pending one, if there is one, lets
// deferred changes pile up: a deferred SetPosition followed by a deferred SetVelocity commits
// both. Starting from the active settings would drop the position.
static DS3DLISTENER Base(DSDevice* d) { return d->hasPending ? d->pending : d->listener; }

// This setter does not start from Base, so it discards whatever earlier deferred calls had
// gathered, even when it is deferred itself.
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
    // Front and top change together in one struct, so no commit can apply one without the other.
    // Neither length nor angle between them is checked.
    l.vOrientFront = { fx, fy, fz };
    l.vOrientTop = { tx, ty, tz };
    return Change("SetOrientation", l, apply);
}

// An immediate call also brings earlier deferred changes into force, because they are in the
// struct Base returns. A deferred rolloff of 3 followed by an immediate SetPosition activates
// both.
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

