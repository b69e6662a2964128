// The scripts' inventory on the in-game interface: sprites the script makes go
// into the slots with AddInventoryItem and leave them with SupInventoryItem, the
// rows and the scroll buttons following.
#include "ui/items_fixture.h"

#include "script_eval.h"

#include "game/interface/MainInterface.h"
#include "kit/interface_sprites.h"
#include "kit/inventory_slots.h"
#include "kit/text_index_writer.h"
#include "script/lua4/Lua4.h"
#include "scriptapi/ScriptFunction.h"
#include "ui/Widget.h"
#include "ui/WidgetTrees.h"

namespace {

using namespace uitest;

class InventoryFunctionsTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        InstallScriptPackage();
        SCoreNeighbours n = CoreGetNeighbours();
        n.widgets = &m_widgets;
        CoreSetNeighbours(n);
        for (const KitDataFile& file : KitInterfaceSprites())
            WriteData(file.name, file.bytes);
        WriteData("Txt/miraseIII.idx", KitWriteTextIndex(0, {}));
        m_main = new CMainInterface;
        Start("bScreenResolution=1", nullptr, m_main);
        L = m_core->GetScriptManager()->GetLuaState();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        ItemsFixture::TearDown();
        CScriptManager::ResetForTests();
        CScriptFunction::ResetForTests();
    }
    std::string Eval(const std::string& expression) { return apitest::EvalIn(L, expression); }
    std::string Slots() { return kit::InventorySlots(*m_main); }
    // First visible row, last used row, and the scroll buttons (found under the mouse and drawn).
    std::string Rows()
    {
        auto shown = [](CWidget* w) { return w->IsVisible() && w->GetItem()->IsVisible() ? "1" : "0"; };
        return std::to_string(m_main->GetFirstVisibleRow()) + " " + std::to_string(m_main->GetLastUsedRow()) + " up "
            + shown(m_main->GetScrollUp()) + " down " + shown(m_main->GetScrollDown());
    }

    CWidgetTrees m_widgets;
    CMainInterface* m_main = nullptr;
    lua_State* L = nullptr;
};

TEST_F(InventoryFunctionsTest, NineSpritesInAndOneOutLeaveSlotsRowsAndButtonsInPlace)
{
    ASSERT_EQ(lua_dostring(L,
                  "for i = 1, 10 do CreateSprItem('Objet' .. i, 'Spr\\\\Three.spr', 100, 0, 0, 0) end\n"
                  "for i = 1, 9 do AddInventoryItem('Objet' .. i) end"),
        0);
    EXPECT_EQ(Slots(), "Objet1 Objet2 Objet3 Objet4 Objet5 Objet6 Objet7 Objet8 Objet9 - - - - - - -");
    // The ninth is on row 2, which scrolled into view at once: up shown, down not.
    EXPECT_EQ(Rows(), "1 2 up 1 down 0");
    EXPECT_EQ(Eval("IsItemInInventory('Objet9')"), "1");
    EXPECT_EQ(Eval("AddInventoryItem('Objet9')"), "-1") << "held already";
    EXPECT_EQ(Eval("AddInventoryItem('Absent')"), "-1");

    // One out: each later object a slot back; row 2 empty, the view back to the top at once.
    EXPECT_EQ(Eval("SupInventoryItem('Objet3')"), "0");
    EXPECT_EQ(Slots(), "Objet1 Objet2 Objet4 Objet5 Objet6 Objet7 Objet8 Objet9 - - - - - - - -");
    EXPECT_EQ(Rows(), "0 1 up 0 down 0");
    EXPECT_NEAR(m_main->GetInventory()->GetY(), 0.02f, 1e-6);
    EXPECT_EQ(Eval("SupInventoryItem('Objet3')"), "-1");
    EXPECT_EQ(Eval("IsItemInInventory('Objet3')"), "0");

    // An object the script destroys leaves its slot with it.
    ASSERT_EQ(lua_dostring(L, "AddInventoryItem('Objet10') DestroyItemByName('Objet10')"), 0);
    EXPECT_EQ(Slots(), "Objet1 Objet2 Objet4 Objet5 Objet6 Objet7 Objet8 Objet9 - - - - - - - -");
    EXPECT_EQ(Eval("IsItemInInventory('Objet10')"), "0");
}

} // namespace
