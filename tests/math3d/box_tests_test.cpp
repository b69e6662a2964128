#include "Near.h"
#include "math3d/BoxTests.h"
#include "math3d/Frame.h"

namespace {

C3DBox AxisBox(const C3DVector& centre, float h0, float h1, float h2)
{
    return C3DBox(centre, C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), h0, h1, h2);
}

TEST(BoxPoints, InsideTests)
{
    const C3DBox flat = AxisBox(C3DVector(), 3, 4, 0); // radius 5
    EXPECT_FALSE(PointInBox(C3DVector(3, 4, 0), flat)); // on the bounding sphere
    EXPECT_TRUE(PointInBox(C3DVector(3, 0, 0), flat)); // on a face
    EXPECT_FALSE(PointInBox(C3DVector(1, 1, 0.001f), flat));

    const C3DBox box = AxisBox(C3DVector(1, 1, 1), 2, 2, 2);
    struct Case {
        C3DVector c;
        float r;
        bool inside, touches;
    } cases[] = {
        { C3DVector(1, 1, 1), 1, true, true },
        { C3DVector(2, 1, 1), 1, true, true }, // touches a face from inside
        { C3DVector(2.5f, 1, 1), 1, false, true }, { C3DVector(4, 1, 1), 1, false, true }, // reaches the face
        { C3DVector(4.5f, 1, 1), 1, false, false },
        { C3DVector(3.9f, 3.9f, 1), 1, false, true }, // the widened box accepts near edges
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SphereInBox(c.c, c.r, box), c.inside) << c.c.x << " " << c.c.y;
        EXPECT_EQ(SphereTouchesBox(c.c, c.r, box), c.touches) << c.c.x << " " << c.c.y;
    }
}

TEST(BoxSpheres, LineOfCentres)
{
    const C3DBox box = AxisBox(C3DVector(), 1, 2, 3);
    const C3DHit near = SphereBoxLineOfCentres(C3DVector(0, 0, 5), 2.5f, box);
    EXPECT_TRUE(near.hit);
    EXPECT_TRUE(VectorNear(near.point, C3DVector(0, 0, 3), 1e-6f));
    const C3DHit far = SphereBoxLineOfCentres(C3DVector(0, 0, 5), 2.0f, box);
    EXPECT_FALSE(far.hit);
    EXPECT_TRUE(VectorNear(far.point, C3DVector(0, 0, 5), 0));
}

TEST(BoxSpheres, Contact)
{
    const C3DBox box = AxisBox(C3DVector(), 1, 1, 1);
    struct Case {
        C3DVector c;
        uint8_t mode;
        uint32_t flags;
        C3DVector point;
    } cases[] = {
        { C3DVector(0, 0, 1.5f), 12, 9, C3DVector(0, 0, 1) }, // face
        { C3DVector(0.2f, 0.3f, -1.5f), 12, 9, C3DVector(0.2f, 0.3f, -1) },
        { C3DVector(1.3f, 0, 1.3f), 12, 5, C3DVector(1, 0, 1) }, // edge
        { C3DVector(1.3f, 1.3f, 1.3f), 12, 5, C3DVector(1, 1, 1) }, // corner region: the edge of x and y
        { C3DVector(0.5f, 0, 0), 12, 32, C3DVector(0.5f, 0, 0) }, // inside
        { C3DVector(0.5f, 0, 0), 0, 32, C3DVector(0.5f, 0, 0) },
        { C3DVector(0, 0, 1.5f), 4, 0, C3DVector(0, 0, 1.5f) }, // face not accepted
        { C3DVector(1.3f, 0, 1.3f), 8, 0, C3DVector(1.3f, 0, 1.3f) }, // edge not accepted
        { C3DVector(0, 0, 2.5f), 12, 0, C3DVector(0, 0, 2.5f) }, // beyond the faces
        { C3DVector(1.8f, 0, 1.8f), 12, 0, C3DVector(1.8f, 0, 1.8f) }, // off the edge by more than r
    };
    for (const Case& c : cases) {
        const C3DContact contact = SphereBoxContact(c.c, 1.0f, box, c.mode);
        EXPECT_EQ(contact.flags, c.flags) << c.c.x << " " << c.c.y << " " << c.c.z << " mode " << int(c.mode);
        EXPECT_TRUE(VectorNear(contact.point, c.point, 1e-6f));
    }
}

