#include "platform/DXError.h"
#include "platform/Exception.h"
#include "window_fixture.h"

#include <vector>

namespace {

using WindowTest = WindowFixture;

std::vector<bool> g_hookCalls; // IsActive() at each call
void RestoreHook(CDirectDrawWindow* window)
{
    g_hookCalls.push_back(window->IsActive());
}

// Called after Open, so the activation that Open causes is not in the list. The hook object is
// local and dies on return, so DXSetRestoreHook has to keep a copy of it.
void InstallHook()
{
    g_hookCalls.clear();
    CFunctionCallback<CDirectDrawWindow*> hook(RestoreHook);
    DXSetRestoreHook(&hook);
}

// DirectInput gives no state for a device that is not acquired, so the result of the read answers
// the question. The buffer size has to match the device's data format: a DIMOUSESTATE for the
// mouse and 256 bytes for the keyboard, which is what every other device is taken for.
bool Acquired(CDirectInputDevice& device)
{
    DIMOUSESTATE mouse;
    BYTE keys[256];
    if (device.m_device == g_MouseDevice.m_device)
        return device.m_device->GetDeviceState(sizeof mouse, &mouse) == DI_OK;
    return device.m_device->GetDeviceState(sizeof keys, keys) == DI_OK;
}

TEST_F(WindowTest, OpensAWindowedDisplayWithItsClientAreaOnTheScreen)
{
    Open();
    ASSERT_TRUE(IsWindow(m_window->m_window));
    EXPECT_TRUE(m_window->m_opened);
    EXPECT_FALSE(m_window->m_opening);
    EXPECT_TRUE(m_window->IsActive());
    RECT client;
    GetClientRect(m_window->m_window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(m_window->m_screenRect.right - m_window->m_screenRect.left, 640);
    EXPECT_GE(m_window->m_screenRect.left, 0);
    DWORD style = static_cast<DWORD>(GetWindowLongA(m_window->m_window, GWL_STYLE));
    EXPECT_EQ(style & (WS_POPUP | WS_MAXIMIZEBOX), 0u);
    // WS_CAPTION is made of two style bits, so the test compares with the whole value; a nonzero
    // result could come from the border bit alone.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(GetWindowLongPtrA(m_window->m_window, DXWINDOW_DISPLAY_OFFSET),
        reinterpret_cast<LONG_PTR>(m_window.get()));
    EXPECT_EQ(m_window->GetBackBuffer()->m_width, 640u);
    EXPECT_NE(g_PrimarySurface, nullptr);
    EXPECT_EQ(g_D3DViewport, nullptr);
    EXPECT_TRUE(g_WindowTask.IsScheduled());
}

TEST_F(WindowTest, FlipShowsTheBackBufferScaledIntoTheWindowsImage)
{
    Open();
    m_window->Clear(CColor(255, 0, 0, 255), false);
    m_window->Flip();
    int width = 0, height = 0;
    const uint32_t* frame = OsLastFrame(&width, &height);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // The middle pixel, row 240 and column 320. Full red is 31 in the five bits of the back buffer
    // and has to come out as 0xFF, not as 0xF8.
    EXPECT_EQ(frame[240 * 640 + 320], 0xFF0000u);
    EXPECT_EQ(OsPresentedFrames(), 1u);
}

TEST_F(WindowTest, FullScreenFlipsTheChainAndPresentsTheDisplayMode)
{
    Open(DXMODE_FULLSCREEN);
    DWORD style = static_cast<DWORD>(GetWindowLongA(m_window->m_window, GWL_STYLE));
    EXPECT_NE(style & WS_POPUP, 0u);
    m_window->Clear(CColor(0, 255, 0, 255), false);
    m_window->Flip();
    int width = 0, height = 0;
    const uint32_t* frame = OsLastFrame(&width, &height);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(frame[0], 0x00FF00u);
    // Full screen presents by flipping the surface chain, whereas the windowed display copies with
    // Blt; the count shows which path was taken.
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Flip"), 1u);
}

TEST_F(WindowTest, ADriverThatCannotRenderWindowedOpensFullScreen)
{
    // Has to be changed before Open, which reads the driver's abilities. The windowed request is
    // then not refused: the mode kept in the window gains the full-screen bit.
    dxstandin::GetMachine().drivers[0].hardware.dwCaps2 &= ~DDCAPS2_CANRENDERWINDOWED;
    Open(0);
    EXPECT_TRUE(m_window->m_mode & DXMODE_FULLSCREEN);
}

TEST_F(WindowTest, ADirect3DRequestWithoutADeviceOpensA2DDisplay)
{
    // The fixture's Open selects the software display, which has no Direct3D device, so the window
    // drops the bit from its mode and carries on in 2D.
    Open(DXMODE_DIRECT3D);
    EXPECT_FALSE(m_window->m_mode & DXMODE_DIRECT3D);
    EXPECT_EQ(g_D3DViewport, nullptr);
    EXPECT_EQ(g_DepthSurface, nullptr);
    m_window->Clear(CColor(), true); // no depth buffer: the back buffer's clear
}

TEST_F(WindowTest, ADirect3DDisplayHasItsDeviceViewportAndDepthBuffer)
{
    for (uint32_t mode : { uint32_t(DXMODE_DIRECT3D), uint32_t(DXMODE_DIRECT3D | DXMODE_FULLSCREEN) }) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(DXCheckHardwareDisplay("display", "Direct3D HAL"));
        m_window = std::make_unique<CDirectDrawWindow>();
        CPixelFormat depth = PixelFormatFromDDPixelFormat(dxstandin::DepthFormat(16, 0xFFFF, 0));
        m_window->Open(640, 480, PixelFormatFromId(PFID_R5G6B5), mode, depth, "Morvane test");
        Inject(OsEventType::FocusGained);
        EXPECT_TRUE(m_window->m_mode & DXMODE_DIRECT3D);
        EXPECT_NE(g_D3DDevice, nullptr);
        ASSERT_NE(g_D3DViewport, nullptr);
        EXPECT_NE(g_DepthSurface, nullptr);
        // The size of a D3DVIEWPORT2: eleven fields of four bytes.
        EXPECT_EQ(g_D3DViewportData.dwSize, 44u);
        EXPECT_EQ(g_D3DViewportData.dwWidth, 640u);
        EXPECT_EQ(g_D3DViewportData.dvClipY, 1.0f);
        // With true, a Direct3D display clears its depth buffer alone; the blue in the frame below
        // comes from the second call.
        m_window->Clear(CColor(0, 0, 255, 255), true);
        m_window->Clear(CColor(0, 0, 255, 255), false);
        m_window->Flip();
        EXPECT_EQ(OsLastFrame(nullptr, nullptr)[0], 0x0000FFu);
        m_window.reset();
        Clean();
    }
}

