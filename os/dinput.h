// DirectInput: the system keyboard and mouse as devices with buffered key data
// and a polled mouse state, acquisition for the foreground, lost input. Input
// comes from the display's events (os/window.h), which tests inject. The
// control seam at the end steers it in tests (devices present, failures).
#pragma once

#include "os/dxresult.h"
#include "os/guid.h"
#include "os/wintypes.h"

#include <string>

// Result codes beside the failures of os/dxresult.h.
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT DI_BUFFEROVERFLOW = 1;

constexpr DWORD DIDEVTYPE_DEVICE = 1;
constexpr DWORD DIDEVTYPE_MOUSE = 2;
constexpr DWORD DIDEVTYPE_KEYBOARD = 3;
constexpr DWORD DIEDFL_ALLDEVICES = 0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 1;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

constexpr DWORD DIPH_DEVICE = 0;

inline constexpr GUID GUID_SysMouse = { 0x4D565204, 0, 0, { 'M', 'O', 'U', 'S', 'E', 0, 0, 1 } };
inline constexpr GUID GUID_SysKeyboard = { 0x4D565204, 0, 0, { 'K', 'E', 'Y', 'S', 0, 0, 0, 1 } };
inline constexpr GUID IID_IDirectInputDeviceA = { 0x4D565205, 0, 0, { 'D', 'I', 'D', 'E', 'V', 0, 0, 1 } };
inline constexpr GUID IID_IDirectInputDevice2A = { 0x4D565205, 0, 0, { 'D', 'I', 'D', 'E', 'V', 0, 0, 2 } };

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType; // low byte: the device type
    CHAR tszInstanceName[MAX_PATH];
    CHAR tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);

// One buffered event: the key's DirectInput code, 0x80 for a press or 0.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
};

struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
};

struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};
// The standard formats: 256 key bytes, and DIMOUSESTATE.
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
// Properties are named by small numbers where the platform passes a GUID reference.
struct DIPROPERTY {
    DWORD id;
};
inline constexpr DIPROPERTY DIPROP_BUFFERSIZE { 1 };

class IDirectInputDevice2A;
using IDirectInputDeviceA = IDirectInputDevice2A;
using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, LPVOID context);

struct DIDeviceState;

class IDirectInputDevice2A {
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT QueryInterface(REFIID iid, void** object);
    HRESULT SetDataFormat(const DIDATAFORMAT* format);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT SetProperty(const DIPROPERTY& property, const DIPROPHEADER* header);
    HRESULT Acquire();
    HRESULT Unacquire();
    // Takes up to *count events from the buffer (flags 0: they are removed).
    HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags);
    // Keyboard: 256 bytes, 0x80 for a key down. Mouse: DIMOUSESTATE with the
    // movement since the last call.
    HRESULT GetDeviceState(DWORD size, LPVOID state);

private:
    friend class IDirectInputA;
    friend void OsInputHandleEvent(const struct OsEvent& event);
    friend void OsInputForegroundChanged(bool active);
    explicit IDirectInputDevice2A(DWORD type);
    ~IDirectInputDevice2A();
    HRESULT Lost();

    ULONG m_references = 1;
    DIDeviceState* m_state;
};

class IDirectInputA {
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT CreateDevice(REFGUID guid, IDirectInputDeviceA** device, void* outer);
    HRESULT EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags);

private:
    friend HRESULT DirectInputCreateA(HINSTANCE, DWORD, IDirectInputA**, void*);
    IDirectInputA() = default;
    ULONG m_references = 1;
};

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** object, void* outer);

// ---- control of the stand-in (tests) ----------------------------------------------------

namespace distandin {

// Which devices are attached (both by default).
void SetAttached(bool keyboard, bool mouse);
// Makes the call named "Interface::Method" ("IDirectInputDevice2A::Acquire",
// "IDirectInputA::CreateDevice", "DirectInputCreateA"...) return `result`,
// `times` times (kAlways: for ever).
constexpr unsigned kAlways = ~0u;
void FailCall(const std::string& call, HRESULT result, unsigned times = 1);
unsigned CallCount(const std::string& call);
// Devices alive now.
size_t LiveDevices();
// No failures, no counts, both devices attached.
void Reset();

} // namespace distandin
