// The Lua 4.0 state on Lua 5.1: the stack and its values (types, tags, user data, C functions).
#include "script/lua4/Lua4Internal.h"

#include <cctype>
#include <climits>
#include <cstdlib>

using namespace lua4impl;

namespace lua4impl {

namespace {

// Marks a full userdata as a box of this layer. ToBox compares it before value or tag is used,
// since a userdata made elsewhere can be just as large.
const uint64_t kBoxMagic = 0x346175'4c766d4dull;

// Runs under Guarded with the operands as its whole stack, so the top is the operand count and
// lua_concat folds them into one result.
int OpConcat(lua_State* L)
{
    lua_concat(L, lua_gettop(L));
    return 1;
}

// L4_lessthan passes copies of its operands, which stand at 1 and 2 here whatever their indices
// were in the caller.
int OpLessthan(lua_State* L)
{
    lua_pushboolean(L, LessThan40(L, 1, 2, 1, 2));
    return 1;
}

// C functions with upvalues: 4.0 gives the upvalues as extra arguments after the call's own.
int ClosureTrampoline(lua_State* L)
{
    // L4_pushcclosure lays the upvalues out: the real function at 1, the count at 2, the caller's
    // own from 3. With n = 2 the loop copies upvalues 3 and 4.
    auto fn = reinterpret_cast<Lua4CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    // Lua promises a C function only a small number of free slots, so room for the upvalues has to
    // be asked for before they are pushed.
    luaL_checkstack(L, n, "too many upvalues");
    for (int i = 0; i < n; ++i)
        lua_pushvalue(L, lua_upvalueindex(3 + i));
    // A plain C++ call, so fn runs in this same frame: for arguments a, b and one upvalue u it
    // sees them at 1, 2 and 3. Its result count goes straight back to Lua.
    return fn(L);
}

// Makes two kinds of box. With extra 0 it holds the caller's pointer; otherwise the data lies
// right behind the box in the same block, `value` is ignored, and the collector frees both
// together.
void PushNewBox(lua_State* L, void* value, int tag, size_t extra)
{
    auto* box = static_cast<UserBox*>(lua_newuserdata(L, sizeof(UserBox) + extra));
    box->magic = kBoxMagic;
    box->value = extra ? static_cast<void*>(box + 1) : value;
    box->tag = tag;
    PushTagMeta(L, tag);
    lua_setmetatable(L, -2);
}

} // namespace

// The weak table of interned user data of a tag.
void PushUserCache(lua_State* L, int tag)
{
    // The registry table maps a tag to its cache, which is made on first use, and only the cache
    // is left on the stack.
    PushRegistry(L, &kUserCache);
    lua_rawgeti(L, -1, tag);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        // Weak values let a box die once nothing else refers to it; the next push of its pointer
        // then makes a new one.
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        // lua_rawseti pops its value, so a copy is stored and the cache itself stays. With the
        // copy on top, the outer table is at -3.
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, tag);
    }
    lua_remove(L, -2);
}

} // namespace lua4impl

// Truncates toward zero and clamps, because casting an out-of-range double to int is undefined in
// C++: -2.7 gives -2, 3e9 gives INT_MAX and NaN gives 0.
int Lua4IntOf(double d)
{
    if (!(d == d))
        return 0;
    if (d <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(d);
}

long Lua4LongOf(double d)
{
    if (!(d == d))
        return 0;
    // The bounds lie just inside the range of a 64-bit long (about 9.223e18), so a value such as
    // 9.21e18 already clamps.
    if (d <= -9.2e18)
        return LONG_MIN;
    if (d >= 9.2e18)
        return LONG_MAX;
    return static_cast<long>(d);
}

namespace lua4impl {

UserBox* ToBox(lua_State* L, int index)
{
    // The size is tested before the magic is read, so a smaller userdata is never read past its
    // end. Light userdata has another type in 5.1 and gives null too.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(UserBox))
        return nullptr;
    auto* box = static_cast<UserBox*>(lua_touserdata(L, index));
    return box->magic == kBoxMagic ? box : nullptr;
}

int Type40(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNONE:
        return T40_NONE;
    case LUA_TNIL:
        return T40_NIL;
    case LUA_TBOOLEAN:
        // 4.0 has no booleans: true counts as a number and false as nil. L4_isnumber, L4_tonumber
        // and L4_tostring follow the same rule.
        return lua_toboolean(L, index) ? T40_NUMBER : T40_NIL;
    case LUA_TNUMBER:
        return T40_NUMBER;
    case LUA_TSTRING:
        return T40_STRING;
    case LUA_TTABLE:
        return T40_TABLE;
    case LUA_TFUNCTION:
        return T40_FUNCTION;
    // Light userdata and threads end up here with full userdata.
    default:
        return T40_USERDATA;
    }
}

// A box carries its own tag and a table keeps it in its metatable; for other values the tag is the
// type code.
int TagOf(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TUSERDATA: {
        UserBox* box = ToBox(L, index);
        return box ? box->tag : T40_USERDATA;
    }
    case LUA_TTABLE: {
        int tag = T40_TABLE;
        if (lua_getmetatable(L, index)) {
            // The address of kTagField is the key, so no string key of a script can clash with it.
            // A metatable without a number there leaves the default table tag.
            lua_pushlightuserdata(L, &kTagField);
            lua_rawget(L, -2);
            if (lua_isnumber(L, -1))
                tag = static_cast<int>(lua_tointeger(L, -1));
            lua_pop(L, 2);
        }
        return tag;
    }
    case LUA_TNONE:
        return -2;
    default:
        return Type40(L, index);
    }
}

