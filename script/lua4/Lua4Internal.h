// Shared parts of the Lua 4.0 layer. Works on the Lua 5.1 interface directly.
#pragma once

#include "script/lua4/Lua4Alloc.h"
#include "script/lua4/Lua4Chunk.h"
#include "script/lua4/Lua4Core.h"
#include "script/lua4/Lua4TranslateNotes.h"

#include <cstdint>
#include <cstring>
#include <lua.hpp>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace lua4impl {

// Lua 4.0's type numbers, which are also the tags of the basic types.
enum Type40 {
    T40_NONE = -1,
    T40_USERDATA = 0,
    T40_NIL = 1,
    T40_NUMBER = 2,
    T40_STRING = 3,
    T40_TABLE = 4,
    T40_FUNCTION = 5,
    T40_NUMTAGS = 6,
};

// Lua 4.0's error codes.
enum Status40 {
    S40_OK = 0,
    S40_ERRRUN = 1,
    S40_ERRFILE = 2,
    S40_ERRSYNTAX = 3,
    S40_ERRMEM = 4,
    S40_ERRERR = 5
};

// The lines of a translated chunk's instructions are 4.0's (RenameLayerLocals), with marks
// above them: on a function's first instruction (kFuncStart), and on the instructions where
// 5.1 runs a for loop otherwise than 4.0: its start (5.1 goes from there to the step), its
// step, and the first instruction of its body.
constexpr int kLineMask = kMaxLine40;
constexpr int kFuncStart = 1 << 22;
// The code 4.0 runs before the instruction on an earlier line (kEarlierShift) comes before a
// `while' or `repeat' loop that starts there: a jump back to the loop does not run it again.
constexpr int kEarlierBefore = 1 << 23;
constexpr int kLoopStart = 1 << 24, kLoopStep = 1 << 25, kLoopBody = 1 << 26;
// Above them, how many lines before its own 4.0 runs code (which 5.1 makes none for) just
// before the instruction; 0 when it does not.
constexpr int kEarlierShift = 27, kEarlierMax = 15;
// The 4.0 line of an instruction's line.
inline int Line40Of(int line)
{
    return line < 0 ? line : line & kLineMask;
}
// The line of the code 4.0 runs just before the instruction of that line, or its own.
inline int EarlierLine(int line)
{
    const int back = line < 0 ? 0 : (line >> kEarlierShift) & kEarlierMax;
    return Line40Of(line) - back;
}

// The hooks an activation took when it started, and where its lines stand for the line hook.
struct HookFrame {
    Lua4Hook call = nullptr;
    Lua4Hook line = nullptr;
    int line40 = -1; // the 4.0 line of the instruction it ran last
    int line51 = -1; // the line (with its marks) of 5.1's last line event, -1 before the first
    // Where 5.1 runs a for loop: gone from its start to its step, which 4.0 does not run
    // then; or gone from that first step, or from a step, to the body or out of the loop.
    enum : uint8_t { kNone, kStarting, kEntering, kStepped } loop = kNone;
    // Taken without asking what the function is: whether it is one of the layer's own (which
    // 4.0 has not) is asked when it runs its first line.
    bool unasked = false;
};

