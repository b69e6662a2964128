// The save-game manager on a created core: the bytes of a save file, slot paths,
// loading hand-laid files, the listing, the thumbnail and saves that fail part way.
#include "core_fixture.h"
#include "kit/current_scene.h"
#include "kit/fifo_partner.h"
#include "kit/level_writer.h"

#include "core/Level.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "kit/save_writer.h"
#include "kit/working_folder.h"
#include "os/fileops.h"
#include "platform/DirectDrawSurface.h"
#include "script/ScriptGlobals.h"
#include "script/lua4/Lua4.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace coretest;

namespace {

class QuietScene : public CScene {
public:
    bool Activate() override { return true; }
    void UnActivate() override { }
};

// The save manager with a look at the game as a load put back leaves it: the state
// the put-back gives back is seen at its end, before anything after it changes it.
class WatchedSaves : public CSaveManager {
public:
    std::function<void()> putBack;

protected:
    std::function<void()> KeepOwnState(const std::vector<SSaveRecord>&, CScriptGlobalsKept&) override
    {
        return [this] {
            if (putBack)
                putBack();
        };
    }
};

class SaveFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The install folder of a development run is the working folder.
        m_bin = m_folder.Path() + "/Game/Bin";
        m_working = std::make_unique<kit::WorkingFolder>(m_bin);
        ASSERT_TRUE(m_working->Entered());
        m_users = m_folder.Path() + "/Users";
        m_folder.Make("Users/Alice/x");
        OsSetKeyboardLanguage(0x040c);
        Config("");
        m_core = NewCore();
        m_main = new FakeInterface;
        m_saves = new WatchedSaves;
        ASSERT_TRUE(m_core->Create(m_data.c_str(), m_main, m_saves, "Txt\\strings.bin"));
        for (const char* name : { "Cle", "Lampe", "Note", "Old" })
            m_core->AddItem(new FakeItem(name));
        CInterface::ResetEnumeration();
        // The level a player's save names its place in.
        WriteLevel("manor.lvl", "level Manor\ndecor House\nscene 0 Hall\n");
    }
    void TearDown() override
    {
        OsSetWriteFaults(OsWriteFaults());
        OsSetKeyboardLanguage(0);
        CoreFixture::TearDown();
        m_working.reset();
    }

    void WriteLevel(const std::string& name, const std::string& text)
    {
        m_folder.Make("Datas/CMN/CMN/Lvl/x");
        Write(m_data + "/CMN/CMN/Lvl/" + name, KitWriteLevel(KitParseLevel(text)));
    }
    // A player's save: its header, a thumbnail (160 x 120 unless told) and the place
    // it was made in (four records of `count`), the other records to follow.
    static kit::SaveWriter PlayerSave(
        uint32_t count, const std::string& description = "Partie", uint32_t width = 160, uint32_t height = 120)
    {
        kit::SaveWriter writer;
        writer.Header(count, description).Thumbnail(width, height).Place("Lvl\\manor.lvl", "Manor", "House", "Hall");
        return writer;
    }
    void Lua(const std::string& chunk)
    {
        ASSERT_EQ(lua_dostring(m_core->GetScriptManager()->GetLuaState(), chunk.c_str()), 0) << chunk;
    }
    std::string Global(const char* name)
    {
        lua_State* L = m_core->GetScriptManager()->GetLuaState();
        lua_getglobal(L, name);
        const char* text = lua_type(L, -1) == LUA_TNIL ? "nil" : lua_tostring(L, -1);
        std::string value = text ? text : "?";
        lua_settop(L, 0);
        return value;
    }
    std::vector<std::string> Inventory()
    {
        std::vector<std::string> names;
        for (const char* name = m_main->EnumItemNames(true); name; name = m_main->EnumItemNames(false))
            names.push_back(name);
        return names;
    }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    // Files whose names end in ".part" under the folder and the install folder.
    int PartFiles()
    {
        int count = 0;
        for (const std::string& folder : { m_users + "/Alice", m_bin })
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                count += entry.path().extension() == ".part";
        return count;
    }
    // The game registers for saving these place globals (strings) and nothing else:
    // another game, which knows nothing the one before registered.
    void RegisterPlace(const std::vector<std::string>& names)
    {
        m_saves->ForgetRegistered();
        for (const std::string& name : names)
            RegisterAtRoot(name.c_str(), SAVE_RECORD_STRING);
    }
    // Registrations of a scene's script, in the running game (a name registered
    // already stays so).
    void RegisterLate(const std::vector<std::pair<const char*, uint32_t>>& names)
    {
        for (const auto& [name, type] : names)
            m_saves->AddVariable(name, type);
    }
    // A registration of the game's root script (known before any load).
    void RegisterAtRoot(const char* name, uint32_t type)
    {
        m_saves->SetRootScriptRunning(true);
        EXPECT_TRUE(m_saves->AddVariable(name, type)) << name;
        m_saves->SetRootScriptRunning(false);
    }
    // The game as a load changes it: the globals named (each as its text, "nil" when
    // unset) and the inventory.
    struct SGameState {
        std::vector<std::pair<std::string, std::string>> globals;
        std::vector<std::string> inventory;
    };
    SGameState State(const std::vector<std::string>& names)
    {
        SGameState now;
        for (const std::string& name : names)
            now.globals.emplace_back(name, Global(name.c_str()));
        now.inventory = Inventory();
        return now;
    }
    // What differs from what was expected, one "name: expected -> found" a difference;
    // empty when nothing does.
    static std::string WhatDiffers(const SGameState& expected, const SGameState& found)
    {
        std::string differs;
        auto add = [&differs](const std::string& what, const std::string& was, const std::string& is) {
            differs += (differs.empty() ? "" : "; ") + what + ": " + was + " -> " + is;
        };
        for (size_t i = 0; i < expected.globals.size() && i < found.globals.size(); ++i)
            if (expected.globals[i].second != found.globals[i].second)
                add(expected.globals[i].first, expected.globals[i].second, found.globals[i].second);
        auto items = [](const std::vector<std::string>& names) {
            std::string text;
            for (const std::string& name : names)
                text += (text.empty() ? "" : " ") + name;
            return "[" + text + "]";
        };
        if (expected.inventory != found.inventory)
            add("inventory", items(expected.inventory), items(found.inventory));
        return differs;
    }
    // A hand-laid player's save of one number global and a 160 x 120 thumbnail.
    std::vector<uint8_t> SmallSave(const std::string& description, float score)
    {
        return PlayerSave(5, description).Number("Score", score).Data();
    }

    std::unique_ptr<kit::WorkingFolder> m_working;
    std::string m_bin;
    std::string m_users;
    CCore* m_core = nullptr;
    FakeInterface* m_main = nullptr;
    WatchedSaves* m_saves = nullptr;
};

TEST_F(SaveFixture, ASaveHoldsTheHandLaidBytes)
{
    Lua("Score = 12.5 Chapitre = 'Deux'");
    ASSERT_TRUE(m_saves->AddVariable("Score", SAVE_RECORD_NUMBER));
    ASSERT_TRUE(m_saves->AddVariable("Inventory", SAVE_RECORD_INVENTORY));
    ASSERT_TRUE(m_saves->AddVariable("Chapitre", SAVE_RECORD_STRING));
    EXPECT_FALSE(m_saves->AddVariable("Score", SAVE_RECORD_STRING));
    for (const char* item : { "Cle", "Lampe", "Note" })
        ASSERT_TRUE(m_main->AddItemByName(item));
    // A red screen scaled into the thumbnail.
    Clear(m_core->GetBackBuffer(), CColor(255, 0, 0, 255));
    ASSERT_TRUE(m_saves->UpdateThumbnail());
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    ASSERT_TRUE(m_saves->Save(2, "Partie1"));

    std::vector<uint8_t> file = Read(m_users + "/Alice/Save.002");
    kit::SaveWriter head;
    head.Header(5, "Partie1", "07/03/2004 14:05:09").U32(160).U32(120);
    ASSERT_EQ(file.size(), head.Data().size() + 76800 + (1 + 4 + 8 + 4 + 4) + (1 + 4 + 3) + (1 + 4 + 5) + (1 + 4 + 4)
        + (1 + 4 + 5 + 4));
    EXPECT_TRUE(std::equal(head.Data().begin(), head.Data().end(), file.begin()));
    size_t pixels = head.Data().size();
    for (size_t i = 0; i < 76800; i += 4)
        ASSERT_EQ(LoadLe32(&file[pixels + i]) & 0x00FFFFFF, 0x00FF0000u) << i;
    kit::SaveWriter records;
    records.String("Chapitre", "Deux").Item("Cle").Item("Lampe").Item("Note").Number("Score", 12.5f);
    EXPECT_TRUE(std::equal(records.Data().begin(), records.Data().end(), file.begin() + pixels + 76800));

    // An empty inventory writes nothing and the save goes on.
    m_main->ClearItems();
    ASSERT_TRUE(m_saves->Save(3, "Vide"));
    EXPECT_EQ(LoadLe32(&Read(m_users + "/Alice/Save.003")[4]), 2u);
    // A type outside 1 to 4 fails the save and keeps the old file.
    m_saves->AddVariable("Bad", 9);
    EXPECT_FALSE(m_saves->Save(3, "Vide"));
    EXPECT_EQ(LoadLe32(&Read(m_users + "/Alice/Save.003")[4]), 2u);
    EXPECT_EQ(PartFiles(), 0);
}

TEST_F(SaveFixture, TheDateOrderFollowsTheKeyboardLanguage)
{
    struct Case {
        WORD language;
        const char* time;
    } cases[] = {
        { 0x040c, "07/03/2004 14:05" },
        { 0x180c, "07/03/2004 14:05" },
        { 0x0c0c, "03/07/2004 14:05" },
        { 0x0409, "03/07/2004 14:05" },
    };
    for (const Case& c : cases) {
        OsSetKeyboardLanguage(c.language);
        EXPECT_STREQ(m_saves->GetSaveTime(), c.time) << std::hex << c.language;
    }
}

