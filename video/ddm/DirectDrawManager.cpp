// The manager, its start-up, the device and mode tables, errors and the debug log.
#include "video/ddm/DirectDrawManager.h"

#include "os/debugout.h"
#include "os/dsound.h"
#include "os/msgbox.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kBanner[] = "Tarn DirectDraw Library Version 1.02.2 DX6";

struct ErrorFormat {
    int code;
    const char* format; // "%s": the prefix, "%x": the detail
};

// Looked up by code, so the order of rows does not matter. A code without a row is shown by
// ErrorText as an undefined error. Formats may use only %s and %x, the two marks ErrorText
// expands.
const ErrorFormat kErrorFormats[] = {
    { DDMERR_OPENTWICE, "%sCan't Open DirectDrawManager twice." },
    { DDMERR_CLOSENOTOPEN, "%sCan't close not opened DirectDrawManager." },
    { DDMERR_CREATEDDRAW, "%sCan't create directdraw object." },
    { DDMERR_COOPERATIVE, "%sCan't set cooperative level. (%x)" },
    { DDMERR_NOTOPEN, "%sDirectDraw Manager is not open." },
    { DDMERR_ENUMDEVICES, "%sCan't enumerate devices. (%x)" },
    { DDMERR_ALLOC, "%scannot allocate memory(%x)." },
    { DDMERR_FATAL, "%sFatal Error.(%x)" },
    { DDMERR_DEVICECAPS, "%sCan't get device caps. (%x)" },
    { DDMERR_NODDRAW, "%sDirectDraw has not been initialized." },
    { DDMERR_BADPARAM, "%sBad parameter. (%x)" },
    { DDMERR_DDVERSION, "%sUnsupported DirectDraw Version (%x)." },
    { DDMERR_VERSIONINFO, "%sWindow error (%x)." },
    { DDMERR_NOTINSTALLED, "%sNo DirectDraw Installed (%x)." },
    { DDMERR_VERSIONDETAIL, "%sBad DirectDrawVersion detail (%x)." },
    { DDMERR_DISPLAYMODE, "%sCan't set display mode. (%x)" },
    { DDMERR_CREATESURFACE, "%sCan't create surface. (%x)" },
    { DDMERR_ATTACHED, "%sCan't get attached surface. (%x)" },
    { DDMERR_INTERFACE, "%sCan't get interface. (%x)" },
    { DDMERR_FLIP, "%sCan't flip. (%x)" },
    { DDMERR_BLTFAST, "%sCan't blitfast. (%x)" },
    { DDMERR_BLT, "%sCan't blit. (%x)" },
    { DDMERR_CREATECLIPPER, "%sCan't create clipper. (%x)" },
    { DDMERR_CLIPPERWINDOW, "%sCan't assign window to clipper. (%x)" },
    { DDMERR_SETCLIPPER, "%sCan't set clipper. (%x)" },
    { DDMERR_CLIPLIST, "%sCan't set clip list. (%x)" },
    { DDMERR_SETCOLORKEY, "%sCan't set color key. (%x)" },
    { DDMERR_GETCOLORKEY, "%sCan't get color key. (%x)" },
    { DDMERR_ENUMSURFACES, "%sCan't enumerate surfaces. (%x)" },
    { DDMERR_DEVICEID, "%sGiven device id is invalid." },
    { DDMERR_VIDEOMEMORY, "%sCan't get available memory. (%x)" },
    { DDMERR_CREATEPALETTE, "%sCan't create palette. (%x)" },
    { DDMERR_SETPALETTE, "%sCan't set palette. (%x)" },
    { DDMERR_GETPALETTE, "%sCan't get palette. (%x)" },
    { DDMERR_SETENTRIES, "%sCan't set palette entries. (%x)" },
    { DDMERR_GETENTRIES, "%sCan't get palette entries. (%x)" },
    { DDMERR_LOCKRESOURCE, "%sCan't lock resource. (%x)" },
    { DDMERR_GETDC, "%sCan't get DC. (%x)" },
    { DDMERR_RELEASEDC, "%sCan't release DC. (%x)" },
    { DDMERR_LOCK, "%sCan't lock surface. (%x)" },
    { DDMERR_UNLOCK, "%sCan't unlock surface. (%x)" },
    { DDMERR_ENUM3D, "%sCan't enumerate 3D devices. (%x)" },
    { DDMERR_SURFACEDESC, "%sCan't get surface description. (%x)" },
    { DDMERR_TEXTURE, "%sCan't load texture. (%x)" },
    { DDMERR_MONITOR, "%sCan't get monitor informations. (%x)" },
    { DDMERR_FONT, "%sCan't create font. (%x)" },
};

