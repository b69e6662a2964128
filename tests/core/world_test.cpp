// The game world: items and their class registry, the object registry,
// scripted objects, level files with their decors, scenes and ambiance lists.
#include "core/Level.h"
#include "core_fixture.h"
#include "kit/level_writer.h"
#include "os/crtrand.h"
#include "script/lua4/Lua4.h"

#include <algorithm>
#include <filesystem>

using namespace coretest;

namespace {

// ---- item classes of the tests ----
// Body of every test class: kind (u32), then the name (u32 length, bytes).
std::vector<uint8_t> Body(uint32_t kind, const std::string& name)
{
    std::vector<uint8_t> out;
    // Low byte first, as TestLoader reads it back: the name "a" gives the length bytes 01 00 00
    // 00, then 61.
    for (uint32_t v : { kind, uint32_t(name.size()) })
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

// Made by TestLoader, read by TestCreater and freed by TestDestroyer. It travels between them as a
// void pointer, so the three must agree on this type.
struct TestDescription {
    uint32_t kind = 0;
    std::string name;
};

class TestItem : public CItem {
public:
    explicit TestItem(uint32_t kind)
        : CItem(kind)
    {
    }
    // The CItem part is still alive when this body runs, so GetName is valid here.
    ~TestItem() override { Calls().push_back("~" + GetName()); }
    void Draw() override { Calls().push_back("Draw " + GetName()); }
};

// Overrides GetWidth alone, to show that GetDrawWidth takes its result from the virtual method.
class TestWidthItem : public CItem {
public:
    float GetWidth() override { return 0.75f; }
};

// An item and a scene sprite in one object. Its path and its sound both derive from the item name:
// "spr" gives "spw\spr" and "spr.wav", the pair that FindEntity is asked for.
class TestSprite : public TestItem, public CSceneSprite {
public:
    TestSprite()
        : TestItem(ITEM_KIND_SPW)
    {
    }
    // Leaves a mark in the decor under the sprite's path, so a test can see which sprites had
    // their state saved.
    void SaveAnimState(CDecor* decor) override { decor->SpriteStates()[GetSpwPath()] = "saved"; }
    void RestoreAnimState(CDecor*) override { Calls().push_back("Restore " + GetName()); }
    std::string GetSpwPath() override { return "spw\\" + GetName(); }
    bool PlayAnim(const char* animation, int start, int mode) override
    {
        Calls().push_back("Play " + GetName() + " " + animation + " " + std::to_string(start) + " "
            + std::to_string(mode));
        return true;
    }
    // Differs from the -1 that StopAnimSprite returns for an unknown name.
    int32_t StopAnim() override { return 7; }
    void SetPause(bool) override { }
    bool HasSound(const char* sound) override { return std::string(sound) == GetName() + ".wav"; }
    C3DVector GetWorldPosition() override { return C3DVector(); }
};

bool TestLoader(int handle, void** description)
{
    CFileManager& files = GetCore()->GetFileManager();
    uint32_t kind = 0, length = 0;
    // The tests run left to right and stop at the first short read. The length is limited to 256
    // before the string is sized by it, so a damaged body can't ask for a huge allocation.
    if (files.Read(handle, &kind, 4) != 4 || files.Read(handle, &length, 4) != 4 || length > 256)
        return false;
    auto* d = new TestDescription;
    d->kind = kind;
    d->name.resize(length);
    // On a short read the caller gets false and no pointer, so the description has to be freed
    // here.
    if (files.Read(handle, d->name.data(), length) != length) {
        delete d;
        return false;
    }
    *description = d;
    return true;
}

CItem* TestCreater(void* description, CScriptObject* owner)
{
    auto* d = static_cast<TestDescription*>(description);
    // The cast has no check: the class works only with a CScene as owner.
    auto* scene = static_cast<CScene*>(owner);
    // Zones and sprites stand in the panorama: none without it.
    if ((d->kind == ITEM_KIND_ZONE || d->kind == ITEM_KIND_SPW) && !scene->GetPanorama())
        return nullptr;
    CItem* item = d->kind == ITEM_KIND_SPW ? static_cast<CItem*>(new TestSprite) : new TestItem(d->kind);
    item->Init(d->name.c_str(), 0, 0, 0.1f, 0.1f);
    item->SetScriptHandle(owner->GetScriptHandle());
    // The scene is both the source of the script handle and the object the item notifies.
    item->SetNotify(true, owner);
    // Sprites of the same name in two scenes add the same sound name, which lets a decor keep that
    // sound across a change of scene.
    if (d->kind == ITEM_KIND_SPW)
        scene->AddSoundName((d->name + ".wav").c_str());
    // Logged last, so a zone or sprite refused above leaves no "Make" line.
    Calls().push_back("Make " + d->name);
    return item;
}

void TestDestroyer(void* description, CScriptObject*)
{
    // The cast back is needed: deleting through a void pointer is undefined behaviour and would
    // not free the name string.
    delete static_cast<TestDescription*>(description);
}

void RegisterTestClass()
{
    // The class registry is static and refuses a name it already has, so a test that wants it
    // empty calls ResetLoaders first.
    CItem::AddLoader("CTestItem", TestLoader, TestCreater, TestDestroyer, sizeof(TestDescription));
}

// The name is stored twice, in the record and in the body. A case can thus spoil the record's name
// or length and leave the body readable.
KitItemRecord Item(const std::string& name, uint32_t kind, const std::string& cls = "CTestItem")
{
    KitItemRecord r;
    r.name = name;
    r.className = cls;
    r.body = Body(kind, name);
    return r;
}

// ---- a sound manager that records ----
class WorldSounds : public FakeSoundManager {
public:
    explicit WorldSounds(const std::string& name)
        : FakeSoundManager(name.c_str())
    {
    }
    bool CreateSound(const char* name, const char*, int cls, int, int) override
    {
        Calls().push_back(m_name + ".Create " + name + " " + std::to_string(cls));
        // HasSound answers from this list, so a sound exists from its creation until DestroySound.
        m_sounds.push_back(name);
        return true;
    }
    bool DestroySound(const char* name) override
    {
        Calls().push_back(m_name + ".Destroy " + name);
        // Drops all entries of that name, even when the sound was created more than once.
        m_sounds.erase(std::remove(m_sounds.begin(), m_sounds.end(), name), m_sounds.end());
        return true;
    }
    bool HasSound(const char* name) override
    {
        return std::find(m_sounds.begin(), m_sounds.end(), name) != m_sounds.end();
    }
    // PlaySound doesn't touch m_playing; a test sets and clears it by hand to say when a sound
    // starts and ends.
    bool IsSndPlaying(const char* name) override { return m_playing == name; }
    bool PlaySound(const char* name, int) override
    {
        Calls().push_back(m_name + ".Play " + name);
        plays.push_back(name);
        return true;
    }
    void SetNotifyScript(uint32_t handle) override
    {
        // The signed cast makes a missing handle show as -1.
        Calls().push_back(m_name + ".Notify " + std::to_string(int32_t(handle)));
    }
    std::vector<std::string> m_sounds;
    std::string m_playing;
    // Static, so the record is shared by all managers and outlives them; a test that counts plays
    // must clear it first.
    static inline std::vector<std::string> plays;
};

class WorldSound : public FakeSound {
public:
    CCoreSoundManager* NewSoundManager() override
    {
        // The core asks for its manager during CreateCore, so the first one is named "core". Those
        // made later for decors are named "decor", and the name starts each recorded line.
        auto* m = new WorldSounds(first ? "core" : "decor");
        first = false;
        last = m;
        return m;
    }
    bool first = true;
    WorldSounds* last = nullptr;
};

int g_rand = 0;
// Installed as the random source, so a test decides each draw by setting g_rand.
int TestRand()
{
    return g_rand;
}

class WorldTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // A copy of the fixture's neighbours with two members replaced. It has to be in place
        // before CreateCore, so that the core already gets its sound manager from m_worldSound.
        SCoreNeighbours n = CoreGetNeighbours();
        n.sound = &m_worldSound;
        n.loadDbNodes = [](const char* name, std::vector<SCoreDbNode>& nodes) {
            Calls().push_back(std::string("Db ") + name);
            // "frames" is the one database that exists. For a decor with another name, or none,
            // the load fails with a logged error, but the level still loads.
            if (std::string(name) != "frames")
                return false;
            SCoreDbNode node;
            node.name = "warp012";
            node.position = C3DVector(1, 2, 3);
            nodes.push_back(node);
            // The node is pushed a second time with a new name, so both frames stand at (1, 2, 3).
            // The capital W is there for the lookups that depend on case.
            node.name = "Warp007";
            nodes.push_back(node);
            return true;
        };
        CoreSetNeighbours(n);
        CAmbianceList::ResetOwners();
        os::SetCrtRandSource(TestRand);
        g_rand = 0;
        Config("");
        m_core = NewCore();
        ASSERT_TRUE(CreateCore(m_core));
        RegisterTestClass();
        m_folder.Make("Datas/CMN/CMN/Lvl/x");
        WriteScene("Warp_12");
        WriteScene("Warp_3");
        // Drops what the core recorded while starting, so a test sees its own calls alone.
        Calls().clear();
    }
    void TearDown() override
    {
        // The level goes before the base TearDown, while the core is still there for the scene
        // scripts and sounds that are let go with it. Deleting null is harmless when no level was
        // loaded.
        delete m_level;
        os::SetCrtRandSource(nullptr);
        CAmbianceList::ResetOwners();
        CoreFixture::TearDown();
    }
    // A scene script that counts its calls in globals named after it.
    void WriteScene(const std::string& name)
    {
        // The table name is in capitals while the globals keep the case of the name: Warp_12 gives
        // the table WARP_12 and the counter nWarp_12Init.
        std::string table = name;
        for (char& c : table)
            c = char(toupper(c));
        // Running the file sets the counters to 0, so a count of 2 also shows that a scene was
        // entered again without running its file again. Elapsed starts at -1 to tell "never
        // updated" from a first update of 0.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/" + name + ".scp")
            << table << " = {}\n"
            << "n" << name << "Init = 0\nn" << name << "UnInit = 0\ng" << name << "Elapsed = -1\n"
            << "function " << table << ".Initialize() n" << name << "Init = n" << name << "Init + 1 end\n"
            << "function " << table << ".UnInitialize() n" << name << "UnInit = n" << name << "UnInit + 1 end\n"
            << "function " << table << ".Update(t) g" << name << "Elapsed = t end\n";
    }
    void WriteLevel(const std::vector<uint8_t>& bytes, const char* file = "test.lvl")
    {
        // Binary mode matters: sprite records contain the byte 0x0A, which text mode on Windows
        // would write as two bytes.
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Lvl/" + file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    bool Load(const KitLevel& level)
    {
        WriteLevel(KitWriteLevel(level));
        return LoadFile();
    }
    bool LoadFile(const char* file = "Lvl\\test.lvl")
    {
        // Frees the level of the previous load, so a test can load repeatedly. Create fills
        // m_level even when it fails, and the next call or TearDown then frees that level.
        delete m_level;
        m_level = nullptr;
        std::string name;
        return CLevel::Create(file, name, &m_level);
    }
    KitScene Scene(const std::string& name, uint32_t type = 0)
    {
        KitScene s;
        s.type = type;
        s.name = name;
        s.script = "Scp\\" + name + ".scp";
        return s;
    }
    CScene* Enter(const char* decor, const char* scene)
    {
        // The decor has to be current before one of its scenes can be. EXPECT is used because
        // ASSERT returns without a value and this function must return one.
        EXPECT_TRUE(m_level->SetCurDecor(decor));
        EXPECT_TRUE(m_level->SetCurScene(scene));
        return m_level->GetCurScenePtr();
    }

    // The neighbours hold its address, so it must live as long as the fixture.
    WorldSound m_worldSound;
    CCore* m_core = nullptr;
    CLevel* m_level = nullptr;
};

} // namespace

