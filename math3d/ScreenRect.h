// The integer screen rectangle of the 2D layer, as the 3D code uses it for
// viewports and projected rectangles; and the safe float-to-pixel truncation.
#pragma once

#include "pixel/SoftBlit.h"

#include <cstdint>

// A projected coordinate truncated toward zero. Values beyond +-2^30 pixels
// (and not-a-number) cannot come from a sound projection; they are held at
// +-2^30 (0 for not-a-number) so that the pixel arithmetic that follows stays
// defined.
inline int32_t TruncatePixel(float v)
{
    const float limit = 1073741824.0f;
    if (!(v == v))
        return 0;
    if (v >= limit)
        return 1073741824;
    if (v <= -limit)
        return -1073741824;
    return static_cast<int32_t>(v);
}
