// The in-game interface from frame to frame on a game core: the tool bar's slide
// in and out on the test's times with the carried objects fading, the right
// click with an object in hand, the strip that keeps clicks from the scene, the
// cursor pulled up, the help button's rule, the documentation-base button's
// blink, the command buttons' clicks where they are drawn and the gauges' levels.
#include "interface_frame_fixture.h"

#include "core/Scene.h"
#include "gfx2d/Sprite.h"
#include "kit/current_scene.h"
#include "kit/inventory_slots.h"
#include "ui/ButtonItem.h"

#include <cmath>

namespace {

using namespace ifacetest;

// Adds the helpers these tests share on top of the interface fixture: putting an object into the
// inventory, reading how opaque it is and setting a script number. The tests drive the interface
// through Frame with explicit times, whose second argument is the buttons held: 1 for left, 2 for
// right, nothing for none. A click therefore takes two frames, a press and a release.
class ToolBarTest : public InterfaceFrameTest {
protected:
    // Registers the object with the core first and then with the main interface. The raw pointer
    // returned stays usable until the item is destroyed, so a test that destroys it must not read
    // it afterwards.
    CSprItem* Object(const std::string& name)
    {
        auto* item = new CSprItem;
        item->Create(name.c_str(), "Spr\\Three.spr", 100, 0.0f, 0.0f, 800, 600);
        EXPECT_TRUE(m_core->AddItem(item));
        EXPECT_TRUE(m_main->AddItem(item));
        return item;
    }
    // Runs from 0, fully transparent, to 31, fully opaque; the carried objects sit at 31 when the
    // bar is out and at 0 when it is away.
    static int32_t Level(CSprItem* item) { return item->GetSprite()->GetTransparency(); }
    // A right click (press, then release) on the scene at `time`.
    void RightClick(uint32_t time)
    {
        Frame(time, 2);
        Frame(time + 1);
    }
    void SetNumber(const char* name, float value)
    {
        // The value goes in by address together with its type tag, so the tag has to match the
        // union member filled in here.
        ScriptValue v {};
        v.number = value;
        m_core->GetScriptManager()->SetValueWithName(name, SCRIPT_VALUE_NUMBER, &v.number);
    }
};

// Opening has two stages: the bar slides up for 500 ms, then the objects fade in while it rests on
// the bottom edge. Closing reverses nothing: the bar slides down with the objects still opaque,
// and they drop to 0 in one step once it is off the screen. IsToolBarShown flips on the press
// itself, while IsToolBarMoving stays true until the last stage ends.
TEST_F(ToolBarTest, ARightClickSlidesTheBarInAndASecondOneOut)
{
    Make();
    CSprItem* object = Object("cle");
    CWidget* bar = m_main->GetToolBar();
    const float h = bar->GetHeight();
    g_CursorX = 400, g_CursorY = 300;
    Frame(900);
    // Frames every 50 ms from the click; each places the bar where the previous frame's time put it.
    struct Row {
        uint32_t at; // ms after the click
        float y;     // -1: on the bottom edge (anchored there)
        bool found;  // hit-tested
        int32_t level;
        bool moving;
    };
    // The slide covers the height h in 500 ms, measured at the previous frame. At 250 the previous
    // frame was at 200, and 200 / 500 gives 0.4 h; at 500 it was at 450, which gives 0.9 h. Moving
    // ends on the frame where the objects reach 31.
    const Row show[] = {
        { 0, 1.0f, true, 0, true },
        { 250, 1.0f - 0.4f * h, true, 0, true },
        { 500, 1.0f - 0.9f * h, true, 0, true },
        { 700, -1.0f, true, 0, true },
        { 800, -1.0f, true, 8, true },
        { 850, -1.0f, true, 16, true },
        { 900, -1.0f, true, 31, false },
    };
    // The press alone starts the slide; the release comes with the first frame of the loop below,
    // which holds no button.
    Frame(1000, 2);
    EXPECT_TRUE(m_main->IsToolBarShown());
    EXPECT_TRUE(bar->IsActive());
    EXPECT_TRUE(m_main->IsSceneSuspended());
    uint32_t t = 1000;
    for (const Row& r : show) {
        SCOPED_TRACE(r.at);
        // t carries over from row to row, so the 50 ms rhythm has no gaps and the last frame
        // before the checks falls exactly at 1000 + r.at. The row at 0 runs no frame and checks
        // the press itself.
        for (; t < 1000 + r.at; t += 50)
            Frame(t + 50);
        // A negative y stands for the anchored state, where the anchor places the bar and its own
        // y is not checked.
        if (r.y < 0.0f) {
            EXPECT_EQ(bar->GetAnchor(), 11u);
        } else {
            EXPECT_EQ(bar->GetAnchor(), 0u);
            EXPECT_NEAR(bar->GetY(), r.y, 1e-6);
        }
        EXPECT_EQ(bar->IsVisible(), r.found);
        EXPECT_EQ(Level(object), r.level);
        EXPECT_EQ(m_main->IsToolBarMoving(), r.moving);
    }
    EXPECT_TRUE(m_core->IsCursorVisible());
    // A second right click: out in 500 ms, the objects at once transparent at the end.
    const uint32_t start = t + 50;
    // The show loop ended at 1900, so start is 1950 and this frame at 1925 passes with no button
    // down before the second press.
    Frame(start - 25);
    // The same lag applies on the way out: at 250 the bar has dropped 0.4 h, leaving 0.6 h in
    // view. At 550 it is already at 1.0 but still counts as moving; the next frame ends the
    // movement and clears the objects. It is no longer hit-tested from the press on, though it is
    // still being drawn.
    const Row hide[] = {
        { 0, 1.0f - h, false, 31, true },
        { 250, 1.0f - 0.6f * h, false, 31, true },
        { 500, 1.0f - 0.1f * h, false, 31, true },
        { 550, 1.0f, false, 31, true },
        { 600, 1.0f, false, 0, false },
        { 900, 1.0f, false, 0, false },
    };
    Frame(start, 2);
    EXPECT_FALSE(m_main->IsToolBarShown());
    // The cursor is hidden during the slide out and comes back when it ends, as the check after
    // the loop shows.
    EXPECT_FALSE(m_core->IsCursorVisible());
    t = start;
    for (const Row& r : hide) {
        SCOPED_TRACE(r.at);
        for (; t < start + r.at; t += 50)
            Frame(t + 50);
        EXPECT_EQ(bar->GetAnchor(), 0u);
        EXPECT_NEAR(bar->GetY(), r.y, 1e-6);
        EXPECT_EQ(bar->IsVisible(), r.found);
        EXPECT_EQ(Level(object), r.level);
        EXPECT_EQ(m_main->IsToolBarMoving(), r.moving);
        // While closing, the bar stays active just as long as it moves, since an inactive widget
        // would not be drawn.
        EXPECT_EQ(bar->IsActive(), r.moving);
    }
    EXPECT_TRUE(m_core->IsCursorVisible());
    EXPECT_FALSE(m_main->IsSceneSuspended());
}

// ShowToolBar jumps straight to the end state that the animation reaches over several frames:
// anchor, visibility, object opacity and scene suspension all change within the call, with no
// frame run.
TEST_F(ToolBarTest, ShowToolBarWithoutTheSlide)
{
    Make();
    CSprItem* object = Object("cle");
    CWidget* bar = m_main->GetToolBar();
    m_main->ShowToolBar(true);
    EXPECT_TRUE(m_main->IsToolBarShown());
    EXPECT_FALSE(m_main->IsToolBarMoving());
    EXPECT_TRUE(bar->IsActive());
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetAnchor(), 11u);
    EXPECT_EQ(Level(object), 31);
    EXPECT_TRUE(m_main->IsSceneSuspended());
    m_main->ShowToolBar(false);
    EXPECT_FALSE(m_main->IsToolBarShown());
    EXPECT_FALSE(bar->IsActive());
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(bar->GetAnchor(), 0u);
    EXPECT_EQ(bar->GetY(), 1.0f);
    EXPECT_EQ(Level(object), 0);
    EXPECT_FALSE(m_main->IsSceneSuspended());
}

