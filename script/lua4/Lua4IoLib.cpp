// Lua 4.0's input/output and system library on Lua 5.1.
//
// Files are user data of the library's tag holding a FILE*; _INPUT and _OUTPUT are the
// current files. Names given by scripts are data: a name that would leave the current
// folder (absolute, with a drive, with "..") is refused with a log line, and commands
// (execute, pipes) are not run.
#include "script/lua4/Lua4Internal.h"

#include "os/hostfiles.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace lua4impl {

namespace {

char kIoTags; // registry: { file tag, closed file tag }

int FileTag(lua_State* L, int which)
{
    PushRegistry(L, &kIoTags);
    lua_rawgeti(L, -1, which);
    int tag = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 2);
    return tag;
}

// The file of a handle; null for any other value. A handle already closed is an error.
FILE* ToFile(lua_State* L, int index)
{
    UserBox* box = ToBox(L, index);
    if (!box)
        return nullptr;
    if (box->tag == FileTag(L, 2))
        Raise(L, "cannot access a closed file");
    if (box->tag != FileTag(L, 1))
        return nullptr;
    return static_cast<FILE*>(box->value);
}

void PushFile(lua_State* L, FILE* f)
{
    L4_pushusertag(L, f, FileTag(L, 1));
}

// A file name from a script, as a path under the current folder; empty when refused.
std::string ScriptPath(const char* function, const char* name)
{
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    bool refused = path.empty() || path[0] == '/' || path.find(':') != std::string::npos || path[0] == '|';
    for (size_t start = 0; !refused && start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            refused = true;
        start = end + 1;
    }
    if (refused) {
        std::string line
            = std::string("Erreur ( Lua \\ ") + function + " ) : Nom de fichier refus\xE9 : " + name;
        WriteLog(line.c_str());
        return std::string();
    }
    return path;
}

// 4.0's results: its true value (a user data of tag 0), or nil, the C library's text of the
// error and its number.
int PushResult(lua_State* L, bool ok, const char*)
{
    if (ok) {
        L4_pushusertag(L, nullptr, T40_USERDATA);
        return 1;
    }
    int error = errno;
    lua_pushnil(L);
    lua_pushstring(L, strerror(error));
    lua_pushinteger(L, error);
    return 3;
}

FILE* OpenScriptFile(lua_State* L, const char* function, const char* name, const char* mode)
{
    std::string path = ScriptPath(function, name);
    if (path.empty()) {
        errno = EACCES;
        return nullptr;
    }
    return fopen(path.c_str(), mode);
}

FILE* CurrentFile(lua_State* L, const char* global)
{
    RawGetGlobal40(L, global);
    FILE* f = ToFile(L, -1);
    lua_pop(L, 1);
    if (!f)
        RaiseF(L, "global variable `%s' is not a file handle", global);
    return f;
}

void SetCurrent(lua_State* L, const char* global, FILE* f)
{
    PushFile(L, f);
    SetGlobalRaw(L, global);
}

// A standard file is never closed: it stays usable and the close succeeds. Any other
// handle is closed for good.
bool CloseHandle(lua_State* L, int index, FILE* f)
{
    if (f == stdin || f == stdout || f == stderr)
        return true;
    SetTag(L, index, FileTag(L, 2));
    return fclose(f) == 0;
}

int OpenAs(lua_State* L, const char* global, const char* mode, const char* function, FILE* standard)
{
    if (lua_isnone(L, 1)) {
        FILE* current = CurrentFile(L, global);
        RawGetGlobal40(L, global);
        CloseHandle(L, -1, current);
        lua_pop(L, 1);
        SetCurrent(L, global, standard);
        PushFile(L, standard);
        return 1;
    }
    FILE* f = nullptr;
    if (const UserBox* box = ToBox(L, 1); box && box->tag == FileTag(L, 1)) {
        // 4.0 still takes an open handle (its older form): the handle becomes the current
        // file as it is. A closed one is no string.
        f = static_cast<FILE*>(box->value);
    } else {
        const char* name = luaL_checkstring(L, 1);
        f = OpenScriptFile(L, function, name, mode);
        if (!f)
            return PushResult(L, false, name);
    }
    SetCurrent(L, global, f);
    PushFile(L, f);
    return 1;
}

