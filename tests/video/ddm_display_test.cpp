// The display manager: start-up and devices, errors, opening a display,
// modes, window messages, presentation, blits, clippers and restoring.
#include "ddm_fixture.h"
#include "log/Log.h"

#include <cstring>

namespace {

const GUID kSecondGuid = { 0x12345678, 1, 2, { 1, 2, 3, 4, 5, 6, 7, 8 } };

// The 32-bit pixel at (x, y) of a surface.
DWORD Pixel32(IDirectDrawSurface4* s, int x, int y)
{
    DWORD v;
    std::memcpy(&v, s->Pixels() + y * s->Pitch() + x * 4, 4);
    return v;
}

} // namespace

// ---- start-up and devices ------------------------------------------------------------------

TEST_F(DdmFixture, InitWithAnotherHeaderVersionWarnsThenListsDevices)
{
    ASSERT_TRUE(m_manager->Init(102027, 0));
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0], "WARNING...|VERIVE.H reports to be at version 102026\nand LIBRARY indicates version 102027."
                          "\nCheck out for updated library\nat technical direction offices.");
    ASSERT_EQ(m_manager->GetDeviceCount(), 1);
    DDMDevice* device = m_manager->GetDevice(0);
    EXPECT_EQ(device->size, 48u);
    EXPECT_EQ(device->description, "Primary Display Driver");
    EXPECT_EQ(device->driverName, "display");
    // Every mode once per refresh rate; the 3D devices of the stand-in.
    EXPECT_EQ(device->modes.size(), dxstandin::GetMachine().modes.size());
    EXPECT_EQ(device->modes[0].size, 20u);
    EXPECT_EQ(device->modes[0].refreshRate, 60u);
    ASSERT_EQ(device->devices3D.size(), 2u);
    EXPECT_EQ(device->devices3D[0].size, 520u);
    ASSERT_TRUE(device->halCaps);
    EXPECT_EQ(device->halCaps->dwSize, 380u);
    EXPECT_EQ(m_manager->GetCurrentDevice(), 0);
    EXPECT_EQ(m_manager->GetDirectDraw4(), nullptr); // nothing kept after the enumeration

    // The library's own version: no box.
    DirectDrawManager quiet;
    ASSERT_TRUE(quiet.Init(kDdmHeaderVersion, 1));
    // s_boxes still holds the box raised by the first manager, so a count of 1 means that this
    // Init added none.
    EXPECT_EQ(s_boxes.size(), 1u);
    EXPECT_STREQ(quiet.GetDirectDrawVersionText(), "4.07.00.0700");
    // part holds the dotted numbers in order, counted from 0: 4.07.00.0700 puts 7 at index 1.
    EXPECT_EQ(quiet.GetDirectDrawVersionRecord()->part[1], 7);
}

TEST_F(DdmFixture, ASecondInitAppendsTheDevicesAgain)
{
    Init();
    int once = m_manager->GetDeviceCount();
    ASSERT_TRUE(m_manager->Init(kDdmHeaderVersion, 0));
    // The list is not emptied first, so a device then appears at two indices, once from each Init.
    EXPECT_EQ(m_manager->GetDeviceCount(), 2 * once);
}

TEST_F(DdmFixture, DriversWithAndWithoutGuidAndMonitor)
{
    auto& machine = dxstandin::GetMachine();
    machine.monitors.push_back({ { 1920, 0, 3200, 1024 }, { 1920, 0, 3200, 984 }, false });
    dxstandin::DriverInfo second = machine.drivers[0];
    second.hasGuid = true;
    second.guid = kSecondGuid;
    second.description = "Second Display";
    second.name = "\\\\.\\DISPLAY2";
    second.monitor = 0;
    machine.drivers.push_back(second);
    Init();
    ASSERT_EQ(m_manager->GetDeviceCount(), 2);
    DDMDevice* first = m_manager->GetDevice(0);
    DDMDevice* other = m_manager->GetDevice(1);
    // The primary driver is listed without a GUID, and this stays a null pointer, which DirectDraw
    // takes for the default display.
    EXPECT_EQ(first->guid, nullptr);
    EXPECT_EQ(first->monitorInfo, nullptr);
    ASSERT_NE(other->guid, nullptr);
    EXPECT_EQ(*other->guid, kSecondGuid);
    ASSERT_NE(other->monitorInfo, nullptr);
    EXPECT_EQ(other->monitorInfo->cbSize, 40u);
    EXPECT_EQ(other->monitorInfo->rcWork.bottom, 984);
    // The last device that could be made stays current; the null GUID opens the default device.
    EXPECT_EQ(m_manager->GetCurrentDevice(), 1);
    EXPECT_NE(std::string(m_log.Text()).find("Found device Second Display, driver \\\\.\\DISPLAY2, lpguid "),
        std::string::npos);
    // Device 1 is current, but the device passed to Open decides: driver 0 is the one that opens.
    ASSERT_TRUE(m_manager->Open(m_window, first, DDM_WINDOWED, 0)) << m_manager->GetErrorText();
    EXPECT_EQ(m_manager->GetDirectDraw4()->DriverIndex(), 0u);
    EXPECT_EQ(m_manager->GetDevice(5), nullptr);
    EXPECT_EQ(m_manager->GetDeviceIndex(nullptr), -1);
    // GetMode accepts a null device. The null result here is due to the index -1, as index 0 with
    // the same null device finds a mode.
    EXPECT_EQ(m_manager->GetMode(nullptr, -1), nullptr);
    EXPECT_NE(m_manager->GetMode(nullptr, 0), nullptr);
}

