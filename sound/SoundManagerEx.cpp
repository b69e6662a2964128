/*
 * Keeps sounds and streams under names, plays them through g_SoundLibrary, fades them and tells
 * scripts when they loop or end. The map owns the CSound objects, while the fade list borrows
 * pointers to them, so deleting a single sound must drop its fades first. Update, called with the
 * current time, detects ends, then runs the fades and finally moves the 3D listener to the camera.
 * Scripts told of an end may create or destroy sounds, which is why code that notifies them looks
 * sounds up again by name afterwards.
 */
#include "sound/SoundManagerEx.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "core/Scene.h"
#include "log/Log.h"
#include "math3d/Frame.h"
#include "script/ScriptManager.h"
#include "sound/SoundStart.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// One camera function serves all managers, as it is file-level and not a member. While it is null,
// MoveListener leaves the listener where it is.
C3DFrame* (*g_listenerCamera)() = nullptr;

} // namespace

CSoundManagerEx::CSoundManagerEx() = default;

CSoundManagerEx::~CSoundManagerEx() { Destroy(); }

void CSoundManagerEx::SetListenerCamera(C3DFrame* (*camera)()) { g_listenerCamera = camera; }

// strnlen stops after kMaxName characters, so a buffer without a terminator is not read further.
// An empty name passes here; DestroySound refuses it separately.
bool CSoundManagerEx::ValidName(const char* name) { return name && strnlen(name, kMaxName) < kMaxName; }

// The copies let a caller walk the sounds while the map changes. A name may be gone by the time it
// is reached, so look it up again before use.
std::vector<std::string> CSoundManagerEx::Names() const
{
    std::vector<std::string> names;
    names.reserve(m_sounds.size());
    for (const auto& entry : m_sounds)
        names.push_back(entry.first);
    return names;
}

// Sounds are deleted directly, without telling scripts. The fades are cleared as well because they
// point to the deleted objects. Calling this twice does no harm, since the second call finds both
// containers empty.
void CSoundManagerEx::Destroy()
{
    for (auto& entry : m_sounds)
        delete entry.second;
    m_sounds.clear();
    m_fades.clear();
    m_notifyScript = SCRIPT_NO_HANDLE;
}

// ---- sounds ---------------------------------------------------------------------------------

bool CSoundManagerEx::MakeSound(bool stream, const char* method, const char* name, const char* file,
    int soundClass, int autoDestroy, int loadNow)
{
    // An empty file name is refused for a stream but passed on for a sound.
    if (!ValidName(name) || !file || (stream && !*file)) {
        Log("Erreur( CSoundManagerEx \\ %s ) : Argument invalide !\n", method);
        return false;
    }
    // A name already in use is refused without a log line, and the existing sound stays untouched.
    if (m_sounds.count(name))
        return false;
    // Both new and the map insertion can throw; the exception is turned into a log line and false,
    // so it does not reach the caller.
    try {
        auto* sound = new CSound;
        bool made = stream ? sound->CreateStream(file, DWORD(soundClass), autoDestroy != 0, &g_SoundLibrary)
                           : sound->Create(file, DWORD(soundClass), autoDestroy != 0, loadNow != 0, &g_SoundLibrary);
        if (!made) {
            // An object whose creation failed does not enter the map, so lookups need not deal
            // with half-made sounds. The name is remembered as missing, which keeps GetNameSnd
            // quiet about it later.
            delete sound;
            SayMissing(method, name, file);
            return false;
        }
        m_sounds.emplace(name, sound);
    } catch (const std::exception&) {
        Log("Erreur( CSoundManagerEx \\ %s ) : Erreur d'allocation m\xe9moire !\n", method);
        return false;
    }
    return true;
}

bool CSoundManagerEx::CreateSound(const char* name, const char* file, int soundClass, int autoDestroy, int loadNow)
{
    return MakeSound(false, "CreateSound", name, file, soundClass, autoDestroy, loadNow);
}

bool CSoundManagerEx::CreateStream(const char* name, const char* file, int soundClass, int autoDestroy)
{
    // The last 0 fills the loadNow parameter, which MakeSound does not use for streams.
    return MakeSound(true, "CreateStream", name, file, soundClass, autoDestroy, 0);
}

