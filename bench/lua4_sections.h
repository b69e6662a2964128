// The workloads of the Lua sections' benchmarks, each written for the 4.0 layer and
// for plain Lua 5.1, and the run of one workload in a plain 5.1 state. Shared by
// bench_lua4_sections (the layer beside 5.1 linked into the engine's program) and
// bench_lua51_plain (5.1 alone, as the system's shared library has it).
#pragma once

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

namespace lua4bench {

struct Section {
    const char* name;
    const char* lua40; // defines setup() and work()
    const char* lua51; // the same in 5.1
};

inline const Section kSections[] = {
    { "arith",
        "function setup() end\n"
        "function work() local x = 0 for i = 1, 20000 do x = x + i * 2 - i / 3 end return x end",
        "function setup() end\n"
        "function work() local x = 0 for i = 1, 20000 do x = x + i * 2 - i / 3 end return x end" },
    { "arrays",
        "function setup() end\n"
        "function work() local t = {} for i = 1, 5000 do t[i] = i end local s = 0\n"
        "  for j = 1, 4 do for i = 1, 5000 do s = s + t[i] end end return s end",
        "function setup() end\n"
        "function work() local t = {} for i = 1, 5000 do t[i] = i end local s = 0\n"
        "  for j = 1, 4 do for i = 1, 5000 do s = s + t[i] end end return s end" },
    { "fields",
        "function setup() end\n"
        "function work() local p = {x = 1, y = 2, z = 3} for i = 1, 20000 do p.x = p.y + p.z p.y = p.x - i end\n"
        "  return p.x end",
        "function setup() end\n"
        "function work() local p = {x = 1, y = 2, z = 3} for i = 1, 20000 do p.x = p.y + p.z p.y = p.x - i end\n"
        "  return p.x end" },
    { "constructors",
        "function setup() end\n"
        "function work() local s = 0 for i = 1, 2000 do local p = {x = i, y = 2, name = \"a\"} local l = {i, i, i}\n"
        "  s = s + p.x + l[3] end return s end",
        "function setup() end\n"
        "function work() local s = 0 for i = 1, 2000 do local p = {x = i, y = 2, name = \"a\"} local l = {i, i, i}\n"
        "  s = s + p.x + l[3] end return s end" },
    { "strings",
        "function setup() end\n"
        "function work() local n = 0 for i = 1, 2000 do local s = strsub(\"hello world\", 1, 5) .. strupper(\"abc\")\n"
        "  n = n + strlen(s) + (strfind(s, \"lo\") or 0) + strlen(format(\"%d\", i)) end return n end",
        "function setup() end\n"
        "function work() local n = 0 for i = 1, 2000 do local s = string.sub(\"hello world\", 1, 5) .. string.upper(\"abc\")\n"
        "  n = n + string.len(s) + (string.find(s, \"lo\") or 0) + string.len(string.format(\"%d\", i)) end return n end" },
    { "calls",
        "function add(a, b) return a + b end\n"
        "function twice(a) return add(a, a) end\n"
        "function setup() end\n"
        "function work() local x = 0 for i = 1, 10000 do x = add(x, i) + twice(1) end return x end",
        "function add(a, b) return a + b end\n"
        "function twice(a) return add(a, a) end\n"
        "function setup() end\n"
        "function work() local x = 0 for i = 1, 10000 do x = add(x, i) + twice(1) end return x end" },
    { "globals",
        "function setup() Count = 0 Step = 1 end\n"
        "function work() for i = 1, 20000 do Count = Count + Step end return Count end",
        "function setup() Count = 0 Step = 1 end\n"
        "function work() for i = 1, 20000 do Count = Count + Step end return Count end" },
    { "sort",
        "function setup() end\n"
        "function work() local t = {} for i = 1, 2000 do t[i] = mod(i * 7919, 2003) end sort(t)\n"
        "  sort(t, function(a, b) return a > b end) return t[1] end",
        "function setup() end\n"
        "function work() local t = {} for i = 1, 2000 do t[i] = math.fmod(i * 7919, 2003) end table.sort(t)\n"
        "  table.sort(t, function(a, b) return a > b end) return t[1] end" },
    { "traversal",
        "function setup() Names = {} for i = 1, 300 do Names[\"k\" .. i] = i end end\n"
        "function work() local s = 0 for j = 1, 10 do for k, v in Names do s = s + v end end return s end",
        "function setup() Names = {} for i = 1, 300 do Names[\"k\" .. i] = i end end\n"
        "function work() local s = 0 for j = 1, 10 do for k, v in pairs(Names) do s = s + v end end return s end" },
    { "newkeys",
        "function setup() end\n"
        "function work() local t = {} for i = 1, 300 do t[\"k\" .. i] = i end return t.k1 end",
        "function setup() end\n"
        "function work() local t = {} for i = 1, 300 do t[\"k\" .. i] = i end return t.k1 end" },
};

// The line hook (which the game's script debugger steps through): 10000 line events (one at
// each turn of the loop) in a function with 20 more locals, counted by a hook in Lua.
inline const std::string kHookedLoop = "function setup() Events = 0 end\n"
                                       "function loop()\n"
                                       "  local a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20 = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20\n"
                                       "  local x = 0\n"
                                       "  for i = 1, 10000 do x = x + i end\n"
                                       "  return x + a1 + a20\n"
                                       "end\n";
inline const std::string kHooked40 = kHookedLoop
    + "function count(line) Events = Events + 1 end\n"
      "function work() setlinehook(count) local x = loop() setlinehook(nil) return x end";
inline const std::string kHooked51 = kHookedLoop
    + "function count(event, line) Events = Events + 1 end\n"
      "function work() debug.sethook(count, \"l\") local x = loop() debug.sethook() return x end";
inline const Section kHookedSection = { "hooked", kHooked40.c_str(), kHooked51.c_str() };

// Calls `f' with every section, the hooked one last.
template <typename F>
void ForEachSection(F f)
{
    for (const Section& s : kSections)
        f(s);
    f(kHookedSection);
}

// Times calls of the global work() of a plain 5.1 state. A function of its own, so that
// callgrind can count its instructions alone (bench/lua_sections.py --instructions).
[[gnu::noinline]] inline void TimeWork51(benchmark::State& state, lua_State* L)
{
    for (auto _ : state) {
        lua_getfield(L, LUA_GLOBALSINDEX, "work");
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_settop(L, 0);
    }
}

inline void RunPlain51(benchmark::State& state, const Section& s)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, s.lua51) != 0)
        state.SkipWithError("the 5.1 workload fails");
    lua_getfield(L, LUA_GLOBALSINDEX, "setup");
    lua_call(L, 0, 0);
    // one untimed call: the first one grows the state's tables and strings
    lua_getfield(L, LUA_GLOBALSINDEX, "work");
    lua_call(L, 0, 1);
    lua_settop(L, 0);
    TimeWork51(state, L);
    lua_close(L);
}

// Registers Lua51Plain/<section> for every section.
inline void RegisterPlain51()
{
    ForEachSection([](const Section& s) {
        benchmark::RegisterBenchmark((std::string("Lua51Plain/") + s.name).c_str(),
            [&s](benchmark::State& st) { RunPlain51(st, s); });
    });
}

} // namespace lua4bench
