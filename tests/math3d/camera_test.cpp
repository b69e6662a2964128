#include "Near.h"
#include "ViewFixture.h"
#include "math3d/Camera.h"
#include "math3d/DbRecords.h"
#include "math3d/Transform.h"

#include <cmath>

namespace {

using CameraTest = ViewFixture;

TEST_F(CameraTest, Defaults)
{
    C3DCamera c;
    EXPECT_EQ(c.m_Mode, 1);
    EXPECT_EQ(c.m_Near, 1.0f);
    EXPECT_EQ(c.m_Far, 32000.0f);
    EXPECT_FLOAT_EQ(c.m_FieldOfView, 0.42222223f * kPi);
    EXPECT_EQ(c.m_Width, 640);
    EXPECT_EQ(c.m_Height, 480);
    EXPECT_EQ(c.m_AspectNum, 4);
    EXPECT_EQ(c.m_AspectDen, 3);
    const float focal = 640.0f / (2.0f * std::tan(38.0f * kPi / 180.0f));
    EXPECT_NEAR(c.m_FocalX, 409.58f, 0.01f);
    EXPECT_NEAR(c.m_FocalX, focal, 1e-3f);
    EXPECT_EQ(c.m_FocalX, c.m_FocalY);
    EXPECT_EQ(c.m_Viewport, CScreenRect(0, 0, 0, 0));
    EXPECT_TRUE(c.m_Name.empty());
    EXPECT_EQ(c.m_Frame.GetParent(), g_pWorldFrame);
}

TEST_F(CameraTest, SettersKeepTheirRules)
{
    view.SetNear(0.5f);
    EXPECT_EQ(view.m_Near, 1.0f);
    view.SetNear(10.0f);
    view.SetFar(110.0f);
    EXPECT_FLOAT_EQ(view.m_DepthA, 1.1f);
    EXPECT_FLOAT_EQ(view.m_DepthB, 11.0f);

    view.SetFieldOfView(1.0f, 800, 450, 16, 9);
    view.SetFieldOfView(1.2f, -1, -1, 4, 3);
    EXPECT_EQ(view.m_Width, 800);
    EXPECT_EQ(view.m_Height, 450);
    EXPECT_EQ(view.m_AspectNum, 16);
    EXPECT_EQ(view.m_AspectDen, 9);
    EXPECT_FLOAT_EQ(view.m_FocalX, 400.0f / std::tan(0.6f));
    EXPECT_FLOAT_EQ(view.m_FocalY, view.m_FocalX);
    // A screen whose pixel ratio differs from the aspect gets non-square focal lengths.
    view.SetAspectNumerator(4);
    view.SetAspectDenominator(3);
    EXPECT_FLOAT_EQ(view.m_FocalY, view.m_FocalX * (800.0f / 450.0f) / (4.0f / 3.0f));
    // Normalised mode: focal length for a unit-wide screen.
    view.SetMode(CAMERA_NORMALISED);
    EXPECT_FLOAT_EQ(view.m_FocalX, 0.5f / std::tan(0.6f));
}

TEST_F(CameraTest, ProjectionRoundTrips)
{
    view.SetNear(2.0f);
    view.SetFar(500.0f);
    const C3DVector points[] = { { 0, 0, 2 }, { 10, -20, 50 }, { -3, 7, 499 }, { 100, 100, 3 } };
    for (int mode : { CAMERA_PERSPECTIVE, CAMERA_NORMALISED }) {
        view.SetMode(mode);
        for (const C3DVector& p : points) {
            C3DVector s = view.Project(p);
            EXPECT_FLOAT_EQ(s.z, 1.0f / p.z);
            EXPECT_TRUE(VectorNear(view.Unproject(s), p, 1e-4f * p.z)) << mode;
        }
    }
    view.SetMode(CAMERA_PERSPECTIVE);
    C3DVector4 v = view.ProjectVertex(C3DVector(10, -20, 50));
    C3DVector s = view.Project(C3DVector(10, -20, 50));
    EXPECT_EQ(v.x, s.x);
    EXPECT_EQ(v.y, s.y);
    EXPECT_EQ(v.w, 1.0f / 50.0f);
    EXPECT_NEAR(view.ProjectVertex(C3DVector(1, 1, 2)).z, 0.0f, 1e-6f);
    EXPECT_NEAR(view.ProjectVertex(C3DVector(1, 1, 500)).z, 1.0f, 1e-6f);
    // The depth value is A - B / z: exactly 0 at near and 1 at far, where
    // A - (1 / z) B falls a unit below 0 for some distances.
    const float depthCases[][3]
        = { { 3.0f, 100.0f, 0.0f }, { 7.0f, 5000.0f, 0.0f }, { 10.0f, 32000.0f, 0.0f } };
    for (const auto& c : depthCases) {
        C3DCamera camera;
        camera.SetNear(c[0]);
        camera.SetFar(c[1]);
        EXPECT_EQ(camera.ProjectVertex(C3DVector(0, 0, c[0])).z, 0.0f) << c[0] << " " << c[1];
        EXPECT_EQ(camera.ProjectVertex(C3DVector(0, 0, c[1])).z, camera.m_DepthA - camera.m_DepthB / c[1]);
    }
    // x focal / z, divided rather than multiplied by 1/z.
    {
        C3DCamera camera;
        camera.SetFocal(C3DVector2(409.58f, 409.58f));
        const C3DVector p(1.48f, 3.33f, 1.452f);
        C3DVector s = camera.Project(p);
        EXPECT_EQ(s.x, p.x * 409.58f / p.z);
        EXPECT_EQ(s.x, 417.478241f);
        EXPECT_EQ(camera.ProjectVertex(p).x, s.x);
    }
    // The projection centre is the optical axis.
    EXPECT_TRUE(VectorNear(view.Project(C3DVector(0, 0, 7)), C3DVector(320, 240, 1.0f / 7.0f), 0));
    // Unknown modes give zero.
    view.SetMode(3);
    EXPECT_TRUE(VectorNear(view.Project(C3DVector(1, 2, 3)), C3DVector(), 0));
    EXPECT_TRUE(VectorNear(view.Unproject(C3DVector(1, 2, 3)), C3DVector(), 0));
    EXPECT_EQ(view.ClipPoint(C3DVector(0, 0, -5)), 0u);
}

TEST_F(CameraTest, EyeProjection)
{
    view.SetMode(CAMERA_EYE);
    view.SetFocal(C3DVector2(100.0f, 100.0f));
    view.SetEyePoint(C3DVector(0, 0, -10));
    // Points on the plane z = 0 project as in mode 2; the others along the line from the eye.
    C3DVector onPlane = view.Project(C3DVector(1, 2, 0));
    EXPECT_FLOAT_EQ(onPlane.x, 420.0f);
    EXPECT_FLOAT_EQ(onPlane.y, 440.0f);
    C3DVector s = view.Project(C3DVector(2, 0, 10));
    EXPECT_FLOAT_EQ(s.x, 320.0f + 100.0f);
    view.SetFar(50.0f);
    view.SetMode(CAMERA_EYE_FAR);
    EXPECT_EQ(view.m_Far, -60.0f);
}

TEST_F(CameraTest, ClipPoint)
{
    view.SetNear(5.0f);
    view.SetFar(1000.0f);
    const float f = view.m_FocalX;
    // x on the screen at pixel px for depth z.
    auto atPixelX = [&](float px, float z) { return (px - 320.0f) * z / f; };
    auto atPixelY = [&](float py, float z) { return (py - 240.0f) * z / f; };
    struct Case {
        C3DVector p;
        uint32_t code;
    };
    const Case cases[] = {
        { { 0, 0, 5 }, 0 },
        { { 0, 0, 1000 }, 0 },
        { { 0, 0, 4.9f }, CLIP_NEAR },
        { { 0, 0, 1001 }, CLIP_FAR },
        // One pixel outside the viewport is still inside; two are not.
        { { atPixelX(-0.9f, 100), 0, 100 }, 0 },
        { { atPixelX(-2, 100), 0, 100 }, CLIP_LEFT },
        { { atPixelX(639.9f, 100), 0, 100 }, 0 },
        { { atPixelX(640.5f, 100), 0, 100 }, CLIP_RIGHT },
        { { 0, atPixelY(-2, 100), 100 }, CLIP_TOP },
        { { 0, atPixelY(482, 100), 100 }, CLIP_BOTTOM },
        { { atPixelX(-50, 2000), atPixelY(600, 2000), 2000 }, CLIP_LEFT | CLIP_BOTTOM | CLIP_FAR },
        // Behind the eye the side tests still run.
        { { 10, 0, -10 }, CLIP_NEAR | CLIP_RIGHT | CLIP_TOP },
    };
    for (const auto& c : cases)
        EXPECT_EQ(view.ClipPoint(c.p), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
    // Normalised mode compares the projected point with the viewport.
    view.SetMode(CAMERA_NORMALISED);
    const float fn = view.m_FocalX;
    EXPECT_EQ(view.ClipPoint(C3DVector(-320.5f / fn, 0, 10)), CLIP_LEFT);
    EXPECT_EQ(view.ClipPoint(C3DVector(-319.5f / fn, 0, 10)), 0u);
    EXPECT_EQ(view.ClipPoint(C3DVector(0, 240.5f / fn, 10)), CLIP_BOTTOM);
}

TEST_F(CameraTest, ClipSphere)
{
    view.SetNear(5.0f);
    view.SetFar(1000.0f);
    struct Case {
        C3DVector c;
        float r;
        uint32_t code;
    };
    const Case cases[] = {
        { { 0, 0, 100 }, 10, 0 },
        { { 0, 0, 3 }, 2, CLIP_OUTSIDE }, // touches near from the front
        { { 0, 0, 4.5f }, 1, CLIP_NEAR },
        { { 0, 0, 1000 }, 0, CLIP_FAR },
        { { 0, 0, 1010 }, 10, CLIP_FAR },
        { { 0, 0, 1010 }, 9, CLIP_OUTSIDE },
        { { 0, 0, 990 }, 20, CLIP_FAR },
        // Centre at or before near and reaching beyond far: both bits.
        { { 0, 0, 4 }, 2000, CLIP_NEAR | CLIP_FAR | CLIP_LEFT | CLIP_RIGHT | CLIP_TOP | CLIP_BOTTOM },
    };
    for (const auto& c : cases)
        EXPECT_EQ(view.ClipSphere(c.c, c.r), c.code) << c.c.z << " " << c.r;

    // Outside a side plane by exactly r gives the plane's bit, by more gives 64.
    struct Side {
        C3DVector centre;
        const C3DVector& normal;
        uint32_t bit;
    };
    const Side sides[] = {
        { { -400, 0, 500 }, view.m_LeftPlane, CLIP_LEFT },
        { { 400, 0, 500 }, view.m_RightPlane, CLIP_RIGHT },
        { { 0, -300, 500 }, view.m_TopPlane, CLIP_TOP },
        { { 0, 300, 500 }, view.m_BottomPlane, CLIP_BOTTOM },
    };
    for (const Side& side : sides) {
        const C3DVector& n = side.normal;
        const C3DVector& c = side.centre;
        const float distance = (side.bit == CLIP_LEFT || side.bit == CLIP_RIGHT) ? n.x * c.x + n.z * c.z
                                                                                 : n.y * c.y + n.z * c.z;
        ASSERT_GT(distance, 0.0f);
        EXPECT_EQ(view.ClipSphere(c, distance), side.bit);
        EXPECT_EQ(view.ClipSphere(c, std::nextafter(distance, 0.0f)), uint32_t(CLIP_OUTSIDE));
    }

    // Normalised mode works on the projected centre and scaled radius.
    view.SetMode(CAMERA_NORMALISED);
    const float f = view.m_FocalX;
    EXPECT_EQ(view.ClipSphere(C3DVector(-330.0f / f, 0, 100), 11.0f / f), CLIP_LEFT);
    EXPECT_EQ(view.ClipSphere(C3DVector(-330.0f / f, 0, 100), 9.0f / f), CLIP_OUTSIDE);
    EXPECT_EQ(view.ClipSphere(C3DVector(0, 250.0f / f, 100), 11.0f / f), CLIP_BOTTOM);
    // Inside the viewport a crossing radius sets no bit.
    EXPECT_EQ(view.ClipSphere(C3DVector(-310.0f / f, 0, 100), 20.0f / f), 0u);
    view.SetMode(CAMERA_EYE);
    EXPECT_EQ(view.ClipSphere(C3DVector(0, 0, -100), 1), 0u);
}

TEST_F(CameraTest, ClipBox)
{
    view.SetNear(5.0f);
    view.SetFar(1000.0f);
    C3DFrame boxFrame(nullptr, C3DVector(0, 0, 0), CQuaternion(C3DVector(0, 1, 0), 0.5f));
    C3DTransform t(view.m_Frame, boxFrame, TRANSFORM_ALL);
    auto box = [](C3DVector c, float h) { return C3DBox(c, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, h, h, h); };
    C3DTransform identity;
    EXPECT_EQ(view.ClipBox(identity, box({ 0, 0, 100 }, 10)), 0u);
    EXPECT_EQ(view.ClipBox(identity, box({ 0, 0, 3 }, 1.9f)), CLIP_OUTSIDE);
    EXPECT_EQ(view.ClipBox(identity, box({ 0, 0, 8 }, 4)) & (CLIP_NEAR | CLIP_FAR), uint32_t(CLIP_NEAR));
    EXPECT_EQ(view.ClipBox(identity, box({ 0, 0, 995 }, 10)), CLIP_FAR);
    EXPECT_EQ(view.ClipBox(identity, box({ 0, 0, 1020 }, 10)), CLIP_OUTSIDE);
    EXPECT_EQ(view.ClipBox(identity, box({ -1000, 0, 100 }, 10)), CLIP_OUTSIDE);
    EXPECT_EQ(view.ClipBox(identity, box({ -80, 0, 100 }, 10)), CLIP_LEFT);
    // Centre at or before near, reaching beyond far: bit 16 but not 32 (a sphere gets both).
    C3DBox deep(C3DVector(0, 0, 4), { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 1, 1, 2000);
    EXPECT_EQ(view.ClipBox(identity, deep) & (CLIP_NEAR | CLIP_FAR), uint32_t(CLIP_NEAR));
    EXPECT_EQ(view.ClipSphere(C3DVector(0, 0, 4), deep.radius) & (CLIP_NEAR | CLIP_FAR),
        uint32_t(CLIP_NEAR | CLIP_FAR));
    // A box of a turned frame seen through the transform, and directly in its frame.
    C3DBox turned = box(RotateVector(CQuaternion(C3DVector(0, 1, 0), -0.5f), C3DVector(-80, 0, 100)), 10);
    EXPECT_EQ(view.ClipBox(t, turned), view.ClipBoxInFrame(boxFrame, turned));
    EXPECT_EQ(view.ClipBoxInFrame(boxFrame, turned), uint32_t(CLIP_LEFT));
    // Normalised mode tests the bounding sphere, a zero radius counting as 1.
    view.SetMode(CAMERA_NORMALISED);
    EXPECT_EQ(view.ClipBox(identity, box({ 0, 0, 5.5f }, 0)), uint32_t(CLIP_NEAR));
}

TEST_F(CameraTest, ClipBoundsInFrame)
{
    view.SetNear(5.0f);
    C3DFrame scaled(nullptr, C3DVector(0, 0, 100), CQuaternion(), 10.0f);
    // Bounds of half diagonal sqrt(3) in a frame scaled 10: a sphere of radius 17.3 at z = 100.
    C3DBounds bounds(C3DVector(-1, -1, -1), C3DVector(1, 1, 1));
    EXPECT_EQ(view.ClipBoundsInFrame(scaled, bounds), 0u);
    scaled.SetPosition(nullptr, C3DVector(0, 0, 20));
    EXPECT_EQ(view.ClipBoundsInFrame(scaled, bounds) & (CLIP_NEAR | CLIP_OUTSIDE), uint32_t(CLIP_NEAR));
    scaled.SetPosition(nullptr, C3DVector(0, 0, -20));
    EXPECT_EQ(view.ClipBoundsInFrame(scaled, bounds), uint32_t(CLIP_OUTSIDE));
    // Moving the camera moves the view volume.
    view.m_Frame.SetPosition(nullptr, C3DVector(0, 0, -200));
    EXPECT_EQ(view.ClipBoundsInFrame(scaled, bounds), 0u);
}

TEST_F(CameraTest, FromSceneRecordAndCopies)
{
    CDbCamera record;
    record.name = "Camera01";
    record.orientation = CQuaternion(C3DVector(0, 1, 0), 0.3f);
    record.position = C3DVector(1, 2, 3);
    record.fieldOfView = 1.0f;
    record.nearDistance = 0.25f;
    record.farDistance = 5000.0f;
    C3DFrame parent(nullptr, C3DVector(9, 9, 9));
    view.m_Frame.SetParent(&parent, false);
    view.SetFieldOfView(0.8f, 800, 600, 4, 3);
    InitCameraFromDb(record, view);
    EXPECT_EQ(view.m_Name, "Camera01");
    EXPECT_EQ(view.m_FieldOfView, 1.0f);
    EXPECT_EQ(view.m_Width, 800);
    EXPECT_EQ(view.m_Near, 1.0f);
    EXPECT_EQ(view.m_Far, 5000.0f);
    EXPECT_TRUE(VectorNear(view.m_Frame.GetPosition(nullptr), C3DVector(1, 2, 3), 1e-5f));
    EXPECT_TRUE(QuaternionNear(view.m_Frame.GetOrientation(nullptr), record.orientation));

    C3DCamera copy(view);
    EXPECT_EQ(copy.m_Name, "Camera01");
    EXPECT_EQ(copy.m_FocalX, view.m_FocalX);
    EXPECT_EQ(copy.m_Frame.GetParent(), &parent);
    C3DCamera other;
    other = view;
    EXPECT_EQ(other.m_Viewport, view.m_Viewport);
    EXPECT_TRUE(VectorNear(other.m_Frame.GetPosition(nullptr), C3DVector(1, 2, 3), 1e-5f));
}

} // namespace
