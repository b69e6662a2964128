// DirectDraw over memory surfaces: the display driver, its display modes,
// surfaces (plain, mip-mapped, flipping chains, depth buffers), palettes,
// clippers, colour keys, fills and blits, device contexts, lost surfaces.
// One set of classes serves the DirectX 6 and 7 interface names. Tests steer
// it through os/dxstandin.h (failures, lost surfaces, the machine it shows).
#pragma once

#include "os/dxresult.h"
#include "os/gdi_dc.h"
#include "os/guid.h"
#include "os/wintypes.h"

#include <bit>
#include <cstdlib>
#include <memory>
#include <vector>

// Result codes: DD_OK, DDERR_..., D3DERR_... as the platform defines them.

// ---- interfaces ---------------------------------------------------------------

class IDirectDraw4;
class IDirectDrawSurface4;
class IDirectDrawPalette;
class IDirectDrawClipper;
class IDirect3D3;
class IDirect3DTexture2;
class IDirect3DViewport3;
class IDirect3DDevice3;
using IDirectDraw = IDirectDraw4;
using IDirectDraw2 = IDirectDraw4;
using IDirectDraw7 = IDirectDraw4;
using IDirectDrawSurface = IDirectDrawSurface4;
using IDirectDrawSurface3 = IDirectDrawSurface4;
using IDirectDrawSurface7 = IDirectDrawSurface4;
using LPDIRECTDRAW = IDirectDraw4*;
using LPDIRECTDRAW4 = IDirectDraw4*;
using LPDIRECTDRAWSURFACE4 = IDirectDrawSurface4*;
using LPDIRECTDRAWPALETTE = IDirectDrawPalette*;
using LPDIRECTDRAWCLIPPER = IDirectDrawClipper*;

// Interface ids (values of this stand-in).
inline constexpr GUID IID_IDirectDraw = { 0x4D565201, 0, 0, { 'D', 'D', 'R', 'A', 'W', 0, 0, 1 } };
inline constexpr GUID IID_IDirectDraw2 = { 0x4D565201, 0, 0, { 'D', 'D', 'R', 'A', 'W', 0, 0, 2 } };
inline constexpr GUID IID_IDirectDraw4 = { 0x4D565201, 0, 0, { 'D', 'D', 'R', 'A', 'W', 0, 0, 4 } };
inline constexpr GUID IID_IDirectDraw7 = { 0x4D565201, 0, 0, { 'D', 'D', 'R', 'A', 'W', 0, 0, 7 } };
inline constexpr GUID IID_IDirectDrawSurface = { 0x4D565202, 0, 0, { 'S', 'U', 'R', 'F', 0, 0, 0, 1 } };
inline constexpr GUID IID_IDirectDrawSurface3 = { 0x4D565202, 0, 0, { 'S', 'U', 'R', 'F', 0, 0, 0, 3 } };
inline constexpr GUID IID_IDirectDrawSurface4 = { 0x4D565202, 0, 0, { 'S', 'U', 'R', 'F', 0, 0, 0, 4 } };
inline constexpr GUID IID_IDirectDrawSurface7 = { 0x4D565202, 0, 0, { 'S', 'U', 'R', 'F', 0, 0, 0, 7 } };
inline constexpr GUID IID_IDirect3D3 = { 0x4D565203, 0, 0, { 'D', '3', 'D', 0, 0, 0, 0, 3 } };
inline constexpr GUID IID_IDirect3DTexture2 = { 0x4D565203, 0, 0, { 'T', 'E', 'X', 0, 0, 0, 0, 2 } };

// ---- records -------------------------------------------------------------------

// DDPIXELFORMAT flags.
constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
constexpr DWORD DDPF_ALPHA = 0x2;
constexpr DWORD DDPF_FOURCC = 0x4;
constexpr DWORD DDPF_PALETTEINDEXED4 = 0x8;
constexpr DWORD DDPF_PALETTEINDEXEDTO8 = 0x10;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x20;
constexpr DWORD DDPF_RGB = 0x40;
constexpr DWORD DDPF_ZBUFFER = 0x400;
constexpr DWORD DDPF_PALETTEINDEXED1 = 0x800;
constexpr DWORD DDPF_PALETTEINDEXED2 = 0x1000;
constexpr DWORD DDPF_ZPIXELS = 0x2000;
constexpr DWORD DDPF_STENCILBUFFER = 0x4000;
constexpr DWORD DDPF_LUMINANCE = 0x20000;
constexpr DWORD DDPF_BUMPLUMINANCE = 0x40000;
constexpr DWORD DDPF_BUMPDUDV = 0x80000;

constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8)
        | (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// The fields that share a place share a union, as the depth, stencil and
// luminance descriptions rely on.
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwLuminanceBitCount;
        DWORD dwBumpBitCount;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
        DWORD dwBumpDuBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwZBitMask;
        DWORD dwBumpDvBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwStencilBitMask;
        DWORD dwBumpLuminanceBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwLuminanceAlphaBitMask;
        DWORD dwRGBZBitMask;
    };
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

// Surface capabilities (dwCaps).
constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x2000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr DWORD DDSCAPS_VISIBLE = 0x8000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x20000;
constexpr DWORD DDSCAPS_MIPMAP = 0x400000;
constexpr DWORD DDSCAPS_ALLOCONLOAD = 0x4000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
// Descriptions and capabilities combine the memory placements: no two share a bit.
static_assert(std::popcount(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM)
    == 4);
// dwCaps2.
constexpr DWORD DDSCAPS2_HINTDYNAMIC = 0x4;
constexpr DWORD DDSCAPS2_HINTSTATIC = 0x8;
constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x10;
constexpr DWORD DDSCAPS2_HINTANTIALIASING = 0x100;

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

// Surface description fields (dwFlags).
constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_LPSURFACE = 0x800;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;
constexpr DWORD DDSD_CKSRCBLT = 0x10000;
constexpr DWORD DDSD_MIPMAPCOUNT = 0x20000;
constexpr DWORD DDSD_REFRESHRATE = 0x40000;
constexpr DWORD DDSD_LINEARSIZE = 0x80000;
constexpr DWORD DDSD_TEXTURESTAGE = 0x100000;

struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        LONG lPitch;
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
using DDSURFACEDESC = DDSURFACEDESC2;

// Driver capabilities (only what the engine reads).
constexpr DWORD DDCAPS_BLT = 0x40;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x200;
constexpr DWORD DDCAPS_COLORKEY = 0x400000;
constexpr DWORD DDCAPS_BLTCOLORFILL = 0x4000000;
constexpr DWORD DDCAPS_PALETTE = 0x8000;
constexpr DWORD DDCAPS2_CANRENDERWINDOWED = 0x80000;

struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwPalCaps;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DDSCAPS2 ddsCaps;
};

struct DDDEVICEIDENTIFIER2 {
    char szDriver[512];
    char szDescription[512];
    LARGE_INTEGER liDriverVersion;
    DWORD dwVendorId;
    DWORD dwDeviceId;
    DWORD dwSubSysId;
    DWORD dwRevision;
    GUID guidDeviceIdentifier;
    DWORD dwWHQLLevel;
};

// Blits.
constexpr DWORD DDBLT_COLORFILL = 0x400;
constexpr DWORD DDBLT_KEYDEST = 0x2000;
constexpr DWORD DDBLT_KEYSRC = 0x8000;
constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x10000;
constexpr DWORD DDBLT_WAIT = 0x1000000;
constexpr DWORD DDBLT_DEPTHFILL = 0x2000000;

struct DDBLTFX {
    DWORD dwSize;
    union {
        DWORD dwFillColor;
        DWORD dwFillDepth;
    };
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};

constexpr DWORD DDFLIP_WAIT = 0x1;
constexpr DWORD DDFLIP_NOVSYNC = 0x8;
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
constexpr DWORD DDLOCK_WAIT = 0x1;
constexpr DWORD DDLOCK_READONLY = 0x10;
constexpr DWORD DDLOCK_WRITEONLY = 0x20;

constexpr DWORD DDCKEY_DESTBLT = 0x2;
constexpr DWORD DDCKEY_SRCBLT = 0x8;

// Cooperative levels.
constexpr DWORD DDSCL_FULLSCREEN = 0x1;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x2;
constexpr DWORD DDSCL_NORMAL = 0x8;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
constexpr DWORD DDSCL_MULTITHREADED = 0x400;

// Palettes (entries: os/gdi_dc.h).
constexpr DWORD DDPCAPS_4BIT = 0x1;
constexpr DWORD DDPCAPS_8BIT = 0x4;
constexpr DWORD DDPCAPS_ALLOW256 = 0x40;
constexpr DWORD DDPCAPS_1BIT = 0x100;
constexpr DWORD DDPCAPS_2BIT = 0x200;

