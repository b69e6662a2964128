// The shared message box: a centred page with a background sprite, a text and
// up to three sprite buttons with captions from the string table. One box at a
// time for the whole program; the interface that shows it puts its page in its
// widget tree, and a released button calls the box's callback with its number.
#pragma once

#include <cstdint>
#include <string>

class CItem;
class CWidget;

class CMsgBox {
public:
    using Callback = void (*)(int first, int button, uint32_t user);

    // A button the kinds can use: its caption's string-table key (-1: no
    // button) and its sprite file.
    struct SButton {
        int32_t captionKey = -1;
        std::string spriteFile;
    };
    enum { BUTTON_L1, BUTTON_R1, BUTTON_L2, BUTTON_R2, BUTTON_DESCRIPTORS };

    // Kinds: 0 one button (none with a literal text), 1 and 2 two buttons, 3
    // three; 4 or more shows nothing and only keeps the callback data. A
    // notify handle of 0 stands for the current interface's script.
    static void ShowMessageHBox(
        int first, int kind, uint32_t textId, Callback callback, uint32_t user, uint32_t notifyHandle);
    static void ShowMessageTBox(
        int first, int kind, const char* text, Callback callback, uint32_t user, uint32_t notifyHandle);
    // Builds the page (an existing one is destroyed first). The buttons are
    // given as three descriptors, a key of -1 leaving the button out.
    static void Init(const char* text, const char* background, const SButton* buttons[3]);
    // The same with the text of a string-table id; nothing without it.
    static void InitByHandle(uint32_t textId, const char* background, const SButton* buttons[3]);
    // Deletes the page with everything in it, taken out of the tree that held it.
    static void Destroy();

    // The box's page: updated with the game time in milliseconds, and drawn over
    // everything (nothing without a page).
    static void Update(uint32_t time);
    static void Draw();
    static void Release();
    static void Refresh();
    // A released button (event 4) calls the callback with its number.
    static void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter);

    static CWidget* GetPage() { return s_page; }
    // Counts the pages destroyed: a widget taken from the page is gone once it moves.
    static uint32_t GetSerial() { return s_serial; }
    // The page's active and hit-test flags, its text widgets letting clicks pass through.
    static void SetShown(bool shown);
    // The container that holds the page (an interface's root), or null.
    static void SetHolder(CWidget* holder) { s_holder = holder; }
    static CWidget* GetHolder() { return s_holder; }

    // What the game sets at its start: the background sprite and the buttons.
    static void SetBackground(const char* spriteFile) { s_background = spriteFile ? spriteFile : ""; }
    static const std::string& GetBackground() { return s_background; }
    static void SetButton(int descriptor, int32_t captionKey, const char* spriteFile);
    static CItem* GetButtonItem(int button) { return button >= 1 && button <= 3 ? s_buttons[button - 1] : nullptr; }
    // Back to the program's start (tests).
    static void Reset();

private:
    static void Show(int first, int kind, Callback callback, uint32_t user, uint32_t notifyHandle, bool fromTable,
        const char* text, uint32_t textId);

    static CWidget* s_page;
    static CWidget* s_holder;
    static uint32_t s_serial;
    static Callback s_callback;
    static int s_first;
    static uint32_t s_user;
    static uint32_t s_notifyHandle;
    static CItem* s_buttons[3];
    static CItem* s_captions[3];
    static std::string s_background;
    static SButton s_descriptors[BUTTON_DESCRIPTORS];
    static uint32_t s_textColour;
    static uint32_t s_buttonColours[3];
};
