// Lua 4.0's debug interface (activation records, locals, call and line hooks) and its debug
// library, on Lua 5.1's.
#include "script/lua4/Lua4Internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace lua4impl {

namespace {

// The hook setlinehook gives (the library's, below).
void LuaLineHook(lua_State* L, Lua4Debug* ar);
void CallLuaLineHook(lua_State* L, StateData* d, int line);

// The names of the hidden locals that 4.0 shows: the limit and step of a numeric loop, the
// table of a table loop.
const char* const kLimit40 = "(limit)";
const char* const kStep40 = "(step)";
const char* const kTable40 = "(table)";

// Names the layer gives its own locals in translated chunks, and 5.1's own hidden names: all
// start with a parenthesis, which no 4.0 name can. The 4.0 interface does not show them.
bool HiddenLocal(const char* name)
{
    return name[0] == '(' && strcmp(name, kLimit40) != 0 && strcmp(name, kStep40) != 0 && strcmp(name, kTable40) != 0;
}

// 5.1 names a function called through an index that is no constant string "?"; 4.0 gives
// such a call no name.
void ForgetUnknownName(lua_Debug& d)
{
    if (d.name && strcmp(d.name, "?") == 0) {
        d.name = nullptr;
        d.namewhat = "";
    }
}

lua_Debug Record51(const Lua4Debug* ar)
{
    lua_Debug d;
    memset(&d, 0, sizeof d);
    d.i_ci = ar->_ci;
    return d;
}

bool LocalNamed(lua_State* L, lua_Debug* d, int i, const char* name)
{
    const char* n = lua_getlocal(L, d, i);
    if (!n)
        return false;
    lua_pop(L, 1);
    return strcmp(n, name) == 0;
}

// The n-th local 4.0 shows in an activation of a translated chunk: its 5.1 index (0 when there
// is none) and its name. 5.1's for loops keep their state in hidden locals before the loop's
// variables; 4.0 numbers the variable of a numeric loop first, then (limit) and (step), and
// the table of a table loop before its key and value.
int LocalIndex(lua_State* L, lua_Debug* d, int n, const char** name40)
{
    int visible = 0;
    for (int i = 1;; ++i) {
        const char* name = lua_getlocal(L, d, i);
        if (!name)
            return 0;
        lua_pop(L, 1);
        struct Shown {
            int index;
            const char* name;
        } shown[3];
        int count = 0;
        if (strcmp(name, "(for index)") == 0 && LocalNamed(L, d, i + 1, "(for limit)")) {
            const char* var = lua_getlocal(L, d, i + 3);
            if (!var)
                return 0;
            lua_pop(L, 1);
            shown[0] = { i + 3, var };
            shown[1] = { i + 1, kLimit40 };
            shown[2] = { i + 2, kStep40 };
            count = 3;
            i += 3;
        } else if (strcmp(name, "(for generator)") == 0 && LocalNamed(L, d, i + 1, "(for state)")) {
            shown[0] = { i + 1, kTable40 };
            count = 1;
            i += 2;
        } else if (!HiddenLocal(name)) {
            shown[0] = { i, name };
            count = 1;
        }
        if (n - visible <= count) {
            *name40 = shown[n - visible - 1].name;
            return shown[n - visible - 1].index;
        }
        visible += count;
    }
}

// The wrappers that give functions the values of their upvalues run when a function is
// made; they are not the script's and hooks do not see them.
bool UpvalueWrapper(lua_State* L, lua_Debug* ar)
{
    const char* name = lua_getlocal(L, ar, 1);
    if (!name)
        return false;
    lua_pop(L, 1);
    return strncmp(name, "(u_", 3) == 0;
}

// The function on top is one of the layer's helpers: 4.0 has no such frames.
bool LayerFunction(lua_State* L)
{
    return lua_iscfunction(L, -1) && IsLayerHelper(lua_tocfunction(L, -1));
}

// The layer's own C functions stand for operations of 4.0, which are no calls, and its error
// handler stands for 4.0's own way to _ERRORMESSAGE: 4.0 has no such activations.
bool LayerFrame(lua_State* L, lua_Debug* ar)
{
    if (!lua_getinfo(L, "f", ar))
        return false;
    bool layer = LayerFunction(L) || lua_tocfunction(L, -1) == ErrorHandler;
    lua_pop(L, 1);
    return layer;
}

// 4.0's stack holds about 1024 values: a script recursing without end stops with "stack
// overflow" after some hundreds of nested calls (about 335 plain ones, 500 through
// `return f()'). 5.1's own limit is far deeper; the layer counts the levels of calls now and
// then (often once they are deep) and stops at about 4.0's depth.
constexpr int kMaxLevels = 480;
constexpr int kFarCount = 1000, kNearCount = 8; // instructions between two counts

void CheckDepth(lua_State* L)
{
    StateData* d = Data(L);
    lua_Debug probe;
    if (lua_getstack(L, kMaxLevels, &probe))
        Raise(L, "stack overflow");
    bool near = lua_getstack(L, kMaxLevels / 2, &probe) != 0;
    if (near != d->nearDepthLimit) {
        d->nearDepthLimit = near;
        UpdateHook(L);
    }
}

// 4.0 calls the line hook when a function starts, when a jump goes back and when the line of
// the instruction changes. 5.1 does the same, and the instructions of a translated chunk have
// 4.0's lines (RenameLayerLocals), but for a for loop: 5.1 starts it by a jump to its step,
// which jumps back to the body's start; the marks on their lines tell them. Gives the line 4.0
// reports for 5.1's line event at `line51' (with its marks), or -1 when 4.0 reports none.
int Line40(HookFrame& f, int line51)
{
    const int line = EarlierLine(line51);
    // 5.1 reports the same line again only on a jump back (or at the start)
    const bool back = f.line51 < 0 || line51 == f.line51;
    const bool changed = line != f.line40;
    if (!(line51 & (kLoopStart | kLoopStep | kLoopBody)) && f.loop == HookFrame::kNone)
        return back || changed ? line : -1; // most instructions: no loop of 5.1's about
    const uint8_t loop = f.loop;
    f.loop = HookFrame::kNone;
    if (line51 & kLoopStart) {
        f.loop = HookFrame::kStarting;
        return changed || back ? line : -1;
    }
    if ((line51 & kLoopStep) && loop == HookFrame::kStarting) {
        f.loop = HookFrame::kEntering; // 4.0 tested where it started and goes on into the body
        return -2;
    }
    if (loop == HookFrame::kEntering) {
        // into the body (which may be the step itself) or out of the loop, as the start goes on
        if (line51 & kLoopStep)
            f.loop = HookFrame::kStepped;
        return changed ? line : -1;
    }
    if (line51 & kLoopStep) {
        f.loop = HookFrame::kStepped;
        return changed || back ? line : -1;
    }
    if ((line51 & kLoopBody) || (loop != HookFrame::kStepped && back))
        return line; // a jump back
    return changed ? line : -1; // out of the loop, or on
}

// A line event at an instruction with a distance (kEarlierShift) where a loop starts after that
// code (kEarlierBefore): on a jump back from inside the loop, 4.0 runs the instruction alone,
// reported as a jump back (the word to give Line40 for it). Else `line51' as it is.
[[gnu::noinline]] int BackToLoop(HookFrame& f, int line51)
{
    const int earlier = EarlierLine(line51);
    if (earlier == Line40Of(line51) || f.line40 < earlier)
        return line51;
    f.line51 = -1;
    return line51 & ~(kEarlierMax << kEarlierShift);
}

void CallHook(lua_State* L, StateData* d, Lua4Hook hook, Lua4Debug& ar4)
{
    // While a hook runs no other is called.
    if (!hook || d->inHook)
        return;
    d->inHook = true;
    hook(L, &ar4);
    d->inHook = false;
}

// Whether a running function took the line hook (`lines'), or the call hook.
bool AnyTaken(const StateData* d, bool lines)
{
    for (const HookFrame& f : d->hookFrames)
        if ((lines ? f.line : f.call) != nullptr)
            return true;
    return false;
}

// A hook is set, or calls are no longer followed: the functions the table keeps above the
// running one have ended (left by an error while calls were not followed), and each running
// one has a place (a function that started before any hook took none).
void KnowRunning(lua_State* L, StateData* d)
{
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar))
        d->hookFrames.clear();
    else
        d->hookFrames.resize(static_cast<size_t>(ar.i_ci) + 1);
}