// Enumeration.
constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x1;
constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x2;
constexpr DWORD DDENUM_NONDISPLAYDEVICES = 0x4;
constexpr DWORD DDEDM_REFRESHRATES = 0x1;
constexpr DWORD DDEDM_STANDARDVGAMODES = 0x2;
constexpr HRESULT DDENUMRET_CANCEL = 0;
constexpr HRESULT DDENUMRET_OK = 1;

constexpr DWORD DDENUMSURFACES_ALL = 0x1;
constexpr DWORD DDENUMSURFACES_DOESEXIST = 0x10;

// A clip list: the header, then `nCount` rectangles.
constexpr DWORD RDH_RECTANGLES = 1;
struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];
};

using HMONITOR = struct HMONITOR__*;
// Monitors of the virtual screen (os/dxstandin.h lists them).
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
static_assert(sizeof(MONITORINFO) == 40);
constexpr DWORD MONITORINFOF_PRIMARY = 0x1;
// Fails for an unknown monitor or a size field that is not the record's size.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
using LPDDENUMCALLBACKA = BOOL (*)(GUID* guid, LPSTR description, LPSTR name, LPVOID context);
using LPDDENUMCALLBACKEXA = BOOL (*)(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
using LPDDENUMMODESCALLBACK2 = HRESULT (*)(DDSURFACEDESC2* mode, LPVOID context);
// Each surface comes with a reference of its own, which the callback releases.
using LPDDENUMSURFACESCALLBACK2 = HRESULT (*)(IDirectDrawSurface4* surface, DDSURFACEDESC2* description, LPVOID context);

// ---- objects -------------------------------------------------------------------

// Reference counting shared by every object of the stand-in.
class CDXUnknown {
public:
    CDXUnknown(const CDXUnknown&) = delete;
    CDXUnknown& operator=(const CDXUnknown&) = delete;
    ULONG AddRef() { return ++m_references; }
    ULONG Release();
    ULONG References() const { return m_references; }

protected:
    CDXUnknown() = default;
    virtual ~CDXUnknown() = default;
    // Called when the count reaches 0; deletes the object unless another owns it.
    virtual void LastRelease() { delete this; }

private:
    ULONG m_references = 1;
};

struct DDDisplayState;
struct DDSurfacePixels;
namespace d3dgl {
struct SurfaceAccess;
}

class IDirectDrawClipper : public CDXUnknown {
public:
    HRESULT SetHWnd(DWORD flags, HWND window);
    HRESULT GetHWnd(HWND* window);
    // The rectangles are kept as given; *size gets the bytes of the list
    // (header and rectangles), `region` null asks for the size alone.
    HRESULT SetClipList(RGNDATA* region, DWORD flags);
    HRESULT GetClipList(RECT* rect, RGNDATA* region, DWORD* size);

    // Inspection for the presentation: the window as it stands.
    HWND Window() const { return m_window; }

private:
    HWND m_window = nullptr;
    std::vector<RECT> m_clipList;
    bool m_hasClipList = false;
};

class IDirectDrawPalette : public CDXUnknown {
public:
    HRESULT GetCaps(DWORD* caps);
    HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries);
    HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, const PALETTEENTRY* entries);

    // Inspection for the presentation: the colours as they stand.
    const std::vector<PALETTEENTRY>& Entries() const { return m_entries; }

private:
    friend class IDirectDraw4;
    friend struct d3dgl::SurfaceAccess;
    DWORD m_caps = 0;
    std::vector<PALETTEENTRY> m_entries;
};

class IDirectDrawSurface4 : public CDXUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object);
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* description);
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* description, DWORD flags, HANDLE event);
    HRESULT Unlock(RECT* rect);
    HRESULT Blt(RECT* destinationRect, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags, DDBLTFX* effects);
    HRESULT Flip(IDirectDrawSurface4* target, DWORD flags);
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** surface);
    HRESULT AddAttachedSurface(IDirectDrawSurface4* surface);
    HRESULT SetPalette(IDirectDrawPalette* palette);
    HRESULT GetPalette(IDirectDrawPalette** palette);
    HRESULT SetClipper(IDirectDrawClipper* clipper);
    HRESULT GetClipper(IDirectDrawClipper** clipper);
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key);
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key);
    HRESULT GetDC(HDC* dc);
    HRESULT ReleaseDC(HDC dc);
    HRESULT IsLost();
    HRESULT Restore();

    // Inspection for tests and the presentation: the pixels as they stand.
    BYTE* Pixels();
    LONG Pitch() const { return m_pitch; }
    DWORD Width() const { return m_width; }
    DWORD Height() const { return m_height; }
    const DDPIXELFORMAT& Format() const { return m_format; }
    DWORD Caps() const { return m_caps.dwCaps; }
    DWORD Caps2() const { return m_caps.dwCaps2; }
    bool IsLocked() const { return m_locked; }
    void MarkLost();
    DWORD ColorKeyFlags() const { return m_keyFlags; }
    // The window of the attached clipper (null: none).
    HWND ClipperWindow() const { return m_clipper ? m_clipper->Window() : nullptr; }
    // The attached palette (null: none).
    const IDirectDrawPalette* AttachedPalette() const { return m_palette; }

