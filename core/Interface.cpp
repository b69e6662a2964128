/*
 * Runs one screen: its script, its widget tree, the mouse over that tree, the dragged item, the
 * hint and the shared message box. Each frame Update hit-tests the tree, or the box's page alone
 * while a box is shown, and sends what changed first to the scripts (Notify) and then to the box
 * and the widget (OnItemEvent). Either may rebuild or close the box in the middle of a frame, so
 * code that goes on using a box widget first compares the box's serial with the one read earlier.
 * Close takes everything down in an order that keeps borrowed items and the shared page out of the
 * deleted tree.
 */
#include "core/Interface.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/MsgBox.h"
#include "core/Neighbours.h"
#include "core/Scene.h"
#include "log/Log.h"
#include "platform/Input.h"

#include <vector>

namespace {

constexpr int32_t kDefaultCursor = 8;

CCoreWidgets* Widgets()
{
    return CoreGetNeighbours().widgets;
}

void SetCameraScreen(float left, float right, float top, float bottom)
{
    if (CCorePanorama* panorama = CoreGetNeighbours().panorama)
        panorama->SetCameraScreen(left, right, top, bottom);
}

} // namespace

CInterface::CInterface(uint32_t designWidth, uint32_t designHeight)
    : m_designWidth(designWidth)
    , m_designHeight(designHeight)
{
}

namespace {

// The interfaces whose scripts are running their Initialize (InitializeOwnScript),
// the innermost last; one deleted meanwhile leaves a null in its place.
std::vector<CInterface*>& Initialising()
{
    static std::vector<CInterface*> interfaces;
    return interfaces;
}

} // namespace

// An interface may be deleted by its own Initialize. Its entry is set to null rather than erased,
// so that the pop in InitializeOwnScript still removes the right one. The qualified call names
// this class's Close, since the derived part is already gone here.
CInterface::~CInterface()
{
    for (CInterface*& interface : Initialising())
        if (interface == this)
            interface = nullptr;
    CInterface::Close();
}

// While a script initialises, the innermost interface wins over `current`. If that one was deleted
// meanwhile the answer is null, not `current`, so callers must allow for null.
CInterface* CInterface::CommandTarget(CInterface* current)
{
    const std::vector<CInterface*>& initialising = Initialising();
    return initialising.empty() ? current : initialising.back();
}

bool CInterface::InitializeOwnScript()
{
    if (!m_scriptManager || m_scriptHandle == SCRIPT_NO_HANDLE)
        return false;
    // The script may delete this interface while it runs. Manager and handle are therefore copied
    // first, and no member is touched after the call.
    CScriptManager* scripts = m_scriptManager;
    const DWORD handle = m_scriptHandle;
    Initialising().push_back(this);
    const bool done = scripts->InitializeScript(handle);
    Initialising().pop_back();
    return done;
}

bool CInterface::PreCreate(const char*)
{
    return true;
}

// A false return undoes nothing: what was made so far stays until Close. Without a script file the
// handle remains SCRIPT_NO_HANDLE and creation still succeeds.
bool CInterface::Create(const char* scriptFile)
{
    CCore* core = GetCore();
    if (CCoreSound* sound = CoreGetNeighbours().sound) {
        m_soundManager = sound->NewSoundManager();
        if (!m_soundManager) {
            Log("Erreur ( CInterface \\ Create ) : Erreur allocation sound manager !\n");
            return false;
        }
        core->RegisterSoundManager(m_soundManager);
    }
    if (!CScriptObject::Create("Interface", "", 0.0f)) {
        Log("Erreur ( CInterface \\ Create ) : Erreur appel fonction de base !\n");
        return false;
    }
    if (CCoreWidgets* widgets = Widgets()) {
        m_root = widgets->NewContainer("Root", 0.0f, 0.0f, 1.0f, 1.0f);
        m_hint = widgets->NewWidget("Hint", 0.0f, 0.0f, 0.0f, 0.0f, 0);
    }
    m_scriptHandle = SCRIPT_NO_HANDLE;
    if (scriptFile && *scriptFile) {
        m_scriptFile = scriptFile;
        m_scriptHandle = CScriptManager::NewScriptHandle();
        if (!m_scriptManager->CreateScript(this, m_scriptHandle, scriptFile)) {
            Log("Erreur ( CInterface \\ Create ) : Erreur creation script !\n");
            return false;
        }
    }
    if (m_soundManager)
        m_soundManager->SetNotifyScript(m_scriptHandle);
    return true;
}

