#include "gfx2d/Sprite.h"
#include "kit/recording_device.h"
#include "kit/sprite_host.h"
#include "render/Renderer.h"
#include "scene3d/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

using kit::SpriteImage;

C3DWorld* g_world = nullptr;
C3DRenderer* g_renderer = nullptr;
double g_clock = 0.0;

// A 32-bit sprite with one opaque frame of w x h pixels, hot spot (0, 0):
// its texture zone is (w + 2) x (h + 2).
kit::Bytes Frame(int w, int h)
{
    return kit::SprFile(0x100, { kit::RawFrame(SpriteImage(w, h, 4, 0x00C08040), {}) });
}

class HardwareSprite : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_world = &m_world;
        g_renderer = &m_renderer;
        m_renderer.m_now = [] { return g_clock += 0.25; };
        SSprLibHost host = GetSprLibHost();
        host.quadBatch = [] { return static_cast<CQuadBatch*>(g_world); };
        host.spriteRenderer = [] { return static_cast<ISpritePolygonRenderer*>(g_renderer); };
        SetSprLibHost(host);
        m_host.hardware = true;
    }
    void TearDown() override
    {
        g_world = nullptr;
        g_renderer = nullptr;
    }
    // Loads a sprite of one w x h frame.
    void Load(CSprite& sprite, int w, int h)
    {
        std::string name = "Spr/F" + std::to_string(w) + "x" + std::to_string(h) + ".spr";
        m_host.Add(name, Frame(w, h));
        ASSERT_TRUE(sprite.Load(name.c_str()));
    }
    std::vector<CQuadVertex> Drawn(size_t i) const
    {
        return kit::RecordingDevice::Vertices<CQuadVertex>(*m_device.Named("DrawPrimitive").at(i));
    }
    std::vector<DWORD> RenderStateValues(DWORD state) const
    {
        std::vector<DWORD> values;
        for (const D3DCALLRECORD* c : m_device.Named("SetRenderState"))
            if (c->args[0] == state)
                values.push_back(c->args[1]);
        return values;
    }

    kit::RecordingDevice m_device { 640, 480, 32 };
    kit::SpriteHost m_host { 32 };
    CDirectDrawSurface m_backBuffer;
    C3DWorld m_world;
    C3DRenderer m_renderer { &m_world, &m_world.m_d3dState };
};

TEST_F(HardwareSprite, TheSmallestTextureThatHoldsTheZoneOrTilesOf128)
{
    m_backBuffer.Initialize(640, 480, PixelFormatFromId(PFID_X8R8G8B8), 2);
    struct Case {
        int zoneW, zoneH;
        std::vector<uint32_t> sides;
        std::vector<std::vector<float>> tileX; // left and right corner x of each tile
    };
    // Drawn at (100, 50): the zone starts at (99, 49); corners leave a one-pixel border,
    // and lie half a pixel before the covered pixels' centres.
    const Case cases[] = {
        { 15, 15, { 16 }, { { 100, 113 } } },
        { 16, 16, { 32 }, { { 100, 114 } } },
        { 127, 40, { 128 }, { { 100, 225 } } },
        { 128, 40, { 128 }, { { 100, 226 } } }, // tiles of 128 and 2, 126 apart: the second holds only border
        { 252, 12, { 128 }, { { 100, 226 }, { 226, 350 } } },
        { 253, 12, { 128 }, { { 100, 226 }, { 226, 351 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoneW) + " x " + std::to_string(c.zoneH));
        CSprite sprite;
        Load(sprite, c.zoneW - 2, c.zoneH - 2);
        m_host.requested.clear();
        m_device.ClearCalls();
        EXPECT_TRUE(sprite.Draw(&m_backBuffer, 100, 50, 0, false));
        EXPECT_EQ(m_host.requested, c.sides);
        auto draws = m_device.Named("DrawPrimitive");
        ASSERT_EQ(draws.size(), c.tileX.size());
        for (size_t t = 0; t < draws.size(); ++t) {
            auto v = Drawn(t);
            ASSERT_EQ(v.size(), 6u);
            EXPECT_NEAR(v[0].x, c.tileX[t][0] - 0.5f, 0.01);
            EXPECT_NEAR(v[1].x, c.tileX[t][1] - 0.5f, 0.01);
            EXPECT_NEAR(v[0].y, 49.5f, 0.01);
        }
        EXPECT_EQ(m_device.Named("BeginScene").size(), c.tileX.size());
        EXPECT_EQ(m_device.Named("EndScene").size(), c.tileX.size());
        EXPECT_FALSE(m_world.HasVertices());
    }
}

TEST_F(HardwareSprite, TextureCoordinatesAndTheFrameInTheTexture)
{
    m_backBuffer.Initialize(640, 480, PixelFormatFromId(PFID_X8R8G8B8), 2);
    CSprite sprite;
    Load(sprite, 13, 13); // zone 15 x 15, texture 16
    ASSERT_TRUE(sprite.Draw(&m_backBuffer, 10, 20, 0, false));
    auto v = Drawn(0);
    const float lo = 1.0f / 16.0f, hi = 14.0f / 16.0f;
    const float uv[6][2] = { { lo, lo }, { hi, lo }, { hi, hi }, { hi, hi }, { lo, lo }, { lo, hi } };
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[k].u0, uv[k][0]) << k;
        EXPECT_EQ(v[k].v0, uv[k][1]) << k;
        EXPECT_EQ(v[k].diffuse, 0xFFFFFFFFu);
    }
    EXPECT_NEAR(v[2].x, 10.0f + 13.0f - 0.5f, 0.01);
    EXPECT_NEAR(v[2].y, 20.0f + 13.0f - 0.5f, 0.01);
    EXPECT_GT(v[0].rhw, 0.0f);

    CTexture& texture = *m_host.textures.at(16);
    CPixelBufferLock lock(&texture, PB_LOCK_READ);
    auto texel = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(texture.PixelAt(x, y)); };
    EXPECT_EQ(texel(0, 0), 0u);           // the border
    EXPECT_EQ(texel(1, 1), 0xFFC08040u);  // the frame's first pixel, opaque
    EXPECT_EQ(texel(13, 13), 0xFFC08040u);
    EXPECT_EQ(texel(14, 14), 0u);
}