// The order matters. The pointer is taken out first because erase invalidates the iterator, the
// fades go next because they hold the same pointer, and the object is deleted last, when neither
// container refers to it.
void CSoundManagerEx::DeleteSound(std::map<std::string, CSound*>::iterator entry)
{
    CSound* sound = entry->second;
    DropFades(sound);
    m_sounds.erase(entry);
    delete sound;
}

bool CSoundManagerEx::DestroySound(const char* name)
{
    if (!ValidName(name)) {
        Log("Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( ptr ) !\n");
        return false;
    }
    if (!*name) {
        Log("Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( vide ) !\n");
        return false;
    }
    auto entry = m_sounds.find(name);
    if (entry == m_sounds.end())
        return false;
    DeleteSound(entry);
    return true;
}

// A name that SayMissing has already reported fails silently here. Otherwise a script that plays a
// missing sound again and again would fill the log.
CSound* CSoundManagerEx::GetNameSnd(const char* name)
{
    auto entry = name ? m_sounds.find(name) : m_sounds.end();
    if (entry == m_sounds.end() || !entry->second) {
        if (!name || !m_missing.count(name))
            Log("Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable !\n");
        return nullptr;
    }
    return entry->second;
}

void CSoundManagerEx::SayMissing(const char* method, const char* name, const std::string& file)
{
    // insert answers true in second just for a name not yet in the set, so one name is logged once
    // even if several methods fail on it.
    if (m_missing.insert(name).second)
        Log("Erreur( CSoundManagerEx \\ %s ) : le son %s (%s) ne peut \xeatre lu, il ne sera pas entendu ici !\n",
            method, name, file.c_str());
}

bool CSoundManagerEx::PlayChecked(const char* name, CSound* sound, TSM3DPARAMS* params, int loops)
{
    // This has to come before playing: an interrupted fade-out puts its start volume back, so the
    // new play does not begin at a half-faded level.
    CancelFade(sound);
    if (params ? sound->Play3D(params, loops) : sound->Play(loops))
        return true;
    SayMissing("PlaySound", name, sound->GetFileName());
    return false;
}

bool CSoundManagerEx::HasSound(const char* name) { return name && m_sounds.count(name) != 0; }

CSound* CSoundManagerEx::Find(const char* method, const char* name)
{
    if (!ValidName(name)) {
        Log("Erreur( CSoundManagerEx \\ %s ) : Argument invalide !\n", method);
        return nullptr;
    }
    return GetNameSnd(name);
}

bool CSoundManagerEx::IsSndPlaying(const char* name)
{
    CSound* sound = Find("IsSndPlaying", name);
    return sound && sound->IsPlaying();
}

bool CSoundManagerEx::PlaySound(const char* name, int loops)
{
    CSound* sound = Find("PlaySound", name);
    return sound && PlayChecked(name, sound, nullptr, loops);
}

bool CSoundManagerEx::PlaySound3D(const char* name, TSM3DPARAMS* params, int loops)
{
    CSound* sound = Find("PlaySound", name);
    return sound && PlayChecked(name, sound, params, loops);
}

namespace {

// The library's 3D record of a place in the world; false without 3D sound.
bool Params3D(const SCoreSound3D& where, TSM3DPARAMS& params)
{
    // The tag must be in place before Init3DParams, because the library checks it on entry.
    params = TSM3DPARAMS {};
    params.size = kTsm3DParamsSize;
    if (!g_SoundLibrary.Init3DParams(&params))
        return false;
    const float* cone = where.coneOrientation;
    // Clamping comes before the conversion to DWORD. Without it -5 would become 4294967291; here
    // it becomes 0, and 130 becomes 100.
    const int32_t outside = std::clamp(where.coneOutsideVolume, int32_t(0), int32_t(100));
    // The chain stops at the first setter that fails, and the caller then treats the whole record
    // as unusable.
    return g_SoundLibrary.Set3DConeAngles(&params, where.coneInside, where.coneOutside)
        && g_SoundLibrary.Set3DConeOrientation(&params, cone[0], cone[1], cone[2])
        && g_SoundLibrary.Set3DConeOutsideVolume(&params, DWORD(outside))
        && g_SoundLibrary.Set3DMinDistance(&params, where.minDistance)
        && g_SoundLibrary.Set3DMaxDistance(&params, where.maxDistance)
        && g_SoundLibrary.Set3DPosition(&params, where.position[0], where.position[1], where.position[2]);
}

} // namespace

