// Surfaces filled from bitmaps, the stretching copy between surfaces, and
// 16-bit textures loaded through a system-memory staging texture.
#include "video/ddm/DirectDrawManager.h"

namespace {

// The caps bits that place a surface in video memory. CreateTexture strips them from its staging
// copy before it adds DDSCAPS_SYSTEMMEMORY, because DirectDraw does not accept both placements on
// one surface.
constexpr DWORD kVideoPlacement = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM;

HBITMAP LoadBitmapFile(const char* fileName)
{
    if (!fileName)
        return nullptr;
    // Size 0 by 0 without LR_DEFAULTSIZE keeps the size stored in the file. The caller owns the
    // bitmap and must call DeleteObject on it.
    return static_cast<HBITMAP>(LoadImageA(nullptr, fileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

bool BitmapSize(HBITMAP bitmap, DWORD& width, DWORD& height)
{
    BITMAP bm {};
    if (!GetObjectA(bitmap, sizeof bm, &bm))
        return false;
    width = static_cast<DWORD>(bm.bmWidth);
    height = static_cast<DWORD>(bm.bmHeight);
    return true;
}

template <typename T> void ReleaseIf(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

// The whole surface is the target; x, y, width and height pick the rectangle of the bitmap that is
// stretched over it. A 64 by 64 bitmap drawn with four zeros onto a 128 by 128 surface is doubled
// in both directions.
BOOL DirectDrawManager::DrawBitmap(IDirectDrawSurface4* surface, HBITMAP bitmap, int x, int y, int width, int height)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    if (!bitmap)
        return Fail(DDMERR_BADPARAM, 2);
    surface->Restore(); // its memory may have been lost
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory)
        return Fail(DDMERR_GETDC, static_cast<DWORD>(m_errorCode));
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Only both at 0 mean the bitmap's own size; a single 0 goes to StretchBlt as it is.
    if (width == 0 && height == 0) {
        DWORD w = 0, h = 0;
        BitmapSize(bitmap, w, h);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    }
    DWORD surfaceWidth = 0, surfaceHeight = 0;
    HDC dc = nullptr;
    BOOL drawn = 0;
    if (GetSurfaceSize(surface, &surfaceWidth, &surfaceHeight, nullptr) && GetDC(surface, &dc)) {
        drawn = StretchBlt(dc, 0, 0, static_cast<int>(surfaceWidth), static_cast<int>(surfaceHeight), memory, x, y,
            width, height, SRCCOPY);
        ReleaseDC(surface, dc);
        // GetSurfaceSize and GetDC have recorded their own failures by now, so only a failed
        // StretchBlt needs an error here.
        if (!drawn)
            SetError(DDMERR_BLTFAST, 0);
    }
    // The bitmap must leave the device context before the callers delete it: GDI does not delete a
    // bitmap that is still selected.
    if (previous)
        SelectObject(memory, previous);
    DeleteDC(memory);
    return drawn;
}

BOOL DirectDrawManager::DrawBitmapRecord(TDDSURFACE* record, HBITMAP bitmap, int x, int y, int width, int height)
{
    if (!ValidRecord(record))
        return Fail(DDMERR_BADPARAM, 1);
    return DrawBitmap(record->surface, bitmap, x, y, width, height);
}

// With a null surface this makes one of the bitmap's size and the caller owns the reference;
// otherwise the given surface is filled and returned. made stays null for a caller's surface, so a
// failed draw releases only what was created here.
IDirectDrawSurface4* DirectDrawManager::CreateSurfaceFromBitmap(IDirectDrawSurface4* surface, HBITMAP bitmap,
    DWORD memoryCaps)
{
    if (!bitmap) {
        Fail(DDMERR_BADPARAM, 2);
        return nullptr;
    }
    IDirectDrawSurface4* made = nullptr;
    if (!surface) {
        DWORD width = 0, height = 0;
        if (!BitmapSize(bitmap, width, height)) {
            Fail(DDMERR_BADPARAM, 2);
            return nullptr;
        }
        surface = made = CreateOffscreenSurface(width, height, memoryCaps);
        if (!surface)
            return nullptr;
    }
    if (!DrawBitmap(surface, bitmap, 0, 0, 0, 0)) {
        ReleaseIf(made);
        return nullptr;
    }
    return surface;
}

IDirectDrawSurface4* DirectDrawManager::LoadBitmapSurface(IDirectDrawSurface4* surface, const char* fileName,
    DWORD memoryCaps)
{
    HBITMAP bitmap = LoadBitmapFile(fileName);
    if (!bitmap)
        return nullptr;
    IDirectDrawSurface4* result = CreateSurfaceFromBitmap(surface, bitmap, memoryCaps);
    DeleteObject(bitmap);
    return result;
}

// Fills the given record, or makes one of the bitmap's size when record is null. A name is
// demanded in both cases but stored only on a new record; a given one keeps its own.
TDDSURFACE* DirectDrawManager::CreateRecordFromBitmap(TDDSURFACE* record, const char* name, DDMReloadCallback reload,
    HBITMAP bitmap, DWORD memoryCaps)
{
    if (record && !ValidRecord(record)) {
        Fail(DDMERR_BADPARAM, 1);
        return nullptr;
    }
    if (!name) {
        Fail(DDMERR_BADPARAM, 2);
        return nullptr;
    }
    if (!bitmap) {
        Fail(DDMERR_BADPARAM, 4);
        return nullptr;
    }
    if (!record) {
        DWORD width = 0, height = 0;
        if (!BitmapSize(bitmap, width, height)) {
            Fail(DDMERR_BADPARAM, 4);
            return nullptr;
        }
        record = CreateSurfaceRecord(width, height, memoryCaps);
        if (!record)
            return nullptr;
        record->name = name;
    }
    if (!DrawBitmap(record->surface, bitmap, 0, 0, 0, 0)) {
        DeleteSurfaceRecord(record);
        return nullptr;
    }
    // Set only after the draw has worked. LoadBitmapRecord passes null, which clears the callback
    // of a record it refills.
    record->reload = reload;
    return record;
}

TDDSURFACE* DirectDrawManager::LoadBitmapRecord(TDDSURFACE* record, const char* fileName, DWORD memoryCaps)
{
    HBITMAP bitmap = LoadBitmapFile(fileName);
    if (!bitmap)
        return nullptr;
    TDDSURFACE* result = CreateRecordFromBitmap(record, fileName, nullptr, bitmap, memoryCaps);
    DeleteObject(bitmap);
    return result;
}

BOOL DirectDrawManager::StretchSurface(IDirectDrawSurface4* source, IDirectDrawSurface4* destination)
{
    if (!source)
        return Fail(DDMERR_BADPARAM, 1);
    if (!destination)
        return Fail(DDMERR_BADPARAM, 2);
    DWORD sw, sh, dw, dh;
    if (!GetSurfaceSize(source, &sw, &sh, nullptr) || !GetSurfaceSize(destination, &dw, &dh, nullptr))
        return 0;
    HDC from = nullptr, to = nullptr;
    if (!GetDC(source, &from))
        return 0;
    if (!GetDC(destination, &to)) {
        // The source context is already held here and has to be given back before leaving, or the
        // source surface would stay locked.
        ReleaseDC(source, from);
        return 0;
    }
    BOOL copied = StretchBlt(to, 0, 0, static_cast<int>(dw), static_cast<int>(dh), from, 0, 0, static_cast<int>(sw),
        static_cast<int>(sh), SRCCOPY);
    ReleaseDC(source, from);
    ReleaseDC(destination, to);
    return copied ? 1 : Fail(DDMERR_BLTFAST, 0);
}

BOOL DirectDrawManager::StretchSurfaceRecord(TDDSURFACE* source, TDDSURFACE* destination)
{
    if (!ValidRecord(source))
        return Fail(DDMERR_BADPARAM, 1);
    if (!ValidRecord(destination))
        return Fail(DDMERR_BADPARAM, 2);
    return StretchSurface(source->surface, destination->surface);
}

// The source is stretched into a system-memory staging surface, and IDirect3DTexture2::Load then
// copies that into the real texture. *textureSurface is read first: a non-null surface is reused
// and null asks for a new one, so the caller must initialise it.
IDirect3DTexture2* DirectDrawManager::CreateTexture(IDirectDrawSurface4* source, DDSURFACEDESC2* description,
    IDirectDrawSurface4** textureSurface)
{
    if (!source || !description || !textureSurface) {
        Fail(DDMERR_BADPARAM, !source ? 1 : !description ? 2 : 3);
        return nullptr;
    }
    // Work on a copy: the caller's description keeps its own placement, which the real texture is
    // created with below.
    DDSURFACEDESC2 staging = *description;
    staging.ddsCaps.dwCaps = (staging.ddsCaps.dwCaps & ~kVideoPlacement) | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* stagingSurface = CreateSurface(&staging);
    if (!stagingSurface)
        return nullptr;
    IDirect3DTexture2* stagingTexture = nullptr;
    if (FAILED(stagingSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&stagingTexture)))) {
        stagingSurface->Release();
        return nullptr;
    }
    IDirectDrawSurface4* made = nullptr;
    IDirectDrawSurface4* texture = *textureSurface;
    if (!texture) {
        texture = made = CreateSurface(description);
        if (!texture) {
            stagingTexture->Release();
            stagingSurface->Release();
            return nullptr;
        }
    }
    IDirect3DTexture2* result = nullptr;
    HRESULT hr = DD_OK;
    // Each step runs only if the one before it succeeded. A failed StretchSurface leaves hr at
    // DD_OK, so the error below then carries the detail 0; a failed Load drops result, and a null
    // result is what marks failure from here on.
    if (StretchSurface(source, stagingSurface)
        && SUCCEEDED(hr = texture->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&result)))
        && FAILED(hr = result->Load(stagingTexture)))
        ReleaseIf(result);
    stagingTexture->Release();
    stagingSurface->Release();
    if (!result) {
        // Only a surface created here is released; a reused one stays with the caller.
        ReleaseIf(made);
        Fail(DDMERR_TEXTURE, static_cast<DWORD>(hr));
        return nullptr;
    }
    *textureSurface = texture;
    return result;
}

