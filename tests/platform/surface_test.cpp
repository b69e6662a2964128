#include "os/dxstandin.h"
#include "pixel/Fill.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectX.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Surface : public ::testing::Test {
protected:
    void SetUp() override
    {
        dxstandin::Reset();
        DXRegistryReset();
        g_DXVersion = 0x700;
    }
    void TearDown() override
    {
        DXRegistryReset();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        dxstandin::Reset();
    }
    static void SelectHardware() { ASSERT_TRUE(DXCheckHardwareDisplay("display", "Direct3D HAL")); }

    // The pixel of a locked 32-bit buffer, or of a 16-bit one.
    static uint32_t At(const CPixelBuffer& b, uint32_t x, uint32_t y)
    {
        uint32_t v = 0;
        std::memcpy(&v, b.PixelAt(x, y), b.BytesPerPixel());
        return v;
    }
    static void Put(CPixelBuffer& b, uint32_t x, uint32_t y, uint32_t v) { std::memcpy(b.PixelAt(x, y), &v, b.BytesPerPixel()); }

    // Locks by the protocol for reading and writing.
    static void LockRW(CPixelBuffer& b, uint32_t level = 0) { b.LockWithFlags(PB_LOCK_READ | PB_LOCK_WRITE, level); }
    static void UnlockRW(CPixelBuffer& b)
    {
        b.m_flags &= PB_KEEP_ON_UNLOCK;
        b.Unlock();
    }
};

TEST_F(Surface, StaysEmptyWithoutDirectDraw)
{
    CDirectDrawSurface s(64, 64, PixelFormatFromId(PFID_R5G6B5), 0);
    EXPECT_EQ(s.m_surface, nullptr);
    EXPECT_EQ(s.m_pitch, 0);
    s.Release();
}

TEST_F(Surface, CreationFlagsChooseCapsLevelsAndMemory)
{
    SelectHardware();
    const CPixelFormat rgb = PixelFormatFromId(PFID_R5G6B5);
    struct Case {
        uint32_t width, height, flags;
        uint32_t levels;
        DWORD caps, caps2;
    } cases[] = {
        { 256, 64, 0x100001, 7, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_ALLOCONLOAD | DDSCAPS_VIDEOMEMORY, 0 },
        { 256, 64, 0x1, 1, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 0 },
        { 32, 32, 0x0, 1, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 0 },
        { 32, 32, 0x2, 1, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 0 },
        { 32, 32, 0x4, 1, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY, 0 },
        { 32, 32, 0x8, 1, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY, 0 },
        { 2, 2, 0x11, 1, DDSCAPS_TEXTURE, DDSCAPS2_TEXTUREMANAGE },
        { 32, 32, 0x63, 1, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, DDSCAPS2_HINTSTATIC | DDSCAPS2_HINTDYNAMIC },
    };
    for (const Case& c : cases) {
        CDirectDrawSurface s(c.width, c.height, rgb, c.flags);
        ASSERT_NE(s.m_surface, nullptr);
        EXPECT_EQ(s.m_levels, c.levels) << std::hex << c.flags;
        EXPECT_EQ(s.m_surface->Caps() & c.caps, c.caps) << std::hex << c.flags;
        EXPECT_EQ(s.m_surface->Caps2(), c.caps2) << std::hex << c.flags;
        EXPECT_EQ(s.m_flags, c.flags | DDS_OWNS_SURFACE);
        EXPECT_EQ(s.m_texture != nullptr, bool(c.flags & 1));
        EXPECT_EQ(s.m_format, rgb);
    }
    // A texture without a device to say where textures live goes to system memory.
    CDirect3D::Release();
    CDirectDraw::Driver(*CDirectDraw::EnumerateDrivers());
    CDirectDrawSurface t(16, 16, rgb, 0x1);
    EXPECT_TRUE(t.m_surface->Caps() & DDSCAPS_SYSTEMMEMORY);
}

