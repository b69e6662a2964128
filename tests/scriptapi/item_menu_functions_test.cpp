// The scripts' item, widget, menu and page functions, called from Lua on a created core
// with the real interface items, the widget trees and the core's menu.
#include "ui/items_fixture.h"

#include "script_eval.h"

#include "core/Menu.h"
#include "kit/jpeg_writer.h"
#include "script/ScriptObjects.h"
#include "script/lua4/Lua4.h"
#include "scriptapi/ScriptFunction.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/LstBoxItem.h"
#include "ui/SliderItem.h"
#include "ui/TgaItem.h"
#include "ui/Widget.h"
#include "ui/WidgetTrees.h"

#include <cmath>

namespace {

using namespace uitest;

// Drives the item, widget, menu and page functions that Lua scripts call, on a started core, and
// checks both what each call returns to the script and the state it leaves in the C++ objects. The
// fixture registers the widget trees and a recording sound manager before the core starts, and
// writes the pictures and scripts that the tests name. Chunks then run in one Lua state, so
// globals such as menu and page set by one chunk are read by later ones. Many tests walk a table
// of calls in order, and a row can depend on the rows above it.
class MenuCore : public CCore {
public:
    // Null for every kind of transition. The page tests read the current page straight after
    // ActivatePage, with no Update in between.
    CTransitionBase* CreateTransition(int) override { return nullptr; }
};

// A sound manager that has every sound and records what the menu asks of it.
class MenuSounds : public FakeSoundManager {
public:
    // The fixture writes no sound called Music, so a plain true lets the menu's sound calls go
    // ahead.
    bool HasSound(const char*) override { return true; }
    // A stop carries no number, so 0 fills the third field: "Stop Music 0".
    bool StopSound(const char* name) override { return Record("Stop", name, 0); }
    bool SetSoundVolume(const char* name, int volume) override { return Record("Volume", name, volume); }
    bool PlaySound(const char* name, int loops) override { return Record("Play", name, loops); }
    // Adds one line, "what name value", to the shared Calls() list, so Record("Volume", "Music",
    // 100) leaves "Volume Music 100". The true it returns is what the caller gets as the sound
    // call's success.
    bool Record(const char* what, const char* name, int value)
    {
        Calls().push_back(std::string(what) + " " + name + " " + std::to_string(value));
        return true;
    }
};
class MenuSound : public CCoreSound {
public:
    // Succeeds without opening a device; the window handle is not used.
    bool StaticInitialize(HWND) override { return true; }
    // Each call gives a fresh heap object and keeps no pointer to it, so releasing it falls to the
    // caller.
    CCoreSoundManager* NewSoundManager() override { return new MenuSounds; }
};

class ScriptItemsTest : public ItemsFixture {
protected:
    // The new core is made the global instance before it is returned, so code that reaches the
    // core through the instance finds this one from the start.
    CCore* NewCore() override
    {
        CCore* core = new MenuCore;
        CCore::SetInstance(core);
        return core;
    }
    void SetUp() override
    {
        ItemsFixture::SetUp();
        InstallScriptPackage();
        // The neighbours are read, changed in two fields and put back, so those the base class
        // installed stay. This has to come before Start(), which brings up the core that uses
        // them. They are pointers to members of this fixture, which live until after TearDown.
        SCoreNeighbours n = CoreGetNeighbours();
        n.widgets = &m_widgets;
        n.sound = &m_menuSound;
        CoreSetNeighbours(n);
        for (const char* sprite : {"Spr/Test_ButtonUp.spr", "Spr/Test_ButtonDown.spr", "Spr/Test_Slider.spr"})
            WriteData(sprite, OneFrame());
        WriteData("Jpg/Main.jpg", JpegOf(32, 16));
        WriteData("a/b.jpg", JpegOf(32, 16));
        // The small version of a/b.jpg: ChangeImageItem puts _S before the extension when its last
        // argument is 1.
        WriteData("a/b_S.jpg", JpegOf(32, 16));
        WriteScript("BUILDMENU", "");
        WriteScript("PAGEMAIN", "");
        Start();
        // The state belongs to the core's script manager, so it can be fetched only after Start(),
        // and L is only borrowed.
        L = m_core->GetScriptManager()->GetLuaState();
        ASSERT_TRUE(m_core->Cursor(14, "Spr\\Three.spr"));
    }
    void TearDown() override
    {
        // The base class tears down first and the script statics are reset after it, so anything
        // that teardown still does with scripts finds them in place. The resets keep one test's
        // script state out of the next.
        ItemsFixture::TearDown();
        CScriptManager::ResetForTests();
        CScriptFunction::ResetForTests();
    }

    // The table name is also the file name: "PAGEMAIN" gives PAGEMAIN.scp, which defines the
    // global table PAGEMAIN with empty Initialize and UnInitialize functions, followed by the
    // body. The stream is a temporary, so the file is flushed and closed when the statement ends,
    // before a script can be loaded from it.
    void WriteScript(const std::string& table, const std::string& body)
    {
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/" + table + ".scp")
            << table << " = {}\nfunction " << table << ".Initialize() end\nfunction " << table
            << ".UnInitialize() end\n" << body;
    }
    static kit::Bytes JpegOf(uint32_t width, uint32_t height)
    {
        // A plain grey picture at three bytes a pixel: 32 by 16 takes 1536 bytes. The cast to
        // size_t comes first so that the product is not worked out in 32 bits.
        std::vector<uint8_t> rgb(size_t(width) * height * 3, 0x80);
        return KitEncodeJpeg(rgb.data(), width, height, 3);
    }

