// The game core's end with its screens open: every module of the factory started as
// the scripts start it (over the in-game interface), alone, twice in a row, and over
// another one, and then the core deleted as the program's end deletes it. Each screen
// closes while what it reaches stands; the interfaces leave the core before they go.
// The sanitizers watch what the screens reach while they close.
#include "main_interface_fixture.h"

#include "game/shell/GameCore.h"
#include "game/shell/ModuleFactory.h"

#include <fstream>
#include <string>
#include <vector>

using namespace ifacetest;

namespace {

// A game core whose event queue the test drains.
class TeardownCore : public CGameCore {
public:
    using CCore::DrainEvents;
};

// The in-game interface, which says what the core held when it was deleted.
class WatchedMainInterface : public TestMainInterface {
public:
    ~WatchedMainInterface() override
    {
        CCore* core = CCore::Existing();
        Calls().push_back(std::string("~main, the core holding ")
            + (core && (core->GetCurInterface() || core->GetMainInterface()) ? "an interface" : "none")
            + (core && core->GetRunningModule() ? " and a module" : ""));
    }
};

// The scripts of every module and screen of the factory: each an empty table.
const char* const kScripts[] = { "PuzzleCoffret", "PuzzleCoffretInterface", "PuzzleSerpent",
    "PuzzleSerpentInterface", "PuzzleCrypte", "PuzzleCrypteInterface", "BaseDoc", "BaseDocInterface", "LoadScreen",
    "LoadScreenInterface", "Maison de Touy/TouyTorche", "Maison de Paser/PaserImothep",
    "Assouan-MaisonTouy/TouyMastaba", "Assouan-MaisonTouy/TouyMortier", "Assouan-MaisonTouy/TouyLivreDesRemedes",
    "Assouan-Carriere/CarriereFoyer", "Memphis/Niche", "Memphis/Margelle", "Profiles", "ProfilesInterface", "Menus",
    "MenusInterface", "Journal", "JournalInterface", "credits", "MediaViewer", "BonusDesignsInterface",
    "BonusCharactersInterface", "BonusLocationsInterface", "BonusCinematicsInterface", "BonusMusicsInterface" };

class ModuleTeardownTest : public MainInterfaceTest {
protected:
    CCore* NewCore() override
    {
        CCore* core = new TeardownCore;
        CCore::SetInstance(core);
        return core;
    }
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        for (const char* script : kScripts) {
            std::string path = std::string("Datas/CMN/CMN/Scp/") + script + ".scp";
            std::string table = path.substr(path.find_last_of('/') + 1);
            table = table.substr(0, table.size() - 4);
            for (char& c : table)
                c = char(toupper(static_cast<unsigned char>(c)));
            std::ofstream(m_folder.Make(path)) << table << " = {}\nfunction " << table << ".Initialize() end\nfunction "
                                               << table << ".UnInitialize() end\n";
        }
        m_main = new WatchedMainInterface;
        Start("bScreenResolution=1", nullptr, m_main);
    }
    TeardownCore* Core() { return static_cast<TeardownCore*>(m_core); }
    // The modules of `names` started one after the other as the scripts start them, the
    // last one running.
    void StartAll(const std::vector<const char*>& names)
    {
        for (const char* name : names) {
            Core()->StartPuzzle(name);
            Core()->DrainEvents();
        }
    }
    // The core deleted as the program's end deletes it; what the main interface saw.
    std::string EndCore()
    {
        Calls().clear();
        CCore::SetInstance(nullptr);
        m_core = nullptr;
        for (const std::string& call : Calls())
            if (call.rfind("~main", 0) == 0)
                return call;
        return "the main interface was not deleted";
    }
};

// Each module of the factory, alone.
class EveryScreen : public ModuleTeardownTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(EveryScreen, OpenAtTheEnd)
{
    StartAll({ GetParam() });
    EXPECT_EQ(EndCore(), "~main, the core holding none");
}

std::vector<const char*> RowNames()
{
    size_t count = 0;
    const SModuleRow* rows = GameModuleRows(&count);
    std::vector<const char*> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(rows[i].name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryScreen, ::testing::ValuesIn(RowNames()),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(ModuleTeardownTest, OneScreenStartedTwiceRunsOnce)
{
    const std::string refused = "Erreur( CCore \\ StartPuzzle ) : Erreur module Menus deja en cours";
    StartAll({ "Menus" });
    CScriptObject* options = m_core->GetRunningModule();
    ASSERT_NE(options, nullptr);
    CInterface* screen = m_core->GetCurInterface();
    ASSERT_NE(screen, m_main);
    StartAll({ "menus" });
    EXPECT_EQ(m_core->GetRunningModule(), options);
    EXPECT_EQ(m_core->GetCurInterface(), screen);
    EXPECT_TRUE(m_core->GetModuleStack().empty());
    EXPECT_EQ(LogCount(refused), 1u);
    EXPECT_EQ(EndCore(), "~main, the core holding none");
}

// Screens over screens (each started over the one before), one of them asked for twice.
class ScreensOverScreens : public ModuleTeardownTest,
                           public ::testing::WithParamInterface<std::vector<const char*>> { };

TEST_P(ScreensOverScreens, CloseTopFirst)
{
    StartAll(GetParam());
    EXPECT_EQ(EndCore(), "~main, the core holding none");
}

INSTANTIATE_TEST_SUITE_P(Sessions, ScreensOverScreens,
    ::testing::Values(std::vector<const char*> { "Menus", "Journal" },
        std::vector<const char*> { "Journal", "Menus", "Menus" },
        std::vector<const char*> { "Menus", "Charger", "BaseDoc" }, std::vector<const char*> { "Profiles", "Menus" },
        std::vector<const char*> { "BonusDesigns", "BonusMusics", "Credits" },
        std::vector<const char*> { "Crypte", "Menus" }, std::vector<const char*> { "Coffret", "Journal" },
        std::vector<const char*> { "TouyTorche", "Menus" }, std::vector<const char*> { "Serpent", "Menus" }));

} // namespace
