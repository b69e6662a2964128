// The convex hull of a point set and the oriented boxes fitted to it.
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <vector>

// The triangles of the convex hull, each as three indices into the points
// (orientation not normalised). The points are first jittered by a tiny,
// deterministic amount to break degenerate configurations, so the same input
// always gives the same triangles in the same order. The list is empty for
// an empty, flat-sized or non-finite point set, or when the computation is
// abandoned (a cavity of more than 451 faces, or the working store full).
std::vector<std::vector<int>> ConvexHullTriangles(const std::vector<C3DVector>& points);

// A box along the principal axes of the hull's surface (the eigenvectors of
// the area-weighted covariance of its triangles), spanning every point. A set
// without a hull (empty, flat-sized, or abandoned) gets AxisBoxOfPoints.
C3DBox HullBoxOfPoints(const std::vector<C3DVector>& points);
// The smaller of HullBoxOfPoints and AxisBoxOfPoints (the hull box on a tie,
// the axis box when a volume is not a number).
C3DBox BestBoxOfPoints(const std::vector<C3DVector>& points);

// The generator of the hull's jitter: the classic linear congruential
// sequence (x = x * 214013 + 2531011, draws (x >> 16) & 0x7FFF), private to the
// hull so that no other user of a random sequence is disturbed.
class CHullJitter {
public:
    explicit CHullJitter(uint32_t seed)
        : m_state(seed)
    {
    }
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state;
};
