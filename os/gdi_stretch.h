// The part of GDI that shows a device-independent bitmap in a window: window
// device contexts and the stretching DIB copy. A window shows what is copied
// into it through the pixel canvas that its owner attaches (32-bit x8r8g8b8).
#pragma once

#include "os/wintypes.h"

using HDC = struct HDC__*;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: bottom-up rows; negative: top-down rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// With BI_BITFIELDS the red, green and blue masks (three DWORDs) follow the header.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[3];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

// The device context of a window that has a canvas, else null.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// Copies the source rectangle of a 16-, 24- or 32-bit DIB onto the destination
// rectangle, stretching by nearest pixel; SRCCOPY only. Returns the number of
// source scan lines, 0 when nothing could be copied.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
    int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Attaches the canvas that a window shows (null pixels detach it); pitch in pixels.
void GdiSetWindowCanvas(HWND window, uint32_t* pixels, int width, int height, int pitch);
