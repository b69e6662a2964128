// The sprite item: animation timing, the script's SpriteNotify while hovered and
// clicked, pixel-exact hits, frame offsets, display rebuilds, shared clones and
// the core's cursors made of sprite items.
#include "items_fixture.h"

#include "gfx2d/Sprite.h"
#include "platform/Input.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <algorithm>

using namespace uitest;

namespace {

class SprItemTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        Start();
    }
    CSprItem* Make(const char* file = "spr\\Three.spr", int32_t period = 100)
    {
        auto* item = Keep(new CSprItem);
        EXPECT_TRUE(item->Create("Chat", file, period, 0.5f, 0.5f, 640, 480));
        return item;
    }
};

TEST_F(SprItemTest, CreationSizesAndErrors)
{
    CSprItem* item = Make();
    EXPECT_EQ(item->GetKind(), uint32_t(ITEM_KIND_SPRITE));
    EXPECT_EQ(item->GetFrameCount(), 3);
    EXPECT_FLOAT_EQ(item->GetWidth(), 8.0f / 640);
    EXPECT_FLOAT_EQ(item->GetDrawHeight(), 8.0f / 480);
    item->SetFrame(5);
    EXPECT_EQ(item->GetWidth(), 0.0f);
    auto* missing = Keep(new CSprItem);
    EXPECT_FALSE(missing->Create("x", "spr\\Gone.spr", 100, 0, 0, 640, 480));
    EXPECT_NE(Log().find("Erreur( CSprItem \\ Create ) : Erreur creation sprite !"), std::string::npos);
    EXPECT_FALSE(missing->HitTest(0, 0));
    missing->Draw();
}

TEST_F(SprItemTest, AnimationAdvancesByWholePeriods)
{
    struct Case {
        const char* file;
        int32_t period;
        bool loop;
        int32_t early; // the frame after the update at 1100 ms
        int32_t frame, left; // after the update at 1450 ms, 350 ms later with 100 ms left
    };
    const Case cases[] = {
        { "spr\\Three.spr", 100, true, 1, 1, 50 }, // 1 + 3 frames, wrapped
        { "spr\\Three.spr", 100, false, 1, 2, 50 }, // stays on the last frame
        { "spr\\One.spr", 100, true, 0, 0, 0 }, // one frame never animates
        { "spr\\Three.spr", 0, true, 0, 0, 0 }, // no period, no animation
    };
    for (const Case& c : cases) {
        CSprItem* item = Make(c.file, c.period);
        item->SetLoop(c.loop);
        item->Update(1000);
        EXPECT_EQ(item->GetFrame(), 0) << c.file;
        item->Update(1040);
        EXPECT_EQ(item->GetFrame(), 0) << c.file;
        item->Update(1100);
        EXPECT_EQ(item->GetFrame(), c.early) << c.file;
        item->Update(1450);
        EXPECT_EQ(item->GetFrame(), c.frame) << c.file;
        EXPECT_EQ(item->GetTimeToNextFrame(), c.left) << c.file;
    }
    // A clock that jumps far ahead or goes back keeps the frame and the wait in range.
    CSprItem* odd = Make("spr\\Three.spr", 100);
    for (uint32_t time : { 4000000000u, 10u, 5u, 4000000000u }) {
        odd->Update(time);
        EXPECT_GE(odd->GetFrame(), 0) << time;
        EXPECT_LT(odd->GetFrame(), 3) << time;
        EXPECT_GT(odd->GetTimeToNextFrame(), 0) << time;
    }
    // Animation switched off and on only with a period.
    CSprItem* still = Make("spr\\Three.spr", 0);
    still->EnableAnim(true);
    EXPECT_FALSE(still->IsAnimated());
}

