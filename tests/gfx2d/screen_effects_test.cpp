#include "gfx2d/ColorFilter.h"
#include "gfx2d/Transition.h"
#include "kit/alloc_limit.h"
#include "kit/effects_host.h"
#include "kit/recording_device.h"
#include "pixel/PixelCpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 9, H = 4; // an odd width

// Random pixels of a format (5-5-5 without its unused top bit).
std::vector<uint32_t> Pattern(const CPixelFormat& format, uint32_t seed)
{
    std::mt19937 random(seed);
    const uint32_t mask = format.bpp == 32 ? 0xFFFFFFFF : format.rMask | format.gMask | format.bMask;
    std::vector<uint32_t> p(W * H);
    for (uint32_t& v : p)
        v = uint32_t(random()) & mask;
    return p;
}

class Effects : public ::testing::Test {
protected:
    void SetUp() override { dxstandin::GetMachine().pitchPadding = 12; }
    kit::RecordingDevice m_device;
};

// ---- the colour filter ----------------------------------------------------------------------

TEST_F(Effects, FilterAddsTheColourWithSaturationInSoftware)
{
    auto green565 = [](uint32_t g) { return g << 5; };
    struct Case {
        const char* what;
        uint32_t format;
        uint32_t colour;
        std::vector<uint32_t> in, out; // empty: a random frame, expected unchanged
    };
    const Case cases[] = {
        { "black, 5-6-5", PFID_R5G6B5, 0xFF000000, {}, {} },
        { "black, 5-5-5", PFID_R5G5B5, 0x00000000, {}, {} },
        { "black, 32 bits", PFID_X8R8G8B8, 0xFF000000, {}, {} },
        { "bytes below 8 are lost", PFID_X8R8G8B8, 0x00070707, {}, {} },
        { "white on 5-6-5", PFID_R5G6B5, 0xFFFFFFFF, { 0x0000, 0x1234, 0xF81F, 0x07E0 },
            { 0xFFDF, 0xFFFF, 0xFFDF, 0xFFFF } },
        { "green 128 on 5-6-5", PFID_R5G6B5, 0x00008000, { green565(10), green565(40), 0x1234 },
            { green565(42), green565(63), 0x1234 + (32 << 5) } },
        { "5-5-5", PFID_R5G5B5, 0x00081018, { 0x0000, 0x7FFF, 0x4210 },
            { 1 << 10 | 2 << 5 | 3, 0x7FFF, 17 << 10 | 18 << 5 | 19 } },
        { "32 bits: each byte AND 0xF8", PFID_X8R8G8B8, 0x0083077F, { 0x11223344, 0xAAFFFFFF, 0x00808080 },
            { 0x11A233BC, 0xAAFFFFFF, 0x00FF80F8 } },
    };
    for (uint32_t features : { 0u, uint32_t(PIXEL_CPU_SSE2) })
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (features ? ", SSE2" : ", portable"));
        SetPixelCpuFeatureOverride(features);
        kit::EffectsHost host(W, H, c.format);
        std::vector<uint32_t> in = Pattern(host.format, 7), out = in;
        for (size_t i = 0; i < c.in.size(); ++i) {
            in[i] = c.in[i];
            out[i] = c.out[i];
        }
        host.SetPixels(in);
        CColorFilter filter;
        filter.Create(&c.colour);
        ASSERT_NE(filter.m_surface.m_surface, nullptr);
        filter.Draw();
        auto got = host.Pixels();
        if (!c.in.empty())
            got.resize(c.in.size()), out.resize(c.in.size());
        EXPECT_EQ(got, out);
        // A released surface is made again by the next draw.
        filter.ReleaseSurface();
        host.SetPixels(in);
        filter.Draw();
        EXPECT_EQ(host.Pixels()[0], out[0]);
        ClearPixelCpuFeatureOverride();
    }
}

TEST_F(Effects, FilterAddRoutinesAgreeAtAnyWidth)
{
    for (uint32_t width : { 1u, 2u, 3u, 7u, 8u, 13u }) {
        std::vector<uint32_t> a = Pattern(PixelFormatFromId(PFID_A8R8G8B8), width), b = a;
        PixelPortable::MmxAddColor(a.data(), 17, 0, 31, width, 2, 16);
        PixelSse2::MmxAddColor(b.data(), 17, 0, 31, width, 2, 16);
        EXPECT_EQ(a, b) << width;
    }
    // Untouched beyond the width.
    std::vector<uint32_t> p(4, 0x01010101);
    PixelSse2::MmxAddColor(p.data(), 1, 1, 1, 3, 1, 4);
    EXPECT_EQ(p, (std::vector<uint32_t> { 0x01090909, 0x01090909, 0x01090909, 0x01010101 }));
}

