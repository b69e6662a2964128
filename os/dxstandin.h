// Control of the DirectDraw and Direct3D stand-ins: the machine they show
// (drivers, display modes, devices, depth formats, adapter), failures to
// inject into any call, the count of calls made, lost surfaces, and the hook
// through which the primary surface is presented.
#pragma once

#include "os/d3d.h"
#include "os/ddraw.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace dxstandin {

struct DriverInfo {
    bool hasGuid;
    GUID guid;
    std::string description;
    std::string name;
    DDCAPS hardware;
    DDCAPS emulation;
    int monitor = -1; // index into Machine::monitors; -1: enumerated without a monitor
};

// A monitor of the virtual screen: its rectangle and its work area (without the task bar).
struct MonitorInfo {
    RECT area;
    RECT work;
    bool primary;
};

struct ModeInfo {
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel; // 16 (r5g6b5) or 32 (x8r8g8b8)
};

struct DeviceInfo {
    bool hasGuid;
    GUID guid;
    std::string description;
    std::string name;
    bool hasDescriptions; // false: the enumeration reports null descriptions
    D3DDEVICEDESC hardware;
    D3DDEVICEDESC software;
    std::vector<DDPIXELFORMAT> depthFormats;
};

struct Machine {
    std::vector<DriverInfo> drivers;  // first: the primary display driver "display", without a GUID
    std::vector<ModeInfo> modes;      // 640x480, 800x600, 1024x768, 1280x1024 at 16 and 32 bits
    std::vector<DWORD> refreshRates;  // each mode is reported once per rate
    ModeInfo desktop;                 // the display mode outside exclusive mode (1920 x 1200, 32 bits)
    std::vector<DeviceInfo> devices;  // "RGB Emulation", then "Direct3D HAL"
    DWORD vendorId;
    DWORD videoMemory;
    DWORD runtimeVersion;             // 0x700: DirectX 7; lower versions lack the newer interfaces
    LONG pitchPadding;                // extra bytes at the end of every surface row
    bool texturesLockable;            // false: textures outside system memory refuse Lock
    bool exclusiveTaken;              // another application holds the exclusive mode
    std::function<void(IDirectDrawSurface4* primary)> present; // called when the primary changes
    std::vector<MonitorInfo> monitors; // none by default: the primary display driver has no monitor handle
    unsigned verticalBlanks = 0;       // vertical blanks waited for (WaitForVerticalBlank)
};

// The machine as the stand-ins show it; tests change it before making objects.
Machine& GetMachine();
DeviceInfo HardwareDevice();
DeviceInfo SoftwareDevice();
DDPIXELFORMAT DepthFormat(DWORD bits, DWORD depthMask, DWORD stencilMask);
DDPIXELFORMAT RgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha);

// Everything back to the start: default machine, no failures, no counts; the
// device's pixel thread joined and its GL copies forgotten, pixels off and the
// device's call log on (the tests' settings).
void Reset();

// The Direct3D device's pixels, drawn through OpenGL by way of EGL: on from the
// program's start, off after Reset(). With them off (or without OpenGL) the
// device only records.
void SetPixels(bool on);
bool PixelsOn();
// True while the pixel back end runs (a draw found OpenGL through EGL).
bool PixelsDrawn();
// The EGL library opened at the first draw ("libEGL.so.1"); tests name a missing one.
void SetEglLibrary(const std::string& name);

// The Direct3D device's log of calls and vertices: off from the program's start
// (a game would grow it by every draw), on after Reset().
void SetCallLog(bool on);
bool CallLogOn();

// Makes the call named "Interface::Method" (DirectX 6 interface names, e.g.
// "IDirectDrawSurface4::Lock", "IDirect3DDevice3::DrawPrimitive", or a free
// function such as "DirectDrawCreate") return `result`, `times` times, after
// letting `skip` calls through. QueryInterface calls are named with the
// interface asked for: "IDirectDraw4::QueryInterface(IDirect3D3)".
constexpr unsigned kAlways = ~0u;
void FailCall(const std::string& call, HRESULT result, unsigned times = 1, unsigned skip = 0);
void ClearFailures();
// How often a call was made since the last reset.
unsigned CallCount(const std::string& call);
void ResetCallCounts();

// Every call of the stand-ins starts here: counts it and returns the injected
// result, or DD_OK.
HRESULT Enter(const std::string& call);

// The flags of the last call by that name that takes flags (Flip, Blt,
// SetCooperativeLevel, EnumSurfaces, WaitForVerticalBlank, SetClipList); 0 when
// none was made since the last reset.
DWORD LastFlags(const std::string& call);
void NoteFlags(const std::string& call, DWORD flags);

// Loses every surface in video memory (and with `systemMemoryToo` all others).
void LoseSurfaces(bool systemMemoryToo = false);
// Surfaces alive now (tests check that nothing leaks).
size_t LiveSurfaces();

namespace detail {
std::set<IDirectDrawSurface4*>& LiveSurfaceSet();
}

} // namespace dxstandin
