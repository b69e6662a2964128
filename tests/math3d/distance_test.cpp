#include "Near.h"
#include "math3d/Distance.h"

#include <cmath>

namespace {

struct CPairCase {
    const char* what;
    C3DLine p, q;
    float distance, s, t;
};

void CheckPairs(
    float (*op)(const C3DLine&, const C3DLine&, float&, float&), const std::vector<CPairCase>& cases)
{
    for (const CPairCase& c : cases) {
        float s = -7, t = -7;
        EXPECT_NEAR(op(c.p, c.q, s, t), c.distance, 1e-5f) << c.what;
        EXPECT_NEAR(s, c.s, 1e-6f) << c.what;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.what;
    }
}

const C3DLine kXAxis(C3DVector(0, 0, 0), C3DVector(1, 0, 0));

TEST(Distances, Lines)
{
    CheckPairs(LineLineDistance,
        {
            { "skew", C3DLine(C3DVector(-1, 0, 0), C3DVector(2, 0, 0)),
                C3DLine(C3DVector(0, -1, 1), C3DVector(0, 2, 0)), 1, 0.5f, 0.5f },
            { "parallel", kXAxis, C3DLine(C3DVector(4, 3, 0), C3DVector(1, 0, 0)), 3, 4, 0 },
        });
    CheckPairs(LineRayDistance,
        {
            { "ray going away", kXAxis, C3DLine(C3DVector(0, 1, 1), C3DVector(0, 1, 0)), std::sqrt(2.0f), 0,
                0 },
            { "ray crossing", kXAxis, C3DLine(C3DVector(2, -1, 1), C3DVector(0, 1, 0)), 1, 2, 1 },
        });
    CheckPairs(LineSegmentDistance,
        {
            { "segment end", kXAxis, C3DLine(C3DVector(3, -2, 1), C3DVector(0, 1, 0)), std::sqrt(2.0f), 3,
                1 },
            { "segment start", kXAxis, C3DLine(C3DVector(3, 2, 1), C3DVector(0, 1, 0)), std::sqrt(5.0f), 3,
                0 },
            { "interior", kXAxis, C3DLine(C3DVector(3, -1, 1), C3DVector(0, 2, 0)), 1, 3, 0.5f },
        });
}

TEST(Distances, Rays)
{
    CheckPairs(RayRayDistance,
        {
            { "starts", kXAxis, C3DLine(C3DVector(-2, 1, 0), C3DVector(0, 1, 0)), std::sqrt(5.0f), 0, 0 },
            { "interior", kXAxis, C3DLine(C3DVector(2, -1, 1), C3DVector(0, 1, 0)), 1, 2, 1 },
            { "second behind", kXAxis, C3DLine(C3DVector(2, 1, 1), C3DVector(0, 1, 0)), std::sqrt(2.0f), 2,
                0 },
            { "opposed parallel", kXAxis, C3DLine(C3DVector(5, 1, 0), C3DVector(-1, 0, 0)), 1, 5, 0 },
            { "same way parallel", kXAxis, C3DLine(C3DVector(-3, 1, 0), C3DVector(1, 0, 0)), 1, 0, 3 },
        });
    CheckPairs(RaySegmentDistance,
        {
            { "interior", kXAxis, C3DLine(C3DVector(3, -1, 2), C3DVector(0, 2, 0)), 2, 3, 0.5f },
            { "segment end", kXAxis, C3DLine(C3DVector(3, -3, 0), C3DVector(0, 2, 0)), 1, 3, 1 },
            { "behind the ray", kXAxis, C3DLine(C3DVector(-2, -1, 0), C3DVector(0, 2, 0)), 2, 0, 0.5f },
        });
}

TEST(Distances, Segments)
{
    const C3DLine first(C3DVector(0, 0, 0), C3DVector(2, 0, 0));
    const C3DLine second(C3DVector(1, 0, 0), C3DVector(2, 0, 0));
    CheckPairs(SegmentSegmentDistance,
        {
            { "crossing", C3DLine(C3DVector(-1, 0, 0), C3DVector(2, 0, 0)),
                C3DLine(C3DVector(0, -1, 1), C3DVector(0, 2, 0)), 1, 0.5f, 0.5f },
            { "collinear overlap", first, second, 0, 0.5f, 0 },
            { "collinear overlap swapped", second, first, 0, 0, 0.5f },
            { "end to middle", C3DLine(C3DVector(0, 0, 0), C3DVector(1, 0, 0)),
                C3DLine(C3DVector(2, -1, 0), C3DVector(0, 2, 0)), 1, 1, 0.5f },
            { "ends", C3DLine(C3DVector(0, 0, 0), C3DVector(1, 0, 0)),
                C3DLine(C3DVector(2, 1, 0), C3DVector(0, 2, 0)), std::sqrt(2.0f), 1, 0 },
            { "opposed apart", C3DLine(C3DVector(0, 0, 0), C3DVector(1, 0, 0)),
                C3DLine(C3DVector(5, 1, 0), C3DVector(-1, 0, 0)), std::sqrt(10.0f), 1, 1 },
        });
    // Points as segments: a finite answer.
    float s, t;
    EXPECT_FLOAT_EQ(SegmentSegmentDistance(C3DLine(C3DVector(1, 0, 0), C3DVector()),
                        C3DLine(C3DVector(4, 4, 0), C3DVector()), s, t),
        5.0f);
    EXPECT_TRUE(std::isfinite(s) && std::isfinite(t));
}

const C3DTriangle kTriangle(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0));