    // lua_dostring returns 0 on success, so a syntax error and a runtime error both come back as
    // false. Globals set by the chunk stay for later ones.
    bool Run(const std::string& chunk) { return lua_dostring(L, chunk.c_str()) == 0; }
    // Gives the result as text: nil reads as "nil", and a true comparison reads as "1", since Lua
    // 4 has no boolean type.
    std::string Eval(const std::string& expression) { return apitest::EvalIn(L, expression); }
    // The core's menu, with the page "Main" (its script "Scp\PAGEMAIN.scp") showing.
    CMenu* MenuWithPage()
    {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return one.
        EXPECT_TRUE(m_core->BuildMenu());
        // Sets the globals menu and page that later chunks use. Four backslashes here are two in
        // the Lua source and one in the path the function receives.
        EXPECT_TRUE(Run("menu = GetMenuPtr() page = CreatePageMenu(menu, 'Main', 'Jpg\\\\Main.jpg', '', "
                        "'Scp\\\\PAGEMAIN.scp') ActivatePage(menu, 'Main')"));
        return m_core->GetMenu();
    }
    // Looks the page up anew at each call, because building the menu again deletes its pages and a
    // kept pointer would dangle. A menu must exist.
    CPage* Main() { return m_core->GetMenu()->FindPagePtr("Main"); }

    CWidgetTrees m_widgets;
    MenuSound m_menuSound;
    lua_State* L = nullptr;
};

// The table mixes calls that make an item with calls that must be refused. Alignment words count
// only in capitals, and a button with neither sprite nor text is refused. A missing JPEG gives
// nil, while a missing TGA still gives an item. The second call for "s" returns an item of that
// name, but the checks below show it is the first one, unchanged.
TEST_F(ScriptItemsTest, CreationFunctionsMakeItemsOfTheCoreList)
{
    struct Case {
        const char* call;
        const char* name; // null: nothing made
    } cases[] = {
        {"CreateTextItem('t0', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 128, 0, 'ha_left', 'VA_TOP')", nullptr},
        {"CreateTextItem('t0', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 128, 0, 'HA_LEFT', 'va_top')", nullptr},
        {"CreateTextItem('t1', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 128, 0, 'HA_CENTER', 'VA_BOTTOM')", "t1"},
        {"CreateTextItem('t2', 20, 0, 0.1, 0.1, 0.2, 0.1, 1, 2, 3, 'HA_DEFAULT', 'VA_JUSTIFY')", "t2"},
        {"CreateButtonItem('b', 'Spr\\\\One.spr', 21, 0, 0.01, 0.1, 0.1, 0, 640, 480)", "b"},
        {"CreateButtonItem('b0', '', -1, 0, 0.01, 0.1, 0.1, 0, 640, 480)", nullptr},
        {"CreateVerticalSliderItem('vs', 'Spr\\\\One.spr', 0.5, 0.1, 0.05, 0.5)", "vs"},
        {"CreateSaveItem('sv', 0.1, 0.2)", "sv"},
        {"CreateLinkTextItem('lk', '@1[Un]\\r\\n@2[Deux]\\r\\n', 0, 0.1, 0.1, 0.3, 0.2)", "lk"},
        {"CreateJpegItem('j', 'Jpg\\\\Main.jpg', 0.1, 0.2, 0, 0.5)", "j"},
        {"CreateJpegItem('j0', 'Jpg\\\\Absent.jpg', 0.1, 0.2, 0, 0)", nullptr},
        {"CreateTgaItem('tg', 'Tga\\\\Absent.tga', 0.1, 0.2, 255, 0, 255)", "tg"},
        {"CreateSprItem('s', 'Spr\\\\Three.spr', 1, 0.1, 0.2, 1)", "s"},
        {"CreateSprItem('s', 'Spr\\\\One.spr', 0, 0.5, 0.5, 0)", "s"},
        {"CreateLstBoxItem('lb', 'Spr\\\\One.spr', 0, 0.2, 0.2, 0.3, 0.4)", "lb"},
    };
    // Each row overwrites the global made. GetItemName of nil is "nil", so one comparison serves
    // both the items made and the calls refused.
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(std::string("made = ") + c.call)) << c.call;
        EXPECT_EQ(Eval("GetItemName(made)"), c.name ? c.name : "nil") << c.call;
    }
    // A nil result alone would not show that a refused call left nothing behind in the core's
    // list.
    EXPECT_EQ(m_core->FindItem("t0"), nullptr);
    EXPECT_EQ(m_core->FindItem("b0"), nullptr);
    EXPECT_EQ(m_core->FindItem("j0"), nullptr);

    auto* t1 = dynamic_cast<CTxtItem*>(m_core->FindItem("t1"));
    ASSERT_NE(t1, nullptr);
    // Text number -1 means no text from the index, and the item then holds one space, not an empty
    // string.
    EXPECT_STREQ(t1->GetText(), " ");
    // Red 255, green 128 and blue 0 become FF, 80 and 00 under an opaque alpha of FF.
    EXPECT_EQ(t1->GetColor(), 0xFFFF8000u);
    EXPECT_EQ(t1->GetHAlign(), 2);
    EXPECT_EQ(t1->GetVAlign(), 1);
    auto* t2 = dynamic_cast<CTxtItem*>(m_core->FindItem("t2"));
    ASSERT_NE(t2, nullptr);
    // Text number 20 was looked up in the text index, unlike the -1 of t1.
    EXPECT_STREQ(t2->GetText(), "Bonjour");
    EXPECT_EQ(t2->GetHAlign(), 4);
    EXPECT_EQ(t2->GetVAlign(), 3);
    auto* button = dynamic_cast<CButtonItem*>(m_core->FindItem("b"));
    ASSERT_NE(button, nullptr);
    // The caption is a text item of its own inside the button; here it holds text number 21.
    ASSERT_NE(button->GetCaption(), nullptr);
    EXPECT_STREQ(button->GetCaption()->GetText(), "Essai");
    auto* tga = dynamic_cast<CTgaItem*>(m_core->FindItem("tg"));
    ASSERT_NE(tga, nullptr);
    // The key colour 255, 0, 255 is kept even though the picture file does not exist.
    EXPECT_EQ(tga->GetKeyColour(), 0xFFFF00FFu);

    // One sprite item "s": the first call's.
    auto* sprite = dynamic_cast<CSprItem*>(m_core->FindItem("s"));
    ASSERT_NE(sprite, nullptr);
    // The second call asked for One.spr at 0.5, so the old file and the old position show that it
    // changed nothing.
    EXPECT_EQ(sprite->GetFileName(), "Spr\\Three.spr");
    EXPECT_FLOAT_EQ(sprite->GetX(), 0.1f);
    // Sizes are fractions of a 640 by 480 screen: 8 pixels wide is 0.0125.
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 8.0f / 640.0f);
    // Destroying one "s" and then finding none shows that the repeated call had not added a second
    // item behind the first.
    EXPECT_TRUE(m_core->DestroyItem(sprite));
    EXPECT_EQ(m_core->FindItem("s"), nullptr) << "one item of that name";

    // The image's own size when a size is 0.
    CItem* jpeg = m_core->FindItem("j");
    ASSERT_NE(jpeg, nullptr);
    // The call gave 0 for the width and 0.5 for the height. The zero drops both, so the height is
    // 16/480, about 0.033, and not 0.5.
    EXPECT_FLOAT_EQ(jpeg->GetWidth(), 32.0f / 640.0f);
    EXPECT_FLOAT_EQ(jpeg->GetHeight(), 16.0f / 480.0f);

    // The list box of the scripts.
    auto* box = dynamic_cast<CLstBoxItem*>(m_core->FindItem("lb"));
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->GetLineHeight(), 0.0333f);
    // Each margin is a difference of two floats, which loses the last digits, hence a tolerance.
    // The right margin is 0.0313 wider than the left one, more than the scroll bar's width of
    // 0.0275.
    EXPECT_NEAR(box->GetInnerLeft() - box->GetLeft(), 0.0375469f, 1e-6);
    EXPECT_NEAR(box->GetInnerTop() - box->GetTop(), 0.0333890f, 1e-6);
    EXPECT_NEAR(box->GetRight() - box->GetInnerRight(), 0.0688360f, 1e-6);
    EXPECT_NEAR(box->GetBottom() - box->GetInnerBottom(), 0.0333890f, 1e-6);
    CSliderItem* bar = box->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetName(), "ScrollBar");
    EXPECT_FLOAT_EQ(bar->GetX(), 0.1f);
    EXPECT_FLOAT_EQ(bar->GetY(), 0.158264f);
    EXPECT_FLOAT_EQ(bar->GetWidth(), 0.0275344f);
    EXPECT_FLOAT_EQ(bar->GetHeight(), 0.584307f);
    ASSERT_NE(box->GetBackground(), nullptr);
    EXPECT_EQ(box->GetBackground()->GetName(), "lstspr");
}

