// The game commands (one table on the game core) and the player profiles.
#include "core/core_fixture.h"

#include "game/DataBase.h"
#include "game/interface/MainInterface.h"
#include "game/puzzles/Labyrinth.h"
#include "game/screens/BaseDocInterface.h"
#include "game/screens/Journal.h"
#include "game/screens/JournalInterface.h"
#include "game/screens/PuzzleLoader.h"
#include "game/shell/GameCore.h"
#include "game/shell/JournalState.h"
#include "kit/archive_writer.h"
#include "kit/lua4_chunk_writer.h"
#include "os/mixerstandin.h"
#include "sound/SoundStart.h"
#include "warp/WarpItem.h"
#include "warp/ZoneItem.h"

#include <algorithm>
#include <filesystem>

using namespace coretest;

namespace {

// Gives the tests a view of the queue and switches that the game core keeps to itself. It adds no
// state and overrides nothing, so a command sent to it runs exactly as on CGameCore.
class CommandCore : public CGameCore {
public:
    // The loader "LoadAndSet" posted last; null when none.
    CPuzzleLoader* PostedLoader()
    {
        // The last entry of the posted modules is taken as the newest. The cast gives null when
        // that module is of another class, so a test must check the pointer before reading the
        // loader's fields.
        return m_postedModules.empty() ? nullptr : dynamic_cast<CPuzzleLoader*>(m_postedModules.rbegin()->second);
    }
    size_t Posted(uint32_t type) const
    {
        // Counts only the events still waiting in the queue, adding each comparison as 0 or 1.
        // Callers compare two counts rather than trust an absolute number, since creating the core
        // may already have posted some.
        size_t n = 0;
        for (const CCoreEvent& event : GetEvents())
            n += event.GetType() == type;
        return n;
    }
    bool OrientationWithSwitch() const { return m_orientationWithSwitch; }
};

class GameCommandsTest : public CoreFixture {
protected:
    // The base goes first because it supplies the folder the table is written into, and the table
    // must be on disk before Create opens it. Texts 187 to 191 are the names the new profiles
    // take: Profile1 gets 187 "Un", Profile5 gets 191 "Cinq". The two globals are saved because
    // SetSpeed, SetProfile and SetHandleIsolatedZone write to them directly.
    void SetUp() override
    {
        CoreFixture::SetUp();
        std::vector<uint8_t> table = KitWriteStringTable({ { 187, "", "Un", 0 }, { 188, "", "Deux", 0 },
            { 189, "", "Trois", 0 }, { 190, "", "Quatre", 0 }, { 191, "", "Cinq", 0 } });
        kit::WriteHostFile(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", table);
        mixerstandin::Reset();
        PuzzleDallesReset();
        m_speed = g_fWarpSpeed;
        m_isolated = g_bZoneHandleIsolated;
    }
    // Puts back everything that lives outside the core: the mixer, the journal, the labyrinth and
    // the two globals. Without it a test's result would depend on which tests ran before it.
    void TearDown() override
    {
        mixerstandin::Reset();
        CJournalState::Get().ResetAll();
        PuzzleDallesReset();
        g_fWarpSpeed = m_speed;
        g_bZoneHandleIsolated = m_isolated;
        CoreFixture::TearDown();
    }
    // The options must be in the configuration before the core is created. A test that needs a
    // second Config argument writes it itself and calls Create instead.
    CommandCore* Make(const std::string& options = "")
    {
        Config(options);
        return Create();
    }
    // The core becomes the current instance before its own Create runs. A failed Create is
    // reported but the pointer is still returned, so the test goes on. No test deletes the core:
    // they hand SetInstance another one, or null, when they are done with it.
    CommandCore* Create()
    {
        auto* core = new CommandCore;
        CCore::SetInstance(core);
        EXPECT_TRUE(core->Create(m_data.c_str(), new CMainInterface, new FakeSaveManager, "Txt\\strings.bin"));
        StopTime();
        return core;
    }
    // Writes a null answer as "nil" so that the tables can tell it from an empty string:
    // GetProfileVar on an unknown key answers "", while a command that answers nothing gives
    // "nil". The text is copied, so it outlives the next command.
    static std::string Answer(CGameCore* core, const char* command, const char* argument)
    {
        const char* answer = core->SendCommand(command, argument);
        return answer ? answer : "nil";
    }
    std::string SettingsFile(const char* profile) const
    {
        return m_folder.Path() + "/Users/" + profile + "/config.ini";
    }
    // A missing key reads as "", the same as an empty value. The buffer is larger than the
    // 300-byte values the tests store, so a value cut short by the core is not hidden by a cut
    // made here.
    std::string Setting(const char* profile, const char* key)
    {
        std::vector<char> value(1024);
        GetPrivateProfileStringA("OPTIONS", key, "", value.data(), DWORD(value.size()), SettingsFile(profile).c_str());
        return value.data();
    }
    // A null value removes the key from the file, which is how a test makes a setting missing
    // rather than empty.
    void SetSetting(const char* profile, const char* key, const char* value)
    {
        WritePrivateProfileStringA("OPTIONS", key, value, SettingsFile(profile).c_str());
    }
    // The log's lines from here on are the ones NewLogCount counts.
    void MarkLog() { m_logMark = ReadLog().size(); }
    // Reads the log again and drops what was there at the mark; a log shorter than the mark leaves
    // nothing to count. The search resumes one character after each hit. Without a call to MarkLog
    // the mark is 0 and the whole log counts.
    size_t NewLogCount(const std::string& text)
    {
        std::string log = ReadLog();
        log.erase(0, std::min(m_logMark, log.size()));
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    float m_speed = 0.0f;
    uint8_t m_isolated = 0;
    // Length of the log in bytes when MarkLog was last called.
    size_t m_logMark = 0;
};

TEST_F(GameCommandsTest, OneTableEveryNameInAnyLetterCaseButGetProfile)
{
    // The size and both end rows are pinned, so a command added, removed or moved at either end
    // shows up here.
    size_t count = 0;
    const CGameCore::SCommand* rows = CGameCore::GetCommands(&count);
    ASSERT_EQ(count, 28u);
    EXPECT_STREQ(rows[0].name, "include");
    EXPECT_STREQ(rows[27].name, "IsDVDMode");
    // Exactly one row asks for its exact letters; for the other 27 the flag must be false. The
    // name is printed on failure to point at the row.
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(rows[i].exactCase, std::string(rows[i].name) == "GetProfile") << rows[i].name;

    CommandCore* core = Make();
    ASSERT_TRUE(core->CreateProfile("Profile2"));
    // The rows run in order on one core and build on each other: GetProfile answers "" until
    // "setprofile" has run, then "Profile2". The misspelt cases of GetProfile must answer "nil"
    // even though a profile is current by then. "include " with its trailing space matches no row,
    // so names are compared whole.
    const struct {
        const char* command;
        const char* argument;
        const char* answer;
    } steps[] = {
        { "GetProfile", "", "" },
        { "setprofile", "Profile2", "nil" },
        { "GetProfile", "", "Profile2" },
        { "getprofile", "", "nil" },
        { "GETPROFILE", "", "nil" },
        { "GETPROFILEVAR", "sName", "Un" },
        { "GetProfileVar", "nothing", "" }, // never the previous answer
        { "GetProfileVar", "", "" },
        { "isdvdmode", "", "0" },
        { "NoSuchCommand", "1", "nil" },
        { "", "", "nil" },
        { "include ", "", "nil" },
    };
    for (const auto& s : steps)
        EXPECT_EQ(Answer(core, s.command, s.argument), s.answer) << s.command << " " << s.argument;
    EXPECT_EQ(core->SendCommand(nullptr, ""), nullptr);
    // The first core answered "0" with no DVDMODE option. It is let go before the configuration is
    // written again and a second core made from it.
    CCore::SetInstance(nullptr);
    core = Make("DVDMODE=1");
    EXPECT_EQ(Answer(core, "IsDVDMode", ""), "1");
}

TEST_F(GameCommandsTest, SetProfileVarKeepsWholeFieldsAndRefusesWhatItCannotRead)
{
    CommandCore* core = Make();
    ASSERT_TRUE(core->CreateProfile("Profile1"));
    // The command takes no profile name: it writes to the current profile, so one must be set
    // first.
    core->SendCommand("SetProfile", "Profile1");
    // A key and a value past the old 63 and 255 bytes; a third word is not the value's.
    std::string key(80, 'k'), value(300, 'v');
    // The argument is split at spaces: the first word is the key, the second the value, and "rest"
    // is dropped. With 80 and 300 characters, a field cut to a fixed length would fail both the
    // file check and the read back through GetProfileVar.
    EXPECT_EQ(Answer(core, "setprofilevar", (key + " " + value + " rest").c_str()), "nil");
    EXPECT_EQ(Setting("Profile1", key.c_str()), value);
    EXPECT_EQ(Answer(core, "GetProfileVar", key.c_str()), value);
    // Four ways of lacking a key or a value: no second word, a leading space that leaves the key
    // empty, a trailing space that leaves the value empty, and nothing at all. Each must log
    // exactly one error, hence a new mark per turn.
    for (const char* bad : { "nWarpSpeed", " 3", "nWarpSpeed ", "" }) {
        MarkLog();
        EXPECT_EQ(Answer(core, "SetProfileVar", bad), "nil");
        EXPECT_EQ(NewLogCount("Erreur( CGameCore \\ SetProfileVar )"), 1u) << "'" << bad << "'";
    }
    // Still the "2" that a new profile starts with, so none of the refused arguments wrote an
    // empty value over it.
    EXPECT_EQ(Setting("Profile1", "nWarpSpeed"), "2");
    // Success answers null just as a refusal does. Only the log and the settings file tell the two
    // apart, which is why the file is read next.
    EXPECT_EQ(core->SendCommand("SetProfileVar", "nWarpSpeed 4"), nullptr);
    EXPECT_EQ(Setting("Profile1", "nWarpSpeed"), "4");
}

TEST_F(GameCommandsTest, ColourFilterAndCameraSpeed)
{
    CommandCore* core = Make();
    CGameScreenEffects& effects = core->GetScreenEffects();
    // Init gives the filter its starting colour, the opaque red 0xFFFF0000 that the first rows
    // expect.
    effects.Init();
    // Colours are packed as alpha, red, green, blue, one byte each. "R=300 G=-1 B=12 A=128" gives
    // 80 FF FF 0C: both the value above 255 and the one below 0 come out as 255. "R=10" alone
    // gives 0x000A0000, so a component left out becomes 0, alpha too, and does not keep its
    // earlier value. Switching the filter on or off never touches the colour.
    const struct {
        const char* command;
        const char* argument;
        const char* answer;
        uint32_t colour;
    } steps[] = {
        { "IsColorFilterEnabled", "", "0", 0xFFFF0000 },
        { "enablecolorfilter", "", "nil", 0xFFFF0000 },
        { "ISCOLORFILTERENABLED", "", "1", 0xFFFF0000 },
        { "SetColorFilter", "R=300 G=-1 B=12 A=128", "nil", 0x80FFFF0C },
        { "setcolorfilter", "R=10", "nil", 0x000A0000 },
        { "DisableColorFilter", "", "nil", 0x000A0000 },
        { "IsColorFilterEnabled", "", "0", 0x000A0000 },
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Answer(core, s.command, s.argument), s.answer) << s.command;
        EXPECT_EQ(effects.m_filter.GetColor(), s.colour) << s.command;
    }

    // Digits 0 to 4 each have a speed; the other arguments must leave the speed alone. The rows'
    // order matters: "9", "" and "-1" come after "4" and expect the 2.25 it left. The speeds are
    // exact in binary, so plain equality is enough.
    const struct {
        const char* digit;
        float speed;
    } speeds[] = { { "0", 0.25f }, { "1", 0.5f }, { "2", 1.0f }, { "3", 1.5f }, { "4", 2.25f }, { "9", 2.25f },
        { "", 2.25f }, { "-1", 2.25f } };
    for (const auto& s : speeds) {
        EXPECT_EQ(Answer(core, "SetSpeed", s.digit), "nil");
        EXPECT_EQ(g_fWarpSpeed, s.speed) << "'" << s.digit << "'";
    }
}

TEST_F(GameCommandsTest, LoadAndSetPostsTheLoaderAndLocksTheFades)
{
    CommandCore* core = Make();
    const std::string decor(300, 'd');
    // Five fields separated by spaces, in the order file, level, decor, scene, view. A '$' stands
    // for a space inside a field, so "Grand$Hall" becomes "Grand Hall", and "#" stands for an
    // empty field. The second row's decor of 300 characters must come through whole.
    const struct {
        std::string argument;
        const char* file;
        const char* level;
        std::string decor;
        const char* scene;
        const char* view;
    } cases[] = {
        { "Lvl\\Manoir.lvl Manoir Grand$Hall Warp_1 #", "Lvl\\Manoir.lvl", "Manoir", "Grand Hall", "Warp_1", "" },
        { "a b " + decor + " d Vue$1", "a", "b", decor, "d", "Vue 1" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Answer(core, "loadandset", c.argument.c_str()), "nil");
        // Both loaders stay posted, so the second turn relies on getting the newest one, not the
        // first. A null here ends the test before its fields are read.
        CPuzzleLoader* loader = core->PostedLoader();
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(loader->m_file, c.file);
        EXPECT_EQ(loader->m_level, c.level);
        EXPECT_EQ(loader->m_decor, c.decor);
        EXPECT_EQ(loader->m_scene, c.scene);
        EXPECT_EQ(loader->m_view, c.view);
        // The fades wait for the loader's long one.
        EXPECT_EQ(core->CreateTransition(1), nullptr);
        // Code 10 is let through and lifts the lock, so code 1 works again on the next line. The
        // order is the point: the same code 1 was refused two checks earlier.
        EXPECT_NE(core->CreateTransition(10), nullptr);
        EXPECT_NE(core->CreateTransition(1), nullptr);
    }
    // Fewer than five fields: an error line, nothing posted, no lock.
    const size_t posted = core->GetEvents().size();
    MarkLog();
    EXPECT_EQ(Answer(core, "LoadAndSet", "a b c d"), "nil");
    EXPECT_EQ(core->GetEvents().size(), posted);
    EXPECT_EQ(NewLogCount("Erreur( CGameCore \\ LoadAndSet )"), 1u);
    // The last good case had already lifted its lock with code 10. A null here would mean that the
    // refused command set the lock again.
    EXPECT_NE(core->CreateTransition(1), nullptr);
}

TEST_F(GameCommandsTest, LabyrinthJournalCameraAndZones)
{
    CommandCore* core = Make();
    // The sub-commands reach the labyrinth: Maia's tile after each, errors logged so far.
    const struct {
        const char* argument;
        int32_t maiaX, maiaY;
        size_t errors;
    } steps[] = { { "SetMaiaPosition 12", 0, 0, 0 }, { "setmaiaposition 9", 0, 0, 0 },
        { "SetMaiaPosition x", 0, 0, 1 }, { "SetMaiaPosition 99999999999", 0, 0, 1 }, { "start", 1, 0, 1 },
        { "e", 2, 0, 1 }, { "W", 1, 0, 1 }, { "Q", 1, 0, 1 } };
    for (const auto& s : steps) {
        EXPECT_EQ(Answer(core, "PuzzleDalles", s.argument), "nil");
        EXPECT_EQ(LabyrinthState().maiaX, s.maiaX) << s.argument;
        EXPECT_EQ(LabyrinthState().maiaY, s.maiaY) << s.argument;
        // No mark has been set yet, so the count covers the log from its start and the expected
        // numbers are running totals.
        EXPECT_EQ(NewLogCount("Erreur( CGameCore \\ PuzzleDalles )"), s.errors) << s.argument;
    }
    // The clone's column is 3 after this command. "initclone" followed by "start" brings it to 2,
    // so the later check cannot pass on a value left over from here.
    core->SendCommand("puzzledalles", "SetClonePosition mad");
    EXPECT_EQ(LabyrinthState().cloneX, 3);
    core->SendCommand("PuzzleDalles", "initclone");
    core->SendCommand("PuzzleDalles", "start");
    EXPECT_EQ(LabyrinthState().cloneX, 2);
    // back() on an empty queue is undefined, so the test must stop here if nothing was posted.
    ASSERT_FALSE(core->GetEvents().empty());
    const CCoreEvent& set = core->GetEvents().back();
    EXPECT_EQ(set.GetType(), uint32_t(CORE_EVENT_SET_LEVEL));
    // The three texts of the event are joined to check them in one comparison: level, then its two
    // companions, the last being the place "Warp_11".
    EXPECT_EQ(set.Text(0) + " " + set.Text(1) + " " + set.Text(2), "Zezida Zezida Warp_11");

    CJournalState& journal = CJournalState::Get();
    // The pages are built before any news is added, since adding one has to find the page it
    // belongs to: news 4405 opens page 6 and turns to it.
    CJournal::BuildPages();
    core->SendCommand("AddNews", "4405");
    EXPECT_EQ(journal.m_currentPage, 6);
    EXPECT_EQ(journal.m_unlockedPages, 6);
    // Moved away from page 6 on purpose. If adding the same news twice turned the page again, the
    // current page would go back to 6.
    journal.m_currentPage = 2;
    core->SendCommand("addnews", "4405");
    EXPECT_EQ(journal.m_currentPage, 2) << "news already there turns no page";
    MarkLog();
    core->SendCommand("AddNews", "");
    EXPECT_EQ(NewLogCount("Erreur( CGameCore \\ AddNews )"), 1u);
    core->SendCommand("FillJournal", "");
    // Filling adds every news item once, including 4405 that is already there: the total is 49 and
    // not 50.
    EXPECT_EQ(journal.m_news.size(), 49u);
    EXPECT_EQ(journal.m_unlockedPages, 12);

    // The switch is off on a new core, so the check after the command shows that the command
    // turned it on.
    EXPECT_FALSE(core->OrientationWithSwitch());
    EXPECT_EQ(Answer(core, "restaurecam", ""), "nil");
    EXPECT_TRUE(core->OrientationWithSwitch());
    // The third pair sets the flag to 1 again so that the empty argument has something to clear;
    // straight after "0" it would prove nothing.
    for (const auto& [argument, on] : { std::pair { "1", 1 }, std::pair { "0", 0 }, std::pair { "1", 1 },
             std::pair { "", 0 } }) {
        core->SendCommand("SetHandleIsolatedZone", argument);
        EXPECT_EQ(g_bZoneHandleIsolated, on) << argument;
    }
}

TEST_F(GameCommandsTest, ScreenCommandsActOnlyOnTheInterfaceOfTheirClass)
{
    CommandCore* core = Make();
    // Right after Create the in-game interface is the current one, which is what lets the commands
    // below act.
    auto* main = dynamic_cast<CMainInterface*>(core->GetCurInterface());
    ASSERT_NE(main, nullptr);
    core->SendCommand("DisableInterfaceScrolling", "");
    EXPECT_FALSE(main->IsAnimatedScrolling());
    core->SendCommand("SetCenterView", "1");
    EXPECT_TRUE(main->GetCenterViewOption());
    core->SendCommand("ShowSubtitles", "0");
    EXPECT_FALSE(main->GetSubtitleSwitch());
    core->SendCommand("showsubtitles", "1");
    EXPECT_TRUE(main->GetSubtitleSwitch());

    // The documentation base's and the journal's commands with the in-game interface current.
    MarkLog();
    for (const char* command : { "DisplayCard", "GetBack", "GoTo", "JournalPrev", "JournalNext", "JournalEnd",
             "JournalStart" })
        core->SendCommand(command, "5");
    // One line for each of the seven commands, all sent while the wrong interface is current.
    EXPECT_EQ(NewLogCount("sans l'interface qu'elle demande"), 7u);

    // A base that holds the cards shown (the screen shows only cards the base holds).
    CDataBase cards;
    // The chapter and sub-chapter are added before the cards that refer to them, both with number
    // 1.
    cards.AddChapter(1, 1);
    cards.AddSubChapter(1, 1, 1);
    for (int32_t handle : { 5, 9, 12 }) {
        CCard card;
        card.chapter = card.subChapter = 1;
        cards.AddCard(handle, &card);
    }
    // The neighbours are shared by the whole program, so only the data base is swapped in a copy
    // and the original is kept. It must be put back before "cards" goes out of scope, or a pointer
    // to a dead object would remain.
    const SCoreNeighbours neighbours = CoreGetNeighbours();
    SCoreNeighbours withCards = neighbours;
    withCards.dataBase = &cards;
    CoreSetNeighbours(withCards);
    // Lives on the test's stack, like the journal interface further down. The main interface is
    // made current again at the end, before either is destroyed.
    CBaseDocInterface docs;
    core->SetCurInterface(&docs);
    // Shows 5, 9, 12 in turn. Two steps back from 12 reach 9 and then 5, and GOTO with an empty
    // argument steps forward to 9 again, so going back does not lose the cards after it.
    for (const char* card : { "5", "9", "12" })
        core->SendCommand("DisplayCard", card);
    core->SendCommand("GetBack", "");
    core->SendCommand("getback", "");
    EXPECT_EQ(docs.GetShownCard(), 5);
    core->SendCommand("GOTO", "");
    EXPECT_EQ(docs.GetShownCard(), 9);
    MarkLog();
    // An argument that is no number is an error and leaves both the card and the history position
    // alone.
    core->SendCommand("DisplayCard", "x");
    EXPECT_EQ(docs.GetShownCard(), 9);
    EXPECT_EQ(NewLogCount("Erreur( CGameCore \\ DisplayCard )"), 1u);
    CoreSetNeighbours(neighbours);
    // The in-game interface's commands with another current: nothing done.
    for (const char* command : { "EnableInterfaceScrolling", "SetCenterView" })
        core->SendCommand(command, "0");
    // Read from the main interface itself: scrolling is still off and the centred view still on,
    // as the first commands of the test left them.
    EXPECT_FALSE(main->IsAnimatedScrolling());
    EXPECT_TRUE(main->GetCenterViewOption());
    // The mark set before the bad DisplayCard still holds, but that error has another text, so
    // only the two refused commands count.
    EXPECT_EQ(NewLogCount("sans l'interface qu'elle demande"), 2u);

    CJournalInterface pages;
    core->SetCurInterface(&pages);
    CJournalState& journal = CJournalState::Get();
    // Caps the pages that can be reached at three.
    journal.m_unlockedPages = 3;
    // The page stays between 1 and the last unlocked one. The third JournalNext finds page 3 and
    // stays there, and JournalPrev on page 1 stays on 1. JournalEnd goes to the last unlocked
    // page, 3, not to the last page of the whole journal.
    const struct {
        const char* command;
        int32_t page;
    } turns[] = { { "JournalNext", 2 }, { "JournalNext", 3 }, { "JournalNext", 3 }, { "JournalStart", 1 },
        { "JournalPrev", 1 }, { "JournalEnd", 3 }, { "journalprev", 2 } };
    for (const auto& t : turns) {
        core->SendCommand(t.command, "");
        EXPECT_EQ(journal.m_currentPage, t.page) << t.command;
    }
    core->SetCurInterface(main);
}

// ---- include ----

TEST_F(GameCommandsTest, IncludeRunsALooseScriptInDevelopmentMode)
{
    // An output stream does not create folders, so the path down to Inc must exist before the
    // script is written.
    m_folder.Make("Datas/CMN/CMN/Scp/Inc/x");
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Inc/Loose.scp") << "gIncluded = 7\n";
    std::ofstream(m_folder.Path() + "/Outside.scp") << "gIncluded = 99\n";
    CommandCore* core = Make("DEVMODE=1");
    // A script that did not run shows as -1, the number read for nil. Paths that climb with ".."
    // are refused with one log line each. A missing file or an empty name leaves the global nil
    // too, but without that line, so the two kinds of failure stay distinct.
    const struct {
        const char* name;
        float value;
        size_t refused;
    } cases[] = { { "Scp\\Inc\\Loose.scp", 7.0f, 0 }, { "Scp\\Inc\\Missing.scp", -1.0f, 0 },
        { "..\\..\\Outside.scp", -1.0f, 1 }, { "Scp\\..\\..\\..\\Outside.scp", -1.0f, 1 }, { "", -1.0f, 0 } };
    for (const auto& c : cases) {
        ScriptValue nil {};
        // Cleared before each case; otherwise the 7 from the first script would still be there
        // when a later include does nothing.
        core->GetScriptManager()->SetValueWithName("gIncluded", SCRIPT_VALUE_NIL, &nil);
        MarkLog();
        EXPECT_EQ(Answer(core, "include", c.name), "nil");
        EXPECT_EQ(ScriptNumber("gIncluded"), c.value) << c.name;
        EXPECT_EQ(NewLogCount("Erreur( CGameCore \\ include ) : script refus"), c.refused) << c.name;
    }
}

TEST_F(GameCommandsTest, IncludeReadsThroughTheFileManagerInAnInstalledGame)
{
    // The scripts in an archive of disc 1 (one of them precompiled), one more loose;
    // the install list names them.
    const std::string common = m_folder.Path() + "/Datas/CMN/CMN";
    kit::ArchiveWriter archive;
    archive.AddFile("Scp\\Arch.scp", std::string("gIncluded = 3\n"), true);
    // The string list is the constant table: SETGLOBAL 0 stores the pushed 4 under entry 0,
    // "gIncluded". It shows that include takes a compiled chunk as well as source text.
    KitLua4Function compiled; // gIncluded = 4, precompiled
    compiled.strings = { "gIncluded" };
    compiled.code = { "PUSHINT 4", "SETGLOBAL 0", "END" };
    archive.AddFile("Scp\\Packed.scp", KitLua4WriteChunk(compiled));
    m_folder.Make("Datas/CMN/CMN/Scp/Inc/x");
    std::ofstream(common + "/Scp/Inc/Loose.scp") << "gIncluded = 8\n";
    // The two archived scripts carry the same pair of numbers, 0 and 1, as the AddBigFile line
    // that declares their archive. Files lying loose in the folder are listed with 255 and 0
    // instead.
    std::string list = "SetGameVersion(1.0.0)\nAddBigFile(\"cmn_cmn.bf\",0,1)\n"
                       "AddFile(\"Scp\\Arch.scp\",0,1)\nAddFile(\"Scp\\Packed.scp\",0,1)\n";
    // Lists what is really on disk, so the string table and whatever the fixture put there are
    // named too. It runs before the install list is written, which keeps the list from naming
    // itself.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(common)) {
        if (!entry.is_regular_file())
            continue;
        std::string name = std::filesystem::relative(entry.path(), common).generic_string();
        // The host's relative path uses '/', while the install list writes names with '\\'.
        std::replace(name.begin(), name.end(), '/', '\\');
        list += "AddFile(\"" + name + "\",255,0)\n";
    }
    m_folder.Make("Datas/cd1/x");
    kit::WriteHostFile(m_folder.Path() + "/Datas/cd1/cmn_cmn.bf", archive.Build());
    m_folder.Make("Datas/CMN/CMN/INS/x");
    std::ofstream(common + "/INS/Install.ins") << list;
    Config("DEVMODE=0", "PATH=" + m_folder.Path() + "/Datas/\n");
    CommandCore* core = Create();
    // With development mode on, the loose script could be found without the install list and the
    // test would say nothing about the file manager.
    ASSERT_FALSE(core->IsDevMode());
    // One case for each source: plain text in the archive, a compiled chunk in it, and a loose
    // file. "scp\\packed.scp" differs in letter case from the listed name and must still be found.
    const struct {
        const char* name;
        float value;
    } cases[] = { { "Scp\\Arch.scp", 3.0f }, { "scp\\packed.scp", 4.0f }, { "Scp\\Inc\\Loose.scp", 8.0f },
        { "Scp\\Missing.scp", -1.0f } };
    for (const auto& c : cases) {
        ScriptValue nil {};
        core->GetScriptManager()->SetValueWithName("gIncluded", SCRIPT_VALUE_NIL, &nil);
        core->SendCommand("include", c.name);
        EXPECT_EQ(ScriptNumber("gIncluded"), c.value) << c.name;
    }
}

// ---- profiles ----

// A profile keeps the display switches as the program takes them: on for "1"
// exactly, off for anything else.
TEST_F(GameCommandsTest, AProfileKeepsTheDisplaySwitchesAsTheProgramTakesThem)
{
    const struct {
        const char* configured;
        const char* kept;
    } cases[] = { { "7", "0" }, { "banana", "0" }, { "", "0" }, { "0", "0" }, { "1", "1" } };
    CommandCore* core = Make();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        // The same odd value goes into both switches. The profile stores the second under another
        // name: bUse32BitsScreen in the configuration becomes bUse32 in the profile.
        core->SetMemoVar("bUseHardware", c.configured);
        core->SetMemoVar("bUse32BitsScreen", c.configured);
        // Each case needs a profile not made yet, and they are made in order, so the names run
        // from Profile1 to Profile5.
        const std::string name = "Profile" + std::to_string(++n);
        ASSERT_TRUE(core->CreateProfile(name.c_str()));
        EXPECT_EQ(Setting(name.c_str(), "bUseHardware"), c.kept);
        EXPECT_EQ(Setting(name.c_str(), "bUse32"), c.kept);
    }
}