// The result of Initialize is dropped, so an interface without a script passes this step too.
bool CInterface::PostCreate(const char*)
{
    InitializeOwnScript();
    return true;
}

bool CInterface::Recreate()
{
    // A copy, so that the pointer given to Create does not point into m_scriptFile, which Create
    // assigns. PostCreate is not called here: running Initialize again is up to the caller.
    std::string file = m_scriptFile;
    Close();
    return Create(file.c_str());
}

// Can be called again on a closed interface, as the destructor may do: the pointers are null by
// then. The core may already be gone, so it is asked for with Existing and tested.
void CInterface::Close()
{
    CScriptObject::Close();
    CCore* core = CCore::Existing();
    if (m_soundManager) {
        // Notifications stop and the core forgets the manager before it is deleted, so that
        // neither is left with a dangling reference.
        m_soundManager->SetNotifyScript(SCRIPT_NO_HANDLE);
        if (core)
            core->UnRegisterSoundManager(m_soundManager);
        delete m_soundManager;
        m_soundManager = nullptr;
    }
    m_items.clear();
    CCoreWidgets* widgets = Widgets();
    // The drag first: an item it took goes back to its widget before the tree goes.
    if (widgets)
        EndDrag(widgets);
    if (widgets) {
        // The page belongs to the shared box and has to leave the root before the root is deleted.
        // m_messageBoxPage is null afterwards.
        DetachMessageBox();
        widgets->Delete(m_root);
        widgets->Delete(m_hint);
    }
    m_root = m_hint = nullptr;
    m_hintShown = false;
    // With m_keepMessageBox set the box outlives this screen, without a holder, and another
    // interface can attach its page.
    if (!m_keepMessageBox) {
        CMsgBox::Destroy();
        m_messageBoxShown = false;
    }
    m_messageBoxPage = nullptr;
    m_hovered = nullptr;
    m_dragged = nullptr;
    m_dragSource = nullptr;
}

void CInterface::Notify(CWidget* widget, const char* event, CItem* item, const char* text)
{
    CCore* core = CCore::Existing();
    CCoreWidgets* widgets = Widgets();
    if (!core || !widgets)
        return;
    const char* name = widget ? widgets->GetName(widget) : "";
    CScene* scene = core->GetCurrentScene();
    // Without a scene `first` is the interface's own handle, so the second test fails and the
    // script hears the event once, not twice. A null widget is reported with an empty name.
    const uint32_t first = scene ? scene->GetScriptHandle() : m_scriptHandle;
    CScriptManager* scripts = core->GetScriptManager();
    if (first != SCRIPT_NO_HANDLE)
        scripts->WidgetNotifyScript(first, name, event, item, text);
    if (m_scriptHandle != first && m_scriptHandle != SCRIPT_NO_HANDLE)
        scripts->WidgetNotifyScript(m_scriptHandle, name, event, item, text);
}

void CInterface::Update(uint32_t time)
{
    if (m_soundManager)
        m_soundManager->Update(time);
    CCore* core = CCore::Existing();
    CCoreWidgets* widgets = Widgets();
    if (core && widgets && m_root) {
        // A widget of a message box destroyed since the last frame is gone.
        if (m_hovered && m_hoveredInBox && m_hoveredSerial != CMsgBox::GetSerial())
            m_hovered = nullptr;
        // With the cursor hidden the widgets still advance, but there is no hit test and no event,
        // and the hovered widget stays as it was.
        if (!core->IsCursorVisible()) {
            widgets->Update(m_root, time);
        } else {
            UpdateMouse(core, widgets, time);
        }
    }
    if (m_pendingArmed)
        UpdatePendingAction(time);
}

