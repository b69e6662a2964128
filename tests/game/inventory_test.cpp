// The in-game interface's inventory, information zone, magnifying glass and
// spells on a created core with the real widgets and items: slots, rows and
// scroll buttons as objects come and go, the scroll animation on the fake clock,
// the information zone's levels and transfer stages, the glass's description and
// mode, the spells' states, sound and icons.
#include "main_interface_fixture.h"

#include "gfx2d/Sprite.h"
#include "kit/string_table_writer.h"
#include "kit/inventory_slots.h"
#include "ui/TxtItem.h"

#include <cmath>

namespace {

using namespace ifacetest;

// A core sound manager that records what it plays.
class PlayedSounds : public FakeSoundManager {
public:
    bool PlaySound(const char* name, int loops) override
    {
        Calls().push_back(std::string("Play ") + name + " " + std::to_string(loops));
        return true;
    }
};
class PlayingSound : public FakeSound {
public:
    CCoreSoundManager* NewSoundManager() override { return new PlayedSounds; }
};

class InventoryTest : public MainInterfaceTest {
protected:
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        SCoreNeighbours n = CoreGetNeighbours();
        n.sound = &m_playing;
        CoreSetNeighbours(n);
        kit::WriteHostFile(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin",
            KitWriteStringTable({ { 501, "", "Clef", 0 }, { 502, "", "Une clef de bronze", 0 },
                { 503, "", "Une pierre", 0 }, { 1246, "", "Vase", 0 }, { 1254, "", "Le sort du vase", 0 } }));
    }
    // A sprite object of the core's list (three frames: red, green, blue).
    CSprItem* Object(const std::string& name, int32_t nameText = -1, int32_t description = -1)
    {
        auto* item = new CSprItem;
        item->Create(name.c_str(), "Spr\\Three.spr", 100, 0.0f, 0.0f, 800, 600);
        item->SetLocDescr(nameText, description);
        EXPECT_TRUE(m_core->AddItem(item));
        return item;
    }
    // What the slots hold: names, "-" for an empty slot.
    std::string Slots() { return kit::InventorySlots(*m_main); }
    // First visible row, last used row, scroll buttons (hit-tested and drawn), rows shown.
    std::string Rows()
    {
        auto button = [](CWidget* w) { return w->IsVisible() && w->GetItem()->IsVisible() ? "1" : "0"; };
        std::string shown;
        for (int32_t row = 0; row < 4; ++row)
            shown += m_main->GetInventorySlot(row * 4)->IsActive() ? "S" : "-";
        return "first " + std::to_string(m_main->GetFirstVisibleRow()) + " last "
            + std::to_string(m_main->GetLastUsedRow()) + " up " + button(m_main->GetScrollUp()) + " down "
            + button(m_main->GetScrollDown()) + " " + shown;
    }
    int32_t Level(CItem* item) { return static_cast<CSprItem*>(item)->GetSprite()->GetTransparency(); }

    PlayingSound m_playing;
};

