// The Lua 4.0 state on Lua 5.1: calls and errors, with the engine's handling of errors.
#include "script/lua4/Lua4Internal.h"

#include <cstdarg>
#include <cstdio>

using namespace lua4impl;

namespace lua4impl {

namespace {

const char kUnrecoverable[] = "\nthrow ( LUA \\ luaD_breakrun \\ ldo ) : Unable to recover !";

} // namespace

int MapStatus(lua_State* L, int status51)
{
    switch (status51) {
    case 0:
        return S40_OK;
    case LUA_ERRRUN:
        return Data(L)->handlerFailed ? S40_ERRERR : S40_ERRRUN;
    case LUA_ERRSYNTAX:
        return S40_ERRSYNTAX;
    case LUA_ERRMEM:
        return S40_ERRMEM;
    default:
        return S40_ERRERR;
    }
}

// Runs `op` on the `nargs` values on top of the stack in a protected call when no protected
// call is in progress; an error there is reported and ends in the engine's exception.
// Returns the number of results left on the stack.
int Guarded(lua_State* L, lua_CFunction op, int nargs)
{
    int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, op);
    lua_insert(L, base + 1);
    StateData* d = Data(L);
    if (d->depth > 0) {
        lua_call(L, nargs, LUA_MULTRET);
        return lua_gettop(L) - base;
    }
    lua_pushcfunction(L, ErrorHandler);
    lua_insert(L, base + 1);
    ++d->depth;
    int status = lua_pcall(L, nargs, LUA_MULTRET, base + 1);
    --d->depth;
    if (status != 0) {
        lua_settop(L, base);
        Unrecoverable(L);
    }
    lua_remove(L, base + 1);
    return lua_gettop(L) - base;
}

// --- Errors ---

void CallErrorMessage(lua_State* L, const char* message)
{
    RawGetGlobal40(L, "_ERRORMESSAGE");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushstring(L, message);
    StateData* d = Data(L);
    ++d->depth;
    int status = lua_pcall(L, 1, 0, 0);
    --d->depth;
    if (status != 0) {
        // An error in the error handler: reported once, not handled again.
        d->handlerFailed = true;
        const char* msg = lua_tostring(L, -1);
        WriteLog("\n/** LUA ERROR\n");
        WriteLog(msg ? msg : "error in error handling");
        lua_pop(L, 1);
    }
}

void ReportError(lua_State* L, const char* message)
{
    WriteLog("\n/** LUA ERROR\n");
    WriteLog(message);
    CallErrorMessage(L, message);
}

int ErrorHandler(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TLIGHTUSERDATA && lua_touserdata(L, 1) == &kReported)
        return 1;
    if (lua_isstring(L, 1)) {
        std::string msg = Message40(L, lua_tostring(L, 1));
        ReportError(L, msg.c_str());
    }
    lua_settop(L, 1);
    return 1;
}

void Unrecoverable(lua_State* L)
{
    CallErrorMessage(L, kUnrecoverable);
    throw 0;
}

void Raise(lua_State* L, const char* message)
{
    if (Data(L)->depth > 0) {
        if (message)
            lua_pushstring(L, message);
        else
            lua_pushlightuserdata(L, &kReported);
        lua_error(L);
    }
    if (message)
        ReportError(L, message);
    Unrecoverable(L);
}

void RaiseF(lua_State* L, const char* fmt, ...)
{
    char buf[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    Raise(L, buf);
}

int ProtectedCall(lua_State* L, int nargs, int nresults)
{
    StateData* d = Data(L);
    int func = lua_gettop(L) - nargs;
    lua_pushcfunction(L, ErrorHandler);
    lua_insert(L, func);
    bool outerFailed = d->handlerFailed; // each protected call knows of its own handler's failure
    bool inHook = d->inHook;
    d->handlerFailed = false;
    ++d->depth;
    int status = lua_pcall(L, nargs, nresults, func);
    --d->depth;
    d->inHook = inHook;
    int result = MapStatus(L, status);
    d->handlerFailed = outerFailed;
    if (status != 0)
        lua_pop(L, 1); // the error object; 4.0 leaves no result
    lua_remove(L, func);
    return result;
}

} // namespace lua4impl

int L4_call(lua_State* L, int nargs, int nresults)
{
    return ProtectedCall(L, nargs, nresults);
}

void L4_rawcall(lua_State* L, int nargs, int nresults)
{
    StateData* d = Data(L);
    if (d->depth > 0) {
        lua_call(L, nargs, nresults);
        return;
    }
    int func = lua_gettop(L) - nargs;
    lua_pushcfunction(L, ErrorHandler);
    lua_insert(L, func);
    d->handlerFailed = false;
    ++d->depth;
    int status = lua_pcall(L, nargs, nresults, func);
    --d->depth;
    if (status != 0) {
        lua_settop(L, func - 1);
        Unrecoverable(L);
    }
    lua_remove(L, func);
}

void L4_error(lua_State* L, const char* s)
{
    Raise(L, s);
}
