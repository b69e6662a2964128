#include "Near.h"
#include "ViewFixture.h"
#include "math3d/CubeView.h"
#include "math3d/ScreenRects.h"
#include "math3d/Transform.h"

#include <cfloat>
#include <cmath>

namespace {

using ScreenRectsTest = ViewFixture;

TEST_F(ScreenRectsTest, SameCamerasOverlapOnTheWholeViewport)
{
    C3DCamera other = view;
    CScreenRectHit r = CameraRectOverlap(view, other);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.rect, view.m_Viewport);
}

TEST_F(ScreenRectsTest, CubeFacesSeenThroughTheView)
{
    // 76 degrees wide, 61 high: looking along +z only face 0 shows.
    CScreenRectHit face0 = CameraRectOverlap(view, cube.GetFaceCamera(0));
    EXPECT_TRUE(face0.hit);
    EXPECT_EQ(face0.rect, view.m_Viewport);
    for (int face : { 2, 3, 4, 5 }) {
        CScreenRectHit r = CameraRectOverlap(view, cube.GetFaceCamera(face));
        EXPECT_FALSE(r.hit) << face;
        EXPECT_EQ(r.rect, CScreenRect(0, 0, 0, 0)) << face;
    }
    // The face behind: every corner is behind its near plane, the empty rectangle
    // counts as pixel (0, 0) of both viewports.
    EXPECT_EQ(ProjectCameraRect(cube.GetFaceCamera(1), view, view.m_Viewport), CScreenRect(0, 0, 0, 0));
    CScreenRectHit back = CameraRectOverlap(view, cube.GetFaceCamera(1));
    EXPECT_TRUE(back.hit);
    EXPECT_EQ(back.rect, CScreenRect(0, 0, 0, 0));

    // Turned 30 degrees to the right, the view shows face 5 right of the direction at 45 degrees.
    view.m_Frame.SetOrientation(nullptr, CQuaternion(C3DVector(0, 1, 0), 30.0f * kPi / 180.0f));
    const float edge = 320.0f + std::tan(15.0f * kPi / 180.0f) * view.m_FocalX;
    CScreenRectHit right = CameraRectOverlap(view, cube.GetFaceCamera(5));
    EXPECT_TRUE(right.hit);
    EXPECT_NEAR(right.rect.left, edge, 3.0f);
    EXPECT_EQ(right.rect.right, 639);
    EXPECT_EQ(right.rect.top, 0);
    EXPECT_EQ(right.rect.bottom, 479);
    CScreenRectHit ahead = CameraRectOverlap(view, cube.GetFaceCamera(0));
    EXPECT_TRUE(ahead.hit);
    EXPECT_EQ(ahead.rect.left, 0);
    EXPECT_NEAR(ahead.rect.right, edge, 3.0f);
}

TEST_F(ScreenRectsTest, EdgesCrossingTheNearPlaneStayFinite)
{
    // Half of the view's corners lie behind face 5's camera.
    CScreenRect r = ProjectCameraRect(cube.GetFaceCamera(5), view, view.m_Viewport);
    EXPECT_LT(r.left, r.right);
    EXPECT_LT(r.top, r.bottom);
    EXPECT_LT(r.right, 0);
    EXPECT_GT(r.left, -1073741824);
}

C3DBox Cube(const C3DVector& centre, float h)
{
    return C3DBox(centre, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, h, h, h);
}

TEST_F(ScreenRectsTest, BoxRectangles)
{
    C3DFrame frame;
    // Wholly outside: behind the camera.
    CScreenRectHit behind = ProjectBoxRect(view, frame, Cube({ 0, 0, -50 }, 10));
    EXPECT_FALSE(behind.hit);
    EXPECT_EQ(behind.rect, CScreenRect(0, 0, 0, 0));
    CScreenRectDepth behindDepth = ProjectBoxRectDepth(view, frame, Cube({ 0, 0, -50 }, 10));
    EXPECT_FALSE(behindDepth.visible);
    EXPECT_EQ(behindDepth.nearestInvDepth, -FLT_MAX);

    // Wholly inside: the projected corners widened by a pixel.
    const float f = view.m_FocalX;
    CScreenRectDepth inside = ProjectBoxRectDepth(view, frame, Cube({ 0, 0, 100 }, 10));
    EXPECT_TRUE(inside.visible);
    EXPECT_EQ(inside.rect,
        CScreenRect(int(320 - 10 * f / 90) - 1, int(240 - 10 * f / 90) - 1, int(320 + 10 * f / 90) + 1,
            int(240 + 10 * f / 90) + 1));
    EXPECT_FLOAT_EQ(inside.nearestInvDepth, 1.0f / 90.0f);

    // The same box in a frame moved and scaled: twice as large, twice as far.
    C3DFrame scaled(nullptr, C3DVector(0, 0, 100), CQuaternion(), 2.0f);
    CScreenRectHit same = ProjectBoxRect(view, scaled, Cube({ 0, 0, 50 }, 5));
    EXPECT_EQ(same.rect, ProjectBoxRect(view, frame, Cube({ 0, 0, 200 }, 10)).rect);

    // Straddling the near plane: bounded by the crossings, nearest depth 1/near.
    CScreenRectDepth straddle = ProjectBoxRectDepth(view, frame, Cube({ 0, 0, 5 }, 10));
    EXPECT_TRUE(straddle.visible);
    EXPECT_EQ(straddle.nearestInvDepth, 1.0f);
    EXPECT_LT(straddle.rect.left, 0);
    EXPECT_GT(straddle.rect.right, 639);
    EXPECT_GT(straddle.rect.left, -100000);
    EXPECT_LT(straddle.rect.right, 100000);
}

