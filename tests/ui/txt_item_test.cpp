// The text item: stored texts, measured sizes, the background box in software
// (halved colour, striped at 16 bits) and in hardware (one blended quad).
#include "items_fixture.h"

#include "kit/effects_host.h"
#include "kit/recording_device.h"
#include "ui/TxtItem.h"

using namespace uitest;

namespace {

class TxtItemTest : public ItemsFixture { };

TEST_F(TxtItemTest, TextsAndMeasuredSizes)
{
    Start();
    auto* item = Keep(new CTxtItem);
    EXPECT_EQ(item->GetKind(), uint32_t(ITEM_KIND_TEXT));
    EXPECT_FALSE(item->Create("t", nullptr, 0, 0xFFFFFFFF, 0, 0, 0, 0, -1, -1));
    EXPECT_NE(Log().find("Erreur ( CTxtItem \\ Create ) : Erreur argument invalide !"), std::string::npos);

    ASSERT_TRUE(item->Create("t", "", 0, 0xFFFFFFFF, 0.1f, 0.1f, 0, 0, -1, -1));
    EXPECT_STREQ(item->GetText(), " ");
    ASSERT_TRUE(item->SetText("BCD"));
    EXPECT_STREQ(item->GetText(), "BCD");
    item->ReCalcLayout(false);
    EXPECT_FLOAT_EQ(item->GetWidth(), 25.0f / 640);
    EXPECT_FLOAT_EQ(item->GetHeight(), 17.0f / 480);

    // Half the screen wide: the width stays, the height is the wrapped text's.
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += "ABCDEFG ";
    ASSERT_TRUE(item->Create("t", words.c_str(), 0, 0xFFFFFFFF, 0.0f, 0.0f, 0, 0, 0.5f, -1));
    EXPECT_FLOAT_EQ(item->GetWidth(), 0.5f);
    EXPECT_FLOAT_EQ(item->GetHeight(), 51.0f / 480); // three lines of 17, the bottom edge included
    item->FitHeight(false);
    EXPECT_FLOAT_EQ(item->GetHeight(), 50.0f / 480);
}

// A text made empty and then given words: an item whose height was measured
// from its text takes the height its words take in its width, so a sentence
// that wraps shows every line and a short one gives the height back; a height
// given at creation is a box that stays as it was made.
TEST_F(TxtItemTest, ANewTextKeepsAMeasuredHeightFittedAndAGivenBoxAsItIs)
{
    Start("bUse32BitsScreen=1");
    std::string sentence; // three lines of the test font in half the screen
    for (int i = 0; i < 12; ++i)
        sentence += "ABCDEFG ";
    // The runs of rows in which the item's place (from y = 48) has ink.
    auto lines = [&](CTxtItem* item) {
        ClearBack();
        item->Draw();
        int runs = 0;
        bool inked = false;
        for (int y = 48; y < 480; ++y) {
            bool drawn = false;
            for (int x = 0; x < 320 && !drawn; ++x)
                drawn = (Pixel(x, y) & 0xFFFFFF) != 0;
            runs += drawn && !inked;
            inked = drawn;
        }
        return runs;
    };
    auto made = [&](const char* words) {
        CTxtItem item;
        EXPECT_TRUE(item.Create("m", words, 0, 0xFFFFFFFF, 0.0f, 0.1f, 0, 0, 0.5f, -1.0f));
        return item.GetHeight();
    };
    const struct {
        const char* kind;
        float height; // at creation
        int wrapped; // the lines drawn of the sentence
    } cases[] = {
        { "measured", -1.0f, 3 },
        { "a box of one line", 17.0f / 480, 1 },
        { "a box of five lines", 0.2f, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto* item = Keep(new CTxtItem);
        ASSERT_TRUE(item->Create("t", "", 0, 0xFFFFFFFF, 0.0f, 0.1f, 0, 0, 0.5f, c.height));
        const float box = item->GetHeight();
        for (const std::string& words : { sentence, std::string("ABC"), sentence }) {
            SCOPED_TRACE(words);
            item->SetText(words.c_str());
            EXPECT_EQ(lines(item), words == "ABC" ? 1 : c.wrapped);
            EXPECT_FLOAT_EQ(item->GetHeight(), c.height < 0.0f ? made(words.c_str()) : box);
            EXPECT_FLOAT_EQ(item->GetWidth(), 0.5f);
        }
    }
}

TEST_F(TxtItemTest, BackgroundOnlyBehindATextThatStartsWithoutASpace)
{
    Start("bUse32BitsScreen=1");
    struct Case {
        const char* text;
        bool box;
    };
    for (const Case c : { Case { "", false }, Case { " AB", false }, Case { "AB", true } }) {
        ClearBack();
        auto* item = Keep(new CTxtItem);
        ASSERT_TRUE(item->Create("t", c.text, 0, 0xFF000000, 0.5f, 0.5f, 0, 0, 0.1f, 0.1f));
        item->SetBackground(true, 0xFFFFFFFF);
        item->Draw();
        // 64 x 48 pixels at (320, 240); a corner far from the text.
        EXPECT_EQ(Pixel(380, 285), c.box ? 0x7F7F7Fu : 0u) << c.text;
    }
}

TEST_F(TxtItemTest, SoftwareBackgroundHalvesAndStripes)
{
    Start();
    struct Case {
        uint32_t format;
        uint32_t first, second; // the two pixels of a store
    };
    for (const Case c : { Case { PFID_X8R8G8B8, 0x7F7F7F, 0x7F7F7F }, Case { PFID_R5G6B5, 0x7BEF, 0 } }) {
        CDirectDrawSurface surface;
        surface.Initialize(8, 4, PixelFormatFromId(c.format), DDS_SYSTEMMEMORY);
        ASSERT_NE(surface.m_surface, nullptr);
        // Five columns wide: two stores, the fifth column left alone; one row
        // and one column off the surface are not written.
        CTxtItem::DrawBackground(&surface, 3, -1, 8, 2, 0xFFFFFFFF);
        CPixelBufferLock lock(&surface, PB_LOCK_READ);
        auto at = [&](int x, int y) {
            const uint8_t* row = surface.Row(uint32_t(y));
            return c.format == PFID_X8R8G8B8 ? reinterpret_cast<const uint32_t*>(row)[x]
                                             : uint32_t(reinterpret_cast<const uint16_t*>(row)[x]);
        };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                uint32_t want = 0;
                if (y < 2 && x >= 3 && x < 7)
                    want = (x - 3) % 2 == 0 ? c.first : c.second;
                EXPECT_EQ(at(x, y), want) << c.format << " " << x << "," << y;
            }
    }
}

TEST_F(TxtItemTest, BackgroundBeyondEveryEdgeFillsTheSurfaceOnly)
{
    Start();
    CDirectDrawSurface surface;
    surface.Initialize(6, 3, PixelFormatFromId(PFID_X8R8G8B8), DDS_SYSTEMMEMORY);
    ASSERT_NE(surface.m_surface, nullptr);
    CTxtItem::DrawBackground(&surface, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0xFF204060);
    CPixelBufferLock lock(&surface, PB_LOCK_READ);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(surface.Row(y))[x], 0x102030u) << x << "," << y;
}