TEST_F(SaveFixture, SlotPathsAndRefusals)
{
    Write(m_users + "/Alice/save.001", SmallSave("Une", 1));
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    ASSERT_EQ(m_saves->GetSlotCount(), 2u);
    struct Case {
        int32_t slot;
        const char* name;
        const char* file; // null: refused
        const char* description;
    } cases[] = {
        { 0, nullptr, "Game/Bin/Save.tmp", "temporaire" },
        { 7, nullptr, "Game/Bin/Save.tmp", "temporaire" },
        { -2, "Deux", "Users/Alice/Save002.tmp", "Deux" },
        { -12, nullptr, "Users/Alice/Save012.tmp", "temporaire" },
        { 1, "Listee", "Users/Alice/save.001", "Listee" },
        { 0, "Zero", "Users/Alice/Save.000", "Zero" },
        { 5, "Cinq", "Users/Alice/Save.005", "Cinq" },
        { -1, "Moins", nullptr, nullptr },
        { 4, "", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        bool saved = m_saves->Save(c.slot, c.name);
        if (!c.file) {
            EXPECT_FALSE(saved) << c.slot;
            continue;
        }
        ASSERT_TRUE(saved) << c.slot;
        std::vector<uint8_t> bytes = Read(m_folder.Path() + "/" + c.file);
        ASSERT_GT(bytes.size(), 12u) << c.file;
        EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 12 + strlen(c.description)), c.description);
    }
    EXPECT_FALSE(Exists(m_users + "/Alice/Save.-01"));
    EXPECT_FALSE(Exists(m_users + "/Alice/Save.004"));
    EXPECT_FALSE(Exists(m_users + "/Alice/Save.001"));
    EXPECT_EQ(PartFiles(), 0);

    // Folders that would leave the Users folder are refused and change nothing.
    for (const char* folder : { "..\\Alice", "Alice/../..", "/tmp", "C:Alice", "\\Alice" }) {
        EXPECT_FALSE(m_saves->ListSlots(folder)) << folder;
        EXPECT_EQ(m_saves->GetProfileFolder(), "Alice");
    }
    EXPECT_FALSE(m_saves->ListSlots(nullptr));
}

TEST_F(SaveFixture, LoadingRestoresGlobalsAndTheInventory)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    // The inventory is emptied once, just before its first record.
    ASSERT_TRUE(m_main->AddItemByName("Old"));
    Write(m_users + "/Alice/Save.000",
        PlayerSave(10)
            .Number("Score", 3.5f)
            .Item("Cle")
            .String("Nom", "")
            .Item("Lampe")
            .Flag("bVu", 2)
            .Flag("bPris", 1)
            .Data());
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_TRUE(m_saves->HasSlotZero());
    Lua("bVu = 1 bPris = 0");
    RegisterLate({ { "Score", SAVE_RECORD_NUMBER }, { "Nom", SAVE_RECORD_STRING }, { "bVu", SAVE_RECORD_FLAG },
        { "bPris", SAVE_RECORD_FLAG } });
    ASSERT_TRUE(m_saves->Load(0));
    EXPECT_EQ(Inventory(), (std::vector<std::string> { "Cle", "Lampe" }));
    EXPECT_EQ(Global("Score"), "3.5");
    EXPECT_EQ(Global("Nom"), "");
    EXPECT_EQ(Global("bVu"), "0");
    EXPECT_EQ(Global("bPris"), "1");
    EXPECT_TRUE(m_saves->IsThumbnailLoaded());

    // Without inventory records the inventory stays; a type 9 is returned with nothing
    // more read, so the bytes after it are the next record.
    Write(m_users + "/Alice/Save.000", PlayerSave(6).U8(9).Number("Score", 8).Data());
    ASSERT_TRUE(m_saves->Load(0));
    EXPECT_EQ(Inventory(), (std::vector<std::string> { "Cle", "Lampe" }));
    EXPECT_EQ(Global("Score"), "8");

    // A stored item that no script made refuses the whole save: the inventory stays.
    Write(m_users + "/Alice/Save.000", PlayerSave(7).Item("Note").Item("Absent").Item("Cle").Data());
    EXPECT_FALSE(m_saves->Load(0));
    EXPECT_EQ(Inventory(), (std::vector<std::string> { "Cle", "Lampe" }));
}

