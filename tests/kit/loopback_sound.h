// The sound library on the loopback device, as the tests with real sound
// managers start it, and back to its first state at their end.
#pragma once

#include "os/dsstandin.h"
#include "sound/Sound.h"
#include "sound/SoundStart.h"

namespace kit {

// The library closed, the device rendering into memory, the class volumes full.
inline void StartLoopbackSound()
{
    dsstandin::Reset();
    dsstandin::GetMachine().output = dsstandin::Output::Loopback;
    SoundLibraryReset();
    CSound::ResetClassVolumes();
}

inline void StopLoopbackSound()
{
    SoundLibraryReset();
    CSound::ResetClassVolumes();
    dsstandin::Reset();
}

} // namespace kit