// What the layer keeps for one state (the user value of its allocator).
struct StateData {
    BlockPool blocks; // the state's memory: destroyed after the state is closed
    int depth = 0; // protected calls in progress
    int stackSize = 1024;
    int lastTag = T40_NUMTAGS - 1;
    std::vector<uint8_t> usedByTables; // per tag: a table has been given the tag
    std::vector<uint8_t> proxyTags; // per tag: its tables are proxies (gettable or settable)
    bool handlerFailed = false; // _ERRORMESSAGE failed during the current call
    Lua4Hook callHook = nullptr;
    Lua4Hook lineHook = nullptr;
    // The slots of the registry's array part holding the functions given to setcallhook and
    // setlinehook (false when none): read at every event, so no hashed key.
    int luaCallHookRef = LUA_NOREF, luaLineHookRef = LUA_NOREF; // (taken as the state opens)
    // 4.0 takes the hooks when a function starts: what each running function took, by the
    // index of its 5.1 activation (only while some hook is set or taken).
    std::vector<HookFrame> hookFrames;
    // Calls are followed (5.1's call and return events) while a call hook is set or taken;
    // with a line hook alone a function tells its start by its first line (kFuncStart).
    bool followCalls = false;
    bool inHook = false; // a hook is running: no other hook is called
    int hookedCi = -1; // the activation whose call or return hook is running (5.1's index)
    std::string foundName; // the name 4.0's getinfo found for a function by searching
    long sortsOnCopy = 0; // sorts run on a C copy of their list
    bool nearDepthLimit = false; // calls are nested deep: their depth is counted more often
    const void* walkModel = nullptr; // the table walked last (its model of 4.0's nodes)
    int walkNode = 0; // and the node of the key it gave
    // The count (under its order key) of a table filled 1, 2, ... n in order, which the new-key
    // method holds without looking it up; it keeps the table from being freed until forgotten.
    void* count = nullptr;
    long stepBudget = -1; // instructions compiled functions may still run; negative: no limit
    int gcThreshold = 0;
    int lastRef = 0;
    std::vector<int> freeRefs;
};

// The state's data: Data, or DataInline where every hooked line asks for it.
inline StateData* DataInline(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<StateData*>(ud);
}
StateData* Data(lua_State* L);

// A user data made by the layer: the value of 4.0's user data and its tag.
struct UserBox {
    uint64_t magic;
    void* value;
    int tag;
};
UserBox* ToBox(lua_State* L, int index);

// Registry keys.
extern char kTagMetas; // tag -> metatable
extern char kTagMethods; // tag -> { event -> function }
extern char kTagField; // field of a tag's metatable holding the tag
extern char kUserCache; // tag -> weak table { light user data -> user data }
extern char kReported; // the error object of an error that was already reported
extern char kRefs; // locked references
extern char kWeakRefs; // unlocked references
extern char kRegistry40; // the table of LUA_REFREGISTRY
extern char kGlobalsMeta; // metatable of the global table (getglobal and setglobal of nil)
extern char kNext; // the traversal function handed to chunks

void PushRegistry(lua_State* L, void* key);
// The metatable of the layer's user data of one kind, whose only method is `gc' (made the
// first time, kept in the registry under `key').
void PushGcMeta(lua_State* L, void* key, lua_CFunction gc);