TEST_F(DdmFixture, DeviceFailuresAreRecorded)
{
    dxstandin::FailCall("DirectDrawEnumerateExA", DDERR_GENERIC);
    EXPECT_FALSE(m_manager->Init(kDdmHeaderVersion, 0));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_ENUMDEVICES);
    // For a failed system call the detail carries its HRESULT, whereas for DDMERR_BADPARAM it is
    // the position of the argument.
    EXPECT_EQ(m_manager->GetErrorDetail(), static_cast<DWORD>(DDERR_GENERIC));

    dsstandin::GetMachine().fileVersions["ddraw.dll"] = "4.05.00.0155";
    EXPECT_FALSE(m_manager->Init(kDdmHeaderVersion, 1));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_DDVERSION);
    // The detail is the second number of the version, 5 for 4.05; 4.07 is accepted in the start-up
    // test.
    EXPECT_EQ(m_manager->GetErrorDetail(), 5u);
    dsstandin::GetMachine().fileVersions["ddraw.dll"] = "4";
    // A single number without a dot is not enough of a version to compare. It has a code of its
    // own, apart from the one for a version that is too old and the one for a missing ddraw.dll.
    EXPECT_FALSE(m_manager->Init(kDdmHeaderVersion, 1));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_VERSIONDETAIL);
    EXPECT_EQ(m_manager->GetErrorDetail(), 1u);
    dsstandin::GetMachine().fileVersions.erase("ddraw.dll");
    EXPECT_FALSE(m_manager->Init(kDdmHeaderVersion, 1));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_NOTINSTALLED);
}

// ---- errors -----------------------------------------------------------------------------------