TEST(BoxSpheres, Sweep)
{
    const C3DBox box = AxisBox(C3DVector(), 1, 1, 1);
    struct Case {
        const char* what;
        C3DVector p, q;
        uint32_t flags;
        C3DVector first, second;
    } cases[] = {
        { "inside", C3DVector(0.5f, 0, 0), C3DVector(5, 0, 0), 32, C3DVector(0.5f, 0, 0),
            C3DVector(0.5f, 0, 0) },
        { "overlapping +x", C3DVector(1.25f, 0.2f, 0), C3DVector(5, 0, 0), 128, C3DVector(1.5f, 0.2f, 0),
            C3DVector(1, 0.2f, 0) },
        { "overlapping -z", C3DVector(0, 0, -1.25f), C3DVector(5, 0, 0), 128, C3DVector(0, 0, -1.5f),
            C3DVector(0, 0, -1) },
        { "face", C3DVector(0, 0, 5), C3DVector(0, 0, -5), 8, C3DVector(0, 0, 1.5f), C3DVector(0, 0, 1) },
        { "face -y", C3DVector(0.2f, -5, 0), C3DVector(0.2f, 0, 0), 8, C3DVector(0.2f, -1.5f, 0),
            C3DVector(0.2f, -1, 0) },
        // The widened box keeps sharp edges: grazing its edge is a face contact.
        { "grazing an edge of the widened box", C3DVector(-5, 1.5f, 1.5f), C3DVector(5, 1.5f, 1.5f), 8,
            C3DVector(-1.5f, 1.5f, 1.5f), C3DVector(-1, 1.5f, 1.5f) },
        { "near an edge", C3DVector(1.4f, 5, 1.4f), C3DVector(1.4f, -5, 1.4f), 8, C3DVector(1.4f, 1.5f, 1.4f),
            C3DVector(1.4f, 1.0f, 1.4f) },
        { "on the plane of a + face", C3DVector(1.5f, 5, 1.4f), C3DVector(1.5f, -5, 1.4f), 0,
            C3DVector(1.5f, -5, 1.4f), C3DVector(1.5f, -5, 1.4f) },
        { "passes", C3DVector(-5, 3, 0), C3DVector(5, 3, 0), 0, C3DVector(5, 3, 0), C3DVector(5, 3, 0) },
        { "stops short", C3DVector(0, 0, 5), C3DVector(0, 0, 2), 0, C3DVector(0, 0, 2), C3DVector(0, 0, 2) },
    };
    for (const Case& c : cases) {
        const C3DContactPair r = SweptSphereBox(c.p, c.q, 0.5f, box);
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_TRUE(VectorNear(r.first, c.first, 1e-6f)) << c.what;
        EXPECT_TRUE(VectorNear(r.second, c.second, 1e-6f)) << c.what;
    }
}

