// Lua 4.0's base library on Lua 5.1.
#include "script/lua4/Lua4Internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace lua4impl {

namespace {

// Results of dofile and dostring as 4.0 gives them.
int PassResults(lua_State* L, int status, int oldtop)
{
    static const char* const kErrorNames[]
        = { "ok", "run-time error", "file error", "syntax error", "memory error", "error in error handling" };
    if (status == S40_OK) {
        int n = lua_gettop(L) - oldtop;
        if (n > 0)
            return n;
        L4_pushusertag(L, nullptr, T40_USERDATA); // at least one result: no error
        return 1;
    }
    lua_pushnil(L);
    lua_pushstring(L, kErrorNames[status >= 0 && status <= 5 ? status : 1]);
    return 2;
}

int Alert(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    WriteConsole(2, s, len);
    return 0;
}

// The table at `index` replaced by the table holding its contents (see Lua4Proxy.cpp).
void SeeThrough(lua_State* L, int index)
{
    PushContents(L, index);
    lua_replace(L, index);
}

// The base library's _ERRORMESSAGE (the debug library's gives a whole traceback): the
// message, and where the function that failed was when it is a script function.
int ErrorMessage(lua_State* L)
{
    RawGetGlobal40(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
        lua_pushliteral(L, "error: ");
        lua_pushvalue(L, 1);
        int parts = 2;
        lua_Debug ar;
        for (int level = 1; lua_getstack(L, level, &ar); ++level) {
            lua_getinfo(L, "Slf", &ar);
            bool handler = lua_tocfunction(L, -1) == ErrorHandler;
            lua_pop(L, 1);
            if (handler)
                continue;
            ar.currentline = Line40Of(ar.currentline);
            if (*ar.what != 'C' && ar.currentline > 0) {
                char where[128];
                {
                    std::string src = ShortSource40(ar.source); // gone before Lua runs again
                    snprintf(where, sizeof where, "\n  <%s: line %d>", src.c_str(), ar.currentline);
                }
                lua_pushstring(L, where);
                ++parts;
            }
            break;
        }
        lua_pushliteral(L, "\n");
        lua_concat(L, parts + 1);
        lua_call(L, 1, 0);
    }
    return 0;
}

int Call(lua_State* L)
{
    const char* options = OptString40(L, 3, "");
    luaL_checktype(L, 2, LUA_TTABLE);
    SeeThrough(L, 2);
    int n = Getn40(L, 2);
    int err = 0;
    if (lua_type(L, 4) != LUA_TNONE) {
        // The error handler stands in for _ERRORMESSAGE during the call.
        RawGetGlobal40(L, "_ERRORMESSAGE");
        err = lua_gettop(L);
        lua_pushvalue(L, 4);
        SetGlobalRaw(L, "_ERRORMESSAGE");
    }
    int oldtop = lua_gettop(L);
    lua_pushvalue(L, 1);
    luaL_checkstack(L, n + LUA_MINSTACK, "too many arguments");
    for (int i = 1; i <= n; ++i)
        lua_rawgeti(L, 2, i);
    int status = ProtectedCall(L, n, LUA_MULTRET);
    if (err) {
        lua_pushvalue(L, err);
        SetGlobalRaw(L, "_ERRORMESSAGE");
    }
    if (status != S40_OK) {
        if (strchr(options, 'x')) {
            lua_pushnil(L);
            return 1;
        }
        Raise(L, nullptr); // already reported: passed on without a message
    }
    if (strchr(options, 'p'))
        Raise(L, "deprecated option `p' in `call'");
    return lua_gettop(L) - oldtop;
}

int CollectGarbage(lua_State* L)
{
    L4_setgcthreshold(L, Lua4IntOf(OptNumber40(L, 1, 0)));
    return 0;
}

int GcInfo(lua_State* L)
{
    lua_pushinteger(L, L4_getgccount(L));
    lua_pushinteger(L, L4_getgcthreshold(L));
    return 2;
}

int CopyTagMethods(lua_State* L)
{
    lua_pushinteger(
        L, L4_copytagmethods(L, Lua4IntOf(luaL_checknumber(L, 1)), Lua4IntOf(luaL_checknumber(L, 2))));
    return 1;
}

int DoFile(lua_State* L)
{
    int oldtop = lua_gettop(L);
    const char* name = OptString40(L, 1, nullptr);
    return PassResults(L, L4_dofile(L, name), oldtop);
}

int DoString(lua_State* L)
{
    int oldtop = lua_gettop(L);
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    // A precompiled chunk runs as from lua_dobuffer, as Lua 4.0 has it (4.0.1 refuses it).
    const char* name = OptString40(L, 2, s);
    unsigned helpers;
    int status = LoadChunk(L, s, len, name, false, helpers);
    if (status == S40_OK)
        status = RunChunk(L, helpers);
    return PassResults(L, status, oldtop);
}

int Error(lua_State* L)
{
    // error() raises an error without a message; error(nil) is a bad argument
    Raise(L, lua_type(L, 1) == LUA_TNONE ? nullptr : luaL_checkstring(L, 1));
}

bool Truth(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

int Foreach(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    SeeThrough(L, 1);
    lua_pushnil(L);
    while (Next40(L, 1)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_call(L, 2, 1);
        if (Truth(L, -1))
            return 1;
        lua_pop(L, 2);
    }
    return 0;
}

int Foreachi(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    SeeThrough(L, 1);
    int n = Getn40(L, 1);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, 2);
        lua_pushinteger(L, i);
        lua_rawgeti(L, 1, i);
        lua_call(L, 2, 1);
        if (Truth(L, -1))
            return 1;
        lua_pop(L, 1);
    }
    return 0;
}

