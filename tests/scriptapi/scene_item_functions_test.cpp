// The item functions on the items of the current scene: zone notifications, and
// visibility and enabling through the core's list and then the scene.
#include "world_fixture.h"

#include "core/Scene.h"

using namespace apitest;

namespace {

using SceneItemFunctionsTest = WorldFixture;

TEST_F(SceneItemFunctionsTest, ZonesAndItemsOfTheCurrentScene)
{
    EXPECT_EQ(Eval("SetNotifyZone('Statue', 1)"), "-1") << "no current scene";
    EXPECT_EQ(Eval("SetVisibleItem('Statue', 0)"), "-1");
    Enter("Warp_1");
    CScene* scene = m_core->GetCurrentScene();
    ASSERT_NE(scene, nullptr);
    CItem* statue = scene->FindItem("Statue");
    ASSERT_NE(statue, nullptr);

    EXPECT_EQ(Eval("SetNotifyZone('Statue', 0)"), "0");
    EXPECT_FALSE(statue->GetNotify());
    EXPECT_FALSE(statue->IsActive());
    EXPECT_EQ(statue->GetNotifyTarget(), scene);
    EXPECT_EQ(Eval("SetNotifyZone('Statue', 1)"), "0");
    EXPECT_TRUE(statue->GetNotify());
    EXPECT_TRUE(statue->IsActive());
    EXPECT_EQ(Eval("SetNotifyZone('Absent', 1)"), "-1");

    EXPECT_EQ(Eval("SetVisibleItem('Statue', 0)"), "0");
    EXPECT_FALSE(statue->IsVisible());
    EXPECT_EQ(Eval("EnableItem('Statue', 0)"), "0");
    EXPECT_FALSE(statue->IsActive());

    // The core's own item of that name comes first.
    ASSERT_TRUE(Run("CreateSaveItem('Statue', 0.1, 0.1)"));
    CItem* own = m_core->FindItem("Statue");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Eval("SetVisibleItem('Statue', 1)"), "0");
    EXPECT_TRUE(own->IsVisible());
    EXPECT_FALSE(statue->IsVisible());
    // Zones are the scene's only.
    EXPECT_EQ(Eval("SetNotifyZone('Statue', 1)"), "0");
    EXPECT_TRUE(statue->GetNotify());
    EXPECT_FALSE(own->GetNotify());
}

} // namespace
