#include "math3d/ConvexVolume.h"

bool PointInConvexVolume(const C3DVector& p, const C3DConvexVolume& volume)
{
    return PointInConvexVolume(p, 0.0f, volume);
}

bool PointInConvexVolume(const C3DVector& p, float margin, const C3DConvexVolume& volume)
{
    for (const C3DPlane& plane : volume.planes)
        if (DotProduct(plane.normal, p) - plane.distance < margin)
            return false;
    return true;
}

bool SphereTouchesConvexVolume(const C3DVector& c, float r, const C3DConvexVolume& volume)
{
    return PointInConvexVolume(c, -r, volume);
}
