// The program's part of the game's start and end: the core's neighbours and
// the script package installed before the game starts, the scripted input
// replayed as each frame begins, the frames counted, and what ran said at the
// end. The game itself starts and ends through the game shell (GameInit).
#include "app/Game.h"

#include "app/Start.h"

#include "core/Interface.h"
#include "core/Menu.h"
#include "core/ScreenInput.h"
#include "core/ScriptObject.h"
#include "game/GameServices.h"
#include "game/screens/PuzzleLoader.h"
#include "game/shell/GameCore.h"
#include "game/shell/GameInit.h"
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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Where the sample game starts when its menu script shows no menu: its first
// level, decor and scene.
const char kFirstLevelFile[] = "Lvl\\Manor.lvl";
const char kFirstLevel[] = "Manor";
const char kFirstDecor[] = "Hall";
const char kFirstScene[] = "Warp_1";

// The keys told to the interface's script in the level (sender "Keyboard"):
// Escape, O for the options, P for the serpent puzzle, C for the crypt, J for
// the journal and B for the puzzle box.
const struct {
    uint32_t id;
    const char* action;
} kLevelKeys[] = { { 1, "Esc" }, { 24, "Options" }, { 25, "Serpent" }, { 46, "Crypte" },
    { 36, "Journal" }, { 48, "Coffret" },
    // F8 prints the card on view in the documentation base, F9 the screen; these two
    // reach a screen opened from the menu too.
    { 66, "Print" }, { 67, "PrintScreen" } };
constexpr size_t kFirstPrintKey = 6;
constexpr size_t kEscapeKey = 0;

