// SPR and SPW sprite files: the loaders (file into the caller's sprite data
// block, checked, converted to the screen's pixel mode), the frame cache of the
// LZSS- and JPEG-coded SPW frames, and the copies of decoded 32-bit frames.
#pragma once

#include "gfx2d/sprlib/SprFormat.h"

#include <cstddef>
#include <cstdint>

// Status 0; 3 when the file cannot be opened or nothing follows the magic (the name
// is kept for the error text); 4 for a wrong magic or a body that does not hold
// together (every count, offset and frame is checked against the file).
uint32_t Spr_Load(const char* name, uint8_t* block);
uint32_t Spw_Load(const char* name, uint8_t* block);

// The conversions of a freshly read block to the screen mode, in load order
// (flags as read from the file).
void SprConvertBlock(uint8_t* block, bool spw);

// The count and flag fields of the last file loaded.
struct SSprLastFile {
    uint32_t count = 0;
    uint32_t bits1to3 = 0, levels = 0, rle = 0, pixelSize = 0, noShadowLevel = 0, prefix = 0;
};
const SSprLastFile& SprGetLastFile();

// Finds an LZSS- or JPEG-coded SPW frame and decodes it into the frame cache
// (once for the same frame, step and face). Null with status 5 when the file or
// frame is refused or the decoder fails.
const uint8_t* SprDecodeSpwFrame(uint8_t* data, int32_t step, int32_t face, bool texture, uint32_t* status);
void SprFreeFrameCache();
// Decodes done since the start (tests: a cached frame is not decoded again).
uint32_t SprFrameCacheDecodes();

// A decoded 32-bit frame (8-byte header, width x height pixels) into a destination
// with its top-left pixel at (x - hot x, y - hot y), clipped; on a 16-bit screen
// the pixels are converted to the screen's form.
void Spr_CopyFrame32(const uint8_t* frame, const SprDest* dest, int32_t x, int32_t y);
// The same with a one-pixel border of zero pixels around it, written from the
// record's first pixel on.
void Spr_CopyFrameTexture32(const uint8_t* frame, const SprDest* texture, int32_t x, int32_t y);

// The library's LZSS decoder over memory.
void SprLzssInit();
void SprLzssRelease();
