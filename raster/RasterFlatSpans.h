// What the processor classes' untextured spans share: the run of a depth-only span, and
// what the shadow receivers read besides their own terms.
#pragma once

#include "raster/RasterSetup.h"

#include <cstddef>
#include <cstdint>

// The columns g_nRasterSpanStart to g_nRasterSpanEnd - 1 of the Z row at g_pRasterZRow
// from depth value d at the first, stepping by g_nRasterDz modulo 2^32: the element takes the
// depth's upper bits (all 32, or the upper 16) where they are not below it (unsigned; equal
// passes).
template <typename Element>
inline void RasterDepthRun(uint32_t d)
{
    constexpr unsigned kDrop = 32 - 8 * sizeof(Element);
    const uint32_t dz = uint32_t(g_nRasterDz);
    Element* z = reinterpret_cast<Element*>(g_pRasterZRow) + g_nRasterSpanStart;
    for (int32_t n = g_nRasterSpanEnd - g_nRasterSpanStart; n > 0; --n, ++z, d += dz) {
        const Element stored = Element(d >> kDrop);
        if (stored >= *z)
            *z = stored;
    }
}

// The shadow receivers' inputs: the target and Z rows, the bound map with its bounds, the
// bias and the flat colour, loaded once per span.
struct SRasterShadowInputs {
    uint16_t* target = reinterpret_cast<uint16_t*>(g_pRasterRow);
    const int32_t* depths = reinterpret_cast<const int32_t*>(g_pRasterZRow);
    const uint8_t* map = g_pRasterTexels;
    int32_t rowShift = g_nRasterTexPitchShift;
    uint32_t outU = uint32_t(g_nRasterTexNegWidth), outV = uint32_t(g_nRasterTexNegHeight);
    int32_t bias = g_nShadowBias;
    uint16_t pixel = uint16_t(g_nRasterFlatPixel);

    // Whether a column or row lies inside the map: no bit of the negated size set, which
    // keeps 0 <= u < width for any width (and 0x80000000, a failed conversion, outside).
    bool InsideU(int32_t u) const { return (uint32_t(u) & outU) == 0; }
    bool InsideV(int32_t v) const { return (uint32_t(v) & outV) == 0; }
    // The map's element at an inside column and row: row v at v << rowShift bytes.
    uint32_t Texel(int32_t u, int32_t v) const
    {
        const size_t offset = (size_t(uint32_t(v)) << rowShift) + 2 * size_t(uint32_t(u));
        return *reinterpret_cast<const uint16_t*>(map + offset);
    }
    // Pixel x takes the flat colour when the element t less the point's light depth d (a
    // signed 32-bit difference) exceeds the bias.
    void Mark(int32_t x, uint32_t t, int32_t d) const
    {
        if (int32_t(t - uint32_t(d)) > bias)
            target[x] = pixel;
    }
};