TEST(LevelWriter, LaysOutTheHandWrittenBytes)
{
    KitLevel level;
    level.name = "L";
    KitDecor decor;
    decor.name = "D";
    KitScene scene;
    scene.type = 1;
    scene.name = "S";
    scene.volume = 2.0f;
    KitItemRecord item;
    item.name = "i";
    item.className = "C";
    item.body = { 0xAB };
    scene.items.push_back(item);
    decor.scenes.push_back(scene);
    decor.ambiance.push_back({ "a", 1, -2, 3, 4, 5 });
    decor.frames = "f";
    level.decors.push_back(decor);
    // A type 1 scene has no ambiance list of its own: after its item the bytes go straight on to
    // the decor's ambiance count. Numbers are low byte first, so -2 is FE FF FF FF and 2.0f is 00
    // 00 00 40.
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 'L', 1, 0, 0, 0,  // level name, one decor
        1, 0, 0, 0, 'D', 1, 0, 0, 0,  // decor name, one scene
        1, 0, 0, 0, 1, 0, 0, 0, 'S', 0, 0, 0, 0, 0, 0, 0, 0x40, 1, 0, 0, 0, // type 1, "S", no script, 2.0f, 1 item
        1, 0, 0, 0, 'i', 1, 0, 0, 0, 'C', 1, 0, 0, 0, 0xAB, // item record
        1, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0,
        1, 0, 0, 0, 'f', // frames
    };
    EXPECT_EQ(KitWriteLevel(level), expected);
    KitLevel parsed = KitParseLevel("level L\ndecor D frames f\nscene 1 S volume 2\nitem i C ab\ndecor-ambiance a 1 -2 3 4 5\n");
    // The level built by hand has no script, so whatever the parser fills in for the scene is
    // cleared before the bytes are compared.
    parsed.decors[0].scenes[0].script.clear();
    EXPECT_EQ(KitWriteLevel(parsed), expected);
}

