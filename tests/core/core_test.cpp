// The engine core: configuration, language, creation and its failures,
// destruction, the item classes and the key-up handler.
#include "core_fixture.h"
#include "os/crtrand.h"
#include "os/threads.h"
#include "script/lua4/Lua4.h"

#include "../platform/exit_trap.h"

#include <cstring>

using namespace coretest;

namespace {

// Drives a CCore through its life against fakes: a test writes config.ini, constructs the core,
// creates it with CreateCore, then compares getters, globals, the report log and the list of
// recorded calls. The configuration has to be on disk before the constructor runs, because the
// constructor is what reads it. Calls() is shared by the fakes, so tests clear it just before the
// step they measure. Loops that build several cores drop each one with SetInstance(nullptr), which
// destroys what it held, and then call Clean before the next pass.
struct ConfigCase {
    const char* name;
    const char* text; // config.ini, or null for none
    bool dvd, dev, debugger, fullScreen, log;
    const char* installPath;
    const char* language;
};

// The getters are compared straight after construction, without Create, so the constructor alone
// must have parsed the file.
TEST_F(CoreFixture, ConfigurationKeys)
{
    // The switches don't read numbers alike: DEBUGGER=2 counts as on, while DVDMODE=2 counts as
    // off. Words such as "yes" or "on" leave a switch off. The quoted LOG value keeps its trailing
    // blank, so it is not equal to "1".
    const ConfigCase cases[] = {
        { "no file", nullptr, false, false, false, false, false, "", "" },
        { "debugger 2", "[OPTION]\nDEBUGGER=2\n", false, false, true, false, false, "", "" },
        { "dvd 2", "[OPTION]\nDVDMODE=2\n", false, false, false, false, false, "", "" },
        { "dvd 1, full screen", "[OPTION]\nDVDMODE=1\nbFullScreen=1\n", true, false, false, true, false, "", "" },
        { "install", "[INSTALL]\nPATH=D:\\Jeu\nLANGUAGE=UK\n", false, false, false, false, false, "D:\\Jeu", "UK" },
        { "log 1 blank", "[OPTION]\nLOG=\"1 \"\n", false, false, false, false, false, "", "" },
        { "log 1", "[OPTION]\nLOG=1\n", false, false, false, false, true, "", "" },
        { "garbage", "[OPTION]\nDVDMODE=yes\nDEBUGGER=x\nbFullScreen=on\nLOG=oui\n", false, false, false, false,
            false, "", "" },
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with null text must find no file, so whatever an earlier pass wrote goes first.
        remove((m_folder.Path() + "/Game/Bin/config.ini").c_str());
        if (c.text)
            RawConfig(c.text);
        CCore core;
        EXPECT_EQ(core.IsDvdMode(), c.dvd);
        EXPECT_EQ(core.IsDevMode(), c.dev);
        EXPECT_EQ(core.IsDebugger(), c.debugger);
        EXPECT_EQ(core.IsFullScreen(), c.fullScreen);
        EXPECT_EQ(core.GetInstallPath(), c.installPath);
        EXPECT_EQ(core.GetInstallLanguage(), c.language);
        std::string value;
        // A key that is absent makes GetMemoVar return false, which counts as off here; the text
        // must match "1" exactly.
        bool logOn = core.GetMemoVar("LOG", value) && value == "1";
        EXPECT_EQ(logOn, c.log);
    }
    // Development mode takes the working folder as the install path.
    RawConfig("[OPTION]\nDEVMODE=1\n[INSTALL]\nPATH=D:\\Jeu\n");
    // The file names D:\Jeu as well, so this core shows that the working folder wins over a PATH
    // that is present.
    CCore core;
    char cwd[4096];
    ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
    EXPECT_TRUE(core.IsDevMode());
    EXPECT_EQ(core.GetInstallPath(), cwd);
}

// The game's random numbers (os::CrtRand) start from the time of the core's
// construction, not from the runtime's fixed start.
TEST_F(CoreFixture, TheConstructionSeedsTheGamesRandomNumbers)
{
    Config("");
    // The first number the C runtime's generator gives for a seed, computed apart from
    // os::CrtRand. For seed 1: 214013 + 2531011 = 2745024, and shifted right by 16 that is 41. The
    // unsigned arithmetic wraps at 32 bits, as the generator needs.
    auto first = [](uint32_t seed) { return int(((seed * 214013u + 2531011u) >> 16) & os::CRT_RAND_MAX); };
    // A known seed is set first, so a constructor that did not seed would be caught drawing
    // first(1).
    os::CrtSrand(1);
    // The time is read on both sides of the construction, because the second may change in
    // between; the draw may match either reading.
    uint32_t before = uint32_t(time(nullptr));
    CCore* core = NewCore();
    uint32_t after = uint32_t(time(nullptr));
    int drawn = os::CrtRand();
    EXPECT_TRUE(drawn == first(before) || drawn == first(after)) << drawn;
    // If the two seeds gave the same first number, the check above would also pass on a core that
    // never seeded.
    EXPECT_NE(first(before), first(1));
    (void)core;
}

// On the replay clock the seed is the clock's own date (1 January 2000, 00:00:00), so
// a replayed session draws the same numbers whenever it runs.
TEST_F(CoreFixture, OnTheReplayClockTheSeedIsTheClocksDate)
{
    Config("");
    auto first = [](uint32_t seed) { return int(((seed * 214013u + 2531011u) >> 16) & os::CRT_RAND_MAX); };
    OsStartReplayClock(40);
    // The clock is moved on before the construction; the expected seed is still the exact start
    // date, so these steps stay within its first second.
    for (int i = 0; i < 3; ++i)
        OsStepReplayClock();
    CCore* core = NewCore();
    // Drawn before the clock is reset, and as the first draw after construction, since first()
    // predicts just that one.
    const int drawn = os::CrtRand();
    OsResetReplayClock();
    // The fixture's own time source goes back in, so that the rest of the test and its teardown
    // run on it.
    OsSetTimeSource(&m_time);
    EXPECT_EQ(drawn, first(946684800u));
    (void)core;
}

TEST_F(CoreFixture, LogSwitchFollowsTheKeyExactly)
{
    Config("LOG=\"1 \"");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    EXPECT_FALSE(core->GetLogFlag());
    EXPECT_FALSE(GetLogSwitch());
    // The first core has to be gone, and its leftovers cleaned, before a second one is built from
    // another configuration.
    CCore::SetInstance(nullptr);
    Clean();
    Config("");
    core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    EXPECT_TRUE(core->GetLogFlag());
    EXPECT_TRUE(GetLogSwitch());
}

// One LOC value and what creation must derive from it: the engine's locale name, the ANSI code
// page, the charset for fonts and the file manager's language number.
struct LanguageCase {
    const char* loc;
    const char* locale;
    UINT codePage;
    uint32_t charset;
    int fileLanguage;
};

TEST_F(CoreFixture, LanguageSelectsLocaleCodePageAndCharset)
{
    // "Ru" and "UK" show that the case of LOC varies. An unknown or empty LOC gives the "C" locale
    // but otherwise the same values as French: code page 1252, charset 0 and file language 0.
    const LanguageCase cases[] = {
        { "fr", "French", 1252, 0, 0 },
        { "jp", "japanese", 932, 128, 4 },
        { "Ru", "russian", 1251, 204, 3 },
        { "UK", "english-uk", 1252, 0, 1 },
        { "xx", "C", 1252, 0, 0 },
        { "", "C", 1252, 0, 0 },
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.loc);
        Config(std::string("LOC=") + c.loc);
        CCore* core = NewCore();
        // Cleared after the construction, so the font line looked for below must come from Create.
        Calls().clear();
        ASSERT_TRUE(CreateCore(core));
        EXPECT_STREQ(OsGetLocale(), c.locale);
        EXPECT_EQ(GetACP(), c.codePage);
        EXPECT_EQ(CCore::GetFontCharset(), c.charset);
        EXPECT_EQ(core->GetFileManager().GetLanguage(), c.fileLanguage);
        // The charset must also reach the font creation: "jp" expects the line to end in "charset
        // 128".
        EXPECT_TRUE(HasCall("Fonts Arial/16/500 Arial/20/500 Arial/30/500 Arial/12/500 Arial/14/500 Arial/25/500 "
                            "Arial/37/500 Arial/15/500 charset "
            + std::to_string(c.charset)));
        CCore::SetInstance(nullptr);
        Clean();
    }
    // The host's own C locale is never touched: numbers keep their "C" form.
    char text[32];
    snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
}

