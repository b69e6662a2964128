// What the interface items read of the screen: the display's size, pixel
// positions from screen fractions, and the cursor as fractions.
#pragma once

#include <cmath>
#include <cstdint>

struct SItemScreen {
    float width = 640.0f;
    float height = 480.0f;

    // The core's display (640 x 480 without a core).
    static SItemScreen Current();
    // trunc(size x fraction + 0.5)
    int32_t PixelX(float fraction) const { return int32_t(width * fraction + 0.5f); }
    int32_t PixelY(float fraction) const { return int32_t(height * fraction + 0.5f); }
    float CursorX() const;
    float CursorY() const;
    // The display pixel a point given in fractions lies on (the cursor's own pixel).
    int32_t PointX(float fraction) const { return int32_t(std::floor(fraction * width + 0.001f)); }
    int32_t PointY(float fraction) const { return int32_t(std::floor(fraction * height + 0.001f)); }
    // Whether the point (x, y), in fractions, lies on the pixels from the left and top
    // ones to the one before the right and bottom edges (in pixels): what an item
    // drawn over those pixels covers, and nothing beside them.
    bool Covers(int32_t left, int32_t top, int32_t right, int32_t bottom, float x, float y) const
    {
        const int32_t px = PointX(x), py = PointY(y);
        return left <= px && px < right && top <= py && py < bottom;
    }
    // The same for edges given in fractions, each taken to its nearest pixel edge.
    bool CoversFractions(float left, float top, float right, float bottom, float x, float y) const
    {
        return Covers(int32_t(std::lround(left * width)), int32_t(std::lround(top * height)),
            int32_t(std::lround(right * width)), int32_t(std::lround(bottom * height)), x, y);
    }
};
