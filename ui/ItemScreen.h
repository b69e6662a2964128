// What the interface items read of the screen: the display's size, pixel
// positions from screen fractions, and the cursor as fractions.
#pragma once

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
};
