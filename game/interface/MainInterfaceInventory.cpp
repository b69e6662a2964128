// The in-game interface's inventory (the item list's objects in sixteen slots,
// two rows shown, scrolled by one row with an animation), the magnifying glass
// and the zoom zone.
#include "core/Core.h"
#include "core/Item.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/MainInterface.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <strings.h>

namespace {

// Slots are numbered row by row: index = row * kColumns + column, so slot 6 is row 1, column 2.
// The row loops reach index 15, so m_tree.slots needs at least kRows * kColumns entries.
constexpr int32_t kRows = 4;
constexpr int32_t kColumns = 4;
constexpr int32_t kShownRows = 2;
// The top of the transparency scale used here: fades count from 0 up to this level, or down from
// it.
constexpr int32_t kOpaque = 31;
// The inventory container's place: its top for the first visible row, and a row's height.
constexpr float kTop = 0.02f;
// With row 1 at the top of the view the container stands at 0.02 - 0.391 = -0.371, so row 0 lies
// above its usual place.
constexpr float kRowHeight = 0.391f;
// A scroll lasts 0.8 s; the incoming row fades in 1.8 times faster downwards.
constexpr double kScrollTime = 0.8;
constexpr double kDownwardsFade = 1.8;


// Compares exactly three characters, so the prefix must be three long. A shorter name simply fails
// to match, and a null widget gives false.
bool NamePrefix(const CWidget* widget, const char* prefix)
{
    return widget && widget->GetName().compare(0, 3, prefix) == 0;
}

} // namespace

CWidget* CMainInterface::GetInventorySlot(int32_t index) const
{
    return index >= 0 && index < kSlots ? m_tree.slots[size_t(index)] : nullptr;
}

// Goes by the name alone; SlotIndex is the test for a widget that really is one of m_tree.slots.
bool CMainInterface::IsInventorySlot(const CWidget* widget)
{
    return NamePrefix(widget, "Obj");
}

bool CMainInterface::IsSpellSlot(const CWidget* widget)
{
    return NamePrefix(widget, "Spl");
}

// ---- slots ----------------------------------------------------------------------------------------

int32_t CMainInterface::SlotIndex(const CWidget* slot) const
{
    const auto found = std::find(m_tree.slots.begin(), m_tree.slots.end(), slot);
    // The null test matters even after a successful search: a null slot would match an entry of
    // the array that has no widget.
    return slot && found != m_tree.slots.end() ? int32_t(found - m_tree.slots.begin()) : -1;
}

// Compares pointers, not names. A null item ends the loop at once; otherwise it would match the
// first empty slot.
int32_t CMainInterface::SlotOf(const CItem* item) const
{
    for (int32_t i = 0; item && i < kSlots; ++i)
        if (m_tree.slots[size_t(i)] && m_tree.slots[size_t(i)]->GetItem() == item)
            return i;
    return -1;
}

// An item still in the slot is let go without being returned, so a caller that needs it must use
// TakeOutOfSlot first. A null item leaves the slot empty, with -1 for no caption.
void CMainInterface::PutInSlot(int32_t index, CItem* item)
{
    CWidget* slot = GetInventorySlot(index);
    if (!slot)
        return;
    // The slot was emptied first: setting an item never deletes the one before.
    slot->TakeItem();
    slot->SetItem(item);
    slot->SetItemAlignment(WIDGET_ITEM_DEFAULT);
    slot->SetCaptionKey(item ? item->GetLocationText() : -1);
}

// The caption stays when an object merely goes into the hand, as in TakeFromSlot, and is cleared
// when the slot is emptied for good. A bad index and an empty slot both give null.
CItem* CMainInterface::TakeOutOfSlot(int32_t index, bool keepCaption)
{
    CWidget* slot = GetInventorySlot(index);
    if (!slot)
        return nullptr;
    CItem* item = slot->TakeItem();
    slot->SetItemAlignment(WIDGET_ITEM_DEFAULT);
    if (!keepCaption)
        slot->SetCaptionKey(-1);
    return item;
}

