// Functions of precompiled Lua 4.0 chunks, run by an interpreter of 4.0's instructions on
// the layer's state.
//
// A compiled function is a C closure of `ChunkCall` whose first upvalue holds its prototype
// (a user data keeping the whole chunk alive, with the function's string constants and the
// holders of its nested functions in its environment table); the values of 4.0's upvalues
// follow. A call of it runs in its own C frame: slot 1 holds the address of the frame's
// record (the instruction being run), slot 2 the constants, and 4.0's stack starts at slot
// 3. Everything else is what the layer does for source: tables, globals and tag methods go
// through the same metatables and helpers, errors through Raise. No C++ object with a
// destructor lives in `ChunkCall` while Lua runs: Lua's errors jump over it.
#include "script/lua4/Lua4Internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace lua4impl {

namespace {

char kHolderMeta; // registry: metatable of the holders of prototypes

constexpr int kFrameSlot = 1;
constexpr int kConstSlot = 2;
constexpr int kBase = 3; // slot of 4.0's stack index 0

struct ProtoHolder {
    std::shared_ptr<const Lua4Proto> chunk;
    const Lua4Proto* proto;
};

// The record of a running call, on the C stack of its `ChunkCall`.
struct Frame {
    const Lua4Proto* proto;
    int pc;
};

int HolderGc(lua_State* L)
{
    static_cast<ProtoHolder*>(lua_touserdata(L, 1))->~ProtoHolder();
    return 0;
}

// Pushes a holder of `proto`; its environment holds the string constants (1..n) and the
// holders of the nested functions (n+1..).
void PushHolder(lua_State* L, const std::shared_ptr<const Lua4Proto>& chunk, const Lua4Proto* proto)
{
    luaL_checkstack(L, 4, "too many nested functions");
    const int nstrings = int(proto->strings.size());
    const int nprotos = int(proto->protos.size());
    lua_createtable(L, nstrings + nprotos, 0);
    for (int k = 0; k < nstrings; ++k) {
        lua_pushlstring(L, proto->strings[size_t(k)].data(), proto->strings[size_t(k)].size());
        lua_rawseti(L, -2, k + 1);
    }
    for (int k = 0; k < nprotos; ++k) {
        PushHolder(L, chunk, proto->protos[size_t(k)].get());
        lua_rawseti(L, -2, nstrings + k + 1);
    }
    void* mem = lua_newuserdata(L, sizeof(ProtoHolder));
    PushGcMeta(L, &kHolderMeta, HolderGc);
    new (mem) ProtoHolder { chunk, proto };
    lua_setmetatable(L, -2);
    lua_insert(L, -2);
    lua_setfenv(L, -2);
}

const char* TypeName(lua_State* L, int index)
{
    return L4_typename(L, Type40(L, index));
}

// How 4.0 names the value in stack slot `slot` when instruction `lastpc` fails: it runs the
// code from the start up to there, keeping which instruction last wrote each slot.
bool SlotName(const Lua4Proto& p, int lastpc, int slot, const char** kind, const char** name)
{
    constexpr int kSlots = 256;
    int writer[kSlots];
    for (int& w : writer)
        w = -1;
    int depth = p.numParams + (p.isVararg ? 1 : 0);
    const int n = int(p.code.size());
    int pc = 0;
    while (pc < lastpc && pc < n) {
        const uint32_t i = p.code[size_t(pc)];
        const int op = Lua4Op(i);
        if ((op == OP40_JMPONT || op == OP40_JMPONF) && Lua4S(i) > 0 && pc + 1 + Lua4S(i) <= lastpc) {
            pc += 1 + Lua4S(i);
            continue;
        }
        int pops = 0, pushes = 0;
        Lua4StackEffect(i, depth, pops, pushes);
        if (op == OP40_RETURN)
            pops = depth - Lua4U(i);
        else if (op == OP40_TAILCALL)
            pops = depth - Lua4B(i);
        if (pushes < 0)
            pushes = 1;
        const int at = depth - pops;
        if (at < 0 || at + pushes > kSlots)
            return false;
        for (int k = at; k < at + pushes; ++k)
            writer[k] = pc;
        depth = at + pushes;
        pc += op == OP40_PUSHNILJMP ? 2 : 1;
    }
    if (slot < 0 || slot >= kSlots || writer[slot] < 0)
        return false;
    const uint32_t w = p.code[size_t(writer[slot])];
    // The walk passes code that never runs, which the load did not check: its indexes may
    // be anything.
    const bool constant = size_t(Lua4U(w)) < p.strings.size();
    switch (Lua4Op(w)) {
    case OP40_GETGLOBAL:
        if (!constant)
            return false;
        *kind = "global";
        *name = p.strings[size_t(Lua4U(w))].c_str();
        return true;
    case OP40_GETLOCAL:
        *kind = "local";
        *name = Lua4LocalName(p, Lua4U(w), lastpc);
        if (!*name)
            *name = "(null)";
        return true;
    case OP40_GETDOTTED:
    case OP40_PUSHSELF:
        if (!constant)
            return false;
        *kind = "field";
        *name = p.strings[size_t(Lua4U(w))].c_str();
        return true;
    default:
        return false;
    }
}

// "attempt to VERB global `x' (a nil value)", or without a name "attempt to VERB a nil value".
[[noreturn]] void RaiseAbout(lua_State* L, const Frame& f, const char* verb, int index)
{
    const char* kind = nullptr;
    const char* name = nullptr;
    char buf[256];
    if (SlotName(*f.proto, f.pc, index - kBase, &kind, &name))
        snprintf(buf, sizeof buf, "attempt to %s %s `%.40s' (a %s value)", verb, kind, name, TypeName(L, index));
    else
        snprintf(buf, sizeof buf, "attempt to %s a %s value", verb, TypeName(L, index));
    Raise(L, buf);
}

// A table made by the code: tagged as every plain table.
void NewTable(lua_State* L)
{
    lua_newtable(L);
    lua_rawgeti(L, kConstSlot, 0);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        PushTagMeta(L, T40_TABLE);
        lua_pushvalue(L, -1);
        lua_rawseti(L, kConstSlot, 0);
    }
    lua_setmetatable(L, -2);
}

