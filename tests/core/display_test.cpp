// The core's display: resolution and depth from the configuration, the
// hardware check, the window procedure and game clock, and the rebuild.
#include "core_fixture.h"

#include "core/Menu.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "gfx2d/Transition.h"
#include "kit/current_scene.h"
#include "os/gdi_bitmap.h"
#include "kit/level_writer.h"
#include "script/lua4/Lua4.h"

#include <algorithm>

using namespace coretest;

namespace {

// One row of the table: the text given to bScreenResolution and the display the core must come up
// with. In the rows below, `high` is false for 640x480 and true for each larger size.
struct ResolutionCase {
    const char* value; // null: no key
    uint16_t width, height;
    bool high;
};

// Of the values tried, 1, 2 and 3 choose a larger display. A number out of that range, a negative
// one, text that is no number and a missing key all fall back to 640x480 without making
// CreateWindow fail.
TEST_F(CoreFixture, ResolutionFromTheConfiguration)
{
    const ResolutionCase cases[] = {
        { "0", 640, 480, false },
        { "1", 800, 600, true },
        { "2", 1024, 768, true },
        { "3", 1280, 1024, true },
        { "7", 640, 480, false },
        { "-1", 640, 480, false },
        { "x", 640, 480, false },
        { nullptr, 640, 480, false },
    };
    // Each pass needs a core of its own: the configuration is written first, then the core is made
    // and its window opened, so a value cannot carry over from the row before.
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        // A null value writes an empty configuration, which is the missing key. Writing
        // "bScreenResolution=" with nothing after it would test an empty value instead.
        Config(c.value ? std::string("bScreenResolution=") + c.value : "");
        CCore* core = NewCore();
        ASSERT_TRUE(core->CreateWindow());
        EXPECT_EQ(core->GetDisplayWidth(), c.width);
        EXPECT_EQ(core->GetDisplayHeight(), c.height);
        EXPECT_EQ(core->IsHighResolution(), c.high);
        EXPECT_TRUE(core->IsWindowReady());
        // Setting no instance ends the core. That comes before Clean(), so the next pass starts
        // with neither a core nor its configuration.
        CCore::SetInstance(nullptr);
        Clean();
    }
}

TEST_F(CoreFixture, HardwareDisplaySetsTheDirect3DStatesInOrder)
{
    Config("bUseHardware=1");
    CCore* core = NewCore();
    ASSERT_TRUE(core->CreateWindow());
    EXPECT_TRUE(core->IsHardware());
    EXPECT_TRUE(core->GetDirectDrawWindow()->m_mode & DXMODE_DIRECT3D);
    // With hardware the work format is fixed at A8R8G8B8. The software display takes the screen's
    // own format instead, as the next test checks.
    EXPECT_EQ(core->GetWorkFormat(), PixelFormatFromId(PFID_A8R8G8B8));
    ASSERT_NE(g_D3DDevice, nullptr);
    // Both kinds of call go into one list, so their order relative to each other is checked too. A
    // render state has two arguments (state, value) and a texture stage state three (stage, state,
    // value), which is why the rows below differ in length.
    std::vector<std::vector<DWORD>> states;
    for (const D3DCALLRECORD& call : g_D3DDevice->Calls())
        if (call.name == "SetRenderState" || call.name == "SetTextureStageState")
            states.push_back(call.args);
    const std::vector<std::vector<DWORD>> expected = {
        { D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE },
        { D3DRENDERSTATE_CULLMODE, D3DCULL_NONE },
        { 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1 },
        { 0, D3DTSS_COLORARG1, D3DTA_TEXTURE },
        { 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE },
        { 0, D3DTSS_MAGFILTER, D3DTFG_LINEAR },
        { 0, D3DTSS_MINFILTER, D3DTFN_LINEAR },
        { 0, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR },
    };
    // This must be an ASSERT: with fewer than eight recorded states, begin() + expected.size() in
    // the next line would run past the end. Only the first eight are compared, so states set later
    // do not matter.
    ASSERT_GE(states.size(), expected.size());
    EXPECT_EQ(std::vector<std::vector<DWORD>>(states.begin(), states.begin() + expected.size()), expected);
}

