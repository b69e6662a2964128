// The button item: states by face frame and caption colour, "Clic" and "Focus"
// notifications, the tooltip's place, both ways of building a button, the hit
// where the face is drawn, and a widget holding a button found where the button
// is drawn.
#include "items_fixture.h"

#include "platform/Input.h"
#include "ui/ButtonItem.h"
#include "ui/ItemScreen.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cmath>

using namespace uitest;

namespace {

class ButtonItemTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        Start();
    }
    // A notifying button with the three-frame face at (0.5, 0.5).
    CButtonItem* Make(const char* file = "spr\\Three.spr", const char* text = nullptr)
    {
        auto* button = Keep(new CButtonItem);
        EXPECT_TRUE(button->Create("Ok", file, text, 0, 0.0f, 0.5f, 0.5f, 640, 480, 0.0f, 3));
        button->SetScriptHandle(7);
        button->SetNotify(true, reinterpret_cast<CScriptObject*>(m_target));
        return button;
    }
    // The queued actions as "name value2" words.
    std::string Actions()
    {
        std::string text;
        for (const ActionNotifyRec& a : m_core->GetScriptManager()->GetActionQueue()) {
            EXPECT_EQ(a.handle, 7u);
            EXPECT_EQ(a.first, reinterpret_cast<uintptr_t>(m_target));
            text += a.action + " " + std::to_string(a.second) + ";";
        }
        return text;
    }
    int m_target[1] = {};
};

TEST_F(ButtonItemTest, PressOnEnteringSendsClicThenFocus)
{
    CButtonItem* button = Make();
    EXPECT_EQ(button->GetKind(), uint32_t(ITEM_KIND_BUTTON));
    Mouse(322, 242, true);
    button->Update(0);
    EXPECT_EQ(Actions(), "Clic 0;Focus 1;");
    EXPECT_FALSE(button->IsTooltipShown());
    EXPECT_EQ(button->GetFace()->GetFrame(), 1);
    EXPECT_EQ(m_core->GetButtons().left, 0);
}

TEST_F(ButtonItemTest, HitWhereItsFaceIsDrawnWhateverSizeItWasGiven)
{
    // A 16 x 16 face whose hot spot is its centre, on a button stretched as a widget
    // stretches it: the face covers pixels 312 to 327 and 232 to 247 around (320, 240).
    WriteData("Spr/Centred.spr",
        kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(16, 16, 2, kit::Rgb555(31, 0, 0)), {}, 8, 8) }));
    CButtonItem* button = Make("spr\\Centred.spr");
    button->SetSize(0.25f, 0.25f);
    button->SetPosition(0.5f, 0.5f);
    const struct {
        int x, y;
        bool hit;
    } cases[] = {
        { 313, 233, true }, // above and left of the button's own position
        { 326, 246, true },
        { 320, 240, true },
        { 310, 240, false },
        { 320, 230, false },
        { 340, 250, false }, // inside the stretched size, beyond the face
        { 329, 240, false },
    };
    for (const auto& c : cases) {
        Mouse(c.x, c.y, false);
        button->Update(0);
        EXPECT_EQ(button->IsFocused(), c.hit) << c.x << ", " << c.y;
    }
}

TEST_F(ButtonItemTest, HeldDownClicksOnceAndTheTooltipComesBack)
{
    CButtonItem* button = Make();
    ASSERT_TRUE(button->AddTips("Aide"));
    Mouse(322, 242, false);
    button->Update(0);
    EXPECT_TRUE(button->IsTooltipShown());
    Mouse(322, 242, true);
    button->Update(10);
    EXPECT_FALSE(button->IsTooltipShown());
    Mouse(322, 242, true);
    button->Update(20);
    EXPECT_TRUE(button->IsTooltipShown());
    Mouse(10, 10, false);
    button->Update(30);
    EXPECT_FALSE(button->IsTooltipShown());
    EXPECT_EQ(button->GetFace()->GetFrame(), 0);
    EXPECT_EQ(Actions(), "Focus 1;Clic 0;Focus 0;");
    // Inactive: frame 2, no event; a hidden cursor leaves the state alone.
    button->SetActive(false);
    Mouse(322, 242, true);
    button->Update(40);
    EXPECT_EQ(button->GetFace()->GetFrame(), 2);
    button->SetActive(true);
    m_core->ShowCursor(false);
    button->Update(50);
    EXPECT_EQ(button->GetFace()->GetFrame(), 2);
    EXPECT_EQ(Actions(), "Focus 1;Clic 0;Focus 0;");
    m_core->ShowCursor(true);
}

