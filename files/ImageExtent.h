// How much of a pixel buffer a reader may write: the checks that every image
// reader makes against its destination before it writes a byte.
#pragma once

#include "pixel/PixelBuffer.h"

#include <cstddef>
#include <cstdint>

// The bytes from the first pixel to the end of the last row when the rows lie
// forward in memory (positive pitch); 0 for an empty buffer or a bottom-up one.
inline size_t ForwardExtent(const CPixelBuffer& buffer)
{
    if (!buffer.m_data || buffer.m_pitch <= 0 || buffer.m_height == 0 || buffer.m_width == 0)
        return 0;
    size_t bpp = buffer.BytesPerPixel();
    return size_t(buffer.m_height - 1) * size_t(buffer.m_pitch) * bpp + size_t(buffer.m_width) * bpp;
}

// True when `rows` rows of `rowBytes` bytes each fit the buffer's rows.
inline bool RowsFit(const CPixelBuffer& buffer, uint64_t rowBytes, uint32_t rows)
{
    if (!buffer.m_data)
        return rows == 0;
    return rows <= buffer.m_height && rowBytes <= uint64_t(buffer.m_width) * buffer.BytesPerPixel();
}