// Unlike CreateTexture, this never reads *textureSurface: it is written on success only, and a
// surface already there is not released.
IDirect3DTexture2* DirectDrawManager::LoadTexture(const char* fileName, IDirectDrawSurface4** textureSurface,
    DDM3DDevice* device3D)
{
    if (!fileName || !textureSurface || !device3D) {
        Fail(DDMERR_BADPARAM, !fileName ? 1 : !textureSurface ? 2 : 3);
        return nullptr;
    }
    const DWORD placement = device3D->hardware.dcmColorModel ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM
                                                              : DDSCAPS_SYSTEMMEMORY;
    // The file once, for its size; one that does not load gives no texture.
    DWORD width = 0, height = 0;
    HBITMAP probe = LoadBitmapFile(fileName);
    bool sized = probe && BitmapSize(probe, width, height);
    if (probe)
        DeleteObject(probe);
    if (!sized) {
        Fail(DDMERR_TEXTURE, 0);
        return nullptr;
    }
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = width;
    d.dwHeight = height;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat.dwSize = sizeof d.ddpfPixelFormat;
    d.ddpfPixelFormat.dwFlags = DDPF_RGB;
    d.ddpfPixelFormat.dwRGBBitCount = 16;
    // Five bits of red, six of green and five of blue: 0xF800 | 0x07E0 | 0x001F = 0xFFFF, which
    // fills the 16 bits and leaves none for alpha.
    d.ddpfPixelFormat.dwRBitMask = 0xF800;
    d.ddpfPixelFormat.dwGBitMask = 0x07E0;
    d.ddpfPixelFormat.dwBBitMask = 0x001F;
    IDirectDrawSurface4* staging = CreateSurface(&d);
    IDirect3DTexture2* stagingTexture = nullptr;
    IDirectDrawSurface4* final = nullptr;
    IDirect3DTexture2* result = nullptr;
    HRESULT hr = DD_OK;
    // LoadBitmapSurface reads the file again, this time into the staging surface. Since a surface
    // is passed in, the 0 for the memory caps goes unused.
    if (staging && LoadBitmapSurface(staging, fileName, 0)
        && SUCCEEDED(hr = staging->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&stagingTexture)))) {
        // Only the placement changes, so size and pixel format match the staging texture, as Load
        // needs.
        d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | placement;
        final = CreateSurface(&d);
        if (final && SUCCEEDED(hr = final->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&result)))
            && FAILED(hr = result->Load(stagingTexture)))
            ReleaseIf(result);
    }
    ReleaseIf(stagingTexture);
    ReleaseIf(staging);
    if (!result) {
        ReleaseIf(final);
        Fail(DDMERR_TEXTURE, static_cast<DWORD>(hr));
        return nullptr;
    }
    *textureSurface = final;
    return result;
}
