// The sound system as the program starts it: the one sound library object
// that every sound manager and the movie player use, the volumes of three
// lines of the system mixer (wave output, CD audio, line input) saved at the
// start and put back at the end so that the game leaves them as it found
// them, and the setters and getters of those lines (factors 0 to 1).
#pragma once

#include "sound/SoundManager.h"

extern CSoundManager g_SoundLibrary;

// Tests: the library object as the program starts it (closed, no device listed).
void SoundLibraryReset();

class CMixerVolumes {
public:
    // Saves the volumes.
    CMixerVolumes();
    // Puts back what the last Save read.
    ~CMixerVolumes();
    CMixerVolumes(const CMixerVolumes&) = delete;
    CMixerVolumes& operator=(const CMixerVolumes&) = delete;

    // Wave output, then CD audio, then line input; stops at the first that fails.
    bool Save();
    bool Restore();

    float m_waveOut = 0.0f;
    float m_line = 0.0f;
    float m_cd = 0.0f;
};

extern CMixerVolumes g_MixerVolumes;

// True when a mixer device took (or gave) the line's volume.
bool SetWaveOutVolume(float factor);
bool SetCDVolume(float factor);
bool SetLineVolume(float factor);
bool GetWaveOutVolume(float* factor);
bool GetCDVolume(float* factor);
bool GetLineVolume(float* factor);