TEST(DdmErrors, TextsOfCodes)
{
    // The code is padded to four characters, so 0 gets three blanks in front. The detail is
    // printed in hexadecimal, as 0x887601AE shows. Codes without a text of their own give
    // "Undefined error." and drop the detail, as -2050 does with its 7; -2060 has a text but drops
    // its 5 too.
    const struct {
        int code;
        DWORD detail;
        const char* text;
    } cases[] = {
        { -2360, 3, "Direct Draw Manager Error -2360\tBad parameter. (3)" },
        { 0, 0, "Direct Draw Manager Error    0\tUndefined error." },
        { -2050, 7, "Direct Draw Manager Error -2050\tUndefined error." },
        { -2015, 0, "Direct Draw Manager Error -2015\tUndefined error." },
        { -2550, 0x887601AE, "Direct Draw Manager Error -2550\tCan't flip. (887601ae)" },
        { -2120, 0, "Direct Draw Manager Error -2120\tcannot allocate memory(0)." },
        { -2060, 5, "Direct Draw Manager Error -2060\tDirectDraw Manager is not open." },
        { -2820, 1, "Direct Draw Manager Error -2820\tCan't create font. (1)" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DirectDrawManager::ErrorText(c.code, c.detail), c.text);
}

// ---- opening ----------------------------------------------------------------------------------

TEST_F(DdmFixture, OpenRefusesTwiceAndBadArguments)
{
    Init();
    DDMDevice* device = m_manager->GetDevice(0);
    // Mode 3 is neither DDM_WINDOWED nor DDM_FULLSCREEN. The detail 3 is the position of the mode
    // argument and equals the value by chance.
    EXPECT_FALSE(m_manager->Open(m_window, device, 3, 0));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_BADPARAM);
    EXPECT_EQ(m_manager->GetErrorDetail(), 3u);
    EXPECT_FALSE(m_manager->IsOpen());
    EXPECT_FALSE(m_manager->Open(nullptr, device, 1, 0));
    EXPECT_EQ(m_manager->GetErrorDetail(), 1u);
    DDMDevice wrong;
    wrong.size = 47;
    EXPECT_FALSE(m_manager->Open(m_window, &wrong, 1, 0));
    EXPECT_EQ(m_manager->GetErrorDetail(), 2u);

    ASSERT_TRUE(m_manager->Open(m_window, device, DDM_FULLSCREEN, 0));
    EXPECT_FALSE(m_manager->Open(m_window, device, DDM_FULLSCREEN, 0));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_OPENTWICE);
    EXPECT_TRUE(m_manager->IsFullScreen());
    EXPECT_EQ(m_manager->GetWidth(), 640u);
    EXPECT_EQ(m_manager->GetBitDepth(), 16u);
    EXPECT_FALSE(m_manager->IsSeparateBackBuffer());
    EXPECT_EQ(dxstandin::LastFlags("IDirectDraw4::SetCooperativeLevel"), 0x13u);
    // Full screen styles, given back when closed.
    EXPECT_EQ(GetWindowLongA(m_window, GWL_EXSTYLE) & WS_EX_TOPMOST, static_cast<LONG>(WS_EX_TOPMOST));
    EXPECT_TRUE(m_manager->Close());
    EXPECT_EQ(GetWindowLongA(m_window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(m_manager->IsOpen());
    EXPECT_EQ(m_manager->GetErrorCode(), 0); // Close resets
}

TEST_F(DdmFixture, AFailedOpenLeavesTheManagerClosedAndTheWindowAsItWas)
{
    // Each row names the system call that is made to fail, a mode whose opening uses that call,
    // and the code that Open has to record for it.
    const struct {
        const char* call;
        int mode;
        int code;
    } cases[] = {
        { "IDirectDraw4::SetCooperativeLevel", DDM_FULLSCREEN, DDMERR_COOPERATIVE },
        { "IDirectDraw4::SetDisplayMode", DDM_FULLSCREEN, DDMERR_DISPLAYMODE },
        { "IDirectDraw4::CreateSurface", DDM_WINDOWED, DDMERR_CREATESURFACE },
        { "DirectDrawCreate", DDM_WINDOWED, DDMERR_CREATEDDRAW },
        { "IDirectDraw4::QueryInterface(IDirectDraw4)", DDM_WINDOWED, DDMERR_INTERFACE },
    };
    Init();
    // The window's own procedure, read before the manager subclasses the window; a failed Open and
    // a Close both have to leave it in place.
    const LONG_PTR own = GetWindowLongPtrA(m_window, GWLP_WNDPROC);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        dxstandin::FailCall(c.call, DDERR_GENERIC);
        EXPECT_FALSE(m_manager->Open(m_window, m_manager->GetDevice(0), c.mode, 0));
        EXPECT_EQ(m_manager->GetErrorCode(), c.code);
        EXPECT_FALSE(m_manager->IsOpen());
        EXPECT_EQ(GetWindowLongPtrA(m_window, GWLP_WNDPROC), own);
        EXPECT_EQ(m_manager->GetDirectDraw4(), nullptr);
        // Surfaces made before the failing step must be gone too, not just the DirectDraw object.
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        dxstandin::ClearFailures();
        // The same Open has to work once the failure is gone, which shows that no half-open state
        // was left behind; otherwise it would end in DDMERR_OPENTWICE.
        ASSERT_TRUE(m_manager->Open(m_window, m_manager->GetDevice(0), c.mode, 0)) << m_manager->GetErrorText();
        EXPECT_NE(GetWindowLongPtrA(m_window, GWLP_WNDPROC), own);
        EXPECT_TRUE(m_manager->Close());
        EXPECT_EQ(GetWindowLongPtrA(m_window, GWLP_WNDPROC), own);
    }
}

