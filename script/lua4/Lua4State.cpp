// The Lua 4.0 state on Lua 5.1: opening and closing it, the registry of the layer, the seams of
// the engine, the collector, the libraries and 4.0's auxiliary library.
#include "log/Log.h"
#include "script/lua4/Lua4Internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace lua4impl;

namespace lua4impl {

// The addresses of these variables, not their values, serve as registry keys: pushed as light
// userdata, they cannot collide with string keys or with the integer slots of luaL_ref.
char kTagMetas, kTagMethods, kTagField, kUserCache, kReported, kRefs, kWeakRefs, kRegistry40, kGlobalsMeta,
    kNext;

namespace {

// Held per process, not in StateData, so all states share one writer; while it is null,
// WriteConsole uses the C streams.
Lua4ConsoleWriter g_console = nullptr;

Lua4LogWriter g_log = nullptr;

// `ud` is the StateData given to lua_newstate, so that object must outlive the Lua state whose
// blocks it holds.
void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize)
{
    return static_cast<StateData*>(ud)->blocks.Resize(ptr, osize, nsize);
}

// Reached only when Lua 5.1 meets an error outside every protected call, which the layer
// avoids (only an allocation failure outside a call can get here).
int Panic(lua_State* L)
{
    const char* msg = lua_tostring(L, -1);
    WriteLog("\n/** LUA ERROR\n");
    WriteLog(msg ? msg : "not enough memory");
    // Lua 5.1 exits the process when a panic function returns; throwing an int leaves before that.
    throw 0;
}

} // namespace

StateData* Data(lua_State* L)
{
    return DataInline(L);
}