// If no 3D record can be made, the sound is played without a position rather than not at all.
// Update3DInfo has no such fallback and answers false.
bool CSoundManagerEx::PlaySound3D(const char* name, const SCoreSound3D& where, int loops)
{
    TSM3DPARAMS params;
    if (!Params3D(where, params))
        return PlaySound(name, loops);
    return PlaySound3D(name, &params, loops);
}

bool CSoundManagerEx::Update3DInfo(const char* name, const SCoreSound3D& where)
{
    TSM3DPARAMS params;
    return Params3D(where, params) && Update3DInfo(name, &params);
}

bool CSoundManagerEx::PlaySound3dEntity(const char* name, int loops, const char* entity, const char* animation)
{
    CCore* core = CCore::Existing();
    CScene* scene = core ? core->GetCurrentScene() : nullptr;
    CSceneSprite* sprite = scene ? scene->FindEntity(entity, animation) : nullptr;
    if (!sprite)
        return false;
    // The position is read once, at the start of the play. The sound does not follow the entity
    // afterwards; Update3DInfo has to be called for that.
    C3DVector at = sprite->GetWorldPosition();
    TSM3DPARAMS params {};
    params.size = kTsm3DParamsSize;
    g_SoundLibrary.Init3DParams(&params);
    g_SoundLibrary.Set3DPosition(&params, at.x, at.y, at.z);
    return PlaySound3D(name, &params, loops);
}

bool CSoundManagerEx::StopSound(const char* name)
{
    CSound* sound = Find("StopSound", name);
    if (!sound)
        return false;
    // Cancelling first restores the start volume of a running fade-out, so the next play begins at
    // the proper level.
    CancelFade(sound);
    bool stopped = sound->Stop();
    // Read before the scripts are told, because one of them may delete the object and leave the
    // pointer dangling. From there on just the copied name is used, and DestroySound simply
    // answers false if the sound is already gone.
    bool autoDestroy = sound->GetAutoDestroy();
    // The script told may destroy the sound itself: it is looked up again by name.
    std::string kept = name;
    NotifyStopped(kept.c_str());
    if (autoDestroy)
        DestroySound(kept.c_str());
    return stopped;
}

bool CSoundManagerEx::Update3DInfo(const char* name, TSM3DPARAMS* params)
{
    CSound* sound = Find("Update3DInfo", name);
    return sound && sound->Update3DInfo(params);
}

bool CSoundManagerEx::PauseSound(const char* name)
{
    CSound* sound = Find("PauseSound", name);
    return sound && sound->Pause();
}

bool CSoundManagerEx::ResumeSound(const char* name)
{
    CSound* sound = Find("ResumeSound", name);
    return sound && sound->Resume();
}

bool CSoundManagerEx::SetSoundPitch(const char* name, int pitch)
{
    CSound* sound = Find("SetSoundPitch", name);
    return sound && sound->SetPitch(pitch);
}

bool CSoundManagerEx::SetSoundPanning(const char* name, int pan)
{
    CSound* sound = Find("SetSoundPanning", name);
    return sound && sound->SetPanning(pan);
}

bool CSoundManagerEx::SetSoundVolume(const char* name, int volume)
{
    CSound* sound = Find("SetSoundVolume", name);
    return sound && sound->SetVolume(float(uint32_t(volume)));
}

// The result is cut to a whole number, so 49.9 answers 49. An unknown name answers -1, whereas the
// pitch and panning getters answer 0.
int CSoundManagerEx::GetSoundVolume(const char* name)
{
    CSound* sound = Find("GetSoundVolume", name);
    return sound ? int(sound->GetVolume()) : -1;
}

int CSoundManagerEx::GetSoundPitch(const char* name)
{
    CSound* sound = Find("GetSoundPitch", name);
    return sound ? sound->GetPitch() : 0;
}

int CSoundManagerEx::GetSoundPanning(const char* name)
{
    CSound* sound = Find("GetSoundPanning", name);
    return sound ? sound->GetPan() : 0;
}

// ---- fades ----------------------------------------------------------------------------------

void CSoundManagerEx::CancelFade(CSound* sound)
{
    auto fade = std::find_if(m_fades.begin(), m_fades.end(), [&](const CSoundFade& f) { return f.sound == sound; });
    if (fade == m_fades.end())
        return;
    // A cancelled fade-out returns to its start volume, while a cancelled fade-in keeps the volume
    // it had reached.
    if (fade->fadeOut)
        sound->SetVolume(float(fade->start));
    m_fades.erase(fade);
}

