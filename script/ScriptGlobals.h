// The engine's reads and writes of the scripts' global variables, on the script
// manager's Lua state: flags (the number 1 or 0), numbers (32-bit floats) and
// strings. Each getter leaves the Lua stack as it found it. Every call answers false
// only when there is no state or the access raised a script error (a tag method).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// How the engine reads a global: as a flag, a number or a string (the getters above).
enum class EGlobalRead { Flag, Number, String };
// True when that reading gives the global back as it is, set again by the matching
// setter: a flag the number 0 or 1, a number one a 32-bit float holds, a string. False
// for a value of another type (nil too) or when it cannot be read.
bool ScriptGlobalReadsExactly(lua_State* L, const char* name, EGlobalRead read);
bool ScriptSetGlobalBool(lua_State* L, const char* name, bool flag);
bool ScriptSetGlobalNumber(lua_State* L, const char* name, float value);
bool ScriptSetGlobalString(lua_State* L, const char* name, std::string_view value);

// A string global's value held in the state's references: Lua's strings are shared
// values, so its bytes are not copied however long it is. LUA_NOREF (-2) when the
// global is not a string or cannot be read. The reference lives until
// ScriptForgetValue on the same state.
int ScriptKeepStringValue(lua_State* L, const char* name);
// Sets the global to the value kept; false when the reference holds none.
bool ScriptSetGlobalKept(lua_State* L, const char* name, int ref);
void ScriptForgetValue(lua_State* L, int ref);

// The values some globals hold at one moment (of any type, nil too), to put back
// later: read and written raw, so no tag method runs either way. The values live in
// the state's references until PutBack or Forget. Each call names the state it works
// on; one other than the state the values were kept in is not touched (its values
// are only forgotten), so a state closed in between is never reached.
class CScriptGlobalsKept {
public:
    CScriptGlobalsKept() = default;
    CScriptGlobalsKept(const CScriptGlobalsKept&) = delete;
    CScriptGlobalsKept& operator=(const CScriptGlobalsKept&) = delete;

    // Keeps the global's value now; a name kept already keeps its first value. False
    // when it cannot be read.
    bool Keep(lua_State* L, const std::string& name);
    // Every kept global back to its kept value, in the order kept; then none is kept.
    void PutBack(lua_State* L);
    // None kept any more: the references are released.
    void Forget(lua_State* L);
    bool Empty() const { return m_kept.empty(); }
    size_t Size() const { return m_kept.size(); }

private:
    lua_State* m_state = nullptr;
    std::vector<std::pair<std::string, int>> m_kept;
};