// With an object in hand the press is spent on putting it back, so the decision to open the bar
// moves to the release and depends on how long the button was held: 80 ms leaves it closed, 101 ms
// opens it.
TEST_F(ToolBarTest, ARightClickWithAnObjectInHandPutsItBackAndALongHoldOpens)
{
    Make();
    g_CursorX = 400, g_CursorY = 300;
    struct Case {
        int32_t hold; // ms the right button was held at its release
        bool opens;
    };
    uint32_t t = 1000;
    for (const Case& c : { Case { 150, true }, Case { 80, false }, Case { 101, true } }) {
        SCOPED_TRACE(c.hold);
        // Empties the slots left from the previous case, so that the new object is the one found
        // in slot 0.
        m_main->ClearItems();
        CSprItem* object = Object("cle" + std::to_string(c.hold));
        m_main->ShowToolBar(true);
        ASSERT_TRUE(m_main->TakeFromSlot(m_main->GetInventorySlot(0)));
        ASSERT_EQ(m_main->GetDraggedItem(), object);
        // Taking the object sends the bar away. These 15 frames of 50 ms make 750 ms, longer than
        // the 600 ms a slide out needs, so the right click meets a bar at rest.
        Frame(t += 50);
        for (int i = 0; i < 14; ++i)
            Frame(t += 50);
        ASSERT_FALSE(m_main->IsToolBarMoving());
        ASSERT_FALSE(m_main->IsToolBarShown());
        Frame(t += 50, 2);
        EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
        EXPECT_EQ(m_main->GetInventorySlot(0)->GetItem(), object);
        EXPECT_EQ(Level(object), 0);
        EXPECT_FALSE(m_main->IsToolBarShown()) << "the press only put the object back";
        // Set between the press and the release, because the release frame is the one that reads
        // the hold time.
        Game()->SetRightHold(c.hold);
        Frame(t += 50);
        EXPECT_EQ(m_main->IsToolBarShown(), c.opens);
        // Twenty frames make 1000 ms, enough for a slide in that may have started to finish before
        // the bar is put away for the next case.
        for (int i = 0; i < 20; ++i)
            Frame(t += 50);
        m_main->ShowToolBar(false);
        Game()->SetRightHold(-1);
    }
}