TEST(BoxSegments, EntryAndClip)
{
    const C3DBox box = AxisBox(C3DVector(), 1, 1, 1);
    struct Case {
        const char* what;
        C3DVector p, q;
        bool hit;
        C3DVector point;
    } cases[] = {
        { "through +x", C3DVector(5, 0, 0), C3DVector(0, 0, 0), true, C3DVector(1, 0, 0) },
        { "through -x", C3DVector(-5, 0.5f, 0), C3DVector(0, 0.5f, 0), true, C3DVector(-1, 0.5f, 0) },
        { "through +z", C3DVector(0.2f, 0.1f, 3), C3DVector(0.2f, 0.1f, -3), true, C3DVector(0.2f, 0.1f, 1) },
        { "through an edge", C3DVector(3, 2, 0), C3DVector(-1, 0, 0), true, C3DVector(1, 1, 0) },
        { "p inside", C3DVector(0.5f, 0, 0), C3DVector(5, 0, 0), false, C3DVector() },
        { "both beyond one face", C3DVector(2, 0, 0), C3DVector(3, 0, 0), false, C3DVector() },
        { "p on a + face plane", C3DVector(1, 0, 0), C3DVector(0, 0, 0), false, C3DVector() },
        { "misses the face", C3DVector(5, 3, 0), C3DVector(0, 3, 0), false, C3DVector() },
    };
    for (const Case& c : cases) {
        const C3DHit h = SegmentBoxEntry(c.p, c.q, box);
        EXPECT_EQ(h.hit, c.hit) << c.what;
        EXPECT_TRUE(VectorNear(h.point, c.hit ? c.point : c.p, 1e-6f)) << c.what;
    }

    const C3DHitPair through = ClipSegmentToBox(C3DVector(-5, 0.5f, 0), C3DVector(5, 0.5f, 0), box);
    EXPECT_TRUE(through.hit);
    EXPECT_TRUE(VectorNear(through.first, C3DVector(-1, 0.5f, 0), 1e-6f));
    EXPECT_TRUE(VectorNear(through.second, C3DVector(1, 0.5f, 0), 1e-6f));
    const C3DHitPair out = ClipSegmentToBox(C3DVector(0, 0, 0.5f), C3DVector(0, 0, 5), box);
    EXPECT_TRUE(out.hit);
    EXPECT_TRUE(VectorNear(out.first, C3DVector(0, 0, 0.5f), 0));
    EXPECT_TRUE(VectorNear(out.second, C3DVector(0, 0, 1), 1e-6f));
    const C3DHitPair in = ClipSegmentToBox(C3DVector(0, 0, -5), C3DVector(0, 0.5f, 0), box);
    EXPECT_TRUE(in.hit);
    EXPECT_TRUE(VectorNear(in.first, C3DVector(0, 0.4f, -1), 1e-6f));
    const C3DHitPair both = ClipSegmentToBox(C3DVector(0, 0, 0), C3DVector(0.5f, 0, 0), box);
    EXPECT_TRUE(both.hit);
    const C3DHitPair miss = ClipSegmentToBox(C3DVector(-5, 3, 0), C3DVector(5, 3, 0), box);
    EXPECT_FALSE(miss.hit);
    EXPECT_TRUE(VectorNear(miss.first, C3DVector(-5, 3, 0), 0));
    EXPECT_TRUE(VectorNear(miss.second, C3DVector(5, 3, 0), 0));
}

TEST(BoxSegments, OverlapTestsAgreeOnAxisBoxes)
{
    const C3DBox box = AxisBox(C3DVector(1, 1, 1), 1, 1, 1);
    const C3DBounds bounds(C3DVector(0, 0, 0), C3DVector(2, 2, 2));
    struct Case {
        const char* what;
        C3DVector a, b;
        bool overlap;
    } cases[] = {
        { "to the centre", C3DVector(5, 5, 5), C3DVector(1, 1, 1), true },
        { "parallel outside", C3DVector(-1, 3, 0), C3DVector(3, 3, 0), false },
        { "touching a face", C3DVector(-1, 2, 1), C3DVector(3, 2, 1), true },
        { "crossing a corner region", C3DVector(3, -1, 1), C3DVector(-1, 3, 1), true },
        { "passing a corner", C3DVector(3.5f, -0.5f, 1), C3DVector(-0.5f, 3.5f, 1), true },
        { "missing a corner", C3DVector(4, 0.5f, 1), C3DVector(0.5f, 4, 1), false },
        { "inside", C3DVector(0.5f, 0.5f, 0.5f), C3DVector(1.5f, 1.5f, 1.5f), true },
        { "skew miss", C3DVector(-1, 3, -1), C3DVector(3, 3, 3), false },
        { "point inside", C3DVector(1, 1, 1), C3DVector(1, 1, 1), true },
        { "point outside", C3DVector(3, 1, 1), C3DVector(3, 1, 1), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentBoundsOverlap(c.a, c.b, bounds), c.overlap) << c.what;
        if (c.a.x != c.b.x || c.a.y != c.b.y || c.a.z != c.b.z) {
            EXPECT_EQ(SegmentBoxOverlap(c.a, c.b, box), c.overlap) << c.what;
        }
    }
}