void CInterface::UpdateMouse(CCore* core, CCoreWidgets* widgets, uint32_t time)
{
    // Widget coordinates are fractions of the display: a cursor at 320 on a display 640 wide gives
    // 0.5.
    const float x = float(g_CursorX) / float(core->GetDisplayWidth());
    const float y = float(g_CursorY) / float(core->GetDisplayHeight());
    // Both values are taken before any event goes out, so that `gone` can tell whether a handler
    // has replaced the box since the hit test.
    const bool inBox = m_messageBoxShown && m_messageBoxPage;
    const uint32_t serial = CMsgBox::GetSerial();
    CWidget* hit = widgets->HitTest(inBox ? m_messageBoxPage : m_root, x, y);
    // A widget of the box is gone once the scripts or the callback rebuilt or closed the box.
    auto gone = [&] { return inBox && serial != CMsgBox::GetSerial(); };

    if (hit != m_hovered) {
        CWidget* old = m_hovered;
        const bool oldInBox = m_hoveredInBox;
        // The new widget hears "Enter" before the old one hears "Leave", and m_hovered still names
        // the old one during both.
        if (hit) {
            m_hoverStart = 0;
            m_hintShown = false;
            Notify(hit, "Enter", widgets->GetItem(hit), "0");
            OnItemEvent(hit, INTERFACE_EVENT_ENTER, 0);
            core->SetCursor(kDefaultCursor);
        }
        if (old && !(oldInBox && serial != CMsgBox::GetSerial())) {
            m_hoverStart = 0;
            m_hintShown = false;
            Notify(old, "Leave", widgets->GetItem(old), "0");
            OnItemEvent(old, INTERFACE_EVENT_LEAVE, 0);
        }
        m_hovered = gone() ? nullptr : hit;
        m_hoveredInBox = inBox;
        m_hoveredSerial = serial;
    }
    if (gone())
        hit = nullptr;

    const CCore::SMouseLatch now = core->GetButtons();
    const CCore::SMouseLatch before = core->GetPreviousButtons();
    // Only a change since the previous frame counts, so holding the button sends nothing more.
    // Dragging goes by presses: one press picks the item up, the next one over a widget is the
    // "Drop". The drop does not end the drag here; that is left to those who hear it.
    if (hit && now.left != before.left) {
        if (now.left) {
            if (CItem* dragged = GetDraggedItem()) {
                CItem* targetItem = widgets->GetItem(hit);
                Notify(hit, "Drop", dragged, targetItem ? targetItem->GetName().c_str() : "");
                OnItemEvent(hit, INTERFACE_EVENT_DROP, uintptr_t(dragged));
            } else {
                Notify(hit, "Clic", widgets->GetItem(hit), "1");
                OnItemEvent(hit, INTERFACE_EVENT_PRESS, 1);
                // Asked for again because the handlers of the press may have changed the widget's
                // item or removed the box.
                CItem* item = gone() ? nullptr : widgets->GetItem(hit);
                if (item && widgets->IsDraggable(hit)) {
                    SetDraggedItem(item);
                    // Only a drag that took hold takes the item from its widget.
                    if (GetDraggedItem() == item)
                        SetDragSource(hit);
                }
            }
        } else {
            Notify(hit, "Release", widgets->GetItem(hit), "1");
            OnItemEvent(hit, INTERFACE_EVENT_RELEASE, 1);
        }
    }
    if (gone())
        hit = nullptr;
    if (hit && now.right != before.right) {
        Notify(hit, now.right ? "Clic" : "Release", widgets->GetItem(hit), "2");
        OnItemEvent(hit, now.right ? INTERFACE_EVENT_PRESS : INTERFACE_EVENT_RELEASE, 2);
    }

    // 0 means the delay has not begun: the first frame after a change of widget only stores the
    // time. With the default delay of 1000, a start at 5000 brings the hint from 6001 on, and only
    // if the widget has a caption.
    if (m_hoverStart == 0)
        m_hoverStart = time;
    else if (m_hovered && time - m_hoverStart > m_hintDelay)
        m_hintShown = widgets->GetCaption(m_hovered) != nullptr;
    // The tree hit-tested, unless the box went meanwhile.
    widgets->Update(inBox && !gone() && m_messageBoxShown ? m_messageBoxPage : m_root, time);
}

void CInterface::Draw()
{
    CCore* core = CCore::Existing();
    CCoreWidgets* widgets = Widgets();
    if (core && widgets && m_root) {
        widgets->Draw(m_root);
        const float x = float(g_CursorX) / float(core->GetDisplayWidth());
        const float y = float(g_CursorY) / float(core->GetDisplayHeight());
        // Drawn after the tree and before the hint, so the dragged item lies over the widgets and
        // the hint over both.
        if (GetDraggedItem() && widgets->IsActive(m_dragged)) {
            widgets->SetPosition(m_dragged, x, y);
            widgets->Draw(m_dragged);
        }
        CItem* item = m_hovered ? widgets->GetItem(m_hovered) : nullptr;
        if (m_hintShown && item && item->IsVisible() && widgets->GetCaption(m_hovered)
            && widgets->IsActive(m_hovered) && core->IsCursorVisible())
            DrawHint(core, widgets, x, y);
    }
    if (m_pendingArmed)
        DrawPendingAction();
}