// Destroying a held object must also clear the drag; a stale one would get in the way of the next
// thing picked up, here the magnifying glass.
TEST_F(ToolBarTest, TheGlassTakenAfterAHeldObjectWasDestroyedIsDraggedAndGoesBack)
{
    Make();
    CSprItem* object = Object("cle");
    CWidget* glass = m_main->GetMagnifyingGlass();
    CItem* sprite = glass->GetItem();
    ASSERT_NE(sprite, nullptr);
    // The object taken in hand from its slot, then destroyed by a script while held.
    m_main->ShowToolBar(true);
    ASSERT_TRUE(m_main->TakeFromSlot(m_main->GetInventorySlot(0)));
    ASSERT_EQ(m_main->GetDraggedItem(), object);
    ASSERT_TRUE(m_core->DestroyItem(object));
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    // A left click on the glass, where it is found under the mouse.
    m_main->ShowToolBar(true);
    m_core->ShowCursor(true);
    bool found = false;
    // Searches the lower part of the 800 x 600 screen in steps of 2 pixels. HitTest takes
    // fractions of the screen while the cursor is in pixels, hence the divisions.
    for (int y = 450; y < 600 && !found; y += 2)
        for (int x = 300; x < 500 && !found; x += 2)
            if (m_main->GetRoot()->HitTest(float(x) / 800.0f, float(y) / 600.0f) == glass)
                g_CursorX = x, g_CursorY = y, found = true;
    ASSERT_TRUE(found);
    uint32_t t = 1000;
    // A frame with the cursor over the glass, then the press, then the release; the glass stays in
    // hand after the button is up.
    Frame(t += 10);
    Frame(t += 10, 1);
    Frame(t += 10);
    // In hand, out of its widget, which gets it back when the drag is undone.
    EXPECT_EQ(m_main->GetDraggedItem(), sprite);
    EXPECT_EQ(m_main->GetDragSource(), glass);
    EXPECT_EQ(glass->GetItem(), nullptr);
    m_main->PutBackMagnifyingGlass();
    EXPECT_EQ(m_main->GetDraggedItem(), nullptr);
    EXPECT_EQ(glass->GetItem(), sprite);
    EXPECT_EQ(sprite->GetOwner(), static_cast<const void*>(glass));
}