TEST_F(WindowTest, WithoutAnyFlippingChainTheFullScreenBackBufferIsBlitted)
{
    // Fails the first two calls: the chain with two back buffers, then the one with a single back
    // buffer. The third attempt makes a separate back buffer, which the mode records as
    // DXMODE_OFFSCREEN.
    dxstandin::FailCall("IDirectDraw4::CreateSurface", DDERR_OUTOFVIDEOMEMORY, 2);
    Open(DXMODE_FULLSCREEN);
    EXPECT_EQ(m_window->m_mode, uint32_t(DXMODE_FULLSCREEN | DXMODE_OFFSCREEN));
    m_window->Flip();
    EXPECT_EQ(OsPresentedFrames(), 1u);
}

TEST_F(WindowTest, ActivationAcquiresRestoresAndCallsTheHook)
{
    Open();
    InstallHook();
    Inject(OsEventType::FocusLost);
    EXPECT_FALSE(m_window->m_active);
    EXPECT_FALSE(Acquired(g_KeyboardDevice));
    EXPECT_FALSE(Acquired(g_MouseDevice));
    // Counted after the loss, so the difference below belongs to the return alone.
    unsigned restores = dxstandin::CallCount("IDirectDraw4::RestoreAllSurfaces");
    Inject(OsEventType::FocusGained);
    EXPECT_TRUE(Acquired(g_KeyboardDevice));
    EXPECT_TRUE(Acquired(g_MouseDevice));
    EXPECT_EQ(dxstandin::CallCount("IDirectDraw4::RestoreAllSurfaces"), restores + 1);
    // The hook is called in both directions, and at each call IsActive() already gives the new
    // state.
    EXPECT_EQ(g_hookCalls, (std::vector<bool> { false, true }));

    // The same state again does nothing.
    SendMessageA(m_window->m_window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(g_hookCalls.size(), 2u);
    // While opening, activation changes update the flag only.
    m_window->m_opening = true;
    SendMessageA(m_window->m_window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(m_window->m_active);
    EXPECT_EQ(g_hookCalls.size(), 2u);
    // The deactivation just sent would normally have released the keyboard; still having it shows
    // that only the flag changed.
    EXPECT_TRUE(Acquired(g_KeyboardDevice));
    m_window->m_opening = false;
}

TEST_F(WindowTest, TheActivationWaitEndsAfterABoundedTime)
{
    Open();
    InstallHook();
    Inject(OsEventType::FocusLost);
    // The application gets the foreground back but not the display, so the return has to wait for
    // it, and gives up in the end.
    dxstandin::GetMachine().exclusiveTaken = true; // another application keeps the display
    DWORD start = m_time.m_ms;
    Inject(OsEventType::FocusGained);
    // The wait is measured on the fake clock, which the waiting itself moves on, so the bound is
    // checked without spending real time.
    EXPECT_GE(m_time.m_ms - start, DX_ACTIVATION_WAIT_MS);
    EXPECT_EQ(g_hookCalls.size(), 1u); // only the deactivation's
    EXPECT_FALSE(m_window->IsActive());
    dxstandin::GetMachine().exclusiveTaken = false;
    // No event arrives between this check and the one before, so the answer follows the state of
    // the display at the time of the call and not just the last activation message.
    EXPECT_TRUE(m_window->IsActive());
}

// The foreground goes again while the input owed from before the absence is read as it
// comes back (a key's handler loses it): that return is over there. Nothing is restored
// for a display that is away again, and the next return restores it once.
void LoseTheForegroundAgain(void*)
{
    OsEvent event { OsEventType::FocusLost };
    OsInjectEvent(event);
}

void LoseTheForegroundAndComeBack(void*)
{
    // Taken out before the events go in, because the return nested in this handler may read more
    // keys and would otherwise enter it again.
    StoreCallback<void*>(g_KeyDownHandler, nullptr);
    LoseTheForegroundAgain(nullptr);
    OsEvent event { OsEventType::FocusGained };
    OsInjectEvent(event);
}

TEST_F(WindowTest, AReturnCutShortByTheForegroundGoingAgainRestoresNothing)
{
    Open();
    InstallHook();
    Key(30, true);
    g_KeyboardDevice.m_device->Unacquire();
    // With the device released and every Acquire refused, the dispatch below cannot read the press
    // of key 30, which therefore waits for the next return.
    distandin::FailCall("IDirectInputDevice2A::Acquire", DIERR_OTHERAPPHASPRIO, distandin::kAlways);
    DXDispatch(nullptr); // the keyboard's read is owed
    // Lifts the refusal so that the coming return can acquire the keyboard; the key press is still
    // waiting, as the check of g_KeyStates shows.
    distandin::Reset();
    Inject(OsEventType::FocusLost);
    // Installed after the loss, so the key read during the return is what calls it.
    CFunctionCallback<void*> away(LoseTheForegroundAgain);
    StoreCallback<void*>(g_KeyDownHandler, &away);
    const unsigned restores = dxstandin::CallCount("IDirectDraw4::RestoreAllSurfaces");
    // The return acquires the keyboard and reads key 30, whose handler injects another loss. When
    // the handler comes back, the outer return must look at the active state again before it
    // restores anything.
    Inject(OsEventType::FocusGained);
    StoreCallback<void*>(g_KeyDownHandler, nullptr);
    EXPECT_EQ(g_KeyStates[30], 1);
    EXPECT_FALSE(m_window->m_active);
    EXPECT_EQ(dxstandin::CallCount("IDirectDraw4::RestoreAllSurfaces"), restores);
    // One entry from each of the two losses. The return that was cut short adds none.
    EXPECT_EQ(g_hookCalls, (std::vector<bool> { false, false }));

    // No input is owed and no handler is set now, so this return runs to its end and makes up for
    // the one cut short.
    Inject(OsEventType::FocusGained);
    EXPECT_TRUE(m_window->IsActive());
    EXPECT_EQ(dxstandin::CallCount("IDirectDraw4::RestoreAllSurfaces"), restores + 1);
    EXPECT_EQ(g_hookCalls, (std::vector<bool> { false, false, true }));
    EXPECT_EQ(g_KeyStates[30], 1); // read once

    // Away and back again within the handler: the inner return restores, once.
    Key(31, true);
    g_KeyboardDevice.m_device->Unacquire();
    distandin::FailCall("IDirectInputDevice2A::Acquire", DIERR_OTHERAPPHASPRIO, distandin::kAlways);
    DXDispatch(nullptr);
    distandin::Reset();
    Inject(OsEventType::FocusLost);
    CFunctionCallback<void*> awayAndBack(LoseTheForegroundAndComeBack);
    StoreCallback<void*>(g_KeyDownHandler, &awayAndBack);
    Inject(OsEventType::FocusGained);
    StoreCallback<void*>(g_KeyDownHandler, nullptr);
    EXPECT_TRUE(m_window->IsActive());
    EXPECT_EQ(dxstandin::CallCount("IDirectDraw4::RestoreAllSurfaces"), restores + 2);
    // The last three entries are the injected loss, the loss inside the handler and the return
    // inside it. The outer return finds its work done and adds neither a restore nor a hook call,
    // so the restores come to two in all.
    EXPECT_EQ(g_hookCalls, (std::vector<bool> { false, false, true, false, false, true }));
}

TEST_F(WindowTest, FlipRestoresALostSurfaceAndPresentsAgain)
{
    Open();
    // Only the first copy reports a lost surface: Flip restores the surfaces and copies again, so
    // the frame is delayed but not dropped.
    dxstandin::FailCall("IDirectDrawSurface4::Blt", DDERR_SURFACELOST, 1);
    unsigned restores = dxstandin::CallCount("IDirectDraw4::RestoreAllSurfaces");
    m_window->Flip();
    EXPECT_EQ(dxstandin::CallCount("IDirectDraw4::RestoreAllSurfaces"), restores + 1);
    EXPECT_EQ(OsPresentedFrames(), 1u);
}

TEST_F(WindowTest, FlipRetriesForABoundedTimeThenDropsTheFrame)
{
    Open();
    dxstandin::FailCall("IDirectDrawSurface4::Blt", DDERR_SURFACELOST, dxstandin::kAlways);
    DWORD start = m_time.m_ms;
    // A surface that stays lost is no error to the caller. Once the retry time is over the frame
    // is given up quietly.
    EXPECT_NO_THROW(m_window->Flip());
    EXPECT_GE(m_time.m_ms - start, DX_FLIP_RETRY_MS);
    EXPECT_EQ(OsPresentedFrames(), 0u);

    // Removes the standing failure first, so the next one is met on its own. A bad rectangle
    // cannot be cured by waiting, so Flip throws instead of trying again.
    dxstandin::ClearFailures();
    dxstandin::FailCall("IDirectDrawSurface4::Blt", DDERR_INVALIDRECT, 1);
    EXPECT_THROW(m_window->Flip(), Morvane::CDirectDrawException);
}

TEST_F(WindowTest, FullScreenRetriesABusyFlip)
{
    Open(DXMODE_FULLSCREEN);
    dxstandin::FailCall("IDirectDrawSurface4::Flip", DDERR_SURFACEBUSY, 3);
    m_window->Flip();
    // Three refusals and the call that succeeds. A busy surface is tried again, and just one frame
    // comes out.
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Flip"), 4u);
    EXPECT_EQ(OsPresentedFrames(), 1u);
}

TEST_F(WindowTest, AMinimisedWindowPresentsNothing)
{
    Open();
    Inject(OsEventType::Minimised);
    EXPECT_TRUE(m_window->m_minimised);
    m_window->Flip();
    EXPECT_EQ(OsPresentedFrames(), 0u);
    Inject(OsEventType::Restored);
    EXPECT_FALSE(m_window->m_minimised);
    // A paint message presents the back buffer of a windowed display.
    SendMessageA(m_window->m_window, WM_PAINT, 0, 0);
    EXPECT_EQ(OsPresentedFrames(), 1u);
}

TEST_F(WindowTest, WindowProcedureKeepsTheSizeAndTheScreenSaverAway)
{
    Open();
    HWND window = m_window->m_window;
    MINMAXINFO info {};
    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT rect;
    GetWindowRect(window, &rect);
    // Smallest and largest size are both the present outer size, borders included, so the user
    // cannot resize the window. That is why the comparison is with the window rectangle and not
    // with the client area.
    EXPECT_EQ(info.ptMaxTrackSize.x, rect.right - rect.left);
    EXPECT_EQ(info.ptMinTrackSize.y, rect.bottom - rect.top);
    EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    // Windows uses the low four bits of this parameter itself, so the procedure has to mask them
    // off before it compares the command; the added 2 checks that it does.
    EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    // A nonzero answer says the background is dealt with, so the system does not erase the
    // picture.
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, 0, 0), 1);
    // The system cursor is hidden over the active window.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), HTCLIENT);
    EXPECT_EQ(GetCursor(), nullptr);
}

