#include "Near.h"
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

TEST(ConvexHull, ManyPointsOnASphereStayBounded)
{
    // A large cavity or a full store abandons with an empty list; otherwise the
    // hull of points on a sphere has 2V - 4 facets.
    std::vector<C3DVector> points;
    for (int i = 0; i < 200; ++i) {
        const float z = 1.0f - 2.0f * (i + 0.5f) / 200.0f;
        const float r = std::sqrt(1.0f - z * z);
        const float a = 2.3999632f * i;
        points.emplace_back(r * std::cos(a), r * std::sin(a), z);
    }
    const auto triangles = ConvexHullTriangles(points);
    EXPECT_EQ(triangles.size(), 2 * points.size() - 4);
}

} // namespace