TEST_F(SprItemTest, ScriptHearsHoverClickAndLeave)
{
    CSprItem* item = Make("spr\\Three.spr", 0);
    item->SetScriptHandle(ProbeScript());
    item->SetNotify(true, nullptr);
    item->Update(0); // the hit rectangle follows the drawn frame
    SprZone zone {};
    ASSERT_TRUE(item->UpdateZone(zone));
    const int32_t x = zone.x + 1, y = zone.y + 1;
    Mouse(x, y, false);
    item->Update(10);
    item->Update(20);
    Mouse(x, y, true);
    item->Update(30);
    EXPECT_EQ(m_core->GetButtons().left, 0) << "the press is consumed";
    Mouse(x, y, true); // held: not a fresh press
    item->Update(40);
    Mouse(0, 0, false);
    item->Update(50);
    item->Update(60);
    EXPECT_EQ(Trace(), "Chat10;Chat10;Chat11;Chat10;Chat00;");
    // Without notification nothing is heard.
    item->SetNotify(false, nullptr);
    Mouse(x, y, false);
    item->Update(70);
    EXPECT_EQ(Trace(), "Chat10;Chat10;Chat11;Chat10;Chat00;");
}

TEST_F(SprItemTest, PixelExactMissesTransparentPixels)
{
    CSprItem* item = Make("spr\\Three.spr", 0);
    item->Update(0);
    SprZone zone {};
    ASSERT_TRUE(item->UpdateZone(zone));
    const SItemScreen screen;
    auto fx = [&](int32_t px) { return (float(px) + 0.25f) / screen.width; };
    auto fy = [&](int32_t py) { return (float(py) + 0.25f) / screen.height; };
    EXPECT_TRUE(item->HitTest(fx(zone.x + 3), fy(zone.y + 3)));
    item->SetPixelExact(true);
    EXPECT_FALSE(item->HitTest(fx(zone.x + 3), fy(zone.y + 3))) << "the hole";
    EXPECT_TRUE(item->HitTest(fx(zone.x + 1), fy(zone.y + 1)));
    item->SetActive(false);
    EXPECT_FALSE(item->HitTest(fx(zone.x + 1), fy(zone.y + 1)));
}

TEST_F(SprItemTest, ExportCoordinatesReleaseRefreshAndClones)
{
    CSprItem* item = Make("spr\\Three.spr", 0);
    SprZone before {}, after {};
    ASSERT_TRUE(item->UpdateZone(before));
    item->UseExportCoordinate(true);
    ASSERT_TRUE(item->UpdateZone(after));
    EXPECT_EQ(after.x, before.x);
    item->UseExportCoordinate(false);
    ASSERT_TRUE(item->UpdateZone(after));
    EXPECT_EQ(after.x, item->PixelX());
    EXPECT_EQ(after.y, item->PixelY());

    // A rebuild: the pictures go and come back from the file; what was set on the
    // sprite stays.
    item->GetSprite()->SetClip(-1, -1, 37, -1);
    item->GetSprite()->SetTransparency(12);
    item->Release();
    ASSERT_TRUE(item->HasSprite());
    EXPECT_EQ(item->GetSprite()->GetData(), nullptr);
    item->Refresh();
    ASSERT_NE(item->GetSprite()->GetData(), nullptr);
    EXPECT_EQ(item->GetSprite()->GetNbFrames(), 3);
    EXPECT_EQ(item->GetSprite()->GetClipRight(), 37);
    EXPECT_EQ(item->GetSprite()->GetTransparency(), 12);

    // A clone shares the sprite; either may go first.
    for (bool originalFirst : { true, false }) {
        auto* original = new CSprItem;
        ASSERT_TRUE(original->Create("Chat", "spr\\Three.spr", 100, 0.1f, 0.1f, 640, 480));
        CSprItem* clone = original->Clone("Copie", 0.3f, 0.4f);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetSprite(), original->GetSprite());
        EXPECT_EQ(clone->GetName(), "Copie");
        EXPECT_FLOAT_EQ(clone->GetX(), 0.3f);
        EXPECT_FLOAT_EQ(clone->GetWidth(), original->GetWidth());
        delete (originalFirst ? original : clone);
        CSprItem* left = originalFirst ? clone : original;
        left->Draw();
        EXPECT_EQ(left->GetSprite()->GetNbFrames(), 3);
        delete left;
    }
    auto* empty = Keep(new CSprItem);
    empty->UseExportCoordinate(false);
    EXPECT_NE(Log().find("Erreur( CSprItem \\ UseExportCoordinate ) : Erreur pointeur sprite invalide !"),
        std::string::npos);
}