TEST_F(CoreFixture, WithoutAHardwareDeviceTheDisplayIsSoftware)
{
    Config("bUseHardware=1");
    auto& devices = dxstandin::GetMachine().devices;
    // Removes the HAL device from the machine while the configuration still asks for hardware.
    // erase() returns the iterator after the removed entry, so the loop steps on by itself only
    // when it keeps one.
    for (auto it = devices.begin(); it != devices.end();)
        it = it->name == "Direct3D HAL" ? devices.erase(it) : it + 1;
    CCore* core = NewCore();
    ASSERT_TRUE(core->CreateWindow());
    EXPECT_FALSE(core->IsHardware());
    EXPECT_FALSE(core->GetDirectDrawWindow()->m_mode & DXMODE_DIRECT3D);
    // No device is created at all, so code that draws has to go by IsHardware() or a null check
    // and not by the configured value.
    EXPECT_EQ(g_D3DDevice, nullptr);
    EXPECT_EQ(core->GetWorkFormat(), core->GetScreenFormat());
}

TEST_F(CoreFixture, AWindowTakesTheDesktopsDepthIntoTheConfiguration)
{
    struct Case {
        DWORD desktop;
        const char* before;
        const char* after;
    };
    // Each row starts from the value opposite to the desktop's depth: 16 bits with the key at 1
    // must end at 0, and 32 bits with the key at 0 must end at 1. A core that left the key alone
    // would fail both.
    const Case cases[] = { { 16, "1", "0" }, { 32, "0", "1" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        Config(std::string("bUse32BitsScreen=") + c.before);
        // The desktop's depth has to be set before CreateWindow, which is the call that reads it
        // and writes the key back.
        dxstandin::GetMachine().desktop.bitsPerPixel = c.desktop;
        CCore* core = NewCore();
        ASSERT_TRUE(core->CreateWindow());
        EXPECT_EQ(ReadKey("bUse32BitsScreen"), c.after);
        EXPECT_EQ(core->GetScreenFormat().bpp, c.desktop);
        CCore::SetInstance(nullptr);
        Clean();
    }
}

// Game time is counted in milliseconds from the first activation, not from the clock's own zero.
// With the clock at 100 s when the window becomes active, 5250 ms later the answer is 5250 and not
// 105250.
TEST_F(CoreFixture, GameTimeStandsStillWhileInactive)
{
    Config("");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    HWND window = core->GetDirectDrawWindow()->m_window;
    m_time.SetSeconds(100.0);
    SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
    m_time.Advance(5250);
    EXPECT_EQ(core->UpdateGameTime(), 5250);
    SendMessageA(window, WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(core->IsWindowReady());
    m_time.Advance(10000); // ten seconds away
    SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(core->IsWindowReady());
    // The ten seconds away are left out: the clock has moved on by 15250 ms since the first
    // activation, yet the time is still 5250. The next 1000 ms in the foreground then give 6250.
    EXPECT_EQ(core->UpdateGameTime(), 5250);
    m_time.Advance(1000);
    EXPECT_EQ(core->UpdateGameTime(), 6250);
}

TEST_F(CoreFixture, WindowProcedureRefusesTheScreenSaverOnly)
{
    Config("");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    HWND window = core->GetDirectDrawWindow()->m_window;
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & LONG(WS_SYSMENU), LONG(WS_SYSMENU));
    // The answer 0 refuses the screen saver. It is checked through the window's message dispatch
    // and by a direct call to WindowProc, so both the registration of the procedure and its answer
    // are covered.
    EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(CCore::WindowProc(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    // The copy-data message passes on without a debugger server.
    EXPECT_EQ(CCore::WindowProc(window, WM_USER + 5, 0, 0), DefWindowProcA(window, WM_USER + 5, 0, 0));
}

TEST_F(CoreFixture, TheWindowClassTakesTheArrowAndTheProgramsIcon)
{
    Config("");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    HWND window = core->GetDirectDrawWindow()->m_window;
    // Handles can be compared here because LoadCursorA and LoadIconA give shared ones: loading the
    // same resource again returns the same handle as the one in the window class.
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HCURSOR), reinterpret_cast<LONG_PTR>(LoadCursorA(nullptr, IDC_ARROW)));
    LONG_PTR icon = reinterpret_cast<LONG_PTR>(LoadIconA(AppGetInstance(), MAKEINTRESOURCEA(101)));
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICON), icon);
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICONSM), icon);
    // The rebuild at the end of the creation opened the window again: the class keeps them.
    ASSERT_TRUE(core->RebuildDisplay());
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICON), icon);
}

