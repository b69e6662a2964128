// What translated chunks call for the operations of 4.0 that Lua 5.1 does differently:
// loops that assign their variable, tables made by constructors, order and power.
#include "script/lua4/Lua4Internal.h"
#include "script/lua4/Lua4Translate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace lua4impl {

namespace {

// A loop value as 4.0's numeric for takes it: a number or a numeric string.
double ForNumber(lua_State* L, int index, const char* what)
{
    if (lua_type(L, index) == LUA_TNUMBER)
        return lua_tonumber(L, index);
    double d;
    if (lua_type(L, index) == LUA_TSTRING && Str2Number40(lua_tostring(L, index), &d))
        return d;
    RaiseF(L, "`for' %s must be a number", what);
}

// The start of a numeric for loop whose body assigns its variable: initial value, limit and
// step, checked in 4.0's order.
int ForPrep(lua_State* L)
{
    lua_settop(L, 3);
    double step = ForNumber(L, 3, "step");
    double limit = ForNumber(L, 2, "limit");
    double init = ForNumber(L, 1, "initial value");
    lua_pushnumber(L, init);
    lua_pushnumber(L, limit);
    lua_pushnumber(L, step);
    return 3;
}

// The variable of such a loop, one step further.
int ForStep(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
        Raise(L, "`for' index must be a number");
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}

// The start of a table loop whose body assigns its key: the table, its first key and value.
int ForIn(lua_State* L)
{
    lua_settop(L, 1);
    PushRegistry(L, &kNext);
    lua_pushvalue(L, 1);
    lua_call(L, 1, 2);
    return 3;
}

// A table made by a constructor: tagged as every plain table (upvalue: the tag's metatable).
// (t, shape): the text of its shape gives 4.0's order of its keys when it is needed (most
// constructors hold it already, under the order key).
int NewTable(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, 1);
    if (lua_gettop(L) == 1)
        return 1; // a constructor of constant keys has its shape among its fields
    if (lua_type(L, 2) == LUA_TSTRING) {
        PushOrderKey(L);
        lua_pushvalue(L, 2);
        lua_rawset(L, 1);
    }
    lua_settop(L, 1);
    return 1;
}

// The tables of a list's items written plain in the text (Lua4Translate's `deep'), at any
// depth: those the constructors have just made, which have their shape and no metatable yet.
void MakeItemTables(lua_State* L, int t)
{
    L4_checkstack(L, 4, nullptr);
    lua_pushnil(L);
    while (lua_next(L, t)) {
        if (lua_type(L, -1) != LUA_TTABLE) {
            lua_pop(L, 1);
            continue;
        }
        if (lua_getmetatable(L, -1)) {
            lua_pop(L, 2);
            continue;
        }
        lua_pushboolean(L, 0);
        lua_rawget(L, -2);
        const bool made = lua_type(L, -1) == LUA_TSTRING;
        lua_pop(L, 1);
        if (made) {
            lua_pushvalue(L, lua_upvalueindex(1));
            lua_setmetatable(L, -2);
            MakeItemTables(L, lua_gettop(L));
        }
        lua_pop(L, 1);
    }
}

// NewTable for a table whose list has items written plain.
int NewTables(lua_State* L)
{
    NewTable(L);
    MakeItemTables(L, 1);
    return 1;
}

// The fields of a constructor (t, k1, v1, ...), stored as 4.0 stores them: in groups of 31,
// each from its last field to its first.
int Fields(lua_State* L)
{
    int n = (lua_gettop(L) - 1) / 2;
    for (int group = 0; group < n; group += 31) {
        for (int f = std::min(n, group + 31) - 1; f >= group; --f) {
            int k = 2 + 2 * f;
            if (lua_isnil(L, k))
                Raise(L, "table index is nil");
            lua_pushvalue(L, k);
            lua_pushvalue(L, k + 1);
            RawSet40(L, 1);
        }
    }
    lua_settop(L, 1);
    return 1;
}

