// The puzzle box's screen: a background picture behind the 3D box, four arrows
// that push the key in, pull it out and turn it (their presses become the
// module's commands), the buttons "Restart", "Exit" and "Help" (their clicks are
// the interface script's), the puzzle's six sounds and two pages of help. While
// the box moves the arrows go and the cursor hides, to come back where it was;
// while the help is shown the puzzle stands still. "t" with "d", or alt with F7,
// opens the box at once.
//
// "Enabled" (reacts to the mouse) is a widget's SetVisible and "shown" (drawn)
// its SetActive.
#pragma once

#include "core/Interface.h"

#include <cstdint>

class CContainerWidget;
class CJpegItem;
class CPuzzleCoffret;
class CSprItem;
class CWidget;

class CPuzzleCoffretInterface : public CInterface {
public:
    CPuzzleCoffretInterface();
    ~CPuzzleCoffretInterface() override;

    // The module the arrows command; set before Create.
    void SetModule(CPuzzleCoffret* module) { m_module = module; }

    // The base creation, then the background, the arrows, the buttons, the
    // sounds and the help pages, then the script's Initialize.
    bool Create(const char* scriptFile) override;
    // The sounds, the base Close, the cursor released, the background deleted.
    void Close() override;
    void Update(uint32_t now) override;
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;
    // "ShowHelp", "DidWin", "Restart", "NextHelpPage", "PreviousHelpPage", in any letter case.
    const char* SendCommand(const char* command, const char* argument) override;

    // Around each move of the box: the arrows and the cursor off, and back.
    void EnableInteraction(bool enable);
    // LEFT and RIGHT, and unless `leftRightOnly` UP and DOWN, shown and enabled
    // exactly when `enable`, the arrows allowed and the interaction enabled.
    void UpdateArrows(bool enable, bool leftRightOnly);
    void PlaySound(const char* name);
    void DrawBackground();
    // Replaces the background with the JPEG item "FondZoom" of the file.
    void CreateBackground(const char* file);
    bool IsArrow(const CWidget* widget) const;

    bool IsInteractionEnabled() const { return m_interactionEnabled; }
    bool AreArrowsAllowed() const { return m_arrowsAllowed; }
    void SetArrowsAllowed(bool allowed) { m_arrowsAllowed = allowed; }
    bool IsHelpShown() const { return m_helpShown; }
    int32_t GetHelpPage() const { return m_helpPage; }
    CWidget* GetUp() const { return m_up; }
    CWidget* GetDown() const { return m_down; }
    CWidget* GetLeft() const { return m_left; }
    CWidget* GetRight() const { return m_right; }
    CContainerWidget* GetHelp() const { return m_help; }
    CWidget* GetNext() const { return m_next; }
    CWidget* GetPrevious() const { return m_previous; }
    CContainerWidget* GetPage(int32_t page) const { return m_pages[page]; }
    CJpegItem* GetBackground() const { return m_background; }

    // The puzzle's sounds, in the order they are made.
    static const char* const kSoundNames[6];

private:
    void CreateArrows(CContainerWidget* root);
    void CreateButtons(CContainerWidget* root);
    void CreateHelpPages(CContainerWidget* root);
    void ShowHelp(bool show);
    void TurnHelpPage(int32_t step);

    CWidget* m_up = nullptr;
    CWidget* m_down = nullptr;
    CWidget* m_left = nullptr;
    CWidget* m_right = nullptr;
    // The widget the mouse last entered.
    CWidget* m_hovered = nullptr;
    CPuzzleCoffret* m_module = nullptr;
    CContainerWidget* m_zone = nullptr;
    bool m_interactionEnabled = true;
    CJpegItem* m_background = nullptr;
    int32_t m_helpPage = 0;
    CContainerWidget* m_help = nullptr;
    CWidget* m_next = nullptr;
    CWidget* m_previous = nullptr;
    CWidget* m_close = nullptr;
    CContainerWidget* m_pages[2] = {};
    int32_t m_savedCursorX = 0;
    int32_t m_savedCursorY = 0;
    bool m_arrowsAllowed = true;
    bool m_helpShown = false;
};