bool CMainInterface::PlaceInFreeSlot(CItem* item)
{
    int32_t index = 0;
    // Entries without a widget are passed over like occupied ones. When index reaches kSlots there
    // is no room, and nothing has been changed.
    while (index < kSlots && (!m_tree.slots[size_t(index)] || m_tree.slots[size_t(index)]->GetItem()))
        ++index;
    if (index == kSlots)
        return false;
    PutInSlot(index, item);
    // Still until taken in hand, from its first frame.
    if (auto* sprite = dynamic_cast<CSprItem*>(item)) {
        sprite->EnableAnim(false);
        if (sprite->GetFrameCount() > 0)
            sprite->SetFrame(0);
    }
    const int32_t row = index / kColumns;
    m_lastUsedRow = std::max(m_lastUsedRow, row);
    // An object landing in slot 9 is in row 2; with rows 0 and 1 shown the step is 2, and
    // ScrollInventory limits it so that rows 1 and 2 show. The step is at least 2 here, so the
    // view jumps without animation.
    if (row >= m_firstRow + kShownRows)
        ScrollInventory(row - m_firstRow);
    return true;
}

// ---- the list's operations --------------------------------------------------------------------

bool CMainInterface::AddItem(CItem* item)
{
    // The list decides first: if it refuses the object, no slot and no sprite is touched.
    if (!CInterface::AddItem(item))
        return false;
    m_lastTaken = item;
    // The tool bar's opening fades the objects in.
    if (CSprItem* sprite = LoadedSprite(item))
        sprite->SetTransparency(m_toolBarShown ? kOpaque : 0);
    // False here means that no slot was free; the list has accepted the object by then.
    return PlaceInFreeSlot(item);
}

bool CMainInterface::RemoveItem(const char* name)
{
    // The list tells names apart by their exact case: the slot of that very object empties.
    CItem* removed = FindItem(name);
    // The object was looked up before this call because the list no longer finds the name
    // afterwards. From here on the pointer is only compared in SlotOf, never followed.
    if (!CInterface::RemoveItem(name))
        return false;
    if (const int32_t slot = SlotOf(removed); slot >= 0)
        TakeOutOfSlot(slot, false);
    // One pass closes the gap: every later object moves back a slot.
    for (int32_t i = 0; i + 1 < kSlots; ++i) {
        // With A, B, C, D in slots 0 to 3 and B removed, i = 1 brings C back, i = 2 brings D back,
        // and i = 3 finds slot 4 empty. Going upwards matters: each move opens the gap that the
        // next one fills.
        CWidget* slot = m_tree.slots[size_t(i)];
        if (!slot || slot->GetItem())
            continue;
        if (CItem* next = TakeOutOfSlot(i + 1, false))
            PutInSlot(i, next);
    }
    // Removing the very last object takes m_lastUsedRow to -1; PlaceInFreeSlot raises it to 0
    // again with the next one.
    if (m_lastUsedRow >= 0 && !IsInventoryRowUsed(m_lastUsedRow)) {
        --m_lastUsedRow;
        // Nine objects viewed from row 1 fill rows 1 and 2. Removing one empties row 2, so the
        // last row becomes 1, equal to the first shown, and the view would have an empty second
        // row.
        if (m_firstRow == m_lastUsedRow) {
            // Back at once to a view that shows the last row.
            const bool animated = m_animatedScrolling;
            m_animatedScrolling = false;
            // A step of 0 is used for the limits in ScrollInventory: with first and last row both
            // 1, the first becomes 0. It also refreshes the rows, hence the early return.
            ScrollInventory(0);
            m_animatedScrolling = animated;
            return true;
        }
    }
    RefreshInventoryRows();
    return true;
}

void CMainInterface::ClearItems()
{
    // The slots let go of their objects before the list is cleared, so that none keeps a pointer
    // to an object the list has dropped.
    for (int32_t i = 0; i < kSlots; ++i)
        TakeOutOfSlot(i, false);
    CInterface::ClearItems();
    m_firstRow = 0;
    m_lastUsedRow = 0;
    RefreshInventoryRows();
}