// The first line of a function, while calls are not followed: the function has started (no
// loop jumps back to a function's first instruction: RenameLayerLocals), and takes the line hook.
void FirstLine(StateData* d, size_t level)
{
    std::vector<HookFrame>& frames = d->hookFrames;
    if (frames.size() <= level)
        frames.resize(level + 1);
    else
        frames[level] = HookFrame();
    HookFrame& f = frames[level];
    f.line = d->lineHook;
    f.unasked = true;
}

// The record of an event of the activation `ar' for a hook: what it does not tell is left
// empty. Filled field by field: a line hook is called at every line.
Lua4Debug EventRecord(const lua_Debug* ar, const char* event)
{
    Lua4Debug ar4;
    ar4.event = event;
    ar4.currentline = -1;
    ar4.name = nullptr;
    ar4.namewhat = nullptr;
    ar4.nups = 0;
    ar4.linedefined = 0;
    ar4.what = nullptr;
    ar4.source = nullptr;
    ar4.short_src[0] = '\0';
    ar4._ci = ar->i_ci;
    return ar4;
}

// A line event at `line' for the hook `hook'; the hook of setlinehook is called without a
// record, which it does not read.
void LineEvent(lua_State* L, StateData* d, const lua_Debug* ar, Lua4Hook hook, int line)
{
    if (!hook || d->inHook)
        return;
    d->inHook = true;
    if (hook == LuaLineHook) {
        CallLuaLineHook(L, d, line);
    } else {
        Lua4Debug ar4 = EventRecord(ar, "line");
        ar4.currentline = line;
        hook(L, &ar4);
    }
    d->inHook = false;
}

