#include "video/ZarConvert.h"

#include <cstring>

namespace {
// Clips the rectangle to the source image, then to the destination, and copies
// it row by row. Sums are taken in 64 bits: the fields come from the caller.
template <typename T> void CopyRect(const ZarBlitDesc& d, int32_t xIn, int32_t yIn, void* destination)
{
    if (!d.pixels || !destination)
        return;
    int64_t rows = d.rectHeight, columns = d.rectWidth;
    if (rows == 0 || columns == 0)
        return;
    int64_t top = d.top, left = d.left, x = xIn, y = yIn;
    if (top < 0) {
        rows += top;
        y -= top;
        top = 0;
    }
    if (top + rows > d.height)
        rows = d.height - top;
    if (left < 0) {
        columns += left;
        x -= left;
        left = 0;
    }
    if (left + columns > d.width)
        columns = d.width - left;
    if (rows <= 0 || columns <= 0)
        return;
    if (y < d.clipTop) {
        rows -= d.clipTop - y;
        top += d.clipTop - y;
        y = d.clipTop;
    }
    if (x < d.clipLeft) {
        columns -= d.clipLeft - x;
        left += d.clipLeft - x;
        x = d.clipLeft;
    }
    if (y + rows > d.clipBottom)
        rows = d.clipBottom - y;
    if (x + columns > d.clipRight)
        columns = d.clipRight - x;
    if (rows <= 0 || columns <= 0)
        return;
    const T* from = static_cast<const T*>(d.pixels) + top * d.width + left;
    T* to = static_cast<T*>(destination) + y * d.dstPitch + x;
    for (int64_t r = 0; r < rows; ++r)
        memcpy(to + r * d.dstPitch, from + r * d.width, size_t(columns) * sizeof(T));
}

ZarAlphaTables g_alphaTables;

// Blends `count` pixels of one row at one level (1..30).
void Blend16(const uint16_t* s, uint16_t* d, uint32_t count, uint32_t level)
{
    const uint32_t* high = g_alphaTables.highTable[level];
    const uint32_t* low = g_alphaTables.lowTable[level];
    for (uint32_t i = 0; i < count; ++i)
        d[i] = uint16_t(s[i] + high[d[i] >> 8] + low[d[i] & 0xff]);
}
void Blend32(const uint32_t* s, uint32_t* d, uint32_t count, uint32_t level)
{
    // d x (256 - f) / 256 + s x f / 256 per byte: the constant-weight blend of the pixel routines.
    MmxBlend32(s, d, 8 * level, count, 1, int32_t(count));
}

// Walks the runs over the frame; each run is cut at the row ends it passes.
template <typename T, void (*BlendRun)(const T*, T*, uint32_t, uint32_t)>
void AlphaRuns(const void* source, void* destination, const uint8_t* runs, size_t runsSize, int32_t width,
    int32_t height, int32_t pitch)
{
    if (!source || !destination || !runs || width <= 0 || height <= 0)
        return;
    const T* s = static_cast<const T*>(source);
    T* rowStart = static_cast<T*>(destination);
    uint32_t x = 0, rowsLeft = uint32_t(height);
    for (size_t r = 0; r + 2 <= runsSize && rowsLeft > 0; r += 2) {
        uint32_t length = uint32_t(runs[r]) + 1, level = runs[r + 1] & 31;
        while (length > 0 && rowsLeft > 0) {
            uint32_t n = length < uint32_t(width) - x ? length : uint32_t(width) - x;
            T* d = rowStart + x;
            if (level == 31)
                memcpy(d, s, n * sizeof(T));
            else if (level != 0)
                BlendRun(s, d, n, level);
            s += n;
            x += n;
            length -= n;
            if (x == uint32_t(width)) {
                x = 0;
                --rowsLeft;
                rowStart += pitch;
            }
        }
    }
}
} // namespace

void ZarCopyRect16(const ZarBlitDesc& desc, int32_t x, int32_t y, void* destination)
{
    CopyRect<uint16_t>(desc, x, y, destination);
}

void ZarCopyRect32(const ZarBlitDesc& desc, int32_t x, int32_t y, void* destination)
{
    CopyRect<uint32_t>(desc, x, y, destination);
}

ZarAlphaTables& GetZarAlphaTables()
{
    return g_alphaTables;
}

void ZarBuildAlphaTables(int depth)
{
    if (depth != 15 && depth != 16)
        return;
    // The high byte holds red and the upper green bits: 5-5-5 red in bits 2-6 and two green
    // bits, 5-6-5 red in bits 3-7 and three green bits.
    const uint32_t redShift = depth == 15 ? 2 : 3, greenMask = depth == 15 ? 3 : 7;
    const uint32_t redPlace = depth == 15 ? 10 : 11;
    for (uint32_t a = 0; a < 32; ++a) {
        const uint32_t w = 31 - a;
        for (uint32_t d = 0; d < 256; ++d) {
            uint32_t r = (d >> redShift) & 31, g = (d & greenMask) * 8;
            g_alphaTables.highTable[a][d] = ((r * w) >> 5) << redPlace | ((((g * w) >> 4) + 1) >> 1) << 5;
            uint32_t l = (d >> 5) & 7, b = d & 31;
            g_alphaTables.lowTable[a][d] = ((l * w) >> 5) << 5 | (b * w) >> 5;
        }
    }
}

void ZarAlphaRuns16(const void* source, void* destination, const uint8_t* runs, size_t runsSize,
    int32_t width, int32_t height, int32_t pitch)
{
    AlphaRuns<uint16_t, Blend16>(source, destination, runs, runsSize, width, height, pitch);
}

void ZarAlphaRuns32(const void* source, void* destination, const uint8_t* runs, size_t runsSize,
    int32_t width, int32_t height, int32_t pitch)
{
    AlphaRuns<uint32_t, Blend32>(source, destination, runs, runsSize, width, height, pitch);
}