TEST_F(HardwareSprite, LevelsFiltersAndTheInterfaceScale)
{
    m_backBuffer.Initialize(640, 480, PixelFormatFromId(PFID_X8R8G8B8), 2);
    CSprite sprite;
    Load(sprite, 20, 10);
    struct Case {
        int level;
        bool filtering;
        std::vector<DWORD> factor; // texture factor states set
        DWORD filter;
    };
    const Case cases[] = {
        { 31, true, {}, D3DTFG_LINEAR },
        { 30, false, { 0xF7FFFFFF }, D3DTFG_POINT },
        { 0, true, { 0x07FFFFFF }, D3DTFG_LINEAR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        sprite.SetTransparency(c.level);
        sprite.SetFiltering(c.filtering);
        m_device.ClearCalls();
        ASSERT_TRUE(sprite.Draw(&m_backBuffer, 5, 5, 0, false));
        EXPECT_EQ(RenderStateValues(D3DRENDERSTATE_TEXTUREFACTOR), c.factor);
        EXPECT_EQ(m_device.StageState(0, D3DTSS_MAGFILTER), c.filter);
        EXPECT_EQ(m_device.StageState(0, D3DTSS_MINFILTER), c.filter);
        const C3DMaterial& m = CSprite::HardwareMaterial();
        EXPECT_EQ(m.flags, c.level == 31 ? 0u : MATERIAL_TEXTURE_FACTOR);
        if (c.level != 31) {
            EXPECT_EQ(std::lround(m.color2.w * 255.0f), c.level * 8 + 7);
        }
        EXPECT_EQ(m.texture, m_host.textures.at(32).get());
        EXPECT_EQ(m_device.Named("DrawPrimitive").size(), 1u);
    }

    // Positions are in display pixels; the sprite library works in the interface's.
    kit::SpriteHost::SetCamera(m_host.displayCamera, 800, 600);
    sprite.SetTransparency(31);
    m_host.requested.clear();
    m_device.ClearCalls();
    SprZone zone {};
    ASSERT_TRUE(sprite.GetZone(&m_backBuffer, 400, 300, 0, &zone));
    EXPECT_EQ(zone.x, 319); // (320, 240) with the texture border
    EXPECT_EQ(zone.y, 239);
    ASSERT_TRUE(sprite.Draw(&m_backBuffer, 400, 300, 0, false));
    auto v = Drawn(0);
    EXPECT_NEAR(v[0].x, 399.5f, 0.01);
    EXPECT_NEAR(v[0].y, 299.5f, 0.01);
    EXPECT_NEAR(v[1].x, 399.5f + 20.0f * 1.25f, 0.01);
    EXPECT_NEAR(v[2].y, 299.5f + 10.0f * 1.25f, 0.01);
    // What the quad covers on the display, where the item is picked: the zone less its
    // border, in the display's pixels: the centres from 300 up to the edge at 312, not on it.
    SprZone drawn {};
    ASSERT_TRUE(sprite.GetDrawnZone(&m_backBuffer, 400, 300, 0, &drawn));
    EXPECT_EQ(drawn.x, 400);
    EXPECT_EQ(drawn.y, 300);
    EXPECT_EQ(drawn.width, 25);
    EXPECT_EQ(drawn.height, 12);
}

// The pixels a hardware quad covers (Direct3D's centres on whole numbers, a centre
// on a left or top edge in, on a right or bottom one out) are the pixels the software
// path writes, each once, whatever the clip: each pixel's centre reads a texel's
// centre, so a filter changes nothing, and the texel it reads is the sprite's.
TEST_F(HardwareSprite, CoversThePixelsTheSoftwarePathWritesAndReadsTexelCentres)
{
    struct Case {
        const char* what;
        int w, h, x, y;
        int clip[4]; // left, top, right, bottom; -1 the surface's
    };
    const Case cases[] = {
        { "whole", 16, 16, 368, 423, { -1, -1, -1, -1 } },
        { "cut by the left and top edges", 20, 10, -5, -3, { -1, -1, -1, -1 } },
        { "cut by the right and bottom edges", 20, 10, 630, 475, { -1, -1, -1, -1 } },
        { "cut by a clip on every side", 20, 12, 95, 98, { 100, 101, 110, 106 } },
        { "in tiles", 300, 20, 50, 60, { -1, -1, -1, -1 } },
        { "in tiles cut by the left edge", 300, 20, -100, 60, { -1, -1, -1, -1 } },
        { "in tiles cut by a clip inside a tile", 300, 140, 10, 10, { 20, 15, 200, 140 } },
    };
    using Pixels = std::set<std::pair<int, int>>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDirectDrawSurface surface;
        surface.Initialize(640, 480, PixelFormatFromId(PFID_X8R8G8B8), 2);
        Pixels written;
        {
            m_host.hardware = false;
            CSprite sprite;
            Load(sprite, c.w, c.h);
            sprite.SetClip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
            ASSERT_TRUE(sprite.Draw(&surface, c.x, c.y, 0, false));
            CPixelBufferLock lock(&surface, PB_LOCK_READ);
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    if (*reinterpret_cast<const uint32_t*>(surface.PixelAt(x, y)) != 0)
                        written.insert({ x, y });
        }
        ASSERT_FALSE(written.empty());
        m_host.hardware = true;
        CSprite sprite;
        Load(sprite, c.w, c.h);
        sprite.SetClip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        m_device.ClearCalls();
        ASSERT_TRUE(sprite.Draw(&surface, c.x, c.y, 0, false));
        const CTexture& texture = *m_host.textures.at(m_host.requested.back());
        const float T = float(texture.m_width);
        Pixels covered;
        const size_t draws = m_device.Named("DrawPrimitive").size();
        for (size_t i = 0; i < draws; ++i) {
            const std::vector<CQuadVertex> v = Drawn(i);
            ASSERT_EQ(v.size(), 6u);
            float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y, u0 = v[0].u0, u1 = v[0].u0, v0 = v[0].v0,
                  v1 = v[0].v0;
            for (const CQuadVertex& q : v) {
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
                u0 = std::min(u0, q.u0), u1 = std::max(u1, q.u0), v0 = std::min(v0, q.v0), v1 = std::max(v1, q.v0);
            }
            for (int y = int(std::ceil(y0)); float(y) < y1; ++y)
                for (int x = int(std::ceil(x0)); float(x) < x1; ++x) {
                    EXPECT_TRUE(covered.insert({ x, y }).second) << x << ", " << y << " twice";
                    // Where the pixel's centre reads the texture, in texels.
                    const float tu = (u0 + (u1 - u0) * (float(x) - x0) / (x1 - x0)) * T;
                    const float tv = (v0 + (v1 - v0) * (float(y) - y0) / (y1 - y0)) * T;
                    EXPECT_NEAR(tu - std::floor(tu), 0.5f, 1e-3f) << x << ", " << y;
                    EXPECT_NEAR(tv - std::floor(tv), 0.5f, 1e-3f) << x << ", " << y;
                    // The last tile is what the texture holds: its texels read are opaque.
                    if (i + 1 == draws) {
                        CPixelBufferLock lock(const_cast<CTexture*>(&texture), PB_LOCK_READ);
                        const uint32_t texel = *reinterpret_cast<const uint32_t*>(
                            texture.PixelAt(int(std::floor(tu)), int(std::floor(tv))));
                        EXPECT_EQ(texel >> 24, 0xFFu) << x << ", " << y;
                    }
                }
        }
        EXPECT_EQ(covered, written);
        // Where the item is picked: the whole sprite, as the software zone has it.
        SprZone drawn {};
        ASSERT_TRUE(sprite.GetDrawnZone(&surface, c.x, c.y, 0, &drawn));
        EXPECT_EQ(drawn.x, c.x);
        EXPECT_EQ(drawn.y, c.y);
        EXPECT_EQ(drawn.width, c.w);
        EXPECT_EQ(drawn.height, c.h);
    }
}

