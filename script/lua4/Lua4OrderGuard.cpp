// The order comparisons' guard. While no "lt" tag method was ever set in the state, an order
// comparison of two plain operands is Lua 5.1's own `<' or `<=', which gives 4.0's results;
// from the first "lt" method on, every comparison follows 4.0's tag methods. The pieces:
//
// - The translator writes such a comparison (two names, or a name and a constant, on one
//   line) as `(ord and a < b or not ord and lt(a, b))'; as a statement for `return a < b';
//   followed by `and lt' where a jump follows the condition, which its true result then falls
//   onto (Parser::NativeOrder, Lua4ParseExpressions.cpp).
//   `ord' is the chunk's helper kHelperOrd (Lua4Translate.h): the registry's guard, which
//   this file keeps.
// - A function with such comparisons reads the guard once, first, into a hidden local of the
//   same name (Parser::Body, Lua4ParseStatements.cpp); the functions inside it share that
//   local as an upvalue. The loader names both kOrderGuardName. A function with 5.1's most
//   locals goes without.
// - The read is the layer's own text: the line rewrite gives it the line and marks of the
//   instruction after it and moves the distance mark there, so that it changes no line
//   event (Lua4OutputLine::guardRead; Lines in Lua4LocalNames.cpp).
// - The first "lt" method (SetTagMethod, Lua4Tags.cpp) calls EndNativeOrder: the guard
//   becomes false in the registry, in the locals of every running function and in the
//   upvalues of every function the registry, the globals and the stack reach. A function no
//   root reaches never runs again.
#include "script/lua4/Lua4Internal.h"

#include <cstring>

namespace lua4impl {

namespace {

char kOrderGuard; // its key in the registry

// The name the loader gives the guard's local and upvalue in a compiled function (the layer's
// names are written in parentheses, as 5.1's hidden ones: RenameLayerLocals).
constexpr char kOrderGuardName[] = "(ord)";

// A local or upvalue `name' whose value is on top: a function's guard, still true.
bool IsOrderGuard(lua_State* L, const char* name)
{
    return name && strcmp(name, kOrderGuardName) == 0 && lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
}

// Notes the value on top (popped) for the walk: `seen' and the list `work' of `*count'.
void Reach(lua_State* L, int seen, int work, int* count)
{
    const int t = lua_type(L, -1);
    if (t != LUA_TTABLE && t != LUA_TFUNCTION && t != LUA_TUSERDATA) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, -1);
    lua_rawget(L, seen);
    const bool known = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (known) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, seen);
    lua_rawseti(L, work, ++*count);
}

} // namespace

void OpenOrderGuard(lua_State* L)
{
    lua_pushlightuserdata(L, &kOrderGuard);
    lua_pushboolean(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void PushOrderGuard(lua_State* L)
{
    PushRegistry(L, &kOrderGuard);
}

void EndNativeOrder(lua_State* L)
{
    PushRegistry(L, &kOrderGuard);
    const bool native = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!native)
        return;
    // 1. The registry's: the chunks loaded from now on take it false.
    lua_pushlightuserdata(L, &kOrderGuard);
    lua_pushboolean(L, 0);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // A function no root reaches never runs again; the others share their chunk's guard with
    // the functions beside them (one upvalue), or hold it as a local while the chunk runs.
    L4_checkstack(L, 8, nullptr);
    const int top = lua_gettop(L);
    lua_newtable(L);
    lua_newtable(L);
    const int seen = top + 1, work = top + 2;
    int count = 0;
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    Reach(L, seen, work, &count);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    Reach(L, seen, work, &count);
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "f", &ar);
        Reach(L, seen, work, &count);
        for (int i = 1; const char* name = lua_getlocal(L, &ar, i); ++i) {
            // 2. The locals': each running function's read of it.
            if (IsOrderGuard(L, name)) {
                lua_pop(L, 1);
                lua_pushboolean(L, 0);
                lua_setlocal(L, &ar, i);
            } else {
                Reach(L, seen, work, &count);
            }
        }
    }
    while (count > 0) {
        lua_rawgeti(L, work, count);
        lua_pushnil(L);
        lua_rawseti(L, work, count--);
        const int o = lua_gettop(L);
        L4_checkstack(L, 4, nullptr);
        if (lua_getmetatable(L, o))
            Reach(L, seen, work, &count);
        if (lua_type(L, o) == LUA_TTABLE) {
            lua_pushnil(L);
            while (lua_next(L, o)) {
                lua_pushvalue(L, -2);
                Reach(L, seen, work, &count);
                Reach(L, seen, work, &count);
            }
        } else {
            lua_getfenv(L, o);
            Reach(L, seen, work, &count);
        }
        if (lua_type(L, o) == LUA_TFUNCTION) {
            for (int i = 1; const char* name = lua_getupvalue(L, o, i); ++i) {
                // 3. The upvalues': the chunks' own and those the functions inside share.
                if (IsOrderGuard(L, name)) {
                    lua_pop(L, 1);
                    lua_pushboolean(L, 0);
                    lua_setupvalue(L, o, i);
                } else {
                    Reach(L, seen, work, &count);
                }
            }
        }
        lua_settop(L, o - 1);
    }
    lua_settop(L, top);
}

} // namespace lua4impl
