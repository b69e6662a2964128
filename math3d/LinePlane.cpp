#include "math3d/LinePlane.h"

#include <cmath>

C3DHit LinePlaneIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& n, const C3DVector& q)
{
    const C3DVector d = a - b;
    const float k = DotProduct(n, d);
    if (k == 0.0f)
        return C3DHit(a, false);
    return C3DHit(a + d * (DotProduct(q - a, n) / k), true);
}

C3DHit LinePlaneIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& n, float distance)
{
    const C3DVector d = b - a;
    const float k = DotProduct(d, n);
    if (std::fabs(k) <= kLinePlaneParallel)
        return C3DHit(a, false);
    return C3DHit(a + d * ((distance - DotProduct(a, n)) / k), true);
}

C3DHit SegmentPlaneIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& n, const C3DVector& q)
{
    if (DotProduct(a - q, n) * DotProduct(b - q, n) < 0.0f)
        return LinePlaneIntersect(a, b, n, q);
    return C3DHit(a, false);
}

C3DHit SegmentPlaneIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& n, float distance)
{
    if ((DotProduct(b, n) - distance) * (DotProduct(a, n) - distance) < 0.0f)
        return LinePlaneIntersect(a, b, n, distance);
    return C3DHit(a, false);
}

C3DHit MakeEmptyHit(const C3DVector&, const C3DVector&, const C3DVector&, const C3DVector&)
{
    return C3DHit(C3DVector(), false);
}

C3DHit MakeEmptyHit(const C3DVector&, const C3DVector&, const C3DVector&, float)
{
    return C3DHit(C3DVector(), false);
}
