// The Lua 4.0 programming interface under its own names, on the embedded Lua 5.1.
//
// Engine code that talks to the script state includes this header. It must not be used in
// the same source file as Lua 5.1's own headers (the names are the same, the meanings are
// 4.0's): the compatibility layer itself works on "script/lua4/Lua4Core.h".
#pragma once

#include "script/lua4/Lua4Core.h"

namespace lua4 {

#define LUA_VERSION "Lua 4.0"
#define LUA_ERRORMESSAGE "_ERRORMESSAGE"
#define LUA_ALERT "_ALERT"

enum {
    LUA_NOREF = -2,
    LUA_REFNIL = -1,
    LUA_REFREGISTRY = 0,
    LUA_ANYTAG = -1,
    LUA_NOTAG = -2,
    LUA_MULTRET = -1,
    LUA_MINSTACK = 20,
};

// Error codes of the lua_do* functions and lua_call.
enum {
    LUA_ERRRUN = 1,
    LUA_ERRFILE = 2,
    LUA_ERRSYNTAX = 3,
    LUA_ERRMEM = 4,
    LUA_ERRERR = 5,
};

// Types returned by lua_type (the tags of the basic types).
enum {
    LUA_TNONE = -1,
    LUA_TUSERDATA = 0,
    LUA_TNIL = 1,
    LUA_TNUMBER = 2,
    LUA_TSTRING = 3,
    LUA_TTABLE = 4,
    LUA_TFUNCTION = 5,
};

using ::lua_State;
typedef Lua4CFunction lua_CFunction;
typedef Lua4Debug lua_Debug;
typedef Lua4Hook lua_Hook;
typedef Lua4Reg luaL_reg;

inline lua_State* lua_open(int stacksize)
{
    return L4_open(stacksize);
}
inline void lua_close(lua_State* L)
{
    L4_close(L);
}
inline int lua_gettop(lua_State* L)
{
    return L4_gettop(L);
}
inline void lua_settop(lua_State* L, int index)
{
    L4_settop(L, index);
}
inline void lua_pushvalue(lua_State* L, int index)
{
    L4_pushvalue(L, index);
}
inline void lua_remove(lua_State* L, int index)
{
    L4_remove(L, index);
}
inline void lua_insert(lua_State* L, int index)
{
    L4_insert(L, index);
}
inline int lua_stackspace(lua_State* L)
{
    return L4_stackspace(L);
}
inline int lua_type(lua_State* L, int index)
{
    return L4_type(L, index);
}
inline const char* lua_typename(lua_State* L, int t)
{
    return L4_typename(L, t);
}
inline int lua_isnumber(lua_State* L, int index)
{
    return L4_isnumber(L, index);
}
inline int lua_isstring(lua_State* L, int index)
{
    return L4_isstring(L, index);
}
inline int lua_iscfunction(lua_State* L, int index)
{
    return L4_iscfunction(L, index);
}
inline int lua_tag(lua_State* L, int index)
{
    return L4_tag(L, index);
}
inline int lua_equal(lua_State* L, int index1, int index2)
{
    return L4_equal(L, index1, index2);
}
inline int lua_lessthan(lua_State* L, int index1, int index2)
{
    return L4_lessthan(L, index1, index2);
}
inline double lua_tonumber(lua_State* L, int index)
{
    return L4_tonumber(L, index);
}
inline const char* lua_tostring(lua_State* L, int index)
{
    return L4_tostring(L, index);
}
inline size_t lua_strlen(lua_State* L, int index)
{
    return L4_strlen(L, index);
}
inline lua_CFunction lua_tocfunction(lua_State* L, int index)
{
    return L4_tocfunction(L, index);
}
inline void* lua_touserdata(lua_State* L, int index)
{
    return L4_touserdata(L, index);
}
inline const void* lua_topointer(lua_State* L, int index)
{
    return L4_topointer(L, index);
}
inline void lua_pushnil(lua_State* L)
{
    L4_pushnil(L);
}
inline void lua_pushnumber(lua_State* L, double n)
{
    L4_pushnumber(L, n);
}
inline void lua_pushlstring(lua_State* L, const char* s, size_t len)
{
    L4_pushlstring(L, s, len);
}
inline void lua_pushstring(lua_State* L, const char* s)
{
    L4_pushstring(L, s);
}
inline void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n)
{
    L4_pushcclosure(L, fn, n);
}
inline void lua_pushusertag(lua_State* L, void* u, int tag)
{
    L4_pushusertag(L, u, tag);
}
inline void lua_getglobal(lua_State* L, const char* name)
{
    L4_getglobal(L, name);
}
inline void lua_gettable(lua_State* L, int index)
{
    L4_gettable(L, index);
}
inline void lua_rawget(lua_State* L, int index)
{
    L4_rawget(L, index);
}
inline void lua_rawgeti(lua_State* L, int index, int n)
{
    L4_rawgeti(L, index, n);
}
inline void lua_getglobals(lua_State* L)
{
    L4_getglobals(L);
}
inline void lua_gettagmethod(lua_State* L, int tag, const char* event)
{
    L4_gettagmethod(L, tag, event);
}
inline int lua_getref(lua_State* L, int ref)
{
    return L4_getref(L, ref);
}
inline void lua_newtable(lua_State* L)
{
    L4_newtable(L);
}
inline void lua_setglobal(lua_State* L, const char* name)
{
    L4_setglobal(L, name);
}
inline void lua_settable(lua_State* L, int index)
{
    L4_settable(L, index);
}
inline void lua_rawset(lua_State* L, int index)
{
    L4_rawset(L, index);
}
inline void lua_rawseti(lua_State* L, int index, int n)
{
    L4_rawseti(L, index, n);
}
inline void lua_setglobals(lua_State* L)
{
    L4_setglobals(L);
}
inline void lua_settagmethod(lua_State* L, int tag, const char* event)
{
    L4_settagmethod(L, tag, event);
}
inline int lua_ref(lua_State* L, int lock)
{
    return L4_ref(L, lock);
}
inline int lua_call(lua_State* L, int nargs, int nresults)
{
    return L4_call(L, nargs, nresults);
}
inline void lua_rawcall(lua_State* L, int nargs, int nresults)
{
    L4_rawcall(L, nargs, nresults);
}
inline int lua_dofile(lua_State* L, const char* filename)
{
    return L4_dofile(L, filename);
}
inline int lua_dostring(lua_State* L, const char* str)
{
    return L4_dostring(L, str);
}
inline int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    return L4_dobuffer(L, buff, size, name);
}
inline int lua_getgcthreshold(lua_State* L)
{
    return L4_getgcthreshold(L);
}
inline int lua_getgccount(lua_State* L)
{
    return L4_getgccount(L);
}
inline void lua_setgcthreshold(lua_State* L, int newthreshold)
{
    L4_setgcthreshold(L, newthreshold);
}
inline int lua_newtag(lua_State* L)
{
    return L4_newtag(L);
}
inline int lua_copytagmethods(lua_State* L, int tagto, int tagfrom)
{
    return L4_copytagmethods(L, tagto, tagfrom);
}
inline void lua_settag(lua_State* L, int tag)
{
    L4_settag(L, tag);
}
inline void lua_error(lua_State* L, const char* s)
{
    L4_error(L, s);
}
inline void lua_unref(lua_State* L, int ref)
{
    L4_unref(L, ref);
}
inline int lua_next(lua_State* L, int index)
{
    return L4_next(L, index);
}
inline int lua_getn(lua_State* L, int index)
{
    return L4_getn(L, index);
}
inline void lua_concat(lua_State* L, int n)
{
    L4_concat(L, n);
}
inline void* lua_newuserdata(lua_State* L, size_t size)
{
    return L4_newuserdata(L, size);
}
inline void lua_baselibopen(lua_State* L)
{
    L4_baselibopen(L);
}
inline void lua_iolibopen(lua_State* L)
{
    L4_iolibopen(L);
}
inline void lua_strlibopen(lua_State* L)
{
    L4_strlibopen(L);
}
inline void lua_mathlibopen(lua_State* L)
{
    L4_mathlibopen(L);
}
inline void lua_dblibopen(lua_State* L)
{
    L4_dblibopen(L);
}
inline int lua_getstack(lua_State* L, int level, lua_Debug* ar)
{
    return L4_getstack(L, level, ar);
}
inline int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar)
{
    return L4_getinfo(L, what, ar);
}
inline const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n)
{
    return L4_getlocal(L, ar, n);
}
inline const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n)
{
    return L4_setlocal(L, ar, n);
}
inline lua_Hook lua_setcallhook(lua_State* L, lua_Hook func)
{
    return L4_setcallhook(L, func);
}
inline lua_Hook lua_setlinehook(lua_State* L, lua_Hook func)
{
    return L4_setlinehook(L, func);
}
inline void luaL_openlib(lua_State* L, const luaL_reg* l, int n)
{
    L4_openlib(L, l, n);
}
inline void luaL_argerror(lua_State* L, int numarg, const char* extramsg)
{
    L4_argerror(L, numarg, extramsg);
}
inline const char* luaL_check_lstr(lua_State* L, int numArg, size_t* len)
{
    return L4_check_lstr(L, numArg, len);
}
inline const char* luaL_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len)
{
    return L4_opt_lstr(L, numArg, def, len);
}
inline double luaL_check_number(lua_State* L, int numArg)
{
    return L4_check_number(L, numArg);
}
inline double luaL_opt_number(lua_State* L, int numArg, double def)
{
    return L4_opt_number(L, numArg, def);
}
inline void luaL_checkstack(lua_State* L, int space, const char* msg)
{
    L4_checkstack(L, space, msg);
}
inline void luaL_checktype(lua_State* L, int narg, int t)
{
    L4_checktype(L, narg, t);
}
inline void luaL_checkany(lua_State* L, int narg)
{
    L4_checkany(L, narg);
}
// The macros of 4.0's lua.h.
inline void lua_pop(lua_State* L, int n)
{
    L4_settop(L, -n - 1);
}
inline void lua_pushcfunction(lua_State* L, lua_CFunction f)
{
    L4_pushcclosure(L, f, 0);
}
inline void lua_register(lua_State* L, const char* n, lua_CFunction f)
{
    lua_pushcfunction(L, f);
    L4_setglobal(L, n);
}
inline void lua_pushuserdata(lua_State* L, void* u)
{
    L4_pushusertag(L, u, 0);
}
inline int lua_clonetag(lua_State* L, int t)
{
    return L4_copytagmethods(L, L4_newtag(L), t);
}
inline bool lua_isfunction(lua_State* L, int n)
{
    return L4_type(L, n) == LUA_TFUNCTION;
}
inline bool lua_istable(lua_State* L, int n)
{
    return L4_type(L, n) == LUA_TTABLE;
}
inline bool lua_isuserdata(lua_State* L, int n)
{
    return L4_type(L, n) == LUA_TUSERDATA;
}
inline bool lua_isnil(lua_State* L, int n)
{
    return L4_type(L, n) == LUA_TNIL;
}
inline bool lua_isnull(lua_State* L, int n)
{
    return L4_type(L, n) == LUA_TNONE;
}
inline int lua_getregistry(lua_State* L)
{
    return L4_getref(L, LUA_REFREGISTRY);
}

// lauxlib.
inline const char* luaL_check_string(lua_State* L, int n)
{
    return L4_check_lstr(L, n, nullptr);
}
inline const char* luaL_opt_string(lua_State* L, int n, const char* d)
{
    return L4_opt_lstr(L, n, d, nullptr);
}
inline int luaL_check_int(lua_State* L, int n)
{
    return Lua4IntOf(L4_check_number(L, n));
}
inline long luaL_check_long(lua_State* L, int n)
{
    return Lua4LongOf(L4_check_number(L, n));
}
inline int luaL_opt_int(lua_State* L, int n, int d)
{
    return Lua4IntOf(L4_opt_number(L, n, d));
}
inline long luaL_opt_long(lua_State* L, int n, long d)
{
    return Lua4LongOf(L4_opt_number(L, n, static_cast<double>(d)));
}
#define luaL_verror L4_verror
#define luaL_arg_check(L, cond, numarg, extramsg)                                                            \
    if (!(cond))                                                                                             \
    L4_argerror(L, numarg, extramsg)

} // namespace lua4

// Engine code speaks Lua 4.0.
using namespace lua4;
