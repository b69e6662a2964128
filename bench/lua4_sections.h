// The workloads of the Lua sections' benchmarks, each written for the 4.0 layer and
// for plain Lua 5.1, and the run of one workload in a plain 5.1 state; the load section's
// script, which plain 5.1 compiles as the layer translates it. Shared by
// bench_lua4_sections (the layer beside 5.1 linked into the engine's program) and
// bench_lua51_plain (5.1 alone, as the system's shared library has it).
#pragma once

#include <benchmark/benchmark.h>

#include "script/lua4/Lua4Translate.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// The line hook (which the game's script debugger steps through), counted by a hook in Lua,
// while the global loop() of `loop' runs: the text of the section in 4.0, or in 5.1.
inline std::string Hooked(const std::string& loop, bool lua51)
{
    return "function setup() Events = 0 end\n" + loop + "function count(" + (lua51 ? "event, " : "")
        + "line) Events = Events + 1 end\n"
        + "function work() " + (lua51 ? "debug.sethook(count, \"l\")" : "setlinehook(count)")
        + " local x = loop() " + (lua51 ? "debug.sethook()" : "setlinehook(nil)") + " return x end";
}

// 10000 line events (one at each turn of the loop) in a function with 20 more locals.
inline const std::string kHookedLoop = "function loop()\n"
                                       "  local a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20 = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20\n"
                                       "  local x = 0\n"
                                       "  for i = 1, 10000 do x = x + i end\n"
                                       "  return x + a1 + a20\n"
                                       "end\n";
inline const std::string kHooked40 = Hooked(kHookedLoop, false), kHooked51 = Hooked(kHookedLoop, true);
inline const Section kHookedSection = { "hooked", kHooked40.c_str(), kHooked51.c_str() };

// A `while' loop whose test and body are on three lines: 3 line events at each of 3000 turns
// (and a comparison, which the layer computes by a call of its own).
inline const std::string kHookedWhileLoop = "function loop()\n"
                                            "  local i, x = 0, 0\n"
                                            "  while i < 3000 do\n"
                                            "    x = x + i\n"
                                            "    i = i + 1\n"
                                            "  end\n"
                                            "  return x\n"
                                            "end\n";
inline const std::string kHookedWhile40 = Hooked(kHookedWhileLoop, false), kHookedWhile51 = Hooked(kHookedWhileLoop, true);
inline const Section kHookedWhileSection = { "hookedwhile", kHookedWhile40.c_str(), kHookedWhile51.c_str() };

// A function whose first statement is a `while' loop (which jumps back to the function's
// first line), called 1000 times: 10 line events a call (its loop of 3 turns, its return, and
// the caller's loop).
inline const std::string kHookedFirstLoop = "function step(n)\n"
                                            "  while n > 0 do\n"
                                            "    n = n - 1\n"
                                            "  end\n"
                                            "  return n\n"
                                            "end\n"
                                            "function loop()\n"
                                            "  local x = 0\n"
                                            "  for i = 1, 1000 do\n"
                                            "    x = x + step(3)\n"
                                            "  end\n"
                                            "  return x\n"
                                            "end\n";
inline const std::string kHookedFirst40 = Hooked(kHookedFirstLoop, false), kHookedFirst51 = Hooked(kHookedFirstLoop, true);
inline const Section kHookedFirstSection = { "hookedfirst", kHookedFirst40.c_str(), kHookedFirst51.c_str() };

// Lua functions called from C, each once for every item of a list of 2000: a comparator
// with a loop sorting numbers (which no copy sorts: the comparator is no plain comparison),
// the replacement of every character by gsub (a function whose first statement is a
// `repeat'), the function of foreachi (a one-line `while' first), the text of `fromc' in 4.0 or
// in 5.1. Each is a section of its own with no hook, and one under the counting line hook.
inline std::string FromC(const char* call, bool lua51)
{
    const std::string mod = lua51 ? "math.fmod" : "mod";
    return "function cmp(a, b) local k = 0 while k < 1 do k = k + 1 end return a < b end\n"
           "function rep(c) repeat c = c until 1 return c end\n"
           "function each(i, v) while v < 0 do v = v + 1 end end\n"
           "function setup() Events = 0 Text = " + std::string(lua51 ? "string.rep" : "strrep") + "(\"abcd\", 500)\n"
           "  List = {} for i = 1, 2000 do List[i] = " + mod + "(i * 7919, 2003) end end\n"
           "function sorted() local t = {} for i = 1, 2000 do t[i] = List[i] end "
        + (lua51 ? "table.sort" : "sort") + "(t, cmp) return t[1] end\n"
           "function replaced() return " + (lua51 ? "string.len(string.gsub" : "strlen(gsub") + "(Text, \".\", rep)) end\n"
           "function visited() " + (lua51 ? "table.foreachi" : "foreachi") + "(List, each) return List[1] end\n"
           "function loop() return " + call + "() end\n";
}
inline std::string FromCPlain(const char* call, bool lua51)
{
    std::string s = FromC(call, lua51);
    return s.substr(0, s.rfind("function loop()")) + "function work() return " + call + "() end\n";
}
struct FromCSection {
    std::string lua40, lua51;
    Section section;
    FromCSection(const char* name, const char* call, bool hooked)
        : lua40(hooked ? Hooked(FromC(call, false), false) : FromCPlain(call, false))
        , lua51(hooked ? Hooked(FromC(call, true), true) : FromCPlain(call, true))
        , section { name, lua40.c_str(), lua51.c_str() }
    {
    }
};
inline const FromCSection kFromC[] = {
    { "sortcmp", "sorted", false },
    { "gsubfn", "replaced", false },
    { "foreachi", "visited", false },
    { "hookedsortcmp", "sorted", true },
    { "hookedgsubfn", "replaced", true },
    { "hookedforeachi", "visited", true },
};

