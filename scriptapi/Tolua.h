// The binding runtime's entry points under the names the script package uses, over the
// engine's Lua 4.0 layer. User types are the layer's tagged user data: a type is a tag
// found by its name. Argument checks follow the layer's conversions: nil passes a string
// or a user type (it arrives as null), a number passes a string (it arrives as its text).
#pragma once

#include "script/lua4/Lua4.h"

void tolua_open(lua_State* L);
// Registers a user type: a new tag of the state, found again by its name.
void tolua_usertype(lua_State* L, const char* type);
// The tag of a registered user type; LUA_NOTAG when the name is unknown.
int tolua_tag(lua_State* L, const char* type);
// A global function (module null) or a field of the global table `module`.
void tolua_function(lua_State* L, const char* module, const char* name, lua_CFunction func);
// Whether argument lo is of type `tag` (a basic Lua type or a user type's tag); with def,
// an absent argument passes.
int tolua_istype(lua_State* L, int lo, int tag, int def);
// Whether there is no argument at lo.
int tolua_isnoobj(lua_State* L, int lo);
// Raises the argument error. A message starting "#f" names the function: the error's first
// line is the message without those two characters, the second names the arguments given.
[[noreturn]] void tolua_error(lua_State* L, const char* msg);
// Forgets the user types of a state that closes.
void tolua_close(lua_State* L);

