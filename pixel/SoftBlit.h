// Software blits between pixel buffers: whole-buffer copies through the
// format-converting blit, colour-keyed and stretching rectangle copies, and two
// debugging aids.
#pragma once

#include "os/wintypes.h"
#include "pixel/PixelBuffer.h"

#include <cstdint>

// An integer rectangle, inclusive on all four sides, stored top, bottom, right, left.
struct CScreenRect {
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t left = 0;

    CScreenRect() = default;
    CScreenRect(int32_t l, int32_t t, int32_t r, int32_t b)
        : top(t)
        , bottom(b)
        , right(r)
        , left(l)
    {
    }
    // The whole area of a buffer.
    static CScreenRect Of(const CPixelBuffer& buffer)
    {
        return CScreenRect(0, 0, int32_t(buffer.m_width) - 1, int32_t(buffer.m_height) - 1);
    }
    // 64-bit: a rectangle may span the whole integer range.
    int64_t Width() const { return int64_t(right) - left + 1; }
    int64_t Height() const { return int64_t(bottom) - top + 1; }
    bool operator==(const CScreenRect&) const = default;
};

// Intersects `rect` with `bounds`; false when they do not overlap.
bool ClipScreenRect(const CScreenRect& rect, const CScreenRect& bounds, CScreenRect* clipped);

// Whole-buffer copies of the top-left min(widths) x min(heights) pixels, locking by the lock protocol.
void SoftBlitSurfaces(CPixelBuffer& dst, CPixelBuffer& src, bool keyOn, uint32_t key);
void SoftBlit(CPixelBuffer& dst, CPixelBuffer& src);
void SoftBlitColorKey(CPixelBuffer& dst, CPixelBuffer& src, uint32_t key);
void SoftBlitPaletteSurfaces(
    CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer& palette, bool keyOn, uint32_t key);
void SoftBlitPalette(CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer& palette);
void SoftBlitPaletteColorKey(CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer& palette, uint32_t key);

// Copies the source rectangle onto the destination rectangle, skipping source
// pixels equal to the key colour (16- and 32-bit rgb buffers of one format).
void SoftBlitRectColorKey(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key);
// The members by (source bits, destination bits), on locked buffers.
void CopyRectColorKey16To16(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key);
void CopyRectColorKey16To32(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key);
void CopyRectColorKey32To16(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key);
void CopyRectColorKey32To32(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key);

// The software form of a rectangle blit: the source rectangle is stretched
// (nearest pixel) onto the destination rectangle, converting formats as
// ConvertBlit does without a key. Only pixels whose destination lies in the
// destination buffer and whose source lies in the source buffer are copied.
// Locks by the lock protocol.
void SoftBlitRect(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect);

// The occlusion map of the software renderer, as the coverage overlay reads it.
struct SCoverageMap {
    const uint64_t* rowMasks = nullptr; // one per row of depth pixels; bit 0 is the rightmost cell
    int32_t firstRow = 0;
    int32_t lastRow = -1;
    int32_t cellWidth = 0; // in depth pixels
    int32_t cells = 0; // cells in a row
};

// Darkens the 16-bit rgb destination under every covered cell of the map.
void DrawCoverageOverlay(CPixelBuffer& dst, CPixelBuffer& depth, const SCoverageMap& coverage);

// Shows a 16-, 24- or 32-bit rgb buffer in a window through GDI's stretching DIB copy.
void StretchToWindow(HWND window, CPixelBuffer& buffer);
