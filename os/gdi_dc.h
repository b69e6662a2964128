// A minimal GDI device context over pixels that another object owns, as a
// DirectDraw surface hands out through GetDC. The text drawing reaches the
// pixels through the description; SetPixel and GetPixel work in any of the
// 16-, 24- and 32-bit rgb layouts.
#pragma once

#include "os/wintypes.h"

struct HDC__;
using HDC = HDC__*;
using COLORREF = DWORD; // 0x00bbggrr

// The pixels a device context draws on. `pitch` is in bytes.
struct GDISURFACEBITS {
    void* bits;
    LONG width;
    LONG height;
    LONG pitch;
    DWORD bitCount;
    DWORD redMask;
    DWORD greenMask;
    DWORD blueMask;
};

// Makes a device context over the pixels; null when the layout is not one of
// 16, 24 or 32 bits per pixel with colour masks.
HDC CreateSurfaceDC(const GDISURFACEBITS& bits);
void DeleteSurfaceDC(HDC dc);
// The pixels of a surface device context, or null for anything else.
const GDISURFACEBITS* GetSurfaceDCBits(HDC dc);

// CLR_INVALID for a point outside the pixels.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