TEST_F(Effects, FilterInHardwareIsOneAdditiveScreenQuad)
{
    kit::EffectsHost host(640, 480, PFID_R5G6B5);
    host.hardware = true;
    CColorFilter filter;
    const uint32_t colour = 0x80070707; // kept in hardware
    filter.Create(&colour);
    EXPECT_EQ(filter.m_surface.m_surface, nullptr);
    const size_t live = dxstandin::LiveSurfaces();
    m_device.ClearCalls();
    filter.Draw();
    EXPECT_EQ(dxstandin::LiveSurfaces(), live); // the temporary texture is gone

    auto states = m_device.Named("SetRenderState");
    auto has = [&](DWORD state, DWORD value) {
        for (const D3DCALLRECORD* c : states)
            if (c->args[0] == state && c->args[1] == value)
                return true;
        return false;
    };
    EXPECT_TRUE(has(D3DRENDERSTATE_ALPHABLENDENABLE, 1));
    EXPECT_TRUE(has(D3DRENDERSTATE_ZWRITEENABLE, 0));
    EXPECT_TRUE(has(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE));
    EXPECT_TRUE(has(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE));
    EXPECT_EQ(m_device.RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 0u); // restored
    EXPECT_EQ(m_device.RenderState(D3DRENDERSTATE_ZWRITEENABLE), 1u);
    EXPECT_EQ(m_device.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(m_device.StageState(0, D3DTSS_MAGFILTER), DWORD(D3DTFG_LINEAR));
    EXPECT_EQ(m_device.StageState(0, D3DTSS_MINFILTER), DWORD(D3DTFN_LINEAR));
    auto textures = m_device.Named("SetTexture");
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_NE(textures[0]->object, nullptr);

    auto draws = m_device.Named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    auto v = kit::RecordingDevice::Vertices<CQuadVertex>(*draws[0]);
    ASSERT_EQ(v.size(), 6u);
    const float xy[6][2] = { { 0, 0 }, { 640, 0 }, { 640, 480 }, { 640, 480 }, { 0, 0 }, { 0, 480 } };
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[k].x, xy[k][0]);
        EXPECT_EQ(v[k].y, xy[k][1]);
        EXPECT_EQ(v[k].u0, xy[k][0] / 640);
        EXPECT_EQ(v[k].v0, xy[k][1] / 480);
        EXPECT_EQ(v[k].z, 0.5f);
        EXPECT_EQ(v[k].rhw, 0.5f);
        EXPECT_EQ(v[k].diffuse, colour);
    }
    EXPECT_EQ(host.batch.m_useColor, 0); // no override left for the next quads
    EXPECT_FALSE(host.batch.HasVertices());
}

// ---- transitions ----------------------------------------------------------------------------

// The blend of one 32-bit channel value: source x w / 256 + destination x (256 - w) / 256.
uint32_t Mix32(uint32_t s, uint32_t d, uint32_t w)
{
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8)
        out |= ((((s >> k) & 0xFF) * w + ((d >> k) & 0xFF) * (256 - w)) >> 8) << k;
    return out;
}

class Transitions : public Effects {
protected:
    // The screen shows `before`, the transition starts, the frame draws `after`.
    void Begin(CTransition& t, uint32_t before)
    {
        m_host.Fill(before);
        t.Start();
        EXPECT_TRUE(t.m_running == 0 && t.m_done == 0 && t.m_startTime == -1);
        EXPECT_FALSE(t.Draw()); // held until the first update: nothing drawn
        EXPECT_EQ(m_host.Pixels()[0], before);
    }
    // One frame: the game draws `frame`, then the transition phase runs.
    bool Frame(CTransition& t, int32_t time, uint32_t frame)
    {
        m_host.Fill(frame);
        t.Update(time);
        return t.Draw();
    }
    kit::EffectsHost m_host { W, H, PFID_X8R8G8B8 };
};

