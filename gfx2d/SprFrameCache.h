// The frame cache of the sprite library: the LZSS- and JPEG-coded SPW frames of
// the loaded blocks, decoded one at a time into a cache that keeps the last
// frame, and the copies of decoded 32-bit frames into a destination. The loaders
// (gfx2d/SprFile.h) tell it the blocks they fill. Global, main thread only.
#pragma once

#include "gfx2d/sprlib/SprFormat.h"

#include <cstddef>
#include <cstdint>

// A block of `size` bytes was just read at `block`: a frame cached from that
// memory is forgotten.
void SprFrameCacheForget(const uint8_t* block, size_t size);
// An SPW block of `size` bytes was loaded at `block`: its coded frames are read
// within it.
void SprFrameCacheAddBlock(const uint8_t* block, size_t size);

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
