// What the JPEG and TGA items share: the image surface in the screen's format,
// the checkerboard of a missing image, image sizes the items accept, and the
// interface's viewport by which their images are scaled to the display.
#pragma once

#include "platform/DirectDrawSurface.h"

#include <cstdint>

// The largest image side the image items make a surface for.
constexpr uint32_t IMAGE_ITEM_MAX_SIDE = 8192;

// The core's screen format ("r5g6b5" without a core).
CPixelFormat ImageItemScreenFormat();
// `image` becomes a 32 x 32 checkerboard of 2-pixel cells in the screen's format.
void MakeMissingImage(CDirectDrawSurface& image);
// True for a size the items accept (1 to IMAGE_ITEM_MAX_SIDE on both sides).
bool ImageItemSizeAccepted(uint32_t width, uint32_t height);
// The interface camera's viewport size in pixels (the display's without a
// core; never below 1).
void InterfaceViewport(uint32_t& width, uint32_t& height);
