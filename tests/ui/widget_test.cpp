// Widgets and container widgets: hit edges and visibility, the anchors, the item
// offsets, sizes taken from items, hints from the string table, layouts, names,
// nested containers in screen fractions and the outline of a framed widget.
#include "items_fixture.h"

#include "ui/Widget.h"

#include <gtest/gtest.h>

#include <memory>

using namespace uitest;

namespace {

// An item of a given kind and size that counts its draws and updates.
class ProbeItem : public CItem {
public:
    // The first pair is the item's own size; the second is only what GetDrawWidth and
    // GetDrawHeight report. Keeping them apart lets a test tell which of the two a widget used.
    ProbeItem(uint32_t kind, float w, float h, float drawW = 0.0f, float drawH = 0.0f)
        : CItem(kind)
        , m_drawW(drawW)
        , m_drawH(drawH)
    {
        Init("Probe", 0.0f, 0.0f, w, h);
    }
    // Only counts, so a widget's Draw can be tested without a core or a surface.
    void Draw() override { ++draws; }
    void Update(uint32_t time) override
    {
        ++updates;
        CItem::Update(time);
    }
    float GetDrawWidth() override { return m_drawW; }
    float GetDrawHeight() override { return m_drawH; }
    int draws = 0;
    int updates = 0;

private:
    float m_drawW, m_drawH;
};

// The -1 is the hint key for no hint and the last false leaves the outline out, so these widgets
// need neither the string table nor a back buffer.
std::unique_ptr<CWidget> Plain(float x, float y, float w, float h, uint32_t anchor = 0, bool resizable = true)
{
    return std::make_unique<CWidget>("W", x, y, w, h, anchor, -1, resizable, false);
}

TEST(WidgetTest, HitEdgesAndVisibility)
{
    // Covers 0.25 up to but not including 0.75 on both axes, since 0.25 + 0.5 = 0.75.
    auto widget = Plain(0.25f, 0.25f, 0.5f, 0.5f);
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {
        { 0.25f, 0.25f, true }, // left and top edges are inside
        { 0.5f, 0.5f, true },
        { 0.75f, 0.5f, false }, // right edge outside
        { 0.5f, 0.75f, false }, // bottom edge outside
        { 0.7499f, 0.7499f, true },
        { 0.2499f, 0.5f, false },
        { 0.5f, 0.2499f, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(widget->HitTest(c.x, c.y) == widget.get(), c.hit) << c.x << ", " << c.y;

    auto* item = new ProbeItem(ITEM_KIND_TEXT, 0.1f, 0.1f);
    widget->SetItem(item);
    // The result tells whether the state changed: hiding a visible widget gives true, hiding it
    // again gives false.
    EXPECT_TRUE(widget->SetVisible(false));
    EXPECT_FALSE(widget->SetVisible(false));
    EXPECT_EQ(widget->HitTest(0.5f, 0.5f), nullptr);
    EXPECT_FALSE(item->IsActive()); // a hidden widget's item stops reacting
    // One call undoes the hiding completely: the item reacts again and the widget can be hit
    // again.
    widget->SetShown(true);
    EXPECT_TRUE(item->IsActive());
    EXPECT_EQ(widget->HitTest(0.5f, 0.5f), widget.get());
}

TEST(WidgetTest, HiddenContainerStillTestsItsChildren)
{
    CContainerWidget box("Box", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    auto* child = new CWidget("Child", 0.5f, 0.5f, 0.25f, 0.25f, 0, -1, true, false);
    box.AddChild(child);
    // Hiding a container is passed down to its children once; it is not a lock on them, so a child
    // shown afterwards can be hit while its container stays hidden.
    box.SetVisible(false);
    EXPECT_FALSE(child->IsVisible());
    EXPECT_EQ(box.HitTest(0.6f, 0.6f), nullptr);
    child->SetVisible(true);
    EXPECT_EQ(box.HitTest(0.6f, 0.6f), child);
    // This point lies in the box but outside the child, which starts at 0.5, so only the hidden
    // box could answer and it does not.
    EXPECT_EQ(box.HitTest(0.1f, 0.1f), nullptr);
    box.SetVisible(true);
    EXPECT_EQ(box.HitTest(0.1f, 0.1f), &box);
}

TEST(WidgetTest, NegativeSizesFromTheItem)
{
    struct Case {
        bool item, resizable;
        float w, h;
    } cases[] = {
        { true, true, 0.25f, 0.5f }, // 0.1 / 0.4, 0.2 / 0.4
        { false, true, -1.0f, -1.0f },
        { true, false, -1.0f, -1.0f },
    };
    for (const Case& c : cases) {
        CContainerWidget box("Box", 0.0f, 0.0f, 0.4f, 0.4f, 0, -1, true, false);
        // A size of -1 asks for the item's size. It stays -1 when there is no item to ask or when
        // the child may not be resized.
        auto* child = new CWidget("Child", 0.0f, 0.0f, -1.0f, -1.0f, 0, -1, c.resizable, false);
        if (c.item)
            child->SetItem(new ProbeItem(ITEM_KIND_TEXT, 0.0f, 0.0f, 0.1f, 0.2f));
        // Comes after SetItem because the size is worked out on adding: the item's draw size is in
        // screen fractions and must be divided by the box's 0.4 to become a fraction of the
        // parent.
        box.AddChild(child);
        EXPECT_FLOAT_EQ(child->GetWidth(), c.w) << c.item << c.resizable;
        EXPECT_FLOAT_EQ(child->GetHeight(), c.h) << c.item << c.resizable;
        // A child whose size could not be worked out is still added.
        ASSERT_EQ(box.GetChildren().size(), 1u);
    }
}

TEST(WidgetTest, ResizingRules)
{
    auto fixed = Plain(0.0f, 0.0f, 0.5f, 0.5f, 0, false);
    EXPECT_FALSE(fixed->Scale(2.0f, 2.0f));
    EXPECT_FALSE(fixed->SetSize(0.1f, 0.1f));
    EXPECT_FLOAT_EQ(fixed->GetWidth(), 0.5f);

    auto widget = Plain(0.0f, 0.0f, 0.5f, 0.25f);
    auto* item = new ProbeItem(ITEM_KIND_TEXT, 0.0f, 0.0f);
    widget->SetItem(item);
    // Clears whatever the set-up marked, so the flag read below belongs to the Scale call alone.
    widget->ClearChanged();
    // The result says that scaling is allowed, not that anything changed: a factor of 1 gives true
    // and leaves the changed flag clear.
    EXPECT_TRUE(widget->Scale(1.0f, 1.0f));
    EXPECT_FALSE(widget->IsChanged());
    EXPECT_TRUE(widget->Scale(0.5f, 2.0f));
    EXPECT_TRUE(widget->IsChanged());
    // The item started at 0 x 0, so it was not scaled itself but given the widget's new size: 0.5
    // x 0.5 = 0.25 wide and 0.25 x 2 = 0.5 high.
    EXPECT_FLOAT_EQ(item->GetWidth(), 0.25f);
    EXPECT_FLOAT_EQ(item->GetHeight(), 0.5f);
    widget->ClearChanged();
    // Setting the place it already has and moving by nothing must both leave the flag clear.
    widget->SetPosition(0.0f, 0.0f);
    widget->Move(0.0f, 0.0f);
    EXPECT_FALSE(widget->IsChanged());
    widget->Move(0.125f, 0.25f);
    EXPECT_FLOAT_EQ(widget->GetX(), 0.125f);
    EXPECT_FLOAT_EQ(widget->GetY(), 0.25f);
    EXPECT_FLOAT_EQ(item->GetX(), 0.0f); // the widget's moves never touch the item
}

TEST(WidgetTest, AnchorRules)
{
    // Parent (0.1, 0.2) of size (0.5, 0.4); child (0.2, 0.3) of size (0.4, 0.5).
    const float relX = 0.1f + 0.5f * 0.2f, startX = 0.1f, centreX = 0.1f + 0.6f * 0.5f * 0.5f,
                endX = 0.1f + 0.6f * 0.5f;
    // The first factor, 0.5, is the free share 1 - 0.5 of the child's height, as 0.6 is 1 - 0.4
    // for the width. That leaves 0.5 x 0.4 = 0.2 free: start is 0.2, centre 0.2 + 0.1 = 0.3 and
    // end 0.2 + 0.2 = 0.4.
    const float relY = 0.2f + 0.4f * 0.3f, startY = 0.2f, centreY = 0.2f + 0.5f * 0.4f * 0.5f,
                endY = 0.2f + 0.5f * 0.4f;
    // The row number is the anchor number, so the order of the rows matters. Anchors 0 and 17
    // differ only in y, 0.32 against 0.3, because relX also comes to 0.2.
    const struct {
        float x, y;
    } expected[18] = {
        { relX, relY }, { centreX, centreY }, { centreX, relY }, { centreX, endY }, { centreX, startY },
        { relX, centreY }, { startX, centreY }, { endX, centreY }, { startX, relY }, { relX, startY },
        { endX, relY }, { relX, endY }, { startX, endY }, { endX, endY }, { startX, startY }, { endX, startY },
        { centreX, centreY }, { 0.2f, 0.3f } // above 16: the child's own place
    };
    CContainerWidget parent("P", 0.1f, 0.2f, 0.5f, 0.4f, 0, -1, true, false);
    for (uint32_t anchor = 0; anchor < 18; ++anchor) {
        // The child lives on the stack, so it is laid out directly and never added to the parent.
        // A new one for each anchor keeps an earlier placing out of the result.
        CWidget child("C", 0.2f, 0.3f, 0.4f, 0.5f, anchor, -1, true, false);
        EXPECT_TRUE(parent.LayoutChild(&child));
        EXPECT_FLOAT_EQ(child.GetPlacedX(), expected[anchor].x) << anchor;
        EXPECT_FLOAT_EQ(child.GetPlacedY(), expected[anchor].y) << anchor;
    }
    EXPECT_FALSE(parent.LayoutChild(nullptr));
}

TEST(WidgetTest, ItemOffsets)
{
    // Widget 0.5 x 0.4; item 0.2 x 0.1; explicit offset (0.05, 0.07).
    const struct {
        // Centring takes half the item off: (0.5 - 0.2) / 2 = 0.15 and (0.4 - 0.1) / 2 = 0.15.
        // Buttons and sprites at 11, the button at 16 and the sprite at 5 get x = 0.5 / 2 = 0.25
        // with nothing taken off. At 11 their y is 0.4 - 0.1 / 2 = 0.35, while a text gets 0.4 -
        // 0.1 = 0.3 and keeps its explicit x.
        uint32_t kind, alignment;
        float x, y;
    } cases[] = {
        { ITEM_KIND_TEXT, 0, 0.05f, 0.07f },
        { ITEM_KIND_BUTTON, 0, 0.05f, 0.07f },
        { ITEM_KIND_TEXT, 1, 0.15f, 0.15f },
        { ITEM_KIND_SPRITE, 1, 0.15f, 0.15f },
        { ITEM_KIND_BUTTON, 11, 0.25f, 0.35f },
        { ITEM_KIND_SPRITE, 11, 0.25f, 0.35f },
        { ITEM_KIND_TEXT, 11, 0.05f, 0.3f },
        { ITEM_KIND_BUTTON, 16, 0.25f, 0.2f },
        { ITEM_KIND_SPRITE, 5, 0.25f, 0.2f },
        { ITEM_KIND_JPEG, 16, 0.15f, 0.15f },
    };
    for (const auto& c : cases) {
        auto widget = Plain(0.1f, 0.1f, 0.5f, 0.4f);
        float ox = -1.0f, oy = -1.0f;
        // Without an item there is nothing to place, so the call is refused.
        EXPECT_FALSE(widget->GetItemOffset(ox, oy));
        auto* item = new ProbeItem(c.kind, 0.2f, 0.1f);
        widget->SetItem(item);
        widget->SetItemAlignment(c.alignment);
        // Given in every case but visible only on an axis the alignment leaves free: both axes for
        // 0, x alone for a text at 11.
        widget->SetItemOffset(0.05f, 0.07f);
        ASSERT_TRUE(widget->GetItemOffset(ox, oy));
        EXPECT_FLOAT_EQ(ox, c.x) << c.kind << " " << c.alignment;
        EXPECT_FLOAT_EQ(oy, c.y) << c.kind << " " << c.alignment;
        // Update puts the item where Draw does, so the item reacts where it is seen.
        item->SetPosition(0.0f, 0.0f);
        widget->Update(1234);
        EXPECT_EQ(item->updates, 1);
        EXPECT_FLOAT_EQ(item->GetX(), 0.1f + c.x);
        EXPECT_FLOAT_EQ(item->GetY(), 0.1f + c.y);
        // Back to the origin again, or the checks after Draw would pass on the place that Update
        // left.
        item->SetPosition(0.0f, 0.0f);
        widget->Draw();
        EXPECT_EQ(item->draws, 1);
        EXPECT_FLOAT_EQ(item->GetX(), 0.1f + c.x);
        EXPECT_FLOAT_EQ(item->GetY(), 0.1f + c.y);
    }
    // Negative offsets become 0: an item larger than its widget.
    auto widget = Plain(0.0f, 0.0f, 0.1f, 0.1f);
    // Centring 0.3 in 0.1 would start the item at (0.1 - 0.3) / 2 = -0.1, left of its widget. The
    // -1 put in ox and oy beforehand shows that the zeros were really written.
    widget->SetItem(new ProbeItem(ITEM_KIND_TEXT, 0.3f, 0.3f));
    float ox = -1.0f, oy = -1.0f;
    ASSERT_TRUE(widget->GetItemOffset(ox, oy));
    EXPECT_EQ(ox, 0.0f);
    EXPECT_EQ(oy, 0.0f);
}

TEST(WidgetTest, UpdateKeepsTheTimeAndAnInactiveWidgetDrawsNothing)
{
    auto widget = Plain(0.0f, 0.0f, 0.5f, 0.5f);
    // The time is kept even when there is no item to pass it to.
    widget->Update(1234); // no item
    EXPECT_EQ(widget->GetLastTime(), 1234u);
    auto* item = new ProbeItem(ITEM_KIND_TEXT, 0.1f, 0.1f);
    widget->SetItem(item);
    widget->Update(1300);
    EXPECT_EQ(widget->GetLastTime(), 1300u);
    EXPECT_EQ(item->updates, 1);
    widget->SetActive(false);
    widget->Draw();
    EXPECT_EQ(item->draws, 0);
}

// A widget that is not drawn does not update its item (a button there takes no
// click), nor does a container that is not drawn update its children, even one
// whose own flag was set again afterwards (a page shown inside a closed overlay).
TEST(WidgetTest, WhatIsNotDrawnIsNotUpdated)
{
    const struct {
        const char* what;
        bool containerActive, childActive;
        int updates;
    } cases[] = {
        { "both drawn", true, true, 1 },
        { "child not drawn", true, false, 0 },
        { "container not drawn", false, false, 0 },
        { "container not drawn, child set again", false, true, 0 },
    };
    for (const auto& c : cases) {
        CContainerWidget box("Box", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
        auto* child = new CWidget("Child", 0.25f, 0.25f, 0.5f, 0.5f, 0, -1, true, false);
        auto* item = new ProbeItem(ITEM_KIND_TEXT, 0.1f, 0.1f);
        child->SetItem(item);
        box.AddChild(child);
        // Must come before the child's own flag: a container passes its flag down, so the other
        // order would overwrite the child's and the last case would no longer test a child set
        // again.
        box.SetActive(c.containerActive);
        child->SetActive(c.childActive);
        box.Update(70);
        EXPECT_EQ(item->updates, c.updates) << c.what;
        // The container keeps the time in every case, even when it passes no update on.
        EXPECT_EQ(box.GetLastTime(), 70u) << c.what;
    }
}

TEST(WidgetTest, Layouts)
{
    auto make = [](std::initializer_list<std::pair<float, float>> sizes, bool resizable = true) {
        auto box = std::make_unique<CContainerWidget>("Box", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
        // Anchor 17 leaves a child at its own place, so any position other than 0.1 in the checks
        // below comes from the layout and not from the anchor.
        for (auto [w, h] : sizes)
            box->AddChild(new CWidget("C", 0.1f, 0.1f, w, h, 17, -1, resizable, false));
        return box;
    };
    // Flattens the children to width, height, width, height and so on, in the order they were
    // added.
    auto sizes = [](CContainerWidget& box) {
        std::vector<float> out;
        for (CWidget* child : box.GetChildren())
            out.insert(out.end(), { child->GetWidth(), child->GetHeight() });
        return out;
    };
    // The third child has no item, so its negative size survives being added and shows which axis
    // a layout writes. The list's array lives as long as this variable, so each block can use it
    // again.
    const std::initializer_list<std::pair<float, float>> three = { { 0.1f, 0.2f }, { 0.3f, 0.1f }, { -0.5f, -0.5f } };
    {
        auto box = make(three);
        // Layout 0 gives every child the greatest height, 0.2, and leaves the widths alone.
        EXPECT_TRUE(box->SetLayout(0));
        EXPECT_EQ(sizes(*box), (std::vector<float> { 0.1f, 0.2f, 0.3f, 0.2f, -0.5f, 0.2f }));
        EXPECT_EQ(box->GetLayout(), 0u);
    }
    {
        auto box = make(three);
        // Layout 1 gives every child the greatest width, 0.3. The result is false although the
        // sizes did change, so it cannot be read as "nothing was done".
        EXPECT_FALSE(box->SetLayout(1));
        EXPECT_EQ(sizes(*box), (std::vector<float> { 0.3f, 0.2f, 0.3f, 0.1f, 0.3f, -0.5f }));
    }
    {
        auto box = make(three);
        // Layout 2 does both: each child becomes 0.3 x 0.2, the greatest width and the greatest
        // height, though no single child had both to begin with.
        EXPECT_TRUE(box->SetLayout(2));
        EXPECT_EQ(sizes(*box), (std::vector<float> { 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.2f }));
    }
    {
        auto box = make(three, false); // children that are not resizable keep their sizes
        EXPECT_TRUE(box->SetLayout(2));
        EXPECT_EQ(sizes(*box), (std::vector<float> { 0.1f, 0.2f, 0.3f, 0.1f, -0.5f, -0.5f }));
    }
    {
        // Column: heights 0.2 and 0.4 leave 0.4, three gaps of 0.4 / 3.
        auto box = make({ { 0.1f, 0.2f }, { 0.3f, 0.4f } });
        // The first child lands at about 0.133 and the second at 0.133 + 0.2 + 0.133, about 0.467.
        // Only y is written; x keeps its 0.1.
        EXPECT_TRUE(box->SetLayout(3));
        const float gap = 0.4f / 3.0f;
        EXPECT_FLOAT_EQ(box->GetChildren()[0]->GetY(), gap);
        EXPECT_FLOAT_EQ(box->GetChildren()[1]->GetY(), gap + 0.2f + gap);
        EXPECT_FLOAT_EQ(box->GetChildren()[1]->GetX(), 0.1f);
    }
    {
        // Heights adding to 1 move nothing.
        auto box = make({ { 0.1f, 0.5f }, { 0.3f, 0.5f } });
        // With no space left to share, the children are not stacked either: both stay at 0.1
        // instead of going to 0 and 0.5.
        EXPECT_TRUE(box->SetLayout(3));
        EXPECT_FLOAT_EQ(box->GetChildren()[0]->GetY(), 0.1f);
        EXPECT_FLOAT_EQ(box->GetChildren()[1]->GetY(), 0.1f);
    }
    {
        // Row: widths 0.1 and 0.3 leave 0.6, gaps of 0.2.
        auto box = make({ { 0.1f, 0.2f }, { 0.3f, 0.4f } });
        // The second child comes after a gap, the first child and another gap: 0.2 + 0.1 + 0.2 =
        // 0.5.
        EXPECT_TRUE(box->SetLayout(4));
        EXPECT_FLOAT_EQ(box->GetChildren()[0]->GetX(), 0.2f);
        EXPECT_FLOAT_EQ(box->GetChildren()[1]->GetX(), 0.5f);
        EXPECT_FLOAT_EQ(box->GetChildren()[1]->GetY(), 0.1f);
    }
    {
        auto box = make(three);
        // An unknown layout is answered with false, but the number is stored all the same.
        EXPECT_FALSE(box->SetLayout(5));
        EXPECT_EQ(box->GetLayout(), 5u);
    }
    CWidget plain("P", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    // A plain widget reports 7 before any layout is set, and unlike the container it accepts a
    // number outside the known layouts.
    EXPECT_EQ(plain.GetLayout(), 7u);
    EXPECT_TRUE(plain.SetLayout(9));
}

TEST(WidgetTest, NamesChildrenAndEvents)
{
    CContainerWidget root("Root", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    auto* panel = new CContainerWidget("Panel", 0.0f, 0.0f, 0.5f, 0.5f, 0, -1, true, false);
    auto* exit = new CWidget("Exit", 0.9f, 0.9f, 0.05f, 0.05f, 0, -1, true, false);
    auto* other = new CWidget("Other", 0.0f, 0.0f, 0.05f, 0.05f, 0, -1, true, false);
    panel->AddChild(exit);
    root.AddChild(other);
    root.AddChild(panel);
    // The search goes down into nested containers and ignores case: "Exit" is found two levels
    // below the root by either spelling.
    EXPECT_EQ(root.FindByName("exit"), exit);
    EXPECT_EQ(root.FindByName("EXIT"), exit);
    EXPECT_EQ(root.FindByName("Root"), nullptr); // a container does not compare its own name
    EXPECT_EQ(root.FindByName("Panel"), nullptr); // nor does a nested one
    EXPECT_EQ(root.FindByName("Missing"), nullptr);

    root.SetActive(false);
    // The flag passes through the panel to reach a widget two levels down.
    EXPECT_FALSE(exit->IsActive());
    root.SetActive(true);

    // RemoveChild keeps the order and does not delete; a stranger changes nothing.
    auto* third = new CWidget("Third", 0.0f, 0.0f, 0.1f, 0.1f, 0, -1, true, false);
    root.AddChild(third);
    root.RemoveChild(panel);
    EXPECT_EQ(root.GetChildren(), (std::vector<CWidget*> { other, third }));
    root.RemoveChild(nullptr);
    // The panel is already out of the list but still alive, so this is the stranger that must
    // change nothing; two children remain.
    root.RemoveChild(panel);
    EXPECT_EQ(root.GetChildren().size(), 2u);
    EXPECT_EQ(panel->FindByName("exit"), exit);
    // Once removed, the panel belongs to the test. Its own child stayed with it, as the search
    // just before shows.
    delete panel;
}

TEST(WidgetTest, GrandchildHitInScreenFractions)
{
    CContainerWidget root("Root", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, true, false);
    auto* box = new CContainerWidget("Box", 0.5f, 0.5f, 0.5f, 0.5f, 0, -1, true, false);
    // Each level scales by its parent's size: Deep starts at 0.5 + 0.5 x 0.5 = 0.75 across and is
    // 0.5 x 0.5 = 0.25 wide; Leaf then starts at 0.75 + 0.5 x 0.25 = 0.875 and is 0.125 wide.
    auto* deep = new CContainerWidget("Deep", 0.5f, 0.0f, 0.5f, 0.5f, 0, -1, true, false);
    auto* leaf = new CWidget("Leaf", 0.5f, 0.5f, 0.5f, 0.5f, 0, -1, true, false);
    auto* item = new ProbeItem(ITEM_KIND_TEXT, 0.0f, 0.0f);
    leaf->SetItem(item);
    // Alignment 0 adds no centring, so the item's place below is the leaf's own corner.
    leaf->SetItemAlignment(0);
    deep->AddChild(leaf);
    box->AddChild(deep);
    root.AddChild(box);
    // Box covers [0.5, 1) on both axes, Deep [0.75, 1) x [0.5, 0.75), Leaf [0.875, 1) x [0.625, 0.75).
    const struct {
        float x, y;
        CWidget* hit;
    } cases[] = {
        { 0.9f, 0.7f, leaf }, { 0.8f, 0.7f, deep }, { 0.9f, 0.6f, deep }, { 0.6f, 0.6f, box },
        { 0.9f, 0.8f, box }, { 0.4f, 0.4f, &root }, { 1.0f, 0.7f, nullptr },
    };
    // The deepest widget under the point wins, and a container answers only where no child does.
    // At x = 1 even the root misses, because its right edge is outside.
    for (const auto& c : cases)
        EXPECT_EQ(root.HitTest(c.x, c.y), c.hit) << c.x << ", " << c.y;
    root.Draw();
    EXPECT_EQ(item->draws, 1);
    EXPECT_FLOAT_EQ(item->GetX(), 0.875f); // drawn at its absolute place
    EXPECT_FLOAT_EQ(item->GetY(), 0.625f);
    root.Update(50);
    EXPECT_EQ(item->updates, 1);
    EXPECT_EQ(leaf->GetLastTime(), 50u);
    // Every stored fraction is the widget's own again.
    const struct {
        CWidget* widget;
        float x, y, w, h;
    } stored[] = { { box, 0.5f, 0.5f, 0.5f, 0.5f }, { deep, 0.5f, 0.0f, 0.5f, 0.5f },
        { leaf, 0.5f, 0.5f, 0.5f, 0.5f } };
    // Hit tests, drawing and updates all work in screen fractions, so a value not put back would
    // be scaled again on the next pass and the widget would drift. The names in the output tell
    // which level failed.
    for (const auto& s : stored) {
        EXPECT_EQ(s.widget->GetX(), s.x) << s.widget->GetName();
        EXPECT_EQ(s.widget->GetY(), s.y) << s.widget->GetName();
        EXPECT_EQ(s.widget->GetWidth(), s.w) << s.widget->GetName();
        EXPECT_EQ(s.widget->GetHeight(), s.h) << s.widget->GetName();
    }
}

// For the tests that need a running core, for its string table or its back buffer; the WidgetTest
// cases above do without one.
class WidgetCoreTest : public ItemsFixture { };

TEST_F(WidgetCoreTest, HintKeys)
{
    // Without a core only the key is kept; setting the same key later changes nothing.
    CWidget early("Early", 0.0f, 0.0f, 0.1f, 0.1f, 0, 21, true, false);
    EXPECT_EQ(early.GetHintKey(), 21);
    EXPECT_EQ(early.GetHintText(), "");
    Start();
    // The core is there by now, but the key is the one already kept, so no look-up is made and the
    // text stays empty.
    early.SetCaptionKey(21);
    EXPECT_EQ(early.GetHintText(), "");
    EXPECT_FALSE(early.IsHintFound());

    const struct {
        int32_t key;
        const char* text;
        bool found;
    } cases[] = { { -1, "", false }, { 21, "Essai", true }, { 99, "", false }, { 0, "", false } };
    for (const auto& c : cases) {
        // With a core running, the constructor itself looks the key up. Of these keys only 21 has
        // a text; the others leave the text empty and the found flag false.
        CWidget widget("W", 0.0f, 0.0f, 0.1f, 0.1f, 0, c.key, true, false);
        EXPECT_EQ(widget.GetHintText(), c.text) << c.key;
        EXPECT_EQ(widget.IsHintFound(), c.found) << c.key;
    }
    CWidget widget("W", 0.0f, 0.0f, 0.1f, 0.1f, 0, 21, true, false);
    // Going back to no hint must clear both the text and the found flag that key 21 had set.
    widget.SetCaptionKey(-1);
    EXPECT_EQ(widget.GetHintText(), "");
    EXPECT_FALSE(widget.IsHintFound());
    EXPECT_EQ(widget.GetHintKey(), -1);
}

TEST_F(WidgetCoreTest, OutlineRectangleAndColours)
{
    Start("bUse32BitsScreen=1");
    // 640 x 480: left trunc(639 x 0.25 - 1) = 158, top trunc(479 x 0.25 - 1) = 118,
    // right trunc(639 x 0.75 + 1) = 480, bottom trunc(479 x 0.75 + 1) = 360.
    for (bool visible : { true, false }) {
        ClearBack();
        CWidget widget("Framed", 0.25f, 0.25f, 0.5f, 0.5f, 0, -1, true, true);
        // Hiding does not remove the outline, it only changes its colour: yellow for a visible
        // widget, red for a hidden one.
        widget.SetVisible(visible);
        widget.Draw();
        const uint32_t colour = visible ? 0xFFFF00u : 0xFF0000u;
        // A point on each of the four sides and two opposite corners, so the end pixels of the
        // lines are covered as well.
        for (auto [x, y] : { std::pair { 158, 200 }, { 480, 200 }, { 300, 118 }, { 300, 360 }, { 158, 118 },
                 { 480, 360 } })
            EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, colour) << x << ", " << y;
        // One pixel beyond each side, and 159 just inside the left one, must stay black: the
        // outline is one pixel thick there and does not fill the widget.
        for (auto [x, y] : { std::pair { 157, 200 }, { 159, 200 }, { 481, 200 }, { 300, 117 }, { 300, 361 } })
            EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, 0u) << x << ", " << y;
        // Draw must leave the back buffer unlocked, whichever colour it used.
        EXPECT_FALSE(Back()->IsLocked());
    }
    // Unframed or inactive: no outline.
    ClearBack();
    CWidget inactive("Framed", 0.25f, 0.25f, 0.5f, 0.5f, 0, -1, true, true);
    // Unlike hiding, this stops the outline altogether, even though the widget was created framed.
    inactive.SetActive(false);
    inactive.Draw();
    CWidget plain("Plain", 0.25f, 0.25f, 0.5f, 0.5f, 0, -1, true, false);
    plain.Draw();
    // One look is enough for both widgets: they share the rectangle used above, whose left side
    // ran through this pixel.
    EXPECT_EQ(Pixel(158, 200) & 0xFFFFFF, 0u);
}

} // namespace