void CSoundManagerEx::DropFades(CSound* sound)
{
    // Unlike CancelFade, this removes all fades of the sound and leaves its volume alone, since
    // the sound is about to be deleted.
    std::erase_if(m_fades, [&](const CSoundFade& f) { return f.sound == sound; });
}

namespace {

// The rate is in volume units per second, with duration in milliseconds. From 0 to 100 in 2000 ms,
// the change is 100000 and the rate 50. From 100 to 0 the unsigned subtraction wraps, the cast to
// int32_t brings back -100000, and the rate is -50.
float FadeRate(uint32_t duration, uint32_t start, uint32_t target)
{
    if (duration == 0)
        return 0.0f;
    int32_t change = int32_t((target - start) * 1000u);
    return float(double(change) / double(duration));
}

} // namespace

bool CSoundManagerEx::FadeInSound(const char* name, uint32_t duration, uint32_t start, uint32_t target, int loops)
{
    if (start > target) {
        Log("Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit \xeatre inf\xe9rieur au volume final !\n");
        return false;
    }
    // The sound is played before the fade is added, because PlayChecked cancels a fade of that
    // sound and would remove the new one.
    if (!PlaySound(name, loops))
        return false;
    CSound* sound = m_sounds[name];
    sound->SetVolume(float(start));
    // A duration of 0 sets the instant mark, and the next Update then ends the fade whatever time
    // has passed.
    m_fades.push_back({ sound, target, start, FadeRate(duration, start, target), false, duration == 0 });
    return true;
}

bool CSoundManagerEx::FadeOutSound(const char* name, uint32_t duration, uint32_t start, uint32_t target)
{
    if (start < target) {
        // The refusal names FadeInSound, as the game's logs always have.
        Log("Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit \xeatre sup\xe9rieur au volume final !\n");
        return false;
    }
    CSound* sound = Find("FadeOutSound", name);
    if (!sound)
        return false;
    sound->SetVolume(float(start));
    m_fades.push_back({ sound, target, start, FadeRate(duration, start, target), true, duration == 0 });
    return true;
}

// The fade is copied before erase, which would invalidate a reference to it. Later fades move down
// one place, so callers must look at the same index again.
void CSoundManagerEx::EndFade(size_t index)
{
    CSoundFade fade = m_fades[index];
    m_fades.erase(m_fades.begin() + std::ptrdiff_t(index));
    CSound* sound = fade.sound;
    if (!fade.fadeOut) {
        sound->SetVolume(float(fade.target));
        return;
    }
    // A faded-out sound keeps its start volume for its next play.
    sound->SetVolume(float(fade.start));
    sound->Stop();
    if (!sound->GetAutoDestroy())
        return;
    // A fade knows its sound by pointer and not by name, so the map has to be searched by value.
    auto entry = std::find_if(m_sounds.begin(), m_sounds.end(), [&](const auto& e) { return e.second == sound; });
    if (entry != m_sounds.end())
        DeleteSound(entry);
}

void CSoundManagerEx::RunFades(float elapsed)
{
    // The index moves on just when the fade stays in the list. After EndFade the next fade already
    // stands at i.
    for (size_t i = 0; i < m_fades.size();) {
        CSoundFade& fade = m_fades[i];
        // A paused sound keeps its fade where it was. The paused time is not made up later, as a
        // step uses just the time since the last Update.
        if (fade.sound->IsPaused()) {
            ++i;
            continue;
        }
        // With a rate of 50 and 16 ms elapsed, this adds 16 * 50 * 0.001 = 0.8. The step starts
        // from the sound's current volume, so a volume set during a fade shifts the rest of it.
        float volume = elapsed * fade.rate * 0.001f + fade.sound->GetVolume();
        float target = float(fade.target);
        // The sign of the rate decides the direction of the test, so a step that jumps past the
        // target still ends the fade. EndFade then sets the exact final volume.
        bool ended = (fade.rate > 0.0f && volume >= target) || (fade.rate < 0.0f && volume <= target);
        if (!ended) {
            fade.sound->SetVolume(volume);
            ++i;
            continue;
        }
        EndFade(i);
    }
}

// ---- class volumes --------------------------------------------------------------------------

