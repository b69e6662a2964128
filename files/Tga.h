// TGA images: the file header, the pixel formats of its pixels and colour
// map, the readers of the colour map and the pixels (raw or run-length
// coded) into pixel buffers, and the writer of uncompressed files.
#pragma once

#include "pixel/PixelBuffer.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>

// The 18-byte file header (little-endian in the file).
struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t colorMapFirst = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelDepth = 0;
    uint8_t descriptor = 0;

    static constexpr size_t kSize = 18;

    // The engine format of the pixels, by pixel depth (the empty format when unknown).
    static CPixelFormat GetPixelFormat(const TgaHeader& header);
    // The engine format of the colour map entries, by entry size.
    static CPixelFormat GetColorMapFormat(const TgaHeader& header);

    void Parse(const uint8_t bytes[kSize]);
    void Store(uint8_t bytes[kSize]) const;
};

enum : uint8_t {
    TGA_COLORMAPPED = 1,
    TGA_TRUECOLOR = 2,
    TGA_COLORMAPPED_RLE = 9,
    TGA_TRUECOLOR_RLE = 10,
    TGA_TOP_FIRST = 0x20, // descriptor bit: the first row in the file is the top row
};

// Reads the header and skips the image id that follows it. A short stream
// leaves the header zeroed (image type 0, which nothing reads).
void ReadTgaHeader(std::istream& in, TgaHeader& header);
void ReadTgaHeader(FILE* in, TgaHeader& header);

// Reads the colour map of a colour-mapped image (types 1 and 9) into the
// palette's pixel memory, entry by entry from the first entry index on, each
// entry (palette bits per pixel / 8) bytes. Entries past the palette are read
// and dropped.
void ReadTgaColorMap(std::istream& in, const TgaHeader& header, CPixelBuffer& palette);

// Reads the image (types 1, 2, 9, 10) into the destination, turned upright.
// The destination must hold the header's width x height pixels of the header's
// depth; a smaller one is refused with a log line. A short stream leaves the
// rest of the destination as it was.
void ReadTgaPixels(std::istream& in, const TgaHeader& header, CPixelBuffer& destination);
void ReadTgaPixels(FILE* in, const TgaHeader& header, CPixelBuffer& destination);

// Header and pixels in one call: reads the header (and skips the image id), makes
// `image` a one-level memory surface of the header's size and pixel format and
// reads the pixels into it (a colour map of a true-colour image is skipped). False,
// with a log line and `image` left as it was, for an image type that is not read
// (colour-mapped types need the form below), a pixel format the engine lacks or a
// seekable stream too short to hold the image in any coding; false and `image`
// empty when the surface cannot be made.
bool ReadTga(std::istream& in, TgaHeader& header, CMemorySurface& image);
// The same for any image type read: a colour-mapped image gets its palette in the
// colour map's format, an entry for every pixel value (256 for 8-bit pixels,
// 65536 for 16-bit ones, more when the map goes further), filled from the map;
// entries the map does not give are 0.
bool ReadTgaWithColorMap(std::istream& in, TgaHeader& header, CMemorySurface& image);

// Writes the source as an uncompressed true-colour file, top row first: 16-bit
// "r5g5b5" below 24 bits per pixel, else 32-bit "a8r8g8b8". False when the
// stream fails or the work image cannot be made.
bool WriteTga(std::ostream& out, CPixelBuffer& source);
