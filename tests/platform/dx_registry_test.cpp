#include "log/Log.h"
#include "os/debugout.h"
#include "os/dxstandin.h"
#include "platform/DirectX.h"
#include "platform/Exception.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string g_trace;
void CollectTrace(const char* line) { g_trace += line; }

class DXRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        dxstandin::Reset();
        DXRegistryReset();
        g_DXVersion = 0x700;
        DXSetConfiguredResolution(640, 480);
        ResetLog();
        SetLogSwitch(true);
        g_trace.clear();
        m_previousTrace = SetTraceOutput(CollectTrace);
    }
    void TearDown() override
    {
        SetTraceOutput(m_previousTrace);
        DXRegistryReset();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        dxstandin::Reset();
        ResetLog();
    }

    static std::vector<std::string> DriverNames()
    {
        std::vector<std::string> names;
        for (auto it = CDirectDraw::EnumerateDrivers(); it != CDirectDraw::DriverEnd(); ++it)
            names.push_back(it->name);
        return names;
    }

    COsDebugCapture m_debugger;
    TraceOutputFunction m_previousTrace = nullptr;
};

dxstandin::DriverInfo SecondDriver(const char* name, BYTE id)
{
    dxstandin::DriverInfo d = dxstandin::GetMachine().drivers[0];
    d.hasGuid = true;
    d.guid = GUID { 0x12345678, 1, 2, { id, 0, 0, 0, 0, 0, 0, 0 } };
    d.name = name;
    d.description = std::string("Secondary ") + name;
    return d;
}

