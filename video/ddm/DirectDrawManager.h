// The display library of the movie player's own-window mode: display devices
// and their modes, a window shown full screen or windowed with a primary
// surface and a presented back buffer, blits, clippers, off-screen surfaces
// remembered as TDDSURFACE records, and the restoring of lost surfaces.
// Runs on the DirectDraw stand-in (os/ddraw.h). Every operation returns 1 on
// success and 0 (or null, -1) after recording an error code and detail.
#pragma once

#include "os/d3d.h"
#include "os/ddraw.h"
#include "os/gdi_bitmap.h"
#include "os/gdi_text.h"
#include "os/user.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The header version this library is built for; Init warns about any other.
constexpr int kDdmHeaderVersion = 102026;

// Error codes (see ErrorText).
enum : int {
    DDMERR_OPENTWICE = -2010,
    DDMERR_CLOSENOTOPEN = -2020,
    DDMERR_CREATEDDRAW = -2030,
    DDMERR_COOPERATIVE = -2040,
    DDMERR_NOTOPEN = -2060,
    DDMERR_ENUMDEVICES = -2080,
    DDMERR_ALLOC = -2120,
    DDMERR_FATAL = -2130,
    DDMERR_DEVICECAPS = -2270,
    DDMERR_NODDRAW = -2350,
    DDMERR_BADPARAM = -2360,
    DDMERR_DDVERSION = -2410,
    DDMERR_VERSIONINFO = -2420,
    DDMERR_NOTINSTALLED = -2430,
    DDMERR_VERSIONDETAIL = -2440,
    DDMERR_DISPLAYMODE = -2500,
    DDMERR_CREATESURFACE = -2510,
    DDMERR_ATTACHED = -2520,
    DDMERR_INTERFACE = -2530,
    DDMERR_FLIP = -2550,
    DDMERR_BLTFAST = -2560,
    DDMERR_BLT = -2570,
    DDMERR_CREATECLIPPER = -2580,
    DDMERR_CLIPPERWINDOW = -2590,
    DDMERR_SETCLIPPER = -2600,
    DDMERR_CLIPLIST = -2610,
    DDMERR_SETCOLORKEY = -2620,
    DDMERR_GETCOLORKEY = -2630,
    DDMERR_ENUMSURFACES = -2640,
    DDMERR_DEVICEID = -2660,
    DDMERR_VIDEOMEMORY = -2670,
    DDMERR_CREATEPALETTE = -2680,
    DDMERR_SETPALETTE = -2690,
    DDMERR_GETPALETTE = -2700,
    DDMERR_SETENTRIES = -2710,
    DDMERR_GETENTRIES = -2720,
    DDMERR_LOCKRESOURCE = -2730,
    DDMERR_GETDC = -2740,
    DDMERR_RELEASEDC = -2750,
    DDMERR_LOCK = -2760,
    DDMERR_UNLOCK = -2770,
    DDMERR_ENUM3D = -2780,
    DDMERR_SURFACEDESC = -2790,
    DDMERR_TEXTURE = -2800,
    DDMERR_MONITOR = -2810,
    DDMERR_FONT = -2820,
};

// Bits passed to a restore handler.
constexpr DWORD DDM_NEEDS_RELOAD = 1;      // only its picture needs reloading
constexpr DWORD DDM_NEEDS_RECREATE = 2;    // delete, make again and reload
constexpr DWORD DDM_NEEDS_COLORKEY = 4;    // set its colour key again
constexpr DWORD DDM_NEEDS_COLORKEY_IF = 8; // set its colour key again if one was set
constexpr DWORD DDM_NEEDS_OTHERMODE = 16;  // it was made for another display mode

// Open modes.
constexpr int DDM_FULLSCREEN = 1;
constexpr int DDM_WINDOWED = 2;

// Records shared with callers start with a size field that is checked.
struct DDMVersion {
    int32_t part[4];
};

struct DDMMode {
    DWORD size = 20;
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitDepth = 0;
    DWORD refreshRate = 0;
};

struct DDM3DDevice {
    DWORD size = 520;
    std::unique_ptr<GUID> guid; // null when enumerated without one
    std::string description;
    std::string name;
    D3DDEVICEDESC hardware {};
    D3DDEVICEDESC software {};
};

struct DDMDevice {
    DWORD size = 48;
    std::unique_ptr<GUID> guid; // null: the default display device
    std::string description;
    std::string driverName;
    HMONITOR monitor = nullptr;
    std::unique_ptr<MONITORINFO> monitorInfo; // size field 40
    std::unique_ptr<DDCAPS> halCaps;          // size field 380
    std::unique_ptr<DDCAPS> helCaps;
    std::vector<DDMMode> modes;
    std::vector<DDM3DDevice> devices3D;
};