TEST_F(Transitions, FadeAndCrossFadeOverTheDuration)
{
    const uint32_t oldPix = 0x00FF8000, newPix = 0x00000040, later = 0x00204080;
    struct Case {
        const char* what;
        bool cross;
        std::vector<std::pair<int32_t, uint32_t>> frames; // time, expected pixel (0xFFFFFFFF: ended)
    };
    const Case cases[] = {
        { "fade: old 255/256 first, the new frame at the end", false,
            { { 1000, Mix32(oldPix, newPix, 255) }, { 1500, Mix32(oldPix, later, 255 - 127) },
                { 2000, later }, { 2001, 0xFFFFFFFF } } },
        { "cross-fade: the old picture first, the first new frame at the end", true,
            { { 1000, oldPix }, { 1500, Mix32(newPix, oldPix, 127) }, { 2000, Mix32(newPix, oldPix, 255) },
                { 2001, 0xFFFFFFFF } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CTransition> t(c.cross ? new CCrossFadeTransition : new CTransition);
        EXPECT_EQ(t->m_duration, 1000);
        Begin(*t, oldPix);
        bool first = true;
        for (auto [time, expected] : c.frames) {
            bool ended = Frame(*t, time, first ? newPix : later);
            first = false;
            if (expected == 0xFFFFFFFF) {
                EXPECT_TRUE(ended);
                EXPECT_EQ(t->m_done, 1);
                EXPECT_EQ(t->m_progress, 1.0f);
            } else {
                EXPECT_FALSE(ended) << time;
                EXPECT_EQ(m_host.Pixels(), std::vector<uint32_t>(W * H, expected)) << time;
            }
        }
        t->Finish(); // the core's second Finish changes nothing
        EXPECT_EQ(t->m_progress, 1.0f);
    }
}

TEST_F(Transitions, HoldingKeepsTheClockAndResumingJumps)
{
    CTransition t;
    Begin(t, 0x00FFFFFF);
    EXPECT_FALSE(Frame(t, 100, 0));
    t.SetRunning(0);
    EXPECT_FALSE(Frame(t, 600, 0x00123456));
    EXPECT_EQ(t.m_progress, 0.0f);
    EXPECT_EQ(m_host.Pixels()[0], 0x00123456u); // the frame shows through
    t.SetRunning(1);
    t.Update(1101); // the whole elapsed time counts
    EXPECT_GT(t.m_progress, 1.0f);
    EXPECT_TRUE(t.Draw());
}

TEST_F(Transitions, FaderPostsBlackOnTheLastFramesAndFadesToBlack)
{
    CFader fader;
    const STransitionParams params { 500, 42 };
    fader.SetParams(&params);
    EXPECT_EQ(fader.m_duration, 500);
    EXPECT_EQ(fader.m_script, 42);
    Begin(fader, 0x00FFFFFF);
    EXPECT_FALSE(Frame(fader, 0, 0x00ABCDEF));
    EXPECT_EQ(m_host.Pixels()[0], Mix32(0x00FFFFFF, 0, 255)); // black is the new picture
    EXPECT_FALSE(Frame(fader, 250, 0x00ABCDEF));
    EXPECT_TRUE(m_host.posted.empty());
    EXPECT_FALSE(Frame(fader, 500, 0x00ABCDEF)); // exactly 1.0
    EXPECT_EQ(m_host.Pixels()[0], 0u);
    EXPECT_TRUE(Frame(fader, 520, 0x00ABCDEF));
    ASSERT_EQ(m_host.posted.size(), 2u);
    EXPECT_EQ(m_host.posted[0].script, 42);
    EXPECT_EQ(m_host.posted[0].sender, "Fader");
    EXPECT_EQ(m_host.posted[0].action, "Black");
    EXPECT_EQ(m_host.posted[1].value1 + m_host.posted[1].value2, 0u);

    // Without a script nothing is posted.
    CFader silent;
    Begin(silent, 0);
    Frame(silent, 0, 0);
    Frame(silent, 5000, 0);
    EXPECT_EQ(m_host.posted.size(), 2u);
}

TEST_F(Transitions, SixteenBitScreensAndPicturesKeptOverADisplayRebuild)
{
    for (uint32_t format : { PFID_R5G6B5, PFID_R5G5B5 }) {
        SCOPED_TRACE(format);
        kit::EffectsHost host(W, H, format);
        CCrossFadeTransition t;
        host.Fill(0x7FFF);
        t.Start();
        host.Fill(0x0000);
        t.Update(0);
        EXPECT_FALSE(t.Draw());
        // Weight 0: the old picture (the 5-6-5 blend keeps five green bits).
        EXPECT_EQ(host.Pixels()[0], format == PFID_R5G6B5 ? 0x7FDFu : 0x7FFFu);
        t.Update(1000);
        EXPECT_FALSE(t.Draw());
        const uint32_t nearlyBlack = host.Pixels()[0];
        EXPECT_LT(nearlyBlack & 0x1F, 2u); // weight 255 of the new black frame

        auto pixels = [](CDirectDrawSurface& picture) {
            std::vector<uint16_t> all;
            CPixelBufferLock lock(&picture, PB_LOCK_READ);
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x)
                    all.push_back(*reinterpret_cast<const uint16_t*>(picture.PixelAt(x, y)));
            return all;
        };
        CDirectDrawSurface* pictures[] = { &t.m_old, &t.m_new, &t.m_saved };
        std::vector<uint16_t> before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = pixels(*pictures[i]);
        ASSERT_NE(before[2], std::vector<uint16_t>(W * H, 0)) << "the old picture is not black";
        // A display rebuild half way: the game's effects and the core each release
        // and make the pictures again; they come back as they were, and the fade
        // goes on between them.
        t.ReleaseSurfaces();
        t.ReleaseSurfaces();
        EXPECT_EQ(t.m_old.m_surface, nullptr);
        t.CreateSurfaces();
        t.CreateSurfaces();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pixels(*pictures[i]), before[i]) << "picture " << i;
        host.Fill(0x1234);
        t.Update(500);
        EXPECT_FALSE(t.Draw());
        EXPECT_NE(host.Pixels()[0], 0x1234u) << "the frozen pictures, not the live frame";
        EXPECT_NE(host.Pixels()[0], 0u) << "half way between white and black";

        // Made again on a screen of another size: black, nothing of the old memory shown.
        t.ReleaseSurfaces();
        host.height = H / 2;
        t.CreateSurfaces();
        for (CDirectDrawSurface* picture : pictures) {
            CPixelBufferLock lock(picture, PB_LOCK_READ);
            for (uint32_t y = 0; y < H / 2; ++y)
                for (uint32_t x = 0; x < W; ++x)
                    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(picture->PixelAt(x, y)), 0u);
        }
        host.height = H;
    }
}