TEST_F(CoreFixture, CreationRunsItsStepsInOrder)
{
    // This key is what makes GetCenterView true below.
    Config("bCenterMouse=1");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    EXPECT_TRUE(core->IsCreated());
    EXPECT_TRUE(core->GetCenterView());
    const std::vector<std::string> expected = {
        "Loader CWarpItem",
        "Loader CSpwItem",
        "Loader CZoneItem",
        "Loader CViewItem",
        "Fonts Arial/16/500 Arial/20/500 Arial/30/500 Arial/12/500 Arial/14/500 Arial/25/500 Arial/37/500 "
        "Arial/15/500 charset 0",
        "SoundStatic window",
        "Save.Init 20",
        "CameraScreen 0.0 1.0 0.0 1.0",
        "CameraDeadScreen 0.1 0.9 0.1 0.9",
        "PreCreate Scp\\Interface.scp",
        "Interface.Create Scp\\Interface.scp",
        "PostCreate Scp\\Interface.scp",
        "World.CheckDeviceCaps",
    };
    // Guards the range built on the next line, which would run past the end of a shorter list.
    ASSERT_GE(Calls().size(), expected.size());
    // Only the start of the list is compared; calls recorded after these steps are allowed.
    EXPECT_EQ(std::vector<std::string>(Calls().begin(), Calls().begin() + expected.size()), expected);
    EXPECT_TRUE(core->IsSoundManagerRegistered(core->GetSoundManager()));
    // The root script ran, then the interface's script under its handle, with its Initialize.
    EXPECT_EQ(ScriptNumber("gRoot"), 1.0f);
    EXPECT_EQ(ScriptNumber("bInterface"), 1.0f);
    // Kept to show further down that a refused second creation does not load the interface's
    // script again.
    uint32_t handle = core->GetMainInterface()->GetScriptHandle();
    EXPECT_NE(handle, SCRIPT_NO_HANDLE);
    EXPECT_NE(core->GetScriptManager()->GetScript(handle), nullptr);
    EXPECT_EQ(core->GetCurInterface(), core->GetMainInterface());
    EXPECT_STREQ(core->GetStringManager().GetString(7), "Inserez le disque");
    // The reader and the sprite library hold the address of the core's own file manager, so both
    // depend on the core staying alive; Destroy has to clear the reader's pointer.
    EXPECT_EQ(GetReaderFileManager(), &core->GetFileManager());
    EXPECT_TRUE(IsSprLibInitialized());
    EXPECT_TRUE(core->IsWindowReady());
    EXPECT_EQ(GetSprLibHost().fileManager, &core->GetFileManager());

    // A second creation is refused and touches nothing.
    Calls().clear();
    // The test keeps ownership of these two, because a refused creation must not take them. If the
    // core kept them, they would be deleted twice.
    auto second = std::make_unique<FakeInterface>("second");
    auto save = std::make_unique<FakeSaveManager>();
    EXPECT_FALSE(core->Create(m_data.c_str(), second.get(), save.get(), "Txt\\strings.bin"));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(core->GetMainInterface()->GetScriptHandle(), handle);
    EXPECT_NE(ReadLog().find(
                  "Erreur( CCore \\ Create ) : Erreur l'objet Core ne peut \xc3\xaatre instanci\xc3\xa9 qu'une fois !"),
        std::string::npos);
}

