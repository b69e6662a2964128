// A page of image items drawn from end to end on a headless 32-bit core: a
// JPEG background, a paletted TGA, the selected save's thumbnail and a framed
// widget, captured as a PNG file and checked at a few points.
#include "image_fixture.h"

#include "os/png_capture.h"
#include "ui/JpegItem.h"
#include "ui/SaveItem.h"
#include "ui/TgaItem.h"
#include "ui/Widget.h"

using namespace uitest;

namespace {

class ImagePageTest : public ImageFixture { };

TEST_F(ImagePageTest, ImagesDrawnOnTheCapturedFrame)
{
    StartWithSaves("bUse32BitsScreen=1");
    WriteSolidJpeg("Jpg/Fond.jpg", 640, 480, 0x2050A0);
    WriteTga("Tga/Pastille.tga", 32, 32, [](uint32_t, uint32_t) { return 1u; }, { 0x000000, 0xE0C020 });
    SelectThumbnail(0xFF30D050);

    CContainerWidget root("Root", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    auto* background = new CWidget("Fond", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    auto* jpeg = new CJpegItem;
    ASSERT_TRUE(jpeg->Create("JPG_Fond", "Jpg\\Fond.jpg", nullptr, 0.0f, 0.0f));
    background->SetItem(jpeg);
    background->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
    root.AddChild(background);
    // A framed panel at (0.5, 0.5) holding the TGA at its top left corner.
    auto* panel = new CWidget("Panneau", 0.5f, 0.5f, 0.25f, 0.25f, 0, -1, true, true);
    auto* tga = new CTgaItem;
    ASSERT_TRUE(tga->Create("TGA_Pastille", "Tga\\Pastille.tga", nullptr, 0.0f, 0.0f, nullptr));
    panel->SetItem(tga);
    panel->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
    root.AddChild(panel);
    auto* preview = new CWidget("Vignette", 0.125f, 0.125f, -1.0f, -1.0f, 0, -1, true, false);
    auto* save = new CSaveItem;
    ASSERT_TRUE(save->Create("SAV_Vignette", 0.0f, 0.0f));
    preview->SetItem(save);
    preview->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
    root.AddChild(preview);
    EXPECT_FLOAT_EQ(preview->GetWidth(), 0.25f); // the thumbnail's own size

    ClearBack();
    root.Update(0);
    root.Draw();
    // Children are drawn in list order and hit in list order from the last panel
    // drawn over the point: none is there, so the background, first, wins.
    EXPECT_EQ(root.HitTest(0.55f, 0.55f), background);

    const std::vector<uint32_t> png = CapturePng("images.png");
    ASSERT_EQ(png.size(), 640u * 480u);
    auto at = [&](int x, int y) { return png[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; };

    // The background between the others.
    EXPECT_TRUE(Near(at(600, 50), 0x2050A0, 3));
    EXPECT_TRUE(Near(at(10, 470), 0x2050A0, 3));
    // The TGA's palette colour from (320, 240), 32 x 32 pixels.
    EXPECT_EQ(at(321, 241), 0xE0C020u);
    EXPECT_EQ(at(351, 271), 0xE0C020u);
    EXPECT_TRUE(Near(at(353, 273), 0x2050A0, 3));
    // The thumbnail from (80, 60), 160 x 120 pixels.
    EXPECT_EQ(at(80, 60), 0x30D050u);
    EXPECT_EQ(at(239, 179), 0x30D050u);
    EXPECT_TRUE(Near(at(240, 180), 0x2050A0, 3));
    // The panel's outline: left trunc(639 x 0.5 - 1) = 318, right trunc(639 x 0.75 + 1) = 480.
    EXPECT_EQ(at(318, 300), 0xFFFF00u);
    EXPECT_EQ(at(480, 300), 0xFFFF00u);
    EXPECT_TRUE(Near(at(400, 300), 0x2050A0, 3));
}

} // namespace