TEST_F(WindowTest, ASecondOpenRestylesTheSameWindow)
{
    Open();
    HWND window = m_window->m_window;
    IDirectInputDevice2A* keyboard = g_KeyboardDevice.m_device;
    ASSERT_TRUE(DXCheckSoftwareDisplay("display")); // releases every DirectX object
    m_window->Open(
        800, 600, PixelFormatFromId(PFID_R5G6B5), DXMODE_FULLSCREEN, CPixelFormat(), "Morvane test");
    // The second Open works on what is there: the window handle and the keyboard device stay the
    // same, while the style, the surfaces and the cursor limits follow the new mode.
    EXPECT_EQ(m_window->m_window, window);
    EXPECT_EQ(g_KeyboardDevice.m_device, keyboard);
    EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & static_cast<LONG>(WS_POPUP), 0);
    EXPECT_EQ(m_window->GetBackBuffer()->m_width, 800u);
    // The limits are inclusive, so a width of 800 ends at 799 and a height of 600 at 599.
    EXPECT_EQ(g_CursorLimits, CScreenRect(0, 0, 799, 599));
}

TEST_F(WindowTest, DestroyingTheWindowReleasesEverything)
{
    Open();
    HWND window = m_window->m_window;
    m_window.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_PrimarySurface, nullptr);
    EXPECT_EQ(g_DirectDraw, nullptr);
    EXPECT_EQ(DXGetDirectDrawWindow(), nullptr);
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    // Destroying the display also ends the program's message loop. The quit message is the first
    // one found, so nothing else is left waiting ahead of it.
    EXPECT_EQ(message.message, WM_QUIT);
}

