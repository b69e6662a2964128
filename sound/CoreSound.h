// The sound system as the core starts it, and the sound manager every screen,
// decor and module owns: the class volumes it keeps and its stop.
#pragma once

#include "core/Neighbours.h"

class CSoundManagerEx : public CCoreSoundManager {
public:
    void StopAllSounds() override { ++m_stops; }
    void SetSfxVolume(int volume) override { m_sfx = volume; }
    void SetVoiceVolume(int volume) override { m_voice = volume; }
    void SetAmbientVolume(int volume) override { m_ambient = volume; }
    void SetSfx3dVolume(int volume) override { m_sfx3d = volume; }

    int m_sfx = 100;
    int m_voice = 100;
    int m_ambient = 100;
    int m_sfx3d = 100;
    int m_stops = 0;
};

class CCoreSoundSystem : public CCoreSound {
public:
    bool StaticInitialize(HWND window) override;
    CCoreSoundManager* NewSoundManager() override { return new CSoundManagerEx; }
};
