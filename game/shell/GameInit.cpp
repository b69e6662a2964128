#include "game/shell/GameInit.h"

#include "core/MsgBox.h"
#include "game/interface/MainInterface.h"
#include "game/shell/GameCore.h"
#include "game/shell/GameSave.h"
#include "log/Log.h"
#include "os/kernel.h"
#include "os/ole.h"
#include "os/user.h"
#include "platform/App.h"
#include "sound/SoundManagerEx.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace {

SGameProgram g_program;

// The string table of the game's texts.
const char kStringTable[] = "Txt\\MiraseIII.bin";
// The wait after COM's start and after the core's end.
constexpr DWORD kSettleMilliseconds = 1000;
// The override cursor: shown instead of the selected one while the core's override is on.
constexpr uint32_t kOverrideCursor = 14;
constexpr uint32_t kTitleText = 1324;
// The message box's look: its background, and for each of its four button
// styles the button's sprite and its caption (a text of the string table).
const char kBoxBackground[] = "spr\\I_popup_H.SPR";
const char kBoxLeft[] = "spr\\I_popup_H_boutonG.SPR";
const char kBoxRight[] = "spr\\I_popup_H_boutonD.SPR";
constexpr int32_t kBoxYes = 185;
constexpr int32_t kBoxNo = 186;
constexpr uint32_t kProfileCount = 5;

// A whole number from decimal text (its leading digits, after an optional sign); 0 when none.
int WholeNumber(const std::string& text)
{
    return atoi(text.c_str());
}

void SetScriptNumber(CGameCore* core, const char* name, float number)
{
    ScriptValue value {};
    value.number = number;
    core->GetScriptManager()->SetValueWithName(name, SCRIPT_VALUE_NUMBER, &value);
}

void StartFirstScreen(CGameCore* core)
{
    std::string loadAndSet;
    core->GetMemoVar("sLoadAndSet", loadAndSet);
    if (loadAndSet.empty()) {
        core->StartPuzzle("Profiles");
        return;
    }
    if (loadAndSet == "serpent") {
        core->StartPuzzle("Serpent");
        return;
    }
    if (loadAndSet == "coffret") {
        core->StartPuzzle("Coffret");
        return;
    }
    // A start straight into a place of the game, with the first profile.
    core->SendCommand("SetProfile", "Profile1");
    const char* profile = core->SendCommand("GetProfile", "");
    if (CSaveManager* saves = core->GetSaveManager())
        saves->ListSlots(profile ? profile : "");
    core->ReInitGame();
    std::string chapter, quest;
    core->GetMemoVar("nChapitre", chapter);
    core->GetMemoVar("nQuete", quest);
    SetScriptNumber(core, "nChapitre", float(WholeNumber(chapter)));
    SetScriptNumber(core, "nQuete", float(WholeNumber(quest)));
    SetScriptNumber(core, "bInGame", 2.0f);
    if (auto* sounds = dynamic_cast<CSoundManagerEx*>(core->GetSoundManager()))
        sounds->StopSound("MusiqueInterface");
    core->SendCommand("LoadAndSet", loadAndSet.c_str());
}

} // namespace

void GameSetProgram(const SGameProgram& program)
{
    g_program = program;
}

std::string ProgramFolder()
{
    std::vector<char> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return std::string();
        if (n < path.size()) {
            std::string file(path.data(), n);
            size_t slash = file.find_last_of("/\\");
            return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
        }
        path.resize(path.size() * 2);
    }
}

std::string GameDataFolder()
{
    return ProgramFolder() + "..\\..\\Datas";
}

bool GameInit()
{
    CGameCore* core = g_program.newCore ? g_program.newCore() : new (std::nothrow) CGameCore;
    if (!core)
        return false;
    CCore::SetInstance(core);
    CMainInterface* interface = new (std::nothrow) CMainInterface;
    if (!interface)
        return false;
    CGameSave* saves = new (std::nothrow) CGameSave;
    if (!saves) {
        delete interface;
        return false;
    }
    std::string data = GameDataFolder();
    // The game runs at 800 x 600: a configured value is replaced, and said so.
    std::string configured;
    core->GetMemoVar("bScreenResolution", configured);
    if (configured != "1")
        Log("Init : bScreenResolution = \"%s\" de config.ini remplace par \"1\" (800 x 600)\n", configured.c_str());
    core->SetMemoVar("bScreenResolution", "1");
    if (!core->Create(data.c_str(), interface, saves, kStringTable))
        return false;
    for (uint32_t i = 1; i <= kProfileCount; ++i)
        core->CreateProfile(("Profile" + std::to_string(i)).c_str());
    core->GetScreenEffects().Init();
    core->BuildMenu();
    core->SetMessageBoxBackground(kBoxBackground);
    CMsgBox::SetButton(CMsgBox::BUTTON_L1, kBoxYes, kBoxLeft);
    CMsgBox::SetButton(CMsgBox::BUTTON_R1, kBoxNo, kBoxRight);
    CMsgBox::SetButton(CMsgBox::BUTTON_L2, kBoxNo, kBoxRight);
    CMsgBox::SetButton(CMsgBox::BUTTON_R2, kBoxYes, kBoxLeft);
    core->SetMenuCursor(kOverrideCursor);
    core->SetCursorLoops();
    SetWindowTextA(core->GetDirectDrawWindow()->m_window, core->GetStringManager().GetString(kTitleText));
    StartFirstScreen(core);
    return true;
}

void GameInitCallback(CApplication* application)
{
    CoInitialize(nullptr);
    Sleep(kSettleMilliseconds);
    if (!GameInit())
        application->AppQuit(APP_EXIT_FAILURE);
}

void GameExitCallback(CApplication*)
{
    CCore::SetInstance(nullptr);
    Sleep(kSettleMilliseconds);
    CoUninitialize();
}

void GameErrorCallback(std::exception& exception)
{
    Log("%s", exception.what());
}
