#include "os/ddraw.h"
#include "os/dxstandin.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class DDrawStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests change the shared machine, for example its refresh rates and its present callback,
        // so each one starts from a reset state.
        dxstandin::Reset();
        ASSERT_EQ(DirectDrawCreate(nullptr, &m_dd, nullptr), DD_OK);
    }
    void TearDown() override
    {
        m_dd->Release();
        // Counted after the DirectDraw object is gone: each test must release the surfaces it
        // obtained, or it fails here and not in its own body.
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        dxstandin::Reset();
    }

    // Makes an offscreen surface, in system memory unless the caller passes other caps. The caller
    // owns the result and must release it. A failed creation is recorded with EXPECT, because
    // ASSERT cannot be used in a function that returns a value.
    IDirectDrawSurface4* Plain(DWORD width, DWORD height, DWORD bits, DWORD caps = DDSCAPS_SYSTEMMEMORY)
    {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | caps;
        // 16 bits means 5-6-5 colour; 24 and 32 bits share the same 8-8-8 masks and differ only in
        // pixel size.
        d.ddpfPixelFormat = bits == 16 ? dxstandin::RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0)
                                       : dxstandin::RgbFormat(bits, 0xFF0000, 0xFF00, 0xFF, 0);
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(m_dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }

    // Reads a pixel straight from memory, without a lock. The value starts at zero and only the
    // pixel's own bytes are copied, so a 16 or 24 bit pixel comes back with its upper bytes clear.
    // At 24 bits, pixel (2, 1) lies one pitch plus 6 bytes in, an offset that need not be aligned
    // for a DWORD, hence memcpy.
    static DWORD At(IDirectDrawSurface4* s, int x, int y)
    {
        DWORD v = 0;
        DWORD bytes = s->Format().dwRGBBitCount / 8;
        std::memcpy(&v, s->Pixels() + y * s->Pitch() + x * bytes, bytes);
        return v;
    }
    // Writes only the low bytes of the value: at 24 bits three bytes are copied, so the next pixel
    // in the row stays untouched.
    static void Put(IDirectDrawSurface4* s, int x, int y, DWORD v)
    {
        std::memcpy(s->Pixels() + y * s->Pitch() + x * (s->Format().dwRGBBitCount / 8), &v,
            s->Format().dwRGBBitCount / 8);
    }

    IDirectDraw* m_dd = nullptr;
};