int ReadFrom(lua_State* L)
{
    return OpenAs(L, "_INPUT", "r", "readfrom", stdin);
}
int WriteTo(lua_State* L)
{
    return OpenAs(L, "_OUTPUT", "w", "writeto", stdout);
}

int AppendTo(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    FILE* f = OpenScriptFile(L, "appendto", name, "a");
    if (!f)
        return PushResult(L, false, name);
    SetCurrent(L, "_OUTPUT", f);
    PushFile(L, f);
    return 1;
}

int OpenFile(lua_State* L)
{
    // (4.0's C compiler checked the second argument first)
    const char* mode = luaL_checkstring(L, 2);
    const char* name = luaL_checkstring(L, 1);
    // A mode the C library does not know fails as its fopen fails.
    if (!mode[0] || !strchr("rwa", mode[0]) || strspn(mode + 1, "+b") != strlen(mode + 1)) {
        errno = EINVAL;
        return PushResult(L, false, name);
    }
    FILE* f = OpenScriptFile(L, "openfile", name, mode);
    if (!f)
        return PushResult(L, false, name);
    PushFile(L, f);
    return 1;
}

int CloseFile(lua_State* L)
{
    FILE* f = ToFile(L, 1);
    luaL_argcheck(L, f != nullptr, 1, "invalid file handle");
    return PushResult(L, CloseHandle(L, 1, f), "closefile");
}

// 4.0 reads a line in pieces of the C library's fgets and measures each piece as a C string:
// a zero byte cuts its piece there, and then the line goes on with the next line.
bool ReadLine(lua_State* L, FILE* f)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    std::string piece;
    size_t n = 0;
    for (;;) {
        piece.clear();
        int c;
        while (piece.size() + 1 < BUFSIZ && (c = getc(f)) != EOF) {
            piece += static_cast<char>(c);
            if (c == '\n')
                break;
        }
        if (piece.empty())
            break;
        n = strlen(piece.c_str());
        if (n > 0 && piece[n - 1] == '\n') {
            luaL_addlstring(&b, piece.data(), n - 1);
            break;
        }
        luaL_addlstring(&b, piece.data(), n);
    }
    luaL_pushresult(&b);
    return n > 0;
}

bool ReadWord(lua_State* L, FILE* f)
{
    int c;
    while ((c = getc(f)) != EOF && isspace(c)) { }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    bool any = false;
    while (c != EOF && !isspace(c)) {
        luaL_addchar(&b, static_cast<char>(c));
        any = true;
        c = getc(f);
    }
    if (c != EOF)
        ungetc(c, f);
    luaL_pushresult(&b);
    return any;
}

void ReadAll(lua_State* L, FILE* f)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        luaL_addlstring(&b, buf, n);
    luaL_pushresult(&b);
}

bool ReadChars(lua_State* L, FILE* f, size_t n)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    char buf[4096];
    size_t got = 0;
    while (got < n) {
        size_t part = fread(buf, 1, std::min(n - got, sizeof buf), f);
        if (part == 0)
            break;
        luaL_addlstring(&b, buf, part);
        got += part;
    }
    luaL_pushresult(&b);
    return got > 0;
}

