/*
 * Describes pixel layouts by their channel masks and converts colours and pixels between them. A
 * constant table ties ids and names to formats: FromId searches it by id, while GetId and ToString
 * look for a row equal in all seven words. ColorToPixel and ConvertPixel do not use the table;
 * they derive their shifts from the masks through the bit helpers, which expect the set bits of a
 * mask to form one run.
 */
#include "pixel/PixelFormat.h"

#include <cstdio>

uint32_t CountMaskBits(uint32_t mask)
{
    // Counting the trailing zeros of 0 is undefined, so an absent channel is answered here.
    if (mask == 0)
        return 0;
    mask >>= __builtin_ctz(mask);
    // After the shift the run starts at bit 0, and the first zero above it gives the width: 0x7e0
    // becomes 0x3f, and the lowest set bit of its complement is bit 6. A full mask has no such
    // zero and is answered separately.
    return mask == 0xffffffffu ? 32 : __builtin_ctz(~mask);
}

uint32_t MaskShift(uint32_t mask)
{
    return mask == 0 ? 0 : __builtin_ctz(mask);
}

uint32_t ShiftBits(uint32_t value, int32_t count)
{
    // Counts wrap at 32, so a count of exactly 32 returns the value unchanged instead of 0.
    // ConvertPixel can produce that count and relies on its final mask to remove the leftover.
    if (count > 0)
        return value >> (count & 31);
    if (count < 0)
        return value << ((-count) & 31);
    return value;
}