// The GUID handed to an enumeration callback is not ours to keep, so it is copied. Null stays
// null, since DirectDrawCreate takes a null GUID as the active display driver.
std::unique_ptr<GUID> CopyGuid(const GUID* guid)
{
    return guid ? std::make_unique<GUID>(*guid) : nullptr;
}

} // namespace

DirectDrawManager::DirectDrawManager()
{
    Reset();
}

// An open manager is closed first, while the font and the device table still exist.
DirectDrawManager::~DirectDrawManager()
{
    if (m_open)
        Close();
    ReleaseFont();
    FreeDeviceTables();
}

// Only assigns starting values: interfaces are not released and records are not deleted, so
// whatever these members held must have been let go before. The device table, the font and the
// version data are left alone.
void DirectDrawManager::Reset()
{
    m_open = 0;
    // Vertical sync starts switched on.
    m_vsync = 1;
    m_directDraw = nullptr;
    m_directDraw4 = nullptr;
    m_debug = 0;
    m_errorCode = 0;
    m_errorDetail = 0;
    // GetDevice refuses -1, so no index is valid until EnumerateDevices sets one.
    m_device = -1;
    m_fullScreen = 0;
    m_separateBackBuffer = 0;
    m_primary = nullptr;
    m_backBuffer = nullptr;
    m_backClipper = nullptr;
    m_windowClipper = nullptr;
    m_active = 0;
    m_enumList.clear();
    m_records.clear();
    m_depthChanged = 1;
    m_restoreHandler = DefaultRestoreHandler;
    m_surfacesCreated = nullptr;
    m_frameCount = 0;
    m_frameTime = 0;
    m_framesPerSecond = 0;
    m_switching = 0;
    m_changingMode = 0;
    m_subclass = 1;
}

// The device list owns its entries, so clearing it deletes them and any DDMDevice pointer handed
// out earlier becomes invalid. The record list holds plain pointers and is merely emptied.
void DirectDrawManager::FreeDeviceTables()
{
    m_devices.clear();
    m_records.clear();
}

// ---- errors and the log ---------------------------------------------------------------

void DirectDrawManager::SetError(int code, DWORD detail)
{
    m_errorCode = code;
    m_errorDetail = detail;
}

// The result points to a buffer kept per thread: the next call on the same thread overwrites it,
// so copy the text if it must last. Text beyond 255 characters is cut.
const char* DirectDrawManager::ErrorText(int code, DWORD detail)
{
    thread_local char text[256];
    char prefix[64];
    // The code is padded to four places: 12 is printed as two spaces and then 12, followed by a
    // tab.
    std::snprintf(prefix, sizeof prefix, "Direct Draw Manager Error %4d\t", code);
    const char* format = "%sUndefined error.";
    for (const ErrorFormat& e : kErrorFormats)
        if (e.code == code)
            format = e.format;
    // The formats are the library's own; the detail is printed as a number only.
    std::string out;
    // Expands the two marks by hand instead of passing a chosen format to printf. "%sCan't flip.
    // (%x)" with a detail of 16 becomes the prefix followed by "Can't flip. (10)". Any other
    // character, even a lone percent sign, is copied unchanged.
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += prefix;
            ++p;
        } else if (p[0] == '%' && p[1] == 'x') {
            // Eight hex digits and the terminator are the longest possible result for a 32-bit
            // detail.
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(detail));
            out += hex;
            ++p;
        } else {
            out += *p;
        }
    }
    std::snprintf(text, sizeof text, "%s", out.c_str());
    return text;
}

// Does nothing unless m_debug is set. The arguments must match the format exactly, as they go
// straight to vsnprintf, and a message longer than 4095 characters is cut.
void DirectDrawManager::Log(const char* format, ...)
{
    if (!m_debug)
        return;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OutputDebugStringA(buffer);
    // Sent separately, so even a message that was cut ends its line.
    OutputDebugStringA("\n");
}

// ---- start-up ---------------------------------------------------------------------------

BOOL DirectDrawManager::Init(int headerVersion, int checkDirectDraw)
{
    // A mismatch only warns: start-up waits for the box to be closed and then goes on.
    if (headerVersion != kDdmHeaderVersion) {
        char text[256];
        std::snprintf(text, sizeof text,
            "VERIVE.H reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for updated "
            "library\nat technical direction offices.",
            kDdmHeaderVersion, headerVersion);
        MessageBoxA(nullptr, text, "WARNING...", MB_OK);
    }
    m_banner = kBanner;
    // Without this check m_ddrawVersion is not filled in here, and enumeration starts whatever
    // version is installed.
    if (checkDirectDraw) {
        if (!GetDirectDrawVersion(nullptr, nullptr))
            return 0;
        // The second number decides: "4.06.02.0436" gives 6 and passes, "4.05.01.1998" gives 5 and
        // fails with 5 as the detail.
        if (m_ddrawVersion.part[1] < 6)
            return Fail(DDMERR_DDVERSION, static_cast<DWORD>(m_ddrawVersion.part[1]));
    }
    return EnumerateDevices();
}

