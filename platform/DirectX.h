// The DirectX registry: the DirectDraw drivers, the display modes of the
// selected driver, its Direct3D devices and their depth-buffer formats; the
// DirectDraw and Direct3D objects, device and viewport of the process; the
// pixel-format conversions; the DirectX version probe and the display checks.
#pragma once

#include "os/d3d.h"
#include "os/ddraw.h"
#include "pixel/PixelFormat.h"
#include "pixel/SoftBlit.h"

#include <list>
#include <memory>
#include <string>

struct DXDriverRecord {
    std::unique_ptr<GUID> guid; // null for the primary display driver
    std::string description;
    std::string name;
    DDCAPS hardware;
    DDCAPS emulation;
};

struct DXModeRecord {
    uint32_t width;
    uint32_t height;
    CPixelFormat format;
};

struct DXDeviceRecord {
    std::unique_ptr<GUID> guid;
    std::string description;
    std::string name;
    D3DDEVICEDESC hardware;
    D3DDEVICEDESC software;

    // A hardware device fills its hardware description.
    bool IsHardware() const { return hardware.dwFlags != 0; }
    // The description that is valid for the device.
    const D3DDEVICEDESC& Description() const { return IsHardware() ? hardware : software; }
};

using DXDriverList = std::list<DXDriverRecord>;
using DXModeList = std::list<DXModeRecord>;
using DXDeviceList = std::list<DXDeviceRecord>;
using DXZBufferFormatList = std::list<CPixelFormat>;

// The DirectX objects of the process (null when they do not exist).
extern IDirectDraw4* g_DirectDraw;
extern IDirect3D3* g_Direct3D;
extern IDirect3DDevice3* g_D3DDevice;
extern IDirect3DViewport3* g_D3DViewport;
extern D3DVIEWPORT2 g_D3DViewportData;
// The DirectX version found at start-up (0x700 for DirectX 7).
extern uint32_t g_DXVersion;

// The result of a Direct3D call whose failure the engine goes on from (a device
// state, a texture stage, a scene's start or end, a draw): a failure leaves the
// picture drawn otherwise, so the log says it, once for each call, and counts it
// (the count is said at the program's end). The result is passed on.
HRESULT D3DSaid(HRESULT result, const char* call);

// The registry's lists, created by the first DXRegistryInit.
DXModeList& DXModes();
DXDeviceList& DXDevices();
DXZBufferFormatList& DXZBufferFormats();

// Counted pair run by every source file that includes this header.
void DXRegistryInit();
void DXRegistryExit();
struct DXRegistryInitializer {
    DXRegistryInitializer() { DXRegistryInit(); }
    ~DXRegistryInitializer() { DXRegistryExit(); }
    DXRegistryInitializer(const DXRegistryInitializer&) = delete;
    DXRegistryInitializer& operator=(const DXRegistryInitializer&) = delete;
};
static DXRegistryInitializer s_DXRegistryInitializer;

// Releases an interface and forgets it; nothing for null.
template <class T> void DXRelease(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Releases the viewport, the device, the window's surfaces, the Direct3D and
// the DirectDraw objects, in that order.
void DXReleaseAll();
// The window's surface release, installed by the DirectDraw window while it exists.
extern void (*g_DXReleaseWindowSurfaces)();

class CDirectDraw {
public:
    static DXDriverList::iterator EnumerateDrivers();
    static DXDriverList::iterator DriverEnd();
    static void Driver(const DXDriverRecord& driver);
    static const DXDriverRecord* GetDriver();
    static void Release();
};

class CDirect3D {
public:
    static void Initialize();
    static void Device(const DXDeviceRecord& device);
    static const DXDeviceRecord* GetDevice();
    static void EnumerateZBufferFormats();
    static void Release();
    static void ReleaseDevice();
};

class CDirect3DViewport {
public:
    static void Viewport(const CScreenRect& rect);
    static void Release();
};

DDPIXELFORMAT PixelFormatToDDPixelFormat(const CPixelFormat& format);
CPixelFormat PixelFormatFromDDPixelFormat(const DDPIXELFORMAT& format);

// The resolution that the software display check logs its formats for; the
// engine core sets it from its configuration before the check.
void DXSetConfiguredResolution(int width, int height);

bool DXCheckSoftwareDisplay(const std::string& driverName);
bool DXCheckHardwareDisplay(const std::string& driverName, const std::string& deviceName);

void GetDXVersion(uint32_t* version);

// Tests: releases everything, forgets the driver list (the next enumeration
// builds it again) and empties the other lists.
void DXRegistryReset();