TEST_F(SprItemTest, FoundOnEveryPixelItIsDrawnOnAndOnNoneBeside)
{
    // A face of 40 x 24 pixels with its hot spot at its top left corner, placed as the
    // menus place theirs, in thousandths of the screen, whose floats lie a hair past the
    // pixel edge: alone, in a widget that took its size from it (which puts it at its
    // centre, so that the face is drawn off the widget's own rectangle), and in a widget
    // given a larger size of its own, as the tool bar's glass is (pixel-exact, too).
    WriteData("Spr/Face.spr",
        kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(40, 24, 2, kit::Rgb555(28, 22, 6)), {}) }));
    const float x = float(475) * 0.001f, y = float(263) * 0.001f;
    const struct {
        const char* way;
        float width, height; // the widget's size; none for the item alone
        bool exact;
    } ways[] = { { "alone", 0.0f, 0.0f, false }, { "in a widget", -1.0f, -1.0f, false },
        { "in a larger widget", 0.1f, 0.1f, false }, { "pixel-exact in a larger widget", 0.1f, 0.1f, true } };
    for (const auto& way : ways) {
        auto* item = new CSprItem;
        ASSERT_TRUE(item->Create("Retour", "spr\\Face.spr", 0, x, y, 640, 480));
        item->SetPixelExact(way.exact);
        CContainerWidget root("Root", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
        CWidget* widget = nullptr;
        if (way.width != 0.0f) {
            widget = new CWidget("Retour", x, y, way.width, way.height, 0, -1, true, false);
            widget->SetItem(item);
            root.AddChild(widget);
        } else {
            Keep(item);
        }
        // The drawn pixels, read back: [left, right) x [top, bottom).
        ClearBack();
        if (widget)
            root.Draw();
        else
            item->Draw();
        int left = 640, top = 480, right = 0, bottom = 0;
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px)
                if (Pixel(px, py) != 0u)
                    left = std::min(left, px), right = std::max(right, px + 1), top = std::min(top, py),
                    bottom = std::max(bottom, py + 1);
        ASSERT_EQ(right - left, 40) << way.way;
        ASSERT_EQ(bottom - top, 24) << way.way;
        auto found = [&](int px, int py) {
            const float fx = float(px) / 640, fy = float(py) / 480;
            return widget ? root.HitTest(fx, fy) == widget : item->HitTest(fx, fy);
        };
        const int mx = (left + right) / 2, my = (top + bottom) / 2;
        const struct {
            int x, y;
            bool in;
        } points[] = { { left, my, true }, { right - 1, my, true }, { mx, top, true }, { mx, bottom - 1, true },
            { left, top, true }, { right - 1, bottom - 1, true }, { left - 1, my, false }, { right, my, false },
            { mx, top - 1, false }, { mx, bottom, false }, { right, bottom, false } };
        for (const auto& at : points)
            EXPECT_EQ(found(at.x, at.y), at.in) << way.way << " at " << at.x << ", " << at.y << " (drawn " << left
                                                << ", " << top << " to " << right - 1 << ", " << bottom - 1 << ")";
        // Lent for a drag (and moved with the cursor), the face leaves its widget found
        // on the same pixels, and nowhere beside them.
        if (widget && way.width > 0.0f) {
            CItem* lent = widget->LendItem();
            ASSERT_EQ(lent, item);
            item->SetPosition(0.9f, 0.9f);
            for (const auto& at : points)
                EXPECT_EQ(found(at.x, at.y), at.in) << way.way << ", lent, at " << at.x << ", " << at.y;
            widget->SetItem(item);
        }
        if (widget) {
            root.RemoveChild(widget);
            delete widget;
        }
    }
}

