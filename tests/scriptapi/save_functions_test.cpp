// The scripts' save and configuration functions, called from Lua on a created core.
#include "core/core_fixture.h"
#include "script_eval.h"

#include "core/SaveManager.h"
#include "kit/level_writer.h"
#include "kit/working_folder.h"
#include "os/user.h"
#include "script/lua4/Lua4.h"
#include "scriptapi/ScriptFunction.h"

#include <memory>

using namespace coretest;

namespace {

class TestCore : public CCore {
public:
    bool RebuildPosted() const
    {
        for (const CCoreEvent& event : GetEvents())
            if (event.GetType() == CORE_EVENT_REBUILD_DISPLAY)
                return true;
        return false;
    }
};

class SaveFunctionsTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        m_working = std::make_unique<kit::WorkingFolder>(m_folder.Path() + "/Game/Bin");
        ASSERT_TRUE(m_working->Entered());
        m_folder.Make("Users/Alice/x");
        InstallScriptPackage();
        Config("");
        m_core = new TestCore;
        CCore::SetInstance(m_core);
        m_saves = new CSaveManager;
        ASSERT_TRUE(m_core->Create(m_data.c_str(), new FakeInterface, m_saves, "Txt\\strings.bin"));
        StopTime();
        L = m_core->GetScriptManager()->GetLuaState();
    }
    void TearDown() override
    {
        CoreFixture::TearDown();
        CScriptManager::ResetForTests();
        CSaveManager::SetInventoryAdder(nullptr);
        CScriptFunction::ResetForTests();
        m_working.reset();
    }

    std::string Eval(const std::string& expression) { return apitest::EvalIn(L, expression); }
    // The log written since the last call.
    std::string NewLog() { return apitest::LogSince(ReadLog(), m_logSeen); }

    std::unique_ptr<kit::WorkingFolder> m_working;
    TestCore* m_core = nullptr;
    CSaveManager* m_saves = nullptr;
    lua_State* L = nullptr;
    size_t m_logSeen = 0;
};

TEST_F(SaveFunctionsTest, AddVariableSavTypesAndErrors)
{
    Eval("0");
    NewLog();
    struct Case {
        const char* chunk;
        const char* result;
        const char* name;
        uint32_t type; // 0: not registered
        const char* error;
    } cases[] = {
        { "gScore = 3", "0", "gScore", SAVE_RECORD_NUMBER, nullptr },
        { "gNom = 'Alice'", "0", "gNom", SAVE_RECORD_STRING, nullptr },
        { "Inventory = nil", "0", "Inventory", SAVE_RECORD_INVENTORY, nullptr },
        { "inventory = nil", "-1", "inventory", 0, "type invalide !" },
        { "gTable = {}", "-1", "gTable", 0, "type invalide !" },
        { "gScore = 'x'", "-1", "gScore", SAVE_RECORD_NUMBER, "Erreur add variable !" },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(lua_dostring(L, c.chunk), 0);
        EXPECT_EQ(Eval(std::string("AddVariableSav('") + c.name + "')"), c.result) << c.chunk;
        auto it = m_saves->GetVariables().find(c.name);
        EXPECT_EQ(it == m_saves->GetVariables().end() ? 0u : it->second, c.type) << c.chunk;
        std::string log = NewLog();
        if (c.error) {
            size_t name = log.find(c.name);
            size_t error = log.find(std::string("Erreur ( CScriptFunction \\ AddVariableSav ) : ") + c.error);
            EXPECT_TRUE(name != std::string::npos && error != std::string::npos && name < error) << log;
        } else {
            EXPECT_EQ(log, "") << c.chunk;
        }
    }
}

// A game declares the values a load decides together: a group of names (one text,
// the names separated by blanks) and an item tied to a number global. A save that
// lost one of the group's names gives the whole group its start values; one whose
// item record was lost gives the item held. Fewer than two names, or a tie without
// an item or a global, is refused with a line.
TEST_F(SaveFunctionsTest, AGameDeclaresTheValuesALoadDecidesTogether)
{
    Eval("0");
    NewLog();
    ASSERT_EQ(lua_dostring(L, "qa = 0 qb = 0 bKey = 0 AddVariableSav('qa') AddVariableSav('qb') "
                              "AddVariableSav('bKey') AddVariableSav('Inventory')"),
        0);
    m_core->AddItem(new FakeItem("Cle"));
    EXPECT_EQ(Eval("AddGroupSav('  qa   qb ')"), "0");
    EXPECT_EQ(Eval("TieItemSav('Cle', 'bKey', 1)"), "0");
    for (const char* refused : { "AddGroupSav('qa')", "AddGroupSav(nil)", "TieItemSav(nil, 'bKey', 1)",
             "TieItemSav('Cle', '', 1)" }) {
        EXPECT_EQ(Eval(refused), "-1") << refused;
        EXPECT_NE(NewLog().find("Erreur ( CScriptFunction \\ "), std::string::npos) << refused;
    }
    // The quick save of qa 1 and the key taken, without qb's record nor the key's:
    // the group's start values, the key put back.
    m_saves->ReInit();
    ASSERT_EQ(lua_dostring(L, "qa = 1 bKey = 1 AddVariableSav('qa') AddVariableSav('bKey')"), 0);
    EXPECT_EQ(Eval("QuickSaveSav()"), "0");
    m_saves->ReInit();
    const char* game = "qa = 0 qb = 0 bKey = 0 AddVariableSav('qa') AddVariableSav('qb') AddVariableSav('bKey') "
                       "AddGroupSav('qa qb') TieItemSav('Cle', 'bKey', 1) qa = 5 qb = 5 bKey = 5";
    ASSERT_EQ(lua_dostring(L, game), 0);
    EXPECT_EQ(Eval("QuickLoadSav()"), "0");
    EXPECT_EQ(Eval("qa .. ' ' .. qb .. ' ' .. bKey"), "0 0 1");
    EXPECT_STREQ(m_core->GetMainInterface()->EnumItemNames(true), "Cle");
}