TEST_F(DdmFixture, TheManagerProcedureIsNeverInstalledTwice)
{
    Open(DDM_WINDOWED);
    const LONG_PTR managers = GetWindowLongPtrA(m_window, GWLP_WNDPROC);
    DirectDrawManager second;
    ASSERT_TRUE(second.Init(kDdmHeaderVersion, 0));
    // A second installation would take the manager's procedure for the window's own one, and
    // messages handed on would come back to the same procedure. The refusal holds across manager
    // objects, not just within one.
    EXPECT_FALSE(second.SubclassWindow(m_window));
    EXPECT_EQ(GetWindowLongPtrA(m_window, GWLP_WNDPROC), managers);
    // Messages reach the window's own procedure through the manager's.
    int calls = s_ownProcedureCalls;
    SendMessageA(m_window, WM_NULL, 0, 0);
    EXPECT_EQ(s_ownProcedureCalls, calls + 1);
}

// ---- modes -----------------------------------------------------------------------------------

TEST_F(DdmFixture, TheCurrentModeAgainDoesNothing)
{
    Open(DDM_FULLSCREEN);
    unsigned calls = dxstandin::CallCount("IDirectDraw4::SetDisplayMode");
    IDirectDrawSurface4* primary = m_manager->GetPrimary();
    EXPECT_TRUE(m_manager->SetDisplayMode(640, 480, 16, 0));
    // An unchanged count and the same primary show that nothing was torn down for a mode already
    // set.
    EXPECT_EQ(dxstandin::CallCount("IDirectDraw4::SetDisplayMode"), calls);
    EXPECT_EQ(m_manager->GetPrimary(), primary);

    EXPECT_TRUE(m_manager->SetResolution(800, 600));
    EXPECT_EQ(dxstandin::CallCount("IDirectDraw4::SetDisplayMode"), calls + 1);
    EXPECT_EQ(m_manager->GetWidth(), 800u);
    EXPECT_FALSE(m_manager->IsDepthChanged()); // cleared by the restore after the change

    // A refused mode keeps the stored one, surfaces released.
    EXPECT_FALSE(m_manager->SetDisplayMode(801, 600, 16, 0));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_DISPLAYMODE);
    EXPECT_EQ(m_manager->GetWidth(), 800u);
    // After a refusal the manager still reports a size but has no primary surface, so code that
    // draws next has to expect null from GetPrimary.
    EXPECT_EQ(m_manager->GetPrimary(), nullptr);
}

TEST_F(DdmFixture, WindowedOnASmallDesktopTakesTheLargestModeStrictlySmaller)
{
    dxstandin::GetMachine().desktop = { 1024, 768, 32 };
    Open(DDM_WINDOWED);
    EXPECT_EQ(m_manager->GetBitDepth(), 32u); // the desktop's depth
    ASSERT_TRUE(m_manager->SetDisplayMode(1280, 1024, 16, 0));
    // 1280 x 1024 does not fit a desktop of 1024 x 768, and a mode as large as the desktop is not
    // taken either, so the choice falls to 800 x 600. The 16 bits asked for are ignored: windowed,
    // the depth is the desktop's 32.
    EXPECT_EQ(m_manager->GetWidth(), 800u);
    EXPECT_EQ(m_manager->GetHeight(), 600u);
    EXPECT_EQ(m_manager->GetBitDepth(), 32u);
    // The window's client area fits the back buffer, inside the work area.
    RECT client {};
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    RECT placed {};
    GetWindowRect(m_window, &placed);
    EXPECT_GE(placed.left, 0);
    EXPECT_GE(placed.top, 0);

    // No listed mode fits: the stored mode stays.
    auto& modes = dxstandin::GetMachine().modes;
    // A new manager is needed, since the device's mode list is read by Init and the old one still
    // holds the former modes. modes refers to the machine's own list, so the assignment changes
    // what the next enumeration finds.
    m_manager = std::make_unique<DirectDrawManager>();
    modes = { { 1024, 768, 32 } };
    Open(DDM_WINDOWED);
    EXPECT_EQ(m_manager->GetWidth(), 640u);
    // The single listed mode equals the desktop and is therefore not strictly smaller, which
    // leaves nothing to choose.
    EXPECT_FALSE(m_manager->SetDisplayMode(1280, 1024, 32, 0));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_DISPLAYMODE);
    EXPECT_EQ(m_manager->GetWidth(), 640u);
}

