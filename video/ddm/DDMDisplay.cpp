// Opening and closing a display: the window, its cooperative level, full
// screen or windowed, display modes, the display surfaces and the manager's
// handling of the window's messages.
#include "video/ddm/DirectDrawManager.h"

#include "os/kernel.h"

namespace {

constexpr DWORD kFullScreenLevel = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT; // 0x13
constexpr DWORD kFullScreenStyleKeep = 0x6F00FFFF;
constexpr DWORD kFullScreenExStyleDrop = 0x60791;
constexpr UINT kWindowPosChanged = 0x47;

// Releases a surface; the pointer is cleared when no reference is left.
void ReleaseSurface(IDirectDrawSurface4*& surface)
{
    if (surface && surface->Release() == 0)
        surface = nullptr;
}

} // namespace

BOOL DirectDrawManager::Open(HWND window, DDMDevice* device, int mode, DWORD flags)
{
    if (m_open)
        return Fail(DDMERR_OPENTWICE, 0);
    if (!window)
        return Fail(DDMERR_BADPARAM, 1);
    if (!device || device->size != 48)
        return Fail(DDMERR_BADPARAM, 2);
    if (mode != DDM_FULLSCREEN && mode != DDM_WINDOWED)
        return Fail(DDMERR_BADPARAM, 3);
    // A failed opening gives the window back as it found it.
    bool subclassed = m_subclass && SubclassWindow(window);
    // subclassed is false when the window already ran WindowProcedure, so a failure here leaves an
    // earlier subclassing in place.
    auto giveBack = [&]() {
        if (subclassed)
            UnsubclassWindow(window);
    };
    Log("Selected device = %s", device->description.c_str());
    if (!CreateDirectDraw(device, DDMERR_CREATEDDRAW)) {
        giveBack();
        return 0;
    }
    int index = GetDeviceIndex(device);
    if (index < 0) {
        ReleaseDirectDraw();
        giveBack();
        return Fail(DDMERR_DEVICEID, 0);
    }
    // These fields come before the two calls below, which refuse to work unless m_open is set and
    // which read m_openFlags.
    m_device = index;
    m_openFlags = flags;
    m_open = 1;
    m_window = window;
    // The mode of an earlier opening is gone with its surfaces: the first mode is always set.
    m_width = m_height = m_bitDepth = m_refreshRate = 0;
    if (!SetCooperativeLevel(window, mode) || !SetDisplayMode(640, 480, 16, 0)) {
        // The first error is put aside and set again at the end, because the clean-up calls may
        // record errors of their own.
        int code = m_errorCode;
        DWORD detail = m_errorDetail;
        ReleaseDisplaySurfaces();
        ReleaseDirectDraw();
        m_window = nullptr;
        m_open = 0;
        m_fullScreen = 0;
        giveBack();
        SetError(code, detail);
        return 0;
    }
    m_active = GetForegroundWindow() == window;
    m_framesPerSecond = 0;
    m_frameCount = 0;
    m_frameTime = timeGetTime();
    return 1;
}

// The window styles go back first, while the DirectDraw object still exists, then the font, the
// records and the display surfaces are released, and only then the object they came from. Reset
// comes last, since the steps before it still need the members.
BOOL DirectDrawManager::Close()
{
    SetCooperativeLevel(m_window, DDM_WINDOWED);
    ReleaseFont();
    // Walks a copy of the list, so deleting a record may change m_records during the loop.
    for (TDDSURFACE* record : std::vector<TDDSURFACE*>(m_records))
        if (record)
            DeleteSurfaceRecord(record);
    if (m_primary || m_backBuffer)
        ReleaseDisplaySurfaces();
    ReleaseDirectDraw();
    // The window may have been forgotten on WM_CLOSE; the one subclassed gets its procedure back.
    if (m_subclass && m_subclassed)
        UnsubclassWindow(m_subclassed);
    m_open = 0;
    Reset();
    return 1;
}