class BoxBoxTest : public testing::Test {
protected:
    void SetUp() override { C3DFrame::ResetWorld(); }
};

TEST_F(BoxBoxTest, FifteenAxes)
{
    const float unit[3] = { 0.5f, 0.5f, 0.5f };
    const C3DMatrix identity;
    EXPECT_TRUE(BoxesOverlap(unit, unit, identity, C3DVector()));
    EXPECT_TRUE(BoxesOverlap(unit, unit, identity, C3DVector(1.0f, 0, 0))); // touching
    EXPECT_FALSE(BoxesOverlap(unit, unit, identity, C3DVector(1.01f, 0, 0)));
    EXPECT_FALSE(BoxesOverlap(unit, unit, identity, C3DVector(0, 0, -1.01f)));

    // Two thin bars crossing one above the other, each turned 45 degrees about
    // its length so that edges face each other: only A0 x B0 (the z axis) separates them.
    const float c = std::sqrt(0.5f);
    const C3DVector a[3] = { C3DVector(1, 0, 0), C3DVector(0, c, c), C3DVector(0, -c, c) };
    const C3DVector b[3] = { C3DVector(0, 1, 0), C3DVector(c, 0, -c), C3DVector(c, 0, c) };
    C3DMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = DotProduct(a[i], b[j]);
    const float bar[3] = { 2.0f, 0.1f, 0.1f };
    for (float lift : { 0.3f, 0.25f }) {
        const C3DVector offset(0, 0, lift);
        const C3DVector t(DotProduct(offset, a[0]), DotProduct(offset, a[1]), DotProduct(offset, a[2]));
        // The edges reach 0.1 sqrt(2) each: apart at 0.3, interpenetrating at 0.25.
        EXPECT_EQ(BoxesOverlap(bar, bar, r, t), lift < 0.2828f) << lift;
    }
}

TEST_F(BoxBoxTest, FramedBoxesMatchOneFrame)
{
    const C3DBox a(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 0.5f, 0.5f, 0.5f);
    C3DFrame fa(nullptr, C3DVector(10, 0, 0), CQuaternion(C3DVector(0, 1, 0), 0.3f), 1.0f);
    const CQuaternion turn(C3DVector(0, 0, 1), 0.7f);
    const C3DBox b(C3DVector(0.2f, 0, 0), RotateVector(turn, C3DVector(1, 0, 0)),
        RotateVector(turn, C3DVector(0, 1, 0)), C3DVector(0, 0, 1), 0.5f, 0.5f, 0.5f);
    for (float gap : { 0.9f, 1.2f, 1.5f, 3.0f }) {
        // Box B placed in its own frame, and the same box carried into frame A.
        C3DFrame fb(&fa, C3DVector(gap, 0, 0), CQuaternion(C3DVector(1, 0, 0), 0.4f), 1.0f);
        const CQuaternion q = CQuaternion(C3DVector(1, 0, 0), 0.4f);
        const C3DBox inA(RotateVector(q, b.centre) + C3DVector(gap, 0, 0), RotateVector(q, b.axis[0]),
            RotateVector(q, b.axis[1]), RotateVector(q, b.axis[2]), 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(FrameBoxesOverlap(fa, a, fb, b), FrameBoxesOverlap(fa, a, fa, inA)) << gap;
    }
    // Frame B scaled by 2: box B's extents count double.
    C3DFrame fb2(nullptr, C3DVector(11.4f, 0, 0), CQuaternion(C3DVector(0, 1, 0), 0.3f), 2.0f);
    const C3DBox small(
        C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(FrameBoxesOverlap(fa, a, fb2, small)); // gap 1.4 < 0.5 + 1.0
    C3DFrame fb1(nullptr, C3DVector(11.4f, 0, 0), CQuaternion(C3DVector(0, 1, 0), 0.3f), 1.0f);
    EXPECT_FALSE(FrameBoxesOverlap(fa, a, fb1, small));
    // Far apart: the bounding spheres already separate them.
    C3DFrame far(nullptr, C3DVector(100, 0, 0));
    EXPECT_FALSE(FrameBoxesOverlap(fa, a, far, small));
}

} // namespace
