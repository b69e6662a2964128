// The screens of the engine core over real widgets: the interface turning the
// mouse into item events for the scripts, the drag, the hint, and the shared
// message box with its kinds, buttons and callback.
#include "items_fixture.h"
#include "kit/current_scene.h"

#include "core/MsgBox.h"
#include "core/Scene.h"
#include "kit/string_table_writer.h"
#include "script/ScriptGlobals.h"
#include "ui/ButtonItem.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"
#include "ui/WidgetTrees.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace uitest;

// An interface that records the item events its handler receives.
class RecordingInterface : public CInterface {
public:
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override
    {
        std::string text = widget->GetName() + " " + std::to_string(event) + " ";
        text += event == INTERFACE_EVENT_DROP ? (parameter ? "item" : "none") : std::to_string(parameter);
        m_events += text + ";";
        CInterface::OnItemEvent(widget, event, parameter);
    }
    std::string m_events;
};

class ScreenFixture : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        std::vector<uint8_t> table = KitWriteStringTable({ { 20, "wav\\Line20.wav", "Bonjour", 0 },
            { 30, "", "Question ?", 0 }, { 185, "", "Oui", 0 }, { 186, "", "Non", 0 }, { 187, "", "Hint A", 0 } });
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Txt/strings.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        CMsgBox::Reset();
    }
    void Begin(const std::string& options = "")
    {
        Start(options);
        SCoreNeighbours n = CoreGetNeighbours();
        n.widgets = &m_widgets;
        CoreSetNeighbours(n);
        WriteData("Spr/Popup.spr",
            kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(200, 100, 2, kit::Rgb555(10, 10, 10)), {}) }));
        WriteData("Spr/Left.spr",
            kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(40, 16, 2, kit::Rgb555(0, 20, 0)), {}) }));
        WriteData("Spr/Right.spr",
            kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(40, 16, 2, kit::Rgb555(20, 0, 0)), {}) }));
        ASSERT_TRUE(m_core->Cursor(8, "Spr\\One.spr"));
        ASSERT_TRUE(m_core->Cursor(9, "Spr\\Three.spr"));
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Screen.scp")
            << "SCREEN = {}\ntrace = ''\nfunction SCREEN.Initialize() end\nfunction SCREEN.UnInitialize() end\n"
               "function SCREEN.WidgetNotify(w, e, i, t) trace = trace .. w .. ' ' .. e .. ' ' .. i .. ' ' .. t "
               ".. ';' end\n";
        ASSERT_TRUE(m_screen.Create("Scp\\Screen.scp"));
        ASSERT_TRUE(m_screen.PostCreate("Scp\\Screen.scp"));
        m_root = dynamic_cast<CContainerWidget*>(m_screen.GetRoot());
        ASSERT_NE(m_root, nullptr);
    }
    void TearDown() override
    {
        m_screen.Close();
        CMsgBox::Reset();
        ItemsFixture::TearDown();
    }
    CWidget* Add(const char* name, float x, float y, const char* item = nullptr)
    {
        auto* widget = new CWidget(name, x, y, 0.25f, 0.25f, 0, -1, true, false);
        if (item)
            widget->SetItem(new FakeItem(item));
        m_root->AddChild(widget);
        return widget;
    }
    // One frame: the buttons latched, the interface updated.
    std::string Frame(int32_t x, int32_t y, bool left, bool right = false)
    {
        g_CursorX = x;
        g_CursorY = y;
        g_MouseButtons = (left ? 1 : 0) | (right ? 2 : 0);
        m_core->LatchMouseButtons();
        m_time += 10;
        ClearTrace();
        m_screen.m_events.clear();
        m_screen.Update(m_time);
        return Trace();
    }
    void ClearTrace() { ScriptSetGlobalString(m_core->GetScriptManager()->GetLuaState(), "trace", ""); }

    CWidgetTrees m_widgets;
    RecordingInterface m_screen;
    CContainerWidget* m_root = nullptr;
    uint32_t m_time = 1000;
};