// Names are matched with their case, so 'LB' does not find 'lb', and an item of another type is
// refused with -1 just like a missing one.
TEST_F(ScriptItemsTest, ItemsFoundByName)
{
    ASSERT_TRUE(Run("CreateLstBoxItem('lb', 'Spr\\\\One.spr', 0, 0.2, 0.2, 0.3, 0.4) "
                    "CreateButtonItem('b', 'Spr\\\\One.spr', 21, 0, 0.01, 0.1, 0.1, 0, 640, 480) "
                    "CreateLinkTextItem('lk', '@1[Un]\\r\\n', 0, 0.1, 0.1, 0.3, 0.2) "
                    "CreateSprItem('s', 'Spr\\\\One.spr', 0, 0.1, 0.2, 1) menu = nil"));
    // SetNotifyItem needs a target, and GetMenuPtr() gives nil until a menu has been built.
    ASSERT_TRUE(m_core->BuildMenu());
    // The pointer stays good through the whole table, since no row destroys "s".
    CItem* sprite = m_core->FindItem("s");
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"AddLstLine('lb', 'un')", "1"},
        {"AddLstLine('lb', 'deux')", "2"},
        {"AddLstLine('LB', 'trois')", "-1"},
        {"AddLstLine('b', 'trois')", "-1"},
        {"SetLstPos('lb', 9)", "0"},
        {"GetLstPos('lb')", "1"},
        {"SetLstPos('lb', -3)", "0"},
        {"GetLstPos('lb')", "0"},
        {"ClearLstLines('lb')", "0"},
        {"AddLstLine('lb', 'un')", "1"},
        {"ClearLstLines('s')", "-1"},
        {"GetLstPos('none')", "-1"},
        {"SetLstPos('none', 1)", "-1"},
        {"SetColorTxtButtonItem('b', 1, 2, 3, 4, 5, 6, 7, 8, 9)", "0"},
        {"SetColorTxtButtonItem('lk', 1, 2, 3, 4, 5, 6, 7, 8, 9)", "-1"},
        {"SetColorLinkTextItem('lk', 1, 2, 3, 4, 5, 6, 7, 8, 9)", "0"},
        {"SetColorLinkTextItem('b', 1, 2, 3, 4, 5, 6, 7, 8, 9)", "-1"},
        {"SetMemoSelectionLinkTextItem('lk', 1)", "0"},
        {"SetMemoSelectionLinkTextItem('none', 1)", "-1"},
        {"SetScriptItem('s', 5)", "0"},
        {"SetScriptItem('none', 5)", "-1"},
        {"SetNotifyItem('s', GetMenuPtr(), 1)", "0"},
        {"SetNotifyItem('s', nil, 1)", "-1"},
        {"SetNotifyItem('none', GetMenuPtr(), 1)", "-1"},
        {"SetNotifyZone('s', 1)", "-1"},
        {"SetVisibleItem('s', 0)", "0"},
        {"EnableItem('s', 2)", "0"},
        {"SetVisibleItem('none', 0)", "-1"},
        {"EnableItem('none', 1)", "-1"},
        {"SetItemLocDescr('s', 3, 4)", "0"},
        {"SetItemLocDescr('none', 3, 4)", "-1"},
    };
    // The rows build on each other. AddLstLine returns the new number of lines, 1 then 2. With two
    // lines, position 9 is held to the last index, 1, and -3 to 0. After ClearLstLines the count
    // starts again at 1.
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
    EXPECT_EQ(sprite->GetScriptHandle(), 5u);
    EXPECT_TRUE(sprite->GetNotify());
    EXPECT_EQ(sprite->GetNotifyTarget(), m_core->GetMenu());
    EXPECT_FALSE(sprite->IsVisible());
    EXPECT_FALSE(sprite->IsActive()) << "enabled only by 1";
    EXPECT_EQ(sprite->GetLocationText(), 3);
    EXPECT_EQ(sprite->GetDescriptionText(), 4);
    auto* box = dynamic_cast<CLstBoxItem*>(m_core->FindItem("lb"));
    // Two lines, a clear and one more line leave one. The refused calls for 'LB' and 'b' added
    // nothing.
    EXPECT_EQ(box->GetLineCount(), 1);

    EXPECT_EQ(Eval("DestroyItemByName('lb')"), "0");
    // The first call took the name out of the core's list, so the second finds nothing and fails
    // without an error.
    EXPECT_EQ(Eval("DestroyItemByName('lb')"), "-1");
    EXPECT_EQ(m_core->FindItem("lb"), nullptr);
}