void HookDispatch(lua_State* L, lua_Debug* ar)
{
    StateData* d = DataInline(L);
    const size_t level = static_cast<size_t>(ar->i_ci);
    std::vector<HookFrame>& frames = d->hookFrames;
    // the line events first: a hooked line costs a test of the event less
    if (ar->event == LUA_HOOKLINE) [[likely]] {
        const int at = ar->currentline;
        if (!d->followCalls) {
            // What is above the running function has ended (or was left by an error).
            if (frames.size() > level + 1)
                frames.resize(level + 1);
            if ((at & kFuncStart) && at >= 0) // -1 (no line) has every bit
                FirstLine(d, level);
            if (!d->lineHook && (frames.size() <= level || !frames[level].line) && !AnyTaken(d, true)) {
                UpdateHook(L); // the last function that took the line hook has ended
                return;
            }
        }
        if (frames.size() <= level)
            return; // started before any hook was set
        HookFrame& f = frames[level];
        if (!f.line)
            return;
        if (f.unasked) {
            f.unasked = false;
            if (UpvalueWrapper(L, ar)) {
                f.line = nullptr;
                return;
            }
        }
        int line51 = at;
        if (at & kEarlierBefore) [[unlikely]]
            line51 = BackToLoop(f, at);
        const int line = Line40(f, line51);
        f.line51 = at;
        if (line == -2)
            return; // an instruction 4.0 does not run
        f.line40 = Line40Of(at);
        if (line < 0 && EarlierLine(line51) == Line40Of(at))
            return; // no event
        if (line >= 0)
            LineEvent(L, d, ar, f.line, line);
        if (EarlierLine(line51) == Line40Of(at) || frames.size() <= level || !frames[level].line)
            return;
        // the code 4.0 runs before it on an earlier line, then the instruction
        LineEvent(L, d, ar, frames[level].line, Line40Of(at));
        return;
    }
    if (ar->event == LUA_HOOKCOUNT) {
        CheckDepth(L);
        return;
    }
    if (ar->event == LUA_HOOKCALL) {
        // What is above this activation has ended (or was left by an error).
        if (frames.size() > level)
            frames.resize(level);
        if (!d->callHook) {
            // No call hook to tell: the function takes the line hook, and only one that runs
            // lines (no C function does) is asked whether it is the layer's own.
            frames.resize(level + 1);
            HookFrame& f = frames[level];
            f.line = d->lineHook;
            f.unasked = true;
            if (f.line && !(lua_gethookmask(L) & LUA_MASKLINE))
                UpdateHook(L);
            return;
        }
        if (LayerFrame(L, ar) || UpvalueWrapper(L, ar))
            return;
        Lua4Debug ar4 = EventRecord(ar, "call");
        frames.resize(level + 1);
        // 4.0 takes the call hook before calling it, and the line hook when the function
        // starts, after it: a call hook may give the function a line hook.
        Lua4Hook call = d->callHook;
        frames[level].call = call;
        d->hookedCi = ar->i_ci;
        CallHook(L, d, call, ar4);
        d->hookedCi = -1;
        if (frames.size() <= level)
            return; // cleared by the hook
        HookFrame& f = frames[level];
        f.line = d->lineHook;
        if (f.line && !(lua_gethookmask(L) & LUA_MASKLINE))
            UpdateHook(L);
        return;
    }
    if (frames.size() <= level)
        return; // started before any hook was set
    // A return: the hook the activation took, not the one set since.
    Lua4Hook hook = frames[level].call;
    frames.resize(level);
    if (hook) {
        Lua4Debug ar4 = EventRecord(ar, "return");
        d->hookedCi = ar->i_ci;
        CallHook(L, d, hook, ar4);
        d->hookedCi = -1;
    }
    if (hook && !d->callHook && !AnyTaken(d, false)) {
        UpdateHook(L); // the last function that took the call hook has ended
        if (frames.size() > level)
            frames.resize(level); // noted as running by the change, it has ended
    }
}

} // namespace

