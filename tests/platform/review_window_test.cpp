// The display's surfaces as the window opens them, the depth buffer choices,
// clearing, the window procedure's remaining messages, and key handlers that
// replace themselves.
#include "window_fixture.h"

#include <vector>

namespace {

using ReviewWindowTest = WindowFixture;

DDSURFACEDESC2 DescriptionOf(IDirectDrawSurface4* surface)
{
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    EXPECT_EQ(surface->GetSurfaceDesc(&d), DD_OK);
    return d;
}

CPixelFormat Depth16()
{
    return PixelFormatFromDDPixelFormat(dxstandin::DepthFormat(16, 0xFFFF, 0));
}

// Opens 640 x 480 with the hardware device current.
void OpenHardware(std::unique_ptr<CDirectDrawWindow>& window, uint32_t mode, const CPixelFormat& depth)
{
    ASSERT_TRUE(DXCheckHardwareDisplay("display", "Direct3D HAL"));
    window = std::make_unique<CDirectDrawWindow>();
    window->Open(640, 480, PixelFormatFromId(PFID_R5G6B5), mode, depth, "Morvane test");
}

TEST_F(ReviewWindowTest, FullScreenWithoutDirect3DUsesThreeBuffersWhenItCanElseTwo)
{
    for (unsigned failures : { 0u, 1u }) {
        SCOPED_TRACE(failures);
        if (failures)
            dxstandin::FailCall("IDirectDraw4::CreateSurface", DDERR_OUTOFVIDEOMEMORY, failures);
        Open(DXMODE_FULLSCREEN);
        EXPECT_EQ(m_window->m_mode, uint32_t(DXMODE_FULLSCREEN));
        DDSURFACEDESC2 primary = DescriptionOf(g_PrimarySurface);
        DWORD chain = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        EXPECT_EQ(primary.ddsCaps.dwCaps & chain, chain);
        EXPECT_EQ(primary.ddsCaps.dwCaps & DDSCAPS_3DDEVICE, 0u);
        EXPECT_EQ(primary.dwBackBufferCount, failures ? 1u : 2u);
        EXPECT_NE(DescriptionOf(g_BackSurface).ddsCaps.dwCaps & DDSCAPS_BACKBUFFER, 0u);
        EXPECT_EQ(g_DepthSurface, nullptr);
        m_window.reset();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        Clean();
    }
}

TEST_F(ReviewWindowTest, Direct3DSurfacesSitInTheDevicesMemory)
{
    // Full screen: a flipping chain with one back buffer and the depth buffer attached to it.
    OpenHardware(m_window, DXMODE_DIRECT3D | DXMODE_FULLSCREEN, Depth16());
    DDSURFACEDESC2 primary = DescriptionOf(g_PrimarySurface);
    DWORD caps
        = DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE | DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    EXPECT_EQ(primary.ddsCaps.dwCaps & caps, caps);
    EXPECT_EQ(primary.dwBackBufferCount, 1u);
    ASSERT_NE(g_DepthSurface, nullptr);
    DDSURFACEDESC2 depth = DescriptionOf(g_DepthSurface);
    EXPECT_EQ(depth.ddsCaps.dwCaps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER),
        DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER);
    EXPECT_EQ(depth.dwWidth, 640u);
    EXPECT_EQ(depth.ddpfPixelFormat.dwZBufferBitDepth, 16u);
    DDSCAPS2 zbuffer { DDSCAPS_ZBUFFER, 0, 0, 0 };
    IDirectDrawSurface4* attached = nullptr;
    ASSERT_EQ(g_BackSurface->GetAttachedSurface(&zbuffer, &attached), DD_OK);
    EXPECT_EQ(attached, g_DepthSurface);
    attached->Release();
    EXPECT_EQ(g_DepthBuffer.m_width, 640u);
    m_window.reset();
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
    Clean();

    // Windowed: the render target is made apart, and the primary has the clipper of the window.
    OpenHardware(m_window, DXMODE_DIRECT3D, Depth16());
    DWORD back = DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN;
    EXPECT_EQ(DescriptionOf(g_BackSurface).ddsCaps.dwCaps & back, back);
    EXPECT_EQ(DescriptionOf(g_BackSurface).dwHeight, 480u);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(g_PrimarySurface->GetClipper(&clipper), DD_OK);
    ASSERT_NE(clipper, nullptr);
    HWND clipped = nullptr;
    clipper->GetHWnd(&clipped);
    clipper->Release();
    EXPECT_EQ(clipped, m_window->m_window);
}