// Falls back to the constant while m_banner is null, so the result is never null.
const char* DirectDrawManager::GetVersionString()
{
    Log("%s", m_banner ? m_banner : kBanner);
    return m_banner ? m_banner : kBanner;
}

// Reads the version resource of ddraw.dll in two steps: the translation table names the language
// block, then FileVersion is read from that block. Both out parameters may be null. The pointers
// they receive refer to members of the manager, so a later call changes what they show.
BOOL DirectDrawManager::GetDirectDrawVersion(const char** text, const DDMVersion** version)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA("ddraw.dll", &handle);
    if (size == 0)
        return Fail(DDMERR_NOTINSTALLED, 0);
    std::vector<BYTE> block;
    // The size comes from the system at run time, so running out of memory is reported as an error
    // instead of leaving as an exception.
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        return Fail(DDMERR_ALLOC, 0);
    }
    void* value = nullptr;
    UINT length = 0;
    // The file data must be loaded before it is queried, which the order of the || operands
    // ensures. One translation entry takes four bytes, two for the language and two for the code
    // page, so anything shorter is refused.
    if (!GetFileVersionInfoA("ddraw.dll", handle, size, block.data())
        || !VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return Fail(DDMERR_VERSIONINFO, 0);
    const BYTE* words = static_cast<const BYTE*>(value);
    char path[64];
    // The words are stored low byte first: bytes 09 04 B0 04 give 0x0409 and 0x04B0, and the path
    // becomes \StringFileInfo\040904b0\FileVersion. The zero padding matters, as block names have
    // eight digits.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", words[0] | (words[1] << 8),
        words[2] | (words[3] << 8));
    if (!VerQueryValueA(block.data(), path, &value, &length) || !value)
        return Fail(DDMERR_VERSIONINFO, 0);
    // The value points into block, which is gone after the return, so the text is copied into a
    // member.
    m_ddrawVersionText = static_cast<const char*>(value);
    m_hasVersion = true;
    if (!ParseVersion(m_ddrawVersionText.c_str(), &m_ddrawVersion))
        return 0;
    if (text)
        *text = m_ddrawVersionText.c_str();
    if (version)
        *version = &m_ddrawVersion;
    return 1;
}

// Splits at dots into at most four numbers; parts that are absent stay 0. Fewer than two is an
// error with the count as its detail, because Init depends on the second number.
BOOL DirectDrawManager::ParseVersion(const char* text, DDMVersion* version)
{
    if (!text)
        return Fail(DDMERR_BADPARAM, 1);
    if (!version)
        return Fail(DDMERR_BADPARAM, 2);
    *version = {};
    // strtok_r writes terminators into the string it splits, so it works on a copy.
    std::string copy = text;
    int count = 0;
    char* save = nullptr;
    // Base 10 is fixed because parts have leading zeros: "0436" must give 436, whereas base 0
    // would read it as octal, 286. Empty pieces are skipped, so "4..6" yields 4 and 6.
    for (char* piece = strtok_r(copy.data(), ".", &save); piece && count < 4; piece = strtok_r(nullptr, ".", &save))
        version->part[count++] = static_cast<int32_t>(std::strtol(piece, nullptr, 10));
    if (count < 2)
        return Fail(DDMERR_VERSIONDETAIL, static_cast<DWORD>(count));
    return 1;
}

// ---- devices -------------------------------------------------------------------------------

BOOL DirectDrawManager::EnumDriver(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor)
{
    // The context is the manager that EnumerateDevices passed in, as the callback has no object of
    // its own.
    auto* self = static_cast<DirectDrawManager*>(context);
    auto device = std::make_unique<DDMDevice>();
    device->guid = CopyGuid(guid);
    device->description = description ? description : "";
    device->driverName = name ? name : "";
    device->monitor = monitor;
    self->Log("Found device %s, driver %s, lpguid %llx", device->description.c_str(), device->driverName.c_str(),
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(device->guid.get())));
    // Taken before the move empties the smart pointer. It stays valid when the list grows, because
    // only the owning pointers move, not the devices.
    DDMDevice* added = device.get();
    self->m_devices.push_back(std::move(device));
    if (monitor)
        self->RefreshMonitorInfo(added);
    // A true result keeps the enumeration going; a failed monitor query does not stop it.
    return TRUE;
}

