/*
 * Decodes one coded SPW frame at a time into a single global buffer and copies decoded 32-bit
 * frames to a destination in the screen's pixel form. A frame is identified by its record address,
 * step and face; asking for the same three again returns the buffer without decoding. Loaders must
 * register an SPW block's size before its LZSS frames can be decoded, and must drop the cached key
 * when they refill memory. The returned pointer belongs to the cache and holds only until the next
 * decode or release. The copy functions work on any frame with an 8-byte header followed by 4-byte
 * pixels.
 */
#include "gfx2d/SprFrameCache.h"

#include "gfx2d/ProcessorClass.h"
#include "gfx2d/SprCodedFrame.h"
#include "gfx2d/SprLibState.h"
#include "gfx2d/sprlib/SprColor.h"
#include "os/debugout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {
// The sizes of the SPW blocks loaded, so that a coded frame's stream is never
// read past the end of its block.
std::map<const uint8_t*, size_t> g_spwBlocks;

// A null frame means the buffer holds nothing usable. The buffer keeps its memory between decodes,
// so its size alone does not tell whether a frame is cached.
struct SFrameCache {
    std::vector<uint8_t> buffer;
    const uint8_t* frame = nullptr;
    int32_t step = -1;
    int32_t face = -1;
    uint32_t decodes = 0;
};
SFrameCache g_cache;

// Only the key is dropped; the buffer stays allocated for the next decode.
void ForgetCacheKey()
{
    g_cache.frame = nullptr;
    g_cache.step = -1;
    g_cache.face = -1;
}

// Bytes left from `at` to the end of the block registered at `data`: in a 1000-byte block, offset
// 900 gives 100. An unregistered block or a pointer outside it gives 0, which the caller refuses
// as too short.
size_t SpwBlockEnd(const uint8_t* data, const uint8_t* at)
{
    auto it = g_spwBlocks.find(data);
    if (it == g_spwBlocks.end() || at < data || size_t(at - data) > it->second)
        return 0;
    return it->second - size_t(at - data);
}

// Reports the type error when the caller wants a status; null is accepted.
bool Refuse(uint32_t* status)
{
    if (status)
        *status = SPR_ERR_TYPE;
    return false;
}

// Both branches leave the record's 8-byte header at the front of the cache buffer and the decoded
// data behind it. A failure can leave the buffer partly overwritten, so the caller must then
// forget the key.
bool DecodeInto(const uint8_t* data, const uint8_t* record, uint32_t flags, bool texture)
{
    SFrameCache& c = g_cache;
    if (flags & SPRF_LZSS) {
        // The stream follows the 8-byte record header and opens with a 4-byte length word, so
        // fewer than 4 bytes cannot be read.
        size_t available = SpwBlockEnd(data, record + 8);
        if (available < 4)
            return false;
        // The sign selects the form: -500 is 500 stored bytes, 500 is a coded stream giving 500.
        // Negating in 64 bits keeps the smallest int32 from overflowing.
        int32_t word = int32_t(LoadLe32(record + 8));
        int64_t length = word < 0 ? -int64_t(word) : word;
        int32_t width = LoadLe16(record), height = LoadLe16(record + 2);
        // A body is at most its row table and, per pixel, a control, a level and a
        // colour; and a stream cannot give more than its bytes hold: a stored one its
        // own bytes, a coded one 17 bytes for every 15 bits.
        int64_t bound = 16 + int64_t(height) * 8 + int64_t(width) * height * 8;
        int64_t input = int64_t(available) - 4;
        // With 100 input bytes a coded stream may claim at most 800 / 15 * 17 + 17 = 918 bytes;
        // the last 17 cover the group lost to integer division. Testing this before the resize
        // keeps a corrupt length from causing a huge allocation.
        int64_t most = word < 0 ? input : input * 8 / 15 * 17 + 17;
        if (length > bound || length > most)
            return false;
        c.buffer.resize(size_t(8 + length));
        memcpy(c.buffer.data(), record, 8);
        if (!SprLzssDecode(record + 8, available, c.buffer.data() + 8, size_t(length)))
            return false;
        // The result is now an ordinary frame, so it is checked without the coding flags.
        return SprCheckFrame(c.buffer.data(), c.buffer.data() + c.buffer.size(),
            flags & ~(SPRF_PREFIX | SPRF_LZSS | SPRF_JPEG));
    }
    // Read as signed, so a stored size of 0x8000 or more turns negative and is refused below.
    int32_t width = int16_t(LoadLe16(record)), height = int16_t(LoadLe16(record + 2));
    // The stream must hold the frame's size (read before anything is allocated).
    if (width <= 0 || height <= 0 || int64_t(width) * height > SPR_MAX_JPEG_PIXELS
        || !SprJpegHasSize(record + 12, LoadLe32(record + 8), width, height)) {
        OutputDebugStringA("erreur Jpg1\n");
        return false;
    }
    c.buffer.resize(8 + size_t(width) * height * 4);
    memcpy(c.buffer.data(), record, 8);
    Spr_StartCounter(0);
    bool ok = SprJpegDecode(record + 12, LoadLe32(record + 8), width, height, c.buffer.data() + 8, texture);
    // Stopped before the result is tested, so the counter is closed on failure too.
    Spr_StopCounter(0);
    if (!ok) {
        OutputDebugStringA("erreur Jpg1\n");
        return false;
    }
    if (!texture) {
        char ticks[32];
        snprintf(ticks, sizeof ticks, "%d\n", int(Spr_GetCounter(0)));
        OutputDebugStringA(ticks);
    }
    return true;
}