TEST_F(ScreenFixture, MouseFramesBecomeItemEvents)
{
    Begin();
    Add("A", 0.0f, 0.0f);
    CWidget* b = Add("B", 0.25f, 0.0f);
    CWidget* carried = Add("Carried", 0.0f, 0.5f, "apple");
    carried->SetDraggable(true);
    Add("Empty", 0.5f, 0.5f)->SetDraggable(true);

    struct Case {
        int32_t x, y;
        bool left, right;
        const char* scripts; // what the script's WidgetNotify heard
        const char* events; // what the interface's handler heard
    };
    const Case frames[] = {
        { 50, 50, false, false, "A Enter  0;", "A 1 0;" },
        // From A onto B in one frame: B's "Enter" first, then A's "Leave".
        { 200, 50, false, false, "B Enter  0;A Leave  0;", "B 1 0;A 2 0;" },
        { 200, 50, true, false, "B Clic  1;", "B 3 1;" },
        // A button change in the frame of a widget change comes after them, for the new widget.
        { 50, 50, false, false, "A Enter  0;B Leave  0;A Release  1;", "A 1 0;B 2 0;A 4 1;" },
        { 50, 50, false, true, "A Clic  2;", "A 3 2;" },
        { 50, 50, false, false, "A Release  2;", "A 4 2;" },
        { 50, 300, false, false, "Carried Enter apple 0;A Leave  0;", "Carried 1 0;A 2 0;" },
        // The press takes the item away: the drag begins.
        { 50, 300, true, false, "Carried Clic apple 1;", "Carried 3 1;" },
        { 50, 300, false, false, "Carried Release  1;", "Carried 4 1;" },
        // With an item dragged a press drops it: never "Clic".
        { 200, 50, false, false, "B Enter  0;Carried Leave  0;", "B 1 0;Carried 2 0;" },
        { 200, 50, true, false, "B Drop apple ;", "B 0 item;" },
        { 200, 50, false, false, "B Release  1;", "B 4 1;" },
    };
    ASSERT_TRUE(m_core->SetCursor(9));
    int row = 0;
    for (const Case& c : frames) {
        SCOPED_TRACE(row++);
        EXPECT_EQ(Frame(c.x, c.y, c.left, c.right), c.scripts);
        EXPECT_EQ(m_screen.m_events, c.events);
    }
    EXPECT_EQ(m_core->GetCursor(), 8u) << "entering a widget selects the default cursor";
    // The drop leaves the drag to the scripts; undoing it gives the item back.
    ASSERT_NE(m_screen.GetDraggedItem(), nullptr);
    EXPECT_EQ(carried->GetItem(), nullptr);
    EXPECT_EQ(m_screen.GetDragSource(), carried);
    m_screen.UndoDrag();
    EXPECT_EQ(m_screen.GetDraggedItem(), nullptr);
    ASSERT_NE(carried->GetItem(), nullptr);
    EXPECT_EQ(carried->GetItem()->GetName(), "apple");

    // A draggable widget without an item: "Clic" only, nothing dragged.
    EXPECT_EQ(Frame(400, 300, false), "Empty Enter  0;B Leave  0;");
    EXPECT_EQ(Frame(400, 300, true), "Empty Clic  1;");
    EXPECT_EQ(m_screen.GetDraggedItem(), nullptr);

    // A widget that keeps its item lends it: the drop's scripts end the drag.
    carried->SetDraggable(true, false);
    Frame(50, 300, false);
    EXPECT_EQ(Frame(50, 300, true), "Carried Clic apple 1;");
    EXPECT_EQ(carried->GetItem(), m_screen.GetDraggedItem());
    ClearTrace();
    m_screen.UndoDrag();
    EXPECT_EQ(Trace(), " UndoDrag apple 1;");
    m_screen.SetDraggedItem(nullptr);
    EXPECT_EQ(m_screen.GetDraggedItem(), nullptr);
    EXPECT_NE(carried->GetItem(), nullptr);

    // Hidden cursor: nothing is sent, but the tree still runs.
    m_core->ShowCursor(false);
    EXPECT_EQ(Frame(200, 50, true), "");
    EXPECT_EQ(Frame(50, 50, false), "");
    EXPECT_EQ(m_screen.m_events, "");
    EXPECT_EQ(b->GetLastTime(), m_time);
    m_core->ShowCursor(true);
}

// An interface whose handler ends a drop as it is told.
class DropEndingInterface : public CInterface {
public:
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override
    {
        CInterface::OnItemEvent(widget, event, parameter);
        if (event == INTERFACE_EVENT_DROP && m_onDrop)
            m_onDrop(*this);
    }
    std::function<void(CInterface&)> m_onDrop;
};

