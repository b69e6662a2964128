// SPR and SPW sprite files: the loaders (file into the caller's sprite data
// block, checked, converted to the screen's pixel mode). The coded SPW frames of
// a loaded block are decoded by the frame cache (gfx2d/SprFrameCache.h).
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
