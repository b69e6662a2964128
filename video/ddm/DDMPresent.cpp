// Presentation with a frames-per-second count, blits with colour keys,
// scaling and effects, the clippers of the display surfaces, and the
// restoring of lost surfaces.
#include "video/ddm/DirectDrawManager.h"

#include "log/Log.h"
#include "os/kernel.h"

#include <cstring>

namespace {

// A flip refused while the chain is busy is tried again this many times.
constexpr int kFlipAttempts = 64;
// In milliseconds, the unit of timeGetTime.
constexpr DWORD kFpsPeriod = 1001;

// Widens a pointer to the exact type that %llx reads, so the log calls are correct in 32-bit and
// 64-bit builds alike.
unsigned long long Address(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// ---- presentation -----------------------------------------------------------------------

void DirectDrawManager::CountFrame()
{
    ++m_frameCount;
    DWORD now = timeGetTime();
    // Unsigned subtraction survives the wrap of the clock: from 0xFFFFFF00 to 0x00000010 is 272
    // ms. The frame that ends a period belongs to it, so 60 earlier frames and this one publish
    // 61.
    if (now - m_frameTime >= kFpsPeriod) {
        m_framesPerSecond = m_frameCount;
        m_frameCount = 0;
        m_frameTime = now;
    }
}

// Shows the back buffer by one of three routes: a full-screen copy, a copy to the window's place
// on the screen, or a flip of the chain. A failure returns at once, so only frames that were shown
// reach CountFrame.
BOOL DirectDrawManager::Present()
{
    if (!m_primary || !m_directDraw4 || !m_backBuffer || !Current())
        return Fail(DDMERR_BADPARAM, 0);
    HRESULT hr;
    if (m_separateBackBuffer && m_fullScreen) {
        RECT source { 0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height) };
        RECT target = source;
        // A fast copy at (0, 0) waiting for the blitter.
        hr = m_primary->Blt(&target, m_backBuffer, &source, DDBLT_WAIT, nullptr);
        if (FAILED(hr))
            return Fail(DDMERR_BLTFAST, static_cast<DWORD>(hr));
    } else if (m_separateBackBuffer) {
        POINT origin { 0, 0 };
        ClientToScreen(m_window, &origin);
        DDMDevice* device = Current();
        // ClientToScreen gives desktop coordinates, while the primary surface starts at its own
        // monitor's corner. A client area at (2020, 150) on a monitor whose left edge is 1920 and
        // top is 0 is drawn at (100, 150).
        if (device->monitor && device->monitorInfo) {
            origin.x -= device->monitorInfo->rcMonitor.left;
            origin.y -= device->monitorInfo->rcMonitor.top;
        }
        RECT source { 0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height) };
        RECT target { origin.x, origin.y, origin.x + static_cast<LONG>(m_width), origin.y + static_cast<LONG>(m_height) };
        if (m_vsync)
            WaitForVerticalBlank();
        hr = m_primary->Blt(&target, m_backBuffer, &source, DDBLT_WAIT, nullptr);
        if (FAILED(hr))
            return Fail(DDMERR_BLTFAST, static_cast<DWORD>(hr));
    } else {
        // With vsync the flip waits for the vertical blank; without, it does not.
        DWORD flags = DDFLIP_WAIT | (m_vsync ? 0 : DDFLIP_NOVSYNC);
        // The first call counts as an attempt, so a chain that stays busy gets 64 flips with 63
        // sleeps between them. Any other result ends the loop at once.
        int attempts = 0;
        // The retry is bounded: a surface busy for good must not hang the game.
        while ((hr = m_primary->Flip(nullptr, flags)) == DDERR_SURFACEBUSY && ++attempts < kFlipAttempts)
            Sleep(1);
        // The :: picks the global Log; a plain Log here would name the member function.
        if (hr == DDERR_SURFACEBUSY)
            ::Log("Erreur ( DirectDrawManager \\ Present ) : surface toujours occupee apres %d essais", kFlipAttempts);
        if (FAILED(hr))
            return Fail(DDMERR_FLIP, static_cast<DWORD>(hr));
    }
    CountFrame();
    return 1;
}

