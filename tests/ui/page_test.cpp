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

    CDirectDrawSurface* back = Back();
    ASSERT_EQ(back->m_format.bpp, 32u);
    std::vector<uint32_t> frame(size_t(back->m_width) * back->m_height);
    {
        CPixelBufferLock lock(back, PB_LOCK_READ);
        for (uint32_t y = 0; y < back->m_height; ++y)
            memcpy(&frame[size_t(y) * back->m_width], back->Row(y), back->m_width * 4);
    }
    const std::string path = m_folder.Path() + "/page.png";
    ASSERT_TRUE(OsWritePng(path, frame.data(), int(back->m_width), int(back->m_height), int(back->m_width)));
    std::vector<uint32_t> png;
    int width = 0, height = 0;
    ASSERT_TRUE(OsReadPng(path, png, &width, &height));
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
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