// A display rebuild over the last transition, which the game's effects hold when
// it is finished: nothing of its pictures is kept (it would only be shown by a
// transition under way); they come back black, the screen's size.
TEST_F(Transitions, AFinishedTransitionKeepsNoPictureOverADisplayRebuild)
{
    if (!kit::AllocationLimit::Watched())
        GTEST_SKIP() << "the heap is not watched in this build";
    constexpr uint32_t w = 64, h = 48;
    const size_t picture = size_t(w) * h * 4;
    struct Case {
        const char* what;
        std::unique_ptr<CTransition> (*make)();
        bool finished;
    };
    const Case cases[] = {
        { "fade, finished", [] { return std::make_unique<CTransition>(); }, true },
        { "cross-fade, finished", [] { return std::unique_ptr<CTransition>(new CCrossFadeTransition); }, true },
        { "fader, finished", [] { return std::unique_ptr<CTransition>(new CFader); }, true },
        { "cross-fade, under way", [] { return std::unique_ptr<CTransition>(new CCrossFadeTransition); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::EffectsHost host(w, h, PFID_X8R8G8B8);
        // Made on this screen: pictures of its size.
        std::unique_ptr<CTransition> made = c.make();
        CTransition& t = *made;
        host.Fill(0x00FF8000);
        t.Start();
        host.Fill(0x00000040);
        t.Update(0);
        EXPECT_FALSE(t.Draw());
        if (c.finished) {
            t.Update(5000);
            ASSERT_TRUE(t.Draw());
        }
        size_t held = 0;
        {
            kit::AllocationLimit watch(SIZE_MAX, "a rebuild's release");
            t.ReleaseSurfaces();
            held = watch.Peak();
        }
        if (c.finished)
            EXPECT_LT(held, picture / 2);
        else
            EXPECT_GE(held, picture) << "a transition under way keeps its pictures";
        t.CreateSurfaces();
        ASSERT_NE(t.m_old.m_surface, nullptr);
        if (c.finished) {
            CPixelBufferLock lock(&t.m_old, PB_LOCK_READ);
            EXPECT_EQ(*reinterpret_cast<const uint32_t*>(t.m_old.PixelAt(w / 2, h / 2)) & 0xFFFFFF, 0u);
        }
    }
}

} // namespace

namespace {

TEST(FilterTint, DirectFormGivesTheTablesBitsForEveryPixel)
{
    if (!PixelCpuHasSse2())
        GTEST_SKIP() << "no SSE2";
    std::vector<uint16_t> all(65536 + 3);
    for (uint32_t layout : { 16u, 15u }) {
        BuildColorFilterTables(layout);
        for (uint32_t c : { 0u, 1u, 16u, 31u, 0x10203u }) {
            const uint32_t r = c & 31, g = (c >> 8 ? 2 : c) & 31, b = (c >> 16 ? 3 : 31 - c % 32) & 31;
            for (size_t i = 0; i < all.size(); ++i)
                all[i] = uint16_t(i);
            std::vector<uint16_t> viaTables = all;
            // One row of an odd width: the tail goes the same way.
            TintWithTables(viaTables.data(), r, g, b, uint32_t(all.size()), 1, 0);
            ASSERT_TRUE(TintDirect16(all.data(), r, g, b, uint32_t(all.size()), 1, 0, layout));
            EXPECT_EQ(all, viaTables) << layout << " " << c;
        }
    }
    EXPECT_FALSE(TintDirect16(all.data(), 1, 1, 1, 4, 1, 4, 24));
    // The filter's own surface is made again with the screen's tables.
    BuildColorFilterTables(16);
}

} // namespace
