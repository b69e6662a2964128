// The Lua 4.0 state on Lua 5.1: stack, values, tables, calls, chunks and errors.
#include "log/Log.h"
#include "os/fs.h"
#include "os/hostfiles.h"
#include "os/kernel.h"
#include "script/lua4/Lua4Chunk.h"
#include "script/lua4/Lua4Internal.h"
#include "script/lua4/Lua4Translate.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace lua4impl;

namespace lua4impl {

char kTagMetas, kTagMethods, kTagField, kUserCache, kReported, kRefs, kWeakRefs, kRegistry40, kGlobalsMeta,
    kStringFind, kStringGsub, kNext, kLuaHooks, kCallLines, kLoopLines;

namespace {

const uint64_t kBoxMagic = 0x346175'4c766d4dull;
const char kUnrecoverable[] = "\nthrow ( LUA \\ luaD_breakrun \\ ldo ) : Unable to recover !";

Lua4FileLoader g_loader = nullptr;
Lua4ConsoleWriter g_console = nullptr;
Lua4LogWriter g_log = nullptr;

// The largest script file the default loader reads.
constexpr size_t kMaxScriptFile = size_t(64) << 20;

void LoaderError(const char* what, const char* name)
{
    std::string line = std::string("Erreur ( Lua \\ dofile ) : ") + what + " : " + name;
    WriteLog(line.c_str());
}

// Without the engine's loader, scripts are read from the program's folder by the
// rules of the layer's other file functions: no "..", no absolute or drive name,
// no pipe; a regular file (links are followed) of at most kMaxScriptFile bytes.
bool DefaultLoader(const char* name, std::string& contents)
{
    if (name[0] == '|' || !IsContainedName(name)) {
        LoaderError("Nom de fichier refus\xE9", name);
        return false;
    }
    char program[4096];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    std::string path(program, length < sizeof program ? length : 0);
    path.erase(path.find_last_of('/') + 1);
    std::string host;
    OsPathKind kind = OsPathKind::Missing;
    if (!ResolveWindowsPath((path + name).c_str(), host) || (kind = OsKindOfPath(host.c_str())) == OsPathKind::Missing)
        return false;
    // Checked before opening: a device or a pipe could give data without end or wait forever.
    if (kind != OsPathKind::RegularFile) {
        LoaderError("Pas un fichier", name);
        return false;
    }
    FILE* f = fopen(host.c_str(), "rb");
    if (!f)
        return false;
    contents.clear();
    char chunk[65536];
    size_t got;
    while (contents.size() <= kMaxScriptFile && (got = fread(chunk, 1, sizeof chunk, f)) > 0)
        contents.append(chunk, got);
    fclose(f);
    if (contents.size() <= kMaxScriptFile)
        return true;
    LoaderError("Fichier trop grand", name);
    contents.clear();
    return false;
}

void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize)
{
    return static_cast<StateData*>(ud)->blocks.Resize(ptr, osize, nsize);
}

// Reached only when Lua 5.1 meets an error outside every protected call, which the layer
// avoids (only an allocation failure outside a call can get here).
int Panic(lua_State* L)
{
    const char* msg = lua_tostring(L, -1);
    WriteLog("\n/** LUA ERROR\n");
    WriteLog(msg ? msg : "not enough memory");
    throw 0;
}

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

// An access to the table at `index` with the `nvalues` values on top (key, value).
void TableAccess(lua_State* L, int index, int nvalues, lua_CFunction op, void (*direct)(lua_State*, int))
{
    index = AbsIndex(L, index);
    if (Data(L)->depth > 0) {
        direct(L, index);
        return;
    }
    lua_pushvalue(L, index);
    lua_insert(L, -nvalues - 1);
    Guarded(L, op, nvalues + 1);
}

int OpGettable(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}
int OpSettable(lua_State* L)
{
    lua_settable(L, 1);
    return 0;
}
int OpGetglobal(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 1));
    return 1;
}
int OpSetglobal(lua_State* L)
{
    lua_setfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 1));
    return 0;
}
int OpConcat(lua_State* L)
{
    lua_concat(L, lua_gettop(L));
    return 1;
}
int OpLessthan(lua_State* L)
{
    lua_pushboolean(L, LessThan40(L, 1, 2, 1, 2));
    return 1;
}
int OpNext(lua_State* L)
{
    return Next40(L, 1) ? 2 : 0;
}