int GetGlobal(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, luaL_checkstring(L, 1));
    return 1;
}

int SetGlobal(lua_State* L)
{
    luaL_checkany(L, 2); // 4.0 asks for the value first
    const char* name = luaL_checkstring(L, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, name); // the value on top: the last argument, as in 4.0
    return 0;
}

// Functions 4.0 keeps only to say that they are gone.
int Deprecated(lua_State* L)
{
    RaiseF(L, "function `%s' is deprecated", lua_tostring(L, lua_upvalueindex(1)));
}

int GetTagMethodL(lua_State* L)
{
    if (strcmp(luaL_checkstring(L, 2), "gc") == 0)
        Raise(L, "deprecated use: cannot get the `gc' tag method from Lua");
    GetTagMethod(L, Lua4IntOf(luaL_checknumber(L, 1)), luaL_checkstring(L, 2));
    return 1;
}

int SetTagMethodL(lua_State* L)
{
    int tag = Lua4IntOf(luaL_checknumber(L, 1));
    const char* event = luaL_checkstring(L, 2);
    luaL_argcheck(L, lua_isfunction(L, 3) || lua_isnil(L, 3), 3, "function or nil expected");
    if (strcmp(event, "gc") == 0)
        Raise(L, "deprecated use: cannot set the `gc' tag method from Lua");
    lua_settop(L, 3);
    GetTagMethod(L, tag, event);
    SetTagMethod(L, tag, event, 3);
    return 1;
}

int Globals(lua_State* L)
{
    PushGlobals40(L);
    if (lua_type(L, 1) != LUA_TNONE) {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_pushvalue(L, 1);
        SetGlobals40(L);
    }
    return 1;
}

int NewTag(lua_State* L)
{
    lua_pushinteger(L, L4_newtag(L));
    return 1;
}

int Tag(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushinteger(L, TagOf(L, 1));
    return 1;
}

int SetTagL(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int tag = Lua4IntOf(luaL_checknumber(L, 2));
    lua_settop(L, 1);
    SetTag(L, 1, tag);
    return 1;
}

