// What the program checks before the game starts: the program configuration
// and the presentation settings of the environment. A default taken because of
// a broken install is said (one line each), a setting that cannot work ends the
// program before it starts.
#pragma once

#include <string>

class CInputScript;

// One line about the start: to the log, and to the standard error stream while
// the log does not reach its file (switched off, or not opened yet).
void StartReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// From now on every value of `configPath` that falls to its default because the
// file cannot be read (missing, a folder, unreadable) is reported once per key.
void StartWatchConfiguration(const std::string& configPath);

// Reports each value of `configPath` that the program cannot take as it is
// written (a switch other than 0 or 1, a number outside its range or not a
// number: bScreenResolution outside 0 to 3 gives 640 x 480), with what the
// program takes instead; and a file that reads but has neither of the
// program's sections (every key at its default).
void StartCheckConfiguration(const std::string& configPath);

// MORVANE_INPUT: reads the events to replay. False, with a line on the standard
// error stream, when the file cannot be read or holds a bad line.
bool StartInput();
// The replayed events (none without MORVANE_INPUT).
CInputScript& StartInputScript();

// MORVANE_FRAMES, MORVANE_CAPTURE, MORVANE_CAPTURE_FRAMES and MORVANE_MEMORY: sets the frame
// limit (default 3 headless, none in a window; headless with MORVANE_INPUT, 30 frames after its
// last event), the capture folder and the frames captured. False, with a line on the standard
// error stream, when the capture folder is missing or cannot be written, or the frames are no
// list of frame numbers.
bool StartPresentation();

// MORVANE_FAULT and MORVANE_CALLS (os/faults.h): injects the named stand-in call's
// failure, and stamps each call's first time with the frame for the call list.
// False, with a line on the standard error stream, for a MORVANE_FAULT of a bad form.
bool StartFaults();

// At the end of the run: writes the call list (MORVANE_CALLS) and gives the exit
// code, a failure (1) in place of a success when a captured frame could not be written.
int StartEnd(int exitCode);
// StartEnd for the program's end through OsExit (its exit handler).
void StartAtExit(int exitCode);