// A script can keep a value longer than the object it stands for. Such a value, like nil, gives
// the function's ordinary failure result, while a value of the wrong type stops the chunk with an
// error.
TEST_F(ScriptItemsTest, KeptValuesOfDestroyedObjectsFail)
{
    ASSERT_TRUE(Run("a = CreateSprItem('s', 'Spr\\\\One.spr', 0, 0.1, 0.2, 1)"));
    EXPECT_EQ(Eval("GetItemName(a)"), "s");
    EXPECT_EQ(Eval("DestroyItem(a)"), "0");
    EXPECT_EQ(Eval("GetItemName(a)"), "nil");
    EXPECT_EQ(Eval("DestroyItem(a)"), "-1");
    EXPECT_EQ(Eval("DestroyItem(nil)"), "-1");
    EXPECT_EQ(Eval("GetItemName(nil)"), "nil");
    // A new item, perhaps at the same address, is not the old value's.
    ASSERT_TRUE(Run("b = CreateSprItem('s2', 'Spr\\\\One.spr', 0, 0.1, 0.2, 1)"));
    EXPECT_EQ(Eval("GetItemName(a)"), "nil");
    EXPECT_EQ(Eval("GetItemName(b)"), "s2");

    // A menu built again: the old menu's value finds nothing.
    MenuWithPage();
    // Shows that the value works while its menu lives, so the -1 that follows can only come from
    // the rebuild. BuildMenu does not touch the global menu, which still holds the old value.
    EXPECT_EQ(Eval("ActivatePage(menu, 'Main')"), "0");
    ASSERT_TRUE(m_core->BuildMenu());
    EXPECT_EQ(Eval("ActivatePage(menu, 'Main')"), "-1");
    EXPECT_EQ(Eval("GetScriptPage(menu, 'Main')"), "-1");
    EXPECT_EQ(Eval("AddItemMenu(menu, 'Main', 's2')"), "-1");

    // An item where a menu is wanted is the argument error.
    for (const char* call : {"ActivatePage(b, 'Main')", "GetItemName(page)", "SetNotifyItem('s2', b, 1)", "RefreshPage(b, 'Main')"}) {
        // The search starts at the log's present end, so an error logged earlier for the same
        // function cannot satisfy the check.
        const size_t before = Log().size();
        EXPECT_FALSE(Run(call)) << call;
        // The text before the bracket: "ActivatePage(b, 'Main')" gives "ActivatePage".
        const std::string name = std::string(call).substr(0, std::string(call).find('('));
        EXPECT_NE(Log().find("error in function '" + name + "'.", before), std::string::npos) << call;
    }
    // An argument too many is an error as well; without one the call runs and returns nil.
    EXPECT_FALSE(Run("ShowItemGame(1)"));
    EXPECT_EQ(Eval("ShowItemGame()"), "nil");
}