TEST_F(SaveFixture, ADamagedSaveLeavesTheGameAsItWas)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    // A game that keeps its place for saving: a save must hold the four records.
    Lua("Score = 1 bVu = 0 CurLevelFile = 'Lvl\\\\Old.lvl' CurLevel = 'Old' CurDecor = 'D' CurScene = 'S'");
    RegisterPlace({ "CurLevelFile", "CurLevel", "CurDecor", "CurScene" });
    RegisterLate({ { "Score", SAVE_RECORD_NUMBER }, { "bVu", SAVE_RECORD_FLAG } });
    ASSERT_TRUE(m_main->AddItemByName("Old"));
    auto state = [this] { return State({ "Score", "bVu", "CurLevelFile", "CurLevel", "CurDecor", "CurScene" }); };
    const SGameState before = state();

    // The records of a good save, each apart so that a damage can reach one.
    using Bytes = std::vector<uint8_t>;
    auto record = [](const kit::SaveWriter& writer) { return writer.Data(); };
    const std::vector<Bytes> good = {
        record(kit::SaveWriter().String("CurLevelFile", "Lvl\\manor.lvl")),
        record(kit::SaveWriter().String("CurLevel", "Manor")),
        record(kit::SaveWriter().String("CurDecor", "House")),
        record(kit::SaveWriter().String("CurScene", "Hall")),
        record(kit::SaveWriter().Number("Score", 3.5f)),
        record(kit::SaveWriter().Item("Cle")),
        record(kit::SaveWriter().Flag("bVu", 1)),
        record(kit::SaveWriter().Item("Lampe")),
    };
    auto file = [](const std::vector<Bytes>& records, uint32_t count, size_t cut = 0, const Bytes& tail = {}) {
        kit::SaveWriter writer;
        writer.Header(count, "Partie").Thumbnail(160, 120);
        Bytes bytes = writer.Data();
        for (const Bytes& one : records)
            bytes.insert(bytes.end(), one.begin(), one.end());
        bytes.resize(bytes.size() - cut);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    auto with = [&good](size_t index, Bytes bytes) {
        std::vector<Bytes> records = good;
        records[index] = std::move(bytes);
        return records;
    };
    auto typed = [&good](size_t index, uint8_t type) {
        std::vector<Bytes> records = good;
        records[index][0] = type;
        return records;
    };
    // A bit flipped in a record's name (its third letter): "CurScene" becomes "CuvScene".
    auto renamed = [&good](size_t index) {
        std::vector<Bytes> records = good;
        records[index][1 + 4 + 2] ^= 0x04;
        return records;
    };
    const uint32_t n = uint32_t(good.size());
    const struct {
        const char* damage;
        Bytes bytes;
    } cases[] = {
        { "the first record's type 0", file(typed(0, 0), n) },
        { "a middle record's type 0", file(typed(4, 0), n) },
        { "the last record's type 0", file(typed(7, 0), n) },
        { "a count of 0", file(good, 0) },
        { "a count smaller than the records", file(good, 5) },
        { "a count larger than the records", file(good, n + 1) },
        { "a name's length past the file", file(with(4, kit::SaveWriter().U8(1).U32(0x7FFFFFF0).Bytes("Score").Data()), n) },
        { "a value of 256 bytes", file(with(1, record(kit::SaveWriter().String("CurLevel", std::string(256, 'M')))), n) },
        { "the file cut in its last record", file(good, n, 2) },
        { "bytes after the last record", file(good, n, 0, { 1 }) },
        { "an item no script made", file(with(7, record(kit::SaveWriter().Item("Absent"))), n) },
        { "an item twice", file(with(7, record(kit::SaveWriter().Item("Cle"))), n) },
        { "a level file that does not read", file(with(0, record(kit::SaveWriter().String("CurLevelFile", "Mvl\\manor.lvl"))), n) },
        { "a level name the file does not hold", file(with(1, record(kit::SaveWriter().String("CurLevel", "Manoir"))), n) },
        { "a decor the level lacks", file(with(2, record(kit::SaveWriter().String("CurDecor", "Houze"))), n) },
        { "a scene the decor lacks", file(with(3, record(kit::SaveWriter().String("CurScene", "Hell"))), n) },
        { "no level file record", file(renamed(0), n) },
        { "no level record", file(renamed(1), n) },
        { "no decor record", file(renamed(2), n) },
        { "no scene record", file(renamed(3), n) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        Write(m_users + "/Alice/Save.000", c.bytes);
        EXPECT_FALSE(m_saves->Load(0));
        EXPECT_EQ(WhatDiffers(before, state()), "");
        EXPECT_FALSE(m_saves->IsLoadUnsettled());
    }

    // The same save undamaged is applied whole.
    Write(m_users + "/Alice/Save.000", file(good, n));
    ASSERT_TRUE(m_saves->Load(0));
    SGameState after = before;
    after.globals = { { "Score", "3.5" }, { "bVu", "1" }, { "CurLevelFile", "Lvl\\manor.lvl" }, { "CurLevel", "Manor" },
        { "CurDecor", "House" }, { "CurScene", "Hall" } };
    after.inventory = { "Cle", "Lampe" };
    EXPECT_EQ(WhatDiffers(after, state()), "");
}

// A listed save's load stands or falls with the place it names. The frames after it
// find the place shown, or none: the load's script asked for none, or for one that
// cannot be shown, or the level restore found no level file. Then the game is put
// back as it was before the load (a second load before the first settled included),
// with a line, and the menu comes. A game that registers no place for saving has
// nothing of it checked before the load: this is what keeps such a save out.
TEST_F(SaveFixture, ALoadWhosePlaceCannotBeShownPutsTheGameBack)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    Activate(m_core);
    Lua("Score = 1");
    ASSERT_TRUE(m_main->AddItemByName("Old"));
    const std::vector<std::string> names = { "Score", "Nom", "Autre", "CurLevelFile", "CurScene" };
    const SGameState before = State(names);
    const std::string putBack = "Erreur( CSaveManager \\ Load ) : le lieu de la sauvegarde ne peut \xc3\xaatre "
                                "montr\xc3\xa9, la partie est remise comme avant le chargement !";
    const std::string nowhere
        = "Erreur( CCore \\ MainLoop ) : Erreur aucun lieu ne peut \xc3\xaatre montr\xc3\xa9, retour au menu !";
    // With no place shown, the game put back is then left for the menu (made again).
    const std::string left = "CCore \\ MainLoop : la partie n'a plus de lieu, elle est quitt\xc3\xa9" "e et le menu "
                             "refait comme avant la premi\xc3\xa8" "re partie";

    using Bytes = std::vector<uint8_t>;
    const Bytes placed = PlayerSave(7).Number("Score", 3.5f).String("Nom", "Ines").Item("Cle").Data();
    const Bytes placeless
        = kit::SaveWriter().Header(3, "Partie").Thumbnail(160, 120).Number("Score", 3.5f).String("Nom", "Ines").Item("Cle").Data();
    const Bytes early = kit::SaveWriter().Header(5, "Partie").Thumbnail(160, 120).Place("", "", "", "").Number("Score", 3.5f).Data();
    const Bytes second = kit::SaveWriter().Header(2, "Partie").Thumbnail(160, 120).Number("Score", 8).String("Autre", "x").Data();
    auto ask = [this](const char* scene) {
        return [this, scene] {
            m_core->PostLoadLevel("Lvl\\manor.lvl");
            m_core->PostSetStateLevel("Manor", "House", scene, "");
        };
    };
    SGameState loaded = before;
    // The place's globals are not registered by this game: the load sets none of them.
    loaded.globals = { { "Score", "3.5" }, { "Nom", "Ines" }, { "Autre", "nil" }, { "CurLevelFile", "nil" },
        { "CurScene", "nil" } };
    loaded.inventory = { "Cle" };
    const struct {
        const char* what;
        std::vector<const Bytes*> saves;
        std::function<void()> then;
        bool stands;
    } cases[] = {
        { "a scene that cannot be shown asked for", { &placed }, ask("Hell"), false },
        { "no place asked for", { &placed }, [] {}, false },
        { "two loads, no place asked for", { &placed, &second }, [] {}, false },
        { "the level restore without a level file", { &placeless }, [this] { m_core->LoadShowsNoPlace(); }, false },
        { "a save of no place, none asked for", { &placeless }, [] {}, true },
        { "a save made before any level (its place empty), none asked for", { &early }, [] {}, true },
        { "its place shown", { &placed }, ask("Hall"), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lua("Score = 1 Nom = nil Autre = nil CurLevelFile = nil CurScene = nil");
        // The game's names, registered again by each game.
        RegisterLate({ { "Score", SAVE_RECORD_NUMBER }, { "Nom", SAVE_RECORD_STRING }, { "Autre", SAVE_RECORD_STRING } });
        m_main->ClearItems();
        ASSERT_TRUE(m_main->AddItemByName("Old"));
        m_core->SetMenuShown(false);
        const size_t putBacks = LogCount(putBack), nowheres = LogCount(nowhere), lefts = LogCount(left);
        SGameState seen;
        m_saves->putBack = [&] { seen = State(names); };
        for (const Bytes* save : c.saves) {
            Write(m_users + "/Alice/Save.000", *save);
            ASSERT_TRUE(m_saves->Load(0));
        }
        EXPECT_TRUE(m_saves->IsLoadUnsettled());
        c.then();
        for (int frame = 0; frame < 4; ++frame)
            m_core->RunFrame();
        EXPECT_FALSE(m_saves->IsLoadUnsettled());
        if (c.stands) {
            EXPECT_EQ(LogCount(putBack), putBacks);
            EXPECT_FALSE(m_core->IsMenuShown());
            EXPECT_NE(Global("Score"), "1");
            continue;
        }
        EXPECT_EQ(WhatDiffers(before, seen), "");
        EXPECT_EQ(LogCount(putBack), putBacks + 1);
        EXPECT_EQ(LogCount(nowhere), nowheres + 1);
        EXPECT_EQ(LogCount(left), lefts + 1);
        EXPECT_TRUE(m_core->IsMenuShown());
    }
    m_saves->putBack = nullptr;
    EXPECT_EQ(WhatDiffers(loaded, State(names)), "");
    EXPECT_STREQ(m_core->GetCurSceneName(), "Hall");
}

namespace {

// The view as text: what is pending, and the panorama's camera.
std::string ViewText(const CCore::SViewState& view)
{
    auto q = [](const CQuaternion& o) {
        char text[64];
        snprintf(text, sizeof text, "(%g %g %g %g)", o.x, o.y, o.z, o.w);
        return std::string(text);
    };
    auto v = [](const C3DVector& p) {
        char text[64];
        snprintf(text, sizeof text, "(%g %g %g)", p.x, p.y, p.z);
        return std::string(text);
    };
    const SCorePanoramaCamera& camera = view.panorama;
    return std::string("pending ") + (view.pendingOrientation ? "yes" : "no") + " with switch "
        + (view.orientationWithSwitch ? "yes" : "no") + " " + q(view.quaternion) + " " + v(view.position) + " "
        + std::to_string(view.fieldOfView) + "; camera " + q(camera.targetOrientation) + " " + v(camera.targetPosition)
        + " " + q(camera.orientation) + " " + v(camera.position) + " " + std::to_string(camera.fieldOfView);
}

} // namespace

// What a load's scripts ask of the view before its place fails (the saved view
// restored with the next switch, an orientation pending, the panorama's camera
// turned) goes back with the put-back, as the game's values do; and a new game
// starts from the view a game starts with, whatever the last game or load left.
TEST_F(SaveFixture, APutBackGivesTheViewBackAndANewGameStartsFromTheFirstView)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    Activate(m_core);
    Write(m_users + "/Alice/Save.000", PlayerSave(5).Number("Score", 3.5f).Data());
    // The game before the load: looking right in its place, nothing pending.
    CCore::SViewState before;
    before.quaternion = CQuaternion(0.0f, 0.38f, 0.0f, 0.92f);
    before.position = C3DVector(1.0f, 2.0f, 3.0f);
    before.fieldOfView = 1.2f;
    before.panorama.targetOrientation = CQuaternion(0.0f, 0.38f, 0.0f, 0.92f);
    before.panorama.orientation = CQuaternion(0.0f, 0.3f, 0.0f, 0.95f);
    before.panorama.targetPosition = before.panorama.position = C3DVector(1.0f, 2.0f, 3.0f);
    before.panorama.fieldOfView = 1.3f;
    // What the load's script asks: the saved view with the next switch (the sample's
    // "RestaureCam"), its globals all 0 where the save holds none, the camera turned.
    auto loadScript = [this] {
        m_core->SetOrientationWithSwitch(true);
        m_core->SetCameraOrientation(CQuaternion(0.0f, 0.0f, 0.0f, 0.0f), C3DVector(0.0f, 0.0f, 0.0f), 0.0f);
        m_panorama.m_camera.orientation = m_panorama.m_camera.targetOrientation = CQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
    };
    const struct {
        const char* what;
        std::function<void()> then;
    } cases[] = {
        { "the level restore finds no level file", [this] { m_core->LoadShowsNoPlace(); } },
        { "no place shown in the frames after", [] {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_core->SetMenuShown(false);
        m_core->SetViewState(before);
        ASSERT_EQ(ViewText(m_core->GetViewState()), ViewText(before));
        ASSERT_TRUE(m_saves->Load(0));
        loadScript();
        std::string seen;
        m_saves->putBack = [&] { seen = ViewText(m_core->GetViewState()); };
        c.then();
        for (int frame = 0; frame < 4; ++frame)
            m_core->RunFrame();
        EXPECT_FALSE(m_saves->IsLoadUnsettled());
        EXPECT_EQ(seen, ViewText(before));
    }
    m_saves->putBack = nullptr;

    // A new game, after a game turned right or a load's asks: the first view's state.
    for (bool load : { false, true }) {
        SCOPED_TRACE(load ? "after a load's asks" : "after a game turned right");
        m_core->SetViewState(before);
        if (load)
            loadScript();
        m_core->ReInitGame();
        EXPECT_EQ(ViewText(m_core->GetViewState()), ViewText(CCore::SViewState()));
    }
}

// A player's save must hold the place records that the running game registers for
// saving, and only those: a game that keeps no place loads saves without one, as its
// own saves are written.
TEST_F(SaveFixture, AListedSaveHoldsThePlaceRecordsTheGameRegisters)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    const std::vector<std::string> all = { "CurLevelFile", "CurLevel", "CurDecor", "CurScene" };
    // The saves: the whole place, none (a string, three items and a number), the scene
    // record's name with a bit flipped ("CuvScene"), the scene record alone.
    const std::vector<uint8_t> whole = PlayerSave(5).Number("Score", 2).Data();
    const std::vector<uint8_t> none
        = kit::SaveWriter().Header(5, "Partie").Thumbnail(160, 120).String("Chapitre", "Deux").Item("Cle").Item("Lampe")
              .Item("Note").Number("Score", 2).Data();
    std::vector<uint8_t> flipped = whole;
    const std::string sceneName = "CurScene";
    auto at = std::search(flipped.begin(), flipped.end(), sceneName.begin(), sceneName.end());
    ASSERT_NE(at, flipped.end());
    at[2] ^= 0x04;
    const std::vector<uint8_t> scene
        = kit::SaveWriter().Header(2, "Partie").Thumbnail(160, 120).String("CurScene", "Hall").Number("Score", 2).Data();
    const struct {
        const char* game;
        std::vector<std::string> registered;
        bool whole, none, flipped, scene;
    } cases[] = {
        { "a game that keeps no place", {}, true, true, true, true },
        { "a game that keeps the whole place", all, true, false, false, false },
        { "a game that keeps its scene", { "CurScene" }, true, false, false, true },
        { "a game that keeps its level", { "CurLevelFile", "CurLevel" }, true, false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        RegisterPlace(c.registered);
        RegisterLate({ { "Score", SAVE_RECORD_NUMBER } });
        const struct {
            const std::vector<uint8_t>& bytes;
            bool loads;
            const char* save;
        } saves[] = { { whole, c.whole, "the whole place" }, { none, c.none, "no place" },
                      { flipped, c.flipped, "a flipped scene record" }, { scene, c.scene, "the scene alone" } };
        for (const auto& save : saves) {
            SCOPED_TRACE(save.save);
            Lua("Score = 1");
            Write(m_users + "/Alice/Save.000", save.bytes);
            EXPECT_EQ(m_saves->Load(0), save.loads);
            EXPECT_EQ(Global("Score"), save.loads ? "2" : "1");
            // The quick save and the numbered temporary ones are the scripts' own, made anywhere.
            Lua("Score = 1");
            Write(m_bin + "/Save.tmp", save.bytes);
            EXPECT_TRUE(m_saves->Load(-1));
            EXPECT_EQ(Global("Score"), "2");
        }
    }

    // The round trip: the game's own save, of no place or of the whole one, loads.
    for (const std::vector<std::string>& registered : { std::vector<std::string>(), all }) {
        SCOPED_TRACE(registered.size());
        Lua("Score = 4 CurLevelFile = 'Lvl\\\\manor.lvl' CurLevel = 'Manor' CurDecor = 'House' CurScene = 'Hall'");
        RegisterPlace(registered);
        ASSERT_TRUE(m_saves->AddVariable("Score", SAVE_RECORD_NUMBER));
        ASSERT_TRUE(m_saves->Save(1, "Aller"));
        ASSERT_TRUE(m_saves->ListSlots("Alice"));
        Lua("Score = 5");
        EXPECT_TRUE(m_saves->Load(1));
        EXPECT_EQ(Global("Score"), "4");
    }
}

// A global whose record is of another type than the game registered it with is a
// damaged save, refused before anything changes, whatever save it is. The type is
// the one registered (the game's own saves write each name so), not the one the
// global holds now: a game that changes a global's type itself loads its saves, and
// a name not registered (a global that was nil, which the script API refuses) is
// neither checked nor set: its record waits for a registration. Names registered once are known after a new game's reset too, when
// its scripts did not register them again before the load.
TEST_F(SaveFixture, AGlobalOfAnotherTypeThanRegisteredIsADamagedSave)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    using Bytes = std::vector<uint8_t>;
    auto save = [](std::function<void(kit::SaveWriter&)> records) {
        kit::SaveWriter writer = PlayerSave(5);
        records(writer);
        return writer.Data();
    };
    const struct {
        const char* game;
        std::vector<std::pair<const char*, uint32_t>> registered;
        // Set before each load: the global's value now.
        const char* now;
        Bytes bytes;
        bool loads;
        const char* value;
    } cases[] = {
        { "the sample: visits a number, saved as a string", { { "nGalleryVisits", SAVE_RECORD_NUMBER } },
          "nGalleryVisits = 1", save([](auto& w) { w.String("nGalleryVisits", "deux"); }), false, "1" },
        { "the sample: visits a number, saved as a flag", { { "nGalleryVisits", SAVE_RECORD_NUMBER } },
          "nGalleryVisits = 1", save([](auto& w) { w.Flag("nGalleryVisits", 1); }), false, "1" },
        { "the sample: visits a number, saved so", { { "nGalleryVisits", SAVE_RECORD_NUMBER } }, "nGalleryVisits = 1",
          save([](auto& w) { w.Number("nGalleryVisits", 2); }), true, "2" },
        { "a name kept as a string, saved as a number", { { "sNom", SAVE_RECORD_STRING } }, "sNom = 'Ines'",
          save([](auto& w) { w.Number("sNom", 4); }), false, "Ines" },
        { "a name kept as a string, saved so", { { "sNom", SAVE_RECORD_STRING } }, "sNom = 'Ines'",
          save([](auto& w) { w.String("sNom", "Jean"); }), true, "Jean" },
        { "a flag, saved as a string", { { "bPorte", SAVE_RECORD_FLAG } }, "bPorte = 0",
          save([](auto& w) { w.String("bPorte", "1"); }), false, "0" },
        { "a flag, saved so", { { "bPorte", SAVE_RECORD_FLAG } }, "bPorte = 0", save([](auto& w) { w.Flag("bPorte", 1); }),
          true, "1" },
        { "a number that the game made a string since", { { "nCompte", SAVE_RECORD_NUMBER } }, "nCompte = 'trois'",
          save([](auto& w) { w.Number("nCompte", 3); }), true, "3" },
        { "a name that is nil and not registered", {}, "nVide = nil", save([](auto& w) { w.String("nVide", "x"); }), true,
          "nil" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        RegisterPlace({});
        for (const auto& [name, type] : c.registered)
            RegisterAtRoot(name, type);
        const std::string name = c.registered.empty() ? "nVide" : c.registered.front().first;
        for (int32_t slot : { 0, -1 }) {
            SCOPED_TRACE(slot);
            Lua(c.now);
            const std::string was = Global(name.c_str());
            Write(slot == 0 ? m_users + "/Alice/Save.000" : m_bin + "/Save.tmp", c.bytes);
            EXPECT_EQ(m_saves->Load(slot), c.loads);
            EXPECT_EQ(Global(name.c_str()), c.loads ? c.value : was);
            m_saves->KeepLoad();
        }
    }

    // A game that changes a global's type itself loads its own save.
    RegisterPlace({});
    RegisterAtRoot("nCompte", SAVE_RECORD_NUMBER);
    Lua("nCompte = 'trois'");
    ASSERT_TRUE(m_saves->Save(1, "Aller"));
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_TRUE(m_saves->Load(1));
    EXPECT_EQ(Global("nCompte"), "0");
    m_saves->KeepLoad();

    // A new game forgets the names for its saves, and its scripts do not register
    // them before the load: a save without its place, or of another type, is still
    // refused.
    Lua("nGalleryVisits = 1 Score = 1");
    RegisterPlace({ "CurLevelFile", "CurLevel", "CurDecor", "CurScene" });
    RegisterAtRoot("nGalleryVisits", SAVE_RECORD_NUMBER);
    m_saves->ReInit();
    EXPECT_TRUE(m_saves->GetVariables().empty());
    const struct {
        const char* what;
        Bytes bytes;
        bool loads;
    } afterReset[] = {
        { "no place", kit::SaveWriter().Header(1, "Partie").Thumbnail(160, 120).Number("Score", 2).Data(), false },
        { "the visits as a string", save([](auto& w) { w.String("nGalleryVisits", "deux"); }), false },
        { "whole", save([](auto& w) { w.Number("Score", 2); }), true },
    };
    for (const auto& c : afterReset) {
        SCOPED_TRACE(c.what);
        Write(m_users + "/Alice/Save.000", c.bytes);
        EXPECT_EQ(m_saves->Load(0), c.loads);
        EXPECT_EQ(Global("nGalleryVisits"), "1");
        // Not registered in this game: the record waits for the name.
        EXPECT_EQ(Global("Score"), "1");
        EXPECT_EQ(m_saves->IsWaiting("Score"), c.loads);
        m_saves->KeepLoad();
    }
}

// The type a load checks a name against is the game's, never a load's, and a file
// gives one game at every moment. A name a scene's script registers late, setting
// its start value there (`if not bKeyTaken then bKeyTaken = 0 end`), the root
// script leaving it nil for a new game: a load sets it only once it is registered,
// so the type is always the start value's. A value of another type is not taken,
// with a line, and the name has its start value, whether the running game
// registered it (holding its start value or another) or not, and after a new game
// alike; the good save loads after it. What a load left waiting never reaches the
// next new game, and a put-back gives back what waited before the load. A new game
// whose root script keeps the last game's value, of another type, still loads the
// last game's save.
TEST_F(SaveFixture, TheGamesTypesAreTheSameAtEveryMoment)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    // As the script API registers: the type of the value the global holds now.
    auto registerAsTheScripts = [this](const char* name) {
        lua_State* L = m_core->GetScriptManager()->GetLuaState();
        const int type = ScriptGlobalType(L, name);
        return m_saves->AddVariable(name, type == LUA_TSTRING ? SAVE_RECORD_STRING : SAVE_RECORD_NUMBER);
    };
    // The scene's script: the start value where the name is registered.
    auto scene = [&] {
        Lua("if not bKeyTaken then bKeyTaken = 0 end");
        return registerAsTheScripts("bKeyTaken");
    };
    // A new game: the root script leaves the name nil.
    auto newGame = [this] {
        m_saves->ReInit();
        Lua("bKeyTaken = nil");
    };
    const std::string notTaken = "bKeyTaken est d'un autre type dans la sauvegarde que dans le jeu";
    const std::vector<uint8_t> bad = PlayerSave(5).String("bKeyTaken", "oui").Data();
    const std::vector<uint8_t> good = PlayerSave(5).Number("bKeyTaken", 1).Data();
    const char* moments[]
        = { "before its registration", "registered in this game", "taken in this game", "registered in the last game" };
    for (int moment = 0; moment < 4; ++moment) {
        SCOPED_TRACE(moments[moment]);
        RegisterPlace({});
        Lua("bKeyTaken = nil");
        if (moment > 0) {
            ASSERT_TRUE(scene());
        }
        if (moment == 2)
            Lua("bKeyTaken = 1");
        if (moment == 3)
            newGame();
        const size_t said = LogCount(notTaken);
        Write(m_users + "/Alice/Save.000", bad);
        EXPECT_TRUE(m_saves->Load(0));
        m_saves->KeepLoad();
        // The scene's script, read for the saved place, registers the name (once a game).
        EXPECT_EQ(scene(), moment == 0 || moment == 3);
        EXPECT_EQ(Global("bKeyTaken"), "0");
        EXPECT_EQ(LogCount(notTaken), said + 1);
        EXPECT_EQ(m_saves->GetVariables().at("bKeyTaken"), uint32_t(SAVE_RECORD_NUMBER));
        EXPECT_FALSE(m_saves->IsWaiting("bKeyTaken"));
        Write(m_users + "/Alice/Save.000", good);
        EXPECT_TRUE(m_saves->Load(0));
        m_saves->KeepLoad();
        EXPECT_EQ(Global("bKeyTaken"), "1");
        EXPECT_EQ(LogCount(notTaken), said + 1);
    }

    // A good save's late name before its registration: unset, then taken by it. A new
    // game forgets what waits: its scene starts from the start value. A put-back gives
    // back what waited before the load.
    RegisterPlace({});
    Lua("bKeyTaken = nil");
    Write(m_users + "/Alice/Save.000", good);
    EXPECT_TRUE(m_saves->Load(0));
    m_saves->KeepLoad();
    EXPECT_EQ(Global("bKeyTaken"), "nil");
    EXPECT_TRUE(m_saves->IsWaiting("bKeyTaken"));
    EXPECT_TRUE(scene());
    EXPECT_EQ(Global("bKeyTaken"), "1");
    EXPECT_FALSE(m_saves->IsWaiting("bKeyTaken"));
    RegisterPlace({});
    Lua("bKeyTaken = nil");
    EXPECT_TRUE(m_saves->Load(0));
    m_saves->KeepLoad();
    newGame();
    EXPECT_FALSE(m_saves->IsWaiting("bKeyTaken"));
    EXPECT_TRUE(scene());
    EXPECT_EQ(Global("bKeyTaken"), "0");
    newGame();
    EXPECT_TRUE(m_saves->Load(0));
    EXPECT_TRUE(m_saves->IsWaiting("bKeyTaken"));
    EXPECT_TRUE(m_saves->PutBackLoad());
    EXPECT_FALSE(m_saves->IsWaiting("bKeyTaken"));
    EXPECT_EQ(Global("bKeyTaken"), "nil");

    // The root script's `if not nPlace then nPlace = 1 end`: the game made it a string
    // since, and a new game registers it again so. Its saves keep the first type.
    RegisterPlace({});
    Lua("nPlace = nil if not nPlace then nPlace = 1 end");
    RegisterAtRoot("nPlace", SAVE_RECORD_NUMBER);
    ASSERT_TRUE(m_saves->Save(1, "Un"));
    Lua("nPlace = 'loin'");
    m_saves->ReInit();
    m_saves->SetRootScriptRunning(true);
    Lua("if not nPlace then nPlace = 1 end");
    EXPECT_TRUE(registerAsTheScripts("nPlace"));
    m_saves->SetRootScriptRunning(false);
    EXPECT_EQ(m_saves->GetVariables().at("nPlace"), uint32_t(SAVE_RECORD_NUMBER));
    EXPECT_EQ(LogCount("nPlace est enregistr\xc3\xa9" "e d'un autre type"), 1u);
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_TRUE(m_saves->Load(1));
    m_saves->KeepLoad();
    EXPECT_EQ(Global("nPlace"), "1");
}

// A save is data: a load sets only the names the game registers, and never a global
// that holds a function or a table, at every moment (before any game, in the game,
// after a new game). A record of a name the game never registers waits, unset, until
// the game it was loaded for ends; one of a registered name holding code is a line.
TEST_F(SaveFixture, ALoadSetsOnlyTheNamesTheGameRegisters)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    lua_State* L = m_core->GetScriptManager()->GetLuaState();
    const std::string code = "nCode tient du code ou une table, la sauvegarde ne la remplace pas";
    const std::vector<uint8_t> bytes = PlayerSave(9)
                                           .String("EngineCall", "x")
                                           .Number("tData", 2)
                                           .Number("nCode", 3)
                                           .Number("nNever", 5)
                                           .Number("nScore", 7)
                                           .Data();
    const char* moments[] = { "before any game", "in the game", "after a new game" };
    for (int moment = 0; moment < 3; ++moment) {
        SCOPED_TRACE(moments[moment]);
        RegisterPlace({});
        Lua("nScore = 0 nCode = 0 nNever = nil function EngineCall() end tData = {}");
        RegisterAtRoot("nScore", SAVE_RECORD_NUMBER);
        if (moment > 0)
            RegisterLate({ { "nCode", SAVE_RECORD_NUMBER } });
        if (moment == 2)
            m_saves->ReInit();
        Lua("nCode = function() end");
        const size_t said = LogCount(code);
        Write(m_users + "/Alice/Save.000", bytes);
        EXPECT_TRUE(m_saves->Load(0));
        m_saves->KeepLoad();
        EXPECT_EQ(ScriptGlobalType(L, "EngineCall"), LUA_TFUNCTION);
        EXPECT_EQ(ScriptGlobalType(L, "tData"), LUA_TTABLE);
        EXPECT_EQ(ScriptGlobalType(L, "nCode"), LUA_TFUNCTION);
        EXPECT_EQ(LogCount(code), said + (moment == 1 ? 1 : 0));
        EXPECT_EQ(Global("nNever"), "nil");
        EXPECT_EQ(Global("nScore"), moment == 2 ? "0" : "7");
        EXPECT_TRUE(m_saves->IsWaiting("nNever"));
        EXPECT_TRUE(m_saves->IsWaiting("EngineCall"));
        // The game the load made ends: nothing of it waits any more.
        m_saves->ReInit();
        EXPECT_FALSE(m_saves->IsWaiting("nNever"));
        EXPECT_FALSE(m_saves->IsWaiting("EngineCall"));
        EXPECT_EQ(Global("nNever"), "nil");
    }
}

