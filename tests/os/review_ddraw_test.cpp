#include "os/ddraw.h"
#include "os/dxstandin.h"

#include <gtest/gtest.h>

namespace {

// Sizes whose rows or pixels no memory holds are refused with the driver's
// results, never wrapped round into a small buffer.
TEST(ReviewDDrawTest, RefusesSurfacesTooLargeToHold)
{
    dxstandin::Reset();
    IDirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    struct Case {
        DWORD width, height;
        bool compressed;
        HRESULT result;
    };
    const Case cases[] = {
        { 0x80000000u, 1, false, DDERR_TOOBIGWIDTH }, // 32 bits a pixel: the row size wraps to 0 in 32 bits
        { 1, 0x40000000u, false, DDERR_TOOBIGHEIGHT },
        { 40000, 40000, false, DDERR_OUTOFMEMORY },
        { 65536, 65536, true, DDERR_OUTOFMEMORY },
        { 640, 480, false, DD_OK },
        { 256, 256, true, DD_OK },
    };
    for (const Case& c : cases) {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = c.width;
        d.dwHeight = c.height;
        if (c.compressed) {
            d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
            d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
            d.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
            d.ddpfPixelFormat.dwFourCC = MakeFourCC('D', 'X', 'T', '5');
        } else {
            d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
            d.ddpfPixelFormat = dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
        }
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), c.result) << c.width << " x " << c.height;
        EXPECT_EQ(s != nullptr, c.result == DD_OK);
        if (s)
            s->Release();
    }
    dd->Release();
    EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
    dxstandin::Reset();
}

} // namespace
