#include "platform/App.h"

#include "os/entry.h"
#include "os/kernel.h"
#include "platform/Task.h"

#include <cstdlib>
#include <cstring>

namespace {

HINSTANCE g_instance = nullptr;
HINSTANCE g_previousInstance = nullptr;
LPSTR g_commandLine = nullptr;
int g_showCommand = 0;

int g_argc = 0;
char** g_argv = nullptr;
std::unique_ptr<char[]> g_argumentBuffer;
std::vector<char*> g_argumentVector;

CAppCallback* g_initCallback = nullptr;
CAppCallback* g_exitCallback = nullptr;
CErrorCallback* g_errorCallback = nullptr;
// While the init callback runs: a quit then is a failed start.
bool g_starting = false;

// The callbacks go with the other static objects at exit.
struct CallbackSlotsRelease {
    ~CallbackSlotsRelease()
    {
        StoreCallback<CApplication*>(g_initCallback, nullptr);
        StoreCallback<CApplication*>(g_exitCallback, nullptr);
        StoreCallback<std::exception&>(g_errorCallback, nullptr);
    }
} g_callbackSlotsRelease;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

int AppSplitCommandLine(const char* line, std::unique_ptr<char[]>& buffer, std::vector<char*>& argv)
{
    if (!line)
        line = "";
    size_t length = strlen(line);
    buffer.reset(new char[length + 1]);
    argv.clear();

    char* out = buffer.get();
    const char* p = line;
    while (IsBlank(*p))
        ++p;
    while (*p) {
        char* start = out;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"')
                *out++ = *p++;
            if (*p == '"')
                ++p;
        } else {
            while (*p && !IsBlank(*p)) {
                if (*p != '"')
                    *out++ = *p;
                ++p;
            }
        }
        *out++ = '\0';
        argv.push_back(start);
        while (IsBlank(*p))
            ++p;
    }
    return int(argv.size());
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    g_instance = instance;
    g_previousInstance = previous;
    g_commandLine = commandLine;
    g_showCommand = showCommand;

    int count = AppSplitCommandLine(GetCommandLineA(), g_argumentBuffer, g_argumentVector);
    CApplication application;
    application.AppMain(count, g_argumentVector.data());
    return 0;
}

void CApplication::AppMain(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
    int code = APP_EXIT_SUCCESS;
    try {
        g_starting = true;
        InvokeCallback(g_initCallback, this);
        g_starting = false;
        CTask::RunAll();
        InvokeCallback(g_exitCallback, this);
    } catch (std::exception& e) {
        g_starting = false;
        InvokeCallback(g_errorCallback, e);
        code = APP_EXIT_FAILURE;
    }
    OsExit(code);
}

void CApplication::AppQuit(int code)
{
    // The game's init callback quits with 0 when the game cannot start: that is a failure.
    if (g_starting && code == APP_EXIT_SUCCESS)
        code = APP_EXIT_FAILURE;
    g_starting = false;
    InvokeCallback(g_exitCallback, this);
    OsExit(code);
}

void AppSetInitCallback(const CAppCallback* const& callback)
{
    StoreCallback(g_initCallback, callback);
}
void AppSetExitCallback(const CAppCallback* const& callback)
{
    StoreCallback(g_exitCallback, callback);
}
void AppSetErrorCallback(const CErrorCallback* const& callback)
{
    StoreCallback(g_errorCallback, callback);
}

int AppFindArgument(const std::string& text)
{
    for (int i = 0; i < g_argc; ++i) {
        if (g_argv[i] && text == g_argv[i])
            return i;
    }
    return -1;
}

std::string AppGetArgument(int index)
{
    if (index < 0 || index >= g_argc || !g_argv[index])
        return std::string();
    return g_argv[index];
}

int AppGetArgumentCount()
{
    return g_argc;
}

std::string AppGetEnvironment(const std::string& name)
{
    const char* value = getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

HINSTANCE AppGetInstance()
{
    return g_instance;
}
int AppGetShowCommand()
{
    return g_showCommand;
}
LPSTR AppGetCommandLine()
{
    return g_commandLine;
}