TEST_F(DXRegistry, ListsDriversOnceWithThePrimaryWithoutGuid)
{
    dxstandin::GetMachine().drivers.push_back(SecondDriver("second", 1));
    auto first = CDirectDraw::EnumerateDrivers();
    EXPECT_EQ(first->name, "display");
    EXPECT_EQ(first->guid, nullptr);
    EXPECT_EQ(first->hardware.dwSize, 380u);
    EXPECT_TRUE(first->hardware.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    ASSERT_NE(std::next(first)->guid, nullptr);
    EXPECT_EQ(std::next(first)->guid->Data4[0], 1);
    // Built once in a run: later changes of the machine are not seen.
    dxstandin::GetMachine().drivers.push_back(SecondDriver("third", 2));
    EXPECT_EQ(DriverNames(), (std::vector<std::string> { "display", "second" }));
    EXPECT_EQ(dxstandin::CallCount("DirectDrawEnumerateExA"), 1u);
}

TEST_F(DXRegistry, DriverListingSkipsWhatCannotBeCreatedAndKeepsWhatCannotBeQueried)
{
    auto& drivers = dxstandin::GetMachine().drivers;
    drivers.push_back(SecondDriver("broken", 1));
    drivers.push_back(SecondDriver("old", 2));
    dxstandin::FailCall("DirectDrawCreate", DDERR_GENERIC, 1, 1);
    dxstandin::FailCall("IDirectDraw4::QueryInterface(IDirectDraw4)", E_NOINTERFACE, 1, 1);
    EXPECT_EQ(DriverNames(), (std::vector<std::string> { "display", "old" }));
    const DXDriverRecord& old = *std::next(CDirectDraw::EnumerateDrivers());
    EXPECT_EQ(old.hardware.dwSize, 380u);
    EXPECT_EQ(old.hardware.dwCaps, 0u);
}

TEST_F(DXRegistry, SelectingADriverListsModesAndDevices)
{
    dxstandin::GetMachine().refreshRates = { 60, 72, 85 };
    CDirectDraw::Driver(*CDirectDraw::EnumerateDrivers());
    EXPECT_EQ(dxstandin::CallCount("DirectDrawCreate"), 2u); // the listing and the selection
    ASSERT_NE(g_DirectDraw, nullptr);
    ASSERT_NE(g_Direct3D, nullptr);
    EXPECT_EQ(CDirectDraw::GetDriver()->name, "display");
    EXPECT_EQ(CDirect3D::GetDevice(), nullptr);
    EXPECT_EQ(DXModes().size(), 24u);
    const DXModeRecord& first = DXModes().front();
    EXPECT_EQ(first.width, 640u);
    EXPECT_EQ(first.format.GetId(), uint32_t(PFID_R5G6B5));
    EXPECT_EQ(DXModes().back().format.GetId(), uint32_t(PFID_X8R8G8B8));
    ASSERT_EQ(DXDevices().size(), 2u);
    EXPECT_FALSE(DXDevices().front().IsHardware());
    EXPECT_TRUE(DXDevices().back().IsHardware());
}

TEST_F(DXRegistry, DeviceListingLeavesOutNullDevicesAndGoesOn)
{
    dxstandin::DeviceInfo null = dxstandin::SoftwareDevice();
    null.guid = IID_IDirect3DNullDevice;
    null.name = "Null device";
    dxstandin::DeviceInfo blank = dxstandin::SoftwareDevice();
    blank.hasDescriptions = false;
    blank.name = "Blank";
    auto& devices = dxstandin::GetMachine().devices;
    devices.insert(devices.begin() + 1, { null, blank });
    CDirectDraw::Driver(*CDirectDraw::EnumerateDrivers());
    std::vector<std::string> names;
    for (const DXDeviceRecord& d : DXDevices())
        names.push_back(d.name);
    EXPECT_EQ(names, (std::vector<std::string> { "RGB Emulation", "Direct3D HAL" }));
}

TEST_F(DXRegistry, SoftwareCheckLogsTheSixteenBitFormatsOfTheResolution)
{
    dxstandin::GetMachine().refreshRates = { 60, 72, 85 };
    DXSetConfiguredResolution(800, 600);
    EXPECT_TRUE(DXCheckSoftwareDisplay("display"));
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += "Resolution : 800 600\nPixel format rgb565\n";
    EXPECT_EQ(m_debugger.Text(), expected);
    EXPECT_NE(g_DirectDraw, nullptr);
}

TEST_F(DXRegistry, HardwareCheckSelectsTheDeviceAndListsItsDepthFormats)
{
    EXPECT_TRUE(DXCheckHardwareDisplay("display", "Direct3D HAL"));
    ASSERT_NE(CDirect3D::GetDevice(), nullptr);
    EXPECT_EQ(CDirect3D::GetDevice()->name, "Direct3D HAL");
    EXPECT_EQ(m_debugger.Text(),
        dxstandin::HardwareDevice().description + "\nDirect3D HAL\nFormats disponibles pour le ZBuffer : \n");
    ASSERT_EQ(DXZBufferFormats().size(), 3u);
    EXPECT_EQ(DXZBufferFormats().front().GetId(), uint32_t(PFID_D16));
    std::string expected;
    for (const CPixelFormat& f : DXZBufferFormats())
        expected += f.ToString() + "\n";
    EXPECT_EQ(g_trace, expected);
}

TEST_F(DXRegistry, ChecksReportMissingDriversAndDevices)
{
    EXPECT_FALSE(DXCheckSoftwareDisplay("nothing"));
    EXPECT_FALSE(DXCheckHardwareDisplay("nothing", "Direct3D HAL"));
    EXPECT_EQ(g_DirectDraw, nullptr);
    EXPECT_FALSE(DXCheckHardwareDisplay("display", "Ramp Emulation"));
    EXPECT_NE(g_DirectDraw, nullptr); // the driver stays selected
    EXPECT_EQ(m_debugger.Text(), "");
}

TEST_F(DXRegistry, ChecksNeedDirectX7)
{
    g_DXVersion = 0x601;
    EXPECT_FALSE(DXCheckSoftwareDisplay("display"));
    EXPECT_FALSE(DXCheckHardwareDisplay("display", "Direct3D HAL"));
    EXPECT_EQ(dxstandin::CallCount("DirectDrawCreate"), 0u);
    EXPECT_EQ(dxstandin::CallCount("DirectDrawEnumerateExA"), 0u);
}

TEST_F(DXRegistry, VersionProbeFollowsTheRunTime)
{
    struct Case {
        DWORD runtime;
        uint32_t version;
        const char* debug;
    } cases[] = { { 0x700, 0x700, "" }, { 0x600, 0x601, "" }, { 0x500, 0x500, "" },
        { 0x100, 0x100, "Couldn't QI DDraw2\r\n" }, { 0, 0, "Couldn't create DDraw\r\n" } };
    for (const Case& c : cases) {
        dxstandin::GetMachine().runtimeVersion = c.runtime;
        m_debugger.Clear();
        uint32_t version = 0xDEAD;
        GetDXVersion(&version);
        EXPECT_EQ(version, c.version) << std::hex << c.runtime;
        EXPECT_EQ(m_debugger.Text(), c.debug);
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
    }
    dxstandin::GetMachine().runtimeVersion = 0x700;
    dxstandin::FailCall("IDirectDraw4::CreateSurface", DDERR_OUTOFMEMORY);
    uint32_t version = 0xDEAD;
    GetDXVersion(&version);
    EXPECT_EQ(version, 0u);
}

TEST_F(DXRegistry, FailuresThrowWithTheOperationAndTheResultName)
{
    const DXDriverRecord& display = *CDirectDraw::EnumerateDrivers();
    struct Case {
        const char* call;
        HRESULT result;
        const char* message;
    } cases[] = {
        { "DirectDrawCreate", DDERR_OUTOFMEMORY, "Direct Draw (DDERR_OUTOFMEMORY) : CDirectDraw::Driver\n" },
        { "IDirectDraw4::QueryInterface(IDirectDraw4)", DDERR_UNSUPPORTED,
            "Direct Draw (DDERR_UNSUPPORTED) : CDirectDraw::Driver\n" },
        { "IDirectDraw4::QueryInterface(IDirect3D3)", DDERR_INVALIDOBJECT,
            "Direct Draw (DDERR_INVALIDOBJECT) : CDirect3D::Initialize\n" },
    };
    for (const Case& c : cases) {
        dxstandin::FailCall(c.call, c.result);
        try {
            CDirectDraw::Driver(display);
            ADD_FAILURE() << c.call;
        } catch (const Morvane::CDirectDrawException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.m_result, c.result);
        }
    }
    DXReleaseAll();
    EXPECT_EQ(g_DirectDraw, nullptr);
}

