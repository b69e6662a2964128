// Colour-space conversion of decoded MPEG-4 pictures: a picture's 4:2:0 planes
// into packed 16- or 32-bit pixels.
#pragma once

#include "os/xvid.h"

#include <cstdint>
#include <vector>

// Converts `width` x `height` pixels of the planes of `input` (luma, then the
// blue and red differences at half size, each with its stride) into `output`
// (OS_XVID_CSP_RGB555, OS_XVID_CSP_RGB565 or OS_XVID_CSP_BGRA: plane 0 and its
// stride in bytes), through SDL's converter (about 10, 3 and 3 times faster
// than xvidcore's for those layouts), xvidcore's where SDL has none (a stride
// of 0 or less). Planes that
// do not lie end to end as the converter reads them are first gathered into
// `scratch`. The fourth byte of 32-bit pixels is 0. 0 on success.
// OS_XVID_CSP_BGRA on a processor with AVX2 goes through the engine's own
// converter: SDL's arithmetic to the bit, the fourth byte written 0 in the same
// pass, straight from the planes where they lie.
int OsXvidConvert(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch);

// The two converters behind it (tests and benchmarks compare them): BT.601,
// video range, within 2 steps of each 5- or 6-bit channel (4 of an 8-bit one) of each other (SDL's: a stride
// above 0 only; xvidcore's leaves the last column and row of an odd size unset).
int OsXvidConvertXvid(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch);
int OsXvidConvertSdl(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch);
