// Provisional log: lines go to standard error while the switch is on.
#include "platform/Log.h"

#include <cstdio>
#include <cstring>

namespace {
bool g_logSwitch = false;
}

void SetLogSwitch(bool on) { g_logSwitch = on; }
bool GetLogSwitch() { return g_logSwitch; }

bool OpenLog(const char*, bool, bool) { return true; }

void LogV(const char* format, va_list args)
{
    if (!g_logSwitch || !format || !*format)
        return;
    char line[65536];
    vsnprintf(line, sizeof line, format, args);
    size_t n = strlen(line);
    fputs(line, stderr);
    if (n == 0 || line[n - 1] != '\n')
        fputc('\n', stderr);
}

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}
