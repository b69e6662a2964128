// Widgets: the layout and hit-test nodes of a screen. A widget shows at most one
// item (it owns an item that had no owner, else it holds a reference that the
// item's end clears), places it inside its own rectangle and passes drawing, updating and the
// display's release and refresh on to it; a container widget holds an ordered
// list of children whose places and sizes are fractions of the container, so a
// screen is a tree of widgets under its root container.
//
// Places and sizes are fractions of the parent container (of the screen for the
// root's children). A container works on each child in the child's absolute
// frame: it places the child (LayoutChild), scales it to the container, does the
// work and gives the child its own fractions back.
#pragma once

#include "core/Item.h"

#include <cstdint>
#include <string>
#include <vector>

// How a container places a child (LayoutChild), per axis: relative (parent
// start + parent size x child place), start, centre or end of the parent.
enum : uint32_t {
    WIDGET_ANCHOR_RELATIVE = 0,
    WIDGET_ANCHOR_CENTRE = 1,
    WIDGET_ANCHOR_LAST = 16, // above it the child's own place is taken as it stands
};

// How a widget places its item (GetItemOffset).
enum : uint32_t {
    WIDGET_ITEM_AT_OFFSET = 0, // the explicit item offset
    WIDGET_ITEM_CENTRED = 1,
    WIDGET_ITEM_BOTTOM = 11,
    WIDGET_ITEM_DEFAULT = 16,
};

// The outline colours of a framed widget, visible and hidden.
constexpr uint32_t WIDGET_FRAME_VISIBLE = 0xFFFFFF00u;
constexpr uint32_t WIDGET_FRAME_HIDDEN = 0xFFFF0000u;

class CWidget {
public:
    // A negative width or height stands for the item's own drawn size (taken
    // when the widget is added to a container). The hint key is a string-table
    // id, -1 for none.
    CWidget(const char* name, float x, float y, float w, float h, uint32_t anchor, int32_t hintKey, bool resizable,
        bool frame);
    // Deletes the item when it owns it.
    virtual ~CWidget();
    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

    // Nothing while inactive; else the outline when framed, then the item, placed.
    virtual void Draw();
    // The display's loss and restoration of surfaces.
    virtual void ReleaseItem();
    virtual void RefreshItem();
    // Never touches the item.
    virtual void SetPosition(float x, float y);
    virtual void Move(float dx, float dy);
    // False when not resizable.
    virtual bool Scale(float sx, float sy);
    virtual bool SetSize(float w, float h);
    // An event passed down the tree; the interface sends the item events this
    // way (event 0: an item was dropped, the parameter is the item).
    virtual void Broadcast(uint32_t event, uintptr_t parameter) { (void)event, (void)parameter; }
    // This widget when the point lies on its pixels (left and top edges in, right
    // and bottom out, each edge on its nearest pixel) and it is visible and draws
    // something (DrawsNothing); else null.
    // A button, or a sprite (but the ground of a container given a size of its own),
    // is found on the pixels it is drawn on instead; an item lent for a drag, where
    // it was drawn.
    virtual CWidget* HitTest(float x, float y);
    virtual void SetActive(bool active) { m_active = active; }
    // A drag that started on this widget was undone.
    virtual void OnUndoDrag() { }
    virtual void Update(uint32_t time);
    // Shows or hides the widget; its item stops or starts reacting with it.
    // True when the flag changed.
    virtual bool SetVisible(bool visible);
    // This widget when its name matches, ignoring case.
    virtual CWidget* FindByName(const char* name);
    // How a container arranges its children; a plain widget only keeps it.
    virtual bool SetLayout(uint32_t layout);
    // A container: a panel that holds other widgets.
    virtual bool IsPanel() const { return false; }

    // The scripts' notify switch (SetNotifyWidget): the item's enabled flag
    // follows it when it changes; the widget stays found under the mouse.
    // True when the flag changed.
    bool SetNotify(bool notify);
    bool GetNotify() const { return m_notify; }