void UpdateHook(lua_State* L)
{
    StateData* d = Data(L);
    // Calls are followed while a call hook is set or taken, and lines while a running function
    // took the line hook; with a line hook alone, lines while it is set, as each function tells
    // its start by its first line (kFuncStart): a call costs no event.
    const bool calls = d->callHook || AnyTaken(d, false);
    const bool lines = AnyTaken(d, true) || (!calls && d->lineHook);
    if (!calls && !lines) {
        d->hookFrames.clear();
    } else if (d->followCalls && !calls) {
        KnowRunning(L, d);
    }
    d->followCalls = calls;
    int mask = (calls ? LUA_MASKCALL | LUA_MASKRET : 0) | (lines ? LUA_MASKLINE : 0) | LUA_MASKCOUNT;
    lua_sethook(L, HookDispatch, mask, d->nearDepthLimit ? kNearCount : kFarCount);
}

bool CallsUnseen(lua_State* L)
{
    StateData* d = Data(L);
    lua_Debug probe;
    return !d->callHook && !d->lineHook && !AnyTaken(d, false) && !AnyTaken(d, true)
        && !lua_getstack(L, kMaxLevels - 8, &probe);
}

Lua4Hook TakenLineHook(lua_State* L)
{
    StateData* d = Data(L);
    if (!d->followCalls)
        return d->lineHook; // asked as the function starts
    lua_Debug ar;
    if (d->hookFrames.empty() || !lua_getstack(L, 0, &ar))
        return nullptr;
    size_t level = static_cast<size_t>(ar.i_ci);
    return level < d->hookFrames.size() ? d->hookFrames[level].line : nullptr;
}