TEST(TxtItemHardware, BackgroundIsOneBlendedQuad)
{
    kit::RecordingDevice device;
    kit::EffectsHost host(640, 480, PFID_R5G6B5);
    host.hardware = true;
    const size_t live = dxstandin::LiveSurfaces();
    device.ClearCalls();
    CTxtItem::DrawBackground(&host.back, 10, 20, 110, 60, 0x80336699);
    EXPECT_EQ(dxstandin::LiveSurfaces(), live);

    auto has = [&](DWORD state, DWORD value) {
        for (const D3DCALLRECORD* c : device.Named("SetRenderState"))
            if (c->args[0] == state && c->args[1] == value)
                return true;
        return false;
    };
    EXPECT_TRUE(has(D3DRENDERSTATE_ALPHABLENDENABLE, 1));
    EXPECT_TRUE(has(D3DRENDERSTATE_ZWRITEENABLE, 0));
    EXPECT_TRUE(has(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE));
    EXPECT_TRUE(has(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(device.RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(device.RenderState(D3DRENDERSTATE_ZWRITEENABLE), 1u);
    EXPECT_EQ(device.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));

    auto draws = device.Named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    auto v = kit::RecordingDevice::Vertices<CQuadVertex>(*draws[0]);
    ASSERT_EQ(v.size(), 6u);
    const float corners[6][4] = { { 10, 20, 0, 0 }, { 110, 20, 1, 0 }, { 110, 60, 1, 1 }, { 110, 60, 1, 1 },
        { 10, 20, 0, 0 }, { 10, 60, 0, 1 } };
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[k].x, corners[k][0]) << k;
        EXPECT_EQ(v[k].y, corners[k][1]) << k;
        EXPECT_EQ(v[k].u0, corners[k][2]) << k;
        EXPECT_EQ(v[k].v0, corners[k][3]) << k;
        EXPECT_EQ(v[k].z, 0.9f);
        EXPECT_EQ(v[k].rhw, 0.1f);
        EXPECT_EQ(v[k].diffuse, 0x80336699u);
    }
    EXPECT_EQ(host.batch.m_useColor, 0);
    EXPECT_EQ(host.batch.m_useAlpha, 0);
}

} // namespace