TEST_F(DdmFixture, FindBestModeNeverPicksTheLimits)
{
    Init();
    // Starting at 1 shows that the zeros further down are written by FindBestMode. It returns TRUE
    // even when no mode qualifies, so a caller has to look for a size of 0: limits of 800 x 600
    // give 640 x 480, and limits of 640 x 480 give nothing.
    DWORD w = 1, h = 1, b = 1;
    EXPECT_TRUE(m_manager->FindBestMode(800, 600, 16, &w, &h, &b));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_EQ(b, 16u);
    EXPECT_TRUE(m_manager->FindBestMode(640, 480, 16, &w, &h, &b));
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(b, 0u);
}

// ---- window messages ---------------------------------------------------------------------------

TEST_F(DdmFixture, WindowMessages)
{
    Open(DDM_FULLSCREEN);
    BOOL passOn = 0;
    LRESULT result = 5;
    EXPECT_TRUE(m_manager->HandleWindowMessage(m_window, 71, 0, 0, &passOn, &result));
    // Full screen, message 71 leaves passOn at 1; windowed, the same message gives 0 after the
    // back buffer has been resized.
    EXPECT_EQ(passOn, 1);
    EXPECT_FALSE(m_manager->HandleWindowMessage(m_window, 71, 0, 0, nullptr, &result));
    EXPECT_EQ(m_manager->GetErrorDetail(), 5u);
    EXPECT_FALSE(m_manager->HandleWindowMessage(m_window, 127, 0, 0, &passOn, &result));
    // Full screen, WM_PAINT is not taken by the manager; windowed, the same message returns TRUE
    // further down. WM_DISPLAYCHANGE is likewise left alone in full screen.
    EXPECT_FALSE(m_manager->HandleWindowMessage(m_window, WM_PAINT, 0, 0, &passOn, &result));
    EXPECT_FALSE(m_manager->HandleWindowMessage(m_window, WM_DISPLAYCHANGE, 0, 0, &passOn, &result));

    EXPECT_TRUE(m_manager->SwitchToWindowed());
    EXPECT_FALSE(m_manager->IsFullScreen());
    EXPECT_FALSE(m_manager->IsSwitching());
    // Windowed, the back buffer is a surface of its own and not part of a flipping chain as in
    // full screen.
    EXPECT_TRUE(m_manager->IsSeparateBackBuffer());
    EXPECT_EQ(m_manager->GetWidth(), 640u);
    // Windowed, a moved or sized window resizes the back buffer to its client area.
    SetWindowPos(m_window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT client {};
    // 300 x 200 is the outer size and the window's borders take their share, so the expected width
    // is read from the window rather than written down.
    GetClientRect(m_window, &client);
    EXPECT_TRUE(m_manager->HandleWindowMessage(m_window, 71, 0, 0, &passOn, &result));
    EXPECT_EQ(passOn, 0);
    EXPECT_EQ(m_manager->GetWidth(), static_cast<DWORD>(client.right));
    EXPECT_EQ(m_manager->GetBackBuffer()->Width(), static_cast<DWORD>(client.right));
    EXPECT_TRUE(m_manager->HandleWindowMessage(m_window, WM_PAINT, 0, 0, &passOn, &result));
    // A display change rebuilds the surfaces at the desktop's new depth.
    dxstandin::GetMachine().desktop.bitsPerPixel = 16;
    EXPECT_TRUE(m_manager->HandleWindowMessage(m_window, WM_DISPLAYCHANGE, 16, 0, &passOn, &result));
    EXPECT_EQ(m_manager->GetBitDepth(), 16u);
    EXPECT_EQ(m_manager->GetBackBuffer()->Format().dwRGBBitCount, 16u);
    EXPECT_TRUE(m_manager->HandleWindowMessage(m_window, WM_ACTIVATEAPP, 0, 0, &passOn, &result));
    EXPECT_FALSE(m_manager->IsActive());
    EXPECT_TRUE(m_manager->ToggleFullScreen());
    EXPECT_TRUE(m_manager->IsFullScreen());
    // Closing the window forgets it; the manager still closes cleanly.
    EXPECT_TRUE(m_manager->HandleWindowMessage(m_window, WM_CLOSE, 0, 0, &passOn, &result));
    EXPECT_EQ(m_manager->GetWindow(), nullptr);
    EXPECT_EQ(m_manager->GetPrimary(), nullptr);
    // Read after WM_CLOSE: the manager's procedure is still installed then, and Close has to take
    // it off even though GetWindow already returns null.
    const LONG_PTR managers = GetWindowLongPtrA(m_window, GWLP_WNDPROC);
    EXPECT_TRUE(m_manager->Close());
    EXPECT_NE(GetWindowLongPtrA(m_window, GWLP_WNDPROC), managers);
}

// ---- presentation ----------------------------------------------------------------------------

TEST_F(DdmFixture, FramesPerSecondIsPublishedAfterOneSecond)
{
    Open(DDM_FULLSCREEN);
    EXPECT_EQ(m_manager->GetFramesPerSecond(), 0u);
    m_time.m_ms += 10;
    ASSERT_TRUE(m_manager->Present());
    m_time.m_ms += 500;
    ASSERT_TRUE(m_manager->Present());
    EXPECT_EQ(m_manager->GetFramesPerSecond(), 0u);
    m_time.m_ms += 491; // 1,001 ms after the count started
    ASSERT_TRUE(m_manager->Present());
    // The three frames came at 10, 510 and 1,001 ms. The rate stays at 0 until the second has
    // passed, and the frame that completes it is counted as well.
    EXPECT_EQ(m_manager->GetFramesPerSecond(), 3u);
}

TEST_F(DdmFixture, TheFlipWaitsForTheVerticalBlankOnlyWithVsync)
{
    Open(DDM_FULLSCREEN);
    ASSERT_TRUE(m_manager->GetVSync());
    ASSERT_TRUE(m_manager->Present());
    // The flag is chosen anew at each Present, so SetVSync takes effect with the next frame and
    // the display need not be reopened.
    EXPECT_EQ(dxstandin::LastFlags("IDirectDrawSurface4::Flip") & DDFLIP_NOVSYNC, 0u);
    m_manager->SetVSync(0);
    ASSERT_TRUE(m_manager->Present());
    EXPECT_EQ(dxstandin::LastFlags("IDirectDrawSurface4::Flip") & DDFLIP_NOVSYNC, DDFLIP_NOVSYNC);

    // A chain that stays busy is given up on.
    dxstandin::ResetCallCounts();
    dxstandin::FailCall("IDirectDrawSurface4::Flip", DDERR_SURFACEBUSY, dxstandin::kAlways);
    SetLogSwitch(true);
    m_log.Clear();
    EXPECT_FALSE(m_manager->Present());
    SetLogSwitch(false);
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_FLIP);
    EXPECT_EQ(m_manager->GetErrorDetail(), static_cast<DWORD>(DDERR_SURFACEBUSY));
    // The limit keeps Present from waiting forever on a busy chain: after 64 flips it gives up and
    // records the HRESULT as the detail.
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Flip"), 64u);
    EXPECT_NE(m_log.Text().find("Erreur ( DirectDrawManager \\ Present ) : surface toujours occupee apres 64 essais"),
        std::string::npos) << m_log.Text();
    dxstandin::ClearFailures();
    // Three busy answers stay below the limit, so the fourth flip goes through and Present
    // succeeds.
    dxstandin::FailCall("IDirectDrawSurface4::Flip", DDERR_SURFACEBUSY, 3);
    EXPECT_TRUE(m_manager->Present());
}

