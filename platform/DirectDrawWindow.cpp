#include "platform/DirectDrawWindow.h"

#include "log/Log.h"
#include "os/kernel.h"
#include "platform/DXError.h"
#include "platform/DirectX.h"
#include "platform/Input.h"

IDirectDrawSurface4* g_PrimarySurface = nullptr;
IDirectDrawSurface4* g_BackSurface = nullptr;
IDirectDrawSurface4* g_DepthSurface = nullptr;
CDirectDrawSurface g_BackBuffer;
CDirectDrawSurface g_DepthBuffer;

namespace {

CDirectDrawWindow* g_DirectDrawWindow = nullptr;
CRestoreCallback* g_restoreHook = nullptr;
// The back surface was made apart from the primary (an attached back buffer goes with the primary).
bool g_backSurfaceApart = false;

void Check(const char* context, HRESULT hr)
{
    if (hr != DD_OK)
        DXCheckDirectDraw(context, hr);
}

void ReleaseWindowSurfaces()
{
    if (g_DirectDrawWindow)
        g_DirectDrawWindow->ReleaseSurfaces();
}

// A program that ends without deleting its window (AppQuit from a handler)
// releases the window's surfaces before the wrappers above are destroyed.
struct WindowSurfacesAtExit {
    ~WindowSurfacesAtExit()
    {
        ReleaseWindowSurfaces();
        g_DXReleaseWindowSurfaces = nullptr;
    }
} g_windowSurfacesAtExit;

DDSURFACEDESC2 Description(DWORD flags, DWORD caps)
{
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.ddsCaps.dwCaps = caps;
    return d;
}

void CreateSurface(DDSURFACEDESC2& description, IDirectDrawSurface4** surface, const char* context)
{
    *surface = nullptr;
    HRESULT hr = g_DirectDraw->CreateSurface(&description, surface, nullptr);
    if (hr != DD_OK) {
        *surface = nullptr;
        DXCheckDirectDraw(context, hr);
    }
}

void CreateApart(int width, int height, DWORD caps)
{
    DDSURFACEDESC2 back = Description(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, caps);
    back.dwWidth = static_cast<DWORD>(width);
    back.dwHeight = static_cast<DWORD>(height);
    CreateSurface(back, &g_BackSurface, "CDirectDrawWindow::Open");
    g_backSurfaceApart = true;
}

void AttachedBackBuffer()
{
    DDSCAPS2 caps { DDSCAPS_BACKBUFFER, 0, 0, 0 };
    HRESULT hr = g_PrimarySurface->GetAttachedSurface(&caps, &g_BackSurface);
    if (hr != DD_OK) {
        g_BackSurface = nullptr;
        DXCheckDirectDraw("CDirectDrawWindow::Open", hr);
    }
    g_backSurfaceApart = false;
}

bool IsFullScreen(const CMSWindowBase* window)
{
    return window->m_mode & DXMODE_FULLSCREEN;
}

// The activation: devices acquired, the cooperative level waited for (a
// bounded time), surfaces restored; or devices unacquired. The restore hook
// learns which from IsActive().
void ActivateApp(CMSWindowBase* base, CDirectDrawWindow* display, bool active)
{
    static unsigned changes = 0;
    if (!base || base->m_active == active)
        return;
    base->m_active = active;
    const unsigned change = ++changes;
    if (!display || display->m_opening)
        return;
    if (!active) {
        if (g_KeyboardDevice.m_device)
            g_KeyboardDevice.m_device->Unacquire();
        if (g_MouseDevice.m_device)
            g_MouseDevice.m_device->Unacquire();
        InvokeCallback(g_restoreHook, display);
        return;
    }
    if (g_KeyboardDevice.m_device)
        g_KeyboardDevice.m_device->Acquire();
    if (g_MouseDevice.m_device)
        g_MouseDevice.m_device->Acquire();
    DXReadOwedInput();
    // A handler of that input may have sent the foreground away (and back) again: that
    // change has done what this one would.
    if (change != changes || !g_DirectDraw)
        return;
    HRESULT waitedFor = IsFullScreen(display) ? DDERR_NOEXCLUSIVEMODE : DDERR_EXCLUSIVEMODEALREADYSET;
    DWORD start = timeGetTime();
    HRESULT hr = g_DirectDraw->TestCooperativeLevel();
    while (hr == waitedFor) {
        if (timeGetTime() - start >= DX_ACTIVATION_WAIT_MS) {
            Log("Erreur ( CDirectDrawWindow \\ DXWindowProc ) : Le mode d'affichage n'est pas rendu\n");
            return;
        }
        Sleep(1);
        hr = g_DirectDraw->TestCooperativeLevel();
    }
    if (hr != DD_OK)
        return;
    display->RestoreAllSurfaces();
    InvokeCallback(g_restoreHook, display);
    if (IsFullScreen(display))
        display->Clear(CColor(), false);
}

} // namespace

