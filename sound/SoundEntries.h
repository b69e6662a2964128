// The sound library's flat entry layer: plain functions taking the manager
// first, one per library operation and one per DirectSound call wrapper, so
// that the library can be used without its class. Generated from the tables
// below: Tsm_Open(manager, window, device, flags) calls manager->Open(...).
#pragma once

#include "sound/DSoundCalls.h"
#include "sound/SoundManager.h"

namespace sound_entries {

template <auto Operation>
struct Entry;

// A member operation: the manager is the object.
template <typename R, typename... A, R (CSoundManager::*Operation)(A...)>
struct Entry<Operation> {
    static R Call(CSoundManager* manager, A... args) { return (manager->*Operation)(args...); }
};
template <typename R, typename... A, R (CSoundManager::*Operation)(A...) const>
struct Entry<Operation> {
    static R Call(CSoundManager* manager, A... args) { return (manager->*Operation)(args...); }
};
// A plain function (a static operation, an accessor of a buffer record or a
// wrapper): the manager is not used.
template <typename R, typename... A, R (*Operation)(A...)>
struct Entry<Operation> {
    static R Call(CSoundManager*, A... args) { return Operation(args...); }
};

} // namespace sound_entries

// Operations forwarded as they are, in the order of the entry layer.
#define SOUND_TSM_OPERATIONS(X)                                                                                \
    X(Open) X(GetWindow) X(Close) X(SetTrace) X(GetVersionText) X(GetLastError) X(FormatErrorText)            \
    X(GetErrorText) X(GetSpeakerConfig) X(SetCooperativeLevel) X(SetPrimaryFormat) X(SetCoordinateSystem)     \
    X(SetReverseStereo) X(GetReverbLevel) X(SetBigFileManager) X(ResetPlayParams) X(SetPlayParams) X(SetNotifyPeriod)              \
    X(GetDeviceCount) X(GetDevice) X(GetDeviceCaps) X(CopyCaps)                                                \
    X(StartBuffer) X(IsBufferPlaying) X(SetBufferReverbMix) X(SetNotifications) X(StopNotifications)          \
    X(IsBufferIdle) X(IsBuffer3D) X(StopBuffer) X(PauseBuffer) X(ResumeBuffer) X(SetBufferVolume)             \
    X(SetBufferPan) X(SetBufferFrequency) X(SetBufferPosition) X(GetBufferPosition) X(Apply3D)                \
    X(CreateRawBuffer) X(FillBuffer) X(CreateBuffer) X(GetBufferInfo) X(GetBuffer)                            \
    X(ResetStreamBuffering) X(SetStreamBuffering) X(StreamWaveFile) X(StreamFile) X(ReleaseStream) X(IsStreamPlaying)           \
    X(StopStream) X(PauseStream) X(ResumeStream) X(SetStreamFrequency) X(SetStreamVolume) X(SetStreamPan)     \
    X(GetStreamTotalBytes) X(GetStreamBytesSent) X(GetStreamInfo) X(Apply3DStream) X(StreamFile3DEx)          \
    X(StreamFileEx) X(StreamFile3D) X(StreamWaveFileEx) X(StreamWaveFile3DEx) X(StreamWaveFile3D)               \
    X(SetInstanceReverbMix) X(StopInstance) X(PauseInstance) X(ResumeInstance) X(IsInstancePlaying)           \
    X(SetInstanceVolume) X(SetInstancePan) X(SetInstanceFrequency) X(SetInstancePosition)                     \
    X(GetInstancePosition) X(PlaySoundInstance2D) X(PlaySoundInstance3D) X(Apply3DInstance)                   \
    X(GetInstanceInfo) X(ReleaseInstance) X(FreeAllInstances) X(GetLastInstance)                              \
    X(SetSoundReverbMix) X(LoadSoundUserFill) X(LoadSoundUser) X(LoadWaveFile) X(PlaySound2D) X(PlaySound3D) X(StopSound)     \
    X(IsSoundPlaying) X(SetSoundVolume) X(SetSoundPan) X(SetSoundFrequency) X(SetSoundPosition) X(FreeSound)  \
    X(Apply3DSound) X(PlayFileOnce) X(PlayFileOnceUser)                                                                                      \
    X(SetReverbEnvironment) X(SetReverbVolume) X(SetReverbDecayTime) X(SetReverbDamping) X(SetReverb)         \
    X(ResetListener) X(SetDistanceFactor) X(SetDopplerFactor) X(SetRolloffFactor) X(SetListenerOrientation)  \
    X(SetListenerPositionV) X(SetListenerVelocityV) X(CommitDeferred) X(Init3DParams) X(Set3DConeAngles)      \
    X(Set3DConeOrientationV) X(Set3DConeOutsideAttenuation) X(Set3DMaxDistance) X(Set3DMinDistance)          \
    X(Set3DMode) X(Set3DPositionV) X(Set3DVelocityV) X(Init3DParamsDirectional) X(Set3DConeOutsideVolume)     \
    X(GetDirectSound) X(GetBufferInterface) X(GetBuffer3DInterface) X(GetBufferPropertySet)                   \
    X(GetListenerInterface)

#define SOUND_TSM_DECLARE(name)                                                                                \
    inline constexpr auto Tsm_##name = &sound_entries::Entry<&CSoundManager::name>::Call;
SOUND_TSM_OPERATIONS(SOUND_TSM_DECLARE)
#undef SOUND_TSM_DECLARE

// One entry per DirectSound call wrapper: Tsm_DSound_Compact ... Tsm_KsPropertySet_Set.
#define SOUND_TSM_DECLARE_CALL(prefix, iface, method, params, args)                                           \
    inline constexpr auto Tsm_##prefix##method = &sound_entries::Entry<&prefix##method>::Call;
SOUND_DSOUND_CALLS(SOUND_TSM_DECLARE_CALL)
#undef SOUND_TSM_DECLARE_CALL

// Entries that do more than forward.
CSoundManager* Tsm_Create();
void Tsm_Delete(CSoundManager* manager);
// Without a check of the DirectSound file version.
BOOL Tsm_Initialize(CSoundManager* manager, DWORD headerVersion);
BOOL Tsm_InitializeEx(CSoundManager* manager, DWORD headerVersion, int checkFileVersion);
BOOL Tsm_StopSound2(CSoundManager* manager, TSMSOUND* sound);
BOOL Tsm_StopSound3(CSoundManager* manager, TSMSOUND* sound);
