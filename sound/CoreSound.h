// The sound system as the engine core reaches it: the start-up and the game's
// sound managers that the core, decors and screens own.
#pragma once

#include "core/Neighbours.h"
#include "sound/SoundManagerEx.h"

class CCoreSoundSystem : public CCoreSound {
public:
    bool StaticInitialize(HWND window) override { return CSoundManagerEx::StaticInitialize(window); }
    CCoreSoundManager* NewSoundManager() override
    {
        auto* manager = new CSoundManagerEx;
        manager->Create();
        return manager;
    }
};
