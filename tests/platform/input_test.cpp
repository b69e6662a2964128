#include "exit_trap.h"
#include "platform/DXError.h"
#include "platform/Exception.h"
#include "window_fixture.h"

#include <vector>

namespace {

using InputTest = WindowFixture;

std::vector<std::pair<char, uint32_t>> g_keyCalls;
void KeyDown(void*)
{
    g_keyCalls.push_back({ 'd', g_LastKey });
}
void KeyUp(void*)
{
    g_keyCalls.push_back({ 'u', g_LastKey });
}

TEST_F(InputTest, MouseMovementScalesTruncatesAndClamps)
{
    struct Case {
        float sensitivity;
        int32_t startX, startY, dx, dy;
        int32_t x, y;
    };
    const Case cases[] = {
        { 1.0f, 100, 100, 3, -5, 103, 95 },
        { 0.5f, 100, 100, 3, -3, 101, 99 },
        { 1.0f, 630, 5, 5000, -5000, 639, 0 },
        { 2.0f, 0, 479, 7, 1, 14, 479 },
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        g_MouseSensitivityX = g_MouseSensitivityY = c.sensitivity;
        g_CursorX = c.startX;
        g_CursorY = c.startY;
        Move(c.dx, c.dy);
        DXDispatch(nullptr);
        EXPECT_EQ(g_CursorX, c.x);
        EXPECT_EQ(g_CursorY, c.y);
        EXPECT_EQ(g_MouseDeltaX, c.dx);
        EXPECT_EQ(g_MouseDeltaY, c.dy);
    }
    DXDispatch(nullptr);
    EXPECT_EQ(g_MouseDeltaX, 0);
    EXPECT_EQ(g_CursorLimits, CScreenRect(0, 0, 639, 479));
}

TEST_F(InputTest, ButtonsGiveTheMask)
{
    Open();
    Inject(OsEventType::MouseButton, 0, true);
    Inject(OsEventType::MouseButton, 2, true);
    DXDispatch(nullptr);
    EXPECT_EQ(g_MouseButtons, 5u);
    Inject(OsEventType::MouseButton, 0, false);
    Inject(OsEventType::MouseButton, 3, true);
    DXDispatch(nullptr);
    EXPECT_EQ(g_MouseButtons, 12u);
}

TEST_F(InputTest, KeyEventsSetStatesAndCallTheHandlers)
{
    Open();
    EXPECT_EQ(g_KeyboardMode, KEYBOARD_MODE_DIRECT_INPUT);
    // Without handlers only the states and the last key change.
    Key(30, true);
    DXDispatch(nullptr);
    EXPECT_EQ(g_KeyStates[30], 1);
    EXPECT_EQ(g_LastKey, 30u);

    g_keyCalls.clear();
    CFunctionCallback<void*> down(KeyDown), up(KeyUp);
    StoreCallback<void*>(g_KeyDownHandler, &down);
    StoreCallback<void*>(g_KeyUpHandler, &up);
    Key(42, true);
    Key(16, true);
    Key(16, false);
    Key(30, false);
    DXDispatch(nullptr);
    EXPECT_EQ(g_KeyStates[30], 0);
    EXPECT_EQ(g_KeyStates[42], 1);
    EXPECT_EQ(g_LastKey, 30u);
    std::vector<std::pair<char, uint32_t>> expected { { 'd', 42 }, { 'd', 16 }, { 'u', 16 }, { 'u', 30 } };
    EXPECT_EQ(g_keyCalls, expected);
    EXPECT_TRUE(IsKeyDown(g_KeyIds["shift"]));
}

TEST_F(InputTest, AtMost256KeyEventsATickAndAnOverflowIsHandledLikeAnyRead)
{
    Open();
    g_keyCalls.clear();
    CFunctionCallback<void*> down(KeyDown), up(KeyUp);
    StoreCallback<void*>(g_KeyDownHandler, &down);
    StoreCallback<void*>(g_KeyUpHandler, &up);
    for (int i = 0; i < 150; ++i) {
        Key(16, true);
        Key(16, false);
    }
    DXDispatch(nullptr);
    EXPECT_EQ(g_keyCalls.size(), 256u);
    DXDispatch(nullptr);
    EXPECT_EQ(g_keyCalls.size(), 256u); // the rest was lost with the overflow
}

TEST_F(InputTest, WhileOpeningATickPumpsButReadsNoInput)
{
    Open();
    m_window->m_opening = true;
    Key(30, true);
    Move(10, 10);
    PostMessageA(m_window->m_window, WM_USER, 0, 0);
    DXDispatch(nullptr);
    EXPECT_EQ(g_KeyStates[30], 0);
    EXPECT_EQ(g_CursorX, 0);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
    m_window->m_opening = false;
}

TEST_F(InputTest, QuitMessageEndsTheProgram)
{
    Open();
    PostQuitMessage(0);
    EXPECT_EQ(ExitCodeOf([] { DXDispatch(nullptr); }), 0);
}

TEST_F(InputTest, AltF4AndClosingTheWindowReachTheProgramAsAQuit)
{
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        Open();
        if (way == 0) {
            Key(0x38, true);
            Key(0x3E, true);
        } else {
            Inject(OsEventType::Close);
        }
        EXPECT_EQ(ExitCodeOf([] { DXDispatch(nullptr); }), 0);
        EXPECT_FALSE(IsWindow(m_window->m_window));
        m_window.reset();
        Clean();
    }
}

