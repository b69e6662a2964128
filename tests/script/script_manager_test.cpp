// The script manager and the script objects: handles, loading, the notification protocol,
// the action queue and the globals, on Lua 4.0 scripts written here, with a fake core and
// a recording debugger server.
#include "files/FileManager.h"
#include "kit/archive_writer.h"
#include "kit/lua4_chunk_writer.h"
#include "log/Log.h"
#include "os/debugout.h"
#include "script/Script.h"
#include "script/ScriptManager.h"
#include "script/ScriptObjects.h"
#include "script/lua4/Lua4.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the engine on the other side of the manager. The two flags are plain fields so
// that a test can switch mode in the middle of its run, even with the manager already open.
// `files` stays null until SetUp points it at the fixture's file manager.
struct FakeHost : CScriptHost {
    bool development = false;
    bool debugger = false;
    CFileManager* files = nullptr;
    std::vector<std::string> actions;
    std::map<CItem*, const char*> itemNames;

    bool IsDevelopmentMode() override { return development; }
    bool IsDebuggerOn() override { return debugger; }
    // An arbitrary marker rather than a real window: 0x1234 is 4660 in decimal, which is what the
    // debugger tests look for in the "new 4660" event.
    HWND GetMainWindow() override { return reinterpret_cast<HWND>(0x1234); }
    CFileManager* GetFileManager() override { return files; }
    // Flattens a call into one line that a test can compare, in the form
    // handle:sender:action:first:second. The handle goes through int so that SCRIPT_NO_HANDLE
    // reads as -1 instead of a large unsigned number.
    void OnAction(DWORD handle, const char* sender, const char* action, uintptr_t first, DWORD second) override
    {
        actions.push_back(std::to_string(int(handle)) + ":" + sender + ":" + action + ":" + std::to_string(first) +
            ":" + std::to_string(second));
    }
    // An item missing from the map gives null, not an empty string. The pointer is used as a key
    // and is not dereferenced, so a test may pass any address as an item.
    const char* GetItemName(CItem* item) override
    {
        auto it = itemNames.find(item);
        return it == itemNames.end() ? nullptr : it->second;
    }
};

// Every call the manager and the scripts make of the debugger server, in order.
std::vector<std::string>& DebugEvents()
{
    // One list for the whole process, because the servers are made by a plain function that knows
    // no fixture. SetUp empties it, otherwise events of an earlier test would show up in the next
    // comparison.
    static std::vector<std::string> events;
    return events;
}

// Writes down its own creation and destruction as well as the calls made on it, so a test can
// check the lifetime of the server along with the order of its calls.
struct RecordingServer : CScriptDebugServer {
    explicit RecordingServer(HWND window)
    {
        DebugEvents().push_back("new " + std::to_string(reinterpret_cast<uintptr_t>(window)));
    }
    ~RecordingServer() override { DebugEvents().push_back("delete"); }
    void Attach(lua_State* L) override { DebugEvents().push_back(L ? "attach" : "attach null"); }
    void Detach() override { DebugEvents().push_back("detach"); }
    void SendDisconnect() override { DebugEvents().push_back("disconnect"); }
    void BeginScript(const char* fileName) override { DebugEvents().push_back(std::string("begin ") + fileName); }
    void EndScript() override { DebugEvents().push_back("end"); }

    // Has the shape SetDebugServerFactory takes. The caller gets ownership: the tests expect a
    // "delete" event when the manager closes or is created again.
    static CScriptDebugServer* Make(HWND window) { return new RecordingServer(window); }
};

// Gives each test a fresh temporary folder, file manager, host, log capture and manager. The
// manager is set up but not opened, so a test can install bindings, a server factory or a host
// mode before the Lua state exists.
class ScriptManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handle counter belongs to the class, not to a manager, so it would run on from test
        // to test without this. A test that expects the first handle to be 0 depends on it.
        CScriptManager::ResetForTests();
        DebugEvents().clear();
        ResetLog();
        // Swallows what Lua writes to the console. TearDown passes null to take this writer out
        // again.
        Lua4SetConsoleWriter([](int, const char*, size_t) {});
        SetLogSwitch(true);
        OpenLog(nullptr, false, true);
        m_files.SetBasePath(m_temp.Path().c_str());
        FileManagerCoreSeam seam;
        seam.getDevelopmentMode = [](void*) { return true; }; // the file manager searches the folders
        m_files.SetCoreSeam(seam);
        m_files.LoadInstallList(nullptr);
        m_host.files = &m_files;
        // The host has to be in place before any Create, since the manager asks it for its mode
        // and for the file manager.
        m_manager.SetHost(&m_host);
    }
    void TearDown() override
    {
        // Destroy still runs the UnInitialize functions of the remaining scripts and the close
        // bindings, so it must come before the class-wide settings are reset.
        m_manager.Destroy();
        CScriptManager::ResetForTests();
        Lua4SetConsoleWriter(nullptr);
        ResetLog();
    }

    // Writes a script under the common folders, its name in lower case (the engine asks in
    // upper case: found without regard to case).
    void Write(const std::string& name, const std::string& text)
    {
        // The two `cmn` folders match the path the manager builds under the base path, which the
        // development mode test spells out as CMN\CMN\SCP\DOOR.SCP. For example "Scp\\Global.scp"
        // is written as cmn/cmn/scp/global.scp.
        std::string relative = "cmn/cmn/" + name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // The cast to unsigned char matters because tolower is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        for (char& c : relative)
            c = char(tolower(static_cast<unsigned char>(c)));
        // A fatal assertion leaves this helper but not the test that called it; the test is marked
        // as failed and carries on.
        ASSERT_TRUE(kit::WriteHostFile(m_temp.Make(relative), text));
    }

    // Clears the log after a successful Create, so that a test can compare the whole log with what
    // its own steps wrote.
    void Open(const char* root = nullptr)
    {
        ASSERT_TRUE(m_manager.Create(root));
        m_log.Clear();
    }

    // Opens the manager and loads one script under a new handle.
    DWORD Load(const std::string& name, const std::string& text)
    {
        Write(name, text);
        // Opens the manager on the first load alone. Later loads keep the state, the scripts and
        // the globals already there, and they do not clear the log either.
        if (!m_manager.GetLuaState())
            Open();
        DWORD handle = CScriptManager::NewScriptHandle();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The handle is therefore returned even when the load failed.
        EXPECT_TRUE(m_manager.CreateScript(nullptr, handle, name.c_str())) << m_log.Text();
        return handle;
    }

    // Reads a Lua global through the manager and turns it into text. Numbers come out with the six
    // decimals of std::to_string, so 1 is expected as "1.000000", and an unset global gives "nil".
    std::string Global(const char* name)
    {
        // Starts at a value that matches none of the types tested below. If the manager leaves the
        // type alone, as it does for a table, the result is "?".
        DWORD type = 99;
        ScriptValue value {};
        EXPECT_TRUE(m_manager.GetValueWithName(name, &type, &value));
        if (type == SCRIPT_VALUE_STRING)
            return value.text;
        if (type == SCRIPT_VALUE_NUMBER)
            return std::to_string(value.number);
        return type == SCRIPT_VALUE_NIL ? "nil" : "?";
    }

    std::string Log() const { return m_log.Text(); }
    int Count(const std::string& text) const
    {
        std::string log = m_log.Text();
        int n = 0;
        // The search resumes one character after the last match and not after its end, so
        // overlapping occurrences count too: "aa" is found twice in "aaa".
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    // The order of these members matters: they are destroyed from last to first, so the manager
    // goes before the log capture, the host, the file manager and the folder it works with.
    kit::TempFolder m_temp;
    CFileManager m_files;
    FakeHost m_host;
    COsDebugCapture m_log;
    CScriptManager m_manager;
};