// A save made in a loaded game before the scene that registers a late name writes
// the name's waiting record as it was read, so save, load, save and load keep the
// player's value: the record still waits, unset, its registration takes it when it
// is of the name's type (the start value stays when not), and a new game ends it.
TEST_F(SaveFixture, ASaveKeepsTheRecordsWaitingForTheirNames)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    RegisterPlace({});
    RegisterAtRoot("nScore", SAVE_RECORD_NUMBER);
    Lua("nScore = 0 nLate = nil sLate = nil bLate = nil nWrong = nil");
    Write(m_users + "/Alice/Save.000", PlayerSave(9)
                                           .Number("nScore", 4)
                                           .Number("nLate", 2.75f)
                                           .String("sLate", "trois")
                                           .Flag("bLate", 1)
                                           .Number("nWrong", 6)
                                           .Data());
    const char* late[] = { "nLate", "sLate", "bLate", "nWrong" };
    EXPECT_TRUE(m_saves->Load(0));
    m_saves->KeepLoad();
    // Saved and loaded twice before the scene: each load leaves the records waiting.
    for (int32_t slot = 1; slot <= 2; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(m_saves->Save(slot, "Avant la salle"));
        ASSERT_TRUE(m_saves->ListSlots("Alice"));
        EXPECT_TRUE(m_saves->Load(slot));
        m_saves->KeepLoad();
        EXPECT_EQ(Global("nScore"), "4");
        for (const char* name : late) {
            EXPECT_TRUE(m_saves->IsWaiting(name)) << name;
            EXPECT_EQ(Global(name), "nil") << name;
        }
    }
    // The scene: the start values where the names are registered, nWrong as a text.
    Lua("nLate = 0 sLate = 'deux' bLate = 0 nWrong = 'zero'");
    RegisterLate({ { "nLate", SAVE_RECORD_NUMBER }, { "sLate", SAVE_RECORD_STRING }, { "bLate", SAVE_RECORD_FLAG },
        { "nWrong", SAVE_RECORD_STRING } });
    EXPECT_EQ(Global("nLate"), "2.75");
    EXPECT_EQ(Global("sLate"), "trois");
    EXPECT_EQ(Global("bLate"), "1");
    EXPECT_EQ(Global("nWrong"), "zero");

    // A new game ends the wait: its save holds none of the last game's records.
    RegisterPlace({});
    RegisterAtRoot("nScore", SAVE_RECORD_NUMBER);
    Lua("nLate = nil");
    ASSERT_TRUE(m_saves->Load(2));
    m_saves->KeepLoad();
    EXPECT_TRUE(m_saves->IsWaiting("nLate"));
    m_saves->ReInit();
    RegisterAtRoot("nScore", SAVE_RECORD_NUMBER);
    ASSERT_TRUE(m_saves->Save(3, "Nouvelle"));
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_TRUE(m_saves->Load(3));
    m_saves->KeepLoad();
    for (const char* name : late)
        EXPECT_FALSE(m_saves->IsWaiting(name)) << name;
}

// A save without a name the game registers gives one game at every moment: the name
// is as a new game sets it. A registered name takes the value it held when the game
// registered it (a root script's name whose record lost a letter, too); a late one
// not registered yet gets it from its scene.
TEST_F(SaveFixture, ASaveWithoutARegisteredNameSetsItAsANewGame)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    auto scene = [this] {
        Lua("if not bKey then bKey = 0 end");
        return m_saves->AddVariable("bKey", SAVE_RECORD_NUMBER);
    };
    const struct {
        const char* save;
        std::vector<uint8_t> bytes;
    } saves[] = {
        { "neither name", PlayerSave(5).Number("nOther", 4).Data() },
        { "the root name's record renamed", PlayerSave(6).Number("nOther", 4).Number("nScorf", 9).Data() },
    };
    const char* moments[] = { "before any game", "in the game", "after a new game" };
    const std::string startLine = "la sauvegarde ne donne pas nScore, qui prend sa valeur de d\xc3\xa9part 0";
    // The key, registered in the game's scene with 0, then set to 1.
    const std::string keyLine = "la sauvegarde ne donne pas bKey, qui prend sa valeur de d\xc3\xa9part 0";
    for (const auto& save : saves) {
        SCOPED_TRACE(save.save);
        for (int moment = 0; moment < 3; ++moment) {
            SCOPED_TRACE(moments[moment]);
            RegisterPlace({});
            // The root script: the score's start value, the key left nil.
            Lua("nScore = 0 bKey = nil");
            RegisterAtRoot("nScore", SAVE_RECORD_NUMBER);
            if (moment > 0) {
                ASSERT_TRUE(scene());
                Lua("nScore = 5 bKey = 1");
            }
            if (moment == 2) {
                m_saves->ReInit();
                m_saves->SetRootScriptRunning(true);
                Lua("nScore = 0 bKey = nil");
                EXPECT_TRUE(m_saves->AddVariable("nScore", SAVE_RECORD_NUMBER));
                m_saves->SetRootScriptRunning(false);
                Lua("nScore = 3");
            }
            Write(m_users + "/Alice/Save.000", save.bytes);
            const size_t started = LogCount(startLine);
            const size_t key = LogCount(keyLine);
            EXPECT_TRUE(m_saves->Load(0));
            m_saves->KeepLoad();
            EXPECT_EQ(Global("nScore"), "0");
            EXPECT_EQ(Global("bKey"), moment == 1 ? "0" : "nil");
            // Each name the load does not set is said, with the value it keeps.
            EXPECT_EQ(LogCount(startLine), started + 1);
            EXPECT_EQ(LogCount(keyLine), key + (moment == 1 ? 1 : 0));
            EXPECT_EQ(scene(), moment != 1);
            EXPECT_EQ(Global("bKey"), "0");
        }
    }
}

// Values that only make sense together are decided together. A group's names are
// all the save's, or all their start values when the save lacks one (never a mix),
// with one line naming both parts. A tied item and its global agree after a load on
// the item held: the item without the global's value sets it, the value without the
// item puts the item back, each said; a put-back gives the inventory back.
TEST_F(SaveFixture, ValuesThatGoTogetherAreDecidedTogether)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    RegisterPlace({});
    Lua("qa = 0 qb = 0 qc = 0 nSolo = 0 bKey = 0");
    for (const char* name : { "qa", "qb", "qc", "nSolo", "bKey" })
        RegisterAtRoot(name, SAVE_RECORD_NUMBER);
    RegisterAtRoot("Inventory", SAVE_RECORD_INVENTORY);
    m_saves->AddGroup({ "qa", "qb", "qc" });
    m_saves->TieItem("Cle", "bKey", 1.0f);
    const std::vector<std::string> names = { "qa", "qb", "qc", "nSolo", "bKey" };
    const std::string groupLine
        = "la sauvegarde ne donne pas qc, qui va avec qa, qb : aucune n'est reprise, chacune prend sa valeur de "
          "d\xc3\xa9part";
    const std::string itemLine = "la sauvegarde ne donne pas l'objet Cle de l'inventaire, que bKey 1 dit l\xc3\xa0 : "
                                 "il y est remis";
    const std::string keyLine = "l'objet Cle est dans l'inventaire, bKey prend 1 qui le dit";
    // A name of a group given in part is said with its group alone.
    const std::string ownLine = "la sauvegarde ne donne pas qc, qui prend";
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        SGameState after;
        const std::string* line;
    } cases[] = {
        { "the group whole", PlayerSave(8).Number("qa", 1).Number("qb", 2).Number("qc", 3).Number("nSolo", 5).Data(),
            { { { "qa", "1" }, { "qb", "2" }, { "qc", "3" }, { "nSolo", "5" }, { "bKey", "0" } }, {} }, nullptr },
        { "the group without one name", PlayerSave(7).Number("qa", 1).Number("qb", 2).Number("nSolo", 5).Data(),
            { { { "qa", "0" }, { "qb", "0" }, { "qc", "0" }, { "nSolo", "5" }, { "bKey", "0" } }, {} }, &groupLine },
        { "one name's record renamed", PlayerSave(7).Number("qa", 1).Number("qb", 2).Number("qd", 3).Data(),
            { { { "qa", "0" }, { "qb", "0" }, { "qc", "0" }, { "nSolo", "0" }, { "bKey", "0" } }, {} }, &groupLine },
        { "the key taken, its item lost", PlayerSave(5).Number("bKey", 1).Data(),
            { { { "qa", "0" }, { "qb", "0" }, { "qc", "0" }, { "nSolo", "0" }, { "bKey", "1" } }, { "Cle" } },
            &itemLine },
        { "the key held, its value lost", PlayerSave(5).Item("Cle").Data(),
            { { { "qa", "0" }, { "qb", "0" }, { "qc", "0" }, { "nSolo", "0" }, { "bKey", "1" } }, { "Cle" } },
            &keyLine },
        { "the key held and taken", PlayerSave(6).Number("bKey", 1).Item("Cle").Data(),
            { { { "qa", "0" }, { "qb", "0" }, { "qc", "0" }, { "nSolo", "0" }, { "bKey", "1" } }, { "Cle" } },
            nullptr },
        { "the key on the floor", PlayerSave(5).Number("bKey", 0).Data(),
            { { { "qa", "0" }, { "qb", "0" }, { "qc", "0" }, { "nSolo", "0" }, { "bKey", "0" } }, {} }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The running game holds an item the save does not: a game that saves its
        // inventory gets the saved items alone, none where the save holds none.
        Lua("qa = 9 qb = 9 qc = 9 nSolo = 9 bKey = 9");
        m_main->ClearItems();
        ASSERT_TRUE(m_main->AddItemByName("Lampe"));
        const SGameState before = State(names);
        const size_t lines[] = { LogCount(groupLine), LogCount(itemLine), LogCount(keyLine), LogCount(ownLine) };
        Write(m_users + "/Alice/Save.000", c.bytes);
        ASSERT_TRUE(m_saves->Load(0));
        EXPECT_EQ(WhatDiffers(c.after, State(names)), "");
        EXPECT_EQ(LogCount(groupLine), lines[0] + (c.line == &groupLine ? 1 : 0));
        EXPECT_EQ(LogCount(itemLine), lines[1] + (c.line == &itemLine ? 1 : 0));
        EXPECT_EQ(LogCount(keyLine), lines[2] + (c.line == &keyLine ? 1 : 0));
        EXPECT_FALSE(LogCount(groupLine) > lines[0] && LogCount(ownLine) > lines[3]) << "qc said twice";
        // A load put back gives back what the tie changed too.
        EXPECT_TRUE(m_saves->PutBackLoad());
        EXPECT_EQ(WhatDiffers(before, State(names)), "");
    }
    // A new game forgets the group and the tie with the names: its root script declares them again.
    m_saves->ReInit();
    m_main->ClearItems();
    Lua("qa = 0 qb = 0 qc = 0 bKey = 0");
    for (const char* name : { "qa", "qb", "qc", "bKey" })
        ASSERT_TRUE(m_saves->AddVariable(name, SAVE_RECORD_NUMBER));
    Lua("qa = 9 qb = 9 qc = 9 bKey = 9");
    Write(m_users + "/Alice/Save.000", PlayerSave(6).Number("qa", 1).Number("bKey", 1).Data());
    ASSERT_TRUE(m_saves->Load(0));
    m_saves->KeepLoad();
    EXPECT_EQ(WhatDiffers({ { { "qa", "1" }, { "qb", "0" }, { "bKey", "1" } }, {} }, State({ "qa", "qb", "bKey" })), "");
}

// A camera orientation that is no rotation is never the camera's: the view along the
// level's axes stands in its place, with a line; a rotation is kept as it is.
TEST_F(SaveFixture, AnOrientationThatIsNoRotationIsReplaced)
{
    const std::string line = "n'est pas une rotation, la vue sans rotation la remplace";
    const CQuaternion none(0.0f, 0.0f, 0.0f, 1.0f);
    const struct {
        CQuaternion given;
        bool rotation;
    } cases[] = {
        { CQuaternion(0.0f, 0.433f, 0.0f, 0.901f), true },
        { CQuaternion(0.0f, 0.433f, 0.0f, 0.0f), false },
        { CQuaternion(0.0f, 0.0f, 0.0f, 0.0f), false },
        { CQuaternion(0.0f, 2.0f, 0.0f, 0.0f), false },
        { CQuaternion(0.0f, std::nanf(""), 0.0f, 1.0f), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.given.y) + " " + std::to_string(c.given.w));
        const size_t said = LogCount(line);
        m_core->SetCameraOrientation(c.given, C3DVector(1.0f, 2.0f, 3.0f), 0.8f);
        const CCore::SViewState view = m_core->GetViewState();
        EXPECT_TRUE(view.pendingOrientation);
        const CQuaternion& kept = c.rotation ? c.given : none;
        EXPECT_EQ(view.quaternion.x, kept.x);
        EXPECT_EQ(view.quaternion.y, kept.y);
        EXPECT_EQ(view.quaternion.z, kept.z);
        EXPECT_EQ(view.quaternion.w, kept.w);
        EXPECT_EQ(view.position.z, 3.0f);
        EXPECT_EQ(LogCount(line), said + (c.rotation ? 0 : 1));
    }
}

// One bound for a save, the reader's and the writer's: a save the reader would
// refuse for its size is refused before anything is written, with a line, and the
// slot's old save stays whole; a string under it saves and loads whole.
TEST_F(SaveFixture, ASaveOverTheLoadersBoundIsNotWritten)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    lua_State* L = m_core->GetScriptManager()->GetLuaState();
    RegisterPlace({});
    Lua("sLong = 'court'");
    RegisterAtRoot("sLong", SAVE_RECORD_STRING);
    ASSERT_TRUE(m_saves->Save(1, "Bonne"));
    const std::string path = m_users + "/Alice/Save.001";
    const std::vector<uint8_t> good = Read(path);
    const std::string line = "ferait";
    const size_t said = LogCount(line);
    ASSERT_TRUE(ScriptSetGlobalString(L, "sLong", std::string(17u << 20, 'x')));
    EXPECT_FALSE(m_saves->Save(1, "Trop"));
    EXPECT_EQ(LogCount(line), said + 1);
    EXPECT_TRUE(Read(path) == good);
    EXPECT_EQ(PartFiles(), 0);
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_TRUE(m_saves->Load(1));
    m_saves->KeepLoad();
    EXPECT_EQ(Global("sLong"), "court");

    const std::string whole(15u << 20, 'y');
    ASSERT_TRUE(ScriptSetGlobalString(L, "sLong", whole));
    EXPECT_TRUE(m_saves->Save(1, "Longue"));
    EXPECT_LE(Read(path).size(), CSaveManager::kMaxFileBytes);
    Lua("sLong = 'court'");
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_TRUE(m_saves->Load(1));
    m_saves->KeepLoad();
    std::string loaded;
    ASSERT_TRUE(ScriptGetGlobalString(L, "sLong", &loaded));
    EXPECT_TRUE(loaded == whole);
    EXPECT_EQ(LogCount(line), said + 1);
}

// The bound at its edge, for the writer and the reader: a save of exactly
// kMaxFileBytes is written, and a file of that size loads; one byte more is
// refused by each, the slot's old save kept whole.
TEST_F(SaveFixture, TheBoundHoldsAtItsEdgeForTheWriterAndTheReader)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    lua_State* L = m_core->GetScriptManager()->GetLuaState();
    RegisterPlace({});
    Lua("sLong = ''");
    RegisterAtRoot("sLong", SAVE_RECORD_STRING);
    const std::string path = m_users + "/Alice/Save.001";
    const size_t laid = PlayerSave(5).String("sLong", "").Data().size();
    const struct {
        const char* name;
        size_t bytes;
        bool taken;
    } cases[] = {
        { "exactly the bound", CSaveManager::kMaxFileBytes, true },
        { "one byte over", CSaveManager::kMaxFileBytes + 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The save's size without the text, with what the last load left waiting.
        Lua("sLong = ''");
        ASSERT_TRUE(m_saves->Save(1, "Courte"));
        const std::string text(c.bytes - Read(path).size(), 'w');
        ASSERT_TRUE(ScriptSetGlobalString(L, "sLong", text));
        const std::vector<uint8_t> before = Read(path);
        EXPECT_EQ(m_saves->Save(1, "Courte"), c.taken);
        EXPECT_EQ(Read(path).size(), c.taken ? c.bytes : before.size());
        if (!c.taken) {
            EXPECT_TRUE(Read(path) == before) << "the old save whole";
        }
        EXPECT_EQ(PartFiles(), 0);

        // The reader: a hand-laid file of that size.
        Write(path, PlayerSave(5).String("sLong", std::string(c.bytes - laid, 'r')).Data());
        ASSERT_EQ(Read(path).size(), c.bytes);
        Lua("sLong = 'avant'");
        ASSERT_TRUE(m_saves->ListSlots("Alice"));
        EXPECT_EQ(m_saves->Load(1), c.taken);
        m_saves->KeepLoad();
        std::string loaded;
        ASSERT_TRUE(ScriptGetGlobalString(L, "sLong", &loaded));
        EXPECT_EQ(loaded.size(), c.taken ? c.bytes - laid : 5u);
    }
}

// A name of the last game that a new game does not register again is missing from
// every save of the new game: said once.
TEST_F(SaveFixture, ANameOfTheLastGameNotRegisteredAgainIsSaid)
{
    RegisterPlace({});
    Lua("nChapitre = 2 nVisites = 1");
    RegisterAtRoot("nVisites", SAVE_RECORD_NUMBER);
    ASSERT_TRUE(m_saves->AddVariable("nChapitre", SAVE_RECORD_NUMBER));
    const std::string line = "nChapitre, enregistr\xc3\xa9" "e pour la partie d'avant, ne l'est pas pour celle-ci";
    ASSERT_TRUE(m_saves->Save(1, "Un"));
    EXPECT_EQ(LogCount(line), 0u);
    m_saves->ReInit();
    RegisterAtRoot("nVisites", SAVE_RECORD_NUMBER);
    ASSERT_TRUE(m_saves->Save(1, "Deux"));
    ASSERT_TRUE(m_saves->Save(2, "Trois"));
    EXPECT_EQ(LogCount(line), 1u);
    EXPECT_EQ(LogCount("nVisites, enregistr"), 0u);
}

