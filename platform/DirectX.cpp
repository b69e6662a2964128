/*
 * Selects a DirectDraw driver and a Direct3D device, and keeps the interface pointers and
 * capability lists the display is built from. A display check finds the driver by name; selecting
 * it releases the old objects, creates new ones and refills the mode and device lists, and
 * selecting a device then refills the depth formats. The lists live in one counted heap object,
 * and the current driver and device are plain pointers into it, so clearing a list ends their
 * validity. Start-up runs a version probe whose result gates both checks. Pixel formats are
 * translated to and from DirectDraw's structure on the way.
 */
#include "platform/DirectX.h"

#include "log/Log.h"
#include "os/debugout.h"
#include "platform/DXError.h"
#include "platform/Trace.h"

#include <cstdio>
#include <string>

IDirectDraw4* g_DirectDraw = nullptr;
IDirect3D3* g_Direct3D = nullptr;
IDirect3DDevice3* g_D3DDevice = nullptr;
IDirect3DViewport3* g_D3DViewport = nullptr;
D3DVIEWPORT2 g_D3DViewportData = {};
uint32_t g_DXVersion = 0;
// Lets DXReleaseAll drop surfaces that are owned elsewhere. It may stay null, in which case that
// step is skipped.
void (*g_DXReleaseWindowSurfaces)() = nullptr;

namespace {

// The lists differ in lifetime: drivers are listed once and kept until a reset, modes and devices
// are refilled when a driver is selected, and depth formats when a device is selected.
struct DXLists {
    DXDriverList drivers;
    DXModeList modes;
    DXDeviceList devices;
    DXZBufferFormatList zBufferFormats;
};

int g_registryCount = 0;
DXLists* g_lists = nullptr;
bool g_driversListed = false;
// Neither pointer owns its record. Both must be set to null whenever the lists they point into are
// cleared or deleted.
const DXDriverRecord* g_currentDriver = nullptr;
const DXDeviceRecord* g_currentDevice = nullptr;
int g_configuredWidth = 640;
int g_configuredHeight = 480;

DXLists& Lists()
{
    // Creation on demand goes through DXRegistryInit, so it takes one count like an explicit call,
    // and one DXRegistryExit gives it back.
    if (!g_lists)
        DXRegistryInit();
    return *g_lists;
}

// The length of the run of one bits that starts at the lowest set bit.
DWORD RunLength(uint32_t mask) { return CountMaskBits(mask); }

// The enumeration lends its GUID for the duration of the callback, so records keep a copy. A null
// GUID, by which DirectDraw means the primary display driver, stays null and can be passed to
// DirectDrawCreate again later.
std::unique_ptr<GUID> CopyGuid(const GUID* guid) { return guid ? std::make_unique<GUID>(*guid) : nullptr; }

BOOL DriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID, HMONITOR)
{
    IDirectDraw* first = nullptr;
    // A driver that cannot be created is left out of the list. TRUE keeps the enumeration going,
    // so one bad driver does not hide those after it.
    if (DirectDrawCreate(guid, &first, nullptr) != DD_OK)
        return TRUE;
    DXDriverRecord record;
    record.guid = CopyGuid(guid);
    record.description = description ? description : "";
    record.name = name ? name : "";
    record.hardware = {};
    record.emulation = {};
    // DirectDraw reads dwSize to know which structure layout it is filling, so both sizes must be
    // set before GetCaps.
    record.hardware.dwSize = 380;
    record.emulation.dwSize = 380;
    // A driver without the newer interface is listed with empty capabilities;
    // selecting it reports the failure.
    IDirectDraw4* directDraw = nullptr;
    HRESULT hr = first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw));
    if (hr == DD_OK) {
        hr = directDraw->GetCaps(&record.hardware, &record.emulation);
        directDraw->Release();
    }
    // Without its capabilities the driver cannot draw in a window: the display goes full screen.
    if (hr != DD_OK)
        Log("Erreur( CDirectDraw \\ EnumerateDrivers ) : capacites du pilote %s illisibles (0x%08x) !\n",
            record.name.c_str(), static_cast<unsigned>(hr));
    Lists().drivers.push_back(std::move(record));
    first->Release();
    return TRUE;
}

