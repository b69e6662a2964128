#include "math3d/ClosestPoints.h"

#include "math3d/Bounds.h"
#include "math3d/Camera.h"
#include "math3d/LinePlane.h"

#include <cmath>

C3DVector ClosestPointOnLine(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    const C3DVector d = a - b;
    const float squared = d.SquaredLength();
    if (squared == 0.0f)
        return a;
    return a + d * (DotProduct(p - a, d) / squared);
}

C3DVector ClosestPointOnSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    const C3DVector d = b - a;
    const float length = std::sqrt(d.SquaredLength());
    if (length == 0.0f)
        return a;
    float t = DotProduct(p - a, d) / length;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > length)
        t = length;
    return a + d * (1.0f / length) * t;
}

float DistanceToLine(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    return std::sqrt(SquaredDistanceToLine(p, a, b));
}

float SquaredDistanceToLine(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    return (ClosestPointOnLine(p, a, b) - p).SquaredLength();
}

float DistanceToSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    return std::sqrt(SquaredDistanceToSegment(p, a, b));
}

float SquaredDistanceToSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    return (ClosestPointOnSegment(p, a, b) - p).SquaredLength();
}

C3DVector ProjectPointOnPlane(const C3DVector& p, const C3DVector& n, const C3DVector& q)
{
    const float squared = n.SquaredLength();
    if (squared == 0.0f)
        return p;
    return p - n * (DotProduct(p - q, n) / squared);
}

C3DVector ProjectPointOnPlane(const C3DVector& p, const C3DVector& n, float distance)
{
    if (n.SquaredLength() == 0.0f)
        return p;
    C3DVector q;
    if (n.x != 0.0f)
        q.x = distance / n.x;
    else if (n.y != 0.0f)
        q.y = distance / n.y;
    else
        q.z = distance / n.z;
    return ProjectPointOnPlane(p, n, q);
}

C3DVector2 TriangleCoordinates(const C3DVector& p, const C3DVector& a, const C3DVector& b, const C3DVector& c)
{
    // The coordinate projections tried in turn: (x, z), (x, y), (z, y).
    static float C3DVector::*const kU[3] = { &C3DVector::x, &C3DVector::x, &C3DVector::z };
    static float C3DVector::*const kV[3] = { &C3DVector::z, &C3DVector::y, &C3DVector::y };
    for (int k = 0; k < 3; ++k) {
        const float au = a.*kU[k], av = a.*kV[k];
        const float bu = b.*kU[k] - au, bv = b.*kV[k] - av;
        const float cu = c.*kU[k] - au, cv = c.*kV[k] - av;
        const float det = cv * bu - cu * bv;
        if (det == 0.0f)
            continue;
        const float pu = p.*kU[k] - au, pv = p.*kV[k] - av;
        return C3DVector2((cv * pu - cu * pv) / det, (bu * pv - bv * pu) / det);
    }
    return C3DVector2(0.0f, 0.0f);
}

C3DPointPair ClosestPointsOfLines(
    const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2)
{
    const C3DVector d1 = a1 - b1;
    const C3DVector d2 = a2 - b2;
    const C3DVector n = CrossProduct(d1, d2);
    if (n.SquaredLength() <= kGeometryEpsilon)
        return C3DPointPair(a1, a1);
    const C3DHit on2 = LinePlaneIntersect(a2, b2, CrossProduct(d1, n), a1);
    const C3DHit on1 = LinePlaneIntersect(a1, b1, CrossProduct(d2, n), a2);
    return C3DPointPair(on1.point, on2.point);
}

namespace {

// Where the ends of two parallel segments fall along the other: the parameter
// chosen from [from, to] against [0, length], or -1 when undecided.
float ParallelParameter(float from, float to, float length)
{
    if (from <= 0.0f && to <= 0.0f)
        return 0.0f;
    if (from <= 0.0f && to >= length)
        return length / 2.0f;
    if (from >= length && to <= 0.0f)
        return length / 2.0f;
    if (from >= length && to >= length)
        return length;
    return -1.0f;
}

C3DVector PointAlong(const C3DVector& a, const C3DVector& b, const C3DVector& u, float s, float length)
{
    if (s <= 0.0f)
        return a;
    if (s >= length)
        return b;
    return a + u * s;
}

} // namespace

C3DPointPair ClosestPointsOfSegments(
    const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2)
{
    const float l1 = std::sqrt((b1 - a1).SquaredLength());
    const float l2 = std::sqrt((b2 - a2).SquaredLength());
    // A segment reduced to a point: its point and the nearest point of the other.
    if (l1 == 0.0f)
        return C3DPointPair(a1, ClosestPointOnSegment(a1, a2, b2));
    if (l2 == 0.0f)
        return C3DPointPair(ClosestPointOnSegment(a2, a1, b1), a2);
    const C3DVector u1 = (b1 - a1) * (1.0f / l1);
    const C3DVector u2 = (b2 - a2) * (1.0f / l2);
    const float c = DotProduct(u1, u2);

    if (std::fabs(c) < 1.0f) {
        const C3DVector w = a2 - a1;
        const float k = 1.0f - c * c;
        const float s = DotProduct(w, u1 - u2 * c) / k;
        const float t = -DotProduct(w, u2 - u1 * c) / k;
        if (s >= 0.0f && s <= l1 && t >= 0.0f && t <= l2)
            return C3DPointPair(a1 + u1 * s, a2 + u2 * t);
        C3DPointPair best(a1, a2);
        float bestSquared = -1.0f;
        if (s < 0.0f || s > l1) {
            const C3DVector& end = s < 0.0f ? a1 : b1;
            best = C3DPointPair(end, a2 + u2 * Clamp(DotProduct(end - a2, u2), 0.0f, l2));
            bestSquared = (best.second - best.first).SquaredLength();
        }
        if (t < 0.0f || t > l2) {
            const C3DVector& end = t < 0.0f ? a2 : b2;
            const C3DPointPair pair(a1 + u1 * Clamp(DotProduct(end - a1, u1), 0.0f, l1), end);
            const float squared = (pair.second - pair.first).SquaredLength();
            if (bestSquared == -1.0f || squared < bestSquared)
                best = pair;
        }
        return best;
    }

    const float sign = c < 0.0f ? -1.0f : 1.0f;
    const C3DVector x = a1 - a2;
    const float tA = DotProduct(x, u2);
    const float tB = tA + sign * l1;
    const float sA = -DotProduct(x, u1);
    const float sB = sA + sign * l2;
    float t = ParallelParameter(tA, tB, l2);
    float s = ParallelParameter(sA, sB, l1);
    if (s != -1.0f && t == -1.0f) {
        t = tA + sign * s;
    } else if (t != -1.0f && s == -1.0f) {
        s = sA + sign * t;
    } else if (s == -1.0f && t == -1.0f) {
        if (sA < 0.0f)
            s = sB / 2.0f;
        else if (sA > l1)
            s = (sB + l1) / 2.0f;
        else if (sB < 0.0f)
            s = sA / 2.0f;
        else
            s = (sA + l1) / 2.0f;
        t = tA + sign * s;
    }
    return C3DPointPair(PointAlong(a1, b1, u1, s, l1), PointAlong(a2, b2, u2, t, l2));
}

C3DHit ProjectFramePoint(const C3DCamera& camera, const C3DFrame& frame, const C3DVector& point)
{
    const C3DVector v = WorldPointToFrame(camera.GetFrame(), FramePointToWorld(frame, point));
    if (camera.ClipPoint(v) & CLIP_NEAR)
        return C3DHit(point, false);
    return C3DHit(camera.Project(v), true);
}