int Next(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    SeeThrough(L, 1);
    if (Next40(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

// Each piece goes out as C text, up to a zero byte, as 4.0's print writes it.
int Print(lua_State* L)
{
    int n = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        if (!s)
            Raise(L, "`tostring' must return a string to `print'");
        if (i > 1)
            WriteConsole(1, "\t", 1);
        WriteConsole(1, s, strlen(s));
        lua_pop(L, 1);
    }
    WriteConsole(1, "\n", 1);
    return 0;
}

int RawGet(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    SeeThrough(L, 1);
    lua_pushvalue(L, lua_gettop(L)); // 4.0 takes the key from the top: the last argument
    lua_rawget(L, 1);
    return 1;
}

int RawSet(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    int top = lua_gettop(L); // 4.0 takes the key and the value from the top: the last two
    PushContents(L, 1);
    lua_pushvalue(L, top - 1);
    lua_pushvalue(L, top);
    RawSet40(L, -3);
    lua_settop(L, top - 2); // what 4.0 leaves on top: the table, with no extra argument
    return 1;
}

int ToNumber(lua_State* L)
{
    int base = Lua4IntOf(OptNumber40(L, 2, 10));
    if (base == 10) {
        luaL_checkany(L, 1);
        if (L4_isnumber(L, 1)) {
            lua_pushnumber(L, L4_tonumber(L, 1));
            return 1;
        }
    } else {
        const char* s1 = luaL_checkstring(L, 1);
        luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
        char* s2;
        unsigned long n = strtoul(s1, &s2, base);
        if (s1 != s2) {
            while (isspace(static_cast<unsigned char>(*s2)))
                ++s2;
            if (*s2 == '\0') {
                lua_pushnumber(L, static_cast<double>(n));
                return 1;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

int ToString(lua_State* L)
{
    char buf[64];
    luaL_checkany(L, 1);
    switch (Type40(L, 1)) {
    case T40_NUMBER:
        lua_pushstring(L, L4_tostring(L, 1));
        return 1;
    case T40_STRING:
        lua_pushvalue(L, 1); // whole, zero bytes too
        return 1;
    case T40_TABLE:
        snprintf(buf, sizeof buf, "table: %p", lua_topointer(L, 1));
        break;
    case T40_FUNCTION:
        snprintf(buf, sizeof buf, "function: %p", lua_topointer(L, 1));
        break;
    case T40_USERDATA:
        snprintf(buf, sizeof buf, "userdata(%d): %p", TagOf(L, 1), L4_touserdata(L, 1));
        break;
    default:
        lua_pushliteral(L, "nil");
        return 1;
    }
    lua_pushstring(L, buf);
    return 1;
}

int Type(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushstring(L, L4_typename(L, Type40(L, 1)));
    return 1;
}

int Assert(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_toboolean(L, 1))
        RaiseF(L, "assertion failed!  %.90s", OptString40(L, 2, ""));
    return 0;
}

int Getn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    SeeThrough(L, 1);
    lua_pushinteger(L, Getn40(L, 1));
    return 1;
}

int Tinsert(lua_State* L)
{
    int v = lua_gettop(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    SeeThrough(L, 1);
    int n = Getn40(L, 1);
    int pos = v == 2 ? n + 1 : Lua4IntOf(luaL_checknumber(L, 2));
    lua_pushliteral(L, "n");
    lua_pushinteger(L, n + 1);
    RawSet40(L, 1);
    for (; n >= pos; --n) {
        lua_pushinteger(L, n + 1);
        lua_rawgeti(L, 1, n);
        RawSet40(L, 1);
    }
    lua_pushinteger(L, pos);
    lua_pushvalue(L, v);
    RawSet40(L, 1);
    return 0;
}

int Tremove(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    SeeThrough(L, 1);
    int n = Getn40(L, 1);
    int pos = Lua4IntOf(OptNumber40(L, 2, n));
    if (n <= 0)
        return 0;
    lua_rawgeti(L, 1, pos);
    // a key without value (the value read last) takes its node, even for a nil, as in 4.0
    for (bool absent = lua_isnil(L, -1); pos < n; ++pos) {
        lua_rawgeti(L, 1, pos + 1);
        bool next = lua_isnil(L, -1);
        if (absent) {
            lua_pushinteger(L, pos);
            lua_insert(L, -2);
            RawSet40(L, 1);
        } else {
            lua_rawseti(L, 1, pos);
        }
        absent = next;
    }
    lua_pushliteral(L, "n");
    lua_pushinteger(L, n - 1);
    RawSet40(L, 1);
    lua_pushinteger(L, n);
    lua_pushnil(L);
    RawSet40(L, 1);
    return 1;
}

// Sorting: quicksort over t[1..n], with the comparison function or the "lt" order.
// `a` and `b` count from the top.
bool SortLess(lua_State* L, int a, int b, bool comparator)
{
    if (comparator) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, a - 1);
        lua_pushvalue(L, b - 2);
        lua_call(L, 2, 1);
        bool r = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return r;
    }
    // 4.0's message names the types of the two values on top of the stack, whichever two
    // the comparison reads.
    return LessThan40(L, a, b, -2, -1);
}

// Pops two values: the top one into t[i], the one below into t[j].
void Set2(lua_State* L, int i, int j)
{
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

void SortRange(lua_State* L, int lo, int up, bool comparator)
{
    while (lo < up) {
        lua_rawgeti(L, 1, lo);
        lua_rawgeti(L, 1, up);
        if (SortLess(L, -1, -2, comparator))
            Set2(L, lo, up);
        else
            lua_pop(L, 2);
        if (up - lo == 1)
            break;
        int mid = (lo + up) / 2;
        lua_rawgeti(L, 1, mid);
        lua_rawgeti(L, 1, lo);
        if (SortLess(L, -2, -1, comparator)) {
            Set2(L, mid, lo);
        } else {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, up);
            if (SortLess(L, -1, -2, comparator))
                Set2(L, mid, up);
            else
                lua_pop(L, 2);
        }
        if (up - lo == 2)
            break;
        lua_rawgeti(L, 1, mid); // the pivot stays on the stack
        lua_pushvalue(L, -1);
        lua_rawgeti(L, 1, up - 1);
        Set2(L, mid, up - 1);
        int i = lo, j = up - 1;
        for (;;) {
            for (lua_rawgeti(L, 1, ++i); SortLess(L, -1, -2, comparator); lua_rawgeti(L, 1, ++i)) {
                if (i > up)
                    Raise(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            for (lua_rawgeti(L, 1, --j); SortLess(L, -3, -1, comparator); lua_rawgeti(L, 1, --j)) {
                if (j < lo)
                    Raise(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3);
                break;
            }
            Set2(L, i, j);
        }
        lua_rawgeti(L, 1, up - 1);
        lua_rawgeti(L, 1, i);
        Set2(L, up - 1, i);
        if (i - lo < up - i) {
            SortRange(L, lo, i - 1, comparator);
            lo = i + 1;
        } else {
            SortRange(L, i + 1, up, comparator);
            up = i - 1;
        }
    }
}

// t[1..n] of numbers, ordered by `<' or by a comparator that is one of 4.0's comparisons:
// the same quicksort over a copy, which makes the same comparisons and exchanges. False,
// with the copy left as it stands, where 4.0 would read outside t[1..n] or find the order
// invalid: the sort through the stack then does it all again and meets that as 4.0 does.
template <bool kSwap, bool kNegate>
bool SortNumbers(std::vector<double>& a, int lo, int up)
{
    const int n = int(a.size()) - 1;
    auto less = [](double x, double y) { return (kSwap ? y < x : x < y) != kNegate; };
    while (lo < up) {
        if (less(a[size_t(up)], a[size_t(lo)]))
            std::swap(a[size_t(lo)], a[size_t(up)]);
        if (up - lo == 1)
            break;
        int mid = (lo + up) / 2;
        if (less(a[size_t(mid)], a[size_t(lo)]))
            std::swap(a[size_t(mid)], a[size_t(lo)]);
        else if (less(a[size_t(up)], a[size_t(mid)]))
            std::swap(a[size_t(mid)], a[size_t(up)]);
        if (up - lo == 2)
            break;
        double pivot = a[size_t(mid)];
        std::swap(a[size_t(mid)], a[size_t(up - 1)]);
        int i = lo, j = up - 1;
        for (;;) {
            for (;;) {
                if (++i > n)
                    return false;
                if (!less(a[size_t(i)], pivot))
                    break;
                if (i > up)
                    return false;
            }
            for (;;) {
                if (--j < 1)
                    return false;
                if (!less(pivot, a[size_t(j)]))
                    break;
                if (j < lo)
                    return false;
            }
            if (j < i)
                break;
            std::swap(a[size_t(i)], a[size_t(j)]);
        }
        std::swap(a[size_t(up - 1)], a[size_t(i)]);
        bool lower = i - lo < up - i;
        if (!(lower ? SortNumbers<kSwap, kNegate>(a, lo, i - 1) : SortNumbers<kSwap, kNegate>(a, i + 1, up)))
            return false;
        if (lower)
            lo = i + 1;
        else
            up = i - 1;
    }
    return true;
}

// t[1..n] sorted as numbers when every one is a number and the order is `<' (no comparator)
// or a comparison of 4.0 (see ComparatorOrder); false, with the table unchanged, otherwise.
bool SortAsNumbers(lua_State* L, int n)
{
    bool swap = false, negate = false;
    if (!lua_isnil(L, 2) && !(ComparatorOrder(L, 2, &swap, &negate) && CallsUnseen(L)))
        return false;
    std::vector<double> a(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 1, i);
        bool number = lua_type(L, -1) == LUA_TNUMBER;
        a[size_t(i)] = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (!number)
            return false;
    }
    bool done = swap ? (negate ? SortNumbers<true, true>(a, 1, n) : SortNumbers<true, false>(a, 1, n))
                     : (negate ? SortNumbers<false, true>(a, 1, n) : SortNumbers<false, false>(a, 1, n));
    if (!done)
        return false;
    for (int i = 1; i <= n; ++i) {
        lua_pushnumber(L, a[size_t(i)]);
        lua_rawseti(L, 1, i);
    }
    ++Data(L)->sortsOnCopy;
    return true;
}

int Sort(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    SeeThrough(L, 1);
    if (lua_type(L, 2) != LUA_TNONE) // an explicit nil is refused
        luaL_checktype(L, 2, LUA_TFUNCTION);
    int n = Getn40(L, 1);
    if (n > 1) {
        luaL_checkstack(L, 40, "");
        lua_settop(L, 2);
        if (SortAsNumbers(L, n))
            return 0;
        SortRange(L, 1, n, !lua_isnil(L, 2));
    }
    return 0;
}

} // namespace

void OpenBase(lua_State* L)
{
    static const luaL_Reg kFunctions[] = {
        { "_ALERT", Alert },
        { "_ERRORMESSAGE", ErrorMessage },
        { "call", Call },
        { "collectgarbage", CollectGarbage },
        { "copytagmethods", CopyTagMethods },
        { "dofile", DoFile },
        { "dostring", DoString },
        { "error", Error },
        { "foreach", Foreach },
        { "foreachi", Foreachi },
        { "gcinfo", GcInfo },
        { "getglobal", GetGlobal },
        { "gettagmethod", GetTagMethodL },
        { "globals", Globals },
        { "newtag", NewTag },
        { "next", Next },
        { "print", Print },
        { "rawget", RawGet },
        { "rawset", RawSet },
        { "rawgettable", RawGet },
        { "rawsettable", RawSet },
        { "setglobal", SetGlobal },
        { "settag", SetTagL },
        { "settagmethod", SetTagMethodL },
        { "tag", Tag },
        { "tonumber", ToNumber },
        { "tostring", ToString },
        { "type", Type },
        { "assert", Assert },
        { "getn", Getn },
        { "sort", Sort },
        { "tinsert", Tinsert },
        { "tremove", Tremove },
    };
    for (const luaL_Reg& r : kFunctions)
        Register(L, r.name, r.func);
    for (const char* name : { "rawgetglobal", "rawsetglobal", "foreachvar", "nextvar" }) {
        lua_pushstring(L, name);
        lua_pushcclosure(L, Deprecated, 1);
        SetGlobalRaw(L, name);
    }
    lua_pushliteral(L, "Lua 4.0");
    SetGlobalRaw(L, "_VERSION");
}

} // namespace lua4impl

long Lua4SortsOnCopy(lua_State* L)
{
    return lua4impl::Data(L)->sortsOnCopy;
}