TEST_F(ScreenRectsTest, BoxBehindNearButNotReportedOutside)
{
    // The normalised camera tests boxes as spheres: this one reaches past near, its corners do not.
    view.SetMode(CAMERA_NORMALISED);
    C3DFrame frame;
    C3DBox flat(C3DVector(0, 0, 0), { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 0.001f, 0.001f, 0.1f);
    flat.radius = 5.0f;
    ASSERT_NE(view.ClipBox(C3DTransform(view.m_Frame, frame, TRANSFORM_ALL), flat) & CLIP_OUTSIDE,
        uint32_t(CLIP_OUTSIDE));
    CScreenRectHit r = ProjectBoxRect(view, frame, flat);
    EXPECT_FALSE(r.hit);
    EXPECT_EQ(r.rect, CScreenRect(0, 0, 0, 0));
}

TEST_F(ScreenRectsTest, BoundsAreTruncatedBeforeTheMargin)
{
    view.SetCenter(0.0f, 0.0f);
    view.SetViewport(CScreenRect(-1000, -1000, 1000, 1000));
    view.SetFocal(C3DVector2(100.0f, 100.0f));
    C3DFrame frame;
    // A flat box at depth 10 from x = -0.05 to 9.99: pixels -0.5 to 99.9.
    C3DBox flat(C3DVector(4.97f, 0, 10), { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 5.02f, 1.0f, 0.0f);
    CScreenRectHit r = ProjectBoxRect(view, frame, flat);
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.rect.left, -1);
    EXPECT_EQ(r.rect.right, 100);
    EXPECT_EQ(r.rect.top, -11);
    EXPECT_EQ(r.rect.bottom, 11);
}

TEST_F(ScreenRectsTest, SphereRectangles)
{
    const float f = view.m_FocalX;
    const float tangent = 0.1f / std::sqrt(0.99f);
    CScreenRectDepths r = ProjectSphereRect(view, *g_pWorldFrame, C3DVector(0, 0, 10), 1.0f);
    EXPECT_FLOAT_EQ(r.nearInvDepth, 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(r.farInvDepth, 1.0f / 11.0f);
    EXPECT_EQ(r.rect,
        CScreenRect(
            int(320 - f * tangent), int(240 - f * tangent), int(320 + f * tangent), int(240 + f * tangent)));

    // A frame scaled 2: radius 2, the centre at 20.
    C3DFrame scaled(nullptr, C3DVector(0, 0, 0), CQuaternion(), 2.0f);
    CScreenRectDepths s = ProjectSphereRect(view, scaled, C3DVector(0, 0, 10), 1.0f);
    EXPECT_FLOAT_EQ(s.nearInvDepth, 1.0f / 18.0f);
    EXPECT_FLOAT_EQ(s.farInvDepth, 1.0f / 22.0f);
    EXPECT_EQ(s.rect, r.rect);

    // Crossing the near plane: the empty rectangle with 1/near and 1/far.
    view.SetFar(500.0f);
    CScreenRectDepths n = ProjectSphereRect(view, *g_pWorldFrame, C3DVector(0, 0, 1.5f), 1.0f);
    EXPECT_EQ(n.rect, CScreenRect(0, 0, 0, 0));
    EXPECT_EQ(n.nearInvDepth, 1.0f);
    EXPECT_EQ(n.farInvDepth, 1.0f / 500.0f);
}

} // namespace