void CInterface::DrawHint(CCore* core, CCoreWidgets* widgets, float x, float y)
{
    // The hint is rebuilt on each frame that shows it. m_hint is cleared at once because the
    // function may return without making a new one.
    widgets->Delete(m_hint);
    m_hint = nullptr;
    CItem* text = widgets->NewText(
        "Hint", widgets->GetCaption(m_hovered), 0, m_hintTextColour, 4, 0, -1.0f, -1.0f, 0, m_hintBackgroundColour);
    if (!text)
        return;
    const float w = text->GetWidth(), h = text->GetHeight();
    m_hint = widgets->NewWidget("Hint", 0.0f, 0.0f, w, h, 0);
    widgets->SetItem(m_hint, text);
    CItem* cursor = core->GetCurCursor();
    const float cw = cursor ? cursor->GetWidth() : 0.0f;
    const float ch = cursor ? cursor->GetHeight() : 0.0f;
    float hx = x + cw / 2.0f;
    float hy = y + ch;
    if (hy > 1.0f)
        hy = 1.0f;
    // Too wide on the right, the hint moves left to touch the edge: hx 0.97 with w 0.2 becomes
    // 0.8. A hint wider than the screen starts at 0.
    if (hx + w > 1.0f)
        hx = 1.0f - w;
    if (hx < 0.0f)
        hx = 0.0f;
    // Too low, it flips above the cursor: y 0.9, ch 0.05 and h 0.1 give hy 0.95, which becomes
    // 0.8, so the hint ends at 0.9, where the cursor begins.
    if (hy + h > 1.0f)
        hy = hy - (ch + h);
    if (hy < 0.0f)
        hy = ch;
    widgets->SetPosition(m_hint, hx, hy);
    widgets->Draw(m_hint);
}

void CInterface::SetDraggedItem(CItem* item)
{
    CCoreWidgets* widgets = Widgets();
    // A dragged widget whose item was destroyed holds nothing: a new drag replaces it.
    if (!widgets || (item && GetDraggedItem()))
        return;
    // Also clears away a dragged widget whose item is gone. The new drag begins as a loan; only
    // SetDragSource can make the item the dragged widget's own.
    EndDrag(widgets);
    if (item) {
        m_dragged = widgets->NewWidget("Dragged", 0.0f, 0.0f, 0.0f, 0.0f, 0);
        widgets->SetItem(m_dragged, item);
        widgets->SetActive(m_dragged, true);
    }
}

void CInterface::EndDrag(CCoreWidgets* widgets)
{
    if (m_dragged) {
        // Three endings: a borrowed item is taken out so that deleting the widget spares it; an
        // owned one returns to its source if that is empty; otherwise it stays and is deleted too.
        // The flag alone is not enough, since ownership may have changed during the drag.
        if (!m_draggedOwned || !widgets->OwnsItem(m_dragged))
            widgets->TakeItem(m_dragged);
        else if (m_dragSource && !widgets->GetItem(m_dragSource))
            GiveBack(widgets, m_dragSource, widgets->TakeItem(m_dragged));
        // An item still the dragged widget's goes with it.
        widgets->Delete(m_dragged);
    }
    m_dragged = nullptr;
    m_dragSource = nullptr;
    m_draggedOwned = false;
}

void CInterface::GiveBack(CCoreWidgets* widgets, CWidget* source, CItem* item)
{
    // An item without an owner is the source's own again.
    if (item) {
        widgets->SetItem(source, item);
        widgets->LayoutItem(source);
    }
    widgets->OnUndoDrag(source);
}

void CInterface::SetDragSource(CWidget* source)
{
    CCoreWidgets* widgets = Widgets();
    CItem* item = GetDraggedItem();
    if (!widgets || !item || !source || !widgets->GivesItemAway(source))
        return;
    // Stored even when the source no longer holds this item: UndoDrag needs to know where to
    // return it.
    m_dragSource = source;
    if (widgets->GetItem(source) != item)
        return;
    // Ownership has to be read before LendItem, which takes the item from the source.
    const bool owned = widgets->OwnsItem(source);
    widgets->LendItem(source);
    if (owned) {
        // The same item again: the dragged widget owns the item that the taking left without an owner.
        widgets->SetItem(m_dragged, item);
        m_draggedOwned = widgets->OwnsItem(m_dragged);
    }
}

