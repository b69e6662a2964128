// Feeds arbitrary text to the Lua 4.0 translator and runs what it accepts in a state opened
// as the engine opens it. Nothing may crash or hang: the scripts run under a count hook.
#include "script/lua4/Lua4.h"
#include "script/lua4/Lua4Translate.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Quiet(int, const char*, size_t) { }
void QuietLog(const char*) { }

// Stops a script after a bounded amount of work: lines run, and memory held (a loop that
// grows a string copies it whole at each turn).
int g_lines = 0;
void Budget(lua_State* L, lua_Debug*)
{
    if (++g_lines > 5000 || lua_getgccount(L) > 16 * 1024)
        lua_error(L, "fuzz budget exhausted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string out;
    Lua4TranslateError error;
    if (!Lua4Translate(text.data(), text.size(), "=fuzz", false, out, error))
        return 0;

    Lua4SetConsoleWriter(Quiet);
    Lua4SetLogWriter(QuietLog);
    lua_State* L = lua_open(1024);
    lua_baselibopen(L);
    lua_strlibopen(L);
    lua_mathlibopen(L);
    lua_dblibopen(L);
    // No files, no process exit from fuzzed text.
    for (const char* name : { "dofile", "setcallhook", "setlinehook" }) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    g_lines = 0;
    lua_setlinehook(L, Budget);
    lua_dobuffer(L, text.data(), text.size(), "=fuzz");
    lua_close(L);
    Lua4SetConsoleWriter(nullptr);
    Lua4SetLogWriter(nullptr);
    return 0;
}