// The display's surfaces as the window opens them, the depth buffer choices,
// clearing, the window procedure's remaining messages, and key handlers that
// replace themselves.
DDSURFACEDESC2 DescriptionOf(IDirectDrawSurface4* surface)
{
    DDSURFACEDESC2 d {};
    // DirectDraw checks this size to know which structure it was given, so it must be set before
    // the call.
    d.dwSize = sizeof d;
    EXPECT_EQ(surface->GetSurfaceDesc(&d), DD_OK);
    return d;
}

CPixelFormat Depth16()
{
    return PixelFormatFromDDPixelFormat(dxstandin::DepthFormat(16, 0xFFFF, 0));
}

// Opens 640 x 480 with the hardware device current.
void OpenHardware(std::unique_ptr<CDirectDrawWindow>& window, uint32_t mode, const CPixelFormat& depth)
{
    // ASSERT macros return from the function they stand in, which is why this one is void and
    // hands the window back by reference.
    ASSERT_TRUE(DXCheckHardwareDisplay("display", "Direct3D HAL"));
    window = std::make_unique<CDirectDrawWindow>();
    window->Open(640, 480, PixelFormatFromId(PFID_R5G6B5), mode, depth, "Morvane test");
}

TEST_F(WindowTest, FullScreenWithoutDirect3DUsesThreeBuffersWhenItCanElseTwo)
{
    // With no failure the first attempt succeeds and gives two back buffers. With one failure it
    // is refused, and the second attempt settles for a single back buffer; the mode is the same in
    // both cases.
    for (unsigned failures : { 0u, 1u }) {
        SCOPED_TRACE(failures);
        if (failures)
            dxstandin::FailCall("IDirectDraw4::CreateSurface", DDERR_OUTOFVIDEOMEMORY, failures);
        Open(DXMODE_FULLSCREEN);
        EXPECT_EQ(m_window->m_mode, uint32_t(DXMODE_FULLSCREEN));
        DDSURFACEDESC2 primary = DescriptionOf(g_PrimarySurface);
        DWORD chain = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        EXPECT_EQ(primary.ddsCaps.dwCaps & chain, chain);
        EXPECT_EQ(primary.ddsCaps.dwCaps & DDSCAPS_3DDEVICE, 0u);
        EXPECT_EQ(primary.dwBackBufferCount, failures ? 1u : 2u);
        EXPECT_NE(DescriptionOf(g_BackSurface).ddsCaps.dwCaps & DDSCAPS_BACKBUFFER, 0u);
        EXPECT_EQ(g_DepthSurface, nullptr);
        m_window.reset();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        Clean();
    }
}

