// Pixel formats, colours and colour keys, palettes, device contexts and locks.
#include "video/ddm/DirectDrawManager.h"

#include "log/Log.h"
#include "os/bytes.h"
#include "os/fs.h"
#include "os/kernel.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

// A lock refused while the surface is busy is tried again this many times.
constexpr int kLockAttempts = 64;

// Shift is the position of the lowest set bit and bits the length of the run of ones from there,
// so the mask must be contiguous. For 0x07E0 that gives shift 5 and bits 6.
void MaskShiftBits(DWORD mask, DWORD& shift, DWORD& bits)
{
    // countr_zero of 0 is 32, and shifting a 32-bit value by 32 is undefined, so an empty mask is
    // answered apart.
    if (mask == 0) {
        shift = bits = 0;
        return;
    }
    shift = static_cast<DWORD>(std::countr_zero(mask));
    bits = static_cast<DWORD>(std::countr_one(mask >> shift));
}

} // namespace

// ---- pixel formats and colours ----------------------------------------------------------

BOOL DirectDrawManager::GetPixelFormat(IDirectDrawSurface4* surface, DDMPixelFormat* format)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    if (!format || format->size != 56)
        return Fail(DDMERR_BADPARAM, 2);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    HRESULT hr = surface->GetSurfaceDesc(&d);
    if (FAILED(hr))
        return Fail(DDMERR_SURFACEDESC, static_cast<DWORD>(hr));
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    format->bitCount = f.dwRGBBitCount;
    // A palettized surface has no channel masks, so they are reported as 0 rather than taken from
    // the description. Shift and bits then become 0 as well.
    const bool rgb = !(f.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2));
    format->redMask = rgb ? f.dwRBitMask : 0;
    format->greenMask = rgb ? f.dwGBitMask : 0;
    format->blueMask = rgb ? f.dwBBitMask : 0;
    format->alphaMask = rgb ? f.dwRGBAlphaBitMask : 0;
    MaskShiftBits(format->redMask, format->redShift, format->redBits);
    MaskShiftBits(format->greenMask, format->greenShift, format->greenBits);
    MaskShiftBits(format->blueMask, format->blueShift, format->blueBits);
    MaskShiftBits(format->alphaMask, format->alphaShift, format->alphaBits);
    return 1;
}

// Up to 8 bits per pixel the answer is a palette index and alpha is ignored; above that it is the
// packed channels. A failure also gives 0, which is a valid pixel value too, so the result alone
// does not tell them apart.
DWORD DirectDrawManager::ColorToPixel(IDirectDrawSurface4* surface, DWORD red, DWORD green, DWORD blue, DWORD alpha)
{
    DDMPixelFormat f;
    if (!GetPixelFormat(surface, &f))
        return 0;
    if (f.bitCount <= 8) {
        PALETTEENTRY entries[256] {};
        int count = 0;
        IDirectDrawPalette* palette = nullptr;
        if (GetPalette(surface, &palette)) {
            // One entry for each possible index: 4 bits give 16, 8 bits give 256. A bit count of 0
            // is taken as 8.
            count = 1 << (f.bitCount ? f.bitCount : 8);
            HRESULT hr = palette->GetEntries(0, 0, static_cast<DWORD>(count), entries);
            // IDirectDrawSurface4::GetPalette adds a reference, so it is released before the
            // result is looked at and neither exit keeps it.
            palette->Release();
            if (FAILED(hr)) {
                Fail(DDMERR_GETENTRIES, static_cast<DWORD>(hr));
                return 0;
            }
        } else {
            // No palette of its own: the colours of the system palette.
            HDC dc = nullptr;
            if (m_primary && SUCCEEDED(m_primary->GetDC(&dc))) {
                count = std::min(::GetDeviceCaps(dc, SIZEPALETTE), 256);
                count = static_cast<int>(GetSystemPaletteEntries(dc, 0, static_cast<UINT>(count), entries));
                m_primary->ReleaseDC(dc);
            }
        }
        return static_cast<DWORD>(FindPaletteEntry(count, entries, red, green, blue, 0));
    }
    // A mismatch, as in a format with padding bits, is only logged. With 8-8-8 channels in 32 bits
    // and no alpha the sum is 24 against 32.
    if (f.redBits + f.greenBits + f.blueBits + f.alphaBits != f.bitCount)
        Log("\twarning : Surface total r(%d)g(%d)b(%d)a(%d) count differs from rgbcount (%d)", static_cast<int>(f.redBits),
            static_cast<int>(f.greenBits), static_cast<int>(f.blueBits), static_cast<int>(f.alphaBits),
            static_cast<int>(f.bitCount));
    // Scales an 8-bit component to the width of the channel and moves it under its mask. With 5
    // red bits at shift 11, 255 >> 3 = 31 and 31 << 11 = 0xF800. A channel wider than 8 bits is
    // shifted up instead, and one without bits adds 0.
    auto channel = [](DWORD component, DWORD bits, DWORD shift, DWORD mask) -> DWORD {
        if (bits == 0 || bits > 8)
            return bits > 8 ? ((component << (bits - 8)) << shift) & mask : 0;
        return (((component & 0xFF) >> (8 - bits)) << shift) & mask;
    };
    return channel(red, f.redBits, f.redShift, f.redMask) + channel(green, f.greenBits, f.greenShift, f.greenMask)
        + channel(blue, f.blueBits, f.blueShift, f.blueMask) + channel(alpha, f.alphaBits, f.alphaShift, f.alphaMask);
}

