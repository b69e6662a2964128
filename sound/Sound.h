// One sound of a game sound manager: a file (WAV, APC or Ogg Vorbis, the kind
// taken from its extension), its play settings and class, and either a whole
// sound loaded into the sound library or a stream opened at each play. A
// missing WAV file falls back to the Ogg file of the same base name in "ogg\".
#pragma once

#include "sound/SoundManager.h"
#include "sound/SoundSources.h"

#include <string>

class CSound {
public:
    enum Kind : DWORD { KIND_NONE = 0, KIND_WAV = 1, KIND_APC = 2, KIND_OGG = 3 };
    enum Class : DWORD { CLASS_SFX = 0, CLASS_VOICE = 1, CLASS_AMBIENT = 2, CLASS_SFX3D = 3 };

    CSound();
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    bool Create(const char* fileName, DWORD soundClass, bool autoDestroy, bool loadNow, CSoundManager* library);
    bool CreateStream(const char* fileName, DWORD soundClass, bool autoDestroy, CSoundManager* library);
    // The kind from the file name's extension (0 with an error line).
    DWORD IsADPCM();
    bool Load();
    void Release();
    bool IsPlaying() const { return m_playing != 0; }
    bool Play(int loops);
    bool Play3D(TSM3DPARAMS* params, int loops);
    bool Stop();
    bool Update3DInfo(TSM3DPARAMS* params);
    bool Pause();
    bool Resume();
    bool SetPitch(int pitch);
    bool SetPanning(int pan);
    bool SetVolume(float volume);

    // The class volume factors every sound multiplies into its volume.
    static void SetSfxClassVolume(float factor);
    static float GetSfxClassVolume();
    static void SetSfx3dClassVolume(float factor);
    static float GetSfx3dClassVolume();
    static void SetVoiceClassVolume(float factor);
    static float GetVoiceClassVolume();
    static void SetAmbientClassVolume(float factor);
    static float GetAmbientClassVolume();
    static void ResetClassVolumes();

    const std::string& GetFileName() const { return m_fileName; }
    DWORD GetKind() const { return m_kind; }
    DWORD GetClass() const { return m_class; }
    bool IsStream() const { return m_stream != 0; }
    bool IsLoaded() const { return m_loaded != 0; }
    bool IsPaused() const { return m_paused != 0; }
    bool GetAutoDestroy() const { return m_autoDestroy != 0; }
    float GetVolume() const { return m_volume; }
    int GetPan() const { return m_pan; }
    int GetPitch() const { return m_pitch; }
    DWORD GetFrequency() const { return m_frequency; }
    int GetRemainingLoops() const { return m_remainingLoops; }
    void SetRemainingLoops(int loops) { m_remainingLoops = loops; }
    TSMSOUND* GetSoundRecord() { return &m_sound; }
    TSMSTREAM* GetStreamHandle() const { return m_streamHandle; }

private:
    void OggFallback();
    bool PlayAny(TSM3DPARAMS* params, int loops);
    // The pitch base of a streamed sound: the rate its source gave at its last open.
    DWORD StreamRate() const;

    std::string m_fileName;
    BYTE m_stream = 0;
    BYTE m_autoDestroy = 1;
    BYTE m_loaded = 0;
    BYTE m_playing = 0;
    BYTE m_paused = 0;
    float m_volume = 100.0f;
    int m_pan = 0;
    int m_pitch = 0;
    DWORD m_frequency = 0;
    int m_remainingLoops = 0;
    TSMSOUND m_sound {};
    TSMSTREAM* m_streamHandle = nullptr;
    ApcStreamState m_apcStream;
    WaveSourceState m_wave;
    OggSourceState m_ogg;
    DWORD m_class = CLASS_SFX;
    CSoundManager* m_library = nullptr;
    DWORD m_kind = KIND_APC;
    DWORD m_streamRate = 0;
};
