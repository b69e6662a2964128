#include "os/dinput.h"

#include "os/kernel.h"
#include "os/user.h"
#include "os/window.h"
#include "os/window_events.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>

const DIDATAFORMAT c_dfDIKeyboard = { sizeof(DIDATAFORMAT), 16, 2, 256, 256, nullptr };
const DIDATAFORMAT c_dfDIMouse = { sizeof(DIDATAFORMAT), 16, 2, sizeof(DIMOUSESTATE), 7, nullptr };

struct DIDeviceState {
    DWORD type = 0; // DIDEVTYPE_KEYBOARD or DIDEVTYPE_MOUSE
    const DIDATAFORMAT* format = nullptr;
    DWORD cooperative = 0;
    HWND window = nullptr;
    DWORD bufferSize = 0;
    bool acquired = false;
    bool lost = false; // the foreground went away while acquired
    // Keyboard.
    std::deque<DIDEVICEOBJECTDATA> buffer;
    bool overflow = false;
    BYTE keys[256] {}; // where each key stands, acquired or not
    BYTE told[256] {}; // where the buffer last put each key
    // Mouse.
    LONG dx = 0, dy = 0, dz = 0;
    BYTE buttons[4] {}; // where each button stands, acquired or not
};

namespace {

struct Control {
    bool keyboard = true;
    bool mouse = true;
    std::map<std::string, std::pair<HRESULT, unsigned>> failures;
    std::map<std::string, unsigned> counts;
    std::set<IDirectInputDevice2A*> devices;
    DWORD sequence = 0;
};

Control& Ctl()
{
    static auto* control = new Control; // kept to the end: devices may be released by static destructors
    return *control;
}

HRESULT Enter(const std::string& call)
{
    Control& c = Ctl();
    ++c.counts[call];
    auto it = c.failures.find(call);
    if (it == c.failures.end() || it->second.second == 0)
        return DI_OK;
    if (it->second.second != distandin::kAlways)
        --it->second.second;
    return it->second.first;
}

DIDEVICEINSTANCEA Instance(DWORD type)
{
    DIDEVICEINSTANCEA d {};
    d.dwSize = sizeof d;
    bool keyboard = type == DIDEVTYPE_KEYBOARD;
    d.guidInstance = keyboard ? GUID_SysKeyboard : GUID_SysMouse;
    d.guidProduct = d.guidInstance;
    d.dwDevType = type | ((keyboard ? 4u : 2u) << 8);
    std::strcpy(d.tszInstanceName, keyboard ? "Keyboard" : "Mouse");
    std::strcpy(d.tszProductName, keyboard ? "Keyboard" : "Mouse");
    d.wUsagePage = 1;
    d.wUsage = keyboard ? 6 : 2;
    return d;
}

// A key's change into the buffer, or an overflow when it is full.
void Buffer(DIDeviceState& s, DWORD code, bool down)
{
    if (s.buffer.size() >= s.bufferSize) {
        s.overflow = s.bufferSize != 0;
        return;
    }
    s.told[code] = down ? 0x80 : 0;
    s.buffer.push_back(DIDEVICEOBJECTDATA { code, s.told[code], timeGetTime(), ++Ctl().sequence });
}

void SetCapture(DIDeviceState& s, bool captured)
{
    if (s.type == DIDEVTYPE_MOUSE && (s.cooperative & DISCL_EXCLUSIVE))
        OsWindowCaptureMouse(captured);
}

} // namespace

// ---- devices ---------------------------------------------------------------------------

IDirectInputDevice2A::IDirectInputDevice2A(DWORD type)
    : m_state(new DIDeviceState)
{
    m_state->type = type;
    Ctl().devices.insert(this);
}

IDirectInputDevice2A::~IDirectInputDevice2A()
{
    Ctl().devices.erase(this);
    delete m_state;
}

ULONG IDirectInputDevice2A::AddRef()
{
    return ++m_references;
}

ULONG IDirectInputDevice2A::Release()
{
    ULONG left = --m_references;
    if (left == 0) {
        if (m_state->acquired)
            SetCapture(*m_state, false);
        delete this;
    }
    return left;
}

HRESULT IDirectInputDevice2A::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (HRESULT hr = Enter("IDirectInputDevice2A::QueryInterface"))
        return hr;
    if (iid != IID_IDirectInputDeviceA && iid != IID_IDirectInputDevice2A)
        return DIERR_NOINTERFACE;
    AddRef();
    *object = this;
    return DI_OK;
}

HRESULT IDirectInputDevice2A::SetDataFormat(const DIDATAFORMAT* format)
{
    if (HRESULT hr = Enter("IDirectInputDevice2A::SetDataFormat"))
        return hr;
    if (m_state->acquired)
        return DIERR_ACQUIRED;
    bool keyboard = m_state->type == DIDEVTYPE_KEYBOARD;
    if (format != (keyboard ? &c_dfDIKeyboard : &c_dfDIMouse))
        return DIERR_INVALIDPARAM;
    m_state->format = format;
    return DI_OK;
}

