// The engine log: single printf-style lines to the debugger output and to the
// log file, written only while the log switch is on.
#pragma once

#include <cstdarg>

// Starts the log: truncates the file at `path` and writes the banner.
bool OpenLog(const char* path, bool toFile, bool toDebugger);

// Formats one line (a newline is added when missing). Text that comes from
// data or scripts is always an argument, never the format.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogV(const char* format, va_list args);

// The log switch. The engine core owns it (configuration key LOG); until the
// core exists the program frame sets it from config.ini at start-up.
void SetLogSwitch(bool on);
bool GetLogSwitch();
