// The interface of a screen as the core drives it: created in three steps on
// its script, it owns the screen's widget tree ("Root"), turns the mouse into
// the item events "Enter", "Leave", "Clic", "Release" and "Drop" for the
// scripts and for its own event handler, carries the object the player drags,
// shows the hint of the widget under the mouse, plays dialogue lines, shows the
// shared message box over itself and keeps a short list of items by name.
#pragma once

#include "core/Item.h"
#include "core/Neighbours.h"
#include "core/ScriptObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CCore;
class CCoreSoundManager;
class CCoreWidgets;
class CWidget;

// Item events of the widgets (the parameter of 3 and 4 is the button: 1 left,
// 2 right; of 0 the dropped item).
enum : uint32_t {
    INTERFACE_EVENT_DROP = 0,
    INTERFACE_EVENT_ENTER = 1,
    INTERFACE_EVENT_LEAVE = 2,
    INTERFACE_EVENT_PRESS = 3,
    INTERFACE_EVENT_RELEASE = 4,
};

class CInterface : public CScriptObject {
public:
    using MessageBoxCallback = void (*)(int first, int button, uint32_t user);

    // The screen size the derived interface lays itself out for.
    explicit CInterface(uint32_t designWidth = 640, uint32_t designHeight = 480);
    // Closes the interface.
    ~CInterface() override;

    // The three creation steps on the interface's script file: Create makes
    // the sound manager, the root and hint widgets and loads the script under a
    // new handle; PostCreate runs the script's Initialize.
    using CScriptObject::Create;
    virtual bool PreCreate(const char* scriptFile);
    virtual bool Create(const char* scriptFile);
    virtual bool PostCreate(const char* scriptFile);
    // Close, then Create on the stored script file.
    virtual bool Recreate();
    // The interface whose script commands go to (SendCommandInterface): the one
    // whose script is running its Initialize, else `current` (the core's current
    // interface). A screen's script may thus ask its own screen while the screen
    // is being made, before the core shows it.
    static CInterface* CommandTarget(CInterface* current);

    void Close() override;
    // The frame's mouse handling, game time in milliseconds.
    void Update(uint32_t time) override;
    void Draw() override;
    void Release() override;
    void Refresh() override;

    // A dialogue line: its sound, named by the line's id, played once in `sounds`. The
    // speaker and the display mode are the derived interfaces'.
    virtual bool PlayDialog(
        const char* speaker, int32_t mode, uint32_t lineId, uint32_t* colour, CCoreSoundManager* sounds);
    // Replies offered to the player: the speaker, five numbers and two colours for the
    // derived interfaces.
    virtual bool PlayMultipleChoiceDialog(const char* speaker, int32_t b, int32_t c, int32_t d, int32_t e,
        int32_t f, uint32_t* first, uint32_t* second);
    virtual void StopDialog();
    virtual bool IsDialogPlaying() const { return m_dialogPlaying; }
    // A screen opens over this interface (a module starts, the menu shows): the
    // pointer is the screen's. An interface whose talk hid it shows it and takes it
    // again once it is current.
    virtual void GivePointerToScreen() {}
    // Whether the interface shows the game's dialogue lines itself; a screen that does
    // not (the menus, the journal, the galleries) leaves them to the game's interface
    // under it.
    virtual bool ShowsDialogue() const { return true; }
    // Escape over the screen: a screen whose way back is its own (not its script's)
    // takes it here and answers true; the others leave it to their script ("Keyboard",
    // "Esc").
    virtual bool TakeEscape() { return false; }

    // The named items (references: an item deleted by its owner leaves the list): at
    // most GetMaxItems, names unique (exact case).
    virtual bool AddItemByName(const char* name);
    virtual bool AddItem(CItem* item);
    virtual bool RemoveItem(const char* name);
    virtual void ClearItems() { m_items.clear(); }
    virtual CItem* FindItem(const char* name);
    // The next item's name, from the first with `restart`; null after the last.
    // The position is one for the whole program.
    virtual const char* EnumItemNames(bool restart);
    virtual bool HasItem(CItem* item);
    uint32_t GetMaxItems() const { return m_maxItems; }
    // Tests: the enumeration back to its start.
    static void ResetEnumeration();

    // An action run each frame until cleared (the documentation display's kind and id).
    virtual bool SetPendingAction(int32_t first, int32_t second);
    virtual bool UpdatePendingAction(uint32_t time);
    virtual bool DrawPendingAction();
    virtual bool ClearPendingAction();
    bool IsPendingActionArmed() const { return m_pendingArmed; }