// A table whose functions add their name and arguments to the global `trace`.
const char kDoor[] = "DOOR = {}\n"
                     "trace = ''\n"
                     "function DOOR.Initialize() trace = trace .. 'init;' end\n"
                     "function DOOR.UnInitialize() trace = trace .. 'uninit;' end\n"
                     "function DOOR.ZoneClicNotify(z, o, c) trace = trace .. 'zone ' .. z .. o .. c .. ';' return 1 end\n"
                     "function DOOR.SoundNotify(s, l, e, k) trace = trace .. 'sound ' .. s .. l .. e .. k .. ';' end\n"
                     "function DOOR.SpriteAnimNotify(s, a, f, g, h) trace = trace .. 'anim ' .. s .. a .. f .. g .. h .. ';' end\n"
                     "function DOOR.SpriteNotify(s, o, c) trace = trace .. 'sprite ' .. s .. o .. c .. ';' end\n"
                     "function DOOR.ActionNotify(s, a, u, n) trace = trace .. 'action ' .. s .. a .. type(u) .. n .. ';' end\n"
                     "function DOOR.WidgetNotify(n, e, i, t) trace = trace .. 'widget ' .. n .. e .. '[' .. i .. ']' .. t .. ';' end\n"
                     "function DOOR.Update(t) trace = trace .. 'update ' .. t .. ';' return 0 end\n";

} // namespace

// Draws handles directly instead of through Load, and without loading anything. 0 and 1 are taken
// before the first Create, and the next one is 2 although the manager was destroyed and opened
// again in between.
TEST_F(ScriptManagerTest, HandlesCountFromZeroAcrossDestroyAndCreate)
{
    EXPECT_EQ(CScriptManager::NewScriptHandle(), 0u);
    EXPECT_EQ(CScriptManager::NewScriptHandle(), 1u);
    Open();
    m_manager.Destroy();
    Open();
    EXPECT_EQ(CScriptManager::NewScriptHandle(), 2u);
}

TEST_F(ScriptManagerTest, CreateScriptRefusals)
{
    Write("scp\\Door.scp", kDoor);
    // The file exists and its name is valid, so the missing Lua state is the one reason left for
    // the refusal. Handle 0 is written by hand here, which leaves the counter untouched.
    EXPECT_FALSE(m_manager.CreateScript(nullptr, 0, "scp\\Door.scp"));
    EXPECT_EQ(Log(), "Erreur ( CScriptManager \\ CreateScript ) : Erreur objet LUA non ouvert !\n");

    DWORD handle = Load("scp\\Door.scp", kDoor);
    EXPECT_FALSE(m_manager.CreateScript(nullptr, handle, nullptr));
    EXPECT_NE(Log().find("Erreur ( CScriptManager \\ CreateScript ) : Argument invalide !\n"), std::string::npos);

    // Kept to show that a refused duplicate leaves the first script in place: the same object must
    // still answer for the handle, with its table name unchanged.
    CScript* before = m_manager.GetScript(handle);
    Write("scp\\Other.scp", "OTHER = {}\n");
    // Dropping the line left by the null name lets the next check compare the whole log. Since
    // Other.scp was written and defines its table, the used handle alone explains the refusal.
    m_log.Clear();
    EXPECT_FALSE(m_manager.CreateScript(nullptr, handle, "scp\\Other.scp"));
    EXPECT_EQ(Log(), "Erreur ( CScriptManager \\ CreateScript ) : Handle de script d\xe9ja utilis\xe9 !\n");
    EXPECT_EQ(m_manager.GetScript(handle), before);
    EXPECT_EQ(before->GetTableName(), "DOOR");
    EXPECT_EQ(Global("trace"), ""); // nothing ran
}

// The table name is the last part of the path, cut at either kind of slash, without its extension
// and in upper case: "scp/sub\\Mixed/Name.scp" gives NAME. Names that leave nothing before the
// extension, a bare "abcd" and a path that ends in a separator are refused.
TEST_F(ScriptManagerTest, TableNames)
{
    struct Case {
        const char* file;
        const char* table; // null: refused
    } cases[] = {
        { "scp\\BUILDMENU.scp", "BUILDMENU" },
        { "scp\\PuzzleSerpent.scp", "PUZZLESERPENT" },
        { "Scp\\Interface.scp", "INTERFACE" },
        { "scp/sub\\Mixed/Name.scp", "NAME" },
        { "Plain.scp", "PLAIN" },
        { "scp\\A.scp", "A" },
        { "scp\\.scp", nullptr },
        { "scp\\abcd", nullptr },
        { "scp\\", nullptr },
    };
    for (const Case& c : cases) {
        // A marker that must survive a refusal: the output string is written on success alone.
        std::string table = "unchanged";
        EXPECT_EQ(CScript::TableNameOf(c.file, table), c.table != nullptr) << c.file;
        EXPECT_EQ(table, c.table ? c.table : "unchanged") << c.file;
    }
}

