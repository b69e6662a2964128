// Pixel formats: the seven-word description of a pixel layout, the table of
// named formats, the channel-mask helpers and the packed colour value.
#pragma once

#include <cstdint>
#include <string>

// Flag bits of a pixel format.
enum : uint32_t {
    PF_RGB = 0x1,
    PF_YUV = 0x2,
    PF_ALPHA = 0x4,
    PF_DEPTH = 0x8,
    PF_COMPRESSED = 0x10,
    PF_FOURCC = 0x20,
    PF_PALETTED = 0x40,
    PF_INTENSITY = 0x80,
    PF_LUMINANCE = 0x100,
    PF_STENCIL = 0x200,
    PF_BUMP = 0x400,
    PF_INTEGER = 0x800,
};

// Ids of the named formats (ids 143 to 147 have no row).
enum : uint32_t {
    PFID_UNKNOWN = 128,
    PFID_PALETTE1 = 129,
    PFID_PALETTE2 = 130,
    PFID_PALETTE4 = 131,
    PFID_PALETTE8 = 132,
    PFID_PALETTE16 = 133,
    PFID_R3G3B2 = 134,
    PFID_B3G3R2 = 135,
    PFID_R5G5B5 = 136,
    PFID_B5G5R5 = 137,
    PFID_R5G6B5 = 138,
    PFID_B5G6R5 = 139,
    PFID_A4R4G4B4 = 140,
    PFID_R4G4B4A4 = 141,
    PFID_A1R5G5B5 = 142,
    PFID_R8G8B8 = 148,
    PFID_B8G8R8 = 149,
    PFID_X8R8G8B8 = 150,
    PFID_X8B8G8R8 = 151,
    PFID_R8G8B8X8 = 152,
    PFID_B8G8R8X8 = 153,
    PFID_A8R8G8B8 = 154,
    PFID_A8B8G8R8 = 155,
    PFID_R8G8B8A8 = 156,
    PFID_B8G8R8A8 = 157,
    PFID_L8 = 158,
    PFID_A8L8 = 159,
    PFID_L8A8 = 160,
    PFID_D16 = 161,
    PFID_D24 = 162,
    PFID_D24X8 = 163,
    PFID_X8D24 = 164,
    PFID_D32 = 165,
    PFID_Z16 = 166,
    PFID_Z24 = 167,
    PFID_Z32 = 168,
    PFID_S8 = 169,
    PFID_S16 = 170,
    PFID_S24 = 171,
    PFID_S32 = 172,
    PFID_D15S1 = 173,
    PFID_S1D15 = 174,
    PFID_D24S8 = 175,
    PFID_S8D24 = 176,
    PFID_DXT1 = 177,
    PFID_DXT2 = 178,
    PFID_DXT3 = 179,
    PFID_DXT4 = 180,
    PFID_DXT5 = 181,
};

// Width of the lowest run of set bits of a channel mask (0 for 0).
uint32_t CountMaskBits(uint32_t mask);
// Index of the lowest set bit of a channel mask (0 for 0).
uint32_t MaskShift(uint32_t mask);
// Right shift by a signed count, left shift when the count is negative; counts modulo 32.
uint32_t ShiftBits(uint32_t value, int32_t count);

// A colour packed as alpha << 24 | red << 16 | green << 8 | blue.
class CColor {
public:
    CColor() = default;
    CColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
        : m_value(Clamp(a) << 24 | Clamp(r) << 16 | Clamp(g) << 8 | Clamp(b))
    {
    }
    static CColor FromValue(uint32_t value)
    {
        CColor c;
        c.m_value = value;
        return c;
    }
    uint32_t Value() const { return m_value; }
    uint32_t A() const { return m_value >> 24; }
    uint32_t R() const { return (m_value >> 16) & 0xff; }
    uint32_t G() const { return (m_value >> 8) & 0xff; }
    uint32_t B() const { return m_value & 0xff; }
    bool operator==(const CColor&) const = default;

private:
    static uint32_t Clamp(uint32_t v) { return v > 255 ? 255 : v; }
    uint32_t m_value = 0;
};

class CPixelFormat {
public:
    uint32_t flags = 0;
    uint32_t bpp = 0;
    uint32_t fourCC = 0;
    uint32_t rMask = 0; // the stencil mask for stencil formats
    uint32_t gMask = 0;
    uint32_t bMask = 0; // the luminance mask for luminance formats
    uint32_t aMask = 0; // the depth mask for depth formats

    constexpr CPixelFormat() = default;
    // The seven words in record order (flags first).
    static constexpr CPixelFormat Words(
        uint32_t flags, uint32_t bpp, uint32_t fourCC, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        CPixelFormat f;
        f.flags = flags;
        f.bpp = bpp;
        f.fourCC = fourCC;
        f.rMask = r;
        f.gMask = g;
        f.bMask = b;
        f.aMask = a;
        return f;
    }

    // Fills the format from the named row with that id; an unknown id leaves it unchanged.
    CPixelFormat& FromId(uint32_t id);
    // Note the argument order: bits per pixel before flags.
    CPixelFormat& Set(
        uint32_t bpp, uint32_t flags, uint32_t fourCC, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
    // Id of the named row equal to this format, else PFID_UNKNOWN.
    uint32_t GetId() const;
    // The row's name, or a description of the flags, size and masks.
    std::string ToString() const;
    uint32_t ColorToPixel(CColor colour) const;
    uint32_t ConvertPixel(const CPixelFormat& source, uint32_t pixel) const;

    uint32_t BytesPerPixel() const { return bpp / 8; }
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    bool operator==(const CPixelFormat&) const = default;
};

// A format built from its id, for passing in one expression.
inline CPixelFormat PixelFormatFromId(uint32_t id)
{
    return CPixelFormat().FromId(id);
}

// The named rows, in search order.
struct SPixelFormatRow {
    uint32_t id;
    const char* name;
    CPixelFormat format;
};
extern const SPixelFormatRow g_pixelFormatTable[49];