bool CSoundManagerEx::SetClassVolume(const char* method, int soundClass, float volume)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(volume >= 0.0f && volume <= 100.0f)) {
        Log("Erreur( CSoundManagerEx \\ %s ) : Argument invalide !\n", method);
        return false;
    }
    float factor = volume * 0.01f;
    switch (soundClass) {
    case CSound::CLASS_SFX:
        CSound::SetSfxClassVolume(factor);
        break;
    case CSound::CLASS_VOICE:
        CSound::SetVoiceClassVolume(factor);
        break;
    case CSound::CLASS_AMBIENT:
        CSound::SetAmbientClassVolume(factor);
        break;
    default:
        CSound::SetSfx3dClassVolume(factor);
        break;
    }
    // Setting a sound's own volume again makes the new class factor take effect on sounds that
    // already exist.
    for (auto& entry : m_sounds)
        if (entry.second && entry.second->GetClass() == DWORD(soundClass))
            entry.second->SetVolume(entry.second->GetVolume());
    return true;
}

bool CSoundManagerEx::SetSfxVolume(float volume) { return SetClassVolume("SetSfxVolume", CSound::CLASS_SFX, volume); }
bool CSoundManagerEx::SetSfx3dVolume(float volume)
{
    return SetClassVolume("SetSfx3dVolume", CSound::CLASS_SFX3D, volume);
}
bool CSoundManagerEx::SetAmbientVolume(float volume)
{
    return SetClassVolume("SetAmbientVolume", CSound::CLASS_AMBIENT, volume);
}
bool CSoundManagerEx::SetVoiceVolume(float volume)
{
    return SetClassVolume("SetVoiceVolume", CSound::CLASS_VOICE, volume);
}
// Class volumes are kept as factors, so this undoes the division in SetClassVolume: 40 is stored
// as 0.4 and answered as about 40.
double CSoundManagerEx::GetSfxVolume() { return double(CSound::GetSfxClassVolume()) * 100.0; }
double CSoundManagerEx::GetSfx3dVolume() { return double(CSound::GetSfx3dClassVolume()) * 100.0; }
double CSoundManagerEx::GetAmbientVolume() { return double(CSound::GetAmbientClassVolume()) * 100.0; }
double CSoundManagerEx::GetVoiceVolume() { return double(CSound::GetVoiceClassVolume()) * 100.0; }

// ---- notifications --------------------------------------------------------------------------

void CSoundManagerEx::NotifyScripts(const char* name, bool looped, bool ended, DWORD soundClass)
{
    CCore* core = CCore::Existing();
    if (!core)
        return;
    CScriptManager* scripts = core->GetScriptManager();
    uint32_t own = m_notifyScript;
    if (own != SCRIPT_NO_HANDLE)
        scripts->SoundNotifyScript(own, name, looped, ended, BYTE(soundClass));
    // The script told may have changed the core's interface: it is asked afterwards.
    if (CInterface* screen = core->GetCurInterface()) {
        uint32_t handle = screen->GetScriptHandle();
        // The manager's own script has already been told, so an interface that uses the same
        // script is skipped and does not get the event twice.
        if (handle != SCRIPT_NO_HANDLE && handle != own)
            scripts->SoundNotifyScript(handle, name, looped, ended, BYTE(soundClass));
    }
}

void CSoundManagerEx::NotifyStopped(const char* name)
{
    auto entry = m_sounds.find(name);
    if (entry != m_sounds.end() && entry->second)
        NotifyScripts(name, false, true, entry->second->GetClass());
}

// ---- stopping everything ----------------------------------------------------------------------

void CSoundManagerEx::StopAllSounds()
{
    // By name: a sound destroyed on its stop (or by a script told of it) leaves the walk whole.
    for (const std::string& name : Names())
        if (m_sounds.count(name))
            StopSound(name.c_str());
}

void CSoundManagerEx::ReleaseVoiceSounds()
{
    CCore* core = CCore::Existing();
    // The scripts are told here just when this manager has a script of its own, even though
    // NotifyScripts would also reach the interface's script.
    bool notify = m_notifyScript != SCRIPT_NO_HANDLE && core;
    for (auto entry = m_sounds.begin(); entry != m_sounds.end();) {
        CSound* sound = entry->second;
        if (!sound || sound->GetClass() != CSound::CLASS_VOICE) {
            ++entry;
            continue;
        }
        // Name and class are copied because the map entry and the sound are both gone by the time
        // the scripts are told.
        std::string name = entry->first;
        DWORD soundClass = sound->GetClass();
        sound->Release();
        DeleteSound(entry);
        if (notify) {
            NotifyScripts(name.c_str(), false, true, soundClass);
            // A script may have changed the map, so no iterator can be trusted and the walk starts
            // over. Sounds already released are no longer there. Without scripts, upper_bound
            // continues right after the erased name.
            entry = m_sounds.begin();
        } else {
            entry = m_sounds.upper_bound(name);
        }
    }
}

