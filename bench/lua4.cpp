// The price of Lua 4.0's behaviour: the same loop-heavy work (text built from numbers, order
// comparisons, fields read through tags) run by the 4.0 layer and by plain Lua 5.1.
#include "bench/lua4_sections.h"

#include "script/lua4/Lua4Core.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

namespace {

void Quiet(int, const char*, size_t) { }

// The work, in 4.0. `kind` picks how the object's fields are reached.
const char* const kWork40 = R"(
function setup(kind)
  local T = newtag()
  if kind == "index" then
    settagmethod(T, "index", function(t, k) return 0 end)
  else
    settagmethod(T, "gettable", function(t, k) return rawget(t, k) or 0 end)
  end
  obj = settag({x = 1}, T)
end
function work()
  local n = 0
  for i = 1, 1000 do
    local s = "item " .. i .. " = " .. i / 3
    n = n + strlen(s) + obj.x + obj.missing
    if i < 500 then n = n + 1 end
  end
  return n
end
)";

// The same in 5.1, with a metatable.
const char* const kWork51 = R"(
local kind = ...
local mt = {}
if kind == "index" then
  mt.__index = function(t, k) return 0 end
else
  -- every read through a function, as a 4.0 gettable method
  local store = {x = 1}
  mt.__index = function(t, k) return rawget(store, k) or 0 end
end
obj = setmetatable(kind == "index" and {x = 1} or {}, mt)
function work()
  local n = 0
  for i = 1, 1000 do
    local s = "item " .. i .. " = " .. i / 3
    n = n + string.len(s) + obj.x + obj.missing
    if i < 500 then n = n + 1 end
  end
  return n
end
)";

void RunLayer(benchmark::State& state, const char* kind)
{
    Lua4SetConsoleWriter(Quiet);
    lua_State* L = L4_open(1024);
    L4_baselibopen(L);
    L4_strlibopen(L);
    L4_mathlibopen(L);
    L4_dostring(L, kWork40);
    L4_getglobal(L, "setup");
    L4_pushstring(L, kind);
    L4_call(L, 1, 0);
    for (auto _ : state) {
        L4_getglobal(L, "work");
        L4_call(L, 0, 1);
        benchmark::DoNotOptimize(L4_tonumber(L, -1));
        L4_settop(L, 0);
    }
    L4_close(L);
    Lua4SetConsoleWriter(nullptr);
}

void RunPlain51(benchmark::State& state, const char* kind)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, kWork51);
    lua_pushstring(L, kind);
    lua_call(L, 1, 0);
    lua4bench::TimeWork51(state, L);
    lua_close(L);
}

void BM_Lua4Layer_IndexMethod(benchmark::State& state) { RunLayer(state, "index"); }
void BM_Lua51Plain_IndexMethod(benchmark::State& state) { RunPlain51(state, "index"); }
void BM_Lua4Layer_GettableMethod(benchmark::State& state) { RunLayer(state, "gettable"); }
void BM_Lua51Plain_IndexFunction(benchmark::State& state) { RunPlain51(state, "gettable"); }

BENCHMARK(BM_Lua4Layer_IndexMethod);
BENCHMARK(BM_Lua51Plain_IndexMethod);
BENCHMARK(BM_Lua4Layer_GettableMethod);
BENCHMARK(BM_Lua51Plain_IndexFunction);

} // namespace