// The two lookups differ: GetWidgetItem matches the name with its case, while SetNotifyWidget
// ignores case and also finds widgets inside containers.
TEST_F(ScriptItemsTest, WidgetsOfTheCurrentInterface)
{
    CInterface* interface = m_core->GetCurInterface();
    ASSERT_NE(interface, nullptr);
    ASSERT_NE(interface->GetRoot(), nullptr);
    auto* item = new FakeItem("held");
    CWidget* slot = m_widgets.NewWidget("Slot", 0.1f, 0.1f, 0.1f, 0.1f, 0);
    m_widgets.SetItem(slot, item);
    m_widgets.AddChild(interface->GetRoot(), slot);
    CWidget* inner = m_widgets.NewContainer("Inner", 0.5f, 0.5f, 0.2f, 0.2f);
    // Deep sits one level below the root's children, so the row with 'deep' needs a search that
    // goes down into Inner.
    m_widgets.AddChild(inner, m_widgets.NewWidget("Deep", 0.0f, 0.0f, 0.1f, 0.1f, 0));
    m_widgets.AddChild(interface->GetRoot(), inner);

    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"GetWidgetItem('Slot')", "held"},
        {"GetWidgetItem('slot')", ""},
        {"GetWidgetItem('Inner')", ""},
        {"GetWidgetItem('Deep')", ""},
        {"GetWidgetItem('None')", ""},
        {"SetNotifyWidget('deep', 0)", "0"},
        {"SetNotifyWidget('None', 0)", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.call), c.result) << c.call;

    // The item's enabled flag follows the widget's flag only when that changes.
    item->SetActive(false);
    // The flag is already 1, so nothing changes and the item stays inactive.
    EXPECT_EQ(Eval("SetNotifyWidget('sLOT', 1)"), "0");
    EXPECT_FALSE(item->IsActive());
    EXPECT_EQ(Eval("SetNotifyWidget('Slot', 0)"), "0");
    EXPECT_FALSE(slot->GetNotify());
    EXPECT_FALSE(item->IsActive());
    // A widget switched off still gets the mouse: its notify flag is its own.
    EXPECT_TRUE(slot->IsVisible());
    // A point 0.01 inside the slot's top left corner, tested while its notify flag is off.
    EXPECT_EQ(interface->GetRoot()->HitTest(slot->GetX() + 0.01f, slot->GetY() + 0.01f), slot);
    // This call takes the flag from 0 to 1, a real change, so the item is switched on with it.
    EXPECT_EQ(Eval("SetNotifyWidget('Slot', 1)"), "0");
    EXPECT_TRUE(slot->GetNotify());
    EXPECT_TRUE(item->IsActive());

    // With no current interface both functions must give their failure results without reaching
    // for a root.
    m_core->SetCurInterface(nullptr);
    EXPECT_EQ(Eval("GetWidgetItem('Slot')"), "");
    EXPECT_EQ(Eval("SetNotifyWidget('Slot', 1)"), "-1");
    // Put back so that the fixture tears down with the interface it started with.
    m_core->SetCurInterface(interface);
}

TEST_F(ScriptItemsTest, MenuAndPages)
{
    // Before a menu is built, the functions that look for the core's menu themselves report
    // failure.
    EXPECT_EQ(Eval("GetMenuPtr()"), "nil");
    EXPECT_EQ(Eval("PauseSoundMenu('Music')"), "-1");
    EXPECT_EQ(Eval("ResumeSoundMenu('Music')"), "-1");
    EXPECT_EQ(Eval("SetTxtTxtItem('Menu', 'Main', 'txt', 'x')"), "-1");
    CMenu* menu = MenuWithPage();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetCurrentPage(), Main());
    ASSERT_TRUE(Run("CreateTextItem('txt', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 255, 255, 'HA_LEFT', 'VA_TOP')"));
    // Drops the sounds recorded so far, so that the comparison below sees only those of the table.
    Calls().clear();

    // The page's script handle is known only at run time, so its text is made here; the table
    // holds std::string results to carry it.
    const std::string handle = std::to_string(Main()->GetScriptHandle());
    struct Case {
        const char* call;
        std::string result;
    } cases[] = {
        {"CreatePageMenu(menu, 'Main', 'Jpg\\\\Main.jpg', '', '')", "nil"},
        {"CreatePageMenu(nil, 'Other', 'Jpg\\\\Main.jpg', '', '')", "nil"},
        {"CreatePageMenu(menu, 'Plain', 'Jpg\\\\Main.jpg', '', '') ~= nil", "1"},
        {"GetScriptPage(menu, 'Main')", handle},
        {"GetScriptPage(menu, 'Plain')", "4294967295"},
        {"GetScriptPage(menu, 'None')", "-1"},
        {"GetScriptPage(nil, 'Main')", "-1"},
        {"ChangeScriptPage(menu, 'None', 'Scp\\\\PAGEMAIN.scp')", "0"},
        {"ChangeScriptPage(nil, 'Plain', 'Scp\\\\PAGEMAIN.scp')", "-1"},
        {"ActivatePage(menu, 'None')", "-1"},
        {"ActivatePage(nil, 'Main')", "-1"},
        {"RefreshPage(menu, 'Main')", "0"},
        {"RefreshPage(menu, 'None')", "-1"},
        {"AddItemMenu(menu, 'Main', 'txt')", "0"},
        {"AddItemMenu(menu, 'Main', 'txt')", "-1"},
        {"AddItemMenu(menu, 'Main', 'none')", "-1"},
        {"AddItemMenu(menu, 'None', 'txt')", "-1"},
        {"AddItemMenu(nil, 'Main', 'txt')", "-1"},
        {"SetTxtTxtItem('Menu', 'Main', 'txt', 'Hello')", "0"},
        {"SetTxtTxtItem('MENU', 'Main', 'txt', 'Other')", "-1"},
        {"SetTxtTxtItem('Menu', 'None', 'txt', 'Other')", "-1"},
        {"SetTxtTxtItem('Menu', 'Main', 'none', 'Other')", "-1"},
        {"SetLinkTxtItem('Menu', 'Main', 'txt', '@1[Un]')", "-1"},
        {"EnableItemMenu('Menu', 'Main', 'txt', 2)", "0"},
        {"ShowItemMenu('Menu', 'Main', 'txt', 0)", "0"},
        {"ShowItemMenu('menu', 'Main', 'txt', 1)", "-1"},
        {"EnableItemMenu('Menu', 'Main', 'none', 1)", "-1"},
        {"DisplayMenu(1)", "0"},
        {"PauseSoundMenu('Music')", "0"},
        {"ResumeSoundMenu('Music')", "0"},
    };
    // Order matters: the second AddItemMenu of 'txt' fails because the first put it on the page. A
    // page without a script gives 4294967295, the largest unsigned 32-bit value, which differs
    // from the -1 for a missing page. ChangeScriptPage returns 0 even for an unknown page and
    // fails only for a nil menu.
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.call), c.result) << c.call;

    auto* text = dynamic_cast<CTxtItem*>(m_core->FindItem("txt"));
    ASSERT_NE(text, nullptr);
    // The refused rows carried the text "Other", so "Hello" shows that none of them reached the
    // item.
    EXPECT_STREQ(text->GetText(), "Hello");
    // The row passed 2, and only 1 enables.
    EXPECT_FALSE(text->IsActive());
    EXPECT_FALSE(text->IsVisible());
    EXPECT_TRUE(m_core->IsMenuShown());
    // A pause is a stop; a resume sets the volume to 100 first and then plays with -1.
    EXPECT_EQ(Calls(), (std::vector<std::string> {"Stop Music 0", "Volume Music 100", "Play Music -1"}));
    EXPECT_EQ(Eval("DisplayMenu(0)"), "0");
    EXPECT_FALSE(m_core->IsMenuShown());

    // The page that had no script has one now.
    EXPECT_EQ(Eval("ChangeScriptPage(menu, 'Plain', 'Scp\\\\PAGEMAIN.scp')"), "0");
    EXPECT_NE(Eval("GetScriptPage(menu, 'Plain')"), "4294967295");
    EXPECT_EQ(Eval("ActivatePage(menu, 'Plain')"), "0");
    EXPECT_EQ(menu->GetCurrentPage(), menu->FindPagePtr("Plain"));
    EXPECT_EQ(m_core->FindItem("txt"), nullptr) << "the left page's items went with it";
}

