// A core sound manager that does nothing when asked to stop its sounds or set
// a class volume: the ground of the tests' managers that play nothing and
// record or count what else they are asked.
#pragma once

#include "core/Neighbours.h"

namespace kit {

class QuietSoundManager : public CCoreSoundManager {
public:
    void StopAllSounds() override { }
    void SetSfxVolume(int) override { }
    void SetVoiceVolume(int) override { }
    void SetAmbientVolume(int) override { }
    void SetSfx3dVolume(int) override { }
};

} // namespace kit
