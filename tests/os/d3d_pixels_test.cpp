// The Direct3D device's pixels through OpenGL (llvmpipe under the test command):
// what each state draws, read back from the target's memory.
#include "os/d3d.h"
#include "os/dxstandin.h"
#include "os/present.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    DWORD specular;
    float u0, v0, u1, v1;
};
static_assert(sizeof(Vertex) == 40);
constexpr DWORD kFormat = 0x2C4;

DWORD Channel(DWORD colour, int shift) { return (colour >> shift) & 0xFF; }

// Colours within `tolerance` per channel (x8r8g8b8).
::testing::AssertionResult Near(DWORD actual, DWORD expected, int tolerance)
{
    for (int shift : { 16, 8, 0 })
        if (std::abs(int(Channel(actual, shift)) - int(Channel(expected, shift))) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    return ::testing::AssertionSuccess();
}

class D3DPixels : public ::testing::Test {
protected:
    void Make(DWORD width, DWORD height, DWORD bits, bool depth)
    {
        dxstandin::Reset();
        dxstandin::SetPixels(true);
        ASSERT_EQ(DirectDrawCreate(nullptr, &m_dd, nullptr), DD_OK);
        ASSERT_EQ(m_dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&m_d3d)), DD_OK);
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddpfPixelFormat = bits == 32 ? dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0)
                                       : dxstandin::RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        ASSERT_EQ(m_dd->CreateSurface(&d, &m_target, nullptr), DD_OK);
        if (depth) {
            d.ddpfPixelFormat = dxstandin::DepthFormat(16, 0xFFFF, 0);
            d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
            ASSERT_EQ(m_dd->CreateSurface(&d, &m_depth, nullptr), DD_OK);
            ASSERT_EQ(m_target->AddAttachedSurface(m_depth), DD_OK);
        }
        ASSERT_EQ(m_d3d->CreateDevice(IID_IDirect3DHALDevice, m_target, &m_device, nullptr), DD_OK);
        ASSERT_EQ(m_d3d->CreateViewport(&m_viewport, nullptr), DD_OK);
        ASSERT_EQ(m_device->AddViewport(m_viewport), DD_OK);
        D3DVIEWPORT2 v {};
        v.dwSize = sizeof v;
        v.dwWidth = width;
        v.dwHeight = height;
        v.dvMaxZ = 1;
        ASSERT_EQ(m_viewport->SetViewport2(&v), DD_OK);
        ASSERT_EQ(m_device->SetCurrentViewport(m_viewport), DD_OK);
        m_device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        Clear(0xFF000000);
    }
    void TearDown() override { Unmake(); }
    // Everything made released, ready for Make again.
    void Unmake()
    {
        if (m_device) {
            m_viewport->Release();
            m_device->Release();
        }
        for (IDirect3DTexture2* t : m_textures)
            t->Release();
        for (IDirectDrawSurface4* s : m_surfaces)
            s->Release();
        if (m_depth)
            m_depth->Release();
        if (m_target)
            m_target->Release();
        if (m_d3d)
            m_d3d->Release();
        if (m_dd)
            m_dd->Release();
        EXPECT_EQ(dxstandin::LiveSurfaces(), 0u);
        dxstandin::Reset();
        m_textures.clear();
        m_surfaces.clear();
        m_device = nullptr;
        m_viewport = nullptr;
        m_depth = m_target = nullptr;
        m_d3d = nullptr;
        m_dd = nullptr;
    }

    void Clear(DWORD colour, float z = 1.0f)
    {
        D3DRECT all { 0, 0, LONG(m_target->Width()), LONG(m_target->Height()) };
        ASSERT_EQ(m_viewport->Clear2(1, &all, D3DCLEAR_TARGET | (m_depth ? D3DCLEAR_ZBUFFER : 0), colour, z, 0), DD_OK);
    }

    // A texture surface of `width` x `height` whose texel (x, y) is pixel(x, y) (raw bits).
    IDirect3DTexture2* Texture(DWORD width, DWORD height, const DDPIXELFORMAT& format,
        const std::function<DWORD(int, int)>& pixel, IDirectDrawSurface4** surfaceOut = nullptr)
    {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddpfPixelFormat = format;
        d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(m_dd->CreateSurface(&d, &s, nullptr), DD_OK);
        Fill(s, pixel);
        IDirect3DTexture2* t = nullptr;
        EXPECT_EQ(s->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t)), DD_OK);
        m_surfaces.push_back(s);
        m_textures.push_back(t);
        if (surfaceOut)
            *surfaceOut = s;
        return t;
    }
    static void Fill(IDirectDrawSurface4* s, const std::function<DWORD(int, int)>& pixel)
    {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        const DWORD bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
        for (DWORD y = 0; y < d.dwHeight; ++y)
            for (DWORD x = 0; x < d.dwWidth; ++x) {
                DWORD v = pixel(int(x), int(y));
                std::memcpy(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch + x * bytes, &v, bytes);
            }
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    }
    static DWORD Raw(IDirectDrawSurface4* s, int x, int y)
    {
        DDSURFACEDESC2 d {};
        d.dwSize = sizeof d;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_READONLY | DDLOCK_WAIT, nullptr), DD_OK);
        DWORD v = 0;
        const DWORD bytes = d.ddpfPixelFormat.dwZBufferBitDepth / 8;
        std::memcpy(&v, static_cast<BYTE*>(d.lpSurface) + y * d.lPitch + x * bytes, bytes);
        s->Unlock(nullptr);
        return v;
    }
    DWORD Pixel(int x, int y) const
    {
        DWORD raw = Raw(m_target, x, y);
        const DDPIXELFORMAT& f = m_target->Format();
        return (OsChannel8(raw, f.dwRBitMask) << 16) | (OsChannel8(raw, f.dwGBitMask) << 8)
            | OsChannel8(raw, f.dwBBitMask);
    }

    // Two triangles over the rectangle, texture coordinates 0..1 (both sets).
    static std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, DWORD colour, float rhw0 = 1,
        float rhw1 = 1, DWORD specular = 0xFF000000)
    {
        Vertex a { x0, y0, z, rhw0, colour, specular, 0, 0, 0, 0 };
        Vertex b { x1, y0, z, rhw1, colour, specular, 1, 0, 1, 0 };
        Vertex c { x1, y1, z, rhw1, colour, specular, 1, 1, 1, 1 };
        Vertex d { x0, y1, z, rhw0, colour, specular, 0, 1, 0, 1 };
        return { a, b, c, a, c, d };
    }
    void Draw(std::vector<Vertex> v, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST)
    {
        ASSERT_EQ(m_device->BeginScene(), DD_OK);
        ASSERT_EQ(m_device->DrawPrimitive(type, kFormat, v.data(), DWORD(v.size()), 0x18), DD_OK);
        ASSERT_EQ(m_device->EndScene(), DD_OK);
    }
    void State(DWORD state, DWORD value) { m_device->SetRenderState(state, value); }
    void Stage(DWORD stage, DWORD state, DWORD value) { m_device->SetTextureStageState(stage, state, value); }

    IDirectDraw* m_dd = nullptr;
    IDirect3D3* m_d3d = nullptr;
    IDirectDrawSurface4* m_target = nullptr;
    IDirectDrawSurface4* m_depth = nullptr;
    IDirect3DDevice3* m_device = nullptr;
    IDirect3DViewport3* m_viewport = nullptr;
    std::vector<IDirectDrawSurface4*> m_surfaces;
    std::vector<IDirect3DTexture2*> m_textures;
};

