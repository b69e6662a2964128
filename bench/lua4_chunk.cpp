// A loop-heavy function run as a precompiled 4.0 chunk (the layer's interpreter) beside
// the same function run from its source (translated to Lua 5.1 and run by its machine).
#include "kit/lua4_chunk_writer.h"
#include "script/lua4/Lua4Core.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const char* const kSource = R"(
function work(o)
  local n = 0
  for i = 1, 1000 do
    n = n + i * 2 + o.x
    if n > 100000 then n = n - 100000 end
  end
  return n
end
)";

// The same function as luac 4.0 compiles it.
const char* const kListing = R"L(function
  source "@work.lua"
  maxstack 1
  string "work"
  function
    source "@work.lua"
    linedefined 2
    params 1
    maxstack 8
    local "o" 0 24
    local "n" 1 24
    local "i" 5 21
    local "(limit)" 5 21
    local "(step)" 5 21
    lines -2 0 1 5 14 17 21 2147483645
    string "x"
    code
      PUSHINT 0
      PUSHINT 1
      PUSHINT 1000
      PUSHINT 1
      FORPREP 16
      GETLOCAL 1
      GETLOCAL 2
      PUSHINT 2
      MULT
      ADD
      GETLOCAL 0
      GETDOTTED 0
      ADD
      SETLOCAL 1
      GETLOCAL 1
      PUSHINT 100000
      JMPLE 3
      GETLOCAL 1
      ADDI -100000
      SETLOCAL 1
      FORLOOP -16
      GETLOCAL 1
      RETURN 2
      END
  end
  code
    CLOSURE 0 0
    SETGLOBAL 0
    END
end
)L";

void Quiet(int, const char*, size_t) { }

void Run(benchmark::State& state, bool compiled)
{
    Lua4SetConsoleWriter(Quiet);
    lua_State* L = L4_open(1024);
    L4_baselibopen(L);
    if (compiled) {
        std::vector<uint8_t> chunk = KitLua4WriteChunk(KitLua4ParseListing(kListing));
        L4_dobuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "=work");
    } else {
        L4_dostring(L, kSource);
    }
    L4_dostring(L, "O = {x = 1}");
    L4_getglobal(L, "work");
    L4_getglobal(L, "O");
    if (L4_call(L, 1, 1) != 0 || L4_tonumber(L, -1) != 2000)
        state.SkipWithError("the function does not compute what its source does");
    L4_settop(L, 0);
    for (auto _ : state) {
        L4_getglobal(L, "work");
        L4_getglobal(L, "O");
        L4_call(L, 1, 1);
        benchmark::DoNotOptimize(L4_tonumber(L, -1));
        L4_settop(L, 0);
    }
    L4_close(L);
    Lua4SetConsoleWriter(nullptr);
}

void BM_Lua4Chunk_Loop(benchmark::State& state) { Run(state, true); }
void BM_Lua4Source_Loop(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Lua4Chunk_Loop);
BENCHMARK(BM_Lua4Source_Loop);

} // namespace
