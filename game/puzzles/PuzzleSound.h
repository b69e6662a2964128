// The puzzles' short sounds: made in the core's sound manager as the scripts
// make them (CreateSnd with its class 0, let go when it ends) and played once.
#pragma once

#include "core/Core.h"
#include "core/Neighbours.h"

// False when there is no core, no sound manager or the sound cannot be made.
inline bool PlayPuzzleSound(const char* name, const char* file)
{
    CCore* core = CCore::Existing();
    CCoreSoundManager* sounds = core ? core->GetSoundManager() : nullptr;
    return sounds && sounds->CreateSound(name, file, 0, 1, 1) && sounds->PlaySound(name, 1);
}