TEST_F(Surface, CompressedTexturesAreNotSelfLoadedAndUseTheLinearSize)
{
    SelectHardware();
    dxstandin::ResetCallCounts();
    CDirectDrawSurface s(64, 32, PixelFormatFromId(PFID_DXT1), 0);
    ASSERT_NE(s.m_surface, nullptr);
    DWORD caps = s.m_surface->Caps();
    EXPECT_EQ(caps & (DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX), DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX);
    EXPECT_FALSE(caps & DDSCAPS_ALLOCONLOAD);
    EXPECT_EQ(dxstandin::CallCount("IDirect3DTexture2::Load"), 0u);
    EXPECT_EQ(s.m_pitch, 16 * 8 * 8); // blocks of 4 x 4 pixels, 8 bytes each
    LockRW(s);
    EXPECT_EQ(s.m_width, 64u);
    EXPECT_EQ(s.m_height, 32u);
    UnlockRW(s);
    EXPECT_EQ(s.m_width, 64u);
}

TEST_F(Surface, LockingALevelDescribesTheLevel)
{
    SelectHardware();
    dxstandin::GetMachine().pitchPadding = 8; // rows longer than the pixels
    for (bool lockable : { true, false }) {
        dxstandin::GetMachine().texturesLockable = lockable;
        CDirectDrawSurface s(256, 256, PixelFormatFromId(PFID_X8R8G8B8), DDS_TEXTURE | DDS_MIPMAP);
        EXPECT_EQ(s.m_levels, 9u);
        EXPECT_EQ(bool(s.m_flags & DDS_CANNOT_LOCK), !lockable);
        LockRW(s, 2);
        EXPECT_EQ(s.m_width, 64u);
        EXPECT_EQ(s.m_height, 64u);
        EXPECT_EQ(s.m_lockedLevel, 2u);
        EXPECT_EQ(s.m_pitch, 66) << lockable; // 64 pixels and 8 bytes of padding
        Put(s, 5, 6, 0x00ABCDEF);
        UnlockRW(s);
        EXPECT_EQ(s.m_width, 256u);
        EXPECT_EQ(s.m_height, 256u);
        // The level holds the pixel either way.
        dxstandin::GetMachine().texturesLockable = true;
        s.m_flags &= ~DDS_CANNOT_LOCK;
        LockRW(s, 2);
        EXPECT_EQ(At(s, 5, 6), 0x00ABCDEFu);
        UnlockRW(s);
    }
}