int Read(lua_State* L)
{
    int first = 1;
    FILE* f = ToFile(L, 1);
    if (f)
        first = 2;
    else
        f = CurrentFile(L, "_INPUT");
    int last = lua_gettop(L);
    if (last < first) {
        lua_pushliteral(L, "*l");
        last = first;
    }
    luaL_checkstack(L, last - first + LUA_MINSTACK, "too many arguments");
    int n = first;
    bool ok = true;
    for (; n <= last && ok; ++n) {
        if (lua_type(L, n) == LUA_TNUMBER) {
            long wanted = Lua4LongOf(lua_tonumber(L, n));
            size_t count = wanted > 0 ? static_cast<size_t>(wanted) : 0;
            if (count == 0) {
                lua_pushliteral(L, "");
            } else {
                ok = ReadChars(L, f, count);
            }
            continue;
        }
        const char* p = luaL_checkstring(L, n);
        if (p[0] != '*')
            Raise(L, "read patterns are deprecated");
        switch (p[1]) {
        case 'n': {
            double d;
            if (fscanf(f, "%lf", &d) == 1) {
                lua_pushnumber(L, d);
            } else {
                lua_pushnil(L);
                ok = false;
            }
            break;
        }
        case 'l':
            ok = ReadLine(L, f);
            break;
        case 'a':
            ReadAll(L, f);
            break;
        case 'w':
            ok = ReadWord(L, f);
            break;
        default:
            luaL_argerror(L, n, "invalid format");
        }
    }
    if (!ok) {
        lua_pop(L, 1); // a read that fails gives nothing, and the reads after it are not done
        return n - first - 1;
    }
    return n - first;
}

int Write(lua_State* L)
{
    int arg = 1;
    FILE* f = ToFile(L, 1);
    if (f)
        arg = 2;
    else
        f = CurrentFile(L, "_OUTPUT");
    bool ok = true;
    for (int n = lua_gettop(L); arg <= n; ++arg) {
        size_t len;
        const char* s;
        if (lua_type(L, arg) == LUA_TNUMBER) {
            char buf[64];
            NumberToText40(lua_tonumber(L, arg), buf, sizeof buf);
            lua_pushstring(L, buf);
            lua_replace(L, arg);
        }
        s = luaL_checklstring(L, arg, &len);
        if (f == stdout || f == stderr)
            WriteConsole(f == stdout ? 1 : 2, s, len);
        else
            ok = ok && fwrite(s, 1, len, f) == len;
    }
    return PushResult(L, ok, "write");
}

// The index of argument `n' (`def' when absent) in `names', which ends with a null; -1 when
// it is none of them (the caller checks it when 4.0 does).
int Option40(lua_State* L, int n, const char* def, const char* const names[])
{
    const char* name = OptString40(L, n, def);
    for (int i = 0; names[i]; ++i)
        if (strcmp(names[i], name) == 0)
            return i;
    return -1;
}

int Seek(lua_State* L)
{
    static const int kModes[] = { SEEK_SET, SEEK_CUR, SEEK_END };
    static const char* const kNames[] = { "set", "cur", "end", nullptr };
    FILE* f = ToFile(L, 1);
    luaL_argcheck(L, f != nullptr, 1, "invalid file handle");
    int op = Option40(L, 2, "cur", kNames);
    long offset = Lua4LongOf(OptNumber40(L, 3, 0));
    luaL_argcheck(L, op >= 0, 2, "invalid mode"); // (after the offset, as in 4.0)
    if (fseek(f, offset, kModes[op]) != 0)
        return PushResult(L, false, "seek");
    lua_pushnumber(L, static_cast<double>(ftell(f)));
    return 1;
}

int Flush(lua_State* L)
{
    FILE* f = ToFile(L, 1);
    luaL_argcheck(L, f || lua_isnone(L, 1), 1, "invalid file handle");
    return PushResult(L, fflush(f) == 0, "flush");
}

int Remove(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    std::string path = ScriptPath("remove", name);
    errno = EACCES;
    return PushResult(L, !path.empty() && remove(path.c_str()) == 0, name);
}

int Rename(lua_State* L)
{
    const char* to = luaL_checkstring(L, 2); // (the second first, as for openfile)
    const char* from = luaL_checkstring(L, 1);
    std::string a = ScriptPath("rename", from), b = ScriptPath("rename", to);
    errno = EACCES;
    return PushResult(L, !a.empty() && !b.empty() && rename(a.c_str(), b.c_str()) == 0, from);
}

