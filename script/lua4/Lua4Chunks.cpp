// The Lua 4.0 state on Lua 5.1: chunks, loaded from source (translated), from 4.0's precompiled
// form, or from files by the engine's loader.
#include "os/fs.h"
#include "os/hostfiles.h"
#include "os/kernel.h"
#include "script/lua4/Lua4Chunk.h"
#include "script/lua4/Lua4Internal.h"
#include "script/lua4/Lua4Translate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace lua4impl;

namespace lua4impl {

namespace {

// A message of 5.1's compiler (one of its limits) with the line of the script for the line of
// the translated text ("chunk:line: ...").
std::string WithLine40(const char* msg, const Lua4TranslateNotes& notes)
{
    std::string text = msg ? msg : "";
    for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
        size_t end = colon + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == colon + 1 || end >= text.size() || text[end] != ':')
            continue;
        const long line = strtol(text.c_str() + colon + 1, nullptr, 10);
        if (line >= 1 && size_t(line) <= notes.lines.size())
            text.replace(colon + 1, end - colon - 1, std::to_string(notes.lines[size_t(line) - 1].line));
        break;
    }
    return text;
}

Lua4FileLoader g_loader = nullptr;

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

} // namespace

bool LoadFile(const char* name, std::string& contents)
{
    return (g_loader ? g_loader : DefaultLoader)(name, contents);
}

namespace {

// The buffers of a load from source, kept for the thread's next one: a large script's take
// megabytes, which the C heap would give back to the system and take again (a fault on every
// page) at each load. A load during a load (a gc method run by a collection while 5.1
// compiles) takes buffers of its own.
struct LoadBuffers {
    std::string text, dump, renamed;
    Lua4TranslateNotes notes;
    bool busy = false;
};

class BorrowedBuffers {
public:
    BorrowedBuffers()
        : m_buffers(Kept().busy ? m_own : Kept())
    {
        m_buffers.busy = true;
    }
    ~BorrowedBuffers() { m_buffers.busy = false; }
    BorrowedBuffers(const BorrowedBuffers&) = delete;
    BorrowedBuffers& operator=(const BorrowedBuffers&) = delete;
    LoadBuffers* operator->() { return &m_buffers; }

private:
    static LoadBuffers& Kept()
    {
        thread_local LoadBuffers kept;
        return kept;
    }
    LoadBuffers m_own;
    LoadBuffers& m_buffers;
};

} // namespace

int LoadChunk(lua_State* L, const char* buff, size_t size, const char* name, bool skipHashLine, unsigned& helpers)
{
    helpers = 0;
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
    BorrowedBuffers buffers;
    std::string& text = buffers->text;
    Lua4TranslateNotes& notes = buffers->notes;
    Lua4TranslateError error;
    if (!Lua4Translate(buff, size, name, skipHashLine, text, error, &notes)) {
        ReportError(L, error.message.c_str());
        return S40_ERRSYNTAX;
    }
    int status = luaL_loadbuffer(L, text.data(), text.size(), name);
    if (status == LUA_ERRSYNTAX) {
        // 4.0 found no fault: a limit of 5.1's compiler, which the text written for it may keep
        lua_pop(L, 1);
        Lua4Translate(buff, size, name, skipHashLine, text, error, &notes, true);
        status = luaL_loadbuffer(L, text.data(), text.size(), name);
    }
    if (status != 0) {
        if (status == LUA_ERRSYNTAX)
            ReportError(L, WithLine40(lua_tostring(L, -1), notes).c_str());
        lua_pop(L, 1);
        return MapStatus(L, status);
    }
    RenameLayerLocals(L, notes, name, buffers->dump, buffers->renamed);
    helpers = notes.helpers;
    return S40_OK;
}

int RunChunk(lua_State* L, unsigned helpers)
{
    return ProtectedCall(L, PushChunkHelpers(L, helpers), LUA_MULTRET);
}

} // namespace lua4impl

int L4_dobuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    if (!name)
        name = "?";
    unsigned helpers;
    int status = LoadChunk(L, buff, size, name, false, helpers);
    if (status != S40_OK)
        return status;
    return RunChunk(L, helpers);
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
    unsigned helpers;
    int status = LoadChunk(L, contents.data(), contents.size(), chunkName.c_str(), true, helpers);
    if (status != S40_OK)
        return status;
    return RunChunk(L, helpers);
}

void Lua4SetFileLoader(Lua4FileLoader loader)
{
    g_loader = loader;
}
