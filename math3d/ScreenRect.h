// The integer screen rectangle of the 2D layer, as the 3D code uses it for
// viewports and projected rectangles; and the safe float-to-pixel truncation.
#pragma once

#if __has_include("gfx2d/SoftBlit.h")
#include "gfx2d/SoftBlit.h"
#else
#include <cstdint>

// An integer rectangle, inclusive on all four sides, stored top, bottom, right, left.
struct CScreenRect {
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t left = 0;

    CScreenRect() = default;
    CScreenRect(int32_t l, int32_t t, int32_t r, int32_t b)
        : top(t)
        , bottom(b)
        , right(r)
        , left(l)
    {
    }
    int32_t Width() const { return right - left + 1; }
    int32_t Height() const { return bottom - top + 1; }
    bool operator==(const CScreenRect&) const = default;
};
#endif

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
