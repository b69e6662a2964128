#include "os/dsound_state.h"

#include "os/dxstandin.h"

#include <algorithm>
#include <string>

using dxstandin::Enter;
using namespace dsound_detail;

namespace dsound_detail {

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

