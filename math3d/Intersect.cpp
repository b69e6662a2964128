#include "math3d/Intersect.h"

#include "math3d/ClosestPoints.h"
#include "math3d/LinePlane.h"

#include <cmath>

namespace {

enum class TriangleTest { Segment, Line };

// The shared steps of the four triangle tests; 'point' is only formed when asked.
uint32_t TriangleHit(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
    const C3DVector& v2, uint32_t cull, TriangleTest range, C3DVector* point)
{
    const C3DVector e1 = v1 - v0;
    const C3DVector e2 = v2 - v0;
    const C3DVector d = p1 - p0;
    const C3DVector pvec = CrossProduct(d, e2);
    const float det = DotProduct(e1, pvec);
    const uint32_t side = det <= 0.0f ? (cull & CONTACT_BACK) : (cull & CONTACT_FRONT);
    if (side == 0)
        return 0;
    if (std::fabs(det) <= kGeometryEpsilon)
        return 0;
    const float inv = 1.0f / det;
    const C3DVector tvec = p0 - v0;
    const float u = DotProduct(tvec, pvec) * inv;
    if (u < 0.0f || u > 1.0f)
        return 0;
    const C3DVector qvec = CrossProduct(tvec, e1);
    const float v = DotProduct(d, qvec) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return 0;
    if (range == TriangleTest::Segment || point) {
        const float t = DotProduct(e2, qvec) * inv;
        if (range == TriangleTest::Segment && (t < 0.0f || t > 1.0f))
            return 0;
        if (point)
            *point = p0 + d * t;
    }
    return side | CONTACT_FACE;
}

C3DContact TriangleContact(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
    const C3DVector& v2, uint32_t cull, TriangleTest range)
{
    C3DVector point;
    const uint32_t flags = TriangleHit(p0, p1, v0, v1, v2, cull, range, &point);
    return flags ? C3DContact(point, flags) : C3DContact(p0, 0);
}

// The closest point H of the line to the centre and the half chord s; false
// when the line misses the sphere or has no direction.
bool LineSphereChord(
    const C3DVector& a, const C3DVector& b, const C3DVector& c, float r, C3DVector& h, C3DVector& u, float& s)
{
    const float length = std::sqrt((b - a).SquaredLength());
    if (length == 0.0f)
        return false;
    h = ClosestPointOnLine(c, a, b);
    const float d2 = (h - c).SquaredLength();
    if (d2 >= r * r)
        return false;
    u = (b - a) * (1.0f / length);
    s = std::sqrt(r * r - d2);
    return true;
}

// Steps shared by the cylinder operations: the closest point P of the line to
// the axis, and the offset from P to the cylinder's surface along 'dir'.
bool CylinderChord(const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2,
    float r, C3DVector& p, C3DVector& dir, C3DVector& off)
{
    const C3DPointPair closest = ClosestPointsOfLines(a1, b1, a2, b2);
    p = closest.first;
    const float dist2 = (closest.second - closest.first).SquaredLength();
    if (dist2 >= r * r)
        return false;
    const C3DVector w = b2 - a2;
    if (dist2 <= kGeometryEpsilon)
        dir = CrossProduct(w, CrossProduct(w, a1 - b1)).Normalize();
    else
        dir = CrossProduct(w, closest.second - closest.first).Normalize();
    off = dir * std::sqrt(r * r - dist2);
    return true;
}

} // namespace

C3DContact RayTriangleIntersect(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0,
    const C3DVector& v1, const C3DVector& v2, uint32_t cull)
{
    return TriangleContact(p0, p1, v0, v1, v2, cull, TriangleTest::Segment);
}

C3DContact LineTriangleIntersect(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0,
    const C3DVector& v1, const C3DVector& v2, uint32_t cull)
{
    return TriangleContact(p0, p1, v0, v1, v2, cull, TriangleTest::Line);
}

bool SegmentHitsTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
    const C3DVector& v2, uint32_t cull)
{
    return TriangleHit(p0, p1, v0, v1, v2, cull, TriangleTest::Segment, nullptr) != 0;
}

bool LineHitsTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
    const C3DVector& v2, uint32_t cull)
{
    return TriangleHit(p0, p1, v0, v1, v2, cull, TriangleTest::Line, nullptr) != 0;
}

bool SpheresIntersect(const C3DVector& c1, float r1, const C3DVector& c2, float r2)
{
    const float sum = r1 + r2;
    return sum * sum - (c2 - c1).SquaredLength() > 0.0f;
}

bool PointInSphere(const C3DVector& p, const C3DVector& c, float r)
{
    return r * r - (c - p).SquaredLength() > 0.0f;
}

C3DPenetration SpherePenetration(const C3DVector& c1, float r1, const C3DVector& c2, float r2)
{
    const float depth = r1 + r2 - std::sqrt((c2 - c1).SquaredLength());
    return C3DPenetration(depth, depth > 0.0f);
}

bool SphereTouchesLine(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r)
{
    return SquaredDistanceToLine(c, a, b) < r * r;
}

bool SphereTouchesSegment(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r)
{
    return SquaredDistanceToSegment(c, a, b) < r * r;
}

C3DHit LineSphereIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r)
{
    C3DVector h, u;
    float s;
    if (!LineSphereChord(a, b, c, r, h, u, s))
        return C3DHit(a, false);
    return C3DHit(h - u * s, true);
}

C3DHitPair LineSphereIntersections(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r)
{
    C3DVector h, u;
    float s;
    if (!LineSphereChord(a, b, c, r, h, u, s))
        return C3DHitPair(a, a, false);
    return C3DHitPair(h + u * s, h - u * s, true);
}

C3DHit LineCylinderIntersect(
    const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2, float r)
{
    C3DVector p, dir, off;
    if (!CylinderChord(a1, b1, a2, b2, r, p, dir, off))
        return C3DHit(a1, false);
    const C3DVector onPlane = DotProduct(a1 - b2, dir) > 0.0f ? p + off : p - off;
    // The plane test fails only for a line parallel to the axis (or without a
    // direction): such a line never crosses the cylinder's surface.
    return LinePlaneIntersect(a1, b1, dir, onPlane);
}

C3DHitPair LineCylinderIntersections(
    const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2, float r)
{
    C3DVector p, dir, off;
    if (!CylinderChord(a1, b1, a2, b2, r, p, dir, off))
        return C3DHitPair(a1, a1, false);
    const C3DHit plus = LinePlaneIntersect(a1, b1, dir, p + off);
    const C3DHit minus = LinePlaneIntersect(a1, b1, dir, p - off);
    if (!plus.hit || !minus.hit)
        return C3DHitPair(a1, a1, false);
    return C3DHitPair(plus.point, minus.point, true);
}
