// The records, flag words and tolerances shared by the geometry library.
//
// Conventions of every operation: a sphere is passed as its centre and its
// radius; a segment or a line as its start and end (t from 0 at the start to 1
// at the end); a triangle as V0, V1, V2, its front side the one that
// (V1 - V0) x (V2 - V0) points to; a plane as (normal, distance) or (normal,
// point on it). Results come back by value; on a miss an operation returns its
// fallback point (as a rule the segment start or the sphere centre) with a
// false flag or a zero flag word.
#pragma once

#include "math3d/Vector.h"

#include <cmath>
#include <cstdint>
#include <list>

// Tolerances.
constexpr float kGeometryEpsilon = kFloatEpsilon; // determinants, parallel lines, mesh edges
constexpr float kLinePlaneParallel = 0.001f; // (normal, distance) plane against a line
constexpr float kSweepEdgeTolerance = -0.01f; // sphere sweep against a mesh face edge

// Flag words of contacts, and cull masks (bits 1 and 2) as inputs.
enum : uint32_t {
    CONTACT_FRONT = 1,
    CONTACT_BACK = 2,
    CONTACT_EDGE = 4,
    CONTACT_FACE = 8,
    CONTACT_VERTEX = 16,
    CONTACT_INSIDE = 32, // the moving or tested body starts inside
    CONTACT_BOX_FACE_OVERLAP = 128, // the moving sphere starts overlapping a box face
    CULL_NONE = 0,
    CULL_FRONT = CONTACT_FRONT,
    CULL_BACK = CONTACT_BACK,
    CULL_BOTH = CONTACT_FRONT | CONTACT_BACK,
};

// normal . x = distance on the plane; the signed distance is positive on the
// side the normal points to.
struct C3DPlane {
    C3DVector normal;
    float distance = 0.0f;

    C3DPlane() = default;
    C3DPlane(const C3DVector& n, float d)
        : normal(n)
        , distance(d)
    {
    }
    float SignedDistance(const C3DVector& x) const { return DotProduct(normal, x) - distance; }
};

// Oriented box: unit, mutually perpendicular axes; halfExtent[i] along axis[i];
// radius = sqrt of the sum of the squared half extents (the bounding sphere).
struct C3DBox {
    C3DVector centre;
    float radius = 0.0f;
    C3DVector axis[3] = { C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1) };
    float halfExtent[3] = { 0.0f, 0.0f, 0.0f };

    C3DBox() = default;
    C3DBox(const C3DVector& c, const C3DVector& a0, const C3DVector& a1, const C3DVector& a2, float h0,
        float h1, float h2)
        : centre(c)
        , axis { a0, a1, a2 }
        , halfExtent { h0, h1, h2 }
    {
        UpdateRadius();
    }
    // Recomputes the radius after a change of the half extents.
    void UpdateRadius()
    {
        radius = std::sqrt(
            halfExtent[0] * halfExtent[0] + halfExtent[1] * halfExtent[1] + halfExtent[2] * halfExtent[2]);
    }
};

// Axis-aligned box.
struct C3DBounds {
    C3DVector min;
    C3DVector max;

    C3DBounds() = default;
    C3DBounds(const C3DVector& lo, const C3DVector& hi)
        : min(lo)
        , max(hi)
    {
    }
};

// The points origin + u direction; the operation decides the range of u.
struct C3DLine {
    C3DVector origin;
    C3DVector direction;

    C3DLine() = default;
    C3DLine(const C3DVector& o, const C3DVector& d)
        : origin(o)
        , direction(d)
    {
    }
};

// The points origin + s edge0 + t edge1 with s, t >= 0 and s + t <= 1.
struct C3DTriangle {
    C3DVector origin;
    C3DVector edge0;
    C3DVector edge1;

    C3DTriangle() = default;
    C3DTriangle(const C3DVector& o, const C3DVector& e0, const C3DVector& e1)
        : origin(o)
        , edge0(e0)
        , edge1(e1)
    {
    }
};

// Planes whose normals point inwards, walked from the first to the last.
struct C3DConvexVolume {
    std::list<C3DPlane> planes;
};

// Result records.
struct C3DHit {
    C3DVector point;
    bool hit = false;

    C3DHit() = default;
    C3DHit(const C3DVector& p, bool h)
        : point(p)
        , hit(h)
    {
    }
};

struct C3DHitPair {
    C3DVector first;
    C3DVector second;
    bool hit = false;

    C3DHitPair() = default;
    C3DHitPair(const C3DVector& a, const C3DVector& b, bool h)
        : first(a)
        , second(b)
        , hit(h)
    {
    }
};

struct C3DPointPair {
    C3DVector first;
    C3DVector second;

    C3DPointPair() = default;
    C3DPointPair(const C3DVector& a, const C3DVector& b)
        : first(a)
        , second(b)
    {
    }
};

struct C3DContact {
    C3DVector point;
    uint32_t flags = 0;

    C3DContact() = default;
    C3DContact(const C3DVector& p, uint32_t f)
        : point(p)
        , flags(f)
    {
    }
};

// A sphere centre at contact, the contact point and the flag word.
struct C3DContactPair {
    C3DVector first;
    C3DVector second;
    uint32_t flags = 0;

    C3DContactPair() = default;
    C3DContactPair(const C3DVector& a, const C3DVector& b, uint32_t f)
        : first(a)
        , second(b)
        , flags(f)
    {
    }
};

struct C3DPenetration {
    float depth = 0.0f;
    bool hit = false;

    C3DPenetration() = default;
    C3DPenetration(float d, bool h)
        : depth(d)
        , hit(h)
    {
    }
};
