// Control of the mixer stand-in: the mixer devices the machine shows (the one
// device of a player's machine at the program's start), their lines and the
// volume each line holds.
#pragma once

#include "os/mixer.h"

#include <string>
#include <vector>

namespace mixerstandin {

struct Line {
    DWORD componentType;  // MIXERLINE_COMPONENTTYPE_SRC_...
    DWORD volume;         // the volume control's value, 0..65535
    bool hasVolume = true; // false: the line has no volume control
};

struct Device {
    std::string name;
    std::vector<Line> lines;
};

// The devices, by mixer number; tests add and change them.
std::vector<Device>& Devices();
// No device, no open handle.
void Reset();
// The machine as the program starts: one device whose three lines (ThreeLines)
// are at full volume, no open handle.
void PlayerMachine();
// A device with the three lines the engine uses (wave output, CD audio, line
// input), each at `volume`.
Device ThreeLines(DWORD volume = 0xFFFF);
// The volume control of a line of a device; null when there is none.
DWORD* Volume(size_t device, DWORD componentType);
// Mixer handles open now (tests check that each is closed).
size_t OpenHandles();

} // namespace mixerstandin
