#include "Near.h"
#include "ViewFixture.h"
#include "math3d/Bounds.h"
#include "math3d/ClosestPoints.h"

namespace {

TEST(ClosestPoints, PointsOnLinesAndSegments)
{
    const C3DVector a(0, 0, 0), b(1, 0, 0);
    struct Case {
        C3DVector p;
        C3DVector onLine, onSegment;
        float lineDistance, segmentDistance;
    } cases[] = {
        { C3DVector(0, 1, 0), C3DVector(0, 0, 0), C3DVector(0, 0, 0), 1, 1 },
        { C3DVector(2, 1, 0), C3DVector(2, 0, 0), C3DVector(1, 0, 0), 1, std::sqrt(2.0f) },
        { C3DVector(-3, 0, 4), C3DVector(-3, 0, 0), C3DVector(0, 0, 0), 4, 5 },
        { C3DVector(0.5f, -2, 0), C3DVector(0.5f, 0, 0), C3DVector(0.5f, 0, 0), 2, 2 },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(VectorNear(ClosestPointOnLine(c.p, a, b), c.onLine, 1e-6f));
        EXPECT_TRUE(VectorNear(ClosestPointOnSegment(c.p, a, b), c.onSegment, 1e-6f));
        EXPECT_FLOAT_EQ(DistanceToLine(c.p, a, b), c.lineDistance);
        EXPECT_FLOAT_EQ(SquaredDistanceToLine(c.p, a, b), c.lineDistance * c.lineDistance);
        EXPECT_FLOAT_EQ(DistanceToSegment(c.p, a, b), c.segmentDistance);
        EXPECT_FLOAT_EQ(SquaredDistanceToSegment(c.p, a, b), c.segmentDistance * c.segmentDistance);
    }
    // A segment or line of one point: that point.
    const C3DVector p(4, 5, 6), q(1, 1, 1);
    EXPECT_TRUE(VectorNear(ClosestPointOnSegment(p, q, q), q, 0));
    EXPECT_TRUE(VectorNear(ClosestPointOnLine(p, q, q), q, 0));
    EXPECT_FLOAT_EQ(SquaredDistanceToLine(p, q, q), 9 + 16 + 25);
}

TEST(ClosestPoints, ProjectOnPlane)
{
    EXPECT_TRUE(
        VectorNear(ProjectPointOnPlane(C3DVector(1, 1, 5), C3DVector(0, 0, 2), 4.0f), C3DVector(1, 1, 2), 0));
    EXPECT_TRUE(VectorNear(ProjectPointOnPlane(C3DVector(1, 1, 5), C3DVector(0, 0, 2), C3DVector(7, 7, 2)),
        C3DVector(1, 1, 2), 0));
    EXPECT_TRUE(VectorNear(
        ProjectPointOnPlane(C3DVector(3, 0, 0), C3DVector(1, 1, 0), 0.0f), C3DVector(1.5f, -1.5f, 0), 1e-6f));
    EXPECT_TRUE(
        VectorNear(ProjectPointOnPlane(C3DVector(1, 2, 3), C3DVector(), 4.0f), C3DVector(1, 2, 3), 0));
    EXPECT_TRUE(VectorNear(
        ProjectPointOnPlane(C3DVector(1, 2, 3), C3DVector(), C3DVector(5, 5, 5)), C3DVector(1, 2, 3), 0));
}

TEST(ClosestPoints, TriangleCoordinatesPickTheirProjection)
{
    struct Case {
        C3DVector a, b, c, p;
        float s, t;
    } cases[] = {
        // plane y = 0: (x, z); the point's height is ignored.
        { C3DVector(0, 0, 0), C3DVector(2, 0, 0), C3DVector(0, 0, 4), C3DVector(1, 9, 1), 0.5f, 0.25f },
        // plane z = 0: (x, y).
        { C3DVector(0, 0, 0), C3DVector(2, 0, 0), C3DVector(0, 4, 0), C3DVector(1, 1, 7), 0.5f, 0.25f },
        // plane x = 0: (z, y).
        { C3DVector(0, 0, 0), C3DVector(0, 0, 2), C3DVector(0, 4, 0), C3DVector(5, 1, 1), 0.5f, 0.25f },
        // collinear corners: no projection solves it.
        { C3DVector(0, 0, 0), C3DVector(1, 1, 1), C3DVector(2, 2, 2), C3DVector(5, 1, 1), 0, 0 },
    };
    for (const Case& c : cases) {
        const C3DVector2 st = TriangleCoordinates(c.p, c.a, c.b, c.c);
        EXPECT_FLOAT_EQ(st.u, c.s);
        EXPECT_FLOAT_EQ(st.v, c.t);
    }
}

TEST(ClosestPoints, LinesAndSegments)
{
    struct Case {
        const char* what;
        C3DVector a1, b1, a2, b2;
        C3DVector lineFirst, lineSecond; // ClosestPointsOfLines
        C3DVector first, second; // ClosestPointsOfSegments
    } cases[] = {
        { "crossing", C3DVector(-1, 0, 0), C3DVector(1, 0, 0), C3DVector(0, -1, 0), C3DVector(0, 1, 0),
            C3DVector(0, 0, 0), C3DVector(0, 0, 0), C3DVector(0, 0, 0), C3DVector(0, 0, 0) },
        { "skew", C3DVector(-1, 0, 0), C3DVector(1, 0, 0), C3DVector(0, -1, 1), C3DVector(0, 1, 1),
            C3DVector(0, 0, 0), C3DVector(0, 0, 1), C3DVector(0, 0, 0), C3DVector(0, 0, 1) },
        { "beyond an end", C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(3, -1, 1), C3DVector(3, 1, 1),
            C3DVector(3, 0, 0), C3DVector(3, 0, 1), C3DVector(1, 0, 0), C3DVector(3, 0, 1) },
        { "collinear overlap", C3DVector(0, 0, 0), C3DVector(2, 0, 0), C3DVector(1, 0, 0), C3DVector(3, 0, 0),
            C3DVector(0, 0, 0), C3DVector(0, 0, 0), C3DVector(1.5f, 0, 0), C3DVector(1.5f, 0, 0) },
        { "parallel apart", C3DVector(0, 0, 0), C3DVector(2, 0, 0), C3DVector(5, 1, 0), C3DVector(6, 1, 0),
            C3DVector(0, 0, 0), C3DVector(0, 0, 0), C3DVector(2, 0, 0), C3DVector(5, 1, 0) },
        { "opposed overlap", C3DVector(0, 0, 0), C3DVector(4, 0, 0), C3DVector(3, 1, 0), C3DVector(1, 1, 0),
            C3DVector(0, 0, 0), C3DVector(0, 0, 0), C3DVector(2, 0, 0), C3DVector(2, 1, 0) },
    };
    for (const Case& c : cases) {
        const C3DPointPair lines = ClosestPointsOfLines(c.a1, c.b1, c.a2, c.b2);
        EXPECT_TRUE(VectorNear(lines.first, c.lineFirst, 1e-5f)) << c.what;
        EXPECT_TRUE(VectorNear(lines.second, c.lineSecond, 1e-5f)) << c.what;
        const C3DPointPair segments = ClosestPointsOfSegments(c.a1, c.b1, c.a2, c.b2);
        EXPECT_TRUE(VectorNear(segments.first, c.first, 1e-5f)) << c.what;
        EXPECT_TRUE(VectorNear(segments.second, c.second, 1e-5f)) << c.what;
    }
    // A segment of one point keeps it and finds its nearest point on the other.
    const C3DPointPair dot = ClosestPointsOfSegments(
        C3DVector(5, 5, 0), C3DVector(5, 5, 0), C3DVector(0, 0, 0), C3DVector(10, 0, 0));
    EXPECT_TRUE(VectorNear(dot.first, C3DVector(5, 5, 0), 0));
    EXPECT_TRUE(VectorNear(dot.second, C3DVector(5, 0, 0), 1e-6f));
    const C3DPointPair dot2 = ClosestPointsOfSegments(
        C3DVector(0, 0, 0), C3DVector(10, 0, 0), C3DVector(5, 5, 0), C3DVector(5, 5, 0));
    EXPECT_TRUE(VectorNear(dot2.first, C3DVector(5, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorNear(dot2.second, C3DVector(5, 5, 0), 0));
}

using CameraPoints = ViewFixture;

TEST_F(CameraPoints, ProjectFramePoint)
{
    C3DFrame object(nullptr, C3DVector(0, 0, 10), CQuaternion(), 2.0f);
    const C3DHit centre = ProjectFramePoint(view, object, C3DVector(0, 0, 0));
    EXPECT_TRUE(centre.hit);
    EXPECT_TRUE(VectorNear(centre.point, view.Project(C3DVector(0, 0, 10)), 1e-5f));
    const C3DHit side = ProjectFramePoint(view, object, C3DVector(1, 0, 0));
    EXPECT_TRUE(VectorNear(side.point, view.Project(C3DVector(2, 0, 10)), 1e-4f));
    // Far outside the window: still projected.
    EXPECT_TRUE(ProjectFramePoint(view, object, C3DVector(100, 0, 0)).hit);
    // Behind the near plane: the point comes back unchanged.
    const C3DHit behind = ProjectFramePoint(view, object, C3DVector(0, 0, -5));
    EXPECT_FALSE(behind.hit);
    EXPECT_TRUE(VectorNear(behind.point, C3DVector(0, 0, -5), 0));
}

TEST_F(CameraPoints, CameraSphereConeCosine)
{
    view.GetFrame().SetPosition(nullptr, C3DVector(0, 0, -10));
    C3DFrame object(nullptr, C3DVector(0, 0, 0), CQuaternion(), 2.0f);
    // Radius 5 scaled by 2: the eye 10 away, on the sphere.
    EXPECT_FALSE(CameraSphereConeCosine(view, object, C3DVector(), 5.0f).valid);
    const C3DConeCosine cone = CameraSphereConeCosine(view, object, C3DVector(), 2.5f);
    EXPECT_TRUE(cone.valid);
    EXPECT_FLOAT_EQ(cone.cosine, std::sqrt(3.0f) / 2);
    // A radius of 0 counts as 1 before scaling.
    const C3DConeCosine zero = CameraSphereConeCosine(view, object, C3DVector(), 0.0f);
    EXPECT_FLOAT_EQ(zero.cosine, std::sqrt(96.0f) / 10);
}

} // namespace
