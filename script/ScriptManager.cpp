/*
 * Runs one Lua 4 state and the scripts living in it. Create opens the state and runs the root
 * script; CreateScript then loads scripts into a map by handle, and notifications reach them
 * through RunAs, which finds the script and records it as the running one. Posted actions wait in
 * a queue until DispatchActionNotify. Create reads the bindings and the debugger factory, so they
 * must be set before it. These, the handle counter and the debugger server are shared by the whole
 * program, not held per manager.
 */
#include "script/ScriptManager.h"

#include "files/FileManager.h"
#include "log/Log.h"
#include "os/fs.h"
#include "script/Script.h"
#include "script/lua4/Lua4.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

DWORD g_nextHandle = 0;
ScriptBindings g_bindings;
ScriptDebugServerFactory g_debugFactory = nullptr;
CScriptDebugServer* g_debugServer = nullptr;

CScriptHost g_neutralHost;

const char kCommonFolder[] = "CMN\\";
// A script file larger than this is not a script.
const long kMaxScriptSize = 64L << 20;

// Reads a development file through the case-insensitive path resolution of the platform
// layer. False when it cannot be opened or read.
bool ReadDevelopmentFile(const std::string& path, std::string& contents)
{
    FILE* f = OpenWindowsFile(path.c_str(), "rb");
    if (!f)
        return false;
    contents.clear();
    char chunk[65536];
    size_t got;
    bool ok = true;
    // The limit is tested before each append, so contents never grows past 64 MiB (64 << 20 =
    // 67108864 bytes); a file of exactly that size still passes.
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (contents.size() + got > size_t(kMaxScriptSize)) {
            Log("Erreur ( CScriptManager \\ RunFile ) : Fichier de script trop grand '%s' !\n", path.c_str());
            ok = false;
            break;
        }
        contents.append(chunk, got);
    }
    // fread returns 0 at the end of the file and on a read error alike; only ferror tells a whole
    // file from a broken one.
    if (ferror(f))
        ok = false;
    fclose(f);
    return ok;
}

} // namespace

CScriptManager::CScriptManager()
{
    g_debugServer = nullptr;
}

CScriptManager::~CScriptManager()
{
    Destroy();
}

CScriptHost& CScriptManager::Host()
{
    return m_host ? *m_host : g_neutralHost;
}

DWORD CScriptManager::NewScriptHandle()
{
    return g_nextHandle++;
}

void CScriptManager::SetBindings(const ScriptBindings& bindings)
{
    g_bindings = bindings;
}

const ScriptBindings& CScriptManager::GetBindings()
{
    return g_bindings;
}

void CScriptManager::SetDebugServerFactory(ScriptDebugServerFactory factory)
{
    g_debugFactory = factory;
}

CScriptDebugServer* CScriptManager::GetDebugServer()
{
    return g_debugServer;
}

void CScriptManager::ResetForTests()
{
    g_nextHandle = 0;
    g_bindings = ScriptBindings();
    g_debugFactory = nullptr;
}

bool CScriptManager::Create(const char* rootScript)
{
    // A second Create starts afresh: the old scripts and state go first. Destroy also clears the
    // root path, so SetRootPath has to follow Create, not precede it.
    Destroy();
    m_state = lua_open(1024);
    if (!m_state)
        return false;
    lua_baselibopen(m_state);
    lua_iolibopen(m_state);
    lua_strlibopen(m_state);
    lua_mathlibopen(m_state);
    lua_dblibopen(m_state);
    if (g_bindings.openPackage)
        g_bindings.openPackage(m_state);
    if (Host().IsDebuggerOn() && g_debugFactory) {
        g_debugServer = g_debugFactory(Host().GetMainWindow());
        if (g_debugServer)
            g_debugServer->Attach(m_state);
    }
    if (g_bindings.registerRawFunctions)
        g_bindings.registerRawFunctions(m_state);
    if (!rootScript)
        return true;
    // Kept for ReInit, and across Destroy. When the run fails, Create answers false but the state
    // stays open until Destroy, so ReInit can try the same script again.
    m_rootScript = rootScript;
    return RunRoot("Create", false);
}