// The row count is repeated in the header, so a new row changes both. The first row equals a
// default-constructed format, and the last five have 0 bits per pixel, which makes BytesPerPixel
// return 0 for them.
const SPixelFormatRow g_pixelFormatTable[49] = {
    { 128, "unknown", CPixelFormat::Words(0x0, 0, 0, 0, 0, 0, 0) },
    { 129, "palette1", CPixelFormat::Words(0x40, 1, 0, 0, 0, 0, 0) },
    { 130, "palette2", CPixelFormat::Words(0x40, 2, 0, 0, 0, 0, 0) },
    { 131, "palette4", CPixelFormat::Words(0x40, 4, 0, 0, 0, 0, 0) },
    { 132, "palette8", CPixelFormat::Words(0x40, 8, 0, 0, 0, 0, 0) },
    { 133, "palette16", CPixelFormat::Words(0x40, 16, 0, 0, 0, 0, 0) },
    { 134, "r3g3b2", CPixelFormat::Words(0x1, 8, 0, 0xe0, 0x1c, 0x3, 0) },
    { 135, "b3g3r2", CPixelFormat::Words(0x1, 8, 0, 0x3, 0x1c, 0xe0, 0) },
    { 136, "r5g5b5", CPixelFormat::Words(0x1, 16, 0, 0x7c00, 0x3e0, 0x1f, 0) },
    { 137, "b5g5r5", CPixelFormat::Words(0x1, 16, 0, 0x1f, 0x3e0, 0x7c00, 0) },
    { 138, "r5g6b5", CPixelFormat::Words(0x1, 16, 0, 0xf800, 0x7e0, 0x1f, 0) },
    { 139, "b5g6r5", CPixelFormat::Words(0x1, 16, 0, 0x1f, 0x7e0, 0xf800, 0) },
    { 140, "a4r4g4b4", CPixelFormat::Words(0x5, 16, 0, 0xf00, 0xf0, 0xf, 0xf000) },
    { 141, "r4g4b4a4", CPixelFormat::Words(0x5, 16, 0, 0xf000, 0xf00, 0xf0, 0xf) },
    { 142, "a1r5g5b5", CPixelFormat::Words(0x5, 16, 0, 0x7c00, 0x3e0, 0x1f, 0x8000) },
    { 148, "r8g8b8", CPixelFormat::Words(0x1, 24, 0, 0xff0000, 0xff00, 0xff, 0) },
    { 149, "b8g8r8", CPixelFormat::Words(0x1, 24, 0, 0xff, 0xff00, 0xff0000, 0) },
    { 150, "x8r8g8b8", CPixelFormat::Words(0x1, 32, 0, 0xff0000, 0xff00, 0xff, 0) },
    { 151, "x8b8g8r8", CPixelFormat::Words(0x1, 32, 0, 0xff, 0xff00, 0xff0000, 0) },
    { 152, "r8g8b8x8", CPixelFormat::Words(0x1, 32, 0, 0xff000000, 0xff0000, 0xff00, 0) },
    { 153, "b8g8r8x8", CPixelFormat::Words(0x1, 32, 0, 0xff00, 0xff0000, 0xff000000, 0) },
    { 154, "a8r8g8b8", CPixelFormat::Words(0x5, 32, 0, 0xff0000, 0xff00, 0xff, 0xff000000) },
    { 155, "a8b8g8r8", CPixelFormat::Words(0x5, 32, 0, 0xff, 0xff00, 0xff0000, 0xff000000) },
    { 156, "r8g8b8a8", CPixelFormat::Words(0x5, 32, 0, 0xff000000, 0xff0000, 0xff00, 0xff) },
    { 157, "b8g8r8a8", CPixelFormat::Words(0x5, 32, 0, 0xff00, 0xff0000, 0xff000000, 0xff) },
    { 158, "l8", CPixelFormat::Words(0x100, 8, 0, 0, 0, 0xff, 0) },
    { 159, "a8l8", CPixelFormat::Words(0x104, 16, 0, 0, 0, 0xff, 0xff00) },
    { 160, "l8a8", CPixelFormat::Words(0x104, 16, 0, 0, 0, 0xff00, 0xff) },
    { 161, "d16", CPixelFormat::Words(0x8, 16, 0, 0, 0, 0, 0xffff) },
    { 162, "d24", CPixelFormat::Words(0x8, 24, 0, 0, 0, 0, 0xffffff) },
    { 163, "d24x8", CPixelFormat::Words(0x8, 32, 0, 0, 0, 0, 0xffffff00) },
    { 164, "x8d24", CPixelFormat::Words(0x8, 32, 0, 0, 0, 0, 0xffffff) },
    { 165, "d32", CPixelFormat::Words(0x8, 32, 0, 0, 0, 0, 0xffffffff) },
    { 166, "z16", CPixelFormat::Words(0x808, 16, 0, 0, 0, 0, 0xffff) },
    { 167, "z24", CPixelFormat::Words(0x808, 24, 0, 0, 0, 0, 0xffffff) },
    { 168, "z32", CPixelFormat::Words(0x808, 32, 0, 0, 0, 0, 0xffffffff) },
    { 169, "s8", CPixelFormat::Words(0x200, 8, 0, 0xff, 0, 0, 0) },
    { 170, "s16", CPixelFormat::Words(0x200, 16, 0, 0xffff, 0, 0, 0) },
    { 171, "s24", CPixelFormat::Words(0x200, 24, 0, 0xffffff, 0, 0, 0) },
    { 172, "s32", CPixelFormat::Words(0x200, 32, 0, 0xffffffff, 0, 0, 0) },
    { 175, "d24s8", CPixelFormat::Words(0x208, 32, 0, 0xff, 0, 0, 0xffffff00) },
    { 176, "s8d24", CPixelFormat::Words(0x208, 32, 0, 0xff000000, 0, 0, 0xffffff) },
    { 174, "s1d15", CPixelFormat::Words(0x208, 16, 0, 0x8000, 0, 0, 0x7fff) },
    { 173, "d15s1", CPixelFormat::Words(0x208, 16, 0, 0x1, 0, 0, 0xfffe) },
    { 177, "dxt1", CPixelFormat::Words(0x20, 0, 0x31545844, 0, 0, 0, 0) },
    { 178, "dxt2", CPixelFormat::Words(0x20, 0, 0x32545844, 0, 0, 0, 0) },
    { 179, "dxt3", CPixelFormat::Words(0x20, 0, 0x33545844, 0, 0, 0, 0) },
    { 180, "dxt4", CPixelFormat::Words(0x20, 0, 0x34545844, 0, 0, 0, 0) },
    { 181, "dxt5", CPixelFormat::Words(0x20, 0, 0x35545844, 0, 0, 0, 0) },
};

// Starting from a default-constructed format, as PixelFormatFromId does, an unknown id gives the
// all-zero format.
CPixelFormat& CPixelFormat::FromId(uint32_t id)
{
    for (const SPixelFormatRow& row : g_pixelFormatTable) {
        if (row.id == id) {
            *this = row.format;
            break;
        }
    }
    return *this;
}

