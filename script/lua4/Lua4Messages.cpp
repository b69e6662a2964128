// Run-time messages of the embedded Lua 5.1 said as Lua 4.0 says them.
//
// 5.1 puts the position of the failing instruction in front of its messages and quotes
// names with apostrophes; 4.0 has no position in run-time messages (the traceback shows
// it), quotes names `like this', calls concatenation "concat", names methods as fields and
// never names upvalues or the layer's own helper variables.
#include "script/lua4/Lua4Internal.h"
#include "script/lua4/Lua4Translate.h"

#include <cstdlib>
#include <cstring>

namespace lua4impl {

namespace {

// How the 5.1 messages that carry a position start, once the position is removed.
const char* const kPositioned[] = { "attempt to ", "'for' ", "table index is ", "stack overflow",
    "C stack overflow", "bad argument #", "calling '", "loop in gettable", "loop in settable",
    "string length overflow" };

bool StartsWith(const std::string& s, size_t at, const char* prefix)
{
    return s.compare(at, strlen(prefix), prefix) == 0;
}

// Removes "chunk:line: " in front of a message of the virtual machine.
std::string WithoutPosition(const std::string& msg)
{
    for (size_t colon = msg.find(':'); colon != std::string::npos; colon = msg.find(':', colon + 1)) {
        size_t p = colon + 1;
        while (p < msg.size() && msg[p] >= '0' && msg[p] <= '9')
            ++p;
        if (p == colon + 1 || p + 1 >= msg.size() || msg[p] != ':' || msg[p + 1] != ' ')
            continue;
        for (const char* start : kPositioned)
            if (StartsWith(msg, p + 2, start))
                return msg.substr(p + 2);
        return msg;
    }
    return msg;
}

// The name of a global holding the function at a level of the stack, else the event of the
// tag method it is, else empty.
std::string GlobalNameOf(lua_State* L, int level)
{
    lua_Debug ar;
    if (!lua_getstack(L, level, &ar) || !lua_getinfo(L, "f", &ar))
        return "";
    bool tagMethod = false;
    std::string name = FunctionNameBySearch(L, &tagMethod);
    lua_pop(L, 1);
    return name;
}

// The function at a level of the stack was called as a method (`t:f()').
bool CalledAsMethod(lua_State* L, int level)
{
    lua_Debug ar;
    return lua_getstack(L, level, &ar) && lua_getinfo(L, "n", &ar) && ar.namewhat && strcmp(ar.namewhat, "method") == 0;
}

// 5.1 does not count the self of a function called as a method among its arguments, and says
// "calling 'f' on bad self (...)" of it; 4.0 counts every argument.
std::string ArgumentOfMethod(lua_State* L, const std::string& msg)
{
    const char* const kSelf = "calling '";
    const char* const kBadSelf = "' on bad self (";
    size_t close = msg.find(kBadSelf);
    if (StartsWith(msg, 0, kSelf) && close != std::string::npos)
        return "bad argument #1 to '" + msg.substr(strlen(kSelf), close - strlen(kSelf)) + "' ("
            + msg.substr(close + strlen(kBadSelf));
    const size_t number = strlen("bad argument #");
    if (!StartsWith(msg, 0, "bad argument #") || !CalledAsMethod(L, 1))
        return msg;
    size_t end = number;
    while (end < msg.size() && msg[end] >= '0' && msg[end] <= '9')
        ++end;
    if (end == number)
        return msg;
    return msg.substr(0, number) + std::to_string(atoi(msg.c_str() + number) + 1) + msg.substr(end);
}

// "attempt to VERB KIND 'NAME' (a TYPE value)" in 4.0's words.
std::string Attempt(const std::string& msg)
{
    std::string out = msg;
    if (StartsWith(out, 0, "attempt to concatenate "))
        out.replace(0, strlen("attempt to concatenate"), "attempt to concat");
    static const char* const kKinds[] = { "global", "local", "field", "method", "upvalue" };
    for (const char* kind : kKinds) {
        std::string key = std::string(" ") + kind + " '";
        size_t at = out.find(key);
        if (at == std::string::npos)
            continue;
        size_t nameStart = at + key.size();
        size_t nameEnd = out.find("' (", nameStart);
        if (nameEnd == std::string::npos)
            continue;
        std::string name = out.substr(nameStart, nameEnd - nameStart).substr(0, 40);
        bool unnamed = strcmp(kind, "upvalue") == 0 || name == "?" || name[0] == '('; // the layer's own locals
        // " KIND 'NAME' (a TYPE value)" -> " a TYPE value", or " KIND `NAME' (a TYPE value)"
        std::string rest = out.substr(nameEnd + 3);
        out.resize(at);
        if (unnamed) {
            if (!rest.empty() && rest.back() == ')')
                rest.pop_back();
            out.append(" ").append(rest);
        } else {
            out.append(" ").append(strcmp(kind, "method") == 0 ? "field" : kind).append(" `").append(name);
            out.append("' (").append(rest);
        }
        break;
    }
    return out;
}

} // namespace

std::string Message40(lua_State* L, const char* message)
{
    std::string msg = WithoutPosition(message);
    if (StartsWith(msg, 0, "attempt to "))
        return Attempt(msg);
    if (StartsWith(msg, 0, "'for' "))
        return std::string("`for'").append(msg, 5, std::string::npos);
    if (msg == "C stack overflow") // calls nested in C, as compiled functions' are
        return "stack overflow";
    if (msg == "invalid key to 'next'")
        return "invalid key for `next'";
    if (msg == "malformed pattern (ends with '%')")
        return "malformed pattern (ends with `%')";
    if (msg == "malformed pattern (missing ']')")
        return "malformed pattern (missing `]')";
    msg = ArgumentOfMethod(L, msg);
    if (StartsWith(msg, 0, "bad argument #")) {
        size_t open = msg.find(" to '");
        size_t close = open == std::string::npos ? open : msg.find('\'', open + 5);
        if (close != std::string::npos) {
            std::string name = msg.substr(open + 5, close - open - 5);
            // 4.0 names a function its caller does not name (or calls through an upvalue,
            // which 5.1 names by the layer's hidden name) by a global holding it; a compiled
            // function names what it calls by its own instruction, which 5.1 does not read
            const char* byChunk = nullptr;
            const char* namewhat = nullptr;
            if (name == "?" && ChunkCalleeName(L, 2, &byChunk, &namewhat) && byChunk) {
                name = byChunk;
            } else if (name == "?" || name[0] == '(') {
                std::string global = GlobalNameOf(L, 1);
                name = global.empty() ? "?" : global;
            }
            msg = msg.substr(0, open) + " to `" + name + "'" + msg.substr(close + 1);
        }
    }
    return msg;
}

} // namespace lua4impl

namespace lua4impl {

std::string FunctionNameBySearch(lua_State* L, bool* isTagMethod)
{
    int f = lua_gettop(L);
    *isTagMethod = false;
    std::string found;
    PushGlobalContents(L);
    lua_pushnil(L);
    while (Next40(L, -2)) {
        if (found.empty() && lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, f))
            found = lua_tostring(L, -2);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (found.empty()) {
        found = TagMethodEvent(L, f);
        *isTagMethod = !found.empty();
    }
    return found;
}

std::string ShortSource40(const char* source)
{
    return Lua4ChunkText(source, 47, 59, 43);
}

} // namespace lua4impl