// ---- the frame ------------------------------------------------------------------------------

void CSoundManagerEx::DetectEnds()
{
    // By name: the scripts told may create or destroy sounds of this manager meanwhile.
    for (const std::string& name : Names()) {
        auto entry = m_sounds.find(name);
        if (entry == m_sounds.end())
            continue;
        CSound* sound = entry->second;
        if (!sound) {
            Log("Erreur ( CSoundManagerEx \\ Update ) : Le son scann\xe9 est NULL !\n");
            continue;
        }
        // IsPlaying is the state the sound object believes in, while the library reports what is
        // heard. A sound that counts as playing here but has stopped in the library has reached
        // its end.
        if (!sound->IsPlaying() || sound->IsPaused())
            continue;
        // A stream without a handle counts as ended.
        bool playing = sound->IsStream() ? sound->GetStreamHandle() && g_SoundLibrary.IsStreamPlaying(sound->GetStreamHandle())
                                         : g_SoundLibrary.IsSoundPlaying(sound->GetSoundRecord());
        if (playing)
            continue;
        DWORD soundClass = sound->GetClass();
        // The count has three cases: 0 means this was the last pass, a positive number means
        // passes are left, and a negative number repeats without end.
        int loops = sound->GetRemainingLoops();
        if (loops == 0) {
            sound->Stop();
            bool autoDestroy = sound->GetAutoDestroy();
            NotifyScripts(name.c_str(), false, true, soundClass);
            if (autoDestroy) {
                auto still = m_sounds.find(name);
                // The script may have destroyed the sound and created another under the same name.
                // Comparing pointers keeps a replacement at a different address from being
                // deleted.
                if (still != m_sounds.end() && still->second == sound)
                    DeleteSound(still);
            }
            continue;
        }
        if (loops > 0) {
            sound->SetRemainingLoops(loops - 1);
            sound->Stop();
            sound->Play(loops);
        } else {
            sound->Play(-1);
        }
        NotifyScripts(name.c_str(), true, false, soundClass);
    }
}

void CSoundManagerEx::MoveListener()
{
    CCore* core = CCore::Existing();
    if (!g_listenerCamera || !core || !core->GetCurrentScene())
        return;
    C3DFrame* camera = g_listenerCamera();
    if (!camera)
        return;
    C3DFrame head(camera);
    C3DVector at = head.GetPosition(g_pWorldFrame);
    g_SoundLibrary.SetListenerPosition(at.x, at.y, at.z);
    // Both frames are brought up to date before their world orientations are read below; otherwise
    // the direction could come from an earlier frame.
    g_pWorldFrame->UpdateWorld();
    head.UpdateWorld();
    // The forward axis (0, 0, 1) is turned by the head's world orientation and then back by the
    // world frame's, which gives the view direction in the coordinates of g_pWorldFrame.
    C3DVector front = InverseRotateVector(
        g_pWorldFrame->m_WorldOrientation, RotateVector(head.m_WorldOrientation, C3DVector(0.0f, 0.0f, 1.0f)));
    D3DVECTOR look { front.x, front.y, front.z };
    // The top is a fixed vertical, so a camera that rolls sideways does not tilt the listener.
    D3DVECTOR top { 0.0f, 1.0f, 0.0f };
    g_SoundLibrary.SetListenerOrientation(&look, &top);
    g_SoundLibrary.CommitDeferred();
}

void CSoundManagerEx::Update(uint32_t time)
{
    DetectEnds();
    // Fades of no duration end now, whatever the time.
    for (size_t i = 0; i < m_fades.size();)
        if (m_fades[i].instant)
            EndFade(i);
        else
            ++i;
    // The first call has no earlier time to measure from. It just stores the time and returns, so
    // timed fades and the listener start with the second call.
    if (!m_timed) {
        m_timed = true;
        m_previousTime = time;
        return;
    }
    // Unsigned subtraction survives the wrap of the clock: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    float elapsed = float(uint32_t(time - m_previousTime));
    m_previousTime = time;
    if (elapsed > 0.0f && !m_fades.empty())
        RunFades(elapsed);
    MoveListener();
}
