// The binding package over a Lua 4.0 state opened as the script manager opens it.
#include "core/Core.h"
#include "core/Interface.h"
#include "core/ScriptObject.h"
#include "log/Log.h"
#include "os/crtrand.h"
#include "os/debugout.h"
#include "platform/Input.h"
#include "script/lua4/Lua4.h"
#include "scriptapi/ScriptFunction.h"
#include "scriptapi/Tolua.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks the functions bound into Lua: which arguments they refuse, how they convert numbers, and
// what they answer without a core and then on small test cores. The fixture opens a fresh Lua
// state for each test, binds the package over the standard libraries and captures the log in
// m_log, where Lua errors are read as text. Run executes a chunk, Eval returns a value through the
// global "result", and ErrorOf expects a failure and returns its log. Tests that install a core
// remove it before they end, because the others count on having none.
int g_rand = 0;
// Replaces the runtime's generator, so a test picks the draw by setting g_rand before the call.
int FixedRand()
{
    return g_rand;
}

class ScriptPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLog();
        CScriptFunction::ResetForTests();
        // Swallows console output; the tests read the capture in m_log instead.
        Lua4SetConsoleWriter([](int, const char*, size_t) {});
        SetLogSwitch(true);
        OpenLog(nullptr, false, true);
        L = lua_open(1024);
        // The libraries come before the package, because its tonumber and tostring take the place
        // of the base ones. Opened afterwards, the base library would put its own back.
        lua_baselibopen(L);
        lua_iolibopen(L);
        lua_strlibopen(L);
        lua_mathlibopen(L);
        EXPECT_EQ(OpenScriptPackage(L), 1);
        // Drops what opening wrote, so a test finds only its own lines.
        m_log.Clear();
    }
    void TearDown() override
    {
        // The package and tolua are closed while the state still exists; lua_close must come last
        // of the three.
        CloseScriptPackage(L);
        tolua_close(L);
        lua_close(L);
        // Removes the FixedRand that the Random test installs, also when a failed assertion ended
        // that test early.
        os::SetCrtRandSource(nullptr);
        Lua4SetConsoleWriter(nullptr);
        CScriptFunction::ResetForTests();
        ResetLog();
    }

    // Runs a chunk; true when it ran without error.
    bool Run(const std::string& text) { return lua_dostring(L, text.c_str()) == 0; }

    // A global after a chunk that sets it.
    std::string Eval(const std::string& expression)
    {
        EXPECT_TRUE(Run("result = " + expression)) << expression << "\n" << m_log.Text();
        lua_getglobal(L, "result");
        // lua_tostring gives null for a value that is neither string nor number, which becomes
        // "<nil>". The text belongs to Lua, so it is copied before the stack is emptied.
        const char* text = lua_tostring(L, -1);
        std::string value = text ? text : "<nil>";
        lua_settop(L, 0);
        return value;
    }

    // The text of the error a chunk raises, from the log.
    std::string ErrorOf(const std::string& text)
    {
        m_log.Clear();
        EXPECT_FALSE(Run(text)) << text;
        return m_log.Text();
    }

    lua_State* L = nullptr;
    COsDebugCapture m_log;
};

TEST_F(ScriptPackageTest, EveryNameRefusesATableAndCallsNothing)
{
    // A marker: the loop also calls SetGameVersion with a table, and 4.5.6 at the end shows that
    // the refused call did not reach the function.
    CScriptFunction::SetGameVersion(4, 5, 6);
    for (int i = 0; i < GetScriptPackageSize(); ++i) {
        std::string name = GetScriptPackageName(i);
        m_log.Clear();
        EXPECT_FALSE(Run(name + "({})")) << name;
        std::string log = m_log.Text();
        size_t start = log.find("\n/** LUA ERROR\n");
        ASSERT_NE(start, std::string::npos) << name << ": " << log;
        std::string first = "error in function '" + name + "'.\n";
        EXPECT_EQ(log.compare(start + 15, first.size(), first), 0) << log;
    }
    EXPECT_EQ(CScriptFunction::GetGameVersion(), "4.5.6");
}