TEST_F(WindowTest, Direct3DSurfacesSitInTheDevicesMemory)
{
    // Full screen: a flipping chain with one back buffer and the depth buffer attached to it.
    OpenHardware(m_window, DXMODE_DIRECT3D | DXMODE_FULLSCREEN, Depth16());
    DDSURFACEDESC2 primary = DescriptionOf(g_PrimarySurface);
    DWORD caps
        = DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE | DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    EXPECT_EQ(primary.ddsCaps.dwCaps & caps, caps);
    // One back buffer here, against two for the software display in the same mode.
    EXPECT_EQ(primary.dwBackBufferCount, 1u);
    ASSERT_NE(g_DepthSurface, nullptr);
    DDSURFACEDESC2 depth = DescriptionOf(g_DepthSurface);
    EXPECT_EQ(depth.ddsCaps.dwCaps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER),
        DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER);
    EXPECT_EQ(depth.dwWidth, 640u);
    EXPECT_EQ(depth.ddpfPixelFormat.dwZBufferBitDepth, 16u);
    DDSCAPS2 zbuffer { DDSCAPS_ZBUFFER, 0, 0, 0 };
    IDirectDrawSurface4* attached = nullptr;
    ASSERT_EQ(g_BackSurface->GetAttachedSurface(&zbuffer, &attached), DD_OK);
    EXPECT_EQ(attached, g_DepthSurface);
    // GetAttachedSurface adds a reference; unless it is given back the surface stays alive and the
    // count below does not reach zero. The clipper further down is released for the same reason.
    attached->Release();
    EXPECT_EQ(g_DepthBuffer.m_width, 640u);
    m_window.reset();
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
    Clean();

    // Windowed: the render target is made apart, and the primary has the clipper of the window.
    OpenHardware(m_window, DXMODE_DIRECT3D, Depth16());
    DWORD back = DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN;
    EXPECT_EQ(DescriptionOf(g_BackSurface).ddsCaps.dwCaps & back, back);
    EXPECT_EQ(DescriptionOf(g_BackSurface).dwHeight, 480u);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(g_PrimarySurface->GetClipper(&clipper), DD_OK);
    ASSERT_NE(clipper, nullptr);
    HWND clipped = nullptr;
    clipper->GetHWnd(&clipped);
    clipper->Release();
    EXPECT_EQ(clipped, m_window->m_window);
}

