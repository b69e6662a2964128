// Texts written into the Lua scripts that tests make.
#pragma once

#include <string>

namespace kit {

// A Lua text literal of `text` (backslashes doubled).
inline std::string LuaQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return quoted + "\"";
}

} // namespace kit
