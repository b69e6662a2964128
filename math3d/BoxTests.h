// Points, spheres, moving spheres, segments and other boxes against oriented
// boxes (C3DBox) and axis-aligned boxes (C3DBounds), in the box's coordinates.
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Matrix.h"
#include "math3d/Vector.h"

#include <cstdint>

class C3DFrame;

// Inside the bounding sphere (strictly) and within every slab (inclusively).
bool PointInBox(const C3DVector& p, const C3DBox& box);
// The sphere lies wholly inside (the centre within the bounding sphere).
bool SphereInBox(const C3DVector& c, float r, const C3DBox& box);
// The centre lies in the box widened by r on every side.
bool SphereTouchesBox(const C3DVector& c, float r, const C3DBox& box);
// Along the line of centres only: {the point of the box's half-width towards
// the sphere, true} or {c, false}.
C3DHit SphereBoxLineOfCentres(const C3DVector& c, float r, const C3DBox& box);
// Mode bits: 4 accepts edge contacts, 8 face contacts. {face point, 9},
// {edge point, 5}, {c, 32} for a centre inside, or {c, 0}.
C3DContact SphereBoxContact(const C3DVector& c, float r, const C3DBox& box, uint8_t mode);
// A sphere of radius r moving from p to q: {centre at contact, touched point,
// 8}, {p, p, 32} from inside, {centre moved out, face point, 128} when it
// starts within r of a face, or {q, q, 0}.
C3DContactPair SweptSphereBox(const C3DVector& p, const C3DVector& q, float r, const C3DBox& box);

// Where the segment from p towards q enters the box through a face, or {p, false}.
C3DHit SegmentBoxEntry(const C3DVector& p, const C3DVector& q, const C3DBox& box);
// The part of the segment inside the box, or {a, b, false}.
C3DHitPair ClipSegmentToBox(const C3DVector& a, const C3DVector& b, const C3DBox& box);
// Separating-axis tests; a segment that only touches overlaps.
bool SegmentBoxOverlap(const C3DVector& a, const C3DVector& b, const C3DBox& box);
bool SegmentBoundsOverlap(const C3DVector& a, const C3DVector& b, const C3DBounds& bounds);

// Two boxes with half extents eA and eB, R[i][j] = Ai . Bj, T = B's centre
// minus A's in A's axes: false at the first of the fifteen axes that
// separates them (touching boxes overlap).
bool BoxesOverlap(const float eA[3], const float eB[3], const C3DMatrix& r, const C3DVector& t);
// Two boxes, each in the coordinates of its own frame.
bool FrameBoxesOverlap(
    const C3DFrame& frameA, const C3DBox& boxA, const C3DFrame& frameB, const C3DBox& boxB);
