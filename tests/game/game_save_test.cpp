// The game's save records on a created core with the in-game interface: the spell
// and journal records as a save lays them out, hand-laid records read back (bad
// ones end the load with a line and leave the journal whole), a save and load
// round trip, and a write that fails at the journal record.
#include "main_interface_fixture.h"

#include "game/shell/GameSave.h"
#include "game/screens/Journal.h"
#include "game/shell/JournalState.h"
#include "kit/level_writer.h"
#include "kit/save_writer.h"
#include "os/bytes.h"
#include "os/fileops.h"
#include "script/lua4/Lua4.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace ifacetest;

namespace {

using Bytes = std::vector<uint8_t>;

// Shared ground for the tests below: a running core, one player named Alice with a real folder on
// disk, and a level that the saves can name. Helpers write a hand-laid save around given records,
// and read back the Lua globals, spells, news and log lines that a load changed.
class GameSaveTest : public MainInterfaceTest {
protected:
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        // The journal is reached through a global accessor, so it is reset here and again in
        // TearDown; otherwise news added by one test would appear in the next one's saves.
        CJournalState::Get().ResetAll();
        m_folder.Make("Users/Alice/x");
        m_main = new TestMainInterface;
        m_saves = new CGameSave;
        Start("bScreenResolution=1", m_saves, m_main);
        ASSERT_TRUE(m_saves->ListSlots("Alice"));
        // The place every player's save names, as the game registers it.
        const Bytes level = KitWriteLevel(KitParseLevel("level Manor\ndecor House\nscene 0 Hall\n"));
        std::ofstream(m_folder.Make("Datas/CMN/CMN/Lvl/manor.lvl"), std::ios::binary)
            .write(reinterpret_cast<const char*>(level.data()), std::streamsize(level.size()));
        // The backslashes are escaped twice, once for C++ and once for Lua, so the global holds
        // Lvl\manor.lvl with a single backslash, the same text WriteSave puts in its place
        // records.
        Lua("CurLevelFile = 'Lvl\\\\manor.lvl' CurLevel = 'Manor' CurDecor = 'House' CurScene = 'Hall'");
        // These four registrations are why a save holds four engine records before anything else,
        // and why WriteSave adds 4 to its count.
        for (const char* place : { "CurLevelFile", "CurLevel", "CurDecor", "CurScene" })
            m_saves->AddVariable(place, SAVE_RECORD_STRING);
    }
    void TearDown() override
    {
        // Write faults are set through a free function and not on this fixture, so they are
        // cleared here in case a test leaves them on.
        OsSetWriteFaults(OsWriteFaults());
        CJournalState::Get().ResetAll();
        MainInterfaceTest::TearDown();
    }
    std::string SavePath(int slot) const
    {
        char name[16];
        snprintf(name, sizeof name, "Save.%03d", slot);
        return m_folder.Path() + "/Users/Alice/" + name;
    }
    static Bytes Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // A player's save: the place (four records more than `count`), then the records.
    void WriteSave(int slot, const kit::SaveWriter& records, uint32_t count)
    {
        // The caller counts only its own records. Two spell records give a header count of 6: four
        // for the place and two for the caller.
        kit::SaveWriter file;
        file.Header(count + 4, "Essai")
            .Thumbnail(4, 3)
            .Place("Lvl\\manor.lvl", "Manor", "House", "Hall")
            .Bytes(std::string(records.Data().begin(), records.Data().end()));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ListSlots looks at the folder.
        std::ofstream(SavePath(slot), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.Data().data()), std::streamsize(file.Data().size()));
        ASSERT_TRUE(m_saves->ListSlots("Alice"));
    }
    void Lua(const std::string& chunk)
    {
        // A failed ASSERT in a helper leaves the helper, not the calling test; the chunk is
        // printed so the failure can be traced.
        ASSERT_EQ(lua_dostring(m_core->GetScriptManager()->GetLuaState(), chunk.c_str()), 0) << chunk;
    }
    // Reads a global as text. A number comes back converted, but a function, table or user data
    // gives "nil" just like an unset global, so a test that must tell them apart has to check the
    // type first.
    std::string GlobalText(const char* name)
    {
        lua_State* L = m_core->GetScriptManager()->GetLuaState();
        lua_getglobal(L, name);
        const char* text = lua_tostring(L, -1);
        // The text belongs to Lua, so it is copied before the stack is cleared and the value can
        // be collected.
        std::string value = text ? text : "nil";
        lua_settop(L, 0);
        return value;
    }
    // The available spells by name.
    std::vector<std::string> Spells()
    {
        // Names come out in spell bar order, whatever order the spells were set in; expected lists
        // must follow it, for example Oeil, Vase, Pluie.
        std::vector<std::string> names;
        for (int32_t i = 0; i < CMainInterface::kSpells; ++i)
            if (m_main->GetSpellState(i))
                names.push_back(CMainInterface::GetSpellName(i));
        return names;
    }
    static std::vector<int32_t> News()
    {
        std::vector<int32_t> ids;
        for (const auto& [id, value] : CJournalState::Get().m_news) {
            // The journal stores each news id as both key and value, and this check catches a load
            // that fills one of them differently.
            EXPECT_EQ(id, value);
            ids.push_back(id);
        }
        return ids;
    }
    size_t LogLines(const std::string& text)
    {
        const std::string log = Log();
        size_t n = 0;
        // Counts occurrences of the text, not whole lines. Callers compare the count before and
        // after a step, because the log keeps growing through a test.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    CGameSave* m_saves = nullptr;
};

