// The affine map from the coordinates of one frame into those of another:
// a point p of the second frame is rotation * p + translation in the first.
#pragma once

#include "math3d/Matrix.h"
#include "math3d/Vector.h"

class C3DFrame;

// Parts of a transform, summed into its mode; only 2 and 7 compute anything.
enum : int {
    TRANSFORM_TRANSLATION = 1,
    TRANSFORM_ROTATION = 2,
    TRANSFORM_SCALE = 4,
    TRANSFORM_ALL = 7,
};

struct C3DTransform {
    C3DVector translation; // the second frame's origin in the first frame
    C3DMatrix rotation; // second frame's axes to the first's, times the scale in mode 7
    float scale; // second frame's world scale / first frame's (already in the rotation)

    // The identity.
    C3DTransform()
        : scale(1.0f)
    {
    }
    // The map from to's coordinates into from's (for a camera: from = the
    // camera's frame, to = the object's). Mode 2: rotation only; mode 7:
    // translation, rotation and scale; any other mode: the identity.
    C3DTransform(const C3DFrame& from, const C3DFrame& to, int mode);

    C3DVector Apply(const C3DVector& p) const { return rotation * p + translation; }
    // Applies the map to count points (in and out may be the same array).
    void ApplyArray(const C3DVector* in, C3DVector* out, int count) const;
};