// A load that fails must return false and report it in the log, with nothing thrown through the
// caller. Empty.scp is the subtle case: it runs without an error but leaves no table EMPTY behind,
// and that counts as a failed execution. Binary.scp begins with the mark of a precompiled chunk,
// so it is read as binary and not parsed as text.
TEST_F(ScriptManagerTest, LoadFailuresAreLinesNotThrows)
{
    Open();
    struct Case {
        const char* file;
        const char* text; // null: no file
        const char* line;
    } cases[] = {
        { "scp\\Empty.scp", "x = 1\n",
            "Erreur ( CScript \\ Create ) : L'execution du script SCP\\EMPTY.SCP a rencontr\xe9"
            "e une erreur !\n" },
        { "scp\\Bad.scp", "BAD = {\n", "/** LUA ERROR" },
        { "scp\\Missing.scp", nullptr, "Erreur de chargement du script 'scp\\Missing.scp'" },
        { "scp\\abcd", "X = {}\n", "Erreur ( CScript \\ Create ) : Nom de script invalide 'scp\\abcd' !\n" },
        { "scp\\Binary.scp", "\033Lua\x40 stuff", "virtual machine mismatch in `?'" },
        { "", "", "Erreur de chargement du script ''" },
    };
    for (const Case& c : cases) {
        // No file is written for the missing script, nor for the empty name, which would point at
        // the folder itself.
        if (c.text && *c.file)
            Write(c.file, c.text);
        m_log.Clear();
        EXPECT_FALSE(m_manager.CreateScript(nullptr, CScriptManager::NewScriptHandle(), c.file)) << c.file;
        // Two lines are looked for in every case: the one that gives the particular cause, then
        // the general loading error that goes with it.
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.file << "\n" << Log();
        EXPECT_NE(Log().find("Erreur de chargement du script"), std::string::npos) << c.file;
    }
    // Comes to 1108 characters, and no file is written for it, so the message about the length
    // shows that the name was checked before any search could report a missing file.
    std::string longName = "scp\\" + std::string(1100, 'a') + ".scp";
    m_log.Clear();
    EXPECT_FALSE(m_manager.CreateScript(nullptr, CScriptManager::NewScriptHandle(), longName.c_str()));
    EXPECT_NE(Log().find("Nom de script trop long"), std::string::npos);
    // After all these failures the Lua stack must be level again; an error path that left a value
    // behind would add up over the calls.
    EXPECT_EQ(lua_gettop(m_manager.GetLuaState()), 0);
}

TEST_F(ScriptManagerTest, NotificationArgumentsAndResults)
{
    DWORD handle = Load("scp\\Door.scp", kDoor);
    // Any distinct address will do as an item, since the fake host merely looks it up in its map.
    CItem* item = reinterpret_cast<CItem*>(&handle);
    m_host.itemNames[item] = "Key";

    // 4000000000 does not fit a signed 32-bit integer, so it reaches the script intact only if the
    // time is passed as unsigned. The script's Update returns 0, hence the false result.
    EXPECT_FALSE(m_manager.ScriptUpdate(handle, 4000000000u));
    EXPECT_TRUE(m_manager.ZoneClicNotifyScript(handle, "Porte", true, false));
    m_manager.SoundNotifyScript(handle, "Pluie", false, true, 200);
    m_manager.SpriteAnimNotifyScript(handle, "Chat", "Saut", false, true, false);
    m_manager.SpriteNotifyScript(handle, "Chat", true, true);
    // DOOR.ActionNotify returns nothing, and for an action that means true. The first value must
    // arrive as userdata, which the script shows with type(u), while the second arrives as a
    // number.
    EXPECT_TRUE(m_manager.ActionNotifyScript(handle, "Fader", "Black", 7, 3000000000u));
    m_manager.WidgetNotifyScript(handle, "Bouton", "Clic", item, "1");
    m_manager.WidgetNotifyScript(handle, "Bouton", "Leave", nullptr, "0");
    // Flags reach the script as 1 and 0, so true and false after "Porte" read "Porte10". A known
    // item is passed by its name, giving "[Key]", and a null item as an empty string, giving "[]".
    EXPECT_EQ(Global("trace"), "update 4000000000;zone Porte10;sound Pluie01200;anim ChatSaut010;sprite Chat11;"
                               "action FaderBlackuserdata3000000000;widget BoutonClic[Key]1;widget BoutonLeave[]0;");
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(lua_gettop(m_manager.GetLuaState()), 0);
}

// Tabulates how a handler's outcome becomes a bool, because the three calls differ. An absent
// handler gives true in all of them. A handler that returns nothing gives false for a zone and for
// Update but true for an action, and one that fails gives false for a zone but true for an action.
// Strings that hold numbers count as those numbers, so '0' is false for an action.
TEST_F(ScriptManagerTest, ResultConversions)
{
    struct Case {
        const char* body; // the table's fields
        const char* call;
        bool expected;
    } cases[] = {
        { "function T.ZoneClicNotify() return '1' end", "zone", true },
        { "function T.ZoneClicNotify() end", "zone", false },
        { "function T.ZoneClicNotify() return 0 end", "zone", false },
        { "function T.ZoneClicNotify() error('x') end", "zone", false },
        { "T.ZoneClicNotify = 5", "zone", true },
        { "", "zone", true },
        { "function T.ActionNotify() end", "action", true },
        { "function T.ActionNotify() return 0 end", "action", false },
        { "function T.ActionNotify() return '0' end", "action", false },
        { "function T.ActionNotify() return {} end", "action", true },
        { "function T.ActionNotify() error('x') end", "action", true },
        { "T.ActionNotify = 5", "action", false },
        { "", "action", true },
        { "", "update", true },
        { "function T.Update() return 2 end", "update", true },
        { "function T.Update() end", "update", false },
    };
    Open();
    int n = 0;
    for (const Case& c : cases) {
        // The counter is raised here, so the table name below uses n - 1 to get the same number:
        // the first round pairs Case0.scp with CASE0.
        std::string name = "scp\\Case" + std::to_string(n++) + ".scp";
        std::string table = "CASE" + std::to_string(n - 1);
        // The body fills a fresh table T, which is then also stored under the name the loader
        // looks for. T is replaced on each round, so no handler leaks from one case into the next.
        std::string text = "T = {}\n" + std::string(c.body) + "\n" + table + " = T\n";
        Write(name, text);
        DWORD handle = CScriptManager::NewScriptHandle();
        ASSERT_TRUE(m_manager.CreateScript(nullptr, handle, name.c_str())) << Log();
        bool result = std::string(c.call) == "zone" ? m_manager.ZoneClicNotifyScript(handle, "z", true, true)
            : std::string(c.call) == "action"       ? m_manager.ActionNotifyScript(handle, "s", "a", 0, 0)
                                                    : m_manager.ScriptUpdate(handle, 1);
        EXPECT_EQ(result, c.expected) << c.body;
        EXPECT_EQ(lua_gettop(m_manager.GetLuaState()), 0) << c.body;
    }
}