HRESULT IDirectInputDevice2A::SetCooperativeLevel(HWND window, DWORD flags)
{
    if (HRESULT hr = Enter("IDirectInputDevice2A::SetCooperativeLevel"))
        return hr;
    bool exclusive = flags & DISCL_EXCLUSIVE;
    bool foreground = flags & DISCL_FOREGROUND;
    if (exclusive == bool(flags & DISCL_NONEXCLUSIVE) || foreground == bool(flags & DISCL_BACKGROUND))
        return DIERR_INVALIDPARAM;
    if (!IsWindow(window))
        return DIERR_INVALIDPARAM;
    if (m_state->acquired)
        return DIERR_ACQUIRED;
    m_state->window = window;
    m_state->cooperative = flags;
    return DI_OK;
}

HRESULT IDirectInputDevice2A::SetProperty(const DIPROPERTY& property, const DIPROPHEADER* header)
{
    if (HRESULT hr = Enter("IDirectInputDevice2A::SetProperty"))
        return hr;
    if (!header || property.id != DIPROP_BUFFERSIZE.id || header->dwSize != sizeof(DIPROPDWORD)
        || header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwHow != DIPH_DEVICE)
        return DIERR_INVALIDPARAM;
    if (m_state->acquired)
        return DIERR_ACQUIRED;
    m_state->bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    return DI_OK;
}

HRESULT IDirectInputDevice2A::Acquire()
{
    if (HRESULT hr = Enter("IDirectInputDevice2A::Acquire"))
        return hr;
    DIDeviceState& s = *m_state;
    if (!s.format)
        return DIERR_INVALIDPARAM;
    if (s.acquired)
        return DI_NOEFFECT;
    if ((s.cooperative & DISCL_FOREGROUND) && !OsIsApplicationActive())
        return DIERR_OTHERAPPHASPRIO;
    s.acquired = true;
    s.lost = false;
    // What reached the device before it was lost and was not read yet stays for the
    // next read: a press, a key or a motion in the frame the foreground goes and
    // comes back reaches the program once. A key that went up or down while the
    // device was away is told now, as it stands.
    if (s.type == DIDEVTYPE_KEYBOARD)
        for (DWORD code = 0; code < 256; ++code)
            if (s.keys[code] != s.told[code])
                Buffer(s, code, s.keys[code] != 0);
    SetCapture(s, true);
    return DI_OK;
}

HRESULT IDirectInputDevice2A::Unacquire()
{
    if (HRESULT hr = Enter("IDirectInputDevice2A::Unacquire"))
        return hr;
    DIDeviceState& s = *m_state;
    s.lost = false;
    if (!s.acquired)
        return DI_NOEFFECT;
    s.acquired = false;
    SetCapture(s, false);
    return DI_OK;
}