// The eight spell records in the spell bar's order with their states, then the journal.
kit::SaveWriter GameRecords(const std::vector<uint8_t>& states, const std::vector<int32_t>& ids, int32_t page,
    int32_t unlocked)
{
    kit::SaveWriter records;
    // The states are indexed by spell bar position, so the vector needs kSpells entries; index 0
    // is Oeil, 1 is Vase and 7 is Pluie.
    for (int32_t i = 0; i < CMainInterface::kSpells; ++i)
        records.Spell(CMainInterface::GetSpellName(i), states[size_t(i)]);
    return records.Journal(ids, page, unlocked);
}

bool EndsWith(const Bytes& file, const Bytes& tail)
{
    // The size test must come first: with a tail longer than the file, the start iterator would
    // fall before the beginning.
    return file.size() >= tail.size() && std::equal(tail.begin(), tail.end(), file.end() - std::ptrdiff_t(tail.size()));
}

TEST_F(GameSaveTest, TheSpellsAndTheJournalFollowTheEnginesRecords)
{
    Lua("Score = 12.5");
    ASSERT_TRUE(m_saves->AddVariable("Score", SAVE_RECORD_NUMBER));
    // The spell is listed as Vase but set here in lower case; the save below must still show it
    // on, so the lookup ignores case.
    ASSERT_TRUE(m_main->SetSpellState("vase", true));
    ASSERT_TRUE(m_main->SetSpellState("Pluie", true));
    ASSERT_TRUE(m_saves->Save(1, "Partie"));

    const Bytes file = Read(SavePath(1));
    ASSERT_GT(file.size(), 8u);
    // The record count is a little-endian 32-bit value at offset 4, which the size check above
    // makes readable. Five engine records are the four place strings and Score; nine are the eight
    // spells and the journal.
    EXPECT_EQ(LoadLe32(&file[4]), 5u + 9u) << "the engine's records (the place, Score), eight spells and the journal";
    kit::SaveWriter records;
    // 12.5 has an exact float form, so the bytes can be compared without rounding trouble.
    records.Number("Score", 12.5f);
    const kit::SaveWriter game = GameRecords({ 0, 1, 0, 0, 0, 0, 0, 1 }, {}, 1, 0);
    records.Bytes(std::string(game.Data().begin(), game.Data().end()));
    EXPECT_TRUE(EndsWith(file, records.Data()));
    // An empty journal: type 7, no ids, page 1, nothing unlocked.
    EXPECT_TRUE(EndsWith(file, { 7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }));

    // The news ids in ascending signed order, then the page and the unlocked count.
    CJournalState& journal = CJournalState::Get();
    CJournal::BuildPages();
    // The ids are added out of order, and the negative one tells signed order from unsigned:
    // sorted as unsigned, -7 would come last instead of first.
    for (int32_t id : { 4504, -7, 4383 })
        CJournal::AddNews(id);
    ASSERT_EQ(journal.m_currentPage, 1);
    // 4504 sits on the fourth page, which accounts for four unlocked pages although 4383 was added
    // last.
    ASSERT_EQ(journal.m_unlockedPages, 4);
    ASSERT_TRUE(m_saves->Save(2, "Nouvelles"));
    EXPECT_TRUE(EndsWith(Read(SavePath(2)), kit::SaveWriter().Journal({ -7, 4383, 4504 }, 1, 4).Data()));

    // A puzzle text record, as the reader takes it.
    const std::string puzzle = m_folder.Path() + "/puzzle.rec";
    FILE* out = fopen(puzzle.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(CGameSave::WritePuzzleRecord(out, "Serpent 3"));
    // Closing flushes the record, so the read below sees the whole of it.
    fclose(out);
    EXPECT_EQ(Read(puzzle), kit::SaveWriter().Puzzle("Serpent 3").Data());
}

TEST_F(GameSaveTest, RecordsReadBackOrEndTheLoadWithALine)
{
    // Each case starts from the same state: Vase alone available, the full journal, page 3, 12
    // pages unlocked. A load that fails must leave exactly that. In the case that announces 1000
    // news, the ids would need 4000 bytes but 12 follow, so the load ends before the journal is
    // touched.
    const struct {
        const char* name;
        kit::SaveWriter records;
        // Counts the records of this case without the place, which WriteSave adds.
        uint32_t count;
        bool loads;
        // A state byte of 2 counts as not available, so in the first case Vase goes off and Pluie
        // stays alone. Spells with no record keep their state.
        std::vector<std::string> spells; // after the load; Vase was available before it
        std::vector<int32_t> news; // empty: the journal as it was (all news) unless `emptied`
        // True when the journal record was taken and replaced the old news, even if it brought new
        // ids; the news list is then compared exactly.
        bool emptied;
        // A page outside 1 to 12 falls back to 1, and the unlocked count is held to 0 to 12. With
        // ids but 0 unlocked, both are worked out from the last id in the record: 4383 gives page
        // 1 and 1 unlocked, while 99, on no page, leaves 7 and 0 as saved.
        int32_t page, unlocked;
        const char* line; // the error line, or null for none
    } cases[] = {
        { "state byte 2", kit::SaveWriter().Spell("Pluie", 1).Spell("VASE", 2), 2, true, { "Pluie" }, {}, false, 3, 12,
            nullptr },
        { "unknown spell", kit::SaveWriter().Spell("Sable", 1), 1, false, { "Vase" }, {}, false, 3, 12,
            "sort inconnu 'Sable'" },
        { "a name longer than the file", kit::SaveWriter().U8(5).U32(300).Bytes("Vase").U8(1), 1, false, { "Vase" }, {},
            false, 3, 12,
            "enregistrement de sort illisible" },
        { "type 9", kit::SaveWriter().U8(9).Journal({}, 1, 0), 2, false, { "Vase" }, {}, false, 3, 12,
            "type d'enregistrement inconnu (9)" },
        { "type 0", kit::SaveWriter().U8(0), 1, false, { "Vase" }, {}, false, 3, 12,
            "type d'enregistrement inconnu (0)" },
        { "type 6 then a journal", kit::SaveWriter().Puzzle("Serpent 3").Journal({ 4390 }, 2, 2), 2, true, { "Vase" },
            { 4390 }, true, 2, 2, nullptr },
        { "count past the end", kit::SaveWriter().U8(7).U32(1000).U32(4383).U32(1).U32(1), 1, false, { "Vase" }, {},
            false, 3, 12, "1000 nouvelles annoncees" },
        { "page 0", kit::SaveWriter().Journal({ 4383 }, 0, 1), 1, true, { "Vase" }, { 4383 }, true, 1, 1,
            "page 0 hors du journal" },
        { "page 13", kit::SaveWriter().Journal({ 4383 }, 13, 1), 1, true, { "Vase" }, { 4383 }, true, 1, 1,
            "page 13 hors du journal" },
        { "unlocked 13", kit::SaveWriter().Journal({ 4383 }, 2, 13), 1, true, { "Vase" }, { 4383 }, true, 2, 12,
            "13 pages ouvertes, ramene a 12" },
        { "unlocked -1", kit::SaveWriter().Journal({}, 2, -1), 1, true, { "Vase" }, {}, true, 2, 0,
            "-1 pages ouvertes, ramene a 0" },
        { "count 0, unlocked 0", kit::SaveWriter().Journal({}, 5, 0), 1, true, { "Vase" }, {}, true, 5, 0, nullptr },
        { "unlocked 0 with ids", kit::SaveWriter().Journal({ 4504, 4383 }, 7, 0), 1, true, { "Vase" },
            { 4383, 4504 }, true, 1, 1, nullptr },
        { "unlocked 0, last id on no page", kit::SaveWriter().Journal({ 4504, 99 }, 7, 0), 1, true, { "Vase" },
            { 99, 4504 }, true, 7, 0, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CJournalState::Get().ResetAll();
        CJournal::FillJournal();
        // Page 3 is expected by no case that replaces the journal, so an untouched page cannot
        // pass for a loaded one.
        CJournalState::Get().m_currentPage = 3;
        for (int32_t i = 0; i < CMainInterface::kSpells; ++i)
            ASSERT_TRUE(m_main->SetSpellState(CMainInterface::GetSpellName(i), i == 1));
        Lua("SavePuzzle = nil");
        WriteSave(1, c.records, c.count);
        // Earlier cases have already logged errors, so the search below is limited to what this
        // load adds.
        const size_t before = Log().size();

        EXPECT_EQ(m_saves->Load(1), c.loads);
        EXPECT_EQ(Spells(), c.spells);
        if (c.emptied) {
            EXPECT_EQ(News(), c.news);
        } else {
            // Filling the journal gives 49 news, and their number is enough to show that the load
            // did not replace them.
            EXPECT_EQ(News().size(), 49u) << "the journal as it was";
        }
        EXPECT_EQ(CJournalState::Get().m_currentPage, c.page);
        EXPECT_EQ(CJournalState::Get().m_unlockedPages, c.unlocked);
        const std::string lines = Log().substr(before);
        // When no line is expected, the search is for the common start of the save errors, so an
        // unforeseen error fails the case too.
        const size_t at = lines.find(c.line ? c.line : "Erreur( CGameSave");
        EXPECT_EQ(at != std::string::npos, c.line != nullptr) << lines;
    }
    // The global is cleared before each case and the last case has no puzzle record, so the next
    // load starts from nil.
    EXPECT_EQ(GlobalText("SavePuzzle"), "nil");
    // The spell follows the puzzle text on purpose: if the text were read with a wrong length, the
    // spell record would start at the wrong byte. Vase is still on from the last case.
    WriteSave(1, kit::SaveWriter().Puzzle("Serpent 3").Spell("Oeil", 1), 2);
    EXPECT_TRUE(m_saves->Load(1));
    EXPECT_EQ(GlobalText("SavePuzzle"), "Serpent 3") << "the text goes to its global";
    EXPECT_EQ(Spells(), (std::vector<std::string> { "Oeil", "Vase" })) << "the record after it reads right";
}

// The puzzle record is data as every other record: it sets SavePuzzle when it
// holds nil, a number or a string, never over a function, a table or user data
// (a line), and the rest of the save loads.
TEST_F(GameSaveTest, ThePuzzleRecordSetsSavePuzzleOnlyAsData)
{
    const struct {
        // A Lua chunk that sets the global, or null for user data, which is made through the C API
        // instead.
        const char* held;
        // The new text where the record may replace the value, otherwise the Lua type name of the
        // value that must survive.
        const char* after;
    } cases[] = {
        { "SavePuzzle = nil", "Serpent 3" },
        { "SavePuzzle = 'Coffret 1'", "Serpent 3" },
        { "SavePuzzle = 4", "Serpent 3" },
        { "function SavePuzzle() return 1 end", "function" },
        { "SavePuzzle = {}", "table" },
        { nullptr, "userdata" },
    };
    const std::string line = "SavePuzzle tient du code ou une table, la sauvegarde ne la remplace pas";
    lua_State* L = m_core->GetScriptManager()->GetLuaState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held ? c.held : "user data");
        if (c.held) {
            Lua(c.held);
        } else {
            lua_newuserdata(L, 4);
            lua_setglobal(L, "SavePuzzle");
        }
        // Switched off again so that Oeil, loaded by the previous case, cannot satisfy the check
        // at the end of this one.
        ASSERT_TRUE(m_main->SetSpellState("Oeil", false));
        WriteSave(1, kit::SaveWriter().Puzzle("Serpent 3").Spell("Oeil", 1), 2);
        const size_t said = LogLines(line);
        EXPECT_TRUE(m_saves->Load(1));
        m_saves->KeepLoad();
        lua_getglobal(L, "SavePuzzle");
        const int type = lua_type(L, -1);
        lua_settop(L, 0);
        const bool code = type != LUA_TNIL && type != LUA_TNUMBER && type != LUA_TSTRING;
        // GlobalText would say "nil" for a function, table or user data, so those are compared by
        // type name.
        EXPECT_EQ(code ? std::string(lua_typename(L, type)) : GlobalText("SavePuzzle"), c.after);
        // A refusal must be logged exactly once, and an accepted record must add no such line.
        EXPECT_EQ(LogLines(line), said + (code ? 1 : 0));
        const std::vector<std::string> spells = Spells();
        EXPECT_NE(std::find(spells.begin(), spells.end(), "Oeil"), spells.end()) << "the rest of the save loads";
    }
}