const DDPIXELFORMAT kXrgb = dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
const DDPIXELFORMAT kArgb = dxstandin::RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const DDPIXELFORMAT k565 = dxstandin::RgbFormat(16, 0xF800, 0x7E0, 0x1F, 0);

// A 4 x 4 checker of two colours, one texel per 8 x 8 screen pixels in a 32 x 32 quad.
DWORD Checker(int x, int y) { return ((x + y) & 1) ? 0x0000FF : 0xFFFF00; }

struct TargetCase {
    DWORD bits;
    DWORD filter;
};

class D3DPixelsTargets : public D3DPixels, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(D3DPixelsTargets, TexturedQuadShowsItsTexels)
{
    Make(64, 64, GetParam().bits, false);
    ASSERT_TRUE(!HasFatalFailure());
    m_device->SetTexture(0, Texture(4, 4, kXrgb, Checker));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_MAGFILTER, GetParam().filter);
    Stage(0, D3DTSS_MINFILTER, GetParam().filter);
    Draw(Quad(16, 16, 48, 48, 0.5f, 0xFFFFFFFF));
    EXPECT_TRUE(dxstandin::PixelsDrawn());
    // Texel centres: away from the texel edges, where linear filtering mixes.
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx)
            EXPECT_TRUE(Near(Pixel(16 + tx * 8 + 4, 16 + ty * 8 + 4), Checker(tx, ty), 8))
                << tx << "," << ty;
    EXPECT_EQ(Pixel(8, 8), 0u); // outside the quad: the clear
    EXPECT_EQ(Pixel(50, 50), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, D3DPixelsTargets,
    ::testing::Values(TargetCase { 32, D3DTFG_POINT }, TargetCase { 16, D3DTFG_POINT }, TargetCase { 32, D3DTFG_LINEAR },
        TargetCase { 16, D3DTFG_LINEAR }));