// The strip starts at y 441: a press held there is cleared, one at 440 reaches the scene. It works
// while the bar is shown or moving, and the low click at 590 passes when the bar is away.
TEST_F(ToolBarTest, TheStripKeepsClicksFromTheSceneWhileTheBarIsThereOrMoving)
{
    Make();
    struct Case {
        const char* what;
        int bar; // 0 away, 1 moving, 2 shown
        int32_t y;
        bool cleared;
    };
    const Case cases[] = {
        { "away, low", 0, 590, false },
        { "moving, on the strip's edge", 1, 441, true },
        { "moving, just above", 1, 440, false },
        { "shown, low", 2, 599, true },
        { "shown, high", 2, 100, false },
    };
    uint32_t t = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the bar in a settled state first, so a case does not inherit the movement of the
        // one before; the moving case then starts its slide from the closed bar.
        m_main->ShowToolBar(c.bar == 2);
        if (c.bar == 1)
            m_main->AnimateToolBar(true);
        g_CursorX = 300, g_CursorY = c.y;
        Frame(t += 10, 1); // the press itself
        Frame(t += 10, 1); // held: only the strip may clear it
        EXPECT_EQ(m_core->GetButtons().left == 0, c.cleared);
        Frame(t += 10);
    }
}

// The cursor's y is limited to 465 as the closing starts: 599 and 466 become 465, while 465 and
// 300 stay. The x is left alone.
TEST_F(ToolBarTest, ClosingTheBarPullsTheCursorAboveIt)
{
    Make();
    for (int32_t y : { 599, 466, 465, 300 }) {
        SCOPED_TRACE(y);
        m_main->ShowToolBar(true);
        g_CursorX = 123, g_CursorY = y;
        m_main->AnimateToolBar(false);
        EXPECT_EQ(g_CursorY, std::min(y, 465));
        EXPECT_EQ(g_CursorX, 123);
    }
}

TEST_F(ToolBarTest, TheHelpButtonShowsInChapterSevenBeforeQuestFiveInTheTempleScenes)
{
    Make();
    CWidget button("HelpButton", 0.0f, 0.0f, 0.1f, 0.1f, 0, -1, true, false);
    CContainerWidget help("Help", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    help.SetActive(false);
    m_main->SetHelpWidgets(&button, &help);
    struct Case {
        float chapter, quest;
        const char* scene; // null: none
        bool helpOpen;
        bool shown;
    };
    // The quest bound is exclusive and fractions count, so 4.5 passes and 5 fails. Scene names
    // match whatever their case, and the number after the prefix must lie from 8 to 21. Each
    // failing row breaks one condition and keeps the others met.
    const Case cases[] = {
        { 7, 0, "Warp_8", false, true },
        { 7, 4, "warp_21", false, true },
        { 7, 4.5f, "WARP_14", false, true },
        { 7, 5, "Warp_8", false, false },
        { 6, 0, "Warp_8", false, false },
        { 7, 0, "Warp_7", false, false },
        { 7, 0, "Warp_22", false, false },
        { 7, 0, "Warp_x", false, false },
        { 7, 0, "Plan_8", false, false },
        { 7, 0, "Warp_8", true, false },
        { 7, 0, nullptr, false, false },
    };
    uint32_t t = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chapter << " " << c.quest << " " << (c.scene ? c.scene : "-"));
        kit::LeaveScene(m_core);
        if (c.scene)
            kit::EnterScene(m_core, new CScene, c.scene);
        SetNumber("nChapitre", c.chapter);
        SetNumber("nQuete", c.quest);
        help.SetActive(c.helpOpen);
        Frame(t += 20);
        EXPECT_EQ(m_main->IsHelpButtonDue(), c.shown);
        EXPECT_EQ(button.IsActive(), c.shown);
        EXPECT_EQ(button.IsVisible(), c.shown);
    }
    // A global that is not a number fails the rule.
    kit::LeaveScene(m_core);
    // Chapter 7 and quest 0 remain from the last row, so storing the chapter as text is the one
    // thing that can turn the button off here.
    kit::EnterScene(m_core, new CScene, "Warp_8");
    help.SetActive(false);
    ScriptValue text {};
    text.text = "7";
    m_core->GetScriptManager()->SetValueWithName("nChapitre", SCRIPT_VALUE_STRING, &text.text);
    Frame(t += 20);
    EXPECT_FALSE(button.IsActive());
    kit::LeaveScene(m_core);
    // Both widgets live on this test's stack, so the interface must let go of them before they are
    // destroyed.
    m_main->SetHelpWidgets(nullptr, nullptr);
}