TEST_F(ReviewWindowTest, NoDepthBufferWithoutADepthFormatOrForADeviceThatNeedsNone)
{
    OpenHardware(m_window, DXMODE_DIRECT3D, CPixelFormat());
    EXPECT_NE(g_D3DDevice, nullptr);
    EXPECT_EQ(g_DepthSurface, nullptr);
    // Clearing only the depth buffer, without one, clears nothing.
    unsigned clears = dxstandin::CallCount("IDirect3DViewport3::Clear2");
    m_window->Clear(CColor(), true);
    EXPECT_EQ(dxstandin::CallCount("IDirect3DViewport3::Clear2"), clears);
    m_window->Clear(CColor(), false);
    EXPECT_EQ(dxstandin::CallCount("IDirect3DViewport3::Clear2"), clears + 1);
    m_window.reset();
    Clean();

    for (auto& device : dxstandin::GetMachine().devices)
        device.hardware.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
    OpenHardware(m_window, DXMODE_DIRECT3D, Depth16());
    EXPECT_NE(g_D3DDevice, nullptr);
    EXPECT_EQ(g_DepthSurface, nullptr);
}

TEST_F(ReviewWindowTest, ADisplayChangePresentsAWindowOnlyInTheWrongMode)
{
    Open();
    HWND window = m_window->m_window;
    EXPECT_EQ(SendMessageA(window, WM_DISPLAYCHANGE, 16, 0), 0);
    EXPECT_EQ(OsPresentedFrames(), 0u);
    dxstandin::FailCall("IDirectDraw4::TestCooperativeLevel", DDERR_WRONGMODE, 1);
    EXPECT_EQ(SendMessageA(window, WM_DISPLAYCHANGE, 16, 0), 0);
    EXPECT_EQ(OsPresentedFrames(), 1u);
    // Menu loops and window activation are left alone.
    EXPECT_EQ(SendMessageA(window, WM_ENTERMENULOOP, 0, 0), 0);
    EXPECT_EQ(SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0), 0);
    EXPECT_TRUE(m_window->m_active);
}

int g_firstCalls = 0;
int g_secondCalls = 0;
void SecondKeyDown(void*)
{
    ++g_secondCalls;
}
void FirstKeyDown(void*)
{
    ++g_firstCalls;
    CFunctionCallback<void*> second(SecondKeyDown);
    StoreCallback<void*>(g_KeyDownHandler, &second);
}

TEST_F(ReviewWindowTest, AKeyHandlerMayReplaceItselfForTheNextEvent)
{
    Open();
    g_firstCalls = g_secondCalls = 0;
    CFunctionCallback<void*> first(FirstKeyDown);
    StoreCallback<void*>(g_KeyDownHandler, &first);
    Key(30, true);
    Key(31, true);
    Key(32, true);
    DXDispatch(nullptr);
    EXPECT_EQ(g_firstCalls, 1);
    EXPECT_EQ(g_secondCalls, 2);
}

} // namespace

TEST_F(ReviewWindowTest, AWindowedDisplayOfEveryModePresentsAllOfItsBackBuffer)
{
    struct Resolution {
        ~Resolution() { DXSetConfiguredResolution(640, 480); }
    } restore;
    for (auto [width, height] : { std::pair { 1024, 768 }, std::pair { 1280, 1024 } }) {
        SCOPED_TRACE(width);
        DXSetConfiguredResolution(width, height);
        ASSERT_TRUE(DXCheckSoftwareDisplay("display"));
        m_window = std::make_unique<CDirectDrawWindow>();
        m_window->Open(width, height, PixelFormatFromId(PFID_R5G6B5), 0, CPixelFormat(), "Morvane test");
        EXPECT_FALSE(m_window->m_mode & DXMODE_FULLSCREEN);
        m_window->Clear(CColor(0, 0, 255, 255), false);
        m_window->Flip();
        int shownWidth = 0, shownHeight = 0;
        const uint32_t* frame = OsLastFrame(&shownWidth, &shownHeight);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(shownWidth, width);
        EXPECT_EQ(shownHeight, height);
        EXPECT_EQ(frame[static_cast<size_t>(height) * width - 1], 0x0000FFu);
        m_window.reset();
        Clean();
    }
}
