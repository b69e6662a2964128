// The text input box: a one-line field that edits a text of at most 1023 bytes
// from the key queue while it has the keyboard focus, with a caret in insert or
// overwrite mode, drawn over a background sprite item; Enter hands the text to
// a callback. The load screen takes the name of a save with it.
#pragma once

#include "ui/ItemFrame.h"
#include "ui/KeyboardReceiverItem.h"

#include <cstddef>
#include <cstdint>

class CTextInputBox : public CKeyboardReceiverItem {
public:
    static constexpr int32_t kTextCapacity = 1024; // bytes, the terminating zero included
    static constexpr int32_t kLongestText = kTextCapacity - 1;
    using EnterCallback = void (*)(const char* text);

    CTextInputBox();
    ~CTextInputBox() override;

    // A maximum length of -1 is the longest; one below 0 or above it is
    // brought into range with a log line. The last argument has no effect.
    bool Create(const char* name, float x, float y, float width, float height, uint8_t font,
        uint32_t focusedColour, uint32_t unfocusedColour, uint32_t inactiveColour, int32_t maximumLength,
        bool unused = false);
    void Destroy() override;
    void Draw() override;
    // While active: the background, the mouse, the keys when focused.
    void Update(uint32_t time) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    // Takes the key queue's codes until it is empty or after Enter.
    void OnKeys(uint32_t time) override;

    void SetEnterCallback(EnterCallback callback) { m_enter = callback; }
    // At most the longest text is kept; the caret goes to its end.
    void SetText(const char* text);
    // Copies the text, cut to the buffer's size with its terminating zero;
    // returns the bytes copied without it (0 and nothing written for no buffer).
    size_t GetText(char* destination, size_t size) const;
    const char* GetTextBuffer() const { return m_text; }
    int32_t GetTextLength() const { return m_length; }
    float GetScroll() const { return 0.0f; }
    int32_t GetCaret() const { return m_caret; }
    int32_t GetMaximumLength() const { return m_maximumLength; }
    bool GetInsertMode() const { return m_insert; }
    void SetInsertMode(bool insert) { m_insert = insert; }
    // The box owns its background.
    void SetBackground(CItem* background);
    CItem* GetBackground() { return m_frame.background; }
    void FitToBackground();
    void SetMargins(float left, float top, float right, float bottom);
    // A press inside the box takes the focus and puts the caret at an end.
    void HandleMouse();

private:
    void Type(uint32_t character);
    void RemoveAt(int32_t index);

    EnterCallback m_enter = nullptr;
    char m_text[kTextCapacity] = {};
    int32_t m_length = 0;
    int32_t m_caret = 0;
    bool m_insert = true;
    uint8_t m_font = 0;
    uint32_t m_focusedColour = 0;
    uint32_t m_unfocusedColour = 0;
    uint32_t m_inactiveColour = 0;
    int32_t m_maximumLength = 0;
    bool m_caretShown = true;
    CItemFrame m_frame;
};
