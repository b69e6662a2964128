// The movie player's frame converters: the 640-wide frame scalers (the pixel
// routines' ZarScale... family, gfx2d/PixelRoutines.h), the clipped copy of a
// frame rectangle into a locked surface and the laying of a frame over a
// background through a run-length alpha mask.
//
// Pixels are 16-bit 5-5-5 or 5-6-5, or 32-bit with the colours in bytes 0-2.
// Pitches are counted in pixels.
#pragma once

#include "gfx2d/PixelRoutines.h"

#include <cstddef>
#include <cstdint>

// One frame copy: the source image, the rectangle of it to copy and the
// destination's clip rectangle (right and bottom exclusive).
struct ZarBlitDesc {
    const void* pixels = nullptr; // first source pixel
    int32_t width = 0; // source width, also its row stride
    int32_t height = 0;
    int32_t dstPitch = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t rectWidth = 0;
    int32_t rectHeight = 0;
    int32_t clipLeft = 0;
    int32_t clipTop = 0;
    int32_t clipRight = 0;
    int32_t clipBottom = 0;
};

// Copies the description's rectangle to (x, y) of the destination, clipped to
// the source image and to the clip rectangle.
void ZarCopyRect16(const ZarBlitDesc& desc, int32_t x, int32_t y, void* destination);
void ZarCopyRect32(const ZarBlitDesc& desc, int32_t x, int32_t y, void* destination);

// The destination's share of a 16-bit blend, by level (0..31) and by the high
// or the low byte of the destination pixel. Built by ZarBuildAlphaTables.
struct ZarAlphaTables {
    uint32_t highTable[32][256];
    uint32_t lowTable[32][256];
};
ZarAlphaTables& GetZarAlphaTables();
// Depth 15 (5-5-5) or 16 (5-6-5); any other depth leaves the tables alone.
void ZarBuildAlphaTables(int depth);

// Lays a width x height frame (rows contiguous) over the destination through
// the alpha runs: pairs of bytes (run length - 1, level 0..31). Level 0 keeps
// the destination, 31 takes the source, the levels between blend: in 16 bits
// source + the tables' share of the destination (the source at full weight), in
// 32 bits each byte d x (256 - 8 level) / 256 + s x 8 level / 256. A run that
// passes a row end goes on at the start of the next row. The walk ends with
// the frame's last pixel or the last whole run of the `runsSize` bytes, so a
// mask that does not fit its frame never writes outside the destination.
void ZarAlphaRuns16(const void* source, void* destination, const uint8_t* runs, size_t runsSize,
    int32_t width, int32_t height, int32_t pitch);
void ZarAlphaRuns32(const void* source, void* destination, const uint8_t* runs, size_t runsSize,
    int32_t width, int32_t height, int32_t pitch);
