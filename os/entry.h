// The Windows program entry: the process's command line and the call of WinMain.
#pragma once

#include "os/wintypes.h"

#include <string>

constexpr int SW_SHOWDEFAULT = 10;

// The full command line of the process: the program's path, then the arguments.
LPSTR GetCommandLineA();
// Replaces the command line (tests); null gives the empty line.
void OsSetCommandLine(const char* line);

// Joins an argument vector into a Windows command line: arguments separated by
// one blank, an argument that is empty or holds a blank or a tab in double quotes.
// A double quote inside an argument cannot be carried by the line and is dropped.
std::string OsBuildCommandLine(int argc, const char* const* argv);

using OsWinMainProc = int (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// What `main` does: keeps the command line built from argv and calls `winMain`
// with the program's instance handle, a null previous instance, the command line
// without the program's name and SW_SHOWDEFAULT. Returns what `winMain` returns.
int OsRunWinMain(int argc, const char* const* argv, OsWinMainProc winMain);

// The program's instance handle (never null).
HINSTANCE OsGetInstance();
