/*
 * Copies, colour-keys, stretches and displays pixel buffers in software. The blit entry points
 * lock the destination for writing and the source for reading before they look at data or size,
 * because Lock may change both. Whole-buffer copies pass the work to ConvertBlit, while rectangle
 * copies clip and move the pixels here. The CopyRectColorKey functions take no lock themselves and
 * depend on a caller such as SoftBlitRectColorKey. Rows are addressed through the signed pitch, so
 * bottom-up images need no separate path in the copies.
 */
#include "pixel/SoftBlit.h"

#include "log/Log.h"
#include "os/gdi_stretch.h"
#include "pixel/ConvertBlit.h"

#include <cmath>
#include <cstring>
#include <vector>

bool ClipScreenRect(const CScreenRect& rect, const CScreenRect& bounds, CScreenRect* clipped)
{
    // The edges are inclusive, so rectangles that share a single row or column still overlap. A
    // miss here leaves the output untouched.
    if (rect.top > bounds.bottom || rect.bottom < bounds.top || rect.right < bounds.left
        || rect.left > bounds.right)
        return false;
    clipped->top = rect.top > bounds.top ? rect.top : bounds.top;
    clipped->bottom = rect.bottom < bounds.bottom ? rect.bottom : bounds.bottom;
    clipped->right = rect.right < bounds.right ? rect.right : bounds.right;
    clipped->left = rect.left > bounds.left ? rect.left : bounds.left;
    // An inverted rectangle, such as left 5 and right 3, passes the first test and is caught here,
    // after the output has been written. A normal one from 10 to 200 against 0 to 63 becomes 10 to
    // 63.
    return clipped->left <= clipped->right && clipped->top <= clipped->bottom;
}

// Whole-buffer copies

void SoftBlitSurfaces(CPixelBuffer& dst, CPixelBuffer& src, bool keyOn, uint32_t key)
{
    // If both arguments are the same buffer, the second guard finds it locked and leaves it alone.
    // Should the copy throw, the guards' destructors unlock.
    CPixelBufferLock dstLock(&dst, PB_LOCK_WRITE);
    CPixelBufferLock srcLock(&src, PB_LOCK_READ);
    ConvertBlit(dst, src, nullptr, keyOn, key);
    dstLock.Release();
    srcLock.Release();
}

void SoftBlit(CPixelBuffer& dst, CPixelBuffer& src)
{
    SoftBlitSurfaces(dst, src, false, 0);
}

void SoftBlitColorKey(CPixelBuffer& dst, CPixelBuffer& src, uint32_t key)
{
    SoftBlitSurfaces(dst, src, true, key);
}

void SoftBlitPaletteSurfaces(
    CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer& palette, bool keyOn, uint32_t key)
{
    CPixelBufferLock dstLock(&dst, PB_LOCK_WRITE);
    CPixelBufferLock srcLock(&src, PB_LOCK_READ);
    // The palette is a buffer of its own and needs its own lock before its entries are read.
    CPixelBufferLock paletteLock(&palette, PB_LOCK_READ);
    ConvertBlit(dst, src, &palette, keyOn, key);
    dstLock.Release();
    srcLock.Release();
    paletteLock.Release();
}

void SoftBlitPalette(CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer& palette)
{
    SoftBlitPaletteSurfaces(dst, src, palette, false, 0);
}

void SoftBlitPaletteColorKey(CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer& palette, uint32_t key)
{
    SoftBlitPaletteSurfaces(dst, src, palette, true, key);
}

// Colour-keyed rectangle copies

namespace {
template <typename T>
void CopyKeyedRows(CPixelBuffer& dst, const CScreenRect& d, CPixelBuffer& src, const CScreenRect& s,
    int32_t width, int32_t height, T key)
{
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* sp = src.PixelAt(uint32_t(s.left), uint32_t(s.top + row));
        uint8_t* dp = dst.PixelAt(uint32_t(d.left), uint32_t(d.top + row));
        for (int32_t col = 0; col < width; ++col) {
            T v;
            // Copied bytewise because a row need not be aligned for T.
            memcpy(&v, sp + size_t(col) * sizeof(T), sizeof(T));
            if (v != key)
                memcpy(dp + size_t(col) * sizeof(T), &v, sizeof(T));
        }
    }
}

