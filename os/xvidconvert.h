// Colour-space conversion of decoded MPEG-4 pictures (xvidcore's converter):
// a picture's 4:2:0 planes into packed 16- or 32-bit pixels.
#pragma once

#include "os/xvid.h"

#include <cstdint>
#include <vector>

// Converts `width` x `height` pixels of the planes of `input` (luma, then the
// blue and red differences at half size, each with its stride) into `output`
// (OS_XVID_CSP_RGB555, OS_XVID_CSP_RGB565 or OS_XVID_CSP_BGRA: plane 0 and its
// stride in bytes). The converter reads one block of planes laid end to end,
// which `scratch` holds. The library's result (0 on success).
int OsXvidConvert(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch);