// C functions with upvalues: 4.0 gives the upvalues as extra arguments after the call's own.
int ClosureTrampoline(lua_State* L)
{
    auto fn = reinterpret_cast<Lua4CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    luaL_checkstack(L, n, "too many upvalues");
    for (int i = 0; i < n; ++i)
        lua_pushvalue(L, lua_upvalueindex(3 + i));
    return fn(L);
}

void PushNewBox(lua_State* L, void* value, int tag, size_t extra)
{
    auto* box = static_cast<UserBox*>(lua_newuserdata(L, sizeof(UserBox) + extra));
    box->magic = kBoxMagic;
    box->value = extra ? static_cast<void*>(box + 1) : value;
    box->tag = tag;
    PushTagMeta(L, tag);
    lua_setmetatable(L, -2);
}

// The weak table of interned user data of a tag.
void PushUserCache(lua_State* L, int tag)
{
    PushRegistry(L, &kUserCache);
    lua_rawgeti(L, -1, tag);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, tag);
    }
    lua_remove(L, -2);
}

int NewRef(lua_State* L, void* tableKey)
{
    StateData* d = Data(L);
    int ref;
    if (!d->freeRefs.empty()) {
        ref = d->freeRefs.back();
        d->freeRefs.pop_back();
    } else {
        ref = ++d->lastRef;
    }
    PushRegistry(L, tableKey);
    lua_insert(L, -2);
    lua_rawseti(L, -2, ref);
    lua_pop(L, 1);
    return ref;
}

} // namespace

} // namespace lua4impl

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
    if (d <= -9.2e18)
        return LONG_MIN;
    if (d >= 9.2e18)
        return LONG_MAX;
    return static_cast<long>(d);
}

namespace lua4impl {

StateData* Data(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<StateData*>(ud);
}

UserBox* ToBox(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(UserBox))
        return nullptr;
    auto* box = static_cast<UserBox*>(lua_touserdata(L, index));
    return box->magic == kBoxMagic ? box : nullptr;
}

void PushRegistry(lua_State* L, void* key)
{
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

int Type40(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNONE:
        return T40_NONE;
    case LUA_TNIL:
        return T40_NIL;
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? T40_NUMBER : T40_NIL;
    case LUA_TNUMBER:
        return T40_NUMBER;
    case LUA_TSTRING:
        return T40_STRING;
    case LUA_TTABLE:
        return T40_TABLE;
    case LUA_TFUNCTION:
        return T40_FUNCTION;
    default:
        return T40_USERDATA;
    }
}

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
    if (end == s)
        return false;
    while (isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0')
        return false;
    *result = d;
    return true;
}

void WriteConsole(int stream, const char* data, size_t size)
{
    if (g_console) {
        g_console(stream, data, size);
        return;
    }
    FILE* f = stream == 2 ? stderr : stdout;
    fwrite(data, 1, size, f);
    fflush(f);
}

void WriteLog(const char* text)
{
    if (g_log)
        g_log(text);
    else
        Log("%s", text);
}

bool LoadFile(const char* name, std::string& contents)
{
    return (g_loader ? g_loader : DefaultLoader)(name, contents);
}

void SetGlobalRaw(lua_State* L, const char* name)
{
    PushGlobalContents(L);
    lua_insert(L, -2);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    RawSet40(L, -3);
    lua_pop(L, 1);
}

