// A screen of the typed-input and scrolling items drawn from end to end on a
// headless 32-bit core with the fixed-metric font: a list box with a selected
// line, a link text with a hovered link and a scroll bar, captured as a PNG
// file and checked at a few points.
#include "input_items_fixture.h"

#include "ui/LinkTextItem.h"
#include "ui/LstBoxItem.h"

#include <set>

using namespace uitest;

namespace {

class InputPageTest : public InputItemsFixture { };

TEST_F(InputPageTest, ItemsDrawnOnTheCapturedFrame)
{
    StartItems("bUse32BitsScreen=1");
    ClearBack();
    // Lines from row 48, 30 rows each, from column 32; line 1 selected in yellow.
    auto* box = Keep(new CLstBoxItem);
    ASSERT_TRUE(box->Create("List", 0.05f, 0.1f, 0.4f, 0.25f, 0, 0.0625f, 0xFFFFFF00, 0xFF4040FF, 0xFF808080, -1));
    for (const char* line : { "Profil A", "Profil B", "Profil C" })
        box->AddLine(line);
    box->SetLstPos(1);
    // Rows 288 on, from column 32; the second link hovered.
    auto* links = Keep(new CLinkTextItem);
    ASSERT_TRUE(links->Create("Links", "Voir @1[AB] ou @2[CD]\r\n", 0, 0.05f, 0.6f, 0.4f, 0.2f));
    links->SetColors(0xFFFFFFFF, 0xFF20A020, 0xFF63CCDF);
    ASSERT_EQ(links->GetLinks().size(), 2u);
    const CLinkTextItem::SLink hovered = links->GetLinks()[1];
    Mouse(32 + hovered.left + 2, 288 + hovered.top + 2, false);
    // Column 320, rows 48 to 288; the value 5 of 10 puts the thumb's top at row 162.
    auto* bar = Keep(new CSliderItem);
    ASSERT_TRUE(bar->Create("Bar", 0.5f, 0.1f, 0.03f, 0.5f, "Spr\\Test_ButtonUp.spr", "Spr\\Test_ButtonDown.spr",
        "Spr\\Test_Slider.spr"));
    bar->SetRange(0, 10);
    bar->SetValue(5);
    for (CItem* item : std::initializer_list<CItem*> { box, links, bar }) {
        item->Update(0);
        item->Draw();
    }

    const std::vector<uint32_t> png = CapturePng("input.png");
    ASSERT_EQ(png.size(), 640u * 480u);
    auto at = [&](int x, int y) { return png[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; };
    auto colours = [&](int x0, int y0, int x1, int y1) {
        std::set<uint32_t> found;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (uint32_t p = at(x, y))
                    found.insert(p);
        return found;
    };

    // The thumb's green at its place, between the arrows' red.
    const int thumbTop = int(480 * (0.1f + 16.0f / 600 + 0.5f * (0.5f - 3 * 16.0f / 600)) + 0.5f);
    EXPECT_EQ(thumbTop, 162);
    EXPECT_GE(at(328, thumbTop + 8) >> 8 & 0xFF, 0xF0u);
    EXPECT_EQ(at(328, thumbTop + 8) & 0xFF00FF, 0u);
    EXPECT_EQ(at(328, thumbTop - 4), 0u);
    EXPECT_GE(at(328, 52) >> 16, 0xF0u);
    // The selected line in yellow, the others in blue.
    EXPECT_EQ(colours(32, 78, 288, 108), std::set<uint32_t> { 0xFFFF00 });
    EXPECT_EQ(colours(32, 48, 288, 78), std::set<uint32_t> { 0x4040FF });
    // The hovered link in its colour inside its box, the other link in the link colour.
    const CLinkTextItem::SLink& other = links->GetLinks()[0];
    EXPECT_EQ(colours(32 + hovered.left, 288 + hovered.top, 32 + hovered.right, 288 + hovered.bottom),
        std::set<uint32_t> { 0x63CCDF });
    EXPECT_EQ(colours(32 + other.left, 288 + other.top, 32 + other.right, 288 + other.bottom),
        std::set<uint32_t> { 0x20A020 });
    // The link surface's key colour nowhere.
    EXPECT_EQ(colours(0, 0, 640, 480).count(CLinkTextItem::kKeyColour & 0xFFFFFF), 0u);
    // Untouched outside every item.
    EXPECT_EQ(at(600, 400), 0u);
}

} // namespace