BOOL DirectDrawManager::SplitColor(DWORD pixel, const DDMPixelFormat* format, DWORD* red, DWORD* green, DWORD* blue,
    DWORD* alpha)
{
    if (!format || format->size != 56)
        return Fail(DDMERR_BADPARAM, 2);
    // The array follows the parameter order, so 3 + i names the missing one: a null blue is i = 2
    // and reports parameter 5.
    DWORD* outputs[] = { red, green, blue, alpha };
    for (int i = 0; i < 4; ++i)
        if (!outputs[i])
            return Fail(DDMERR_BADPARAM, static_cast<DWORD>(3 + i));
    // Narrow channels are shifted up to 8 bits with zeros below, so a full 5-bit channel of 31
    // comes back as 248 and not 255. A channel wider than 8 bits keeps its full value.
    auto channel = [pixel](DWORD mask, DWORD shift, DWORD bits) -> DWORD {
        DWORD v = (pixel & mask) >> shift;
        return bits < 8 ? v << (8 - bits) : v;
    };
    *red = channel(format->redMask, format->redShift, format->redBits);
    *green = channel(format->greenMask, format->greenShift, format->greenBits);
    *blue = channel(format->blueMask, format->blueShift, format->blueBits);
    *alpha = channel(format->alphaMask, format->alphaShift, format->alphaBits);
    return 1;
}

// Exact matches only, and the first one wins. Index 0 stands for no match and for an empty table
// as well as for a real match there. The last argument is ignored.
int DirectDrawManager::FindPaletteEntry(int count, const PALETTEENTRY* entries, DWORD red, DWORD green, DWORD blue, int)
{
    if (count < 1 || !entries)
        return 0;
    for (int i = 0; i < count; ++i)
        if (entries[i].peRed == red && entries[i].peGreen == green && entries[i].peBlue == blue)
            return i;
    return 0;
}

BOOL DirectDrawManager::SetColorKeyRGB(IDirectDrawSurface4* surface, DWORD flags, DWORD red, DWORD green, DWORD blue,
    DWORD alpha)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    DWORD value = ColorToPixel(surface, red, green, blue, alpha);
    // The low and high ends of the key are the same pixel value, so a single value is keyed. On a
    // palettized surface it is an index, found in the palette as it is at the time of the call.
    DDCOLORKEY key { value, value };
    return SetColorKey(surface, flags, &key);
}

