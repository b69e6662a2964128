// Decoders of the coded SPW frames: the LZSS stream of the archives and the
// four-channel (YCbCr plus alpha) JPEG stream.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the stream at `stream` (at most `available` bytes may be read) into
// exactly `length` bytes at out. False when the stream ends early or is damaged.
bool SprLzssDecode(const uint8_t* stream, size_t available, uint8_t* out, size_t length);
// The largest JPEG-coded frame decoded (pixels).
constexpr int64_t SPR_MAX_JPEG_PIXELS = 4096 * 4096;
// True when the stream's header announces an image of width x height.
bool SprJpegHasSize(const uint8_t* stream, uint32_t length, int32_t width, int32_t height);
// Decodes a four-channel JPEG stream of width x height into 4-byte pixels.
bool SprJpegDecode(
    const uint8_t* stream, uint32_t length, int32_t width, int32_t height, uint8_t* out, bool texture);

// The library's LZSS decoder over memory.
void SprLzssInit();
void SprLzssRelease();