// The game core of the program: replays the scripted input due before the
// game core latches the buttons, and counts the frames it completes. A key of
// kLevelKeys pressed in the level, with no screen or puzzle running over it, is
// told to the interface's script: Escape
// goes back to the menu, O opens the options, P the serpent puzzle, C the crypt,
// J the journal, B the puzzle box. A key pressed while a transition runs (the
// hall's cross-fade, a screen's fade) is dropped: what it would start could only
// begin once the transition is over, after a later key had already been told.
// A key dropped is said in the log with what held it (the transition, a movie,
// the menu, the screen or puzzle shown, over the level or with no game), so
// that a key that opened nothing can be told from a key lost.
// F8 and F9, which only the screen shown can answer (the documentation base
// prints), are said with the screen or the level they were told to, so that a
// print key that printed nothing is seen to have reached a screen that has no
// print of its own.
class CProgramCore : public CGameCore {
public:
    void OnFrameBegin() override
    {
        StartInputScript().Feed(OsPresentedFrames());
        CGameCore::OnFrameBegin();
        const double now = ClockNow() * 1000.0;
        for (size_t k = 0; k < std::size(kLevelKeys); ++k) {
            bool down = IsKeyDown(kLevelKeys[k].id);
            bool pressed = down && !m_keyDown[k];
            if (!down && m_keyDown[k])
                m_keyGestures[k].Release(now);
            m_keyDown[k] = down;
            if (!pressed)
                continue;
            // The key pressed again at once after it closed a screen: the same
            // gesture, which that screen took.
            if (m_keyGestures[k].Press(now, 0, 0, ScreenInput().book)) {
                Log("Clavier : touche %s non transmise, du geste qui a ferme l'ecran %s\n",
                    KeyName(kLevelKeys[k].id), ScreenInput().closedScreen.c_str());
                continue;
            }
            if (k == kEscapeKey && TellEscapeToScreen())
                continue;
            std::string held = WhatHoldsKey(k);
            if (!held.empty()) {
                Log(GetCurLevel() || IsOnWayIntoLevel() ? "Clavier : touche %s non transmise au niveau (%s)\n"
                                                        : "Clavier : touche %s non transmise (%s)\n",
                    KeyName(kLevelKeys[k].id), held.c_str());
                continue;
            }
            CInterface* screen = GetCurInterface();
            // F8 and F9 go to whatever screen is shown, which alone knows whether it
            // prints: said with that screen, as Escape is.
            if (k >= kFirstPrintKey) {
                CScriptObject* module = GetRunningModule();
                if (!screen)
                    Log("Clavier : touche %s non transmise (aucun ecran)\n", KeyName(kLevelKeys[k].id));
                else if (module)
                    Log("Clavier : touche %s transmise a l'ecran (module %s)\n", KeyName(kLevelKeys[k].id),
                        module->GetName().c_str());
                else
                    Log("Clavier : touche %s transmise au niveau\n", KeyName(kLevelKeys[k].id));
            }
            if (screen)
                GetScriptManager()->PostActionNotify(
                    screen->GetScriptHandle(), "Keyboard", kLevelKeys[k].action, 0, 0);
        }
    }
    void OnFrameEnd(bool completed) override
    {
        CGameCore::OnFrameEnd(completed);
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
    // Escape over a screen shown instead of the level goes to that screen's script,
    // which may take it as its way back (sender "Keyboard", action "Esc"): the menu's
    // page, the interface of a module that has one of its own (a puzzle, the
    // journal...), or the script of a module shown over the level's interface (a
    // close-up; the credits, which read Escape themselves too); a screen whose way back
    // is its own (the galleries) takes it itself. The chapter's loading screen has no
    // way back. Said in the log; true when told.
    bool TellEscapeToScreen()
    {
        if (IsTransitionRunning() || IsVideoPlaying())
            return false;
        std::string screen;
        uint32_t handle = SCRIPT_NO_HANDLE;
        CScriptObject* module = GetRunningModule();
        CInterface* current = GetCurInterface();
        if (module && module->GetName() != CPuzzleLoader::kModuleName) {
            screen = "module " + module->GetName();
            handle = current && current != GetMainInterface() ? current->GetScriptHandle() : module->GetScriptHandle();
        } else if (!module && IsMenuShown() && GetMenu() && GetMenu()->GetCurrentPage()
            && GetMenu()->GetCurrentPage()->IsActive()) {
            screen = "page " + GetMenu()->GetCurrentPage()->GetName();
            handle = GetMenu()->GetCurrentPage()->GetScriptHandle();
        }
        if (handle == SCRIPT_NO_HANDLE)
            return false;
        Log("Clavier : touche %s transmise a l'ecran (%s)\n", KeyName(kLevelKeys[kEscapeKey].id), screen.c_str());
        if (module && current && current != GetMainInterface() && current->TakeEscape())
            return true;
        GetScriptManager()->PostActionNotify(handle, "Keyboard", kLevelKeys[kEscapeKey].action, 0, 0);
        return true;
    }
    // A movie over the screen (the opening movie among them), the chapter's
    // loading screen or a level on its way: the way into a level, before one is
    // current. A key dropped then is said too.
    bool IsOnWayIntoLevel()
    {
        CScriptObject* module = GetRunningModule();
        return IsVideoPlaying() || (module && module->GetName() == CPuzzleLoader::kModuleName) || IsSwitchPending()
            || IsLoadAndSetActive();
    }

private:
    // Why the level key k pressed now is not told to the scripts: empty when it is
    // told. The level's keys go to the level while it is what the player sees: a
    // screen or a puzzle that runs over it (the credits, say, which leave the
    // in-game interface current) would otherwise start another screen over itself.
    std::string WhatHoldsKey(size_t k)
    {
        if (IsTransitionRunning())
            return "transition en cours";
        if (IsVideoPlaying())
            return "film en cours";
        if (IsMenuShown())
            return "menu affiche";
        CScriptObject* module = GetRunningModule();
        if (k < kFirstPrintKey && module)
            return "module " + module->GetName() + " en cours";
        if (!GetCurLevel() && !(k >= kFirstPrintKey && module))
            return "aucun niveau";
        return {};
    }
    static const char* KeyName(uint32_t id)
    {
        const auto name = g_KeyNames.find(id);
        return name != g_KeyNames.end() ? name->second.c_str() : "?";
    }
    bool m_keyDown[std::size(kLevelKeys)] = {};
    CPressGesture m_keyGestures[std::size(kLevelKeys)];
};

CGameCore* NewProgramCore()
{
    return new CProgramCore;
}

CProgramCore* ProgramCore()
{
    return dynamic_cast<CProgramCore*>(CCore::Existing());
}

bool g_started = false;

// MORVANE_CPU_FEATURES (a 32-bit number, hexadecimal after "0x") stands for the
// probe's processor feature word before the renderers are made, so that a run
// draws with the routines of the processor class that word selects.
void ForceProcessorFeatures()
{
    const char* text = std::getenv("MORVANE_CPU_FEATURES");
    if (!text || !*text)
        return;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (*end || errno || value > 0xFFFFFFFFull || *text == '-') {
        Log("Erreur ( Init ) : MORVANE_CPU_FEATURES=%s n'est pas un mot de 32 bits, le mot du processeur reste 0x%08X !\n",
            text, CPUFeatures);
        return;
    }
    CPUFeatures = uint32_t(value);
    Log("Init : mot de fonctions du processeur impose, 0x%08X\n", CPUFeatures);
}

void ProgramInit(CApplication* application)
{
    ForceProcessorFeatures();
    GameInstallCoreNeighbours();
    InstallScriptPackage();
    SGameProgram program;
    program.newCore = NewProgramCore;
    GameSetProgram(program);
    GameInitCallback(application);
    CProgramCore* core = ProgramCore();
    g_started = core && core->IsCreated();
    if (!g_started)
        return;
    if (!core->IsMenuShown()) {
        Log("sample: no menu shown, the game starts in its first level\n");
        core->PostLoadLevel(kFirstLevelFile);
        core->PostSetStateLevel(kFirstLevel, kFirstDecor, kFirstScene, "");
    }
    Log("Init : programme %s, %d x %d %s, %s\n", ProgramFolder().c_str(), core->GetDisplayWidth(),
        core->GetDisplayHeight(), core->IsFullScreen() ? "plein ecran" : "fenetre",
        OsIsHeadless() ? "sans affichage" : OsDisplayDriver().c_str());
}

// The core could not start and no log file says why: its last error lines go
// to the standard error stream instead.
void SayStartFailure(bool switched)
{
    const std::vector<std::string> errors = LogUnwrittenErrors();
    fprintf(stderr, "morvane: the engine core could not start; no log says why (%s)%s\n",
        switched ? "report.log could not be written" : "LOG is not 1 in config.ini",
        errors.empty() ? "" : ", its last error lines:");
    for (const std::string& line : errors)
        fprintf(stderr, "morvane:   %s\n", line.c_str());
}

void ProgramExit(CApplication* application)
{
    CProgramCore* core = ProgramCore();
    long frames = core ? core->m_frames : 0;
    int width = core ? core->GetDisplayWidth() : 0;
    int height = core ? core->GetDisplayHeight() : 0;
    bool opened = core && core->GetDirectDrawWindow()->m_opened;
    bool logged = LogWritesFile();
    bool switched = GetLogSwitch();
    if (g_started && !core->m_processorLogged)
        core->LogProcessor();
    // The failures that came again and again, each with its count.
    LogRepeatedFailures();
    if (g_started)
        Log("Exit : %ld images\n", frames);
    else if (logged)
        fprintf(stderr, "morvane: the engine core could not start (see %s)\n",
            (ProgramFolder() + "report.log").c_str());
    else
        SayStartFailure(switched);
    GameExitCallback(application);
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

void ProgramError(std::exception& e)
{
    GameErrorCallback(e);
    fprintf(stderr, "morvane: %s\n", e.what());
}

// Installs the three callbacks before the program entry.
struct AppInstallCallbacks {
    AppInstallCallbacks()
    {
        const CAppCallback* init = new CFunctionCallback<CApplication*>(ProgramInit);
        const CAppCallback* exit = new CFunctionCallback<CApplication*>(ProgramExit);
        const CErrorCallback* error = new CFunctionCallback<std::exception&>(ProgramError);
        AppSetInitCallback(init);
        AppSetExitCallback(exit);
        AppSetErrorCallback(error);
        delete init;
        delete exit;
        delete error;
    }
} g_appInstallCallbacks;

} // namespace