HRESULT ModeCallback(DDSURFACEDESC2* mode, LPVOID)
{
    // Refresh rates are enumerated as separate modes but not recorded here, so the same width,
    // height and format can appear several times in the list.
    Lists().modes.push_back({ mode->dwWidth, mode->dwHeight, PixelFormatFromDDPixelFormat(mode->ddpfPixelFormat) });
    return DDENUMRET_OK;
}

HRESULT DeviceCallback(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* software,
    LPVOID)
{
    // A device that cannot be described, or the null device, is left out; the
    // devices reported after it are still listed.
    if (!guid || !hardware || !software || *guid == IID_IDirect3DNullDevice)
        return D3DENUMRET_OK;
    // The test above guarantees that a listed device has a GUID. EnumerateZBufferFormats relies on
    // this when it dereferences the current device's GUID without a check.
    DXDeviceRecord record;
    record.guid = CopyGuid(guid);
    record.description = description ? description : "";
    record.name = name ? name : "";
    record.hardware = *hardware;
    record.software = *software;
    Lists().devices.push_back(std::move(record));
    return D3DENUMRET_OK;
}

HRESULT ZBufferFormatCallback(DDPIXELFORMAT* format, LPVOID)
{
    Lists().zBufferFormats.push_back(PixelFormatFromDDPixelFormat(*format));
    return D3DENUMRET_OK;
}

const DXDriverRecord* FindDriver(const std::string& name)
{
    // EnumerateDrivers must run before DriverEnd, because the first call fills the list. The match
    // is exact, and with duplicate names the first driver listed wins. The returned pointer refers
    // to the list's own record.
    for (auto it = CDirectDraw::EnumerateDrivers(); it != CDirectDraw::DriverEnd(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

// Runs the version probe at start-up.
struct DXVersionProbe {
    // g_DXVersion has a constant initial value, set before constructors run, so the probe's result
    // is not overwritten by later initialisation.
    DXVersionProbe() { GetDXVersion(&g_DXVersion); }
} s_versionProbe;

} // namespace

// ---- registry lifetime -----------------------------------------------------------------

void DXRegistryInit()
{
    if (g_registryCount++ == 0 && !g_lists)
        g_lists = new DXLists;
}

void DXRegistryExit()
{
    // An exit without a matching init does nothing, so the count cannot go below zero. Just the
    // exit that brings it to zero tears the lists down.
    if (g_registryCount == 0 || --g_registryCount > 0)
        return;
    DXReleaseAll();
    delete g_lists;
    g_lists = nullptr;
    g_driversListed = false;
    g_currentDriver = nullptr;
    g_currentDevice = nullptr;
}

DXModeList& DXModes() { return Lists().modes; }
DXDeviceList& DXDevices() { return Lists().devices; }
DXZBufferFormatList& DXZBufferFormats() { return Lists().zBufferFormats; }

void DXReleaseAll()
{
    // Objects go before the ones they were created from: viewport, device and surfaces first, then
    // Direct3D, then DirectDraw. The lists and the current driver survive, while the current
    // device is cleared by CDirect3D::Release.
    CDirect3DViewport::Release();
    CDirect3D::ReleaseDevice();
    if (g_DXReleaseWindowSurfaces)
        g_DXReleaseWindowSurfaces();
    CDirect3D::Release();
    CDirectDraw::Release();
}

void DXRegistryReset()
{
    DXReleaseAll();
    // The lists are emptied but the object holding them is kept, and so is the count. References
    // handed out by DXModes, DXDevices and DXZBufferFormats therefore stay valid here, unlike
    // after the last DXRegistryExit.
    DXLists& lists = Lists();
    lists.drivers.clear();
    lists.modes.clear();
    lists.devices.clear();
    lists.zBufferFormats.clear();
    g_driversListed = false;
    g_currentDriver = nullptr;
    g_currentDevice = nullptr;
    g_D3DViewportData = {};
}

// ---- drivers -----------------------------------------------------------------------------

DXDriverList::iterator CDirectDraw::EnumerateDrivers()
{
    DXLists& lists = Lists();
    if (!g_driversListed) {
        lists.drivers.clear();
        // Set before the enumeration, so a failed or empty listing is not tried again until
        // DXRegistryReset or the last DXRegistryExit clears the flag.
        g_driversListed = true;
        // The enumeration's result is not used: a failed listing leaves the list as far as it got.
        DirectDrawEnumerateExA(DriverCallback, nullptr,
            DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    }
    return lists.drivers.begin();
}

DXDriverList::iterator CDirectDraw::DriverEnd() { return Lists().drivers.end(); }

void CDirectDraw::Driver(const DXDriverRecord& driver)
{
    DXReleaseAll();
    // The address is kept, so the argument must be a record that outlives the call, such as one in
    // the driver list, and not a temporary.
    g_currentDriver = &driver;
    IDirectDraw* first = nullptr;
    HRESULT hr = DirectDrawCreate(driver.guid.get(), &first, nullptr);
    if (hr != DD_OK)
        DXCheckDirectDraw("CDirectDraw::Driver", hr);
    hr = first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&g_DirectDraw));
    // QueryInterface took its own reference to the object, so the older interface can be released
    // whether or not the newer one was obtained.
    first->Release();
    if (hr != DD_OK) {
        g_DirectDraw = nullptr;
        DXCheckDirectDraw("CDirectDraw::Driver", hr);
    }
    // ModeCallback appends, so the previous driver's modes must go first. A failed listing is
    // logged and the selection carries on with the modes received so far.
    Lists().modes.clear();
    hr = g_DirectDraw->EnumDisplayModes(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES, nullptr, nullptr, ModeCallback);
    if (hr != DD_OK)
        Log("Erreur( CDirectDraw \\ Driver ) : liste des modes d'affichage illisible (0x%08x) !\n",
            static_cast<unsigned>(hr));
    // Comes after g_DirectDraw is set, because the Direct3D interface is queried from that object.
    CDirect3D::Initialize();
}

const DXDriverRecord* CDirectDraw::GetDriver() { return g_currentDriver; }

void CDirectDraw::Release() { DXRelease(g_DirectDraw); }

// ---- Direct3D ------------------------------------------------------------------------------

void CDirect3D::Initialize()
{
    HRESULT hr = g_DirectDraw->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&g_Direct3D));
    if (hr != DD_OK) {
        g_Direct3D = nullptr;
        DXCheckDirectDraw("CDirect3D::Initialize", hr);
    }
    // Emptying this list would leave g_currentDevice dangling. When the call comes from
    // CDirectDraw::Driver, DXReleaseAll has already set that pointer to null.
    Lists().devices.clear();
    hr = g_Direct3D->EnumDevices(DeviceCallback, nullptr);
    if (hr != DD_OK)
        Log("Erreur( CDirect3D \\ Initialize ) : liste des peripheriques Direct3D illisible (0x%08x) !\n",
            static_cast<unsigned>(hr));
}