void CopyRectColorKey(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key)
{
    CScreenRect d, s;
    // Tests the data pointers as well, since a buffer whose allocation failed has none.
    if (!dst.m_data || !src.m_data || !ClipScreenRect(dstRect, CScreenRect::Of(dst), &d)
        || !ClipScreenRect(srcRect, CScreenRect::Of(src), &s))
        return;
    // The key is turned into a pixel of the source format once, so the loop compares raw values,
    // including bits outside the colour masks.
    uint32_t keyPixel = src.m_format.ColorToPixel(key);
    // Pixels are copied without conversion, so the formats must agree in all seven words;
    // otherwise the destination stays as it was.
    if (!(dst.m_format == src.m_format))
        return;
    // There is no scaling: the smaller of the two clipped sizes is copied, which keeps both sides
    // inside their buffers.
    int32_t width = int32_t(d.Width() < s.Width() ? d.Width() : s.Width());
    int32_t height = int32_t(d.Height() < s.Height() ? d.Height() : s.Height());
    if (src.m_format.bpp == 16)
        CopyKeyedRows<uint16_t>(dst, d, src, s, width, height, uint16_t(keyPixel));
    else if (src.m_format.bpp == 32)
        CopyKeyedRows<uint32_t>(dst, d, src, s, width, height, keyPixel);
}

bool IsRgb16Or32(const CPixelFormat& f)
{
    return f.Has(PF_RGB) && (f.bpp == 16 || f.bpp == 32);
}
}

void CopyRectColorKey16To16(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key)
{
    CopyRectColorKey(dst, dstRect, src, srcRect, key);
}

void CopyRectColorKey16To32(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key)
{
    CopyRectColorKey(dst, dstRect, src, srcRect, key);
}

void CopyRectColorKey32To16(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key)
{
    CopyRectColorKey(dst, dstRect, src, srcRect, key);
}

void CopyRectColorKey32To32(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key)
{
    CopyRectColorKey(dst, dstRect, src, srcRect, key);
}

void SoftBlitRectColorKey(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect, CColor key)
{
    CPixelBufferLock dstLock(&dst, PB_LOCK_WRITE);
    CPixelBufferLock srcLock(&src, PB_LOCK_READ);
    // Other formats copy nothing and report nothing, although both locks are still taken and
    // released.
    if (IsRgb16Or32(dst.m_format) && IsRgb16Or32(src.m_format)) {
        bool s16 = src.m_format.bpp == 16;
        bool d16 = dst.m_format.bpp == 16;
        if (s16 && d16)
            CopyRectColorKey16To16(dst, dstRect, src, srcRect, key);
        else if (s16)
            CopyRectColorKey16To32(dst, dstRect, src, srcRect, key);
        else if (d16)
            CopyRectColorKey32To16(dst, dstRect, src, srcRect, key);
        else
            CopyRectColorKey32To32(dst, dstRect, src, srcRect, key);
    }
    dstLock.Release();
    srcLock.Release();
}

// Stretching rectangle copy

