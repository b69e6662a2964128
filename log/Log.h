// The engine log: single printf-style lines to the debugger output and to the
// log file, written only while the log switch is on.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

// Starts the log: truncates the file at `path` and writes the banner, then the
// lines written before it opened (the first 256 of them). With the switch off it
// does nothing; a null path keeps lines off the file. False when the file cannot
// be created (the debugger output still gets the lines). A line that cannot reach
// the file later (the folder removed, a full disc) is said once on the standard
// error stream, and the log goes on.
bool OpenLog(const char* path, bool toFile, bool toDebugger);

// Formats one line (a newline is added when missing) into a buffer of
// LOG_LINE_SIZE bytes; a longer line is cut. Text that comes from data or scripts
// is always an argument, never the format. A null or empty format writes nothing.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogV(const char* format, va_list args);

constexpr size_t LOG_LINE_SIZE = 65536;

// The log switch. The engine core owns it (configuration key LOG); until the
// core exists the program frame sets it from config.ini at start-up. It keeps its
// value before the core is made and after it is gone.
void SetLogSwitch(bool on);
bool GetLogSwitch();
// True when the switch is on and OpenLog created the file: the lines reach it.
bool LogWritesFile();

// The last error lines (those that begin with "Erreur", up to four) that no
// file received: written while the switch was off or the file could not be
// made. A program that ends before its log could say why says them instead.
std::vector<std::string> LogUnwrittenErrors();

// Tests: back to the state before any OpenLog (no file, both outputs on, switch off).
void ResetLog();

// A failure that may come again and again (a platform call refused every frame):
// the line is written the first time its kind comes, and the kind counted from
// then on. LogRepeatedFailures writes, for each kind that came more than once,
// how many times it came in all (at the end of the program). Safe from any thread.
// True when the line was written.
bool LogFailureOnce(const std::string& kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogRepeatedFailures();
// The kinds that begin with `prefix` are said afresh and counted from zero (a
// library made again); an empty prefix forgets them all.
void LogForgetFailures(const std::string& prefix);