TEST_F(GameCommandsTest, AFirstRunMakesTheUsersFolderAndFiveProfiles)
{
    CommandCore* core = Make("bUseHardware=1\nbUse32BitsScreen=1\nbScreenResolution=3");
    // Makes sure that the folder seen later was created by CreateProfile itself and not left by
    // the fixture.
    ASSERT_FALSE(std::filesystem::exists(m_folder.Path() + "/Users"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(core->CreateProfile(("Profile" + std::to_string(i)).c_str())) << i;
    EXPECT_EQ(ReadKey("nProfiles"), "5");
    // The count in the configuration and the one the core answers must agree after each run of
    // creations.
    EXPECT_EQ(core->GetProfileCount(), 5);
    EXPECT_EQ(Setting("Profile1", "sName"), "Un");
    EXPECT_EQ(Setting("Profile5", "sName"), "Cinq");
    for (const auto& [key, value] : { std::pair { "bSubtitle", "1" }, std::pair { "nWarpSpeed", "2" },
             std::pair { "nVolume", "100" } })
        EXPECT_EQ(Setting("Profile3", key), value) << key;
    // The display settings come from the configuration.
    for (const auto& [key, value] : { std::pair { "bUseHardware", "1" }, std::pair { "bUse32", "1" },
             std::pair { "nResolution", "3" } })
        EXPECT_EQ(Setting("Profile3", key), value) << key;
    // A second creation fails and must not raise the count, or the next profile would get the
    // wrong number.
    EXPECT_FALSE(core->CreateProfile("Profile1")) << "there already";
    EXPECT_EQ(ReadKey("nProfiles"), "5");
    std::vector<std::string> found;
    std::string name;
    // The search gives one name per call and returns false at the end. The names are sorted
    // afterwards because the folder's own order is not fixed.
    for (bool more = core->FindFirstProfile(name); more; more = core->FindNextProfile(name))
        found.push_back(name);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> { "Profile1", "Profile2", "Profile3", "Profile4", "Profile5" }));
}