BOOL DirectDrawManager::SetRecordColorKey(TDDSURFACE* record, DWORD flags, DWORD red, DWORD green, DWORD blue,
    DWORD alpha)
{
    if (!ValidRecord(record))
        return Fail(DDMERR_BADPARAM, 1);
    // The key is kept in the record before it is applied, so the record holds the requested colour
    // even if the surface refuses it.
    record->hasKey = 1;
    record->keyRed = red;
    record->keyGreen = green;
    record->keyBlue = blue;
    record->keyAlpha = alpha;
    return SetColorKeyRGB(record->surface, flags, red, green, blue, alpha);
}

// The pixel value travels through the BOOL return type; it is not a success flag, and 0 may be a
// real pixel as well as a failure.
BOOL DirectDrawManager::ColorToPixelRecord(TDDSURFACE* record, DWORD red, DWORD green, DWORD blue, DWORD alpha)
{
    if (!ValidRecord(record))
        return Fail(DDMERR_BADPARAM, 1);
    return static_cast<BOOL>(ColorToPixel(record->surface, red, green, blue, alpha));
}

// ---- surfaces --------------------------------------------------------------------------------

BOOL DirectDrawManager::GetSurfaceSize(IDirectDrawSurface4* surface, DWORD* width, DWORD* height, LONG* pitch)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    if (!width)
        return Fail(DDMERR_BADPARAM, 2);
    if (!height)
        return Fail(DDMERR_BADPARAM, 3);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    HRESULT hr = surface->GetSurfaceDesc(&d);
    if (FAILED(hr))
        return Fail(DDMERR_SURFACEDESC, static_cast<DWORD>(hr));
    *width = d.dwWidth;
    *height = d.dwHeight;
    if (pitch)
        *pitch = d.lPitch;
    return 1;
}

BOOL DirectDrawManager::HasCaps(IDirectDrawSurface4* surface, DWORD caps)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    HRESULT hr = surface->GetSurfaceDesc(&d);
    if (FAILED(hr))
        return Fail(DDMERR_SURFACEDESC, static_cast<DWORD>(hr));
    return (d.ddsCaps.dwCaps & caps) == caps;
}

BOOL DirectDrawManager::GetDC(IDirectDrawSurface4* surface, HDC* dc)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    if (!dc)
        return Fail(DDMERR_BADPARAM, 2);
    HRESULT hr = surface->GetDC(dc);
    if (FAILED(hr))
        return Fail(DDMERR_GETDC, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::ReleaseDC(IDirectDrawSurface4* surface, HDC dc)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    HRESULT hr = surface->ReleaseDC(dc);
    if (FAILED(hr))
        return Fail(DDMERR_RELEASEDC, static_cast<DWORD>(hr));
    return 1;
}

// DDLOCK_WAIT makes DirectDraw wait for a blit in progress, but a surface that is locked elsewhere
// still returns DDERR_SURFACEBUSY, which the loop deals with. The caller must set
// description->dwSize beforehand and call Unlock after success.
BOOL DirectDrawManager::Lock(IDirectDrawSurface4* surface, RECT* rect, DDSURFACEDESC2* description, DWORD flags)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    if (!description)
        return Fail(DDMERR_BADPARAM, 3);
    HRESULT hr;
    int attempts = 0;
    // The attempt count is checked before the sleep, so a permanently busy surface sees 64 Lock
    // calls and 63 sleeps before the error is reported.
    while ((hr = surface->Lock(rect, description, flags | DDLOCK_WAIT, nullptr)) == DDERR_SURFACEBUSY
        && ++attempts < kLockAttempts)
        Sleep(1); // bounded: a surface busy for good must not hang the game
    if (hr == DDERR_SURFACEBUSY)
        ::Log("Erreur ( DirectDrawManager \\ Lock ) : surface toujours occupee apres %d essais", kLockAttempts);
    if (FAILED(hr))
        return Fail(DDMERR_LOCK, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::Unlock(IDirectDrawSurface4* surface, RECT* rect)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    HRESULT hr = surface->Unlock(rect);
    if (FAILED(hr))
        return Fail(DDMERR_UNLOCK, static_cast<DWORD>(hr));
    return 1;
}