bool CScriptManager::ReInit()
{
    if (!m_state) {
        Log("Erreur ( CScriptManager \\ ReInit ) : Erreur objet LUA non ouvert !\n");
        return false;
    }
    return RunRoot("ReInit", true);
}

// Runs the root script; a failure is logged the way Create or ReInit reports it.
bool CScriptManager::RunRoot(const char* method, bool reinit)
{
    bool development = Host().IsDevelopmentMode();
    std::string name = m_rootScript;
    if (development && !DevelopmentPath(m_rootScript.c_str(), MAX_PATH, name)) {
        Log("Erreur ( CScriptManager \\ %s ) : Chemin de script trop long '%s' !\n", method, m_rootScript.c_str());
        return false;
    }
    int status = RunFile(name, development);
    if (status == 0)
        return true;
    // RunFile's -1 also covers a missing file manager, a file too large and a short read. In
    // development mode an unreadable file comes back as LUA_ERRFILE, a positive status, and goes
    // on to the messages below.
    if (status < 0 && !development)
        return false; // the file manager could not open it
    if (reinit) {
        // The literal is split because a hex escape takes in every hex digit after it: unsplit,
        // \xe9 would swallow the c that follows. The same holds for the a in the Create message.
        Log("CScriptManager::ReInit() : erreur lors de l'ex\xe9"
            "cution de %s",
            name.c_str());
    } else {
        Log("%s", name.c_str());
        Log("\nErreur ( CScriptManager \\ Create ) : Cr\xe9"
            "ation de table de script impossible !\n");
    }
    return false;
}

bool CScriptManager::DevelopmentPath(const char* name, size_t bufferSize, std::string& path)
{
    std::string built;
    if (CFileManager* files = Host().GetFileManager())
        built = files->GetBasePath();
    built += kCommonFolder;
    built += kCommonFolder;
    built += name;
    if (built.size() >= bufferSize)
        return false;
    path = built;
    return true;
}

int CScriptManager::RunFile(const std::string& name, bool development)
{
    std::string contents;
    std::string chunkName;
    if (development) {
        CScriptDebugServer* server = g_debugServer;
        if (server)
            server->BeginScript(name.c_str());
        int status = LUA_ERRFILE;
        if (ReadDevelopmentFile(name, contents)) {
            // As a file run by name: a first line starting with '#' is skipped, its line end
            // kept, and the chunk is named after the file.
            if (!contents.empty() && contents[0] == '#')
                contents.erase(0, contents.find('\n'));
            chunkName = "@" + name;
            status = lua_dobuffer(m_state, contents.data(), contents.size(), chunkName.c_str());
        }
        if (server)
            server->EndScript();
        return status;
    }

    CFileManager* files = Host().GetFileManager();
    if (!files)
        return -1;
    int handle = -1;
    bool opened = files->Open(&handle, name.c_str(), "rb");
    bool read = false;
    if (opened) {
        DWORD size = files->GetFileSize(handle);
        if (size > DWORD(kMaxScriptSize)) {
            Log("Erreur ( CScriptManager \\ RunFile ) : Fichier de script trop grand '%s' !\n", name.c_str());
        } else {
            contents.resize(size);
            // An empty file skips Read and counts as read (0 == 0), so it goes to Lua as an empty
            // chunk rather than ending in -1.
            DWORD got = size ? files->Read(handle, contents.data(), size) : 0;
            read = got == size;
            if (!read)
                Log("Erreur ( CScriptManager \\ RunFile ) : Lecture incompl\xe8te du script '%s' (%u octets sur %u) !\n",
                    name.c_str(), unsigned(got), unsigned(size));
        }
    }
    files->Close(handle);
    if (!read)
        return -1;
    return lua_dobuffer(m_state, contents.data(), contents.size(), nullptr);
}