TEST_F(WorldTest, ReadsLevelsDecorsScenesAndAmbiances)
{
    KitLevel level;
    level.name = "Level1";
    KitDecor decor;
    decor.name = "Hall";
    decor.frames = "frames";
    KitScene a = Scene("Warp_12");
    a.volume = -5.0f;
    a.ambiance.push_back({ "Wind\xC9Z.wav", 50, 0, 0, 100, 5 });
    KitScene b = Scene("Warp_3", 1);
    b.items.push_back(Item("door", ITEM_KIND_BUTTON));
    decor.scenes = { a, b };
    decor.ambiance.push_back({ "RAIN", 10, 0, 0, 100, 0 });
    level.decors.push_back(decor);
    ASSERT_TRUE(Load(level));
    EXPECT_STREQ(m_level->GetName(), "Level1");
    EXPECT_STREQ(m_level->GetFileName(), "Lvl\\test.lvl");
    CDecor* hall = m_level->GetDecors().at("Hall");
    CScene* warp12 = hall->GetScenes().at("Warp_12");
    CScene* warp3 = hall->GetScenes().at("Warp_3");
    // The volume of -5 is raised to 0, while Warp_3, which sets none, reads as 100.
    EXPECT_EQ(warp12->GetParameter(), 0.0f);
    EXPECT_EQ(warp3->GetParameter(), 100.0f);
    // Only ASCII letters are lowered: W and Z change, the byte 0xC9 stays as it is.
    EXPECT_EQ(warp12->Ambiance().Entries().at(0).name, "wind\xC9z.wav");
    EXPECT_EQ(warp12->Ambiance().Entries().at(0).interval, 5u);
    EXPECT_TRUE(warp3->Ambiance().Entries().empty());
    // The record is kept in the scene after loading, although no item has been made from it yet.
    EXPECT_EQ(warp3->GetRecords().size(), 1u);
    EXPECT_EQ(hall->Ambiance().Entries().at(0).name, "rain");
    // The two nodes that the replaced loadDbNodes returns for "frames".
    EXPECT_EQ(hall->FrameCount(), 2u);
    // Nothing is made before the decor and a scene are activated.
    EXPECT_FALSE(HasCall("Make door"));
    EXPECT_FALSE(m_level->SetCurDecor("Nowhere"));
    EXPECT_EQ(m_level->GetCurScenePtr(), nullptr);
}