    virtual bool ShowMessageHBox(int first, int kind, uint32_t textId, MessageBoxCallback callback,
        uint32_t user, uint32_t notifyHandle);
    virtual bool ShowMessageTBox(int first, int kind, const char* text, MessageBoxCallback callback,
        uint32_t user, uint32_t notifyHandle);
    virtual void CloseMessageBox();
    virtual void ShowDragged(bool shown);
    // The message box is shown over the screen.
    virtual bool IsMessageBoxShown() const { return m_messageBoxShown; }
    // Forgets the widget under the mouse, so that the next update sends a fresh "Enter".
    virtual void ClearHoveredWidget() { m_hovered = nullptr; }
    // Subtitles are shown with the videos.
    virtual bool GetSubtitleSwitch() const { return false; }

    // The dragged object: a widget "Dragged" holding the item at the cursor.
    // With an item while a drag is under way nothing changes (a drag whose item was
    // destroyed is over); null ends the drag. An item that the drag took from the
    // widget that owned it (SetDragSource) is the dragged widget's own while it is
    // dragged: every end of the drag (null here, UndoDrag, Close) puts it back in
    // that widget when the widget is empty, else deletes it. Any other item is only
    // let go, as it was given.
    virtual void SetDraggedItem(CItem* item);
    virtual CItem* GetDraggedItem();
    // Gives the object back to the widget it came from, which hears that its drag was
    // undone (CWidget::OnUndoDrag), or asks the scripts to ("UndoDrag").
    void UndoDrag();
    // An item event of a widget: the message box hears it first, then the widget.
    virtual void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter);
    // With false no widget of the interface is found under the mouse.
    void SetRootActive(bool active);

    CWidget* GetRoot() const { return m_root; }
    CWidget* GetHoveredWidget() const { return m_hovered; }
    CWidget* GetHintWidget() const { return m_hintShown ? m_hint : nullptr; }
    CWidget* GetDragSource() const { return m_dragSource; }
    bool IsHintShown() const { return m_hintShown; }
    uint32_t GetDesignWidth() const { return m_designWidth; }
    uint32_t GetDesignHeight() const { return m_designHeight; }
    // A command of the screen (the progress bar's, while a scene makes its items, and the
    // scripts' interface commands): its answer, null for a command the screen does not know.
    virtual const char* SendCommand(const char* command, const char* argument)
    {
        return (void)command, (void)argument, nullptr;
    }

    // The address of the current decor's sound-manager field.
    // The current decor's sound manager, as the decor's activation gave it; null once it is gone.
    void SetDecorSoundManager(CCoreSoundManager* manager) { m_decorSoundManager = manager; }
    CCoreSoundManager* GetDecorSoundManager() const { return m_decorSoundManager.Get(); }

protected:
    // The drag under way came from `source`: when the widget gives its item away it is
    // the drag's source, the dragged item is taken from it, and an item it owned is
    // the dragged widget's from then on.
    void SetDragSource(CWidget* source);
    // Runs the script's Initialize with this interface as the target of its commands.
    bool InitializeOwnScript();
    // The scripts that hear the widgets: the current scene's, then this
    // interface's when it is another one.
    void Notify(CWidget* widget, const char* event, CItem* item, const char* text);
    void UpdateMouse(CCore* core, CCoreWidgets* widgets, uint32_t time);
    void DrawHint(CCore* core, CCoreWidgets* widgets, float x, float y);
    // The message box's page out of the root, and into it.
    void DetachMessageBox();
    void AttachMessageBox();

    CWidget* m_root = nullptr;
    CWidget* m_hovered = nullptr;
    // The hovered widget belongs to the message box, built as the box's serial says.
    bool m_hoveredInBox = false;
    uint32_t m_hoveredSerial = 0;
    uint32_t m_hoverStart = 0;
    uint32_t m_hintDelay = 1000;
    bool m_hintShown = false;
    CWidget* m_hint = nullptr;
    uint32_t m_hintTextColour = 0xFFFFFFFF;
    uint32_t m_hintBackgroundColour = 0x80000000;
    bool m_keepMessageBox = false;
    bool m_messageBoxShown = false;
    CWidget* m_messageBoxPage = nullptr;
    bool m_rootReacts = true;
    CWidget* m_dragged = nullptr;
    CWidget* m_dragSource = nullptr;
    // The dragged widget owns its item, taken from the source that owned it.
    bool m_draggedOwned = false;
    uint32_t m_designWidth;
    uint32_t m_designHeight;
    // The named items still alive (the entries of deleted ones go first).
    const std::vector<CItemRef>& Items();

private:
    // Ends the drag under way (see SetDraggedItem).
    void EndDrag(CCoreWidgets* widgets);
    // The item in the widget a drag took it from, which hears that its drag was undone.
    static void GiveBack(CCoreWidgets* widgets, CWidget* source, CItem* item);

protected:

    std::vector<CItemRef> m_items;
    uint32_t m_maxItems = 8;
    bool m_pendingArmed = false;
    int32_t m_pendingFirst = 0;
    int32_t m_pendingSecond = -1;
    bool m_dialogPlaying = false;
    std::string m_dialogSoundName;
    CSoundManagerHandle m_decorSoundManager;
};