// Both handlers are added by Initialize, after the load has looked at the table. The late Update
// runs all the same, but the late SpriteNotify is skipped because the load found none, so the
// trace holds "update;" alone. A script that wants sprite notifications must define the handler at
// the top level of its file.
TEST_F(ScriptManagerTest, FlagsAreRecordedOnceAtLoad)
{
    DWORD handle = Load("scp\\Late.scp",
        "LATE = {}\n"
        "trace = ''\n"
        "function LATE.Initialize()\n"
        "  LATE.Update = function(t) trace = trace .. 'update;' return 1 end\n"
        "  LATE.SpriteNotify = function() trace = trace .. 'sprite;' end\n"
        "end\n"
        "function LATE.UnInitialize() end\n");
    EXPECT_TRUE(m_manager.InitializeScript(handle));
    EXPECT_TRUE(m_manager.ScriptUpdate(handle, 5));
    m_manager.SpriteNotifyScript(handle, "s", true, false);
    EXPECT_EQ(Global("trace"), "update;");
}

// The field exists when the script loads, so the notification is not skipped, but it is a number
// and cannot be called. That gives one line from the script object and no Lua error beside it.
TEST_F(ScriptManagerTest, WidgetNotifyThatIsNoFunction)
{
    DWORD handle = Load("scp\\Wid.scp", "WID = { WidgetNotify = 1 }\nfunction WID.UnInitialize() end\n");
    m_manager.WidgetNotifyScript(handle, "b", "Clic", nullptr, "1");
    EXPECT_EQ(Log(), "Erreur dans CScript::WidgetNotify() : script WID, fonction introuvable !\n");
}

TEST_F(ScriptManagerTest, ThisIsTheScriptObjectUnderTheBindingsTag)
{
    // Static so that the binding lambdas can reach it without a capture.
    static int tag = 0;
    ScriptBindings bindings;
    // Runs while the state is being created, so the bindings must be installed before Load opens
    // the manager; the tag would otherwise remain 0.
    bindings.openPackage = [](lua_State* L) { tag = lua_newtag(L); };
    bindings.scriptTag = [](lua_State*) { return tag; };
    CScriptManager::SetBindings(bindings);
    DWORD handle = Load("scp\\Door.scp", kDoor);
    ASSERT_TRUE(m_manager.InitializeScript(handle));
    lua_State* L = m_manager.GetLuaState();
    lua_getglobal(L, "DOOR");
    lua_pushstring(L, "this");
    // The table lies just under the key, at -2. The call replaces the key with the value of
    // DOOR.this, which is then read at -1.
    lua_gettable(L, -2);
    EXPECT_EQ(lua_tag(L, -1), tag);
    // The datum is the script's id, not its address; the id dies with the script and is never
    // handed out again, so a kept `this` finds nothing even when a new script takes the address.
    CScript* script = m_manager.GetScript(handle);
    // The userdata pointer is a number in disguise: it carries the id and must not be followed as
    // an address.
    uintptr_t id = reinterpret_cast<uintptr_t>(lua_touserdata(L, -1));
    EXPECT_NE(reinterpret_cast<void*>(id), static_cast<void*>(script));
    EXPECT_EQ(ScriptObjects::Find(id, tag), script);
    // A lookup has to match the tag as well as the id, so a right id under another tag finds
    // nothing.
    EXPECT_EQ(ScriptObjects::Find(id, tag + 1), nullptr);
    lua_settop(L, 0);
    ASSERT_TRUE(m_manager.DestroyScript(handle));
    EXPECT_EQ(ScriptObjects::Find(id, tag), nullptr);
    DWORD again = Load("scp\\Door.scp", kDoor);
    ASSERT_TRUE(m_manager.InitializeScript(again));
    EXPECT_NE(ScriptObjects::Id(m_manager.GetScript(again), tag), id);
}

TEST_F(ScriptManagerTest, InitializeAndDeletionOfScriptsWithoutTheirFunctions)
{
    DWORD handle = Load("scp\\Gone.scp", "GONE = {}\n");
    // Setting the global to nil takes the table away while the script object lives on, so
    // Initialize has nothing to look its function up in.
    m_manager.SetValueWithName("GONE", SCRIPT_VALUE_NIL, nullptr);
    EXPECT_FALSE(m_manager.InitializeScript(handle));
    EXPECT_NE(Log().find("Erreur ( CScript \\ Destroy ) : L'execution d'une fonction du script GONE a rencontr\xe9"
                         "e une erreur !\n"),
        std::string::npos)
        << Log();

    DWORD bare = Load("scp\\Bare.scp", "BARE = {}\n");
    m_log.Clear();
    EXPECT_FALSE(m_manager.InitializeScript(bare)); // no Initialize: an ordinary Lua error
    EXPECT_EQ(Count("/** LUA ERROR"), 1);
    m_log.Clear();
    // Deletion succeeds although BARE has no UnInitialize: the failed call leaves one Lua error in
    // the log, and the script is removed regardless. The second attempt below fails because the
    // handle is gone.
    EXPECT_TRUE(m_manager.DestroyScript(bare));
    EXPECT_EQ(Count("/** LUA ERROR"), 1) << Log();
    EXPECT_EQ(Count("Erreur ("), 0) << Log();
    EXPECT_FALSE(m_manager.DestroyScript(bare));
    EXPECT_NE(Log().find("Erreur ( CScriptManager \\ DestroyScript ) : Script introuvable !\n"), std::string::npos);
}

// The expected "babb" is built up as follows: the explicit UnInitialize of handle 5 adds "b", then
// Destroy goes through handles 3, 5 and 9 and adds "a", "b", "b". Handle 20 comes last and copies
// the result to `seen`. The handles are created out of order so that creation order cannot give
// the same answer.
TEST_F(ScriptManagerTest, DeletionRunsUnInitializeInHandleOrder)
{
    Open();
    Write("scp\\Aaaa.scp", "AAAA = {}\norder = ''\nfunction AAAA.UnInitialize() order = order .. 'a' end\n");
    Write("scp\\Bbbb.scp", "BBBB = {}\nfunction BBBB.UnInitialize() order = order .. 'b' end\n");
    ASSERT_TRUE(m_manager.CreateScript(nullptr, 9, "scp\\Bbbb.scp"));
    ASSERT_TRUE(m_manager.CreateScript(nullptr, 3, "scp\\Aaaa.scp"));
    ASSERT_TRUE(m_manager.CreateScript(nullptr, 5, "scp\\Bbbb.scp")); // one table, two objects
    // Runs the function but does not remove the script, so handle 5 gets its UnInitialize a second
    // time from Destroy.
    EXPECT_TRUE(m_manager.UnInitializeScript(5));
    lua_State* L = m_manager.GetLuaState();
    // The global survives until the state closes: read it from the last UnInitialize.
    Write("scp\\Zzzz.scp", "ZZZZ = {}\nfunction ZZZZ.UnInitialize() seen = order end\n");
    ASSERT_TRUE(m_manager.CreateScript(nullptr, 20, "scp\\Zzzz.scp"));
    ScriptBindings bindings;
    static std::string seen;
    // Called after the last UnInitialize and before the state closes, which makes it the last
    // chance to read a global.
    bindings.closePackage = [](lua_State* L) {
        lua_getglobal(L, "seen");
        // lua_tostring gives null for nil, and a std::string must not be built from null.
        seen = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
    };
    // Installed with the state already open: the manager looks the close binding up when it
    // closes, not when it opened.
    CScriptManager::SetBindings(bindings);
    (void)L;
    m_manager.Destroy();
    EXPECT_EQ(seen, "babb");
    EXPECT_EQ(m_manager.GetLuaState(), nullptr);
}

TEST_F(ScriptManagerTest, ActionQueue)
{
    DWORD handle = Load("scp\\Que.scp",
        "QUE = {}\n"
        "trace = ''\n"
        "function QUE.ActionNotify(s, a, u, n) trace = trace .. a .. ';' if a == 'Clic' then PostAgain() end end\n");
    // A Lua C function has no room for captures, so the manager and the handle reach it through
    // statics.
    static CScriptManager* manager = &m_manager;
    static DWORD self = handle;
    lua_register(m_manager.GetLuaState(), "PostAgain", [](lua_State*) {
        manager->PostActionNotify(self, "dummy", "SetCursor", 0, 4);
        return 0;
    });
    // 2 to the power 40 needs more than 32 bits; the host must see it whole, as 1099511627776.
    m_manager.PostActionNotify(handle, "Porte", "Clic", uintptr_t(1) << 40, 2);
    // An action without a script goes to the host and stops there, with no error. The next one
    // names handle 777, which no script has: the host is still told, and one "Script introuvable"
    // line follows.
    m_manager.PostActionNotify(SCRIPT_NO_HANDLE, "Fader", "Black", 0, 0);
    m_manager.PostActionNotify(777, "Profile", "Clic", 0, 0);
    ASSERT_EQ(m_manager.GetActionQueue().size(), 3u);
    // Posting has only filled the queue so far; the handlers run here. PostAgain adds a fourth
    // entry during the dispatch, and it is handled in the same pass, after the three already
    // waiting. The loop ends because "SetCursor" does not make the script post again.
    m_manager.DispatchActionNotify();
    EXPECT_EQ(m_host.actions, (std::vector<std::string> { std::to_string(handle) + ":Porte:Clic:1099511627776:2",
                                  "-1:Fader:Black:0:0", "777:Profile:Clic:0:0",
                                  std::to_string(handle) + ":dummy:SetCursor:0:4" }));
    EXPECT_EQ(Global("trace"), "Clic;SetCursor;");
    EXPECT_EQ(Log(), "Erreur ( CScriptManager \\ ActionNotifyScript ) : Script introuvable !\n");
    EXPECT_TRUE(m_manager.GetActionQueue().empty());
}

TEST_F(ScriptManagerTest, TheFirstValueKeepsAllItsBits)
{
    DWORD handle = Load("scp\\Ptr.scp", "PTR = {}\nfunction PTR.ActionNotify(s, a, u, n) Keep(u) return 1 end\n");
    static void* kept = nullptr;
    lua_register(m_manager.GetLuaState(), "Keep", [](lua_State* L) {
        kept = lua_touserdata(L, 1);
        return 0;
    });
    // Bits are set in both halves, so a value cut to 32 bits anywhere on the way would come back
    // as 0x1234.
    uintptr_t first = (uintptr_t(0xABCD) << 32) | 0x1234;
    EXPECT_TRUE(m_manager.ActionNotifyScript(handle, "s", "a", first, 0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kept), first);
}

// No script is loaded, so handle 5 is unknown to all of these methods. ScriptUpdate, the zone and
// the action return false here, although a known script that merely lacks the handler gives true.
TEST_F(ScriptManagerTest, UnknownHandles)
{
    Open();
    struct Case {
        const char* method;
        void (*call)(CScriptManager&);
    } cases[] = {
        { "ScriptUpdate", [](CScriptManager& m) { EXPECT_FALSE(m.ScriptUpdate(5, 0)); } },
        { "ZoneClicNotifyScript", [](CScriptManager& m) { EXPECT_FALSE(m.ZoneClicNotifyScript(5, "z", 1, 1)); } },
        { "SoundNotifyScript", [](CScriptManager& m) { m.SoundNotifyScript(5, "s", 0, 1, 0); } },
        { "SpriteAnimNotifyScript", [](CScriptManager& m) { m.SpriteAnimNotifyScript(5, "s", "a", 1, 0, 0); } },
        { "SpriteNotifyScript", [](CScriptManager& m) { m.SpriteNotifyScript(5, "s", 1, 0); } },
        { "ActionNotifyScript", [](CScriptManager& m) { EXPECT_FALSE(m.ActionNotifyScript(5, "s", "a", 0, 0)); } },
        { "WidgetNotifyScript", [](CScriptManager& m) { m.WidgetNotifyScript(5, "n", "Clic", nullptr, "1"); } },
        { "InitializeScript", [](CScriptManager& m) { EXPECT_FALSE(m.InitializeScript(5)); } },
        { "UnInitializeScript", [](CScriptManager& m) { EXPECT_FALSE(m.UnInitializeScript(5)); } },
    };
    for (const Case& c : cases) {
        m_log.Clear();
        c.call(m_manager);
        EXPECT_EQ(Log(), std::string("Erreur ( CScriptManager \\ ") + c.method + " ) : Script introuvable !\n");
    }
}

TEST_F(ScriptManagerTest, GlobalsForTheEngine)
{
    Open();
    float minusOne = -1.0f;
    // The value is passed by address. For a string this means the address of the char pointer, as
    // with `text` below, and not the pointer itself.
    m_manager.SetValueWithName("nBaseDocCard", SCRIPT_VALUE_NUMBER, &minusOne);
    float one = 1.0f;
    m_manager.SetValueWithName("nChapitre", SCRIPT_VALUE_NUMBER, &one);
    const char* text = "Manoir";
    m_manager.SetValueWithName("sLieu", SCRIPT_VALUE_STRING, &text);
    // A comparison that holds yields the number 1 in Lua 4.0, which has no booleans, so `check`
    // reads "1.000000".
    ASSERT_EQ(lua_dostring(m_manager.GetLuaState(), "check = nChapitre == 1 and nBaseDocCard == -1 and sLieu == 'Manoir'\n"
                                                    "tbl = {}"),
        0);
    EXPECT_EQ(Global("check"), "1.000000");
    EXPECT_EQ(Global("nBaseDocCard"), "-1.000000");
    EXPECT_EQ(Global("sLieu"), "Manoir");
    EXPECT_EQ(Global("unset"), "nil");

    // Markers that show the outputs are left alone: a table is a type the call cannot hand over,
    // yet it returns true, writes neither type nor value and logs a line.
    DWORD type = 77;
    ScriptValue value;
    value.word = 0x5555;
    EXPECT_TRUE(m_manager.GetValueWithName("tbl", &type, &value));
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(value.word, 0x5555u);
    EXPECT_EQ(Log(), "Erreur ( CScriptManager \\ GetValueWithName ) : Type non support\xe9 par cette fonction !\n");

    m_log.Clear();
    // An unknown type is logged and the global keeps its value, but the result is still true. A
    // missing name, or a string without its value, gives false, while nil needs no value at all.
    EXPECT_TRUE(m_manager.SetValueWithName("sLieu", 7, &one));
    EXPECT_EQ(Global("sLieu"), "Manoir");
    EXPECT_FALSE(m_manager.SetValueWithName(nullptr, 0, nullptr));
    EXPECT_FALSE(m_manager.SetValueWithName("x", SCRIPT_VALUE_STRING, nullptr));
    EXPECT_TRUE(m_manager.SetValueWithName("sLieu", SCRIPT_VALUE_NIL, nullptr));
    EXPECT_EQ(Global("sLieu"), "nil");
    EXPECT_FALSE(m_manager.GetValueWithName(nullptr, &type, &value));
    EXPECT_EQ(Log(), "Erreur ( CScriptManager \\ SetValueWithName ) : Type 7 non support\xe9 par cette fonction !\n"
                     "Erreur ( CScriptManager \\ SetValueWithName ) : Argument invalide !\n"
                     "Erreur ( CScriptManager \\ SetValueWithName ) : Argument invalide !\n"
                     "Erreur ( CScriptManager \\ GetValueWithName ) : Argument 1 invalide !\n");
    EXPECT_EQ(lua_gettop(m_manager.GetLuaState()), 0);
}

TEST_F(ScriptManagerTest, RootScript)
{
    // The counter tells a second run in the same state, which gives 2, from a run in a new state,
    // which would give 1 again. The file has no newline at its end, and `last` checks that its
    // final characters are read too.
    Write("Scp\\Global.scp", "count = (count or 0) + 1\nlast = 12");
    ASSERT_TRUE(m_manager.Create("Scp\\Global.scp"));
    EXPECT_EQ(Global("count"), "1.000000");
    ASSERT_TRUE(m_manager.ReInit());
    EXPECT_EQ(Global("count"), "2.000000");
    EXPECT_EQ(Global("last"), "12.000000");

    // Overwrites the file with a syntax error: ReInit fails, so it reads the script again and does
    // not reuse what it loaded before.
    Write("Scp\\Global.scp", "x = = 1\n");
    EXPECT_FALSE(m_manager.ReInit());
    EXPECT_NE(Log().find("CScriptManager::ReInit() : erreur lors de l'ex\xe9"
                         "cution de Scp\\Global.scp\n"),
        std::string::npos);
    m_log.Clear();
    EXPECT_FALSE(m_manager.Create("Scp\\Global.scp"));
    EXPECT_NE(Log().find("Scp\\Global.scp\n\nErreur ( CScriptManager \\ Create ) : Cr\xe9"
                         "ation de table de script impossible !\n"),
        std::string::npos)
        << Log();
    EXPECT_NE(m_manager.GetLuaState(), nullptr); // the state stays open
    m_log.Clear();
    // Outside development mode a missing root script fails without a word in the log. The
    // development mode test expects an error line for the same call.
    EXPECT_FALSE(m_manager.Create("Scp\\Nowhere.scp"));
    EXPECT_EQ(Log(), "");
    m_manager.Destroy();
    EXPECT_FALSE(m_manager.ReInit());
}

// `TABLE = {}` and `function TABLE.Initialize() trace = "TABLE lit" end`, compiled by luac
// in the 32-bit layout a game of that era ships.
std::string CompiledScript(const std::string& table)
{
    KitLua4Function init;
    init.source = "@" + table + ".lua";
    init.lineDefined = 2;
    init.maxStackSize = 1;
    init.lineInfo = { -1, 0, 2147483645 };
    init.strings = { "trace", table + " lit" };
    // The operands are indexes into the strings above: the text "TABLE lit" at 1 is pushed and
    // stored in the global `trace`, whose name is at 0.
    init.code = { "PUSHSTRING 1", "SETGLOBAL 0", "END" };
    KitLua4Function main;
    main.source = init.source;
    main.maxStackSize = 3;
    main.lineInfo = { 0, 2, 2147483645 };
    main.strings = { table, "Initialize" };
    main.functions = { init };
    // The first two instructions store a new table under its name. The next three push that table,
    // the key "Initialize" and the closure, and SETTABLE joins them and clears all three, hence
    // the stack size of 3.
    main.code = { "CREATETABLE 0", "SETGLOBAL 0", "GETGLOBAL 0", "PUSHSTRING 1", "CLOSURE 0 0", "SETTABLE 3 3", "END" };
    std::vector<uint8_t> bytes = KitLua4WriteChunk(main, { 4, 4, false });
    // Built from a range and not from a C string, because the binary chunk contains zero bytes
    // that would cut it short.
    return std::string(bytes.begin(), bytes.end());
}