// Fills m_directDraw and m_directDraw4 without releasing what they held, so each successful call
// must be paired with ReleaseDirectDraw before the next. The caller picks the error code for a
// failed creation; a missing IDirectDraw4 is reported as DDMERR_INTERFACE and leaves m_directDraw
// null.
BOOL DirectDrawManager::CreateDirectDraw(DDMDevice* device, int failCode)
{
    HRESULT hr = DirectDrawCreate(device->guid.get(), &m_directDraw, nullptr);
    if (FAILED(hr)) {
        m_directDraw = nullptr;
        return Fail(failCode, static_cast<DWORD>(hr));
    }
    void* object = nullptr;
    hr = m_directDraw->QueryInterface(IID_IDirectDraw4, &object);
    if (FAILED(hr)) {
        m_directDraw->Release();
        m_directDraw = nullptr;
        return Fail(DDMERR_INTERFACE, static_cast<DWORD>(hr));
    }
    m_directDraw4 = static_cast<IDirectDraw4*>(object);
    return 1;
}

// Each interface has its own reference, so each needs its own Release. Both pointers end up null,
// and a second call does nothing.
void DirectDrawManager::ReleaseDirectDraw()
{
    // The two are one object seen through two interfaces: both go together.
    if (m_directDraw4)
        m_directDraw4->Release();
    if (m_directDraw)
        m_directDraw->Release();
    m_directDraw4 = nullptr;
    m_directDraw = nullptr;
}

// Works in two passes: the callback first collects the devices, then each is opened in turn just
// long enough to read its capabilities, display modes and 3D devices.
BOOL DirectDrawManager::EnumerateDevices()
{
    // The callback appends, so the second pass starts at the first new entry: with two devices
    // already listed, it begins at index 2.
    size_t first = m_devices.size();
    HRESULT hr = DirectDrawEnumerateExA(EnumDriver, this,
        DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    if (FAILED(hr))
        return Fail(DDMERR_ENUMDEVICES, static_cast<DWORD>(hr));
    for (size_t i = first; i < m_devices.size(); ++i) {
        DDMDevice* device = m_devices[i].get();
        // A device that cannot be opened stays in the table without capabilities or modes, and the
        // others are still read.
        if (!CreateDirectDraw(device, DDMERR_CREATEDDRAW))
            continue;
        GetDeviceCaps(device);
        // Must be set before the next two calls, which find their device through Current(). After
        // the loop it remains at the last device that could be opened.
        m_device = static_cast<int>(i);
        EnumerateDisplayModes();
        Enumerate3DDevices(device);
        ReleaseDirectDraw();
    }
    return 1;
}

// The device still belongs to the manager; callers must not delete it.
DDMDevice* DirectDrawManager::GetDevice(int index)
{
    return index >= 0 && index < GetDeviceCount() ? m_devices[index].get() : nullptr;
}

int DirectDrawManager::GetDeviceIndex(const DDMDevice* device) const
{
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].get() == device)
            return static_cast<int>(i);
    return -1;
}

// A null device means the current one. Zero can mean either an empty mode list or a refused
// device; only the latter goes through Fail.
int DirectDrawManager::GetModeCount(DDMDevice* device)
{
    if (!device)
        device = Current();
    if (!device || device->size != 48) {
        Fail(DDMERR_BADPARAM, 1);
        return 0;
    }
    return static_cast<int>(device->modes.size());
}

DDMMode* DirectDrawManager::GetMode(DDMDevice* device, int index)
{
    if (!device)
        device = Current();
    if (!device || device->size != 48) {
        Fail(DDMERR_BADPARAM, 1);
        return nullptr;
    }
    // An index outside the list gives null without an error, so a caller can step through the
    // modes until null comes back.
    if (index < 0 || static_cast<size_t>(index) >= device->modes.size())
        return nullptr;
    // Points into the mode list, so it becomes invalid when EnumerateDisplayModes fills that list
    // again.
    return &device->modes[static_cast<size_t>(index)];
}

