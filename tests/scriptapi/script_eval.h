// Expressions run on a Lua state as scripts run them, and the log they leave.
#pragma once

#include "script/lua4/Lua4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace apitest {

// The value of an expression as Lua writes it ("nil" for nil).
inline std::string EvalIn(lua_State* L, const std::string& expression)
{
    EXPECT_EQ(lua_dostring(L, ("result = " + expression).c_str()), 0) << expression;
    lua_getglobal(L, "result");
    const char* text = lua_type(L, -1) == LUA_TNIL ? "nil" : lua_tostring(L, -1);
    std::string value = text ? text : "?";
    lua_settop(L, 0);
    return value;
}

// What the log gained since `seen`, which moves to its end.
inline std::string LogSince(const std::string& log, size_t& seen)
{
    std::string fresh = log.substr(std::min(seen, log.size()));
    seen = log.size();
    return fresh;
}

} // namespace apitest
