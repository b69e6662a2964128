// Lines and segments against planes, passed as two points (start, end) and
// either a point q of the plane with its normal n or the plane n . x = distance.
// The closest points of lines and the intersections both build on them.
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"

// The line through a and b against the plane through q with normal n:
// {a, false} only when exactly parallel.
C3DHit LinePlaneIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& n, const C3DVector& q);
// Against the plane n . x = distance: {a, false} when |n . (b - a)| <= 0.001.
C3DHit LinePlaneIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& n, float distance);
// The crossing when a and b lie strictly on opposite sides, else {a, false}.
C3DHit SegmentPlaneIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& n, const C3DVector& q);
C3DHit SegmentPlaneIntersect(const C3DVector& a, const C3DVector& b, const C3DVector& n, float distance);
// {(0, 0, 0), false} whatever they are given.
C3DHit MakeEmptyHit(const C3DVector& a, const C3DVector& b, const C3DVector& n, const C3DVector& q);
C3DHit MakeEmptyHit(const C3DVector& a, const C3DVector& b, const C3DVector& n, float distance);
