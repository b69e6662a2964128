// The display mode outside DirectDraw: switched to a mode the display offers,
// refused otherwise, and back to the starting mode.
#include "os/display.h"
#include "os/dxstandin.h"
#include "os/user.h"

#include <gtest/gtest.h>

TEST(Display, ChangeDisplaySettingsSwitchesAndComesBack)
{
    dxstandin::Reset();
    // The starting size is read, not assumed, because the last switch must come back to exactly
    // this.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    DEVMODEA mode {};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    // Only the width changes, which makes 123x600, a size the display does not offer. The refusal
    // must leave 800x600 in place.
    mode.dmPelsWidth = 123;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_BADMODE);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    mode.dmPelsWidth = 1024;
    mode.dmPelsHeight = 768;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_SUCCESSFUL);
    // A null mode means the starting mode, not the previous one: 1024x768 returns to the size read
    // first, skipping 800x600.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
    // The injected result, -1, is the value of DISP_CHANGE_FAILED.
    dxstandin::FailCall("ChangeDisplaySettingsA", -1);
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_FAILED);
    dxstandin::Reset();
}
