// Points and spheres against convex volumes (planes with inward normals).
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"

// normal . p - distance >= 0 for every plane; a volume without planes holds everything.
bool PointInConvexVolume(const C3DVector& p, const C3DConvexVolume& volume);
// normal . p - distance >= margin for every plane (a negative margin reaches outside).
bool PointInConvexVolume(const C3DVector& p, float margin, const C3DConvexVolume& volume);
// Rejects a sphere only when it lies wholly outside one plane.
bool SphereTouchesConvexVolume(const C3DVector& c, float r, const C3DConvexVolume& volume);