struct SCopyBox {
    int64_t x0, y0; // the area's top-left in destination coordinates
    int r0, r1, c0, c1; // the part inside the box, in area coordinates
    bool Empty() const { return r0 >= r1 || c0 >= c1; }
};
// Works in 64 bits because position minus hot spot can leave the int32 range. An area 20 wide at
// x0 = -5 in a box from 0 to 10 gives c0 = 5 and c1 = 15: columns 5 to 14 land on 0 to 9. An area
// wholly outside gives an end at or before its start, which Empty() reports.
SCopyBox ClipArea(int64_t x0, int64_t y0, int64_t w, int64_t h, const SprDest& d)
{
    SCopyBox b { x0, y0, 0, 0, 0, 0 };
    b.r0 = int(std::max<int64_t>(0, d.top - y0));
    b.r1 = int(std::clamp<int64_t>(d.bottom - y0, INT32_MIN, h));
    b.c0 = int(std::max<int64_t>(0, d.left - x0));
    b.c1 = int(std::clamp<int64_t>(d.right - x0, INT32_MIN, w));
    return b;
}

// A null colour space means a 32-bit destination. x counts pixels, not bytes.
void PutPixel(uint8_t* row, int64_t x, uint32_t pixel, const SprColorSpace* cs)
{
    if (cs)
        StoreLe16(row + x * 2, uint16_t(cs->FromRgb(pixel)));
    else
        StoreLe32(row + x * 4, pixel);
}
} // namespace

// The key is an address, so a new file read into the same memory would otherwise match the old
// frame.
void SprFrameCacheForget(const uint8_t* block, size_t size)
{
    if (g_cache.frame >= block && g_cache.frame < block + size)
        ForgetCacheKey();
}

void SprFrameCacheAddBlock(const uint8_t* block, size_t size)
{
    // A later load at the same address replaces the size.
    g_spwBlocks[block] = size;
}

const uint8_t* SprDecodeSpwFrame(uint8_t* data, int32_t step, int32_t face, bool texture, uint32_t* status)
{
    if (status)
        *status = SPR_OK;
    if (!data)
        return Refuse(status), nullptr;
    uint32_t flags = LoadLe32(data);
    // Both the coded flag and one of the two codings are needed; plain SPW data is refused here.
    if (!(flags & SPRF_CODED) || !(flags & (SPRF_LZSS | SPRF_JPEG)))
        return Refuse(status), nullptr;
    const uint8_t* record = SpwFrameRecord(data, step, face);
    if (!record)
        return Refuse(status), nullptr;
    SFrameCache& c = g_cache;
    if (c.frame == record && c.step == step && c.face == face)
        return c.buffer.data();
    // The key is set before decoding and withdrawn on failure, so a half-written buffer is never
    // returned as a hit. The decode count includes failed attempts.
    c.frame = record;
    c.step = step;
    c.face = face;
    ++c.decodes;
    bool ok = false;
    try {
        ok = DecodeInto(data, record, flags, texture);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        ForgetCacheKey();
        return Refuse(status), nullptr;
    }
    return c.buffer.data();
}

