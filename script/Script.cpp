/*
 * Runs script files in the manager's Lua state and turns engine events into calls on the global
 * table a file defines. Create derives the table name, then Load runs the file and notes in m_has
 * which notifications the table has, so absent ones cost no Lua call. Initialize and UnInitialize
 * run as one-line source chunks, while Update and the notifications go through Notify, which pairs
 * PushFunction with CallPushed. Stack slots are counted from the height found on entry, since
 * other values may already lie below.
 */
#include "script/Script.h"

#include "log/Log.h"
#include "script/ScriptManager.h"
#include "script/ScriptObjects.h"
#include "script/lua4/Lua4.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The file name buffer of a script: names and development paths must fit it.
const size_t kNameBufferSize = 1024;

// The order must match the enum Notification, because Load uses one index for both the name and
// m_has: index 2 is "SpriteAnimNotify" and NOTE_SPRITEANIM.
const char* const kNotificationNames[] = { "ZoneClicNotify", "SoundNotify", "SpriteAnimNotify", "SpriteNotify",
    "ActionNotify", "WidgetNotify" };

// The script's table: a table, or a user datum that its tag methods index.
bool IsIndexable(lua_State* L, int index)
{
    int type = lua_type(L, index);
    return type == LUA_TTABLE || type == LUA_TUSERDATA;
}

void UpperCase(std::string& text)
{
    // toupper is defined only for unsigned char values and EOF; an accented letter in a signed
    // char would be negative without the cast.
    for (char& c : text)
        c = char(toupper(static_cast<unsigned char>(c)));
}

// Brackets a script call with the debugger server's begin and end when a server runs.
class DebugBracket {
public:
    // The server pointer is fetched once, so the end goes to the same server as the begin. The
    // destructor also runs when an exception unwinds the call, which keeps the two paired.
    explicit DebugBracket(const std::string& fileName)
        : m_server(CScriptManager::GetDebugServer())
    {
        if (m_server)
            m_server->BeginScript(fileName.c_str());
    }
    ~DebugBracket()
    {
        if (m_server)
            m_server->EndScript();
    }
    DebugBracket(const DebugBracket&) = delete;
    DebugBracket& operator=(const DebugBracket&) = delete;

private:
    CScriptDebugServer* m_server;
};

} // namespace

CScript::CScript(CScriptManager& manager)
    : m_manager(manager)
{
}

CScript::~CScript()
{
    // Destroy runs the script's UnInitialize, which may still use the field `this`, so the object
    // is forgotten only afterwards.
    Destroy();
    ScriptObjects::Forget(this);
}

bool CScript::TableNameOf(const char* fileName, std::string& tableName)
{
    std::string upper = fileName ? fileName : "";
    UpperCase(upper);
    size_t slash = upper.find_last_of("\\/");
    std::string last = slash == std::string::npos ? upper : upper.substr(slash + 1);
    // The cut counts characters and does not look for a dot: "scp/door.scp" leaves "DOOR.SCP", 8
    // characters, and gives "DOOR". A null name or a trailing slash leaves an empty component and
    // fails here.
    if (last.size() <= 4)
        return false;
    tableName = last.substr(0, last.size() - 4);
    return true;
}

bool CScript::Create(void* owner, const char* fileName, const char* rootPath)
{
    if (!fileName || !*fileName || !rootPath)
        return false;
    // The longest name accepted has 1023 characters, which leaves room for the terminating zero.
    if (strlen(fileName) >= kNameBufferSize) {
        Log("Erreur ( CScript \\ Create ) : Nom de script trop long !\n");
        return false;
    }
    std::string upper = fileName;
    UpperCase(upper);
    m_owner = owner;
    // An object holds one script at a time; Destroy clears the name and so allows another Create.
    if (!m_tableName.empty())
        return false;
    std::string tableName;
    if (!TableNameOf(upper.c_str(), tableName)) {
        Log("Erreur ( CScript \\ Create ) : Nom de script invalide '%s' !\n", fileName);
        return false;
    }
    // Load looks the global up under this name, so it is set first.
    m_tableName = tableName;
    return Load(upper);
}