bool HasTagMethod(lua_State* L, int index, const char* event)
{
    GetTagMethodQuiet(L, TagOf(L, index), event);
    bool has = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return has;
}

// t[k] with the key on top, replaced by the value (gettable and index methods).
void Index(lua_State* L, const Frame& f, int t)
{
    if (lua_istable(L, t)) {
        if (lua_isnil(L, -1) && !HasTagMethod(L, t, "gettable"))
            Raise(L, "table index is nil");
        lua_gettable(L, t);
        return;
    }
    GetTagMethodQuiet(L, TagOf(L, t), "gettable");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        RaiseAbout(L, f, "index", t);
    }
    lua_pushvalue(L, t);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    lua_replace(L, -2);
}

// t[k] = v (settable method or raw); the stack is left as it was.
void Store(lua_State* L, const Frame& f, int t, int k, int v)
{
    if (lua_istable(L, t)) {
        if (lua_isnil(L, k) && !HasTagMethod(L, t, "settable"))
            Raise(L, "table index is nil");
        lua_pushvalue(L, k);
        lua_pushvalue(L, v);
        lua_settable(L, t);
        return;
    }
    GetTagMethodQuiet(L, TagOf(L, t), "settable");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        RaiseAbout(L, f, "index", t);
    }
    lua_pushvalue(L, t);
    lua_pushvalue(L, k);
    lua_pushvalue(L, v);
    lua_call(L, 3, 0);
}

// An operand of arithmetic: a number, or a string that reads as one.
bool ToNumber40(lua_State* L, int index, double* d)
{
    int type = lua_type(L, index);
    if (type == LUA_TNUMBER) {
        *d = lua_tonumber(L, index);
        return true;
    }
    return type == LUA_TSTRING && Str2Number40(lua_tostring(L, index), d);
}

