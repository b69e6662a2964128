#include "os/entry.h"

#include <mutex>
#include <vector>

namespace {

std::mutex g_lineMutex;
std::vector<char> g_commandLine { '\0' };

char g_instanceTag;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

LPSTR GetCommandLineA()
{
    std::lock_guard<std::mutex> lock(g_lineMutex);
    return g_commandLine.data();
}

void OsSetCommandLine(const char* line)
{
    std::string text = line ? line : "";
    std::lock_guard<std::mutex> lock(g_lineMutex);
    g_commandLine.assign(text.begin(), text.end());
    g_commandLine.push_back('\0');
}

std::string OsBuildCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        std::string arg;
        for (const char* p = argv[i] ? argv[i] : ""; *p; ++p) {
            if (*p != '"')
                arg += *p;
        }
        bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        if (i > 0)
            line += ' ';
        if (quote)
            line += '"';
        line += arg;
        if (quote)
            line += '"';
    }
    return line;
}

int OsRunWinMain(int argc, const char* const* argv, OsWinMainProc winMain)
{
    OsSetCommandLine(OsBuildCommandLine(argc, argv).c_str());
    char* line = GetCommandLineA();
    // The line WinMain receives starts after the program's name and the blanks after it.
    char* p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && !IsBlank(*p))
            ++p;
    }
    while (IsBlank(*p))
        ++p;
    return winMain(OsGetInstance(), nullptr, p, SW_SHOWDEFAULT);
}

HINSTANCE OsGetInstance()
{
    return reinterpret_cast<HINSTANCE>(&g_instanceTag);
}
