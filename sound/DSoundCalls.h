// The DirectSound call wrappers: one plain function per interface method the
// sound library uses or offers, taking the interface first and forwarding the
// rest unchanged, e.g. DSBuffer_Play(buffer, 0, 0, DSBPLAY_LOOPING).
#pragma once

#include "os/dsound.h"

// X(prefix, interface, method, parameters, arguments), in the order of the
// flat entry layer.
#define SOUND_DSOUND_CALLS(X)                                                                                  \
    X(DSound_, IDirectSound, Compact, (), ())                                                                  \
    X(DSound_, IDirectSound, CreateSoundBuffer, (const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer), (desc, out, outer)) \
    X(DSound_, IDirectSound, DuplicateSoundBuffer, (IDirectSoundBuffer* original, IDirectSoundBuffer** out), (original, out)) \
    X(DSound_, IDirectSound, GetCaps, (DSCAPS* caps), (caps))                                                  \
    X(DSound_, IDirectSound, GetSpeakerConfig, (DWORD* config), (config))                                      \
    X(DSound_, IDirectSound, Initialize, (const GUID* device), (device))                                       \
    X(DSound_, IDirectSound, SetCooperativeLevel, (HWND window, DWORD level), (window, level))                 \
    X(DSound_, IDirectSound, SetSpeakerConfig, (DWORD config), (config))                                       \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetAllParameters, (DS3DBUFFER* params), (params))                     \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetConeAngles, (DWORD* inside, DWORD* outside), (inside, outside))    \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetConeOrientation, (D3DVECTOR* v), (v))                              \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetConeOutsideVolume, (LONG* v), (v))                                 \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetMaxDistance, (float* v), (v))                                      \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetMinDistance, (float* v), (v))                                      \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetMode, (DWORD* v), (v))                                             \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetPosition, (D3DVECTOR* v), (v))                                     \
    X(DS3DBuffer_, IDirectSound3DBuffer, GetVelocity, (D3DVECTOR* v), (v))                                     \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetAllParameters, (const DS3DBUFFER* params, DWORD apply), (params, apply)) \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetConeAngles, (DWORD inside, DWORD outside, DWORD apply), (inside, outside, apply)) \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetConeOrientation, (float x, float y, float z, DWORD apply), (x, y, z, apply)) \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetConeOutsideVolume, (LONG v, DWORD apply), (v, apply))             \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetMaxDistance, (float v, DWORD apply), (v, apply))                   \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetMinDistance, (float v, DWORD apply), (v, apply))                   \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetMode, (DWORD v, DWORD apply), (v, apply))                          \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetPosition, (float x, float y, float z, DWORD apply), (x, y, z, apply)) \
    X(DS3DBuffer_, IDirectSound3DBuffer, SetVelocity, (float x, float y, float z, DWORD apply), (x, y, z, apply)) \
    X(DS3DListener_, IDirectSound3DListener, CommitDeferredSettings, (), ())                                   \
    X(DS3DListener_, IDirectSound3DListener, GetAllParameters, (DS3DLISTENER* params), (params))               \
    X(DS3DListener_, IDirectSound3DListener, GetDistanceFactor, (float* v), (v))                               \
    X(DS3DListener_, IDirectSound3DListener, GetDopplerFactor, (float* v), (v))                                \
    X(DS3DListener_, IDirectSound3DListener, GetOrientation, (D3DVECTOR* front, D3DVECTOR* top), (front, top)) \
    X(DS3DListener_, IDirectSound3DListener, GetPosition, (D3DVECTOR* v), (v))                                 \
    X(DS3DListener_, IDirectSound3DListener, GetRolloffFactor, (float* v), (v))                                \
    X(DS3DListener_, IDirectSound3DListener, GetVelocity, (D3DVECTOR* v), (v))                                 \
    X(DS3DListener_, IDirectSound3DListener, SetAllParameters, (const DS3DLISTENER* params, DWORD apply), (params, apply)) \
    X(DS3DListener_, IDirectSound3DListener, SetDistanceFactor, (float v, DWORD apply), (v, apply))           \
    X(DS3DListener_, IDirectSound3DListener, SetDopplerFactor, (float v, DWORD apply), (v, apply))            \
    X(DS3DListener_, IDirectSound3DListener, SetOrientation, (float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply), (fx, fy, fz, tx, ty, tz, apply)) \
    X(DS3DListener_, IDirectSound3DListener, SetPosition, (float x, float y, float z, DWORD apply), (x, y, z, apply)) \
    X(DS3DListener_, IDirectSound3DListener, SetRolloffFactor, (float v, DWORD apply), (v, apply))            \
    X(DS3DListener_, IDirectSound3DListener, SetVelocity, (float x, float y, float z, DWORD apply), (x, y, z, apply)) \
    X(DSBuffer_, IDirectSoundBuffer, GetCaps, (DSBCAPS* caps), (caps))                                         \
    X(DSBuffer_, IDirectSoundBuffer, GetCurrentPosition, (DWORD* play, DWORD* write), (play, write))           \
    X(DSBuffer_, IDirectSoundBuffer, GetFormat, (WAVEFORMATEX* format, DWORD size, DWORD* written), (format, size, written)) \
    X(DSBuffer_, IDirectSoundBuffer, GetFrequency, (DWORD* v), (v))                                            \
    X(DSBuffer_, IDirectSoundBuffer, GetPan, (LONG* v), (v))                                                   \
    X(DSBuffer_, IDirectSoundBuffer, GetStatus, (DWORD* v), (v))                                               \
    X(DSBuffer_, IDirectSoundBuffer, GetVolume, (LONG* v), (v))                                                \
    X(DSBuffer_, IDirectSoundBuffer, Initialize, (IDirectSound* sound, const DSBUFFERDESC* desc), (sound, desc)) \
    X(DSBuffer_, IDirectSoundBuffer, Lock, (DWORD offset, DWORD bytes, LPVOID* part1, DWORD* bytes1, LPVOID* part2, DWORD* bytes2, DWORD flags), (offset, bytes, part1, bytes1, part2, bytes2, flags)) \
    X(DSBuffer_, IDirectSoundBuffer, Play, (DWORD reserved, DWORD priority, DWORD flags), (reserved, priority, flags)) \
    X(DSBuffer_, IDirectSoundBuffer, Restore, (), ())                                                          \
    X(DSBuffer_, IDirectSoundBuffer, SetCurrentPosition, (DWORD v), (v))                                       \
    X(DSBuffer_, IDirectSoundBuffer, SetFormat, (const WAVEFORMATEX* format), (format))                        \
    X(DSBuffer_, IDirectSoundBuffer, SetFrequency, (DWORD v), (v))                                             \
    X(DSBuffer_, IDirectSoundBuffer, SetPan, (LONG v), (v))                                                    \
    X(DSBuffer_, IDirectSoundBuffer, SetVolume, (LONG v), (v))                                                 \
    X(DSBuffer_, IDirectSoundBuffer, Stop, (), ())                                                             \
    X(DSBuffer_, IDirectSoundBuffer, Unlock, (LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2), (part1, bytes1, part2, bytes2)) \
    X(DSCapture_, IDirectSoundCapture, CreateCaptureBuffer, (const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer** out, void* outer), (desc, out, outer)) \
    X(DSCapture_, IDirectSoundCapture, GetCaps, (DSCCAPS* caps), (caps))                                       \
    X(DSCapture_, IDirectSoundCapture, Initialize, (const GUID* device), (device))                             \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, GetCaps, (DSCBCAPS* caps), (caps))                          \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, GetCurrentPosition, (DWORD* capture, DWORD* read), (capture, read)) \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, GetFormat, (WAVEFORMATEX* format, DWORD size, DWORD* written), (format, size, written)) \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, GetStatus, (DWORD* v), (v))                                 \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, Initialize, (IDirectSoundCapture* capture, const DSCBUFFERDESC* desc), (capture, desc)) \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, Lock, (DWORD offset, DWORD bytes, LPVOID* part1, DWORD* bytes1, LPVOID* part2, DWORD* bytes2, DWORD flags), (offset, bytes, part1, bytes1, part2, bytes2, flags)) \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, Start, (DWORD flags), (flags))                              \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, Stop, (), ())                                               \
    X(DSCaptureBuffer_, IDirectSoundCaptureBuffer, Unlock, (LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2), (part1, bytes1, part2, bytes2)) \
    X(DSNotify_, IDirectSoundNotify, SetNotificationPositions, (DWORD count, const DSBPOSITIONNOTIFY* positions), (count, positions)) \
    X(KsPropertySet_, IKsPropertySet, Get, (REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data, ULONG dataLength, ULONG* returned), (set, id, instance, instanceLength, data, dataLength, returned)) \
    X(KsPropertySet_, IKsPropertySet, QuerySupport, (REFGUID set, ULONG id, ULONG* support), (set, id, support)) \
    X(KsPropertySet_, IKsPropertySet, Set, (REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data, ULONG dataLength), (set, id, instance, instanceLength, data, dataLength))

