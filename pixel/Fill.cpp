/*
 * Writes one solid pixel value over a rectangle or a whole pixel buffer. FillRect and ClearSurface
 * take a write lock themselves and convert the colour to the buffer's format, while FillRect32
 * takes a raw pixel and does no locking. Rectangles are clipped to the buffer before the row loops
 * compute an address.
 */
#include "pixel/Fill.h"

#include <cstring>

namespace {
// Pixels are stored byte-wise: the rows of a buffer over caller memory or after a palette need not be
// aligned.
template <typename T> void FillRows(CPixelBuffer& b, const CScreenRect& r, T value)
{
    const int64_t width = r.Width();
    // The bottom row is included: top 2 and bottom 4 write three rows.
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        uint8_t* row = b.PixelAt(uint32_t(r.left), uint32_t(y));
        for (int64_t x = 0; x < width; ++x)
            memcpy(row + x * int64_t(sizeof(T)), &value, sizeof(T));
    }
}

void Fill24(CPixelBuffer& b, const CScreenRect& r, uint32_t pixel)
{
    // Lowest byte first: pixel 0x112233 is stored as 33 22 11.
    const uint8_t bytes[3] = { uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16) };
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        uint8_t* p = b.PixelAt(uint32_t(r.left), uint32_t(y));
        for (int64_t x = 0; x < r.Width(); ++x, p += 3)
            memcpy(p, bytes, 3);
    }
}

bool Clip(const CPixelBuffer& b, const CScreenRect& rect, CScreenRect* clipped)
{
    // The tests short-circuit, so a buffer without data or with a zero dimension is rejected
    // before its bounds are built.
    return b.m_data && b.m_width && b.m_height && ClipScreenRect(rect, CScreenRect::Of(b), clipped);
}
}

void FillRect32(CPixelBuffer& buffer, const CScreenRect& rect, uint32_t pixel)
{
    CScreenRect r;
    if (buffer.m_format.bpp == 32 && Clip(buffer, rect, &r))
        FillRows<uint32_t>(buffer, r, pixel);
}

void FillRect(CPixelBuffer& buffer, const CScreenRect& rect, CColor colour)
{
    CPixelBufferLock lock(&buffer, PB_LOCK_WRITE);
    const CPixelFormat& f = buffer.m_format;
    uint32_t pixel = f.ColorToPixel(colour);
    CScreenRect r;
    bool paletted = f.Has(PF_PALETTED);
    if (Clip(buffer, rect, &r)) {
        // Other depths, and paletted 24- and 32-bit formats, are left unchanged.
        switch (f.bpp) {
        case 8:
            FillRows<uint8_t>(buffer, r, uint8_t(pixel));
            break;
        case 16:
            FillRows<uint16_t>(buffer, r, uint16_t(pixel));
            break;
        case 24:
            if (!paletted)
                Fill24(buffer, r, pixel);
            break;
        case 32:
            if (!paletted)
                FillRect32(buffer, r, pixel);
            break;
        }
    }
    lock.Release();
}

void ClearSurface(CPixelBuffer& buffer, CColor colour)
{
    CPixelBufferLock lock(&buffer, PB_LOCK_WRITE);
    // Null data takes the other branch, where Clip rejects it and nothing is written.
    if (colour.Value() == 0 && buffer.m_pitch == int32_t(buffer.m_width) && buffer.m_data)
        memset(buffer.m_data, 0, size_t(buffer.BytesPerPixel()) * buffer.m_width * buffer.m_height);
    else
        FillRect(buffer, CScreenRect::Of(buffer), colour);
    lock.Release();
}
