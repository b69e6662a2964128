// The Lua 4.0 programming interface, implemented on the embedded Lua 5.1.
//
// These are the entry points under names of their own (L4_...), so that this header can sit
// beside Lua 5.1's headers. Engine code includes "script/lua4/Lua4.h", which gives them the
// Lua 4.0 names (lua_open, lua_call, lua_dobuffer, ...). The state is a Lua 5.1 state.
#pragma once

#include <cstddef>
#include <string>

struct lua_State;

typedef int (*Lua4CFunction)(lua_State* L);

// A number given as an integer: truncated toward zero, held within the type's range (NaN gives 0).
int Lua4IntOf(double d);
long Lua4LongOf(double d);

#define LUA4_IDSIZE 60

// Lua 4.0's activation record (lua_Debug of 4.0).
struct Lua4Debug {
    const char* event; // "call", "return", "line"
    int currentline; // (l)
    const char* name; // (n)
    const char* namewhat; // (n) "global", "tag method", "local", "field", ""
    int nups; // (u) number of upvalues
    int linedefined; // (S)
    const char* what; // (S) "Lua" function, "C" function, Lua "main"
    const char* source; // (S)
    char short_src[LUA4_IDSIZE]; // (S)
    // private part
    int _ci; // the call it describes
};

typedef void (*Lua4Hook)(lua_State* L, Lua4Debug* ar);

// State.
lua_State* L4_open(int stacksize);
void L4_close(lua_State* L);

// Stack.
int L4_gettop(lua_State* L);
void L4_settop(lua_State* L, int index);
void L4_pushvalue(lua_State* L, int index);
void L4_remove(lua_State* L, int index);
void L4_insert(lua_State* L, int index);
int L4_stackspace(lua_State* L);

// Access.
int L4_type(lua_State* L, int index);
const char* L4_typename(lua_State* L, int t);
int L4_isnumber(lua_State* L, int index);
int L4_isstring(lua_State* L, int index);
int L4_iscfunction(lua_State* L, int index);
int L4_tag(lua_State* L, int index);
int L4_equal(lua_State* L, int index1, int index2);
int L4_lessthan(lua_State* L, int index1, int index2);
double L4_tonumber(lua_State* L, int index);
const char* L4_tostring(lua_State* L, int index);
size_t L4_strlen(lua_State* L, int index);
Lua4CFunction L4_tocfunction(lua_State* L, int index);
void* L4_touserdata(lua_State* L, int index);
const void* L4_topointer(lua_State* L, int index);

// Push.
void L4_pushnil(lua_State* L);
void L4_pushnumber(lua_State* L, double n);
void L4_pushlstring(lua_State* L, const char* s, size_t len);
void L4_pushstring(lua_State* L, const char* s);
void L4_pushcclosure(lua_State* L, Lua4CFunction fn, int n);
void L4_pushusertag(lua_State* L, void* u, int tag);

// Get.
void L4_getglobal(lua_State* L, const char* name);
void L4_gettable(lua_State* L, int index);
void L4_rawget(lua_State* L, int index);
void L4_rawgeti(lua_State* L, int index, int n);
void L4_getglobals(lua_State* L);
void L4_gettagmethod(lua_State* L, int tag, const char* event);
int L4_getref(lua_State* L, int ref);
void L4_newtable(lua_State* L);

// Set.
void L4_setglobal(lua_State* L, const char* name);
void L4_settable(lua_State* L, int index);
void L4_rawset(lua_State* L, int index);
void L4_rawseti(lua_State* L, int index, int n);
void L4_setglobals(lua_State* L);
void L4_settagmethod(lua_State* L, int tag, const char* event);
int L4_ref(lua_State* L, int lock);

// Running code. Every one is a protected call and returns 0 or an error code.
int L4_call(lua_State* L, int nargs, int nresults);
void L4_rawcall(lua_State* L, int nargs, int nresults);
int L4_dofile(lua_State* L, const char* filename);
int L4_dostring(lua_State* L, const char* str);
int L4_dobuffer(lua_State* L, const char* buff, size_t size, const char* name);

// Garbage collection (kilobytes).
int L4_getgcthreshold(lua_State* L);
int L4_getgccount(lua_State* L);
void L4_setgcthreshold(lua_State* L, int newthreshold);

// Miscellaneous.
int L4_newtag(lua_State* L);
int L4_copytagmethods(lua_State* L, int tagto, int tagfrom);
void L4_settag(lua_State* L, int tag);
void L4_error(lua_State* L, const char* s);
void L4_unref(lua_State* L, int ref);
int L4_next(lua_State* L, int index);
int L4_getn(lua_State* L, int index);
void L4_concat(lua_State* L, int n);
void* L4_newuserdata(lua_State* L, size_t size);

// Standard libraries.
void L4_baselibopen(lua_State* L);
void L4_iolibopen(lua_State* L);
void L4_strlibopen(lua_State* L);
void L4_mathlibopen(lua_State* L);
void L4_dblibopen(lua_State* L);

// Debug interface.
int L4_getstack(lua_State* L, int level, Lua4Debug* ar);
int L4_getinfo(lua_State* L, const char* what, Lua4Debug* ar);
const char* L4_getlocal(lua_State* L, const Lua4Debug* ar, int n);
const char* L4_setlocal(lua_State* L, const Lua4Debug* ar, int n);
Lua4Hook L4_setcallhook(lua_State* L, Lua4Hook func);
Lua4Hook L4_setlinehook(lua_State* L, Lua4Hook func);

// Auxiliary library (lauxlib of 4.0).
struct Lua4Reg {
    const char* name;
    Lua4CFunction func;
};
void L4_openlib(lua_State* L, const Lua4Reg* l, int n);
void L4_argerror(lua_State* L, int numarg, const char* extramsg);
const char* L4_check_lstr(lua_State* L, int numArg, size_t* len);
const char* L4_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len);
double L4_check_number(lua_State* L, int numArg);
double L4_opt_number(lua_State* L, int numArg, double def);
void L4_checkstack(lua_State* L, int space, const char* msg);
void L4_checktype(lua_State* L, int narg, int t);
void L4_checkany(lua_State* L, int narg);
void L4_verror(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// At most `steps` more instructions of compiled functions (precompiled chunks) run in the
// state; then each one raises an error. Negative: no limit (the default). For tests and fuzzing.
void Lua4SetInstructionBudget(lua_State* L, long steps);
// Tests: the sorts of the state that ran on a C copy of their list (numbers ordered by `<' or
// by a comparator `sort' knows).
long Lua4SortsOnCopy(lua_State* L);

// Seams of the engine.
//
// Script files are read through a loader: the default reads the named file with plain
// file I/O; the file manager plugs itself in here. It fills `contents` and returns true,
// or returns false when the file cannot be opened.
typedef bool (*Lua4FileLoader)(const char* name, std::string& contents);
void Lua4SetFileLoader(Lua4FileLoader loader); // null restores the default

// The console: `print`, `write` to the standard output, `_ALERT`. Stream 1 is the standard
// output, stream 2 the standard error. The default writes to the process's streams.
typedef void (*Lua4ConsoleWriter)(int stream, const char* data, size_t size);
void Lua4SetConsoleWriter(Lua4ConsoleWriter writer); // null restores the default

// The engine log, one call per line of text. The default is the engine's Log.
typedef void (*Lua4LogWriter)(const char* text);
void Lua4SetLogWriter(Lua4LogWriter writer); // null restores the default