namespace {

// --- The library ---

// Pushes the Lua function given to setcallhook or setlinehook now (its slot `ref' of the
// registry), if there is one (true then): a function that took the hook before it was removed
// calls nothing.
bool PushLuaHook(lua_State* L, int ref)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

void LuaCallHook(lua_State* L, Lua4Debug* ar)
{
    if (!PushLuaHook(L, Data(L)->luaCallHookRef))
        return;
    lua_pushstring(L, ar->event);
    lua_call(L, 1, 0);
}

void CallLuaLineHook(lua_State* L, StateData* d, int line)
{
    if (!PushLuaHook(L, d->luaLineHookRef))
        return;
    lua_pushinteger(L, line);
    lua_call(L, 1, 0);
}

void LuaLineHook(lua_State* L, Lua4Debug* ar)
{
    CallLuaLineHook(L, Data(L), ar->currentline);
}

// `which': the state's slot for the Lua function.
int SetHook(lua_State* L, int StateData::*which, Lua4Hook cHook, Lua4Hook (*set)(lua_State*, Lua4Hook))
{
    lua_settop(L, 1);
    luaL_argcheck(L, lua_isnil(L, 1) || lua_isfunction(L, 1), 1, "function expected");
    const int ref = Data(L)->*which; // (a slot of its own, from the state's start)
    if (!PushLuaHook(L, ref)) // the old hook, returned
        lua_pushnil(L);
    if (lua_isnil(L, 1))
        lua_pushboolean(L, 0);
    else
        lua_pushvalue(L, 1);
    lua_rawseti(L, LUA_REGISTRYINDEX, ref);
    set(L, lua_isnil(L, 1) ? nullptr : cHook);
    return 1;
}

int SetCallHookL(lua_State* L)
{
    return SetHook(L, &StateData::luaCallHookRef, LuaCallHook, L4_setcallhook);
}
int SetLineHookL(lua_State* L)
{
    return SetHook(L, &StateData::luaLineHookRef, LuaLineHook, L4_setlinehook);
}

void SetField(lua_State* L, const char* k, const char* v)
{
    lua_pushstring(L, v);
    lua_setfield(L, -2, k);
}

void SetField(lua_State* L, const char* k, int v)
{
    lua_pushinteger(L, v);
    lua_setfield(L, -2, k);
}

int GetInfo(lua_State* L)
{
    Lua4Debug ar;
    memset(&ar, 0, sizeof ar);
    const char* options = OptString40(L, 2, "flnSu");
    char what[32] = "";
    if (lua_isnumber(L, 1)) {
        if (!L4_getstack(L, Lua4IntOf(lua_tonumber(L, 1)), &ar)) {
            lua_pushnil(L);
            return 1;
        }
    } else if (lua_isfunction(L, 1)) {
        strcpy(what, ">");
        lua_pushvalue(L, 1);
    } else {
        luaL_argerror(L, 1, "function or level expected");
    }
    strncat(what, options, sizeof what - strlen(what) - 1);
    if (!L4_getinfo(L, what, &ar))
        luaL_argerror(L, 2, "invalid option");
    lua_newtable(L);
    for (const char* o = options; *o; ++o) {
        switch (*o) {
        case 'S':
            SetField(L, "source", ar.source);
            SetField(L, "short_src", ar.short_src);
            SetField(L, "linedefined", ar.linedefined);
            SetField(L, "what", ar.what);
            break;
        case 'l':
            SetField(L, "currentline", ar.currentline);
            break;
        case 'u':
            SetField(L, "nups", ar.nups);
            break;
        case 'n':
            SetField(L, "name", ar.name);
            SetField(L, "namewhat", ar.namewhat);
            break;
        case 'f':
            if (lua_isnumber(L, 1)) {
                lua_Debug d = Record51(&ar);
                lua_getinfo(L, "f", &d);
            } else {
                lua_pushvalue(L, 1);
            }
            lua_setfield(L, -2, "func");
            break;
        }
    }
    return 1;
}

int GetLocal(lua_State* L)
{
    Lua4Debug ar;
    if (!L4_getstack(L, Lua4IntOf(luaL_checknumber(L, 1)), &ar))
        luaL_argerror(L, 1, "level out of range");
    const char* name = L4_getlocal(L, &ar, Lua4IntOf(luaL_checknumber(L, 2)));
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, name);
    lua_insert(L, -2);
    return 2;
}

