// The game's sound manager: the named sounds of one owner (the core, an
// interface, a decor, a menu, a screen), played, stopped, paused and faded, the
// class volumes kept applied, the end of every playing sound found once per
// frame (looped sounds replayed, finished ones stopped and, when asked,
// destroyed) and told to the scripts, and the sound library's listener kept
// on the panorama camera. Every manager plays through the one library object
// that the sound start-up opens (sound/SoundStart.h).
#pragma once

#include "core/Neighbours.h"
#include "sound/Sound.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class C3DFrame;

// One running fade of a sound.
struct CSoundFade {
    CSound* sound;
    uint32_t target;
    uint32_t start;
    float rate;    // volume per second: positive fading in, negative fading out
    bool fadeOut;
    bool instant;  // a duration of 0: ends at the next update
};

class CSoundManagerEx : public CCoreSoundManager {
public:
    // The longest sound name is one below this.
    static constexpr size_t kMaxName = 260;

    CSoundManagerEx();
    ~CSoundManagerEx() override;
    CSoundManagerEx(const CSoundManagerEx&) = delete;
    CSoundManagerEx& operator=(const CSoundManagerEx&) = delete;

    bool Create() { return true; }
    // Deletes every sound and fade; no notify script.
    void Destroy();

    // Sound classes: 0 sfx, 1 voice, 2 ambient, 3 3D sfx.
    bool CreateSound(const char* name, const char* file, int soundClass, int autoDestroy, int loadNow) override;
    bool CreateStream(const char* name, const char* file, int soundClass, int autoDestroy) override;
    bool DestroySound(const char* name) override;
    // The sound of a name, or null with an error line.
    CSound* GetNameSnd(const char* name);
    // Whether the name is known, without an error line.
    bool HasSound(const char* name) override;
    bool IsSndPlaying(const char* name) override;
    bool PlaySound(const char* name, int loops) override;
    bool PlaySound3D(const char* name, TSM3DPARAMS* params, int loops);
    // A sound placed in the world (a panorama sprite's cue), through the library's
    // 3D record; without 3D sound it plays as it is and does not move.
    bool PlaySound3D(const char* name, const SCoreSound3D& where, int loops) override;
    bool Update3DInfo(const char* name, const SCoreSound3D& where) override;
    // Plays at the place of the current scene's sprite `entity` that has the sound `animation`.
    bool PlaySound3dEntity(const char* name, int loops, const char* entity, const char* animation);
    bool StopSound(const char* name) override;
    bool Update3DInfo(const char* name, TSM3DPARAMS* params);
    bool PauseSound(const char* name);
    bool ResumeSound(const char* name);
    bool SetSoundPitch(const char* name, int pitch) override;
    bool SetSoundPanning(const char* name, int pan) override;
    bool SetSoundVolume(const char* name, int volume) override;
    // -1 / 0 / 0 for a name that is not there.
    int GetSoundVolume(const char* name);
    int GetSoundPitch(const char* name);
    int GetSoundPanning(const char* name);
    // Plays the sound and fades it from `start` to `target` in `duration` ms.
    bool FadeInSound(const char* name, uint32_t duration, uint32_t start, uint32_t target, int loops) override;
    // Fades a sound from `start` down to `target`, then stops it (and destroys it when it is auto-destroyed).
    bool FadeOutSound(const char* name, uint32_t duration, uint32_t start, uint32_t target);

    // Class volumes 0 to 100, shared by every manager; a change applies to this manager's sounds.
    bool SetSfxVolume(float volume);
    bool SetSfx3dVolume(float volume);
    bool SetAmbientVolume(float volume);
    bool SetVoiceVolume(float volume);
    void SetSfxVolume(int volume) override { SetSfxVolume(float(volume)); }
    void SetSfx3dVolume(int volume) override { SetSfx3dVolume(float(volume)); }
    void SetAmbientVolume(int volume) override { SetAmbientVolume(float(volume)); }
    void SetVoiceVolume(int volume) override { SetVoiceVolume(float(volume)); }
    static double GetSfxVolume();
    static double GetSfx3dVolume();
    static double GetAmbientVolume();
    static double GetVoiceVolume();

    void SetNotifyScript(uint32_t handle) override { m_notifyScript = handle; }
    uint32_t GetNotifyScript() const override { return m_notifyScript; }
    void StopAllSounds() override;
    // Releases and deletes every voice sound, telling the scripts of each.
    void ReleaseVoiceSounds();
    // The frame's work, with the game time in milliseconds.
    void Update(uint32_t time) override;

    const std::map<std::string, CSound*>& Sounds() const { return m_sounds; }
    const std::vector<CSoundFade>& Fades() const { return m_fades; }

    // ---- the sound system (sound/SoundStart.cpp)
    // Opens the library on the first device in the configured mixing mode.
    static bool StaticInitialize(HWND window);
    static bool StaticClose();
    // The camera the listener follows (the panorama's fills it); unset: the listener stays.
    static void SetListenerCamera(C3DFrame* (*camera)());

private:
    // A name the methods take: not null and shorter than kMaxName.
    static bool ValidName(const char* name);
    bool MakeSound(bool stream, const char* method, const char* name, const char* file, int soundClass,
        int autoDestroy, int loadNow);
    // The sound of a name for `method`: null with its error line (none for a sound
    // already said missing).
    CSound* Find(const char* method, const char* name);
    // A sound whose file cannot be read or played: said once per name in this manager
    // (a decor's manager is its place's), however often it is asked for again.
    void SayMissing(const char* method, const char* name, const std::string& file);
    bool PlayChecked(const char* name, CSound* sound, TSM3DPARAMS* params, int loops);
    void CancelFade(CSound* sound);
    void DropFades(CSound* sound);
    // Removes the fade at `index` and sets its final volume; a fade-out then stops its sound.
    void EndFade(size_t index);
    void DeleteSound(std::map<std::string, CSound*>::iterator entry);
    bool SetClassVolume(const char* method, int soundClass, float volume);
    void NotifyScripts(const char* name, bool looped, bool ended, DWORD soundClass);
    void NotifyStopped(const char* name);
    void DetectEnds();
    void RunFades(float elapsed);
    void MoveListener();
    std::vector<std::string> Names() const;

    std::vector<CSoundFade> m_fades;
    std::map<std::string, CSound*> m_sounds;
    std::set<std::string> m_missing;
    uint32_t m_notifyScript = UINT32_MAX;
    // The time of this manager's previous update (each manager keeps its own).
    bool m_timed = false;
    uint32_t m_previousTime = 0;
};