int TmpName(lua_State* L)
{
    std::string name;
    if (!OsCreateUniqueFile("lua4_", name))
        return PushResult(L, false, "tmpname");
    lua_pushstring(L, name.c_str());
    return 1;
}

int GetEnv(lua_State* L)
{
    lua_pushstring(L, getenv(luaL_checkstring(L, 1)));
    return 1;
}

// 4.0's date: the local time in a format of the C library's strftime (a `!' is text as any
// other character); an empty result, or one of 256 characters or more, is refused.
int Date(lua_State* L)
{
    const char* fmt = OptString40(L, 1, "%c");
    time_t t = time(nullptr);
    struct tm stm;
    localtime_r(&t, &stm);
    char buf[256];
    if (strftime(buf, sizeof buf, fmt, &stm) == 0)
        Raise(L, "invalid `date' format");
    lua_pushstring(L, buf);
    return 1;
}

int Clock(lua_State* L)
{
    lua_pushnumber(L, static_cast<double>(clock()) / CLOCKS_PER_SEC);
    return 1;
}

int Exit(lua_State* L)
{
    fflush(nullptr);
    exit(Lua4IntOf(OptNumber40(L, 1, EXIT_SUCCESS)));
}

int Execute(lua_State* L)
{
    std::string line
        = std::string("Erreur ( Lua \\ execute ) : Commande refus\xE9" "e : ") + luaL_checkstring(L, 1);
    WriteLog(line.c_str());
    lua_pushnil(L);
    return 1;
}

int SetLocale(lua_State* L)
{
    // The engine's number formatting depends on the "C" locale: it is not changed.
    static const char* const kCategories[] = { "all", "collate", "ctype", "monetary", "numeric", "time", nullptr };
    // (the category is checked before the locale, as 4.0 does)
    luaL_argcheck(L, Option40(L, 2, "all", kCategories) >= 0, 2, "invalid option");
    luaL_checkstring(L, 1);
    lua_pushnil(L);
    return 1;
}

// A console for the developer: each line of the standard input runs as a chunk, until "cont".
int DebugConsole(lua_State* L)
{
    char line[250];
    for (;;) {
        WriteConsole(2, "lua_debug> ", 11);
        if (!fgets(line, sizeof line, stdin) || strcmp(line, "cont\n") == 0)
            return 0;
        int top = lua_gettop(L);
        L4_dostring(L, line);
        lua_settop(L, top);
    }
}

} // namespace

void OpenIo(lua_State* L)
{
    lua_createtable(L, 2, 0);
    lua_pushinteger(L, L4_newtag(L));
    lua_rawseti(L, -2, 1);
    lua_pushinteger(L, L4_newtag(L));
    lua_rawseti(L, -2, 2);
    lua_pushlightuserdata(L, &kIoTags);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    static const luaL_Reg kFunctions[] = {
        { "readfrom", ReadFrom },
        { "writeto", WriteTo },
        { "appendto", AppendTo },
        { "openfile", OpenFile },
        { "closefile", CloseFile },
        { "read", Read },
        { "write", Write },
        { "seek", Seek },
        { "flush", Flush },
        { "remove", Remove },
        { "rename", Rename },
        { "tmpname", TmpName },
        { "getenv", GetEnv },
        { "date", Date },
        { "clock", Clock },
        { "exit", Exit },
        { "execute", Execute },
        { "setlocale", SetLocale },
        { "debug", DebugConsole },
    };
    for (const luaL_Reg& r : kFunctions)
        Register(L, r.name, r.func);
    SetCurrent(L, "_INPUT", stdin);
    SetCurrent(L, "_OUTPUT", stdout);
    SetCurrent(L, "_STDIN", stdin);
    SetCurrent(L, "_STDOUT", stdout);
    SetCurrent(L, "_STDERR", stderr);
}

} // namespace lua4impl
