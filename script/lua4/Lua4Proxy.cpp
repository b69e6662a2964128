// Tables whose every access goes through the layer.
//
// In 4.0 a gettable or settable tag method sees every read or write of a table of its tag,
// and the getglobal and setglobal methods see every access to a global holding a value of
// their tag; the table of globals can also be replaced at any time for every function. Lua
// 5.1's metatables only see the keys a table does not hold, so such a table is kept empty:
// its contents live in a second table (its storage, held under a private key), and its
// metatable answers every access. The raw functions (rawget, rawset, next, the table
// functions, the C interface) work on the storage.
//
// The globals: every function runs with the state's first table of globals as its
// environment, which scripts never see. Until a script switches the globals or sets a
// getglobal or setglobal method for a tag of its own, that table holds the globals itself
// (the fast way); from then on it is kept empty and forwards each access to the current
// table of globals. What globals() first returns is a view on the globals' contents, which
// stay where they are when the globals are switched.
#include "script/lua4/Lua4Internal.h"

namespace lua4impl {

char kCurrentGlobals, kTaggedTables, kGlobalsView;

namespace {

void SetRegistryKey(lua_State* L, void* key)
{
    lua_pushlightuserdata(L, key);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

namespace {

// Calls the tag method on top of the stack (below its `nargs` arguments).
void CallTagMethod(lua_State* L, int nargs, int nresults)
{
    lua_call(L, nargs, nresults);
}

// __index of the first table of globals once it forwards: the raw value of the current
// globals, then the getglobal method of that value's tag.
int GlobalsIndex(lua_State* L)
{
    lua_settop(L, 2);
    PushGlobalContents(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2); // 4: the value
    GetTagMethodQuiet(L, TagOf(L, 4), "getglobal");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 4);
    CallTagMethod(L, 2, 1);
    return 1;
}

// __newindex of the same: the setglobal method of the old value's tag, or a raw store.
int GlobalsNewindex(lua_State* L)
{
    lua_settop(L, 3);
    PushGlobalContents(L); // 4
    lua_pushvalue(L, 2);
    lua_rawget(L, 4); // 5: the old value
    GetTagMethodQuiet(L, TagOf(L, 5), "setglobal");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        RawSet40(L, 4);
        return 0;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 5);
    lua_pushvalue(L, 3);
    CallTagMethod(L, 3, 0);
    return 0;
}

} // namespace

bool IsProxyHelper(lua_CFunction f)
{
    return f == GlobalsIndex || f == GlobalsNewindex;
}

void OpenGlobals(lua_State* L)
{
    lua_newtable(L);
    PushProxyKey(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_rawset(L, -3);
    PushTagMeta(L, T40_TABLE); // the view is a plain table for tag()
    lua_newtable(L);
    lua_pushlightuserdata(L, &kTagField);
    lua_pushinteger(L, T40_TABLE);
    lua_rawset(L, -3);
    lua_remove(L, -2);
    SetProxyMethods(L, -1, T40_TABLE); // raw accesses, then the index method of plain tables
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    SetRegistryKey(L, &kGlobalsView);
    SetRegistryKey(L, &kCurrentGlobals);
    // 4.0 makes the table of globals for 10 entries; each new global takes its place in
    // 4.0's order (a setglobal method of nil replaces this __newindex).
    OrderConstructed(L, LUA_GLOBALSINDEX, 10, 0);
    lua_newtable(L);
    lua_pushcfunction(L, NewKeyMethod);
    lua_setfield(L, -2, "__newindex");
    lua_pushlightuserdata(L, &kGlobalsMeta);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, LUA_GLOBALSINDEX);
}

bool IsProxy(lua_State* L, int index)
{
    if (!lua_istable(L, index))
        return false;
    PushProxyKey(L);
    lua_rawget(L, index < 0 && index > LUA_REGISTRYINDEX ? index - 1 : index);
    bool proxy = lua_istable(L, -1);
    lua_pop(L, 1);
    return proxy;
}

void PushContents(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    if (lua_istable(L, index)) {
        PushProxyKey(L);
        lua_rawget(L, index);
        if (lua_istable(L, -1))
            return;
        lua_pop(L, 1);
    }
    lua_pushvalue(L, index);
}

void MakeProxy(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    if (IsProxy(L, index))
        return;
    DropHeldCount(L); // its keys move, its order key with them
    lua_newtable(L);
    int store = lua_gettop(L);
    // Move every field: collect the keys first, a table cannot be cleared while traversed.
    lua_newtable(L);
    int keys = lua_gettop(L);
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, store);
        lua_pushvalue(L, -1);
        lua_rawseti(L, keys, ++n);
    }
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, keys, i);
        lua_pushnil(L);
        lua_rawset(L, index);
    }
    lua_pop(L, 1);
    PushProxyKey(L);
    lua_insert(L, -2);
    lua_rawset(L, index);
}

void Unproxy(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    if (!IsProxy(L, index))
        return;
    DropHeldCount(L); // its keys move, its order key with them
    PushContents(L, index);
    int store = lua_gettop(L);
    PushProxyKey(L);
    lua_pushnil(L);
    lua_rawset(L, index);
    lua_pushnil(L);
    while (lua_next(L, store)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, index);
    }
    lua_pop(L, 1);
}

void PushGlobals40(lua_State* L)
{
    PushRegistry(L, &kCurrentGlobals);
}

void PushGlobalContents(lua_State* L)
{
    PushGlobals40(L);
    PushContents(L, -1);
    lua_remove(L, -2);
}

void RawGetGlobal40(lua_State* L, const char* name)
{
    PushGlobalContents(L);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
}

void ForwardGlobals(lua_State* L)
{
    if (IsProxy(L, LUA_GLOBALSINDEX))
        return;
    // The contents move to a table of their own; the view of the first globals follows them.
    MakeProxy(L, LUA_GLOBALSINDEX);
    PushContents(L, LUA_GLOBALSINDEX);
    PushRegistry(L, &kGlobalsView);
    PushProxyKey(L);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    lua_newtable(L);
    lua_pushcfunction(L, GlobalsIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, GlobalsNewindex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, LUA_GLOBALSINDEX);
}

void SetGlobals40(lua_State* L)
{
    PushGlobals40(L);
    bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
    if (same) {
        lua_pop(L, 1);
        return;
    }
    ForwardGlobals(L);
    lua_pushlightuserdata(L, &kCurrentGlobals);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace lua4impl
