#include "Near.h"
#include "math3d/Bounds.h"
#include "math3d/Frame.h"

namespace {

class BoundsTest : public testing::Test {
protected:
    void SetUp() override { C3DFrame::ResetWorld(); }
};

TEST_F(BoundsTest, BoundsOfPoints)
{
    const C3DBounds empty = BoundsOfPoints({});
    EXPECT_EQ(empty.min.x, 3.4028235e38f);
    EXPECT_EQ(empty.min.z, 3.4028235e38f);
    EXPECT_EQ(empty.max.y, -3.4028235e38f);
    const C3DBounds b = BoundsOfPoints({ C3DVector(1, -2, 3), C3DVector(-1, 5, 0), C3DVector(0, 0, 7) });
    EXPECT_TRUE(VectorNear(b.min, C3DVector(-1, -2, 0), 0));
    EXPECT_TRUE(VectorNear(b.max, C3DVector(1, 5, 7), 0));
}

TEST_F(BoundsTest, AxisBoxOfPoints)
{
    struct Case {
        std::vector<C3DVector> points;
        C3DVector centre;
        float h0, h1, h2;
    } cases[] = {
        { { C3DVector(2, 3, 4) }, C3DVector(2, 3, 4), 0, 0, 0 },
        { { C3DVector(0, 0, 1), C3DVector(4, 2, 1) }, C3DVector(2, 1, 1), 2, 1, 0 },
        { { C3DVector(-1, -2, -3), C3DVector(1, 2, 3) }, C3DVector(0, 0, 0), 1, 2, 3 },
        { {}, C3DVector(), 0, 0, 0 },
    };
    for (const Case& c : cases) {
        const C3DBox box = AxisBoxOfPoints(c.points);
        EXPECT_TRUE(VectorNear(box.centre, c.centre, 0));
        EXPECT_EQ(box.halfExtent[0], c.h0);
        EXPECT_EQ(box.halfExtent[1], c.h1);
        EXPECT_EQ(box.halfExtent[2], c.h2);
        EXPECT_FLOAT_EQ(box.radius, std::sqrt(c.h0 * c.h0 + c.h1 * c.h1 + c.h2 * c.h2));
        EXPECT_TRUE(VectorNear(box.axis[0], C3DVector(1, 0, 0), 0));
        EXPECT_TRUE(VectorNear(box.axis[1], C3DVector(0, 1, 0), 0));
        EXPECT_TRUE(VectorNear(box.axis[2], C3DVector(0, 0, 1), 0));
    }
}

TEST_F(BoundsTest, AxisBoxOfPartsCarriesEveryPartIntoTheTarget)
{
    C3DFrame target(nullptr, C3DVector(10, 0, 0));
    C3DFrame partA(nullptr, C3DVector(0, 0, 0), CQuaternion(), 2.0f);
    C3DFrame partB(nullptr, C3DVector(0, 5, 0));
    C3DPartedVertices parts;
    parts.frames = { &partA, &partB, &partA };
    parts.counts = { 2, 1, 0 };
    parts.vertices = { C3DVector(1, 1, 1), C3DVector(-1, 0, 0), C3DVector(0, 0, 0) };
    const C3DBox box = AxisBoxOfParts(target, parts);
    // World points (2,2,2), (-2,0,0), (0,5,0); in the target: x - 10.
    EXPECT_TRUE(VectorNear(box.centre, C3DVector(-10, 2.5f, 1), 1e-5f));
    EXPECT_NEAR(box.halfExtent[0], 2, 1e-5f);
    EXPECT_NEAR(box.halfExtent[1], 2.5f, 1e-5f);
    EXPECT_NEAR(box.halfExtent[2], 1, 1e-5f);

    // Counts beyond the vertex array stop at the last complete part.
    parts.counts = { 2, 5 };
    const C3DBox cut = AxisBoxOfParts(target, parts);
    EXPECT_NEAR(cut.halfExtent[1], 1, 1e-5f);

    const C3DBox none = AxisBoxOfParts(target, C3DPartedVertices());
    EXPECT_EQ(none.halfExtent[0], -3.4028235e38f);
    EXPECT_TRUE(std::isinf(none.radius));
}

TEST_F(BoundsTest, BoundsChangeFrameThroughTheirCorners)
{
    C3DFrame f(nullptr, C3DVector(1, 2, 3), CQuaternion(C3DVector(0, 0, 1), kPi / 4), 2.0f);
    const C3DBounds local(C3DVector(-1, -1, -1), C3DVector(1, 1, 1));
    const C3DBounds world = BoundsLocalToWorld(f, local);
    const float r = 2.0f * std::sqrt(2.0f);
    EXPECT_TRUE(VectorNear(world.min, C3DVector(1 - r, 2 - r, 1), 1e-5f));
    EXPECT_TRUE(VectorNear(world.max, C3DVector(1 + r, 2 + r, 5), 1e-5f));
    // Back again it grows, never shrinking to the input.
    const C3DBounds back = BoundsWorldToLocal(f, world);
    EXPECT_TRUE(VectorNear(back.min, C3DVector(-2, -2, -1), 1e-5f));
    EXPECT_TRUE(VectorNear(back.max, C3DVector(2, 2, 1), 1e-5f));

    C3DFrame g(nullptr, C3DVector(1, 2, 3), CQuaternion(C3DVector(0, 0, 1), kPi / 4), 2.0f);
    const C3DBounds same = BoundsToFrame(g, f, local);
    EXPECT_TRUE(VectorNear(same.min, local.min, 1e-5f));
    EXPECT_TRUE(VectorNear(same.max, local.max, 1e-5f));
}

TEST_F(BoundsTest, BoxesChangeFrameWithTheZeroToOneRule)
{
    const C3DBox box(
        C3DVector(1, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 0.0f, 1.0f, 3.0f);
    C3DFrame f(nullptr, C3DVector(0, 0, 5), CQuaternion(C3DVector(0, 0, 1), kPi / 2), 2.0f);
    const C3DBox world = BoxLocalToWorld(f, box);
    EXPECT_TRUE(VectorNear(world.centre, C3DVector(0, 2, 5), 1e-5f));
    EXPECT_TRUE(VectorNear(world.axis[0], C3DVector(0, 1, 0), 1e-6f));
    EXPECT_TRUE(VectorNear(world.axis[1], C3DVector(-1, 0, 0), 1e-6f));
    EXPECT_EQ(world.halfExtent[0], 2.0f); // 0 counts as 1
    EXPECT_EQ(world.halfExtent[1], 2.0f);
    EXPECT_EQ(world.halfExtent[2], 6.0f);
    EXPECT_FLOAT_EQ(world.radius, std::sqrt(4.0f + 4.0f + 36.0f));

    const C3DBox local = BoxWorldToLocal(f, world);
    EXPECT_TRUE(VectorNear(local.centre, box.centre, 1e-5f));
    EXPECT_TRUE(VectorNear(local.axis[1], box.axis[1], 1e-6f));
    EXPECT_EQ(local.halfExtent[2], 3.0f);

    C3DFrame flat(nullptr, C3DVector(), CQuaternion(), 0.0f);
    const C3DBox ones = BoxLocalToWorld(flat, box);
    EXPECT_EQ(ones.halfExtent[0], 1.0f);
    EXPECT_EQ(ones.halfExtent[1], 1.0f);
    EXPECT_EQ(ones.halfExtent[2], 1.0f);

    C3DFrame half(nullptr, C3DVector(0, 0, 5), CQuaternion(C3DVector(0, 0, 1), kPi / 2), 4.0f);
    const C3DBox between = BoxToFrame(half, f, box);
    EXPECT_EQ(between.halfExtent[2], 1.5f);
    EXPECT_TRUE(VectorNear(between.centre, C3DVector(0.5f, 0, 0), 1e-5f));
    EXPECT_TRUE(VectorNear(between.axis[0], C3DVector(1, 0, 0), 1e-6f));
}

TEST_F(BoundsTest, SphereConeCosineAndClamp)
{
    struct Case {
        C3DVector eye;
        float cosine;
        bool valid;
    } cases[] = {
        { C3DVector(0, 0, 2), 0.0f, false }, // on the sphere
        { C3DVector(0, 1, 0), 0.0f, false }, // inside
        { C3DVector(4, 0, 0), std::sqrt(3.0f) / 2, true }, // at 2r
    };
    for (const Case& c : cases) {
        const C3DConeCosine cone = SphereConeCosine(c.eye, C3DVector(0, 0, 0), 2.0f);
        EXPECT_EQ(cone.valid, c.valid);
        EXPECT_FLOAT_EQ(cone.cosine, c.cosine);
    }
    EXPECT_EQ(Clamp(5, 0, 1), 1);
    EXPECT_EQ(Clamp(-1, 0, 1), 0);
    EXPECT_EQ(Clamp(0.5f, 0, 1), 0.5f);
    EXPECT_EQ(Clamp(std::nanf(""), 0, 1), 0);
}

} // namespace