void CDirect3D::Device(const DXDeviceRecord& device)
{
    g_currentDevice = &device;
    EnumerateZBufferFormats();
}

const DXDeviceRecord* CDirect3D::GetDevice() { return g_currentDevice; }

void CDirect3D::EnumerateZBufferFormats()
{
    // The list is emptied even when no Direct3D object or device is selected, so without them the
    // result is an empty list and not the formats of an earlier device.
    Lists().zBufferFormats.clear();
    if (g_Direct3D && g_currentDevice)
        if (HRESULT hr = g_Direct3D->EnumZBufferFormats(*g_currentDevice->guid, ZBufferFormatCallback, nullptr))
            Log("Erreur( CDirect3D \\ EnumerateZBufferFormats ) : liste des formats de ZBuffer illisible (0x%08x) !\n",
                static_cast<unsigned>(hr));
}

void CDirect3D::Release()
{
    DXRelease(g_Direct3D);
    g_currentDevice = nullptr;
}

void CDirect3D::ReleaseDevice() { DXRelease(g_D3DDevice); }

void CDirect3DViewport::Viewport(const CScreenRect& rect)
{
    g_D3DViewportData.dwX = static_cast<DWORD>(rect.left);
    g_D3DViewportData.dwY = static_cast<DWORD>(rect.top);
    // The rectangle's right and bottom edges are inclusive, hence the added one: left 0 and right
    // 639 give a width of 640.
    g_D3DViewportData.dwWidth = static_cast<DWORD>(rect.right - rect.left + 1);
    g_D3DViewportData.dwHeight = static_cast<DWORD>(rect.bottom - rect.top + 1);
    // The clip volume runs from -1 to 1 across and from 1 down to -1 vertically, with depth from 0
    // to 1. Y starts at the top because the clip height is measured downwards.
    g_D3DViewportData.dvClipX = -1.0f;
    g_D3DViewportData.dvClipY = 1.0f;
    g_D3DViewportData.dvClipWidth = 2.0f;
    g_D3DViewportData.dvClipHeight = 2.0f;
    g_D3DViewportData.dvMinZ = 0.0f;
    g_D3DViewportData.dvMaxZ = 1.0f;
    // Without a viewport object the values are still stored in g_D3DViewportData, and Direct3D is
    // not called.
    if (!g_D3DViewport)
        return;
    HRESULT hr = g_D3DViewport->SetViewport2(&g_D3DViewportData);
    if (hr != DD_OK)
        DXCheckDirectDraw("CDirect3DViewport::Viewport", hr);
}