TEST_F(ButtonItemTest, OneFrameFaceKeepsItsFrameAndCaptionsChangeColour)
{
    CButtonItem* button = Make("spr\\One.spr", "BCD");
    ASSERT_NE(button->GetCaption(), nullptr);
    button->SetColors(0xFF000001, 0xFF000002, 0xFF000003);
    for (bool over : { true, false }) {
        Mouse(over ? 335 : 10, over ? 245 : 10, false); // over the caption
        button->Update(0);
        EXPECT_EQ(button->GetFace()->GetFrame(), 0);
        EXPECT_EQ(button->GetCaption()->GetColor(), over ? 0xFF000002u : 0xFF000001u);
    }
    button->SetActive(false);
    button->Update(0);
    EXPECT_EQ(button->GetFace()->GetFrame(), 0);
    EXPECT_EQ(button->GetCaption()->GetColor(), 0xFF000003u);
    // The caption stands to the right of the face; the button spans both.
    EXPECT_FLOAT_EQ(button->GetCaption()->GetX(), 0.5f + 8.0f / 640);
    EXPECT_FLOAT_EQ(button->GetWidth(), (8.0f + 25.0f) / 640);
}

TEST_F(ButtonItemTest, TooltipPulledInAtTheRightEdge)
{
    auto* button = Keep(new CButtonItem);
    ASSERT_TRUE(button->Create("Bord", "spr\\Three.spr", nullptr, 0, 0.0f, 0.99f, 0.5f, 640, 480, 0.0f, 3));
    ASSERT_TRUE(button->AddTips("BCDEFGHI"));
    CTxtItem* tip = button->GetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetName(), "ToolTips");
    EXPECT_FLOAT_EQ(tip->GetX() + tip->GetWidth(), 0.95f);
    EXPECT_FLOAT_EQ(button->GetTooltipFrame()[1], 0.95f + 0.003125f);
    // Moving the button with the tooltip shown places it again; removing it.
    ASSERT_TRUE(button->AddTips("BC"));
    EXPECT_EQ(tip, button->GetTooltip());
    EXPECT_STREQ(tip->GetText(), "BC");
    ASSERT_TRUE(button->AddTips(nullptr));
    EXPECT_EQ(button->GetTooltip(), nullptr);
}

TEST_F(ButtonItemTest, BuiltSideBySideOrBoxed)
{
    // Neither a face nor a caption.
    auto* none = Keep(new CButtonItem);
    EXPECT_FALSE(none->Create("Rien", "", "", 0, 0, 0, 0, 640, 480, 0, 3));
    EXPECT_NE(Log().find("Erreur( CButtonItem \\ Create ) : Erreur vous ne pouvez pas cr\xc3\xa9" "er de bouton sans "
                         "texte ni sprite !"),
        std::string::npos);
    // An empty file name with a text: a caption-only button at the button's place.
    auto* caption = Keep(new CButtonItem);
    ASSERT_TRUE(caption->Create("Texte", "", "BCD", 0, 0.0f, 0.25f, 0.25f, 640, 480, 0.0f, 3));
    EXPECT_EQ(caption->GetFace(), nullptr);
    ASSERT_NE(caption->GetCaption(), nullptr);
    EXPECT_FLOAT_EQ(caption->GetCaption()->GetX(), 0.25f);
    EXPECT_FLOAT_EQ(caption->GetWidth(), 25.0f / 640);

    // Boxed: mode 7 is refused after the item was initialised.
    auto* refused = Keep(new CButtonItem);
    EXPECT_FALSE(refused->CreateBoxed("Boite", "spr\\Three.spr", 7, nullptr, 0, 4, 0.1f, 0.1f, 0.2f, 0.2f, false));
    EXPECT_EQ(refused->GetName(), "Boite");
    EXPECT_FLOAT_EQ(refused->GetWidth(), 0.2f);
    EXPECT_NE(Log().find("Erreur( CButtonItem \\ Create ) : Erreur creation du bouton !"), std::string::npos);

    struct Case {
        int32_t placement, captionMode;
        float fx, fy; // the face's place in the box (0.1, 0.1, 0.2 x 0.2)
        int32_t h, v;
    };
    const float w = 8.0f / 640, h = 8.0f / 480;
    const Case cases[] = {
        { 0, 0, 0.1f + 0.1f - w / 2, 0.1f, 2, 0 },
        { 10, 10, 0.3f - w, 0.3f - h, 1, 1 },
        { 2, 2, 0.1f, 0.2f - h, 0, 2 },
        { 4, 3, 0.2f - w / 2, 0.2f - h / 2, 1, 2 },
    };
    for (const Case& c : cases) {
        auto* boxed = Keep(new CButtonItem);
        ASSERT_TRUE(boxed->CreateBoxed(
            "Boite", "spr\\Three.spr", c.placement, "BC", 0, c.captionMode, 0.1f, 0.1f, 0.2f, 0.2f, true));
        EXPECT_FLOAT_EQ(boxed->GetFace()->GetX(), c.fx) << c.placement;
        EXPECT_FLOAT_EQ(boxed->GetFace()->GetY(), c.fy) << c.placement;
        EXPECT_EQ(boxed->GetCaption()->GetHAlign(), c.h) << c.captionMode;
        EXPECT_EQ(boxed->GetCaption()->GetVAlign(), c.v) << c.captionMode;
        EXPECT_FLOAT_EQ(boxed->GetCaption()->GetWidth(), 0.2f);
    }
    // Moving a button moves its parts by the same offset.
    CButtonItem* moved = Make("spr\\Three.spr", "BC");
    const float captionX = moved->GetCaption()->GetX();
    moved->SetPosition(0.6f, 0.5f);
    EXPECT_FLOAT_EQ(moved->GetFace()->GetX(), 0.6f);
    EXPECT_FLOAT_EQ(moved->GetCaption()->GetX(), captionX + 0.1f);
}