TEST_F(Surface, StagingLockKeepsThePixelsItDoesNotWrite)
{
    SelectHardware();
    dxstandin::GetMachine().texturesLockable = false;
    CDirectDrawSurface s(8, 8, PixelFormatFromId(PFID_X8R8G8B8), DDS_TEXTURE);
    ASSERT_TRUE(s.m_flags & DDS_CANNOT_LOCK);
    LockRW(s);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            Put(s, x, y, y * 8 + x);
    UnlockRW(s);
    LockRW(s); // a second writer changes one pixel only
    Put(s, 1, 1, 0xFFFFFF);
    UnlockRW(s);
    LockRW(s);
    EXPECT_EQ(At(s, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(At(s, 7, 7), 63u);
    EXPECT_EQ(At(s, 0, 0), 0u);
    EXPECT_EQ(At(s, 2, 1), 10u);
    UnlockRW(s);
}

TEST_F(Surface, FreeOperationsUseInclusiveRectangles)
{
    SelectHardware();
    const CPixelFormat rgb = PixelFormatFromId(PFID_X8R8G8B8);
    CDirectDrawSurface s(64, 32, rgb, 0);
    Clear(&s, CColor(0, 0, 0, 0));
    ClearRect(&s, CScreenRect(20, 10, 29, 19), CColor(255, 0, 0, 0));
    LockRW(s);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            bool inside = x >= 20 && x <= 29 && y >= 10 && y <= 19;
            ASSERT_EQ(At(s, x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
        }
    // Locked: the software fill, and DirectDraw is not asked.
    dxstandin::ResetCallCounts();
    Clear(&s, CColor(0, 0, 255, 0));
    EXPECT_EQ(At(s, 63, 31), 0xFFu);
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Blt"), 0u);
    UnlockRW(s);

    // DirectDraw stretches a 2 x 2 source onto a 4 x 4 rectangle.
    CDirectDrawSurface small(2, 2, rgb, 0);
    LockRW(small);
    Put(small, 0, 0, 1);
    Put(small, 1, 0, 2);
    Put(small, 0, 1, 3);
    Put(small, 1, 1, 4);
    UnlockRW(small);
    BlitRect(&s, CScreenRect(4, 4, 7, 7), &small, CScreenRect(0, 0, 1, 1), DDBLT_WAIT);
    LockRW(s);
    EXPECT_EQ(At(s, 4, 4), 1u);
    EXPECT_EQ(At(s, 7, 4), 2u);
    EXPECT_EQ(At(s, 5, 7), 3u);
    EXPECT_EQ(At(s, 7, 7), 4u);
    EXPECT_EQ(At(s, 8, 8), 0xFFu);
    // A locked destination is written in software, only inside the rectangle.
    Clear(&s, CColor(0, 0, 0, 0));
    BlitRect(&s, CScreenRect(10, 10, 11, 11), &small, CScreenRect(0, 0, 1, 1), DDBLT_WAIT);
    EXPECT_EQ(At(s, 10, 10), 1u);
    EXPECT_EQ(At(s, 11, 11), 4u);
    EXPECT_EQ(At(s, 12, 10), 0u);
    EXPECT_EQ(At(s, 9, 9), 0u);
    UnlockRW(s);
    EXPECT_FALSE(small.IsLocked());

    // A whole-surface blit between formats goes through DirectDraw, which refuses to convert.
    CDirectDrawSurface other(2, 2, PixelFormatFromId(PFID_R5G6B5), 0);
    try {
        Blit(&other, &small, DDBLT_WAIT);
        ADD_FAILURE();
    } catch (const Morvane::CDirectDrawException& e) {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_INVALIDPIXELFORMAT) : Blit\n");
    }
    LockRW(other); // while one side is locked, the software blit converts
    Blit(&other, &small, DDBLT_WAIT);
    EXPECT_EQ(At(other, 0, 0), 0u);
    UnlockRW(other);
}

TEST_F(Surface, PalettedSurfacesCarryAPalette)
{
    SelectHardware();
    CDirectDrawSurface s(16, 16, PixelFormatFromId(PFID_PALETTE8), 0);
    ASSERT_NE(s.m_palette.m_palette, nullptr);
    EXPECT_EQ(s.m_palette.m_width, 256u);
    EXPECT_EQ(s.m_palette.m_format.GetId(), uint32_t(PFID_X8B8G8R8));
    IDirectDrawPalette* attached = nullptr;
    ASSERT_EQ(s.m_surface->GetPalette(&attached), DD_OK);
    EXPECT_EQ(attached, s.m_palette.m_palette);
    attached->Release();
    LockRW(s.m_palette);
    Put(s.m_palette, 7, 0, 0x00302010);
    UnlockRW(s.m_palette);
    PALETTEENTRY entry {};
    s.m_palette.m_palette->GetEntries(0, 7, 1, &entry);
    EXPECT_EQ(entry.peRed, 0x10);
    EXPECT_EQ(entry.peBlue, 0x30);
    CDirectDrawSurface p4(16, 16, CPixelFormat::Words(PF_PALETTED, 4, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(p4.m_palette.m_width, 16u);
    EXPECT_EQ(p4.m_pitch, 16); // 8 bytes of 4-bit pixels: no division by zero
    CDirectDrawSurface p16(16, 16, PixelFormatFromId(PFID_PALETTE16), 0);
    EXPECT_EQ(p16.m_palette.m_palette, nullptr); // no DirectDraw palette of that size
}

TEST_F(Surface, LockWaitsOutBusySurfacesAndReportsOtherFailures)
{
    SelectHardware();
    CDirectDrawSurface s(8, 8, PixelFormatFromId(PFID_R5G6B5), DDS_LOCALVIDMEM);
    dxstandin::ResetCallCounts();
    dxstandin::FailCall("IDirectDrawSurface4::Lock", DDERR_SURFACEBUSY, 3);
    LockRW(s);
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Lock"), 4u);
    EXPECT_NE(s.m_data, nullptr);
    UnlockRW(s);
    dxstandin::LoseSurfaces();
    try {
        LockRW(s);
        ADD_FAILURE();
    } catch (const Morvane::CDirectDrawException& e) {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_SURFACELOST) : CDirectDrawSurface::Lock\n");
        EXPECT_EQ(e.m_result, DDERR_SURFACELOST);
    }
    s.m_flags &= PB_KEEP_ON_UNLOCK;
    EXPECT_THROW(Clear(&s, CColor()), Morvane::CDirectDrawException);
    g_DirectDraw->RestoreAllSurfaces();
    Clear(&s, CColor(255, 255, 255, 255));
    LockRW(s);
    EXPECT_EQ(At(s, 3, 3), 0xFFFFu);
    UnlockRW(s);
    dxstandin::FailCall("IDirectDrawSurface4::Unlock", DDERR_GENERIC);
    LockRW(s);
    s.m_flags &= PB_KEEP_ON_UNLOCK;
    try {
        s.Unlock();
        ADD_FAILURE();
    } catch (const Morvane::CDirectDrawException& e) {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_GENERIC) : CDirectDrawSurface::Unlock\n");
    }
    s.Unlock();
}

TEST_F(Surface, CreationFailuresNameInitialize)
{
    SelectHardware();
    for (const char* call : { "IDirectDraw4::CreateSurface", "IDirectDrawSurface4::QueryInterface(IDirect3DTexture2)",
             "IDirect3DTexture2::Load", "IDirectDrawSurface4::GetSurfaceDesc" }) {
        dxstandin::FailCall(call, DDERR_OUTOFMEMORY);
        CDirectDrawSurface s;
        try {
            s.Initialize(16, 16, PixelFormatFromId(PFID_R5G6B5), DDS_MANAGED | DDS_TEXTURE);
            ADD_FAILURE() << call;
        } catch (const Morvane::CDirectDrawException& e) {
            EXPECT_STREQ(e.what(), "Direct Draw (DDERR_OUTOFMEMORY) : CDirectDrawSurface::Initialize\n");
        }
        EXPECT_EQ(s.m_surface, nullptr);
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u) << call;
    }
}

TEST_F(Surface, ReleaseUnlocksAndDeviceContextsWaitOutDrawing)
{
    SelectHardware();
    CDirectDrawSurface s(8, 8, PixelFormatFromId(PFID_R5G6B5), 0);
    LockRW(s);
    dxstandin::ResetCallCounts();
    s.Release();
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Unlock"), 1u);
    EXPECT_EQ(s.m_surface, nullptr);
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);

    s.Initialize(8, 8, PixelFormatFromId(PFID_R5G6B5), 0);
    dxstandin::FailCall("IDirectDrawSurface4::GetDC", DDERR_WASSTILLDRAWING, 2);
    HDC dc = s.GetDC();
    ASSERT_NE(dc, nullptr);
    SetPixel(dc, 0, 0, 0xFFFFFF);
    s.ReleaseDC(dc);
    EXPECT_THROW(s.ReleaseDC(dc), Morvane::CDirectDrawException);
    dxstandin::FailCall("IDirectDrawSurface4::GetDC", DDERR_CANTCREATEDC);
    EXPECT_THROW(s.GetDC(), Morvane::CDirectDrawException);
}