TEST_F(CoreFixture, NullInterfaceIsRefusedBeforeTheLoaders)
{
    Config("");
    CCore* core = NewCore();
    auto save = std::make_unique<FakeSaveManager>();
    EXPECT_FALSE(core->Create(m_data.c_str(), nullptr, save.get(), "Txt\\strings.bin"));
    // CWarpItem is the first class that creation registers, so its absence shows that the loaders
    // had not started.
    EXPECT_FALSE(CItem::HasLoader("CWarpItem"));
    EXPECT_TRUE(Calls().empty());
}

// The name selects which step is made to fail; the line is the text the log must then contain.
struct FailureCase {
    const char* name;
    const char* line;
};

// Each step that can fail: its line in the log, false, and a core that
// Destroy leaves with nothing alive.
TEST_F(CoreFixture, EveryFailingStepLogsItsLineAndReturnsFalse)
{
    // In the first line the literal is split after \xa9 because a hex escape takes in every hex
    // digit that follows, and the "a" of "ation" is one. The bytes c3 a9 are an é in UTF-8.
    const FailureCase cases[] = {
        { "install list", "Erreur( CCore \\ Create ) : Erreur cr\xc3\xa9" "ation file manager !" },
        { "string table", "Erreur( CCore \\ Create ) : Erreur creation gestionnaire de string !" },
        { "fonts", "Erreur( CCore \\ Create ) : Erreur creation gestionnaire de font. !" },
        { "sound", "Erreur( CCore \\ Create ) : Erreur initialisation SoundManager( static ) !" },
        { "scripts", "Erreur( CCore \\ Create ) : Erreur creation script manager. !" },
        { "precreate", "Erreur( CCore \\ Create ) : Erreur precreate interface !" },
        { "create", "Erreur( CCore \\ Create ) : Erreur allocation interface !" },
        { "postcreate", "Erreur( CCore \\ Create ) : Erreur postcreate interface !" },
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        // Clears the failure set by the previous pass, so that one step fails at a time.
        Fail() = Failures();
        Fail().fonts = name == "fonts";
        Fail().sound = name == "sound";
        // Called on each pass, so working scripts replace the broken ones once the "scripts" case
        // is over.
        WriteScripts(name == "scripts");
        Fail().preCreate = name == "precreate";
        Fail().create = name == "create";
        Fail().postCreate = name == "postcreate";
        // Development mode must be off here, since it would replace PATH with the working folder.
        // PATH then names a folder called "nothing", and the install list cannot be loaded.
        if (name == "install list")
            Config("DEVMODE=0", "PATH=" + m_folder.Path() + "/nothing\n");
        else
            Config("");
        CCore* core = NewCore();
        EXPECT_FALSE(CreateCore(core, nullptr, nullptr, name == "string table" ? "Txt\\none.bin" : "Txt\\strings.bin"));
        EXPECT_FALSE(core->IsCreated());
        EXPECT_NE(ReadLog().find(c.line), std::string::npos) << ReadLog();
        // Cleared after the failed Create, so the destructor calls below must come from dropping
        // the core: the interface and the save manager stay alive until then.
        Calls().clear();
        CCore::SetInstance(nullptr);
        EXPECT_TRUE(HasCall("~Interface main"));
        EXPECT_TRUE(HasCall("~SaveManager"));
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        EXPECT_FALSE(IsSprLibInitialized());
        Clean();
    }
}

