/*
 * Converts between a surface's own pixel format and the four bytes per pixel that the GL side
 * takes and returns. The upward functions read one rectangle, while the downward ones fill the
 * whole surface, so a read-back has to cover all of it. Surface rows are stepped by the pitch; the
 * GL-side arrays are packed without padding. Both depth directions take their masks and shifts
 * from one layout description, so a value goes up and comes down by the same rule.
 */
#include "os/d3dgl_pixels.h"

#include "os/d3dgl_thread.h"
#include "os/gdi_dc.h"
#include "os/present.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace d3dgl {

// Copying into a zeroed word allows unaligned addresses and leaves the unused high bytes zero. On
// a little-endian machine the bytes 00 F8 give 0xF800. The count must not exceed 4, the size of
// the word.
uint32_t LoadPixel(const BYTE* p, DWORD bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

bool ToRgba(IDirectDrawSurface4* s, const RECT& r, std::vector<uint8_t>& out, std::vector<uint8_t>* key)
{
    const size_t w = static_cast<size_t>(r.right - r.left), h = static_cast<size_t>(r.bottom - r.top);
    // Filled before the format check, so a refused format still leaves opaque white and a cleared
    // key mask of the right size. It also supplies the alpha of formats that carry none.
    out.assign(w * h * 4, 255);
    if (key)
        key->assign(w * h, 0);
    const DDPIXELFORMAT& f = s->Format();
    const DWORD bits = f.dwRGBBitCount;
    const std::vector<PALETTEENTRY>* palette = SurfaceAccess::Palette(s);
    const bool paletted = bits == 8 && (f.dwFlags & DDPF_PALETTEINDEXED8);
    // An 8-bit surface needs a palette of at least 256 entries, because the index is looked up
    // below without a bounds check.
    const bool readable = !SurfaceAccess::Compressed(s) && !(f.dwFlags & DDPF_FOURCC)
        && ((paletted && palette && palette->size() >= 256)
            || ((f.dwFlags & DDPF_RGB) && !paletted && (bits == 16 || bits == 24 || bits == 32)));
    if (!readable)
        return false;
    const DWORD bytes = bits / 8;
    const BYTE* memory = SurfaceAccess::Memory(s);
    const DDCOLORKEY k = SurfaceAccess::SourceKey(s);
    // A high value below the low one shrinks the range to the low value alone: low 5 with high 0
    // keys only 5.
    const DWORD keyHigh = std::max(k.dwColorSpaceLowValue, k.dwColorSpaceHighValue);
    uint8_t* o = out.data();
    for (LONG y = r.top; y < r.bottom; ++y) {
        const BYTE* row = memory + static_cast<size_t>(y) * s->Pitch();
        for (LONG x = r.left; x < r.right; ++x, o += 4) {
            const uint32_t v = LoadPixel(row + static_cast<size_t>(x) * bytes, bytes);
            if (paletted) {
                const PALETTEENTRY& e = (*palette)[v & 0xFF];
                o[0] = e.peRed;
                o[1] = e.peGreen;
                o[2] = e.peBlue;
            } else {
                o[0] = static_cast<uint8_t>(OsChannel8(v, f.dwRBitMask));
                o[1] = static_cast<uint8_t>(OsChannel8(v, f.dwGBitMask));
                o[2] = static_cast<uint8_t>(OsChannel8(v, f.dwBBitMask));
                if ((f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask)
                    o[3] = static_cast<uint8_t>(OsChannel8(v, f.dwRGBAlphaBitMask));
            }
            // The key is compared with the raw pixel, not the converted colour: for 8 bits that is
            // the palette index, otherwise the whole word with its alpha or spare bits.
            if (key && v >= k.dwColorSpaceLowValue && v <= keyHigh)
                (*key)[static_cast<size_t>(y - r.top) * w + static_cast<size_t>(x - r.left)] = 255;
        }
    }
    return true;
}

void FromRgba(IDirectDrawSurface4* s, const std::vector<uint8_t>& in)
{
    const DDPIXELFORMAT& f = s->Format();
    const DWORD bits = f.dwRGBBitCount;
    if (!(f.dwFlags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32)) {
        SayOnce("down-format", "a drawn surface of %u bits cannot take the drawing back", bits);
        return;
    }
    const DWORD bytes = bits / 8, width = s->Width(), height = s->Height();
    // A buffer that is too short, such as an empty one, leaves the memory as it was.
    if (in.size() < static_cast<size_t>(width) * height * 4)
        return;
    const bool alpha = (f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask;
    BYTE* memory = SurfaceAccess::Memory(s);
    const uint8_t* p = in.data();
    // These two layouts get loops that shift the colours straight into place; the last loop places
    // each channel by its mask.
    const bool xrgb = bits == 32 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF;
    const bool rgb565 = bits == 16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x7E0 && f.dwBBitMask == 0x1F && !alpha;
    for (DWORD y = 0; y < height; ++y) {
        BYTE* row = memory + static_cast<size_t>(y) * s->Pitch();
        if (xrgb) {
            auto* out = reinterpret_cast<uint32_t*>(row);
            for (DWORD x = 0; x < width; ++x, p += 4) {
                uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                if (alpha)
                    v |= PlaceChannel8(p[3], f.dwRGBAlphaBitMask);
                std::memcpy(out + x, &v, 4);
            }
        } else if (rgb565) {
            for (DWORD x = 0; x < width; ++x, p += 4) {
                // Low bits are cut off, not rounded: 255, 128, 0 becomes 31, 32, 0, which packs to
                // 0xFC00.
                const uint16_t v = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
                std::memcpy(row + x * 2, &v, 2);
            }
        } else {
            for (DWORD x = 0; x < width; ++x, p += 4) {
                uint32_t v = PlaceChannel8(p[0], f.dwRBitMask) | PlaceChannel8(p[1], f.dwGBitMask)
                    | PlaceChannel8(p[2], f.dwBBitMask);
                if (alpha)
                    v |= PlaceChannel8(p[3], f.dwRGBAlphaBitMask);
                // Only the pixel's own bytes are written, so a 24-bit pixel does not spill into
                // its neighbour.
                std::memcpy(row + static_cast<size_t>(x) * bytes, &v, bytes);
            }
        }
    }
}

// GL's packed word has exactly 24 depth bits, so a stencil surface with another depth width
// travels as float depth alone. A 15-bit depth with 1 stencil bit gives false.
bool HasStencil(IDirectDrawSurface4* s)
{
    const DDPIXELFORMAT& f = s->Format();
    return (f.dwFlags & DDPF_STENCILBUFFER) && f.dwStencilBitMask && std::popcount(f.dwZBitMask) == 24;
}

namespace {
// Where a depth surface's pixel keeps its depth and stencil.
struct DepthLayout {
    explicit DepthLayout(IDirectDrawSurface4* s)
    {
        const DDPIXELFORMAT& f = s->Format();
        bytes = std::max<DWORD>(1, f.dwZBufferBitDepth / 8);
        // An empty mask would give a shift of 32, too wide for the word, so the low 16 bits stand
        // in.
        mask = f.dwZBitMask ? f.dwZBitMask : 0xFFFF;
        shift = std::countr_zero(mask);
        // The largest depth after shifting, used to scale to and from 0..1. Mask 0xFFFFFF00 gives
        // shift 8 and top 16777215.
        top = static_cast<double>(mask >> shift);
        stencil = HasStencil(s);
        stencilShift = stencil ? std::countr_zero(f.dwStencilBitMask) : 0;
    }
    DWORD bytes, mask;
    int shift, stencilShift;
    double top;
    bool stencil;
};
} // namespace

std::vector<uint8_t> DepthUp(IDirectDrawSurface4* s, const RECT& r)
{
    const DDPIXELFORMAT& f = s->Format();
    const DepthLayout d(s);
    const DWORD bytes = d.bytes, mask = d.mask;
    const int shift = d.shift, stencilShift = d.stencilShift;
    const double top = d.top;
    const bool stencil = d.stencil;
    std::vector<uint8_t> out(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top) * 4);
    uint8_t* o = out.data();
    const BYTE* memory = SurfaceAccess::Memory(s);
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x, o += 4) {
            const uint32_t v = LoadPixel(memory + static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * bytes,
                std::min<DWORD>(bytes, 4));
            const uint32_t z = (v & mask) >> shift;
            if (stencil) {
                // With depth mask 0x00FFFFFF and stencil mask 0xFF000000, the pixel 0x05ABCDEF
                // becomes 0xABCDEF05.
                const uint32_t word = (z << 8) | (((v & f.dwStencilBitMask) >> stencilShift) & 0xFF);
                std::memcpy(o, &word, 4);
            } else {
                const float depth = static_cast<float>(z / top);
                std::memcpy(o, &depth, 4);
            }
        }
    return out;
}

void DepthDown(IDirectDrawSurface4* s, const std::vector<uint8_t>& in)
{
    const DDPIXELFORMAT& f = s->Format();
    const DepthLayout d(s);
    const DWORD bytes = d.bytes, mask = d.mask;
    const int shift = d.shift, stencilShift = d.stencilShift;
    const double top = d.top;
    const bool stencil = d.stencil;
    if (in.size() < static_cast<size_t>(s->Width()) * s->Height() * 4 || bytes > 4)
        return;
    const uint8_t* p = in.data();
    BYTE* memory = SurfaceAccess::Memory(s);
    for (DWORD y = 0; y < s->Height(); ++y)
        for (DWORD x = 0; x < s->Width(); ++x, p += 4) {
            BYTE* at = memory + static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * bytes;
            // Bits outside the depth mask are kept, so stencil bits that did not travel with a
            // float depth survive the write.
            uint32_t v = LoadPixel(at, bytes) & ~mask;
            if (stencil) {
                uint32_t word;
                std::memcpy(&word, p, 4);
                // The reverse of the packing in DepthUp: 0xABCDEF05 goes back to 0x05ABCDEF under
                // the same masks.
                v = (v & ~f.dwStencilBitMask) | (((word >> 8) << shift) & mask)
                    | (((word & 0xFF) << stencilShift) & f.dwStencilBitMask);
            } else {
                float depth;
                std::memcpy(&depth, p, 4);
                // Clamping keeps the scaled value within the mask. Rounding instead of truncating
                // brings a 16-bit depth back unchanged: 0x8000 goes up as about 0.500008 and
                // returns as 0x8000.
                const double clamped = std::clamp(static_cast<double>(depth), 0.0, 1.0);
                v |= (static_cast<uint32_t>(std::lround(clamped * top)) << shift) & mask;
            }
            std::memcpy(at, &v, bytes);
        }
}

} // namespace d3dgl