// A surface's pixel format with each mask's shift and width.
struct DDMPixelFormat {
    DWORD size = 56;
    DWORD bitCount = 0;
    DWORD redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    DWORD redShift = 0, greenShift = 0, blueShift = 0, alphaShift = 0;
    DWORD redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
};

// The arguments of a GDI font creation, for the text operations.
struct DDMFont {
    DWORD size = 60;
    int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    DWORD italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0, quality = 0,
          pitchAndFamily = 0;
    const char* face = nullptr;
};

class DirectDrawManager;
struct TDDSURFACE;

// mode 1: refill record->surface; mode 2: make and fill a new surface and return it.
using DDMReloadCallback = IDirectDrawSurface4* (*)(DirectDrawManager* manager, TDDSURFACE* record, const char* name,
    int mode, DWORD memoryCaps);
using DDMRestoreHandler = BOOL (*)(DirectDrawManager* manager, IDirectDrawSurface4* surface, DWORD needs);
using DDMSurfacesCreated = void (*)(DirectDrawManager* manager);

// How an off-screen surface was made, so that it can be made again.
struct TDDSURFACE {
    DWORD size = 40;
    IDirectDrawSurface4* surface = nullptr;
    std::string name; // the bitmap file it was loaded from; empty: none
    DDMReloadCallback reload = nullptr;
    BOOL hasKey = 0;
    DWORD keyRed = 0, keyGreen = 0, keyBlue = 0, keyAlpha = 0;
    DWORD memoryCaps = 0; // 0: default placement

    const char* NameOrNull() const { return name.empty() ? nullptr : name.c_str(); }
};

class DirectDrawManager {
public:
    DirectDrawManager();
    ~DirectDrawManager();
    DirectDrawManager(const DirectDrawManager&) = delete;
    DirectDrawManager& operator=(const DirectDrawManager&) = delete;

    void Reset();

    // ---- start-up and devices
    BOOL Init(int headerVersion, int checkDirectDraw);
    const char* GetVersionString();
    BOOL GetDirectDrawVersion(const char** text, const DDMVersion** version);
    BOOL ParseVersion(const char* text, DDMVersion* version);
    BOOL EnumerateDevices();
    int GetDeviceCount() const { return static_cast<int>(m_devices.size()); }
    DDMDevice* GetDevice(int index);
    int GetDeviceIndex(const DDMDevice* device) const;
    int GetModeCount(DDMDevice* device);
    DDMMode* GetMode(DDMDevice* device, int index);
    BOOL GetDeviceCaps(DDMDevice* device);
    BOOL RefreshMonitorInfo(DDMDevice* device);
    BOOL Enumerate3DDevices(DDMDevice* device);
    BOOL EnumerateDisplayModes();
    const char* GetDirectDrawVersionText() const { return m_ddrawVersionText.empty() ? nullptr : m_ddrawVersionText.c_str(); }
    const DDMVersion* GetDirectDrawVersionRecord() const { return m_hasVersion ? &m_ddrawVersion : nullptr; }

    // ---- opening a display
    BOOL Open(HWND window, DDMDevice* device, int mode, DWORD flags);
    BOOL Close();
    BOOL SetCooperativeLevel(HWND window, int mode);
    BOOL SwitchToFullScreen();
    BOOL SwitchToWindowed();
    BOOL ToggleFullScreen();
    BOOL SetDisplayMode(DWORD width, DWORD height, DWORD bitDepth, DWORD refreshRate);
    BOOL SetDisplayMode(const DDMMode* mode);
    BOOL SetResolution(DWORD width, DWORD height);
    BOOL SetSize(DWORD width, DWORD height);
    BOOL FindBestMode(DWORD maxWidth, DWORD maxHeight, DWORD bitDepth, DWORD* width, DWORD* height, DWORD* depth);
    BOOL FitWindow(HWND window, DWORD width, DWORD height);
    BOOL CreateDisplaySurfaces();
    BOOL ReleaseDisplaySurfaces();
    DWORD GetWidth() const { return m_width; }
    DWORD GetHeight() const { return m_height; }
    DWORD GetBitDepth() const { return m_bitDepth; }
    DWORD GetRefreshRate() const { return m_refreshRate; }
    BOOL GetAvailableVideoMemory(DWORD caps, DWORD* total, DWORD* free);