// Runs the file and records the notifications its table has.
bool CScript::Load(const std::string& upperName)
{
    lua_State* L = m_manager.GetLuaState();
    bool development = m_manager.Host().IsDevelopmentMode();
    std::string name = upperName;
    if (development && !m_manager.DevelopmentPath(upperName.c_str(), kNameBufferSize, name)) {
        Log("Erreur ( CScript \\ Create ) : Chemin de script trop long '%s' !\n", upperName.c_str());
        return false;
    }
    // The path actually run is kept, because DebugBracket later reports it to the debugger server.
    m_fileName = name;
    auto failed = [&] {
        // The literal is split after \xe9 because a hex escape takes in every hex digit that
        // follows, and the next letter is an e.
        Log("Erreur ( CScript \\ Create ) : L'execution du script %s a rencontr\xe9"
            "e une erreur !\n",
            name.c_str());
        return false;
    };
    int top = lua_gettop(L);
    try {
        int status = m_manager.RunFile(name, development);
        if (status != 0)
            return false;
        // Drops whatever the file left on the stack, so the table lands at top + 1.
        lua_settop(L, top);
        lua_getglobal(L, m_tableName.c_str());
        if (!IsIndexable(L, -1)) {
            lua_settop(L, top);
            return failed();
        }
        for (int n = 0; n < NOTE_COUNT; ++n) {
            lua_pushstring(L, kNotificationNames[n]);
            lua_gettable(L, -2);
            // Any value but nil counts as present; whether it is a function is checked by
            // PushFunction at each call.
            m_has[n] = !lua_isnil(L, -1);
            lua_pop(L, 1);
        }
        lua_settop(L, top);
    } catch (...) {
        lua_settop(L, top);
        return failed();
    }
    return true;
}

void CScript::Destroy()
{
    // A script object whose file never gave a table has nothing to uninitialise.
    if (m_tableName.empty())
        return;
    UnInitialize();
    // The name is cleared last because RunTableFunction builds its call from it. Once it is empty,
    // a second Destroy, such as the destructor's, does nothing.
    m_tableName.clear();
}

bool CScript::Initialize()
{
    lua_State* L = m_manager.GetLuaState();
    if (!L)
        return false;
    int top = lua_gettop(L);
    try {
        const ScriptBindings& bindings = CScriptManager::GetBindings();
        int tag = bindings.scriptTag ? bindings.scriptTag(L) : 0;
        lua_getglobal(L, m_tableName.c_str());
        if (!IsIndexable(L, -1))
            throw 0; // setting a field of a value that has none
        lua_pushstring(L, "this");
        lua_pushusertag(L, reinterpret_cast<void*>(ScriptObjects::Id(this, tag)), tag);
        // With key and value pushed, the table lies at -3. The user datum carries the number from
        // ScriptObjects::Id in pointer form.
        lua_settable(L, -3);
        lua_settop(L, top);
    } catch (...) {
        lua_settop(L, top);
        LogException("Initialize");
        return false;
    }
    return RunTableFunction("Initialize");
}

bool CScript::UnInitialize()
{
    return RunTableFunction("UnInitialize");
}

bool CScript::RunTableFunction(const char* function)
{
    lua_State* L = m_manager.GetLuaState();
    if (!L)
        return false;
    int top = lua_gettop(L);
    // Table "DOOR" and function "Initialize" give the chunk "DOOR.Initialize()". The table name
    // must therefore read as a Lua identifier, and a missing function makes the chunk fail, unlike
    // in Notify, where it is allowed.
    std::string text = m_tableName + "." + function + "()";
    try {
        DebugBracket bracket(m_fileName);
        return lua_dostring(L, text.c_str()) == 0;
    } catch (...) {
        lua_settop(L, top);
        LogException(function);
        return false;
    }
}

void CScript::LogException(const char* function)
{
    Log("Erreur ( CScript \\ Destroy ) : L'execution d'une fonction du script %s a rencontr\xe9"
        "e une erreur !\n",
        m_tableName.c_str());
}

// On success the table is at base + 1 and the function at base + 2, ready for the arguments. A
// throw leaves the stack as it is, and the catch in Notify restores it.
int CScript::PushFunction(const char* function)
{
    lua_State* L = m_manager.GetLuaState();
    int base = lua_gettop(L);
    lua_getglobal(L, m_tableName.c_str());
    if (!IsIndexable(L, -1))
        throw 0; // reading a field of a value that has none
    lua_pushstring(L, function);
    lua_gettable(L, -2);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_settop(L, base);
        return -1;
    }
    return base;
}

int CScript::CallPushed(int base, int nargs, int nresults)
{
    lua_State* L = m_manager.GetLuaState();
    int status;
    {
        DebugBracket bracket(m_fileName);
        // lua_call removes the function and its arguments and puts the results in their place.
        // With base 5 the table is at 6 and the function at 7, so the first result is at 7 too.
        status = lua_call(L, nargs, nresults);
    }
    // The table lies at base + 1; a failed call leaves no result above it.
    if (status != 0 || lua_gettop(L) < base + 2)
        return 0;
    return base + 2;
}

namespace {

void PushFlag(lua_State* L, bool flag)
{
    lua_pushnumber(L, flag ? 1 : 0);
}

// A number result: true unless it converts to 0; no result is false.
bool NumberResult(lua_State* L, int result)
{
    // When one result is asked for, Lua fills a missing one with nil, which converts to 0; a
    // function that returns nothing thus answers false.
    return result && lua_tonumber(L, result) != 0;
}

int NoResult(lua_State*, int)
{
    return 0;
}

} // namespace