// Calls the method of `event` for the operands at `a` and `b` (b may be nil); false when
// there is none. The result is pushed.
bool CallOperandsMethod(lua_State* L, int a, int b, const char* event)
{
    PushOperandsMethod(L, a, b, event);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, a);
    lua_pushvalue(L, b);
    lua_pushstring(L, event);
    lua_call(L, 3, 1);
    return true;
}

// The two operands on top are replaced by the result.
void Arith(lua_State* L, const Frame& f, int op)
{
    const int a = lua_gettop(L) - 1, b = a + 1;
    double x, y;
    bool xn = ToNumber40(L, a, &x), yn = ToNumber40(L, b, &y);
    if (xn && yn) {
        double r = op == OP40_SUB ? x - y : op == OP40_MULT ? x * y : op == OP40_DIV ? x / y : x + y;
        lua_pop(L, 2);
        lua_pushnumber(L, r);
        return;
    }
    const char* event = op == OP40_SUB ? "sub" : op == OP40_MULT ? "mul" : op == OP40_DIV ? "div" : "add";
    if (!CallOperandsMethod(L, a, b, event))
        RaiseAbout(L, f, "perform arithmetic on", xn ? b : a);
    lua_replace(L, a);
    lua_settop(L, a);
}

void Power(lua_State* L)
{
    const int a = lua_gettop(L) - 1, b = a + 1;
    PushOperandsMethod(L, a, b, "pow");
    if (lua_isnil(L, -1))
        Raise(L, "undefined operation");
    if (lua_tocfunction(L, -1) == MathPowMethod && lua_type(L, a) == LUA_TNUMBER && lua_type(L, b) == LUA_TNUMBER) {
        double r = pow(lua_tonumber(L, a), lua_tonumber(L, b));
        lua_settop(L, a - 1);
        lua_pushnumber(L, r);
        return;
    }
    lua_pushvalue(L, a);
    lua_pushvalue(L, b);
    lua_pushliteral(L, "pow");
    lua_call(L, 3, 1);
    lua_replace(L, a);
    lua_settop(L, a);
}

void Minus(lua_State* L, const Frame& f)
{
    const int a = lua_gettop(L);
    double x;
    if (ToNumber40(L, a, &x)) {
        lua_pop(L, 1);
        lua_pushnumber(L, -x);
        return;
    }
    lua_pushnil(L);
    if (!CallOperandsMethod(L, a, a + 1, "unm")) {
        lua_pop(L, 1);
        RaiseAbout(L, f, "perform arithmetic on", a);
    }
    lua_replace(L, a);
    lua_settop(L, a);
}

bool Joinable(lua_State* L, int index)
{
    int t = lua_type(L, index);
    return t == LUA_TSTRING || t == LUA_TNUMBER;
}

// The top `n` values joined, from the right: runs of strings and numbers at once, anything
// else through the concat method of the pair.
void Concat(lua_State* L, const Frame& f, int n)
{
    while (n > 1) {
        const int top = lua_gettop(L);
        if (!Joinable(L, top - 1) || !Joinable(L, top)) {
            ConcatLeftAsText(L, top - 1);
            if (!CallOperandsMethod(L, top - 1, top, "concat"))
                RaiseAbout(L, f, "concat", Joinable(L, top - 1) ? top : top - 1);
            lua_replace(L, top - 1);
            lua_settop(L, top - 1);
            --n;
            continue;
        }
        int k = 2;
        while (k < n && Joinable(L, top - k))
            ++k;
        lua_concat(L, k);
        n -= k - 1;
    }
}

// A numeric for's value, converted in its slot.
void ForValue(lua_State* L, int index, const char* what)
{
    if (lua_type(L, index) == LUA_TNUMBER)
        return;
    double d;
    if (lua_type(L, index) != LUA_TSTRING || !Str2Number40(lua_tostring(L, index), &d))
        RaiseF(L, "`for' %s must be a number", what);
    lua_pushnumber(L, d);
    lua_replace(L, index);
}

// Calls the value in `func` with every value above it as arguments (the function method of
// its tag when it is no function).
void Call(lua_State* L, const Frame& f, int func, int nresults)
{
    if (!lua_isfunction(L, func)) {
        GetTagMethodQuiet(L, TagOf(L, func), "function");
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            RaiseAbout(L, f, "call", func);
        }
        lua_insert(L, func);
    }
    lua_call(L, lua_gettop(L) - func, nresults);
}