// Emptying the hand also clears the corner display. Code that wants to show something there must
// therefore empty the hand first.
void CMainInterface::SetDraggedItem(CItem* item)
{
    CInterface::SetDraggedItem(item);
    if (!item && m_tree.infoZone)
        m_tree.infoZone->Clear();
}

// ---- rows and scrolling -------------------------------------------------------------------------

bool CMainInterface::IsInventoryRowUsed(int32_t row) const
{
    if (row < 0 || row >= kRows)
        return false;
    for (int32_t c = 0; c < kColumns; ++c) {
        const CWidget* slot = m_tree.slots[size_t(row * kColumns + c)];
        if (slot && slot->GetItem())
            return true;
    }
    return false;
}

// The range test sits in the loop condition, so a row outside 0 to 3 is ignored. Slot and object
// each have their own visibility, and both are set.
void CMainInterface::ShowInventoryRow(int32_t row, bool on)
{
    for (int32_t c = 0; c < kColumns && row >= 0 && row < kRows; ++c) {
        CWidget* slot = m_tree.slots[size_t(row * kColumns + c)];
        if (!slot)
            continue;
        if (CItem* object = slot->GetItem())
            object->SetVisible(on);
        slot->SetActive(on);
        slot->SetVisible(on);
    }
}

// Besides setting the level, this turns the slots active and their objects visible again: the
// outgoing row was just hidden by RefreshInventoryRows and has to be drawn while it fades.
void CMainInterface::SetInventoryRowTransparency(int32_t row, int32_t level)
{
    for (int32_t c = 0; c < kColumns && row >= 0 && row < kRows; ++c) {
        CWidget* slot = m_tree.slots[size_t(row * kColumns + c)];
        if (!slot)
            continue;
        slot->SetActive(true);
        if (CItem* object = slot->GetItem()) {
            object->SetVisible(true);
            if (CSprItem* sprite = LoadedSprite(object))
                sprite->SetTransparency(level);
        }
    }
}

// Brings rows and scroll buttons in line with m_firstRow and m_lastUsedRow, so it has to follow a
// change to either. With the last used row at 2, the down button shows from row 0 (1 < 2) but not
// from row 1 (2 < 2), where row 2 is already in view.
void CMainInterface::RefreshInventoryRows()
{
    for (int32_t row = 0; row < kRows; ++row)
        ShowInventoryRow(row, row >= m_firstRow && row < m_firstRow + kShownRows);
    // A scroll button is found under the mouse and drawn while there is somewhere to scroll to.
    const struct {
        CWidget* widget;
        bool on;
    } buttons[] = { { m_tree.scrollUp, m_firstRow > 0 }, { m_tree.scrollDown, m_firstRow + 1 < m_lastUsedRow } };
    for (const auto& button : buttons) {
        if (!button.widget)
            continue;
        button.widget->SetVisible(button.on);
        if (CItem* item = button.widget->GetItem())
            item->SetVisible(button.on);
    }
}

void CMainInterface::ScrollInventory(int32_t delta)
{
    const int32_t old = m_firstRow;
    m_firstRow += delta;
    if (m_firstRow <= 0) {
        m_firstRow = 0;
    } else if (m_firstRow >= m_lastUsedRow) {
        // The last used row belongs at the bottom of the two shown, so the first stops one above
        // it. With a last row of 0 this gives -1, and the old value is kept instead.
        m_firstRow = m_lastUsedRow - 1;
        if (m_firstRow < 0)
            m_firstRow = old;
    }
    // Animates a single-row step that really moved the view. Larger steps, or steps stopped by a
    // limit, go on to the direct placement below.
    if ((delta == 1 || delta == -1) && m_animatedScrolling && m_firstRow != old) {
        RefreshInventoryRows();
        m_scroll.running = true;
        m_scroll.start = CCore::ClockNow();
        m_scroll.direction = delta;
        // Down from row 0 to 1, row 2 comes in and row 0 goes out; up from 1 to 0, row 0 comes in
        // and row 2 goes out. m_firstRow already holds the new value here.
        m_scroll.incoming = delta == 1 ? m_firstRow + 1 : m_firstRow;
        m_scroll.outgoing = delta == 1 ? m_firstRow - 1 : m_firstRow + 2;
        return;
    }
    if (m_tree.inventory)
        m_tree.inventory->SetPosition(m_tree.inventory->GetX(), kTop - kRowHeight * float(m_firstRow));
    RefreshInventoryRows();
}