TEST_F(DDrawStandIn, FlipChainRotatesItsBuffersAndPresentsTheFront)
{
    // Exclusive fullscreen comes first, since DirectDraw ties changing the display mode to it. The
    // window handle is just a made-up non-null value.
    ASSERT_EQ(m_dd->SetCooperativeLevel(reinterpret_cast<HWND>(1), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(m_dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    // A refused mode must leave the current one in force; the front buffer's 640 and 16 bits below
    // depend on that.
    EXPECT_EQ(m_dd->SetDisplayMode(320, 200, 16, 0, 0), DDERR_INVALIDMODE);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    // No size or pixel format is given: a primary surface takes both from the display mode. Two
    // back buffers make a chain of three.
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 2;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    IDirectDrawSurface4* front = nullptr;
    ASSERT_EQ(m_dd->CreateSurface(&d, &front, nullptr), DD_OK);
    EXPECT_EQ(front->Width(), 640u);
    EXPECT_EQ(front->Format().dwRGBBitCount, 16u);
    DDSCAPS2 caps { DDSCAPS_BACKBUFFER, 0, 0, 0 };
    IDirectDrawSurface4* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    int presented = 0;
    // The callback must receive the same front object the caller holds, although the memory behind
    // it changes with each flip.
    dxstandin::GetMachine().present = [&](IDirectDrawSurface4* p) {
        EXPECT_EQ(p, front);
        ++presented;
    };
    // The surface objects stay put while their memory rotates. Call the buffers A (front), B
    // (back) and C, with the mark drawn in B. After one flip the order is B, C, A, so the front
    // shows the mark; after two it is C, A, B; after three A, B, C, so the back holds it again.
    Put(back, 3, 4, 0x1234);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(At(front, 3, 4), 0x1234u);
    EXPECT_EQ(presented, 1);
    // Two more flips take the three buffers round: the drawn one is the back buffer again.
    front->Flip(nullptr, DDFLIP_WAIT);
    EXPECT_NE(At(back, 3, 4), 0x1234u);
    front->Flip(nullptr, DDFLIP_WAIT);
    EXPECT_EQ(At(back, 3, 4), 0x1234u);
    // Only the front surface can start a flip; an attached back buffer refuses.
    EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    // GetAttachedSurface handed out a reference of its own, so the back buffer is released
    // separately from the front.
    back->Release();
    front->Release();
}

TEST_F(DDrawStandIn, LostSurfacesRefuseWorkUntilRestored)
{
    // The pair differs only in where the memory lives: losing surfaces hits the video memory one
    // and spares the system memory one.
    IDirectDrawSurface4* video = Plain(8, 8, 16, DDSCAPS_VIDEOMEMORY);
    IDirectDrawSurface4* system = Plain(8, 8, 16);
    dxstandin::LoseSurfaces();
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    EXPECT_EQ(video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    // The target is intact here; the lost source alone is enough to refuse the blit.
    EXPECT_EQ(system->Blt(nullptr, video, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(m_dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(video->Unlock(nullptr), DD_OK);
    // One lock pairs with one unlock, so a second unlock is an error and not a silent success.
    EXPECT_EQ(video->Unlock(nullptr), DDERR_NOTLOCKED);
    video->Release();
    system->Release();
}

TEST_F(DDrawStandIn, BltStretchesAndSkipsTheSourceKey)
{
    IDirectDrawSurface4* src = Plain(2, 2, 32);
    IDirectDrawSurface4* dst = Plain(4, 4, 32);
    Put(src, 0, 0, 1);
    Put(src, 1, 0, 2);
    Put(src, 0, 1, 3);
    Put(src, 1, 1, 0xFF00FF);
    // The target is first filled with 9, a value absent from the source, so a pixel the colour key
    // skipped can be told from one that was written.
    DDBLTFX fill {};
    fill.dwSize = sizeof fill;
    fill.dwFillColor = 9;
    ASSERT_EQ(dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
    // A colour key is a range from low to high; equal ends select exactly one colour.
    DDCOLORKEY key { 0xFF00FF, 0xFF00FF };
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
    // Doubling 2x2 to 4x4 gives each source pixel a 2x2 block. Target (3, 0) reads source (1, 0),
    // which is 2; the lower right block reads source (1, 1), the key colour, and so keeps the 9.
    const DWORD expected[4][4] = { { 1, 1, 2, 2 }, { 1, 1, 2, 2 }, { 3, 3, 9, 9 }, { 3, 3, 9, 9 } };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(dst, x, y), expected[y][x]) << x << "," << y;
    // The right and bottom edges, 5, pass the 4x4 surface, and the fill is refused, not clipped.
    RECT outside { 2, 2, 5, 5 };
    EXPECT_EQ(dst->Blt(&outside, nullptr, nullptr, DDBLT_COLORFILL, &fill), DDERR_INVALIDRECT);
    // A blit does not convert between pixel formats: 32 bits into 16 is refused.
    IDirectDrawSurface4* other = Plain(4, 4, 16);
    EXPECT_EQ(other->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
    other->Release();
    src->Release();
    dst->Release();
}

// A colour fill writes the value's low bytes into every pixel of the rectangle
// and nothing around it, at every pixel size.
TEST_F(DDrawStandIn, ColourFillWritesTheRectangleAlone)
{
    for (DWORD bits : { 16u, 24u, 32u }) {
        IDirectDrawSurface4* s = Plain(9, 7, bits);
        // Shifting a 32 bit value by 32 is undefined, so the full mask is a case of its own. The
        // others come out as 0xFFFF and 0xFFFFFF.
        const DWORD mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // The background gives every pixel a different value, from 0 to 8 * 31 + 6 * 7 = 290, so a
        // write in the wrong place cannot go unnoticed; 290 still fits in 16 bits.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                Put(s, x, y, DWORD(x * 31 + y * 7) & mask);
        DDBLTFX fill {};
        fill.dwSize = sizeof fill;
        // Four different bytes show which ones are kept: 0xC3D4 at 16 bits, 0xB2C3D4 at 24 and the
        // whole value at 32.
        fill.dwFillColor = 0xA1B2C3D4u;
        // Right and bottom are exclusive, so columns 1 to 7 and rows 2 to 5 are filled, which
        // leaves untouched pixels on all four sides.
        RECT r { 1, 2, 8, 6 };
        ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                EXPECT_EQ(At(s, x, y), inside ? 0xA1B2C3D4u & mask : DWORD(x * 31 + y * 7) & mask)
                    << bits << " " << x << "," << y;
            }
        s->Release();
    }
}

// A surface never drawn reads as zeros: a first fill of any value (zero in the
// pixel's bytes or not) leaves the rectangle at the value and the rest at zero,
// and a fill with zero after a drawing clears what was drawn.
TEST_F(DDrawStandIn, ColourFillOfAFreshSurface)
{
    // The values are zero or not depending on the pixel size: 0xFF000000 leaves a non-zero pixel
    // only at 32 bits, and 0x00010000 is zero at 16 bits but not at 24.
    for (DWORD bits : { 16u, 24u, 32u })
        for (DWORD value : { 0u, 0xFF000000u, 0x00010000u, 0x00000001u }) {
            IDirectDrawSurface4* s = Plain(5, 3, bits);
            const DWORD mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
            DDBLTFX fill {};
            fill.dwSize = sizeof fill;
            fill.dwFillColor = value;
            RECT r { 1, 1, 4, 3 };
            ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    EXPECT_EQ(At(s, x, y), inside ? value & mask : 0u) << bits << " " << value << " " << x << "," << y;
                }
            // This write goes to memory directly and not through a blit, so the zero fill that
            // follows may not assume that the surface still holds only what the first fill left.
            Put(s, 2, 1, 0x1234 & mask);
            fill.dwFillColor = 0;
            ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fill), DD_OK);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ(At(s, x, y), 0u) << bits << " " << value << " " << x << "," << y;
            s->Release();
        }
}

// A source never drawn reads as zeros: a blit from it writes zeros into the
// target's rectangle and nothing else, whether the target was drawn or not.
TEST_F(DDrawStandIn, BltFromAnUndrawnSourceWritesZeros)
{
    for (DWORD bits : { 16u, 24u, 32u })
        for (bool drawn : { false, true }) {
            SCOPED_TRACE(testing::Message() << bits << " bits, target drawn " << drawn);
            // The source is exactly as large as the 3x2 rectangle it is copied to, so the first
            // blit needs no stretching.
            IDirectDrawSurface4* source = Plain(3, 2, bits);
            IDirectDrawSurface4* target = Plain(5, 3, bits);
            const DWORD mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
            if (drawn)
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 5; ++x)
                        Put(target, x, y, 0x5A5A5A5Au & mask);
            RECT to { 1, 1, 4, 3 };
            ASSERT_EQ(target->Blt(&to, source, nullptr, DDBLT_WAIT, nullptr), DD_OK);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
                    EXPECT_EQ(At(target, x, y), inside || !drawn ? 0u : 0x5A5A5A5Au & mask) << x << "," << y;
                }
            // Stretched the same.
            if (drawn) {
                // Row 0 lies outside the first rectangle and still holds 0x5A5A5A5A in its low
                // bytes. Going from 3x2 to 5x1 widens and flattens at once, and both ends of the
                // row must turn to zero.
                RECT wide { 0, 0, 5, 1 };
                ASSERT_EQ(target->Blt(&wide, source, nullptr, DDBLT_WAIT, nullptr), DD_OK);
                EXPECT_EQ(At(target, 0, 0), 0u);
                EXPECT_EQ(At(target, 4, 0), 0u);
            }
            source->Release();
            target->Release();
        }
}

// A surface's device context reaches the pixels only when it first draws or
// reads them: until then the context holds none (a context that only measures
// text never makes the surface's memory).
TEST_F(DDrawStandIn, DeviceContextMakesThePixelsAtTheirFirstUse)
{
    for (DWORD bits : { 16u, 32u }) {
        IDirectDrawSurface4* s = Plain(4, 4, bits);
        HDC dc = nullptr;
        ASSERT_EQ(s->GetDC(&dc), DD_OK);
        EXPECT_EQ(dc->surface.bits, nullptr);
        EXPECT_EQ(dc->pixels, nullptr);
        // Reading counts as a first use: this call makes the memory, which reads as zero, and the
        // checks after it see the pointers change.
        EXPECT_EQ(GetPixel(dc, 1, 1), 0u);
        ASSERT_NE(dc->surface.bits, nullptr);
        // Only a 32 bit surface gives the context a direct pixel pointer; at 16 bits it stays null
        // even though the memory now exists.
        EXPECT_EQ(dc->pixels != nullptr, bits == 32);
        // A COLORREF keeps red in its low byte, so 0x0000FF is pure red. In the surface it becomes
        // 0xFF0000 at 32 bits and 0xF800 in 5-6-5.
        EXPECT_EQ(SetPixel(dc, 2, 3, 0x0000FF), 0x0000FFu);
        ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
        EXPECT_EQ(At(s, 2, 3), bits == 32 ? 0xFF0000u : 0xF800u);
        // A context given back unused leaves what was drawn.
        ASSERT_EQ(s->GetDC(&dc), DD_OK);
        ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
        EXPECT_EQ(At(s, 2, 3), bits == 32 ? 0xFF0000u : 0xF800u);
        s->Release();
    }
}

TEST_F(DDrawStandIn, MipChainHalvesEachLevel)
{
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    d.dwWidth = 64;
    d.dwHeight = 16;
    d.dwMipMapCount = 5;
    d.ddpfPixelFormat = dxstandin::RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* top = nullptr;
    ASSERT_EQ(m_dd->CreateSurface(&d, &top, nullptr), DD_OK);
    IDirectDrawSurface4* level = top;
    // Both sides halve down the chain: 64x16 reaches 4x1 at the fifth level, which has nothing
    // attached below it.
    const DWORD widths[] = { 64, 32, 16, 8, 4 };
    const DWORD heights[] = { 16, 8, 4, 2, 1 };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(level->Width(), widths[i]);
        EXPECT_EQ(level->Height(), heights[i]);
        DDSCAPS2 caps { DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0 };
        IDirectDrawSurface4* next = nullptr;
        HRESULT hr = level->GetAttachedSurface(&caps, &next);
        EXPECT_EQ(hr, i < 4 ? DD_OK : DDERR_NOTFOUND);
        // The reference can be dropped before the level is used again, because the chain keeps its
        // levels alive until the top is released. On the last pass next stays null and the loop
        // ends.
        if (next)
            next->Release();
        level = next;
    }
    // A width of 64 halves to 1 in seven levels (64, 32, 16, 8, 4, 2, 1), so an eighth cannot
    // exist.
    d.dwMipMapCount = 8;
    IDirectDrawSurface4* tooDeep = nullptr;
    EXPECT_EQ(m_dd->CreateSurface(&d, &tooDeep, nullptr), DDERR_INVALIDPARAMS);
    top->Release();
}

TEST_F(DDrawStandIn, DeviceContextDrawsIntoTheSurfacePixels)
{
    IDirectDrawSurface4* s = Plain(4, 4, 16);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    HDC second = nullptr;
    // A surface gives out one device context at a time, and while it is out a lock is refused with
    // the same result.
    EXPECT_EQ(s->GetDC(&second), DDERR_DCALREADYCREATED);
    EXPECT_EQ(SetPixel(dc, 1, 2, 0x0000FF), 0x0000FFu); // pure red
    // The surface is 4x4, so (9, 9) is outside it and reads as CLR_INVALID, not as a colour.
    EXPECT_EQ(GetPixel(dc, 9, 9), CLR_INVALID);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_DCALREADYCREATED);
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
    EXPECT_EQ(At(s, 1, 2), 0xF800u);
    EXPECT_EQ(s->ReleaseDC(dc), DDERR_NODC);
    s->Release();
}