    BOOL SubclassWindow(HWND window);
    BOOL UnsubclassWindow(HWND window);
    BOOL HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL* passOn, LRESULT* result);
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // ---- errors and the debug log
    void SetError(int code, DWORD detail);
    int GetErrorCode() const { return m_errorCode; }
    DWORD GetErrorDetail() const { return m_errorDetail; }
    // The text of a code; one buffer per thread, overwritten by the next call.
    static const char* ErrorText(int code, DWORD detail);
    const char* GetErrorText() const { return ErrorText(m_errorCode, m_errorDetail); }
    void SetDebug(BOOL on) { m_debug = on ? 1 : 0; }
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- presentation and blits
    BOOL Present();
    BOOL WaitForVerticalBlank();
    DWORD GetFramesPerSecond() const { return m_framesPerSecond; }
    BOOL Blt(IDirectDrawSurface4* source, IDirectDrawSurface4* destination, RECT* sourceRect, RECT* destinationRect,
        BOOL useEffects);
    BOOL BltScaled(int x, int y, IDirectDrawSurface4* source, int percentX, int percentY, BOOL useEffects);
    BOOL DrawSurface(IDirectDrawSurface4* source, IDirectDrawSurface4* destination, int x, int y, int ignored);
    BOOL SetBltFx(DWORD flags, const DDBLTFX* effects);
    BOOL ClearSurface(IDirectDrawSurface4* surface);
    BOOL BltRecord(TDDSURFACE* source, TDDSURFACE* destination, RECT* sourceRect, RECT* destinationRect,
        BOOL useEffects);
    BOOL BltScaledRecord(int x, int y, TDDSURFACE* source, int percentX, int percentY, BOOL useEffects);
    BOOL ClearSurfaceRecord(TDDSURFACE* record);
    BOOL SetColorKey(IDirectDrawSurface4* surface, DWORD flags, DDCOLORKEY* key);
    BOOL GetColorKey(IDirectDrawSurface4* surface, DDCOLORKEY* key);

    // ---- clippers and restoring
    BOOL AttachClippers(HWND window);
    BOOL ReleaseClippers();
    BOOL RestoreAllSurfaces();
    BOOL RestoreSurface(IDirectDrawSurface4* surface);
    void SetRestoreHandler(DDMRestoreHandler handler) { m_restoreHandler = handler ? handler : DefaultRestoreHandler; }
    void SetSurfacesCreatedCallback(DDMSurfacesCreated callback) { m_surfacesCreated = callback; }
    static BOOL DefaultRestoreHandler(DirectDrawManager* manager, IDirectDrawSurface4* surface, DWORD needs);

    // ---- off-screen surfaces and their records
    IDirectDrawSurface4* CreateSurface(DDSURFACEDESC2* description);
    IDirectDrawSurface4* CreateOffscreenSurface(DWORD width, DWORD height, DWORD memoryCaps);
    TDDSURFACE* CreateSurfaceRecord(DWORD width, DWORD height, DWORD memoryCaps);
    BOOL DeleteSurfaceRecord(TDDSURFACE* record);
    TDDSURFACE* FindRecord(IDirectDrawSurface4* surface);
    int FindRecordIndex(IDirectDrawSurface4* surface);

    // ---- bitmaps, stretching and textures
    // A file that does not load gives null with no error recorded.
    IDirectDrawSurface4* LoadBitmapSurface(IDirectDrawSurface4* surface, const char* fileName, DWORD memoryCaps);
    TDDSURFACE* LoadBitmapRecord(TDDSURFACE* record, const char* fileName, DWORD memoryCaps);
    IDirectDrawSurface4* CreateSurfaceFromBitmap(IDirectDrawSurface4* surface, HBITMAP bitmap, DWORD memoryCaps);
    // A record that fails to draw is deleted, also one the caller passed in.
    TDDSURFACE* CreateRecordFromBitmap(TDDSURFACE* record, const char* name, DDMReloadCallback reload, HBITMAP bitmap,
        DWORD memoryCaps);
    // The bitmap's rectangle (0 width and height: the whole bitmap) stretched over the whole surface.
    BOOL DrawBitmap(IDirectDrawSurface4* surface, HBITMAP bitmap, int x, int y, int width, int height);
    BOOL DrawBitmapRecord(TDDSURFACE* record, HBITMAP bitmap, int x, int y, int width, int height);
    BOOL StretchSurface(IDirectDrawSurface4* source, IDirectDrawSurface4* destination);
    BOOL StretchSurfaceRecord(TDDSURFACE* source, TDDSURFACE* destination);
    // The texture's interface (the caller releases it); the surface in *textureSurface.
    IDirect3DTexture2* CreateTexture(IDirectDrawSurface4* source, DDSURFACEDESC2* description,
        IDirectDrawSurface4** textureSurface);
    IDirect3DTexture2* LoadTexture(const char* fileName, IDirectDrawSurface4** textureSurface, DDM3DDevice* device3D);

    // ---- pixel formats, colours, palettes, device contexts and locks
    BOOL GetPixelFormat(IDirectDrawSurface4* surface, DDMPixelFormat* format);
    // A pixel value, or a palette index for surfaces of up to 8 bits.
    DWORD ColorToPixel(IDirectDrawSurface4* surface, DWORD red, DWORD green, DWORD blue, DWORD alpha);
    BOOL SplitColor(DWORD pixel, const DDMPixelFormat* format, DWORD* red, DWORD* green, DWORD* blue, DWORD* alpha);
    static int FindPaletteEntry(int count, const PALETTEENTRY* entries, DWORD red, DWORD green, DWORD blue, int ignored);
    BOOL SetColorKeyRGB(IDirectDrawSurface4* surface, DWORD flags, DWORD red, DWORD green, DWORD blue, DWORD alpha);
    BOOL SetRecordColorKey(TDDSURFACE* record, DWORD flags, DWORD red, DWORD green, DWORD blue, DWORD alpha);
    BOOL ColorToPixelRecord(TDDSURFACE* record, DWORD red, DWORD green, DWORD blue, DWORD alpha);
    BOOL GetSurfaceSize(IDirectDrawSurface4* surface, DWORD* width, DWORD* height, LONG* pitch);
    BOOL HasCaps(IDirectDrawSurface4* surface, DWORD caps);
    BOOL GetDC(IDirectDrawSurface4* surface, HDC* dc);
    BOOL ReleaseDC(IDirectDrawSurface4* surface, HDC dc);
    // Tried again while the surface is busy, a bounded number of times.
    BOOL Lock(IDirectDrawSurface4* surface, RECT* rect, DDSURFACEDESC2* description, DWORD flags);
    BOOL Unlock(IDirectDrawSurface4* surface, RECT* rect);
    BOOL CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette);
    BOOL SetPalette(IDirectDrawSurface4* surface, IDirectDrawPalette* palette);
    BOOL GetPalette(IDirectDrawSurface4* surface, IDirectDrawPalette** palette);
    BOOL GetPaletteEntries(IDirectDrawPalette* palette, DWORD first, DWORD count, PALETTEENTRY* entries);
    BOOL SetPaletteEntries(IDirectDrawPalette* palette, DWORD first, DWORD count, const PALETTEENTRY* entries);
    BOOL SetPaletteRecord(TDDSURFACE* record, IDirectDrawPalette* palette);
    BOOL GetPaletteRecord(TDDSURFACE* record, IDirectDrawPalette** palette);
    BOOL GetDCRecord(TDDSURFACE* record, HDC* dc);
    BOOL ReleaseDCRecord(TDDSURFACE* record, HDC dc);
    BOOL LockRecord(TDDSURFACE* record, RECT* rect, DDSURFACEDESC2* description, DWORD flags);
    BOOL UnlockRecord(TDDSURFACE* record, RECT* rect);
    BOOL GetSurfaceSizeRecord(TDDSURFACE* record, DWORD* width, DWORD* height, LONG* pitch);
    BOOL HasCapsRecord(TDDSURFACE* record, DWORD caps);
    BOOL GetPixelFormatRecord(TDDSURFACE* record, DDMPixelFormat* format);
    BOOL GetColorKeyRecord(TDDSURFACE* record, DDCOLORKEY* key);
    // An 8-bit palette from a bitmap resource or file of that name, else the default one.
    BOOL LoadPalette(const char* name, IDirectDrawPalette** palette);

    // ---- text (colours are GDI colours 0x00bbggrr; one line each)
    BOOL SetFont(const DDMFont* font);
    BOOL MeasureText(const char* text, DWORD* width, DWORD* height, const DDMFont* font);
    BOOL TextOnSurface(IDirectDrawSurface4* surface, const char* text, int ignoredX, int ignoredY,
        COLORREF background, COLORREF foreground);
    IDirectDrawSurface4* CreateTextSurface(const DDMFont* font, const char* text, COLORREF background,
        COLORREF foreground, BOOL useKey, DWORD memoryCaps);
    BOOL DrawText(const DDMFont* font, int x, int y, const char* text, COLORREF background, COLORREF foreground,
        BOOL useKey, int percentX, int percentY, DWORD memoryCaps);
    HFONT GetFont() const { return m_font; }

    // ---- state
    BOOL IsOpen() const { return m_open; }
    BOOL IsActive() const { return m_active; }
    BOOL IsFullScreen() const { return m_fullScreen; }
    BOOL IsSwitching() const { return m_switching; }
    int GetCurrentDevice() const { return m_device; }
    BOOL GetVSync() const { return m_vsync; }
    void SetVSync(BOOL on) { m_vsync = on; }
    void SetSubclass(BOOL on) { m_subclass = on; }
    HWND GetWindow() const { return m_window; }
    IDirectDraw4* GetDirectDraw4() const { return m_directDraw4; }
    IDirectDrawSurface4* GetPrimary() const { return m_primary; }
    IDirectDrawSurface4* GetBackBuffer() const { return m_backBuffer; }
    BOOL IsSeparateBackBuffer() const { return m_separateBackBuffer; }
    BOOL IsDepthChanged() const { return m_depthChanged; }
    DWORD GetOpenFlags() const { return m_openFlags; }
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    IDirectDrawClipper* GetBackClipper() const { return m_backClipper; }
    IDirectDrawClipper* GetWindowClipper() const { return m_windowClipper; }

    // A record passed in by a caller: null or of the wrong size counts as missing.
    static bool ValidRecord(const TDDSURFACE* record) { return record && record->size == 40; }

