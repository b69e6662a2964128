#include "math3d/ConvexVolume.h"

#include <gtest/gtest.h>

namespace {

// The cube 0 <= x, y, z <= 2 with inward normals.
C3DConvexVolume Cube()
{
    C3DConvexVolume v;
    v.planes = { C3DPlane(C3DVector(1, 0, 0), 0), C3DPlane(C3DVector(-1, 0, 0), -2),
        C3DPlane(C3DVector(0, 1, 0), 0), C3DPlane(C3DVector(0, -1, 0), -2), C3DPlane(C3DVector(0, 0, 1), 0),
        C3DPlane(C3DVector(0, 0, -1), -2) };
    return v;
}

TEST(ConvexVolume, Table)
{
    const C3DConvexVolume cube = Cube();
    struct Case {
        C3DVector p;
        float margin;
        bool inside;
    } points[] = {
        { C3DVector(1, 1, 1), 0, true },
        { C3DVector(0, 1, 1), 0, true }, // on a plane
        { C3DVector(0, 1, 1), 0.5f, false },
        { C3DVector(0.5f, 1, 1), 0.5f, true },
        { C3DVector(-0.25f, 1, 1), -0.5f, true }, // a negative margin reaches outside
        { C3DVector(-0.75f, 1, 1), -0.5f, false },
        { C3DVector(1, 1, 2.01f), 0, false },
    };
    for (const auto& c : points) {
        EXPECT_EQ(PointInConvexVolume(c.p, c.margin, cube), c.inside) << c.p.x << " " << c.margin;
        if (c.margin == 0) {
            EXPECT_EQ(PointInConvexVolume(c.p, cube), c.inside);
        }
    }
    struct Sphere {
        C3DVector c;
        float r;
        bool touches;
    } spheres[] = {
        { C3DVector(-1, 1, 1), 1, true }, // outside by exactly r
        { C3DVector(-1.01f, 1, 1), 1, false },
        { C3DVector(-0.9f, -0.9f, 1), 1, true }, // near an edge, not wholly outside one plane
        { C3DVector(1, 1, 1), 0, true },
    };
    for (const auto& s : spheres)
        EXPECT_EQ(SphereTouchesConvexVolume(s.c, s.r, cube), s.touches) << s.c.x;

    const C3DConvexVolume none;
    EXPECT_TRUE(PointInConvexVolume(C3DVector(1e30f, -1e30f, 0), none));
    EXPECT_TRUE(PointInConvexVolume(C3DVector(5, 5, 5), 100.0f, none));
    EXPECT_TRUE(SphereTouchesConvexVolume(C3DVector(5, 5, 5), 0.1f, none));
}

} // namespace
