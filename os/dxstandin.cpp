#include "os/dxstandin.h"

#include "os/d3dgl.h"
#include "os/faults.h"

#include <atomic>
#include <map>
#include <mutex>

namespace dxstandin {
namespace {

struct Failure {
    HRESULT result;
    unsigned times;
    unsigned skip;
};

// The sound stand-in enters calls from timer threads too.
std::mutex& TableLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<std::string, Failure>& Failures()
{
    static auto* failures = new std::map<std::string, Failure>; // kept to the end of the process
    return *failures;
}

std::map<std::string, DWORD>& Flags()
{
    static auto* flags = new std::map<std::string, DWORD>;
    return *flags;
}

std::map<std::string, unsigned>& Counts()
{
    static auto* counts = new std::map<std::string, unsigned>;
    return *counts;
}

// The frame of each call's first time, while a stamp is set (a whole run's call list).
std::map<std::string, unsigned>& FirstFrames()
{
    static auto* frames = new std::map<std::string, unsigned>;
    return *frames;
}

std::atomic<unsigned (*)()> g_frameStamp { nullptr };

DDCAPS DisplayCaps()
{
    DDCAPS caps {};
    caps.dwSize = 380;
    caps.dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY | DDCAPS_BLTCOLORFILL | DDCAPS_PALETTE;
    caps.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
    caps.dwVidMemTotal = 64u << 20;
    caps.dwVidMemFree = 64u << 20;
    caps.ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_OFFSCREENPLAIN
        | DDSCAPS_PRIMARYSURFACE | DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER
        | DDSCAPS_MIPMAP;
    return caps;
}

Machine DefaultMachine()
{
    Machine m {};
    DriverInfo display {};
    display.hasGuid = false;
    display.description = "Primary Display Driver";
    display.name = "display";
    display.hardware = DisplayCaps();
    display.emulation = DisplayCaps();
    display.emulation.dwCaps2 = 0;
    m.drivers.push_back(display);
    for (DWORD bits : { 16u, 32u })
        for (ModeInfo mode : { ModeInfo { 640, 480, 0 }, ModeInfo { 800, 600, 0 }, ModeInfo { 1024, 768, 0 },
                 ModeInfo { 1280, 1024, 0 } })
            m.modes.push_back({ mode.width, mode.height, bits });
    m.refreshRates = { 60 };
    // Large enough that a window of every mode, with its frame, lies wholly on it.
    m.desktop = { 1920, 1200, 32 };
    m.devices = { SoftwareDevice(), HardwareDevice() };
    m.vendorId = 0x1AF4;
    m.videoMemory = 64u << 20;
    m.runtimeVersion = 0x700;
    m.pitchPadding = 0;
    m.texturesLockable = true;
    m.exclusiveTaken = false;
    return m;
}

D3DDEVICEDESC Description(bool hardware)
{
    D3DDEVICEDESC d {};
    d.dwSize = 252;
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRICAPS;
    d.dcmColorModel = D3DCOLOR_RGB;
    d.dwDevCaps = hardware ? D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_HWRASTERIZATION
                           : D3DDEVCAPS_TEXTURESYSTEMMEMORY;
    D3DPRIMCAPS caps {};
    caps.dwSize = sizeof(D3DPRIMCAPS);
    caps.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST;
    caps.dwZCmpCaps = 0xFF;
    caps.dwSrcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
    caps.dwDestBlendCaps = caps.dwSrcBlendCaps;
    caps.dwAlphaCmpCaps = 0xFF;
    d.dpcLineCaps = caps;
    d.dpcTriCaps = caps;
    d.dwDeviceRenderBitDepth = 0x500; // 16 and 32 bits
    d.dwDeviceZBufferBitDepth = 0x600;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = hardware ? 2048 : 1024;
    d.wMaxTextureBlendStages = hardware ? 2 : 1;
    d.wMaxSimultaneousTextures = hardware ? 2 : 1;
    return d;
}

} // namespace

DDPIXELFORMAT DepthFormat(DWORD bits, DWORD depthMask, DWORD stencilMask)
{
    DDPIXELFORMAT f {};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_ZBUFFER | (stencilMask ? DDPF_STENCILBUFFER : 0);
    f.dwZBufferBitDepth = bits;
    f.dwZBitMask = depthMask;
    if (stencilMask) {
        f.dwStencilBitMask = stencilMask;
        f.dwStencilBitDepth = static_cast<DWORD>(__builtin_popcount(stencilMask));
    }
    return f;
}

DDPIXELFORMAT RgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha)
{
    DDPIXELFORMAT f {};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = red;
    f.dwGBitMask = green;
    f.dwBBitMask = blue;
    f.dwRGBAlphaBitMask = alpha;
    return f;
}