TEST_F(InventoryTest, SlotsRowsAndScrollButtonsFollowTheObjects)
{
    Make();
    std::vector<CSprItem*> objects;
    for (int i = 1; i <= 16; ++i)
        objects.push_back(Object("o" + std::to_string(i), 500 + i));
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* slots;
        const char* rows;
    };
    auto add = [&](int from, int to) {
        return [&, from, to] {
            for (int i = from; i <= to; ++i)
                EXPECT_TRUE(m_main->AddItem(objects[size_t(i - 1)])) << i;
        };
    };
    const Step steps[] = {
        { "objects 1 to 8 fill rows 0 and 1", add(1, 8), "o1 o2 o3 o4 o5 o6 o7 o8 - - - - - - - -",
            "first 0 last 1 up 0 down 0 ----" },
        { "the ninth goes to row 2, which scrolls into view at once", add(9, 9),
            "o1 o2 o3 o4 o5 o6 o7 o8 o9 - - - - - - -", "first 1 last 2 up 1 down 0 -SS-" },
        { "Obj3's object removed: each later one a slot back, the last row empty scrolls back at once",
            [&] { EXPECT_TRUE(m_main->RemoveItem("o3")); }, "o1 o2 o4 o5 o6 o7 o8 o9 - - - - - - - -",
            "first 0 last 1 up 0 down 0 SS--" },
        { "a name not held", [&] { EXPECT_FALSE(m_main->RemoveItem("o3")); },
            "o1 o2 o4 o5 o6 o7 o8 o9 - - - - - - - -", "first 0 last 1 up 0 down 0 SS--" },
        { "the exact case of the name", [&] { EXPECT_FALSE(m_main->RemoveItem("O4")); },
            "o1 o2 o4 o5 o6 o7 o8 o9 - - - - - - - -", "first 0 last 1 up 0 down 0 SS--" },
        { "all sixteen", [&] { add(3, 3)(); add(10, 16)(); },
            "o1 o2 o4 o5 o6 o7 o8 o9 o3 o10 o11 o12 o13 o14 o15 o16", "first 2 last 3 up 1 down 0 --SS" },
        { "Obj16's object removed", [&] { EXPECT_TRUE(m_main->RemoveItem("o16")); },
            "o1 o2 o4 o5 o6 o7 o8 o9 o3 o10 o11 o12 o13 o14 o15 -", "first 2 last 3 up 1 down 0 --SS" },
        { "down at the last used row does nothing", [&] { m_main->ScrollInventory(1); },
            "o1 o2 o4 o5 o6 o7 o8 o9 o3 o10 o11 o12 o13 o14 o15 -", "first 2 last 3 up 1 down 0 --SS" },
        { "back to the top without the animation", [&] { m_main->ScrollInventory(-2); },
            "o1 o2 o4 o5 o6 o7 o8 o9 o3 o10 o11 o12 o13 o14 o15 -", "first 0 last 3 up 0 down 1 SS--" },
        { "up at the top does nothing", [&] { m_main->ScrollInventory(-1); },
            "o1 o2 o4 o5 o6 o7 o8 o9 o3 o10 o11 o12 o13 o14 o15 -", "first 0 last 3 up 0 down 1 SS--" },
        { "emptied", [&] { m_main->ClearItems(); }, "- - - - - - - - - - - - - - - -",
            "first 0 last 0 up 0 down 0 SS--" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_FALSE(m_main->IsScrolling());
        EXPECT_EQ(Slots(), step.slots);
        EXPECT_EQ(Rows(), step.rows);
    }
    // A slot's caption is its object's name text.
    ASSERT_TRUE(m_main->AddItem(objects[0]));
    EXPECT_EQ(m_main->GetInventorySlot(0)->GetHintKey(), 501);
    EXPECT_EQ(m_main->GetInventorySlot(1)->GetHintKey(), -1);
    EXPECT_EQ(m_main->GetLastTaken(), objects[0]);
    // An object joins still, from its first frame, faded out while the tool bar is away.
    EXPECT_FALSE(objects[0]->IsAnimated());
    EXPECT_EQ(objects[0]->GetFrame(), 0);
    EXPECT_EQ(Level(objects[0]), 0);
}

