#include "platform/Input.h"

#include "log/Log.h"
#include "os/user.h"
#include "platform/App.h"
#include "platform/DXError.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Keys.h"

#include <cmath>

int32_t g_CursorX = 0;
int32_t g_CursorY = 0;
CScreenRect g_CursorLimits;
float g_MouseSensitivityX = 1.0f;
float g_MouseSensitivityY = 1.0f;
int32_t g_MouseDeltaX = 0;
int32_t g_MouseDeltaY = 0;
uint32_t g_MouseButtons = 0;
CKeyCallback* g_KeyDownHandler = nullptr;
CKeyCallback* g_KeyUpHandler = nullptr;

CDirectInputDevice g_KeyboardDevice;
CDirectInputDevice g_MouseDevice;
CTask g_WindowTask;

namespace {

IDirectInputA* g_DirectInput = nullptr;
bool g_devicesListed = false;
// The devices whose last poll the foreground's loss stopped: read when it is back.
bool g_keyboardOwed = false;
bool g_mouseOwed = false;
DXInputDeviceList* g_devices = nullptr;
int g_inputCount = 0;

BOOL DeviceCallback(const DIDEVICEINSTANCEA* instance, LPVOID)
{
    g_devices->push_back(*instance);
    return DIENUM_CONTINUE;
}

bool IsLost(HRESULT hr)
{
    return hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED;
}

// Reads, and while the device answers lost or not acquired, acquires it and
// reads again, a bounded number of times. False when the poll gives up: the
// device cannot be acquired now (another application has the foreground).
template <class Read> bool ReadAcquired(IDirectInputDevice2A* device, Read read, HRESULT* result)
{
    HRESULT hr = read();
    for (int tries = 0; IsLost(hr); ++tries) {
        if (tries == DX_INPUT_REACQUIRE_TRIES || FAILED(device->Acquire()))
            return false;
        hr = read();
    }
    *result = hr;
    return true;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

void PollKeyboard()
{
    IDirectInputDevice2A* device = g_KeyboardDevice.m_device;
    if (!device)
        return;
    DIDEVICEOBJECTDATA events[256];
    DWORD count = 0;
    HRESULT hr;
    if (!ReadAcquired(
            device,
            [&] {
                count = 256;
                return device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
            },
            &hr)) {
        g_keyboardOwed = true;
        return;
    }
    g_keyboardOwed = false;
    if (FAILED(hr))
        DXCheckDirectInput("DXDispatch, keyboard handling", hr);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        uint32_t code = events[i].dwOfs & 0xFF;
        g_KeyStates[code] = events[i].dwData != 0 ? 1 : 0;
        g_LastKey = code;
        // The slots are read at each event: a handler may replace them.
        if (events[i].dwData & 0x80)
            InvokeCallback(g_KeyDownHandler, nullptr);
        else
            InvokeCallback(g_KeyUpHandler, nullptr);
    }
}

void PollMouse()
{
    IDirectInputDevice2A* device = g_MouseDevice.m_device;
    if (!device)
        return;
    DIMOUSESTATE state;
    HRESULT hr;
    if (!ReadAcquired(
            device,
            [&] {
                state = DIMOUSESTATE {};
                return device->GetDeviceState(sizeof state, &state);
            },
            &hr)) {
        g_mouseOwed = true;
        return;
    }
    g_mouseOwed = false;
    if (FAILED(hr))
        DXCheckDirectInput("DXDispatch, mouse handling", hr);
    g_MouseDeltaX = state.lX;
    g_MouseDeltaY = state.lY;
    g_CursorX = Clamp(
        g_CursorX + static_cast<int32_t>(std::trunc(g_MouseSensitivityX * static_cast<float>(state.lX))),
        g_CursorLimits.left, g_CursorLimits.right);
    g_CursorY = Clamp(
        g_CursorY + static_cast<int32_t>(std::trunc(g_MouseSensitivityY * static_cast<float>(state.lY))),
        g_CursorLimits.top, g_CursorLimits.bottom);
    uint32_t buttons = 0;
    for (int i = 0; i < 4; ++i)
        if (state.rgbButtons[i] & 0x80)
            buttons |= 1u << i;
    g_MouseButtons = buttons;
}

} // namespace

// ---- DirectInput ----------------------------------------------------------------------------

void DXInputInit()
{
    if (g_inputCount++ == 0 && !g_devices)
        g_devices = new DXInputDeviceList;
}

void DXInputExit()
{
    if (g_inputCount == 0 || --g_inputCount > 0)
        return;
    delete g_devices;
    g_devices = nullptr;
    g_devicesListed = false;
    if (g_DirectInput) {
        g_DirectInput->Release();
        g_DirectInput = nullptr;
    }
}

DXInputDeviceList::iterator CDirectInput::DriverBegin()
{
    if (!g_devices)
        g_devices = new DXInputDeviceList;
    if (!g_DirectInput) {
        HRESULT hr = DirectInputCreateA(AppGetInstance(), 0x0700, &g_DirectInput, nullptr);
        if (hr != DI_OK) {
            g_DirectInput = nullptr;
            DXCheckDirectInput("CDirectInput::DriverBegin", hr);
        }
    }
    if (!g_devicesListed) {
        g_devices->clear();
        g_DirectInput->EnumDevices(0, DeviceCallback, nullptr, DIEDFL_ATTACHEDONLY);
        g_devicesListed = true;
    }
    return g_devices->begin();
}

