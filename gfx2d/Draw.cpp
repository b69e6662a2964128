/*
 * Draws pixels, bitmap text, lines, outlines and checkerboards straight into a pixel buffer's
 * memory. A call first finds the pixel size from the format, cuts the clip rectangle to the buffer
 * and converts the colour to a raw pixel; Store then writes the bytes. Lines are clipped by
 * ClipLine before Bresenham walks them, while text tests each lit pixel. Unsupported formats and
 * empty clips draw nothing, without an error. The only lasting state is the current font, shared
 * by the whole program and changed by SetBitmapFont.
 */
#include "gfx2d/Draw.h"

#include "log/Log.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
struct SBitmapFont {
    // 256 characters of 16 rows, one byte per row. The cell size sets the spacing and the number
    // of rows drawn; it does not scale the glyphs.
    uint8_t glyphs[4096];
    uint32_t cellWidth;
    uint32_t cellHeight;
};

SBitmapFont& Font()
{
    // Built on first use from the default glyphs, so text can be drawn without any set-up.
    // ResetBitmapFont repeats the 10 by 16 cell, and the two must stay in step.
    static SBitmapFont font = [] {
        SBitmapFont f;
        memcpy(f.glyphs, g_defaultBitmapFontGlyphs, sizeof f.glyphs);
        f.cellWidth = 10;
        f.cellHeight = 16;
        return f;
    }();
    return font;
}

// The pixel size a primitive writes in, or 0 when the format is not drawn.
uint32_t DrawBytes(const CPixelFormat& f)
{
    // Paletted buffers are drawn at 8 or 16 bits only. Callers take 0 as a signal to do nothing.
    if (f.Has(PF_PALETTED))
        return f.bpp == 8 || f.bpp == 16 ? f.bpp / 8 : 0;
    return f.bpp == 8 || f.bpp == 16 || f.bpp == 24 || f.bpp == 32 ? f.bpp / 8 : 0;
}

inline void Store(uint8_t* p, uint32_t bytes, uint32_t pixel)
{
    // The copies go through memcpy because p need not be aligned, as with 24-bit pixels.
    switch (bytes) {
    case 1:
        *p = uint8_t(pixel);
        break;
    case 2: {
        uint16_t v = uint16_t(pixel);
        memcpy(p, &v, 2);
        break;
    }
    case 3: { // the low 16 bits, then bits 16-23
        uint16_t v = uint16_t(pixel);
        memcpy(p, &v, 2);
        p[2] = uint8_t(pixel >> 16);
        break;
    }
    case 4:
        memcpy(p, &pixel, 4);
        break;
    }
}

// The clip rectangle kept within the buffer; false when nothing of it remains.
bool BufferClip(const CPixelBuffer& b, const CScreenRect& clip, CScreenRect* out)
{
    return b.m_data && b.m_width && b.m_height && ClipScreenRect(clip, CScreenRect::Of(b), out);
}