// Puts the leading comma in front of a parameter list only when the list has entries. Each list in
// the table carries its own parentheses, so writing the macro's name before `params` forms a macro
// call. DSBuffer_SetPan's (LONG v) gives ", LONG v" and the signature (IDirectSoundBuffer* object,
// LONG v), while DSBuffer_Stop's () gives nothing and leaves (IDirectSoundBuffer* object). Without
// __VA_OPT__ the empty lists would leave a stray comma. The macro stays defined past the end of
// the header because DSoundCalls.cpp builds its definitions with it.
#define SOUND_PARAMS_FIRST(...) __VA_OPT__(, ) __VA_ARGS__
// Turns one table row into a prototype. The function's name is pasted from prefix and method, so
// DSBuffer_ and SetPan give HRESULT DSBuffer_SetPan(IDirectSoundBuffer* object, LONG v). The args
// column goes unused here, but the macro must still accept it, since each row passes five
// arguments to whichever macro is given as X. The commas inside a parameter list do not split the
// row because its parentheses protect them.
#define SOUND_DECLARE_CALL(prefix, iface, method, params, args)                                               \
    HRESULT prefix##method(iface* object SOUND_PARAMS_FIRST params);
// Declarations, definitions and the count come from the same table, so a row added there reaches
// all three, and a changed parameter list changes prototype and body together. The args column
// must still name the parameters in the order the method takes them, since that is what the body
// forwards. The wrappers add no null test: `object` must be a live interface pointer.
SOUND_DSOUND_CALLS(SOUND_DECLARE_CALL)
#undef SOUND_DECLARE_CALL

// The count of wrappers, for the entry layer's table.
#define SOUND_COUNT_CALL(prefix, iface, method, params, args) +1
inline constexpr int kSoundDSoundCallCount = 0 SOUND_DSOUND_CALLS(SOUND_COUNT_CALL);
#undef SOUND_COUNT_CALL
// Each row adds "+1" to the leading 0, so the sum is the number of rows: 8 DSound_, 18
// DS3DBuffer_, 15 DS3DListener_, 18 DSBuffer_, 3 DSCapture_, 9 DSCaptureBuffer_, 1 DSNotify_ and 3
// KsPropertySet_ make 75. Adding or removing a row stops the build here until this number is
// changed too, which is the moment to bring the entry layer's table into line. A mere change of
// order passes unnoticed.
static_assert(kSoundDSoundCallCount == 75);