TEST_F(ScriptItemsTest, AnItemDestroyedByAScriptLeavesItsPage)
{
    MenuWithPage();
    ASSERT_TRUE(Run("CreateTextItem('txt', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 255, 255, 'HA_LEFT', 'VA_TOP') "
                    "AddItemMenu(menu, 'Main', 'txt')"));
    // The page must hold the item first, or the empty list below would prove nothing.
    ASSERT_EQ(Main()->GetItems().size(), 1u);
    EXPECT_EQ(Eval("DestroyItemByName('txt')"), "0");
    EXPECT_TRUE(Main()->GetItems().empty());
    EXPECT_EQ(Eval("SetTxtTxtItem('Menu', 'Main', 'txt', 'x')"), "-1");
    // Update and Draw walk the page's items, so a pointer left to the destroyed one would be used
    // here.
    m_core->GetMenu()->Update(10);
    m_core->GetMenu()->Draw();

    // A menu built again deletes the old one's pages and their items.
    ASSERT_TRUE(Run("CreatePageMenu(menu, 'Plain', 'Jpg\\\\Main.jpg', '', '') "
                    "CreateTextItem('txt', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 255, 255, 'HA_LEFT', 'VA_TOP') "
                    "AddItemMenu(menu, 'Plain', 'txt')"));
    // Plain was never activated and Main is still the current page, so the rebuild has to clear
    // hidden pages too.
    ASSERT_EQ(m_core->GetMenu()->FindPagePtr("Plain")->GetItems().size(), 1u);
    ASSERT_TRUE(m_core->BuildMenu());
    EXPECT_EQ(m_core->FindItem("txt"), nullptr);
}

// An item has one owner (the core's list for the scripts' items); the inventory, the
// dragged object and the widgets that show it hold references that its end clears.
TEST_F(ScriptItemsTest, AnItemDestroyedByAScriptLeavesTheInventoryAndTheDrag)
{
    CInterface* main = m_core->GetMainInterface();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->GetRoot(), nullptr);
    ASSERT_TRUE(Run("CreateTextItem('txt', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 255, 255, 'HA_LEFT', 'VA_TOP') "
                    "CreateTextItem('other', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 255, 255, 'HA_LEFT', 'VA_TOP')"));
    EXPECT_EQ(Eval("AddInventoryItem('txt')"), "0");
    EXPECT_EQ(Eval("AddInventoryItem('other')"), "0");
    // The same item is now in the inventory and dragged, so destroying it has two references to
    // clear.
    EXPECT_EQ(Eval("SetDraggedItem('txt')"), "0");
    EXPECT_EQ(Eval("HasDraggedItem()"), "1");

    EXPECT_EQ(Eval("DestroyItemByName('txt')"), "0");
    EXPECT_EQ(Eval("IsItemInInventory('txt')"), "0");
    EXPECT_EQ(Eval("IsItemInInventory('other')"), "1");
    EXPECT_EQ(Eval("HasDraggedItem()"), "0");
    // True starts the list of names and false goes on with it; null marks the end. Only "other" is
    // left.
    EXPECT_STREQ(main->EnumItemNames(true), "other");
    EXPECT_EQ(main->EnumItemNames(false), nullptr);
    // The qualified calls run CInterface's own versions, whatever type the main interface really
    // is. With Draw they go over the interface once more after the item is gone.
    main->CInterface::Release();
    main->CInterface::Refresh();
    main->Draw();
    // The slot it left is free again: eight names at most.
    for (int i = 0; i < 7; ++i) {
        // Seven more with "other" make eight, so the last one fits only if the slot of "txt" was
        // really given back.
        const std::string name = "more" + std::to_string(i);
        ASSERT_TRUE(Run("CreateTextItem('" + name
            + "', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 255, 255, 'HA_LEFT', 'VA_TOP')"));
        EXPECT_EQ(Eval("AddInventoryItem('" + name + "')"), "0") << name;
    }
}

