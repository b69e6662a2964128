// The application callbacks: init installs the core's neighbours and creates
// the engine core with the data folder "..\..\Datas" beside the program, an
// interface that shows subtitles, a save manager and the string table, then
// builds the menu from its script; a failed start ends the program with a
// failure code. Exit deletes the core and says what ran.
#include "app/Game.h"

#include "app/Start.h"

#include "core/Core.h"
#include "core/Interface.h"
#include "core/MsgBox.h"
#include "core/SaveManager.h"
#include "game/GameServices.h"
#include "log/Log.h"
#include "os/kernel.h"
#include "os/present.h"
#include "os/window.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/InputScript.h"
#include "platform/Keys.h"
#include "script/ScriptManager.h"
#include "scriptapi/ScriptFunction.h"
#include "sound/SoundManagerEx.h"
#include "sound/SoundStart.h"

#include <cstdio>

namespace {

// The string table the game's core is created with.
const char kStringTable[] = "Txt\\MiraseIII.bin";
// Where the sample game starts when its menu script shows no menu: its first
// level, decor and scene, asked of the frame as the game shell's chapter loader will.
const char kFirstLevelFile[] = "Lvl\\Manor.lvl";
const char kFirstLevel[] = "Manor";
const char kFirstDecor[] = "Hall";
const char kFirstScene[] = "Warp_1";

// The key id of Escape.
constexpr uint32_t kEscape = 1;

// The game core of the program: replays the scripted input due, latches the
// mouse buttons and the Escape key as each frame begins, and counts the frames
// it completes. Escape skips a playing video; in the level it is told to the
// interface's script (sender "Keyboard", action "Esc"), which goes back to the menu.
class CProgramCore : public CCore {
public:
    void OnFrameBegin() override
    {
        StartInputScript().Feed(OsPresentedFrames());
        LatchMouseButtons();
        bool down = IsKeyDown(kEscape);
        m_escape = down && !m_escapeDown;
        m_escapeDown = down;
        if (m_escape && !IsVideoPlaying() && !IsMenuShown() && GetCurLevel())
            if (CInterface* screen = GetCurInterface()) {
                GetScriptManager()->PostActionNotify(screen->GetScriptHandle(), "Keyboard", "Esc", 0, 0);
                m_escape = false;
            }
    }
    bool IsVideoSkipRequested(const char*, bool) override
    {
        bool skip = m_escape;
        m_escape = false;
        return skip;
    }
    void OnFrameEnd(bool completed) override
    {
        if (completed)
            ++m_frames;
        if (!m_processorLogged && CWin32Clock::Global().IsMeasured())
            LogProcessor();
    }
    // Says which processor and clock the engine runs on, once the clock's
    // measurement (on a thread of its own at start-up) is over; a run that ends
    // before it says so.
    void LogProcessor()
    {
        m_processorLogged = true;
        const CWin32Clock& clock = CWin32Clock::Global();
        if (!clock.IsMeasured()) {
            Log("Init : processeur %s (0x%08X), horloge RDTSC en cours de mesure\n", GetCPUName().c_str(),
                CPUFeatures);
            return;
        }
        Log("Init : processeur %s (0x%08X), horloge %s a %.0f Hz, %u MHz\n", GetCPUName().c_str(), CPUFeatures,
            clock.UsesTimeStampCounter() ? "RDTSC" : "QueryPerformanceCounter", clock.Frequency(), GetCPUSpeed());
    }
    long m_frames = 0;
    bool m_processorLogged = false;

private:
    bool m_escape = false;
    bool m_escapeDown = false;
};

// The program's main interface: it shows the subtitles of the movies (the
// player's profile option belongs to the game's own screens).
class CProgramInterface : public CInterface {
public:
    bool GetSubtitleSwitch() const override { return true; }
};

CProgramCore* g_core = nullptr;
bool g_started = false;

void GameInit(CApplication* application)
{
    GameInstallCoreNeighbours();
    InstallScriptPackage();
    // The message box's look: its background and the captions (string-table keys) of its buttons.
    CMsgBox::SetBackground("spr\\I_popup_H.SPR");
    for (int button : { CMsgBox::BUTTON_L1, CMsgBox::BUTTON_L2 })
        CMsgBox::SetButton(button, 185, "spr\\I_popup_H_boutonG.SPR");
    for (int button : { CMsgBox::BUTTON_R1, CMsgBox::BUTTON_R2 })
        CMsgBox::SetButton(button, 186, "spr\\I_popup_H_boutonD.SPR");
    g_core = new CProgramCore;
    CCore::SetInstance(g_core);
    std::string data = ProgramFolder() + "..\\..\\Datas";
    g_started = g_core->Create(data.c_str(), new CProgramInterface, new CSaveManager, kStringTable);
    if (!g_started) {
        fprintf(stderr, "morvane: the engine core could not start (see %s)\n",
            (ProgramFolder() + "report.log").c_str());
        application->AppQuit(APP_EXIT_FAILURE);
    } else if (!g_core->BuildMenu() || !g_core->IsMenuShown()) {
        Log("sample: no menu shown, the game starts in its first level\n");
        g_core->PostLoadLevel(kFirstLevelFile);
        g_core->PostSetStateLevel(kFirstLevel, kFirstDecor, kFirstScene, "");
    }
    Log("Init : programme %s, %d x %d %s, %s\n", ProgramFolder().c_str(), g_core->GetDisplayWidth(),
        g_core->GetDisplayHeight(), g_core->IsFullScreen() ? "plein ecran" : "fenetre",
        OsIsHeadless() ? "sans affichage" : OsDisplayDriver().c_str());
}

void GameExit(CApplication*)
{
    long frames = g_core ? g_core->m_frames : 0;
    int width = g_core ? g_core->GetDisplayWidth() : 0;
    int height = g_core ? g_core->GetDisplayHeight() : 0;
    bool opened = g_core && g_core->GetDirectDrawWindow()->m_opened;
    bool logged = LogWritesFile();
    bool switched = GetLogSwitch();
    if (g_started && !g_core->m_processorLogged)
        g_core->LogProcessor();
    if (g_started)
        Log("Exit : %ld images\n", frames);
    CCore::SetInstance(nullptr);
    g_core = nullptr;
    // The sound device is closed here, not by the library object's end after main,
    // so that a recording of the mix (MORVANE_SOUND_OUT) is finished.
    if (g_SoundLibrary.IsOpened())
        CSoundManagerEx::StaticClose();
    if (!g_started)
        return;
    std::string where = !opened ? "without a window"
        : OsIsHeadless()        ? "headless"
                                : "in a window (" + OsDisplayDriver() + ")";
    printf("morvane: ran the engine core on the sample game for %ld frames at %d x %d %s (%s); log %s\n", frames,
        width, height, where.c_str(), (ProgramFolder() + "config.ini").c_str(),
        logged         ? (ProgramFolder() + "report.log").c_str()
            : switched ? "not written (it could not be created)"
                       : "off (LOG is not 1)");
    fflush(stdout);
}

void GameError(std::exception& e)
{
    Log("%s", e.what());
    fprintf(stderr, "morvane: %s\n", e.what());
}

// Installs the three callbacks before the program entry.
struct AppInstallCallbacks {
    AppInstallCallbacks()
    {
        const CAppCallback* init = new CFunctionCallback<CApplication*>(GameInit);
        const CAppCallback* exit = new CFunctionCallback<CApplication*>(GameExit);
        const CErrorCallback* error = new CFunctionCallback<std::exception&>(GameError);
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
