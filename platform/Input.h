// The polled input of the program: the window task, which reads the DirectInput
// keyboard's buffered events into the key states and calls the key handlers,
// reads the mouse's movement and buttons into the input state, and then empties
// the message queue; and the DirectInput layer beneath it (the DirectInput
// object with its list of attached devices, the keyboard and mouse devices).
#pragma once

#include "os/dinput.h"
#include "pixel/SoftBlit.h"
#include "platform/Callback.h"
#include "platform/Task.h"

#include <cstdint>
#include <list>

// ---- input state, written by the window task ------------------------------------------

// The game cursor in screen pixels, kept inside g_CursorLimits (inclusive).
extern int32_t g_CursorX;
extern int32_t g_CursorY;
extern CScreenRect g_CursorLimits;
extern float g_MouseSensitivityX;
extern float g_MouseSensitivityY;
// The mouse movement of the last poll, in mouse units.
extern int32_t g_MouseDeltaX;
extern int32_t g_MouseDeltaY;
// Bit i while mouse button i is down (0 left, 1 right, 2 middle, 3 fourth).
extern uint32_t g_MouseButtons;

// Key handlers: invoked for each key press and release; they read the key from
// the last key and the key states (platform/Keys.h). The slots own their
// callbacks: store with StoreCallback (a clone is kept).
using CKeyCallback = CCallback<void*>;
extern CKeyCallback* g_KeyDownHandler;
extern CKeyCallback* g_KeyUpHandler;

// ---- DirectInput ----------------------------------------------------------------------

using DXInputDeviceList = std::list<DIDEVICEINSTANCEA>;

class CDirectInput {
public:
    // Creates the DirectInput object and lists the attached devices on the first
    // call. Throws Morvane::CDirectInputException.
    static DXInputDeviceList::iterator DriverBegin();
    static DXInputDeviceList::iterator DriverEnd();
};

class CDirectInputDevice {
public:
    CDirectInputDevice() = default;
    ~CDirectInputDevice();
    CDirectInputDevice(const CDirectInputDevice&) = delete;
    CDirectInputDevice& operator=(const CDirectInputDevice&) = delete;

    // Makes the device of `instance`. Throws Morvane::CDirectInputException.
    void Driver(const DIDEVICEINSTANCEA& instance);
    // Unacquires and releases the device (the object is empty again).
    void Release();

    IDirectInputDevice2A* m_device = nullptr;
};

extern CDirectInputDevice g_KeyboardDevice;
extern CDirectInputDevice g_MouseDevice;
// The window task: ticks at every scheduler step once the window is open.
extern CTask g_WindowTask;

// The counted pair run by every source file that includes this header: the
// first makes the empty device list, the last releases the list and the
// DirectInput object.
void DXInputInit();
void DXInputExit();
struct DXInputInitializer {
    DXInputInitializer() { DXInputInit(); }
    ~DXInputInitializer() { DXInputExit(); }
    DXInputInitializer(const DXInputInitializer&) = delete;
    DXInputInitializer& operator=(const DXInputInitializer&) = delete;
};
static DXInputInitializer s_DXInputInitializer;

// The window task's tick: polls the devices while the DirectDraw window is
// active and not opening, then empties the message queue; WM_QUIT ends the
// program (AppQuit(0)).
void DXDispatch(CTask* task);

// Reads the devices whose poll found the foreground gone, once it is back: a
// press, a key or a motion in the frame the foreground went is read before the
// frame after it runs, as it would have been without the absence (the window
// task polled before the frame lost its turn, and the frame's task comes first
// on the return).
void DXReadOwedInput();

// The same for a loop that waits inside a frame: false when the quit message
// came, which is posted again for the window task to end the program.
bool DXPumpWhileWaiting();

// How often a poll acquires a lost device and reads again before it gives up
// until the next tick.
constexpr int DX_INPUT_REACQUIRE_TRIES = 4;

// Tests: releases both devices and the DirectInput object, forgets the device
// list, and puts the input state and the handler slots back to their start.
void DXInputReset();
