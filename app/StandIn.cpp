#include "app/StandIn.h"

#include "os/kernel.h"
#include "os/profile.h"
#include "os/user.h"
#include "os/window.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"
#include "platform/Input.h"
#include "platform/Keys.h"
#include "platform/Log.h"
#include "platform/Task.h"

#include <cstdio>

namespace {

// The colour the stand-in clears the back buffer with.
const CColor kClearColour(32, 64, 128, 255);
const int kWidths[4] = { 640, 800, 1024, 1280 };
const int kHeights[4] = { 480, 600, 768, 1024 };

CTask g_frameTask;
CDirectDrawWindow* g_window = nullptr;
long g_frames = 0;
int g_width = 0;
int g_height = 0;

void FrameTick(CTask*)
{
    if (!g_window || !g_window->IsActive())
        return;
    g_window->Clear(kClearColour, false);
    g_window->Flip();
    ++g_frames;
}

// Escape ends the program as the game's exit command does (the quit message);
// Alt+F4 as the engine core's key-up handler does.
void KeyUp(void*)
{
    uint32_t key = LastKeyId();
    if (key == g_KeyIds["escape"])
        PostQuitMessage(0);
    else if (key == g_KeyIds["f4"] && IsKeyDown(g_KeyIds["alt"])) {
        CApplication application;
        application.AppQuit(0);
    }
}

void StandInInit(CApplication* application)
{
    std::string folder = ProgramFolder();
    std::string logPath = folder + "report.log";
    OpenLog(logPath.c_str(), true, true);
    const CWin32Clock& clock = CWin32Clock::Global();
    Log("Init : processeur %s (0x%08X), horloge %s a %.0f Hz\n", GetCPUName().c_str(), CPUFeatures,
        clock.UsesTimeStampCounter() ? "RDTSC" : "QueryPerformanceCounter", clock.Frequency());

    std::string config = folder + "config.ini";
    UINT resolution = GetPrivateProfileIntA("OPTION", "bScreenResolution", 0, config.c_str());
    if (resolution > 3)
        resolution = 0;
    g_width = kWidths[resolution];
    g_height = kHeights[resolution];
    bool fullScreen = GetPrivateProfileIntA("OPTION", "bFullScreen", 0, config.c_str()) == 1;
    bool bits32 = GetPrivateProfileIntA("OPTION", "bUse32BitsScreen", 0, config.c_str()) == 1;

    Log("Init : programme %s, pas de couche de jeu, %d x %d %s, %s\n", folder.c_str(), g_width, g_height,
        fullScreen ? "plein ecran" : "fenetre", OsIsHeadless() ? "sans affichage" : OsDisplayDriver().c_str());

    DXSetConfiguredResolution(g_width, g_height);
    if (!DXCheckSoftwareDisplay("display")) {
        Log("Erreur( CCore \\ CreateWindow ) : Erreur initialisation Direct Draw.\n");
        application->AppQuit(0);
    }
    g_window = new CDirectDrawWindow;
    g_window->Open(g_width, g_height, PixelFormatFromId(bits32 ? PFID_X8R8G8B8 : PFID_R5G6B5),
        fullScreen ? uint32_t(DXMODE_FULLSCREEN) : 0u, CPixelFormat(), "Morvane");

    CFunctionCallback<void*> keyUp(KeyUp);
    StoreCallback<void*>(g_KeyUpHandler, &keyUp);
    CFunctionCallback<CTask*> tick(FrameTick);
    g_frameTask.SetOnTick(&tick);
    g_frameTask.Start();
}

void StandInExit(CApplication*)
{
    Log("Exit : %ld images\n", g_frames);
    bool opened = g_window && g_window->m_opened;
    delete g_window;
    g_window = nullptr;
    std::string where = !opened ? "without a window"
        : OsIsHeadless()        ? "headless"
                                : "in a window (" + OsDisplayDriver() + ")";
    printf("morvane: ran the program frame with its stand-in game layer for %ld frames at %d x %d %s (%s); "
           "log %s\n",
        g_frames, g_width, g_height, where.c_str(), (ProgramFolder() + "config.ini").c_str(),
        LogWritesFile()   ? (ProgramFolder() + "report.log").c_str()
            : GetLogSwitch() ? "not written (it could not be created)"
                             : "off (LOG is not 1)");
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
