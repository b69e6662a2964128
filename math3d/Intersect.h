// Intersections of segments and lines with triangles, spheres and cylinders
// (against planes: math3d/LinePlane.h). A segment or line is passed as two points (start, end); a sphere
// as its centre and radius; a triangle as V0, V1, V2, its front side the one
// (V1 - V0) x (V2 - V0) points to. Triangle operations take a cull mask:
// bit 1 accepts hits on the front side, bit 2 on the back side.
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"

#include <cstdint>

// Segment p0 p1 (0 <= t <= 1) against the triangle: {the crossing, 8 + side
// bit} or {p0, 0}. Every bound is inclusive, so a segment through an edge or a
// vertex hits; a segment in the triangle's plane or a flat triangle misses.
C3DContact RayTriangleIntersect(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0,
    const C3DVector& v1, const C3DVector& v2, uint32_t cull);
// The same for the whole line through p0 and p1.
C3DContact LineTriangleIntersect(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0,
    const C3DVector& v1, const C3DVector& v2, uint32_t cull);
bool SegmentHitsTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
    const C3DVector& v2, uint32_t cull);
bool LineHitsTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
    const C3DVector& v2, uint32_t cull);

// Sphere tests; all strict: touching does not count.
bool SpheresIntersect(const C3DVector& c1, float r1, const C3DVector& c2, float r2);
bool PointInSphere(const C3DVector& p, const C3DVector& c, float r);
// r1 + r2 - the centre distance, and whether it is positive.
C3DPenetration SpherePenetration(const C3DVector& c1, float r1, const C3DVector& c2, float r2);
bool SphereTouchesLine(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r);
bool SphereTouchesSegment(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r);
// The line through a and b (not limited to the segment) against the sphere:
// the first crossing along a -> b, or {a, false}; a = b misses.
C3DHit LineSphereIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r);
// Both crossings, the farther along a -> b first, or {a, a, false}.
C3DHitPair LineSphereIntersections(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r);

// The line a1 b1 against the infinite cylinder of radius r around the axis
// through a2 and b2: the crossing on the side of the axis where a1 lies, or
// {a1, false}. A line parallel to the axis never crosses it.
C3DHit LineCylinderIntersect(
    const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2, float r);
// Both crossings, or {a1, a1, false}.
C3DHitPair LineCylinderIntersections(
    const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2, float r);