namespace {
bool IsPixelSize(uint32_t bpp)
{
    // Only whole-byte sizes up to 4 qualify, which is what lets ReadAny fill a 32-bit value
    // without overrunning it.
    return bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

uint32_t ReadAny(const uint8_t* p, uint32_t bytes)
{
    // Zeroed first because fewer than 4 bytes may be copied: the bytes 11 22 33 in hexadecimal
    // read as 0x332211.
    uint32_t v = 0;
    memcpy(&v, p, bytes);
    return v; // little-endian: the low bytes
}

// The source coordinate of the destination coordinate `offset` pixels into a rectangle of
// `dstSize`, for a source rectangle of `srcSize` from `srcStart`. Both sizes may reach 2^32,
// so the product is formed in 128 bits; the result lies within the source rectangle.
int64_t SourceCoordinate(int32_t srcStart, int64_t offset, int64_t srcSize, int64_t dstSize)
{
    // The quotient is rounded down: with 4 source pixels from 10 stretched over 8, offset 5 gives
    // 10 + 20 / 8 = 12, and the last offset, 7, gives 13.
    return srcStart + int64_t(__int128(offset) * srcSize / dstSize);
}
}

void SoftBlitRect(
    CPixelBuffer& dst, const CScreenRect& dstRect, CPixelBuffer& src, const CScreenRect& srcRect)
{
    CPixelBufferLock dstLock(&dst, PB_LOCK_WRITE);
    CPixelBufferLock srcLock(&src, PB_LOCK_READ);
    const CPixelFormat& df = dst.m_format;
    const CPixelFormat& sf = src.m_format;
    // Equal formats are copied raw, so paletted or depth pixels can be stretched too. Different
    // formats need the RGB flag on both sides.
    bool same = df == sf && IsPixelSize(df.bpp);
    bool convert = !same && df.Has(PF_RGB) && sf.Has(PF_RGB) && IsPixelSize(df.bpp) && IsPixelSize(sf.bpp);
    int64_t dw = dstRect.Width(), dh = dstRect.Height(), sw = srcRect.Width(), sh = srcRect.Height();
    CScreenRect d;
    // Only the destination is clipped. The scale comes from the unclipped rectangles, so a partly
    // hidden image keeps its proportions, and source positions outside the buffer are skipped
    // below.
    if (dst.m_data && src.m_data && (same || convert) && dw > 0 && dh > 0 && sw > 0 && sh > 0
        && ClipScreenRect(dstRect, CScreenRect::Of(dst), &d)) {
        // Source column of every destination column that lands inside both buffers.
        std::vector<uint32_t> columns;
        int32_t firstX = d.right + 1;
        for (int32_t x = d.left; x <= d.right; ++x) {
            int64_t sx = SourceCoordinate(srcRect.left, int64_t(x) - dstRect.left, sw, dw);
            // With a source rectangle starting at -2 and no scaling, the first two columns are
            // skipped and the output starts two pixels further right.
            if (sx < 0 || sx >= int64_t(src.m_width))
                continue;
            if (columns.empty())
                firstX = x;
            else if (x != firstX + int32_t(columns.size()))
                break; // the mapping is monotonic: the inside columns are one run
            columns.push_back(uint32_t(sx));
        }
        SChannelTransfer transfer = SChannelTransfer::ForRgb(df, sf, false, 0);
        uint32_t db = df.bpp / 8, sb = sf.bpp / 8;
        // With equal formats and widths the source columns are consecutive, so a row is one
        // memcpy. The height may still be stretched, since the source row is worked out for each
        // destination row.
        bool straight = same && sw == dw;
        for (int32_t y = d.top; y <= d.bottom && !columns.empty(); ++y) {
            int64_t sy = SourceCoordinate(srcRect.top, int64_t(y) - dstRect.top, sh, dh);
            // A destination row that maps outside the source keeps its old pixels.
            if (sy < 0 || sy >= int64_t(src.m_height))
                continue;
            // Writing starts at the first column with a source pixel, and the outputs follow one
            // another from there.
            uint8_t* out = dst.PixelAt(uint32_t(firstX), uint32_t(y));
            const uint8_t* in = src.Row(uint32_t(sy));
            if (straight) {
                memcpy(out, in + size_t(columns[0]) * sb, columns.size() * db);
                continue;
            }
            for (size_t i = 0; i < columns.size(); ++i) {
                uint32_t v = ReadAny(in + size_t(columns[i]) * sb, sb);
                if (!same)
                    v = transfer.Apply(v);
                memcpy(out + i * db, &v, db);
            }
        }
    }
    dstLock.Release();
    srcLock.Release();
}

// Debugging aids

void DrawCoverageOverlay(CPixelBuffer& dst, CPixelBuffer& depth, const SCoverageMap& coverage)
{
    CPixelBufferLock dstLock(&dst, PB_LOCKED | PB_LOCK_WRITE);
    CPixelBufferLock depthLock(&depth, PB_LOCK_READ);
    const CPixelFormat& f = dst.m_format;
    if (dst.m_data && depth.m_data && f.Has(PF_RGB) && f.bpp == 16 && depth.m_format.bpp == 16
        && depth.m_width && depth.m_height && coverage.rowMasks && coverage.cellWidth > 0
        && coverage.cells > 0) {
        // Destination pixels per depth pixel, as the two buffers may differ in size.
        double sx = double(dst.m_width) / depth.m_width;
        double sy = double(dst.m_height) / depth.m_height;
        // Clears the bits that cross into the next channel when a pixel is shifted right. For
        // r5g6b5 it is 0x7800 | 0x3e0 | 0xf = 0x7bef, so 0xffff becomes 0x7bef. The constant 0xf
        // fits a blue channel in the low five bits.
        uint16_t halving = uint16_t(((f.rMask >> 1) & f.rMask) | ((f.gMask >> 1) & f.gMask) | 0xf);
        int64_t dw = dst.m_width, dh = dst.m_height;
        // The rows are read and written byte-wise: they need not be aligned.
        auto darken = [&](int32_t r, int64_t x) {
            // Each block ends just before the next one starts, so no pixel is darkened twice by
            // neighbours. At a scale of 2.5, row 1 covers 2 to 4 and row 2 covers 5 to 6; at
            // scales below 1 a block can be empty.
            int64_t y0 = int64_t(std::floor(r * sy)), y1 = int64_t(std::floor((r + 1) * sy)) - 1;
            int64_t x0 = int64_t(std::floor(x * sx)), x1 = int64_t(std::floor((x + 1) * sx)) - 1;
            y1 = y1 < dh - 1 ? y1 : dh - 1;
            x1 = x1 < dw - 1 ? x1 : dw - 1;
            for (int64_t y = y0 < 0 ? 0 : y0; y <= y1; ++y) {
                uint8_t* row = dst.Row(uint32_t(y));
                for (int64_t c = x0 < 0 ? 0 : x0; c <= x1; ++c) {
                    uint16_t p;
                    memcpy(&p, row + c * 2, 2);
                    p = uint16_t((p >> 1) & halving);
                    memcpy(row + c * 2, &p, 2);
                }
            }
        };
        int32_t first = coverage.firstRow < 0 ? 0 : coverage.firstRow;
        int32_t last
            = coverage.lastRow < int32_t(depth.m_height) ? coverage.lastRow : int32_t(depth.m_height) - 1;
        // A row mask has 64 bits, and a shift beyond bit 63 would be undefined.
        int32_t cells = coverage.cells < 64 ? coverage.cells : 64;
        for (int32_t r = first; r <= last; ++r) {
            uint64_t mask = coverage.rowMasks[r];
            const uint8_t* depthRow = depth.Row(uint32_t(r));
            int b = 0;
            while (b < cells) {
                if (!((mask >> b) & 1)) {
                    ++b;
                    continue;
                }
                int n = 0;
                // The bound is tested before the shift, so a run that reaches the last cell ends
                // without reading past the mask.
                while (b + n < cells && ((mask >> (b + n)) & 1))
                    ++n;
                // Bit 0 is the rightmost cell. With 8 cells of 16 pixels and bits 0 and 1 set, the
                // run covers columns 96 to 127.
                int64_t from = int64_t(cells - n - b) * coverage.cellWidth;
                int64_t to = int64_t(cells - b) * coverage.cellWidth - 1;
                to = to < int64_t(depth.m_width) - 1 ? to : int64_t(depth.m_width) - 1;
                bool previousEmpty = true;
                int64_t lastDrawn = -1;
                for (int64_t x = from; x <= to; ++x) {
                    uint16_t v;
                    memcpy(&v, depthRow + x * 2, 2);
                    bool empty = v == 4095;
                    // The first empty pixel after a filled one is darkened too, which closes the
                    // shape by one column: for the depths 4095, 5, 7, 4095, 4095 the second to
                    // fourth are darkened.
                    if (!(empty && previousEmpty)) {
                        darken(r, x);
                        lastDrawn = x;
                    }
                    previousEmpty = empty;
                }
                // A run at bit 0 has no cell to its right, so one more column is darkened after
                // the last drawn one; darken clips it to the destination.
                if (b == 0 && lastDrawn >= 0)
                    darken(r, lastDrawn + 1);
                b += n;
            }
        }
    }
    dstLock.Release();
    depthLock.Release();
}

void StretchToWindow(HWND window, CPixelBuffer& buffer)
{
    CPixelBufferLock lock(&buffer, PB_LOCK_READ);
    const CPixelFormat& f = buffer.m_format;
    int64_t rowBytes = int64_t(buffer.m_pitch < 0 ? -int64_t(buffer.m_pitch) : buffer.m_pitch) * (f.bpp / 8);
    // A 24-bit image is sent as BI_RGB, which has a fixed blue, green, red byte order, so only
    // these masks are accepted. The 16- and 32-bit images describe their order through the masks.
    bool bgr24 = f.bpp == 24 && f.rMask == 0xff0000 && f.gMask == 0xff00 && f.bMask == 0xff;
    // Rows of a device-independent bitmap are multiples of 4 bytes: a 24-bit pitch of 10 pixels is
    // 30 bytes and is refused, while 12 pixels make 36 and pass.
    if (!buffer.m_data || !f.Has(PF_RGB) || !(f.bpp == 16 || f.bpp == 32 || bgr24) || rowBytes % 4 != 0
        || buffer.m_width == 0 || buffer.m_height == 0) {
        Log("Erreur ( StretchToWindow ) : format %s non affichable", f.ToString().c_str());
        return;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // The bitmap is declared as wide as the pitch so that rows step correctly; the source width
    // given to StretchDIBits keeps the padding off the window.
    info.bmiHeader.biWidth = LONG(rowBytes / (f.bpp / 8));
    // A negative pitch is a bottom-up image whose lowest row in memory is the last one.
    info.bmiHeader.biHeight = buffer.m_pitch < 0 ? LONG(buffer.m_height) : -LONG(buffer.m_height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(f.bpp);
    info.bmiHeader.biCompression = f.bpp == 24 ? BI_RGB : BI_BITFIELDS;
    const uint32_t masks[3] = { f.rMask, f.gMask, f.bMask };
    memcpy(info.bmiColors, masks, sizeof masks);
    const uint8_t* bits = buffer.m_pitch < 0 ? buffer.Row(buffer.m_height - 1) : buffer.m_data;
    HDC dc = GetDC(window);
    if (dc) {
        // Source and destination sizes are equal, so the image is drawn at its own size from the
        // window's top left corner.
        StretchDIBits(dc, 0, 0, int(buffer.m_width), int(buffer.m_height), 0, 0, int(buffer.m_width),
            int(buffer.m_height), bits, &info, DIB_RGB_COLORS, SRCCOPY);
        ReleaseDC(window, dc);
    }
    lock.Release();
}