TEST_F(HardwareSprite, NearerThanTheNearPlaneDrawsNothing)
{
    m_backBuffer.Initialize(640, 480, PixelFormatFromId(PFID_X8R8G8B8), 2);
    CSprite sprite;
    Load(sprite, 20, 10);
    m_host.displayCamera.SetNear(20000.0f); // the sprite lies at 10000
    m_device.ClearCalls();
    sprite.Draw(&m_backBuffer, 5, 5, 0, false);
    EXPECT_TRUE(m_device.Named("DrawPrimitive").empty());
    EXPECT_TRUE(m_renderer.m_polygons.empty());
    EXPECT_EQ(m_device.Named("EndScene").size(), 1u);
}

TEST_F(HardwareSprite, PolygonsFarthestFirstEqualDepthsInOrderAMaterialChangeFlushes)
{
    C3DCamera camera;
    kit::SpriteHost::SetCamera(camera, 640, 480);
    C3DMaterial a, b;
    m_renderer.SetView(C3DTransform(), &camera);
    auto square = [&](float z, float x, C3DMaterial* material) {
        const C3DVector corners[4] = { { x, 0, z }, { x + 1, 0, z }, { x + 1, 1, z }, { x, 1, z } };
        const float uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        m_renderer.SetMaterial(material);
        m_renderer.AddPolygon(corners, uv, 4);
    };
    m_device.Device()->BeginScene();
    struct Case {
        const char* what;
        C3DMaterial *near, *far1, *far2;
        std::vector<DWORD> counts; // vertices per draw call
    };
    const Case cases[] = {
        { "one material: one call", &a, &a, &a, { 18 } },
        { "the near one differs: two calls", &b, &a, &a, { 12, 6 } },
        { "alternating: three calls", &a, &a, &b, { 6, 6, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_renderer.ClearPolygons();
        m_device.ClearCalls();
        square(10.0f, 1.0f, c.near);  // near, added first
        square(100.0f, 2.0f, c.far1); // far
        square(100.0f, 3.0f, c.far2); // as far: after the first far one
        const double before = m_renderer.m_drawTime;
        m_renderer.DrawSortedSpritePolygons();
        EXPECT_DOUBLE_EQ(m_renderer.m_drawTime - before, 0.25);
        auto draws = m_device.Named("DrawPrimitive");
        std::vector<DWORD> counts;
        std::vector<float> rhw;
        for (size_t i = 0; i < draws.size(); ++i) {
            counts.push_back(draws[i]->args[2]);
            for (const CQuadVertex& v : Drawn(i))
                rhw.push_back(v.rhw);
        }
        EXPECT_EQ(counts, c.counts);
        ASSERT_EQ(rhw.size(), 18u);
        EXPECT_FLOAT_EQ(rhw[0], 0.01f);
        EXPECT_FLOAT_EQ(rhw[6], 0.01f);
        EXPECT_FLOAT_EQ(rhw[12], 0.1f);
        // Equal depths keep their order: the square at x 2 before the one at x 3.
        auto all = std::vector<float> {};
        for (size_t i = 0; i < draws.size(); ++i)
            for (const CQuadVertex& v : Drawn(i))
                all.push_back(v.x);
        EXPECT_LT(all[0], all[6]);
        // One material set-up a draw: the untextured materials set stage 0's colour operation once.
        size_t setups = 0;
        for (const D3DCALLRECORD* call : m_device.Named("SetTextureStageState"))
            setups += call->args[0] == 0 && call->args[1] == D3DTSS_COLOROP;
        EXPECT_EQ(setups, counts.size());
    }
    m_device.Device()->EndScene();
}

} // namespace