void PushRegistry(lua_State* L, void* key)
{
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Leaves the metatable on the stack. It is built on the first call for a key and shared
// afterwards, so a later call's `gc` is ignored.
void PushGcMeta(lua_State* L, void* key, lua_CFunction gc)
{
    PushRegistry(L, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, gc);
        lua_setfield(L, -2, "__gc");
        lua_pushlightuserdata(L, key);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

void WriteConsole(int stream, const char* data, size_t size)
{
    if (g_console) {
        g_console(stream, data, size);
        return;
    }
    FILE* f = stream == 2 ? stderr : stdout;
    fwrite(data, 1, size, f);
    fflush(f);
}

void WriteLog(const char* text)
{
    if (g_log)
        g_log(text);
    else
        Log("%s", text);
}

// Pops the value on top of the stack and stores it in the contents of the current globals, so that
// the store also works when they are kept empty and forwarded, and runs no setglobal method.
void SetGlobalRaw(lua_State* L, const char* name)
{
    PushGlobalContents(L);
    lua_insert(L, -2);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    RawSet40(L, -3);
    lua_pop(L, 1);
}

void Register(lua_State* L, const char* name, lua_CFunction f)
{
    lua_pushcfunction(L, f);
    SetGlobalRaw(L, name);
}

} // namespace lua4impl

// --- The 4.0 interface ---

namespace {

int NextHelper(lua_State* L)
{
    if (!lua_istable(L, 1))
        Raise(L, "`for' table must be a table");
    // A missing key becomes nil, which starts the traversal.
    lua_settop(L, 2);
    // A proxied table is itself empty, so the traversal has to run over its storage.
    PushContents(L, 1);
    lua_replace(L, 1);
    if (Next40(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

void SetRegistry(lua_State* L, void* key)
{
    lua_pushlightuserdata(L, key);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

bool lua4impl::IsNextHelper(lua_CFunction f)
{
    return f == NextHelper;
}

lua_State* L4_open(int stacksize)
{
    auto* data = new StateData;
    data->stackSize = stacksize > 0 ? stacksize : 1024;
    data->usedByTables.assign(T40_NUMTAGS, 0);
    lua_State* L = lua_newstate(Allocate, data);
    if (!L) {
        delete data;
        return nullptr;
    }
    lua_atpanic(L, Panic);
    // The slots of the Lua functions of setcallhook and setlinehook come first, so that the
    // registry keeps them in its array part: each event reads its function without a hash.
    for (int StateData::*ref : { &StateData::luaCallHookRef, &StateData::luaLineHookRef }) {
        // For a nil, luaL_ref would return LUA_REFNIL and reserve no slot, leaving both hooks with
        // the same reference.
        lua_pushboolean(L, 0); // never nil: luaL_ref counts the slots in use
        data->*ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    for (void* key : { &kTagMetas, &kTagMethods, &kUserCache, &kRefs, &kRegistry40, &kTaggedTables }) {
        lua_newtable(L);
        SetRegistry(L, key);
    }
    lua_newtable(L);
    // This second table is the metatable: mode "v" keeps the references from holding their objects
    // alive.
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    SetRegistry(L, &kWeakRefs);
    lua_pushcfunction(L, NextHelper);
    SetRegistry(L, &kNext);
    OpenOrderGuard(L);
    // Sets kCurrentGlobals, which SetGlobalRaw reads through PushGlobalContents, so no function
    // can be registered before this.
    OpenGlobals(L);
    UpdateHook(L);
    return L;
}

void L4_close(lua_State* L)
{
    if (!L)
        return;
    // Fetched while the state still exists, but deleted only after lua_close, which frees its
    // blocks through Allocate.
    StateData* data = Data(L);
    lua_close(L);
    delete data;
}

int L4_getgcthreshold(lua_State* L)
{
    StateData* d = Data(L);
    // Without a positive threshold set, the answer is twice the use in KB: 300 in use gives 600.
    return d->gcThreshold > 0 ? d->gcThreshold : 2 * lua_gc(L, LUA_GCCOUNT, 0);
}

int L4_getgccount(lua_State* L)
{
    return lua_gc(L, LUA_GCCOUNT, 0);
}

void L4_setgcthreshold(lua_State* L, int newthreshold)
{
    Data(L)->gcThreshold = newthreshold;
    // A threshold at or below current use collects at once: with 500 KB in use, 400 starts a full
    // collection and 600 does not. Zero therefore collects too, and returns L4_getgcthreshold to
    // its derived answer.
    if (newthreshold <= lua_gc(L, LUA_GCCOUNT, 0))
        lua_gc(L, LUA_GCCOLLECT, 0);
}

void L4_baselibopen(lua_State* L)
{
    OpenBase(L);
}

void L4_iolibopen(lua_State* L)
{
    OpenIo(L);
}

void L4_strlibopen(lua_State* L)
{
    OpenString(L);
}

void L4_mathlibopen(lua_State* L)
{
    OpenMath(L);
}

void L4_dblibopen(lua_State* L)
{
    OpenDebug(L);
}

// --- lauxlib ---

void L4_openlib(lua_State* L, const Lua4Reg* l, int n)
{
    for (int i = 0; i < n; ++i) {
        lua_pushcfunction(L, l[i].func);
        // Unlike Register, this store honours metamethods: once the globals are forwarded, it
        // passes through GlobalsNewindex and may call a setglobal method.
        lua_setfield(L, LUA_GLOBALSINDEX, l[i].name);
    }
}

void L4_argerror(lua_State* L, int numarg, const char* extramsg)
{
    if (Data(L)->depth > 0)
        luaL_argerror(L, numarg, extramsg);
    RaiseF(L, "bad argument #%d (%s)", numarg, extramsg);
}

namespace {

void TypeError(lua_State* L, int narg, int t)
{
    char buf[80];
    snprintf(buf, sizeof buf, "%s expected, got %s", L4_typename(L, t), L4_typename(L, Type40(L, narg)));
    L4_argerror(L, narg, buf);
}

} // namespace

const char* L4_check_lstr(lua_State* L, int numArg, size_t* len)
{
    const char* s = L4_tostring(L, numArg);
    if (!s)
        TypeError(L, numArg, T40_STRING);
    // lua_objlen counts bytes, so zeros inside the string are included, which strlen would miss.
    if (len)
        *len = lua_objlen(L, numArg);
    return s;
}

const char* L4_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len)
{
    return OptString40(L, numArg, def, len);
}

double L4_check_number(lua_State* L, int numArg)
{
    if (!L4_isnumber(L, numArg))
        TypeError(L, numArg, T40_NUMBER);
    return L4_tonumber(L, numArg);
}

double L4_opt_number(lua_State* L, int numArg, double def)
{
    return OptNumber40(L, numArg, def);
}

void L4_checkstack(lua_State* L, int space, const char* msg)
{
    // The message is cut to 30 characters, and a null one becomes empty.
    if (!lua_checkstack(L, space))
        RaiseF(L, "stack overflow (%.30s)", msg ? msg : "");
}

void L4_checktype(lua_State* L, int narg, int t)
{
    if (Type40(L, narg) != t)
        TypeError(L, narg, t);
}

void L4_checkany(lua_State* L, int narg)
{
    // Only an absent argument fails; an explicit nil passes.
    if (lua_type(L, narg) == LUA_TNONE)
        L4_argerror(L, narg, "value expected");
}

void L4_verror(lua_State* L, const char* fmt, ...)
{
    char buf[512];
    va_list args;
    va_start(args, fmt);
    // Longer messages are cut to 511 characters and the terminator.
    vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    Raise(L, buf);
}

void Lua4SetConsoleWriter(Lua4ConsoleWriter writer)
{
    g_console = writer;
}

void Lua4SetLogWriter(Lua4LogWriter writer)
{
    g_log = writer;
}