void CDirect3DViewport::Release() { DXRelease(g_D3DViewport); }

// ---- pixel formats ---------------------------------------------------------------------------

DDPIXELFORMAT PixelFormatToDDPixelFormat(const CPixelFormat& format)
{
    // Several fields of this structure share storage: the RGB bit count with the depth buffer's
    // bit depth, and the colour masks with the luminance, depth and stencil fields. When a format
    // carries several of these flags, a later branch overwrites what an earlier one wrote, so the
    // order of the branches matters.
    DDPIXELFORMAT dd {};
    dd.dwSize = 32;
    if (format.Has(PF_FOURCC)) {
        dd.dwFlags |= DDPF_FOURCC;
        dd.dwFourCC = format.fourCC;
    }
    if (format.Has(PF_RGB)) {
        dd.dwFlags |= DDPF_RGB;
        dd.dwRGBBitCount = format.bpp;
        dd.dwRBitMask = format.rMask;
        dd.dwGBitMask = format.gMask;
        dd.dwBBitMask = format.bMask;
    }
    if (format.Has(PF_LUMINANCE)) {
        dd.dwFlags |= DDPF_LUMINANCE;
        dd.dwRGBBitCount = format.bpp;
        dd.dwLuminanceBitMask = format.bMask;
    }
    if (format.Has(PF_ALPHA)) {
        dd.dwFlags |= DDPF_ALPHAPIXELS;
        dd.dwRGBAlphaBitMask = format.aMask;
    }
    // CPixelFormat has no depth mask of its own and carries it in aMask. The bit depth is counted
    // from the mask: 0xFFFF gives 16.
    if (format.Has(PF_DEPTH)) {
        dd.dwFlags |= DDPF_ZBUFFER;
        dd.dwZBitMask = format.aMask;
        dd.dwZBufferBitDepth = RunLength(format.aMask);
    }
    // The stencil mask travels in rMask, just as PixelFormatFromDDPixelFormat stores it.
    if (format.Has(PF_STENCIL)) {
        dd.dwFlags |= DDPF_STENCILBUFFER;
        dd.dwStencilBitMask = format.rMask;
        dd.dwStencilBitDepth = RunLength(format.rMask);
    }
    if (format.Has(PF_PALETTED)) {
        // DirectDraw describes palette formats as RGB plus an index flag. A depth other than 1, 2,
        // 4 or 8 gets no index flag and so reads back as plain RGB.
        dd.dwFlags |= DDPF_RGB;
        dd.dwRGBBitCount = format.bpp;
        switch (format.bpp) {
        case 1:
            dd.dwFlags |= DDPF_PALETTEINDEXED1;
            break;
        case 2:
            dd.dwFlags |= DDPF_PALETTEINDEXED2;
            break;
        case 4:
            dd.dwFlags |= DDPF_PALETTEINDEXED4;
            break;
        case 8:
            dd.dwFlags |= DDPF_PALETTEINDEXED8;
            break;
        default:
            break;
        }
    }
    return dd;
}

