// The interface base: its named items, the pending action, the decor's sound
// manager and the dialogue lines.
#include "core/Interface.h"
#include "core_fixture.h"

using namespace coretest;

namespace {

// A sound manager that records the dialogue's sound and can refuse it.
class DialogSounds : public FakeSoundManager {
public:
    // The call is recorded before the result is returned, so a refused creation still shows in
    // Calls(). The three integers are left out of the record.
    bool CreateSound(const char* name, const char* file, int, int, int) override
    {
        Calls().push_back(std::string("CreateSound ") + name + " " + file);
        return m_create;
    }
    bool PlaySound(const char* name, int loops) override
    {
        Calls().push_back(std::string("PlaySound ") + name + " " + std::to_string(loops));
        return m_play;
    }
    // A test sets either flag to false to make that step fail; with both true every sound is
    // accepted.
    bool m_create = true;
    bool m_play = true;
};

class InterfaceFixture : public CoreFixture {
protected:
    // The enumeration is shared by all interfaces, so it is reset here to keep one test's position
    // from reaching the next. A failed ASSERT_TRUE ends SetUp and the test body is then not run.
    void SetUp() override
    {
        CoreFixture::SetUp();
        CInterface::ResetEnumeration();
        Config("");
        m_core = NewCore();
        ASSERT_TRUE(CreateCore(m_core, m_main = new FakeInterface));
    }
    CCore* m_core = nullptr;
    FakeInterface* m_main = nullptr;
    // Built with the fixture, so before SetUp makes the core. It is separate from m_main, the
    // interface handed to CreateCore.
    CInterface m_screen;
};

TEST_F(InterfaceFixture, NamedItemsAreUniqueAndAtMostEight)
{
    std::vector<std::unique_ptr<FakeItem>> items;
    // Nine items for eight places: item0 to item7 are accepted and item8 is refused.
    for (int i = 0; i < 9; ++i)
        items.push_back(std::make_unique<FakeItem>(("item" + std::to_string(i)).c_str()));
    EXPECT_EQ(m_screen.EnumItemNames(true), nullptr) << "empty";
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(m_screen.AddItem(items[size_t(i)].get())) << i;
    EXPECT_FALSE(m_screen.AddItem(items[8].get())) << "the ninth";
    EXPECT_FALSE(m_screen.AddItem(nullptr));
    // Frees a place first, so that the refusal of the second "item0" comes from its name and not
    // from a full interface.
    m_screen.RemoveItem("item7");
    FakeItem same("item0");
    FakeItem otherCase("ITEM0");
    EXPECT_FALSE(m_screen.AddItem(&same)) << "a second item of one name";
    EXPECT_TRUE(m_screen.AddItem(&otherCase)) << "names compare with their case";
    EXPECT_TRUE(m_screen.HasItem(&otherCase));
    // HasItem goes by the object: `same` bears the name of a held item, yet is not found. FindItem
    // goes by the name and returns the item that was added.
    EXPECT_FALSE(m_screen.HasItem(&same));
    EXPECT_EQ(m_screen.FindItem("item0"), items[0].get());
    EXPECT_FALSE(m_screen.RemoveItem("item7"));

    // One enumeration for every interface.
    CInterface other;
    // true starts again at the first item and false moves on. The position is shared, so `other`,
    // which holds no items, gets null when it continues after item1.
    EXPECT_STREQ(m_screen.EnumItemNames(true), "item0");
    EXPECT_STREQ(m_screen.EnumItemNames(false), "item1");
    EXPECT_EQ(other.EnumItemNames(false), nullptr);
    m_screen.ClearItems();
    EXPECT_EQ(m_screen.EnumItemNames(true), nullptr);

    // By name from the core's items.
    m_core->AddItem(new FakeItem("core"));
    EXPECT_TRUE(m_screen.AddItemByName("core"));
    EXPECT_FALSE(m_screen.AddItemByName("absent"));
    EXPECT_EQ(m_screen.FindItem("core"), m_core->FindItem("core"));
}

TEST_F(InterfaceFixture, RefreshArmsThePendingActionAgainAndReachesTheItems)
{
    FakeItem item("a");
    ASSERT_TRUE(m_screen.AddItem(&item));
    EXPECT_TRUE(m_screen.SetPendingAction(3, 42));
    EXPECT_TRUE(m_screen.IsPendingActionArmed());
    // Drops what the setup and AddItem recorded, so the exact comparison below sees only Release
    // and Refresh.
    Calls().clear();
    m_screen.Release();
    m_screen.Refresh();
    EXPECT_EQ(Calls(), (std::vector<std::string> { "Item.Release a", "Item.Refresh a" }));
    EXPECT_TRUE(m_screen.IsPendingActionArmed());
    EXPECT_TRUE(m_screen.ClearPendingAction());
    // With the action cleared, Refresh has nothing to arm.
    m_screen.Refresh();
    EXPECT_FALSE(m_screen.IsPendingActionArmed());

    // The decor's manager is found while it lives, and never once it is gone, even
    // when another is made at its place.
    auto* decor = new FakeSoundManager;
    m_screen.SetDecorSoundManager(decor);
    EXPECT_EQ(m_screen.GetDecorSoundManager(), decor);
    delete decor;
    EXPECT_EQ(m_screen.GetDecorSoundManager(), nullptr);
    auto* next = new FakeSoundManager;
    EXPECT_EQ(m_screen.GetDecorSoundManager(), nullptr);
    delete next;
}

TEST_F(InterfaceFixture, AChoiceOfLinesHoldsThePanoramasZonesAndSpritesUntilTheDialogueStops)
{
    Activate(m_core);
    ASSERT_NE(m_core->GetCurInterface(), nullptr);
    uint32_t colour = 0xFFFFFFFFu;
    // Hidden first, so the visible cursor checked below must come from the dialogue.
    m_core->ShowCursor(false);
    EXPECT_TRUE(m_screen.PlayMultipleChoiceDialog("Maia", 2, 10, 11, 0, 0, &colour, &colour));
    EXPECT_EQ(m_panorama.m_spritesAndZones, 0);
    EXPECT_TRUE(m_core->IsCursorVisible());
    // With an interface current the frame's end leaves them to the dialogue.
    m_core->RunFrame();
    EXPECT_EQ(m_panorama.m_spritesAndZones, 0);
    m_screen.StopDialog();
    EXPECT_EQ(m_panorama.m_spritesAndZones, 1);
    EXPECT_FALSE(m_screen.IsDialogPlaying());

    // Without one, showing the cursor lets them react again at the frame's end.
    m_panorama.m_spritesAndZones = 0;
    // The flag was put back to 0 by hand, so the 1 expected below can only be set by these calls.
    m_core->SetCurInterface(nullptr);
    m_core->ShowCursor(true);
    m_core->RunFrame();
    EXPECT_EQ(m_panorama.m_spritesAndZones, 1);
}

TEST_F(InterfaceFixture, DialogueLines)
{
    DialogSounds sounds;
    // Unknown line: the cursor stays hidden until the dialogue stops.
    EXPECT_FALSE(m_screen.PlayDialog(0, 0, 999, nullptr, &sounds));
    // A failed line still counts as playing, so StopDialog is needed even after PlayDialog returns
    // false.
    EXPECT_TRUE(m_screen.IsDialogPlaying());
    EXPECT_FALSE(m_core->IsCursorVisible());
    m_screen.StopDialog();
    EXPECT_FALSE(m_screen.IsDialogPlaying());
    EXPECT_TRUE(m_core->IsCursorVisible());

    // Without a sound manager the line fails; this gives the "soundmanager" message looked for in
    // the log. It runs before the clear, so its calls are not in the list below.
    EXPECT_FALSE(m_screen.PlayDialog(0, 0, 20, nullptr, nullptr));
    Calls().clear();
    EXPECT_TRUE(m_screen.PlayDialog(0, 0, 21, nullptr, &sounds));
    sounds.m_play = false;
    EXPECT_FALSE(m_screen.PlayDialog(0, 0, 20, nullptr, &sounds));
    // m_play is still false, but a refused creation ends the attempt before PlaySound, so the last
    // group has no PlaySound entry.
    sounds.m_create = false;
    EXPECT_FALSE(m_screen.PlayDialog(0, 0, 20, nullptr, &sounds));
    EXPECT_EQ(Calls(),
        (std::vector<std::string> { "ShowDragged 0", "CreateSound 21 wav\\Fichtest.wav", "PlaySound 21 1",
            "ShowDragged 0", "CreateSound 20 wav\\Line20.wav", "PlaySound 20 1", "ShowDragged 0",
            "CreateSound 20 wav\\Line20.wav" }));
    std::string log = ReadLog(); // the log file is UTF-8
    EXPECT_NE(log.find("Error ( CInterface \\ PlayDialog ) : Invalide handle (999) !"), std::string::npos);
    EXPECT_NE(log.find("Erreur ( CInterface \\ PlayDialog ) : Erreur soundmanager de 20 invalide !"),
        std::string::npos);
    EXPECT_NE(log.find("Erreur ( CInterface \\ PlayDialog ) : Erreur lecture son wav\\Line20.wav pour "
                       "r\xC3\xA9plique 20  !"),
        std::string::npos);
    // The literal is split after \xA9 because a hex escape takes every hex digit that follows, and
    // the "a" of "ation" is one.
    EXPECT_NE(log.find("Erreur ( CInterface \\ PlayDialog ) : Erreur cr\xC3\xA9"
                       "ation son wav\\Line20.wav pour r\xC3\xA9plique 20 !"),
        std::string::npos);
}

} // namespace