TEST_F(InventoryTest, TheScrollSlidesTheContainerAndCrossFadesTheRows)
{
    Make();
    for (int i = 1; i <= 13; ++i)
        m_main->AddItem(Object("o" + std::to_string(i)));
    ASSERT_EQ(m_main->GetFirstVisibleRow(), 2);
    struct Case {
        int32_t delta;
        int32_t first, incoming, outgoing;
        struct At {
            uint32_t ms;
            float y;
            int32_t in, out; // levels; -1: the scroll is over
        } at[3];
    };
    // Up: the incoming row fades in at 38.75 levels a second; down 1.8 times faster.
    const Case cases[] = {
        { -1, 1, 1, 3, { { 0, 0.02f - 0.391f * 2.0f, 0, 31 }, { 400, 0.02f - 0.391f * 1.5f, 15, 16 },
                           { 810, 0.02f - 0.391f, -1, -1 } } },
        { +1, 2, 3, 1, { { 0, 0.02f - 0.391f, 0, 31 }, { 400, 0.02f - 0.391f * 1.5f, 27, 4 },
                           { 810, 0.02f - 0.391f * 2.0f, -1, -1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        m_main->ScrollInventory(c.delta);
        EXPECT_EQ(m_main->GetFirstVisibleRow(), c.first);
        ASSERT_TRUE(m_main->IsScrolling());
        const double start = m_main->GetScrollStartTime();
        uint32_t moved = 0;
        for (const auto& at : c.at) {
            SCOPED_TRACE(at.ms);
            m_time.Advance(at.ms - moved);
            moved = at.ms;
            m_main->StepInventoryScroll();
            EXPECT_NEAR(m_main->GetInventory()->GetY(), at.y, 1e-4);
            if (at.in < 0) {
                EXPECT_FALSE(m_main->IsScrolling());
                EXPECT_NEAR(m_main->GetScrollStartTime() - start, 0.81, 1e-6);
                continue;
            }
            EXPECT_EQ(Level(m_main->GetInventorySlot(c.incoming * 4)->GetItem()), at.in);
            EXPECT_EQ(Level(m_main->GetInventorySlot(c.outgoing * 4)->GetItem()), at.out);
            EXPECT_TRUE(m_main->GetInventorySlot(c.outgoing * 4)->IsActive());
        }
        // Over: the two rows from the first visible one shown, the rest not.
        for (int32_t row = 0; row < 4; ++row)
            EXPECT_EQ(m_main->GetInventorySlot(row * 4)->IsActive(), row == c.first || row == c.first + 1) << row;
    }
    // Scrolling without the animation moves at once.
    m_main->SetAnimatedScrolling(false);
    m_main->ScrollInventory(-1);
    EXPECT_FALSE(m_main->IsScrolling());
    EXPECT_NEAR(m_main->GetInventory()->GetY(), 0.02f - 0.391f, 1e-4);
}

TEST_F(InventoryTest, TheInformationZoneFadesAnObjectInAndOutAndHoldsOneInHand)
{
    Make();
    CInfoZoneWidget* zone = m_main->GetInfoZone();
    CSprItem* key = Object("clef");
    struct Case {
        int32_t left;
        int32_t level;
        bool cleared;
    };
    const Case cases[] = { { 4000, 0, false }, { 3500, 15, false }, { 2000, 31, false }, { 500, 15, false },
        { 0, 0, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        zone->Clear();
        zone->ShowItem(key, false);
        EXPECT_TRUE(zone->AreParticlesOn());
        zone->Update(1000);
        zone->Update(1000 + uint32_t(4000 - c.left));
        zone->Update(1000 + uint32_t(4000 - c.left));
        EXPECT_EQ(zone->IsCleared(), c.cleared);
        EXPECT_EQ(zone->GetLevel(), c.level);
        EXPECT_EQ(zone->GetItem(), c.cleared ? nullptr : key);
        EXPECT_EQ(zone->AreParticlesOn(), !c.cleared);
    }
    // Held: opaque and shown until the hand is emptied.
    ASSERT_TRUE(m_main->AddItem(key));
    EXPECT_TRUE(m_main->TakeFromSlot(m_main->GetInventorySlot(0)));
    EXPECT_EQ(m_main->GetDraggedItem(), key);
    EXPECT_EQ(m_main->GetInventorySlot(0)->GetItem(), nullptr);
    EXPECT_EQ(zone->GetItem(), key);
    EXPECT_TRUE(zone->IsHold());
    for (uint32_t t : { 1000u, 3000u, 9000u, 20000u }) {
        zone->Update(t);
        EXPECT_EQ(zone->GetLevel(), 31);
        EXPECT_EQ(zone->GetItem(), key);
    }
    m_main->SetDraggedItem(nullptr);
    EXPECT_TRUE(zone->IsCleared());
    EXPECT_EQ(zone->GetItem(), nullptr);
    EXPECT_FALSE(m_main->TakeFromSlot(m_main->GetInventorySlot(1))) << "an empty slot";
    EXPECT_FALSE(m_main->TakeFromSlot(nullptr));
}

TEST_F(InventoryTest, TheInformationZoneDrawsFrameTwoAtItsLevelAndTheHeldObjectOverItsBackground)
{
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    CInfoZoneWidget* zone = m_main->GetInfoZone();
    CSprItem* key = Object("clef");
    key->EnableAnim(false);
    // What the zone's corner shows: pure blue (frame 2), at what strength, green (the
    // background), white (the particles' ring), red (frame 0).
    auto seen = [&] {
        ClearBack();
        zone->Draw();
        std::string colours;
        bool blue = false, halfBlue = false, green = false, white = false, red = false;
        for (int y = 0; y < 85; ++y)
            for (int x = 0; x < 85; ++x) {
                const uint32_t p = Pixel(x, y);
                const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                blue |= r < 0x10 && g < 0x10 && b > 0xE0;
                halfBlue |= r < 0x10 && g < 0x10 && b > 0x50 && b < 0xB0;
                green |= r < 0x10 && g > 0xE0 && b < 0x10;
                white |= r > 0xE0 && g > 0xE0 && b > 0xE0;
                red |= r > 0xE0 && g < 0x10 && b < 0x10;
            }
        return std::string(blue ? "B" : "") + (halfBlue ? "b" : "") + (green ? "G" : "") + (white ? "W" : "")
            + (red ? "R" : "");
    };
    EXPECT_EQ(seen(), "") << "nothing shown";
    // (each update reads the time left before it counts the frame's time off)
    zone->ShowItem(key, false);
    zone->Update(1000);
    zone->Update(3000);
    zone->Update(3000);
    EXPECT_EQ(zone->GetLevel(), 31);
    EXPECT_EQ(seen(), "BW");
    zone->Update(4500);
    zone->Update(4500);
    EXPECT_EQ(zone->GetLevel(), 15);
    EXPECT_EQ(seen(), "b");
    EXPECT_EQ(key->GetFrame(), 0) << "the frame put back";
    EXPECT_EQ(Level(key), 31) << "the level put back";
    // Held: its own frame (0, red) at full strength over the background.
    zone->ShowItem(key, true);
    EXPECT_EQ(seen(), "GR");
    // The documentation base's icon in place of the object for four seconds.
    m_main->DisplayBaseDocIcon();
    EXPECT_TRUE(zone->IsBaseDocMode());
    zone->Update(5000);
    EXPECT_EQ(zone->GetLevel(), int32_t(std::trunc(15.0 - 15.0 * std::cos(0.005 * 4000))));
    zone->Update(5000);
    EXPECT_EQ(zone->GetLevel(), int32_t(std::trunc(15.0 - 15.0 * std::cos(0.005 * 3500))));
    EXPECT_EQ(seen().find('B'), std::string::npos) << "the documentation base's icon, not the object";
    zone->Update(8600);
    EXPECT_FALSE(zone->IsBaseDocMode());
    EXPECT_TRUE(zone->IsCleared());
}

TEST_F(InventoryTest, TheTransferStagesFollowTheShownItemsLastFrame)
{
    Make();
    CInfoZoneWidget* zone = m_main->GetInfoZone();
    ASSERT_TRUE(m_main->SetSpellActive("Mouchoir", true));
    CSprItem* shownM = m_main->GetSpellSprite(2, CMainInterface::SPELL_M);
    ASSERT_EQ(zone->GetItem(), shownM);
    uint32_t time = 1000;
    // Updates every 66 ms until the shown item is `until` (at most two seconds).
    auto runUntil = [&](CItem* until) {
        for (int i = 0; i < 30 && zone->GetItem() != until; ++i)
            zone->Update(time += 66);
        return zone->GetItem() == until;
    };
    EXPECT_STREQ(m_main->GetTransferSpellStatus(), "0");
    m_main->SetTransferSpellStatus(1);
    EXPECT_STREQ(m_main->GetTransferSpellStatus(), "1");
    ASSERT_TRUE(runUntil(zone->GetOwnSprite(CInfoZoneWidget::TRANSFER_LOAD)));
    EXPECT_EQ(zone->GetOwnSprite(CInfoZoneWidget::TRANSFER_LOAD)->GetFrame(), 0);
    EXPECT_EQ(zone->GetTransferRequest(), 0);
    EXPECT_STREQ(m_main->GetTransferSpellStatus(), "1");
    m_main->SetTransferSpellStatus(2);
    EXPECT_STREQ(m_main->GetTransferSpellStatus(), "2");
    ASSERT_TRUE(runUntil(zone->GetOwnSprite(CInfoZoneWidget::TRANSFER_AWAY)));
    EXPECT_STREQ(m_main->GetTransferSpellStatus(), "-1");
    ASSERT_TRUE(runUntil(shownM));
    EXPECT_STREQ(m_main->GetTransferSpellStatus(), "0");
    EXPECT_EQ(zone->GetTransferRequest(), 0);
    EXPECT_EQ(m_main->GetTransferSpellStatusValue(), 2);
}

TEST_F(InventoryTest, TheMagnifyingGlassDescribesAnObjectAndLocksTheCommands)
{
    Make();
    CSprItem* key = Object("clef", 501, 502);
    CSprItem* stone = Object("pierre", 503, 503);
    ASSERT_TRUE(m_main->AddItem(key));
    ASSERT_TRUE(m_main->AddItem(stone));
    CWidget* glass = m_main->GetMagnifyingGlass();
    ASSERT_TRUE(m_main->IsMagnifyingGlass(glass));
    CItem* glassSprite = glass->GetItem();
    const char* commands[] = { "Journal", "Quit", "BaseDoc" };
    for (const char* name : commands)
        m_main->Find(name)->SetVisible(true);

    m_main->PickUpMagnifyingGlass();
    EXPECT_TRUE(m_main->IsMagnifyingGlassMode());
    for (const char* name : commands)
        EXPECT_FALSE(m_main->Find(name)->IsVisible()) << name;
    EXPECT_TRUE(m_main->GetZoomZone()->IsActive());
    EXPECT_TRUE(m_main->GetDescription()->IsActive());
    EXPECT_TRUE(m_main->GetFrieze()->IsVisible());

    struct Case {
        int32_t slot;
        CItem* shown;
        const char* text;
    };
    const Case cases[] = { { 0, key, "Clef\r\nUne clef de bronze" }, { 1, stone, "Une pierre" }, { 2, stone, "Une pierre" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        m_main->DropOnInventorySlot(m_main->GetInventorySlot(c.slot), glassSprite);
        EXPECT_EQ(m_main->GetZoom()->GetItem(), c.shown);
        EXPECT_FALSE(m_main->GetZoom()->IsAnimating());
        EXPECT_STREQ(m_main->GetDescriptionText()->GetText(), c.text);
        EXPECT_EQ(m_main->GetInventorySlot(c.slot)->GetItem(), c.slot < 2 ? c.shown : nullptr) << "still in its slot";
    }
    m_main->SetMagnifyingGlassMode(false);
    EXPECT_FALSE(m_main->IsMagnifyingGlassMode());
    for (const char* name : commands)
        EXPECT_TRUE(m_main->Find(name)->IsVisible()) << name;
    EXPECT_FALSE(m_main->GetZoomZone()->IsActive());
    EXPECT_FALSE(m_main->GetFrieze()->IsVisible());
    EXPECT_EQ(m_main->GetZoom()->GetItem(), nullptr);
    // (an empty text item holds a blank, so that its box is not drawn)
    EXPECT_STREQ(m_main->GetDescriptionText()->GetText(), " ");
}

TEST_F(InventoryTest, TheGlassDraggedWithTheButtonHeldDropsWhereItIsLetGo)
{
    Make();
    CSprItem* key = Object("clef", 501, 502);
    ASSERT_TRUE(m_main->AddItem(key));
    CWidget* glass = m_main->GetMagnifyingGlass();
    CItem* glassSprite = glass->GetItem();
    CWidget* slot = m_main->GetInventorySlot(0);
    // The press on the glass puts it in hand (the interface makes it the dragged item).
    auto press = [&] {
        m_main->OnItemEvent(glass, INTERFACE_EVENT_PRESS, 1);
        m_main->SetDraggedItem(glassSprite);
        EXPECT_TRUE(m_main->IsMagnifyingGlassMode());
    };
    // Clicked (let go on itself), then let go over the slot without a press: nothing shown yet.
    press();
    m_main->OnItemEvent(glass, INTERFACE_EVENT_RELEASE, 1);
    m_main->OnItemEvent(slot, INTERFACE_EVENT_RELEASE, 1);
    EXPECT_EQ(m_main->GetZoom()->GetItem(), nullptr);
    // A press on the slot drops it there.
    m_main->OnItemEvent(slot, INTERFACE_EVENT_DROP, uintptr_t(glassSprite));
    EXPECT_EQ(m_main->GetZoom()->GetItem(), key);
    m_main->SetMagnifyingGlassMode(false);
    m_main->SetDraggedItem(nullptr);
    EXPECT_EQ(m_main->GetZoom()->GetItem(), nullptr);

    // Pressed, dragged with the button held and let go over the slot: dropped there.
    press();
    m_main->OnItemEvent(slot, INTERFACE_EVENT_RELEASE, 1);
    EXPECT_EQ(m_main->GetZoom()->GetItem(), key);
    EXPECT_STREQ(m_main->GetDescriptionText()->GetText(), "Clef\r\nUne clef de bronze");
    EXPECT_EQ(slot->GetItem(), key) << "still in its slot";
}

TEST_F(InventoryTest, AnObjectHeldAndDroppedOnAnEmptySlotGoesBackIntoASlot)
{
    Make();
    CSprItem* key = Object("clef");
    CSprItem* stone = Object("pierre");
    auto* note = new CTxtItem;
    note->Create("billet", "Un billet", 1, 0xFFFFFFFF, 0.0f, 0.0f, 0, 0, 0.1f, 0.05f);
    ASSERT_TRUE(m_core->AddItem(note));
    auto* broken = new CSprItem;
    EXPECT_FALSE(broken->Create("casse", "Spr\\Absent.spr", 100, 0.0f, 0.0f, 800, 600));
    broken->SetName("casse");
    ASSERT_TRUE(m_core->AddItem(broken));
    // Items of any class join; one without a sprite too.
    for (CItem* item : { static_cast<CItem*>(key), static_cast<CItem*>(stone), static_cast<CItem*>(note),
             static_cast<CItem*>(broken) })
        ASSERT_TRUE(m_main->AddItem(item)) << item->GetName();
    EXPECT_EQ(Slots(), "clef pierre billet casse - - - - - - - - - - - -");

    // Taken from its slot and dropped on an empty one: back in its own slot.
    ASSERT_TRUE(m_main->TakeFromSlot(m_main->GetInventorySlot(1)));
    EXPECT_EQ(m_main->GetDragSource(), m_main->GetInventorySlot(1));
    m_main->DropOnInventorySlot(m_main->GetInventorySlot(6), stone);
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_EQ(Slots(), "clef pierre billet casse - - - - - - - - - - - -");
    EXPECT_TRUE(m_main->GetInfoZone()->IsCleared());

    // Put in hand by a script (no slot it came from) while out of its slot: the first free slot.
    ASSERT_TRUE(m_main->TakeFromSlot(m_main->GetInventorySlot(2)));
    m_main->SetDraggedItem(nullptr);
    m_main->SetDraggedItem(note);
    m_main->DropOnInventorySlot(m_main->GetInventorySlot(9), note);
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_EQ(Slots(), "clef pierre billet casse - - - - - - - - - - - -");

    // An object not held joins the inventory; a spell's object and a full slot are refused.
    CSprItem* gem = Object("gemme");
    m_main->SetDraggedItem(gem);
    m_main->DropOnInventorySlot(m_main->GetInventorySlot(0), gem);
    EXPECT_EQ(m_main->GetDraggedItem(), gem) << "a full slot";
    m_main->DropOnInventorySlot(m_main->GetInventorySlot(7), gem);
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_EQ(Slots(), "clef pierre billet casse gemme - - - - - - - - - - -");
    CSprItem* spell = m_main->GetSpellSprite(1, CMainInterface::SPELL_L2);
    m_main->SetDraggedItem(spell);
    m_main->DropOnInventorySlot(m_main->GetInventorySlot(8), spell);
    EXPECT_EQ(m_main->GetDraggedItem(), spell);
    m_main->SetDraggedItem(nullptr);

    // An empty slot draws nothing and is found nowhere, over its whole rectangle: a
    // drop there lands on the inventory, where the object joins it all the same.
    CWidget* empty = m_main->GetInventorySlot(5);
    ASSERT_EQ(empty->GetItem(), nullptr);
    CWidget* inventory = m_main->GetInventory();
    m_main->ShowToolBar(true);
    int emptyFound = 0, inventoryFound = 0, fullFound = 0;
    for (int py = 400; py < 600; py += 2)
        for (int px = 0; px < 400; px += 2) {
            CWidget* hit = m_main->GetRoot()->HitTest((float(px) + 0.5f) / 800, (float(py) + 0.5f) / 600);
            emptyFound += hit == empty;
            inventoryFound += hit == inventory;
            fullFound += hit == m_main->GetInventorySlot(4);
        }
    EXPECT_EQ(emptyFound, 0);
    EXPECT_GT(inventoryFound, 0);
    EXPECT_GT(fullFound, 0);
    CSprItem* feather = Object("plume");
    m_main->SetDraggedItem(feather);
    m_main->OnItemEvent(inventory, INTERFACE_EVENT_DROP, uintptr_t(feather));
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_EQ(Slots(), "clef pierre billet casse gemme plume - - - - - - - - - -");
    ASSERT_TRUE(m_main->RemoveItem("plume"));

    // The text item and the empty sprite in the zones.
    m_main->GetInfoZone()->ShowItem(note, false);
    m_main->GetInfoZone()->Update(1000);
    m_main->GetInfoZone()->Draw();
    m_main->GetInfoZone()->ShowItem(broken, true);
    m_main->GetInfoZone()->Update(2000);
    m_main->GetInfoZone()->Draw();
    m_main->DropOnInventorySlot(m_main->GetInventorySlot(3), m_main->GetMagnifyingGlass()->GetItem());
    m_main->GetZoom()->Draw();
    ASSERT_TRUE(m_main->RemoveItem("billet"));
    EXPECT_EQ(Slots(), "clef pierre casse gemme - - - - - - - - - - - -");
}

TEST_F(InventoryTest, SpellsGainedShowInTheCornerWithTheirSoundOnce)
{
    Make();
    CInfoZoneWidget* zone = m_main->GetInfoZone();
    struct Step {
        const char* what;
        std::function<bool()> act;
        int32_t spell; // the spell whose state is read
        uint8_t state;
        CItem* shown;
        size_t sounds;
    };
    CSprItem* vaseM = m_main->GetSpellSprite(1, CMainInterface::SPELL_M);
    const Step steps[] = {
        { "vase, any letter case", [&] { return m_main->SetSpellActive("vase", true); }, 1, 1, vaseM, 1 },
        { "again: nothing", [&] { return m_main->SetSpellActive("VASE", true); }, 1, 1, vaseM, 1 },
        { "without display", [&] { return m_main->SetSpellState("Pluie", true); }, 7, 1, vaseM, 1 },
        { "not a spell", [&] { return !m_main->SetSpellActive("Marteau", true); }, 7, 1, vaseM, 1 },
        { "lost", [&] { return m_main->SetSpellActive("Vase", false); }, 1, 0, vaseM, 1 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_TRUE(step.act());
        EXPECT_EQ(m_main->GetSpellState(step.spell), step.state);
        EXPECT_EQ(zone->GetItem(), step.shown);
        EXPECT_FALSE(zone->IsHold());
        size_t played = 0;
        for (const std::string& call : Calls())
            played += call == "Play IObjet 1";
        EXPECT_EQ(played, step.sounds);
    }
    CSpellWidget* vase = m_main->GetSpellWidget(1);
    EXPECT_EQ(vase->GetHintKey(), -1);
    EXPECT_FALSE(vase->IsDraggable());
    CSpellWidget* pluie = m_main->GetSpellWidget(7);
    EXPECT_EQ(pluie->GetHintKey(), 1252);
    EXPECT_TRUE(pluie->IsDraggable());
    EXPECT_EQ(zone->GetTimeLeft(), 4000);

    // The dragged object is the L2 sprite, named like the spell; L1 is not a spell's object.
    EXPECT_TRUE(CMainInterface::IsSpellObject(m_main->GetSpellSprite(3, CMainInterface::SPELL_L2)));
    EXPECT_FALSE(CMainInterface::IsSpellObject(m_main->GetSpellSprite(3, CMainInterface::SPELL_L1)));

    // Spell numbers out of range: an error line and nothing done.
    const size_t errors = LogCount("Erreur( CMainInterface");
    EXPECT_EQ(m_main->GetSpellState(8), 0);
    EXPECT_EQ(m_main->GetSpellState(-1), 0);
    CSpellWidget stray("Spl9", "Pluie", 0.0f, 0.0f, 0.1f, 0.1f, 0, -1, true, false);
    stray.SetAvailable(true);
    EXPECT_FALSE(m_main->PickUpSpell(&stray));
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_EQ(LogCount("Erreur( CMainInterface"), errors + 3);
}

TEST_F(InventoryTest, APickedUpSpellShowsItsStillIconUntilTheDragIsUndone)
{
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    ASSERT_TRUE(m_main->SetSpellState("Vase", true));
    CSprItem* main = m_main->GetSpellSprite(1, CMainInterface::SPELL_MAIN);
    CSprItem* l1 = m_main->GetSpellSprite(1, CMainInterface::SPELL_L1);
    CSprItem* l2 = m_main->GetSpellSprite(1, CMainInterface::SPELL_L2);
    // A slot of its own in view, showing the spell as the bar's slot does.
    CSpellWidget slot("Spl2", "Vase", 0.1f, 0.1f, 0.1f, 0.1f, 0, -1, true, false);
    slot.SetItem(main);
    slot.SetDisplaySprites(main, l1);
    slot.SetAvailable(true);
    slot.SetDraggable(true);
    main->SetActive(true);
    l1->SetFrame(2);
    l2->SetFrame(1);
    // The blue of the pixel at the slot's middle tells the sprite; its red the frame.
    auto shown = [&] {
        ClearBack();
        slot.Draw();
        const uint32_t p = Pixel(120, 90);
        return std::to_string(p >> 19 & 31) + " " + std::to_string(p >> 3 & 31);
    };
    auto colour = [](uint32_t r, uint32_t b) { return std::to_string(r) + " " + std::to_string(b); };
    EXPECT_EQ(shown(), colour(31 - 8, 16)) << "L1 at its frame 2";
    m_main->EnterSpell(&slot);
    EXPECT_EQ(slot.GetSecondSprite(), l2);
    EXPECT_EQ(shown(), colour(31 - 4, 22)) << "L2 at its frame 1";
    ASSERT_TRUE(m_main->PickUpSpell(&slot));
    EXPECT_EQ(m_main->GetDraggedItem(), l2);
    EXPECT_TRUE(slot.IsInUse());
    EXPECT_EQ(m_main->GetDragSource(), &slot);
    EXPECT_EQ(m_main->GetInfoZone()->GetItem(), m_main->GetSpellSprite(1, CMainInterface::SPELL_M));
    EXPECT_TRUE(m_main->GetInfoZone()->IsHold());
    EXPECT_EQ(shown(), colour(31, 8)) << "the still icon";
    // Dropped back on its slot: the drag undone, the animated icon back.
    m_main->DropOnSpell(&slot, l2);
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_FALSE(slot.IsInUse());
    EXPECT_EQ(slot.GetItem(), l2);
    EXPECT_EQ(shown(), colour(31 - 4, 22));
    m_main->LeaveSpell(&slot);
    EXPECT_EQ(slot.GetSecondSprite(), l1);
    EXPECT_EQ(l2->GetOwner(), m_main) << "never taken by the slot";

    // The glass on the spell: its enlarged view, running, with the spell's description.
    m_main->DropOnSpell(&slot, m_main->GetMagnifyingGlass()->GetItem());
    EXPECT_EQ(m_main->GetZoom()->GetItem(), m_main->GetSpellSprite(1, CMainInterface::SPELL_H));
    EXPECT_TRUE(m_main->GetZoom()->IsAnimating());
    EXPECT_STREQ(m_main->GetDescriptionText()->GetText(), "Le sort du vase");
    slot.TakeItem();
}

TEST_F(InventoryTest, ASpellSlotIsFoundExactlyWhereItDrawsSomething)
{
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    m_main->ShowToolBar(true);
    CSpellWidget* slot = m_main->GetSpellWidget(1);
    // The lower right quarter, where the spell bar lies.
    const SGrid quarter { 400, 400, 800, 600 };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool shown;
    };
    CSprItem* l1 = m_main->GetSpellSprite(1, CMainInterface::SPELL_L1);
    const Step steps[] = {
        { "not available: the still icon", [] { }, true },
        { "its notify switch off", [&] { slot->SetNotify(false); }, false },
        { "available, its notify switch off", [&] { ASSERT_TRUE(m_main->SetSpellState("Vase", true)); }, false },
        { "its notify switch on again: the animated icon", [&] { slot->SetNotify(true); }, true },
        { "picked up: the still icon",
            [&] {
                ASSERT_TRUE(m_main->PickUpSpell(slot));
                m_main->ShowToolBar(true);
            },
            true },
        { "put back", [&] { m_main->UndoDrag(); }, true },
        { "its animated icon without a picture", [&] { l1->Destroy(); }, false },
        { "not available: the still icon again", [&] { m_main->SetSpellState("Vase", false); }, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ExpectFoundAsDrawn(slot, step.shown, quarter);
    }
}

// The information zone in the upper left corner is found only while it shows
// something: an object, or the documentation base's icon. It starts out of the
// hit test, and a talk's end puts the whole tree back in it, the zone included.
TEST_F(InventoryTest, TheInformationZoneIsFoundExactlyWhereItDrawsSomething)
{
    Make("bScreenResolution=1\nbUse32BitsScreen=1");
    m_main->ShowToolBar(true);
    CInfoZoneWidget* zone = m_main->GetInfoZone();
    m_main->SetRootActive(false);
    m_main->SetRootActive(true);
    CSprItem* key = Object("clef");
    const SGrid corner { 0, 0, 200, 200 };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool shown;
    };
    const Step steps[] = {
        { "nothing shown", [&] { zone->Clear(); }, false },
        { "an object shown", [&] { zone->ShowItem(key, false); }, true },
        { "an object held", [&] { zone->ShowItem(key, true); }, true },
        { "cleared", [&] { zone->Clear(); }, false },
        { "the documentation base's icon", [&] { m_main->DisplayBaseDocIcon(); }, true },
    };
    uint32_t now = 1000;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Half its time on: faded in (each update reads the time left before it
        // counts the frame's time off).
        zone->Update(now);
        zone->Update(now + 2000);
        zone->Update(now + 2000);
        now += 2000;
        ASSERT_TRUE(zone->IsActive() && zone->IsVisible());
        ExpectFoundAsDrawn(zone, step.shown, corner);
    }
}

} // namespace
