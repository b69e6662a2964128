/*
 * Reads, sets and saves Lua globals by name, turning exceptions into plain failure results and
 * leaving the stack at its old height. The readers go through WithGlobal and the setters through
 * SetGlobal. Values that must outlive a change are held as locked Lua references, singly by
 * ScriptKeepStringValue or as a group from one state by CScriptGlobalsKept.
 */
#include "script/ScriptGlobals.h"

#include "script/lua4/Lua4.h"

#include <cfloat>
#include <cmath>
#include <type_traits>

namespace {

// Pushes the global and calls `read` on it, then puts the stack back.
template <typename Read> bool WithGlobal(lua_State* L, const char* name, Read read)
{
    if (!L || !name)
        return false;
    int top = lua_gettop(L);
    try {
        lua_getglobal(L, name);
        // `read` finds the value at index -1. Out parameters are written only inside it, so a
        // failed lookup leaves them untouched.
        read();
    } catch (...) {
        lua_settop(L, top);
        return false;
    }
    lua_settop(L, top);
    return true;
}

// `push' pushes the value; one that answers false pushed none, and nothing is set.
template <typename Push> bool SetGlobal(lua_State* L, const char* name, Push push)
{
    if (!L || !name)
        return false;
    int top = lua_gettop(L);
    try {
        if constexpr (std::is_void_v<decltype(push())>) {
            push();
        } else if (!push()) {
            lua_settop(L, top);
            return false;
        }
        // lua_setglobal pops the value, which brings the stack back to `top`.
        lua_setglobal(L, name);
    } catch (...) {
        lua_settop(L, top);
        return false;
    }
    return true;
}

} // namespace

int ScriptGlobalType(lua_State* L, const char* name)
{
    int type = -1;
    if (!WithGlobal(L, name, [&] { type = lua_type(L, -1); }))
        return -1;
    return type;
}

bool ScriptGetGlobalBool(lua_State* L, const char* name, uint8_t* flag)
{
    return WithGlobal(L, name, [&] {
        // lua_isnumber also accepts numeric strings, so 1 and "1" give true and 2 gives false. The
        // function's own result tells only whether the read worked.
        bool one = lua_isnumber(L, -1) && lua_tonumber(L, -1) == 1.0;
        if (flag)
            *flag = one ? 1 : 0;
    });
}

bool ScriptGetGlobalNumber(lua_State* L, const char* name, float* value)
{
    return WithGlobal(L, name, [&] {
        double number = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
        if (value)
            *value = static_cast<float>(number);
    });
}

bool ScriptGetGlobalString(lua_State* L, const char* name, std::string* value)
{
    return WithGlobal(L, name, [&] {
        int type = lua_type(L, -1);
        // lua_tostring converts a number in place, but only the copy on the stack, so the global
        // stays a number. Taking lua_strlen keeps embedded zeros.
        const char* text = type == LUA_TNUMBER || type == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        if (value)
            value->assign(text ? text : "", text ? lua_strlen(L, -1) : 0);
    });
}

bool ScriptGlobalReadsExactly(lua_State* L, const char* name, EGlobalRead read)
{
    bool exact = false;
    const bool readable = WithGlobal(L, name, [&] {
        const int type = lua_type(L, -1);
        const double number = type == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
        switch (read) {
        case EGlobalRead::Flag:
            exact = type == LUA_TNUMBER && (number == 0.0 || number == 1.0);
            break;
        case EGlobalRead::Number:
            // 0.5 survives the trip through float and is exact; 0.1 does not. NaN is accepted, and
            // the range test comes before the cast, so infinity is refused.
            exact = type == LUA_TNUMBER
                && (number != number || (std::fabs(number) <= FLT_MAX && double(float(number)) == number));
            break;
        case EGlobalRead::String:
            exact = type == LUA_TSTRING;
            break;
        }
    });
    return readable && exact;
}

bool ScriptSetGlobalBool(lua_State* L, const char* name, bool flag)
{
    return SetGlobal(L, name, [&] { lua_pushnumber(L, flag ? 1 : 0); });
}

bool ScriptSetGlobalNumber(lua_State* L, const char* name, float value)
{
    return SetGlobal(L, name, [&] { lua_pushnumber(L, value); });
}

bool ScriptSetGlobalString(lua_State* L, const char* name, std::string_view value)
{
    return SetGlobal(L, name, [&] { lua_pushlstring(L, value.data(), value.size()); });
}

int ScriptKeepStringValue(lua_State* L, const char* name)
{
    int ref = LUA_NOREF;
    WithGlobal(L, name, [&] {
        if (lua_type(L, -1) == LUA_TSTRING)
            ref = lua_ref(L, 1);
    });
    return ref;
}

bool ScriptSetGlobalKept(lua_State* L, const char* name, int ref)
{
    // lua_getref pushes nothing when it returns 0, so SetGlobal must be told not to set.
    return ref != LUA_NOREF && SetGlobal(L, name, [&] { return lua_getref(L, ref) != 0; });
}

void ScriptForgetValue(lua_State* L, int ref)
{
    if (L && ref != LUA_NOREF)
        lua_unref(L, ref);
}

bool CScriptGlobalsKept::Keep(lua_State* L, const std::string& name)
{
    if (!L || (m_state && m_state != L))
        return false;
    // The first value kept wins: a second Keep of the same name succeeds without replacing it.
    for (const auto& kept : m_kept)
        if (kept.first == name)
            return true;
    const int top = lua_gettop(L);
    try {
        lua_getglobals(L);
        lua_pushlstring(L, name.data(), name.size());
        // Raw access bypasses tag methods, as the lua_rawset in PutBack does. A nil global gets a
        // reference too, so putting it back makes it nil again.
        lua_rawget(L, -2);
        const int ref = lua_ref(L, 1);
        lua_settop(L, top);
        m_state = L;
        m_kept.emplace_back(name, ref);
    } catch (...) {
        lua_settop(L, top);
        return false;
    }
    return true;
}

void CScriptGlobalsKept::PutBack(lua_State* L)
{
    if (L && L == m_state) {
        for (const auto& [name, ref] : m_kept) {
            const int top = lua_gettop(L);
            // Each global has its own try, so one failure does not stop the rest.
            try {
                lua_getglobals(L);
                lua_pushlstring(L, name.data(), name.size());
                if (!lua_getref(L, ref))
                    lua_pushnil(L);
                lua_rawset(L, -3);
            } catch (...) {
            }
            lua_settop(L, top);
        }
    }
    Forget(L);
}

void CScriptGlobalsKept::Forget(lua_State* L)
{
    // References mean something only in the state that made them; for another state or null the
    // list is just dropped.
    if (L && L == m_state)
        for (const auto& kept : m_kept)
            lua_unref(L, kept.second);
    m_kept.clear();
    m_state = nullptr;
}
