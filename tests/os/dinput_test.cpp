#include "os/dinput.h"
#include "os/user.h"
#include "os/window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LRESULT Plain(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

class DInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsForceHeadless();
        OsResetUser();
        distandin::Reset();
        WNDCLASSA c {};
        c.lpfnWndProc = Plain;
        c.lpszClassName = "Input";
        RegisterClassA(&c);
        m_window = CreateWindowExA(0, "Input", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(DirectInputCreateA(nullptr, 0x0700, &m_input, nullptr), DI_OK);
        ASSERT_EQ(m_input->CreateDevice(GUID_SysKeyboard, &m_keyboard, nullptr), DI_OK);
        m_keyboard->SetDataFormat(&c_dfDIKeyboard);
        m_keyboard->SetCooperativeLevel(m_window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
        // The header names the whole device and the value after it is the buffer size, 4 events.
        // The overflow test relies on that number, and it is set before any Acquire.
        DIPROPDWORD size { { sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE }, 4 };
        ASSERT_EQ(m_keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
    }
    void TearDown() override
    {
        m_keyboard->Release();
        m_input->Release();
        EXPECT_EQ(distandin::LiveDevices(), 0u);
        OsResetUser();
        distandin::Reset();
    }
    // Injects a key event as the system would deliver it; repeat marks the extra key-downs sent
    // while a key is held.
    static void Key(uint32_t code, bool down, bool repeat = false)
    {
        OsEvent event { down ? OsEventType::KeyDown : OsEventType::KeyUp };
        event.code = code;
        event.repeat = repeat;
        OsInjectEvent(event);
    }
    HWND m_window = nullptr;
    IDirectInputA* m_input = nullptr;
    IDirectInputDeviceA* m_keyboard = nullptr;
};

TEST_F(DInputTest, ForegroundDevicesAcquireOnlyInTheForegroundAndAreLostWithIt)
{
    // The window has not been shown yet, so it is not in the foreground and the device is refused.
    EXPECT_EQ(m_keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    ShowWindow(m_window, SW_SHOW);
    EXPECT_EQ(m_keyboard->Acquire(), DI_OK);
    EXPECT_EQ(m_keyboard->Acquire(), DI_NOEFFECT);
    OsInjectEvent(OsEvent { OsEventType::FocusLost });
    DIDEVICEOBJECTDATA data[4];
    DWORD count = 4;
    // The loss is reported once as lost input; after that the device simply counts as not
    // acquired.
    EXPECT_EQ(m_keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DIERR_INPUTLOST);
    EXPECT_EQ(m_keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DIERR_NOTACQUIRED);
}

TEST_F(DInputTest, BufferedKeysSkipRepeatsAndReportAnOverflow)
{
    ShowWindow(m_window, SW_SHOW);
    ASSERT_EQ(m_keyboard->Acquire(), DI_OK);
    // Three events go in, but the repeat is dropped, so two come out: down with data 0x80, then up
    // with 0.
    Key(30, true);
    Key(30, true, true);
    Key(30, false);
    DIDEVICEOBJECTDATA data[8];
    DWORD count = 8;
    ASSERT_EQ(m_keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DI_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(data[0].dwOfs, 30u);
    EXPECT_EQ(data[0].dwData, 0x80u);
    EXPECT_EQ(data[1].dwData, 0u);
    EXPECT_LT(data[0].dwSequence, data[1].dwSequence);
    // Three presses and releases make six events for a buffer of four: the read reports the
    // overflow and still returns four.
    for (int i = 0; i < 3; ++i) {
        Key(16, true);
        Key(16, false);
    }
    count = 8;
    EXPECT_EQ(m_keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DI_BUFFEROVERFLOW);
    EXPECT_EQ(count, 4u);
}

// The foreground lost and found again in one frame (a display rebuild): what the
// player did before it went, and after it came back, is read once, where he put it;
// a key let go while the window was away is told as let go.
TEST_F(DInputTest, InputAroundALostForegroundIsReadOnceAsThePlayerLeftIt)
{
    IDirectInputDeviceA* mouse = nullptr;
    ASSERT_EQ(m_input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    mouse->SetDataFormat(&c_dfDIMouse);
    mouse->SetCooperativeLevel(m_window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    ShowWindow(m_window, SW_SHOW);
    ASSERT_EQ(m_keyboard->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Drains the keyboard buffer into text such as "30 down ", so a second call shows whether
    // anything is told twice.
    auto keys = [&] {
        DIDEVICEOBJECTDATA data[4];
        DWORD count = 4;
        EXPECT_EQ(m_keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DI_OK);
        std::string said;
        for (DWORD i = 0; i < count; ++i)
            said += std::to_string(data[i].dwOfs) + (data[i].dwData ? " down " : " up ");
        return said;
    };
    // Motion is relative and starts again from zero after each read, while a button stays pressed
    // until its release arrives.
    auto pointer = [&] {
        DIMOUSESTATE state {};
        EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
        return std::to_string(state.lX) + "," + std::to_string(state.lY) + (state.rgbButtons[0] ? " pressed" : "");
    };
    // Loses and regains the focus with some events in between. Both devices are acquired again
    // without a read while they were lost, so the loss itself never shows up as an error.
    auto away = [&](auto between) {
        OsInjectEvent(OsEvent { OsEventType::FocusLost });
        between();
        OsInjectEvent(OsEvent { OsEventType::FocusGained });
        ASSERT_EQ(m_keyboard->Acquire(), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
    };
    OsEvent move { OsEventType::MouseMove };
    move.dx = 7;
    move.dy = -3;
    OsEvent press { OsEventType::MouseButton };
    press.down = true;

    // Before the foreground goes.
    Key(30, true);
    OsInjectEvent(move);
    OsInjectEvent(press);
    away([] {});
    // What was buffered before the loss survives it and is read exactly once; the held button
    // remains in the state.
    EXPECT_EQ(keys(), "30 down ");
    EXPECT_EQ(pointer(), "7,-3 pressed");
    EXPECT_EQ(keys(), "");
    EXPECT_EQ(pointer(), "0,0 pressed");

    // A key and the button let go while away: told once, as they stand.
    away([] {
        Key(30, false);
        // A mouse button event that does not set down is a release.
        OsInjectEvent(OsEvent { OsEventType::MouseButton });
    });
    EXPECT_EQ(keys(), "30 up ");
    EXPECT_EQ(pointer(), "0,0");
    EXPECT_EQ(keys(), "");

    // A key pressed and let go while away goes to the other application; motion too.
    away([&] {
        // Key 31 is up before and after the absence, so there is no change to report, and the
        // motion made meanwhile is dropped.
        Key(31, true);
        Key(31, false);
        OsInjectEvent(move);
    });
    EXPECT_EQ(keys(), "");
    EXPECT_EQ(pointer(), "0,0");
    mouse->Release();
}

TEST_F(DInputTest, EnumerationListsTheAttachedDevices)
{
    // Keyboard attached, mouse not: the mouse must be missing from the list and also fail to be
    // created.
    distandin::SetAttached(true, false);
    auto callback = [](const DIDEVICEINSTANCEA* d, LPVOID context) -> BOOL {
        auto* counts = static_cast<int*>(context);
        // The device type is in the low byte of dwDevType; the higher bytes are masked off before
        // comparing.
        ++counts[(d->dwDevType & 0xFF) == DIDEVTYPE_KEYBOARD ? 0 : 1];
        return DIENUM_CONTINUE;
    };
    int counts[2] = { 0, 0 };
    m_input->EnumDevices(0, callback, counts, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 0);
    IDirectInputDeviceA* mouse = nullptr;
    EXPECT_EQ(m_input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(mouse, nullptr);
}

} // namespace