int SetLocal(lua_State* L)
{
    Lua4Debug ar;
    if (!L4_getstack(L, Lua4IntOf(luaL_checknumber(L, 1)), &ar))
        luaL_argerror(L, 1, "level out of range");
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    lua_pushstring(L, L4_setlocal(L, &ar, Lua4IntOf(luaL_checknumber(L, 2))));
    return 1;
}

// What 4.0 shows of an activation of a compiled function, in the fields of 5.1's record.
void ChunkView(lua_State* L, lua_Debug& ar)
{
    ChunkActivation act;
    if (!ChunkActivationOf(L, &ar, &act))
        return;
    ar.source = act.proto->source.c_str();
    ar.linedefined = act.proto->lineDefined;
    ar.what = act.proto->lineDefined == 0 ? "main" : "Lua";
    ar.currentline = ChunkLine(*act.proto, act.pc);
}

// How the function at `level` is named by its caller: 5.1's names, or the calling
// instruction of a compiled caller.
void CallerName(lua_State* L, int level, lua_Debug& ar)
{
    const char* name = nullptr;
    const char* namewhat = nullptr;
    if (ChunkCalleeName(L, level + 1, &name, &namewhat)) {
        ar.name = name;
        ar.namewhat = namewhat;
    }
}

// One level of 4.0's traceback: how the function is known, where it is.
std::string TracebackLine(lua_State* L, lua_Debug& ar)
{
    std::string src = ShortSource40(ar.source);
    bool isC = *ar.what == 'C';
    std::string name;
    const char* nw = ar.namewhat ? ar.namewhat : "";
    bool byCaller = *nw && strcmp(nw, "upvalue") != 0 && ar.name && !HiddenLocal(ar.name);
    bool tagMethod = false;
    if (byCaller) {
        name = ar.name;
    } else {
        lua_getinfo(L, "f", &ar);
        name = FunctionNameBySearch(L, &tagMethod);
        lua_pop(L, 1);
        nw = "global";
    }
    std::string line;
    if (!name.empty() && tagMethod)
        line.append("`").append(name).append("' tag method");
    else if (!name.empty())
        line.append(strcmp(nw, "global") == 0 || strcmp(nw, "local") == 0 ? "function `" : "method `")
            .append(name)
            .append("'");
    else if (*ar.what == 'm')
        line.append("main of ").append(src);
    else if (isC)
        line = "C";
    else
        line.append("function <").append(std::to_string(ar.linedefined)).append(":").append(src).append(">");
    if (!isC && ar.currentline > 0)
        line += " at line " + std::to_string(ar.currentline);
    if (!name.empty())
        line += isC ? " [C]" : " [" + src + "]";
    return line;
}

