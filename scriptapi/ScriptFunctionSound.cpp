// The scripts' sounds: named sounds and streams of the core's own sound
// manager, their volume and panning, 3D sounds at a sprite of the scene, and
// the four class volumes that every sound manager applies.
#include "core/Core.h"
#include "core/Scene.h"
#include "scriptapi/ScriptFunction.h"
#include "sound/SoundManagerEx.h"

namespace {

CSoundManagerEx* CoreSounds()
{
    CCore* core = CCore::Existing();
    return core ? dynamic_cast<CSoundManagerEx*>(core->GetSoundManager()) : nullptr;
}

// Volumes are 0 to 100; compared unsigned, so a negative one is refused too.
bool IsVolume(int value)
{
    return uint32_t(value) <= 100u;
}

// The sound layer's whole pan range, left to right.
bool IsPanning(int value)
{
    return value >= -100 && value <= 100;
}

bool IsAutoDestroy(int value)
{
    return value == 0 || value == 1;
}

// 0, or -1 when there is no manager, no name or the manager refuses.
template <typename Call> int OnNamed(const char* name, Call call)
{
    CSoundManagerEx* sounds = CoreSounds();
    return sounds && name && call(sounds) ? 0 : -1;
}

int SetClassVolume(int volume, void (CCore::*set)(int))
{
    CCore* core = CCore::Existing();
    if (!core || !IsVolume(volume))
        return -1;
    (core->*set)(volume);
    return 0;
}

float ClassVolume(double (*get)())
{
    return CoreSounds() ? float(get()) : -1.0f;
}

} // namespace

int CScriptFunction::CreateSnd(const char* name, const char* file, int autoDestroy, int soundClass)
{
    if (!file || !IsAutoDestroy(autoDestroy))
        return -1;
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->CreateSound(name, file, soundClass, autoDestroy, 1); });
}

int CScriptFunction::CreateStream(const char* name, const char* file, int autoDestroy, int soundClass)
{
    if (!IsAutoDestroy(autoDestroy) || soundClass < 0 || soundClass > 2)
        return -1;
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->CreateStream(name, file, soundClass, autoDestroy); });
}

int CScriptFunction::DestroySnd(const char* name)
{
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->DestroySound(name); });
}

int CScriptFunction::PlaySnd(const char* name, int loops)
{
    if (loops < -1)
        return -1;
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->PlaySound(name, loops); });
}

int CScriptFunction::PlaySnd3dEntity(const char* name, int loops, const char* entity, const char* cue)
{
    CCore* core = CCore::Existing();
    // The entity is a sprite of the current scene: without one there is nothing to play at.
    if (loops < -1 || !entity || !cue || !core || !core->GetCurrentScene())
        return -1;
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->PlaySound3dEntity(name, loops, entity, cue); });
}

int CScriptFunction::StopSnd(const char* name)
{
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->StopSound(name); });
}

int CScriptFunction::PauseSound(const char* name)
{
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->PauseSound(name); });
}

int CScriptFunction::ResumeSnd(const char* name)
{
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->ResumeSound(name); });
}

int CScriptFunction::FadeInSnd(const char* name, int duration, int from, int to, int loops)
{
    if (!IsVolume(from) || !IsVolume(to) || loops < -1)
        return -1;
    return OnNamed(name, [&](CSoundManagerEx* s) {
        return s->FadeInSound(name, uint32_t(duration), uint32_t(from), uint32_t(to), loops);
    });
}

int CScriptFunction::FadeOutSnd(const char* name, int duration, int from, int to)
{
    if (!IsVolume(from) || !IsVolume(to))
        return -1;
    return OnNamed(
        name, [&](CSoundManagerEx* s) { return s->FadeOutSound(name, uint32_t(duration), uint32_t(from), uint32_t(to)); });
}

int CScriptFunction::SetVolumeSnd(const char* name, int volume)
{
    if (!IsVolume(volume))
        return -1;
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->SetSoundVolume(name, volume); });
}

int CScriptFunction::SetPanSnd(const char* name, int pan)
{
    if (!IsPanning(pan))
        return -1;
    return OnNamed(name, [&](CSoundManagerEx* s) { return s->SetSoundPanning(name, pan); });
}

double CScriptFunction::GetVolumeSnd(const char* name)
{
    CSoundManagerEx* sounds = CoreSounds();
    if (!sounds || !name)
        return -1.0;
    // A missing sound's -1 comes back as the unsigned number the scripts always saw.
    return double(uint32_t(sounds->GetSoundVolume(name)));
}

double CScriptFunction::GetPanSnd(const char* name)
{
    CSoundManagerEx* sounds = CoreSounds();
    if (!sounds || !name)
        return -1.0;
    return double(sounds->GetSoundPanning(name));
}

int CScriptFunction::SetVolumeSfx(int volume)
{
    return SetClassVolume(volume, &CCore::SetSfxVolume);
}

int CScriptFunction::SetVolumeSfx3d(int volume)
{
    return SetClassVolume(volume, &CCore::SetSfx3dVolume);
}

int CScriptFunction::SetVolumeVoice(int volume)
{
    return SetClassVolume(volume, &CCore::SetVoiceVolume);
}

int CScriptFunction::SetVolumeAmbient(int volume)
{
    return SetClassVolume(volume, &CCore::SetAmbientVolume);
}

float CScriptFunction::GetVolumeSfx()
{
    return ClassVolume(CSoundManagerEx::GetSfxVolume);
}

float CScriptFunction::GetVolumeSfx3d()
{
    return ClassVolume(CSoundManagerEx::GetSfx3dVolume);
}

float CScriptFunction::GetVolumeVoice()
{
    return ClassVolume(CSoundManagerEx::GetVoiceVolume);
}

float CScriptFunction::GetVolumeAmbient()
{
    return ClassVolume(CSoundManagerEx::GetAmbientVolume);
}