TEST(Distances, PointTriangle)
{
    struct Case {
        C3DVector p;
        float distance, s, t;
    } cases[] = {
        { C3DVector(0.25f, 0.25f, 2), 2, 0.25f, 0.25f },
        { C3DVector(2, -1, 0), std::sqrt(2.0f), 1, 0 },
        { C3DVector(-1, 3, 0), std::sqrt(5.0f), 0, 1 },
        { C3DVector(-1, -1, 1), std::sqrt(3.0f), 0, 0 },
        { C3DVector(1, 1, 0), std::sqrt(0.5f), 0.5f, 0.5f },
        { C3DVector(0.5f, -1, 0), 1, 0.5f, 0 },
        { C3DVector(-2, 0.5f, 0), 2, 0, 0.5f },
    };
    for (const Case& c : cases) {
        float s, t;
        EXPECT_NEAR(PointTriangleDistance(c.p, kTriangle, s, t), c.distance, 1e-6f) << c.p.x << " " << c.p.y;
        EXPECT_NEAR(s, c.s, 1e-6f);
        EXPECT_NEAR(t, c.t, 1e-6f);
    }
    float s, t;
    const float flat = PointTriangleDistance(
        C3DVector(0.5f, 1, 0), C3DTriangle(C3DVector(), C3DVector(1, 0, 0), C3DVector(2, 0, 0)), s, t);
    EXPECT_TRUE(std::isfinite(flat) && std::isfinite(s) && std::isfinite(t));
}

TEST(Distances, SegmentTriangle)
{
    struct Case {
        const char* what;
        C3DLine segment;
        float distance, r, s, t;
    } cases[] = {
        { "piercing", C3DLine(C3DVector(0.25f, 0.25f, 1), C3DVector(0, 0, -2)), 0, 0.5f, 0.25f, 0.25f },
        { "parallel above: the start wins the ties", C3DLine(C3DVector(0.2f, 0.2f, 1), C3DVector(0.4f, 0, 0)),
            1, 0, 0.2f, 0.2f },
        { "beyond the long edge", C3DLine(C3DVector(3, 3, 1), C3DVector(0, 0, -2)), std::sqrt(12.5f), 0.5f,
            0.5f, 0.5f },
        { "stops above", C3DLine(C3DVector(0.25f, 0.25f, 3), C3DVector(0, 0, -2)), 1, 1, 0.25f, 0.25f },
        { "passing beside edge 0", C3DLine(C3DVector(0.5f, -1, 1), C3DVector(0, 0, -2)), 1, 0.5f, 0.5f, 0 },
    };
    for (const Case& c : cases) {
        float r, s, t;
        EXPECT_NEAR(SegmentTriangleDistance(c.segment, kTriangle, r, s, t), c.distance, 1e-5f) << c.what;
        EXPECT_NEAR(r, c.r, 1e-6f) << c.what;
        EXPECT_NEAR(s, c.s, 1e-6f) << c.what;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.what;
    }
    const C3DPointPair pair = ClosestPointsSegmentTriangle(C3DVector(0.25f, 0.25f, 1),
        C3DVector(0.25f, 0.25f, -1), C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0));
    EXPECT_TRUE(VectorNear(pair.first, C3DVector(0.25f, 0.25f, 0), 1e-6f));
    EXPECT_TRUE(VectorNear(pair.second, C3DVector(0.25f, 0.25f, 0), 1e-6f));
}

} // namespace
