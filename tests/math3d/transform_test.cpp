#include "Near.h"
#include "math3d/Frame.h"
#include "math3d/Transform.h"

namespace {

class TransformTest : public testing::Test {
protected:
    void SetUp() override { C3DFrame::ResetWorld(); }
};

TEST_F(TransformTest, AFrameToItselfIsTheIdentity)
{
    C3DFrame f(nullptr, C3DVector(1, -2, 3), CQuaternion(C3DVector(1, 1, 0), 0.7f), 2.5f);
    for (int mode : { 2, 7 }) {
        C3DTransform t(f, f, mode);
        EXPECT_TRUE(VectorNear(t.translation, C3DVector(), 1e-6f));
        EXPECT_TRUE(MatrixNear(t.rotation, C3DMatrix(), 1e-6f));
        EXPECT_EQ(t.scale, 1.0f);
    }
}

TEST_F(TransformTest, OtherModesGiveTheIdentity)
{
    C3DFrame a(nullptr, C3DVector(1, 2, 3), CQuaternion(C3DVector(0, 0, 1), 1.0f), 2.0f);
    C3DFrame b(nullptr, C3DVector(-1, 0, 0), CQuaternion(C3DVector(1, 0, 0), 1.0f), 3.0f);
    for (int mode : { 0, 1, 3, 4, 5, 6, 8 }) {
        C3DTransform t(a, b, mode);
        EXPECT_TRUE(VectorNear(t.translation, C3DVector(), 0)) << mode;
        EXPECT_TRUE(MatrixNear(t.rotation, C3DMatrix(), 0)) << mode;
        EXPECT_EQ(t.scale, 1.0f) << mode;
    }
}

TEST_F(TransformTest, ScaleFoldsIntoTheRotation)
{
    C3DFrame parent(nullptr, C3DVector(), CQuaternion(C3DVector(0, 1, 0), 0.4f), 2.0f);
    C3DFrame same(&parent, C3DVector(), CQuaternion(C3DVector(1, 0, 0), 0.9f), 1.0f);
    C3DFrame triple(&parent, C3DVector(), CQuaternion(C3DVector(1, 0, 0), 0.9f), 3.0f);
    C3DTransform r(parent, triple, 2);
    C3DTransform t1(parent, same, 7);
    C3DTransform t3(parent, triple, 7);
    EXPECT_FLOAT_EQ(t1.scale, 1.0f);
    EXPECT_TRUE(MatrixNear(t1.rotation, r.rotation));
    EXPECT_FLOAT_EQ(t3.scale, 3.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(t3.rotation.m[i][j], 3.0f * r.rotation.m[i][j]);
}

TEST_F(TransformTest, ParentToChildIsTheLocalPlacement)
{
    C3DFrame parent(nullptr, C3DVector(5, 1, -2), CQuaternion(C3DVector(1, 2, 3), 1.3f), 2.0f);
    CQuaternion q(C3DVector(-1, 0, 2), 0.5f);
    C3DFrame child(&parent, C3DVector(1, 2, 3), q, 1.5f);
    C3DTransform t(parent, child, 7);
    EXPECT_TRUE(VectorNear(t.translation, C3DVector(1, 2, 3), 2e-5f));
    EXPECT_FLOAT_EQ(t.scale, 1.5f);
    C3DMatrix expected;
    expected.SetQuaternion(q);
    for (auto& row : expected.m)
        for (float& v : row)
            v *= 1.5f;
    EXPECT_TRUE(MatrixNear(t.rotation, expected, 2e-6f));
}

TEST_F(TransformTest, MapsPointsBetweenUnrelatedFrames)
{
    C3DFrame a(nullptr, C3DVector(5, 1, -2), CQuaternion(C3DVector(1, 2, 3), 1.3f), 2.0f);
    C3DFrame b0(nullptr, C3DVector(-3, 0, 1), CQuaternion(C3DVector(0, 1, 1), -0.8f), 0.5f);
    C3DFrame b(&b0, C3DVector(1, 1, 1), CQuaternion(C3DVector(1, 0, 0), 2.0f), 3.0f);
    C3DTransform t(a, b, 7);
    C3DVector points[] = { { 0, 0, 0 }, { 1, 0, 0 }, { -2, 3, 0.5f } };
    C3DVector mapped[3];
    t.ApplyArray(points, mapped, 3);
    b.UpdateWorld();
    for (int i = 0; i < 3; ++i) {
        // The point of b carried to the world and expressed in a.
        C3DVector world = b.m_WorldPosition + RotateVector(b.m_WorldOrientation, points[i] * b.m_WorldScale);
        C3DFrame probe(nullptr, world);
        EXPECT_TRUE(VectorNear(mapped[i], probe.GetPosition(&a), 1e-4f));
        EXPECT_TRUE(VectorNear(mapped[i], t.Apply(points[i]), 0));
    }
}

} // namespace