CPixelFormat PixelFormatFromDDPixelFormat(const DDPIXELFORMAT& dd)
{
    CPixelFormat f;
    // The bit count shares its storage with the depth buffer's bit depth, so this one read also
    // serves depth formats.
    f.bpp = dd.dwRGBBitCount;
    if (dd.dwFlags & DDPF_FOURCC) {
        f.fourCC = dd.dwFourCC;
        f.flags = PF_FOURCC;
    }
    if (dd.dwFlags
        & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXEDTO8
            | DDPF_PALETTEINDEXED8)) {
        // Palette formats usually carry DDPF_RGB too, so they are tested first and returned at
        // once. An 8-bit indexed format ends up with PF_PALETTED, a bpp of 8 and no colour masks,
        // and is not taken for RGB.
        f.flags |= PF_PALETTED;
        return f;
    }
    if (dd.dwFlags & DDPF_RGB) {
        f.rMask = dd.dwRBitMask;
        f.gMask = dd.dwGBitMask;
        f.bMask = dd.dwBBitMask;
        f.flags |= PF_RGB;
    }
    if (dd.dwFlags & DDPF_LUMINANCE) {
        f.bMask = dd.dwLuminanceBitMask;
        f.flags |= PF_LUMINANCE;
    }
    // For bump formats just the flags are recorded; their masks are not copied.
    if (dd.dwFlags & DDPF_BUMPDUDV)
        f.flags |= PF_BUMP;
    if (dd.dwFlags & DDPF_BUMPLUMINANCE)
        f.flags |= PF_BUMP | PF_LUMINANCE;
    if (dd.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) {
        f.aMask = dd.dwRGBAlphaBitMask;
        f.flags |= PF_ALPHA;
    }
    if (dd.dwFlags & DDPF_STENCILBUFFER) {
        f.rMask = dd.dwStencilBitMask;
        f.flags |= PF_STENCIL;
    }
    // Depth reuses aMask, so it replaces an alpha mask stored above when both flags are present.
    if (dd.dwFlags & DDPF_ZBUFFER) {
        f.aMask = dd.dwZBitMask;
        f.flags |= PF_DEPTH;
    }
    // Here the mask is built from the bit count: 16 gives (1 << 16) - 1, which is 0xFFFF.
    if (dd.dwFlags & DDPF_ZPIXELS) {
        // A full 32-bit depth is every bit, not a shift by the word's width.
        f.aMask = dd.dwRGBBitCount >= 32 ? 0xFFFFFFFFu : (1u << dd.dwRGBBitCount) - 1;
        f.flags |= PF_DEPTH;
    }
    return f;
}

// ---- display checks ----------------------------------------------------------------------------

void DXSetConfiguredResolution(int width, int height)
{
    g_configuredWidth = width;
    g_configuredHeight = height;
}

bool DXCheckSoftwareDisplay(const std::string& driverName)
{
    // An older run time is refused before anything is touched, so the current driver and its
    // objects stay as they were. The same holds for an unknown driver name.
    if (g_DXVersion < 0x700)
        return false;
    char resolution[256];
    std::snprintf(resolution, sizeof resolution, "Resolution : %d %d", g_configuredWidth, g_configuredHeight);
    const DXDriverRecord* driver = FindDriver(driverName);
    if (!driver)
        return false;
    CDirectDraw::Driver(*driver);
    // The modes are looked through for the log alone. The check succeeds even if none has the
    // configured size, and a size listed in several 15- or 16-bit formats is logged for each of
    // them.
    for (const DXModeRecord& mode : Lists().modes) {
        if (static_cast<int>(mode.width) != g_configuredWidth || static_cast<int>(mode.height) != g_configuredHeight)
            continue;
        const char* name = nullptr;
        switch (mode.format.GetId()) {
        case PFID_R5G5B5:
            name = "Pixel format rgb555";
            break;
        case PFID_B5G5R5:
            name = "Pixel format bgr555";
            break;
        case PFID_R5G6B5:
            name = "Pixel format rgb565";
            break;
        case PFID_B5G6R5:
            name = "Pixel format bgr565";
            break;
        default:
            break;
        }
        if (name) {
            Log("%s", resolution);
            Log("%s", name);
        }
    }
    return true;
}

