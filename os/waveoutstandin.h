// Control of the wave output stand-in: how many devices the machine has and
// where their sound goes, and the test device, which plays nothing until the
// test hands buffers back.
#pragma once

#include "os/waveout.h"

#include <cstdint>
#include <vector>

namespace waveoutstandin {

enum class Output {
    // In a window, the system's default OpenAL device (a machine where none
    // opens mixes into nothing in real time); headless, always into nothing in
    // real time. A thread of each open device hands played headers back.
    Device,
    // Nothing plays: a header is played and handed back (WOM_DONE on the
    // test's thread) when the test calls ReturnBuffers.
    Test,
};

struct Machine {
    UINT devices = 1; // 0: waveOutOpen fails with MMSYSERR_NODRIVER
    Output output = Output::Device;
};

Machine& GetMachine();
// The default machine, and forgets what the test devices recorded.
void Reset();

// Test devices: the most recently opened device that is still open.
struct State {
    bool open = false;
    WAVEFORMATEX format {};
    DWORD volume = 0xFFFFFFFFu;
    DWORD rate = 0x10000;
    bool paused = false;
    size_t queued = 0;   // headers written and not yet handed back
    size_t returned = 0; // headers handed back since the device opened
    size_t resets = 0;
};
State GetState();
// Plays the first `count` queued headers (fewer when fewer are queued) and
// hands them back in order; the number handed back. A paused device plays
// nothing.
size_t ReturnBuffers(size_t count);
// The bytes of every header played so far on the test device, in order.
std::vector<uint8_t> Played();
// The gain a device playing through OpenAL (Output::Device) plays at now: its
// volume times the program's output level, as its feeding thread next sets
// it; -1 for a test device or a handle not open.
float HeardGain(HWAVEOUT device);

} // namespace waveoutstandin
