/*
 * Registers functions and user types with Lua states and checks the arguments that scripts pass.
 * One static map holds the tags of each state's user types by name: tolua_usertype fills it, and
 * tolua_tag and the error text read it. tolua_open empties a state's entry and tolua_close drops
 * it, so types have to be registered after opening.
 */
#include "scriptapi/Tolua.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The user types of each open state, by name.
std::map<lua_State*, std::map<std::string, int>>& Types()
{
    static std::map<lua_State*, std::map<std::string, int>> types;
    return types;
}

// Falls back to the general Lua type name when no registered type has the user data's tag.
const char* TypeName(lua_State* L, int lo)
{
    int t = lua_type(L, lo);
    if (t == LUA_TUSERDATA) {
        int tag = lua_tag(L, lo);
        for (const auto& [name, value] : Types()[L])
            if (value == tag)
                return name.c_str();
    }
    return t == LUA_TNONE ? "no value" : lua_typename(L, t);
}

} // namespace

void tolua_open(lua_State* L)
{
    Types()[L].clear();
}

void tolua_close(lua_State* L)
{
    Types().erase(L);
}

void tolua_usertype(lua_State* L, const char* type)
{
    auto& types = Types()[L];
    // A repeated registration keeps the first tag, so user data already carrying it still matches.
    if (types.find(type) == types.end())
        types[type] = lua_newtag(L);
}

int tolua_tag(lua_State* L, const char* type)
{
    auto state = Types().find(L);
    if (state == Types().end())
        return LUA_NOTAG;
    auto found = state->second.find(type);
    return found == state->second.end() ? LUA_NOTAG : found->second;
}

void tolua_function(lua_State* L, const char* module, const char* name, lua_CFunction func)
{
    if (module == nullptr) {
        lua_pushcclosure(L, func, 0);
        lua_setglobal(L, name);
        return;
    }
    lua_getglobal(L, module);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_settop(L, -2);
        lua_newtable(L);
        // lua_setglobal pops one copy of the new table; the other stays on the stack for the
        // lua_settable below.
        lua_pushvalue(L, -1);
        lua_setglobal(L, module);
    }
    lua_pushstring(L, name);
    lua_pushcclosure(L, func, 0);
    lua_settable(L, -3);
    lua_settop(L, -2);
}

int tolua_istype(lua_State* L, int lo, int tag, int def)
{
    int t = lua_type(L, lo);
    if (t == LUA_TNONE)
        return def ? 1 : 0;
    switch (tag) {
    case LUA_TNUMBER:
        return lua_isnumber(L, lo);
    case LUA_TSTRING:
        return t == LUA_TNIL || lua_isstring(L, lo);
    case LUA_TTABLE:
    case LUA_TFUNCTION:
        return t == tag;
    case LUA_TNIL:
        return t == LUA_TNIL;
    default:
        // Any other tag is taken as a user type's, and nil passes for it as an absent object.
        return t == LUA_TNIL || (t == LUA_TUSERDATA && lua_tag(L, lo) == tag);
    }
}

int tolua_isnoobj(lua_State* L, int lo)
{
    return lua_gettop(L) < lo;
}

void tolua_error(lua_State* L, const char* msg)
{
    // Kept outside this frame: the error leaves it by a long jump.
    static std::string text;
    text = msg ? msg : "";
    if (text.size() >= 2 && text[0] == '#' && text[1] == 'f') {
        text.erase(0, 2);
        text += "\n     arguments given:";
        // A wrapper whose check failed has pushed nothing, so the stack top is the number of
        // arguments.
        int n = lua_gettop(L);
        if (n == 0)
            text += " none";
        for (int i = 1; i <= n; ++i) {
            text += i == 1 ? " " : ", ";
            text += TypeName(L, i);
        }
        text += '.';
    }
    lua_error(L, text.c_str());
    std::abort(); // lua_error does not come back
}