// Advances a scroll started by ScrollInventory and has to be called repeatedly while it runs.
// Progress comes from the clock, so the pace doesn't depend on how often that is.
void CMainInterface::StepInventoryScroll()
{
    if (!m_scroll.running)
        return;
    const double now = CCore::ClockNow();
    const double elapsed = now - m_scroll.start;
    CContainerWidget* inventory = m_tree.inventory;
    if (elapsed > kScrollTime) {
        // The last step may have stopped short of the full distance, so the container is put at
        // its exact place and the outgoing row is hidden.
        m_scroll.running = false;
        m_scroll.start = now;
        if (inventory)
            inventory->SetPosition(inventory->GetX(), kTop - kRowHeight * float(m_firstRow));
        RefreshInventoryRows();
        return;
    }
    // The container slides by one row while the rows cross-fade.
    const double f = elapsed * kOpaque / kScrollTime;
    // f goes from 0 to 31 over the scroll. Moving down to row 1, f = 0 gives the old place 0.02, f
    // = 15.5 gives 0.02 - 0.391 * 0.5 = -0.1755, and f = 31 gives -0.371.
    if (inventory)
        inventory->SetPosition(inventory->GetX(),
            float(kTop - kRowHeight * (m_firstRow - (kOpaque - f) * m_scroll.direction / kOpaque)));
    // Downwards, f = 10 gives level 18, and the limit of 31 is reached after about 0.44 s; without
    // the cap the outgoing row's level would fall below 0.
    const double level = std::min<double>(m_scroll.direction == 1 ? f * kDownwardsFade : f, kOpaque);
    const int32_t n = int32_t(std::trunc(level));
    SetInventoryRowTransparency(m_scroll.incoming, n);
    SetInventoryRowTransparency(m_scroll.outgoing, kOpaque - n);
}

// ---- the hand -------------------------------------------------------------------------------------

CWidget* CMainInterface::FindInventorySlot(const char* name) const
{
    // Case is ignored here, unlike in the list. An object held in the hand has left its slot and
    // is not found.
    for (CWidget* slot : m_tree.slots) {
        CItem* object = slot ? slot->GetItem() : nullptr;
        if (object && name && strcasecmp(object->GetName().c_str(), name) == 0)
            return slot;
    }
    return nullptr;
}

// True means the slot held an object, even if that object was inactive and stayed where it was;
// false means an empty slot or a widget that is no slot.
bool CMainInterface::TakeFromSlot(CWidget* slot)
{
    const int32_t index = SlotIndex(slot);
    CItem* object = index >= 0 ? slot->GetItem() : nullptr;
    if (!object)
        return false;
    if (object->IsActive()) {
        SetDraggedItem(object);
        // If the hand did not take the object, the slot is left as it is, so the object is not
        // lost from both.
        if (GetDraggedItem() != object)
            return true;
        if (m_tree.infoZone)
            m_tree.infoZone->ShowItem(object, true);
        SetDragSource(slot);
        TakeOutOfSlot(index, true);
        AnimateToolBar(false);
    }
    return true;
}

void CMainInterface::DropOnInventorySlot(CWidget* slot, CItem* dropped)
{
    if (SlotIndex(slot) >= 0)
        DropInInventory(slot->GetItem(), dropped);
}