// One notification: fetch the table's function (`missing` when it is none), push the
// arguments, call, convert the first result (index 0: none). Anything thrown on the way is
// logged with the notification's line and gives `fallback`.
template <typename Result, typename Push, typename Convert>
Result CScript::Notify(const char* function, Result fallback, Result missing, int nargs, int nresults, Push push,
    Convert convert)
{
    lua_State* L = m_manager.GetLuaState();
    if (!L)
        return fallback;
    int top = lua_gettop(L);
    try {
        int base = PushFunction(function);
        if (base < 0)
            return missing;
        // `push` must push exactly `nargs` values, or lua_call takes the wrong slot for the
        // function.
        push(L);
        // The result is converted while it is still on the stack. A failed call does not throw: it
        // reaches `convert` as index 0, so `convert` and not `fallback` decides the answer.
        Result answer = Result(convert(L, CallPushed(base, nargs, nresults)));
        lua_settop(L, base);
        return answer;
    } catch (...) {
        lua_settop(L, top);
        Log("Erreur dans CScript::%s() : l'ex\xe9"
            "cution d'une fonction du script %s a rencontr\xe9 une erreur !",
            function, m_tableName.c_str());
        return fallback;
    }
}

bool CScript::Update(DWORD time)
{
    // Update has no entry in m_has, so its function is looked up at every call; a table without
    // one answers true.
    return Notify(
        "Update", true, true, 1, 1, [&](lua_State* L) { lua_pushnumber(L, double(time)); }, NumberResult);
}

bool CScript::ZoneClicNotify(const char* zone, bool over, bool clicked)
{
    // m_has is filled only by Load, so a function the script adds to its table later is not called
    // if the field was nil then.
    if (!m_has[NOTE_ZONECLIC])
        return true;
    return Notify(
        "ZoneClicNotify", true, true, 3, 1,
        [&](lua_State* L) {
            lua_pushstring(L, zone);
            PushFlag(L, over);
            PushFlag(L, clicked);
        },
        NumberResult);
}

void CScript::SoundNotify(const char* sound, bool looped, bool ended, BYTE soundClass)
{
    if (!m_has[NOTE_SOUND])
        return;
    Notify(
        "SoundNotify", 0, 0, 4, 0,
        [&](lua_State* L) {
            lua_pushstring(L, sound);
            PushFlag(L, looped);
            PushFlag(L, ended);
            lua_pushnumber(L, soundClass);
        },
        NoResult);
}

void CScript::SpriteAnimNotify(const char* sprite, const char* animation, bool first, bool second, bool third)
{
    if (!m_has[NOTE_SPRITEANIM])
        return;
    Notify(
        "SpriteAnimNotify", 0, 0, 5, 0,
        [&](lua_State* L) {
            lua_pushstring(L, sprite);
            lua_pushstring(L, animation);
            PushFlag(L, first);
            PushFlag(L, second);
            PushFlag(L, third);
        },
        NoResult);
}

void CScript::SpriteNotify(const char* sprite, bool over, bool clicked)
{
    if (!m_has[NOTE_SPRITE])
        return;
    Notify(
        "SpriteNotify", 0, 0, 3, 0,
        [&](lua_State* L) {
            lua_pushstring(L, sprite);
            PushFlag(L, over);
            PushFlag(L, clicked);
        },
        NoResult);
}

bool CScript::ActionNotify(const char* sender, const char* action, uintptr_t first, DWORD second)
{
    if (!m_has[NOTE_ACTION])
        return true;
    // A table without the field has already answered true. A field that is not a function, or a
    // throw, answers false, while a failed call answers true through the converter.
    return Notify(
        "ActionNotify", false, false, 4, 1,
        [&](lua_State* L) {
            lua_pushstring(L, sender);
            lua_pushstring(L, action);
            // A user datum carries all the bits of a pointer-sized value; a Lua number is exact
            // for integers only up to 2^53.
            lua_pushusertag(L, reinterpret_cast<void*>(first), 0);
            lua_pushnumber(L, double(second));
        },
        // Anything but a number (nil, no result, a failed call, a table) says yes.
        [](lua_State* L, int result) { return !result || !lua_isnumber(L, result) || lua_tonumber(L, result) != 0; });
}

void CScript::WidgetNotify(const char* name, const char* event, CItem* item, const char* text)
{
    if (!m_has[NOTE_WIDGET])
        return;
    const char* itemName = item ? m_manager.Host().GetItemName(item) : nullptr;
    int answer = Notify(
        "WidgetNotify", 0, -1, 4, 0,
        [&](lua_State* L) {
            lua_pushstring(L, name);
            lua_pushstring(L, event);
            // lua_pushstring turns a null pointer into nil, so the empty string keeps this
            // argument a string when there is no item or no name.
            lua_pushstring(L, itemName ? itemName : "");
            lua_pushstring(L, text);
        },
        NoResult);
    // Only `missing` is -1; success and a throw both give 0. This line is thus reached when the
    // field exists but is not a function, for example a number.
    if (answer < 0)
        Log("Erreur dans CScript::WidgetNotify() : script %s, fonction introuvable !", m_tableName.c_str());
}
