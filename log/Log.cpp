#include "log/Log.h"

#include "os/codepage.h"
#include "os/debugout.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_logSwitch { false };
// Never destroyed: static destructors may still log while the program exits.
std::string& g_logPath = *new std::string;
bool g_toFile = true;
bool g_toDebugger = true;
bool g_fileCreated = false;
// Lines written before the file opens, for the file (at most kPendingLines).
constexpr size_t kPendingLines = 256;
std::mutex g_pendingLock;
std::vector<std::string>& g_pending = *new std::vector<std::string>;
bool g_opened = false;
// A line that could not reach the file was said on the standard error stream.
std::atomic<bool> g_writeFailureSaid { false };
// The last error lines that reached no file (kept in UTF-8, without their newline).
constexpr size_t kKeptErrors = 4;
std::mutex g_errorLock;
std::vector<std::string>& g_unwrittenErrors = *new std::vector<std::string>;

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
    std::lock_guard<std::mutex> hold(g_pendingLock);
    g_pending.clear();
    g_opened = false;
    g_writeFailureSaid = false;
    std::lock_guard<std::mutex> keep(g_errorLock);
    g_unwrittenErrors.clear();
}

std::vector<std::string> LogUnwrittenErrors()
{
    std::lock_guard<std::mutex> keep(g_errorLock);
    return g_unwrittenErrors;
}

namespace {

// Appends one line (already in UTF-8, with its newline) to the file; a failure
// (the folder removed, a full disc) is said once on the standard error stream.
void AppendToFile(const std::string& text)
{
    errno = 0;
    FILE* f = fopen(g_logPath.c_str(), "a");
    bool written = f && fputs(text.c_str(), f) >= 0;
    if (f && fclose(f) != 0)
        written = false;
    if (!written && !g_writeFailureSaid.exchange(true))
        fprintf(stderr, "morvane: cannot write the log %s: %s (said once; its lines go on to the debugger "
            "output)\n", g_logPath.c_str(), errno ? strerror(errno) : "write error");
}

} // namespace

bool OpenLog(const char* path, bool toFile, bool toDebugger)
{
    if (!g_logSwitch)
        return true;
    g_toDebugger = toDebugger;
    if (!path) {
        g_toFile = false;
        std::lock_guard<std::mutex> hold(g_pendingLock);
        g_pending.clear();
        g_opened = true;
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
    // A file that cannot be made was said already.
    g_writeFailureSaid = !created && toFile;

    Log("%s", g_ruleLine);
    Log("%s", g_titleLine);
    Log("%s", g_ruleLine);
    time_t now = time(nullptr);
    char when[64];
    if (!ctime_r(&now, when))
        strcpy(when, "?\n");
    Log("// Debugging : %s", when);
    Log("%s", g_ruleLine);
    // The lines said before the file opened (the start's reports) follow the banner.
    std::vector<std::string> pending;
    {
        std::lock_guard<std::mutex> hold(g_pendingLock);
        pending.swap(g_pending);
        g_opened = true;
    }
    if (g_toFile)
        for (const std::string& line : pending)
            AppendToFile(line);
    return created;
}

namespace {

// Keeps an error line that no file receives (the log switched off, or its file
// not made), the last kKeptErrors of them.
void KeepUnwrittenError(const char* format, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof line, format, args);
    if (strncmp(line, "Erreur", 6) != 0)
        return;
    std::string text = OsAnsiToUtf8(std::string_view(line, strcspn(line, "\n")));
    std::lock_guard<std::mutex> keep(g_errorLock);
    if (g_unwrittenErrors.size() == kKeptErrors)
        g_unwrittenErrors.erase(g_unwrittenErrors.begin());
    g_unwrittenErrors.push_back(std::move(text));
}

} // namespace

void LogV(const char* format, va_list args)
{
    if (!format || !*format)
        return;
    // Only error formats are looked at (or a whole line passed as "%s"): a log
    // switched off costs nothing on other lines.
    if (!(g_logSwitch && g_fileCreated) && (strncmp(format, "Erreur", 6) == 0 || strcmp(format, "%s") == 0)) {
        va_list copy;
        va_copy(copy, args);
        KeepUnwrittenError(format, copy);
        va_end(copy);
    }
    if (!g_logSwitch)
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
    if (!g_toFile)
        return;
    // The engine's text is in the game's code page; the file is UTF-8.
    std::string text = OsAnsiToUtf8(std::string_view(line, length));
    if (!endsWithNewline)
        text += '\n';
    if (g_logPath.empty()) {
        std::lock_guard<std::mutex> hold(g_pendingLock);
        if (!g_opened && g_pending.size() < kPendingLines)
            g_pending.push_back(std::move(text));
        return;
    }
    // Opened and closed for every line: the file is complete after each one.
    AppendToFile(text);
}

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}