TEST_F(DdmFixture, WindowedPresentationCopiesToTheClientArea)
{
    Open(DDM_WINDOWED);
    EXPECT_EQ(dxstandin::LastFlags("IDirectDraw4::SetCooperativeLevel"), DDSCL_NORMAL);
    ASSERT_TRUE(m_manager->GetWindowClipper());
    ASSERT_TRUE(m_manager->GetBackClipper());
    RGNDATA* region = nullptr;
    DWORD size = 0;
    // This first call, without a buffer, returns the size needed: 32 bytes of RGNDATAHEADER and
    // one RECT of 16 make 48. The second call then fills a buffer of that size.
    ASSERT_EQ(m_manager->GetBackClipper()->GetClipList(nullptr, nullptr, &size), DD_OK);
    EXPECT_EQ(size, 48u);
    std::vector<char> bytes(size);
    region = reinterpret_cast<RGNDATA*>(bytes.data());
    ASSERT_EQ(m_manager->GetBackClipper()->GetClipList(nullptr, region, &size), DD_OK);
    EXPECT_EQ(region->rdh.rcBound.right, 640);
    EXPECT_EQ(region->rdh.rcBound.bottom, 480);

    DDBLTFX fx {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00FF00;
    ASSERT_EQ(m_manager->GetBackBuffer()->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    unsigned blanks = dxstandin::GetMachine().verticalBlanks;
    ASSERT_TRUE(m_manager->Present());
    // Windowed there is no flip to wait for, so Present waits for one vertical blank itself.
    EXPECT_EQ(dxstandin::GetMachine().verticalBlanks, blanks + 1);
    // The primary surface covers the whole screen, so the client origin is turned into screen
    // coordinates before pixels are read. 639 and 479 are the last column and row copied; column
    // 640 must stay untouched.
    POINT origin { 0, 0 };
    ClientToScreen(m_window, &origin);
    IDirectDrawSurface4* primary = m_manager->GetPrimary();
    EXPECT_EQ(Pixel32(primary, origin.x, origin.y), 0x00FF00u);
    EXPECT_EQ(Pixel32(primary, origin.x + 639, origin.y + 479), 0x00FF00u);
    EXPECT_EQ(Pixel32(primary, origin.x + 640, origin.y), 0u);
}

TEST_F(DdmFixture, BltScaledTruncatesTheDestination)
{
    Open(DDM_WINDOWED);
    IDirectDrawSurface4* source = m_manager->CreateOffscreenSurface(101, 10, 0);
    ASSERT_NE(source, nullptr);
    DDBLTFX fx {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0xFFFFFF;
    ASSERT_EQ(source->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    // 50 and 100 are percentages: 101 * 50 / 100 = 50.5 is cut to 50, so column 49 is the last one
    // drawn. The height stays 10, rows 0 to 9.
    ASSERT_TRUE(m_manager->BltScaled(0, 0, source, 50, 100, 0));
    IDirectDrawSurface4* back = m_manager->GetBackBuffer();
    EXPECT_EQ(Pixel32(back, 49, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel32(back, 50, 0), 0u);
    EXPECT_EQ(Pixel32(back, 0, 9), 0xFFFFFFu);
    EXPECT_EQ(Pixel32(back, 0, 10), 0u);
    EXPECT_EQ(dxstandin::LastFlags("IDirectDrawSurface4::Blt"), DDBLT_WAIT);

    // A source key joins the flags.
    DDCOLORKEY key { 0, 0 };
    ASSERT_TRUE(m_manager->SetColorKey(source, DDCKEY_SRCBLT, &key));
    ASSERT_TRUE(m_manager->DrawSurface(source, back, 0, 0, 0));
    EXPECT_EQ(dxstandin::LastFlags("IDirectDrawSurface4::Blt"), DDBLT_WAIT | DDBLT_KEYSRC);
    dxstandin::FailCall("IDirectDrawSurface4::Blt", DDERR_GENERIC);
    EXPECT_FALSE(m_manager->Blt(source, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_BLTFAST);
    source->Release();
}

// ---- records and restoring -----------------------------------------------------------------------

namespace {
std::vector<DWORD> g_needs;
IDirectDrawSurface4* g_watched = nullptr;
// A restore handler that notes what the watched surface needs. Other surfaces it is called for,
// such as the primary, are left out of g_needs so that the list can be compared exactly, but they
// get the same answer of 1.
BOOL RecordNeeds(DirectDrawManager*, IDirectDrawSurface4* surface, DWORD needs)
{
    if (surface == g_watched)
        g_needs.push_back(needs);
    return 1;
}
std::vector<int> g_reloads;
// Mode 2 asks for a new surface, which then takes its place in the record; in mode 1 the existing
// surface is to be refilled in place, and the answer is null. The mode of each call is noted, so
// the tests can check their order.
IDirectDrawSurface4* Reload(DirectDrawManager* manager, TDDSURFACE* record, const char* name, int mode, DWORD caps)
{
    g_reloads.push_back(mode);
    return mode == 2 ? manager->CreateOffscreenSurface(16, 16, caps) : nullptr;
}
} // namespace

TEST_F(DdmFixture, ALostSurfaceWithoutRecordGoesToTheHandler)
{
    Open(DDM_WINDOWED);
    IDirectDrawSurface4* plain = m_manager->CreateOffscreenSurface(8, 8, 0);
    ASSERT_NE(plain, nullptr);
    g_needs.clear();
    g_watched = plain;
    m_manager->SetRestoreHandler(RecordNeeds);
    dxstandin::LoseSurfaces();
    ASSERT_TRUE(m_manager->RestoreAllSurfaces());
    EXPECT_EQ(g_needs, std::vector<DWORD>({ DDM_NEEDS_RELOAD }));

    m_manager->SetRestoreHandler(nullptr);
    dxstandin::LoseSurfaces();
    m_log.Clear();
    // Without a handler the restore itself still succeeds: the lost picture is what cannot be
    // brought back, and that is reported in the log.
    ASSERT_TRUE(m_manager->RestoreSurface(plain));
    std::string log = m_log.Text();
    EXPECT_NE(log.find("\tIt's not a TDDSURFACE can't reload bitmap\n\tCannot restore surface "), std::string::npos);
    EXPECT_NE(log.find(" and no user function defined...\n\tSurface only need to be reloaded in surface\n"),
        std::string::npos);
    plain->Release();
}

TEST_F(DdmFixture, RecordsAreMadeAgainAfterADepthChange)
{
    Open(DDM_WINDOWED);
    TDDSURFACE* record = m_manager->CreateSurfaceRecord(16, 16, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 40u);
    EXPECT_EQ(record->surface->Caps() & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(m_manager->FindRecord(record->surface), record);
    record->reload = Reload;
    record->name = "frame.bmp";
    g_reloads.clear();
    IDirectDrawSurface4* old = record->surface;
    dxstandin::GetMachine().desktop.bitsPerPixel = 16;
    BOOL passOn;
    LRESULT result;
    ASSERT_TRUE(m_manager->HandleWindowMessage(m_window, WM_DISPLAYCHANGE, 16, 0, &passOn, &result));
    EXPECT_EQ(g_reloads, std::vector<int>({ 2 }));
    EXPECT_NE(record->surface, nullptr);
    EXPECT_NE(record->surface, old);
    EXPECT_NE(m_log.Text().find("and ask user to reload bitmap frame.bmp "), std::string::npos);
    // A lost one is restored and refilled in place.
    dxstandin::LoseSurfaces(true);
    IDirectDrawSurface4* remade = record->surface;
    ASSERT_TRUE(m_manager->RestoreSurface(remade));
    EXPECT_EQ(g_reloads, std::vector<int>({ 2, 1 }));
    EXPECT_EQ(record->surface, remade);

    // Deleting: once; a record never entered is refused.
    TDDSURFACE stranger;
    // The record on the stack is not in the manager's table, so DeleteSurfaceRecord must leave it
    // alone.
    EXPECT_FALSE(m_manager->DeleteSurfaceRecord(&stranger));
    EXPECT_TRUE(m_manager->DeleteSurfaceRecord(record));
    // GetRecordCount counts slots, not records in use. A deleted record leaves a hole, so code
    // that walks the table has to expect empty slots.
    EXPECT_EQ(m_manager->GetRecordCount(), 1); // the slot stays, empty
    TDDSURFACE* again = m_manager->CreateSurfaceRecord(4, 4, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(m_manager->GetRecordCount(), 1); // into the free slot
    EXPECT_TRUE(m_manager->Close());           // deletes it
}

TEST_F(DdmFixture, ASystemMemoryBackBufferIsNotRemadeOnADepthChange)
{
    // No video memory: the driver puts the back buffer in system memory.
    dxstandin::GetMachine().videoMemory = 0;
    Open(DDM_WINDOWED);
    IDirectDrawSurface4* back = m_manager->GetBackBuffer();
    ASSERT_EQ(back->Caps() & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
    // No WM_DISPLAYCHANGE is sent in this test: the text is already logged while Open runs.
    std::string log = m_log.Text();
    EXPECT_NE(log.find("\tbut it's a system memory surface and bpp has changed\n\tThis surface is part of complex "
                       "flipping chain..."),
        std::string::npos);
    EXPECT_EQ(m_manager->GetBackBuffer(), back);
}

TEST_F(DdmFixture, OffscreenSurfacesFallBackToSystemMemory)
{
    Open(DDM_WINDOWED);
    // Two failures use up the placements tried before system memory, so the third attempt succeeds
    // there.
    dxstandin::FailCall("IDirectDraw4::CreateSurface", DDERR_OUTOFVIDEOMEMORY, 2);
    m_log.Clear();
    IDirectDrawSurface4* s = m_manager->CreateOffscreenSurface(32, 32, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Caps() & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
    // The code of the failed attempts stays behind although a surface is returned, so success has
    // to be judged by the pointer.
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_CREATESURFACE);
    std::string log = m_log.Text();
    // The refused placements leave no line of their own; the log names the memory in which the
    // surface was finally made.
    EXPECT_EQ(log.find("video memory"), std::string::npos);
    EXPECT_EQ(log.find("agp memory"), std::string::npos);
    EXPECT_NE(log.find("created in system memory"), std::string::npos);
    s->Release();
}