// _ERRORMESSAGE with a traceback, passed to _ALERT.
// The text, left on the stack: no C++ object may live while Lua runs (its errors jump).
void PushTraceback(lua_State* L)
{
    std::string text = "error: ";
    const char* msg = lua_tostring(L, 1);
    text += msg ? msg : "?";
    text += "\n";
    std::vector<std::string> levels;
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Snlf", &ar);
        ForgetUnknownName(ar);
        bool hidden = lua_tocfunction(L, -1) == ErrorHandler || LayerFunction(L);
        lua_pop(L, 1);
        if (hidden)
            continue;
        ar.currentline = Line40Of(ar.currentline);
        ChunkView(L, ar);
        CallerName(L, level, ar);
        levels.push_back(TracebackLine(L, ar));
    }
    if (!levels.empty())
        text += "stack traceback:\n";
    const size_t kFirst = 11, kLast = 10;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels.size() > kFirst + kLast + 1 && i == kFirst) {
            text += "       ...\n";
            i = levels.size() - kLast;
        }
        char buf[16];
        snprintf(buf, sizeof buf, "%4d:  ", static_cast<int>(i + 1));
        text += buf;
        text += levels[i];
        text += "\n";
    }
    lua_pushlstring(L, text.data(), text.size());
}

int ErrorTraceback(lua_State* L)
{
    PushTraceback(L);
    RawGetGlobal40(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
        lua_insert(L, -2);
        lua_call(L, 1, 0);
    }
    return 0;
}

} // namespace

void OpenDebug(lua_State* L)
{
    static const luaL_Reg kFunctions[] = {
        { "getinfo", GetInfo },
        { "getlocal", GetLocal },
        { "setlocal", SetLocal },
        { "setcallhook", SetCallHookL },
        { "setlinehook", SetLineHookL },
        { "_ERRORMESSAGE", ErrorTraceback },
    };
    for (const luaL_Reg& r : kFunctions)
        Register(L, r.name, r.func);
}

} // namespace lua4impl

using namespace lua4impl;

int L4_getstack(lua_State* L, int level, Lua4Debug* ar)
{
    // The levels of 4.0's stack: the layer's own activations are not counted.
    lua_Debug d;
    for (int i = 0;; ++i) {
        if (!lua_getstack(L, i, &d))
            return 0;
        if (LayerFrame(L, &d))
            continue;
        if (level-- == 0)
            break;
    }
    ar->_ci = d.i_ci;
    return 1;
}

int L4_getinfo(lua_State* L, const char* what, Lua4Debug* ar)
{
    lua_Debug d = Record51(ar);
    std::string opts;
    for (const char* o = what; *o; ++o) {
        if (strchr(">Snlu", *o))
            opts += *o;
        else if (*o != 'f') { // an invalid option
            if (strchr(what, '>'))
                lua_pop(L, 1);
            return 0;
        }
    }
    // A compiled function is shown as 4.0 shows it, with its chunk's debug information.
    ChunkActivation act { nullptr, -1 };
    bool byLevel = opts.find('>') == std::string::npos;
    if (!byLevel) {
        act.proto = ChunkProtoOf(L, -1);
        lua_pushvalue(L, -1); // kept for the search of its name, popped at the end
    } else {
        ChunkActivationOf(L, &d, &act);
    }
    if (!lua_getinfo(L, opts.c_str(), &d)) {
        if (!byLevel)
            lua_pop(L, 1);
        return 0;
    }
    ForgetUnknownName(d);
    d.currentline = Line40Of(d.currentline);
    if (act.proto) {
        d.source = act.proto->source.c_str();
        d.linedefined = act.proto->lineDefined;
        d.what = act.proto->lineDefined == 0 ? "main" : "Lua";
        d.currentline = ChunkLine(*act.proto, act.pc);
        d.nups -= 1; // the first upvalue holds the function's prototype
    }
    if (byLevel && opts.find('n') != std::string::npos) {
        lua_Debug here;
        if (lua_getstack(L, 0, &here))
            CallerName(L, here.i_ci - ar->_ci, d);
    }
    if (opts.find('S') != std::string::npos) {
        ar->source = d.source;
        ar->linedefined = d.linedefined;
        ar->what = strcmp(d.what, "tail") == 0 ? "Lua" : d.what;
        if (*d.what == 'C')
            ar->source = "=C";
        snprintf(ar->short_src, sizeof ar->short_src, "%s", ShortSource40(ar->source).c_str());
    }
    if (opts.find('l') != std::string::npos)
        ar->currentline = byLevel && ar->_ci == Data(L)->hookedCi ? -1 : d.currentline; // not started, or ended
    if (opts.find('u') != std::string::npos)
        ar->nups = d.nups;
    if (opts.find('n') != std::string::npos) {
        ar->name = d.name;
        const char* nw = d.namewhat ? d.namewhat : "";
        ar->namewhat = strcmp(nw, "method") == 0 ? "field" : strcmp(nw, "upvalue") == 0 ? "" : nw;
        if (!ar->name || !*ar->namewhat || HiddenLocal(ar->name)) {
            // Unnamed by its caller: 4.0 looks for a global holding the function, then for a
            // tag method.
            if (byLevel)
                lua_getinfo(L, "f", &d);
            else
                lua_pushvalue(L, -1);
            bool tagMethod = false;
            std::string& found = Data(L)->foundName;
            found = FunctionNameBySearch(L, &tagMethod);
            lua_pop(L, 1);
            ar->name = found.empty() ? nullptr : found.c_str();
            ar->namewhat = found.empty() ? "" : tagMethod ? "tag-method" : "global";
        }
    }
    if (!byLevel)
        lua_pop(L, 1);
    return 1;
}