void Register(lua_State* L, const char* name, lua_CFunction f)
{
    lua_pushcfunction(L, f);
    SetGlobalRaw(L, name);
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

int LoadChunk(lua_State* L, const char* buff, size_t size, const char* name, bool skipHashLine)
{
    if (Lua4IsBinaryChunk(buff, size)) {
        // 4.0 chunks run on the layer's interpreter. Every other binary chunk (Lua 5.1's
        // own bytecode among them) is refused by 4.0's loader, with its message.
        auto main = std::make_unique<Lua4Proto>();
        Lua4ChunkLayout layout;
        std::string why;
        if (!Lua4LoadChunk(reinterpret_cast<const uint8_t*>(buff), size, name, *main, layout, why)) {
            // A syntax error, as 4.0's loader reports it: its message names the chunk.
            ReportError(L, why.c_str());
            return S40_ERRSYNTAX;
        }
        PushChunkFunction(L, std::move(main));
        return S40_OK;
    }
    std::string text;
    Lua4TranslateError error;
    Lua4TranslateNotes notes;
    if (!Lua4Translate(buff, size, name, skipHashLine, text, error, &notes)) {
        ReportError(L, error.message.c_str());
        return S40_ERRSYNTAX;
    }
    const std::vector<Lua4LoopLines>& loops = notes.loops;
    if (!notes.callLines.empty()) {
        PushRegistry(L, &kCallLines);
        lua_createtable(L, 0, static_cast<int>(notes.callLines.size()));
        for (auto [opening, closing] : notes.callLines) {
            lua_pushinteger(L, closing);
            lua_rawseti(L, -2, opening);
        }
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
    if (!loops.empty()) {
        // { line of `for' -> { line of `do', first and last line of the body } }, the
        // outermost loop where two share a line
        PushRegistry(L, &kLoopLines);
        lua_createtable(L, 0, static_cast<int>(loops.size()));
        for (const Lua4LoopLines& loop : loops) {
            lua_rawgeti(L, -1, loop.forLine);
            bool taken = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (taken)
                continue;
            lua_createtable(L, 3, 0);
            int i = 0;
            for (int line : { loop.doLine, loop.bodyFirst, loop.bodyLast }) {
                lua_pushinteger(L, line);
                lua_rawseti(L, -2, ++i);
            }
            lua_rawseti(L, -2, loop.forLine);
        }
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
    int status = luaL_loadbuffer(L, text.data(), text.size(), name);
    if (status != 0) {
        if (status == LUA_ERRSYNTAX)
            ReportError(L, lua_tostring(L, -1));
        lua_pop(L, 1);
        return MapStatus(L, status);
    }
    RenameLayerLocals(L, notes.prefix, name);
    if (!notes.comparators.empty())
        RecordComparators(L, notes.comparators);
    return S40_OK;
}

int RunChunk(lua_State* L)
{
    return ProtectedCall(L, PushChunkHelpers(L), LUA_MULTRET);
}

// --- Tags ---

void CheckValidTag(lua_State* L, int tag)
{
    if (tag < 0 || tag > Data(L)->lastTag)
        RaiseF(L, "%d is not a valid tag", tag);
}

void PushTagMeta(lua_State* L, int tag)
{
    PushRegistry(L, &kTagMetas);
    lua_rawgeti(L, -1, tag);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, &kTagField);
        lua_pushinteger(L, tag);
        lua_rawset(L, -3);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, tag);
        InheritFallbacks(L, -1);
        if (tag == T40_TABLE) {
            lua_pushcfunction(L, NewKeyMethod); // a new key takes its place in 4.0's order
            lua_setfield(L, -2, "__newindex");
        }
    }
    lua_remove(L, -2);
}

void SetTag(lua_State* L, int index, int tag)
{
    index = AbsIndex(L, index);
    StateData* d = Data(L);
    if (tag < T40_NUMTAGS || tag > d->lastTag)
        RaiseF(L, "tag %d was not created by `newtag'", tag);
    switch (lua_type(L, index)) {
    case LUA_TTABLE: {
        d->usedByTables[tag] = 1;
        // Listed with its tag, so that a gettable or settable method set later reaches it.
        PushRegistry(L, &kTaggedTables);
        lua_rawgeti(L, -1, tag);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_newtable(L);
            lua_pushliteral(L, "k");
            lua_setfield(L, -2, "__mode");
            lua_setmetatable(L, -2);
            lua_pushvalue(L, -1);
            lua_rawseti(L, -3, tag);
        }
        lua_pushvalue(L, index);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 2);
        if (ProxyTag(L, tag))
            MakeProxy(L, index);
        else
            Unproxy(L, index);
        PushTagMeta(L, tag);
        lua_setmetatable(L, index);
        return;
    }
    case LUA_TUSERDATA: {
        UserBox* box = ToBox(L, index);
        if (!box)
            Raise(L, "cannot change the tag of this userdata");
        if (box->value != static_cast<void*>(box + 1)) {
            PushUserCache(L, box->tag);
            lua_pushlightuserdata(L, box->value);
            lua_pushnil(L);
            lua_rawset(L, -3);
            lua_pop(L, 1);
            PushUserCache(L, tag);
            lua_pushlightuserdata(L, box->value);
            lua_pushvalue(L, index);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
        box->tag = tag;
        PushTagMeta(L, tag);
        lua_setmetatable(L, index);
        return;
    }
    default:
        RaiseF(L, "cannot change the tag of a %.20s", L4_typename(L, Type40(L, index)));
    }
}