// Needs an interface opened on this same device, since the capabilities are read from
// m_directDraw4 and not from the device entry. Existing buffers are used again on a repeated call.
BOOL DirectDrawManager::GetDeviceCaps(DDMDevice* device)
{
    if (!device || device->size != 48)
        return Fail(DDMERR_BADPARAM, 1);
    if (!m_directDraw4)
        return Fail(DDMERR_NODDRAW, 0);
    if (!device->halCaps)
        device->halCaps = std::make_unique<DDCAPS>();
    if (!device->helCaps)
        device->helCaps = std::make_unique<DDCAPS>();
    // DirectDraw reads dwSize to learn which layout it was given, so both sizes must be set before
    // GetCaps.
    device->halCaps->dwSize = 380;
    device->helCaps->dwSize = 380;
    HRESULT hr = m_directDraw4->GetCaps(device->halCaps.get(), device->helCaps.get());
    if (FAILED(hr)) {
        // Both are dropped on failure, so that half-filled capabilities are not left behind.
        device->halCaps.reset();
        device->helCaps.reset();
        return Fail(DDMERR_DEVICECAPS, static_cast<DWORD>(hr));
    }
    return 1;
}

BOOL DirectDrawManager::RefreshMonitorInfo(DDMDevice* device)
{
    if (!device || device->size != 48)
        return Fail(DDMERR_BADPARAM, 1);
    // Having no monitor handle is an ordinary case and returns 0 without recording an error.
    if (!device->monitor)
        return 0;
    if (!device->monitorInfo)
        device->monitorInfo = std::make_unique<MONITORINFO>();
    // GetMonitorInfoA fails unless cbSize is set beforehand.
    device->monitorInfo->cbSize = 40;
    if (!GetMonitorInfoA(device->monitor, device->monitorInfo.get()))
        return Fail(DDMERR_MONITOR, 0);
    return 1;
}

// Runs once for each mode reported. Since refresh rates are asked for, the same width, height and
// depth can appear several times with different rates.
HRESULT DirectDrawManager::EnumMode(DDSURFACEDESC2* mode, LPVOID context)
{
    auto* device = static_cast<DDMDevice*>(context);
    DDMMode m;
    m.width = mode->dwWidth;
    m.height = mode->dwHeight;
    m.bitDepth = mode->ddpfPixelFormat.dwRGBBitCount;
    m.refreshRate = mode->dwRefreshRate;
    device->modes.push_back(m);
    return DDENUMRET_OK;
}

BOOL DirectDrawManager::EnumerateDisplayModes()
{
    DDMDevice* device = Current();
    if (!device || !m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    // EnumMode only appends, so without this a second call would list the modes twice.
    device->modes.clear();
    HRESULT hr = m_directDraw4->EnumDisplayModes(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES, nullptr, device, EnumMode);
    if (FAILED(hr))
        return Fail(DDMERR_ENUMSURFACES, static_cast<DWORD>(hr));
    return 1;
}

namespace {
// The enumeration passes on a single pointer, and a lambda used as a plain callback cannot
// capture, so both values travel in here.
struct Enum3DContext {
    DirectDrawManager* manager;
    DDMDevice* device;
};
} // namespace

BOOL DirectDrawManager::Enumerate3DDevices(DDMDevice* device)
{
    if (!device || device->size != 48)
        return Fail(DDMERR_BADPARAM, 1);
    if (!m_directDraw4)
        return Fail(DDMERR_BADPARAM, 0);
    void* object = nullptr;
    // This adds a reference of its own, which has to be released apart from the DirectDraw
    // interfaces.
    HRESULT hr = m_directDraw4->QueryInterface(IID_IDirect3D3, &object);
    if (FAILED(hr))
        return Fail(DDMERR_ENUM3D, static_cast<DWORD>(hr));
    auto* d3d = static_cast<IDirect3D3*>(object);
    // The devices go to the current device's list, as the enumeration was made through it.
    DDMDevice* target = Current() ? Current() : device;
    target->devices3D.clear();
    // May live on the stack, as EnumDevices makes its calls before it returns.
    Enum3DContext context { this, target };
    hr = d3d->EnumDevices(
        [](GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* software,
            LPVOID context) -> HRESULT {
            auto* c = static_cast<Enum3DContext*>(context);
            DDM3DDevice d;
            d.guid = CopyGuid(guid);
            d.description = description ? description : "";
            d.name = name ? name : "";
            // The descriptions are copied by value because they belong to the enumeration; one
            // that is not supplied leaves the default in place.
            if (hardware)
                d.hardware = *hardware;
            if (software)
                d.software = *software;
            c->manager->Log("Found 3D device %s, driver %s, lpguid %llx", d.description.c_str(), d.name.c_str(),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(d.guid.get())));
            c->device->devices3D.push_back(std::move(d));
            return D3DENUMRET_OK;
        },
        &context);
    // Released before the result is tested, so success and failure both drop the reference.
    d3d->Release();
    if (FAILED(hr))
        return Fail(DDMERR_ENUM3D, static_cast<DWORD>(hr));
    return 1;
}
