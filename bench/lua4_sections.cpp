// What scripts spend their time on, section by section: each workload run by the 4.0 layer
// beside the same workload in plain Lua 5.1 (the floor the layer stands on). The 5.1 linked
// here is the engine's, whose number-to-text goes through the layer's own routine (the
// program wraps the C library's formatting); bench_lua51_plain runs the same 5.1 workloads
// on the system's shared library alone. The load section loads a script without running it.
#include "bench/lua4_sections.h"

#include "script/lua4/Lua4Core.h"
#include "script/lua4/Lua4Internal.h"

namespace {

using lua4bench::kSections;
using lua4bench::Section;

void Quiet(int, const char*, size_t) { }

// Times calls of the global work() of a layer state, as TimeWork51.
[[gnu::noinline]] void TimeWork40(benchmark::State& state, lua_State* L)
{
    for (auto _ : state) {
        L4_getglobal(L, "work");
        L4_call(L, 0, 1);
        benchmark::DoNotOptimize(L4_tonumber(L, -1));
        L4_settop(L, 0);
    }
}

void RunLayer(benchmark::State& state, const Section& s)
{
    Lua4SetConsoleWriter(Quiet);
    lua_State* L = L4_open(1024);
    L4_baselibopen(L);
    L4_strlibopen(L);
    L4_mathlibopen(L);
    L4_dblibopen(L);
    if (L4_dostring(L, s.lua40) != 0)
        state.SkipWithError("the 4.0 workload fails");
    L4_getglobal(L, "setup");
    L4_call(L, 0, 0);
    L4_getglobal(L, "work"); // one untimed call, as for plain 5.1
    L4_call(L, 0, 1);
    L4_settop(L, 0);
    TimeWork40(state, L);
    L4_close(L);
    Lua4SetConsoleWriter(nullptr);
}

// Times the layer's loads of the load section's script (each popped at once), as TimeWork40.
[[gnu::noinline]] void TimeWork40Load(benchmark::State& state, lua_State* L)
{
    const std::string& text = lua4bench::LoadText40();
    unsigned helpers = 0;
    for (auto _ : state) {
        if (lua4impl::LoadChunk(L, text.data(), text.size(), lua4bench::kLoadChunkName, false, helpers) != 0)
            state.SkipWithError("the 4.0 script does not load");
        L4_settop(L, 0);
    }
}

// The layer's whole load of a script: translation, 5.1's compile, the lines and names written
// into the compiled chunk.
void RunLayerLoad(benchmark::State& state)
{
    lua_State* L = L4_open(1024);
    L4_baselibopen(L);
    const std::string& text = lua4bench::LoadText40();
    unsigned helpers = 0;
    lua4impl::LoadChunk(L, text.data(), text.size(), lua4bench::kLoadChunkName, false, helpers); // untimed, as the first call
    L4_settop(L, 0);
    TimeWork40Load(state, L);
    L4_close(L);
}

[[maybe_unused]] const bool kRegistered = [] {
    lua4bench::ForEachSection([](const Section& s) {
        lua4bench::Register(std::string("Lua4Layer/") + s.name, [&s](benchmark::State& st) { RunLayer(st, s); });
    });
    lua4bench::Register("Lua4Layer/load", RunLayerLoad);
    lua4bench::RegisterPlain51();
    return true;
}();

} // namespace