TEST_F(WindowTest, NoDepthBufferWithoutADepthFormatOrForADeviceThatNeedsNone)
{
    OpenHardware(m_window, DXMODE_DIRECT3D, CPixelFormat());
    EXPECT_NE(g_D3DDevice, nullptr);
    EXPECT_EQ(g_DepthSurface, nullptr);
    // Clearing only the depth buffer, without one, clears nothing.
    unsigned clears = dxstandin::CallCount("IDirect3DViewport3::Clear2");
    m_window->Clear(CColor(), true);
    // The same request in a 2D display clears the back buffer; with a Direct3D device the call
    // does not reach the viewport at all.
    EXPECT_EQ(dxstandin::CallCount("IDirect3DViewport3::Clear2"), clears);
    m_window->Clear(CColor(), false);
    EXPECT_EQ(dxstandin::CallCount("IDirect3DViewport3::Clear2"), clears + 1);
    m_window.reset();
    Clean();

    // Such a device removes hidden surfaces without a depth buffer, so none is made even though a
    // depth format is passed. The flag is set after Clean, which resets the machine, and on every
    // device, so that the one chosen by name has it.
    for (auto& device : dxstandin::GetMachine().devices)
        device.hardware.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
    OpenHardware(m_window, DXMODE_DIRECT3D, Depth16());
    EXPECT_NE(g_D3DDevice, nullptr);
    EXPECT_EQ(g_DepthSurface, nullptr);
}