TEST_F(GameCommandsTest, ACountWithoutItsFolderOrBelowZeroMakesTheProfilesFromTheFirst)
{
    // The Users folder removed after a run counted five profiles, and a count below 0.
    for (const char* count : { "nProfiles=5", "nProfiles=-3" }) {
        SCOPED_TRACE(count);
        // On the second turn this removes the folders the first one made, so a negative count is
        // tried without any profile on disk, too.
        std::filesystem::remove_all(m_folder.Path() + "/Users");
        CommandCore* core = Make(count);
        MarkLog();
        for (int i = 1; i <= 5; ++i)
            EXPECT_TRUE(core->CreateProfile(("Profile" + std::to_string(i)).c_str())) << i;
        // One line for five creations. The first one corrects the count, and the others then
        // follow on from it normally.
        EXPECT_EQ(NewLogCount("les profils sont faits de nouveau depuis le premier"), 1u);
        EXPECT_EQ(Setting("Profile1", "sName"), "Un");
        EXPECT_EQ(Setting("Profile5", "sName"), "Cinq");
        EXPECT_EQ(ReadKey("nProfiles"), "5");
        // The core is dropped before the next turn deletes the folder and writes the configuration
        // again.
        CCore::SetInstance(nullptr);
    }
}

TEST_F(GameCommandsTest, TheCountNamesTheNextProfileAndAMissingCountMakesNothingOverFolders)
{
    CommandCore* core = Make("nProfiles=2");
    // The folders agree with the count of 2, so this is a normal continuation: Profile3 is next,
    // takes text 189 "Trois" and raises the count to 3.
    m_folder.Make("Users/Profile1/x");
    m_folder.Make("Users/Profile2/x");
    EXPECT_TRUE(core->CreateProfile("Profile3"));
    EXPECT_EQ(Setting("Profile3", "sName"), "Trois");
    EXPECT_EQ(ReadKey("nProfiles"), "3");
    CCore::SetInstance(nullptr);

    // The folders there and nProfiles missing: nothing made, nProfiles still missing.
    core = Make("");
    // Kept so that the refused creation can be shown to have left the existing settings file
    // alone.
    const std::string before = Setting("Profile3", "sName");
    EXPECT_FALSE(core->CreateProfile("Profile3"));
    EXPECT_EQ(ReadKey("nProfiles"), "");
    EXPECT_EQ(Setting("Profile3", "sName"), before);

    // Names that would leave the Users folder: refused by every profile operation.
    MarkLog();
    std::string value;
    EXPECT_FALSE(core->CreateProfile("..\\Profile9"));
    EXPECT_FALSE(core->SetProfile("..\\..\\x"));
    EXPECT_FALSE(core->SetProfileVar("..", "sName", "x"));
    EXPECT_FALSE(core->GetProfileVar("Profile3\\..\\..", "sName", value));
    // One refusal for each of the four calls, whether the name starts with "..", is only "..", or
    // hides it after a valid profile name.
    EXPECT_EQ(NewLogCount("profil refus"), 4u);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() + "/Profile9"));
    // The refused SetProfile must not have become the current profile.
    EXPECT_EQ(core->GetCurrentProfile(), "");
}

