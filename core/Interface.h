// The interface of a screen as the core drives it: created in three steps on
// its script, released and refreshed around display rebuilds, the shared
// message box shown over it, its dragged object shown with the cursor, a short
// list of items addressed by name, a pending action and the dialogue lines.
#pragma once

#include "core/ScriptObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CCoreSoundManager;
class CItem;

class CInterface : public CScriptObject {
public:
    using MessageBoxCallback = void (*)(int first, int button, uint32_t user);

    // The three creation steps on the interface's script file. Create loads the
    // script under a new handle and runs its Initialize.
    virtual bool PreCreate(const char* scriptFile);
    virtual bool Create(const char* scriptFile);
    virtual bool PostCreate(const char* scriptFile);

    void Release() override;
    void Refresh() override;

    // A dialogue line: its sound, named by the line's id, played once in `sounds`.
    virtual bool PlayDialog(
        int32_t first, int32_t second, uint32_t lineId, uint32_t* colour, CCoreSoundManager* sounds);
    virtual void StopDialog();
    virtual bool IsDialogPlaying() const { return m_dialogPlaying; }

    // The named items (not owned): at most GetMaxItems, names unique (exact case).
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
    virtual bool IsMessageBoxShown() const { return false; }
    // Forgets the widget under the mouse, so that the next update sends a fresh "Enter".
    virtual void ClearHoveredWidget() { }
    // Subtitles are shown with the videos.
    virtual bool GetSubtitleSwitch() const { return false; }
    // A command of the screen (the progress bar's, while a scene makes its items).
    virtual bool SendCommand(const char* command, const char* argument)
    {
        return (void)command, (void)argument, false;
    }

    // The address of the current decor's sound-manager field.
    void SetDecorSoundManager(CCoreSoundManager** field) { m_decorSoundManager = field; }
    void ClearDecorSoundManager(CCoreSoundManager** field);
    CCoreSoundManager** GetDecorSoundManager() const { return m_decorSoundManager; }

protected:
    std::vector<CItem*> m_items;
    uint32_t m_maxItems = 8;
    bool m_pendingArmed = false;
    int32_t m_pendingFirst = 0;
    int32_t m_pendingSecond = -1;
    bool m_dialogPlaying = false;
    std::string m_dialogSoundName;
    CCoreSoundManager** m_decorSoundManager = nullptr;
};
