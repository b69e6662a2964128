// Colour-space conversion of decoded MPEG-4 pictures: a picture's 4:2:0 planes
// into packed 16- or 32-bit pixels.
#pragma once

#include "os/xvid.h"

#include <cstdint>
#include <vector>

// Converts `width` x `height` pixels of the planes of `input` (luma, then the
// blue and red differences at half size, each with its stride) into `output`
// (OS_XVID_CSP_RGB555, OS_XVID_CSP_RGB565 or OS_XVID_CSP_BGRA: plane 0 and its
// stride in bytes), through the faster converter for the layout: SDL's for
// the 16-bit ones (about 10 and 3 times xvidcore's generic ones), xvidcore's for
// 32 bits. Planes that do not lie end to end as the
// converter reads them are first gathered into `scratch`. 0 on success.
int OsXvidConvert(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch);

// The two converters behind it (tests and benchmarks compare them): BT.601,
// video range, within 2 steps of each channel of each other (SDL's: the 16-bit
// layouts only; xvidcore's leaves the last column and row of an odd size unset).
int OsXvidConvertXvid(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch);
int OsXvidConvertSdl(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch);