TEST_F(ButtonItemTest, WidgetFoundJustInsideEachDrawnEdgeOfItsButtonAndNotJustOutside)
{
    // A face whose hot spot is its top left corner, with a caption beside it: the
    // widget puts the button at its centre, so the face is drawn from there, far from
    // the widget's own rectangle (the save list's buttons were found above it).
    WriteData("Spr/Corner.spr",
        kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(48, 32, 2, kit::Rgb555(28, 22, 6)), {}),
                               kit::RawFrame(kit::SpriteImage(48, 32, 2, kit::Rgb555(31, 31, 12)), {}) }));
    auto* button = new CButtonItem;
    ASSERT_TRUE(button->Create("BT_Bretour", "spr\\Corner.spr", "BCD", 0, 0.02f, 0.0f, 0.0f, 640, 480, 0.01f, 3));
    CContainerWidget root("Root", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    auto* widget = new CWidget("Bretour", 0.46f, 0.52f, -1.0f, -1.0f, 0, -1, true, false);
    widget->SetItem(button);
    root.AddChild(widget);
    root.Draw();
    // The parts' drawn pixels, as the renderer placed them: [left, right) x [top, bottom).
    struct Part {
        const char* name;
        int left, top, right, bottom;
    };
    CSprItem* face = button->GetFace();
    CTxtItem* caption = button->GetCaption();
    const SItemScreen screen = SItemScreen::Current();
    const int textLeft = screen.PixelX(caption->GetX()), textTop = screen.PixelY(caption->GetY());
    const Part parts[] = {
        { "face", int(std::lround(face->GetLeft() * 640)), int(std::lround(face->GetTop() * 480)),
            int(std::lround(face->GetRight() * 640)), int(std::lround(face->GetBottom() * 480)) },
        { "caption", textLeft, textTop, textLeft + screen.PixelX(caption->GetWidth()),
            textTop + screen.PixelY(caption->GetHeight()) },
    };
    ASSERT_NE(parts[0].top, int(std::lround(0.52f * 480))) << "the face is drawn where the widget lies";
    auto found = [&](int x, int y) {
        return root.HitTest(float(x) / 640, float(y) / 480) == widget;
    };
    auto lit = [&](int x, int y) {
        Mouse(x, y, false);
        widget->Update(0);
        return button->IsFocused();
    };
    auto inAnyPart = [&](int x, int y) {
        for (const Part& p : parts)
            if (x >= p.left && x < p.right && y >= p.top && y < p.bottom)
                return true;
        return false;
    };
    for (const Part& p : parts) {
        const int mx = (p.left + p.right) / 2, my = (p.top + p.bottom) / 2;
        const struct {
            int x, y;
        } inside[] = { { p.left, my }, { p.right - 1, my }, { mx, p.top }, { mx, p.bottom - 1 },
            { p.left, p.top }, { p.right - 1, p.bottom - 1 } },
          outside[] = { { p.left - 1, my }, { p.right, my }, { mx, p.top - 1 }, { mx, p.bottom } };
        for (const auto& at : inside) {
            EXPECT_TRUE(found(at.x, at.y)) << p.name << " inside at " << at.x << ", " << at.y;
            EXPECT_TRUE(lit(at.x, at.y)) << p.name << " inside at " << at.x << ", " << at.y;
        }
        for (const auto& at : outside) {
            if (inAnyPart(at.x, at.y))
                continue;
            EXPECT_FALSE(found(at.x, at.y)) << p.name << " outside at " << at.x << ", " << at.y;
            EXPECT_FALSE(lit(at.x, at.y)) << p.name << " outside at " << at.x << ", " << at.y;
        }
    }
    root.RemoveChild(widget);
    delete widget;
}

} // namespace
