// The load-game screen ("Charger" of the module factory): a picture, the list of
// the current profile's folder (its saves) with a scroll bar, a one-line text box
// that always shows the list's current line, and OK and Cancel, whose clicks go
// to the screen's interface script; what they do is the scripts' business.
// When the current line is one of the profile's numbered saves ("Save.001"), the
// screen shows that save's thumbnail beside the list, or a dark red field when
// the file does not read as a save; the scripts ask for the line's slot with the
// interface command "GetSlot".
#pragma once

#include "core/Interface.h"

#include <cstdint>
#include <string>

class CButtonItem;
class CJpegItem;
class CLoadScreen;
class CLstBoxItem;
class CSaveItem;
class CTextInputBox;

class CLoadScreenInterface : public CInterface {
public:
    // A screen over the game: the game's dialogue lines go to the game's interface.
    bool ShowsDialogue() const override { return false; }
    CLoadScreenInterface();
    ~CLoadScreenInterface() override;

    // The base, then the Cancel and OK buttons, which report to the interface script.
    bool Create(const char* scriptFile) override;
    // The buttons go, then the base; once.
    void Close() override;
    void Update(uint32_t time) override;
    void Draw() override;
    // "GetSlot" (any argument): the slot of the list's current line, "-1" when the line
    // names no listed save; no other command.
    const char* SendCommand(const char* command, const char* argument) override;
    // The buttons report their clicks themselves.
    void OnItemEvent(CWidget*, uint32_t, uintptr_t) override { }

    void SetScreen(CLoadScreen* screen) { m_screen = screen; }
    CLoadScreen* GetScreen() const { return m_screen; }
    CButtonItem* GetOk() const { return m_ok; }
    CButtonItem* GetCancel() const { return m_cancel; }

private:
    CLoadScreen* m_screen = nullptr;
    std::string m_answer;
    CButtonItem* m_cancel = nullptr;
    CButtonItem* m_ok = nullptr;
};

class CLoadScreen : public CScriptObject {
public:
    CLoadScreen() = default;
    // Close: the core deletes an ended module without closing it.
    ~CLoadScreen() override;

    // The module's script, the interface made current, the picture, the text box and
    // the list made anew, then the list filled; false only when the script cannot be made.
    bool Start() override;
    // The interface goes and the previous one is current again; the picture, the text
    // box and the list go. A second Close does nothing.
    void Close() override;
    // The text box, the list, then the text box given the list's current line; a new
    // current line that names a save reads its header and thumbnail.
    void Update(uint32_t time) override;
    void Draw() override;

    // The current profile's folder listed into the list ("*.*"), in name order; a
    // search that fails leaves it empty with a line. Always true.
    bool InitSaveList();

    // The slot of the save that the list's current line names in the profile's listing
    // ("Save.%03d" of a listed slot), else -1.
    int32_t GetSelectedSlot() const;
    // What the screen shows beside the list for the current line.
    enum class EPreview { None, Thumbnail, Unusable };
    EPreview GetPreview() const { return m_preview; }
    CSaveItem* GetPreviewItem() const { return m_thumbnail; }

    CLoadScreenInterface* GetInterface() const { return m_interface; }
    CInterface* GetPreviousInterface() const { return m_previous; }
    CJpegItem* GetBackground() const { return m_background; }
    // The text box and the list that every load screen shares (null until a start).
    static CTextInputBox* GetTextBox() { return s_textBox; }
    static CLstBoxItem* GetList() { return s_list; }
    // Tests: the shared text box and list deleted.
    static void ResetClass();

    // The module factory's maker of the row.
    static CScriptObject* Make(const char* interfaceScript);

private:
    void CreateTextBox();
    void CreateList();
    void UpdatePreview();
    void DrawPreview();

    CJpegItem* m_background = nullptr;
    CSaveItem* m_thumbnail = nullptr;
    EPreview m_preview = EPreview::None;
    int32_t m_previewSlot = -1;
    CInterface* m_previous = nullptr;
    CLoadScreenInterface* m_interface = nullptr;
    bool m_started = false;
    bool m_closed = false;

    static CTextInputBox* s_textBox;
    static CLstBoxItem* s_list;
};
