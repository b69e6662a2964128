#include "os/gdi_dc.h"
#include "os/surface_dc.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

DWORD ReadChannel8(DWORD pixel, DWORD mask)
{
    if (mask == 0)
        return 0;
    int shift = std::countr_zero(mask);
    int width = std::popcount(mask);
    DWORD v = (pixel & mask) >> shift;
    if (width >= 8)
        return v >> (width - 8);
    // Widen so that a full channel reads 255.
    return v * 255 / ((1u << width) - 1);
}

namespace {

BYTE* PixelAddress(HDC dc, int x, int y)
{
    const GDISURFACEBITS& b = dc->surface;
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
        return nullptr;
    return static_cast<BYTE*>(b.bits) + static_cast<std::ptrdiff_t>(y) * b.pitch + static_cast<std::ptrdiff_t>(x) * (b.bitCount / 8);
}

} // namespace

DWORD PlaceChannel8(DWORD value, DWORD mask)
{
    if (mask == 0)
        return 0;
    int shift = std::countr_zero(mask);
    int width = std::popcount(mask);
    DWORD v = width >= 8 ? value << (width - 8) : value >> (8 - width);
    return (v << shift) & mask;
}

namespace {

// The 32-bit canvas description of a surface context of x8r8g8b8 pixels.
bool CanvasLayout(const GDISURFACEBITS& bits)
{
    return bits.bitCount == 32 && bits.redMask == 0xFF0000 && bits.greenMask == 0xFF00 && bits.blueMask == 0xFF
        && bits.pitch % 4 == 0;
}

HDC NewSurfaceDC(const GDISURFACEBITS& layout)
{
    if (layout.bitCount != 16 && layout.bitCount != 24 && layout.bitCount != 32)
        return nullptr;
    if ((layout.redMask | layout.greenMask | layout.blueMask) == 0)
        return nullptr;
    HDC dc = new (std::nothrow) HDC__;
    if (!dc)
        return nullptr;
    dc->surface = layout;
    if (CanvasLayout(layout)) {
        dc->pixels = static_cast<uint32_t*>(layout.bits);
        dc->width = layout.width;
        dc->height = layout.height;
        dc->pitch = layout.pitch / 4;
    }
    return dc;
}

} // namespace

HDC CreateSurfaceDC(const GDISURFACEBITS& bits)
{
    return bits.bits ? NewSurfaceDC(bits) : nullptr;
}

HDC CreateSurfaceDCOnUse(const GDISURFACEBITS& layout, void* (*make)(void* owner), void* owner)
{
    if (!make)
        return nullptr;
    GDISURFACEBITS unmade = layout;
    unmade.bits = nullptr;
    HDC dc = NewSurfaceDC(unmade);
    if (dc) {
        dc->makeBits = make;
        dc->makeBitsOwner = owner;
    }
    return dc;
}

void MakeSurfaceDCBits(HDC dc)
{
    if (!dc || !dc->makeBits)
        return;
    void* (*make)(void*) = dc->makeBits;
    dc->makeBits = nullptr;
    void* bits = make(dc->makeBitsOwner);
    dc->surface.bits = bits;
    if (CanvasLayout(dc->surface))
        dc->pixels = static_cast<uint32_t*>(bits);
}

void DeleteSurfaceDC(HDC dc)
{
    delete dc;
}

const GDISURFACEBITS* GetSurfaceDCBits(HDC dc)
{
    MakeSurfaceDCBits(dc);
    return dc && dc->surface.bits ? &dc->surface : nullptr;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    if (!dc)
        return 0;
    if (!dc->clipped) {
        dc->clip = RECT { std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min(),
            std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max() };
        dc->clipped = true;
    }
    dc->clip.left = std::max<LONG>(dc->clip.left, left);
    dc->clip.top = std::max<LONG>(dc->clip.top, top);
    dc->clip.right = std::min<LONG>(dc->clip.right, right);
    dc->clip.bottom = std::min<LONG>(dc->clip.bottom, bottom);
    return dc->clip.left < dc->clip.right && dc->clip.top < dc->clip.bottom ? SIMPLEREGION : NULLREGION;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour)
{
    BYTE* p = GetSurfaceDCBits(dc) ? PixelAddress(dc, x, y) : nullptr;
    if (!p)
        return CLR_INVALID;
    const GDISURFACEBITS& b = dc->surface;
    DWORD pixel = PlaceChannel8(colour & 0xFF, b.redMask) | PlaceChannel8((colour >> 8) & 0xFF, b.greenMask)
        | PlaceChannel8((colour >> 16) & 0xFF, b.blueMask);
    std::memcpy(p, &pixel, b.bitCount / 8);
    return GetPixel(dc, x, y);
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    BYTE* p = GetSurfaceDCBits(dc) ? PixelAddress(dc, x, y) : nullptr;
    if (!p)
        return CLR_INVALID;
    const GDISURFACEBITS& b = dc->surface;
    DWORD pixel = 0;
    std::memcpy(&pixel, p, b.bitCount / 8);
    return ReadChannel8(pixel, b.redMask) | (ReadChannel8(pixel, b.greenMask) << 8)
        | (ReadChannel8(pixel, b.blueMask) << 16);
}