TEST_F(DXRegistry, ViewportTakesTheInclusiveRectangle)
{
    CDirectDraw::Driver(*CDirectDraw::EnumerateDrivers());
    ASSERT_EQ(g_Direct3D->CreateViewport(&g_D3DViewport, nullptr), DD_OK);
    CDirect3DViewport::Viewport(CScreenRect(0, 0, 639, 479));
    D3DVIEWPORT2 got {};
    ASSERT_EQ(g_D3DViewport->GetViewport2(&got), DD_OK);
    EXPECT_EQ(got.dwX, 0u);
    EXPECT_EQ(got.dwY, 0u);
    EXPECT_EQ(got.dwWidth, 640u);
    EXPECT_EQ(got.dwHeight, 480u);
    EXPECT_EQ(got.dvClipX, -1.0f);
    EXPECT_EQ(got.dvClipHeight, 2.0f);
    EXPECT_EQ(got.dvMaxZ, 1.0f);
    CDirect3DViewport::Viewport(CScreenRect(10, 20, 109, 219));
    g_D3DViewport->GetViewport2(&got);
    EXPECT_EQ(got.dwX, 10u);
    EXPECT_EQ(got.dwY, 20u);
    EXPECT_EQ(got.dwWidth, 100u);
    EXPECT_EQ(got.dwHeight, 200u);
    dxstandin::FailCall("IDirect3DViewport3::SetViewport2", DDERR_SURFACELOST);
    try {
        CDirect3DViewport::Viewport(CScreenRect(0, 0, 9, 9));
        ADD_FAILURE();
    } catch (const Morvane::CDirectDrawException& e) {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_SURFACELOST) : CDirect3DViewport::Viewport\n");
    }
}

TEST(DXPixelFormat, ToDirectDraw)
{
    DDPIXELFORMAT d16 = PixelFormatToDDPixelFormat(PixelFormatFromId(PFID_D16));
    EXPECT_EQ(d16.dwSize, 32u);
    EXPECT_EQ(d16.dwFlags, DDPF_ZBUFFER);
    EXPECT_EQ(d16.dwZBufferBitDepth, 16u);
    EXPECT_EQ(d16.dwZBitMask, 0xFFFFu);
    EXPECT_EQ(PixelFormatToDDPixelFormat(CPixelFormat::Words(PF_DEPTH, 16, 0, 0, 0, 0, 0)).dwZBufferBitDepth, 0u);
    DDPIXELFORMAT p8 = PixelFormatToDDPixelFormat(PixelFormatFromId(PFID_PALETTE8));
    EXPECT_EQ(p8.dwFlags, DDPF_RGB | DDPF_PALETTEINDEXED8);
    EXPECT_EQ(p8.dwRGBBitCount, 8u);
    EXPECT_EQ(PixelFormatToDDPixelFormat(PixelFormatFromId(PFID_PALETTE16)).dwFlags, DDPF_RGB);
    DDPIXELFORMAT s = PixelFormatToDDPixelFormat(PixelFormatFromId(PFID_D24S8));
    EXPECT_EQ(s.dwFlags, DDPF_ZBUFFER | DDPF_STENCILBUFFER);
    EXPECT_EQ(s.dwStencilBitMask, 0xFFu);
    EXPECT_EQ(s.dwStencilBitDepth, 8u);
    EXPECT_EQ(s.dwZBitMask, 0xFFFFFF00u);
    DDPIXELFORMAT l8 = PixelFormatToDDPixelFormat(PixelFormatFromId(PFID_L8));
    EXPECT_EQ(l8.dwFlags, DDPF_LUMINANCE);
    EXPECT_EQ(l8.dwLuminanceBitMask, 0xFFu);
}

TEST(DXPixelFormat, FromDirectDraw)
{
    DDPIXELFORMAT z {};
    z.dwFlags = DDPF_ZPIXELS;
    z.dwRGBBitCount = 8;
    CPixelFormat f = PixelFormatFromDDPixelFormat(z);
    EXPECT_EQ(f.flags, uint32_t(PF_DEPTH));
    EXPECT_EQ(f.aMask, 0xFFu);
    z.dwRGBBitCount = 32; // every bit, where a shift by 32 would be undefined
    EXPECT_EQ(PixelFormatFromDDPixelFormat(z).aMask, 0xFFFFFFFFu);
    DDPIXELFORMAT pal {};
    pal.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED4;
    pal.dwRGBBitCount = 4;
    pal.dwRBitMask = 0x123;
    EXPECT_EQ(PixelFormatFromDDPixelFormat(pal), CPixelFormat::Words(PF_PALETTED, 4, 0, 0, 0, 0, 0));
    for (uint32_t id : { PFID_R5G6B5, PFID_X8R8G8B8, PFID_A8R8G8B8, PFID_D16, PFID_L8, PFID_DXT1,
             PFID_PALETTE8 })
        EXPECT_EQ(PixelFormatFromDDPixelFormat(PixelFormatToDDPixelFormat(PixelFormatFromId(id))).GetId(), id) << id;
}

} // namespace
