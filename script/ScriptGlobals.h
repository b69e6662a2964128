// The engine's reads and writes of the scripts' global variables, on the script
// manager's Lua state: flags (the number 1 or 0), numbers (32-bit floats) and
// strings. Each getter leaves the Lua stack as it found it. Every call answers false
// only when there is no state or the access raised a script error (a tag method).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct lua_State;

// The global's Lua type: LUA_TNIL, LUA_TNUMBER, LUA_TSTRING... (-1 when it cannot be read).
int ScriptGlobalType(lua_State* L, const char* name);
// 1 when the value read as a number equals 1 (a numeric string reads as its number), else 0.
bool ScriptGetGlobalBool(lua_State* L, const char* name, uint8_t* flag);
// The value read as a number; 0 for nil and anything that is not a number.
bool ScriptGetGlobalNumber(lua_State* L, const char* name, float* value);
// The value read as a string (a number gives its text); the empty string for nil and
// anything that is neither a number nor a string.
bool ScriptGetGlobalString(lua_State* L, const char* name, std::string* value);
bool ScriptSetGlobalBool(lua_State* L, const char* name, bool flag);
bool ScriptSetGlobalNumber(lua_State* L, const char* name, float value);
bool ScriptSetGlobalString(lua_State* L, const char* name, std::string_view value);
