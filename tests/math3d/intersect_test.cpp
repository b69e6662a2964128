#include "Near.h"
#include "math3d/Intersect.h"
#include "math3d/LinePlane.h"

namespace {

// The triangle in the plane z = 0 whose front faces +z.
const C3DVector V0(0, 0, 0), V1(1, 0, 0), V2(0, 1, 0);

TEST(TriangleIntersect, Table)
{
    struct Case {
        const char* what;
        C3DVector p0, p1;
        uint32_t cull;
        uint32_t segmentFlags; // RayTriangleIntersect
        uint32_t lineFlags; // LineTriangleIntersect
        C3DVector point; // when hit
    } cases[] = {
        { "front, mask 1", C3DVector(0.25f, 0.25f, 1), C3DVector(0.25f, 0.25f, -1), 1, 9, 9,
            C3DVector(0.25f, 0.25f, 0) },
        { "front, mask 3", C3DVector(0.25f, 0.25f, 1), C3DVector(0.25f, 0.25f, -1), 3, 9, 9,
            C3DVector(0.25f, 0.25f, 0) },
        { "front, mask 2", C3DVector(0.25f, 0.25f, 1), C3DVector(0.25f, 0.25f, -1), 2, 0, 0, C3DVector() },
        { "back, mask 2", C3DVector(0.25f, 0.25f, -1), C3DVector(0.25f, 0.25f, 1), 2, 10, 10,
            C3DVector(0.25f, 0.25f, 0) },
        { "back, mask 3", C3DVector(0.25f, 0.25f, -1), C3DVector(0.25f, 0.25f, 1), 3, 10, 10,
            C3DVector(0.25f, 0.25f, 0) },
        { "back, mask 1", C3DVector(0.25f, 0.25f, -1), C3DVector(0.25f, 0.25f, 1), 1, 0, 0, C3DVector() },
        { "mask 0", C3DVector(0.25f, 0.25f, 1), C3DVector(0.25f, 0.25f, -1), 0, 0, 0, C3DVector() },
        { "ends on it", C3DVector(0.25f, 0.25f, 1), C3DVector(0.25f, 0.25f, 0), 3, 9, 9,
            C3DVector(0.25f, 0.25f, 0) },
        { "starts on it", C3DVector(0.25f, 0.25f, 0), C3DVector(0.25f, 0.25f, -1), 3, 9, 9,
            C3DVector(0.25f, 0.25f, 0) },
        { "stops short", C3DVector(0.25f, 0.25f, 2), C3DVector(0.25f, 0.25f, 1), 3, 0, 9,
            C3DVector(0.25f, 0.25f, 0) },
        { "behind p0", C3DVector(0.25f, 0.25f, -1), C3DVector(0.25f, 0.25f, -2), 3, 0, 9,
            C3DVector(0.25f, 0.25f, 0) },
        { "vertex", C3DVector(0, 0, 1), C3DVector(0, 0, -1), 3, 9, 9, C3DVector(0, 0, 0) },
        { "edge v = 0", C3DVector(0.5f, 0, 1), C3DVector(0.5f, 0, -1), 3, 9, 9, C3DVector(0.5f, 0, 0) },
        { "edge u + v = 1", C3DVector(0.5f, 0.5f, 1), C3DVector(0.5f, 0.5f, -1), 3, 9, 9,
            C3DVector(0.5f, 0.5f, 0) },
        { "outside", C3DVector(0.75f, 0.75f, 1), C3DVector(0.75f, 0.75f, -1), 3, 0, 0, C3DVector() },
        { "in the plane", C3DVector(-1, 0.25f, 0), C3DVector(2, 0.25f, 0), 3, 0, 0, C3DVector() },
        { "zero length", C3DVector(0.25f, 0.25f, 0), C3DVector(0.25f, 0.25f, 0), 3, 0, 0, C3DVector() },
    };
    for (const Case& c : cases) {
        const C3DContact segment = RayTriangleIntersect(c.p0, c.p1, V0, V1, V2, c.cull);
        const C3DContact line = LineTriangleIntersect(c.p0, c.p1, V0, V1, V2, c.cull);
        EXPECT_EQ(segment.flags, c.segmentFlags) << c.what;
        EXPECT_EQ(line.flags, c.lineFlags) << c.what;
        EXPECT_TRUE(VectorNear(segment.point, c.segmentFlags ? c.point : c.p0, 1e-6f)) << c.what;
        EXPECT_TRUE(VectorNear(line.point, c.lineFlags ? c.point : c.p0, 1e-6f)) << c.what;
        EXPECT_EQ(SegmentHitsTriangle(c.p0, c.p1, V0, V1, V2, c.cull), c.segmentFlags != 0) << c.what;
        EXPECT_EQ(LineHitsTriangle(c.p0, c.p1, V0, V1, V2, c.cull), c.lineFlags != 0) << c.what;
    }
    // A flat triangle misses.
    EXPECT_EQ(RayTriangleIntersect(C3DVector(0, 0, 1), C3DVector(0, 0, -1), V0, V1, V1 * 2.0f, 3).flags, 0u);
}

TEST(TriangleIntersect, ZoneQuadDiagonalHitsBothTriangles)
{
    // The zone quad V0..V3 is picked with the triangles (V0, V1, V2) and (V2, V3, V0).
    const C3DVector q0(-1, -1, 5), q1(1, -1, 5), q2(1, 1, 5), q3(-1, 1, 5);
    // Exact float points on the diagonal from q2 to q0.
    for (float k : { -0.5f, 0.0f, 0.25f, 0.75f }) {
        const C3DVector p1(k, k, 10);
        EXPECT_EQ(RayTriangleIntersect(C3DVector(k, k, 0), p1, q0, q1, q2, 3).flags, 10u) << k;
        EXPECT_EQ(RayTriangleIntersect(C3DVector(k, k, 0), p1, q2, q3, q0, 3).flags, 10u) << k;
    }
}

TEST(SphereTests, Table)
{
    const C3DVector o(0, 0, 0);
    EXPECT_FALSE(SpheresIntersect(o, 1, C3DVector(2, 0, 0), 1));
    EXPECT_TRUE(SpheresIntersect(o, 1, C3DVector(1.999f, 0, 0), 1));
    EXPECT_FALSE(PointInSphere(C3DVector(0, 3, 0), o, 3));
    EXPECT_TRUE(PointInSphere(C3DVector(0, 2.99f, 0), o, 3));
    const C3DPenetration apart = SpherePenetration(o, 1, C3DVector(3, 0, 0), 1);
    EXPECT_EQ(apart.depth, -1.0f);
    EXPECT_FALSE(apart.hit);
    const C3DPenetration deep = SpherePenetration(o, 2, C3DVector(3, 0, 0), 2);
    EXPECT_EQ(deep.depth, 1.0f);
    EXPECT_TRUE(deep.hit);
    // Tangent lines and segments do not touch; a segment stopping short does not either.
    EXPECT_FALSE(SphereTouchesLine(C3DVector(-5, 1, 0), C3DVector(5, 1, 0), o, 1));
    EXPECT_TRUE(SphereTouchesLine(C3DVector(-5, 0.9f, 0), C3DVector(5, 0.9f, 0), o, 1));
    EXPECT_TRUE(SphereTouchesLine(C3DVector(3, 0.5f, 0), C3DVector(5, 0.5f, 0), o, 1));
    EXPECT_FALSE(SphereTouchesSegment(C3DVector(3, 0.5f, 0), C3DVector(5, 0.5f, 0), o, 1));
    EXPECT_TRUE(SphereTouchesSegment(C3DVector(0.5f, 0.5f, 0), C3DVector(5, 0.5f, 0), o, 1));
}

TEST(SphereTests, LineSphereCrossings)
{
    const C3DVector c(1, 2, 3);
    struct Case {
        C3DVector a, b;
        bool hit;
        C3DVector nearPoint, farPoint;
    } cases[] = {
        { C3DVector(-9, 2, 3), C3DVector(9, 2, 3), true, C3DVector(-1, 2, 3), C3DVector(3, 2, 3) },
        { C3DVector(9, 2, 3), C3DVector(12, 2, 3), true, C3DVector(-1, 2, 3),
            C3DVector(3, 2, 3) }, // behind a
        { C3DVector(-9, 4, 3), C3DVector(9, 4, 3), false, C3DVector(), C3DVector() }, // tangent
        { C3DVector(5, 5, 5), C3DVector(5, 5, 5), false, C3DVector(), C3DVector() }, // no direction
    };
    for (const Case& k : cases) {
        const C3DHit first = LineSphereIntersect(k.a, k.b, c, 2);
        const C3DHitPair both = LineSphereIntersections(k.a, k.b, c, 2);
        EXPECT_EQ(first.hit, k.hit);
        EXPECT_EQ(both.hit, k.hit);
        EXPECT_TRUE(VectorNear(first.point, k.hit ? k.nearPoint : k.a, 1e-5f));
        EXPECT_TRUE(VectorNear(both.first, k.hit ? k.farPoint : k.a, 1e-5f));
        EXPECT_TRUE(VectorNear(both.second, k.hit ? k.nearPoint : k.a, 1e-5f));
    }
}

TEST(PlaneIntersect, Table)
{
    const C3DVector n(0, 0, 1), q(0, 0, 0);
    struct Case {
        C3DVector a, b;
        bool line, lineD, segment;
        C3DVector point;
    } cases[] = {
        { C3DVector(0, 0, 5), C3DVector(0, 0, -5), true, true, true, C3DVector(0, 0, 0) },
        { C3DVector(1, 2, 5), C3DVector(1, 2, 3), true, true, false, C3DVector(1, 2, 0) }, // one side
        { C3DVector(1, 2, 0), C3DVector(1, 2, 3), true, true, false, C3DVector(1, 2, 0) }, // end on the plane
        { C3DVector(0, 0, 1), C3DVector(5, 0, 1), false, false, false, C3DVector() }, // parallel
        { C3DVector(0, 0, 1), C3DVector(5, 0, 1.0005f), true, false, false,
            C3DVector(-10000, 0, 0) }, // nearly
        { C3DVector(3, 3, 3), C3DVector(3, 3, 3), false, false, false, C3DVector() }, // no direction
    };
    for (const Case& c : cases) {
        const C3DHit line = LinePlaneIntersect(c.a, c.b, n, q);
        const C3DHit lineD = LinePlaneIntersect(c.a, c.b, n, 0.0f);
        EXPECT_EQ(line.hit, c.line);
        EXPECT_EQ(lineD.hit, c.lineD);
        if (c.line)
            EXPECT_TRUE(VectorNear(line.point, c.point, 1.0f));
        else
            EXPECT_TRUE(VectorNear(line.point, c.a, 0));
        if (c.lineD)
            EXPECT_TRUE(VectorNear(lineD.point, c.point, 1e-5f));
        else
            EXPECT_TRUE(VectorNear(lineD.point, c.a, 0));
        for (const C3DHit& s :
            { SegmentPlaneIntersect(c.a, c.b, n, q), SegmentPlaneIntersect(c.a, c.b, n, 0.0f) }) {
            EXPECT_EQ(s.hit, c.segment);
            EXPECT_TRUE(VectorNear(s.point, c.segment ? c.point : c.a, 1e-5f));
        }
    }
    // The (normal, distance) plane z = 2 given by a normal of length 2.
    const C3DHit shifted
        = LinePlaneIntersect(C3DVector(0, 0, 5), C3DVector(0, 0, -5), C3DVector(0, 0, 2), 4.0f);
    EXPECT_TRUE(VectorNear(shifted.point, C3DVector(0, 0, 2), 1e-6f));
    const C3DHit empty = MakeEmptyHit(C3DVector(1, 1, 1), C3DVector(2, 2, 2), n, 3.0f);
    EXPECT_FALSE(empty.hit);
    EXPECT_TRUE(VectorNear(empty.point, C3DVector(), 0));
    EXPECT_FALSE(MakeEmptyHit(C3DVector(1, 1, 1), C3DVector(2, 2, 2), n, q).hit);
}

TEST(CylinderIntersect, Table)
{
    const C3DVector a2(0, 0, -1), b2(0, 0, 1); // the z axis
    const float s = std::sqrt(0.75f);
    struct Case {
        C3DVector a1, b1;
        bool hit;
        C3DVector first; // LineCylinderIntersect: on a1's side
        C3DVector plus, minus; // LineCylinderIntersections
    } cases[] = {
        { C3DVector(-5, 0.5f, 0), C3DVector(5, 0.5f, 0), true, C3DVector(-s, 0.5f, 0), C3DVector(s, 0.5f, 0),
            C3DVector(-s, 0.5f, 0) },
        { C3DVector(5, 0.5f, 0), C3DVector(-5, 0.5f, 0), true, C3DVector(s, 0.5f, 0), C3DVector(s, 0.5f, 0),
            C3DVector(-s, 0.5f, 0) },
        // Through the axis: the crossings at the radius on each side.
        { C3DVector(0, -5, 2), C3DVector(0, 5, 2), true, C3DVector(0, -1, 2), C3DVector(0, 1, 2),
            C3DVector(0, -1, 2) },
        // At exactly the radius: no crossing.
        { C3DVector(-5, 1, 0), C3DVector(5, 1, 0), false, C3DVector(), C3DVector(), C3DVector() },
        // Parallel to the axis, inside or outside: no crossing.
        { C3DVector(0.5f, 0, 0), C3DVector(0.5f, 0, 3), false, C3DVector(), C3DVector(), C3DVector() },
        { C3DVector(5, 0, 0), C3DVector(5, 0, 3), false, C3DVector(), C3DVector(), C3DVector() },
        // No direction.
        { C3DVector(0.5f, 0, 0), C3DVector(0.5f, 0, 0), false, C3DVector(), C3DVector(), C3DVector() },
    };
    for (const Case& c : cases) {
        const C3DHit one = LineCylinderIntersect(c.a1, c.b1, a2, b2, 1.0f);
        const C3DHitPair two = LineCylinderIntersections(c.a1, c.b1, a2, b2, 1.0f);
        EXPECT_EQ(one.hit, c.hit) << c.a1.x << " " << c.a1.y;
        EXPECT_EQ(two.hit, c.hit);
        EXPECT_TRUE(VectorNear(one.point, c.hit ? c.first : c.a1, 1e-5f));
        EXPECT_TRUE(VectorNear(two.first, c.hit ? c.plus : c.a1, 1e-5f));
        EXPECT_TRUE(VectorNear(two.second, c.hit ? c.minus : c.a1, 1e-5f));
    }
}

} // namespace