TEST_F(ToolBarTest, TheDocumentationBaseButtonBlinksForSixSeconds)
{
    Make();
    // Sets the clock the blink counts from: the elapsed times below are added to 5000.
    Frame(5000);
    m_main->DisplayBaseDocIcon2();
    EXPECT_TRUE(m_main->IsToolBarShown());
    EXPECT_TRUE(m_main->IsBaseDocBlinking());
    auto* button = static_cast<CButtonItem*>(m_main->Find("BaseDoc")->GetItem());
    CSprItem* face = button->GetFace();
    ASSERT_NE(face, nullptr);
    for (uint32_t d : { 0u, 100u, 471u, 942u, 3000u, 6199u }) {
        SCOPED_TRACE(d);
        Frame(5000 + d);
        // The opacity follows |cos(d / 300)|, cut down to a whole number. At 0 it is 31, at 471
        // the cosine is almost zero and gives 0, and at 942 it is just short of 1, so 30.99
        // becomes 30.
        EXPECT_EQ(face->GetSprite()->GetTransparency(), int32_t(std::trunc(31.0 * std::fabs(std::cos(d / 300.0)))));
        EXPECT_TRUE(m_main->IsBaseDocBlinking());
    }
    // 6200 ms after the start the blink is over, and the face returns to full opacity instead of
    // keeping its last blink level.
    Frame(11200);
    EXPECT_FALSE(m_main->IsBaseDocBlinking());
    EXPECT_EQ(face->GetSprite()->GetTransparency(), 31);
}

