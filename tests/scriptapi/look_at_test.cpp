// The in-game interface turns the panorama toward a sprite of the current scene:
// from the view point's frame of the decor to the sprite's frame, up along -y,
// with a 76 degree field of view; at once or smoothly.
#include "world_fixture.h"

#include "core/Decor.h"
#include "core/Scene.h"
#include "game/interface/MainInterface.h"

#include <cmath>

namespace {

using namespace apitest;

// The decor's frames: the sprite at (0, 0, 10), the view point of "Warp_1" where the test puts it.
C3DVector g_viewPoint;
bool Frames(const char* name, std::vector<SCoreDbNode>& nodes)
{
    SCoreDbNode sprite;
    sprite.name = "sta";
    sprite.position = C3DVector(0.0f, 0.0f, 10.0f);
    nodes.push_back(sprite);
    SCoreDbNode view;
    view.name = "warp001";
    view.position = g_viewPoint;
    nodes.push_back(view);
    return std::string(name) == "frames";
}

class LookAtTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        SCoreNeighbours n = CoreGetNeighbours();
        n.loadDbNodes = Frames;
        CoreSetNeighbours(n);
        g_viewPoint = C3DVector(4.0f, 0.0f, 0.0f);
    }
};

TEST_F(LookAtTest, TheViewTurnsTowardTheSprite)
{
    CMainInterface main;
    main.LookAt("Statue", false); // no scene: nothing
    EXPECT_EQ(main.GetLookAtView().fieldOfView, 0.0f);
    Enter("Warp_1");
    CWarpItem* panorama = Panorama();
    ASSERT_NE(panorama, nullptr);
    main.LookAt("Absent", false);
    EXPECT_EQ(main.GetLookAtView().fieldOfView, 0.0f);

    main.LookAt("Statue", false);
    const CWarpView& view = main.GetLookAtView();
    EXPECT_FLOAT_EQ(view.fieldOfView, float(M_PI * 76.0 / 180.0));
    EXPECT_EQ(view.position.x, 4.0f);
    EXPECT_EQ(view.position.z, 0.0f);
    const CQuaternion expected(C3DVector(-4.0f, 0.0f, 10.0f), C3DVector(0.0f, -1.0f, 0.0f));
    EXPECT_FLOAT_EQ(view.orientation.x, expected.x);
    EXPECT_FLOAT_EQ(view.orientation.y, expected.y);
    EXPECT_FLOAT_EQ(view.orientation.z, expected.z);
    EXPECT_FLOAT_EQ(view.orientation.w, expected.w);
    // At once: the panorama's camera is there.
    CQuaternion orientation;
    C3DVector position;
    float fieldOfView = 0.0f;
    panorama->GetCamera(orientation, position, fieldOfView);
    EXPECT_NEAR(std::fabs(orientation.x * expected.x + orientation.y * expected.y + orientation.z * expected.z
                    + orientation.w * expected.w),
        1.0, 1e-5);
    EXPECT_FLOAT_EQ(fieldOfView, view.fieldOfView);
    EXPECT_FALSE(panorama->IsSmoothViewActive());
    // Smoothly: a view change under way.
    g_viewPoint = C3DVector(-4.0f, 0.0f, 0.0f);
    m_core->GetCurDecorPtr()->LoadFrames();
    main.LookAt("Statue", true);
    EXPECT_TRUE(panorama->IsSmoothViewActive());
    // A sprite standing at the view point gives no direction: an error line, the view kept.
    const CWarpView before = main.GetLookAtView();
    g_viewPoint = C3DVector(0.0f, 0.0f, 10.0f);
    m_core->GetCurDecorPtr()->LoadFrames();
    main.LookAt("Statue", false);
    EXPECT_EQ(LogCount("Erreur ( CMainInterface \\ LookAt ) : Statue est au point de vue !"), 1u);
    EXPECT_EQ(main.GetLookAtView().position.x, before.position.x);
    EXPECT_EQ(main.GetLookAtView().orientation.w, before.orientation.w);
}

} // namespace