// Tables kept empty so that every access reaches their metatable (Lua4Proxy.cpp).
// The layer's own keys in the tables scripts see are the two booleans, which no 4.0 value is
// (and which 5.1 hashes without a division): true holds a proxy's contents, false a table's
// model of 4.0's nodes (Lua4Order.cpp).
inline void PushProxyKey(lua_State* L)
{
    lua_pushboolean(L, 1); // key, in such a table, of the table holding its contents
}
inline void PushOrderKey(lua_State* L)
{
    lua_pushboolean(L, 0);
}
inline bool IsLayerKey(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TBOOLEAN;
}
extern char kTaggedTables; // registry: tag -> weak set of the tables carrying it
bool IsProxy(lua_State* L, int index);
void MakeProxy(lua_State* L, int index);
void Unproxy(lua_State* L, int index); // the contents back in the table itself
// Pushes the table that holds the contents of the table at `index` (itself unless a proxy);
// pushes the value itself when it is not a table.
void PushContents(lua_State* L, int index);
// Makes the view of the globals that globals() first returns (when the state opens).
void OpenGlobals(lua_State* L);
// The current table of globals (4.0's globals()), and the table holding its contents.
void PushGlobals40(lua_State* L);
void PushGlobalContents(lua_State* L);
void RawGetGlobal40(lua_State* L, const char* name);
// Makes the table on top the table of globals of every function (pops it).
void SetGlobals40(lua_State* L);
// From now on every global access goes through the getglobal and setglobal methods.
void ForwardGlobals(lua_State* L);
inline int AbsIndex(lua_State* L, int index)
{
    return (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
}
int Type40(lua_State* L, int index);
int TagOf(lua_State* L, int index);
bool Str2Number40(const char* s, double* result);
// A number as 4.0 writes it ("%.16g"); returns the length.
int NumberToText40(double n, char* buffer, size_t size);

// An argument that may be left out: its default only when absent. A nil given is checked as
// any other value, as 4.0 checks it ("string expected, got nil"). The libraries and the C
// interface (luaL_opt_lstr, luaL_opt_number and the rest) read every such argument here. A
// number given is turned into the default's type by `convert' (a default stays as it is).
inline const char* OptString40(lua_State* L, int n, const char* def, size_t* len = nullptr)
{
    switch (lua_type(L, n)) {
    case LUA_TNONE:
        if (len)
            *len = def ? strlen(def) : 0;
        return def;
    case LUA_TSTRING:
        return lua_tolstring(L, n, len);
    default:
        return L4_check_lstr(L, n, len);
    }
}
template <class T = double>
inline T OptNumber40(lua_State* L, int n, std::type_identity_t<T> def, T (*convert)(double) = nullptr)
{
    double d;
    switch (lua_type(L, n)) {
    case LUA_TNONE:
        return def;
    case LUA_TNUMBER:
        d = lua_tonumber(L, n);
        break;
    default:
        d = L4_check_number(L, n);
    }
    if constexpr (std::is_same_v<T, double>)
        return convert ? convert(d) : d;
    else
        return convert(d);
}

// Errors, with the engine's handling: logged, passed to _ERRORMESSAGE, then the protected
// call in progress ends; outside any protected call the integer exception 0 is thrown.
[[noreturn]] void Raise(lua_State* L, const char* message);
[[noreturn]] void RaiseF(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ReportError(lua_State* L, const char* message);
// A message of the embedded Lua in 4.0's words (no position, 4.0's quotes and names).
std::string Message40(lua_State* L, const char* message);
std::string ShortSource40(const char* source); // the short_src of 4.0's debug interface
// The name 4.0 finds for a function that its caller does not name: a global holding it, else
// "`event' tag method"; empty when neither. The function is on top of the stack.
std::string FunctionNameBySearch(lua_State* L, bool* isTagMethod);
void CallErrorMessage(lua_State* L, const char* message);
[[noreturn]] void Unrecoverable(lua_State* L);
int ErrorHandler(lua_State* L);

// Calls the function below `nargs` arguments as 4.0's lua_call does.
int ProtectedCall(lua_State* L, int nargs, int nresults);
// Runs `op` on the `nargs` values on top of the stack in a protected call when no protected
// call is in progress; an error there is reported and ends in the engine's exception.
// Returns the number of results left on the stack.
int Guarded(lua_State* L, lua_CFunction op, int nargs);
// A status of 5.1's calls and loads as 4.0's.
int MapStatus(lua_State* L, int status51);
// Pushes the weak table of interned user data of a tag.
void PushUserCache(lua_State* L, int tag);

// Loads 4.0 source (translated) or a precompiled chunk; pushes the chunk, and gives the helpers
// it takes (Lua4TranslateNotes::helpers).
int LoadChunk(lua_State* L, const char* buff, size_t size, const char* name, bool skipHashLine, unsigned& helpers);
// The C functions of the layer's own that stand for 4.0's operations (hooks do not see them),
// by the file that has them.
bool IsLayerHelper(lua_CFunction f);
bool IsNextHelper(lua_CFunction f);
bool IsTagsHelper(lua_CFunction f);
bool IsProxyHelper(lua_CFunction f);
// Pushes the helpers a translated chunk takes as arguments (kChunkHelpers, those whose bits
// `helpers' has); returns their count.
int PushChunkHelpers(lua_State* L, unsigned helpers);
// The order comparisons' guard (Lua4OrderGuard.cpp): set true as the state opens; pushed
// for a chunk that takes it; the first "lt" tag method of the state sets it false, and the
// guard of every function that can still run (those the registry, the globals and the stack
// reach): from then on every chunk's order comparisons follow 4.0's tag methods.
void OpenOrderGuard(lua_State* L);
void PushOrderGuard(lua_State* L);
void EndNativeOrder(lua_State* L);
// 4.0's order: numbers, strings, else the lt method of the operands' tags (then tag 0). An
// error names the operands at `left` and `right`, as written in the script.
bool LessThan40(lua_State* L, int a, int b, int left, int right);
// The name of the one upvalue (an order helper) of a function whose code the loader found to
// be a comparator's (RenameLayerLocals): its parameters compared in order, or the other way
// round. No script can name a variable so.
extern const char* const kComparatorNames[2];
// The function at `index` is a comparator written `function (a, b) return a < b end' (or
// with >, <=, >=, or its operands the other way round), by the name the loader gave its one
// upvalue (kComparatorNames) and that upvalue, an order helper: for two numbers it gives
// `x < y', with x and y swapped when `swap' is set and the result negated when `negate' is.
bool ComparatorOrder(lua_State* L, int index, bool* swap, bool* negate);
// The translated chunk on top, loaded again with the names of the layer's own locals (those
// starting with `prefix') written as no 4.0 name can be: in parentheses, as 5.1's own hidden
// names; the loop state 4.0 shows gets 4.0's names ("(limit)", "(step)", "(table)"), and the
// script's names that 5.1 reserves their own again. Its instructions get 4.0's lines (the
// translation's notes, Lua4OutputLine), with the marks of the for loops (kLoopStart...).
// `dump' and `renamed' are its buffers (what they held is dropped, their room kept).
void RenameLayerLocals(lua_State* L, const Lua4TranslateNotes& notes, const char* chunkName, std::string& dump,
    std::string& renamed);
// Pushes the method of an event for two operands: the first one's tag, the second one's,
// then tag 0, which serves every type; nil when none has one.
void PushOperandsMethod(lua_State* L, int a, int b, const char* event);
// Before a concat method runs: the left operand `a' as text when it is a number.
void ConcatLeftAsText(lua_State* L, int a);
// The power method the mathematical library sets for numbers.
int MathPowMethod(lua_State* L);
// Runs a chunk loaded by LoadChunk, with the helpers it takes; results stay on the stack.
int RunChunk(lua_State* L, unsigned helpers);

// Functions of precompiled 4.0 chunks, run by the layer's interpreter (Lua4ChunkRun.cpp).
// Pushes the main function of a loaded chunk.
void PushChunkFunction(lua_State* L, std::unique_ptr<Lua4Proto> main);
// What 4.0's debug interface shows of an activation that runs such a function.
struct ChunkActivation {
    const Lua4Proto* proto;
    int pc; // the instruction being run; -1 before the first
};
bool ChunkActivationOf(lua_State* L, lua_Debug* ar, ChunkActivation* out);
int ChunkLine(const Lua4Proto& p, int pc); // -1 without line information
// The name 4.0 gives the function a compiled function is calling at `callerLevel` (its
// namewhat "global", "local" or "field"), from the calling instruction; false when none.
bool ChunkCalleeName(lua_State* L, int callerLevel, const char** name, const char** namewhat);
// The n-th local of such an activation, as 4.0's getlocal (pushes its value) or setlocal
// (sets it from the value on top, which is popped); null when there is none.
const char* ChunkLocal(lua_State* L, lua_Debug* ar, const ChunkActivation& act, int n, bool set);
const Lua4Proto* ChunkProtoOf(lua_State* L, int index); // null unless a compiled function

// Tag methods.
void PushTagMeta(lua_State* L, int tag);
void SetTagMethod(lua_State* L, int tag, const char* event, int funcIndex);
void GetTagMethod(lua_State* L, int tag, const char* event);
// The method of a valid tag for a valid event, nil when there is none; never raises.
void GetTagMethodQuiet(lua_State* L, int tag, const char* event);
bool ProxyTag(lua_State* L, int tag); // the tables of the tag are proxies
// The __index and __newindex of the tables of a tag that are proxies: the gettable and
// settable methods, else raw accesses to the contents and the index method.
void SetProxyMethods(lua_State* L, int meta, int tag);
// A new tag's metatable takes the arithmetic methods of tag 0, which serve every type.
void InheritFallbacks(lua_State* L, int meta);
void CheckValidTag(lua_State* L, int tag);
void SetTag(lua_State* L, int index, int tag);
int Getn40(lua_State* L, int index);
// The first event (in 4.0's order of events) for which some tag has the function at `index`
// as its method, or empty.
std::string TagMethodEvent(lua_State* L, int index);

// Seams.
void WriteConsole(int stream, const char* data, size_t size);
void WriteLog(const char* text);
bool LoadFile(const char* name, std::string& contents);

// Sets 5.1's hooks for the hooks of 4.0 and the limit of the depth of calls.
void UpdateHook(lua_State* L);
// Calls made from here go unseen: no hook is set or taken, and a few more levels of calls
// stay far from the depth where 4.0's stack overflows.
bool CallsUnseen(lua_State* L);
// The line hook the running activation took when it started.
Lua4Hook TakenLineHook(lua_State* L);

// 4.0's order of a table's keys (Lua4Order.cpp), for the contents table at `t`.
// lua_rawset (key and value on top, popped) that gives a new key its place in 4.0's order.
void RawSet40(lua_State* L, int t);
// The key at `k` is about to be stored in the table: its place in 4.0's order, if new.
void OrderNewKey(lua_State* L, int t, int k);
// A table made by a constructor with `items` items of which `listItems` list items (stored).
void OrderConstructed(lua_State* L, int t, int items, int listItems);
// lua_next in 4.0's order (the private keys of the layer are skipped).
int Next40(lua_State* L, int t);
// `for k, v in t' when the body does not assign k: (t) -> the step function, t, nil.
int WalkLoop(lua_State* L);
bool IsWalkHelper(lua_CFunction f);
// The function at `f` is a walk's step: its next step finds the key it is given again, as 4.0
// goes on from a key that `setlocal' changed.
void SteerWalk(lua_State* L, int f);
// __newindex of plain tables and of the globals: RawSet40.
int NewKeyMethod(lua_State* L);
// The held count (StateData::count): the new-key method holds no count from now on, or no
// longer `count' when one is given. The one place a hold ends: when the count is collected
// (its __gc), when it becomes a model of nodes, and when its table becomes a proxy or stops
// being one (MakeProxy, Unproxy: its keys move, its order key with them).
void DropHeldCount(lua_State* L, const void* count = nullptr);
// The largest number key with a value of a plain table filled 1, 2, ... n in order, found
// without walking it; false for any other table (its keys must be walked).
bool SequenceGetn(lua_State* L, int t, int* n);

void OpenBase(lua_State* L);
void OpenString(lua_State* L);
// A 4.0 pattern in 5.1's form (4.0 has no frontier `%f': it is a plain `f'), with the count of
// the captures it opens and of those it leaves open.
std::string Pattern51(const char* p, size_t len, int* captures, int* open = nullptr);
void OpenMath(lua_State* L);
void OpenIo(lua_State* L);
void OpenDebug(lua_State* L);

// Sets a global without tag methods.
void SetGlobalRaw(lua_State* L, const char* name);
void Register(lua_State* L, const char* name, lua_CFunction f);

} // namespace lua4impl
