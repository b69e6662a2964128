// Platform faults for a whole run of the program: a stand-in call made to fail
// from the start (the environment's MORVANE_FAULT), and the list of the
// stand-in calls the run made, each with its count and the frame of its first
// call (MORVANE_CALLS), so that a sweep can fail each call the run reaches in
// turn. The calls are the names of os/dxstandin.h (the DirectX, DirectSound and
// wave-output stand-ins) and the file writes of os/fileops.h ("fileops::...").
#pragma once

#include <map>
#include <string>

namespace osfaults {

struct SCallRecord {
    unsigned count = 0;
    unsigned firstFrame = 0; // frames presented before the first call
};

// The calls made since the last reset of the counts, by name.
std::map<std::string, SCallRecord> CallRecords();

// What stamps a call's first time (the frames presented); null: 0.
void SetFrameStamp(unsigned (*stamp)());

// Reads MORVANE_FAULT: "once:<call>" fails the call's first time, "always:<call>"
// every time from the first on ("<call>" alone: once). The result is the
// failure of the call's kind (MMSYSERR_ERROR for the wave output, E_FAIL for
// the others). False, with `error` set, for a value of another form; true
// without the variable.
bool InjectFromEnvironment(std::string& error);
// The call failed by MORVANE_FAULT (empty: none).
const std::string& InjectedCall();

// Writes the call list into the file MORVANE_CALLS names, one call a line:
// "<name> <count> <first frame>". Nothing without the variable.
void WriteCallList();

} // namespace osfaults
