#include "math3d/MeshCollision.h"

#include "log/Log.h"
#include "math3d/ClosestPoints.h"
#include "math3d/Intersect.h"

#include <cmath>

namespace {

bool ValidFace(const C3DMeshFaces& mesh, uint16_t face, const char* operation)
{
    if (face >= mesh.faceCount || !mesh.faceIndices || !mesh.facePlanes || !mesh.edgePlanes
        || !mesh.vertices) {
        Log("Erreur ( C3DMesh \\ %s ) : face %u hors du maillage (%zu faces)\n", operation, face,
            mesh.faceCount);
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        const unsigned vertex = mesh.faceIndices[3 * static_cast<size_t>(face) + k];
        if (vertex >= mesh.vertexCount) {
            Log("Erreur ( C3DMesh \\ %s ) : la face %u nomme le sommet %u (%zu sommets)\n", operation, face,
                vertex, mesh.vertexCount);
            return false;
        }
    }
    return true;
}

const C3DVector& FaceVertex(const C3DMeshFaces& mesh, uint16_t face, int k)
{
    return mesh.vertices[mesh.faceIndices[3 * static_cast<size_t>(face) + k % 3]];
}

const C3DPlane& EdgePlane(const C3DMeshFaces& mesh, uint16_t face, int k)
{
    return mesh.edgePlanes[3 * static_cast<size_t>(face) + k];
}

// x strictly between a and b in the sense of the sweep: |b - a|^2 > |a - x|^2 + |b - x|^2.
bool StrictlyBetween(const C3DVector& a, const C3DVector& b, const C3DVector& x)
{
    return (b - a).SquaredLength() > (a - x).SquaredLength() + (b - x).SquaredLength();
}

} // namespace

C3DContact SegmentMeshFaceIntersect(
    const C3DVector& p0, const C3DVector& p1, const C3DMeshFaces& mesh, uint16_t face, uint32_t cull)
{
    if (!ValidFace(mesh, face, "SegmentMeshFaceIntersect"))
        return C3DContact(p0, 0);
    const C3DPlane& plane = mesh.facePlanes[face];
    const float d0 = plane.SignedDistance(p0);
    const uint32_t side = d0 <= 0.0f ? (cull & CONTACT_BACK) : (cull & CONTACT_FRONT);
    if (side == 0)
        return C3DContact(p0, 0);
    const float d1 = plane.SignedDistance(p1);
    if (!(d0 * d1 < 0.0f))
        return C3DContact(p0, 0);
    const C3DVector x = p1 - (p1 - p0) * (d1 / (d1 - d0));
    for (int k = 0; k < 3; ++k)
        if (EdgePlane(mesh, face, k).SignedDistance(x) < -kGeometryEpsilon)
            return C3DContact(p0, 0);
    return C3DContact(x, side | CONTACT_FACE);
}

C3DContact SphereMeshFaceContact(
    const C3DVector& c, float r, const C3DMeshFaces& mesh, uint16_t face, uint8_t mode, float edgeTolerance)
{
    if (!ValidFace(mesh, face, "SphereMeshFaceContact"))
        return C3DContact(c, 0);
    const C3DPlane& plane = mesh.facePlanes[face];
    const float d = plane.SignedDistance(c);
    const float lo = (mode & MESH_CONTACT_BACK) ? -r : 0.0f;
    const float hi = (mode & MESH_CONTACT_FRONT) ? r : 0.0f;
    if (!(lo < d && d < hi))
        return C3DContact(c, 0);
    const uint32_t side = d >= 0.0f ? CONTACT_FRONT : CONTACT_BACK;
    for (int k = 0; k < 3; ++k) {
        const float e = EdgePlane(mesh, face, k).SignedDistance(c);
        if (!(e < edgeTolerance))
            continue;
        if (!(mode & MESH_CONTACT_EDGE) || e * e + d * d >= r * r)
            return C3DContact(c, 0);
        const C3DVector q
            = ClosestPointOnSegment(c, FaceVertex(mesh, face, k), FaceVertex(mesh, face, k + 1));
        if ((q - c).SquaredLength() >= r * r)
            return C3DContact(c, 0);
        return C3DContact(q, side | CONTACT_EDGE);
    }
    if (!(mode & MESH_CONTACT_FACE))
        return C3DContact(c, 0);
    return C3DContact(ProjectPointOnPlane(c, plane.normal, plane.distance), side | CONTACT_FACE);
}

C3DContactPair SphereMeshFaceSweep(
    const C3DVector& a, const C3DVector& b, float r, const C3DMeshFaces& mesh, uint16_t face)
{
    const C3DContactPair miss(a, a, 0);
    if (!ValidFace(mesh, face, "SphereMeshFaceSweep"))
        return miss;
    const C3DPlane& plane = mesh.facePlanes[face];
    const C3DVector& n = plane.normal;
    const float da = DotProduct(n, a);
    const float db = DotProduct(n, b);
    if (!(da - plane.distance > 0.0f && db - plane.distance < r && db - da < 0.0f))
        return miss;
    const float s = (plane.distance + r - da) / (db - da);
    const C3DVector c = a + (b - a) * s;
    for (int k = 0; k < 3; ++k) {
        if (!(EdgePlane(mesh, face, k).SignedDistance(c) < kSweepEdgeTolerance))
            continue;
        const C3DVector& va = FaceVertex(mesh, face, k);
        const C3DVector& vb = FaceVertex(mesh, face, k + 1);
        const float edgeSquared = (vb - va).SquaredLength();
        if (edgeSquared == 0.0f)
            return miss;
        const C3DHit h = LineCylinderIntersect(a, b, va, vb, r);
        if (!h.hit)
            return miss;
        const C3DVector foot = ClosestPointOnLine(h.point, va, vb);
        const float p = DotProduct(foot - va, (vb - va) * (1.0f / std::sqrt(edgeSquared)));
        if (p >= 0.0f && edgeSquared >= p * p)
            return StrictlyBetween(a, b, h.point) ? C3DContactPair(h.point, foot, CONTACT_EDGE) : miss;
        const C3DVector& vertex = p >= 0.0f ? vb : va;
        const C3DHit sphere = LineSphereIntersect(a, b, vertex, r);
        if (!sphere.hit || !StrictlyBetween(a, b, sphere.point))
            return miss;
        return C3DContactPair(sphere.point, vertex, CONTACT_VERTEX);
    }
    if (s >= 0.0f && s <= 1.0f)
        return C3DContactPair(c, c - n * (DotProduct(n, c) - plane.distance), CONTACT_FACE);
    return miss;
}