TEST_F(GameSaveTest, ASaveLoadsBackToTheSameState)
{
    CJournalState& journal = CJournalState::Get();
    CJournal::BuildPages();
    CJournal::AddNews(4504);
    CJournal::AddNews(4383);
    for (const char* spell : { "Oeil", "Cobra", "Pluie" })
        ASSERT_TRUE(m_main->SetSpellState(spell, true));
    ASSERT_TRUE(m_saves->Save(1, "Aller"));
    ASSERT_TRUE(m_saves->ListSlots("Alice"));

    // Everything the save covers is now made different: other news, page 9, and Vase as the sole
    // spell. Vase must go off again, which shows that the load applies the zero states as well.
    journal.ResetAll();
    CJournal::AddNews(4400);
    journal.m_currentPage = 9;
    for (int32_t i = 0; i < CMainInterface::kSpells; ++i)
        ASSERT_TRUE(m_main->SetSpellState(CMainInterface::GetSpellName(i), i == 1));
    ASSERT_TRUE(m_saves->Load(1));
    EXPECT_EQ(News(), (std::vector<int32_t> { 4383, 4504 }));
    EXPECT_EQ(journal.m_currentPage, 1);
    EXPECT_EQ(journal.m_unlockedPages, 4);
    // The ids follow the page's own order, not the numeric one: 4504 stands between 4397 and 4398.
    EXPECT_EQ(journal.m_pages[3], (std::vector<int32_t> { 4396, 4397, 4504, 4398, 4399 })) << "the pages are built";
    EXPECT_EQ(Spells(), (std::vector<std::string> { "Oeil", "Cobra", "Pluie" }));
    EXPECT_EQ(Log().find("Erreur( CGameSave"), std::string::npos) << Log();
}

