// The list box: the keyboard focus and the key queue's life, lines and their
// maximum, scrolling to the selection, clicks on the lines (also below the last
// and while the scroll bar drags), the colours it draws in, and the script's form.
#include "input_items_fixture.h"

#include "ui/LstBoxItem.h"

#include <functional>
#include <set>

using namespace uitest;

namespace {

// Exercises the list box with real mouse input and a real back buffer, most cases reducing what
// happened to a short string. A box is 256 pixels wide from column 64 and shows four rows of 30
// pixels from row 240, which is what the click positions and colour rectangles are worked out
// from. Clicks pass through the simulated mouse and one Update, which picks a line from the row
// and the top index. The top index is shared with the scroll bar, so several cases check that the
// two stay in step. The three colours differ, so one pixel value tells a line's state.
constexpr uint32_t kSelected = 0xFFFFFFFF, kNormal = 0xFF0000FF, kInactive = 0xFF808080;

// Everything is public, since the case lambdas work on a LstBoxItemTest reference and not on the
// test's own class.
class LstBoxItemTest : public InputItemsFixture {
public:
    void SetUp() override
    {
        InputItemsFixture::SetUp();
        StartItems();
    }
    // At (0.1, 0.5), 0.4 x 0.25 of the screen, lines of 1/16 (30 pixels): 4 visible,
    // drawn from row 240, 30 rows each.
    CLstBoxItem* Box(int32_t lines, int32_t maximum = -1)
    {
        auto* box = Notifying(Keep(new CLstBoxItem));
        EXPECT_TRUE(box->Create("List", 0.1f, 0.5f, 0.4f, 0.25f, 0, 0.0625f, kSelected, kNormal, kInactive, maximum));
        // The texts carry their index, so a selected line shows by its text which entry was hit.
        // With the default maximum of -1, all ten lines of the larger cases are accepted.
        for (int32_t i = 0; i < lines; ++i)
            box->AddLine(("line " + std::to_string(i)).c_str());
        return box;
    }
    // A scroll bar of the box at column x, from row 240, 0.25 of the screen high.
    CSliderItem* ScrollBar(CLstBoxItem* box, float x)
    {
        // The bar is handed to the box and, unlike the box itself, not registered with Keep.
        auto* bar = new CSliderItem;
        EXPECT_TRUE(bar->Create("ScrollBar", x, 0.5f, 0.03f, 0.25f, "Spr\\Test_ButtonUp.spr",
            "Spr\\Test_ButtonDown.spr", "Spr\\Test_Slider.spr"));
        box->SetScrollBar(bar);
        return bar;
    }
    // A fresh press at (x, y), then the box's update.
    void Click(CLstBoxItem* box, int32_t x, int32_t y)
    {
        // Releasing the button first makes the press that follows a fresh one, and only a fresh
        // press selects a line.
        Mouse(x, y, false);
        Mouse(x, y, true);
        box->Update(0);
    }
    // The colours of the drawn pixels in a rectangle of the back buffer (background 0).
    std::set<uint32_t> Colours(int x0, int y0, int x1, int y1)
    {
        std::set<uint32_t> found;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (uint32_t p = Pixel(x, y))
                    found.insert(p);
        return found;
    }
    // The text's pixel of a colour: its channels without alpha.
    uint32_t ScreenPixel(uint32_t colour)
    {
        const CPixelFormat& format = m_core->GetScreenFormat();
        // Going through the screen format keeps the comparison right for whatever pixel layout the
        // screen has, and the mask leaves out the bits that hold no colour.
        return format.ColorToPixel(CColor::FromValue(colour)) & (format.rMask | format.gMask | format.bMask);
    }
    std::string Lines(CLstBoxItem* box)
    {
        return std::to_string(box->GetTopIndex()) + " " + std::to_string(box->GetSelection()) + " \""
            + box->GetSelectedLine() + "\"";
    }
};

TEST_F(LstBoxItemTest, ListBox)
{
    struct Case {
        const char* name;
        std::function<std::string(LstBoxItemTest&)> run;
        std::string expected;
    };
    const Case cases[] = {
        { "a new list box takes the focus; the first starts the queue, the last stops it",
            [](LstBoxItemTest& t) {
                // No queue may be left from earlier work, or the start by the first box could not
                // be seen.
                std::string out = CKeyQueue::Existing() ? "queue " : "none ";
                CLstBoxItem* first = t.Box(0);
                out += CKeyQueue::Existing() ? "queue " : "none ";
                CLstBoxItem* second = t.Box(0);
                // Only the newest box may hold the focus, so "first" must not appear in the
                // result.
                out += std::string(first->HasFocus() ? "first " : "") + (second->HasFocus() ? "second " : "");
                out += CKeyboardReceiverItem::GetFocusHolder() == second ? "holds " : "? ";
                // One receiver remains, so the queue has to live on until the second box is
                // destroyed.
                first->Destroy();
                out += CKeyQueue::Existing() ? "queue " : "none ";
                second->Destroy();
                out += CKeyQueue::Existing() ? "queue " : "none ";
                return out + (CKeyboardReceiverItem::GetFocusHolder() ? "holder" : "no holder");
            },
            "none queue second holds queue none no holder" },
        { "AddLine at the maximum adds nothing",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(0, 2);
                std::string out;
                // AddLine returns the resulting number of lines: 1, 2, and again 2 for the refused
                // third. The insertion at the front is refused in the same way.
                for (const char* text : { "a", "b", "c" })
                    out += std::to_string(box->AddLine(text));
                out += std::to_string(box->InsertLineFront("d"));
                // Index 2 is past the end and gives an empty text, which is why the brackets are
                // empty.
                return out + " " + box->GetLine(0) + box->GetLine(1) + "[" + box->GetLine(2) + "]";
            },
            "1222 ab[]" },
        { "InsertLine, AddLines in reverse, FindLine",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(0);
                box->AddLine("a");
                // An index past the end appends, giving "az"; the insertion at 1 then makes it
                // "amz".
                box->InsertLine(99, "z");
                box->InsertLine(1, "m");
                const char* texts[] = { "x", "y" };
                // Each text goes to the front in turn, first x and then y, so the two end up in
                // reverse order before "amz".
                box->AddLines(2, texts);
                std::string out;
                for (int32_t i = 0; i < box->GetLineCount(); ++i)
                    out += box->GetLine(i);
                return out + " " + std::to_string(box->FindLine("m")) + " " + std::to_string(box->FindLine("q"));
            },
            "yxamz 3 -1" },
        { "10 lines, 4 visible: SetTopIndex (9), SetLstPos (1), SetLstPos (8)",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(10);
                std::string out = std::to_string(box->GetVisibleLines());
                // The top index stops at 10 - 4 = 6, so that the last page stays full.
                box->SetTopIndex(9);
                out += " " + std::to_string(box->GetTopIndex());
                box->SetLstPos(1);
                out += " " + std::to_string(box->GetTopIndex());
                box->SetLstPos(8);
                out += " " + std::to_string(box->GetTopIndex());
                // A position past the end is limited to the last line, 9.
                box->SetLstPos(99);
                return out + " " + std::to_string(box->GetSelection());
            },
            "4 6 1 5 9" },
        { "a click selects the line under the cursor and says Clic",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(10);
                box->SetTopIndex(3);
                // Five pixels into the third row, counted from a top line of 3: 3 + 2 = 5.
                t.Click(box, 100, 240 + 2 * 30 + 5);
                return t.Lines(box) + " " + t.Actions();
            },
            "3 5 \"line 5\" Clic 0;" },
        { "a click below the last line gives -1 and the empty text",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(2);
                // The third row is inside the box but has no line, so the selection is cleared;
                // the click is reported all the same.
                t.Click(box, 100, 240 + 2 * 30 + 5);
                return t.Lines(box) + " " + t.Actions();
            },
            "0 -1 \"\" Clic 0;" },
        { "a held button and a click outside the lines select nothing",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(4);
                t.Mouse(100, 245, true);
                // A second report with the button still down turns the press into a held one
                // before the box gets its Update.
                t.Mouse(100, 245, true);
                box->Update(0);
                t.Click(box, 600, 245);
                return t.Lines(box) + " " + t.Actions();
            },
            "0 0 \"line 0\" " },
        { "a click takes the focus back and empties the key queue",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(4);
                // The later box takes the focus away, which gives the click something to win back.
                CLstBoxItem* other = t.Box(0);
                // A code meant for the former holder must not reach the box that takes over, so
                // Pop has to find nothing.
                CKeyQueue::Existing()->Push('a');
                t.Click(box, 100, 245);
                return std::string(box->HasFocus() ? "focus " : "") + (other->HasFocus() ? "other " : "")
                    + std::to_string(CKeyQueue::Existing()->Pop());
            },
            "focus 0" },
        { "no selection while the scroll bar drags",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(10);
                // Over the lines: its thumb covers rows 253 to 265 at column 200.
                CSliderItem* bar = t.ScrollBar(box, 0.3125f);
                box->SetLstPos(2);
                // The lines are added again with the bar attached, so that its range follows them:
                // 10 lines less 4 visible gives 6.
                box->ClearLines();
                for (int i = 0; i < 10; ++i)
                    box->AddLine(("line " + std::to_string(i)).c_str());
                box->SetLstPos(2);
                t.Click(box, 203, 258);
                std::string out = std::string(bar->IsDragging() ? "drags " : "still ") + t.Lines(box);
                t.Mouse(203, 300, true);
                box->Update(50);
                return out + " / " + t.Lines(box) + " " + t.Actions();
            },
            "drags 0 2 \"line 2\" / 3 2 \"line 2\" " },
        { "the scroll bar's range follows the lines",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(0);
                CSliderItem* bar = t.ScrollBar(box, 0.6f);
                std::string out;
                for (int i = 0; i < 6; ++i)
                    box->AddLine("x");
                // Six lines with four visible leave two steps to scroll.
                out += std::to_string(bar->GetMaximum());
                // The request is limited to 2, and the bar's value has to show the limited number,
                // not 9.
                box->SetTopIndex(9);
                out += " " + std::to_string(bar->GetValue());
                // Emptying the list must bring both the range and the value of the bar back to 0.
                box->ClearLines();
                return out + " " + std::to_string(bar->GetMaximum()) + " " + std::to_string(bar->GetValue());
            },
            "2 2 0 0" },
        { "lines drawn in the normal and the selected colour, shadow underneath",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(3);
                box->SetLstPos(1);
                t.ClearBack();
                box->Draw();
                std::string out;
                // A set with exactly one colour proves two things: the line was drawn, and in no
                // other colour.
                out += t.Colours(64, 240, 320, 270) == std::set<uint32_t> { t.ScreenPixel(kNormal) } ? "normal " : "? ";
                out += t.Colours(64, 270, 320, 300) == std::set<uint32_t> { t.ScreenPixel(kSelected) } ? "selected "
                                                                                                      : "? ";
                out += t.Colours(64, 300, 320, 330) == std::set<uint32_t> { t.ScreenPixel(kNormal) } ? "normal " : "? ";
                out += t.Colours(64, 330, 320, 360).empty() ? "empty " : "? ";
                // The first row now has to hold two colours, the text and its shadow.
                box->SetShadow(true);
                t.ClearBack();
                box->Draw();
                return out + std::to_string(t.Colours(64, 240, 320, 270).size());
            },
            "normal selected normal empty 2" },
        { "inactive: every line in the inactive colour, no clicks",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(3);
                // A selection is made first, to show that an inactive box does not set it off by
                // colour either.
                box->SetLstPos(1);
                box->SetActive(false);
                t.ClearBack();
                box->Draw();
                std::string out = t.Colours(64, 240, 320, 330) == std::set<uint32_t> { t.ScreenPixel(kInactive) }
                    ? "inactive "
                    : "? ";
                t.Click(box, 100, 245);
                return out + t.Lines(box) + " " + t.Actions();
            },
            "inactive 0 1 \"line 1\" " },
        { "moving the box moves its background and scroll bar with it",
            [](LstBoxItemTest& t) {
                CLstBoxItem* box = t.Box(0);
                auto* background = new CSprItem;
                // Created at the screen's corner and not at the box, so ending up at 0.20, 0.25
                // shows that the box places it.
                background->Create("lstspr", "Spr\\One.spr", 0, 0.0f, 0.0f, 640, 480);
                box->SetBackground(background);
                CSliderItem* bar = t.ScrollBar(box, 0.6f);
                box->SetMargins(0.01f, 0.02f, 0.03f, 0.04f);
                // The box moves by +0.1 and -0.25, and the bar keeps its distance: from 0.6, 0.5
                // to 0.70, 0.25.
                box->SetPosition(0.2f, 0.25f);
                char text[96];
                // The inner edges include the margins: left 0.2 + 0.01, top 0.25 + 0.02, bottom
                // 0.25 + 0.25 - 0.04 = 0.46.
                snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f %.2f %.2f %.2f", background->GetX(),
                    background->GetY(), bar->GetX(), bar->GetY(), box->GetInnerLeft(), box->GetInnerTop(),
                    box->GetInnerBottom());
                return std::string(text);
            },
            "0.20 0.25 0.70 0.25 0.21 0.27 0.46" },
    };
    RunCases(cases, [&](const Case& c) { return c.run(*this); });
}

