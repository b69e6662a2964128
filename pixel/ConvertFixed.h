// Fixed-shift row converters for the common pairs of 16-, 24- and 32-bit rgb
// formats (x8r8g8b8 / a8r8g8b8 to and from r5g6b5 and x1r5g5b5, r5g6b5 to and
// from x1r5g5b5, r8g8b8 to x8r8g8b8 / a8r8g8b8, r5g6b5 and x1r5g5b5), with or
// without the colour key, bit for bit as the portable converter.
#pragma once

#include "pixel/ConvertBlit.h"

#include <cstdint>

struct SFixedMasks {
    uint32_t mask[3] = {}; // the bits each channel keeps after its shift
    uint32_t fill = 0, key = 0;
};

// The kernel for one blit, chosen once for its rows.
class CFixedRowConverter {
public:
    // False when the pair or the feature word (PIXEL_CPU_*) has no kernel.
    bool Select(uint32_t srcBytes, uint32_t dstBytes, const SChannelTransfer& transfer, uint32_t features);
    void Convert(uint8_t* dst, const uint8_t* src, uint32_t count) const;

    using Kernel = uint32_t (*)(uint8_t*, const uint8_t*, uint32_t, const SFixedMasks&);

private:
    Kernel m_kernel = nullptr;
    SFixedMasks m_masks;
    SChannelTransfer m_transfer;
    uint32_t m_srcBytes = 0, m_dstBytes = 0;
};

// Converts the row when the pair and the feature word have a kernel; false
// (nothing written) otherwise.
bool ConvertRowFixed(uint8_t* dst, uint32_t dstBytes, const uint8_t* src, uint32_t srcBytes, uint32_t count,
    const SChannelTransfer& transfer, uint32_t features);

// Packed 24-bit pixels (blue, green, red bytes) into 32-bit ones with `fill`
// ORed into each (0, or the opaque alpha of the image converters): the
// r8g8b8 kernel the blit takes, the portable loop without a vector unit.
void ConvertRow24To32(uint8_t* dst, const uint8_t* src, uint32_t count, uint32_t fill, uint32_t features);