void CScriptManager::Destroy()
{
    // The debugger goes first, with SendDisconnect before Detach drops the connection it needs, so
    // what the scripts run while they are destroyed below is no longer reported to it.
    if (g_debugServer) {
        g_debugServer->SendDisconnect();
        g_debugServer->Detach();
        delete g_debugServer;
        g_debugServer = nullptr;
    }
    // Each script is taken out of the map before it goes: its UnInitialize may reach the
    // manager again.
    while (!m_scripts.empty()) {
        // Taking begin() anew each time leaves no stored iterator for a script's UnInitialize to
        // invalidate when it creates or destroys other scripts.
        auto node = m_scripts.extract(m_scripts.begin());
        node.mapped().reset();
    }
    // The state closes after the scripts, whose UnInitialize still runs in it, and after the
    // bindings, which take the live state. Setting m_state to null lets Destroy run twice, as it
    // does when the destructor follows an explicit call.
    if (m_state) {
        if (g_bindings.unregisterRawFunctions)
            g_bindings.unregisterRawFunctions(m_state);
        if (g_bindings.closePackage)
            g_bindings.closePackage(m_state);
        lua_close(m_state);
        m_state = nullptr;
    }
    m_rootPath.clear();
    // Cleared last, so actions posted by scripts on their way out are dropped too.
    m_actions.clear();
}

void CScriptManager::SetRootPath(const char* path)
{
    if (!path) {
        Log("Erreur ( CScriptManager \\ SetRootPath ) : Argument invalide !\n");
        return;
    }
    m_rootPath.assign(path, strnlen(path, MAX_PATH - 1));
}

bool CScriptManager::CreateScript(void* owner, DWORD handle, const char* fileName)
{
    if (!m_state) {
        Log("Erreur ( CScriptManager \\ CreateScript ) : Erreur objet LUA non ouvert !\n");
        return false;
    }
    if (!fileName) {
        Log("Erreur ( CScriptManager \\ CreateScript ) : Argument invalide !\n");
        return false;
    }
    if (m_scripts.count(handle)) {
        Log("Erreur ( CScriptManager \\ CreateScript ) : Handle de script d\xe9ja utilis\xe9 !\n");
        return false;
    }
    std::unique_ptr<CScript> script;
    try {
        script = std::make_unique<CScript>(*this);
    } catch (const std::bad_alloc&) {
        Log("Erreur ( CScriptManager \\ CreateScript ) : Erreur d'allocation m\xe9moire !\n");
        return false;
    }
    std::string rootPath = m_rootPath;
    if (!script->Create(owner, fileName, rootPath.c_str())) {
        Log("Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script '%s' !\n", fileName);
        return false; // deleting the script runs its table's UnInitialize
    }
    // Entered only once loading has succeeded: while the script's Create runs, neither GetScript
    // nor a notification finds the handle, and a failed load adds no entry.
    m_scripts[handle] = std::move(script);
    return true;
}

bool CScriptManager::DestroyScript(DWORD handle)
{
    auto it = m_scripts.find(handle);
    if (it == m_scripts.end()) {
        Log("Erreur ( CScriptManager \\ DestroyScript ) : Script introuvable !\n");
        return false;
    }
    // Out of the map before it is deleted: during the script's UnInitialize its handle counts as
    // unknown, so a nested DestroyScript of it answers false instead of deleting twice.
    auto node = m_scripts.extract(it);
    node.mapped().reset();
    return true;
}

CScript* CScriptManager::GetScript(DWORD handle) const
{
    auto it = m_scripts.find(handle);
    return it == m_scripts.end() ? nullptr : it->second.get();
}

CScript* CScriptManager::Find(DWORD handle, const char* method, bool checkPointer)
{
    auto it = m_scripts.find(handle);
    if (it == m_scripts.end()) {
        Log("Erreur ( CScriptManager \\ %s ) : Script introuvable !\n", method);
        return nullptr;
    }
    if (!it->second && checkPointer)
        Log("Erreur ( CScriptManager \\ %s ) : Pointeur de script invalide !\n", method);
    return it->second.get();
}