// Every way a drag ends, with an item its widget owns and gives away, one that belongs
// to another owner, and one that its widget keeps: the item ends where the case says,
// deleted once or not at all (the sanitizers see a leak or a second delete).
TEST_F(ScreenFixture, EveryEndOfADragLeavesItsItemWithOneOwner)
{
    Begin();
    enum EItem { OWN, ANOTHERS, KEPT };
    enum EEnd {
        DROP_ENDS, // the drop's handler empties the hand (SetDraggedItem with null)
        DROP_UNDOES, // the drop's handler undoes the drag
        HAND_EMPTIED, // no drop: the hand emptied (the scripts' RemDraggedItem)
        UNDONE, // no drop: UndoDrag
        SECOND_DRAG, // another drag asked while this one is under way, then the hand emptied
        SOURCE_FILLED, // the source given another item meanwhile, then the hand emptied
        ITEM_GONE, // the owner deletes the item; a new drag replaces the empty one
        CLOSED, // the interface closed with the item in the hand
        DELETED, // the interface deleted with the item in the hand
    };
    enum EWhere { IN_SOURCE, WITH_OWNER, FREED };
    struct Case {
        EItem item;
        EEnd end;
        EWhere where;
    };
    const Case cases[] = {
        { OWN, DROP_ENDS, IN_SOURCE },
        { OWN, DROP_UNDOES, IN_SOURCE },
        { OWN, HAND_EMPTIED, IN_SOURCE },
        { OWN, UNDONE, IN_SOURCE },
        { OWN, SECOND_DRAG, IN_SOURCE },
        { OWN, SOURCE_FILLED, FREED },
        { OWN, CLOSED, FREED },
        { OWN, DELETED, FREED },
        { ANOTHERS, DROP_ENDS, WITH_OWNER },
        { ANOTHERS, DROP_UNDOES, IN_SOURCE },
        { ANOTHERS, HAND_EMPTIED, WITH_OWNER },
        { ANOTHERS, UNDONE, IN_SOURCE },
        { ANOTHERS, SOURCE_FILLED, WITH_OWNER },
        { ANOTHERS, ITEM_GONE, FREED },
        { ANOTHERS, CLOSED, WITH_OWNER },
        { ANOTHERS, DELETED, WITH_OWNER },
        { KEPT, DROP_ENDS, IN_SOURCE },
        { KEPT, HAND_EMPTIED, IN_SOURCE },
        { KEPT, CLOSED, FREED },
        { KEPT, DELETED, FREED },
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        int owner = 0;
        std::unique_ptr<FakeItem> anothers;
        auto screen = std::make_unique<DropEndingInterface>();
        ASSERT_TRUE(screen->Create("Scp\\Screen.scp"));
        auto* root = dynamic_cast<CContainerWidget*>(screen->GetRoot());
        ASSERT_NE(root, nullptr);
        auto* source = new CWidget("Source", 0.0f, 0.5f, 0.25f, 0.25f, 0, -1, true, false);
        root->AddChild(source);
        root->AddChild(new CWidget("Target", 0.5f, 0.0f, 0.25f, 0.25f, 0, -1, true, false));
        CItem* item = nullptr;
        if (c.item == ANOTHERS) {
            anothers = std::make_unique<FakeItem>("thing");
            anothers->SetOwner(&owner);
            item = anothers.get();
        } else {
            item = new FakeItem("thing");
        }
        source->SetItem(item);
        source->SetDraggable(true, c.item != KEPT);
        const bool dropped = c.end == DROP_ENDS || c.end == DROP_UNDOES;
        if (c.end == DROP_ENDS)
            screen->m_onDrop = [](CInterface& s) { s.SetDraggedItem(nullptr); };
        if (c.end == DROP_UNDOES)
            screen->m_onDrop = [](CInterface& s) { s.UndoDrag(); };
        auto frame = [&](int32_t x, int32_t y, bool left) {
            g_CursorX = x;
            g_CursorY = y;
            g_MouseButtons = left ? 1 : 0;
            m_core->LatchMouseButtons();
            screen->Update(m_time += 10);
        };
        // Picked up on the source.
        frame(50, 300, false);
        frame(50, 300, true);
        frame(50, 300, false);
        ASSERT_EQ(screen->GetDraggedItem(), item);
        EXPECT_EQ(source->GetItem() != nullptr, c.item == KEPT);
        Calls().clear();

        FakeItem other("other");
        switch (c.end) {
        case DROP_ENDS:
        case DROP_UNDOES:
            frame(400, 50, false);
            frame(400, 50, true);
            break;
        case HAND_EMPTIED: screen->SetDraggedItem(nullptr); break;
        case UNDONE: screen->UndoDrag(); break;
        case SECOND_DRAG:
            screen->SetDraggedItem(&other);
            EXPECT_EQ(screen->GetDraggedItem(), item) << "the drag under way stays";
            screen->SetDraggedItem(nullptr);
            break;
        case SOURCE_FILLED:
            source->SetItem(new FakeItem("filler"));
            screen->SetDraggedItem(nullptr);
            break;
        case ITEM_GONE:
            anothers.reset();
            EXPECT_EQ(screen->GetDraggedItem(), nullptr);
            screen->SetDraggedItem(&other);
            EXPECT_EQ(screen->GetDraggedItem(), &other) << "a new drag replaces the empty one";
            screen->SetDraggedItem(nullptr);
            break;
        case CLOSED: screen->Close(); break;
        case DELETED: screen.reset(); break;
        }
        const bool treeGone = c.end == CLOSED || c.end == DELETED;
        if (!treeGone) {
            EXPECT_EQ(screen->GetDraggedItem(), nullptr) << (dropped ? "the handler ended the drop" : "");
            EXPECT_EQ(screen->GetDragSource(), nullptr);
        }
        const auto freed = std::count(Calls().begin(), Calls().end(), std::string("~Item thing"));
        EXPECT_EQ(freed, c.where == FREED ? 1 : 0);
        if (c.where == IN_SOURCE) {
            EXPECT_EQ(source->GetItem(), item);
            EXPECT_EQ(source->OwnsItem(), c.item != ANOTHERS);
        }
        if (c.where == WITH_OWNER) {
            EXPECT_EQ(item->GetOwner(), &owner);
            if (!treeGone) {
                EXPECT_NE(source->GetItem(), item);
            }
        }
        if (screen)
            screen->Close();
        EXPECT_EQ(std::count(Calls().begin(), Calls().end(), std::string("~Item other")), 0);
    }
}