TEST_F(ScriptPackageTest, ClosingClearsEveryNameAndTheBaseConversions)
{
    // TearDown closes the package again on the same state, so closing must bear being done twice.
    CloseScriptPackage(L);
    for (int i = 0; i < GetScriptPackageSize(); ++i) {
        lua_getglobal(L, GetScriptPackageName(i));
        EXPECT_EQ(lua_type(L, -1), LUA_TNIL) << GetScriptPackageName(i);
        lua_settop(L, 0);
    }
    // Closing does not bring the base library's versions back: both names are left nil.
    lua_getglobal(L, "tonumber");
    lua_getglobal(L, "tostring");
    EXPECT_EQ(lua_type(L, -1), LUA_TNIL);
    EXPECT_EQ(lua_type(L, -2), LUA_TNIL);
    lua_settop(L, 0);
}

TEST_F(ScriptPackageTest, UserTypesInOrderAndTheScriptTag)
{
    const char* names[] = {"CScript", "CPage", "CItem", "C3DVector", "CMenu", "CQuaternion"};
    int previous = LUA_NOTAG;
    for (const char* name : names) {
        int tag = tolua_tag(L, name);
        EXPECT_NE(tag, LUA_NOTAG) << name;
        // The first type has no predecessor; from the second on, each tag must be greater than the
        // one before, which fixes the order of registration.
        if (previous != LUA_NOTAG) {
            EXPECT_GT(tag, previous) << name;
        }
        previous = tag;
    }
    EXPECT_EQ(tolua_tag(L, "CNothing"), LUA_NOTAG);
    // Only the address is used, as a userdata value; the type check looks at the tag, not at the
    // int.
    int object = 0;
    lua_pushusertag(L, &object, tolua_tag(L, "CScript"));
    EXPECT_TRUE(tolua_istype(L, 1, tolua_tag(L, "CScript"), 0));
    EXPECT_FALSE(tolua_istype(L, 1, tolua_tag(L, "CItem"), 0));
    // Slot 2 now holds nil, which passes for a user type or a string but not for a number.
    lua_pushnil(L);
    EXPECT_TRUE(tolua_istype(L, 2, tolua_tag(L, "CItem"), 0));
    EXPECT_TRUE(tolua_istype(L, 2, LUA_TSTRING, 0));
    EXPECT_FALSE(tolua_istype(L, 2, LUA_TNUMBER, 0));
    // Slot 3 lies past the top of the stack. A missing argument fails the check unless the last
    // parameter, 1, marks it as optional.
    EXPECT_FALSE(tolua_istype(L, 3, LUA_TNUMBER, 0));
    EXPECT_TRUE(tolua_istype(L, 3, LUA_TNUMBER, 1));
    EXPECT_TRUE(tolua_isnoobj(L, 3));
    EXPECT_FALSE(tolua_isnoobj(L, 2));
    lua_settop(L, 0);
}

TEST_F(ScriptPackageTest, Random)
{
    os::SetCrtRandSource(FixedRand);
    // The draw is scaled onto 0 to n with both ends included: for n = 10, a draw of 0 gives 0,
    // 16384 gives 5 and 32767 gives 10. With n = 0 the answer stays 0.
    struct Case {
        int r;
        const char* call;
        const char* result;
    } cases[] = {
        {16384, "Random(10)", "5"}, {32767, "Random(10)", "10"}, {0, "Random(10)", "0"},
        {32767, "Random(0)", "0"},  {12345, "Random(0)", "0"},
    };
    for (const Case& c : cases) {
        g_rand = c.r;
        EXPECT_EQ(Eval(c.call), c.result) << c.r << " " << c.call;
    }
}