TEST_F(ScriptItemsTest, AWidgetShowsTheCoresItemWithoutOwningIt)
{
    CInterface* main = m_core->GetMainInterface();
    ASSERT_TRUE(Run("CreateTextItem('txt', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 255, 255, 'HA_LEFT', 'VA_TOP') "
                    "CreateTextItem('gone', -1, 0, 0.1, 0.1, 0.2, 0.1, 255, 255, 255, 'HA_LEFT', 'VA_TOP')"));
    // Kept to compare addresses later: the core must still have this very item, not another of the
    // same name.
    CItem* txt = m_core->FindItem("txt");
    ASSERT_NE(txt, nullptr);
    // An inventory slot of the screen shows the core's item.
    CWidget* slot = m_widgets.NewWidget("Slot", 0.1f, 0.1f, 0.2f, 0.2f, 0);
    m_widgets.SetItem(slot, txt);
    m_widgets.AddChild(main->GetRoot(), slot);
    // The slot goes: the item stays the core's.
    m_widgets.RemoveChild(main->GetRoot(), slot);
    // The slot is taken out of the tree before it is deleted, so the root keeps no pointer to it.
    m_widgets.Delete(slot);
    // The list is checked before the name is read, as a deleted item must not be touched; the
    // fatal assertion stops the test first.
    ASSERT_EQ(m_core->FindItem("txt"), txt);
    EXPECT_EQ(txt->GetName(), "txt");

    // The screen closes with the item in a slot, and it stays the core's too.
    CWidget* again = m_widgets.NewWidget("Slot", 0.1f, 0.1f, 0.2f, 0.2f, 0);
    m_widgets.SetItem(again, txt);
    m_widgets.AddChild(main->GetRoot(), again);
    CWidget* other = m_widgets.NewWidget("Other", 0.5f, 0.1f, 0.2f, 0.2f, 0);
    m_widgets.SetItem(other, m_core->FindItem("gone"));
    m_widgets.AddChild(main->GetRoot(), other);
    // The script destroys the item another slot shows: the slot is empty.
    EXPECT_EQ(Eval("DestroyItemByName('gone')"), "0");
    EXPECT_EQ(m_widgets.GetItem(other), nullptr);
    main->Draw();
    // Closes with txt still shown by a slot. The destroy call after it returns 0 only if closing
    // left the item in the core's list.
    main->Close();
    ASSERT_EQ(m_core->FindItem("txt"), txt);
    EXPECT_EQ(Eval("DestroyItemByName('txt')"), "0");
    EXPECT_EQ(m_core->FindItem("txt"), nullptr);
}

TEST_F(ScriptItemsTest, SliderLevels)
{
    MenuWithPage();
    // With the menu as its notify target, the slider queues an action for each level set.
    ASSERT_TRUE(Run("CreateVerticalSliderItem('vs', 'Spr\\\\One.spr', 0.5, 0.1, 0.05, 0.5) "
                    "AddItemMenu(menu, 'Main', 'vs') SetNotifyItem('vs', menu, 1)"));
    auto* slider = dynamic_cast<CVerticalSliderItem*>(m_core->FindItem("vs"));
    ASSERT_NE(slider, nullptr);
    // A reference to the live queue, so each size() below sees what the script call has just
    // added.
    const auto& queue = m_core->GetScriptManager()->GetActionQueue();
    struct Case {
        const char* value;
        const char* result;
        float level;
    } cases[] = {{"150", "100", 100.0f}, {"-5", "0", 0.0f}, {"42.5", "42.5", 42.5f}};
    // Levels are held between 0 and 100: 150 becomes 100 and -5 becomes 0, while 42.5 keeps its
    // fraction.
    for (const Case& c : cases) {
        const size_t queued = queue.size();
        EXPECT_EQ(Eval(std::string("SetSliderLevel(menu, 'Main', 'vs', ") + c.value + ")"), "0") << c.value;
        EXPECT_EQ(slider->GetValue(), c.level) << c.value;
        EXPECT_EQ(Eval("GetSliderLevel(menu, 'Main', 'vs')"), c.result) << c.value;
        // Exactly one action for each level set, also when the value had to be held to the range.
        ASSERT_EQ(queue.size(), queued + 1) << c.value;
        EXPECT_EQ(queue.back().sender, "vs");
        EXPECT_EQ(queue.back().action, "Scroll");
        // The action carries the address of its notify target as a number, here the menu.
        EXPECT_EQ(queue.back().first, reinterpret_cast<uintptr_t>(m_core->GetMenu()));
    }
    const size_t queued = queue.size();
    EXPECT_EQ(Eval("SetSliderLevel(nil, 'Main', 'vs', 10)"), "-1");
    EXPECT_EQ(Eval("SetSliderLevel(menu, 'Main', 'none', 10)"), "-1");
    EXPECT_EQ(Eval("GetSliderLevel(nil, 'Main', 'vs')"), "-1");
    // The failed calls returned -1 and queued nothing.
    EXPECT_EQ(queue.size(), queued);
}

