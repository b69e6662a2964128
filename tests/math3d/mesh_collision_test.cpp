#include "Near.h"
#include "math3d/MeshCollision.h"

#include <vector>

namespace {

// One face (0, 0, 0), (2, 0, 0), (0, 2, 0) in the plane z = 0, its front towards +z.
struct COneFaceMesh {
    std::vector<C3DVector> vertices { C3DVector(0, 0, 0), C3DVector(2, 0, 0), C3DVector(0, 2, 0) };
    std::vector<uint16_t> indices { 0, 1, 2 };
    std::vector<C3DPlane> facePlanes;
    std::vector<C3DPlane> edgePlanes;

    COneFaceMesh()
    {
        const C3DVector n = CrossProduct(vertices[1] - vertices[0], vertices[2] - vertices[0]).Normalize();
        facePlanes.emplace_back(n, DotProduct(n, vertices[0]));
        for (int k = 0; k < 3; ++k) {
            const C3DVector& a = vertices[indices[k]];
            const C3DVector& b = vertices[indices[(k + 1) % 3]];
            const C3DVector inward = CrossProduct(n, b - a).Normalize();
            edgePlanes.emplace_back(inward, DotProduct(inward, a));
        }
    }
    C3DMeshFaces View() const
    {
        C3DMeshFaces m;
        m.vertices = vertices.data();
        m.vertexCount = vertices.size();
        m.faceIndices = indices.data();
        m.facePlanes = facePlanes.data();
        m.edgePlanes = edgePlanes.data();
        m.faceCount = 1;
        return m;
    }
};

TEST(MeshCollision, Segments)
{
    const COneFaceMesh mesh;
    const C3DMeshFaces view = mesh.View();
    struct Case {
        const char* what;
        C3DVector p0, p1;
        uint32_t cull;
        uint32_t flags;
        C3DVector point;
    } cases[] = {
        { "front", C3DVector(0.5f, 0.5f, 1), C3DVector(0.5f, 0.5f, -1), 3, 9, C3DVector(0.5f, 0.5f, 0) },
        { "front, mask 1", C3DVector(0.5f, 0.5f, 1), C3DVector(0.5f, 0.5f, -3), 1, 9,
            C3DVector(0.5f, 0.5f, 0) },
        { "back, mask 2", C3DVector(0.5f, 0.5f, -1), C3DVector(0.5f, 0.5f, 1), 2, 10,
            C3DVector(0.5f, 0.5f, 0) },
        { "back, mask 1", C3DVector(0.5f, 0.5f, -1), C3DVector(0.5f, 0.5f, 1), 1, 0, C3DVector() },
        { "end on the plane", C3DVector(0.5f, 0.5f, 1), C3DVector(0.5f, 0.5f, 0), 3, 0, C3DVector() },
        { "one side", C3DVector(0.5f, 0.5f, 1), C3DVector(0.5f, 0.5f, 2), 3, 0, C3DVector() },
        { "just outside an edge", C3DVector(-1e-8f, 0.5f, 1), C3DVector(-1e-8f, 0.5f, -1), 3, 9,
            C3DVector(-1e-8f, 0.5f, 0) },
        { "outside an edge", C3DVector(-0.01f, 0.5f, 1), C3DVector(-0.01f, 0.5f, -1), 3, 0, C3DVector() },
        { "outside the slanted edge", C3DVector(1.1f, 1.1f, 1), C3DVector(1.1f, 1.1f, -1), 3, 0,
            C3DVector() },
    };
    for (const Case& c : cases) {
        const C3DContact r = SegmentMeshFaceIntersect(c.p0, c.p1, view, 0, c.cull);
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_TRUE(VectorNear(r.point, c.flags ? c.point : c.p0, 1e-6f)) << c.what;
    }
}

TEST(MeshCollision, RestingSpheres)
{
    const COneFaceMesh mesh;
    const C3DMeshFaces view = mesh.View();
    struct Case {
        const char* what;
        C3DVector c;
        uint8_t mode;
        uint32_t flags;
        C3DVector point;
    } cases[] = {
        { "front face", C3DVector(0.5f, 0.5f, 0.5f), 9, 9, C3DVector(0.5f, 0.5f, 0) },
        { "front face, back mode", C3DVector(0.5f, 0.5f, 0.5f), 10, 0, C3DVector() },
        { "back face", C3DVector(0.5f, 0.5f, -0.5f), 10, 10, C3DVector(0.5f, 0.5f, 0) },
        { "on the plane, front only", C3DVector(0.5f, 0.5f, 0), 9, 0, C3DVector() },
        { "on the plane, both sides", C3DVector(0.5f, 0.5f, 0), 11, 9, C3DVector(0.5f, 0.5f, 0) },
        { "beyond the radius", C3DVector(0.5f, 0.5f, 1), 9, 0, C3DVector() },
        { "no face bit", C3DVector(0.5f, 0.5f, 0.5f), 5, 0, C3DVector() },
        { "edge", C3DVector(0.5f, -0.3f, 0.5f), 13, 5, C3DVector(0.5f, 0, 0) },
        { "edge, no edge bit", C3DVector(0.5f, -0.3f, 0.5f), 9, 0, C3DVector() },
        { "edge too far", C3DVector(0.5f, -0.95f, 0.5f), 13, 0, C3DVector() },
    };
    for (const Case& c : cases) {
        const C3DContact r = SphereMeshFaceContact(c.c, 1.0f, view, 0, c.mode, 0.0f);
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_TRUE(VectorNear(r.point, c.flags ? c.point : c.c, 1e-6f)) << c.what;
    }
}

TEST(MeshCollision, MovingSpheres)
{
    const COneFaceMesh mesh;
    const C3DMeshFaces view = mesh.View();
    const float s = std::sqrt(0.07f);
    struct Case {
        const char* what;
        C3DVector a, b;
        uint32_t flags;
        C3DVector centre, touched;
    } cases[] = {
        { "down onto the middle", C3DVector(0.5f, 0.5f, 3), C3DVector(0.5f, 0.5f, -3), 8,
            C3DVector(0.5f, 0.5f, 0.5f), C3DVector(0.5f, 0.5f, 0) },
        { "stops before", C3DVector(0.5f, 0.5f, 3), C3DVector(0.5f, 0.5f, 1), 0, C3DVector(), C3DVector() },
        { "moving away", C3DVector(0.5f, 0.5f, 1), C3DVector(0.5f, 0.5f, 3), 0, C3DVector(), C3DVector() },
        { "parallel", C3DVector(0.5f, 0.5f, 0.2f), C3DVector(1, 0.5f, 0.2f), 0, C3DVector(), C3DVector() },
        { "starting within r", C3DVector(0.5f, 0.5f, 0.3f), C3DVector(0.5f, 0.5f, -3), 0, C3DVector(),
            C3DVector() },
        { "edge", C3DVector(1, -0.3f, 3), C3DVector(1, -0.3f, -3), 4, C3DVector(1, -0.3f, 0.4f),
            C3DVector(1, 0, 0) },
        { "vertex", C3DVector(2.3f, -0.3f, 3), C3DVector(2.3f, -0.3f, -3), 16, C3DVector(2.3f, -0.3f, s),
            C3DVector(2, 0, 0) },
        { "passing the edge", C3DVector(1, -0.6f, 3), C3DVector(1, -0.6f, -3), 0, C3DVector(), C3DVector() },
    };
    for (const Case& c : cases) {
        const C3DContactPair r = SphereMeshFaceSweep(c.a, c.b, 0.5f, view, 0);
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_TRUE(VectorNear(r.first, c.flags ? c.centre : c.a, 1e-5f)) << c.what;
        EXPECT_TRUE(VectorNear(r.second, c.flags ? c.touched : c.a, 1e-5f)) << c.what;
    }
}

TEST(MeshCollision, FacesOutsideTheMeshMiss)
{
    COneFaceMesh mesh;
    const C3DVector p0(0.5f, 0.5f, 1), p1(0.5f, 0.5f, -1);
    EXPECT_EQ(SegmentMeshFaceIntersect(p0, p1, mesh.View(), 1, 3).flags, 0u);
    EXPECT_EQ(SphereMeshFaceContact(p0, 2.0f, mesh.View(), 7, 15, 0.0f).flags, 0u);
    const C3DContactPair sweep = SphereMeshFaceSweep(p0, p1, 0.5f, mesh.View(), 65535);
    EXPECT_EQ(sweep.flags, 0u);
    EXPECT_TRUE(VectorNear(sweep.first, p0, 0));
    EXPECT_EQ(SegmentMeshFaceIntersect(p0, p1, C3DMeshFaces(), 0, 3).flags, 0u);
    mesh.indices[2] = 3; // a vertex beyond the array
    EXPECT_EQ(SegmentMeshFaceIntersect(p0, p1, mesh.View(), 0, 3).flags, 0u);
}

} // namespace
