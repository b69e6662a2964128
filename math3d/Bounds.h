// Bounding volumes of point sets, and bounds and boxes carried from one
// frame's coordinates into another's.
//
// A frame F maps its point x to the world as RotateVector(q, x s) + p and a
// world point w back as InverseRotateVector(q, w - p) (1 / s), with F's world
// orientation q, position p and scale s.
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <vector>

class C3DCamera;
class C3DFrame;

// The cosine of the half-angle of the cone from an eye tangent to a sphere;
// not valid when the eye is inside or on the sphere.
struct C3DConeCosine {
    float cosine = 0.0f;
    bool valid = false;

    C3DConeCosine() = default;
    C3DConeCosine(float c, bool v)
        : cosine(c)
        , valid(v)
    {
    }
};

// The vertices of a model made of framed parts: counts[i] vertices of part i,
// placed in frames[i], follow one another in vertices.
struct C3DPartedVertices {
    std::vector<const C3DFrame*> frames;
    std::vector<uint16_t> counts;
    std::vector<C3DVector> vertices;
};

// A point of the frame in world coordinates and back (the frame's world
// values are brought up to date first).
C3DVector FramePointToWorld(const C3DFrame& frame, const C3DVector& x);
C3DVector WorldPointToFrame(const C3DFrame& frame, const C3DVector& w);

// x below lo gives lo (a NaN too), above hi gives hi.
inline float Clamp(float x, float lo, float hi)
{
    if (!(x >= lo))
        return lo;
    return x <= hi ? x : hi;
}

// The empty set gives the inverted bounds min = +3.4028235e38, max = -3.4028235e38.
C3DBounds BoundsOfPoints(const std::vector<C3DVector>& points);
// The box of the points' bounds with axes +x, +y, +z (an empty set gives the
// default box: centre at the origin, no extent).
C3DBox AxisBoxOfPoints(const std::vector<C3DVector>& points);
// The axis box, in the target frame, of every part's vertices.
C3DBox AxisBoxOfParts(const C3DFrame& target, const C3DPartedVertices& parts);

// Bounds: the bounds of the eight mapped corners.
C3DBounds BoundsToFrame(const C3DFrame& target, const C3DFrame& source, const C3DBounds& bounds);
C3DBounds BoundsLocalToWorld(const C3DFrame& frame, const C3DBounds& bounds);
C3DBounds BoundsWorldToLocal(const C3DFrame& frame, const C3DBounds& bounds);

// Boxes: the centre mapped, the axes rotated, the half extents scaled (a
// half extent or a product of 0 counts as 1).
C3DBox BoxToFrame(const C3DFrame& target, const C3DFrame& source, const C3DBox& box);
C3DBox BoxLocalToWorld(const C3DFrame& frame, const C3DBox& box);
C3DBox BoxWorldToLocal(const C3DFrame& frame, const C3DBox& box);

C3DConeCosine SphereConeCosine(const C3DVector& eye, const C3DVector& centre, float radius);
// The same seen from the camera's eye, for a sphere given in frame's
// coordinates (its radius scaled by the zero-to-one rule).
C3DConeCosine CameraSphereConeCosine(
    const C3DCamera& camera, const C3DFrame& frame, const C3DVector& centre, float radius);