bool DXCheckHardwareDisplay(const std::string& driverName, const std::string& deviceName)
{
    if (g_DXVersion < 0x700)
        return false;
    const DXDriverRecord* driver = FindDriver(driverName);
    if (!driver)
        return false;
    CDirectDraw::Driver(*driver);
    const DXDeviceRecord* device = nullptr;
    // Selecting the driver has just refilled this list. If the name is not found the check returns
    // false, but the new driver stays selected and the previous display objects are already
    // released.
    for (const DXDeviceRecord& d : Lists().devices) {
        if (d.name == deviceName) {
            device = &d;
            break;
        }
    }
    if (!device)
        return false;
    Log("%s", device->description.c_str());
    Log("%s", device->name.c_str());
    // Must precede the loop below, since selecting the device is what fills the depth format list.
    CDirect3D::Device(*device);
    Log("Formats disponibles pour le ZBuffer : ");
    for (const CPixelFormat& format : Lists().zBufferFormats)
        TraceStream << format.ToString() << '\n';
    TraceStream.flush();
    return true;
}

// ---- version probe -------------------------------------------------------------------------------

// The library is linked in, so its entry points are always found; the probe
// asks the objects themselves which interfaces they have.
void GetDXVersion(uint32_t* version)
{
    *version = 0;
    // The version is raised as each interface answers, so an early return leaves the highest level
    // proven so far. An answer of 0x601, for instance, makes both display checks fail, as they ask
    // for 0x700.
    IDirectDraw* directDraw = nullptr;
    if (DirectDrawCreate(nullptr, &directDraw, nullptr) != DD_OK) {
        OutputDebugStringA("Couldn't create DDraw\r\n");
        return;
    }
    *version = 0x100;
    IDirectDraw2* directDraw2 = nullptr;
    if (directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2)) != DD_OK) {
        OutputDebugStringA("Couldn't QI DDraw2\r\n");
        directDraw->Release();
        return;
    }
    directDraw2->Release();
    *version = 0x200;
    // DirectInput is part of the same run time here.
    *version = 0x300;
    // DirectDraw refuses to create surfaces until a cooperative level is set. The normal level
    // needs no window. A failure here, or in creating the surface, resets the version to 0 despite
    // the interfaces already found.
    if (directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK) {
        *version = 0;
        OutputDebugStringA("Couldn't Set coop level\r\n");
        directDraw->Release();
        return;
    }
    DDSURFACEDESC description {};
    description.dwSize = 108;
    // A primary surface takes its size and format from the current display mode, so the
    // capabilities are the one field to fill in.
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    if (directDraw->CreateSurface(&description, &primary, nullptr) != DD_OK) {
        *version = 0;
        OutputDebugStringA("Couldn't CreateSurface\r\n");
        directDraw->Release();
        return;
    }
    bool surface4 = false;
    IDirectDrawSurface3* primary3 = nullptr;
    // Without this interface the version stays at 0x300; with it but without IDirectDrawSurface4
    // it ends at 0x500.
    if (primary->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(&primary3)) == DD_OK) {
        primary3->Release();
        *version = 0x500;
        IDirectDrawSurface4* primary4 = nullptr;
        if (primary->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&primary4)) == DD_OK) {
            primary4->Release();
            *version = 0x600;
            surface4 = true;
        }
    }
    primary->Release();
    directDraw->Release();
    // Versions above 0x600 are considered only once the fourth surface interface has answered.
    if (!surface4)
        return;
    // DirectMusic, which tells 6.1 from 6.0, comes with the same run time here.
    *version = 0x601;
    void* directDraw7 = nullptr;
    if (DirectDrawCreateEx(nullptr, &directDraw7, IID_IDirectDraw7, nullptr) == DD_OK) {
        *version = 0x700;
        static_cast<IDirectDraw7*>(directDraw7)->Release();
    }
}

HRESULT D3DSaid(HRESULT result, const char* call)
{
    // FAILED is true for negative codes, so success codes other than zero pass without a log
    // entry. The result is returned unchanged, which lets a caller wrap a Direct3D call and still
    // test its outcome.
    if (FAILED(result))
        LogFailureOnce(std::string("Direct3D ") + call, "Erreur ( Direct3D ) : %s refus\xe9 (0x%08X), l'image est dessin\xe9" "e sans lui\n",
            call, uint32_t(result));
    return result;
}