TEST_F(CoreFixture, NoDisplayAtAllEndsTheProgram)
{
    Config("");
    dxstandin::GetMachine().drivers.clear();
    CCore* core = NewCore();
    // ExitCodeOf traps the exit and returns its code, or -1 when the program goes on, as the
    // Alt+F4 test shows. Here the code is 0 although creation failed.
    int code = ExitCodeOf([&] { CreateCore(core); });
    EXPECT_EQ(code, 0);
    EXPECT_NE(ReadLog().find("Erreur( CCore \\ CreateWindow ) : Erreur initialisation Direct Draw."),
        std::string::npos);
    // The trapped exit leaves the half-created core in place, so it is dropped here before
    // surfaces are counted.
    CCore::SetInstance(nullptr);
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
}

TEST_F(CoreFixture, ATakenClassStopsTheLoaders)
{
    // Takes the second name in the registration order CWarpItem, CSpwItem, CZoneItem, CViewItem
    // before the core can.
    ASSERT_TRUE(CItem::AddLoader("CSpwItem", nullptr, nullptr, nullptr, 0));
    CCore core;
    // This core never goes through Create, so the test opens the log itself to be able to read the
    // error line.
    ResetLog();
    SetLogSwitch(true);
    OpenLog((m_folder.Path() + "/Game/Bin/report.log").c_str(), true, false);
    EXPECT_FALSE(core.InitialisalizeLoader());
    // The loaders stop at the first refusal without undoing earlier ones: CWarpItem stays
    // registered, and the two after CSpwItem are never reached.
    EXPECT_TRUE(CItem::HasLoader("CWarpItem"));
    EXPECT_FALSE(CItem::HasLoader("CZoneItem"));
    EXPECT_FALSE(CItem::HasLoader("CViewItem"));
    EXPECT_NE(ReadLog().find("Erreur( CCore \\ InitialisalizeLoader ) : Erreur initialisation loader CSpwItem. !"),
        std::string::npos);
}