TEST_F(ScriptItemsTest, LinkTextLevels)
{
    MenuWithPage();
    std::string links;
    // Twenty links, one to a line, to make the text taller than its box. Lua turns the written
    // \r\n into a real line break.
    for (int i = 1; i <= 20; ++i)
        links += "@" + std::to_string(i) + "[Carte " + std::to_string(i) + "]\\r\\n";
    ASSERT_TRUE(Run("CreateLinkTextItem('lk', '" + links + "', 0, 0.1, 0.1, 0.3, 0.1) AddItemMenu(menu, 'Main', 'lk')"));
    auto* link = dynamic_cast<CLinkTextItem*>(m_core->FindItem("lk"));
    ASSERT_NE(link, nullptr);
    // The box's height in pixel rows: 0.1 of 480 is 48. Adding 0.5 before the cast rounds to the
    // nearest row, so 47.99 does not drop to 47.
    const int32_t rows = int32_t(480.0f * link->GetHeight() + 0.5f);
    // The furthest the text can scroll: its full height less the rows that show at once.
    const int32_t range = link->GetSurfaceHeight() - rows;
    // If the text fitted the box, every expected offset would be 0 and the table would test
    // nothing.
    ASSERT_GT(range, 0);
    struct Case {
        int level;
        int32_t offset;
    } cases[] = {{0, 0}, {100, range}, {50, range * 50 / 100}, {33, range * 33 / 100}};
    // The offset is the level's percentage of the range in whole numbers, cut and not rounded: a
    // range of 101 at level 33 gives 3333 / 100, which is 33.
    for (const Case& c : cases) {
        EXPECT_EQ(Eval("SetLinkTextLevel(menu, 'Main', 'lk', " + std::to_string(c.level) + ")"), "0");
        EXPECT_EQ(link->GetScrollOffset(), c.offset) << c.level;
        // The level comes back as it was asked for, not worked out again from the cut offset.
        EXPECT_EQ(link->GetScrollLevel(), float(c.level));
    }
    link->Draw();
    EXPECT_EQ(Eval("SetLinkTextLevel(menu, 'Main', 'none', 0)"), "-1");
    EXPECT_EQ(Eval("SetLinkTextLevel(nil, 'Main', 'lk', 0)"), "-1");
    EXPECT_EQ(Eval("SetLinkTxtItem('Menu', 'Main', 'lk', '@7[Sept]')"), "0");
    ASSERT_FALSE(link->GetLinks().empty());
    // The new text replaces all the old links, and the number after the @ becomes the link's card.
    EXPECT_EQ(link->GetLinks()[0].card, 7);
}

TEST_F(ScriptItemsTest, ChangeImageItem)
{
    MenuWithPage();
    ASSERT_TRUE(Run("CreateJpegItem('pic', 'a\\\\b.jpg', 0.25, 0.5, 0, 0) AddItemMenu(menu, 'Main', 'pic')"));
    auto* pic = dynamic_cast<CJpegItem*>(m_core->FindItem("pic"));
    ASSERT_NE(pic, nullptr);
    // Both sizes were given as 0, so these come from the picture itself; a change of file must
    // keep them.
    const float width = pic->GetWidth(), height = pic->GetHeight();

    // Too short a name for the small picture: nothing changes.
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'Main', 'pic', 'ab', 1)"), "-1");
    EXPECT_TRUE(pic->IsLoaded());
    EXPECT_EQ(pic->GetFileName(), "a\\b.jpg");

    // The path goes into a global so that the script's own string can be checked after the call.
    ASSERT_TRUE(Run("file = 'a\\\\b.jpg'"));
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'Main', 'pic', file, 1)"), "0");
    // Lua shares one copy of a string among all its users, so building the _S name inside the
    // argument would have changed this variable too.
    EXPECT_EQ(Eval("file"), "a\\b.jpg");
    EXPECT_TRUE(pic->IsLoaded());
    EXPECT_EQ(pic->GetFileName(), "a\\b_S.jpg");
    EXPECT_EQ(pic->GetName(), "pic");
    EXPECT_FLOAT_EQ(pic->GetX(), 0.25f);
    EXPECT_FLOAT_EQ(pic->GetY(), 0.5f);
    EXPECT_FLOAT_EQ(pic->GetWidth(), width);
    EXPECT_FLOAT_EQ(pic->GetHeight(), height);

    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'Main', 'pic', 'a\\\\b.jpg', 0)"), "0");
    EXPECT_EQ(pic->GetFileName(), "a\\b.jpg");
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'Main', 'pic', 'a\\\\gone.jpg', 0)"), "-1");
    // A missing file fails after the old picture has been let go, unlike the name that was too
    // short, which left the picture loaded.
    EXPECT_FALSE(pic->IsLoaded());
    EXPECT_EQ(Eval("ChangeImageItem('Menu', 'Main', 'none', 'a\\\\b.jpg', 0)"), "-1");
    EXPECT_EQ(Eval("ChangeImageItem('MENU', 'Main', 'pic', 'a\\\\b.jpg', 0)"), "-1");
    // The page now holds a picture item with nothing loaded, and drawing has to cope with that.
    m_core->GetMenu()->Draw();
}

} // namespace
