// The sliders: the scroll bar's range, value, thumb, held arrows and drag; the
// vertical slider's drag by display pixels with "Scroll" and the hidden cursor.
#include "input_items_fixture.h"

#include <functional>

using namespace uitest;

namespace {

// Each helper builds a live item on the 640 x 480 test screen and feeds it one mouse state per
// update, so a case is a short script of steps. The cases return what they saw as text, to be set
// against the expected string of their table row. Positions are read back from the item's parts,
// drawing from the back buffer's pixels.
class SliderItemTest : public InputItemsFixture {
public:
    void SetUp() override
    {
        InputItemsFixture::SetUp();
        StartItems();
    }
    // At (0.5, 0.1), 0.03 x 0.5 of the screen: on 640 x 480 the up arrow covers
    // rows 48 to 60, the thumb starts at row 61, the down arrow covers rows 276 to 288.
    CSliderItem* Bar()
    {
        auto* bar = Keep(new CSliderItem);
        // EXPECT and not ASSERT, because a GoogleTest ASSERT can only stand in a function
        // returning void. A failed creation is therefore reported, but the case still goes on with
        // the bar.
        EXPECT_TRUE(bar->Create("Bar", 0.5f, 0.1f, 0.03f, 0.5f, "Spr\\Test_ButtonUp.spr", "Spr\\Test_ButtonDown.spr",
            "Spr\\Test_Slider.spr"));
        return bar;
    }
    // One update at `time` with the mouse at (x, y).
    std::string Step(CSliderItem* bar, uint32_t time, int32_t x, int32_t y, bool left)
    {
        // The mouse has to be set before the update that is to react to it; the value returned is
        // the one after that update.
        Mouse(x, y, left);
        bar->Update(time);
        return std::to_string(bar->GetValue());
    }
};

// On 480 rows a part is 12.8 rows high, so the up arrow ends at 48 + 12.8 = 60.8 and the down
// arrow begins at 288 - 12.8 = 275.2. The mouse rows in the cases are chosen from these edges.
constexpr float kPart = 16.0f / 600.0f; // a part's height over the 800 x 600 reference

TEST_F(SliderItemTest, ScrollBar)
{
    struct Case {
        const char* name;
        std::function<std::string(SliderItemTest&, CSliderItem*)> run;
        std::string expected;
    };
    const Case cases[] = {
        { "a new bar: empty range at 0, the parts in place",
            [](SliderItemTest&, CSliderItem* bar) {
                // Positions are scaled to the 600 reference rows and rounded, which hides float
                // error: the down arrow is at 360 - 16 = 344, the thumb right under the up arrow
                // at 60 + 16 = 76.
                return std::to_string(bar->GetMinimum()) + " " + std::to_string(bar->GetMaximum()) + " "
                    + std::to_string(bar->GetValue()) + " "
                    + std::to_string(std::lround(bar->GetDownArrow()->GetY() * 600))
                    + " " + std::to_string(std::lround(bar->GetThumb()->GetY() * 600));
            },
            "0 0 0 344 76" },
        { "range 0 to 0 draws no thumb and ignores its area",
            [](SliderItemTest& t, CSliderItem* bar) {
                bar->SetRange(0, 0);
                // The back buffer is emptied first, so a pixel that is not zero can only come from
                // this Draw.
                t.ClearBack();
                bar->Draw();
                std::string drawn = t.Pixel(324, 66) ? "thumb" : "none";
                std::string arrow = t.Pixel(324, 50) ? "arrow" : "no arrow";
                // The press lands where the thumb would stand if the range were not empty, so a
                // drag starting here would mean an undrawn thumb can still be grabbed.
                t.Step(bar, 0, 324, 66, true);
                return drawn + " " + arrow + " " + (bar->IsDragging() ? "drags" : "still");
            },
            "none arrow still" },
        { "the thumb shows once the range is not empty",
            [](SliderItemTest& t, CSliderItem* bar) {
                bar->SetRange(0, 4);
                t.ClearBack();
                bar->Draw();
                return std::string(t.Pixel(324, 66) ? "thumb" : "none");
            },
            "thumb" },
        { "SetRange (10, 5) gives 10 to 10",
            [](SliderItemTest&, CSliderItem* bar) {
                // A maximum below the minimum is raised to the minimum; the two are not swapped.
                bar->SetRange(10, 5);
                return std::to_string(bar->GetMinimum()) + " " + std::to_string(bar->GetMaximum());
            },
            "10 10" },
        { "SetValue past the maximum stores the maximum and puts the thumb at the bottom",
            [](SliderItemTest&, CSliderItem* bar) {
                bar->SetRange(0, 10);
                bar->SetValue(50);
                // The thumb's top stops two parts above the bar's end: one for the down arrow, one
                // for the thumb's own height.
                const float bottom = 0.1f + 0.5f - 2 * kPart;
                return std::to_string(bar->GetValue()) + " " + std::to_string(bar->GetRatio()) + " "
                    + (std::fabs(bar->GetThumb()->GetY() - bottom) < 1e-5f ? "bottom" : "elsewhere");
            },
            "10 1.000000 bottom" },
        { "the ratio counts from the minimum",
            [](SliderItemTest&, CSliderItem* bar) {
                bar->SetRange(10, 20);
                // A minimum other than 0 tells the two formulas apart: (15 - 10) / (20 - 10) is
                // 0.5, while 15 / 20 would give 0.75.
                bar->SetValue(15);
                return std::to_string(bar->GetRatio());
            },
            "0.500000" },
        { "the held down arrow steps at the press, then after more than 200 ms",
            [](SliderItemTest& t, CSliderItem* bar) {
                bar->SetRange(0, 10);
                std::string values = t.Step(bar, 1000, 325, 280, false);
                // The press at 1050 steps to 1. At 1250 exactly 200 ms have passed, which is not
                // enough, so the next step comes at 1300; 1500 is again exactly 200 ms later and
                // stays at 2.
                for (uint32_t time = 1050; time <= 1500; time += 50)
                    values += " " + t.Step(bar, time, 325, 280, true);
                return values + " frame " + std::to_string(bar->GetDownArrow()->GetFrame());
            },
            "0 1 1 1 1 1 2 2 2 2 2 frame 2" },
        { "the held up arrow stops at the minimum; hovering shows frame 1",
            [](SliderItemTest& t, CSliderItem* bar) {
                bar->SetRange(0, 10);
                // One step above the minimum: the press takes the value to 0, and the repeat 300
                // ms later is due but must not go below it.
                bar->SetValue(1);
                std::string values = t.Step(bar, 0, 325, 52, true) + " " + t.Step(bar, 300, 325, 52, true);
                // Releasing over the arrow leaves it hovered, frame 1, where a held arrow shows
                // frame 2.
                t.Step(bar, 350, 325, 52, false);
                return values + " frame " + std::to_string(bar->GetUpArrow()->GetFrame());
            },
            "0 0 frame 1" },
        { "a drag to the bottom gives the maximum, the release ends it",
            [](SliderItemTest& t, CSliderItem* bar) {
                bar->SetRange(0, 10);
                t.Step(bar, 0, 325, 66, true);
                std::string grabbed = std::string(bar->IsDragging() ? "drags" : "still") + " frame "
                    + std::to_string(bar->GetThumb()->GetFrame());
                // Row 470 is far below the bar's end at 288: a drag goes on outside the bar, and
                // the value is held at the maximum.
                std::string value = t.Step(bar, 50, 325, 470, true);
                t.Step(bar, 100, 325, 470, false);
                return grabbed + " " + value + " " + (bar->IsDragging() ? "drags" : "still");
            },
            "drags frame 2 10 still" },
        { "a drag to the middle of the track",
            [](SliderItemTest& t, CSliderItem* bar) {
                bar->SetRange(0, 10);
                // Row 61 is the top of the thumb, so mouse and thumb top are less than a row
                // apart. Row 168 is then 107.2 rows into a track of 214.4, half of it, which gives
                // 5 out of 10.
                t.Step(bar, 0, 325, 61, true);
                // The thumb's top over the space between the arrows: rows 60.8 to 275.2.
                return t.Step(bar, 50, 325, 168, true);
            },
            "5" },
        { "an inactive bar does nothing",
            [](SliderItemTest& t, CSliderItem* bar) {
                bar->SetRange(0, 10);
                bar->SetActive(false);
                // Row 280 is on the down arrow, where an active bar would step to 1 at once.
                return t.Step(bar, 0, 325, 280, true);
            },
            "0" },
        { "with the cursor hidden nothing reacts",
            [](SliderItemTest& t, CSliderItem* bar) {
                bar->SetRange(0, 10);
                t.m_core->ShowCursor(false);
                std::string value = t.Step(bar, 0, 325, 280, true);
                // All cases share one core, so a cursor left hidden would keep the bars of later
                // cases from reacting.
                t.m_core->ShowCursor(true);
                return value;
            },
            "0" },
        { "moving the bar moves its parts",
            [](SliderItemTest&, CSliderItem* bar) {
                bar->SetPosition(0.25f, 0.2f);
                return std::to_string(std::lround(bar->GetThumb()->GetX() * 800)) + " "
                    + std::to_string(std::lround(bar->GetDownArrow()->GetY() * 600));
            },
            "200 404" },
    };
    // A new bar for each case, so no range, value or drag carries over; the core and the mouse
    // state do.
    RunCases(cases, [&](const Case& c) { return c.run(*this, Bar()); });
}

class VerticalSliderTest : public SliderItemTest {
public:
    // Thumb 8 x 8 on 640 x 480, at (0.5, 0.1), 0.05 x 0.5 of the screen.
    CVerticalSliderItem* Slider(float value)
    {
        auto* slider = Notifying(Keep(new CVerticalSliderItem));
        EXPECT_TRUE(slider->Create("Volume", "Spr\\One.spr", 0.5f, 0.1f, 0.05f, 0.5f));
        slider->SetValue(value);
        // The update puts the thumb at the value's place before a case looks at it or presses on
        // it.
        slider->Update(0);
        return slider;
    }
    std::string Drag(CVerticalSliderItem* slider, int32_t y, bool left)
    {
        // Column 334 is inside the thumb, which covers columns 332 to 340, so the row alone
        // decides whether a press grabs it.
        Mouse(334, y, left);
        slider->Update(0);
        char text[32];
        snprintf(text, sizeof text, "%.3f", slider->GetValue());
        return text;
    }
};

TEST_F(VerticalSliderTest, DragsByDisplayPixels)
{
    struct Case {
        const char* name;
        std::function<std::string(VerticalSliderTest&, CVerticalSliderItem*)> run;
        std::string expected;
    };
    const Case cases[] = {
        { "the thumb stands at the value's place",
            [](VerticalSliderTest&, CVerticalSliderItem* s) {
                // The value 20 of 100 puts the thumb's top at 48 + 0.2 * 240 = 96; across, it is
                // centred: 320 + (32 - 8) / 2 = 332.
                return std::to_string(std::lround(s->GetThumb().GetY() * 480)) + " "
                    + std::to_string(std::lround(s->GetThumb().GetX() * 640));
            },
            "96 332" },
        { "dragged 50 pixels down from 20: 70, then 100 at most; Scroll every update; cursor hidden",
            [](VerticalSliderTest& t, CVerticalSliderItem* s) {
                std::string out = t.Drag(s, 98, true);
                out += std::string(t.m_core->IsCursorVisible() ? " shown " : " hidden ") + t.Actions();
                // One pixel is one unit whatever the slider's height: 98 to 148 adds 50 to 20. The
                // repeated 148 adds nothing but still sends Scroll, and 470 is cut to 100. The
                // grab before and the release after send none.
                for (int32_t y : { 148, 148, 470 })
                    out += " " + t.Drag(s, y, true);
                out += " " + t.Actions();
                out += " " + t.Drag(s, 470, false);
                return out + (t.m_core->IsCursorVisible() ? " shown" : " hidden") + " " + t.Actions();
            },
            "20.000 hidden  70.000 70.000 100.000 Scroll 0;Scroll 0;Scroll 0; 100.000 shown " },
        { "dragged up stops at the minimum",
            [](VerticalSliderTest& t, CVerticalSliderItem* s) {
                t.Drag(s, 98, true);
                std::string out = t.Drag(s, 0, true);
                // The release brings the cursor back; without it the next case, which expects it
                // shown, would find it hidden.
                t.Drag(s, 0, false);
                return out;
            },
            "0.000" },
        { "a press beside the thumb does not grab it",
            [](VerticalSliderTest& t, CVerticalSliderItem* s) {
                // The thumb covers rows 96 to 104, so row 300 misses it, and the cursor must stay
                // shown.
                std::string out = t.Drag(s, 300, true);
                out += s->IsDragging() ? " drags" : " still";
                return out + (t.m_core->IsCursorVisible() ? " shown" : " hidden");
            },
            "20.000 still shown" },
        { "an empty range keeps the thumb at the top",
            [](VerticalSliderTest&, CVerticalSliderItem* s) {
                // With no span between minimum and maximum the thumb falls back to the slider's
                // top, 0.1 * 480 = 48.
                s->SetRange(5, 5);
                s->Update(0);
                return std::to_string(std::lround(s->GetThumb().GetY() * 480));
            },
            "48" },
    };
    RunCases(cases, [&](const Case& c) { return c.run(*this, Slider(20.0f)); });
}

} // namespace