TEST_F(ScriptPackageTest, TheRuntimeGeneratorStaysBelow32768)
{
    os::CrtSrand(1);
    EXPECT_EQ(os::CrtRand(), 41); // the runtime's first number after seed 1
    // Random reaches its full n at a draw of 32767, so a larger draw could take it past n.
    for (int i = 0; i < 1000; ++i) {
        int r = os::CrtRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST_F(ScriptPackageTest, Conversions)
{
    // Both conversions cut toward zero, so -3.9 gives -3 and not -4. tonumber turns nil and
    // unreadable text into 0, and tostring drops the fraction.
    struct Case {
        const char* expression;
        const char* result;
    } cases[] = {
        {"tonumber(\"3.9\")", "3"}, {"tonumber(\"-3.9\")", "-3"}, {"tonumber(nil)", "0"},
        {"tonumber(\"abc\")", "0"}, {"tonumber(12)", "12"},       {"tostring(7.8)", "7"},
        {"tostring(-7.8)", "-7"},   {"tostring(\"5.5\")", "5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.result) << c.expression;

    // An explicit nil is accepted by tonumber but a missing argument is not, and the base
    // library's second argument is refused. tostring refuses nil as well as a table.
    const char* errors[][2] = {
        {"tonumber(\"1\", 10)", "tonumber"}, {"tostring(nil)", "tostring"},
        {"tostring({})", "tostring"},        {"SaveNothing = tonumber()", "tonumber"},
    };
    for (const auto& e : errors) {
        std::string log = ErrorOf(e[0]);
        EXPECT_NE(log.find(std::string("\n/** LUA ERROR\n")), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("error in function '") + e[1] + "'."), std::string::npos) << log;
    }
}

TEST_F(ScriptPackageTest, PrintCallsTheBoundTostring)
{
    // Lua's print calls the global tostring, here the bound one. That takes numbers or text that
    // reads as a number, so "5.5" would pass while "x" raises the error under tostring's name.
    std::string log = ErrorOf("print(\"x\")");
    EXPECT_NE(log.find("error in function 'tostring'."), std::string::npos) << log;
}

TEST_F(ScriptPackageTest, GameVersionAndLog)
{
    EXPECT_TRUE(Run("SetGameVersion(1, 2, 3)"));
    EXPECT_EQ(Eval("GetGameVersion()"), "1.2.3");
    EXPECT_TRUE(Run("SetGameVersion(1, 12, 3)"));
    EXPECT_EQ(Eval("GetGameVersion()"), "1.12.3");
    // Text that reads as a number is accepted, and 7.9 is cut to 7.
    EXPECT_TRUE(Run("SetGameVersion(\"2\", 0, 7.9)"));
    EXPECT_EQ(Eval("GetGameVersion()"), "2.0.7");

    m_log.Clear();
    // The percent signs must come out unchanged, which shows that the text is not used as a
    // format.
    EXPECT_TRUE(Run("Log(\"50%s %d\")"));
    EXPECT_NE(m_log.Text().find("50%s %d\n"), std::string::npos) << m_log.Text();
    EXPECT_TRUE(Run("Log(nil)"));
}

// Without a core: the neutral answers, and nothing is reached.
TEST_F(ScriptPackageTest, CoreFunctionsWithoutACore)
{
    // The neutral answer depends on the function: an empty string, -1, 0, or no value at all,
    // which Eval writes as "<nil>".
    struct Case {
        const char* expression;
        const char* result;
    } cases[] = {
        {"GetPuzzle()", ""},
        {"ShowMessageHBox(-1, \"bg.spr\", 3, 1, 0)", "-1"},
        {"ShowMessageTBox(-1, nil, \"text\", 1, 0)", "-1"},
        {"ChangeCursor(3)", "-1"},
        {"GetCurScript()", "-1"},
        {"CloseMessageBox()", "-1"},
        {"SetCursor(3, \"c.spr\")", "-1"},
        {"BuildCmnPath(\"a.scp\")", ""},
        {"SendCommand(\"x\", \"y\")", "<nil>"},
        {"IsRenderHardware()", "0"},
        {"ReInitGame()", "-1"},
        {"ExecuteScript(\"a.scp\")", "-1"},
        {"StartPuzzle(\"p\")", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.result) << c.expression;

    // The position is stored even without a core, cut toward zero: -3.7 gives -3 and 2.9 gives 2.
    EXPECT_EQ(Eval("SetMousePos(-3.7, 2.9)"), "0");
    EXPECT_EQ(g_CursorX, -3);
    EXPECT_EQ(g_CursorY, 2);

    m_log.Clear();
    EXPECT_TRUE(Run("StopPuzzle()"));
    EXPECT_NE(m_log.Text().find("Erreur( CCore \\ StopPuzzle ) : Erreur aucun module en cours !"), std::string::npos)
        << m_log.Text();
    EXPECT_TRUE(Run("StopPuzzleIm() PausePuzzle() ResumePuzzle() SkipFlips(2) ClearInputEvent()"));
}

// The item, widget, menu and page functions without a core: their failure results.
TEST_F(ScriptPackageTest, ItemAndMenuFunctionsWithoutACore)
{
    // The functions that create an item give nil here, while those that act on a named one give
    // -1.
    struct Case {
        const char* expression;
        const char* result;
    } cases[] = {
        {"CreateTextItem('t', -1, 0, 0, 0, 0.1, 0.1, 1, 2, 3, 'HA_LEFT', 'VA_TOP')", "<nil>"},
        {"CreateSprItem('s', 'a.spr', 0, 0, 0, 1)", "<nil>"},
        {"CreateLstBoxItem('l', 'a.spr', 0, 0, 0, 0.1, 0.1)", "<nil>"},
        {"CreateJpegItem('j', 'a.jpg', 0, 0, 0, 0)", "<nil>"},
        {"DestroyItemByName('s')", "-1"},
        {"AddLstLine('l', 'x')", "-1"},
        {"SetVisibleItem('s', 1)", "-1"},
        {"SetNotifyZone('z', 1)", "-1"},
        {"GetWidgetItem('w')", ""},
        {"SetNotifyWidget('w', 1)", "-1"},
        {"GetMenuPtr()", "<nil>"},
        {"SetTxtTxtItem('Menu', 'p', 'i', 't')", "-1"},
        {"PauseSoundMenu('Music')", "-1"},
        {"SetSliderLevel(nil, 'p', 'i', 1)", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    m_log.Clear();
    EXPECT_EQ(Eval("DisplayMenu(1)"), "-1");
    EXPECT_NE(m_log.Text().find("Erreur ( DisplayMenu ) : Erreur pointeur de jeu invalide !"), std::string::npos)
        << m_log.Text();
}

// A core whose module factory knows one name; its queue drained by hand.
class ModuleCore : public CCore {
public:
    class Module : public CScriptObject {
    public:
        explicit Module(const char* name) { m_name = name; }
        bool Start() override { return true; }
    };
    class Screen : public CInterface {
    public:
        // The number GetCurScript must report once this screen is the current interface.
        Screen() { m_scriptHandle = 42; }
    };
    void StartPuzzle(const char* name) override
    {
        // The null test comes first because a std::string must not be built from a null pointer.
        // Another name posts nothing.
        if (name && std::string(name) == "Jeu")
            PostStartPuzzle(new Module(name));
    }
    void Drain() { DrainEvents(); }
};

TEST_F(ScriptPackageTest, ModulesFlipsAndClicksReachTheCore)
{
    auto* core = new ModuleCore;
    CCore::SetInstance(core);
    // The script gets 0 for an unknown name as well as a known one, so the event queue is what
    // tells them apart.
    EXPECT_EQ(Eval("StartPuzzle(\"Inconnu\")"), "0");
    EXPECT_TRUE(core->GetEvents().empty()) << "a name the factory does not know starts nothing";
    EXPECT_EQ(Eval("StartPuzzle(\"Jeu\")"), "0");
    // Starting only posts an event; the module is the running one after this drain.
    core->Drain();
    EXPECT_EQ(Eval("GetPuzzle()"), "Jeu");
    EXPECT_EQ(Eval("GetCurScript()"), "-1") << "no interface and no menu";
    core->SetCurInterface(new ModuleCore::Screen);
    EXPECT_EQ(Eval("GetCurScript()"), "42");
    EXPECT_TRUE(Run("PausePuzzle()"));
    EXPECT_TRUE(core->IsModulePaused());
    EXPECT_TRUE(Run("ResumePuzzle()"));
    EXPECT_FALSE(core->IsModulePaused());
    // Stopping marks the module as closing but leaves it running, so GetPuzzle still names it
    // until the drain. StopPuzzleIm further down needs no drain.
    EXPECT_EQ(Eval("StopPuzzle()"), "0");
    EXPECT_TRUE(core->GetRunningModule()->IsClosing());
    EXPECT_EQ(Eval("GetPuzzle()"), "Jeu") << "it ends at the next drain";
    core->Drain();
    EXPECT_EQ(Eval("GetPuzzle()"), "");
    EXPECT_TRUE(Run("StartPuzzle(\"Jeu\")"));
    core->Drain();
    EXPECT_EQ(Eval("StopPuzzleIm()"), "0");
    EXPECT_EQ(Eval("GetPuzzle()"), "") << "ended at once";
    // With no module: the core's one line and nothing queued.
    m_log.Clear();
    EXPECT_EQ(Eval("StopPuzzle()"), "0");
    EXPECT_TRUE(core->GetEvents().empty());
    EXPECT_NE(m_log.Text().find("Erreur( CCore \\ StopPuzzle ) : Erreur aucun module en cours !"), std::string::npos);

    EXPECT_TRUE(Run("SkipFlips(2)"));
    EXPECT_EQ(core->GetFlipSkip(), 2);
    g_MouseButtons = 1;
    core->LatchMouseButtons();
    EXPECT_TRUE(core->IsFreshLeftPress());
    // The press is dropped although g_MouseButtons still holds 1: the latched state is cleared,
    // not the button.
    EXPECT_TRUE(Run("ClearInputEvent()"));
    EXPECT_FALSE(core->IsFreshLeftPress());
    // A global that outlives the core, so it is put back for the tests that follow.
    g_MouseButtons = 0;
    CCore::SetInstance(nullptr);
}

// A core that is made but not started: the cursor slots, the data path, the queue.
TEST_F(ScriptPackageTest, CoreFunctionsOnACore)
{
    CCore::SetInstance(new CCore);
    CCore::Existing()->GetFileManager().SetBasePath("D:\\Jeu\\Datas\\");
    // One handle above the cursor slots and one below them; both must be refused with the same
    // line.
    for (const char* call : {"SetCursor(16, \"c.spr\")", "SetCursor(-1, \"c.spr\")"}) {
        m_log.Clear();
        EXPECT_EQ(Eval(call), "-1") << call;
        EXPECT_NE(m_log.Text().find("Erreur( CCore \\ Cursor ) : Erreur handle curseur invalide !\n"), std::string::npos)
            << m_log.Text();
    }
    EXPECT_EQ(Eval("BuildCmnPath(\"a.scp\")"), "D:\\Jeu\\Datas\\CMN\\CMN\\a.scp");
    EXPECT_EQ(Eval("GetTime()"), "0");
    EXPECT_EQ(Eval("ChangeCursor(3)"), "-1"); // no main interface
    EXPECT_EQ(Eval("ShowCursor(0)"), "0");
    EXPECT_FALSE(CCore::Existing()->IsCursorVisible());
    CCore::SetInstance(nullptr);
}

TEST_F(ScriptPackageTest, RawFunctionsRegisterAndGo)
{
    // These three are registered apart from the package, directly on the state, and the call also
    // records that state in g_pScriptLuaState.
    CScriptFunction::RegisterRawFunctions(L);
    EXPECT_EQ(g_pScriptLuaState, L);
    for (const char* name : {"SetCurChapter", "SetCurSubChapter", "GetCard"}) {
        lua_getglobal(L, name);
        EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION) << name;
        lua_settop(L, 0);
    }
    EXPECT_EQ(Eval("GetCard(1)"), "-1") << "no documentation base";
    CScriptFunction::UnregisterRawFunctions(L);
    for (const char* name : {"SetCurChapter", "SetCurSubChapter", "GetCard"}) {
        lua_getglobal(L, name);
        EXPECT_EQ(lua_type(L, -1), LUA_TNIL) << name;
        lua_settop(L, 0);
    }
}

} // namespace