// A list of 2000 filled by index.
inline const Section kFillSection = { "fill",
    "function setup() end\n"
    "function work() local t = {} for i = 1, 2000 do t[i] = i end return t[2000] end",
    "function setup() end\n"
    "function work() local t = {} for i = 1, 2000 do t[i] = i end return t[2000] end" };

// Calls `f' with every section, the hooked ones last.
template <typename F>
void ForEachSection(F f)
{
    for (const Section& s : kSections)
        f(s);
    f(kFillSection);
    for (const FromCSection& s : kFromC)
        if (strncmp(s.section.name, "hooked", 6) != 0)
            f(s.section);
    f(kHookedSection);
    f(kHookedWhileSection);
    f(kHookedFirstSection);
    for (const FromCSection& s : kFromC)
        if (strncmp(s.section.name, "hooked", 6) == 0)
            f(s.section);
}

// The load: a script of `rooms' functions of 25 lines each, written as a game's scripts are
// (locals, tests, numeric and table loops, constructors, strings, upvalues, comments).
inline std::string LoadScript40(int rooms)
{
    std::string text;
    for (int n = 1; n <= rooms; ++n) {
        const std::string k = std::to_string(n);
        text += "-- room " + k + ": what the player finds there and does\n"
            "function Room" + k + "_Enter(who, from)\n"
            "  local state = Rooms[" + k + "] or {}\n"
            "  local count, name = 0, \"room\" .. " + k + "\n"
            "  if from == nil then\n"
            "    from = \"start\"\n"
            "  elseif from == \"door\" and state.open ~= nil then\n"
            "    count = count + 1\n"
            "  end\n"
            "  for i = 1, 10 do\n"
            "    if i > count and not state.locked then count = count + i * 2 - 1 end\n"
            "  end\n"
            "  local items = {\"key\", \"lamp\"; n = 2, id = " + k + ", pos = {x = 1.5, y = -2}}\n"
            "  for k, v in items do\n"
            "    if type(v) == \"string\" then SetText(name .. \":\" .. v, k) end\n"
            "  end\n"
            "  while count >= 1 and state.visits ~= 3 do\n"
            "    count = count - 1\n"
            "    state.visits = (state.visits or 0) + 1\n"
            "  end\n"
            "  local pick = function(a) return a <= %count end\n"
            "  PlaySound(format(\"snd_%02d.wav\", " + k + "), 0.5, pick(who.level))\n"
            "  Rooms[" + k + "] = state\n"
            "  return count, name\n"
            "end\n";
    }
    return text;
}

// The load section's script: 200 rooms, 5000 lines.
inline const std::string& LoadText40()
{
    static const std::string text = LoadScript40(200);
    return text;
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

// The name both Luas give the load section's chunk.
inline const char* const kLoadChunkName = "=rooms";

// Times loads of `text' (each popped at once) in a plain 5.1 state: a function of its own for
// callgrind, as TimeWork51.
[[gnu::noinline]] inline void TimeWork51Load(benchmark::State& state, lua_State* L, const std::string& text)
{
    for (auto _ : state) {
        if (luaL_loadbuffer(L, text.data(), text.size(), kLoadChunkName) != 0)
            state.SkipWithError("the 5.1 text does not compile");
        lua_settop(L, 0);
    }
}

// Plain 5.1 compiling the text the layer makes of the load section's script.
inline void RunPlain51Load(benchmark::State& state)
{
    std::string text;
    Lua4TranslateError error;
    if (!Lua4Translate(LoadText40().data(), LoadText40().size(), kLoadChunkName, false, text, error)) {
        state.SkipWithError(error.message.c_str());
        return;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // one untimed load, as the first call of the other sections
    luaL_loadbuffer(L, text.data(), text.size(), kLoadChunkName);
    lua_settop(L, 0);
    TimeWork51Load(state, L, text);
    lua_close(L);
}

// Registers Lua51Plain/<section> for every section, and Lua51Plain/load.
// A benchmark of a section: its calls of work() in one state, as many as the library's timing
// asks, or a fixed number when MORVANE_LUA_ROUNDS is set (the rounds that
// lua_sections.py --rounds counts).
inline void Register(const std::string& name, std::function<void(benchmark::State&)> run)
{
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), std::move(run));
    if (const char* rounds = getenv("MORVANE_LUA_ROUNDS"))
        b->Iterations(std::max(1, atoi(rounds)));
}

inline void RegisterPlain51()
{
    ForEachSection([](const Section& s) {
        Register(std::string("Lua51Plain/") + s.name, [&s](benchmark::State& st) { RunPlain51(st, s); });
    });
    Register("Lua51Plain/load", RunPlain51Load);
}

} // namespace lua4bench
