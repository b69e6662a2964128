// A page drawn from end to end on a headless 32-bit core: a sprite item, a
// captioned button and a text item with a background, captured as a PNG file
// and checked at a few points.
#include "items_fixture.h"

#include "os/png_capture.h"
#include "ui/ButtonItem.h"
#include "ui/TxtItem.h"

using namespace uitest;

namespace {

class PageTest : public ItemsFixture { };

TEST_F(PageTest, ItemsDrawnOnTheCapturedFrame)
{
    Start("bUse32BitsScreen=1");
    ClearBack();
    auto* sprite = Keep(new CSprItem);
    ASSERT_TRUE(sprite->Create("Chat", "spr\\Three.spr", 0, 0.25f, 0.25f, 640, 480));
    auto* button = Keep(new CButtonItem);
    ASSERT_TRUE(button->Create("Ok", "spr\\One.spr", "BCDE", 0, 0.0f, 0.5f, 0.25f, 640, 480, 0.0f, 3));
    auto* text = Keep(new CTxtItem);
    ASSERT_TRUE(text->Create("Titre", "BCDEF", 0, 0xFFFFFFFF, 0.25f, 0.5f, 0, 0, 0.25f, 0.125f));
    text->SetBackground(true, 0xFFC08040);
    for (CItem* item : std::initializer_list<CItem*> { sprite, button, text }) {
        item->Update(0);
        item->Draw();
    }

    const std::vector<uint32_t> png = CapturePng("page.png");
    ASSERT_EQ(png.size(), 640u * 480u);
    auto at = [&](int x, int y) { return png[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; };

    // The sprite's red where it is opaque, nothing in its hole.
    SprZone zone {};
    ASSERT_TRUE(sprite->UpdateZone(zone));
    EXPECT_GE(at(zone.x + 1, zone.y + 1) >> 16, 0xF0u);
    EXPECT_EQ(at(zone.x + 1, zone.y + 1) & 0xFFFF, 0u);
    EXPECT_EQ(at(zone.x + 3, zone.y + 3), 0u);
    // The background's halved colour in a corner of the text's box (160, 240, 160 x 60).
    EXPECT_EQ(at(318, 298), 0x604020u);
    // Untouched outside every item.
    EXPECT_EQ(at(600, 400), 0u);
    // The caption's letters to the right of the button's face.
    int changed = 0;
    for (int y = 120; y < 140; ++y)
        for (int x = 328; x < 360; ++x)
            changed += at(x, y) != 0;
    EXPECT_GT(changed, 0);
}

} // namespace