TEST_F(WorldTest, BrokenLevelsFailCleanly)
{
    KitLevel twoDecors;
    twoDecors.name = "L";
    KitDecor d;
    d.name = "Same";
    // Decors are looked up by name within a level, so the same name twice makes the load fail.
    twoDecors.decors = { d, d };
    EXPECT_FALSE(Load(twoDecors));
    EXPECT_NE(m_level, nullptr); // handed out also on failure

    KitLevel twoScenes;
    KitDecor d2;
    d2.name = "D";
    d2.scenes = { Scene("Warp_3", 1), Scene("Warp_3", 1) };
    twoScenes.decors = { d2 };
    EXPECT_FALSE(Load(twoScenes));
    // Scene names must be unique within their decor; the second one is refused with one log line.
    EXPECT_EQ(LogCount("Erreur( CDecor \\ AddScene ) : Erreur scene Warp_3 existant !"), 1u);

    EXPECT_FALSE(LoadFile("Lvl\\missing.lvl"));

    // Truncated anywhere, a file fails without reading past its end.
    std::vector<uint8_t> whole = KitWriteLevel(KitParseLevel(
        "level L\ndecor D frames frames\nscene 0 Warp_3 script Scp\\Warp_3.scp\nitem a CTestItem "
        "0000000001000000" "61\nambiance s 1 2 3 4 5\ndecor-ambiance t 1 2 3 4 5\n"));
    // The uncut file must load first, so that each failure below comes from the cut and not from
    // the content. The item body is kind 0, length 1 and the byte 61, "a".
    WriteLevel(whole);
    EXPECT_TRUE(LoadFile());
    // Runs from an empty file to one that lacks just its last byte.
    for (size_t size = 0; size < whole.size(); ++size) {
        WriteLevel(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
        EXPECT_FALSE(LoadFile()) << size;
    }
    // A huge count is refused before anything is read for it.
    std::vector<uint8_t> huge = { 1, 0, 0, 0, 'L', 0xFF, 0xFF, 0xFF, 0xFF };
    // The count is the number of decors, 4294967295, with no bytes behind it.
    WriteLevel(huge);
    EXPECT_FALSE(LoadFile());
}

TEST_F(WorldTest, ItemRecords)
{
    struct Case {
        const char* what;
        KitItemRecord record;
        bool registry; // the test class registered
        bool loads;    // the level loads
        std::vector<std::string> names; // the records kept
        const char* line;
    };
    // Sets the length field apart from the three-letter text, so the two can disagree.
    auto named = [](int32_t length) {
        KitItemRecord r = Item("", ITEM_KIND_BUTTON);
        r.name = "xyz";
        r.nameLength = length;
        return r;
    };
    auto sized = [](uint32_t size) {
        KitItemRecord r = Item("s", ITEM_KIND_BUTTON);
        r.bodySize = size;
        return r;
    };
    KitItemRecord unknown = Item("u", ITEM_KIND_BUTTON, "CNobody");
    KitItemRecord longName = named(65536);
    // The bytes are really there, so this record is refused for its length and not because the
    // file ends, unlike the one that claims 1000.
    longName.name.assign(65536, 'n');
    // An unregistered class costs just its own record and the next one is still read. An empty
    // registry or a length that doesn't fit fails the whole level.
    const Case cases[] = {
        { "name length 0", named(0), true, true, { "", "after" }, nullptr },
        { "negative name length", named(-4), true, true, { "", "after" }, nullptr },
        { "unregistered class", unknown, true, true, { "after" },
            "Erreur( CItem \\ Create ) : Erreur loader item CNobody introuvable !" },
        { "empty registry", Item("e", ITEM_KIND_BUTTON), false, false, {},
            "Erreur( CItem \\ Create ) : Aucun loader de disponible !" },
        { "name past the end", named(1000), true, false, {}, "Enregistrement d'item invalide" },
        { "name beyond the scratch buffer", longName, true, false, {}, "Enregistrement d'item invalide" },
        { "body past the end", sized(100000), true, false, {}, "Enregistrement d'item invalide" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete m_level; // its descriptions go back to the classes that made them
        m_level = nullptr;
        CItem::ResetLoaders();
        if (c.registry)
            RegisterTestClass();
        // The log grows over the whole test and three cases expect the same line, so each case
        // checks that its count rises by one.
        size_t before = c.line ? LogCount(c.line) : 0;
        KitLevel level;
        KitDecor d;
        d.name = "D";
        KitScene s = Scene("Warp_3", 1);
        // The second record shows whether reading goes on at the right place after an odd first
        // one.
        s.items = { c.record, Item("after", ITEM_KIND_BUTTON) };
        d.scenes = { s };
        level.decors = { d };
        EXPECT_EQ(Load(level), c.loads);
        if (c.line) {
            EXPECT_EQ(LogCount(c.line), before + 1);
        }
        if (c.loads) {
            std::vector<std::string> names;
            for (ITEM* r : m_level->GetDecors().at("D")->GetScenes().at("Warp_3")->GetRecords())
                names.push_back(r->name);
            EXPECT_EQ(names, c.names);
        }
    }
}

TEST_F(WorldTest, ItemBase)
{
    TestItem item(ITEM_KIND_BUTTON);
    // The box covers x from 0.25 to 0.5 and y from 0.5 to 0.75. These values are exact in binary,
    // so rounding can't upset the edge checks.
    item.Init("b", 0.25f, 0.5f, 0.25f, 0.25f);
    EXPECT_TRUE(item.HitTest(0.5f, 0.75f));  // right and bottom edges
    EXPECT_TRUE(item.HitTest(0.25f, 0.5f));  // left and top edges
    EXPECT_FALSE(item.HitTest(0.51f, 0.6f));
    item.SetActive(false);
    EXPECT_FALSE(item.HitTest(0.3f, 0.6f));
    item.SetActive(true);
    item.SetVisible(false);
    EXPECT_FALSE(item.HitTest(0.3f, 0.6f));
    // The first update just sets the item's clock, so elapsed is 0; the next gives 5040 - 5000 =
    // 40. Destroy clears the clock, so the update at 6000 starts from 0 again and doesn't give
    // 960.
    item.Update(5000);
    EXPECT_EQ(item.GetElapsed(), 0);
    item.Update(5040);
    EXPECT_EQ(item.GetElapsed(), 40);
    item.Destroy();
    item.Update(6000);
    EXPECT_EQ(item.GetElapsed(), 0);
    TestWidthItem wide;
    EXPECT_EQ(wide.GetDrawWidth(), 0.75f);
    EXPECT_STREQ(CItem::KindName(16), "Warp");
    EXPECT_STREQ(CItem::KindName(18), "Unknown kind");
    // Duplicate classes keep the first.
    EXPECT_FALSE(CItem::AddLoader("CTestItem", nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(LogCount("Erreur( CItem \\ AddLoader ) : Erreur loader item CTestItem existant !"), 1u);
    CItem::Destroyer("CNobody", nullptr, nullptr);
    EXPECT_EQ(LogCount("Erreur( CItem \\ Destroyer ) : Erreur loader item CNobody introuvable !"), 1u);
}

TEST_F(WorldTest, ObjectRegistry)
{
    // Counted relative to the start, so objects that the core may already have registered don't
    // disturb the check.
    size_t before = CObjectRegistry::Count();
    auto* a = new TestItem(ITEM_KIND_TEXT);
    TestItem b(ITEM_KIND_ZONE);
    ASSERT_EQ(CObjectRegistry::Count(), before + 2);
    EXPECT_EQ(CObjectRegistry::Entry(a)->state, uint32_t(OBJECT_CREATED));
    EXPECT_STREQ(CObjectRegistry::StateName(0), "Created");
    EXPECT_STREQ(CObjectRegistry::StateName(5), "Instable");
    EXPECT_STREQ(CObjectRegistry::StateName(6), "Unknown state");
    a->SetName("renamed");
    EXPECT_TRUE(CObjectRegistry::SetState(a, OBJECT_DESTROYED));
    EXPECT_EQ(CObjectRegistry::Entry(a)->name, "renamed");
    // SetState moves the old state to previousState; FindChanged below then counts this item, and
    // not the untouched zone item b.
    EXPECT_EQ(CObjectRegistry::Entry(a)->previousState, uint32_t(OBJECT_CREATED));
    CObjectRegistry::List list;
    EXPECT_EQ(CObjectRegistry::FindChanged(list, ITEM_KIND_TEXT), 1u);
    list.clear();
    EXPECT_EQ(CObjectRegistry::Find(list, OBJECT_DESTROYED), 1u);
    uint32_t generation = CObjectRegistry::GetGeneration();
    // c is made after this call, so a search from the new generation finds it alone. The earlier
    // change of a no longer counts as a change.
    CObjectRegistry::NextGeneration();
    TestItem c(ITEM_KIND_TEXT);
    list.clear();
    EXPECT_EQ(CObjectRegistry::FindSince(list, generation + 1), 1u);
    list.clear();
    EXPECT_EQ(CObjectRegistry::FindChanged(list), 0u);
    // An item leaves the registry when it dies.
    delete a;
    // The dead pointer serves just as a lookup key and is not followed by this test. An unknown
    // object gives a null entry, and SetState returns false for it.
    EXPECT_EQ(CObjectRegistry::Entry(a), nullptr);
    EXPECT_FALSE(CObjectRegistry::SetState(a, OBJECT_DELETED));
}

TEST_F(WorldTest, ScriptObject)
{
    class Plain : public CScriptObject { };
    Plain fresh;
    EXPECT_EQ(fresh.GetParameter(), 100.0f);
    EXPECT_EQ(int32_t(fresh.GetScriptHandle()), -1);
    EXPECT_EQ(fresh.GetScreenWidth(), 640);
    EXPECT_EQ(fresh.GetScreenHeight(), 480);

    Plain none;
    // An empty script name is allowed: Create succeeds without a handle, and Close accepts such an
    // object. A script file that can't be found makes Create fail instead, as the last check
    // shows.
    ASSERT_TRUE(none.Create("none", "", 3.0f));
    EXPECT_EQ(int32_t(none.GetScriptHandle()), -1);
    none.Close();

    Plain scripted;
    ASSERT_TRUE(scripted.Create("w", "Scp\\Warp_3.scp", 1.0f));
    EXPECT_NE(int32_t(scripted.GetScriptHandle()), -1);
    scripted.Close();
    // Closing twice must run UnInitialize once, which is why the counter below is 1.
    scripted.Close();
    EXPECT_EQ(ScriptNumber("nWarp_3UnInit"), 1.0f);
    // Created again from the stored file.
    ASSERT_TRUE(scripted.Create("w", nullptr, 1.0f));
    EXPECT_EQ(scripted.GetScriptFile(), "Scp\\Warp_3.scp");
    Plain broken;
    EXPECT_FALSE(broken.Create("b", "Scp\\Missing.scp", 1.0f));
}

TEST_F(WorldTest, ScenesMakeTheirItemsWhenActivated)
{
    KitLevel level = KitParseLevel("level L\ndecor D frames frames\nscene 0 Warp_12 script Scp\\Warp_12.scp\n");
    auto& items = level.decors[0].scenes[0].items;
    // The order is deliberate: the zone stands before the panorama it needs, so TestCreater
    // returns null for it and "Make zone" is missing from the expected list. The sprite comes
    // after the panorama and is made.
    items = { Item("zone", ITEM_KIND_ZONE), Item("pano", ITEM_KIND_WARP), Item("spr", ITEM_KIND_SPW),
        Item("view", ITEM_KIND_VIEW), Item("text", ITEM_KIND_TEXT) };
    ASSERT_TRUE(Load(level));
    CScene* scene = Enter("D", "Warp_12");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(ScriptNumber("nWarp_12Init"), 1.0f);
    std::vector<std::string> made;
    for (const std::string& c : Calls())
        if (c.rfind("Make ", 0) == 0)
            made.push_back(c);
    EXPECT_EQ(made, (std::vector<std::string> { "Make pano", "Make spr", "Make view", "Make text" }));
    EXPECT_EQ(scene->GetPanorama()->GetName(), "pano");
    ASSERT_EQ(scene->GetSprites().size(), 1u);
    ASSERT_EQ(scene->GetOthers().size(), 1u);
    EXPECT_EQ(scene->GetViews().count("view"), 1u);
    EXPECT_EQ(scene->FindItem("spr"), scene->GetSprites()[0]);
    // The view is found through GetViews but not by FindItem.
    EXPECT_EQ(scene->FindItem("view"), nullptr);
    EXPECT_NE(scene->FindEntity("spw\\spr", "spr.wav"), nullptr);
    // FindEntity needs both the path and the sound to match; here the path fits and the sound
    // doesn't.
    EXPECT_EQ(scene->FindEntity("spw\\spr", "other.wav"), nullptr);
    EXPECT_TRUE(scene->PlayAnimSprite("spr", "walk", 2));
    // The final 1 is the mode, which PlayAnimSprite supplies itself; the test passes just the
    // start, 2.
    EXPECT_TRUE(HasCall("Play spr walk 2 1"));
    EXPECT_EQ(scene->StopAnimSprite("nobody"), -1);

    // The zone came before the panorama: reported at the activation's first update, not at every one.
    scene->Update(1000);
    // The first update after an activation hands the script 0, and later ones the time since the
    // update before: 1040 - 1000 = 40.
    EXPECT_EQ(ScriptNumber("gWarp_12Elapsed"), 0.0f);
    scene->Update(1040);
    EXPECT_EQ(ScriptNumber("gWarp_12Elapsed"), 40.0f);
    EXPECT_EQ(LogCount("Erreur( CScene \\ Update ):Erreur pointeur d'item zone invalide !"), 1u);

    // The current scene again: UnInitialize, then Initialize.
    Calls().clear();
    EXPECT_TRUE(m_level->SetCurScene("Warp_12"));
    EXPECT_EQ(ScriptNumber("nWarp_12UnInit"), 1.0f);
    EXPECT_EQ(ScriptNumber("nWarp_12Init"), 2.0f);
    EXPECT_TRUE(HasCall("~spr"));
    EXPECT_TRUE(HasCall("Make spr"));
    // Fetched again after the scene was re-entered. Its clock starts anew too, so the update at
    // 5000 passes 0 and not 3960.
    scene = m_level->GetCurScenePtr();
    scene->Update(5000);
    EXPECT_EQ(ScriptNumber("gWarp_12Elapsed"), 0.0f);

    // Warp_12's frame is warp012; frame names keep their case.
    CDecor* decor = m_level->GetCurDecorPtr();
    // The number in the scene name is padded to three digits after "warp": 12 gives warp012.
    // Warp_7 gives warp007, which doesn't match the stored Warp007, and "Hall" has no number to
    // build a name from.
    EXPECT_TRUE(decor->FindWarpFrame("Warp_12").found);
    EXPECT_EQ(decor->FindWarpFrame("Warp_12").position.y, 2.0f);
    EXPECT_FALSE(decor->FindWarpFrame("Warp_7").found);
    EXPECT_FALSE(decor->FindWarpFrame("Hall").found);
    EXPECT_FALSE(decor->FindFrame("warp007").found);
    EXPECT_TRUE(decor->FindFrame("Warp007").found);
}

TEST_F(WorldTest, DecorsKeepSharedSoundsAndRunUnInitializeOnce)
{
    // The item bodies are hex: 10000000 is kind 16, the panorama, and 0a000000 marks a sprite.
    // Then come the name length and the name, so 70616e6f is "pano". Sprite b stands in both
    // scenes and a in the first one alone.
    ASSERT_TRUE(Load(KitParseLevel("level L\ndecor D\n"
                                   "scene 1 Warp_12 script Scp\\Warp_12.scp\n"
                                   "item pano CTestItem 10000000" "0400000070616e6f\n"
                                   "item a CTestItem 0a000000" "0100000061\n"
                                   "item b CTestItem 0a000000" "0100000062\n"
                                   "scene 1 Warp_3 script Scp\\Warp_3.scp\n"
                                   "item pano CTestItem 10000000" "0400000070616e6f\n"
                                   "item b CTestItem 0a000000" "0100000062\n"
                                   "decor E\n")));
    // Neither D nor E names a frames database, so each logs the failure once.
    EXPECT_EQ(LogCount("Erreur( CDecor \\ LoadFrames ) : probleme de chargement de db !"), 2u);
    CScene* first = Enter("D", "Warp_12");
    CDecor* decor = m_level->GetCurDecorPtr();
    // One sound for each of the sprites a and b.
    EXPECT_EQ(decor->KeptSounds().size(), 2u);
    EXPECT_EQ(first->GetSoundManager(), decor->GetSoundManager());
    EXPECT_TRUE(m_core->IsSoundManagerRegistered(decor->GetSoundManager()));
    EXPECT_EQ(m_core->GetCurInterface()->GetDecorSoundManager(), decor->GetSoundManager());
    Calls().clear();
    ASSERT_TRUE(m_level->SetCurScene("Warp_3"));
    // Warp_3 still needs b.wav, so that sound is kept and not destroyed and made again; a.wav has
    // no user left.
    EXPECT_TRUE(HasCall("decor.Destroy a.wav"));
    EXPECT_FALSE(HasCall("decor.Destroy b.wav"));
    EXPECT_EQ(decor->KeptSounds().count("b.wav"), 1u);
    EXPECT_EQ(decor->SpriteStates().count("spw\\a"), 0u); // a is not in this scene
    EXPECT_EQ(decor->SpriteStates().count("spw\\b"), 1u);

    // Another decor: the scene is let go once, the decor's sounds with it.
    Calls().clear();
    ASSERT_TRUE(m_level->SetCurDecor("E"));
    // Leaving the decor lets its current scene go as well, but UnInitialize must run once for
    // that, not once for each.
    EXPECT_EQ(ScriptNumber("nWarp_3UnInit"), 1.0f);
    EXPECT_TRUE(HasCall("decor.Destroy b.wav"));
    EXPECT_FALSE(decor->IsActive());
    EXPECT_EQ(decor->GetSoundManager(), nullptr);
    // The interface must follow to E's manager, since the one it had before went with decor D.
    EXPECT_EQ(m_core->GetCurInterface()->GetDecorSoundManager(), m_level->GetCurDecorPtr()->GetSoundManager());
    ASSERT_TRUE(m_level->SetCurDecor("D"));
    ASSERT_TRUE(m_level->SetCurScene("Warp_3"));
    // Coming back runs Initialize a second time but not UnInitialize, as the scene was already
    // closed when the decor was left.
    EXPECT_EQ(ScriptNumber("nWarp_3UnInit"), 1.0f);
    EXPECT_EQ(ScriptNumber("nWarp_3Init"), 2.0f);
    m_level->UnActivate();
    EXPECT_EQ(ScriptNumber("nWarp_3UnInit"), 2.0f);
    // With the level no longer active there is no current decor, and its name is null rather than
    // empty.
    EXPECT_EQ(m_level->GetCurDecorName(), nullptr);
}

TEST_F(WorldTest, AmbianceOnAFakeClock)
{
    // The last two numbers of an ambiance are its probability and its silence in seconds. "shared"
    // has 100 and 5 in the scene but 0 and 1 in the decor, so the plays below can come from the
    // scene's entry alone.
    ASSERT_TRUE(Load(KitParseLevel("level L\ndecor D\n"
                                   "scene 0 Warp_12 script Scp\\Warp_12.scp\n"
                                   "ambiance shared 10 0 0 100 5\n"
                                   "ambiance never 10 0 0 -1 0\n"
                                   "decor-ambiance shared 90 0 0 0 1\n")));
    CScene* scene = Enter("D", "Warp_12");
    CDecor* decor = m_level->GetCurDecorPtr();
    auto* sounds = static_cast<WorldSounds*>(decor->GetSoundManager());
    // A sound name has one owning list at a time, and the entered scene takes it over from the
    // decor.
    EXPECT_EQ(CAmbianceList::Owner("shared"), &scene->Ambiance());
    EXPECT_TRUE(HasCall("decor.Create shared 2"));
    WorldSounds::plays.clear();
    g_rand = 100; // drawn 100: plays at probability 100 only
    scene->Update(1000);      // the silence starts
    // The silence lasts 5 seconds from 1000, so 5999 is one millisecond too early and 6000 plays.
    scene->Update(5999);
    EXPECT_TRUE(WorldSounds::plays.empty());
    scene->Update(6000);
    EXPECT_EQ(WorldSounds::plays, (std::vector<std::string> { "shared" }));
    sounds->m_playing = "shared";
    // No silence is counted while the sound plays. It starts at 8000, the first update that finds
    // the sound ended, so the next play is due at 8000 + 5000 = 13000.
    scene->Update(7000);
    sounds->m_playing.clear();
    scene->Update(8000);      // ended: the silence starts again
    scene->Update(12999);
    EXPECT_EQ(WorldSounds::plays.size(), 1u);
    scene->Update(13000);
    EXPECT_EQ(WorldSounds::plays.size(), 2u);
    // Even with the lowest draw, a probability of -1 must never play, although this entry has no
    // silence to wait for.
    g_rand = 0;
    for (uint32_t t = 14000; t < 20000; t += 1000)
        scene->Update(t);
    EXPECT_EQ(std::count(WorldSounds::plays.begin(), WorldSounds::plays.end(), "never"), 0);
    // The decor's entry drives the sound again once the scene is let go, and the sound stays.
    EXPECT_TRUE(m_level->UnActiveCurScene());
    EXPECT_EQ(CAmbianceList::Owner("shared"), &decor->Ambiance());
    EXPECT_TRUE(sounds->HasSound("shared"));
    // The decor has no entry for "never", so that sound is destroyed with the scene.
    EXPECT_FALSE(sounds->HasSound("never"));
    m_level->UnActivate();
    // With the decor gone as well, no list owns the name.
    EXPECT_EQ(CAmbianceList::Owner("shared"), nullptr);
}

// The fuzz target's seeds are the writer's output: rewritten with
// MORVANE_WRITE_SEEDS=1, compared otherwise.
TEST(LevelWriter, FuzzSeeds)
{
    const std::pair<const char*, const char*> seeds[] = {
        { "empty.lvl", "level Empty\n" },
        { "one-scene.lvl", "level L\ndecor D frames frames\nscene 0 Warp_1 volume 50\n"
                           "item pano CItem 10000000\nitem spr CItem 0a000000\nitem zone CItem 11000000\n"
                           "item view CItem 0f000000\nambiance Wind 80 -10 1 50 2\ndecor-ambiance rain 20 0 0 100 0\n" },
        { "two-decors.lvl", "level L\ndecor A\nscene 1 Warp_1\nitem x CNobody 0102030405\nscene 0 Warp_2\n"
                            "ambiance a 1 2 3 4 5\ndecor B frames f\nscene 1 Warp_9\nitem y CItem 09000000\n" },
    };
    std::string folder = std::string(MORVANE_SOURCE_DIR) + "/fuzz/corpus/level/";
    // Only the exact value "1" rewrites the seeds; an unset variable or other text just compares.
    bool write = getenv("MORVANE_WRITE_SEEDS") && std::string(getenv("MORVANE_WRITE_SEEDS")) == "1";
    for (const auto& [file, text] : seeds) {
        std::vector<uint8_t> bytes = KitWriteLevel(KitParseLevel(text));
        // The temporary stream closes at the end of its statement, so the file is complete when it
        // is read back. The comparison runs after a rewrite too and would show a failed write.
        if (write)
            std::ofstream(folder + file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ifstream in(folder + file, std::ios::binary);
        // A missing seed file reads as no bytes and so fails the comparison. The extra parentheses
        // keep the line from being parsed as a function declaration.
        std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes) << file;
    }
}

// The sample game's level, from its readable source, with its scene script.
TEST_F(WorldTest, SampleLevelLoads)
{
    std::string sample = std::string(MORVANE_SOURCE_DIR) + "/sample/";
    std::ifstream in(sample + "Lvl/Manor.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* script : { "Warp_1.scp", "Warp_2.scp" })
        std::filesystem::copy_file(sample + "Scp/" + script, m_folder.Path() + "/Datas/CMN/CMN/Scp/" + script,
            std::filesystem::copy_options::overwrite_existing);
    // The root script gives the scenes their starting values and IsSceneVisit; what it
    // calls of the script interface, which this layer has not, does nothing here.
    std::ifstream rootFile(sample + "Scp/Global.scp", std::ios::binary);
    const std::string root((std::istreambuf_iterator<char>(rootFile)), std::istreambuf_iterator<char>());
    lua_State* L = GetCore()->GetScriptManager()->GetLuaState();
    // Defined before the root script runs, because calling an undefined function is an error in
    // Lua. Both this call and the next return 0 on success.
    ASSERT_EQ(lua_dostring(L, "function SetGameVersion() end function SetCursor() return 0 end "
                              "function AddVariableSav() end function AddGroupSav() end function TieItemSav() end"),
        0);
    // Run before a scene is entered, so that the globals are there when the scene's Initialize
    // needs them.
    ASSERT_EQ(lua_dobuffer(L, root.data(), root.size(), "Global.scp"), 0);
    ASSERT_TRUE(Load(KitParseLevel(text)));
    EXPECT_STREQ(m_level->GetName(), "Manor");
    ASSERT_NE(Enter("Hall", "Warp_1"), nullptr);
    // Entering Warp_1 once counts one visit, which shows that its script ran with the root
    // script's values in place.
    EXPECT_EQ(ScriptNumber("nHallVisits"), 1.0f);
    EXPECT_EQ(m_level->GetCurDecorPtr()->Ambiance().Entries().at(0).name, "snd\\clock.wav");
}