BOOL DirectDrawManager::SetCooperativeLevel(HWND window, int mode)
{
    if (!m_open)
        return Fail(DDMERR_NOTOPEN, 0);
    if (!window)
        return Fail(DDMERR_BADPARAM, 1);
    if (!m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    DWORD level;
    if (mode == DDM_FULLSCREEN)
        level = kFullScreenLevel;
    else if (mode == DDM_WINDOWED)
        level = DDSCL_NORMAL;
    else
        return Fail(DDMERR_BADPARAM, 2);
    if (m_openFlags & 1)
        level |= 0x800;
    BOOL wasFullScreen = m_fullScreen;
    m_fullScreen = mode == DDM_FULLSCREEN;
    HRESULT hr = m_directDraw4->SetCooperativeLevel(window, level);
    if (FAILED(hr))
        return Fail(DDMERR_COOPERATIVE, static_cast<DWORD>(hr));
    // Styles are saved only on the way from windowed to full screen. Asking for full screen twice
    // would otherwise store the full-screen styles as the ones to go back to.
    if (!wasFullScreen && m_fullScreen) {
        m_savedStyle = GetWindowLongA(window, GWL_STYLE);
        m_savedExStyle = GetWindowLongA(window, GWL_EXSTYLE);
        SetWindowLongA(window, GWL_STYLE,
            static_cast<LONG>((static_cast<DWORD>(m_savedStyle) & kFullScreenStyleKeep) | WS_VISIBLE));
        SetWindowLongA(window, GWL_EXSTYLE,
            static_cast<LONG>((static_cast<DWORD>(m_savedExStyle) & ~kFullScreenExStyleDrop) | WS_EX_TOPMOST));
    } else if (wasFullScreen && !m_fullScreen) {
        SetWindowLongA(window, GWL_STYLE, m_savedStyle);
        SetWindowLongA(window, GWL_EXSTYLE, m_savedExStyle);
    }
    // A change of level can cost surfaces their memory, so they are restored right away.
    RestoreAllSurfaces();
    return 1;
}

// The order matters: the display surfaces go before the level changes, and SetDisplayMode builds
// new ones. m_switching makes SetDisplayMode go through although size and depth are unchanged, and
// keeps HandleWindowMessage from answering the window changes made on the way. SwitchToWindowed
// follows the same steps.
BOOL DirectDrawManager::SwitchToFullScreen()
{
    if (m_fullScreen)
        return 0;
    m_switching = 1;
    ReleaseDisplaySurfaces();
    SetCooperativeLevel(m_window, DDM_FULLSCREEN);
    SetDisplayMode(m_width, m_height, m_bitDepth, m_refreshRate);
    m_switching = 0;
    return 1;
}

BOOL DirectDrawManager::SwitchToWindowed()
{
    if (!m_fullScreen)
        return 0;
    m_switching = 1;
    ReleaseDisplaySurfaces();
    SetCooperativeLevel(m_window, DDM_WINDOWED);
    SetDisplayMode(m_width, m_height, m_bitDepth, m_refreshRate);
    m_switching = 0;
    return 1;
}

BOOL DirectDrawManager::ToggleFullScreen()
{
    if (m_fullScreen)
        SwitchToWindowed();
    else
        SwitchToFullScreen();
    return 1;
}

BOOL DirectDrawManager::SetDisplayMode(const DDMMode* mode)
{
    if (!mode || mode->size != 20)
        return Fail(DDMERR_BADPARAM, 1);
    return SetDisplayMode(mode->width, mode->height, mode->bitDepth, mode->refreshRate);
}

BOOL DirectDrawManager::SetDisplayMode(DWORD width, DWORD height, DWORD bitDepth, DWORD refreshRate)
{
    if (!m_open)
        return Fail(DDMERR_NOTOPEN, 0);
    if (!m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    // Holds m_changingMode at 1 until the function is left by whichever return, so that
    // HandleWindowMessage ignores the WM_DISPLAYCHANGE caused by the change itself.
    struct ChangingMode {
        BOOL& flag;
        explicit ChangingMode(BOOL& f) : flag(f) { flag = 1; }
        ~ChangingMode() { flag = 0; }
    } changing(m_changingMode);
    // In a window m_bitDepth holds the depth of the desktop, not the one asked for. After a
    // request for 16 bits on a 32-bit desktop the same request does not match and builds the
    // surfaces anew.
    if (!m_switching && width == m_width && height == m_height && bitDepth == m_bitDepth
        && refreshRate == m_refreshRate)
        return 1;
    ReleaseDisplaySurfaces();
    if (m_fullScreen) {
        HRESULT hr = m_directDraw4->SetDisplayMode(width, height, bitDepth, refreshRate, 1);
        if (FAILED(hr))
            return Fail(DDMERR_DISPLAYMODE, static_cast<DWORD>(hr));
    } else {
        DDSURFACEDESC2 desktop {};
        desktop.dwSize = sizeof desktop;
        // ReleaseDisplaySurfaces has just run, so m_primary is still set only if a reference to it
        // is held elsewhere. Otherwise a short-lived primary surface is made just to read the
        // desktop's size and format.
        if (m_primary) {
            m_primary->GetSurfaceDesc(&desktop);
        } else {
            DDSURFACEDESC2 d {};
            d.dwSize = sizeof d;
            d.dwFlags = DDSD_CAPS;
            d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
            IDirectDrawSurface4* temporary = nullptr;
            HRESULT hr = m_directDraw4->CreateSurface(&d, &temporary, nullptr);
            if (FAILED(hr))
                return Fail(DDMERR_CREATESURFACE, static_cast<DWORD>(hr));
            temporary->GetSurfaceDesc(&desktop);
            temporary->Release();
        }
        bitDepth = desktop.ddpfPixelFormat.dwRGBBitCount;
        // A window larger than the desktop in either direction gets the size of a listed mode
        // instead. FindBestMode wants strictly smaller ones: 1024 by 768 on an 800 by 600 desktop
        // can become 640 by 480, but not 800 by 600.
        if (desktop.dwWidth < width || desktop.dwHeight < height) {
            DWORD w = 0, h = 0, b = 0;
            FindBestMode(desktop.dwWidth, desktop.dwHeight, bitDepth, &w, &h, &b);
            // No listed mode fits the desktop: keep the mode there is rather than ask for no surface at all.
            if (w == 0 || h == 0)
                return Fail(DDMERR_DISPLAYMODE, 0);
            width = w;
            height = h;
            bitDepth = b;
        }
    }
    // Must be worked out before m_bitDepth takes the new value.
    m_depthChanged = bitDepth != m_bitDepth;
    m_width = width;
    m_height = height;
    m_bitDepth = bitDepth;
    m_refreshRate = refreshRate;
    CreateDisplaySurfaces();
    RestoreAllSurfaces();
    // Comes last, because resizing a subclassed window outside a switch comes back through
    // HandleWindowMessage as SetSize, which replaces the surfaces made above with ones of the
    // client area's size.
    if (!m_fullScreen)
        FitWindow(m_window, width, height);
    return 1;
}

BOOL DirectDrawManager::SetResolution(DWORD width, DWORD height)
{
    return SetDisplayMode(width, height, m_bitDepth, m_refreshRate);
}

// Rebuilds the surfaces without touching the display mode or the window. A zero side, as the
// client area of a minimised window has, changes nothing and keeps the present surfaces.
BOOL DirectDrawManager::SetSize(DWORD width, DWORD height)
{
    if (!width || !height)
        return 0;
    ReleaseDisplaySurfaces();
    m_width = width;
    m_height = height;
    CreateDisplaySurfaces();
    RestoreAllSurfaces();
    return 1;
}

// A candidate must beat the best so far in both width and height and stay below both limits, so
// the list order counts: after 640 by 480 a mode of 720 by 400 is passed over. No match is
// reported as zeros, not by the return value, and the outputs may be null.
BOOL DirectDrawManager::FindBestMode(DWORD maxWidth, DWORD maxHeight, DWORD bitDepth, DWORD* width, DWORD* height,
    DWORD* depth)
{
    DWORD bestWidth = 0, bestHeight = 0, bestDepth = 0;
    if (DDMDevice* device = Current()) {
        for (const DDMMode& m : device->modes) {
            if (m.bitDepth == bitDepth && m.width > bestWidth && m.width < maxWidth && m.height > bestHeight
                && m.height < maxHeight) {
                bestWidth = m.width;
                bestHeight = m.height;
                bestDepth = m.bitDepth;
            }
        }
    }
    if (width)
        *width = bestWidth;
    if (height)
        *height = bestHeight;
    if (depth)
        *depth = bestDepth;
    return 1;
}

BOOL DirectDrawManager::FitWindow(HWND window, DWORD width, DWORD height)
{
    if (!window)
        return Fail(DDMERR_BADPARAM, 1);
    // width and height are for the client area. AdjustWindowRectEx grows the rectangle outwards,
    // to a negative left and top for a framed window, hence the differences for the outer size.
    RECT r { 0, 0, static_cast<LONG>(width), static_cast<LONG>(height) };
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), GetMenu(window) != nullptr,
        static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    RECT work {};
    RECT placed {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(window, &placed);
    // Only a window past the left or top edge of the work area is pushed back: at left = -20 with
    // a work area from 0 it moves to 0. The right and bottom edges are not looked at.
    if (placed.left < work.left || placed.top < work.top) {
        SetWindowPos(window, nullptr, placed.left < work.left ? work.left : placed.left,
            placed.top < work.top ? work.top : placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 1;
}

// Callers release the old surfaces first, since m_primary and m_backBuffer are simply overwritten.
// Full screen prefers a flipping chain and falls back to the windowed layout, a primary and a back
// buffer of its own.
BOOL DirectDrawManager::CreateDisplaySurfaces()
{
    if (!m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    // Both low flag bits are needed for a 3D device; bit 0 alone still limits the full-screen
    // chain to one back buffer.
    const bool threeD = (m_openFlags & 3) == 3;
    const DWORD deviceCaps = threeD ? DDSCAPS_3DDEVICE : 0;
    auto offscreenBackBuffer = [&]() -> BOOL {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = m_width;
        d.dwHeight = m_height;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | deviceCaps;
        HRESULT hr = m_directDraw4->CreateSurface(&d, &m_backBuffer, nullptr);
        if (FAILED(hr)) {
            m_backBuffer = nullptr;
            return Fail(DDMERR_CREATESURFACE, static_cast<DWORD>(hr));
        }
        // Tells ReleaseDisplaySurfaces that this back buffer is not part of a chain and needs a
        // Release of its own.
        m_separateBackBuffer = 1;
        return 1;
    };
    auto plainPrimary = [&]() -> BOOL {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        HRESULT hr = m_directDraw4->CreateSurface(&d, &m_primary, nullptr);
        if (FAILED(hr)) {
            m_primary = nullptr;
            return Fail(DDMERR_CREATESURFACE, static_cast<DWORD>(hr));
        }
        return 1;
    };
    m_separateBackBuffer = 0;
    if (m_fullScreen) {
        bool chain = false;
        // Without flag bit 0 two back buffers are tried first and then one, as the longer chain
        // may not fit in video memory.
        for (DWORD count : { (m_openFlags & 1) ? 1u : 2u, 1u }) {
            DDSURFACEDESC2 d {};
            d.dwSize = sizeof d;
            d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
            d.dwBackBufferCount = count;
            d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | deviceCaps;
            if (SUCCEEDED(m_directDraw4->CreateSurface(&d, &m_primary, nullptr))) {
                chain = true;
                break;
            }
            m_primary = nullptr;
        }
        if (chain) {
            DDSCAPS2 caps {};
            caps.dwCaps = DDSCAPS_BACKBUFFER;
            HRESULT hr = m_primary->GetAttachedSurface(&caps, &m_backBuffer);
            if (FAILED(hr)) {
                m_backBuffer = nullptr;
                return Fail(DDMERR_ATTACHED, static_cast<DWORD>(hr));
            }
        } else if (!plainPrimary() || !offscreenBackBuffer()) {
            return 0;
        }
    } else if (!plainPrimary() || !offscreenBackBuffer()) {
        return 0;
    }
    AttachClippers(m_window);
    // New surface memory holds arbitrary contents, so the back buffer is cleared and shown before
    // the callback may draw on it.
    ClearSurface(m_backBuffer);
    Present();
    if (m_surfacesCreated)
        m_surfacesCreated(this);
    return 1;
}

BOOL DirectDrawManager::ReleaseDisplaySurfaces()
{
    ReleaseClippers();
    // A chain's back buffer goes with the chain; one of its own is released here.
    IDirectDrawSurface4* backBuffer = m_backBuffer;
    bool own = m_separateBackBuffer && backBuffer;
    ReleaseSurface(m_primary);
    if (own)
        backBuffer->Release();
    m_backBuffer = nullptr;
    return 1;
}

BOOL DirectDrawManager::GetAvailableVideoMemory(DWORD caps, DWORD* total, DWORD* free)
{
    if (!m_open)
        return Fail(DDMERR_NOTOPEN, 0);
    if (!total)
        return Fail(DDMERR_BADPARAM, 2);
    if (!free)
        return Fail(DDMERR_BADPARAM, 3);
    if (!m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    DDSCAPS2 c {};
    c.dwCaps = caps;
    HRESULT hr = m_directDraw4->GetAvailableVidMem(&c, total, free);
    if (FAILED(hr))
        return Fail(DDMERR_VIDEOMEMORY, static_cast<DWORD>(hr));
    return 1;
}

// ---- the window ----------------------------------------------------------------------------

BOOL DirectDrawManager::SubclassWindow(HWND window)
{
    if (!window)
        return Fail(DDMERR_BADPARAM, 1);
    // A window that already runs this procedure keeps it: the saved one would call itself.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == WindowProcedure)
        return 0;
    m_savedWndProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    m_savedUserData = GetWindowLongPtrA(window, GWLP_USERDATA);
    // The user data is set before the procedure: WindowProcedure finds its manager there and may
    // be called as soon as it is installed.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProcedure));
    m_subclassed = window;
    return 1;
}

BOOL DirectDrawManager::UnsubclassWindow(HWND window)
{
    if (!window)
        return Fail(DDMERR_BADPARAM, 1);
    if (!m_savedWndProc || window != m_subclassed)
        return 0;
    // Opposite order to SubclassWindow: WindowProcedure is taken out first, so it cannot read the
    // old user data as a manager.
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_savedWndProc));
    SetWindowLongPtrA(window, GWLP_USERDATA, m_savedUserData);
    m_savedWndProc = nullptr;
    m_savedUserData = 0;
    m_subclassed = nullptr;
    return 1;
}

// Windows calls this without an object, so the manager is taken from the window's user data. After
// the manager's own handling the saved procedure gets the message too, and its result is what
// Windows receives.
LRESULT DirectDrawManager::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<DirectDrawManager*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self || !self->m_savedWndProc)
        return DefWindowProcA(window, message, wParam, lParam);
    BOOL passOn = 1;
    LRESULT result = 0;
    self->HandleWindowMessage(window, message, wParam, lParam, &passOn, &result);
    return CallWindowProcA(self->m_savedWndProc, window, message, wParam, lParam);
}

BOOL DirectDrawManager::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL* passOn,
    LRESULT* result)
{
    if (!passOn)
        return Fail(DDMERR_BADPARAM, 5);
    if (!result)
        return Fail(DDMERR_BADPARAM, 6);
    *passOn = 1;
    *result = 0;
    switch (message) {
    case WM_PAINT:
        if (m_open && !m_fullScreen) {
            Present();
            return 1;
        }
        return 0;
    case WM_CLOSE:
        // Forgetting the window keeps later size and display changes from rebuilding surfaces for
        // it.
        if (window == m_window && m_window) {
            ReleaseDisplaySurfaces();
            m_window = nullptr;
        }
        return 1;
    case WM_ACTIVATEAPP:
        m_active = static_cast<BOOL>(wParam);
        // Another program may have taken the display in the meantime, and with it the surfaces'
        // memory.
        if (m_active)
            RestoreAllSurfaces();
        return 1;
    case kWindowPosChanged:
        // Ignored during a switch, where SetDisplayMode builds the surfaces itself. A plain move
        // arrives here as well and rebuilds them at the same size.
        if (m_open && window == m_window && !m_fullScreen && !m_switching) {
            RECT client {};
            GetClientRect(window, &client);
            SetSize(static_cast<DWORD>(client.right), static_cast<DWORD>(client.bottom));
            *passOn = 0;
            *result = 0;
        }
        return 1;
    case WM_DISPLAYCHANGE:
        // A change made by SetDisplayMode itself is skipped; only one from outside goes on.
        if (m_changingMode || !m_window || m_switching)
            return 0;
        for (auto& device : m_devices)
            RefreshMonitorInfo(device.get());
        if (m_fullScreen)
            return 0;
        // The stored size and depth are passed unchanged, so without this SetDisplayMode would
        // return at once and keep surfaces made for the old desktop. It also keeps FitWindow's
        // resizing from starting SetSize.
        m_switching = 1;
        SetDisplayMode(m_width, m_height, m_bitDepth, m_refreshRate);
        m_switching = 0;
        return 1;
    default:
        return 0;
    }
}
