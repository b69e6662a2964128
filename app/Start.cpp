#include "app/Start.h"

#include "log/Log.h"
#include "os/faults.h"
#include "os/present.h"
#include "os/profile.h"
#include "os/threads.h"
#include "os/window.h"
#include "platform/App.h"
#include "platform/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A headless frame's least length: 25 frames a second. The sample's replayed
// sessions wait for fades and slides in frames, so a frame must carry at least
// this much game time on any machine.
constexpr long kHeadlessFrameMs = 40;
constexpr long kLongestFrameMs = 1000;

std::mutex g_lock;
CInputScript g_inputScript;
std::string g_configPath;
std::set<std::string> g_reported;

void ReportDefault(LPCSTR fileName, LPCSTR section, LPCSTR key, LPCSTR value, const char* why)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!fileName || g_configPath != fileName
            || !g_reported.insert(std::string(section) + '\n' + key).second)
            return;
    }
    StartReport("Erreur ( Programme \\ Configuration ) : %s illisible (%s) : [%s] %s = \"%s\" par defaut",
        fileName, why, section, key, value);
}

long EnvironmentCount(const char* name, long fallback)
{
    std::string text = AppGetEnvironment(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    return end && *end == '\0' && value >= 0 ? value : fallback;
}

} // namespace

void StartReport(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Log("%s", line);
    if (!LogWritesFile())
        fprintf(stderr, "morvane: %s\n", line);
}

void StartWatchConfiguration(const std::string& configPath)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_configPath = configPath;
        g_reported.clear();
    }
    OsSetProfileDefaultHook(ReportDefault);
}

void StartCheckResolution(const std::string& configPath)
{
    char text[64];
    GetPrivateProfileStringA("OPTION", "bScreenResolution", "0", text, sizeof text, configPath.c_str());
    // The key is read as a whole number (atoi); 0 to 3 name the four sizes.
    int value = atoi(text);
    if (text[0] && (value < 0 || value > 3))
        StartReport("Erreur ( Programme \\ Configuration ) : bScreenResolution = %s hors de 0 a 3 : 640 x 480",
            text);
}

bool StartInput()
{
    std::string path = AppGetEnvironment("MORVANE_INPUT");
    if (path.empty())
        return true;
    std::string error;
    if (!g_inputScript.Load(path, &error)) {
        Log("Erreur ( Programme \\ Entrees ) : MORVANE_INPUT %s : %s", path.c_str(), error.c_str());
        fprintf(stderr, "morvane: cannot replay MORVANE_INPUT=%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

CInputScript& StartInputScript()
{
    return g_inputScript;
}

bool StartPresentation()
{
    // Headless, a replayed session ends some frames after its last event.
    long headless = g_inputScript.Events().empty() ? 3 : long(g_inputScript.LastFrame()) + 30;
    OsSetPresentLimit(unsigned(EnvironmentCount("MORVANE_FRAMES", OsIsHeadless() ? headless : 0)));
    // Headless, frames come at a display's pace: a replayed session sees as much game time
    // pass between two of its events on any machine at least as fast as that.
    OsSetPresentPace(unsigned(
        std::min(EnvironmentCount("MORVANE_FRAME_MS", OsIsHeadless() ? kHeadlessFrameMs : 0), kLongestFrameMs)));
    std::string folder = AppGetEnvironment("MORVANE_CAPTURE");
    // A replayed or captured session runs on the replay clock: each presented frame
    // is one step of game time, whatever the machine's speed or load, and no frame
    // waits for the wall clock.
    if (!AppGetEnvironment("MORVANE_INPUT").empty() || !folder.empty())
        OsStartReplayClock(DWORD(std::min(EnvironmentCount("MORVANE_FRAME_MS", kHeadlessFrameMs), kLongestFrameMs)));
    if (!folder.empty()) {
        struct stat info;
        const char* problem = nullptr;
        if (stat(folder.c_str(), &info) != 0)
            problem = strerror(errno);
        else if (!S_ISDIR(info.st_mode))
            problem = "not a folder";
        else if (access(folder.c_str(), W_OK | X_OK) != 0)
            problem = strerror(errno);
        if (problem) {
            Log("Erreur ( Programme \\ Capture ) : MORVANE_CAPTURE %s : %s", folder.c_str(), problem);
            fprintf(stderr, "morvane: cannot capture frames into MORVANE_CAPTURE=%s: %s\n", folder.c_str(),
                problem);
            return false;
        }
    }
    OsSetCaptureFolder(folder);
    OsSetMemoryLog(AppGetEnvironment("MORVANE_MEMORY"));
    OsSetCaptureFailureHook([](const char* file, const char* why) {
        Log("Erreur ( Programme \\ Capture ) : %s : %s", file, why);
    });
    return true;
}

bool StartFaults()
{
    std::string error;
    if (!osfaults::InjectFromEnvironment(error)) {
        Log("Erreur ( Programme \\ Pannes ) : %s", error.c_str());
        fprintf(stderr, "morvane: %s\n", error.c_str());
        return false;
    }
    if (!osfaults::InjectedCall().empty())
        fprintf(stderr, "morvane: MORVANE_FAULT: %s fails\n", osfaults::InjectedCall().c_str());
    if (!AppGetEnvironment("MORVANE_CALLS").empty())
        osfaults::SetFrameStamp(OsPresentedFrames);
    return true;
}

int StartEnd(int exitCode)
{
    // Threads still waiting on the replay clock measure their time-outs on the wall clock from now.
    OsStopReplayClock();
    osfaults::WriteCallList();
    if (OsCaptureFailed() && exitCode == 0) {
        fprintf(stderr, "morvane: some frames could not be captured: exit code %d\n", APP_EXIT_FAILURE);
        return APP_EXIT_FAILURE;
    }
    return exitCode;
}

void StartAtExit(int exitCode)
{
    const int code = StartEnd(exitCode);
    if (code != exitCode)
        std::exit(code);
}