// Lua 4.0's conversion of a string to a number: what the C library's strtod reads, with
// blanks around (glibc also reads hexadecimal, "inf" and "nan").
bool Str2Number40(const char* s, double* result)
{
    char* end;
    double d = strtod(s, &end);
    // Nothing was read, so an empty or blank string is no number. strtod skips leading blanks
    // itself and the loop below skips trailing ones: " 12 " gives 12, while "12x" fails at the x.
    if (end == s)
        return false;
    while (isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0')
        return false;
    *result = d;
    return true;
}

} // namespace lua4impl

int L4_gettop(lua_State* L)
{
    return lua_gettop(L);
}

void L4_settop(lua_State* L, int index)
{
    lua_settop(L, index);
}

void L4_pushvalue(lua_State* L, int index)
{
    lua_pushvalue(L, index);
}

void L4_remove(lua_State* L, int index)
{
    lua_remove(L, index);
}

void L4_insert(lua_State* L, int index)
{
    lua_insert(L, index);
}

int L4_stackspace(lua_State* L)
{
    // Counts against the layer's own stack size, not 5.1's, and never reports less than 0.
    int space = Data(L)->stackSize - lua_gettop(L);
    return space > 0 ? space : 0;
}

int L4_type(lua_State* L, int index)
{
    return Type40(L, index);
}

const char* L4_typename(lua_State*, int t)
{
    switch (t) {
    case T40_USERDATA:
        return "userdata";
    case T40_NIL:
        return "nil";
    case T40_NUMBER:
        return "number";
    case T40_STRING:
        return "string";
    case T40_TABLE:
        return "table";
    case T40_FUNCTION:
        return "function";
    default:
        return "no value";
    }
}

int L4_isnumber(lua_State* L, int index)
{
    double d;
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        return 1;
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index);
    case LUA_TSTRING:
        return Str2Number40(lua_tostring(L, index), &d);
    default:
        return 0;
    }
}

int L4_isstring(lua_State* L, int index)
{
    int t = Type40(L, index);
    return t == T40_STRING || t == T40_NUMBER;
}

int L4_iscfunction(lua_State* L, int index)
{
    return lua_iscfunction(L, index);
}

int L4_tag(lua_State* L, int index)
{
    return TagOf(L, index);
}

int L4_equal(lua_State* L, int index1, int index2)
{
    if (lua_type(L, index1) == LUA_TNONE || lua_type(L, index2) == LUA_TNONE)
        return 0;
    // Raw equality, so no metamethod runs.
    return lua_rawequal(L, index1, index2);
}

int L4_lessthan(lua_State* L, int index1, int index2)
{
    if (lua_type(L, index1) == LUA_TNONE || lua_type(L, index2) == LUA_TNONE)
        return 0;
    // Made absolute before the pushes: after the first one, -1 would name the copy instead of the
    // operand.
    index1 = AbsIndex(L, index1);
    index2 = AbsIndex(L, index2);
    lua_pushvalue(L, index1);
    lua_pushvalue(L, index2);
    Guarded(L, OpLessthan, 2);
    int r = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return r;
}

// Whatever does not convert gives 0, so only L4_isnumber tells "abc" from "0".
double L4_tonumber(lua_State* L, int index)
{
    double d = 0;
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        return lua_tonumber(L, index);
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? 1 : 0;
    case LUA_TSTRING:
        return Str2Number40(lua_tostring(L, index), &d) ? d : 0;
    default:
        return 0;
    }
}