TEST_F(ScreenFixture, TheCurrentScenesScriptHearsFirst)
{
    Begin();
    Add("A", 0.0f, 0.0f);
    std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Place.scp")
        << "PLACE = {}\nfunction PLACE.Initialize() end\nfunction PLACE.UnInitialize() end\n"
           "function PLACE.WidgetNotify(w, e, i, t) trace = trace .. 'scene:' .. w .. ' ' .. e .. ';' end\n";
    kit::EnterScene(m_core, new CScene, "Place", "Scp\\Place.scp");
    EXPECT_EQ(Frame(50, 50, false), "scene:A Enter;A Enter  0;");
    kit::LeaveScene(m_core);
}

TEST_F(ScreenFixture, TheHintStaysOnTheScreen)
{
    Begin();
    // Widgets at the four corners, with hint texts.
    const float places[][2] = { { 0.0f, 0.0f }, { 0.75f, 0.0f }, { 0.0f, 0.75f }, { 0.75f, 0.75f } };
    for (const auto& p : places) {
        CWidget* widget = Add("W", p[0], p[1], "thing");
        widget->SetCaptionKey(187);
    }
    const int32_t points[][2] = { { 5, 5 }, { 636, 5 }, { 5, 476 }, { 636, 476 }, { 320, 5 } };
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
        if (p[0] == 320)
            Add("Top", 0.375f, 0.0f, "thing")->SetCaptionKey(187);
        Frame(p[0], p[1], false);
        Frame(p[0], p[1], false);
        EXPECT_FALSE(m_screen.IsHintShown()) << "not before the delay";
        m_time += 1000;
        Frame(p[0], p[1], false);
        ASSERT_TRUE(m_screen.IsHintShown());
        m_screen.Draw();
        CWidget* hint = m_screen.GetHintWidget();
        ASSERT_NE(hint, nullptr);
        EXPECT_GE(hint->GetX(), 0.0f);
        EXPECT_GE(hint->GetY(), 0.0f);
        EXPECT_LE(hint->GetX() + hint->GetWidth(), 1.0f + 1e-6f);
        EXPECT_LE(hint->GetY() + hint->GetHeight(), 1.0f + 1e-6f);
        // Away from the widgets, so that the next point starts a new hover.
        Frame(320, 240, false);
    }
}

