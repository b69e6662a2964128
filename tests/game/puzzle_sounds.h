// The puzzles' sounds under test: the sound managers' calls on named sounds and
// streams recorded in the core fixture's call list, as "<manager>.<call> ...",
// the core's manager (the first one made) named "core" and the screens' "screen".
#pragma once

#include "core/core_fixture.h"

#include <string>

namespace coretest {

class RecordingSounds : public FakeSoundManager {
public:
    using FakeSoundManager::FakeSoundManager;
    bool CreateSound(const char* name, const char* file, int soundClass, int autoDestroy, int loadNow) override
    {
        Calls().push_back(m_name + ".CreateSound " + name + " " + file + " " + std::to_string(soundClass) + " "
            + std::to_string(autoDestroy) + " " + std::to_string(loadNow));
        return true;
    }
    bool CreateStream(const char* name, const char* file, int soundClass, int autoDestroy) override
    {
        Calls().push_back(m_name + ".CreateStream " + name + " " + file + " " + std::to_string(soundClass) + " "
            + std::to_string(autoDestroy));
        return true;
    }
    bool PlaySound(const char* name, int loops) override
    {
        Calls().push_back(m_name + ".Play " + name + " " + std::to_string(loops));
        return true;
    }
    bool SetSoundVolume(const char* name, int volume) override
    {
        Calls().push_back(m_name + ".Volume " + name + " " + std::to_string(volume));
        return true;
    }
    bool DestroySound(const char* name) override
    {
        Calls().push_back(m_name + ".Destroy " + name);
        return true;
    }
};

class RecordingSound : public CCoreSound {
public:
    bool StaticInitialize(HWND) override { return true; }
    CCoreSoundManager* NewSoundManager() override { return new RecordingSounds(m_made++ ? "screen" : "core"); }
    int m_made = 0;
};

// Makes `sound` the sound neighbour of the cores created from here on.
inline void UseRecordingSound(RecordingSound* sound)
{
    SCoreNeighbours neighbours = CoreGetNeighbours();
    neighbours.sound = sound;
    CoreSetNeighbours(neighbours);
}

} // namespace coretest