void CallNext(lua_State* L, int t, int k)
{
    PushRegistry(L, &kNext);
    lua_pushvalue(L, t);
    lua_pushvalue(L, k);
    lua_call(L, 2, 2);
}

void LineHook(lua_State* L, StateData* data, Lua4Hook hook, int line)
{
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar))
        return;
    Lua4Debug ar4;
    memset(&ar4, 0, sizeof ar4);
    ar4.event = "line";
    ar4.currentline = line;
    ar4._ci = ar.i_ci;
    // A hook that fails leaves the flag to the protected call that catches the error.
    data->inHook = true;
    hook(L, &ar4);
    data->inHook = false;
}

int ChunkCall(lua_State* L)
{
    const auto* holder = static_cast<const ProtoHolder*>(lua_touserdata(L, lua_upvalueindex(1)));
    const Lua4Proto& p = *holder->proto;
    Frame frame { &p, -1 };
    lua_pushlightuserdata(L, &frame);
    lua_insert(L, kFrameSlot);
    lua_getfenv(L, lua_upvalueindex(1));
    lua_insert(L, kConstSlot);
    const int nargs = lua_gettop(L) - (kBase - 1);
    const int fixed = kBase - 1 + p.numParams;
    // Room for the whole frame before the parameters are padded (maxStackSize covers them).
    if (!lua_checkstack(L, p.maxStackSize + 8))
        Raise(L, "stack overflow");
    if (!p.isVararg || nargs <= p.numParams)
        lua_settop(L, fixed);
    if (p.isVararg) {
        const int extra = nargs > p.numParams ? nargs - p.numParams : 0;
        NewTable(L);
        for (int k = 1; k <= extra; ++k) {
            lua_pushinteger(L, k);
            lua_pushvalue(L, fixed + k);
            RawSet40(L, -3);
        }
        lua_pushliteral(L, "n");
        lua_pushinteger(L, extra);
        RawSet40(L, -3);
        if (extra > 0)
            lua_replace(L, fixed + 1);
        lua_settop(L, fixed + 1);
    }

    const uint32_t* code = p.code.data();
    const double* numbers = p.numbers.data();
    const int nstrings = int(p.strings.size());
    StateData* data = Data(L);
    // 4.0 takes the line hook when the function starts; without line information (a stripped
    // chunk) every line is -1, reported when the function starts and at each jump back.
    const Lua4Hook lineHook = TakenLineHook(L);
    int pc = 0;
    int lastPc = -1, lastLine = -1;
    for (;;) {
        frame.pc = pc;
        const uint32_t i = code[pc];
        if (lineHook || data->stepBudget >= 0) {
            if (data->stepBudget >= 0 && --data->stepBudget < 0) {
                data->stepBudget = 0;
                Raise(L, "instruction budget exhausted");
            }
            if (lineHook) {
                int line = ChunkLine(p, pc);
                if (!data->inHook && (lastPc < 0 || line != lastLine || pc <= lastPc))
                    LineHook(L, data, lineHook, line);
                lastPc = pc;
                lastLine = line;
            }
        }
        ++pc;
        switch (Lua4Op(i)) {
        case OP40_END:
            return 0;
        case OP40_RETURN:
            return lua_gettop(L) - (kBase + Lua4U(i)) + 1;
        case OP40_CALL:
            Call(L, frame, kBase + Lua4A(i), Lua4B(i) == kLua4MultRet ? LUA_MULTRET : Lua4B(i));
            break;
        case OP40_TAILCALL:
            Call(L, frame, kBase + Lua4A(i), LUA_MULTRET);
            return lua_gettop(L) - (kBase + Lua4B(i)) + 1;
        case OP40_PUSHNIL:
            for (int k = Lua4U(i); k > 0; --k)
                lua_pushnil(L);
            break;
        case OP40_POP:
            lua_settop(L, -Lua4U(i) - 1);
            break;
        case OP40_PUSHINT:
            lua_pushnumber(L, Lua4S(i));
            break;
        case OP40_PUSHSTRING:
            lua_rawgeti(L, kConstSlot, Lua4U(i) + 1);
            break;
        case OP40_PUSHNUM:
            lua_pushnumber(L, numbers[Lua4U(i)]);
            break;
        case OP40_PUSHNEGNUM:
            lua_pushnumber(L, -numbers[Lua4U(i)]);
            break;
        case OP40_PUSHUPVALUE:
            lua_pushvalue(L, lua_upvalueindex(Lua4U(i) + 2));
            break;
        case OP40_GETLOCAL:
            lua_pushvalue(L, kBase + Lua4U(i));
            break;
        case OP40_GETGLOBAL:
            lua_rawgeti(L, kConstSlot, Lua4U(i) + 1);
            lua_gettable(L, LUA_GLOBALSINDEX);
            break;
        case OP40_GETTABLE:
            Index(L, frame, lua_gettop(L) - 1);
            lua_remove(L, -2);
            break;
        case OP40_GETDOTTED:
            lua_rawgeti(L, kConstSlot, Lua4U(i) + 1);
            Index(L, frame, lua_gettop(L) - 1);
            lua_remove(L, -2);
            break;
        case OP40_GETINDEXED:
            lua_pushvalue(L, kBase + Lua4U(i));
            Index(L, frame, lua_gettop(L) - 1);
            lua_remove(L, -2);
            break;
        case OP40_PUSHSELF:
            lua_rawgeti(L, kConstSlot, Lua4U(i) + 1);
            Index(L, frame, lua_gettop(L) - 1);
            lua_insert(L, -2);
            break;
        case OP40_CREATETABLE:
            NewTable(L);
            if (Lua4U(i) > 0) {
                // made for its items: its model of 4.0's nodes takes the size when needed
                PushOrderKey(L);
                lua_pushfstring(L, "%d 0", static_cast<int>(Lua4U(i)));
                lua_rawset(L, -3);
            }
            break;
        case OP40_SETLOCAL:
            lua_replace(L, kBase + Lua4U(i));
            break;
        case OP40_SETGLOBAL:
            lua_rawgeti(L, kConstSlot, Lua4U(i) + 1);
            lua_insert(L, -2);
            lua_settable(L, LUA_GLOBALSINDEX);
            break;
        case OP40_SETTABLE: {
            const int top = lua_gettop(L);
            const int t = top - Lua4A(i) + 1;
            Store(L, frame, t, t + 1, top);
            lua_settop(L, top - Lua4B(i));
            break;
        }
        case OP40_SETLIST: {
            const int n = Lua4B(i);
            const int t = lua_gettop(L) - n;
            if (!lua_istable(L, t))
                RaiseAbout(L, frame, "index", t);
            for (int k = n; k >= 1; --k) {
                lua_pushinteger(L, Lua4A(i) * kLua4ListBatch + k);
                lua_insert(L, -2);
                RawSet40(L, t);
            }
            break;
        }
        case OP40_SETMAP: {
            const int n = Lua4U(i);
            const int t = lua_gettop(L) - 2 * n;
            if (!lua_istable(L, t))
                RaiseAbout(L, frame, "index", t);
            for (int k = n - 1; k >= 0; --k) { // from the last field to the first, as 4.0
                if (lua_isnil(L, t + 1 + 2 * k))
                    Raise(L, "table index is nil");
                lua_pushvalue(L, t + 1 + 2 * k);
                lua_pushvalue(L, t + 2 + 2 * k);
                RawSet40(L, t);
            }
            lua_settop(L, t);
            break;
        }
        case OP40_ADD:
        case OP40_SUB:
        case OP40_MULT:
        case OP40_DIV:
            if (lua_type(L, -1) == LUA_TNUMBER && lua_type(L, -2) == LUA_TNUMBER) {
                double x = lua_tonumber(L, -2), y = lua_tonumber(L, -1);
                const int op = Lua4Op(i);
                double r = op == OP40_ADD ? x + y : op == OP40_SUB ? x - y : op == OP40_MULT ? x * y : x / y;
                lua_settop(L, -3);
                lua_pushnumber(L, r);
            } else {
                Arith(L, frame, Lua4Op(i));
            }
            break;
        case OP40_ADDI:
            if (lua_type(L, -1) == LUA_TNUMBER) {
                double r = lua_tonumber(L, -1) + Lua4S(i);
                lua_pop(L, 1);
                lua_pushnumber(L, r);
            } else {
                lua_pushnumber(L, Lua4S(i));
                Arith(L, frame, OP40_ADD);
            }
            break;
        case OP40_POW:
            Power(L);
            break;
        case OP40_CONCAT:
            Concat(L, frame, Lua4U(i));
            break;
        case OP40_MINUS:
            Minus(L, frame);
            break;
        case OP40_NOT: {
            bool isNil = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (isNil)
                lua_pushnumber(L, 1);
            else
                lua_pushnil(L);
            break;
        }
        case OP40_JMPNE:
        case OP40_JMPEQ: {
            bool equal = lua_rawequal(L, -2, -1) != 0;
            lua_settop(L, -3);
            if (equal == (Lua4Op(i) == OP40_JMPEQ))
                pc += Lua4S(i);
            break;
        }
        case OP40_JMPLT:
        case OP40_JMPLE:
        case OP40_JMPGT:
        case OP40_JMPGE: {
            const int x = lua_gettop(L) - 1, y = x + 1;
            const int op = Lua4Op(i);
            bool jump;
            if (op == OP40_JMPLT)
                jump = LessThan40(L, x, y, x, y);
            else if (op == OP40_JMPLE)
                jump = !LessThan40(L, y, x, x, y);
            else if (op == OP40_JMPGT)
                jump = LessThan40(L, y, x, x, y);
            else
                jump = !LessThan40(L, x, y, x, y);
            lua_settop(L, x - 1);
            if (jump)
                pc += Lua4S(i);
            break;
        }
        case OP40_JMPT:
        case OP40_JMPF: {
            bool isNil = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (isNil == (Lua4Op(i) == OP40_JMPF))
                pc += Lua4S(i);
            break;
        }
        case OP40_JMPONT:
        case OP40_JMPONF:
            if (lua_isnil(L, -1) == (Lua4Op(i) == OP40_JMPONF))
                pc += Lua4S(i);
            else
                lua_pop(L, 1);
            break;
        case OP40_JMP:
            pc += Lua4S(i);
            break;
        case OP40_PUSHNILJMP:
            lua_pushnil(L);
            ++pc;
            break;
        case OP40_FORPREP: {
            const int v = lua_gettop(L) - 2;
            ForValue(L, v + 2, "step");
            ForValue(L, v + 1, "limit");
            ForValue(L, v, "initial value");
            double x = lua_tonumber(L, v), limit = lua_tonumber(L, v + 1), step = lua_tonumber(L, v + 2);
            if (step > 0 ? x > limit : x < limit) {
                lua_settop(L, v - 1);
                pc += Lua4S(i);
            }
            break;
        }
        case OP40_FORLOOP: {
            const int v = lua_gettop(L) - 2;
            if (lua_type(L, v) != LUA_TNUMBER)
                Raise(L, "`for' index must be a number");
            double step = lua_tonumber(L, v + 2), limit = lua_tonumber(L, v + 1);
            double x = lua_tonumber(L, v) + step;
            lua_pushnumber(L, x);
            lua_replace(L, v);
            if (step > 0 ? x > limit : x < limit)
                lua_settop(L, v - 1);
            else
                pc += Lua4S(i);
            break;
        }
        case OP40_LFORPREP: {
            const int t = lua_gettop(L);
            if (!lua_istable(L, t))
                Raise(L, "`for' table must be a table");
            lua_pushnil(L);
            CallNext(L, t, t + 1);
            lua_remove(L, t + 1);
            if (lua_isnil(L, t + 1)) {
                lua_settop(L, t - 1);
                pc += Lua4S(i);
            }
            break;
        }
        case OP40_LFORLOOP: {
            const int t = lua_gettop(L) - 2;
            CallNext(L, t, t + 1);
            if (lua_isnil(L, -2)) {
                lua_settop(L, t - 1);
            } else {
                lua_replace(L, t + 2);
                lua_replace(L, t + 1);
                pc += Lua4S(i);
            }
            break;
        }
        case OP40_CLOSURE: {
            const int nups = Lua4B(i);
            lua_rawgeti(L, kConstSlot, nstrings + Lua4A(i) + 1);
            lua_insert(L, -nups - 1);
            lua_pushcclosure(L, ChunkCall, nups + 1);
            break;
        }
        default:
            Raise(L, "bad code");
        }
    }
}

} // namespace