TEST_F(Surface, WrapsASurfaceMadeElsewhereWithoutOwningIt)
{
    CDirectDraw::Driver(*CDirectDraw::EnumerateDrivers());
    dxstandin::GetMachine().pitchPadding = 4;
    DDSURFACEDESC2 d {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 10;
    d.dwHeight = 5;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    IDirectDrawSurface4* made = nullptr;
    ASSERT_EQ(g_DirectDraw->CreateSurface(&d, &made, nullptr), DD_OK);
    {
        CDirectDrawSurface wrapped(made);
        EXPECT_EQ(wrapped.m_width, 10u);
        EXPECT_EQ(wrapped.m_flags, 0u);
        EXPECT_EQ(wrapped.m_format.GetId(), uint32_t(PFID_X8R8G8B8)); // the desktop's format
        EXPECT_EQ(wrapped.m_pitch, 11);
        EXPECT_EQ(made->References(), 1u);
    }
    EXPECT_EQ(made->References(), 1u);
    made->Release();
}

TEST(SurfacePitch, CountsPixelsOfEveryDepth)
{
    EXPECT_EQ(PitchInPixels(1280, 16), 640);
    EXPECT_EQ(PitchInPixels(2560, 32), 640);
    EXPECT_EQ(PitchInPixels(8, 4), 16);
    EXPECT_EQ(PitchInPixels(8, 2), 32);
    EXPECT_EQ(PitchInPixels(8, 1), 64);
    EXPECT_EQ(PitchInPixels(8, 0), 0);
}

} // namespace