namespace {
DeviceInfo Device(bool hardware)
{
    DeviceInfo d {};
    d.hasGuid = true;
    d.guid = hardware ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice;
    d.description = hardware ? "Microsoft Direct3D Hardware acceleration through Direct3D HAL"
                             : "Microsoft Direct3D RGB Software Emulation";
    d.name = hardware ? "Direct3D HAL" : "RGB Emulation";
    d.hasDescriptions = true;
    // A device fills the description of its kind; the other one stays empty.
    (hardware ? d.hardware : d.software) = Description(hardware);
    (hardware ? d.software : d.hardware).dwSize = 252;
    d.depthFormats = { DepthFormat(16, 0xFFFF, 0) };
    if (hardware) {
        d.depthFormats.push_back(DepthFormat(32, 0xFFFFFF, 0));
        d.depthFormats.push_back(DepthFormat(32, 0xFFFFFF, 0xFF000000));
    }
    return d;
}
} // namespace

DeviceInfo HardwareDevice() { return Device(true); }
DeviceInfo SoftwareDevice() { return Device(false); }

Machine& GetMachine()
{
    static auto* machine = new Machine(DefaultMachine());
    return *machine;
}

namespace {
std::atomic<bool> g_callLog { false };
}

void Reset()
{
    d3dgl::Shutdown();
    GetMachine() = DefaultMachine();
    ClearFailures();
    ResetCallCounts();
    d3dgl::SetPixels(false);
    g_callLog = true;
}

void SetPixels(bool on) { d3dgl::SetPixels(on); }
bool PixelsOn() { return d3dgl::PixelsOn(); }
bool PixelsDrawn() { return d3dgl::PixelsDrawn(); }
void SetEglLibrary(const std::string& name) { d3dgl::SetEglLibrary(name); }
void SetCallLog(bool on) { g_callLog = on; }
bool CallLogOn() { return g_callLog; }

void FailCall(const std::string& call, HRESULT result, unsigned times, unsigned skip)
{
    std::lock_guard<std::mutex> hold(TableLock());
    Failures()[call] = { result, times, skip };
}

void ClearFailures()
{
    std::lock_guard<std::mutex> hold(TableLock());
    Failures().clear();
}

unsigned CallCount(const std::string& call)
{
    std::lock_guard<std::mutex> hold(TableLock());
    auto it = Counts().find(call);
    return it == Counts().end() ? 0 : it->second;
}

DWORD LastFlags(const std::string& call)
{
    std::lock_guard<std::mutex> hold(TableLock());
    auto it = Flags().find(call);
    return it == Flags().end() ? 0 : it->second;
}

void NoteFlags(const std::string& call, DWORD flags)
{
    std::lock_guard<std::mutex> hold(TableLock());
    Flags()[call] = flags;
}

void ResetCallCounts()
{
    {
        std::lock_guard<std::mutex> hold(TableLock());
        Flags().clear();
    }
    std::lock_guard<std::mutex> hold(TableLock());
    Counts().clear();
    FirstFrames().clear();
}

HRESULT Enter(const std::string& call)
{
    std::lock_guard<std::mutex> hold(TableLock());
    if (++Counts()[call] == 1)
        if (unsigned (*stamp)() = g_frameStamp.load())
            FirstFrames()[call] = stamp();
    auto it = Failures().find(call);
    if (it == Failures().end())
        return DD_OK;
    Failure& f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return DD_OK;
    }
    HRESULT result = f.result;
    if (f.times != kAlways && --f.times == 0)
        Failures().erase(it);
    return result;
}

void LoseSurfaces(bool systemMemoryToo)
{
    for (IDirectDrawSurface4* surface : detail::LiveSurfaceSet())
        if (systemMemoryToo || !(surface->Caps() & DDSCAPS_SYSTEMMEMORY))
            surface->MarkLost();
}

size_t LiveSurfaces() { return detail::LiveSurfaceSet().size(); }

} // namespace dxstandin

namespace osfaults {

std::map<std::string, SCallRecord> CallRecords()
{
    using namespace dxstandin;
    std::lock_guard<std::mutex> hold(TableLock());
    std::map<std::string, SCallRecord> records;
    for (const auto& [name, count] : Counts()) {
        auto first = FirstFrames().find(name);
        records[name] = SCallRecord { count, first == FirstFrames().end() ? 0u : first->second };
    }
    return records;
}

void SetFrameStamp(unsigned (*stamp)())
{
    dxstandin::g_frameStamp = stamp;
}

} // namespace osfaults