TEST_F(ScreenFixture, NamedItemsAndDialogueLines)
{
    Begin();
    std::vector<std::unique_ptr<FakeItem>> items;
    for (int i = 0; i < 9; ++i) {
        items.push_back(std::make_unique<FakeItem>(("item" + std::to_string(i)).c_str()));
        EXPECT_EQ(m_screen.AddItem(items.back().get()), i < 8) << i;
    }
    FakeItem same("item3");
    m_screen.RemoveItem("item7");
    EXPECT_FALSE(m_screen.AddItem(&same));
    FakeSoundManager sounds;
    EXPECT_FALSE(m_screen.PlayDialog(0, 0, 4242, nullptr, &sounds));
    EXPECT_NE(Log().find("Error ( CInterface \\ PlayDialog ) : Invalide handle (4242) !"), std::string::npos);
    m_screen.StopDialog();
}

// ---- the message box ----------------------------------------------------------------------------

struct CallbackRecord {
    int first = 0, button = 0;
    uint32_t user = 0;
    int calls = 0;
};
CallbackRecord g_callback;
void RecordCallback(int first, int button, uint32_t user)
{
    g_callback = { first, button, user, g_callback.calls + 1 };
}

class MsgBoxFixture : public ScreenFixture {
protected:
    void Begin(const std::string& options = "")
    {
        ScreenFixture::Begin(options);
        CMsgBox::SetBackground("Spr\\Popup.spr");
        CMsgBox::SetButton(CMsgBox::BUTTON_L1, 185, "Spr\\Left.spr");
        CMsgBox::SetButton(CMsgBox::BUTTON_L2, 185, "Spr\\Left.spr");
        CMsgBox::SetButton(CMsgBox::BUTTON_R1, 186, "Spr\\Right.spr");
        CMsgBox::SetButton(CMsgBox::BUTTON_R2, 186, "Spr\\Right.spr");
        g_callback = CallbackRecord();
    }
    int Pages()
    {
        int pages = 0;
        for (CWidget* child : m_root->GetChildren())
            pages += child->GetName() == "MessageBox";
        return pages;
    }
    // The names and placement codes of the page's button widgets.
    std::string Buttons()
    {
        std::string text;
        auto* page = dynamic_cast<CContainerWidget*>(CMsgBox::GetPage());
        if (!page)
            return "no page";
        for (CWidget* child : page->GetChildren())
            if (child->GetName().rfind("MsgBox_Button", 0) == 0)
                text += child->GetName() + "@" + std::to_string(child->GetAnchor()) + " ";
        return text;
    }
};

TEST_F(MsgBoxFixture, KindsMakeTheirButtons)
{
    Begin();
    struct Case {
        int kind;
        bool literal;
        const char* buttons;
    };
    const Case cases[] = {
        { 0, false, "MsgBox_Button1@12 " },
        { 0, true, "" },
        { 1, false, "MsgBox_Button1@12 MsgBox_Button2@13 " },
        { 2, true, "MsgBox_Button1@12 MsgBox_Button2@13 " },
        { 3, false, "MsgBox_Button1@12 MsgBox_Button2@3 MsgBox_Button3@13 " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.literal ? " literal" : " table"));
        if (c.literal)
            m_screen.ShowMessageTBox(7, c.kind, "Vraiment ?", RecordCallback, 99, 0);
        else
            m_screen.ShowMessageHBox(7, c.kind, 30, RecordCallback, 99, 0);
        EXPECT_TRUE(m_screen.IsMessageBoxShown());
        EXPECT_EQ(Buttons(), c.buttons);
        EXPECT_EQ(Pages(), 1) << "shown in the root";
    }
    // Kind 4 shows nothing new: the last box stays.
    CWidget* page = CMsgBox::GetPage();
    m_screen.ShowMessageHBox(7, 4, 30, RecordCallback, 99, 0);
    EXPECT_EQ(CMsgBox::GetPage(), page);
    EXPECT_EQ(Buttons(), "MsgBox_Button1@12 MsgBox_Button2@3 MsgBox_Button3@13 ");
    // The buttons notify the current interface's script (a notify handle of 0).
    EXPECT_EQ(CMsgBox::GetButtonItem(1)->GetScriptHandle(), m_core->GetCurInterface()->GetScriptHandle());

    m_screen.CloseMessageBox();
    EXPECT_FALSE(m_screen.IsMessageBoxShown());
    EXPECT_EQ(Pages(), 0);
}