// The results of a call returned by `return f()': all its arguments.
int Pass(lua_State* L)
{
    return lua_gettop(L);
}

const char* TypeName40(lua_State* L, int index)
{
    return L4_typename(L, Type40(L, index));
}

int Order(lua_State* L, int a, int b, int left, int right)
{
    return LessThan40(L, a, b, left, right) ? 1 : 0;
}

int PushTruth(lua_State* L, bool truth)
{
    if (truth)
        lua_pushinteger(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int Lt(lua_State* L)
{
    return PushTruth(L, Order(L, 1, 2, 1, 2));
}
int Gt(lua_State* L)
{
    return PushTruth(L, Order(L, 2, 1, 1, 2));
}
int Le(lua_State* L)
{
    return PushTruth(L, !Order(L, 2, 1, 1, 2));
}
int Ge(lua_State* L)
{
    return PushTruth(L, !Order(L, 1, 2, 1, 2));
}

// The order comparisons of a constant `k' and a call (Lua4Translate's `deep'), written the
// other way round: (x, k) for `k < x', `k > x', `k <= x', `k >= x'. Errors name k first.
int ReversedLt(lua_State* L)
{
    return PushTruth(L, Order(L, 2, 1, 2, 1));
}
int ReversedGt(lua_State* L)
{
    return PushTruth(L, Order(L, 1, 2, 2, 1));
}
int ReversedLe(lua_State* L)
{
    return PushTruth(L, !Order(L, 1, 2, 2, 1));
}
int ReversedGe(lua_State* L)
{
    return PushTruth(L, !Order(L, 2, 1, 2, 1));
}

// `a ^ b` never computes by itself in 4.0: the pow method of the operands' tags does (the
// mathematical library sets the one of numbers).
int Pow(lua_State* L)
{
    lua_settop(L, 2);
    PushOperandsMethod(L, 1, 2, "pow");
    if (lua_isnil(L, -1))
        Raise(L, "undefined operation");
    if (lua_tocfunction(L, -1) == MathPowMethod && lua_type(L, 1) == LUA_TNUMBER && lua_type(L, 2) == LUA_TNUMBER) {
        lua_pushnumber(L, pow(lua_tonumber(L, 1), lua_tonumber(L, 2)));
        return 1;
    }
    lua_insert(L, 1);
    lua_pushliteral(L, "pow");
    lua_call(L, 3, 1);
    return 1;
}


// (x, k) for `k ^ x'.
int ReversedPow(lua_State* L)
{
    lua_settop(L, 2);
    lua_insert(L, 1);
    return Pow(L);
}

lua_CFunction const kOrderHelpers[] = { Lt, Gt, Le, Ge };

} // namespace

const char* const kComparatorNames[2] = { "(a, b)", "(b, a)" };

bool ComparatorOrder(lua_State* L, int index, bool* swap, bool* negate)
{
    if (lua_type(L, index) != LUA_TFUNCTION || lua_iscfunction(L, index))
        return false;
    // The loader found its code to be a comparator's, which calls its one upvalue with its two
    // parameters, and that upvalue is an order helper.
    const char* upvalue = lua_getupvalue(L, index, 1);
    if (!upvalue)
        return false;
    const int reversed = strcmp(upvalue, kComparatorNames[0]) == 0 ? 0 : strcmp(upvalue, kComparatorNames[1]) == 0 ? 1 : -1;
    lua_CFunction helper = reversed < 0 ? nullptr : lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!helper || std::find(std::begin(kOrderHelpers), std::end(kOrderHelpers), helper) == std::end(kOrderHelpers))
        return false;
    bool helperSwaps = helper == Gt || helper == Le;
    *negate = helper == Le || helper == Ge;
    *swap = helperSwaps != (reversed == 1);
    return true;
}

