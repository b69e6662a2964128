// The JPEG decoding library: the calls and properties that the engine uses.
// Images are read from memory buffers only: the parameters (size, channel
// count) first, then the whole image into a caller buffer of packed rows.
#pragma once

#include <cstdint>

enum IJLERR : int32_t {
    IJL_OK = 0,
    IJL_EXCEPTION_DETECTED = -1,
    IJL_MEMORY_ERROR = -5,
    IJL_INVALID_JPEG_PROPERTIES = -8,
    IJL_ERR_NOT_JPEG = -13,
    IJL_ERR_DATA = -21,
    IJL_INTERNAL_ERROR = -24,
    IJL_BUFFER_TOO_SMALL = -28,
};

enum IJLIOTYPE : int32_t {
    IJL_JBUFF_READPARAMS = 1,
    IJL_JBUFF_READWHOLEIMAGE = 3,
};

enum IJL_COLOR : int32_t {
    IJL_RGB = 1,
    IJL_BGR = 2,
    IJL_YCBCR = 3,
    IJL_G = 4,
    IJL_RGBA_FPX = 5,
    IJL_YCBCRA_FPX = 6,
    IJL_OTHER = 255,
};

enum IJL_JPGSUBSAMPLING : int32_t {
    IJL_NONE = 0,
};

struct IJLDecoderState;

// The properties block. Zero it, call ijlInit, set the fields, read.
struct JPEG_CORE_PROPERTIES {
    // The destination image (DIB side): packed rows of DIBWidth pixels of
    // DIBChannels bytes in DIBColor order, each row followed by DIBPadBytes.
    int32_t DIBWidth;
    int32_t DIBHeight;
    int32_t DIBPadBytes;
    int32_t DIBChannels;
    IJL_COLOR DIBColor;
    int32_t DIBSubsampling;
    uint8_t* DIBBytes;

    // The compressed image: a buffer and its size. Width, height, channel
    // count and colour are filled by IJL_JBUFF_READPARAMS; for four-channel
    // images the caller names the stored colour (IJL_YCBCRA_FPX).
    const uint8_t* JPGBytes;
    uint32_t JPGSizeBytes;
    int32_t JPGWidth;
    int32_t JPGHeight;
    int32_t JPGChannels;
    IJL_COLOR JPGColor;
    int32_t JPGSubsampling;

    // Encoder quality; reading ignores it.
    int32_t jquality;

    // The library's own state between ijlInit and ijlFree.
    IJLDecoderState* state;
};

// Prepares a zeroed block for reads; IJL_OK or IJL_MEMORY_ERROR.
IJLERR ijlInit(JPEG_CORE_PROPERTIES* properties);
// Releases what ijlInit and the reads made. A block that was never
// initialised (zeroed) is accepted.
IJLERR ijlFree(JPEG_CORE_PROPERTIES* properties);
// Reads the parameters or the whole image from JPGBytes. A whole-image read
// needs DIBWidth and DIBHeight equal to the image's size and writes exactly
// DIBHeight rows of DIBWidth x DIBChannels + DIBPadBytes bytes. A damaged
// stream gives a negative code (the pixels decoded so far are delivered).
IJLERR ijlRead(JPEG_CORE_PROPERTIES* properties, IJLIOTYPE mode);
