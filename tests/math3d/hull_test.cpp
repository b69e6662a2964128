#include "Near.h"
#include "math3d/Bounds.h"
#include "math3d/Hull.h"

#include <algorithm>
#include <set>

namespace {

std::vector<C3DVector> CubeCorners()
{
    std::vector<C3DVector> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    return corners;
}

TEST(ConvexHull, CubeCornersGiveTwelveTrianglesOverEveryCorner)
{
    const std::vector<C3DVector> corners = CubeCorners();
    const auto triangles = ConvexHullTriangles(corners);
    ASSERT_EQ(triangles.size(), 12u);
    std::set<int> seen;
    std::set<std::vector<int>> distinct;
    for (const auto& t : triangles) {
        ASSERT_EQ(t.size(), 3u);
        for (int i : t) {
            ASSERT_GE(i, 0);
            ASSERT_LT(i, 8);
            seen.insert(i);
        }
        std::vector<int> sorted = t;
        std::sort(sorted.begin(), sorted.end());
        distinct.insert(sorted);
        // Every facet lies on a face of the cube: its corners share one coordinate.
        const C3DVector& a = corners[t[0]];
        const C3DVector& b = corners[t[1]];
        const C3DVector& c = corners[t[2]];
        EXPECT_TRUE((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y) || (a.z == b.z && b.z == c.z));
    }
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(distinct.size(), 12u);
    // Deterministic: the same triangles in the same order on every call.
    EXPECT_EQ(ConvexHullTriangles(corners), triangles);
}

TEST(ConvexHull, InteriorPointsAreNoVertices)
{
    std::vector<C3DVector> points = CubeCorners();
    points.emplace_back(0.1f, 0.2f, -0.3f);
    points.emplace_back(0.0f, 0.0f, 0.0f);
    const auto triangles = ConvexHullTriangles(points);
    EXPECT_EQ(triangles.size(), 12u);
    for (const auto& t : triangles)
        for (int i : t)
            EXPECT_LT(i, 8);
}

TEST(ConvexHull, DegenerateSetsGiveNoTriangles)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<C3DVector>> cases = {
        {},
        { C3DVector(1, 2, 3) },
        { C3DVector(1, 2, 3), C3DVector(1, 2, 3), C3DVector(1, 2, 3) },
        { C3DVector(0, 0, 0), C3DVector(inf, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1) },
    };
    for (const auto& points : cases)
        EXPECT_TRUE(ConvexHullTriangles(points).empty()) << points.size();
}

TEST(ConvexHull, JitterDrawsTheClassicSequence)
{
    CHullJitter random(1);
    EXPECT_EQ(random.Next(), 41);
    EXPECT_EQ(random.Next(), 18467);
    EXPECT_EQ(random.Next(), 6334);
}

float Volume(const C3DBox& b)
{
    return b.halfExtent[0] * b.halfExtent[1] * b.halfExtent[2];
}

// Every point lies in the box, up to the tolerance.
testing::AssertionResult Holds(const C3DBox& box, const std::vector<C3DVector>& points)
{
    for (const C3DVector& p : points)
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(DotProduct(p - box.centre, box.axis[k])) <= box.halfExtent[k] + 1e-4f))
                return testing::AssertionFailure()
                    << "(" << p.x << ", " << p.y << ", " << p.z << ") axis " << k;
    return testing::AssertionSuccess();
}

TEST(HullBox, ThinDiagonalCloudGetsADiagonalBox)
{
    const C3DVector u = C3DVector(1, -1, 0).Normalize();
    const C3DVector v = C3DVector(1, 1, -2).Normalize();
    std::vector<C3DVector> points;
    for (int i = 0; i <= 10; ++i)
        for (int k = 0; k < 4; ++k)
            points.push_back(C3DVector(float(i), float(i), float(i)) + u * (k & 1 ? 0.1f : -0.1f)
                + v * (k & 2 ? 0.1f : -0.1f));
    const C3DBox hull = HullBoxOfPoints(points);
    EXPECT_TRUE(Holds(hull, points));
    const C3DVector diagonal = C3DVector(1, 1, 1).Normalize();
    float best = 0;
    for (const C3DVector& a : hull.axis)
        best = std::max(best, std::fabs(DotProduct(a, diagonal)));
    EXPECT_GT(best, 0.9999f);
    const C3DBox axis = AxisBoxOfPoints(points);
    EXPECT_LT(Volume(hull) * 100, Volume(axis));
    const C3DBox chosen = BestBoxOfPoints(points);
    EXPECT_EQ(Volume(chosen), Volume(hull));
    EXPECT_FLOAT_EQ(hull.radius,
        std::sqrt(hull.halfExtent[0] * hull.halfExtent[0] + hull.halfExtent[1] * hull.halfExtent[1]
            + hull.halfExtent[2] * hull.halfExtent[2]));
}

TEST(HullBox, CubeCornersAndSetsWithoutHull)
{
    const std::vector<C3DVector> corners = CubeCorners();
    const C3DBox best = BestBoxOfPoints(corners);
    EXPECT_TRUE(Holds(best, corners));
    EXPECT_NEAR(Volume(best), 1.0f, 1e-4f);
    EXPECT_TRUE(Holds(HullBoxOfPoints(corners), corners));

    // No hull: the axis box.
    const std::vector<C3DVector> one = { C3DVector(1, 2, 3) };
    const C3DBox single = HullBoxOfPoints(one);
    EXPECT_TRUE(VectorNear(single.centre, C3DVector(1, 2, 3), 0));
    EXPECT_EQ(single.radius, 0.0f);
    const C3DBox none = BestBoxOfPoints({});
    EXPECT_EQ(none.radius, 0.0f);
}

TEST(ConvexHull, AHugeCavityAbandons)
{
    // Many points on a small sphere (whose hull has 2V - 4 facets), then one
    // far away: its insertion opens a cavity of more than 451 faces, and the
    // computation gives up.
    std::vector<C3DVector> points;
    for (int i = 0; i < 1000; ++i) {
        const float z = 1.0f - 2.0f * (i + 0.5f) / 1000.0f;
        const float r = std::sqrt(1.0f - z * z);
        const float a = 2.3999632f * i;
        points.emplace_back(r * std::cos(a), r * std::sin(a), z);
    }
    EXPECT_EQ(ConvexHullTriangles(points).size(), 2 * points.size() - 4);
    points.emplace_back(1000.0f, 1000.0f, 1000.0f);
    EXPECT_TRUE(ConvexHullTriangles(points).empty());
}

} // namespace