// A bar of tabs as the documentation has them: frame k of the bar's sprite lights
// its k-th tab, whose widget is a strip of a quarter of the bar. Each tab is found
// on the pixels its frame lights (a tab that no frame lights, nowhere), and a bar
// drawn over the top of another (listed after it) hides it there, while a caption
// and a sprite listed last, over both, hide nothing (a screen lists the sprite
// that acts before those lighting it).
TEST_F(SprItemTest, TabsFoundWhereTheirFrameLightsTheBarAndNotUnderABarDrawnOver)
{
    // Bars of 160 x 20 pixels: frame k (1 to 4) lights the k-th quarter but 3 pixels
    // along each side.
    WriteData("Spr/Upper.spr", kit::TabStrip(160, 20, 4, kit::Rgb555(12, 8, 4), kit::Rgb555(20, 14, 6)));
    WriteData("Spr/Lower.spr", kit::TabStrip(160, 20, 4, kit::Rgb555(9, 6, 3), kit::Rgb555(16, 11, 5)));
    CContainerWidget root("Root", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    // The lower bar 12 pixels down, the upper one drawn over its top 8 rows.
    auto make = [&](const char* name, const char* file, int top, CSprItem*& ground, CWidget* (&tabs)[4]) {
        auto* container = new CContainerWidget(name, 0.0f, float(top) / 480, 160.0f / 640, 20.0f / 480, 0, -1,
            true, false);
        ground = new CSprItem;
        EXPECT_TRUE(ground->Create(name, file, 0, 0.0f, 0.0f, 640, 480));
        container->SetItem(ground);
        container->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
        for (int k = 0; k < 4; ++k) {
            tabs[k] = new CWidget("Tab", 0.25f * float(k), 0.0f, 0.25f, 1.0f, 0, -1, true, false);
            container->AddChild(tabs[k]);
        }
        // A fifth tab over the whole bar, which no frame of the sprite lights: it has
        // no face, and is found nowhere.
        container->AddChild(new CWidget("Blank", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false));
        container->FaceChildrenOnFrames();
        root.AddChild(container);
        return container;
    };
    CSprItem *lowerGround = nullptr, *upperGround = nullptr;
    CWidget *lowerTabs[4], *upperTabs[4];
    CContainerWidget* lower = make("Lower", "spr\\Lower.spr", 12, lowerGround, lowerTabs);
    CContainerWidget* upper = make("Upper", "spr\\Upper.spr", 0, upperGround, upperTabs);
    auto* caption = new CWidget("Caption", 0.0f, 0.0f, 0.5f, 0.1f, 0, -1, true, false);
    root.AddChild(caption);
    // An 8 x 8 sprite over the upper bar's first tab, from (30, 10).
    auto* light = new CWidget("Light", 30.0f / 640, 10.0f / 480, -1.0f, -1.0f, 0, -1, true, false);
    auto* lightSprite = new CSprItem;
    ASSERT_TRUE(lightSprite->Create("Light", "spr\\One.spr", 0, 0.0f, 0.0f, 640, 480));
    light->SetItem(lightSprite);
    light->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
    root.AddChild(light);
    // A panel listed last: a ring of 20 x 20 from (24, 18), transparent from (28, 22)
    // to (39, 33), over the first tabs of both bars.
    kit::SpriteImage ring(20, 20, 2, kit::Rgb555(31, 0, 31));
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x)
            ring.At(x, y) = 0;
    WriteData("Spr/Ring.spr", kit::SprFile(0x80, { kit::RawFrame(ring, {}) }));
    auto* frame = new CContainerWidget("Frame", 24.0f / 640, 18.0f / 480, 20.0f / 640, 20.0f / 480, 0, -1, true,
        false);
    auto* frameGround = new CSprItem;
    ASSERT_TRUE(frameGround->Create("Frame", "spr\\Ring.spr", 0, 0.0f, 0.0f, 640, 480));
    frame->SetItem(frameGround);
    frame->SetItemAlignment(WIDGET_ITEM_AT_OFFSET);
    root.AddChild(frame);
    auto at = [&](int px, int py) { return root.HitTest((float(px) + 0.5f) / 640, (float(py) + 0.5f) / 480); };

    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("tab " + std::to_string(k + 1));
        // The upper tab, lit, read back from the frame drawn.
        upperGround->SetFrame(k + 1);
        lowerGround->SetFrame(0);
        ClearBack();
        root.Draw();
        const uint32_t rest = Pixel(1, 1), lit = Pixel(k * 40 + 20, 10);
        ASSERT_NE(rest, lit);
        int left = 640, top = 480, right = 0, bottom = 0;
        for (int py = 0; py < 40; ++py)
            for (int px = 0; px < 200; ++px)
                if (Pixel(px, py) == lit)
                    left = std::min(left, px), right = std::max(right, px + 1), top = std::min(top, py),
                    bottom = std::max(bottom, py + 1);
        EXPECT_EQ(left, k * 40 + 3);
        EXPECT_EQ(right - left, 34);
        EXPECT_EQ(top, 3);
        EXPECT_EQ(bottom - top, 14);
        const int mx = (left + right) / 2, my = (top + bottom) / 2;
        // On each edge of its face; a pixel beside it, the bar (or the lower bar's tab
        // under it, drawn beside the upper bar) and never this tab.
        for (auto [px, py] : { std::pair { left, top }, { right - 1, bottom - 1 }, { left, my }, { mx, top } })
            EXPECT_EQ(at(px, py), upperTabs[k]) << px << ", " << py;
        for (auto [px, py] : { std::pair { left - 1, my }, { right, my }, { mx, top - 1 }, { mx, bottom } })
            EXPECT_EQ(at(px, py), upper) << px << ", " << py;
        // The lower tab lit: drawn from row 20, where the upper bar ends, to row 28; its
        // rows under the upper bar are the upper bar's.
        upperGround->SetFrame(0);
        lowerGround->SetFrame(k + 1);
        ClearBack();
        root.Draw();
        const uint32_t lowerLit = Pixel(mx, 25);
        EXPECT_NE(lowerLit, Pixel(mx, 30));
        EXPECT_NE(Pixel(mx, 19), lowerLit);
        EXPECT_EQ(Pixel(mx, 20), lowerLit);
        EXPECT_EQ(Pixel(mx, 28), lowerLit);
        EXPECT_EQ(at(mx, 19), upper);
        EXPECT_EQ(at(mx, 16), upperTabs[k]);
        EXPECT_EQ(at(mx, 20), lowerTabs[k]);
        EXPECT_EQ(at(mx, 28), lowerTabs[k]);
        EXPECT_EQ(at(mx, 29), lower);
    }
    // Under the sprite, the tab; beside both bars, the caption; without its tabs, a
    // bar's strips are found whole.
    EXPECT_EQ(at(33, 12), upperTabs[0]);
    // On the ring, the ring's panel; through its hole what lies under it: the lower
    // tab, the lower bar's rim, the upper bar over the lower, the caption.
    EXPECT_EQ(at(25, 25), frame);
    EXPECT_EQ(at(33, 25), lowerTabs[0]);
    EXPECT_EQ(at(33, 31), lower);
    EXPECT_EQ(at(33, 22), lowerTabs[0]);
    EXPECT_EQ(at(33, 33), caption);
    EXPECT_EQ(at(170, 10), caption);
    // A tab that shows nothing of its own on its lit part (a blank title, a title
    // hidden) has no face there; its title written, or its outline drawn, gives it one.
    auto* title = new CTxtItem;
    upperTabs[1]->SetItem(title);
    const struct {
        const char* text;
        bool outline, hidden;
        bool found;
    } titles[] = { { "", false, false, false }, { " \t", false, false, false }, { "Hall", false, true, false },
        { "Hall", false, false, true }, { "", true, false, true } };
    for (const auto& t : titles) {
        SCOPED_TRACE(std::string("title \"") + t.text + "\"");
        title->SetText(t.text);
        title->SetVisible(!t.hidden);
        upperTabs[1]->SetFrame(t.outline);
        EXPECT_EQ(at(60, 10), t.found ? upperTabs[1] : upper);
    }
    upperTabs[1]->SetFrame(false);
    upper->FaceChildrenOnFrames(false);
    EXPECT_EQ(at(41, 1), upperTabs[1]);
    EXPECT_EQ(at(45, 19), upperTabs[1]);
}

TEST_F(SprItemTest, CoreCursorsAreSpriteItems)
{
    ASSERT_TRUE(m_core->Cursor(8, "spr\\Three.spr"));
    auto* cursor = dynamic_cast<CSprItem*>(m_core->GetCursorSprite(8));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetPeriod(), 66);
    EXPECT_FALSE(m_core->Cursor(9, "spr\\Gone.spr"));
    // Drawn at the mouse, kept on the screen.
    ClearBack();
    g_CursorX = 100;
    g_CursorY = 50;
    m_core->UpdateCursor();
    EXPECT_NE(Pixel(101, 51), 0u);
    g_CursorX = 639;
    g_CursorY = 479;
    m_core->UpdateCursor();
    EXPECT_NE(Pixel(639, 479), 0u);
    EXPECT_NE(Pixel(632, 472), 0u);
}

} // namespace