HRESULT IDirectInputDevice2A::Lost()
{
    if (m_state->lost) {
        m_state->lost = false;
        return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
}

HRESULT IDirectInputDevice2A::GetDeviceData(
    DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags)
{
    OsPumpEvents();
    if (HRESULT hr = Enter("IDirectInputDevice2A::GetDeviceData"))
        return hr;
    DIDeviceState& s = *m_state;
    if (!count || objectSize != sizeof(DIDEVICEOBJECTDATA) || s.type != DIDEVTYPE_KEYBOARD)
        return DIERR_INVALIDPARAM;
    if (!s.acquired)
        return Lost();
    if (s.bufferSize == 0)
        return DIERR_NOTBUFFERED;
    DWORD n = std::min<DWORD>(*count, static_cast<DWORD>(s.buffer.size()));
    if (data)
        std::copy(s.buffer.begin(), s.buffer.begin() + n, data);
    if (flags == 0)
        s.buffer.erase(s.buffer.begin(), s.buffer.begin() + n);
    *count = n;
    bool overflow = s.overflow;
    s.overflow = false;
    return overflow ? DI_BUFFEROVERFLOW : DI_OK;
}

HRESULT IDirectInputDevice2A::GetDeviceState(DWORD size, LPVOID state)
{
    OsPumpEvents();
    if (HRESULT hr = Enter("IDirectInputDevice2A::GetDeviceState"))
        return hr;
    DIDeviceState& s = *m_state;
    if (!state)
        return DIERR_INVALIDPARAM;
    if (!s.acquired)
        return Lost();
    if (s.type == DIDEVTYPE_KEYBOARD) {
        if (size != sizeof s.keys)
            return DIERR_INVALIDPARAM;
        std::memcpy(state, s.keys, sizeof s.keys);
        return DI_OK;
    }
    if (size != sizeof(DIMOUSESTATE))
        return DIERR_INVALIDPARAM;
    DIMOUSESTATE mouse { s.dx, s.dy, s.dz, {} };
    std::memcpy(mouse.rgbButtons, s.buttons, sizeof s.buttons);
    std::memcpy(state, &mouse, sizeof mouse);
    s.dx = s.dy = s.dz = 0;
    return DI_OK;
}

// ---- the DirectInput object ------------------------------------------------------------

ULONG IDirectInputA::AddRef()
{
    return ++m_references;
}

ULONG IDirectInputA::Release()
{
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT IDirectInputA::CreateDevice(REFGUID guid, IDirectInputDeviceA** device, void* outer)
{
    if (!device)
        return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (HRESULT hr = Enter("IDirectInputA::CreateDevice"))
        return hr;
    if (outer)
        return DIERR_NOAGGREGATION;
    Control& c = Ctl();
    if (guid == GUID_SysKeyboard && c.keyboard)
        *device = new IDirectInputDevice2A(DIDEVTYPE_KEYBOARD);
    else if (guid == GUID_SysMouse && c.mouse)
        *device = new IDirectInputDevice2A(DIDEVTYPE_MOUSE);
    else
        return DIERR_DEVICENOTREG;
    return DI_OK;
}

HRESULT IDirectInputA::EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD)
{
    if (HRESULT hr = Enter("IDirectInputA::EnumDevices"))
        return hr;
    if (!callback)
        return DIERR_INVALIDPARAM;
    Control& c = Ctl();
    for (DWORD kind : { DIDEVTYPE_MOUSE, DIDEVTYPE_KEYBOARD }) {
        bool attached = kind == DIDEVTYPE_KEYBOARD ? c.keyboard : c.mouse;
        if (!attached || (type != 0 && type != kind))
            continue;
        DIDEVICEINSTANCEA instance = Instance(kind);
        if (callback(&instance, context) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, IDirectInputA** object, void* outer)
{
    if (!object)
        return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (HRESULT hr = Enter("DirectInputCreateA"))
        return hr;
    if (outer)
        return DIERR_NOAGGREGATION;
    if (version > 0x0700)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (version < 0x0300)
        return DIERR_BETADIRECTINPUTVERSION;
    *object = new IDirectInputA;
    return DI_OK;
}

// ---- events ----------------------------------------------------------------------------

void OsInputHandleEvent(const OsEvent& event)
{
    Control& c = Ctl();
    for (IDirectInputDevice2A* device : c.devices) {
        DIDeviceState& s = *device->m_state;
        // Keys and buttons stand where the player put them, acquired or not; an
        // unacquired device takes no buffered change and no motion.
        if (s.type == DIDEVTYPE_KEYBOARD
            && (event.type == OsEventType::KeyDown || event.type == OsEventType::KeyUp) && !event.repeat
            && event.code < 256) {
            bool down = event.type == OsEventType::KeyDown;
            s.keys[event.code] = down ? 0x80 : 0;
            if (s.acquired)
                Buffer(s, event.code, down);
        } else if (s.type == DIDEVTYPE_MOUSE) {
            if (event.type == OsEventType::MouseButton && event.code < 4) {
                s.buttons[event.code] = event.down ? 0x80 : 0;
            } else if (!s.acquired) {
                continue;
            } else if (event.type == OsEventType::MouseMove) {
                s.dx += event.dx;
                s.dy += event.dy;
            } else if (event.type == OsEventType::MouseWheel) {
                s.dz += event.dz;
            }
        }
    }
}

void OsInputForegroundChanged(bool active)
{
    if (active)
        return;
    for (IDirectInputDevice2A* device : Ctl().devices) {
        DIDeviceState& s = *device->m_state;
        if (s.acquired && (s.cooperative & DISCL_FOREGROUND)) {
            s.acquired = false;
            s.lost = true;
            SetCapture(s, false);
        }
    }
}

// ---- control -----------------------------------------------------------------------------

namespace distandin {

void SetAttached(bool keyboard, bool mouse)
{
    Ctl().keyboard = keyboard;
    Ctl().mouse = mouse;
}

void FailCall(const std::string& call, HRESULT result, unsigned times)
{
    Ctl().failures[call] = { result, times };
}

unsigned CallCount(const std::string& call)
{
    auto& counts = Ctl().counts;
    auto it = counts.find(call);
    return it == counts.end() ? 0 : it->second;
}

size_t LiveDevices()
{
    return Ctl().devices.size();
}

void Reset()
{
    Control& c = Ctl();
    c.keyboard = c.mouse = true;
    c.failures.clear();
    c.counts.clear();
}

} // namespace distandin