TEST_F(DDrawStandIn, PalettesKeepTheirEntries)
{
    PALETTEENTRY entries[16] = {};
    entries[3] = { 10, 20, 30, 0 };
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(m_dd->CreatePalette(DDPCAPS_4BIT, entries, &palette, nullptr), DD_OK);
    PALETTEENTRY changed { 1, 2, 3, 4 };
    // Entry 15 is the last of a 4 bit palette. Setting one entry from there fits; setting two
    // would reach entry 16 and is refused.
    EXPECT_EQ(palette->SetEntries(0, 15, 1, &changed), DD_OK);
    EXPECT_EQ(palette->SetEntries(0, 15, 2, &changed), DDERR_INVALIDPARAMS);
    PALETTEENTRY out[16];
    ASSERT_EQ(palette->GetEntries(0, 0, 16, out), DD_OK);
    EXPECT_EQ(out[3].peGreen, 20);
    // The flags byte is stored and returned along with the colours.
    EXPECT_EQ(out[15].peFlags, 4);
    IDirectDrawSurface4* rgb = Plain(4, 4, 16);
    // A 16 bit surface holds colours, not palette indices, so it takes no palette.
    EXPECT_EQ(rgb->SetPalette(palette), DDERR_NOTPALETTIZED);
    rgb->Release();
    palette->Release();
}