private:
    friend class IDirectDraw4;
    friend class IDirect3DTexture2;
    friend class IDirect3DViewport3;
    friend class IDirect3DDevice3;
    friend class IDirectDrawPalette;
    friend struct d3dgl::SurfaceAccess;
    IDirectDrawSurface4(std::shared_ptr<DDDisplayState> display);
    ~IDirectDrawSurface4() override;
    void LastRelease() override;
    void Allocate();
    DWORD BytesPerPixel() const { return m_format.dwRGBBitCount / 8; }
    bool IsCompressed() const;
    IDirectDrawSurface4* Root() { return m_root ? m_root : this; }
    bool ChainLocked();
    void Present();
    HRESULT Fill(const RECT& rect, DWORD value);

    std::shared_ptr<DDDisplayState> m_display;
    DDSCAPS2 m_caps {};
    DDPIXELFORMAT m_format {};
    DWORD m_width = 0;
    DWORD m_height = 0;
    LONG m_pitch = 0;         // bytes
    DWORD m_linearSize = 0;   // compressed surfaces
    DWORD m_textureStage = 0;
    struct FreeMemory {
        size_t largePageBytes; // a block of OsAllocLargePages, of that size (0: the heap)
        void operator()(BYTE* p) const;
    };
    // Made by Memory() at the first use, from pages the system zeroes as they
    // are first touched: a large primary costs only the part that is drawn.
    // A surface of a screen's size or more is on large pages (one first touch
    // per 2 MB instead of one per 4 KB).
    std::unique_ptr<BYTE[], FreeMemory> m_pixels;
    size_t m_allocated = 0;
    size_t m_bytes = 0; // what the surface holds
    BYTE* Memory();
    bool m_locked = false;
    bool m_lost = false;
    bool m_loaded = true;     // a DDSCAPS_ALLOCONLOAD surface has no memory until loaded
    HDC m_dc = nullptr;
    DWORD m_keyFlags = 0;
    DDCOLORKEY m_srcKey {};
    DDCOLORKEY m_destKey {};
    IDirectDrawPalette* m_palette = nullptr;
    IDirectDrawClipper* m_clipper = nullptr;
    IDirectDrawSurface4* m_root = nullptr;            // the surface that made this one, or null
    std::vector<IDirectDrawSurface4*> m_implicit;     // root only: the surfaces it made
    IDirectDrawSurface4* m_next = nullptr;            // next back buffer or mip level
    std::vector<IDirectDrawSurface4*> m_attachments;  // surfaces added with AddAttachedSurface
};

class IDirectDraw4 : public CDXUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object);
    HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation);
    HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags);
    HRESULT GetDisplayMode(DDSURFACEDESC2* description);
    HRESULT CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** surface, void* outer);
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, void* outer);
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer);
    HRESULT RestoreAllSurfaces();
    HRESULT TestCooperativeLevel();
    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free);
    HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* identifier, DWORD flags);
    // DDENUMSURFACES_ALL | DDENUMSURFACES_DOESEXIST: every surface of this object.
    HRESULT EnumSurfaces(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMSURFACESCALLBACK2 callback);
    // Returns at once; counts the blank in the machine's `verticalBlanks`.
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event);

    // The driver this object was made for (index into the stand-in's drivers).
    size_t DriverIndex() const { return m_driver; }
    const std::shared_ptr<DDDisplayState>& Display() const { return m_display; }

private:
    friend HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** object, void* outer);
    IDirectDraw4(size_t driver);
    HRESULT CreateChain(const DDSURFACEDESC2& description, IDirectDrawSurface4** surface);

    size_t m_driver;
    std::shared_ptr<DDDisplayState> m_display;
};

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** object, void* outer);
HRESULT DirectDrawCreateEx(GUID* guid, void** object, REFIID iid, void* outer);
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context);
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
HRESULT DirectDrawCreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer);