TEST_F(MsgBoxFixture, ReleasingAButtonCallsBack)
{
    Begin();
    m_screen.ShowMessageHBox(5, 1, 30, RecordCallback, 77, 0);
    auto* page = dynamic_cast<CContainerWidget*>(CMsgBox::GetPage());
    ASSERT_NE(page, nullptr);
    // Where button 2 is drawn on the screen, in pixels: the middle of its face.
    CWidget* second = page->FindByName("MsgBox_Button2");
    ASSERT_NE(second, nullptr);
    m_screen.Draw();
    auto* button = dynamic_cast<CButtonItem*>(CMsgBox::GetButtonItem(2));
    ASSERT_NE(button, nullptr);
    const CItem* face = button->GetFace();
    const int32_t x = int32_t((face->GetLeft() + face->GetRight()) * 0.5f * 640);
    const int32_t y = int32_t((face->GetTop() + face->GetBottom()) * 0.5f * 480);
    Frame(x, y, false);
    EXPECT_EQ(m_screen.GetHoveredWidget(), second) << "the caption lets the mouse through";
    Frame(x, y, true);
    EXPECT_EQ(g_callback.calls, 0) << "a press does not call back";
    Frame(x, y, false);
    EXPECT_EQ(g_callback.calls, 1);
    EXPECT_EQ(g_callback.first, 5);
    EXPECT_EQ(g_callback.button, 2);
    EXPECT_EQ(g_callback.user, 77u);
}

TEST_F(MsgBoxFixture, CentredAtEachResolution)
{
    for (const char* option : { "", "bScreenResolution=2" }) {
        SCOPED_TRACE(option);
        Begin(option);
        m_screen.ShowMessageTBox(1, 1, "Texte", RecordCallback, 0, 0);
        CWidget* page = CMsgBox::GetPage();
        ASSERT_NE(page, nullptr);
        const float width = float(m_core->GetDisplayWidth());
        const float height = float(m_core->GetDisplayHeight());
        EXPECT_NEAR((page->GetX() + page->GetWidth() * 0.5f) * width, width * 0.5f, 0.5f);
        EXPECT_NEAR((page->GetY() + page->GetHeight() * 0.5f) * height, height * 0.5f, 0.5f);
        EXPECT_GT(page->GetWidth(), 0.0f);
        m_screen.Close();
        m_screen.m_events.clear();
        m_items.clear();
        m_fontManager.ReleaseFonts();
        CoreFixture::TearDown();
        CoreFixture::SetUp();
        ScreenFixture::SetUp();
    }
}

TEST_F(MsgBoxFixture, MissingTextsAndASecondBox)
{
    Begin();
    m_screen.ShowMessageHBox(1, 1, 4444, RecordCallback, 0, 0);
    EXPECT_NE(Log().find("Erreur ( CMsgBox \\ Init ) : Creation TxtItem (handle : 4444) impossible.\n"),
        std::string::npos);
    EXPECT_EQ(CMsgBox::GetPage(), nullptr);
    EXPECT_FALSE(m_screen.IsMessageBoxShown());
    // A missing caption stops the building: what was built stays.
    CMsgBox::SetButton(CMsgBox::BUTTON_R1, 4545, "Spr\\Right.spr");
    m_screen.ShowMessageHBox(1, 1, 30, RecordCallback, 0, 0);
    EXPECT_NE(Log().find("Erreur ( CMsgBox \\ Init ) : Creation TxtItem (handle : 4545) impossible.\n"),
        std::string::npos);
    EXPECT_EQ(Buttons(), "MsgBox_Button1@12 ");

    // A second box while one shows: the first leaves the root before it goes.
    Frame(320, 240, false);
    m_screen.ShowMessageTBox(1, 2, "Encore", RecordCallback, 0, 0);
    EXPECT_EQ(Pages(), 1);
    Frame(320, 240, false);
    m_screen.Draw();
    m_screen.Close();
    EXPECT_EQ(CMsgBox::GetPage(), nullptr) << "closing the interface destroys the box";
}

} // namespace