TEST_F(D3DPixels, PerspectiveCorrectAcrossRhw)
{
    Make(100, 20, 32, false);
    // Left half red, right half blue: with rhw 1 on the left and 0.25 on the
    // right, u = 0.5 falls at 80 % of the width (affine would put it at 50 %).
    m_device->SetTexture(0, Texture(2, 1, kXrgb, [](int x, int) { return x == 0 ? 0xFF0000u : 0x0000FFu; }));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Draw(Quad(0, 0, 100, 20, 0.5f, 0xFFFFFFFF, 1.0f, 0.25f));
    EXPECT_EQ(Pixel(60, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(76, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(84, 10), 0x0000FFu);
}

TEST_F(D3DPixels, ColourKeyDropsKeyedTexels)
{
    for (bool key : { true, false }) {
        Make(32, 32, 16, false);
        ASSERT_TRUE(!HasFatalFailure());
        Clear(0xFF00FF00);
        IDirectDrawSurface4* surface = nullptr;
        IDirect3DTexture2* t = Texture(2, 1, k565, [](int x, int) { return x == 0 ? 0xF81Fu : 0x001Fu; }, &surface);
        DDCOLORKEY k { 0xF81F, 0xF81F };
        ASSERT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &k), DD_OK);
        m_device->SetTexture(0, t);
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        State(D3DRENDERSTATE_COLORKEYENABLE, key);
        Draw(Quad(0, 0, 32, 32, 0.5f, 0xFFFFFFFF));
        EXPECT_EQ(Pixel(8, 16), key ? 0x00FF00u : 0xFF00FFu) << key;
        EXPECT_EQ(Pixel(24, 16), 0x0000FFu) << key;
        Unmake();
    }
}

struct BlendCase {
    const char* name;
    DWORD source, destination;
    DWORD background, colour;
    DWORD expected;
};