// Pushes the method of an event for two operands: the first one's tag, the second one's,
// then tag 0, which serves every type.
void PushOperandsMethod(lua_State* L, int a, int b, const char* event)
{
    GetTagMethodQuiet(L, TagOf(L, a), event);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    GetTagMethodQuiet(L, TagOf(L, b), event);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    GetTagMethodQuiet(L, T40_USERDATA, event);
}

// 4.0 converts a concatenation's left operand when it is a number before it looks at the
// right one, which it converts only when the left one converted (and then the pair needs no
// method): a concat method meets a number on the left as text, a number on the right as is.
void ConcatLeftAsText(lua_State* L, int a)
{
    if (lua_type(L, a) == LUA_TNUMBER) {
        lua_pushstring(L, lua_tostring(L, a));
        lua_replace(L, a);
    }
}

bool LessThan40(lua_State* L, int a, int b, int left, int right)
{
    int ta = lua_type(L, a), tb = lua_type(L, b);
    if (ta == LUA_TNUMBER && tb == LUA_TNUMBER)
        return lua_tonumber(L, a) < lua_tonumber(L, b);
    a = AbsIndex(L, a);
    b = AbsIndex(L, b);
    if (ta == LUA_TSTRING && tb == LUA_TSTRING)
        return lua_lessthan(L, a, b) != 0;
    PushOperandsMethod(L, a, b, "lt");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        if (Type40(L, left) == Type40(L, right))
            RaiseF(L, "attempt to compare two %s values", TypeName40(L, left));
        RaiseF(L, "attempt to compare %s with %s", TypeName40(L, left), TypeName40(L, right));
    }
    lua_pushvalue(L, a);
    lua_pushvalue(L, b);
    lua_pushliteral(L, "lt");
    lua_call(L, 3, 1);
    bool result = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return result;
}

bool IsLayerHelper(lua_CFunction f)
{
    for (lua_CFunction h : { ForPrep, ForStep, ForIn, NewTable, NewTables, Lt, Gt, Le, Ge, Pow, ReversedLt, ReversedGt,
             ReversedLe, ReversedGe, ReversedPow, Fields, Pass })
        if (f == h)
            return true;
    return f == NewKeyMethod || IsNextHelper(f) || IsWalkHelper(f) || IsTagsHelper(f) || IsProxyHelper(f);
}

namespace {

// The C function of a helper a chunk takes, for those that are one.
lua_CFunction ChunkHelperFunction(int helper)
{
    switch (helper) {
    case kHelperForPrep: return ForPrep;
    case kHelperForStep: return ForStep;
    case kHelperForIn: return ForIn;
    case kHelperLt: return Lt;
    case kHelperGt: return Gt;
    case kHelperLe: return Le;
    case kHelperGe: return Ge;
    case kHelperPow: return Pow;
    case kHelperFields: return Fields;
    case kHelperPass: return Pass;
    case kHelperWalk: return WalkLoop;
    case kHelperRlt: return ReversedLt;
    case kHelperRgt: return ReversedGt;
    case kHelperRle: return ReversedLe;
    case kHelperRge: return ReversedGe;
    case kHelperRpow: return ReversedPow;
    default: return nullptr;
    }
}

} // namespace

int PushChunkHelpers(lua_State* L, unsigned helpers)
{
    int count = 0;
    for (int i = 0; i < kChunkHelperCount; ++i) {
        if (!(helpers & (1u << i)))
            continue;
        ++count;
        switch (i) {
        case kHelperNext:
            PushRegistry(L, &kNext);
            break;
        case kHelperOrd:
            PushOrderGuard(L);
            break;
        case kHelperNew:
        case kHelperTables: // the makers of tables hold the metatable of plain tables
            PushTagMeta(L, T40_TABLE);
            lua_pushcclosure(L, i == kHelperNew ? NewTable : NewTables, 1);
            break;
        default:
            lua_pushcfunction(L, ChunkHelperFunction(i));
            break;
        }
    }
    return count;
}

} // namespace lua4impl
