// Runs arbitrary bytes as a Lua 4.0 precompiled chunk after a valid header (64-bit layout):
// the code checks must refuse what could not run safely, and what runs must end (an
// instruction budget stops loops) without crashing.
#include "script/lua4/Lua4.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Quiet(int, const char*, size_t) { }
void QuietLog(const char*) { }

const uint8_t kHeader[] = { 0x1B, 'L', 'u', 'a', 0x40, 0x01, 4, 8, 8, 0x20, 6, 9, 8, 0x12, 0xE6, 0x5B, 0xA1, 0xB0,
    0xB9, 0xB2, 0x41 };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lua4SetConsoleWriter(Quiet);
    Lua4SetLogWriter(QuietLog);
    std::string chunk(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
    chunk.append(reinterpret_cast<const char*>(data), size);
    lua_State* L = lua_open(0);
    // Only libraries without files or large allocations; no source either, whose loops the
    // budget does not count.
    lua_baselibopen(L);
    lua_mathlibopen(L);
    lua_dostring(L, "dostring = nil dofile = nil");
    Lua4SetInstructionBudget(L, 20000);
    try {
        lua_dobuffer(L, chunk.data(), chunk.size(), "=fuzz");
    } catch (int) {
        // the engine's exception for an error outside every protected call
    }
    lua_close(L);
    return 0;
}