    void OnItemEvent(uint32_t event, uintptr_t parameter) { Broadcast(event, parameter); }
    void SetShown(bool shown) { SetVisible(shown); }
    // Looks the hint text up in the core's string table (only the key without a core).
    void SetCaptionKey(int32_t key);
    // Lets go of the item, deleting it when the widget owns it; true when there was one.
    bool DeleteItem();
    // Shows the item (a previous one is let go as DeleteItem does): the widget
    // owns an item without an owner, and only refers to one that has its owner.
    void SetItem(CItem* item);
    CItem* GetItem() const { return m_item; }
    // The item is the widget's own: it goes with the widget.
    bool OwnsItem() const { return m_item && m_item->GetOwner() == this; }
    // Gives the item back without deleting it; an item the widget owned has no owner then.
    CItem* TakeItem();
    // Takes the item out for a drag: until an item comes back, the empty widget is
    // found where the item was drawn in it, the face the player took it from.
    CItem* LendItem();
    // A left press on a draggable widget with an item starts dragging it; a
    // widget that gives its item away lets go of it for the drag.
    void SetDraggable(bool draggable, bool givesItemAway = true)
    {
        m_draggable = draggable, m_givesItemAway = givesItemAway;
    }
    bool IsDraggable() const { return m_draggable; }
    bool GivesItemAway() const { return m_givesItemAway; }
    // Where the item stands inside the widget, by the item alignment; false without an item.
    bool GetItemOffset(float& ox, float& oy);
    // Moves the item where the item alignment puts it; false without an item.
    // Draw and Update both place it so, so it reacts where it is drawn.
    bool PlaceItem();
    void SetItemAlignment(uint32_t alignment) { m_itemAlignment = alignment; }
    uint32_t GetItemAlignment() const { return m_itemAlignment; }
    void SetItemOffset(float x, float y) { m_itemOffsetX = x, m_itemOffsetY = y; }

    const std::string& GetName() const { return m_name; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetWidth() const { return m_w; }
    float GetHeight() const { return m_h; }
    bool IsResizable() const { return m_resizable; }
    // The widget took its size from its item's drawn size.
    void SetSizedByItem() { m_sizedByItem = true; }
    // The widget is a place for an item (an inventory slot): without one, and none
    // lent for a drag, it draws nothing (DrawsNothing).
    void SetFoundByItemOnly(bool on = true) { m_foundByItemOnly = on; }
    // Whether the widget, visible, draws nothing at all where Draw would draw it
    // (inactive, or an empty place for an item): it is then found nowhere
    // (HitTest), so no press, hover or drop reaches it.
    virtual bool DrawsNothing() const { return !m_active || (!m_item && !m_lent && m_foundByItemOnly); }
    bool IsChanged() const { return m_changed; }
    void ClearChanged() { m_changed = false; }
    uint32_t GetAnchor() const { return m_anchor; }
    void SetAnchor(uint32_t anchor) { m_anchor = anchor; }
    bool IsActive() const { return m_active; }
    bool IsVisible() const { return m_visible; }
    const std::string& GetHintText() const { return m_hintText; }
    int32_t GetHintKey() const { return m_hintKey; }
    bool IsHintFound() const { return m_hintFound; }
    float GetPlacedX() const { return m_placedX; }
    float GetPlacedY() const { return m_placedY; }
    void SetPlaced(float x, float y) { m_placedX = x, m_placedY = y; }
    uint32_t GetLastTime() const { return m_lastTime; }
    bool HasFrame() const { return m_frame; }
    void SetFrame(bool frame) { m_frame = frame; }
    uint32_t GetLayout() const { return m_layout; }

protected:
    void DrawOutline();

    bool m_resizable;
    float m_x;
    float m_y;
    float m_w;
    float m_h;
    bool m_changed = true;
    uint32_t m_anchor;
    CItemRef m_item;
    uint32_t m_itemAlignment = WIDGET_ITEM_DEFAULT;
    float m_itemOffsetX = 0.0f;
    float m_itemOffsetY = 0.0f;
    std::string m_name;
    bool m_active = true;
    std::string m_hintText;
    int32_t m_hintKey = -1;
    bool m_hintFound = false;
    float m_placedX = 0.0f;
    float m_placedY = 0.0f;
    uint32_t m_lastTime = 0;
    bool m_frame;
    bool m_visible = true;
    bool m_notify = true;
    // Sets a flag that the item's enabled flag follows; true when it changed.
    bool SwitchWithItem(bool& flag, bool on);
    uint32_t m_layout = 7;
    bool m_draggable = false;
    bool m_givesItemAway = true;
    // The size was the item's drawn size (a negative size when added to a container).
    bool m_sizedByItem = false;
    bool m_foundByItemOnly = false;
    // The face of the item lent for a drag, in fractions from the widget's place
    // (it moves with the widget); empty when no item is lent.
    float m_lentLeft = 0.0f, m_lentTop = 0.0f, m_lentRight = 0.0f, m_lentBottom = 0.0f;
    bool m_lent = false;
    // The widget's place when it last placed its item.
    float m_itemOriginX = 0.0f, m_itemOriginY = 0.0f;
};

// Layouts of a container's children (SetLayout).
enum : uint32_t {
    WIDGET_LAYOUT_SAME_HEIGHT = 0,
    WIDGET_LAYOUT_SAME_WIDTH = 1,
    WIDGET_LAYOUT_SAME_SIZE = 2,
    WIDGET_LAYOUT_COLUMN = 3,
    WIDGET_LAYOUT_ROW = 4,
};

class CContainerWidget : public CWidget {
public:
    CContainerWidget(const char* name, float x, float y, float w, float h, uint32_t anchor, int32_t hintKey,
        bool resizable, bool frame);
    // Deletes every child, then the item.
    ~CContainerWidget() override;