// A box of pixels, bounds included.
struct SBox {
    // Starts inside out, so the first pixel sets all four bounds. If no pixel is added, right
    // stays below left, which the caller checks before using the box.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Finds each button's place from the pixels it changes on the screen, then clicks in and around
// that box, so drawing and hit-testing are compared without trusting the widget's own coordinates.
TEST_F(ToolBarTest, TheCommandButtonsTakeClicksWhereTheyAreDrawn)
{
    Make();
    m_main->ShowToolBar(true);
    m_core->ShowCursor(true);
    g_CursorX = 10, g_CursorY = 10;
    Frame(1000);
    Frame(1001);
    // The interface drawn on a black screen, as 32-bit pixels.
    auto screen = [&] {
        ClearBack();
        m_main->Draw();
        CDirectDrawSurface* back = Back();
        CPixelBufferLock lock(back, PB_LOCK_READ);
        std::vector<uint32_t> pixels;
        // Copied row by row through Row, since a surface's rows may be further apart in memory
        // than their width; the result is packed, which the index arithmetic below relies on.
        for (uint32_t y = 0; y < back->m_height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(back->Row(y));
            pixels.insert(pixels.end(), row, row + back->m_width);
        }
        return pixels;
    };
    // Where the widget's drawing lands: the pixels that change when it draws.
    auto drawn = [&](CWidget* widget) {
        const std::vector<uint32_t> with = screen();
        widget->SetActive(false);
        const std::vector<uint32_t> without = screen();
        widget->SetActive(true);
        const int width = int(Back()->m_width);
        SBox box;
        for (size_t i = 0; i < with.size(); ++i)
            if (with[i] != without[i]) {
                // Turns the packed index back into a position: with a width of 800, index 1605 is
                // x 5, y 2.
                const int x = int(i) % width, y = int(i) / width;
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
        return box;
    };
    // The accessor gives a const reference; the cast lets the test empty the queue between clicks.
    auto& queue = const_cast<std::vector<ActionNotifyRec>&>(m_core->GetScriptManager()->GetActionQueue());
    uint32_t t = 2000;
    for (const char* name : { "Journal", "Quit", "BaseDoc" }) {
        SCOPED_TRACE(name);
        CWidget* widget = m_main->Find(name);
        ASSERT_NE(widget, nullptr);
        // Action records name the item inside the widget as their sender, not the widget that was
        // looked up.
        const std::string button = widget->GetItem()->GetName();
        const SBox box = drawn(widget);
        ASSERT_GE(box.right, box.left);
        const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        const struct {
            int x, y;
            bool clicked;
        } cases[] = {
            // The drawn box within a pixel (the item's rectangle is kept in
            // fractions, with its right and bottom bounds in), and just beyond it.
            { cx, cy, true },
            { box.left + 1, box.top + 1, true },
            { box.right - 1, box.bottom - 1, true },
            { box.left - 2, cy, false },
            { box.right + 2, cy, false },
            { cx, box.top - 2, false },
            { cx, box.bottom + 2, false },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
            g_CursorX = c.x, g_CursorY = c.y;
            Frame(t += 10);
            // Cleared after the cursor has moved and just before the press, so that a record found
            // afterwards comes from this press.
            queue.clear();
            Frame(t += 10, 1);
            const bool clicked = std::any_of(queue.begin(), queue.end(),
                [&](const ActionNotifyRec& r) { return r.sender == button && r.action == "Clic"; });
            EXPECT_EQ(clicked, c.clicked);
            // Releases the button, so that the next case's press is a new one.
            Frame(t += 10);
        }
    }
}

TEST_F(ToolBarTest, GaugeLevelsAreReadSaturatingAndShownOnlyWhenAsked)
{
    Make();
    struct Case {
        const char* argument;
        int32_t stored;
    };
    // The gauge stores 100 minus the number read, without limiting it to 0 to 100, so -20 gives
    // 120. Leading spaces are skipped and text without digits reads as 0. A number too large is
    // held at INT32_MAX before the subtraction; for the huge negative one the subtraction would
    // itself overflow, so the result is held at INT32_MAX.
    const Case cases[] = { { "100", 0 }, { "0", 100 }, { "  42", 58 }, { "abc", 100 }, { "-20", 120 },
        { "99999999999", 100 - INT32_MAX }, { "-99999999999", INT32_MAX } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        m_main->SetGaugeLevel(false, c.argument);
        m_main->SetGaugeLevel(true, c.argument);
        EXPECT_EQ(m_main->GetPlayerGauge(), c.stored);
        EXPECT_EQ(m_main->GetEnemyGauge(), c.stored);
        m_main->Draw(); // any level draws
    }
    // The first character alone decides: 10 shows the gauge just as 1 does, while the word true
    // does not.
    for (const char* argument : { "1", "10", "0", "", "true" }) {
        m_main->DisplayGauge(false, argument);
        m_main->DisplayGauge(true, argument);
        EXPECT_EQ(m_main->Find("JaugePlayer")->IsActive(), argument[0] == '1') << argument;
        EXPECT_EQ(m_main->Find("JaugeEnnemi")->IsActive(), argument[0] == '1') << argument;
    }
    // The level sprite's first row: 202 + 1.8 x the level.
    m_main->DisplayGauge(false, "1");
    // Here the second field holds the expected clip row, not the stored value. For 50 it is 202 +
    // 90 = 292. The row is read after a Draw.
    for (const Case& c : { Case { "100", 382 }, Case { "0", 202 }, Case { "50", 292 } }) {
        m_main->SetGaugeLevel(false, c.argument);
        m_main->Draw();
        EXPECT_EQ(m_main->GetPlayerLevel()->GetSprite()->GetClipTop(), c.stored) << c.argument;
    }
}

} // namespace