// Recording stand-ins of the objects the rebuild walks.
class FakeTransition : public CTransitionBase {
public:
    void Start() override { Calls().push_back("Transition.Start"); }
    void Finish() override { Calls().push_back("Transition.Finish"); }
    void Update(int32_t) override { }
    bool Draw() override { return false; }
    void SetRunning(uint8_t) override { }
    void SetParams(const void*) override { }
    // The two surface methods are logged as Release and Refresh, so those are the words to look
    // for in the expected lists of the rebuild tests.
    void ReleaseSurfaces() override { Calls().push_back("Transition.Release"); }
    void CreateSurfaces() override { Calls().push_back("Transition.Refresh"); }
};

// Says each call. Its one item says what the display asks of it.
class FakeScene : public CScene {
public:
    FakeScene()
    {
        auto* record = new ITEM; // the scene deletes it, and its item
        record->item = new FakeItem("placed");
        AddItem(record);
    }
    // Neither this override nor UnActivate calls CScene's version. Entering or leaving the scene
    // only leaves a line in Calls(), which is how the tests can tell that a rebuild does neither.
    bool Activate() override
    {
        Calls().push_back("Scene.Activate");
        return true;
    }
    void UnActivate() override { Calls().push_back("Scene.UnActivate"); }
};

// The scripts' globals, "<name> <type> <value>" in the order of their names (the
// value of a number or a string; a function's or a table's is its type alone).
std::vector<std::string> ScriptGlobalsNow()
{
    using namespace lua4;
    lua_State* L = CCore::Existing()->GetScriptManager()->GetLuaState();
    std::vector<std::string> globals;
    lua_getglobals(L);
    lua_pushnil(L);
    // lua_next takes the key from the stack and pushes the next key and its value, or nothing at
    // the end. The key must therefore be back on top, unchanged, at the start of each turn.
    while (lua_next(L, -2)) {
        // The key's type is checked first because lua_tostring turns a number into a string in
        // place. Doing that to a key would break the walk, so a key that is no string is written
        // as "?".
        std::string line = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "?";
        line += std::string(" ") + lua_typename(L, lua_type(L, -1));
        if (lua_type(L, -1) == LUA_TNUMBER || lua_type(L, -1) == LUA_TSTRING)
            line += std::string(" ") + lua_tostring(L, -1);
        globals.push_back(line);
        // Drops the value and keeps the key for the next lua_next.
        lua_settop(L, -2);
    }
    // The last lua_next has already removed the key, so this drops the table of globals and leaves
    // the stack as it was found.
    lua_settop(L, -2);
    // A Lua table has no fixed order of traversal. Without the sort, two equal sets of globals
    // could compare as different.
    std::sort(globals.begin(), globals.end());
    return globals;
}

class FakeModule : public CScriptObject {
public:
    explicit FakeModule(const char* name)
        : m_name(name)
    {
    }
    ~FakeModule() override { Calls().push_back("~" + m_name); }
    void Release() override { Calls().push_back(m_name + ".Release"); }
    void Refresh() override { Calls().push_back(m_name + ".Refresh"); }
    std::string m_name;
};