const char* L4_getlocal(lua_State* L, const Lua4Debug* ar, int n)
{
    if (ar->_ci == Data(L)->hookedCi)
        return nullptr; // in its call or return hook a function has no locals yet, or no more
    lua_Debug d = Record51(ar);
    ChunkActivation act;
    if (ChunkActivationOf(L, &d, &act))
        return ChunkLocal(L, &d, act, n, false);
    const char* name = nullptr;
    int i = n > 0 ? LocalIndex(L, &d, n, &name) : 0;
    if (!i)
        return nullptr;
    lua_getlocal(L, &d, i);
    return name;
}

const char* L4_setlocal(lua_State* L, const Lua4Debug* ar, int n)
{
    lua_Debug d = Record51(ar);
    ChunkActivation act;
    if (ar->_ci != Data(L)->hookedCi && ChunkActivationOf(L, &d, &act))
        return ChunkLocal(L, &d, act, n, true);
    const char* name = nullptr;
    int i = n > 0 && ar->_ci != Data(L)->hookedCi ? LocalIndex(L, &d, n, &name) : 0;
    if (!i || name[0] == '(') { // 4.0 sets no private local: (limit), (step), (table)
        lua_pop(L, 1);
        return nullptr;
    }
    // The variable of a numeric loop is 4.0's counter: the loop goes on from the number it
    // is given (5.1 steps a hidden copy, three locals before it).
    if (i > 3 && lua_isnumber(L, -1) && LocalNamed(L, &d, i - 3, "(for index)") && LocalNamed(L, &d, i - 2, "(for limit)")) {
        lua_pushvalue(L, -1);
        lua_setlocal(L, &d, i - 3);
    }
    // The key of a table loop is 4.0's place in the traversal: the next step goes on from the
    // key it is given (5.1 passes its hidden copy to the step, three locals after the step).
    if (i > 3 && LocalNamed(L, &d, i - 3, "(for generator)") && LocalNamed(L, &d, i - 1, "(for control)")) {
        lua_getlocal(L, &d, i - 3);
        SteerWalk(L, -1);
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_setlocal(L, &d, i - 1);
    }
    lua_setlocal(L, &d, i);
    return name;
}

Lua4Hook L4_setcallhook(lua_State* L, Lua4Hook func)
{
    StateData* d = Data(L);
    Lua4Hook old = d->callHook;
    d->callHook = func;
    KnowRunning(L, d);
    UpdateHook(L);
    return old;
}

Lua4Hook L4_setlinehook(lua_State* L, Lua4Hook func)
{
    StateData* d = Data(L);
    Lua4Hook old = d->lineHook;
    d->lineHook = func;
    KnowRunning(L, d);
    UpdateHook(L);
    return old;
}