BOOL DirectDrawManager::WaitForVerticalBlank()
{
    if (!m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    m_directDraw4->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    return 1;
}

// ---- blits -------------------------------------------------------------------------------

BOOL DirectDrawManager::Blt(IDirectDrawSurface4* source, IDirectDrawSurface4* destination, RECT* sourceRect,
    RECT* destinationRect, BOOL useEffects)
{
    // A null destination means the back buffer; BltScaled relies on this.
    if (!destination)
        destination = m_backBuffer;
    if (!destination)
        return Fail(DDMERR_BADPARAM, 0);
    DWORD flags = DDBLT_WAIT;
    DDCOLORKEY key {};
    // Only the presence of a source key matters here, since the blit takes the key from the
    // surface itself. A null source skips the query.
    if (source && GetColorKey(source, &key))
        flags |= DDBLT_KEYSRC;
    DDBLTFX* effects = nullptr;
    if (useEffects) {
        flags |= m_bltFxFlags;
        effects = &m_bltFx;
    }
    HRESULT hr = destination->Blt(destinationRect, source, sourceRect, flags, effects);
    if (FAILED(hr))
        return Fail(DDMERR_BLTFAST, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::BltScaled(int x, int y, IDirectDrawSurface4* source, int percentX, int percentY, BOOL useEffects)
{
    if (!source)
        return Fail(DDMERR_BADPARAM, 3);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    HRESULT hr = source->GetSurfaceDesc(&d);
    if (FAILED(hr))
        return Fail(DDMERR_SURFACEDESC, static_cast<DWORD>(hr));
    // The product is formed in 64 bits so that a large size times the percentage cannot overflow
    // before the division. Fractions are cut off: 33 pixels at 50 percent become 16.
    RECT target { x, y, x + static_cast<LONG>(static_cast<int64_t>(d.dwWidth) * percentX / 100),
        y + static_cast<LONG>(static_cast<int64_t>(d.dwHeight) * percentY / 100) };
    return Blt(source, nullptr, nullptr, &target, useEffects);
}

BOOL DirectDrawManager::DrawSurface(IDirectDrawSurface4* source, IDirectDrawSurface4* destination, int x, int y, int)
{
    if (!source)
        return Fail(DDMERR_BADPARAM, 1);
    if (!destination)
        return Fail(DDMERR_BADPARAM, 2);
    BltScaled(x, y, source, 100, 100, 0);
    return 1;
}

BOOL DirectDrawManager::SetBltFx(DWORD flags, const DDBLTFX* effects)
{
    if (!effects)
        return Fail(DDMERR_BADPARAM, 2);
    // Flags and effects are kept until the next call and apply only to blits that ask for effects.
    // The structure is copied as it is, so the caller must have set its dwSize, but need not keep
    // it alive.
    m_bltFxFlags = flags;
    m_bltFx = *effects;
    return 1;
}

BOOL DirectDrawManager::ClearSurface(IDirectDrawSurface4* surface)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    DDBLTFX fx {};
    fx.dwSize = sizeof fx;
    // This is a raw pixel value, not a colour: black in RGB formats, palette entry 0 on a
    // palettised surface.
    fx.dwFillColor = 0;
    HRESULT hr = surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    if (FAILED(hr))
        return Fail(DDMERR_BLTFAST, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::BltRecord(TDDSURFACE* source, TDDSURFACE* destination, RECT* sourceRect,
    RECT* destinationRect, BOOL useEffects)
{
    // The detail tells which record was refused, 1 for the source and 2 for the destination.
    if (!ValidRecord(source))
        return Fail(DDMERR_BADPARAM, 1);
    if (!ValidRecord(destination))
        return Fail(DDMERR_BADPARAM, 2);
    return Blt(source->surface, destination->surface, sourceRect, destinationRect, useEffects);
}

BOOL DirectDrawManager::BltScaledRecord(int x, int y, TDDSURFACE* source, int percentX, int percentY, BOOL useEffects)
{
    if (!ValidRecord(source))
        return Fail(DDMERR_BADPARAM, 3);
    return BltScaled(x, y, source->surface, percentX, percentY, useEffects);
}

BOOL DirectDrawManager::ClearSurfaceRecord(TDDSURFACE* record)
{
    if (!ValidRecord(record))
        return Fail(DDMERR_BADPARAM, 1);
    return ClearSurface(record->surface);
}

BOOL DirectDrawManager::SetColorKey(IDirectDrawSurface4* surface, DWORD flags, DDCOLORKEY* key)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    if (!key)
        return Fail(DDMERR_BADPARAM, 3);
    HRESULT hr = surface->SetColorKey(flags, key);
    if (FAILED(hr))
        return Fail(DDMERR_SETCOLORKEY, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::GetColorKey(IDirectDrawSurface4* surface, DDCOLORKEY* key)
{
    // Returns 0 without calling Fail, because Blt asks this of each source and a surface without a
    // key is no error.
    if (!surface || !key)
        return 0;
    return SUCCEEDED(surface->GetColorKey(DDCKEY_SRCBLT, key)) ? 1 : 0;
}

// ---- clippers ----------------------------------------------------------------------------

BOOL DirectDrawManager::AttachClippers(HWND window)
{
    if (!window || !m_backBuffer || !m_primary)
        return Fail(DDMERR_BADPARAM, 0);
    // Clippers from an earlier call go first, as the members are about to be overwritten. This
    // also cleans up after a call that failed half way, which leaves its back clipper in place.
    ReleaseClippers();
    HRESULT hr = m_directDraw4->CreateClipper(0, &m_backClipper, nullptr);
    if (FAILED(hr)) {
        m_backClipper = nullptr;
        return Fail(DDMERR_CREATECLIPPER, static_cast<DWORD>(hr));
    }
    const RECT whole { 0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height) };
    // SetClipList reads a header followed directly by its rectangles, so m_clipRegion must keep
    // that layout for the cast below. The single rectangle covers the whole back buffer and stops
    // drawing from running over its edges.
    m_clipRegion.header.dwSize = sizeof(RGNDATAHEADER);
    m_clipRegion.header.iType = RDH_RECTANGLES;
    m_clipRegion.header.nCount = 1;
    m_clipRegion.header.nRgnSize = 0;
    m_clipRegion.header.rcBound = whole;
    m_clipRegion.rect = whole;
    hr = m_backClipper->SetClipList(reinterpret_cast<RGNDATA*>(&m_clipRegion), 0);
    if (FAILED(hr))
        return Fail(DDMERR_CLIPLIST, static_cast<DWORD>(hr));
    hr = m_backBuffer->SetClipper(m_backClipper);
    if (FAILED(hr))
        return Fail(DDMERR_SETCLIPPER, static_cast<DWORD>(hr));
    // Only a window shares the primary surface with other windows, so full screen needs no second
    // clipper.
    if (m_fullScreen)
        return 1;
    hr = m_directDraw4->CreateClipper(0, &m_windowClipper, nullptr);
    if (FAILED(hr)) {
        m_windowClipper = nullptr;
        return Fail(DDMERR_CREATECLIPPER, static_cast<DWORD>(hr));
    }
    // Tied to the window, this clipper follows its visible area as it is moved or covered.
    m_windowClipper->SetHWnd(0, window);
    hr = m_primary->SetClipper(m_windowClipper);
    if (FAILED(hr))
        return Fail(DDMERR_SETCLIPPER, static_cast<DWORD>(hr));
    return 1;
}

BOOL DirectDrawManager::ReleaseClippers()
{
    // Both surfaces must still exist here, so call this before releasing them.
    if (!m_backBuffer || !m_primary)
        return Fail(DDMERR_BADPARAM, 0);
    if (m_backClipper) {
        // The surface holds a reference of its own to the clipper. Detaching first drops it, so
        // that the Release below can bring the count to 0.
        m_backBuffer->SetClipper(nullptr);
        if (m_backClipper->Release() == 0)
            m_backClipper = nullptr;
    }
    if (m_windowClipper) {
        m_primary->SetClipper(nullptr);
        if (m_windowClipper->Release() == 0)
            m_windowClipper = nullptr;
    }
    return 1;
}

// ---- restoring -----------------------------------------------------------------------------

HRESULT DirectDrawManager::EnumSurface(IDirectDrawSurface4* surface, DDSURFACEDESC2*, LPVOID context)
{
    static_cast<DirectDrawManager*>(context)->m_enumList.push_back(surface);
    // EnumSurfaces hands over each surface with an added reference. It is given back here, so the
    // pointers in the list own nothing.
    surface->Release();
    return DDENUMRET_OK;
}

BOOL DirectDrawManager::RestoreAllSurfaces()
{
    if (!m_open)
        return Fail(DDMERR_NOTOPEN, 0);
    if (!m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    m_enumList.clear();
    HRESULT hr = m_directDraw4->EnumSurfaces(DDENUMSURFACES_ALL | DDENUMSURFACES_DOESEXIST, nullptr, this, EnumSurface);
    if (FAILED(hr))
        return Fail(DDMERR_ENUMSURFACES, static_cast<DWORD>(hr));
    Log("\nThere are %d surfaces used", static_cast<int>(m_enumList.size()));
    std::vector<IDirectDrawSurface4*> surfaces;
    // The loop walks a private copy, since restoring can call user callbacks and create surfaces
    // while it runs. The member list is left empty.
    surfaces.swap(m_enumList);
    for (size_t i = 0; i < surfaces.size(); ++i) {
        Log("Processing surface %d", static_cast<int>(i));
        RestoreSurface(surfaces[i]);
    }
    // Cleared only after the loop, because RestoreSurface reads it for each surface.
    m_depthChanged = 0;
    return 1;
}

void DirectDrawManager::ReloadSurface(IDirectDrawSurface4* surface)
{
    TDDSURFACE* record = FindRecord(surface);
    if (!record) {
        Log("\tIt's not a TDDSURFACE can't reload bitmap");
        m_restoreHandler(this, surface, DDM_NEEDS_RELOAD);
    } else if (record->reload) {
        // Mode 1 passes the existing record, whose surface is to be refilled; mode 2 in
        // RemakeSurface passes null and expects a new surface back.
        record->reload(this, record, record->NameOrNull(), 1, record->memoryCaps);
        Log("\tTDDSURFACE so ask user Reloading bitmap %s", record->name.c_str());
    } else {
        LoadBitmapRecord(record, record->NameOrNull(), record->memoryCaps);
        Log("\tTDDSURFACE so Reloading bitmap %s", record->name.c_str());
    }
}

void DirectDrawManager::RemakeSurface(IDirectDrawSurface4* surface, DWORD needsWithoutRecord)
{
    TDDSURFACE* record = FindRecord(surface);
    if (!record) {
        Log("\tIt's not a TDDSURFACE can't recreate and reload bitmap");
        m_restoreHandler(this, surface, needsWithoutRecord);
        return;
    }
    // Kept for the log lines only; after the Release it must not be dereferenced.
    IDirectDrawSurface4* old = record->surface;
    record->surface->Release();
    record->surface = nullptr;
    if (record->reload) {
        record->surface = record->reload(this, nullptr, record->NameOrNull(), 2, record->memoryCaps);
        Log("\tTDDSURFACE so Recreate surface at %llx and ask user to reload bitmap %s ", Address(old),
            record->name.c_str());
    } else {
        record->surface = LoadBitmapSurface(nullptr, record->NameOrNull(), record->memoryCaps);
        Log("\tTDDSURFACE so Recreate surface at %llx and reload bitmap %s ", Address(old), record->name.c_str());
    }
    // The new surface has no key yet. It is set again from the stored colour components and not
    // from a pixel value, which would not fit if the pixel format has changed.
    if (record->hasKey && record->surface)
        SetRecordColorKey(record, DDCKEY_SRCBLT, record->keyRed, record->keyGreen, record->keyBlue, record->keyAlpha);
}

BOOL DirectDrawManager::RestoreSurface(IDirectDrawSurface4* surface)
{
    if (!surface)
        return Fail(DDMERR_BADPARAM, 1);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    surface->GetSurfaceDesc(&d);
    const DWORD caps = d.ddsCaps.dwCaps;
    // Both bits are required; a surface with only one of them is handled as an ordinary surface.
    const bool chain = (caps & (DDSCAPS_FLIP | DDSCAPS_COMPLEX)) == (DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    if (surface->IsLost() != DDERR_SURFACELOST) {
        Log("\tSurface : %llx is not lost", Address(surface));
        // System memory is not lost on a mode change, but its pixels keep the old format, so such
        // a surface is remade when the depth has changed.
        if (!((caps & DDSCAPS_SYSTEMMEMORY) && m_depthChanged))
            return 1;
        Log("\tbut it's a system memory surface and bpp has changed");
        if (chain || surface == m_backBuffer || surface == m_primary) {
            Log("\tThis surface is part of complex flipping chain...");
            return 1;
        }
        DDCOLORKEY key {};
        // The key is queried while the surface still exists, as the argument is evaluated before
        // RemakeSurface can release it.
        RemakeSurface(surface, DDM_NEEDS_RECREATE | (GetColorKey(surface, &key) ? DDM_NEEDS_COLORKEY : 0));
        return 1;
    }
    Log("\tRestoring Surface : %llx", Address(surface));
    HRESULT hr = surface->Restore();
    if (chain) {
        Log("\tThis surface is part of complex flipping chain...");
        return 1;
    }
    // The display mode is no longer the one the surface was created for, so its memory cannot be
    // restored in place. The key is not queried on this path, hence the conditional
    // DDM_NEEDS_COLORKEY_IF.
    if (hr == DDERR_WRONGMODE) {
        RemakeSurface(surface, DDM_NEEDS_RECREATE | DDM_NEEDS_COLORKEY_IF | DDM_NEEDS_OTHERMODE);
        return 1;
    }
    if (FAILED(hr))
        return 1;
    // Restore brings back the memory but not the picture, so the pixels must be loaded again.
    ReloadSurface(surface);
    return 1;
}

// Stands in when the user supplies no handler, and only writes to the log. The bits are tested one
// by one, so a combination such as DDM_NEEDS_RECREATE with DDM_NEEDS_COLORKEY gives a line for
// each.
BOOL DirectDrawManager::DefaultRestoreHandler(DirectDrawManager* manager, IDirectDrawSurface4* surface, DWORD needs)
{
    manager->Log("\tCannot restore surface %llx and no user function defined...", Address(surface));
    if (needs & DDM_NEEDS_RELOAD)
        manager->Log("\tSurface only need to be reloaded in surface");
    if (needs & DDM_NEEDS_RECREATE)
        manager->Log("\tSurface need to be deleted, recreated and bitmap reloaded");
    if (needs & DDM_NEEDS_COLORKEY)
        manager->Log("\tSurface need color key to be redefined");
    if (needs & DDM_NEEDS_COLORKEY_IF)
        manager->Log("\tSurface need color key to be redefined if any was defined before");
    return 1;
}
