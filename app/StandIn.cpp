// Stand-in for the game layer's application callbacks: init opens the log and
// starts a frame task that runs MORVANE_FRAMES frames (3 by default); exit and
// error report what happened. Replaced by the game layer when it lands.
#include "app/StandIn.h"

#include "os/kernel.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Task.h"

#include <cstdio>
#include <cstdlib>

namespace {

CTask g_frameTask;
long g_frameLimit = 3;
long g_frames = 0;

void FrameTick(CTask* task)
{
    ++g_frames;
    if (g_frames >= g_frameLimit)
        task->Stop();
}

void StandInInit(CApplication*)
{
    std::string folder = ProgramFolder();
    std::string logPath = folder + "report.log";
    if (!OpenLog(logPath.c_str(), true, true))
        fprintf(stderr, "morvane: cannot create %s\n", logPath.c_str());

    std::string frames = AppGetEnvironment("MORVANE_FRAMES");
    if (!frames.empty()) {
        char* end = nullptr;
        long value = strtol(frames.c_str(), &end, 10);
        if (end && *end == '\0' && value > 0)
            g_frameLimit = value;
    }
    Log("Init : programme %s, pas de couche de jeu, %ld images\n", folder.c_str(), g_frameLimit);
    const CWin32Clock& clock = CWin32Clock::Global();
    Log("Init : processeur %s (0x%08X), horloge %s a %.0f Hz\n", GetCPUName().c_str(), CPUFeatures,
        clock.UsesTimeStampCounter() ? "RDTSC" : "QueryPerformanceCounter", clock.Frequency());

    CFunctionCallback<CTask*> tick(FrameTick);
    g_frameTask.SetOnTick(&tick);
    g_frameTask.Start();
}

void StandInExit(CApplication*)
{
    Log("Exit : %ld images\n", g_frames);
    printf("morvane: ran the program frame with its stand-in game layer for %ld frames (%s); log %s\n",
        g_frames, (ProgramFolder() + "config.ini").c_str(),
        GetLogSwitch() ? (ProgramFolder() + "report.log").c_str() : "off (LOG is not 1)");
    fflush(stdout);
}

void StandInError(std::exception& e)
{
    Log("%s", e.what());
    fprintf(stderr, "morvane: %s\n", e.what());
}

// Installs the three callbacks before the program entry.
struct AppInstallCallbacks {
    AppInstallCallbacks()
    {
        const CAppCallback* init = new CFunctionCallback<CApplication*>(StandInInit);
        const CAppCallback* exit = new CFunctionCallback<CApplication*>(StandInExit);
        const CErrorCallback* error = new CFunctionCallback<std::exception&>(StandInError);
        AppSetInitCallback(init);
        AppSetExitCallback(exit);
        AppSetErrorCallback(error);
        delete init;
        delete exit;
        delete error;
    }
} g_appInstallCallbacks;

} // namespace

std::string ProgramFolder()
{
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return std::string();
    std::string folder(path, n);
    size_t slash = folder.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}