CItem* CInterface::GetDraggedItem()
{
    CCoreWidgets* widgets = Widgets();
    return m_dragged && widgets ? widgets->GetItem(m_dragged) : nullptr;
}

void CInterface::UndoDrag()
{
    CCoreWidgets* widgets = Widgets();
    if (!m_dragged || !widgets)
        return;
    CItem* item = GetDraggedItem();
    if (m_dragSource && widgets->GivesItemAway(m_dragSource)) {
        // Kept in a local because ending the drag clears m_dragSource before GiveBack needs it.
        CWidget* source = m_dragSource;
        // Out of the dragged widget first, so that ending the drag leaves it whole.
        widgets->TakeItem(m_dragged);
        SetDraggedItem(nullptr);
        GiveBack(widgets, source, item);
        return;
    }
    // No source takes the item back, so the drag stays under way until a script ends it.
    Notify(nullptr, "UndoDrag", item, "1");
}

void CInterface::ShowDragged(bool shown)
{
    if (CCoreWidgets* widgets = Widgets(); widgets && m_dragged)
        widgets->SetActive(m_dragged, shown);
}

void CInterface::OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter)
{
    CCoreWidgets* widgets = Widgets();
    if (!widgets || !widget)
        return;
    if (m_messageBoxShown) {
        const uint32_t serial = CMsgBox::GetSerial();
        CMsgBox::OnItemEvent(widget, event, parameter);
        // The callback rebuilt the box: its widgets are gone.
        if (serial != CMsgBox::GetSerial())
            return;
    }
    widgets->OnItemEvent(widget, event, parameter);
}

void CInterface::SetRootActive(bool active)
{
    CCoreWidgets* widgets = Widgets();
    if (active != m_rootReacts && widgets && m_root)
        widgets->SetVisible(m_root, active);
    m_rootReacts = active;
}

void CInterface::DetachMessageBox()
{
    CCoreWidgets* widgets = Widgets();
    CWidget* page = CMsgBox::GetPage();
    // Another screen may hold the shared page by now; it is removed only from this root.
    // m_messageBoxShown is left to the callers.
    if (widgets && page && m_root && CMsgBox::GetHolder() == m_root) {
        widgets->RemoveChild(m_root, page);
        CMsgBox::SetHolder(nullptr);
    }
    m_messageBoxPage = nullptr;
}

bool CInterface::ShowMessageHBox(
    int first, int kind, uint32_t textId, MessageBoxCallback callback, uint32_t user, uint32_t notifyHandle)
{
    // The page shown leaves the root before the box destroys it.
    DetachMessageBox();
    CMsgBox::ShowMessageHBox(first, kind, textId, callback, user, notifyHandle);
    AttachMessageBox();
    // True even when no page could be attached; IsMessageBoxShown gives the real state.
    return true;
}

bool CInterface::ShowMessageTBox(
    int first, int kind, const char* text, MessageBoxCallback callback, uint32_t user, uint32_t notifyHandle)
{
    DetachMessageBox();
    CMsgBox::ShowMessageTBox(first, kind, text, callback, user, notifyHandle);
    AttachMessageBox();
    return true;
}

void CInterface::AttachMessageBox()
{
    m_keepMessageBox = false;
    CCoreWidgets* widgets = Widgets();
    CWidget* page = CMsgBox::GetPage();
    if (!widgets || !page || !m_root) {
        m_messageBoxShown = false;
        return;
    }
    // The page has one holder at a time, so it leaves another screen's root before joining this
    // one.
    if (CWidget* holder = CMsgBox::GetHolder(); holder && holder != m_root)
        widgets->RemoveChild(holder, page);
    widgets->AddChild(m_root, page);
    CMsgBox::SetHolder(m_root);
    m_messageBoxShown = true;
    m_messageBoxPage = page;
    CMsgBox::SetShown(true);
    // An empty rectangle for the panorama's camera while the box is up; CloseMessageBox sets the
    // full 0 to 1 range again.
    SetCameraScreen(0.0f, 0.0f, 0.0f, 0.0f);
}

void CInterface::CloseMessageBox()
{
    m_messageBoxShown = false;
    // Tested before DetachMessageBox, which clears m_messageBoxPage. A page that is no longer the
    // box's current one leaves the shared shown state alone.
    if (m_messageBoxPage && m_messageBoxPage == CMsgBox::GetPage())
        CMsgBox::SetShown(false);
    DetachMessageBox();
    SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
}