TEST_F(WindowTest, ADisplayChangePresentsAWindowOnlyInTheWrongMode)
{
    Open();
    HWND window = m_window->m_window;
    EXPECT_EQ(SendMessageA(window, WM_DISPLAYCHANGE, 16, 0), 0);
    EXPECT_EQ(OsPresentedFrames(), 0u);
    // The first message found the display in order and presented nothing. Here the cooperative
    // level reports the wrong mode once, and the window shows its back buffer again.
    dxstandin::FailCall("IDirectDraw4::TestCooperativeLevel", DDERR_WRONGMODE, 1);
    EXPECT_EQ(SendMessageA(window, WM_DISPLAYCHANGE, 16, 0), 0);
    EXPECT_EQ(OsPresentedFrames(), 1u);
    // Menu loops and window activation are left alone.
    EXPECT_EQ(SendMessageA(window, WM_ENTERMENULOOP, 0, 0), 0);
    EXPECT_EQ(SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0), 0);
    // WM_ACTIVATE concerns a single window. The active state follows WM_ACTIVATEAPP, so this
    // message must not change it.
    EXPECT_TRUE(m_window->m_active);
}

int g_firstCalls = 0;
int g_secondCalls = 0;
void SecondKeyDown(void*)
{
    ++g_secondCalls;
}
// Replaces the stored callback while that callback is running, so the dispatch must not depend on
// the stored object after the call. The new one is a local here and has to be copied.
void FirstKeyDown(void*)
{
    ++g_firstCalls;
    CFunctionCallback<void*> second(SecondKeyDown);
    StoreCallback<void*>(g_KeyDownHandler, &second);
}

TEST_F(WindowTest, AKeyHandlerMayReplaceItselfForTheNextEvent)
{
    Open();
    g_firstCalls = g_secondCalls = 0;
    CFunctionCallback<void*> first(FirstKeyDown);
    StoreCallback<void*>(g_KeyDownHandler, &first);
    Key(30, true);
    Key(31, true);
    Key(32, true);
    // One dispatch reads all three presses: 30 goes to the first handler, 31 and 32 to the one it
    // put in its place.
    DXDispatch(nullptr);
    EXPECT_EQ(g_firstCalls, 1);
    EXPECT_EQ(g_secondCalls, 2);
}



TEST_F(WindowTest, AWindowedDisplayOfEveryModePresentsAllOfItsBackBuffer)
{
    // Puts the configured resolution back in its destructor, so it happens even when a failed
    // ASSERT leaves the test early.
    struct Resolution {
        ~Resolution() { DXSetConfiguredResolution(640, 480); }
    } restore;
    for (auto [width, height] : { std::pair { 1024, 768 }, std::pair { 1280, 1024 } }) {
        SCOPED_TRACE(width);
        DXSetConfiguredResolution(width, height);
        ASSERT_TRUE(DXCheckSoftwareDisplay("display"));
        m_window = std::make_unique<CDirectDrawWindow>();
        m_window->Open(width, height, PixelFormatFromId(PFID_R5G6B5), 0, CPixelFormat(), "Morvane test");
        EXPECT_FALSE(m_window->m_mode & DXMODE_FULLSCREEN);
        m_window->Clear(CColor(0, 0, 255, 255), false);
        m_window->Flip();
        int shownWidth = 0, shownHeight = 0;
        const uint32_t* frame = OsLastFrame(&shownWidth, &shownHeight);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(shownWidth, width);
        EXPECT_EQ(shownHeight, height);
        // The bottom right pixel, index 786431 at 1024 x 768. It is blue only if the picture
        // reaches the far corner and is not cut to a smaller area.
        EXPECT_EQ(frame[static_cast<size_t>(height) * width - 1], 0x0000FFu);
        m_window.reset();
        Clean();
    }
}

} // namespace
