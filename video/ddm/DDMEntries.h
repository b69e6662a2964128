// The display manager's operations as plain functions taking the manager
// first: DDM_<operation> passes the rest on unchanged. Made from one table.
#pragma once

#include "video/ddm/DirectDrawManager.h"

// X(result, entry, operation, parameters after the manager, arguments)
#define DDM_FORWARDED_ENTRIES(X)                                                                                     \
    X(BOOL, Init, Init, (int headerVersion, int check), (headerVersion, check))                                      \
    X(BOOL, Open, Open, (HWND window, DDMDevice * device, int mode, DWORD flags), (window, device, mode, flags))     \
    X(BOOL, Close, Close, (), ())                                                                                    \
    X(BOOL, SetCooperativeLevel, SetCooperativeLevel, (HWND window, int mode), (window, mode))                       \
    X(BOOL, SetDisplayMode, SetDisplayMode, (DWORD w, DWORD h, DWORD bits, DWORD rate), (w, h, bits, rate))         \
    X(BOOL, SetDisplayModeRecord, SetDisplayMode, (const DDMMode* mode), (mode))                                     \
    X(BOOL, SetResolution, SetResolution, (DWORD w, DWORD h), (w, h))                                                \
    X(BOOL, ToggleFullScreen, ToggleFullScreen, (), ())                                                              \
    X(BOOL, SwitchToWindowed, SwitchToWindowed, (), ())                                                              \
    X(BOOL, SwitchToFullScreen, SwitchToFullScreen, (), ())                                                          \
    X(BOOL, EnumerateDisplayModes, EnumerateDisplayModes, (), ())                                                    \
    X(DWORD, GetWidth, GetWidth, (), ())                                                                             \
    X(DWORD, GetHeight, GetHeight, (), ())                                                                           \
    X(DWORD, GetBitDepth, GetBitDepth, (), ())                                                                       \
    X(DWORD, GetRefreshRate, GetRefreshRate, (), ())                                                                 \
    X(BOOL, HandleWindowMessage, HandleWindowMessage,                                                                \
        (HWND w, UINT m, WPARAM wp, LPARAM lp, BOOL * passOn, LRESULT * result), (w, m, wp, lp, passOn, result))    \
    X(BOOL, Present, Present, (), ())                                                                                \
    X(BOOL, Blt, Blt, (IDirectDrawSurface4 * s, IDirectDrawSurface4 * d, RECT * sr, RECT * dr, BOOL fx),            \
        (s, d, sr, dr, fx))                                                                                          \
    X(BOOL, BltRecord, BltRecord, (TDDSURFACE * s, TDDSURFACE * d, RECT * sr, RECT * dr, BOOL fx), (s, d, sr, dr, fx)) \
    X(BOOL, BltScaled, BltScaled, (int x, int y, IDirectDrawSurface4* s, int px, int py, BOOL fx),                  \
        (x, y, s, px, py, fx))                                                                                       \
    X(BOOL, BltScaledRecord, BltScaledRecord, (int x, int y, TDDSURFACE* s, int px, int py, BOOL fx),               \
        (x, y, s, px, py, fx))                                                                                       \
    X(BOOL, DrawSurface, DrawSurface, (IDirectDrawSurface4 * s, IDirectDrawSurface4 * d, int x, int y, int i),      \
        (s, d, x, y, i))                                                                                             \
    X(BOOL, ClearSurface, ClearSurface, (IDirectDrawSurface4 * s), (s))                                              \
    X(BOOL, SetBltFx, SetBltFx, (DWORD flags, const DDBLTFX* fx), (flags, fx))                                       \
    X(BOOL, SetColorKey, SetColorKey, (IDirectDrawSurface4 * s, DWORD flags, DDCOLORKEY * key), (s, flags, key))     \
    X(BOOL, SetColorKeyRGB, SetColorKeyRGB, (IDirectDrawSurface4 * s, DWORD f, DWORD r, DWORD g, DWORD b, DWORD a), \
        (s, f, r, g, b, a))                                                                                          \
    X(BOOL, SetRecordColorKey, SetRecordColorKey, (TDDSURFACE * s, DWORD f, DWORD r, DWORD g, DWORD b, DWORD a),    \
        (s, f, r, g, b, a))                                                                                          \
    X(BOOL, GetColorKey, GetColorKey, (IDirectDrawSurface4 * s, DDCOLORKEY * key), (s, key))                         \
    X(BOOL, GetColorKeyRecord, GetColorKeyRecord, (TDDSURFACE * s, DDCOLORKEY * key), (s, key))                      \
    X(DWORD, ColorToPixel, ColorToPixel, (IDirectDrawSurface4 * s, DWORD r, DWORD g, DWORD b, DWORD a),             \
        (s, r, g, b, a))                                                                                             \
    X(BOOL, ColorToPixelRecord, ColorToPixelRecord, (TDDSURFACE * s, DWORD r, DWORD g, DWORD b, DWORD a),           \
        (s, r, g, b, a))                                                                                             \
    X(BOOL, SplitColor, SplitColor, (DWORD p, const DDMPixelFormat* f, DWORD* r, DWORD* g, DWORD* b, DWORD* a),     \
        (p, f, r, g, b, a))                                                                                          \
    X(IDirectDrawSurface4*, CreateOffscreenSurface, CreateOffscreenSurface, (DWORD w, DWORD h, DWORD caps),        \
        (w, h, caps))                                                                                                \
    X(IDirectDrawSurface4*, CreateSurface, CreateSurface, (DDSURFACEDESC2 * d), (d))                                 \
    X(TDDSURFACE*, CreateSurfaceRecord, CreateSurfaceRecord, (DWORD w, DWORD h, DWORD caps), (w, h, caps))          \
    X(BOOL, DeleteSurfaceRecord, DeleteSurfaceRecord, (TDDSURFACE * r), (r))                                         \
    X(TDDSURFACE*, FindRecord, FindRecord, (IDirectDrawSurface4 * s), (s))                                           \
    X(BOOL, HasCaps, HasCaps, (IDirectDrawSurface4 * s, DWORD caps), (s, caps))                                      \
    X(BOOL, HasCapsRecord, HasCapsRecord, (TDDSURFACE * s, DWORD caps), (s, caps))                                   \
    X(BOOL, GetPixelFormat, GetPixelFormat, (IDirectDrawSurface4 * s, DDMPixelFormat * f), (s, f))                   \
    X(BOOL, GetPixelFormatRecord, GetPixelFormatRecord, (TDDSURFACE * s, DDMPixelFormat * f), (s, f))                \
    X(BOOL, GetSurfaceSize, GetSurfaceSize, (IDirectDrawSurface4 * s, DWORD * w, DWORD * h, LONG * p), (s, w, h, p)) \
    X(BOOL, GetSurfaceSizeRecord, GetSurfaceSizeRecord, (TDDSURFACE * s, DWORD * w, DWORD * h, LONG * p),           \
        (s, w, h, p))                                                                                                \
    X(BOOL, Lock, Lock, (IDirectDrawSurface4 * s, RECT * r, DDSURFACEDESC2 * d, DWORD f), (s, r, d, f))              \
    X(BOOL, LockRecord, LockRecord, (TDDSURFACE * s, RECT * r, DDSURFACEDESC2 * d, DWORD f), (s, r, d, f))           \
    X(BOOL, Unlock, Unlock, (IDirectDrawSurface4 * s, RECT * r), (s, r))                                             \
    X(BOOL, UnlockRecord, UnlockRecord, (TDDSURFACE * s, RECT * r), (s, r))                                          \
    X(BOOL, GetDC, GetDC, (IDirectDrawSurface4 * s, HDC * dc), (s, dc))                                              \
    X(BOOL, ReleaseDC, ReleaseDC, (IDirectDrawSurface4 * s, HDC dc), (s, dc))                                        \
    X(BOOL, GetDCRecord, GetDCRecord, (TDDSURFACE * s, HDC * dc), (s, dc))                                           \
    X(BOOL, ReleaseDCRecord, ReleaseDCRecord, (TDDSURFACE * s, HDC dc), (s, dc))                                     \
    X(BOOL, SetPalette, SetPalette, (IDirectDrawSurface4 * s, IDirectDrawPalette * p), (s, p))                       \
    X(BOOL, GetPalette, GetPalette, (IDirectDrawSurface4 * s, IDirectDrawPalette * *p), (s, p))                      \
    X(BOOL, SetPaletteRecord, SetPaletteRecord, (TDDSURFACE * s, IDirectDrawPalette * p), (s, p))                    \
    X(BOOL, GetPaletteRecord, GetPaletteRecord, (TDDSURFACE * s, IDirectDrawPalette * *p), (s, p))                   \
    X(BOOL, CreatePalette, CreatePalette, (DWORD f, PALETTEENTRY * e, IDirectDrawPalette * *p), (f, e, p))           \
    X(BOOL, GetPaletteEntries, GetPaletteEntries, (IDirectDrawPalette * p, DWORD f, DWORD c, PALETTEENTRY * e),     \
        (p, f, c, e))                                                                                                \
    X(BOOL, SetPaletteEntries, SetPaletteEntries,                                                                    \
        (IDirectDrawPalette * p, DWORD f, DWORD c, const PALETTEENTRY* e), (p, f, c, e))                            \
    X(int, GetErrorCode, GetErrorCode, (), ())                                                                       \
    X(DWORD, GetErrorDetail, GetErrorDetail, (), ())                                                                 \
    X(const char*, GetErrorText, GetErrorText, (), ())                                                               \
    X(const char*, GetVersionString, GetVersionString, (), ())                                                       \
    X(int, GetDeviceCount, GetDeviceCount, (), ())                                                                   \
    X(DDMDevice*, GetDevice, GetDevice, (int index), (index))                                                        \
    X(BOOL, GetDeviceCaps, GetDeviceCaps, (DDMDevice * d), (d))                                                      \
    X(BOOL, Enumerate3DDevices, Enumerate3DDevices, (DDMDevice * d), (d))                                            \
    X(int, GetModeCount, GetModeCount, (DDMDevice * d), (d))                                                         \
    X(DDMMode*, GetMode, GetMode, (DDMDevice * d, int index), (d, index))                                            \
    X(BOOL, GetAvailableVideoMemory, GetAvailableVideoMemory, (DWORD caps, DWORD* t, DWORD* f), (caps, t, f))       \
    X(DWORD, GetFramesPerSecond, GetFramesPerSecond, (), ())                                                         \
    X(IDirectDrawSurface4*, LoadBitmapSurface, LoadBitmapSurface, (IDirectDrawSurface4 * s, const char* n, DWORD c), \
        (s, n, c))                                                                                                   \
    X(TDDSURFACE*, LoadBitmapRecord, LoadBitmapRecord, (TDDSURFACE * r, const char* n, DWORD c), (r, n, c))         \
    X(IDirectDrawSurface4*, CreateSurfaceFromBitmap, CreateSurfaceFromBitmap,                                       \
        (IDirectDrawSurface4 * s, HBITMAP b, DWORD c), (s, b, c))                                                    \
    X(TDDSURFACE*, CreateRecordFromBitmap, CreateRecordFromBitmap,                                                   \
        (TDDSURFACE * r, const char* n, DDMReloadCallback l, HBITMAP b, DWORD c), (r, n, l, b, c))                   \
    X(BOOL, DrawBitmap, DrawBitmap, (IDirectDrawSurface4 * s, HBITMAP b, int x, int y, int w, int h),              \
        (s, b, x, y, w, h))                                                                                          \
    X(BOOL, DrawBitmapRecord, DrawBitmapRecord, (TDDSURFACE * r, HBITMAP b, int x, int y, int w, int h),           \
        (r, b, x, y, w, h))                                                                                          \
    X(BOOL, StretchSurface, StretchSurface, (IDirectDrawSurface4 * s, IDirectDrawSurface4 * d), (s, d))              \
    X(BOOL, StretchSurfaceRecord, StretchSurfaceRecord, (TDDSURFACE * s, TDDSURFACE * d), (s, d))                    \
    X(IDirect3DTexture2*, CreateTexture, CreateTexture,                                                              \
        (IDirectDrawSurface4 * s, DDSURFACEDESC2 * d, IDirectDrawSurface4 * *t), (s, d, t))                          \
    X(IDirect3DTexture2*, LoadTexture, LoadTexture, (const char* n, IDirectDrawSurface4** t, DDM3DDevice* d),       \
        (n, t, d))                                                                                                   \
    X(BOOL, LoadPalette, LoadPalette, (const char* n, IDirectDrawPalette** p), (n, p))                               \
    X(int, FindPaletteEntry, FindPaletteEntry, (int n, const PALETTEENTRY* e, DWORD r, DWORD g, DWORD b, int i),    \
        (n, e, r, g, b, i))                                                                                          \
    X(BOOL, MeasureText, MeasureText, (const char* t, DWORD* w, DWORD* h, const DDMFont* f), (t, w, h, f))          \
    X(BOOL, TextOnSurface, TextOnSurface, (IDirectDrawSurface4 * s, const char* t, int x, int y, COLORREF b,        \
        COLORREF f), (s, t, x, y, b, f))                                                                             \
    X(IDirectDrawSurface4*, CreateTextSurface, CreateTextSurface,                                                    \
        (const DDMFont* f, const char* t, COLORREF b, COLORREF c, BOOL k, DWORD m), (f, t, b, c, k, m))              \
    X(BOOL, DrawText, DrawText,                                                                                      \
        (const DDMFont* f, int x, int y, const char* t, COLORREF b, COLORREF c, BOOL k, int px, int py, DWORD m),   \
        (f, x, y, t, b, c, k, px, py, m))