TEST_F(LstBoxItemTest, ScriptFormTakesItsBackgroundMarginsAndScrollBar)
{
    // The sprite file has to be written before the box is created, because the box loads its
    // background from it.
    WriteData("Spr/Lst.spr",
        kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(200, 150, 2, kit::Rgb555(0, 0, 8)), {}) }));
    std::unique_ptr<CLstBoxItem> box(CLstBoxItem::CreateForScript("Saves", "Spr\\Lst.spr", 1, 0.2f, 0.3f, 0.5f, 0.5f));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetBackground(), nullptr);
    EXPECT_EQ(box->GetBackground()->GetName(), "lstspr");
    EXPECT_FLOAT_EQ(box->GetBackground()->GetX(), 0.2f);
    EXPECT_FLOAT_EQ(box->GetWidth(), 0.25f);
    EXPECT_FLOAT_EQ(box->GetHeight(), 0.25f);
    EXPECT_FLOAT_EQ(box->GetInnerLeft(), 0.2f + 0.0375469f);
    EXPECT_FLOAT_EQ(box->GetInnerBottom(), 0.55f - 0.0333890f);
    // The margin is taken off at top and bottom and the fraction cut: 0.183222 / 0.0333 is about
    // 5.5, so 5 whole lines fit.
    EXPECT_EQ(box->GetVisibleLines(), int32_t((0.25f - 2 * 0.0333890f) / 0.0333f));
    ASSERT_NE(box->GetScrollBar(), nullptr);
    EXPECT_EQ(box->GetScrollBar()->GetName(), "ScrollBar");
    EXPECT_NE(box->GetScrollBar()->GetThumb(), nullptr);
    EXPECT_TRUE(box->HasFocus());
}

TEST_F(LstBoxItemTest, TheLineCallbackHearsEachLineAClickSelects)
{
    // Static, so that the callback can use it without a capture; it outlives the test body and is
    // therefore cleared first.
    static std::vector<std::string> heard;
    heard.clear();
    CLstBoxItem* box = Box(6);
    box->SetLineCallback([](CLstBoxItem* list, const char* text) {
        EXPECT_EQ(list->GetName(), "List");
        heard.push_back(text);
    });
    // Rows of 30 pixels from row 240: the second line, then the fourth.
    Click(box, 100, 275);
    EXPECT_EQ(heard, (std::vector<std::string> { "line 1" }));
    Click(box, 100, 335);
    EXPECT_EQ(heard, (std::vector<std::string> { "line 1", "line 3" }));
    // Below the last line nothing is selected, nothing heard.
    box->ClearLines();
    box->AddLine("only");
    // Row 1 is empty now that one line is left, so the selection becomes -1 and the callback is
    // not called.
    Click(box, 100, 275);
    EXPECT_EQ(box->GetSelection(), -1);
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace
