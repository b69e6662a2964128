// Closest points, projections and distances of points, lines, segments and
// planes. Lines and segments are passed as two points a and b.
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"

class C3DCamera;
class C3DFrame;

// The point of the line through a and b nearest to p (a itself when a = b).
C3DVector ClosestPointOnLine(const C3DVector& p, const C3DVector& a, const C3DVector& b);
// The point of the segment a b nearest to p (a itself when a = b).
C3DVector ClosestPointOnSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float DistanceToLine(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float SquaredDistanceToLine(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float DistanceToSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float SquaredDistanceToSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b);

// The foot of p on the plane through q with normal n (any length); a zero
// normal returns p.
C3DVector ProjectPointOnPlane(const C3DVector& p, const C3DVector& n, const C3DVector& q);
// The same for the plane n . x = distance.
C3DVector ProjectPointOnPlane(const C3DVector& p, const C3DVector& n, float distance);

// (s, t) with p - a = s (b - a) + t (c - a), solved in the first coordinate
// projection (x z, x y, z y) where the triangle is not flat; a triangle with
// collinear corners gives (0, 0).
C3DVector2 TriangleCoordinates(
    const C3DVector& p, const C3DVector& a, const C3DVector& b, const C3DVector& c);

// The closest points of the lines a1 b1 and a2 b2; parallel lines give {a1, a1}.
C3DPointPair ClosestPointsOfLines(
    const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2);
// The closest points of the segments a1 b1 and a2 b2.
C3DPointPair ClosestPointsOfSegments(
    const C3DVector& a1, const C3DVector& b1, const C3DVector& a2, const C3DVector& b2);

// A point of the frame projected by the camera: {(screen x, screen y, 1/z),
// true}, or {the point unchanged, false} when it is nearer than the near
// plane. Points beside the view window are still projected.
C3DHit ProjectFramePoint(const C3DCamera& camera, const C3DFrame& frame, const C3DVector& point);