class D3DPixelsBlend : public D3DPixels, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(D3DPixelsBlend, Mixes)
{
    const BlendCase& c = GetParam();
    Make(16, 16, 32, false);
    ASSERT_TRUE(!HasFatalFailure());
    Clear(c.background);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    State(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    State(D3DRENDERSTATE_SRCBLEND, c.source);
    State(D3DRENDERSTATE_DESTBLEND, c.destination);
    Draw(Quad(0, 0, 16, 16, 0.5f, c.colour));
    EXPECT_TRUE(Near(Pixel(8, 8), c.expected, 2)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Blends, D3DPixelsBlend,
    ::testing::Values(BlendCase { "alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x0000FF, 0x80FF0000, 0x80007F },
        BlendCase { "bothsrcalpha", D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, 0x0000FF, 0x80FF0000, 0x80007F },
        BlendCase { "additive", D3DBLEND_ONE, D3DBLEND_ONE, 0x808080, 0xFFA0A0A0, 0xFFFFFF },
        BlendCase { "subtractive", D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0xFFFFFF, 0xFF404040, 0xBFBFBF }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(D3DPixels, AlphaTestKeepsAlphaOneAndDropsZero)
{
    Make(32, 16, 32, false);
    m_device->SetTexture(0, Texture(2, 1, kArgb, [](int x, int) { return x == 0 ? 0x00FF0000u : 0x01FF0000u; }));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    State(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    State(D3DRENDERSTATE_ALPHAREF, 1);
    State(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    Draw(Quad(0, 0, 32, 16, 0.5f, 0xFFFFFFFF));
    EXPECT_EQ(Pixel(8, 8), 0u);
    EXPECT_EQ(Pixel(24, 8), 0xFF0000u);
}

TEST_F(D3DPixels, DepthDecidesWhichQuadShows)
{
    struct Case {
        const char* name;
        bool nearFirst, zWrite, zEnable;
        DWORD expected;
    };
    const Case cases[] = { { "near first", true, true, true, 0xFF0000 }, { "far first", false, true, true, 0xFF0000 },
        { "near first without z write", true, false, true, 0x00FF00 }, { "z off", true, true, false, 0x00FF00 } };
    Make(16, 16, 32, true);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    for (const Case& c : cases) {
        Clear(0, 1.0f);
        State(D3DRENDERSTATE_ZENABLE, c.zEnable);
        State(D3DRENDERSTATE_ZWRITEENABLE, c.zWrite);
        auto nearQuad = Quad(0, 0, 16, 16, 0.3f, 0xFFFF0000), farQuad = Quad(0, 0, 16, 16, 0.6f, 0xFF00FF00);
        Draw(c.nearFirst ? nearQuad : farQuad);
        Draw(c.nearFirst ? farQuad : nearQuad);
        EXPECT_EQ(Pixel(8, 8), c.expected) << c.name;
    }
    // The depth surface locked: the near quad's z on the 16-bit scale.
    Clear(0, 1.0f);
    State(D3DRENDERSTATE_ZENABLE, 1);
    State(D3DRENDERSTATE_ZWRITEENABLE, 1);
    Draw(Quad(0, 0, 16, 16, 0.3f, 0xFFFF0000));
    EXPECT_NEAR(double(Raw(m_depth, 8, 8)), 0.3 * 65535, 1.0);
    EXPECT_EQ(Raw(m_depth, 8, 8), Raw(m_depth, 3, 12));
}

TEST_F(D3DPixels, TextureStagesCombine)
{
    Make(16, 16, 32, false);
    IDirect3DTexture2* first = Texture(1, 1, kXrgb, [](int, int) { return 0x80FF40u; });
    IDirect3DTexture2* second = Texture(1, 1, kXrgb, [](int, int) { return 0x808080u; });
    struct Case {
        const char* name;
        std::function<void()> set;
        DWORD expected;
    };
    const Case cases[] = {
        { "stage 1 modulate",
            [&] {
                m_device->SetTexture(0, first);
                m_device->SetTexture(1, second);
                Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                Stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
                Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                Stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
                Stage(1, D3DTSS_TEXCOORDINDEX, 1);
            },
            0x408020 },
        { "modulate 2x",
            [&] {
                m_device->SetTexture(1, nullptr);
                Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
                Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
                Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            },
            0x80FF40 },
        { "texture factor",
            [&] {
                Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                Stage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
                State(D3DRENDERSTATE_TEXTUREFACTOR, 0xFF808080);
            },
            0x408020 },
    };
    for (const Case& c : cases) {
        c.set();
        Draw(Quad(0, 0, 16, 16, 0.5f, 0xFF808080));
        EXPECT_TRUE(Near(Pixel(8, 8), c.expected, 2)) << c.name << std::hex << " " << Pixel(8, 8);
    }
}

TEST_F(D3DPixels, FogFromSpecularAlphaAndFlatShading)
{
    Make(48, 16, 32, false);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    State(D3DRENDERSTATE_FOGENABLE, 1);
    State(D3DRENDERSTATE_FOGCOLOR, 0xFF0000);
    const struct {
        DWORD fog;
        DWORD expected;
    } cases[] = { { 0, 0xFF0000 }, { 128, 0x7F8000 }, { 255, 0x00FF00 } };
    float x = 0;
    for (const auto& c : cases) {
        Draw(Quad(x, 0, x + 16, 16, 0.5f, 0xFF00FF00, 1, 1, c.fog << 24));
        EXPECT_TRUE(Near(Pixel(int(x) + 8, 8), c.expected, 2)) << c.fog;
        x += 16;
    }
    State(D3DRENDERSTATE_FOGENABLE, 0);
    State(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    std::vector<Vertex> triangle = { { 0, 0, 0.5f, 1, 0xFF0000FF, 0, 0, 0, 0, 0 },
        { 48, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0, 0, 0 }, { 0, 16, 0.5f, 1, 0xFF00FF00, 0, 0, 0, 0, 0 } };
    Draw(triangle);
    EXPECT_EQ(Pixel(2, 2), 0x0000FFu);
    EXPECT_EQ(Pixel(30, 2), 0x0000FFu);
    EXPECT_EQ(Pixel(2, 12), 0x0000FFu);
}

TEST_F(D3DPixels, EachDrawShowsTheTexelsOfItsCall)
{
    Make(32, 16, 32, false);
    IDirectDrawSurface4* surface = nullptr;
    m_device->SetTexture(0, Texture(1, 1, kXrgb, [](int, int) { return 0xFF0000u; }, &surface));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Draw(Quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF));
    Fill(surface, [](int, int) { return 0x0000FFu; });
    Draw(Quad(16, 0, 32, 16, 0.5f, 0xFFFFFFFF));
    EXPECT_EQ(Pixel(8, 8), 0xFF0000u);
    EXPECT_EQ(Pixel(24, 8), 0x0000FFu);
}

TEST_F(D3DPixels, DrawsAndTwoDimensionalWritesKeepTheirOrder)
{
    Make(48, 16, 16, false);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Draw(Quad(0, 0, 32, 16, 0.5f, 0xFFFF0000)); // A
    DDBLTFX fx {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x07E0; // B: green over the middle
    RECT middle { 16, 0, 40, 16 };
    ASSERT_EQ(m_target->Blt(&middle, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    Draw(Quad(32, 0, 48, 16, 0.5f, 0xFF0000FF)); // C over B's right end
    EXPECT_EQ(Pixel(8, 8), 0xFF0000u);
    EXPECT_EQ(Pixel(24, 8), 0x00FF00u);
    EXPECT_EQ(Pixel(36, 8), 0x0000FFu);
    EXPECT_EQ(Pixel(44, 8), 0x0000FFu);
}

TEST_F(D3DPixels, UntouchedPixelsComeBackBitForBit)
{
    for (DWORD bits : { 16u, 32u }) {
        Make(64, 32, bits, false);
        ASSERT_TRUE(!HasFatalFailure());
        auto pattern = [bits](int x, int y) {
            DWORD v = DWORD(x * 2654435761u ^ y * 40503u);
            return bits == 16 ? v & 0xFFFF : v & 0xFFFFFF;
        };
        Fill(m_target, pattern);
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        Draw(Quad(0, 0, 8, 8, 0.5f, 0xFFFFFFFF));
        int differences = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                if ((x >= 8 || y >= 8) && Raw(m_target, x, y) != pattern(x, y))
                    ++differences;
        EXPECT_EQ(differences, 0) << bits;
        EXPECT_EQ(Pixel(4, 4), 0xFFFFFFu & 0xFFFFFF) << bits;
        Unmake();
    }
}

TEST_F(D3DPixels, FlipAndBltToThePrimaryPresentTheDrawing)
{
    dxstandin::Reset();
    dxstandin::SetPixels(true);
    std::vector<DWORD> presented;
    dxstandin::GetMachine().present = [&](IDirectDrawSurface4* primary) {
        DWORD v = 0;
        std::memcpy(&v, primary->Pixels() + 4 * primary->Pitch() + 16, 4);
        presented.push_back(v & 0xFFFFFF);
    };
    ASSERT_EQ(DirectDrawCreate(nullptr, &m_dd, nullptr), DD_OK);
    ASSERT_EQ(m_dd->SetCooperativeLevel(reinterpret_cast<HWND>(1), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(m_dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    ASSERT_EQ(m_dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&m_d3d)), DD_OK);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    IDirectDrawSurface4* primary = nullptr;
    ASSERT_EQ(m_dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    m_surfaces.push_back(primary);
    DDSCAPS2 caps { DDSCAPS_BACKBUFFER, 0, 0, 0 };
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &m_target), DD_OK);
    ASSERT_EQ(m_d3d->CreateDevice(IID_IDirect3DHALDevice, m_target, &m_device, nullptr), DD_OK);
    ASSERT_EQ(m_d3d->CreateViewport(&m_viewport, nullptr), DD_OK);
    ASSERT_EQ(m_device->AddViewport(m_viewport), DD_OK);
    D3DVIEWPORT2 v {};
    v.dwSize = sizeof v;
    v.dwWidth = 640;
    v.dwHeight = 480;
    ASSERT_EQ(m_viewport->SetViewport2(&v), DD_OK);
    ASSERT_EQ(m_device->SetCurrentViewport(m_viewport), DD_OK);
    m_device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    for (DWORD colour : { 0xFFFF0000u, 0xFF0000FFu }) {
        Clear(0);
        Draw(Quad(0, 0, 640, 480, 0.5f, colour));
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        ASSERT_FALSE(presented.empty());
        EXPECT_EQ(presented.back(), colour & 0xFFFFFF);
    }
    // Drawn into an off-screen target and blitted to the primary.
    IDirectDrawSurface4* offscreen = nullptr;
    DDSURFACEDESC2 o {};
    o.dwSize = sizeof o;
    o.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    o.dwWidth = 640;
    o.dwHeight = 480;
    o.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(m_dd->CreateSurface(&o, &offscreen, nullptr), DD_OK);
    m_surfaces.push_back(offscreen);
    IDirect3DDevice3* second = nullptr;
    ASSERT_EQ(m_d3d->CreateDevice(IID_IDirect3DHALDevice, offscreen, &second, nullptr), DD_OK);
    second->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    second->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    auto quad = Quad(0, 0, 640, 480, 0.5f, 0xFF00FF00);
    ASSERT_EQ(second->BeginScene(), DD_OK);
    ASSERT_EQ(second->DrawPrimitive(D3DPT_TRIANGLELIST, kFormat, quad.data(), 6, 0), DD_OK);
    ASSERT_EQ(second->EndScene(), DD_OK);
    ASSERT_EQ(primary->Blt(nullptr, offscreen, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(presented.back(), 0x00FF00u);
    second->Release();
    m_target->Release(); // the reference GetAttachedSurface gave
    m_target = nullptr;
}

TEST_F(D3DPixels, BadVerticesAreDrawnSafely)
{
    Make(16, 16, 32, false);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ::testing::internal::CaptureStderr();
    auto quad = Quad(0, 0, 16, 16, 0.5f, 0xFFFF0000, 0.0f, -1.0f);
    quad[1].rhw = std::nanf("");
    Draw(quad);
    EXPECT_EQ(Pixel(8, 8), 0xFF0000u); // drawn with rhw 1
    // An unknown stage operation draws as MODULATE.
    Stage(0, D3DTSS_COLOROP, 99);
    Draw(Quad(0, 0, 16, 16, 0.5f, 0xFF00FF00));
    EXPECT_EQ(Pixel(8, 8), 0x00FF00u);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("rhw"), std::string::npos) << said;
    EXPECT_NE(said.find("operation 99"), std::string::npos) << said;
}

TEST_F(D3DPixels, WithoutEglTheLineOnceAndTheSameRecording)
{
    std::vector<std::vector<D3DCALLRECORD>> logs;
    std::string said;
    for (bool egl : { true, false }) {
        Make(16, 16, 32, false);
        ASSERT_TRUE(!HasFatalFailure());
        if (!egl)
            dxstandin::SetEglLibrary("libEGL-absent.so.1");
        m_device->ClearCalls();
        ::testing::internal::CaptureStderr();
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        Draw(Quad(0, 0, 16, 16, 0.5f, 0xFFFF0000));
        Draw(Quad(0, 0, 8, 8, 0.5f, 0xFF00FF00));
        said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(dxstandin::PixelsDrawn(), egl);
        EXPECT_EQ(Pixel(12, 12), egl ? 0xFF0000u : 0u);
        logs.push_back(m_device->Calls());
        Unmake();
    }
    dxstandin::SetEglLibrary("libEGL.so.1");
    const std::string line = "morvane: no OpenGL through EGL (libEGL-absent.so.1 not found); hardware drawing is "
                             "recorded, not shown\n";
    EXPECT_EQ(said, line);
    ASSERT_EQ(logs[0].size(), logs[1].size());
    for (size_t i = 0; i < logs[0].size(); ++i) {
        EXPECT_EQ(logs[0][i].name, logs[1][i].name);
        EXPECT_EQ(logs[0][i].args, logs[1][i].args);
        EXPECT_EQ(logs[0][i].vertices, logs[1][i].vertices);
    }
}

// A second thread writes the texture and reads the target while this one
// draws: every draw shows one whole texture of the ones written, never a mix.
TEST_F(D3DPixels, ThreadWritesTexturesAndReadsTheTargetWhileDrawing)
{
    Make(32, 32, 32, false);
    IDirectDrawSurface4* surface = nullptr;
    m_device->SetTexture(0, Texture(4, 4, kXrgb, [](int, int) { return 0x000010u; }, &surface));
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Draw(Quad(0, 0, 32, 32, 0.5f, 0xFFFFFFFF));
    Pixel(0, 0); // the target's memory made before the threads share it
    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 };
    std::atomic<int> draws { 0 };
    std::thread writer([&] {
        for (DWORD round = 1; round <= 40; ++round) {
            // Each round waits (two seconds at most) for a draw since the last
            // one, so the writes really meet draws on a machine of any speed.
            const int seen = draws.load();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (draws.load() == seen && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            const DWORD colour = 0x000010 * (round % 15 + 1);
            Fill(surface, [colour](int, int) { return colour; });
            // Both corners from one read of the target.
            DDSURFACEDESC2 d {};
            d.dwSize = sizeof d;
            ASSERT_EQ(m_target->Lock(nullptr, &d, DDLOCK_READONLY | DDLOCK_WAIT, nullptr), DD_OK);
            DWORD a = 0, b = 0;
            std::memcpy(&a, d.lpSurface, 4);
            std::memcpy(&b, static_cast<BYTE*>(d.lpSurface) + 31 * d.lPitch + 31 * 4, 4);
            m_target->Unlock(nullptr);
            if (a != b || (a & 0xFFFF00) != 0 || (a & 0xFF) == 0)
                ++mixed;
        }
        done = true;
    });
    do {
        Draw(Quad(0, 0, 32, 32, 0.5f, 0xFFFFFFFF));
        ++draws;
    } while (!done && draws < 100000);
    writer.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(draws.load(), 0);
}

} // namespace
