// JPEG items: the whole-surface blit of a full-screen background and the
// rectangle path, scaling from the interface's viewport, images cut to the
// screen, "Focus" and "Clic", the refresh around a display rebuild, missing
// files and sizes refused, odd widths on both screen formats.
#include "image_fixture.h"

#include "ui/JpegItem.h"

using namespace uitest;

namespace {

class JpegItemTest : public ImageFixture {
protected:
    // The interface's viewport (the display's until an interface sizes it).
    void Viewport(int32_t width, int32_t height)
    {
        m_core->GetInterfaceCameraPointer()->SetViewport(CScreenRect(0, 0, width - 1, height - 1));
    }
    // A 33 x 17 image drawn at 1:1 matches the reference decoding within `tolerance`.
    void CheckOddWidth(int tolerance)
    {
        WriteJpeg("Jpg/Impair.jpg", 33, 17, [](uint32_t x, uint32_t y) { return (x * 7) << 16 | (y * 15) << 8 | 0x40; });
        CJpegItem* item = Make("Jpg\\Impair.jpg", 0.0f, 0.0f);
        ASSERT_TRUE(item->IsLoaded());
        ClearBack();
        item->Draw();
        EXPECT_EQ(item->GetLastRect(), CScreenRect(0, 0, 32, 16));
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> reference;
        ASSERT_TRUE(KitDecodeJpegBgr(ReadData("Jpg/Impair.jpg"), &reference, &width, &height));
        ASSERT_EQ(width, 33u);
        for (uint32_t y = 0; y < 17; ++y)
            for (uint32_t x : { 0u, 16u, 31u, 32u }) {
                const uint8_t* p = &reference[(size_t(y) * 33 + x) * 3];
                const uint32_t expected = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                EXPECT_TRUE(Near(Colour(int(x), int(y)), expected, tolerance))
                    << x << ", " << y << std::hex << " " << Colour(int(x), int(y)) << " " << expected;
            }
        EXPECT_EQ(Colour(33, 5), 0u);
    }
    CJpegItem* Make(const char* file, float x, float y)
    {
        auto* item = Keep(new CJpegItem);
        EXPECT_TRUE(item->Create("Fond", file, m_core->GetDirectDrawWindow(), x, y));
        return item;
    }
};

const CScreenRect kUnset(0, 0, -1, -1);

TEST_F(JpegItemTest, FullScreenImageIsOneWholeBlit)
{
    Start("bScreenResolution=1\nbUse32BitsScreen=1");
    WriteSolidJpeg("Jpg/Fond.jpg", 800, 600, 0x2050A0);
    ClearBack();
    CJpegItem* whole = Make("Jpg\\Fond.jpg", 0.0f, 0.0f);
    EXPECT_TRUE(whole->IsFullScreen());
    EXPECT_FLOAT_EQ(whole->GetWidth(), 1.0f);
    whole->Draw();
    EXPECT_EQ(whole->GetLastRect(), kUnset);
    EXPECT_TRUE(Near(Colour(0, 0), 0x2050A0, 3));
    EXPECT_TRUE(Near(Colour(799, 599), 0x2050A0, 3));

    ClearBack();
    CJpegItem* moved = Make("Jpg\\Fond.jpg", 0.1f, 0.0f);
    EXPECT_FALSE(moved->IsFullScreen());
    moved->Draw();
    // trunc(800 x 0.1) = 80 to trunc(800 + 80 - 1), cut to the screen: the whole image squeezed into it.
    EXPECT_EQ(moved->GetLastRect(), CScreenRect(80, 0, 799, 599));
    EXPECT_EQ(Colour(79, 300), 0u);
    EXPECT_TRUE(Near(Colour(80, 300), 0x2050A0, 3));
}

TEST_F(JpegItemTest, ScaledFromTheViewportAndCutToTheScreen)
{
    Start("bScreenResolution=1\nbUse32BitsScreen=1");
    Viewport(640, 480);
    // Left half red, right half blue.
    WriteJpeg("Jpg/Demi.jpg", 320, 240, [](uint32_t x, uint32_t) { return x < 160 ? 0xFF0000u : 0x0000FFu; });
    const struct {
        float x, y;
        CScreenRect rect;
        int redUpTo; // the last red column of the drawn rectangle
    } cases[] = {
        // 320 pixels of a 640 viewport on 800 cover 400: 200 to 599, 150 to 449.
        { 0.25f, 0.25f, CScreenRect(200, 150, 599, 449), 399 },
        // Partly outside: the rectangle 700 to 1099 is cut to 799 and the whole image stretched into it.
        { 0.875f, 0.875f, CScreenRect(700, 525, 799, 599), 749 },
    };
    for (const auto& c : cases) {
        ClearBack();
        CJpegItem* item = Make("Jpg\\Demi.jpg", c.x, c.y);
        item->Draw();
        EXPECT_EQ(item->GetLastRect(), c.rect);
        const int y = (c.rect.top + c.rect.bottom) / 2;
        EXPECT_EQ(Colour(c.rect.left - 1, y), 0u);
        EXPECT_TRUE(Near(Colour(c.rect.left + 2, y), 0xFF0000, 8)) << std::hex << Colour(c.rect.left + 2, y);
        EXPECT_TRUE(Near(Colour(c.redUpTo - 3, y), 0xFF0000, 8));
        EXPECT_TRUE(Near(Colour(c.redUpTo + 4, y), 0x0000FF, 8));
        EXPECT_TRUE(Near(Colour(c.rect.right, y), 0x0000FF, 8));
    }
    // Wholly outside: nothing drawn, nothing refused.
    ClearBack();
    CJpegItem* outside = Make("Jpg\\Demi.jpg", 1.5f, 0.0f);
    outside->Draw();
    EXPECT_EQ(outside->GetLastRect(), kUnset);
}

TEST_F(JpegItemTest, FocusOnceClicWhileHeld)
{
    Start();
    WriteSolidJpeg("Jpg/Bouton.jpg", 64, 64, 0x808080);
    CJpegItem* item = Make("Jpg\\Bouton.jpg", 0.5f, 0.5f);
    int target[1] = {};
    item->SetScriptHandle(7);
    item->SetNotify(true, reinterpret_cast<CScriptObject*>(target));
    size_t seen = 0;
    // The actions queued since the last look.
    auto actions = [&] {
        std::string text;
        const auto& queue = m_core->GetScriptManager()->GetActionQueue();
        for (; seen < queue.size(); ++seen) {
            EXPECT_EQ(queue[seen].first, reinterpret_cast<uintptr_t>(target));
            text += queue[seen].action + " " + std::to_string(queue[seen].second) + ";";
        }
        return text;
    };
    const struct {
        int32_t x, y;
        bool left;
        const char* actions;
    } steps[] = {
        { 10, 10, false, "" }, // outside
        { 330, 250, false, "Focus 1;" },
        { 330, 250, true, "Clic 0;" },
        { 331, 251, true, "Clic 0;" }, // held: every update
        { 10, 10, true, "" }, // leaving says nothing
        { 330, 250, false, "" }, // Focus only once in the item's life
        { 330, 250, true, "Clic 0;" },
    };
    for (const auto& s : steps) {
        Mouse(s.x, s.y, s.left);
        item->Update(0);
        EXPECT_EQ(actions(), s.actions) << s.x << " " << s.left;
        EXPECT_EQ(m_core->GetButtons().left, s.left ? 1 : 0); // the press is not consumed
    }
    // Nothing without a handle, while inactive or with the cursor hidden.
    item->SetActive(false);
    item->Update(0);
    item->SetActive(true);
    m_core->ShowCursor(false);
    item->Update(0);
    m_core->ShowCursor(true);
    item->SetScriptHandle(0xFFFFFFFFu);
    item->Update(0);
    EXPECT_EQ(actions(), "");
}

TEST_F(JpegItemTest, RefreshReloadsWhicheverCreateMadeIt)
{
    Start("bUse32BitsScreen=1");
    WriteSolidJpeg("Jpg/Fond.jpg", 64, 32, 0x10C040);
    auto* sized = Keep(new CJpegItem);
    ASSERT_TRUE(sized->Create("Taille", "Jpg\\Fond.jpg", nullptr, 0.25f, 0.5f, 0.9f, 0.9f));
    CJpegItem* plain = Make("Jpg\\Fond.jpg", 0.5f, 0.25f);
    for (CJpegItem* item : { sized, plain }) {
        const float x = item->GetX(), y = item->GetY();
        EXPECT_FLOAT_EQ(item->GetWidth(), 0.1f); // the image's own size, whatever was asked
        item->Release();
        EXPECT_EQ(item->GetImage().m_surface, nullptr);
        EXPECT_FALSE(item->IsLoaded());
        item->Draw(); // released: nothing to draw
        item->Refresh();
        EXPECT_TRUE(item->IsLoaded());
        EXPECT_NE(item->GetImage().m_surface, nullptr);
        EXPECT_EQ(item->GetX(), x);
        EXPECT_EQ(item->GetY(), y);
        EXPECT_EQ(item->GetName(), item == sized ? "Taille" : "Fond");
        ClearBack();
        item->Draw();
        EXPECT_TRUE(Near(Colour(int(640 * x) + 1, int(480 * y) + 1), 0x10C040, 3));
    }
}

TEST_F(JpegItemTest, MissingOrRefusedFilesDrawNothing)
{
    Start();
    // A JPEG whose frame header claims 40000 x 40000 pixels.
    std::vector<uint8_t> huge = KitEncodeJpeg(std::vector<uint8_t>(8 * 8 * 3, 0x80).data(), 8, 8, 3);
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
            huge[i + 5] = 0x9C, huge[i + 6] = 0x40, huge[i + 7] = 0x9C, huge[i + 8] = 0x40;
            break;
        }
    WriteData("Jpg/Huge.jpg", huge);
    WriteData("Jpg/Broken.jpg", kit::Bytes { 0xFF, 0xD8, 0xFF, 0xE0, 0, 4 });
    for (const char* file : { "Jpg\\Absent.jpg", "", "Jpg\\Huge.jpg", "Jpg\\Broken.jpg" }) {
        const size_t before = Log().size();
        ClearBack();
        auto* item = Keep(new CJpegItem);
        EXPECT_FALSE(item->Create("Fond", file, nullptr, 0.0f, 0.0f)) << file;
        EXPECT_NE(Log().substr(before).find("Erreur( CJpegItem \\ Create ) : Erreur lecture image de fond !"),
            std::string::npos)
            << file;
        EXPECT_FALSE(item->IsLoaded());
        // The surface holds the 32 x 32 checkerboard; nothing reaches the screen.
        EXPECT_EQ(item->GetImage().m_width, 32u);
        item->Draw();
        EXPECT_EQ(Pixel(0, 0), 0u);
    }
}

TEST_F(JpegItemTest, OddWidthOn32BitScreen)
{
    Start("bUse32BitsScreen=1");
    CheckOddWidth(2);
}

TEST_F(JpegItemTest, OddWidthOn16BitScreen)
{
    Start("bFullScreen=1");
    ASSERT_EQ(Back()->m_format.bpp, 16u);
    CheckOddWidth(10); // dithered: within a step of five or six bits
}

} // namespace