// The params column arrives with its parentheses, which keeps its commas from splitting the macro
// arguments. Standing right after DDM_PARAMS_TAIL, those parentheses turn into the argument list
// of that macro. The GetMode row therefore becomes DDMMode* DDM_GetMode(DirectDrawManager*
// manager, DDMDevice * d, int index); with the semicolon supplied here, so rows carry none. The
// operation and args columns are not needed for a prototype, but must be accepted because each row
// passes five columns.
#define DDM_DECLARE_ENTRY(result, entry, operation, params, args)                                                    \
    result DDM_##entry(DirectDrawManager* manager DDM_PARAMS_TAIL params);
// Puts the comma after the manager only when more parameters follow. With (int index) it gives ",
// int index"; with () it gives nothing, so DDM_Close takes just the manager, where a plain comma
// would be a syntax error. __VA_OPT__ needs C++20 or a compiler that offers it earlier. Coming
// after DDM_DECLARE_ENTRY is fine, since a macro body is expanded only where it is used. It stays
// defined past the end of this header because the source file needs it again for the definitions.
#define DDM_PARAMS_TAIL(...) __VA_OPT__(, ) __VA_ARGS__
// A row added to the table gives both the prototype here and the body in the source file. Entry
// and operation are separate columns because these functions need distinct names where the manager
// overloads one: SetDisplayMode and SetDisplayModeRecord both call SetDisplayMode, with four
// numbers or with a DDMMode pointer. The args column must repeat the parameter names in the order
// the method expects. The compiler reports a wrong type there, but not two swapped values of the
// same type, such as r and g in ColorToPixel.
DDM_FORWARDED_ENTRIES(DDM_DECLARE_ENTRY)
#undef DDM_DECLARE_ENTRY

