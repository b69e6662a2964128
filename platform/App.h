// The program's frame: the entry point, the framework main that runs the game's
// three application callbacks around the task scheduler, the way the program
// ends itself, and queries of the command line and the environment.
#pragma once

#include "os/wintypes.h"
#include "platform/Callback.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

// Exit codes. A failure is never reported as success.
constexpr int APP_EXIT_SUCCESS = 0;
constexpr int APP_EXIT_FAILURE = 1;

// The application: holds no data; the callbacks use it to call AppQuit.
class CApplication {
public:
    // Stores the arguments, runs init callback, scheduler and exit callback, and
    // ends the process with APP_EXIT_SUCCESS. An exception derived from
    // std::exception goes to the error callback (the exit callback is skipped)
    // and the process ends with APP_EXIT_FAILURE.
    [[noreturn]] void AppMain(int argc, char** argv);
    // Calls the exit callback, then ends the process with `code`; a quit with
    // APP_EXIT_SUCCESS from inside the init callback (the game could not
    // start) ends it with APP_EXIT_FAILURE.
    [[noreturn]] void AppQuit(int code);
};

using CAppCallback = CCallback<CApplication*>;
using CErrorCallback = CCallback<std::exception&>;

void AppSetInitCallback(const CAppCallback* const& callback);
void AppSetExitCallback(const CAppCallback* const& callback);
void AppSetErrorCallback(const CErrorCallback* const& callback);

// The program entry: keeps its arguments, splits GetCommandLineA() and calls AppMain.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Splits a command line: blanks and tabs separate, double quotes group (a quote
// inside an unquoted argument is dropped). The strings are written into
// `buffer`, which is replaced; `argv` receives their starts. Returns the count.
int AppSplitCommandLine(const char* line, std::unique_ptr<char[]>& buffer, std::vector<char*>& argv);

// Index of the first argument equal to `text`, or -1.
int AppFindArgument(const std::string& text);
// The argument at `index`, or the empty string outside the vector.
std::string AppGetArgument(int index);
int AppGetArgumentCount();
// The environment variable's value, or the empty string when it is not set.
std::string AppGetEnvironment(const std::string& name);

// What WinMain received.
HINSTANCE AppGetInstance();
int AppGetShowCommand();
LPSTR AppGetCommandLine();
