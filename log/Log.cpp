#include "log/Log.h"

#include "os/codepage.h"
#include "os/debugout.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::atomic<bool> g_logSwitch { false };
// Never destroyed: static destructors may still log while the program exits.
std::string& g_logPath = *new std::string;
bool g_toFile = true;
bool g_toDebugger = true;
bool g_fileCreated = false;

const char g_ruleLine[] = "//=========================================//";
const char g_titleLine[] = "// Velto engine log =======================//";

} // namespace

void SetLogSwitch(bool on)
{
    g_logSwitch = on;
}
bool GetLogSwitch()
{
    return g_logSwitch;
}

bool LogWritesFile()
{
    return g_logSwitch && g_fileCreated;
}

void ResetLog()
{
    g_logSwitch = false;
    g_logPath.clear();
    g_toFile = true;
    g_toDebugger = true;
    g_fileCreated = false;
}

bool OpenLog(const char* path, bool toFile, bool toDebugger)
{
    if (!g_logSwitch)
        return true;
    g_toDebugger = toDebugger;
    if (!path) {
        g_toFile = false;
        return true;
    }
    bool created = false;
    if (FILE* f = fopen(path, "w")) {
        fclose(f);
        created = true;
    } else if (toFile) {
        // Said where the player looks, whatever the debugger output does.
        fprintf(stderr, "morvane: cannot create the log %s: %s\n", path, strerror(errno));
    }
    g_logPath = path;
    g_toFile = toFile;
    g_fileCreated = created && toFile;

    Log("%s", g_ruleLine);
    Log("%s", g_titleLine);
    Log("%s", g_ruleLine);
    time_t now = time(nullptr);
    char when[64];
    if (!ctime_r(&now, when))
        strcpy(when, "?\n");
    Log("// Debugging : %s", when);
    Log("%s", g_ruleLine);
    return created;
}

void LogV(const char* format, va_list args)
{
    if (!g_logSwitch || !format || !*format)
        return;
    char line[LOG_LINE_SIZE];
    vsnprintf(line, sizeof line, format, args);
    size_t length = strlen(line);
    bool endsWithNewline = length > 0 && line[length - 1] == '\n';

    if (g_toDebugger) {
        OutputDebugStringA(line);
        if (!endsWithNewline)
            OutputDebugStringA("\n");
    }
    if (g_toFile && !g_logPath.empty()) {
        // Opened and closed for every line: the file is complete after each one.
        FILE* f = fopen(g_logPath.c_str(), "a");
        if (!f)
            return;
        // The engine's text is in the game's code page; the file is UTF-8.
        fputs(OsAnsiToUtf8(std::string_view(line, length)).c_str(), f);
        if (!endsWithNewline)
            fputc('\n', f);
        fclose(f);
    }
}

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}
