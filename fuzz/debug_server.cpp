// The debugger server's handling of client messages: the first byte picks the
// command, the rest is the message's data, read against a Lua state with a
// few globals (no client: the answers go nowhere).
#include "os/msgbox.h"
#include "script/LuaDebugServer.h"
#include "script/lua4/Lua4.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static lua_State* L = [] {
        SetMessageBoxSink([](const char*) { });
        lua_State* state = lua_open(1024);
        lua_baselibopen(state);
        lua_strlibopen(state);
        lua_dostring(state, "t = { f = 1, s = 'text' } n = 4 s = strrep('x', 5000)");
        return state;
    }();
    CLuaDebugServer server(nullptr);
    server.UseState(L);
    std::vector<unsigned char> bytes(data + 1, data + size);
    COPYDATASTRUCT block { static_cast<uintptr_t>(data[0] % 12), static_cast<DWORD>(bytes.size()),
        bytes.empty() ? nullptr : bytes.data() };
    server.OnCopyData(nullptr, &block);
    lua_settop(L, 0);
    return 0;
}