// Takes compiled chunks through the four ways in: the root script at Create, the same at ReInit, a
// script load, and a script load in development mode.
TEST_F(ScriptManagerTest, CompiledScriptsRunFromEveryPlace)
{
    Write("Scp\\Global.scp", CompiledScript("ROOT"));
    ASSERT_TRUE(m_manager.Create("Scp\\Global.scp")) << Log();
    ASSERT_TRUE(m_manager.ReInit()) << Log();
    // ROOT has an Initialize as well, but a root script is merely executed and nobody calls it, so
    // `trace` is still unset.
    EXPECT_EQ(Global("trace"), "nil");
    DWORD handle = Load("scp\\Lamp.scp", CompiledScript("LAMP"));
    EXPECT_TRUE(m_manager.InitializeScript(handle));
    EXPECT_EQ(Global("trace"), "LAMP lit");
    m_host.development = true;
    DWORD dev = Load("scp\\Desk.scp", CompiledScript("DESK"));
    EXPECT_TRUE(m_manager.InitializeScript(dev));
    EXPECT_EQ(Global("trace"), "DESK lit");
    EXPECT_EQ(Log(), "");
}

TEST_F(ScriptManagerTest, DevelopmentModeReadsByPathWithoutRegardToCase)
{
    m_host.development = true;
    // The first line is not valid Lua; it is accepted because Lua's file loader skips an opening
    // line that starts with '#'.
    Write("Scp\\Global.scp", "#!first line\nroot = 1\n");
    ASSERT_TRUE(m_manager.Create("Scp\\Global.scp")) << Log();
    EXPECT_EQ(Global("root"), "1.000000");
    DWORD handle = Load("scp\\Door.scp", kDoor);
    // In development mode a script carries its full path as its file name, with the part after the
    // base path in upper case.
    EXPECT_EQ(m_manager.GetScript(handle)->GetFileName(), m_files.GetBasePath() + "CMN\\CMN\\SCP\\DOOR.SCP");

    // Thirty folders of nine characters with the start and the file name make 282 characters
    // before the base path is added. The file does exist, so the refusal comes from the length.
    std::string longName = "Scp\\";
    for (int i = 0; i < 30; ++i)
        longName += "gggggggg\\";
    longName += "Long.scp";
    Write(longName, "y = 1\n");
    m_log.Clear();
    EXPECT_FALSE(m_manager.Create(longName.c_str()));
    EXPECT_NE(Log().find("Erreur ( CScriptManager \\ Create ) : Chemin de script trop long"), std::string::npos);

    m_log.Clear();
    EXPECT_FALSE(m_manager.Create("Scp\\Nowhere.scp"));
    EXPECT_NE(Log().find("Cr\xe9"
                         "ation de table de script impossible"),
        std::string::npos);
}

TEST_F(ScriptManagerTest, TheDebuggerServerBracketsEveryCall)
{
    // Both the factory and the host's debugger flag must be set before Create, which is where the
    // server is made and attached.
    CScriptManager::SetDebugServerFactory(RecordingServer::Make);
    m_host.debugger = true;
    Write("Scp\\Global.scp", "root = 1\n");
    ASSERT_TRUE(m_manager.Create("Scp\\Global.scp"));
    DWORD handle = Load("scp\\Door.scp", kDoor);
    CItem* item = nullptr;
    m_manager.InitializeScript(handle);
    m_manager.ScriptUpdate(handle, 1);
    m_manager.ZoneClicNotifyScript(handle, "z", true, true);
    m_manager.SoundNotifyScript(handle, "s", false, true, 1);
    m_manager.SpriteAnimNotifyScript(handle, "s", "a", true, false, false);
    m_manager.SpriteNotifyScript(handle, "s", false, false);
    m_manager.ActionNotifyScript(handle, "s", "a", 0, 0);
    m_manager.WidgetNotifyScript(handle, "w", "Clic", item, "1");
    m_manager.UnInitializeScript(handle);
    m_manager.DestroyScript(handle);
    std::vector<std::string> expected = { "new 4660", "attach" };
    // Ten pairs for ten calls: Initialize, the seven notifications from Update to the widget,
    // UnInitialize, and DestroyScript, which runs UnInitialize once more. Loading Global.scp and
    // Door.scp adds no pair outside development mode.
    for (int i = 0; i < 10; ++i) {
        expected.push_back("begin SCP\\DOOR.SCP");
        expected.push_back("end");
    }
    EXPECT_EQ(DebugEvents(), expected);

    // In development mode the loading is bracketed too, under the path.
    m_host.development = true;
    DebugEvents().clear();
    // Create on an open manager closes the old one first, so the old server is disconnected,
    // detached and deleted before a new one is made.
    ASSERT_TRUE(m_manager.Create("Scp\\Global.scp"));
    handle = Load("scp\\Door.scp", kDoor);
    m_manager.Destroy();
    std::string base = m_files.GetBasePath();
    // The root script keeps the case it was asked for, while DOOR.SCP is in upper case. No pair
    // stands between the last "end" and "disconnect": the server is shut down before Destroy runs
    // the UnInitialize of the remaining script.
    EXPECT_EQ(DebugEvents(), (std::vector<std::string> { "disconnect", "detach", "delete", "new 4660", "attach",
                                 "begin " + base + "CMN\\CMN\\Scp\\Global.scp", "end",
                                 "begin " + base + "CMN\\CMN\\SCP\\DOOR.SCP", "end", "disconnect", "detach",
                                 "delete" }));
    EXPECT_EQ(CScriptManager::GetDebugServer(), nullptr);
}

