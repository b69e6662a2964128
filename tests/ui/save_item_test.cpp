// Save preview items: no save manager, the thumbnail's size as the item's,
// the thumbnail drawn at the item's place or over the whole screen at x = 0.
#include "image_fixture.h"

#include "ui/SaveItem.h"

using namespace uitest;

namespace {

class SaveItemTest : public ImageFixture { };

TEST_F(SaveItemTest, NoSaveManagerFails)
{
    CSaveItem item;
    EXPECT_FALSE(item.Create("SAV_Vignette", 0.25f, 0.25f));
    EXPECT_EQ(item.GetSaveManager(), nullptr);
    item.Draw();
}

TEST_F(SaveItemTest, ThumbnailDrawnAtTheItemsPlace)
{
    StartWithSaves("bUse32BitsScreen=1");
    ASSERT_EQ(m_saves->GetThumbnailWidth(), 160u);
    auto* item = Keep(new CSaveItem);
    ASSERT_TRUE(item->Create("SAV_Vignette", 0.25f, 0.5f));
    EXPECT_EQ(item->GetKind(), uint32_t(ITEM_KIND_SAVE));
    EXPECT_EQ(item->GetSaveManager(), m_saves);
    EXPECT_FLOAT_EQ(item->GetWidth(), 0.25f);
    EXPECT_FLOAT_EQ(item->GetHeight(), 0.25f);

    ClearBack();
    item->Draw(); // no thumbnail yet: nothing
    EXPECT_EQ(Colour(200, 260), 0u);
    SelectThumbnail(0xFF20C040);
    item->Draw();
    // trunc(640 x 0.25 + 0.5) = 160, trunc(480 x 0.5 + 0.5) = 240; 160 x 120 pixels.
    EXPECT_EQ(Colour(160, 240), 0x20C040u);
    EXPECT_EQ(Colour(319, 359), 0x20C040u);
    EXPECT_EQ(Colour(159, 240), 0u);
    EXPECT_EQ(Colour(320, 359), 0u);
    EXPECT_EQ(Colour(319, 360), 0u);

    ClearBack();
    item->SetVisible(false);
    item->Draw();
    EXPECT_EQ(Colour(160, 240), 0u);

    // At x = 0 the save manager copies the thumbnail over the whole target.
    auto* left = Keep(new CSaveItem);
    ASSERT_TRUE(left->Create("SAV_Gauche", 0.0f, 0.5f));
    left->Draw();
    EXPECT_EQ(Colour(0, 0), 0x20C040u);
    EXPECT_EQ(Colour(639, 479), 0x20C040u);
}

} // namespace