class GameCore : public CCore {
public:
    // The game core ends itself while its factory overrides still exist.
    ~GameCore() override { Destroy(); }
    // Modules waiting on the stack, owned by the test.
    void Stack(std::vector<SModuleEntry> entries) { m_moduleStack = std::move(entries); }
    // Code 0 gives no transition; any other code gives a fake, which DestroyTransition below
    // deletes.
    CTransitionBase* CreateTransition(int code) override
    {
        Calls().push_back("CreateTransition " + std::to_string(code));
        return code == 0 ? nullptr : new FakeTransition;
    }
    void DestroyTransition(CTransitionBase* transition) override
    {
        Calls().push_back("DestroyTransition");
        delete transition;
    }
    // Logs before calling the core's version, so "ReleaseItems" stands ahead of the lines its
    // items write. RefreshItems does the same.
    void ReleaseItems() override
    {
        Calls().push_back("ReleaseItems");
        CCore::ReleaseItems();
    }
    void RefreshItems() override
    {
        Calls().push_back("RefreshItems");
        CCore::RefreshItems();
    }
    // A window that cannot be opened again while this is set.
    bool CreateWindow() override { return !m_windowFails && CCore::CreateWindow(); }
    bool m_windowFails = false;
};

TEST_F(CoreFixture, RebuildReleasesAndRecreatesInOrder)
{
    Config("bUseHardware=1");
    GameCore* core = new GameCore;
    CCore::SetInstance(core);
    auto* save = new FakeSaveManager;
    ASSERT_TRUE(CreateCore(core, nullptr, save));
    ASSERT_TRUE(core->IsHardware());
    core->AddItem(new FakeItem("a"));
    core->StartTransition(25);
    auto* scene = new FakeScene;
    kit::EnterScene(core, scene);
    FakeModule running("running"), lower("lower"), upper("upper");
    FakeInterface lowerScreen("lower's screen");
    core->SetRunningModule(&running);
    core->Stack({ { &lower, &lowerScreen }, { &upper, nullptr } });
    size_t surfaces = dxstandin::LiveSurfaces();
    EXPECT_NE(core->GetSpriteTexture(16)->m_surface, nullptr);

    const std::vector<std::string> globals = ScriptGlobalsNow();
    // Creating the core already ends with a rebuild and entering the scene logs too, so the list
    // is emptied to hold the calls of this one rebuild.
    Calls().clear();
    ASSERT_TRUE(core->RebuildDisplay());
    // The scene is neither left nor entered: its items let their pictures go and
    // make them again in place.
    const std::vector<std::string> expected = { "ReleaseItems", "Item.Release a", "Transition.Release",
        "World.Release", "Item.ReleaseDisplay placed", "running.Release", "lower.Release", "Interface.Release",
        "upper.Release", "Save.Release", "Interface.Release", "Interface.Refresh", "running.Refresh",
        "lower.Refresh", "Interface.Refresh", "upper.Refresh", "Save.Init 20", "Item.RestoreDisplay placed",
        "World.Restore", "Transition.Refresh", "RefreshItems", "Item.Refresh a" };
    // The restoring half mirrors the releasing half: the main interface goes last and returns
    // first, the core's items go first and return last. Inside the modules' group the order is the
    // same both times: the running one, then the stack from its bottom, each followed by its
    // interface. "upper" waits with a null interface, so no interface line follows it.
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(ScriptGlobalsNow(), globals) << "a rebuild sets no global of the scripts";
    // As many surfaces live after the rebuild as before it, so those released were made again and
    // none was made twice.
    EXPECT_EQ(dxstandin::LiveSurfaces(), surfaces);
    EXPECT_EQ(core->GetSpriteTexture(200)->m_width, 256u);

    // Without a current scene no scene's item is asked.
    kit::LeaveScene(core);
    // Leaving the scene logs Scene.UnActivate itself. The list has to be cleared after it, or the
    // check below would see that line.
    Calls().clear();
    ASSERT_TRUE(core->RebuildDisplay());
    EXPECT_FALSE(HasCall("Item.ReleaseDisplay placed"));
    EXPECT_FALSE(HasCall("Scene.UnActivate"));
    // The modules and the interface are locals of this test. The core must let go of them before
    // they leave scope, because it is ended later.
    core->SetRunningModule(nullptr);
    core->Stack({});
}