void SprFreeFrameCache()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(g_cache.buffer);
    ForgetCacheKey();
}

uint32_t SprFrameCacheDecodes()
{
    return g_cache.decodes;
}

namespace {
// A decoded 32-bit frame and the screen form its pixels take.
struct SDecoded32 {
    int32_t w, h, hotX, hotY;
    bool narrow; // a 16-bit screen: pixels converted
    int bytes;
    SprColorSpace cs;

    explicit SDecoded32(const uint8_t* frame)
        : w(int16_t(LoadLe16(frame)))
        , h(int16_t(LoadLe16(frame + 2)))
        , hotX(int16_t(LoadLe16(frame + 4)))
        , hotY(int16_t(LoadLe16(frame + 6)))
        , narrow(SprGetScreenMode().mode != 2)
        , bytes(narrow ? 2 : 4)
    {
        if (narrow)
            cs.Set(SprGetScreenMode());
    }
    bool Empty() const { return w <= 0 || h <= 0; }
    uint8_t* Row(const SprDest& d, int64_t y) const
    {
        // The pitch counts pixels, so it is scaled by the bytes per pixel.
        return static_cast<uint8_t*>(d.pixels) + y * int64_t(d.pitch) * bytes;
    }
};
} // namespace

void Spr_CopyFrame32(const uint8_t* frame, const SprDest* dest, int32_t x, int32_t y)
{
    if (!frame || !dest || !dest->pixels)
        return;
    SDecoded32 f(frame);
    SCopyBox b = ClipArea(int64_t(x) - f.hotX, int64_t(y) - f.hotY, f.w, f.h, *dest);
    if (f.Empty() || b.Empty())
        return;
    for (int r = b.r0; r < b.r1; ++r) {
        // Skips the 8-byte header, the rows above the clip and the columns to its left.
        const uint8_t* src = frame + 8 + (size_t(r) * f.w + b.c0) * 4;
        uint8_t* row = f.Row(*dest, b.y0 + r);
        if (!f.narrow) {
            memcpy(row + (b.x0 + b.c0) * 4, src, size_t(b.c1 - b.c0) * 4);
            continue;
        }
        for (int col = b.c0; col < b.c1; ++col, src += 4)
            PutPixel(row, b.x0 + col, LoadLe32(src), &f.cs);
    }
}

void Spr_CopyFrameTexture32(const uint8_t* frame, const SprDest* texture, int32_t x, int32_t y)
{
    if (!frame || !texture || !texture->pixels)
        return;
    SDecoded32 f(frame);
    if (f.Empty())
        return;
    // The area with its border, in area coordinates 0 .. w + 1, 0 .. h + 1.
    SCopyBox b = ClipArea(
        int64_t(x) - f.hotX - 1, int64_t(y) - f.hotY - 1, int64_t(f.w) + 2, int64_t(f.h) + 2, *texture);
    if (b.Empty())
        return;
    for (int r = b.r0; r < b.r1; ++r) {
        // Rows and columns are written from the clip's start, so the first visible pixel goes to
        // the texture's origin, whatever the position.
        uint8_t* row = f.Row(*texture, r - b.r0);
        for (int col = b.c0; col < b.c1; ++col) {
            // A 4 x 2 frame makes a 6 x 4 area: columns 1 to 4 of rows 1 and 2 are picture, the
            // rest is the zero border.
            bool inside = r >= 1 && r <= f.h && col >= 1 && col <= f.w;
            uint32_t pixel = inside ? LoadLe32(frame + 8 + (size_t(r - 1) * f.w + (col - 1)) * 4) : 0;
            PutPixel(row, col - b.c0, pixel, f.narrow ? &f.cs : nullptr);
        }
    }
}