TEST_F(SaveFunctionsTest, QuickSaveThenQuickLoadRestoresTheGlobals)
{
    Eval("0");
    ASSERT_EQ(lua_dostring(L, "gScore = 42 gNom = 'Alice' AddVariableSav('gScore') AddVariableSav('gNom')"), 0);
    EXPECT_EQ(Eval("QuickSaveSav()"), "0");
    ASSERT_EQ(lua_dostring(L, "gScore = 1 gNom = 'Bob'"), 0);
    EXPECT_EQ(Eval("QuickLoadSav()"), "0");
    EXPECT_EQ(Eval("gScore"), "42");
    EXPECT_EQ(Eval("gNom"), "Alice");

    // Numbered slots of a profile, their texts and thumbnails. A game that keeps no
    // place for saving loads its own saves, which name none.
    EXPECT_EQ(Eval("UpdateTextSav('Alice')"), "0");
    EXPECT_EQ(Eval("SaveGameSav(1, 'Premiere')"), "0");
    EXPECT_EQ(Eval("IsEmptySav(1)"), "1"); // the listing is as it was
    EXPECT_EQ(Eval("UpdateTextSav('Alice')"), "0");
    ASSERT_EQ(lua_dostring(L, "gScore = 7"), 0);
    EXPECT_EQ(Eval("RestaureGameSav(1)"), "0");
    EXPECT_EQ(Eval("gScore"), "42");
    // A game that keeps its place: a save without it is refused, its own saves load.
    const std::vector<uint8_t> level = KitWriteLevel(KitParseLevel("level Manor\ndecor House\nscene 0 Hall\n"));
    kit::WriteHostFile(m_folder.Make("Datas/CMN/CMN/Lvl/manor.lvl"), level);
    ASSERT_EQ(lua_dostring(L, "CurLevelFile = 'Lvl\\\\manor.lvl' CurLevel = 'Manor' CurDecor = 'House' "
                              "CurScene = 'Hall' AddVariableSav('CurLevelFile') AddVariableSav('CurLevel') "
                              "AddVariableSav('CurDecor') AddVariableSav('CurScene') gScore = 7"),
        0);
    EXPECT_EQ(Eval("RestaureGameSav(1)"), "-1");
    EXPECT_EQ(Eval("gScore"), "7");
    EXPECT_EQ(Eval("SaveGameSav(1, 'Premiere')"), "0");
    EXPECT_EQ(Eval("IsEmptySav(1)"), "0");
    EXPECT_EQ(Eval("GetTextSav(1)"), "Premiere");
    EXPECT_EQ(Eval("GetTextSav(0)"), "");
    EXPECT_EQ(Eval("GetTextSav(-1)"), "nil");
    EXPECT_EQ(Eval("SelectGameSav(1)"), "0");
    EXPECT_EQ(Eval("RestaureGameSav(1)"), "0");
    EXPECT_EQ(Eval("RestaureGameSav(9)"), "-1");
    EXPECT_EQ(Eval("SaveGameSav(-1, 'x')"), "-1");
    EXPECT_EQ(Eval("UpdateTextSav('..\\\\Bob')"), "-1");
    EXPECT_EQ(Eval("UpdateGameSav()"), "0");
    OsSetKeyboardLanguage(0x040c);
    EXPECT_EQ(Eval("GetSaveTime()"), "07/03/2004 14:05");
    OsSetKeyboardLanguage(0);
}

