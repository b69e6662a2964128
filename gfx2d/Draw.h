// Software drawing primitives on pixel buffers: pixels, bitmap-font text,
// clipped lines, rectangle outlines and the checkerboard of a missing image.
#pragma once

#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"

#include <cstdint>

// A screen point of 32-bit signed coordinates.
struct C2DPoint {
    int32_t x = 0;
    int32_t y = 0;
    C2DPoint() = default;
    C2DPoint(int32_t x_, int32_t y_)
        : x(x_)
        , y(y_)
    {
    }
};

// The built-in bitmap font: 256 glyphs of 16 rows, the row's top bit leftmost, in cells of 10 x 16.
extern const uint8_t g_defaultBitmapFontGlyphs[4096];
// Copies the glyphs and sets the cell size; a cell size of 0 is refused (false, font unchanged).
bool SetBitmapFont(const uint8_t* glyphs, uint32_t cellWidth, uint32_t cellHeight);
// Reads 4096 glyph bytes from the named file; false (buffer unchanged) when it cannot be opened or is short.
bool LoadBitmapFont(const char* fileName, uint8_t* glyphs);
// Back to the built-in glyphs and the 10 x 16 cell.
void ResetBitmapFont();

// These do not lock: the caller has locked the buffer. Every clip rectangle is
// also kept within the buffer.
void PutPixel(CPixelBuffer& buffer, const C2DPoint& point, const CScreenRect& clip, CColor colour);
void PutPixel(CPixelBuffer& buffer, const C2DPoint& point, CColor colour);

void DrawBitmapText(CPixelBuffer& buffer, const C2DPoint& position, const char* text, const CScreenRect& clip,
                    CColor colour);
void DrawBitmapText(CPixelBuffer& buffer, const C2DPoint& position, const char* text, CColor colour);
void DrawString16(CPixelBuffer& buffer, int32_t x, int32_t y, const char* text, const CScreenRect& clip,
                  uint32_t pixel, uint32_t pixel2, bool bold, uint32_t cellWidth, uint32_t cellHeight);
void DrawString24(CPixelBuffer& buffer, int32_t x, int32_t y, const char* text, const CScreenRect& clip,
                  uint32_t pixel, uint32_t pixel2, bool bold, uint32_t cellWidth, uint32_t cellHeight);
void DrawString32(CPixelBuffer& buffer, int32_t x, int32_t y, const char* text, const CScreenRect& clip,
                  uint32_t pixel, uint32_t pixel2, bool bold, uint32_t cellWidth, uint32_t cellHeight);

// Clips the segment to the rectangle: 1 with the visible part's ends written back, 0 when none is visible.
int ClipLine(const CScreenRect& clip, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
void DrawLine(CPixelBuffer& buffer, const C2DPoint& p0, const C2DPoint& p1, const CScreenRect& clip, CColor colour);
void DrawLine(CPixelBuffer& buffer, const C2DPoint& p0, const C2DPoint& p1, CColor colour);
// Bresenham between two ends already inside the clip rectangle.
void DrawLine8(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
               uint32_t pixel);
void DrawLine16(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
                uint32_t pixel);
void DrawLine24(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
                uint32_t pixel);
void DrawLine32(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
                uint32_t pixel);

// The outline: bottom, right, top and left edges, in that order.
void DrawRect(CPixelBuffer& buffer, const CScreenRect& rect, const CScreenRect& clip, CColor colour);
void DrawRect(CPixelBuffer& buffer, const CScreenRect& rect, CColor colour);

// White and black square cells over the whole buffer, the top-left one white; a cell size of 0 draws nothing.
void DrawCheckerboard(CPixelBuffer& buffer, uint32_t cellSize);
// The same over the rectangle's width and height, from the buffer's top-left pixel.
void DrawCheckerboardRect(CPixelBuffer& buffer, uint32_t cellSize, const CScreenRect& rect);