// m_running works as a stack held in the locals of each call: if script 3 notifies script 5, it
// goes from SCRIPT_NO_HANDLE to 3, to 5, back to 3 and back to SCRIPT_NO_HANDLE. An unknown handle
// returns before m_running changes.
template <typename Result, typename Call>
Result CScriptManager::RunAs(DWORD handle, const char* method, bool checkPointer, Result missing, Call call)
{
    CScript* script = Find(handle, method, checkPointer);
    if (!script)
        return missing;
    // Given back however the handler ends: handlers nest (a script function may notify another).
    struct Running {
        DWORD& running;
        DWORD before;
        ~Running() { running = before; }
    } running { m_running, m_running };
    m_running = handle;
    return call(*script);
}

bool CScriptManager::ScriptUpdate(DWORD handle, DWORD time)
{
    return RunAs(handle, "ScriptUpdate", false, false, [&](CScript& script) { return script.Update(time); });
}

bool CScriptManager::ZoneClicNotifyScript(DWORD handle, const char* zone, bool over, bool clicked)
{
    return RunAs(handle, "ZoneClicNotifyScript", false, false,
        [&](CScript& script) { return script.ZoneClicNotify(zone, over, clicked); });
}

void CScriptManager::SoundNotifyScript(DWORD handle, const char* sound, bool looped, bool ended, BYTE soundClass)
{
    RunAs(handle, "SoundNotifyScript", false, false, [&](CScript& script) {
        script.SoundNotify(sound, looped, ended, soundClass);
        return true;
    });
}

void CScriptManager::SpriteAnimNotifyScript(DWORD handle, const char* sprite, const char* animation, bool first,
    bool second, bool third)
{
    RunAs(handle, "SpriteAnimNotifyScript", false, false, [&](CScript& script) {
        script.SpriteAnimNotify(sprite, animation, first, second, third);
        return true;
    });
}

void CScriptManager::SpriteNotifyScript(DWORD handle, const char* sprite, bool over, bool clicked)
{
    RunAs(handle, "SpriteNotifyScript", true, false, [&](CScript& script) {
        script.SpriteNotify(sprite, over, clicked);
        return true;
    });
}

bool CScriptManager::ActionNotifyScript(DWORD handle, const char* sender, const char* action, uintptr_t first,
    DWORD second)
{
    return RunAs(handle, "ActionNotifyScript", true, false,
        [&](CScript& script) { return script.ActionNotify(sender, action, first, second); });
}

void CScriptManager::WidgetNotifyScript(DWORD handle, const char* name, const char* event, CItem* item,
    const char* text)
{
    RunAs(handle, "WidgetNotifyScript", true, false, [&](CScript& script) {
        script.WidgetNotify(name, event, item, text);
        return true;
    });
}

bool CScriptManager::InitializeScript(DWORD handle)
{
    return RunAs(handle, "InitializeScript", false, false, [](CScript& script) { return script.Initialize(); });
}

bool CScriptManager::UnInitializeScript(DWORD handle)
{
    return RunAs(handle, "UnInitializeScript", false, false, [](CScript& script) { return script.UnInitialize(); });
}

void CScriptManager::PostActionNotify(DWORD handle, const char* sender, const char* action, uintptr_t first,
    DWORD second)
{
    // Nothing runs now. The texts are copied, so the caller's buffers may go at once, and null
    // becomes the empty string, since a std::string cannot be built from null.
    ActionNotifyRec rec;
    rec.handle = handle;
    rec.sender = sender ? sender : "";
    rec.action = action ? action : "";
    rec.first = first;
    rec.second = second;
    m_actions.push_back(std::move(rec));
}

