// The journal screen's interface: the picture of the current page, its news (those
// of the page's list that the player has received) in a column of texts, the
// buttons that turn the pages (Previous, Start, Next, End; their clicks go to the
// interface script, which sends the game commands) and Exit. The pages turn within
// the unlocked ones; a button that would lead nowhere does not react.
//
// "Enabled" (reacts to the mouse) is a widget's SetVisible and "shown" (drawn)
// its SetActive.
#pragma once

#include "core/Interface.h"

class CContainerWidget;
class CWidget;

class CJournalInterface : public CInterface {
public:
    // A screen over the game: the game's dialogue lines go to the game's interface.
    bool ShowsDialogue() const override { return false; }
    CJournalInterface();
    ~CJournalInterface() override;

    void Close() override;
    // The base update, then the sounds of the current decor and scene.
    void Update(uint32_t time) override;
    // The base creation, the page (picture, buttons, texts), then the script's Initialize.
    bool Create(const char* scriptFile) override;
    // Every event is the interface script's.
    void OnItemEvent(CWidget*, uint32_t, uintptr_t) override { }

    // The current page's picture, "Jpg\I_Journal_%2.2d.jpg".
    void ShowPage();
    // The news of the current page's list that the news map holds, in order.
    void ShowTexts();
    // Start and Previous react away from page 1, Next and End below the last unlocked page.
    void UpdateButtons();
    // Turning the pages (game commands "JournalPrev", "JournalNext", "JournalStart"
    // and "JournalEnd"): one back, one on (not past the unlocked pages), the first,
    // the last unlocked (none unlocked: the page stays); then the buttons, the
    // picture and the texts.
    void PreviousPage();
    void NextPage();
    void FirstPage();
    void LastPage();

    CContainerWidget* GetPageWidget() const { return m_page; }
    CContainerWidget* GetTexts() const { return m_texts; }
    CWidget* GetPrevious() const { return m_previous; }
    CWidget* GetNext() const { return m_next; }
    CWidget* GetStart() const { return m_start; }
    CWidget* GetEnd() const { return m_end; }
    CWidget* GetExit() const { return m_exit; }

private:
    void Turned();

    CContainerWidget* m_page = nullptr;
    CContainerWidget* m_texts = nullptr;
    // The buttons' widgets (each owns its button item).
    CWidget* m_previous = nullptr;
    CWidget* m_next = nullptr;
    CWidget* m_start = nullptr;
    CWidget* m_end = nullptr;
    CWidget* m_exit = nullptr;
};
