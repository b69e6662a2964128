// Image row converters: a packed 24- or 32-bit true-colour image (blue, green,
// red byte order) into the screen's 32-bit pixels with opaque alpha, or into
// 15- or 16-bit pixels with a 4 x 4 ordered dither. Raw memory, any width; the
// caller has locked the destination. The pitch counts destination pixels.
#pragma once

#include <cstdint>

#define MORVANE_IMAGE_CONVERTERS                                                                             \
    void ConvertImage32To32(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);     \
    void ConvertImage32To555Dither(                                                                          \
        const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);                         \
    void ConvertImage32To565Dither(                                                                          \
        const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);                         \
    void ConvertImage24To32(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);     \
    void ConvertImage24To555Dither(                                                                          \
        const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);                         \
    void ConvertImage24To565Dither(                                                                          \
        const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);

MORVANE_IMAGE_CONVERTERS

// The 24-bit converter into pixels whose green mask has this many bits (5: 15-bit, 6: 16-bit,
// 8: 32-bit); null for any other layout.
using ImageConverter = void (*)(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);
ImageConverter Image24Converter(uint32_t greenBits);

// The ordered-dither offsets (blue, green, red, 0) by row index and column index.
extern const uint8_t g_ditherTable[4][4][4];

// The two forms behind the routines above, which take the vectorised one when the processor has it.
namespace PixelPortable {
MORVANE_IMAGE_CONVERTERS
}
namespace PixelSse2 {
MORVANE_IMAGE_CONVERTERS
}

#undef MORVANE_IMAGE_CONVERTERS