// A string or a description longer than 255 bytes is saved whole and loads whole.
// A description longer than a slot's first read is read from the whole file.
TEST_F(SaveFixture, ALongStringIsSavedAndLoadedWhole)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    const std::string journal(300, 'j');
    const std::string description(256, 'd');
    Lua("sJournal = '" + journal + "'");
    RegisterAtRoot("sJournal", SAVE_RECORD_STRING);
    ASSERT_TRUE(m_saves->Save(1, description.c_str()));
    Lua("sJournal = 'court'");
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_EQ(m_saves->GetSlotText(1), description);
    EXPECT_TRUE(m_saves->Load(1));
    m_saves->KeepLoad();
    EXPECT_EQ(Global("sJournal"), journal);

    // A header longer than the list's first read of a file: listed, shown and loaded.
    const std::string longer(9000, 'e');
    ASSERT_TRUE(m_saves->Save(2, longer.c_str()));
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_EQ(m_saves->GetSlotText(2), longer);
    EXPECT_FALSE(m_saves->IsEmptySlot(2));
    EXPECT_TRUE(m_saves->SelectSlot(2));
    EXPECT_TRUE(m_saves->Load(2));
    m_saves->KeepLoad();
}

// A display rebuild gives back every registered global as it was, type and value,
// whatever the save's records hold (a number name holding a string, a string name
// holding a number, nil, a number beyond a 32-bit float, a flag of 2), and says
// nothing. The game's own save writes the records, saying once a name what it
// changes.
TEST_F(SaveFixture, ADisplayRebuildGivesEveryGlobalBackAsItWas)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    Lua("nCinq = 5 sSept = 'sept' nVide = 0 nGrand = 1 bDrapeau = 0 sTexte = 'a'");
    for (const char* name : { "nCinq", "nVide", "nGrand" })
        RegisterAtRoot(name, SAVE_RECORD_NUMBER);
    RegisterAtRoot("sSept", SAVE_RECORD_STRING);
    RegisterAtRoot("sTexte", SAVE_RECORD_STRING);
    RegisterAtRoot("bDrapeau", SAVE_RECORD_FLAG);
    Lua("nCinq = 'cinq' sSept = 7 nVide = nil nGrand = 16777217 bDrapeau = 2 sTexte = 'b'");
    auto seen = [this] {
        Lua("sSeen = format('%s %s|%s %s|%s|%s %.0f|%s %s|%s', type(nCinq), tostring(nCinq), type(sSept), "
            "tostring(sSept), type(nVide), type(nGrand), nGrand, type(bDrapeau), tostring(bDrapeau), sTexte)");
        return Global("sSeen");
    };
    const std::string before = seen();
    EXPECT_EQ(before, "string cinq|number 7|nil|number 16777217|number 2|b");
    const std::string changed = "ne tient pas telle quelle dans son type de sauvegarde";
    kit::EnterScene(m_core, new QuietScene);
    ASSERT_TRUE(m_core->RebuildDisplay());
    EXPECT_EQ(seen(), before);
    EXPECT_EQ(LogCount(changed), 0u);
    kit::LeaveScene(m_core);

    // The game's own save: the records the format holds, one line a name changed.
    ASSERT_TRUE(m_saves->Save(1, "Partie"));
    ASSERT_TRUE(m_saves->Save(1, "Partie"));
    for (const char* name : { "nCinq", "sSept", "nVide", "nGrand", "bDrapeau" })
        EXPECT_EQ(LogCount(std::string("la valeur de ") + name + " " + changed), 1u) << name;
    EXPECT_EQ(LogCount("la valeur de sTexte"), 0u);
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_TRUE(m_saves->Load(1));
    m_saves->KeepLoad();
    EXPECT_EQ(seen(), "number 0|string 7|number|number 16777216|number 0|b");
}

// The running level's scene scripts as a check of a save's place must leave them:
// each file sets a global when it runs and adds to a trail, as its table's
// Initialize and UnInitialize do; the hall's table carries a mark of the test.
TEST_F(SaveFixture, CheckingAPlaceRunsNoScriptOfTheRunningLevel)
{
    for (const std::string scene : { "Hall", "Study" }) {
        std::string table = scene == "Hall" ? "HALL" : "STUDY";
        std::ofstream(m_data + "/CMN/CMN/Scp/" + scene + ".scp")
            << table << " = {}\nn" << scene << "Swings = 0\nsTrail = (sTrail or '') .. '" << scene << " runs;'\n"
            << "function " << table << ".Initialize()\n  sTrail = sTrail .. '" << scene << " in;'\nend\n"
            << "function " << table << ".UnInitialize()\n  sTrail = sTrail .. '" << scene << " out;'\nend\n";
    }
    WriteLevel("scripted.lvl",
        "level Scripted\ndecor House\nscene 1 Hall script Scp\\Hall.scp\nscene 1 Study script Scp\\Study.scp\n");
    std::string name;
    CLevel* level = nullptr;
    ASSERT_TRUE(CLevel::Create("Lvl\\scripted.lvl", name, &level));
    m_core->AddLevel("Scripted", level);
    m_core->SetCurLevel("Scripted");
    level->SetCurDecor("House");
    ASSERT_TRUE(level->SetCurScene("Hall"));
    Lua("HALL.bMark = 1 nHallSwings = 4 nStudySwings = 2 nVisits = 3 CurLevelFile = 'Lvl\\\\scripted.lvl' "
        "CurLevel = 'Scripted' CurDecor = 'House' CurScene = 'Hall'");
    auto scripts = [this] {
        Lua("sSeen = format('%s|%s|%d|%d', sTrail, tostring(HALL.bMark), nHallSwings, nStudySwings)");
        return Global("sSeen");
    };
    const std::string before = scripts();
    EXPECT_EQ(before, "Hall runs;Study runs;Hall in;|1|4|2");

    // A load refused for its place (a scene the decor lacks), then a good one.
    RegisterLate({ { "nVisits", SAVE_RECORD_NUMBER } });
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    for (const char* scene : { "Hell", "Study" }) {
        SCOPED_TRACE(scene);
        Write(m_users + "/Alice/Save.000",
            kit::SaveWriter()
                .Header(5, "Partie")
                .Thumbnail(160, 120)
                .Place("Lvl\\scripted.lvl", "Scripted", "House", scene)
                .Number("nVisits", 9)
                .Data());
        EXPECT_EQ(m_saves->Load(0), scene == std::string("Study"));
        EXPECT_EQ(scripts(), before);
    }
    EXPECT_EQ(Global("nVisits"), "9");

    // A display rebuild once a save registered the place: the hall is neither left
    // nor entered again.
    Lua("CurScene = 'Hall'");
    for (const char* saved : { "CurLevelFile", "CurLevel", "CurDecor", "CurScene" })
        m_saves->AddVariable(saved, SAVE_RECORD_STRING);
    m_saves->AddVariable("nVisits", SAVE_RECORD_NUMBER);
    ASSERT_TRUE(m_saves->Save(1, "Partie"));
    ASSERT_TRUE(m_core->RebuildDisplay());
    EXPECT_EQ(scripts(), "Hall runs;Study runs;Hall in;|1|4|2");
    EXPECT_EQ(Global("nVisits"), "9");
}

TEST_F(SaveFixture, BadFilesFailWithoutOverflow)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "signature", kit::SaveWriter().Bytes("SAW").U8(1).U32(0).Text("a").Text("b").Thumbnail(0, 0).Data() },
        { "empty description", kit::SaveWriter().Header(0, "").Thumbnail(0, 0).Data() },
        { "a length beyond the file", kit::SaveWriter().Header(1, "a").Thumbnail(0, 0).U8(2).Text("Nom").U32(300).Bytes("x").Data() },
        { "zero-length name", kit::SaveWriter().Header(1, "a").Thumbnail(160, 120).Number("", 1).Data() },
        { "1024 x 768", kit::SaveWriter().Header(0, "a").Thumbnail(1024, 768).Data() },
        { "pixels missing", kit::SaveWriter().Header(0, "a").U32(160).U32(120).U32(0).Data() },
        { "record missing", kit::SaveWriter().Header(2, "a").Thumbnail(0, 0).Number("Score", 1).Data() },
        { "type 0", kit::SaveWriter().Header(1, "a").Thumbnail(0, 0).U8(0).Data() },
        { "short", kit::SaveWriter().Bytes("SA").Data() },
    };
    for (const Case& c : cases) {
        Write(m_users + "/Alice/Save.000", c.bytes);
        EXPECT_FALSE(m_saves->Load(0)) << c.what;
    }
    // A larger thumbnail of a real display (saved at 1280 x 1024) is cut to the surfaces.
    Write(m_users + "/Alice/Save.000", PlayerSave(5, "a", 320, 256).Number("Score", 1).Data());
    EXPECT_TRUE(m_saves->Load(0));
    EXPECT_EQ(m_saves->GetThumbnailWidth(), 320u);
    EXPECT_TRUE(m_saves->SelectSlot(0));
    // A picture 0 pixels wide has rows of nothing to copy.
    Write(m_users + "/Alice/Save.000", PlayerSave(5, "a", 0, 120).Number("Score", 1).Data());
    EXPECT_TRUE(m_saves->Load(0));
}

TEST_F(SaveFixture, ListingKeepsSlotAndFileNumbersTogether)
{
    for (int n : { 1, 2, 4 })
        Write(m_users + "/Alice/Save.00" + std::to_string(n), SmallSave("Partie " + std::to_string(n), 1));
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_EQ(m_saves->GetSlotCount(), 3u);
    EXPECT_FALSE(m_saves->HasSlotZero());
    EXPECT_STREQ(m_saves->GetSlotText(0), "");
    EXPECT_STREQ(m_saves->GetSlotText(2), "Partie 2");
    EXPECT_EQ(m_saves->GetSlotText(3), nullptr);
    EXPECT_EQ(m_saves->GetSlotText(uint32_t(-1)), nullptr);
    // Slot 0 is empty without a file 0, without opening anything; out of the list too.
    EXPECT_TRUE(m_saves->IsEmptySlot(0));
    EXPECT_FALSE(m_saves->IsEmptySlot(1));
    EXPECT_TRUE(m_saves->IsEmptySlot(3));
    EXPECT_TRUE(m_saves->IsEmptySlot(-1));

    // A numbered file that is not a save keeps its number with an empty text.
    Write(m_users + "/Alice/Save.003", { 'n', 'o' });
    Write(m_users + "/Alice/Save.000", SmallSave("Zero", 1));
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_EQ(m_saves->GetSlotCount(), 5u);
    EXPECT_TRUE(m_saves->HasSlotZero());
    EXPECT_STREQ(m_saves->GetSlotText(0), "");
    EXPECT_STREQ(m_saves->GetSlotText(3), "");
    EXPECT_STREQ(m_saves->GetSlotText(4), "Partie 4");
    EXPECT_TRUE(m_saves->IsEmptySlot(3));
    EXPECT_FALSE(m_saves->IsEmptySlot(0));

    // Selecting out of the list forgets the thumbnail.
    EXPECT_TRUE(m_saves->SelectSlot(4));
    EXPECT_TRUE(m_saves->IsThumbnailLoaded());
    EXPECT_FALSE(m_saves->SelectSlot(5));
    EXPECT_FALSE(m_saves->IsThumbnailLoaded());
}