private:
    BOOL Fail(int code, DWORD detail = 0)
    {
        SetError(code, detail);
        return 0;
    }
    void FreeDeviceTables();
    DDMDevice* Current() { return m_device >= 0 && m_device < GetDeviceCount() ? m_devices[m_device].get() : nullptr; }
    BOOL CreateDirectDraw(DDMDevice* device, int failCode);
    void ReleaseDirectDraw();
    void RemakeSurface(IDirectDrawSurface4* surface, DWORD needsWithoutRecord);
    void ReloadSurface(IDirectDrawSurface4* surface);
    void CountFrame();
    void ReleaseFont();
    static BOOL EnumDriver(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
    static HRESULT EnumMode(DDSURFACEDESC2* mode, LPVOID context);
    static HRESULT EnumSurface(IDirectDrawSurface4* surface, DDSURFACEDESC2* description, LPVOID context);

    const char* m_banner = nullptr;
    std::string m_ddrawVersionText;
    DDMVersion m_ddrawVersion {};
    bool m_hasVersion = false;
    DWORD m_frameCount = 0;
    DWORD m_frameTime = 0;
    DWORD m_framesPerSecond = 0;
    DWORD m_bltFxFlags = 0;
    DDBLTFX m_bltFx {};
    BOOL m_active = 0;
    BOOL m_open = 0;
    BOOL m_debug = 0;
    int m_errorCode = 0;
    DWORD m_errorDetail = 0;
    DWORD m_openFlags = 0;
    BOOL m_subclass = 1;
    DDMRestoreHandler m_restoreHandler = DefaultRestoreHandler;
    DDMSurfacesCreated m_surfacesCreated = nullptr;
    BOOL m_depthChanged = 1;
    DWORD m_width = 0, m_height = 0, m_bitDepth = 0, m_refreshRate = 0;
    BOOL m_fullScreen = 0;
    BOOL m_separateBackBuffer = 0;
    BOOL m_vsync = 1;
    BOOL m_switching = 0;
    BOOL m_changingMode = 0;
    struct {
        RGNDATAHEADER header;
        RECT rect;
    } m_clipRegion {};
    IDirectDraw4* m_directDraw = nullptr;
    IDirectDraw4* m_directDraw4 = nullptr;
    IDirectDrawSurface4* m_primary = nullptr;
    IDirectDrawSurface4* m_backBuffer = nullptr;
    IDirectDrawClipper* m_backClipper = nullptr;
    IDirectDrawClipper* m_windowClipper = nullptr;
    std::vector<IDirectDrawSurface4*> m_enumList;
    std::vector<TDDSURFACE*> m_records; // a null entry is a free slot
    HWND m_window = nullptr;
    LONG m_savedStyle = 0;
    LONG m_savedExStyle = 0;
    int m_device = -1;
    std::vector<std::unique_ptr<DDMDevice>> m_devices;
    WNDPROC m_savedWndProc = nullptr;
    HWND m_subclassed = nullptr; // the window carrying the manager's procedure
    LONG_PTR m_savedUserData = 0;
    HFONT m_font = nullptr;
    DDMFont m_fontDesc { 0 }; // size 0: no font yet
    std::string m_fontFace;   // m_fontDesc.face points here
};