// A window that cannot be opened again: the rebuild says so and ends with the
// display released, the scripts' globals as they were.
TEST_F(CoreFixture, ARebuildWhoseWindowCannotBeOpenedAgainSaysSoAndSetsNoGlobal)
{
    Config("");
    GameCore* core = new GameCore;
    CCore::SetInstance(core);
    ASSERT_TRUE(CreateCore(core));
    kit::EnterScene(core, new FakeScene);
    const std::vector<std::string> globals = ScriptGlobalsNow();
    Calls().clear();
    // Raised only now, since CreateCore needs the window to open. From here the rebuild finds that
    // its window cannot be opened.
    core->m_windowFails = true;
    EXPECT_FALSE(core->RebuildDisplay());
    EXPECT_EQ(LogCount("Erreur( CCore \\ Create ) : Erreur creation fenetre !"), 1u);
    // The releasing half has run and the restoring half has not: the placed item gave up its
    // display and was not asked to take it back.
    EXPECT_TRUE(HasCall("Item.ReleaseDisplay placed"));
    EXPECT_FALSE(HasCall("Item.RestoreDisplay placed"));
    EXPECT_FALSE(HasCall("Scene.UnActivate"));
    EXPECT_EQ(ScriptGlobalsNow(), globals);
}

TEST_F(CoreFixture, DeactivationPostsARebuildThatKeepsTheWindow)
{
    Config("");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    HWND window = core->GetDirectDrawWindow()->m_window;
    SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
    core->RunFrame();
    Calls().clear();
    // Counted after the core is up, so that any surface created by the rebuild would show as a
    // difference at the end.
    unsigned created = dxstandin::CallCount("IDirectDraw4::CreateSurface");
    SendMessageA(window, WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(core->IsWindowReady());
    // The rebuild posted by the deactivation stays queued here. The first frame after the window
    // is active again carries it out.
    core->RunFrame();
    EXPECT_FALSE(HasCall("Interface.Release")) << "no frame runs while inactive";
    SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(core->IsWindowReady());
    core->RunFrame();
    EXPECT_TRUE(HasCall("Interface.Release"));
    EXPECT_TRUE(HasCall("Interface.Refresh"));
    EXPECT_EQ(core->GetDirectDrawWindow()->m_window, window);
    EXPECT_EQ(dxstandin::CallCount("IDirectDraw4::CreateSurface"), created) << "the display is not opened again";
}

TEST_F(CoreFixture, TheWindowLostAndFoundAgainKeepsTheCurrentLevel)
{
    Config("");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    m_folder.Make("Datas/CMN/CMN/Lvl/x");
    // The script counts its own calls in two globals, so the test can see from outside whether the
    // scene was entered or left again.
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Hall.scp")
        << "HALL = {}\nnInit = 0\nnUnInit = 0\n"
           "function HALL.Initialize() nInit = nInit + 1 end\n"
           "function HALL.UnInitialize() nUnInit = nUnInit + 1 end\n";
    std::vector<uint8_t> level
        = KitWriteLevel(KitParseLevel("level Manor\ndecor House\nscene 0 Hall script Scp\\Hall.scp\n"));
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Lvl/manor.lvl", std::ios::binary)
        .write(reinterpret_cast<const char*>(level.data()), std::streamsize(level.size()));
    HWND window = core->GetDirectDrawWindow()->m_window;
    SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(core->PostLoadLevel("Lvl\\manor.lvl"));
    ASSERT_TRUE(core->PostSetStateLevel("Manor", "House", "Hall", ""));
    core->RunFrame();
    core->RunFrame();
    CScene* hall = core->GetCurrentScene();
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(ScriptNumber("nInit"), 1.0f);

    Calls().clear();
    // No frame runs between the two messages. The rebuild is still pending when the window is
    // back, and the single frame below performs it.
    SendMessageA(window, WM_ACTIVATEAPP, 0, 0);
    SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
    core->RunFrame();
    // The thumbnails made again; the scene neither left nor entered again.
    EXPECT_TRUE(HasCall("Save.Init 20"));
    EXPECT_EQ(ScriptNumber("nUnInit"), 0.0f);
    EXPECT_EQ(ScriptNumber("nInit"), 1.0f);
    // The same pointer as before, so the scene was kept and not loaded again under the same name.
    EXPECT_EQ(core->GetCurrentScene(), hall);
    EXPECT_STREQ(core->GetCurSceneName(), "Hall");
}

} // namespace