// The bytes this thread has read from files so far, as the kernel counts them.
uint64_t BytesReadByThisThread()
{
    std::ifstream io("/proc/thread-self/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value)
        if (field == "rchar:")
            return value;
    ADD_FAILURE() << "/proc/thread-self/io gives no rchar";
    return 0;
}

// The list, a slot's thumbnail and the empty-slot test read a save's head, never
// the whole of it: over a save of 8 MiB (its thumbnail the largest display's),
// each reads the header (and the thumbnail) and at most a block more.
TEST_F(SaveFixture, TheListTheThumbnailAndTheEmptySlotReadASavesHeadAlone)
{
    const std::string path = m_users + "/Alice/Save.001";
    Write(path, PlayerSave(5, "Grande", 320, 256).String("sLong", std::string(8u << 20, 'g')).Data());
    const size_t header = 4096, block = 65536, thumbnail = 320 * 256 * 4;
    ASSERT_GT(Read(path).size(), size_t(8u << 20));
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    const struct {
        const char* what;
        std::function<bool()> read;
        size_t head;
    } cases[] = {
        { "the list", [this] { return m_saves->ListSlots("Alice") && m_saves->GetSlotText(1) == std::string("Grande"); },
            header },
        { "the thumbnail", [this] { return m_saves->SelectSlot(1) && m_saves->GetThumbnailWidth() == 320; },
            header + thumbnail },
        { "the empty-slot test", [this] { return !m_saves->IsEmptySlot(1); }, header },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = BytesReadByThisThread();
        EXPECT_TRUE(c.read());
        EXPECT_LE(BytesReadByThisThread() - before, c.head + block);
    }
}

// Pipes under the saves' names. A plain open would wait for a writer for good: each
// pipe's other end is held by a partner that hands a good save to any open that
// waits (which would list, select and load it) and reads what a save writes.
// Each pipe is a save that does not read, and a listed one keeps its number.
TEST_F(SaveFixture, APipeUnderASavesNameIsRefusedWithoutWaitingForAPartnerThread)
{
    Write(m_users + "/Alice/Save.002", SmallSave("Deux", 2));
    const std::string written = m_users + "/Alice/Save.003.part";
    std::vector<std::unique_ptr<kit::FifoPartner>> partners;
    for (const std::string& pipe : { m_users + "/Alice/Save.000", m_users + "/Alice/Save.001", m_bin + "/Save.tmp",
             m_users + "/Alice/Save003.tmp", written }) {
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
        partners.push_back(
            std::make_unique<kit::FifoPartner>(pipe, pipe == written ? std::vector<uint8_t>() : SmallSave("Tuyau", 9)));
    }
    Lua("Score = 1");
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_EQ(m_saves->GetSlotCount(), 3u);
    EXPECT_TRUE(m_saves->HasSlotZero());
    EXPECT_STREQ(m_saves->GetSlotText(1), "");
    EXPECT_STREQ(m_saves->GetSlotText(2), "Deux");
    for (int32_t slot : { 0, 1, -3 }) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(m_saves->IsEmptySlot(slot));
        EXPECT_FALSE(m_saves->Load(slot));
    }
    EXPECT_FALSE(m_saves->Load(-1));
    EXPECT_FALSE(m_saves->SelectSlot(1));
    EXPECT_FALSE(m_saves->IsThumbnailLoaded());
    EXPECT_EQ(Global("Score"), "1");
    // A pipe under the temporary name of a save being written fails that save, and
    // nothing is written into it.
    m_saves->AddVariable("Score", SAVE_RECORD_NUMBER);
    EXPECT_FALSE(m_saves->Save(3, "Trois"));
    EXPECT_FALSE(Exists(m_users + "/Alice/Save.003"));
    partners.back()->Stop();
    EXPECT_EQ(partners.back()->Read(), 0u);
    // The good save beside them reads.
    EXPECT_TRUE(m_saves->SelectSlot(2));
    EXPECT_TRUE(m_saves->Load(2));
    EXPECT_EQ(Global("Score"), "2");
}

// The list reads a save's description only: a damaged date after it does not hide it.
TEST_F(SaveFixture, TheListShowsTheDescriptionBeforeADamagedDate)
{
    std::vector<uint8_t> save = SmallSave("Partie", 1);
    const size_t date = 3 + 1 + 4 + 4 + 6;
    save[date] = 0; // a date of length 0 does not read
    save[date + 1] = save[date + 2] = save[date + 3] = 0;
    Write(m_users + "/Alice/Save.001", save);
    Write(m_users + "/Alice/Save.002", { 'S', 'A', 'V', 1, 0, 0, 0, 0, 0xFF, 0xFF });
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    EXPECT_EQ(m_saves->GetSlotCount(), 3u);
    EXPECT_STREQ(m_saves->GetSlotText(1), "Partie");
    EXPECT_STREQ(m_saves->GetSlotText(2), "");
    EXPECT_TRUE(m_saves->IsEmptySlot(1));
    EXPECT_FALSE(m_saves->Load(1));
}

TEST_F(SaveFixture, TheThumbnailIsDrawnAtItsPlace)
{
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    CDirectDrawSurface target(640, 480, m_core->GetScreenFormat(), DDS_SYSTEMMEMORY);
    Clear(&target, CColor(0, 0, 0, 255));
    m_saves->DrawThumbnail(&target, 10, 20); // nothing loaded yet: nothing drawn
    Write(m_users + "/Alice/Save.001", kit::SaveWriter().Header(0, "a").Thumbnail(160, 120, 0xFFFFFFFF).Data());
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    ASSERT_TRUE(m_saves->SelectSlot(1));
    m_saves->DrawThumbnail(&target, 10, 20);
    m_saves->DrawThumbnail(&target, 600, 460); // cut to the target
    CPixelBufferLock lock(&target, PB_LOCK_READ);
    auto lit = [&](int x, int y) { return LoadLe16(target.PixelAt(x, y)) != 0; };
    EXPECT_TRUE(lit(10, 20));
    EXPECT_TRUE(lit(169, 139));
    EXPECT_FALSE(lit(9, 20));
    EXPECT_FALSE(lit(10, 19));
    EXPECT_FALSE(lit(170, 139));
    EXPECT_FALSE(lit(169, 140));
    EXPECT_TRUE(lit(639, 479));
    EXPECT_FALSE(lit(599, 479));
}

// The selected save's picture comes back after a display rebuild, which lets the
// display's surfaces go and makes them again.
TEST_F(SaveFixture, TheSelectedThumbnailComesBackAfterARebuild)
{
    Write(m_users + "/Alice/Save.001", kit::SaveWriter().Header(0, "a").Thumbnail(160, 120, 0xFFFFFFFF).Data());
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    ASSERT_TRUE(m_saves->SelectSlot(1));
    ASSERT_TRUE(m_core->RebuildDisplay());
    EXPECT_TRUE(m_saves->IsThumbnailLoaded());
    CDirectDrawSurface target(640, 480, m_core->GetScreenFormat(), DDS_SYSTEMMEMORY);
    Clear(&target, CColor(0, 0, 0, 255));
    m_saves->DrawThumbnail(&target, 10, 20);
    CPixelBufferLock lock(&target, PB_LOCK_READ);
    EXPECT_EQ(LoadLe16(target.PixelAt(10, 20)), 0xFFFFu);
    EXPECT_EQ(LoadLe16(target.PixelAt(169, 139)), 0xFFFFu);
}

TEST_F(SaveFixture, AFailedSaveKeepsTheOldOne)
{
    Lua("Score = 4");
    m_saves->AddVariable("Score", SAVE_RECORD_NUMBER);
    std::string path = m_users + "/Alice/Save.001";
    std::vector<uint8_t> old = SmallSave("Ancienne", 1);
    Write(path, old);
    ASSERT_TRUE(m_saves->ListSlots("Alice"));
    const int64_t size = 3 + 1 + 4 + (4 + 8) + (4 + 19) + 8 + 76800 + (1 + 4 + 5 + 4);
    for (int64_t cut : { int64_t(0), int64_t(3), int64_t(20), int64_t(4096), size - 5, size - 1 }) {
        OsWriteFaults faults;
        faults.failAfterBytes = cut;
        OsSetWriteFaults(faults);
        EXPECT_FALSE(m_saves->Save(1, "Nouvelle")) << cut;
        EXPECT_EQ(Read(path), old) << cut;
        EXPECT_EQ(PartFiles(), 0) << cut;
    }
    OsSetWriteFaults(OsWriteFaults());
    for (const char* step : { "fileops::BeginReplace", "fileops::Write", "fileops::Sync", "fileops::Rename" }) {
        dxstandin::FailCall(step, E_FAIL);
        EXPECT_FALSE(m_saves->Save(1, "Nouvelle")) << step;
        EXPECT_EQ(Read(path), old) << step;
        EXPECT_EQ(PartFiles(), 0) << step;
        dxstandin::ClearFailures();
    }
    // A long string global is written whole.
    Lua("Nom = strrep('x', 300)");
    m_saves->AddVariable("Nom", SAVE_RECORD_STRING);
    OsSetWriteFaults(OsWriteFaults());
    ASSERT_TRUE(m_saves->Save(1, "Nouvelle"));
    EXPECT_EQ(int64_t(Read(path).size()), size + 1 + 4 + 3 + 4 + 300);
    EXPECT_EQ(PartFiles(), 0);
}

TEST_F(SaveFixture, TheDisplayRebuildWritesAndReadsNoSave)
{
    Lua("Score = 6");
    m_saves->AddVariable("Score", SAVE_RECORD_NUMBER);
    std::vector<uint8_t> quick = SmallSave("Rapide", 2);
    Write(m_bin + "/Save.tmp", quick);
    for (bool scene : { true, false }) {
        SCOPED_TRACE(scene);
        if (scene)
            kit::EnterScene(m_core, new QuietScene);
        else
            kit::LeaveScene(m_core);
        Lua("Score = 7");
        ASSERT_TRUE(m_core->RebuildDisplay());
        EXPECT_EQ(Read(m_bin + "/Save.tmp"), quick);
        EXPECT_EQ(Global("Score"), "7");
        EXPECT_EQ(PartFiles(), 0);
    }
}

} // namespace