DXInputDeviceList::iterator CDirectInput::DriverEnd()
{
    if (!g_devices)
        g_devices = new DXInputDeviceList;
    return g_devices->end();
}

CDirectInputDevice::~CDirectInputDevice()
{
    Release();
}

void CDirectInputDevice::Release()
{
    if (!m_device)
        return;
    m_device->Unacquire();
    m_device->Release();
    m_device = nullptr;
}

void CDirectInputDevice::Driver(const DIDEVICEINSTANCEA& instance)
{
    IDirectInputDeviceA* first = nullptr;
    HRESULT hr = g_DirectInput ? g_DirectInput->CreateDevice(instance.guidInstance, &first, nullptr)
                               : DIERR_NOTINITIALIZED;
    if (hr != DI_OK)
        DXCheckDirectInput("CDirectInputDevice::Driver", hr);
    IDirectInputDevice2A* device = nullptr;
    hr = first->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&device));
    first->Release();
    if (hr != DI_OK)
        DXCheckDirectInput("CDirectInputDevice::Driver", hr);
    m_device = device;
}

// ---- the window's devices ---------------------------------------------------------------------

namespace {
const DIDEVICEINSTANCEA* FindDevice(DWORD type)
{
    for (auto it = CDirectInput::DriverBegin(); it != CDirectInput::DriverEnd(); ++it)
        if ((it->dwDevType & 0xFF) == type)
            return &*it;
    return nullptr;
}
}

void CDirectDrawWindow::CreateKeyboard(uint32_t mode)
{
    if (g_KeyboardDevice.m_device)
        return;
    const DIDEVICEINSTANCEA* keyboard = FindDevice(DIDEVTYPE_KEYBOARD);
    if (!keyboard) {
        Log("Erreur ( CDirectDrawWindow \\ CreateKeyboard ) : Aucun clavier\n");
        return;
    }
    g_KeyboardDevice.Driver(*keyboard);
    IDirectInputDevice2A* device = g_KeyboardDevice.m_device;
    device->SetDataFormat(&c_dfDIKeyboard);
    device->SetCooperativeLevel(m_window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DIPROPDWORD buffer {};
    buffer.diph.dwSize = sizeof(DIPROPDWORD);
    buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    buffer.diph.dwObj = 0;
    buffer.diph.dwHow = DIPH_DEVICE;
    buffer.dwData = 256;
    device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
    device->Acquire();
    SetKeyboardMode(KEYBOARD_MODE_DIRECT_INPUT);
}

void CDirectDrawWindow::CreateMouse(uint32_t mode)
{
    if (g_MouseDevice.m_device)
        return;
    const DIDEVICEINSTANCEA* mouse = FindDevice(DIDEVTYPE_MOUSE);
    if (!mouse) {
        Log("Erreur ( CDirectDrawWindow \\ CreateMouse ) : Aucune souris\n");
        return;
    }
    g_MouseDevice.Driver(*mouse);
    IDirectInputDevice2A* device = g_MouseDevice.m_device;
    device->SetDataFormat(&c_dfDIMouse);
    device->SetCooperativeLevel(m_window,
        (mode & DXMODE_SHARED_MOUSE) ? DISCL_NONEXCLUSIVE | DISCL_FOREGROUND
                                     : DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    device->Acquire();
}

// ---- the window task -----------------------------------------------------------------------------

namespace {

// Polls the devices while the window is active, then empties the message
// queue; false when the quit message came (it is taken from the queue).
bool PollAndPump()
{
    CDirectDrawWindow* window = DXGetDirectDrawWindow();
    if (window && !window->m_opening && window->IsActive()) {
        PollKeyboard();
        PollMouse();
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&message, nullptr, 0, 0))
            return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

} // namespace

void DXReadOwedInput()
{
    if (g_keyboardOwed)
        PollKeyboard();
    if (g_mouseOwed)
        PollMouse();
}

void DXDispatch(CTask*)
{
    if (!PollAndPump()) {
        CApplication application;
        application.AppQuit(0);
    }
}

bool DXPumpWhileWaiting()
{
    if (PollAndPump())
        return true;
    PostQuitMessage(0);
    return false;
}

void DXInputReset()
{
    g_KeyboardDevice.Release();
    g_MouseDevice.Release();
    if (g_DirectInput) {
        g_DirectInput->Release();
        g_DirectInput = nullptr;
    }
    if (g_devices)
        g_devices->clear();
    g_devicesListed = false;
    g_CursorX = g_CursorY = 0;
    g_CursorLimits = CScreenRect();
    g_MouseSensitivityX = g_MouseSensitivityY = 1.0f;
    g_MouseDeltaX = g_MouseDeltaY = 0;
    g_MouseButtons = 0;
    g_keyboardOwed = g_mouseOwed = false;
    StoreCallback<void*>(g_KeyDownHandler, nullptr);
    StoreCallback<void*>(g_KeyUpHandler, nullptr);
    g_WindowTask.Stop();
}
