// GDI bitmaps: device-independent bitmap sections read from BMP files or from
// the program's bitmap resources, memory device contexts that bitmaps are
// selected into, the block copies between any two device contexts (BitBlt,
// StretchBlt), and the system palette.
//
// The program carries no resources of its own: its bitmap resources are a
// table that the program (or a test) fills with OsSetBitmapResource.
#pragma once

#include "os/gdi_dc.h"
#include "os/gdi_stretch.h"
#include "os/gdi_text.h"
#include "os/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

// Resource types and names given by number.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
inline const LPCSTR RT_BITMAP = MAKEINTRESOURCEA(2);

using HRSRC = struct HRSRC__*;
using HGLOBAL = void*;

constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;

// A BMP file's header is 14 bytes: "BM", the file size, two reserved words and
// the offset of the pixels.
constexpr size_t kBmpFileHeaderSize = 14;

// Reads a device-independent bitmap: `withFileHeader` for a BMP file, without
// for a bitmap resource (information header, colour table, pixels). Header
// sizes of 12 (the old core header) and 40 and more; 1, 4, 8, 16, 24 and 32
// bits per pixel, uncompressed or with bit fields. Null for anything else, for a
// picture whose rows are not all in the bytes, or when memory runs out.
HBITMAP OsReadDib(const void* data, size_t size, bool withFileHeader);

// An IMAGE_BITMAP: with LR_LOADFROMFILE `name` is a file path (Windows form),
// otherwise the name of a bitmap resource. Always a DIB section.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
// A DIB section of the header's size and layout (1 to 32 bits per pixel; a
// negative height for top-down rows; BI_BITFIELDS masks after the header, a
// colour table there for up to 8 bits), its pixels zeroed and given in *bits.
// Null for another layout or a picture over 256 MB.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// For a bitmap: fills a BITMAP (at least sizeof(BITMAP) bytes); returns the bytes written, 0 on failure.
int GetObjectA(HGDIOBJ object, int size, void* buffer);
// The colour table of a bitmap of up to 8 bits per pixel; returns the entries copied.
UINT GetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* colours);

// Memory device contexts. A new one has a 1 x 1 monochrome stock bitmap
// selected; select a bitmap in to draw from it or into it.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

// For gdi_text's SelectObject and DeleteObject: true when `object` is a
// bitmap, with the call's result in *result.
bool OsSelectBitmap(HDC dc, HGDIOBJ object, HGDIOBJ* result);
bool OsDeleteBitmap(HGDIOBJ object, BOOL* result);

// Copies between device contexts of any kind (window canvas, surface, memory
// context with a bitmap), stretching by nearest pixel. SRCCOPY only; sizes
// must be positive. A destination of up to 8 bits takes the nearest colour of
// its table.
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource,
    int sourceWidth, int sourceHeight, DWORD rop);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop);

// Bitmap resources: `dib` is the resource's bytes (a DIB without file header);
// empty bytes remove the entry. Names compare without case; numbered names are
// written "#n".
void OsSetBitmapResource(const char* name, std::vector<uint8_t> dib);
void OsClearBitmapResources();
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// The system palette: 256 entries, the twenty static colours at 0..9 and
// 246..255 and black between, unless set.
constexpr int SIZEPALETTE = 104;
constexpr int BITSPIXEL = 12;
int GetDeviceCaps(HDC dc, int index);
UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* entries);
void OsSetSystemPalette(const PALETTEENTRY* entries, UINT count);
void OsResetSystemPalette();
