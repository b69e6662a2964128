// Shortest distances between lines, rays, segments, points and triangles,
// with the parameters of the closest points. A C3DLine is origin + u direction:
// any u for a line, u >= 0 for a ray, 0 <= u <= 1 for a segment. A triangle
// is origin + s edge0 + t edge1 with s, t >= 0 and s + t <= 1.
//
// Primitives count as parallel when the determinant of the two directions is
// below 1e-5 (not scale-free). A zero direction or a flat triangle gets a
// defined, finite answer: a quotient with a zero divisor counts as 0.
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"

float LineLineDistance(const C3DLine& line0, const C3DLine& line1, float& s, float& t);
float LineRayDistance(const C3DLine& line0, const C3DLine& ray1, float& s, float& t);
float LineSegmentDistance(const C3DLine& line0, const C3DLine& segment1, float& s, float& t);
float RayRayDistance(const C3DLine& ray0, const C3DLine& ray1, float& s, float& t);
float RaySegmentDistance(const C3DLine& ray0, const C3DLine& segment1, float& s, float& t);
float SegmentSegmentDistance(const C3DLine& segment0, const C3DLine& segment1, float& s, float& t);
float PointTriangleDistance(const C3DVector& p, const C3DTriangle& triangle, float& s, float& t);
// r on the segment, (s, t) on the triangle.
float SegmentTriangleDistance(
    const C3DLine& segment, const C3DTriangle& triangle, float& r, float& s, float& t);
// {point on the segment a b, point on the triangle q0 q1 q2}.
C3DPointPair ClosestPointsSegmentTriangle(
    const C3DVector& a, const C3DVector& b, const C3DVector& q0, const C3DVector& q1, const C3DVector& q2);
