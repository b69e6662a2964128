// A minimal GDI device context over pixels that another object owns, as a
// DirectDraw surface hands out through GetDC. The text drawing reaches the
// pixels through the description; SetPixel and GetPixel work in any of the
// 16-, 24- and 32-bit rgb layouts.
#pragma once

#include "os/wintypes.h"

#include <cstdint>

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

using HFONT = struct HFONT__*;
using HBITMAP = struct HBITMAP__*;

// A palette entry: red, green, blue, flags.
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// The text state of a device context (the defaults are GDI's).
struct GDITEXTSTATE {
    HFONT font = nullptr; // null: the stock font
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = 2; // OPAQUE
    UINT textAlign = 0;
    int mapMode = 1; // MM_TEXT
    int breakExtra = 0;
    int breakCount = 0;
};

// One device context record for every kind: a window's canvas (x8r8g8b8,
// pitch in pixels), a surface's pixels, or a memory context with a bitmap
// selected (os/gdi_bitmap.h). A surface of x8r8g8b8 pixels fills both
// descriptions, so that the DIB copy can draw into it too.
struct HDC__ {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    GDISURFACEBITS surface {};
    GDITEXTSTATE text {};
    bool memory = false;        // made by CreateCompatibleDC
    HBITMAP bitmap = nullptr;   // a memory context's selected bitmap (null: the stock one)
    // A surface context made on use (os/surface_dc.h) whose pixels are not made
    // yet: what makes them, and from what. Null once they are made.
    void* (*makeBits)(void* owner) = nullptr;
    void* makeBitsOwner = nullptr;
    // The clip rectangle IntersectClipRect left (text output stays inside it).
    bool clipped = false;
    RECT clip {};
};
using HDC = HDC__*;

// Makes a device context over the pixels; null when the layout is not one of
// 16, 24 or 32 bits per pixel with colour masks.
HDC CreateSurfaceDC(const GDISURFACEBITS& bits);
void DeleteSurfaceDC(HDC dc);
// The pixels of a surface device context, or null for anything else.
const GDISURFACEBITS* GetSurfaceDCBits(HDC dc);

// Region kinds a clip call answers.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
// Narrows the context's clip to the rectangle (right and bottom out); text output
// draws inside it alone. The kind of clip left, 0 for a bad context.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);

// The top bits of an 8-bit channel value placed in a channel mask.
DWORD PlaceChannel8(DWORD value, DWORD mask);
// A channel of a pixel widened to 0..255 (a full channel reads 255).
DWORD ReadChannel8(DWORD pixel, DWORD mask);

// CLR_INVALID for a point outside the pixels.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