void CScriptManager::DispatchActionNotify()
{
    // The length is read again before each record: what the delivery posts is delivered
    // in the same pass. Each record is copied, as the queue may grow and move meanwhile.
    for (size_t i = 0; i < m_actions.size(); ++i) {
        ActionNotifyRec rec = m_actions[i];
        Host().OnAction(rec.handle, rec.sender.c_str(), rec.action.c_str(), rec.first, rec.second);
        if (rec.handle != SCRIPT_NO_HANDLE)
            ActionNotifyScript(rec.handle, rec.sender.c_str(), rec.action.c_str(), rec.first, rec.second);
    }
    // Delivered records stay in the queue until the whole pass ends. With one record whose
    // delivery posts another, the size goes from 1 to 2 and the loop takes the new one at i = 1.
    m_actions.clear();
}

bool CScriptManager::SetValueWithName(const char* name, DWORD type, const void* value)
{
    if (!name || (!value && type != SCRIPT_VALUE_NIL)) {
        Log("Erreur ( CScriptManager \\ SetValueWithName ) : Argument invalide !");
        return false;
    }
    if (!m_state) {
        Log("Erreur ( CScriptManager \\ SetValueWithName ) : Erreur objet LUA non ouvert !\n");
        return false;
    }
    int top = lua_gettop(m_state);
    try {
        switch (type) {
        case SCRIPT_VALUE_NIL:
            lua_pushnil(m_state);
            break;
        case SCRIPT_VALUE_NUMBER: {
            float number;
            memcpy(&number, value, sizeof number);
            lua_pushnumber(m_state, number);
            break;
        }
        case SCRIPT_VALUE_STRING: {
            const char* text;
            memcpy(&text, value, sizeof text);
            lua_pushstring(m_state, text);
            break;
        }
        default:
            Log("Erreur ( CScriptManager \\ SetValueWithName ) : Type %u non support\xe9 par cette fonction !",
                unsigned(type));
            // Nothing has been pushed yet, so the stack is as it was; the global keeps its value
            // and the answer is still true.
            return true;
        }
        lua_setglobal(m_state, name);
    } catch (...) {
        lua_settop(m_state, top);
        return false;
    }
    return true;
}

bool CScriptManager::GetValueWithName(const char* name, DWORD* type, void* value)
{
    if (!name) {
        Log("Erreur ( CScriptManager \\ GetValueWithName ) : Argument 1 invalide !");
        return false;
    }
    if (!m_state) {
        Log("Erreur ( CScriptManager \\ GetValueWithName ) : Erreur objet LUA non ouvert !\n");
        return false;
    }
    int top = lua_gettop(m_state);
    try {
        lua_getglobal(m_state, name);
    } catch (...) {
        lua_settop(m_state, top);
        return false;
    }
    switch (lua_type(m_state, -1)) {
    case LUA_TNIL:
        if (type)
            *type = SCRIPT_VALUE_NIL;
        break;
    case LUA_TNUMBER: {
        // Narrowed to 32 bits: 16777217 comes back as 16777216. Either of type and value may be
        // null when the caller wants only the other.
        float number = float(lua_tonumber(m_state, -1));
        if (type)
            *type = SCRIPT_VALUE_NUMBER;
        if (value)
            memcpy(value, &number, sizeof number);
        break;
    }
    case LUA_TSTRING: {
        // The text stays Lua's own: after the settop below only the global or another script
        // reference keeps it alive, so the caller must use or copy it before the script changes
        // the global.
        const char* text = lua_tostring(m_state, -1);
        if (type)
            *type = SCRIPT_VALUE_STRING;
        if (value)
            memcpy(value, &text, sizeof text);
        break;
    }
    // A table, function or user datum leaves type and value unwritten, yet the answer is true; a
    // caller that presets type can tell.
    default:
        Log("Erreur ( CScriptManager \\ GetValueWithName ) : Type non support\xe9 par cette fonction !");
        break;
    }
    lua_settop(m_state, top);
    return true;
}