// The glass is handled first, because it inspects the object in the slot, whereas anything else
// needs an empty one. A refused drop returns with the hand unchanged.
void CMainInterface::DropInInventory(CItem* object, CItem* dropped)
{
    if (!dropped)
        return;
    if (IsMagnifyingGlassSprite(dropped)) {
        // The name over the description, or the description alone when both are one text.
        if (object) {
            const int32_t name = object->GetLocationText(), description = object->GetDescriptionText();
            Zoom(object, false,
                name != description ? GetText(name) + "\r\n" + GetText(description) : GetText(description));
        }
        return;
    }
    if (IsSpellObject(dropped) || object)
        return;
    // An object new to the list gets its slot through AddItem; one already listed must only be put
    // back, or it would be entered twice.
    if (!HasItem(dropped)) {
        AddItem(dropped);
        SetDraggedItem(nullptr);
        return;
    }
    // An object of the inventory taken in hand goes back into a slot: its own
    // when it came from one, else the first free one.
    if (IsInventorySlot(m_dragSource) && !m_dragSource->GetItem() && GetDraggedItem() == dropped) {
        UndoDrag();
        return;
    }
    // An object that still has a slot is not placed again, which keeps it from showing in two
    // slots.
    if (SlotOf(dropped) < 0)
        PlaceInFreeSlot(dropped);
    SetDraggedItem(nullptr);
}

// ---- the magnifying glass ---------------------------------------------------------------------

bool CMainInterface::IsMagnifyingGlass(const CWidget* widget) const
{
    return widget && widget == m_tree.glass;
}

bool CMainInterface::IsMagnifyingGlassSprite(const CItem* item) const
{
    return item && item == m_tree.glassSprite;
}

// Switches the zones, the frieze and the commands together with m_magnifyingGlass. Turning the
// mode off also resets the cursor and ends the loan made by Zoom; turning it on leaves the cursor
// to PickUpMagnifyingGlass.
void CMainInterface::SetMagnifyingGlassMode(bool on)
{
    if (m_tree.zoomZone)
        m_tree.zoomZone->SetActive(on);
    if (m_tree.description)
        m_tree.description->SetActive(on);
    if (m_frieze)
        m_frieze->SetVisible(on);
    m_magnifyingGlass = on;
    if (!on) {
        if (CCore* core = CCore::Existing()) {
            core->ReleaseCursor();
            core->SetObjectCursor(core->FindItem(kMenuCursor));
        }
        if (m_tree.zoom) {
            // The object must be fetched before Lend(nullptr), after which the zoom zone no longer
            // gives access to it.
            if (CItem* shown = m_tree.zoom->GetItem())
                shown->SetVisible(true);
            m_tree.zoom->Lend(nullptr);
        }
        if (m_tree.descriptionText)
            m_tree.descriptionText->SetText("");
    }
    // The journal, the menu and the documentation base cannot be clicked while the glass is in use.
    if (m_tree.commands) {
        const auto& commands = m_tree.commands->GetChildren();
        // Relies on those three being the first children of the commands container, so the order
        // in which they are added matters.
        for (size_t i = 0; i < commands.size() && i < 3; ++i)
            commands[i]->SetVisible(!on);
    }
}

void CMainInterface::PickUpMagnifyingGlass()
{
    if (CCore* core = CCore::Existing())
        core->SetObjectCursor(m_glassCursor);
    SetMagnifyingGlassMode(true);
}

void CMainInterface::PutBackMagnifyingGlass()
{
    UndoDrag();
    SetMagnifyingGlassMode(false);
    if (CCore* core = CCore::Existing())
        core->ClearLeftButton();
}

// The zone borrows the item, which stays with its slot or spell. The text is replaced on each
// call, so an empty one wipes the previous description.
void CMainInterface::Zoom(CItem* item, bool animating, const std::string& text)
{
    if (m_tree.zoom) {
        m_tree.zoom->Lend(item);
        m_tree.zoom->SetAnimating(animating);
    }
    if (m_tree.descriptionText)
        m_tree.descriptionText->SetText(text.c_str());
}

std::string CMainInterface::GetText(int32_t id)
{
    CCore* core = CCore::Existing();
    return core ? core->GetStringManager().GetString(uint32_t(id)) : "";
}

void CMainInterface::DisplayBaseDocIcon()
{
    // The hand is dealt with first, since emptying it through SetDraggedItem clears the corner and
    // could wipe the icon.
    UndoDrag();
    if (m_tree.infoZone)
        m_tree.infoZone->ShowBaseDocIcon();
}