TEST_F(DDrawStandIn, InjectedFailuresComeInOrderAndRunOut)
{
    IDirectDrawSurface4* s = Plain(4, 4, 16);
    // The last two arguments are how many calls fail and how many pass first: call 1 succeeds,
    // calls 2 and 3 report busy, call 4 succeeds.
    dxstandin::FailCall("IDirectDrawSurface4::Lock", DDERR_SURFACEBUSY, 2, 1);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
    // Unlocked at once, so that the busy results below come from the injected failure and not from
    // a lock still held.
    s->Unlock(nullptr);
    EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
    // Refused calls are counted as well.
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Lock"), 4u);
    s->Unlock(nullptr);
    s->Release();
}

TEST_F(DDrawStandIn, EnumeratesEveryModeAtEveryRefreshRate)
{
    dxstandin::GetMachine().refreshRates = { 60, 75 };
    struct Seen {
        int count = 0;
        int at640x480x16 = 0;
    } seen;
    // The callback captures nothing, because it must convert to a plain function pointer; its
    // tallies travel through the context argument.
    m_dd->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &seen, [](DDSURFACEDESC2* m, LPVOID c) -> HRESULT {
        auto* s = static_cast<Seen*>(c);
        ++s->count;
        if (m->dwWidth == 640 && m->dwHeight == 480 && m->ddpfPixelFormat.dwRGBBitCount == 16) {
            EXPECT_EQ(m->ddpfPixelFormat.dwGBitMask, 0x7E0u);
            ++s->at640x480x16;
        }
        return DDENUMRET_OK;
    });
    // Eight combinations of size and depth at two refresh rates give 16, so 640x480 at 16 bits is
    // seen twice.
    EXPECT_EQ(seen.count, 16);
    EXPECT_EQ(seen.at640x480x16, 2);
}

// Sizes whose rows or pixels no memory holds are refused with the driver's
// results, never wrapped round into a small buffer.
TEST_F(DDrawStandIn, RefusesSurfacesTooLargeToHold)
{
    struct Case {
        DWORD width, height;
        bool compressed;
        HRESULT result;
    };
    // At 4 bytes a pixel, 0x40000000 rows of one pixel need 2^32 bytes, and 40000x40000 needs 6.4
    // billion although neither side is refused by itself. DXT5 takes 16 bytes for each 4x4 block,
    // one byte a pixel, so 65536x65536 is again 2^32, which is 0 in 32 bits.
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
        EXPECT_EQ(m_dd->CreateSurface(&d, &s, nullptr), c.result) << c.width << " x " << c.height;
        // A refused creation must leave the output pointer null.
        EXPECT_EQ(s != nullptr, c.result == DD_OK);
        if (s)
            s->Release();
    }
}

} // namespace