// A load put back (its place not shown) gives back the spells, the puzzle text and
// the journal as they were before it.
TEST_F(GameSaveTest, ALoadPutBackGivesTheSpellsThePuzzleTextAndTheJournalBack)
{
    CJournal::BuildPages();
    CJournal::AddNews(4504);
    ASSERT_TRUE(m_main->SetSpellState("vase", true));
    Lua("SavePuzzle = 'avant'");
    // A copy, not a reference: the load changes the journal in place, and a reference would show
    // the new values.
    const CJournalState before = CJournalState::Get();
    const std::vector<std::string> spells = Spells();
    kit::SaveWriter records = GameRecords({ 0, 1, 1, 0, 0, 0, 0, 1 }, { -7, 4383 }, 2, 3);
    records.Puzzle("Serpent 3");
    // Eight spells, the journal and the puzzle text make 10 records; with the place the header
    // says 14.
    WriteSave(1, records, CMainInterface::kSpells + 2);
    ASSERT_TRUE(m_saves->Load(1));
    // These checks prove that the load did change the state; without them, putting back would pass
    // even if the load had done nothing.
    ASSERT_NE(Spells(), spells);
    ASSERT_EQ(GlobalText("SavePuzzle"), "Serpent 3");
    ASSERT_EQ(News(), (std::vector<int32_t> { -7, 4383 }));

    ASSERT_TRUE(m_saves->PutBackLoad());
    EXPECT_EQ(Spells(), spells);
    EXPECT_EQ(GlobalText("SavePuzzle"), "avant");
    EXPECT_EQ(News(), (std::vector<int32_t> { 4504 }));
    EXPECT_EQ(CJournalState::Get().m_currentPage, before.m_currentPage);
    EXPECT_EQ(CJournalState::Get().m_unlockedPages, before.m_unlockedPages);
    // The kept state serves for one return, so a second call has nothing to give back and says so.
    EXPECT_FALSE(m_saves->PutBackLoad()) << "once";
}