TEST_F(CoreFixture, DestroyReleasesEverythingInOrder)
{
    Config("");
    CCore* core = NewCore();
    // Allocated with plain new because the core takes ownership; its deletion is expected in the
    // list below.
    auto* main = new FakeInterface("main");
    ASSERT_TRUE(CreateCore(core, main));
    // The main interface is deleted even when another one is current.
    core->SetCurInterface(new FakeInterface("other"));
    core->AddItem(new FakeItem("a"));
    ASSERT_TRUE(core->BuildPrintManager());
    Calls().clear();
    core->Destroy();
    // Unlike the creation test, this compares the whole list, so an extra, missing or repeated
    // call fails. Items go before the save manager, the main interface before the current one, and
    // the world last.
    const std::vector<std::string> expected = { "ReleasePanorama", "~Item a", "~SaveManager", "DataBase.Destroy",
        "ReleaseFonts", "~Interface main", "~Interface other", "~World" };
    EXPECT_EQ(Calls(), expected);
    EXPECT_FALSE(core->IsCreated());
    EXPECT_EQ(core->GetPrintManager(), nullptr);
    EXPECT_EQ(GetReaderFileManager(), nullptr);
    EXPECT_FALSE(IsSprLibInitialized());
    // The script manager object itself outlives Destroy; what is closed is its Lua state.
    EXPECT_EQ(core->GetScriptManager()->GetLuaState(), nullptr);
}

TEST_F(CoreFixture, AltF4Quits)
{
    Config("");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    SetKeyboardMode(1);
    ASSERT_NE(g_KeyUpHandler, nullptr);
    // f4 alone, then alt alone: nothing.
    g_LastKey = g_KeyTable[62];
    // -1 means the handler returned without ending the program.
    EXPECT_EQ(ExitCodeOf([] { InvokeCallback(g_KeyUpHandler, nullptr); }), -1);
    // The high bit marks a key as held. Alt stays held for the rest of the test, so the last step
    // needs only f4 as the last key.
    g_KeyStates[g_KeyTable[122] & 0xFF] = 0x80;
    g_LastKey = g_KeyTable[20];
    EXPECT_EQ(ExitCodeOf([] { InvokeCallback(g_KeyUpHandler, nullptr); }), -1);
    g_LastKey = g_KeyTable[62];
    EXPECT_EQ(ExitCodeOf([] { InvokeCallback(g_KeyUpHandler, nullptr); }), 0);
}

TEST_F(CoreFixture, ActionHookSetsTheCursorOnlyForSetCursor)
{
    Config("");
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    // The slot must be loaded first, because selecting an empty slot is refused.
    ASSERT_TRUE(core->Cursor(5, "spr\\C_Five.SPR"));
    // The action name is matched with its case: "setcursor" leaves cursor 8 selected, while
    // "SetCursor" below changes it to 5.
    core->OnAction(SCRIPT_NO_HANDLE, "dummy", "setcursor", 0, 5);
    EXPECT_EQ(core->GetCursor(), 8u);
    core->GetScriptManager()->PostActionNotify(SCRIPT_NO_HANDLE, "dummy", "SetCursor", 0, 5);
    // The posted action is checked after a frame has run, and the core is activated before that
    // frame.
    Activate(core);
    core->RunFrame();
    EXPECT_EQ(core->GetCursor(), 5u);
}

} // namespace

namespace {

TEST_F(CoreFixture, ScriptsRunFilesByNameThroughTheFileManager)
{
    Config("");
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Extra.scp") << "gExtra = 7\n";
    // The root script runs during creation, so both files must be written before CreateCore. The
    // four backslashes become two in the file, which Lua reads as one: Scp\Extra.scp.
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Global.scp") << "gRoot = 1\ndofile(\"Scp\\\\Extra.scp\")\n";
    CCore* core = NewCore();
    ASSERT_TRUE(CreateCore(core));
    EXPECT_EQ(ScriptNumber("gExtra"), 7.0f);
    // A name that would leave the data folders is refused by the file manager.
    std::ofstream(m_folder.Path() + "/Outside.scp") << "gOutside = 1\n";
    // Three steps up from Datas/CMN/CMN lead to the folder where Outside.scp really exists, so the
    // refusal comes from the name and not from a missing file.
    lua_dostring(core->GetScriptManager()->GetLuaState(), "dofile(\"..\\\\..\\\\..\\\\Outside.scp\")");
    // -1 is what ScriptNumber gives for a global that was never set, so the file did not run.
    EXPECT_EQ(ScriptNumber("gOutside"), -1.0f);
    EXPECT_NE(ReadLog().find("nom de fichier refuse"), std::string::npos);
}

} // namespace