// Words takes the flags first and Set takes the bits per pixel first, so the first two arguments
// change places on the way.
CPixelFormat& CPixelFormat::Set(
    uint32_t bpp_, uint32_t flags_, uint32_t fourCC_, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    *this = Words(flags_, bpp_, fourCC_, r, g, b, a);
    return *this;
}

// Every word must match: a format with the masks of a named row but one extra flag gives
// PFID_UNKNOWN.
uint32_t CPixelFormat::GetId() const
{
    for (const SPixelFormatRow& row : g_pixelFormatTable) {
        if (row.format == *this)
            return row.id;
    }
    return PFID_UNKNOWN;
}

std::string CPixelFormat::ToString() const
{
    for (const SPixelFormatRow& row : g_pixelFormatTable) {
        if (row.format == *this)
            return row.name;
    }
    // The index is the flag's bit number, so the order must follow the PF_ constants.
    static const char* const kFlagWords[12] = { "rgb ", "yuv ", "alpha ", "depth ", "compressed ", "fourcc ",
        "paletted ", "intensity ", "luminance ", "stencil ", "bump ", "integer " };
    std::string words;
    for (int bit = 0; bit < 12; ++bit) {
        if (flags & (1u << bit))
            words += kFlagWords[bit];
    }
    char text[256];
    // The four code bytes are printed lowest first. This branch leaves out the flags; the other
    // prints them both as words and in hexadecimal.
    if (flags & PF_FOURCC) {
        snprintf(text, sizeof text, "%s : bpp %d, fourCC %c%c%c%c, r %x, g %x, b %x, a %x", "unknown",
            int(bpp), char(fourCC & 0xff), char((fourCC >> 8) & 0xff), char((fourCC >> 16) & 0xff),
            char(fourCC >> 24), rMask, gMask, bMask, aMask);
    } else {
        snprintf(text, sizeof text, "%s : %s(%x), bpp %d, r %x, g %x, b %x, a %x", "unknown", words.c_str(),
            flags, int(bpp), rMask, gMask, bMask, aMask);
    }
    return text;
}

namespace {
// One channel of ColorToPixel: the top w bits of the byte at `top - 8`, placed at the mask's position.
uint32_t PlaceChannel(uint32_t colour, uint32_t byteMask, uint32_t top, uint32_t mask)
{
    // Keeps the channel's highest bits. For red 200 in r5g6b5, w is 5, the shift right by 24 - 5 =
    // 19 leaves 25, and the shift left by 11 gives 0xc800.
    uint32_t w = CountMaskBits(mask);
    return ((colour & byteMask) >> ((top - w) & 31)) << (MaskShift(mask) & 31);
}
}

uint32_t CPixelFormat::ColorToPixel(CColor colour) const
{
    // A paletted format takes the packed value itself as the pixel. Without an RGB or alpha flag
    // the result is 0, so l8 gives 0, while a8l8 passes on its alpha flag and takes its luminance
    // from the blue byte.
    uint32_t c = colour.Value();
    if (flags & PF_PALETTED)
        return c;
    if (!(flags & (PF_RGB | PF_ALPHA)))
        return 0;
    return PlaceChannel(c, 0x00ff0000, 24, rMask) | PlaceChannel(c, 0x0000ff00, 16, gMask)
        | PlaceChannel(c, 0x000000ff, 8, bMask) | PlaceChannel(c, 0xff000000, 32, aMask);
}

uint32_t CPixelFormat::ConvertPixel(const CPixelFormat& source, uint32_t pixel) const
{
    const uint32_t src[4] = { source.rMask, source.gMask, source.bMask, source.aMask };
    const uint32_t dst[4] = { rMask, gMask, bMask, aMask };
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        // The count brings the channel's top bit to the top of the destination width. Red 0xf800
        // of r5g6b5 going to x8r8g8b8 has d = 11 + 5 - 8 = 8, which gives 0xf8 and then 0xf80000;
        // blue has d = -3 and moves left. The new low bits stay 0, so full red becomes 0xf8, not
        // 0xff.
        int32_t d = int32_t(MaskShift(src[i]) + CountMaskBits(src[i])) - int32_t(CountMaskBits(dst[i]));
        uint32_t v = ShiftBits(pixel & src[i], d);
        // The mask clears a channel the destination lacks. One the source lacks adds 0, so a
        // source without alpha gives alpha 0.
        result |= (v << (MaskShift(dst[i]) & 31)) & dst[i];
    }
    return result;
}