inline bool Inside(const CScreenRect& r, int64_t x, int64_t y)
{
    // All four edges belong to the rectangle. The 64-bit parameters let text positions beyond the
    // 32-bit range be compared without wrapping.
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

void DrawString(CPixelBuffer& buffer, uint32_t bytes, int32_t x, int32_t y, const char* text,
    const CScreenRect& clip, uint32_t pixel, bool bold, uint32_t cellWidth, uint32_t cellHeight)
{
    CScreenRect c;
    if (!text || !*text || !BufferClip(buffer, clip, &c))
        return;
    const SBitmapFont& font = Font();
    // A row is a 32-bit value, and shifting it by 32 or more would be undefined.
    uint32_t bits = cellWidth < 32 ? cellWidth : 32;
    for (size_t k = 0; text[k]; ++k) {
        // Through uint8_t, characters above 127 index glyphs 128 to 255 instead of becoming
        // negative.
        const uint8_t code = uint8_t(text[k]);
        int64_t cellLeft = int64_t(x) + int64_t(k) * cellWidth;
        for (uint32_t r = 1; r <= cellHeight && r <= 16; ++r) { // rows past the glyph's 16 are empty
            // Character 65 starts at byte 1040; the last row of character 255 is byte 4095, the
            // end of the array.
            uint32_t row = font.glyphs[code * 16 + r - 1];
            // Bold thickens each stroke by one pixel to the left. The row is wider than a byte, so
            // a ninth column is not lost.
            if (bold)
                row |= row << 1;
            int64_t py = int64_t(y) + r - 1;
            for (uint32_t b = 0; b < bits; ++b) {
                // Bit 0 is the rightmost pixel. In a 10-wide cell starting at x = 0, bit 0 lands
                // on 10 and bit 7 on 3.
                int64_t px = cellLeft + cellWidth - b;
                if (((row >> b) & 1) && Inside(c, px, py))
                    Store(buffer.PixelAt(uint32_t(px), uint32_t(py)), bytes, pixel);
            }
        }
    }
}

template <uint32_t Bytes>
void Bresenham(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
    uint32_t pixel)
{
    CScreenRect c;
    // The ends lie in the clip rectangle; one kept within the buffer makes that safe whatever the caller
    // passed.
    if (!BufferClip(buffer, clip, &c) || !Inside(c, x0, y0) || !Inside(c, x1, y1))
        return;
    // No test per pixel is needed: the walk stays within the box spanned by its two ends, and both
    // were checked above.
    auto put = [&](int32_t x, int32_t y) { Store(buffer.PixelAt(uint32_t(x), uint32_t(y)), Bytes, pixel); };
    // Worked out in 64 bits, since the distance between two 32-bit coordinates can exceed 32 bits.
    int64_t dx = x1 > x0 ? int64_t(x1) - x0 : int64_t(x0) - x1;
    int64_t dy = y1 > y0 ? int64_t(y1) - y0 : int64_t(y0) - y1;
    // Step along the longer axis (x when both are equal) from the end with its smaller coordinate.
    bool alongY = dx < dy;
    // These point at the coordinate variables themselves, so they still name the right ends after
    // the swap below.
    int32_t* major0 = alongY ? &y0 : &x0;
    int32_t* major1 = alongY ? &y1 : &x1;
    int32_t* minor0 = alongY ? &x0 : &y0;
    int32_t* minor1 = alongY ? &x1 : &y1;
    // Ordering the ends makes a line cover the same pixels whichever end the caller gives first.
    if (*major0 > *major1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int64_t major = alongY ? dy : dx, minor = alongY ? dx : dy;
    // Must follow the swap, since the direction depends on which end comes first. For equal minor
    // coordinates the -1 is never applied, as the error stays negative.
    int32_t step = *minor1 <= *minor0 ? -1 : 1;
    // A non-negative error moves the minor coordinate by one. From (0,0) to (4,2) it starts at 0,
    // and the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
    int64_t err = 2 * minor - major;
    int32_t m = *minor0;
    put(x0, y0);
    for (int32_t i = *major0 + 1; i <= *major1; ++i) {
        if (err >= 0) {
            m += step;
            err += 2 * (minor - major);
        } else
            err += 2 * minor;
        if (alongY)
            put(m, i);
        else
            put(i, m);
    }
}

// One bit per side: 2 left, 1 right, 4 above, 8 below, and 0 for a point inside. A point both left
// and above gets 6. ClipLine compares the codes of the two ends.
int RegionCode(const CScreenRect& c, int32_t x, int32_t y)
{
    int code = 0;
    if (x < c.left)
        code |= 2;
    else if (x > c.right)
        code |= 1;
    if (y < c.top)
        code |= 4;
    else if (y > c.bottom)
        code |= 8;
    return code;
}

// trunc(v) when it lies within [low, high], as a crossing that can be taken.
bool CrossingWithin(double v, int32_t low, int32_t high, int32_t* out)
{
    double t = std::trunc(v);
    // Written as a negated test so that a NaN fails too. The range is checked before the
    // conversion, because converting an out-of-range double to int32_t is undefined.
    if (!(t >= low && t <= high))
        return false;
    *out = int32_t(t);
    return true;
}

// Moves the end (ex, ey) onto the clip rectangle along the line from (ox, oy).
bool MoveEnd(const CScreenRect& c, int32_t ox, int32_t oy, int32_t* ex, int32_t* ey)
{
    // Doubles, because the difference of two 32-bit coordinates may not fit in 32 bits.
    double dx = double(*ex) - ox;
    double dy = double(*ey) - oy;
    bool taken = false;
    int32_t nx = 0, ny = 0, v;
    if (*ex > c.right || *ex < c.left) {
        int32_t edge = *ex > c.right ? c.right : c.left;
        // Adding 0.5 before truncation rounds to the nearest pixel. With a clip of 0 to 99, a line
        // from (50,50) to (150,70) meets x = 99 at 60.3, so the end becomes (99,60). A vertical
        // line gets -1.0, which falls outside a rectangle whose coordinates start at 0.
        double y = dx == 0 ? -1.0 : (double(edge) - ox) * dy / dx + oy + 0.5;
        if (CrossingWithin(y, c.top, c.bottom, &v)) {
            nx = edge;
            ny = v;
            taken = true;
        }
    }
    // Still tests the original end, as the first result waits in nx and ny. If both crossings are
    // valid, this one replaces the first.
    if (*ey > c.bottom || *ey < c.top) {
        int32_t edge = *ey > c.bottom ? c.bottom : c.top;
        double x = dy == 0 ? -1.0 : (double(edge) - oy) * dx / dy + ox + 0.5;
        if (CrossingWithin(x, c.left, c.right, &v)) {
            nx = v;
            ny = edge;
            taken = true;
        }
    }
    // The line misses the rectangle, and the end keeps its old value.
    if (!taken)
        return false;
    *ex = nx;
    *ey = ny;
    return true;
}

CScreenRect WholeClip(const CPixelBuffer& b)
{
    return CScreenRect::Of(b);
}
}

// Font

bool SetBitmapFont(const uint8_t* glyphs, uint32_t cellWidth, uint32_t cellHeight)
{
    // A refused call leaves the current font in place.
    if (!glyphs || cellWidth == 0 || cellHeight == 0) {
        Log("Erreur ( SetBitmapFont ) : taille de cellule %u x %u refusee", cellWidth, cellHeight);
        return false;
    }
    SBitmapFont& font = Font();
    // The glyphs are copied, so the caller may free its array afterwards. It must hold 4096 bytes.
    memmove(font.glyphs, glyphs, sizeof font.glyphs);
    font.cellWidth = cellWidth;
    font.cellHeight = cellHeight;
    return true;
}

void ResetBitmapFont()
{
    SetBitmapFont(g_defaultBitmapFontGlyphs, 10, 16);
}

// Only fills the caller's 4096-byte array; SetBitmapFont has to be called to put the font into
// use.
bool LoadBitmapFont(const char* fileName, uint8_t* glyphs)
{
    FILE* file = fileName ? fopen(fileName, "rb") : nullptr;
    if (!file)
        return false;
    uint8_t data[4096];
    size_t n = fread(data, 1, sizeof data, file);
    fclose(file);
    // Reading into a local array first leaves the caller's glyphs untouched when the file is
    // short. Bytes after the first 4096 are ignored.
    if (n != sizeof data) {
        Log("Erreur ( LoadBitmapFont ) : %s : fichier trop court", fileName);
        return false;
    }
    memcpy(glyphs, data, sizeof data);
    return true;
}

// Pixels and text

void PutPixel(CPixelBuffer& buffer, const C2DPoint& point, const CScreenRect& clip, CColor colour)
{
    uint32_t bytes = DrawBytes(buffer.m_format);
    CScreenRect c;
    if (bytes && BufferClip(buffer, clip, &c) && Inside(c, point.x, point.y))
        Store(buffer.PixelAt(uint32_t(point.x), uint32_t(point.y)), bytes,
            buffer.m_format.ColorToPixel(colour));
}

void PutPixel(CPixelBuffer& buffer, const C2DPoint& point, CColor colour)
{
    PutPixel(buffer, point, WholeClip(buffer), colour);
}

void DrawString16(CPixelBuffer& buffer, int32_t x, int32_t y, const char* text, const CScreenRect& clip,
    uint32_t pixel, uint32_t, bool bold, uint32_t cellWidth, uint32_t cellHeight)
{
    // The depth must match exactly, because two bytes are written per pixel. The pixel value is
    // already in the buffer's format, and the unnamed parameter is ignored.
    if (buffer.m_format.bpp == 16)
        DrawString(buffer, 2, x, y, text, clip, pixel, bold, cellWidth, cellHeight);
}

void DrawString24(CPixelBuffer& buffer, int32_t x, int32_t y, const char* text, const CScreenRect& clip,
    uint32_t pixel, uint32_t, bool bold, uint32_t cellWidth, uint32_t cellHeight)
{
    if (buffer.m_format.bpp == 24)
        DrawString(buffer, 3, x, y, text, clip, pixel, bold, cellWidth, cellHeight);
}

void DrawString32(CPixelBuffer& buffer, int32_t x, int32_t y, const char* text, const CScreenRect& clip,
    uint32_t pixel, uint32_t, bool bold, uint32_t cellWidth, uint32_t cellHeight)
{
    if (buffer.m_format.bpp == 32)
        DrawString(buffer, 4, x, y, text, clip, pixel, bold, cellWidth, cellHeight);
}

void DrawBitmapText(
    CPixelBuffer& buffer, const C2DPoint& position, const char* text, const CScreenRect& clip, CColor colour)
{
    const CPixelFormat& f = buffer.m_format;
    uint32_t bytes = DrawBytes(f);
    uint32_t pixel = f.ColorToPixel(colour);
    const SBitmapFont& font = Font();
    if (bytes == 0)
        return;
    // Paletted and 8-bit buffers call DrawString directly, with the byte count already found; the
    // other depths go through their own entry points.
    if (f.Has(PF_PALETTED) || bytes == 1)
        DrawString(
            buffer, bytes, position.x, position.y, text, clip, pixel, false, font.cellWidth, font.cellHeight);
    else if (bytes == 2)
        DrawString16(
            buffer, position.x, position.y, text, clip, pixel, 0, false, font.cellWidth, font.cellHeight);
    else if (bytes == 3)
        DrawString24(
            buffer, position.x, position.y, text, clip, pixel, 0, false, font.cellWidth, font.cellHeight);
    else
        DrawString32(
            buffer, position.x, position.y, text, clip, pixel, 0, false, font.cellWidth, font.cellHeight);
}

void DrawBitmapText(CPixelBuffer& buffer, const C2DPoint& position, const char* text, CColor colour)
{
    DrawBitmapText(buffer, position, text, WholeClip(buffer), colour);
}

// Lines

int ClipLine(const CScreenRect& clip, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1)
{
    int c0 = RegionCode(clip, *x0, *y0);
    int c1 = RegionCode(clip, *x1, *y1);
    if ((c0 | c1) == 0)
        return 1;
    // Both ends lie beyond the same side, so no part of the line can be visible.
    if (c0 & c1)
        return 0;
    // The second end moves first, and the first end is then moved along the shortened line. On a
    // result of 0 the second end may already have changed, so the coordinates should not be used.
    if (c1 && !MoveEnd(clip, *x0, *y0, x1, y1))
        return 0;
    if (c0 && !MoveEnd(clip, *x1, *y1, x0, y0))
        return 0;
    return 1;
}

void DrawLine8(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
    uint32_t pixel)
{
    // Expects ends that are already clipped: Bresenham draws nothing at all if either lies outside
    // the rectangle.
    if (buffer.m_format.bpp == 8)
        Bresenham<1>(buffer, x0, y0, x1, y1, clip, pixel);
}

void DrawLine16(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
    uint32_t pixel)
{
    if (buffer.m_format.bpp == 16)
        Bresenham<2>(buffer, x0, y0, x1, y1, clip, pixel);
}

void DrawLine24(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
    uint32_t pixel)
{
    if (buffer.m_format.bpp == 24)
        Bresenham<3>(buffer, x0, y0, x1, y1, clip, pixel);
}

void DrawLine32(CPixelBuffer& buffer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CScreenRect& clip,
    uint32_t pixel)
{
    if (buffer.m_format.bpp == 32)
        Bresenham<4>(buffer, x0, y0, x1, y1, clip, pixel);
}

void DrawLine(
    CPixelBuffer& buffer, const C2DPoint& p0, const C2DPoint& p1, const CScreenRect& clip, CColor colour)
{
    uint32_t bytes = DrawBytes(buffer.m_format);
    CScreenRect c;
    if (!bytes || !BufferClip(buffer, clip, &c))
        return;
    // Local copies, because ClipLine changes the coordinates in place.
    int32_t x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
    if (!ClipLine(c, &x0, &y0, &x1, &y1))
        return;
    uint32_t pixel = buffer.m_format.ColorToPixel(colour);
    switch (bytes) {
    case 1:
        // Passes the reduced rectangle c, the same one the ends were clipped to.
        DrawLine8(buffer, x0, y0, x1, y1, c, pixel);
        break;
    case 2:
        DrawLine16(buffer, x0, y0, x1, y1, c, pixel);
        break;
    case 3:
        DrawLine24(buffer, x0, y0, x1, y1, c, pixel);
        break;
    case 4:
        DrawLine32(buffer, x0, y0, x1, y1, c, pixel);
        break;
    }
}

void DrawLine(CPixelBuffer& buffer, const C2DPoint& p0, const C2DPoint& p1, CColor colour)
{
    DrawLine(buffer, p0, p1, WholeClip(buffer), colour);
}

void DrawRect(CPixelBuffer& buffer, const CScreenRect& r, const CScreenRect& clip, CColor colour)
{
    // An outline with its right and bottom edges included. Each side is clipped by itself, so a
    // rectangle partly outside still shows its visible sides.
    DrawLine(buffer, C2DPoint(r.left, r.bottom), C2DPoint(r.right, r.bottom), clip, colour);
    DrawLine(buffer, C2DPoint(r.right, r.bottom), C2DPoint(r.right, r.top), clip, colour);
    DrawLine(buffer, C2DPoint(r.right, r.top), C2DPoint(r.left, r.top), clip, colour);
    DrawLine(buffer, C2DPoint(r.left, r.top), C2DPoint(r.left, r.bottom), clip, colour);
}

void DrawRect(CPixelBuffer& buffer, const CScreenRect& rect, CColor colour)
{
    DrawRect(buffer, rect, WholeClip(buffer), colour);
}

// Checkerboards

void DrawCheckerboardRect(CPixelBuffer& buffer, uint32_t cellSize, const CScreenRect& rect)
{
    // The cell size is a divisor in the loop below.
    if (cellSize == 0)
        return;
    const CColor white = CColor::FromValue(0xffffffff), black = CColor::FromValue(0xff000000);
    int64_t width = rect.Width(), height = rect.Height();
    CScreenRect whole = WholeClip(buffer);
    // The buffer's size also bounds the loops, so a huge rectangle costs no extra steps. With
    // cells of 8, pixel (8,0) has the odd sum 1 and is black, while (8,8) has 2 and is white.
    for (int32_t y = 0; y < height && y < int32_t(buffer.m_height); ++y)
        for (int32_t x = 0; x < width && x < int32_t(buffer.m_width); ++x)
            PutPixel(buffer, C2DPoint(x, y), whole, ((x / cellSize + y / cellSize) & 1) ? black : white);
}

void DrawCheckerboard(CPixelBuffer& buffer, uint32_t cellSize)
{
    DrawCheckerboardRect(buffer, cellSize, WholeClip(buffer));
}
