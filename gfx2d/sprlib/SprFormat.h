// The sprite data block: an SPR or SPW file minus its 8-byte magic. Flags word,
// optional palettes, the frame count, the offset table, then the frames (a frame
// header and a raw or run-length coded body; SPW steps are six face offsets).
// Shared by the blitter library, the loaders and the frame encoder.
#pragma once

#include "os/bytes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "sprite blocks are read in place as little-endian");

// Flags word bits.
enum : uint32_t {
    SPRF_CODED = 0x1, // an SPW file whose frames are LZSS- or JPEG-coded sets it
    SPRF_PAL16 = 0x4, // the 512-byte palette (256 x 16-bit 5-5-5)
    SPRF_PAL32 = 0x8, // the 1024-byte palette (256 x {blue, green, red, 0})
    SPRF_LEVELS = 0x10, // a level byte for every visible pixel
    SPRF_RLE = 0x20, // run-length coded rows
    SPRF_PALETTED = 0x40, // written by the palette encoder; nothing reads it
    SPRF_COLOR16 = 0x80,
    SPRF_COLOR32 = 0x100,
    SPRF_SIZE_MASK = 0x180,
    SPRF_NO_SHADOW_LEVEL = 0x200,
    SPRF_PREFIX = 0x800, // every frame starts with {left, top}
    SPRF_LZSS = 0x1000,
    SPRF_JPEG = 0x2000,
};

// The screen's pixel mode as the library sees it: mode 0 = 16-bit 5-6-5, 1 = other
// 16-bit, 2 = 32-bit; per channel the position of its lowest bit and 8 minus its width.
struct SprScreenMode {
    uint8_t mode;
    uint8_t rShift, rLoss, gShift, gLoss, bShift, bLoss;
};

// The target of every drawing, zone and collision operation: the pixel (0, 0),
// the pitch in pixels and the box {top, bottom exclusive, left, right exclusive}.
struct SprDest {
    void* pixels;
    int32_t pitch;
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
};

struct SprPoint {
    int32_t x, y;
};

struct SprZone {
    int32_t x, y, width, height;
};

using SprAllocator = void* (*)(uint32_t bytes);

constexpr uint32_t SPR_PAL16_BYTES = 512;
constexpr uint32_t SPR_PAL32_BYTES = 1024;
constexpr int SPW_FACES = 6;
constexpr int SPR_DEFAULT_SHADOW_LEVEL = 16; // shadow runs without a level byte

// Offset of the count word in the block (after the flags word and the palettes).
inline size_t SprCountOffset(uint32_t flags)
{
    return 4 + ((flags & SPRF_PAL16) ? SPR_PAL16_BYTES : 0) + ((flags & SPRF_PAL32) ? SPR_PAL32_BYTES : 0);
}
// Bytes of one colour: 1 (palette index), 2 or 4; 0 for the unused size code 3.
inline int SprColorBytes(uint32_t flags)
{
    switch (flags & SPRF_SIZE_MASK) {
    case 0:
        return 1;
    case SPRF_COLOR16:
        return 2;
    case SPRF_COLOR32:
        return 4;
    default:
        return 0;
    }
}

// Pixel classes of the run-length rows.
enum : uint8_t {
    SPR_RUN_TRANSPARENT = 0,
    SPR_RUN_OPAQUE = 1,
    SPR_RUN_TRANSLUCENT = 2,
    SPR_RUN_SHADOW = 3,
    SPR_RUN_END = 4,
    SPR_RUN_INVALID = 7,
};

struct SprRunCode {
    uint8_t code, shift;
};
// Transition tables (previous class or start state, this class) -> code / shift.
// Without levels the classes are 0 transparent, 1 opaque, 2 end (and start);
// with levels 0 transparent, 1 opaque, 2 translucent, 3 shadow, 4 end (and start).
extern const SprRunCode g_sprRunCodes[3][3];
extern const SprRunCode g_sprRunCodesLevels[5][5];
inline const SprRunCode& SprRunCodeOf(bool levels, int previous, int cls)
{
    return levels ? g_sprRunCodesLevels[previous][cls] : g_sprRunCodes[previous][cls];
}
// The control byte of a run of n pixels (n = 0: the end-of-row byte).
inline uint8_t SprControlByte(const SprRunCode& c, int n)
{
    return uint8_t(c.code | ((n - 1) << c.shift));
}

// Decoding: for a state and a control byte, the class in bits 0-2 (SPR_RUN_*)
// and the run length in bits 3-11. State 2 (no levels) or 4 (levels) opens a row.
struct SprRunDecoder {
    uint16_t entry[5][256];
};
extern const SprRunDecoder g_sprDecodeNoLevels;
extern const SprRunDecoder g_sprDecodeLevels;

// One frame, parsed from its record.
struct SprFrame {
    int32_t width = 0, height = 0;
    int32_t hotX = 0, hotY = 0;
    int32_t left = 0, top = 0; // the placement prefix, 0 without one
    const uint8_t* header = nullptr; // the {width, height, hot x, hot y} words
    const uint8_t* body = nullptr;
    uint32_t flags = 0;
    int colorBytes = 0;
};

// Parses a plain frame record (the prefix when the flags have it). False for a
// size code the library does not know.
bool SprParseFrame(const uint8_t* record, uint32_t flags, SprFrame& frame);

// The frame record of SPR frame n, or null when n is not below the count.
const uint8_t* SprFrameRecord(const uint8_t* block, int32_t frame);
int32_t SprFrameCount(const uint8_t* block);
// The frame record of an SPW step and face, or null (step not below the count,
// face outside 0-5, or no frame on that face).
const uint8_t* SpwFrameRecord(const uint8_t* block, int32_t step, int32_t face);

// Checks a whole block read from a file against its size: palettes, count, every
// offset, every frame header and body (every row walked). Coded SPW frames are
// checked up to their stream. False when anything reaches outside the block.
bool SprCheckBlock(const uint8_t* block, size_t size, bool spw);
// Checks one plain frame record (header and body) against the end of its memory.
bool SprCheckFrame(const uint8_t* record, const uint8_t* end, uint32_t flags);