// A listed save's load whose place the level restore cannot find (the save names no
// level file: the game registers no place) is put back at once, whatever the script
// does with the answer. With no load unsettled the answer changes nothing.
TEST_F(SaveFunctionsTest, TheLevelRestoreWithoutAPlacePutsTheLoadBack)
{
    Eval("0");
    ASSERT_EQ(lua_dostring(L, "gScore = 42 AddVariableSav('gScore')"), 0);
    EXPECT_EQ(Eval("UpdateTextSav('Alice')"), "0");
    EXPECT_EQ(Eval("SaveGameSav(1, 'Premiere')"), "0");
    EXPECT_EQ(Eval("UpdateTextSav('Alice')"), "0");
    ASSERT_EQ(lua_dostring(L, "gScore = 7"), 0);
    EXPECT_EQ(Eval("RestaureGameSav(1)"), "0");
    EXPECT_EQ(Eval("gScore"), "42");
    NewLog();
    EXPECT_EQ(Eval("RestaureWarpState()"), "-1");
    EXPECT_EQ(Eval("gScore"), "7");
    EXPECT_NE(NewLog().find("la partie est remise comme avant le chargement !"), std::string::npos);
    EXPECT_FALSE(m_saves->IsLoadUnsettled());
    ASSERT_EQ(lua_dostring(L, "gScore = 9"), 0);
    EXPECT_EQ(Eval("RestaureWarpState()"), "-1");
    EXPECT_EQ(Eval("gScore"), "9");
    EXPECT_EQ(NewLog().find("remise comme avant"), std::string::npos);
}

// The main interface made again, the saved variables forgotten, the root script run again;
// a failed re-creation stops there.
TEST_F(SaveFunctionsTest, ReInitGameInItsOrder)
{
    ASSERT_EQ(lua_dostring(L, "gRoot = 7 AddVariableSav('gRoot')"), 0);
    Fail().create = true;
    Calls().clear();
    EXPECT_EQ(Eval("ReInitGame()"), "-1");
    bool recreated = false;
    for (const std::string& call : Calls())
        recreated = recreated || call.rfind("Interface.Create ", 0) == 0;
    EXPECT_TRUE(recreated);
    EXPECT_EQ(m_saves->GetVariables().count("gRoot"), 1u) << "later steps skipped";
    EXPECT_EQ(Eval("gRoot"), "7");
    Fail().create = false;
    EXPECT_EQ(Eval("ReInitGame()"), "0");
    EXPECT_TRUE(m_saves->GetVariables().empty());
    EXPECT_EQ(Eval("gRoot"), "1") << "the root script ran again";
}

TEST_F(SaveFunctionsTest, ConfigurationVariables)
{
    Eval("0");
    NewLog();
    EXPECT_EQ(Eval("GfxEngineUpdate(1, 0, 1, 2, 99)"), "1");
    EXPECT_EQ(ReadKey("bUseHardware"), "1");
    EXPECT_EQ(ReadKey("bUse32BitsSprites"), "0");
    EXPECT_EQ(ReadKey("bUse32BitsScreen"), "1");
    EXPECT_EQ(ReadKey("bScreenResolution"), "2");
    EXPECT_TRUE(m_core->RebuildPosted());

    EXPECT_EQ(Eval("SetMemoVar('sLangue', 'FR')"), "0");
    EXPECT_EQ(Eval("GetMemoVar('sLangue')"), "FR");
    EXPECT_EQ(Eval("SetSectionMemoVar('JEU', 'iNiveau', 3)"), "0");
    EXPECT_EQ(Eval("GetSectionMemoVar('JEU', 'iNiveau')"), "3");
    NewLog();
    EXPECT_EQ(Eval("GetMemoVar('sAbsent')"), "nil");
    const std::string error = "Erreur ( CScriptFunction \\ GetMemoVar ) : Erreur lecture variable m\xc3\xa9mo !"; // the log is UTF-8
    std::string log = NewLog();
    EXPECT_LT(log.find("sAbsent"), log.find(error)) << log;
    EXPECT_NE(log.find(error), std::string::npos) << log;
    EXPECT_EQ(Eval("GetSectionMemoVar('JEU', 'sAbsent')"), "nil");
    log = NewLog();
    EXPECT_LT(log.find("sAbsent"), log.find(error)) << log;
}

TEST_F(SaveFunctionsTest, TheEnginesAccessToGlobals)
{
    ASSERT_EQ(lua_dostring(L, "gUn = 1 gDeux = 2 gTexte = '1' gMot = 'mot' gT = {}"), 0);
    struct Case {
        const char* name;
        uint8_t flag;
        float number;
        const char* text;
    } cases[] = {
        { "gUn", 1, 1.0f, "1" },
        { "gDeux", 0, 2.0f, "2" },
        { "gTexte", 1, 1.0f, "1" },
        { "gMot", 0, 0.0f, "mot" },
        { "gT", 0, 0.0f, "" },
        { "gNil", 0, 0.0f, "" },
    };
    for (const Case& c : cases) {
        uint8_t flag = 9;
        float number = -1;
        std::string text = "?";
        EXPECT_TRUE(CScriptFunction::GetGlobalBool(c.name, &flag));
        EXPECT_TRUE(CScriptFunction::GetGlobalNumber(c.name, &number));
        EXPECT_TRUE(CScriptFunction::GetGlobalString(c.name, &text));
        EXPECT_EQ(flag, c.flag) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(CScriptFunction::SetGlobalBool("gDrapeau", 1));
    EXPECT_TRUE(CScriptFunction::SetGlobalNumber("gNombre", 2.5f));
    EXPECT_TRUE(CScriptFunction::SetGlobalString("gChaine", "abc"));
    EXPECT_EQ(Eval("gDrapeau .. ' ' .. gNombre .. ' ' .. gChaine"), "1 2.5 abc");
}

} // namespace