// Lua 4.0's getn: the field n when it is a number, else the largest numeric key.
int Getn40(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    if (!lua_istable(L, index))
        return 0;
    if (IsProxy(L, index)) {
        PushContents(L, index);
        int n = Getn40(L, -1);
        lua_pop(L, 1);
        return n;
    }
    lua_pushliteral(L, "n");
    lua_rawget(L, index);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        int n = Lua4IntOf(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return n;
    }
    lua_pop(L, 1);
    double max = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        if (lua_type(L, -2) == LUA_TNUMBER && !lua_isnil(L, -1) && lua_tonumber(L, -2) > max)
            max = lua_tonumber(L, -2);
        lua_pop(L, 1);
    }
    return Lua4IntOf(max);
}

} // namespace lua4impl

// --- The 4.0 interface ---

namespace {

int NextHelper(lua_State* L)
{
    if (!lua_istable(L, 1))
        Raise(L, "`for' table must be a table");
    lua_settop(L, 2);
    PushContents(L, 1);
    lua_replace(L, 1);
    if (Next40(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

void SetRegistry(lua_State* L, void* key)
{
    lua_pushlightuserdata(L, key);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

bool lua4impl::IsNextHelper(lua_CFunction f)
{
    return f == NextHelper;
}

lua_State* L4_open(int stacksize)
{
    auto* data = new StateData;
    data->stackSize = stacksize > 0 ? stacksize : 1024;
    data->usedByTables.assign(T40_NUMTAGS, 0);
    lua_State* L = lua_newstate(Allocate, data);
    if (!L) {
        delete data;
        return nullptr;
    }
    lua_atpanic(L, Panic);
    for (void* key : { &kTagMetas, &kTagMethods, &kUserCache, &kRefs, &kRegistry40, &kTaggedTables, &kCallLines, &kLoopLines }) {
        lua_newtable(L);
        SetRegistry(L, key);
    }
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    SetRegistry(L, &kWeakRefs);
    lua_pushcfunction(L, NextHelper);
    SetRegistry(L, &kNext);
    OpenGlobals(L);
    UpdateHook(L);
    return L;
}

void L4_close(lua_State* L)
{
    if (!L)
        return;
    StateData* data = Data(L);
    lua_close(L);
    delete data;
}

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
    return lua_rawequal(L, index1, index2);
}

int L4_lessthan(lua_State* L, int index1, int index2)
{
    if (lua_type(L, index1) == LUA_TNONE || lua_type(L, index2) == LUA_TNONE)
        return 0;
    index1 = AbsIndex(L, index1);
    index2 = AbsIndex(L, index2);
    lua_pushvalue(L, index1);
    lua_pushvalue(L, index2);
    Guarded(L, OpLessthan, 2);
    int r = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return r;
}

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

const char* L4_tostring(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER:
        return lua_tostring(L, index);
    case LUA_TBOOLEAN:
        if (!lua_toboolean(L, index))
            return nullptr;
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
    if (!L4_tostring(L, index))
        return 0;
    return lua_objlen(L, index);
}

Lua4CFunction L4_tocfunction(lua_State* L, int index)
{
    lua_CFunction f = lua_tocfunction(L, index);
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
    if (n <= 0) {
        lua_pushcclosure(L, fn, 0);
        return;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
    lua_insert(L, -n - 1);
    lua_pushinteger(L, n);
    lua_insert(L, -n - 1);
    lua_pushcclosure(L, ClosureTrampoline, n + 2);
}

void L4_pushusertag(lua_State* L, void* u, int tag)
{
    if (tag == -1) // LUA_ANYTAG
        tag = T40_USERDATA;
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
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

void L4_getglobal(lua_State* L, const char* name)
{
    if (Data(L)->depth > 0) {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        return;
    }
    lua_pushstring(L, name);
    Guarded(L, OpGetglobal, 1);
}

void L4_gettable(lua_State* L, int index)
{
    TableAccess(L, index, 1, OpGettable, lua_gettable);
}

void L4_rawget(lua_State* L, int index)
{
    if (lua_istable(L, index)) {
        PushContents(L, index);
        lua_insert(L, -2);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_pushnil(L);
}

void L4_rawgeti(lua_State* L, int index, int n)
{
    if (lua_istable(L, index)) {
        PushContents(L, index);
        lua_rawgeti(L, -1, n);
        lua_remove(L, -2);
    } else {
        lua_pushnil(L);
    }
}

void L4_getglobals(lua_State* L)
{
    PushGlobals40(L);
}
void L4_gettagmethod(lua_State* L, int tag, const char* event)
{
    GetTagMethod(L, tag, event);
}

int L4_getref(lua_State* L, int ref)
{
    if (ref == -1) { // LUA_REFNIL
        lua_pushnil(L);
        return 1;
    }
    if (ref == 0) {
        PushRegistry(L, &kRegistry40);
        return 1;
    }
    if (ref < 0)
        return 0;
    for (void* key : { &kRefs, &kWeakRefs }) {
        PushRegistry(L, key);
        lua_rawgeti(L, -1, ref);
        lua_remove(L, -2);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
    }
    return 0;
}

void L4_newtable(lua_State* L)
{
    lua_newtable(L);
    PushTagMeta(L, T40_TABLE);
    lua_setmetatable(L, -2);
}

void L4_setglobal(lua_State* L, const char* name)
{
    if (Data(L)->depth > 0) {
        lua_setfield(L, LUA_GLOBALSINDEX, name);
        return;
    }
    lua_pushstring(L, name);
    lua_insert(L, -2);
    Guarded(L, OpSetglobal, 2);
}

void L4_settable(lua_State* L, int index)
{
    TableAccess(L, index, 2, OpSettable, lua_settable);
}

void L4_rawset(lua_State* L, int index)
{
    if (lua_istable(L, index)) {
        PushContents(L, index);
        lua_insert(L, -3);
        RawSet40(L, -3);
        lua_pop(L, 1);
    } else {
        lua_pop(L, 2);
    }
}

void L4_rawseti(lua_State* L, int index, int n)
{
    if (lua_istable(L, index)) {
        PushContents(L, index);
        lua_insert(L, -2);
        lua_pushinteger(L, n);
        lua_insert(L, -2);
        RawSet40(L, -3);
        lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
    }
}

void L4_setglobals(lua_State* L)
{
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    SetGlobals40(L);
}

void L4_settagmethod(lua_State* L, int tag, const char* event)
{
    SetTagMethod(L, tag, event, lua_gettop(L));
    lua_pop(L, 1);
}

int L4_ref(lua_State* L, int lock)
{
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return -1; // LUA_REFNIL
    }
    return NewRef(L, lock ? &kRefs : &kWeakRefs);
}

void L4_unref(lua_State* L, int ref)
{
    StateData* d = Data(L);
    if (ref <= 0 || ref > d->lastRef)
        return;
    for (void* key : { &kRefs, &kWeakRefs }) {
        PushRegistry(L, key);
        lua_pushnil(L);
        lua_rawseti(L, -2, ref);
        lua_pop(L, 1);
    }
    d->freeRefs.push_back(ref);
}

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

int L4_dobuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    if (!name)
        name = "?";
    int status = LoadChunk(L, buff, size, name, false);
    if (status != S40_OK)
        return status;
    return RunChunk(L);
}

int L4_dostring(lua_State* L, const char* str)
{
    if (!str)
        return S40_ERRRUN;
    return L4_dobuffer(L, str, strlen(str), str);
}

int L4_dofile(lua_State* L, const char* filename)
{
    std::string contents;
    if (!filename || !LoadFile(filename, contents))
        return S40_ERRFILE;
    std::string chunkName = std::string("@") + filename;
    int status = LoadChunk(L, contents.data(), contents.size(), chunkName.c_str(), true);
    if (status != S40_OK)
        return status;
    return RunChunk(L);
}

int L4_getgcthreshold(lua_State* L)
{
    StateData* d = Data(L);
    return d->gcThreshold > 0 ? d->gcThreshold : 2 * lua_gc(L, LUA_GCCOUNT, 0);
}

int L4_getgccount(lua_State* L)
{
    return lua_gc(L, LUA_GCCOUNT, 0);
}

void L4_setgcthreshold(lua_State* L, int newthreshold)
{
    Data(L)->gcThreshold = newthreshold;
    if (newthreshold <= lua_gc(L, LUA_GCCOUNT, 0))
        lua_gc(L, LUA_GCCOLLECT, 0);
}

int L4_newtag(lua_State* L)
{
    StateData* d = Data(L);
    ++d->lastTag;
    d->usedByTables.push_back(0);
    return d->lastTag;
}

int L4_copytagmethods(lua_State* L, int tagto, int tagfrom)
{
    CheckValidTag(L, tagto);
    CheckValidTag(L, tagfrom);
    PushRegistry(L, &kTagMethods);
    lua_rawgeti(L, -1, tagfrom);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) {
        int from = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, from)) {
            SetTagMethod(L, tagto, lua_tostring(L, -2), lua_gettop(L));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return tagto;
}

void L4_settag(lua_State* L, int tag)
{
    SetTag(L, -1, tag);
}
void L4_error(lua_State* L, const char* s)
{
    Raise(L, s);
}

int L4_next(lua_State* L, int index)
{
    index = AbsIndex(L, index);
    if (!lua_istable(L, index)) {
        lua_pop(L, 1);
        return 0;
    }
    PushContents(L, index);
    lua_insert(L, -2);
    if (Data(L)->depth > 0) {
        int more = Next40(L, -2);
        lua_remove(L, more ? -3 : -1);
        return more;
    }
    return Guarded(L, OpNext, 2) > 0;
}

int L4_getn(lua_State* L, int index)
{
    return Getn40(L, index);
}

void L4_concat(lua_State* L, int n)
{
    if (Data(L)->depth > 0 || n < 2) {
        lua_concat(L, n);
        return;
    }
    Guarded(L, OpConcat, n);
}

void* L4_newuserdata(lua_State* L, size_t size)
{
    PushNewBox(L, nullptr, T40_USERDATA, size ? size : 1);
    return ToBox(L, -1)->value;
}

void L4_baselibopen(lua_State* L)
{
    OpenBase(L);
}
void L4_iolibopen(lua_State* L)
{
    OpenIo(L);
}
void L4_strlibopen(lua_State* L)
{
    OpenString(L);
}
void L4_mathlibopen(lua_State* L)
{
    OpenMath(L);
}
void L4_dblibopen(lua_State* L)
{
    OpenDebug(L);
}

// --- lauxlib ---

void L4_openlib(lua_State* L, const Lua4Reg* l, int n)
{
    for (int i = 0; i < n; ++i) {
        lua_pushcfunction(L, l[i].func);
        lua_setfield(L, LUA_GLOBALSINDEX, l[i].name);
    }
}

void L4_argerror(lua_State* L, int numarg, const char* extramsg)
{
    if (Data(L)->depth > 0)
        luaL_argerror(L, numarg, extramsg);
    RaiseF(L, "bad argument #%d (%s)", numarg, extramsg);
}

namespace {
void TypeError(lua_State* L, int narg, int t)
{
    char buf[80];
    snprintf(buf, sizeof buf, "%s expected, got %s", L4_typename(L, t), L4_typename(L, Type40(L, narg)));
    L4_argerror(L, narg, buf);
}
} // namespace

const char* L4_check_lstr(lua_State* L, int numArg, size_t* len)
{
    const char* s = L4_tostring(L, numArg);
    if (!s)
        TypeError(L, numArg, T40_STRING);
    if (len)
        *len = lua_objlen(L, numArg);
    return s;
}

const char* L4_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len)
{
    if (Type40(L, numArg) <= T40_NIL) {
        if (len)
            *len = def ? strlen(def) : 0;
        return def;
    }
    return L4_check_lstr(L, numArg, len);
}

double L4_check_number(lua_State* L, int numArg)
{
    if (!L4_isnumber(L, numArg))
        TypeError(L, numArg, T40_NUMBER);
    return L4_tonumber(L, numArg);
}

double L4_opt_number(lua_State* L, int numArg, double def)
{
    if (Type40(L, numArg) <= T40_NIL)
        return def;
    return L4_check_number(L, numArg);
}

void L4_checkstack(lua_State* L, int space, const char* msg)
{
    if (!lua_checkstack(L, space))
        RaiseF(L, "stack overflow (%.30s)", msg ? msg : "");
}

void L4_checktype(lua_State* L, int narg, int t)
{
    if (Type40(L, narg) != t)
        TypeError(L, narg, t);
}

void L4_checkany(lua_State* L, int narg)
{
    if (lua_type(L, narg) == LUA_TNONE)
        L4_argerror(L, narg, "value expected");
}

void L4_verror(lua_State* L, const char* fmt, ...)
{
    char buf[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    Raise(L, buf);
}

void Lua4SetFileLoader(Lua4FileLoader loader)
{
    g_loader = loader;
}
void Lua4SetConsoleWriter(Lua4ConsoleWriter writer)
{
    g_console = writer;
}
void Lua4SetLogWriter(Lua4LogWriter writer)
{
    g_log = writer;
}
