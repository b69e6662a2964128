#include "Near.h"
#include "ViewFixture.h"
#include "math3d/CubeView.h"

namespace {

using CubeViewTest = ViewFixture;

const float kH = 0.70710678f;

TEST_F(CubeViewTest, FacesAndCamera)
{
    const CQuaternion faces[6] = {
        { 0, 0, 0, 1 },
        { 0, 1, 0, 0 },
        { kH, 0, 0, kH },
        { -kH, 0, 0, kH },
        { 0, -kH, 0, kH },
        { 0, kH, 0, kH },
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(QuaternionNear(cube.GetFaceOrientation(i), faces[i], 1e-6f)) << i;
    C3DCamera& camera = cube.GetCamera();
    EXPECT_NEAR(camera.m_FocalX, 382.5f, 0.01f);
    EXPECT_EQ(camera.m_FocalX, camera.m_FocalY);
    EXPECT_EQ(camera.m_CenterX, 384.0f);
    EXPECT_EQ(camera.m_Viewport, CScreenRect(0, 0, 767, 767));
    EXPECT_EQ(camera.m_Near, 1.0f);
    EXPECT_EQ(cube.GetCurrentFace(), -1);
    EXPECT_NEAR(g_CubeView.GetCamera().m_FocalX, 382.5f, 0.01f);
}

TEST_F(CubeViewTest, FaceCameraTurnsOnlyOnAChange)
{
    C3DCamera& camera = cube.GetFaceCamera(2);
    EXPECT_TRUE(QuaternionNear(camera.m_Frame.GetOrientation(nullptr), cube.GetFaceOrientation(2)));
    // The current face leaves the frame alone.
    const CQuaternion other(C3DVector(1, 1, 1), 0.3f);
    camera.m_Frame.SetOrientation(nullptr, other);
    cube.GetFaceCamera(2);
    EXPECT_TRUE(QuaternionNear(camera.m_Frame.GetOrientation(nullptr), other));
    cube.GetFaceCamera(3);
    EXPECT_EQ(cube.GetCurrentFace(), 3);
    EXPECT_TRUE(QuaternionNear(camera.m_Frame.GetOrientation(nullptr), cube.GetFaceOrientation(3)));
    // Out of range: the camera stays as it is.
    cube.GetFaceCamera(6);
    cube.GetFaceCamera(-1);
    EXPECT_EQ(cube.GetCurrentFace(), 3);
}

TEST_F(CubeViewTest, ScreenToFaceFindsTheFaceAhead)
{
    struct Case {
        C3DVector direction, up;
        int face;
    };
    const Case cases[] = {
        { { 0, 0, 1 }, { 0, -1, 0 }, 0 },
        { { 0, 0, -1 }, { 0, -1, 0 }, 1 },
        { { 0, -1, 0 }, { 0, 0, -1 }, 2 },
        { { 0, 1, 0 }, { 0, 0, 1 }, 3 },
        { { -1, 0, 0 }, { 0, -1, 0 }, 4 },
        { { 1, 0, 0 }, { 0, -1, 0 }, 5 },
        // On the edge between faces 0 and 5 both contain the point: the first face wins.
        { { 1, 0, 1 }, { 0, -1, 0 }, 0 },
    };
    for (const auto& c : cases) {
        view.m_Frame.SetOrientation(nullptr, CQuaternion(c.direction, c.up));
        CCubeFacePoint p = cube.ScreenToFace(view, POINT { 320, 240 });
        EXPECT_EQ(p.face, c.face);
        EXPECT_EQ(cube.GetCurrentFace(), c.face);
        if (c.face != 0 || c.direction.x == 0) {
            EXPECT_EQ(p.x, 384);
            EXPECT_EQ(p.y, 384);
        } else {
            EXPECT_GE(p.x, 760);
        }
    }
    // Off the axis: a point to the right and below on the screen lies right and below on face 0.
    view.m_Frame.SetOrientation(nullptr, CQuaternion());
    view.m_Frame.SetPosition(nullptr, C3DVector(5, 5, 5));
    CCubeFacePoint p = cube.ScreenToFace(view, POINT { 420, 300 });
    EXPECT_EQ(p.face, 0);
    EXPECT_NEAR(p.x, 384 + 100 * 382.5 / view.m_FocalX, 1.01);
    EXPECT_NEAR(p.y, 384 + 60 * 382.5 / view.m_FocalY, 1.01);
}

TEST_F(CubeViewTest, NoFaceGivesThePointBack)
{
    // A camera that cannot unproject gives its own origin, which no face sees.
    view.SetMode(3);
    CCubeFacePoint p = cube.ScreenToFace(view, POINT { 17, 23 });
    EXPECT_EQ(p.face, -1);
    EXPECT_EQ(p.x, 17);
    EXPECT_EQ(p.y, 23);
    EXPECT_EQ(cube.GetCurrentFace(), 5);
}

} // namespace