    void Draw() override;
    void ReleaseItem() override;
    void RefreshItem() override;
    void Broadcast(uint32_t event, uintptr_t parameter) override;
    // Nothing while inactive, as Draw draws nothing of it then, whatever its
    // children's flags. Else the first child hit in list order, from the last
    // panel whose ground is drawn over the point (the children before it lie
    // under it), else the container's own test.
    CWidget* HitTest(float x, float y) override;
    void SetActive(bool active) override;
    void Update(uint32_t time) override;
    bool SetVisible(bool visible) override;
    // The first child (or descendant) of that name; the container's own name is not compared.
    CWidget* FindByName(const char* name) override;
    bool SetLayout(uint32_t layout) override;
    bool IsPanel() const override { return true; }

    // Takes the child (owned from then on) at the end of the list; a negative
    // size becomes its item's drawn size as a fraction of the container.
    void AddChild(CWidget* child);
    // Takes the child out of the list without deleting it.
    void RemoveChild(CWidget* child);
    // The child's placed position from its anchor; false for null.
    bool LayoutChild(CWidget* child);
    const std::vector<CWidget*>& GetChildren() const { return m_children; }
    // The children are tabs of the container's sprite: child k is found only where
    // frame k + 1, drawn where the sprite is, differs from frame 0 (the strip with
    // that tab lit); nowhere when it differs nowhere or is missing, or when the
    // child shows nothing there (it draws nothing, or it has no outline and its
    // item draws nothing: a tab without a title). Without a sprite, each child by
    // its own test.
    void FaceChildrenOnFrames(bool on = true) { m_facesOnFrames = on; }

private:
    // Whether the container is drawn and an opaque pixel of its sprite ground, or of
    // a panel's inside it, is drawn at the point.
    bool GroundShows(float x, float y);
    // The child at `index` when the point lies on it, by its tab or its own test.
    CWidget* HitChild(CWidget* child, size_t index, float x, float y);
    // Runs `work` on every child in its absolute frame, the child's own
    // fractions restored after each; stops at the first true answer.
    template <class Work> bool ForEachPlaced(Work work);

    std::vector<CWidget*> m_children;
    bool m_facesOnFrames = false;
};
