// The engine-wide functions of the script API: log, random numbers, the script API's own
// tonumber and tostring, the game version; and the raw functions' registration.
#include "core/Core.h"
#include "os/crtrand.h"
#include "platform/Log.h"
#include "script/ScriptManager.h"
#include "script/api/ScriptFunction.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

lua_State* g_pScriptLuaState = nullptr;

int32_t ScriptWhole(double value)
{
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
constexpr RawFunction kRawFunctions[] = {
    {"SetCurChapter", CScriptFunction::SetCurChapter},
    {"SetCurSubChapter", CScriptFunction::SetCurSubChapter},
    {"GetCard", CScriptFunction::GetCard},
};

int NotYetBound(const char* name)
{
    ::Log("Erreur ( CScriptFunction \\ %s ) : fonction indisponible (base documentaire absente) !", name);
    return 0;
}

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
    g_pScriptLuaState = L;
    if (!L)
        return;
    for (const RawFunction& raw : kRawFunctions) {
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
        lua_pushnil(L);
        lua_setglobal(L, raw.name);
    }
}

int CScriptFunction::SetCurChapter(lua_State*)
{
    return NotYetBound("SetCurChapter");
}

int CScriptFunction::SetCurSubChapter(lua_State*)
{
    return NotYetBound("SetCurSubChapter");
}

int CScriptFunction::GetCard(lua_State*)
{
    return NotYetBound("GetCard");
}

void CScriptFunction::Log(const char* text)
{
    ::Log("%s", text ? text : "");
}

int CScriptFunction::Random(int limit)
{
    uint32_t r = static_cast<uint32_t>(os::CrtRand());
    return static_cast<int>(r * static_cast<uint32_t>(limit) / 32767u);
}

int CScriptFunction::tonumber(const char* text)
{
    return text ? ScriptWhole(std::atof(text)) : 0;
}

std::string CScriptFunction::tostring(float value)
{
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