DirectDrawManager* DDM_Create();
// Counterpart of DDM_Create, which allocates with nothrow new and so returns null, not an
// exception, when memory runs out. Passing that null here is harmless, as delete ignores it. Use
// this function and not free, and drop other copies of the pointer afterwards.
void DDM_Destroy(DirectDrawManager* manager);
// Describes the code and detail given here, not the last error of a manager; DDM_GetErrorText
// takes no code and asks the manager instead. The first argument is never read, so it may be null.
// What detail holds depends on the code: the drawing operations store the failing HRESULT there,
// or, with DDMERR_BADPARAM, often the position of the bad argument, counted from 1 without the
// manager.
const char* DDM_ErrorText(DirectDrawManager* ignored, int code, DWORD detail);
// Clears pixels, not the record: the whole surface is filled with the value 0 while the record and
// its surface stay in place. A record that fails validation is reported as DDMERR_BADPARAM with
// detail 1. To get rid of a record, use DDM_DeleteSurfaceRecord.
BOOL DDM_ClearSurfaceRecord(DirectDrawManager* manager, TDDSURFACE* record);
// Gives null for a record that does not pass validation; the first argument is never read. No
// reference is added, so the caller must not release the result unless it calls AddRef first. Do
// not keep the pointer across a restore of surfaces: when a record's surface has to be remade, the
// old one is released and the record receives another. Asking again through the record then yields
// the current surface.
IDirectDrawSurface4* DDM_GetRecordSurface(DirectDrawManager* ignored, TDDSURFACE* record);
// The handler is called during restoring for a surface that has no TDDSURFACE record, because the
// manager then knows neither a bitmap name nor a reload callback for it. It receives the manager,
// the surface and DDM_NEEDS_ bits that say what has to be done, such as DDM_NEEDS_RELOAD when only
// the pixels are gone. With DDM_NEEDS_RECREATE the manager has not released the surface, so that
// is left to the handler. Its return value is ignored.
void DDM_SetRestoreHandler(DirectDrawManager* manager, DDMRestoreHandler handler);
void DDM_SetSurfacesCreatedCallback(DirectDrawManager* manager, DDMSurfacesCreated callback);
void DDM_SetDebug(DirectDrawManager* manager, BOOL on);
BOOL DDM_GetVSync(DirectDrawManager* manager);
// Presenting looks at the vsync flag on each frame, and what the flag does depends on the route. A
// flip gets DDFLIP_NOVSYNC when it is off, and a windowed copy waits for the vertical blank when
// it is on. The full-screen copy from a separate back buffer does not consult it.
void DDM_SetVSync(DirectDrawManager* manager, BOOL on);
void DDM_SetSubclass(DirectDrawManager* manager, BOOL on);
// This query and the ones after it call straight through the pointer, so a null manager is not
// tolerated even for a simple yes or no. Restoring all surfaces fails with DDMERR_NOTOPEN while
// the manager is not open.
BOOL DDM_IsOpen(DirectDrawManager* manager);
BOOL DDM_IsActive(DirectDrawManager* manager);
// Full screen or windowed changes how a frame reaches the display. With a separate back buffer,
// full screen copies to (0, 0), while a window needs its client position on the screen and a
// second clipper on the primary surface.
BOOL DDM_IsFullScreen(DirectDrawManager* manager);
BOOL DDM_IsSwitching(DirectDrawManager* manager);
int DDM_GetCurrentDevice(DirectDrawManager* manager);
HWND DDM_GetWindow(DirectDrawManager* manager);
IDirectDraw4* DDM_GetDirectDraw4(DirectDrawManager* manager);
IDirectDrawSurface4* DDM_GetPrimary(DirectDrawManager* manager);
// Fetching this surface just to draw on it is not needed for blits: DDM_Blt takes a null
// destination to mean the back buffer, and DDM_BltScaled draws there in any case. DDM_BltRecord
// has no such default and wants a valid destination record.
IDirectDrawSurface4* DDM_GetBackBuffer(DirectDrawManager* manager);
const char* DDM_GetDirectDrawVersionText(DirectDrawManager* manager);
// Calls GetDirectDrawVersionRecord, so the name differs from that of the method. The result is a
// pointer to const: callers read the version through it and must not free or change it.
const DDMVersion* DDM_GetDirectDrawVersion(DirectDrawManager* manager);
// Takes no manager and so stands outside the table. The surface's own HRESULT comes back, and
// nothing is recorded for DDM_GetErrorCode. Test it with SUCCEEDED or FAILED and not as a BOOL:
// DD_OK is 0, so a plain truth test would read success as failure. A null surface gives
// DDERR_INVALIDPARAMS, but the description pointer is passed on unchecked. Set its dwSize to
// sizeof(DDSURFACEDESC2) before the call, since DirectDraw uses that field to recognise the
// structure.
HRESULT DDM_GetSurfaceDesc(IDirectDrawSurface4* surface, DDSURFACEDESC2* description);