TEST_F(ScriptManagerTest, BindingsOpenAndCloseWithTheState)
{
    ScriptBindings bindings;
    bindings.openPackage = [](lua_State* L) {
        lua_getglobal(L, "strfind"); // the standard libraries are there
        DebugEvents().push_back(lua_isfunction(L, -1) ? "open" : "open without libraries");
        lua_settop(L, 0);
    };
    // Registered once the debugger server is attached. Closing takes the server down first, then
    // unregisters these functions, and closes the package last.
    bindings.registerRawFunctions = [](lua_State*) { DebugEvents().push_back("register"); };
    bindings.unregisterRawFunctions = [](lua_State*) { DebugEvents().push_back("unregister"); };
    bindings.closePackage = [](lua_State*) { DebugEvents().push_back("close"); };
    CScriptManager::SetBindings(bindings);
    CScriptManager::SetDebugServerFactory(RecordingServer::Make);
    m_host.debugger = true;
    Open();
    m_manager.Destroy();
    // A second Destroy must do nothing, so the expected list holds one closing sequence.
    m_manager.Destroy();
    EXPECT_EQ(DebugEvents(), (std::vector<std::string> { "open", "new 4660", "attach", "register", "disconnect",
                                 "detach", "delete", "unregister", "close" }));
}

// A script function of the engine that notifies another script while the first one runs:
// the inner call neither disturbs the outer function's arguments nor fails on a table gone.
TEST_F(ScriptManagerTest, NotificationsNestedInsideAScriptCall)
{
    static CScriptManager* manager = &m_manager;
    static DWORD inner;
    // Uses `trace` without creating it; Outer.scp sets it when it loads, before any handler runs.
    inner = Load("scp\\Inner.scp",
        "INNER = {}\nfunction INNER.ZoneClicNotify(z) trace = trace .. 'inner ' .. z .. ';' return 1 end\n"
        "function INNER.UnInitialize() end\n");
    DWORD outer = Load("scp\\Outer.scp",
        "OUTER = {}\ntrace = ''\n"
        "function OUTER.ActionNotify(s, a) local r = Relay(s, a) trace = trace .. r .. ';' return 1 end\n"
        "function OUTER.UnInitialize() end\n");
    lua_register(m_manager.GetLuaState(), "Relay", [](lua_State* L) {
        // The inner notification runs on the same Lua state while this function's arguments are on
        // the stack. Argument 1 is read after it on purpose: it would be wrong if the inner call
        // had disturbed them.
        bool yes = manager->ZoneClicNotifyScript(inner, lua_tostring(L, 2), true, true);
        std::string text = std::string(lua_tostring(L, 1)) + (yes ? "+" : "-");
        lua_pushstring(L, text.c_str());
        return 1;
    });
    EXPECT_TRUE(m_manager.ActionNotifyScript(outer, "Porte", "Cave", 0, 0));
    EXPECT_EQ(Global("trace"), "inner Cave;Porte+;");

    // The script object stays under its handle but its table is gone. The zone call then logs an
    // error and returns true, so Relay answers "Porte+" again, without the "inner" entry.
    m_manager.SetValueWithName("INNER", SCRIPT_VALUE_NIL, nullptr);
    m_log.Clear();
    EXPECT_TRUE(m_manager.ActionNotifyScript(outer, "Porte", "Grenier", 0, 0));
    EXPECT_EQ(Global("trace"), "inner Cave;Porte+;Porte+;"); // a zone without its script goes on
    EXPECT_EQ(Log(), "Erreur dans CScript::ZoneClicNotify() : l'ex\xe9"
                     "cution d'une fonction du script INNER a rencontr\xe9 une erreur !\n");
    EXPECT_EQ(lua_gettop(m_manager.GetLuaState()), 0);
}

// Who asks: while a script's handler runs, the manager names it, the innermost when one
// handler leads to another's, and the outer one again once the inner one is over; nobody
// between handlers, whatever the handler did (a failing one too).
TEST_F(ScriptManagerTest, TheRunningScriptIsTheInnermostHandlersOwn)
{
    static CScriptManager* manager = &m_manager;
    static DWORD inner;
    static std::string asked;
    asked.clear();
    // Update asks before it raises its error, so the failing case shows both who was running and
    // that the failure leaves nobody marked as running.
    inner = Load("scp\\Hall.scp",
        "HALL = {}\nfunction HALL.SoundNotify(s) Ask() end\nfunction HALL.Update(t) Ask() error('x') end\n");
    // Asks on both sides of Relay, so the outer handle must come back once the inner handler has
    // ended: outer, inner, outer.
    DWORD outer = Load("scp\\Screen.scp",
        "SCREEN = {}\nfunction SCREEN.ActionNotify(s, a) Ask() Relay() Ask() return 1 end\n"
        "function SCREEN.WidgetNotify(n) Ask() end\nfunction SCREEN.Initialize() Ask() end\n");
    lua_register(m_manager.GetLuaState(), "Ask", [](lua_State*) {
        asked += std::to_string(manager->GetRunningScript()) + ";";
        return 0;
    });
    lua_register(m_manager.GetLuaState(), "Relay", [](lua_State*) {
        manager->SoundNotifyScript(inner, "5101", false, true, 1);
        return 0;
    });
    EXPECT_EQ(m_manager.GetRunningScript(), SCRIPT_NO_HANDLE);
    const std::string in = std::to_string(inner) + ";", out = std::to_string(outer) + ";";
    const struct {
        const char* what;
        std::function<void()> call;
        std::string said;
    } cases[] = {
        { "an action that leads to a sound's end", [&] { m_manager.ActionNotifyScript(outer, "a", "b", 0, 0); },
            out + in + out },
        { "a widget", [&] { m_manager.WidgetNotifyScript(outer, "w", "Clic", nullptr, ""); }, out },
        { "Initialize", [&] { m_manager.InitializeScript(outer); }, out },
        { "a failing update", [&] { m_manager.ScriptUpdate(inner, 10); }, in },
        { "an unknown handle", [&] { m_manager.SoundNotifyScript(999, "1", false, true, 1); }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        c.call();
        EXPECT_EQ(asked, c.said);
        // Checked after every case, including the failing update: a handle left behind would make
        // later questions name a script that is no longer running.
        EXPECT_EQ(m_manager.GetRunningScript(), SCRIPT_NO_HANDLE);
    }
}