TEST_F(GameSaveTest, AWriteFailingAtTheJournalKeepsTheOldSave)
{
    ASSERT_TRUE(m_saves->Save(1, "Avant"));
    const Bytes old = Read(SavePath(1));
    // An empty journal record takes 13 bytes: one for the type and four each for the count, the
    // page and the unlocked count. The limit below depends on that size.
    ASSERT_TRUE(EndsWith(old, { 7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }));

    // The same file up to the journal record, which now holds news: the writes stop
    // five bytes into it.
    CJournal::BuildPages();
    CJournal::AddNews(4400);
    ASSERT_TRUE(m_main->SetSpellState("Filet", false));
    OsWriteFaults faults;
    // Taking 13 from the old size gives the start of the journal record; 5 more lets the type byte
    // and the count through, so the writes fail at the first news id. This holds because the title
    // and the records before the journal keep their length.
    faults.failAfterBytes = int64_t(old.size() - 13 + 5);
    OsSetWriteFaults(faults);
    EXPECT_FALSE(m_saves->Save(1, "Avant"));
    OsSetWriteFaults(OsWriteFaults());
    // The old save must be intact byte for byte, so a failed save may not have written over it.
    EXPECT_EQ(Read(SavePath(1)), old);
    // The failed attempt must not leave a partly written file beside the saves either.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path() + "/Users/Alice"))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

} // namespace