const Lua4Proto* ChunkProtoOf(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    if (lua_tocfunction(L, index) != ChunkCall || !lua_getupvalue(L, index, 1))
        return nullptr;
    const auto* holder = static_cast<const ProtoHolder*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return holder ? holder->proto : nullptr;
}

void PushChunkFunction(lua_State* L, std::unique_ptr<Lua4Proto> main)
{
    std::shared_ptr<const Lua4Proto> chunk(std::move(main));
    PushHolder(L, chunk, chunk.get());
    lua_pushcclosure(L, ChunkCall, 1);
}

bool ChunkActivationOf(lua_State* L, lua_Debug* ar, ChunkActivation* out)
{
    if (!lua_getinfo(L, "f", ar))
        return false;
    const Lua4Proto* proto = ChunkProtoOf(L, -1);
    if (!proto) {
        lua_pop(L, 1);
        return false;
    }
    out->proto = proto;
    out->pc = -1;
    // Before the call has set its frame up (a call hook), its slots are still the arguments.
    lua_getupvalue(L, -1, 1);
    lua_getfenv(L, -1);
    if (lua_getlocal(L, ar, kConstSlot)) {
        if (lua_rawequal(L, -1, -2) && lua_getlocal(L, ar, kFrameSlot)) {
            if (lua_islightuserdata(L, -1))
                out->pc = static_cast<const Frame*>(lua_touserdata(L, -1))->pc;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 3);
    return true;
}

int ChunkLine(const Lua4Proto& p, int pc)
{
    // Counted wide: a damaged chunk's steps may add up past an int.
    int64_t line = 0, result = -1;
    for (int32_t e : p.lineInfo) {
        if (e < 0) {
            line -= e;
        } else {
            if (e > pc)
                break;
            ++line;
            result = line;
        }
        if (line > INT32_MAX)
            return INT32_MAX;
    }
    return pc < 0 ? -1 : int(result);
}

bool ChunkCalleeName(lua_State* L, int callerLevel, const char** name, const char** namewhat)
{
    lua_Debug ar;
    ChunkActivation caller;
    if (!lua_getstack(L, callerLevel, &ar) || !ChunkActivationOf(L, &ar, &caller) || caller.pc < 0)
        return false;
    const Lua4Proto& p = *caller.proto;
    if (size_t(caller.pc) >= p.code.size())
        return false;
    const uint32_t i = p.code[size_t(caller.pc)];
    if (Lua4Op(i) != OP40_CALL && Lua4Op(i) != OP40_TAILCALL)
        return false;
    return SlotName(p, caller.pc, Lua4A(i), namewhat, name);
}

const char* ChunkLocal(lua_State* L, lua_Debug* ar, const ChunkActivation& act, int n, bool set)
{
    const char* name = act.pc >= 0 && n > 0 ? Lua4LocalName(*act.proto, n - 1, act.pc) : nullptr;
    if (!name || (set && name[0] == '(')) { // 4.0 sets no private local: (limit), (step), (table)
        if (set)
            lua_pop(L, 1);
        return nullptr;
    }
    // lua_setlocal pops the value whether or not the slot exists.
    if (set)
        return lua_setlocal(L, ar, kBase + n - 1) ? name : nullptr;
    return lua_getlocal(L, ar, kBase + n - 1) ? name : nullptr;
}

} // namespace lua4impl

void Lua4SetInstructionBudget(lua_State* L, long steps)
{
    lua4impl::Data(L)->stepBudget = steps < 0 ? -1 : steps;
}