// Converts in place: a number or true on the stack becomes a string, and later reads of the slot
// see that. The text belongs to Lua and lasts only while the string is referenced.
const char* L4_tostring(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER:
        return lua_tostring(L, index);
    case LUA_TBOOLEAN:
        if (!lua_toboolean(L, index))
            return nullptr;
        // A relative index would shift with the push; -1 would then name the new "1" itself.
        index = AbsIndex(L, index);
        lua_pushliteral(L, "1");
        lua_replace(L, index);
        return lua_tostring(L, index);
    default:
        return nullptr;
    }
}

size_t L4_strlen(lua_State* L, int index)
{
    // Converting first makes the length that of the text: the number 12 has length 2, and true,
    // rewritten as "1", has length 1.
    if (!L4_tostring(L, index))
        return 0;
    return lua_objlen(L, index);
}

Lua4CFunction L4_tocfunction(lua_State* L, int index)
{
    lua_CFunction f = lua_tocfunction(L, index);
    // A closure with upvalues has the trampoline as its C function, so the one given to
    // L4_pushcclosure is read from upvalue 1. lua_getupvalue pushes that value, hence the pop.
    if (f == ClosureTrampoline && lua_getupvalue(L, index, 1)) {
        auto real = reinterpret_cast<Lua4CFunction>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return real;
    }
    return f;
}

void* L4_touserdata(lua_State* L, int index)
{
    if (UserBox* box = ToBox(L, index))
        return box->value;
    return lua_touserdata(L, index);
}

const void* L4_topointer(lua_State* L, int index)
{
    // Boxes of different tags around the same pointer give the same address here.
    if (UserBox* box = ToBox(L, index))
        return box->value;
    return lua_topointer(L, index);
}

void L4_pushnil(lua_State* L)
{
    lua_pushnil(L);
}

void L4_pushnumber(lua_State* L, double n)
{
    lua_pushnumber(L, n);
}

void L4_pushlstring(lua_State* L, const char* s, size_t len)
{
    lua_pushlstring(L, s, len);
}

void L4_pushstring(lua_State* L, const char* s)
{
    if (s)
        lua_pushstring(L, s);
    else
        lua_pushnil(L);
}

void L4_pushcclosure(lua_State* L, Lua4CFunction fn, int n)
{
    // Without upvalues nothing has to be appended to the arguments, so the function is bound
    // without the trampoline.
    if (n <= 0) {
        lua_pushcclosure(L, fn, 0);
        return;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
    // Slips the function, then the count, under the n upvalues. With n = 2 the stack goes from a b
    // to fn a b, then to fn 2 a b.
    lua_insert(L, -n - 1);
    lua_pushinteger(L, n);
    lua_insert(L, -n - 1);
    lua_pushcclosure(L, ClosureTrampoline, n + 2);
}

// Pushing the same pointer with the same tag again gives the same box while it lives, so raw
// equality and table keys work by pointer.
void L4_pushusertag(lua_State* L, void* u, int tag)
{
    if (tag == -1) // LUA_ANYTAG
        tag = T40_USERDATA;
    // Tags below T40_NUMTAGS belong to the built-in types; of these only the plain userdata tag
    // fits a box.
    if (tag != T40_USERDATA && tag < T40_NUMTAGS)
        RaiseF(L, "invalid tag for a userdata (%d)", tag);
    CheckValidTag(L, tag);
    PushUserCache(L, tag);
    lua_pushlightuserdata(L, u);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    PushNewBox(L, u, tag, 0);
    lua_pushlightuserdata(L, u);
    lua_pushvalue(L, -2);
    // The stack is cache, box, pointer, box, so the cache is at -4. The first box stays as the
    // result once the cache is removed.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

void L4_concat(lua_State* L, int n)
{
    // With fewer than two operands lua_concat joins nothing: one value stays as it is and none
    // gives an empty string.
    if (Data(L)->depth > 0 || n < 2) {
        lua_concat(L, n);
        return;
    }
    Guarded(L, OpConcat, n);
}

void* L4_newuserdata(lua_State* L, size_t size)
{
    // A size of 0 is raised to 1, since PushNewBox takes extra 0 as a box for an outside pointer
    // and would store null. These boxes do not enter the user cache.
    PushNewBox(L, nullptr, T40_USERDATA, size ? size : 1);
    return ToBox(L, -1)->value;
}
