// The engine-wide functions of the script API: log, random numbers, the script API's own
// tonumber and tostring, the game version; and the raw functions' registration.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/Menu.h"
#include "core/SaveManager.h"
#include "core/ScriptObject.h"
#include "log/Log.h"
#include "os/crtrand.h"
#include "platform/Input.h"
#include "script/ScriptManager.h"
#include "scriptapi/ScriptFunction.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

// Gives scripts their engine-wide calls: number conversion, cursor, message boxes, puzzles,
// running another script and more. Nothing here keeps the core: functions that need it ask
// CCore::Existing() on each call and, when it is null, do nothing or return a fallback such as -1,
// 0 or an empty string. Control then passes straight to the core, its script manager or the
// current interface. The raw functions are bound to Lua globals by name; registering and
// unregistering both leave the state they were given in g_pScriptLuaState.
lua_State* g_pScriptLuaState = nullptr;

// Cuts towards zero, so 3.9 gives 3 and -3.9 gives -3; whatever does not fit, NaN included, gives
// INT32_MIN.
int32_t ScriptWhole(double value)
{
    // The test is written as a negation so that NaN, which fails both comparisons, is caught too.
    // The bounds lie one beyond the integer range because the cast drops the fraction:
    // 2147483647.9 still fits. Casting a value outside them would be undefined behaviour.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

namespace {

int g_version[3] = {0, 0, 0};

lua_State* CoreLuaState()
{
    CCore* core = CCore::Existing();
    return core ? core->GetScriptManager()->GetLuaState() : nullptr;
}

struct RawFunction {
    const char* name;
    lua_CFunction function;
};
// Both registering and unregistering walk this table, so an entry added here is covered by both.
// These functions take the Lua state itself because they return several results.
constexpr RawFunction kRawFunctions[] = {
    {"SetCurChapter", CScriptFunction::SetCurChapter},
    {"SetCurSubChapter", CScriptFunction::SetCurSubChapter},
    {"GetCard", CScriptFunction::GetCard},
};

} // namespace

void CScriptFunction::RegisterRawFunctions()
{
    RegisterRawFunctions(CoreLuaState());
}

void CScriptFunction::UnregisterRawFunctions()
{
    UnregisterRawFunctions(CoreLuaState());
}

void CScriptFunction::RegisterRawFunctions(lua_State* L)
{
    // Set before the null test, so that passing null clears the global.
    g_pScriptLuaState = L;
    if (!L)
        return;
    for (const RawFunction& raw : kRawFunctions) {
        // No upvalues; lua_setglobal pops the closure, so the stack ends as it began.
        lua_pushcclosure(L, raw.function, 0);
        lua_setglobal(L, raw.name);
    }
}

void CScriptFunction::UnregisterRawFunctions(lua_State* L)
{
    g_pScriptLuaState = L;
    if (!L)
        return;
    for (const RawFunction& raw : kRawFunctions) {
        // A global set to nil no longer exists for Lua, so a later call by that name is a script
        // error.
        lua_pushnil(L);
        lua_setglobal(L, raw.name);
    }
}

void CScriptFunction::Log(const char* text)
{
    ::Log("%s", text ? text : "");
}

int CScriptFunction::Random(int limit)
{
    uint32_t r = static_cast<uint32_t>(os::CrtRand());
    // Scales the draw in unsigned 32-bit arithmetic: a draw of 16384 with limit 10 gives 163840 /
    // 32767 = 5, and a draw of 32767 gives the limit itself. For draws up to 32767 the product
    // stays exact for limits up to 131076.
    return static_cast<int>(r * static_cast<uint32_t>(limit) / 32767u);
}

int CScriptFunction::tonumber(const char* text)
{
    // atof reads the leading number and gives 0 where there is none: "12.9abc" becomes 12, "1e10"
    // becomes INT32_MIN.
    return text ? ScriptWhole(std::atof(text)) : 0;
}

std::string CScriptFunction::tostring(float value)
{
    // The longest text, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", ScriptWhole(value));
    return text;
}

void CScriptFunction::SetGameVersion(int major, int minor, int release)
{
    g_version[0] = major;
    g_version[1] = minor;
    g_version[2] = release;
}

std::string CScriptFunction::GetGameVersion()
{
    char text[48];
    std::snprintf(text, sizeof text, "%1d.%1d.%1d", g_version[0], g_version[1], g_version[2]);
    return text;
}

void CScriptFunction::ResetForTests()
{
    g_version[0] = g_version[1] = g_version[2] = 0;
    g_pScriptLuaState = nullptr;
}

const char* CScriptFunction::SendCommand(const char* command, const char* argument)
{
    CCore* core = CCore::Existing();
    return core ? core->SendCommand(command, argument) : nullptr;
}

void CScriptFunction::ExitGame()
{
    if (CCore* core = CCore::Existing())
        core->ExitGame();
}

int CScriptFunction::ReInitGame()
{
    CCore* core = CCore::Existing();
    return core ? core->ReInitGame() : -1;
}

int CScriptFunction::ExecuteScript(const char* file)
{
    CCore* core = CCore::Existing();
    if (!core || !file)
        return -1;
    CScriptManager* scripts = core->GetScriptManager();
    DWORD handle = CScriptManager::NewScriptHandle();
    if (!scripts->CreateScript(nullptr, handle, file))
        return -1;
    // Runs only once CreateScript has accepted the same handle. No result is looked at, so 0 means
    // that the script was created.
    scripts->InitializeScript(handle);
    return 0;
}

std::string CScriptFunction::BuildCmnPath(const char* name)
{
    CCore* core = CCore::Existing();
    if (!core)
        return "";
    // No separator is put before "CMN", so the base path must end with one. A null name gives the
    // folder itself.
    return core->GetFileManager().GetBasePath() + "CMN\\CMN\\" + (name ? name : "");
}

uint32_t CScriptFunction::GetTime()
{
    CCore* core = CCore::Existing();
    return core ? static_cast<uint32_t>(core->GetGameTime()) : 0;
}

void CScriptFunction::SkipFlips(int count)
{
    if (CCore* core = CCore::Existing())
        core->SkipFlips(count);
}

void CScriptFunction::ClearInputEvent()
{
    if (CCore* core = CCore::Existing())
        core->ClearLeftButton();
}

int CScriptFunction::IsRenderHardware()
{
    CCore* core = CCore::Existing();
    // && binds tighter than ?:, so a missing core gives 0 here and -1 where the same pattern ends
    // in -1.
    return core && core->IsHardware() ? 1 : 0;
}

int CScriptFunction::SetMousePos(int x, int y)
{
    g_CursorX = x;
    g_CursorY = y;
    return 0;
}

int CScriptFunction::CenterMouse()
{
    if (CCore* core = CCore::Existing()) {
        g_CursorX = core->GetDisplayWidth() / 2;
        g_CursorY = core->GetDisplayHeight() / 2;
    }
    return 0;
}

int CScriptFunction::SetCursor(int slot, const char* spriteFile)
{
    CCore* core = CCore::Existing();
    if (!core)
        return -1;
    return core->Cursor(slot, spriteFile) ? 0 : -1;
}

void CScriptFunction::ReleaseCursor()
{
    if (CCore* core = CCore::Existing())
        core->ReleaseCursor();
}

int CScriptFunction::ChangeCursor(int cursor)
{
    CCore* core = CCore::Existing();
    return core && core->ChangeCursor(cursor) ? 0 : -1;
}

int CScriptFunction::ShowCursor(int visible)
{
    if (CCore* core = CCore::Existing())
        core->ShowCursor(visible != 0);
    return 0;
}

int CScriptFunction::ShowMessageHBox(int id, const char* background, int textId, int first, int second)
{
    CCore* core = CCore::Existing();
    // An id of -1 is refused before the cast below could turn it into 4294967295.
    if (id == -1 || !core)
        return -1;
    core->ShowMessageHBox(background, static_cast<uint32_t>(textId), first != 0, second != 0, static_cast<uint32_t>(id));
    return 0;
}

int CScriptFunction::ShowMessageTBox(int id, const char* background, const char* text, int first, int second)
{
    CCore* core = CCore::Existing();
    if (id == -1 || !core)
        return -1;
    core->ShowMessageTBox(background, text, first != 0, second != 0, static_cast<uint32_t>(id));
    return 0;
}

int CScriptFunction::CloseMessageBox()
{
    CCore* core = CCore::Existing();
    CInterface* current = core ? core->GetCurInterface() : nullptr;
    if (!current)
        return -1;
    current->CloseMessageBox();
    return 0;
}

int CScriptFunction::StartPuzzle(const char* name)
{
    if (CCore* core = CCore::Existing())
        core->StartPuzzle(name);
    return 0;
}

int CScriptFunction::StopPuzzle()
{
    if (CCore* core = CCore::Existing())
        core->StopPuzzle();
    else
        ::Log("Erreur( CCore \\ StopPuzzle ) : Erreur aucun module en cours !\n");
    return 0;
}

int CScriptFunction::StopPuzzleIm()
{
    if (CCore* core = CCore::Existing())
        core->EndPuzzle();
    return 0;
}

void CScriptFunction::PausePuzzle()
{
    if (CCore* core = CCore::Existing())
        core->PausePuzzle();
}

void CScriptFunction::ResumePuzzle()
{
    if (CCore* core = CCore::Existing())
        core->ResumePuzzle();
}

std::string CScriptFunction::GetPuzzle()
{
    CCore* core = CCore::Existing();
    CScriptObject* module = core ? core->GetRunningModule() : nullptr;
    return module ? module->GetName() : "";
}

int CScriptFunction::GetCurScript()
{
    CCore* core = CCore::Existing();
    if (!core)
        return -1;
    // The interface's script counts only while a module runs. A running module without an
    // interface falls through to the menu's script, and without a menu the result is -1.
    if (core->GetRunningModule() && core->GetCurInterface())
        return static_cast<int>(core->GetCurInterface()->GetScriptHandle());
    CMenu* menu = core->GetMenu();
    return menu ? static_cast<int>(menu->GetScriptHandle()) : -1;
}