CDirectDrawWindow::CDirectDrawWindow()
{
    g_DirectDrawWindow = this;
    g_DXReleaseWindowSurfaces = ReleaseWindowSurfaces;
}

CDirectDrawWindow::~CDirectDrawWindow()
{
    if (m_window)
        SetWindowLongPtrA(m_window, DXWINDOW_DISPLAY_OFFSET, 0);
    DXReleaseAll();
    if (g_DirectDrawWindow == this) {
        g_DirectDrawWindow = nullptr;
        g_DXReleaseWindowSurfaces = nullptr;
    }
}

CDirectDrawWindow* DXGetDirectDrawWindow()
{
    return g_DirectDrawWindow;
}

void DXSetRestoreHook(const CRestoreCallback* hook)
{
    StoreCallback(g_restoreHook, hook);
}

void CDirectDrawWindow::Open(int width, int height, const CPixelFormat& screenFormat, uint32_t mode,
    const CPixelFormat& depthFormat, const char* name)
{
    m_opening = true;
    const DXDriverRecord* driver = CDirectDraw::GetDriver();
    if (!driver || !g_DirectDraw) {
        m_opening = false;
        DXCheckDirectDraw("CDirectDrawWindow::Open", DDERR_NOTINITIALIZED);
    }
    if (!(driver->hardware.dwCaps2 & DDCAPS2_CANRENDERWINDOWED))
        mode |= DXMODE_FULLSCREEN;
    const DXDeviceRecord* device = CDirect3D::GetDevice();
    if (!device)
        mode &= ~DXMODE_DIRECT3D;
    CMSWindowBase::Open(width, height, screenFormat, mode, DXWindowProc, DXDispatch, name);
    SetWindowLongPtrA(m_window, DXWINDOW_DISPLAY_OFFSET, reinterpret_cast<LONG_PTR>(this));

    CreateKeyboard(mode);
    CreateMouse(mode);
    g_CursorLimits = CScreenRect(0, 0, width - 1, height - 1);

    DWORD memory = device && device->IsHardware() ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    bool direct3D = mode & DXMODE_DIRECT3D;
    if (mode & DXMODE_FULLSCREEN) {
        Check("CDirectDrawWindow::Open",
            g_DirectDraw->SetCooperativeLevel(
                m_window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE));
        Check("CDirectDrawWindow::Open",
            g_DirectDraw->SetDisplayMode(
                static_cast<DWORD>(width), static_cast<DWORD>(height), screenFormat.bpp, 0, 0));
        if (direct3D) {
            DDSURFACEDESC2 primary = Description(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                memory | DDSCAPS_3DDEVICE | DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
            primary.dwBackBufferCount = 1;
            CreateSurface(primary, &g_PrimarySurface, "CDirectDrawWindow::Open");
            AttachedBackBuffer();
            g_BackBuffer.InitializeFromSurface(g_BackSurface);
            CreateZBuffer(width, height, depthFormat);
            CreateD3DDevice();
            CreateViewport(width, height);
        } else {
            DDSURFACEDESC2 primary = Description(
                DDSD_CAPS | DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
            primary.dwBackBufferCount = 2;
            if (g_DirectDraw->CreateSurface(&primary, &g_PrimarySurface, nullptr) != DD_OK) {
                g_PrimarySurface = nullptr;
                primary.dwBackBufferCount = 1;
                if (g_DirectDraw->CreateSurface(&primary, &g_PrimarySurface, nullptr) != DD_OK) {
                    g_PrimarySurface = nullptr;
                    // No flipping chain: a single primary, and an off-screen back
                    // buffer presented by a blit.
                    m_mode = DXMODE_FULLSCREEN | DXMODE_OFFSCREEN;
                    DDSURFACEDESC2 single = Description(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
                    CreateSurface(single, &g_PrimarySurface, "CDirectDrawWindow::Open");
                }
            }
            if (m_mode & DXMODE_OFFSCREEN)
                CreateApart(width, height, DDSCAPS_OFFSCREENPLAIN);
            else
                AttachedBackBuffer();
            g_BackBuffer.InitializeFromSurface(g_BackSurface);
        }
    } else {
        Check("CDirectDrawWindow::Open", g_DirectDraw->SetCooperativeLevel(m_window, DDSCL_NORMAL));
        if (direct3D) {
            DDSURFACEDESC2 primary
                = Description(DDSD_CAPS, memory | DDSCAPS_3DDEVICE | DDSCAPS_PRIMARYSURFACE);
            CreateSurface(primary, &g_PrimarySurface, "CDirectDrawWindow::Open");
            CreateApart(width, height, memory | DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN);
            g_BackBuffer.InitializeFromSurface(g_BackSurface);
            CreateZBuffer(width, height, depthFormat);
            CreateD3DDevice();
            CreateViewport(width, height);
        } else {
            DDSURFACEDESC2 primary = Description(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
            CreateSurface(primary, &g_PrimarySurface, "CDirectDrawWindow::Open");
            CreateApart(width, height, DDSCAPS_OFFSCREENPLAIN);
            g_BackBuffer.InitializeFromSurface(g_BackSurface);
        }
        CreateClipper();
    }
    m_opening = false;
    Clear(CColor(), false);
}

void CDirectDrawWindow::CreateZBuffer(int width, int height, const CPixelFormat& depthFormat)
{
    const DXDeviceRecord* device = CDirect3D::GetDevice();
    if (!device || !(depthFormat.flags & (PF_DEPTH | PF_STENCIL)))
        return;
    bool hardware = device->IsHardware();
    const D3DDEVICEDESC& description = hardware ? device->hardware : device->software;
    if (description.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR)
        return;
    DDSURFACEDESC2 depth = Description(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT,
        (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY) | DDSCAPS_ZBUFFER);
    depth.dwWidth = static_cast<DWORD>(width);
    depth.dwHeight = static_cast<DWORD>(height);
    depth.ddpfPixelFormat = PixelFormatToDDPixelFormat(depthFormat);
    CreateSurface(depth, &g_DepthSurface, "CDirectDrawWindow::CreateZBuffer");
    Check("CDirectDrawWindow::CreateZBuffer", g_BackSurface->AddAttachedSurface(g_DepthSurface));
    g_DepthBuffer.InitializeFromSurface(g_DepthSurface);
}

void CDirectDrawWindow::CreateD3DDevice()
{
    const DXDeviceRecord* device = CDirect3D::GetDevice();
    HRESULT hr = device && g_Direct3D && device->guid
        ? g_Direct3D->CreateDevice(*device->guid, g_BackSurface, &g_D3DDevice, nullptr)
        : DDERR_NODIRECTDRAWHW;
    if (hr != DD_OK) {
        g_D3DDevice = nullptr;
        DXCheckDirectDraw("CDirectDrawWindow::CreateD3DDevice", hr);
    }
}

void CDirectDrawWindow::CreateViewport(int width, int height)
{
    const char* context = "CDirectDrawWindow::CreateViewport";
    g_D3DViewportData = D3DVIEWPORT2 {};
    g_D3DViewportData.dwSize = 44;
    // The record only: the viewport is made below.
    CDirect3DViewport::Release();
    CDirect3DViewport::Viewport(CScreenRect(0, 0, width - 1, height - 1));
    HRESULT hr = g_Direct3D->CreateViewport(&g_D3DViewport, nullptr);
    if (hr != DD_OK) {
        g_D3DViewport = nullptr;
        DXCheckDirectDraw(context, hr);
    }
    Check(context, g_D3DDevice->AddViewport(g_D3DViewport));
    Check(context, g_D3DDevice->SetCurrentViewport(g_D3DViewport));
    Check(context, g_D3DViewport->SetViewport2(&g_D3DViewportData));
}

void CDirectDrawWindow::CreateClipper()
{
    const char* context = "CDirectDrawWindow::Open";
    IDirectDrawClipper* clipper = nullptr;
    HRESULT hr = DirectDrawCreateClipper(0, &clipper, nullptr);
    if (hr != DD_OK)
        DXCheckDirectDraw(context, hr);
    hr = clipper->SetHWnd(0, m_window);
    if (hr == DD_OK)
        hr = g_PrimarySurface->SetClipper(clipper);
    clipper->Release();
    Check(context, hr);
}

void CDirectDrawWindow::Flip()
{
    if (m_minimised || !g_PrimarySurface || !g_BackSurface)
        return;
    DWORD start = timeGetTime();
    for (;;) {
        HRESULT hr;
        if (m_mode & DXMODE_FULLSCREEN) {
            if (m_mode & DXMODE_OFFSCREEN)
                hr = g_PrimarySurface->Blt(nullptr, g_BackSurface, nullptr, DDBLT_WAIT, nullptr);
            else
                hr = g_PrimarySurface->Flip(nullptr, DDFLIP_WAIT);
        } else {
            hr = g_PrimarySurface->Blt(&m_screenRect, g_BackSurface, nullptr, DDBLT_WAIT, nullptr);
        }
        if (hr == DD_OK)
            return;
        bool flipping = (m_mode & DXMODE_FULLSCREEN) && !(m_mode & DXMODE_OFFSCREEN);
        bool retry = hr == DDERR_SURFACELOST || (hr == DDERR_SURFACEBUSY && flipping);
        if (!retry)
            DXCheckDirectDraw("CDirectDrawWindow::Flip", hr);
        if (timeGetTime() - start >= DX_FLIP_RETRY_MS) {
            Log("Erreur ( CDirectDrawWindow \\ Flip ) : %s, image perdue\n",
                hr == DDERR_SURFACELOST ? "Surface perdue" : "Surface occupee");
            return;
        }
        if (hr == DDERR_SURFACELOST)
            RestoreAllSurfaces();
        Sleep(1);
    }
}

void CDirectDrawWindow::Clear(CColor colour, bool depthOnly)
{
    if (g_D3DViewport) {
        D3DRECT rect { static_cast<LONG>(g_D3DViewportData.dwX), static_cast<LONG>(g_D3DViewportData.dwY),
            static_cast<LONG>(g_D3DViewportData.dwX + g_D3DViewportData.dwWidth),
            static_cast<LONG>(g_D3DViewportData.dwY + g_D3DViewportData.dwHeight) };
        DWORD flags;
        if (!depthOnly)
            flags = D3DCLEAR_TARGET | (g_DepthSurface ? D3DCLEAR_ZBUFFER : 0);
        else if (g_DepthSurface)
            flags = D3DCLEAR_ZBUFFER;
        else
            return;
        Check("CDirectDrawWindow::Clear", g_D3DViewport->Clear2(1, &rect, flags, colour.Value(), 1.0f, 0));
        return;
    }
    ::Clear(&g_BackBuffer, colour);
}

void CDirectDrawWindow::ReleaseSurfaces()
{
    g_BackBuffer.Release();
    g_DepthBuffer.Release();
    if (g_backSurfaceApart && g_BackSurface)
        g_BackSurface->Release();
    if (g_DepthSurface)
        g_DepthSurface->Release();
    if (g_PrimarySurface)
        g_PrimarySurface->Release();
    g_PrimarySurface = g_BackSurface = g_DepthSurface = nullptr;
    g_backSurfaceApart = false;
}

void CDirectDrawWindow::RestoreAllSurfaces()
{
    if (g_DirectDraw)
        g_DirectDraw->RestoreAllSurfaces();
}

bool CDirectDrawWindow::IsActive()
{
    if (!m_active || !g_DirectDraw)
        return false;
    const HRESULT hr = g_DirectDraw->TestCooperativeLevel();
    // Only the answers that say another application has the display hold the frames back:
    // any other failure is said once and the frame runs (its own calls say what fails),
    // so that a failing test never stops the game for good.
    if (hr == DDERR_NOEXCLUSIVEMODE || hr == DDERR_EXCLUSIVEMODEALREADYSET || hr == DDERR_WRONGMODE)
        return false;
    if (hr != DD_OK && !m_cooperativeFailureSaid) {
        m_cooperativeFailureSaid = true;
        Log("Erreur ( CDirectDrawWindow \\ IsActive ) : TestCooperativeLevel a echoue (0x%08X) !", unsigned(hr));
    }
    return true;
}

CDirectDrawSurface* CDirectDrawWindow::GetBackBuffer()
{
    return &g_BackBuffer;
}

LRESULT DXWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* base = reinterpret_cast<CMSWindowBase*>(GetWindowLongPtrA(window, DXWINDOW_BASE_OFFSET));
    auto* display = reinterpret_cast<CDirectDrawWindow*>(GetWindowLongPtrA(window, DXWINDOW_DISPLAY_OFFSET));
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        if (base) {
            if (message == WM_SIZE && wParam == SIZE_MINIMIZED)
                base->m_minimised = true;
            else if (message == WM_SIZE && (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED))
                base->m_minimised = false;
            base->UpdateScreenRect();
        }
        return 0;
    case WM_ACTIVATE:
        return 0;
    case WM_PAINT:
        if (display && !IsFullScreen(display))
            display->Flip();
        DefWindowProcA(window, message, wParam, lParam);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ACTIVATEAPP:
        ActivateApp(base, display, wParam != 0);
        return 0;
    case WM_SETCURSOR:
        if (base && base->m_active)
            SetCursor(nullptr);
        return 0;
    case WM_GETMINMAXINFO:
        if (base && !base->m_minimised && lParam) {
            RECT rect {};
            GetWindowRect(window, &rect);
            POINT size { rect.right - rect.left, rect.bottom - rect.top };
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMaxSize = size;
            info->ptMinTrackSize = size;
            info->ptMaxTrackSize = size;
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_DISPLAYCHANGE:
        if (display && !IsFullScreen(display) && g_DirectDraw
            && g_DirectDraw->TestCooperativeLevel() == DDERR_WRONGMODE)
            display->Flip();
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