TEST_F(InputTest, ADeviceMissingFromTheListIsNeverUsed)
{
    distandin::SetAttached(false, true);
    Open();
    EXPECT_EQ(g_KeyboardDevice.m_device, nullptr);
    EXPECT_NE(g_MouseDevice.m_device, nullptr);
    Key(30, true);
    Move(4, 0);
    DXDispatch(nullptr);
    Inject(OsEventType::FocusLost);
    Inject(OsEventType::FocusGained);
    DXDispatch(nullptr);
    EXPECT_EQ(g_KeyStates[30], 0);
    EXPECT_EQ(g_CursorX, 4);
}

TEST_F(InputTest, ALostDeviceIsAcquiredAgainInTheSameTick)
{
    Open();
    g_KeyboardDevice.m_device->Unacquire();
    g_MouseDevice.m_device->Unacquire();
    DXDispatch(nullptr);
    Key(30, true);
    Move(2, 3);
    DXDispatch(nullptr);
    EXPECT_EQ(g_KeyStates[30], 1);
    EXPECT_EQ(g_CursorX, 2);
}

// A poll that finds the foreground gone is made as it comes back, before any other
// tick: what reached the devices in the frame the foreground went is read before
// the next frame runs. The keyboard's poll given up (the device not to be had),
// then the mouse's, the foreground going while the keyboard's was read.
void LoseTheForeground(void*)
{
    OsEvent event { OsEventType::FocusLost };
    OsInjectEvent(event);
}

TEST_F(InputTest, APollThatFoundTheForegroundGoneIsMadeAsItComesBack)
{
    Open();
    Key(30, true);
    g_KeyboardDevice.m_device->Unacquire();
    distandin::FailCall("IDirectInputDevice2A::Acquire", DIERR_OTHERAPPHASPRIO, distandin::kAlways);
    DXDispatch(nullptr);
    EXPECT_EQ(g_KeyStates[30], 0);
    distandin::Reset();
    Inject(OsEventType::FocusLost);
    Inject(OsEventType::FocusGained);
    EXPECT_EQ(g_KeyStates[30], 1);

    CFunctionCallback<void*> away(LoseTheForeground);
    StoreCallback<void*>(g_KeyDownHandler, &away);
    Key(31, true);
    Inject(OsEventType::MouseButton, 0, true);
    Move(5, 0);
    DXDispatch(nullptr);
    EXPECT_EQ(g_KeyStates[31], 1);
    EXPECT_EQ(g_MouseButtons, 0u);
    EXPECT_EQ(g_CursorX, 0);
    StoreCallback<void*>(g_KeyDownHandler, nullptr);
    Inject(OsEventType::FocusGained);
    EXPECT_EQ(g_MouseButtons, 1u);
    EXPECT_EQ(g_CursorX, 5);
    // Read once: the next poll finds nothing new.
    DXDispatch(nullptr);
    EXPECT_EQ(g_CursorX, 5);
    EXPECT_EQ(g_MouseDeltaX, 0);
}

TEST_F(InputTest, TheReacquireLoopGivesUpItsPoll)
{
    Open();
    g_CursorX = 7;
    // The device cannot be acquired: the poll gives up at once.
    g_KeyboardDevice.m_device->Unacquire();
    g_MouseDevice.m_device->Unacquire();
    distandin::FailCall("IDirectInputDevice2A::Acquire", DIERR_OTHERAPPHASPRIO, distandin::kAlways);
    EXPECT_NO_THROW(DXDispatch(nullptr));
    EXPECT_EQ(g_CursorX, 7);
    distandin::Reset();

    // Acquired, but every read answers lost: a bounded number of tries.
    distandin::FailCall("IDirectInputDevice2A::GetDeviceData", DIERR_INPUTLOST, distandin::kAlways);
    unsigned before = distandin::CallCount("IDirectInputDevice2A::GetDeviceData");
    EXPECT_NO_THROW(DXDispatch(nullptr));
    EXPECT_EQ(distandin::CallCount("IDirectInputDevice2A::GetDeviceData") - before,
        unsigned(DX_INPUT_REACQUIRE_TRIES + 1));
}

TEST_F(InputTest, AnyOtherReadFailureEndsTheProgramWithAnException)
{
    Open();
    distandin::FailCall("IDirectInputDevice2A::GetDeviceState", DIERR_GENERIC, 1);
    try {
        DXDispatch(nullptr);
        FAIL() << "no exception";
    } catch (const Morvane::CDirectInputException& e) {
        EXPECT_EQ(e.m_result, DIERR_GENERIC);
        EXPECT_NE(std::string(e.what()).find("DXDispatch, mouse handling"), std::string::npos);
    }
}

TEST_F(InputTest, DirectInputCreationFailureThrowsFromTheOpen)
{
    distandin::FailCall("DirectInputCreateA", DIERR_OUTOFMEMORY, 1);
    EXPECT_THROW(Open(), Morvane::CDirectInputException);
}

} // namespace
