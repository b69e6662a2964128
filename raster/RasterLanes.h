// The MMX lane arithmetic that the span kernels of both processor families share
// (raster/p2p3/Span1516.h and raster/k63d/RasterSpanK63D.h), one pixel at a time.
#pragma once

#include <cstdint>

namespace raster_lanes {

// The four bytes of a 32-bit texel times m/32: even and odd bytes in 16-bit lanes, each
// product shifted right by 5; the odd results shifted back by 8 and cut to their half.
// The top byte is shaded too.
inline uint32_t Shade32(uint32_t t, uint32_t m)
{
    uint32_t r = 0;
    for (int h = 0; h < 32; h += 16) {
        const uint32_t half = t >> h;
        const uint32_t even = ((half & 0xFF) * m & 0xFFFF) >> 5;
        const uint32_t odd = (((half >> 8 & 0xFF) * m & 0xFFFF) >> 5 << 8) & 0xFFFF;
        r |= (even | odd) << h;
    }
    return r;
}

} // namespace raster_lanes
