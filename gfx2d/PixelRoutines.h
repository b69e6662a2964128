// Pixel routines on raw memory (pointers, counts, pitches in pixels; nothing
// is locked here): the 640-wide frame scalers to 800 and 1024, constant-weight
// and per-pixel alpha blends, and the dithered 32-bit conversions. Each has a
// portable form and a vectorised one with the same bits; the plain names take
// the vectorised one when the processor has it.
#pragma once

#include <cstdint>

#define MORVANE_PIXEL_ROUTINES                                                                               \
    void MmxScale640x480To800_555(const void* src, void* dst, int32_t pitch);                                \
    void MmxScale640x480To800_565(const void* src, void* dst, int32_t pitch);                                \
    void MmxScale640x480To1024_555(const void* src, void* dst, int32_t pitch);                               \
    void MmxScale640x480To1024_565(const void* src, void* dst, int32_t pitch);                               \
    void MmxScale640To800_555(const void* src, void* dst, uint32_t rows, int32_t pitch);                     \
    void MmxScale640To800_565To565(const void* src, void* dst, uint32_t rows, int32_t pitch);                \
    void MmxScale640To800_565(const void* src, void* dst, uint32_t rows, int32_t pitch);                     \
    void MmxScale640To800_32To32(const void* src, void* dst, uint32_t rows, int32_t pitch);                  \
    void MmxScale640To800_32(const void* src, void* dst, uint32_t rows, int32_t pitch);                      \
    void MmxScale640To1024_555(const void* src, void* dst, uint32_t rows, int32_t pitch);                    \
    void MmxScale640To1024_565(const void* src, void* dst, uint32_t rows, int32_t pitch);                    \
    void MmxScale640To1024_32(const void* src, void* dst, uint32_t rows, int32_t pitch);                     \
    void MmxBlend32(                                                                                         \
        const void* src, void* dst, uint32_t weight, uint32_t width, uint32_t height, int32_t pitch);        \
    void MmxBlend565(                                                                                        \
        const void* src, void* dst, uint32_t weight, uint32_t width, uint32_t height, int32_t pitch);        \
    void MmxBlend555(                                                                                        \
        const void* src, void* dst, uint32_t weight, uint32_t width, uint32_t height, int32_t pitch);        \
    void MmxAlphaBlend32(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);        \
    void MmxAlphaBlend32To565(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);   \
    void MmxDither32To555(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);       \
    void MmxDither32To565(const void* src, void* dst, uint32_t width, uint32_t height, int32_t pitch);       \
    void ZarScale800Rows_555(const void* src, void* dst, int32_t height, int32_t pitch);                     \
    void ZarScale800Rows_565(const void* src, void* dst, int32_t height, int32_t pitch);                     \
    void ZarScale800Rows_32(const void* src, void* dst, int32_t height, int32_t pitch);                      \
    void ZarScale1024Rows_555(const void* src, void* dst, int32_t height, int32_t pitch);                    \
    void ZarScale1024Rows_565(const void* src, void* dst, int32_t height, int32_t pitch);                    \
    void ZarScale1024Rows_32(const void* src, void* dst, int32_t height, int32_t pitch);                     \
    void ZarScale800_555(const void* src, void* dst, int32_t pitch);                                         \
    void ZarScale800_565(const void* src, void* dst, int32_t pitch);                                         \
    void ZarScale1024_555(const void* src, void* dst, int32_t pitch);                                        \
    void ZarScale1024_565(const void* src, void* dst, int32_t pitch);

// The scalers convert every whole band of 4 (to 800) or 5 (to 1024) source rows
// into 5 or 8 destination rows, then the rows left over into as many rows as
// they fill (rows x 5 / 4 or rows x 8 / 5 in all). The blends and conversions
// take any width.
//
// The movie player's scalers (Zar...) are the same weights over frames already in
// the screen's layout, with two differences: the rows after the last whole band
// are left alone (the destination below it keeps what it held), and in 32 bits
// the fourth byte is 0 in every computed pixel; it passes unchanged only in the
// pixels copied whole (the first of each group to 800, the last to 1024, in the
// rows a band takes whole). The fixed-size ones do 480 rows.
MORVANE_PIXEL_ROUTINES

namespace PixelPortable {
MORVANE_PIXEL_ROUTINES
}
namespace PixelSse2 {
MORVANE_PIXEL_ROUTINES
}

#undef MORVANE_PIXEL_ROUTINES