TEST_F(GameCommandsTest, SetProfileAppliesItsSettingsEveryTime)
{
    // Gives the volume functions a mixer device to work on; the volume is then read back through
    // GetWaveOutVolume.
    mixerstandin::Devices().push_back(mixerstandin::ThreeLines(0xFFFF));
    // The sprites' depth, 0, is set against the screen's depth, 1, so that applying the profile
    // has a difference to settle and to log.
    CommandCore* core = Make("bUseHardware=0\nbUse32BitsScreen=1\nbScreenResolution=2\nbUse32BitsSprites=0");
    ASSERT_TRUE(core->CreateProfile("Profile1"));
    // Settings that differ from a new profile's defaults, so that each one can be seen being
    // applied. The speed 9 has no entry and must be ignored.
    SetSetting("Profile1", "nWarpSpeed", "9");
    SetSetting("Profile1", "nVolume", "50");
    SetSetting("Profile1", "bSubtitle", "0");
    const std::string longName(300, 'N');
    SetSetting("Profile1", "sName", longName.c_str());
    // A speed that neither the default digit 2 (1.0) nor digit 4 (2.25) would give, so an
    // unchanged 1.5 can only mean that "9" was skipped.
    CWarpItem::SetSpeed(1.5f);
    CMainInterface* main = core->GetGameInterface();
    ASSERT_NE(main, nullptr);
    // Taken before the profile is applied; the checks below ask for one more rebuild per call.
    const size_t rebuilds = core->Posted(CORE_EVENT_REBUILD_DISPLAY);

    MarkLog();
    EXPECT_EQ(Answer(core, "SetProfile", "Profile1"), "nil");
    // The sprites' depth follows the profile's screen depth, and the change is said.
    EXPECT_EQ(NewLogCount("Profils : bUse32BitsSprites = \"0\" de config.ini remplace par \"1\" (bUse32 du profil "
                          "Profile1)"),
        1u);
    EXPECT_EQ(core->GetCurrentProfile(), "Profile1");
    EXPECT_EQ(core->Posted(CORE_EVENT_REBUILD_DISPLAY), rebuilds + 1);
    EXPECT_EQ(g_fWarpSpeed, 1.5f) << "nWarpSpeed 9 leaves the speed";
    float volume = 0.0f;
    // The profile holds a percentage: 50 reads back as 0.5, within a small tolerance for the
    // device's own steps.
    ASSERT_TRUE(GetWaveOutVolume(&volume));
    EXPECT_NEAR(volume, 0.5f, 0.002f);
    EXPECT_FALSE(main->GetSubtitleSwitch());
    // The profile's display settings are copied back into the configuration, where bUse32 feeds
    // both the screen's and the sprites' depth.
    for (const auto& [key, value] : { std::pair { "bUseHardware", "0" }, std::pair { "bUse32BitsScreen", "1" },
             std::pair { "bUse32BitsSprites", "1" }, std::pair { "bScreenResolution", "2" } })
        EXPECT_EQ(ReadKey(key), value) << key;
    EXPECT_EQ(Answer(core, "GetProfileVar", "sName"), longName);

    // Again: other values, and keys missing leave their settings as they were.
    SetSetting("Profile1", "bSubtitle", "1");
    SetSetting("Profile1", "nWarpSpeed", "0");
    SetSetting("Profile1", "nVolume", nullptr);
    SetSetting("Profile1", "nResolution", nullptr);
    SetSetting("Profile1", "bUseHardware", "1");
    // Set by hand to a value that is not the earlier 0.5. Finding 0.8 afterwards shows that the
    // missing nVolume was not replaced by the old one.
    ASSERT_TRUE(SetWaveOutVolume(0.8f));
    MarkLog();
    // The same profile is already current, yet its settings are read and applied again in full.
    EXPECT_TRUE(core->SetProfile("Profile1"));
    EXPECT_EQ(core->Posted(CORE_EVENT_REBUILD_DISPLAY), rebuilds + 2) << "a rebuild every time";
    EXPECT_EQ(NewLogCount("bUse32BitsSprites"), 0u) << "no change, nothing said";
    EXPECT_TRUE(main->GetSubtitleSwitch());
    EXPECT_EQ(g_fWarpSpeed, 0.25f);
    ASSERT_TRUE(GetWaveOutVolume(&volume));
    EXPECT_NEAR(volume, 0.8f, 0.002f);
    EXPECT_EQ(ReadKey("bScreenResolution"), "2");
    EXPECT_EQ(ReadKey("bUseHardware"), "1");
}

TEST_F(GameCommandsTest, AProfileThatCannotBeWrittenSaysSo)
{
    CommandCore* core = Make();
    ASSERT_TRUE(core->CreateProfile("Profile1"));
    // Its settings file is a folder: nothing can be written there.
    std::filesystem::remove(SettingsFile("Profile1"));
    // With a folder under the file's name, opening it for writing fails, so the write is refused
    // by the system itself and not by any check on the profile's name.
    std::filesystem::create_directory(SettingsFile("Profile1"));
    MarkLog();
    EXPECT_FALSE(core->SetProfileVar("Profile1", "sName", "x"));
    EXPECT_EQ(NewLogCount("Erreur( CGameCore \\ SetProfileVar )"), 1u);
}

} // namespace