// ---- palettes ----------------------------------------------------------------------------------

BOOL DirectDrawManager::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette)
{
    if (!entries)
        return Fail(DDMERR_BADPARAM, 2);
    if (!palette)
        return Fail(DDMERR_BADPARAM, 3);
    if (!m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    HRESULT hr = m_directDraw4->CreatePalette(flags, entries, palette, nullptr);
    if (FAILED(hr))
        return Fail(DDMERR_CREATEPALETTE, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::SetPalette(IDirectDrawSurface4* surface, IDirectDrawPalette* palette)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    HRESULT hr = surface->SetPalette(palette);
    if (FAILED(hr))
        return Fail(DDMERR_SETPALETTE, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::GetPalette(IDirectDrawSurface4* surface, IDirectDrawPalette** palette)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    if (!palette)
        return Fail(DDMERR_BADPARAM, 2);
    // Success hands the caller a counted reference that it must release, as ColorToPixel does.
    HRESULT hr = surface->GetPalette(palette);
    if (FAILED(hr))
        return Fail(DDMERR_GETPALETTE, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::GetPaletteEntries(IDirectDrawPalette* palette, DWORD first, DWORD count, PALETTEENTRY* entries)
{
    if (!palette)
        return Fail(DDMERR_BADPARAM, 1);
    if (!entries)
        return Fail(DDMERR_BADPARAM, 4);
    HRESULT hr = palette->GetEntries(0, first, count, entries);
    if (FAILED(hr))
        return Fail(DDMERR_GETENTRIES, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::SetPaletteEntries(IDirectDrawPalette* palette, DWORD first, DWORD count,
    const PALETTEENTRY* entries)
{
    if (!palette)
        return Fail(DDMERR_BADPARAM, 1);
    if (!entries)
        return Fail(DDMERR_BADPARAM, 4);
    HRESULT hr = palette->SetEntries(0, first, count, entries);
    if (FAILED(hr))
        return Fail(DDMERR_SETENTRIES, static_cast<DWORD>(hr));
    return 1;
}

namespace {

// The default 8-bit palette: 3 bits of red, 3 of green, 2 of blue.
void DefaultPalette(PALETTEENTRY (&entries)[256])
{
    // Integer arithmetic spreads each field over 0 to 255. Index 109 is binary 011 011 01: red is
    // 3 * 255 / 7 = 109, green the same, and blue 1 * 255 / 3 = 85.
    for (int i = 0; i < 256; ++i)
        entries[i] = { static_cast<BYTE>((i >> 5) * 255 / 7), static_cast<BYTE>(((i >> 2) & 7) * 255 / 7),
            static_cast<BYTE>((i & 3) * 255 / 3), 0 };
}

// The colour table of a device-independent bitmap of up to 8 bits per pixel
// over the first entries; only the entries that the bytes hold. Anything else
// leaves the entries as they are.
void ApplyColourTable(const uint8_t* dib, size_t size, PALETTEENTRY (&entries)[256])
{
    // The fields are read by their offsets in BITMAPINFOHEADER: 4 bytes of size, 10 skipped to
    // reach the bit count at 14, then 16 more to the number of colours used at 32.
    CByteReader r(dib, size);
    uint32_t headerSize = r.U32();
    r.Skip(10);
    uint32_t bitCount = r.U16();
    r.Skip(16);
    uint32_t coloursUsed = r.U32();
    // The 12-byte core header fails the 40-byte test; its fields are narrower and its table has
    // three bytes per entry. A longer header is accepted, because Seek goes to the table by the
    // size the header states.
    if (r.Failed() || headerSize < 40 || bitCount > 8 || !r.Seek(headerSize))
        return;
    // 0 colours used means the full table for the depth, 16 entries for 4 bits. The clamp respects
    // both the destination array and the bytes left, so a claim of 1000 colours with 64 bytes left
    // copies 16.
    uint32_t count = coloursUsed ? coloursUsed : 1u << bitCount;
    count = std::min<uint32_t>({ count, 256, static_cast<uint32_t>(r.Left() / 4) });
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* q = r.Take(4);
        entries[i] = { q[2], q[1], q[0], 0 };
    }
}

} // namespace

// A bitmap resource of the program is tried first, then a file of that name. If neither exists, or
// its table is not usable, the palette is created from the default colours. A table shorter than
// 256 replaces just the first entries.
BOOL DirectDrawManager::LoadPalette(const char* name, IDirectDrawPalette** palette)
{
    if (!name)
        return Fail(DDMERR_BADPARAM, 1);
    if (!palette)
        return Fail(DDMERR_BADPARAM, 2);
    PALETTEENTRY entries[256];
    DefaultPalette(entries);
    if (HRSRC resource = FindResourceA(nullptr, name, RT_BITMAP)) {
        const void* dib = LockResource(LoadResource(nullptr, resource));
        if (!dib)
            return Fail(DDMERR_LOCKRESOURCE, 0);
        // A bitmap resource starts at the information header, so it goes in whole; the file below
        // has its file header skipped first.
        ApplyColourTable(static_cast<const uint8_t*>(dib), SizeofResource(nullptr, resource), entries);
    } else if (FILE* file = OpenWindowsFile(name, "rb")) {
        // The file header, the largest information header and a full colour table at most.
        uint8_t head[kBmpFileHeaderSize + 124 + 1024];
        size_t got = fread(head, 1, sizeof head, file);
        fclose(file);
        if (got > kBmpFileHeaderSize)
            ApplyColourTable(head + kBmpFileHeaderSize, got - kBmpFileHeaderSize, entries);
    }
    return CreatePalette(DDPCAPS_8BIT, entries, palette);
}

// ---- record forms --------------------------------------------------------------------------------

#define DDM_RECORD_FORM(name, params, args)                                                                          \
    BOOL DirectDrawManager::name##Record params                                                                      \
    {                                                                                                                \
        if (!ValidRecord(record))                                                                                    \
            return Fail(DDMERR_BADPARAM, 1);                                                                         \
        return name args;                                                                                            \
    }
// Each use writes a wrapper that checks the record and forwards its surface: SetPalette becomes
// SetPaletteRecord, which calls SetPalette(record->surface, palette). The first parameter must be
// called record, as the macro body uses that name. Error numbers still match, because surface and
// record are both parameter 1.
DDM_RECORD_FORM(SetPalette, (TDDSURFACE * record, IDirectDrawPalette* palette), (record->surface, palette))
DDM_RECORD_FORM(GetPalette, (TDDSURFACE * record, IDirectDrawPalette** palette), (record->surface, palette))
DDM_RECORD_FORM(GetDC, (TDDSURFACE * record, HDC* dc), (record->surface, dc))
DDM_RECORD_FORM(ReleaseDC, (TDDSURFACE * record, HDC dc), (record->surface, dc))
DDM_RECORD_FORM(Lock, (TDDSURFACE * record, RECT* rect, DDSURFACEDESC2* description, DWORD flags),
    (record->surface, rect, description, flags))
DDM_RECORD_FORM(Unlock, (TDDSURFACE * record, RECT* rect), (record->surface, rect))
DDM_RECORD_FORM(GetSurfaceSize, (TDDSURFACE * record, DWORD* width, DWORD* height, LONG* pitch),
    (record->surface, width, height, pitch))
DDM_RECORD_FORM(HasCaps, (TDDSURFACE * record, DWORD caps), (record->surface, caps))
DDM_RECORD_FORM(GetPixelFormat, (TDDSURFACE * record, DDMPixelFormat* format), (record->surface, format))
DDM_RECORD_FORM(GetColorKey, (TDDSURFACE * record, DDCOLORKEY* key), (record->surface, key))
#undef DDM_RECORD_FORM
