// The documentation-base screen's interface: a bar of the first five chapters
// across the top, the current chapter's sub-chapters in a bar that slides in
// under it, a pop-up that drops under a sub-chapter with its cards as links, and
// the card view (title, text, picture with its legend and credit line). Back and
// To walk a history of the cards shown. The game commands "DisplayCard",
// "GetBack" and "GoTo" reach it while it is the current interface.
//
// "Enabled" (reacts to the mouse) is a widget's SetVisible and "shown" (drawn)
// its SetActive; a container passes both on to its children.
#pragma once

#include "core/Interface.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CButtonItem;
class CContainerWidget;
class CDataBase;
class CItem;
class CLinkTextItem;
class CSprItem;
class CTxtItem;

class CBaseDocInterface : public CInterface {
public:
    // A screen over the game: the game's dialogue lines go to the game's interface.
    bool ShowsDialogue() const override { return false; }
    static constexpr int kSlots = 5;
    // The name of a selected chapter or sub-chapter; the others are white.
    static constexpr uint32_t kSelectedColour = 0xFFFFFEAC;
    static constexpr uint32_t kNameColour = 0xFFFFFFFF;
    // The pop-up's height when it is up, out of the way.
    static constexpr float kPopupUp = -0.368f;
    static constexpr float kPopupDown = 0.113f;
    static constexpr int32_t kSlideTime = 300;
    // The card shown when the screen opens without one asked for.
    static constexpr int32_t kFirstCard = 88;

    struct SHistoryEntry {
        int32_t chapterSlot;
        int32_t subChapterSlot;
        int32_t card;
    };

    CBaseDocInterface();
    ~CBaseDocInterface() override;

    void Close() override;
    void Update(uint32_t time) override;
    void Draw() override;
    void Release() override;
    void Refresh() override;
    // The base creation, then the screen's widgets; shows the cursor and runs the
    // script's Initialize.
    bool Create(const char* scriptFile) override;
    // Handles the mouse entering (1) and pressing (3) the slots and the rest of the screen.
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;

    // Shows a card; with `record` it joins the history after the current place (the
    // entries after it are dropped). A card the base does not hold changes nothing.
    virtual void DisplayCard(int32_t handle, bool record);
    // The card before, and after, in the history.
    virtual void GetBack();
    virtual void GoTo();
    // "GetShownCard": the handle of the card on view, in decimal ("-1" before the
    // first); null for any other command.
    const char* SendCommand(const char* command, const char* argument) override;

    // What the screen shows (-1: no card yet; slot 5: no chapter).
    int32_t GetShownCard() const { return m_shown; }
    int32_t GetChapterSlot() const { return m_chapterSlot; }
    int32_t GetSubChapterSlot() const { return m_subChapterSlot; }
    int32_t GetHoveredSubChapterSlot() const { return m_hoveredSubChapter; }
    const std::vector<SHistoryEntry>& GetHistory() const { return m_history; }
    size_t GetHistoryPosition() const { return m_position; }
    int32_t GetSlideTimeLeft() const { return m_slideLeft; }
    bool IsSlideFinished() const { return m_slideFinished; }
    // How many sub-chapter slots the current chapter slot uses.
    int32_t UsedSubChapterSlots() const;

    CButtonItem* GetBackButton() const { return m_back.get(); }
    CButtonItem* GetToButton() const { return m_to.get(); }
    CLinkTextItem* GetCardList() const { return m_list.get(); }
    CWidget* GetChapterSlotWidget(int i) const { return i >= 0 && i < kSlots ? m_chapterSlots[i] : nullptr; }
    CWidget* GetSubChapterSlotWidget(int j) const
    {
        return j >= 0 && j < kSlots ? m_subChapterSlots[j] : nullptr;
    }
    CContainerWidget* GetSubChaptersBar() const { return m_subChaptersBar; }
    CContainerWidget* GetChaptersBar() const { return m_chaptersBar; }
    CWidget* GetPopup() const { return m_popup; }
    CWidget* GetTitleWidget() const { return m_title; }
    CWidget* GetTextWidget() const { return m_text; }
    CWidget* GetPictureWidget() const { return m_picture; }
    CWidget* GetLegendWidget() const { return m_legend; }
    CWidget* GetCopyrightWidget() const { return m_copyright; }
    CSprItem* GetChapterCartouche() const;
    CSprItem* GetSubChapterCartouche() const;

private:
    // The slot (0 to 4) of the chapter or sub-chapter bar that a widget is, -1 for none; a
    // slot from `used` on has nothing behind it: -1 too, and `empty` is set.
    static int32_t SlotOf(CWidget* const (&slots)[kSlots], int32_t used, CWidget* widget, bool& empty);
    int32_t ChapterCount() const;
    void OnEnter(CWidget* widget);
    void OnPress(CWidget* widget);
    void ShowSubChapters();
    void SlideIn();
    void ShowCardList();
    void HideCardList();
    void ResetNames();
    void SetNameColour(CWidget* slot, uint32_t colour);
    void SetCartoucheFrames();
    void MovePopup(float x, float y);
    void ShowPopup(bool shown);
    static float PopupX(int32_t slot);
    // Builds a slot's name item: font 4, centred both ways.
    void SetSlotName(CWidget* slot, const char* text, float width, float height);
    // The Back and To buttons and the card list, made as at the creation.
    bool CreateOwnItems();
    // The card list, Back and To: not in the widget tree, the interface drives them itself.
    std::array<CItem*, 3> OwnItems() const;

    CContainerWidget* m_root2 = nullptr;
    CWidget* m_title = nullptr;
    CWidget* m_text = nullptr;
    CWidget* m_picture = nullptr;
    CWidget* m_copyright = nullptr;
    CWidget* m_legend = nullptr;
    CWidget* m_popup = nullptr;
    CContainerWidget* m_chaptersBar = nullptr;
    CContainerWidget* m_subChaptersBar = nullptr;
    CWidget* m_chapterSlots[kSlots] = {};
    CWidget* m_subChapterSlots[kSlots] = {};
    int32_t m_chapterSlot = -1;
    int32_t m_subChapterSlot = -1;
    std::unique_ptr<CLinkTextItem> m_list;
    std::unique_ptr<CButtonItem> m_back;
    std::unique_ptr<CButtonItem> m_to;
    uint32_t m_lastUpdate = 0;
    int32_t m_slideLeft = 0;
    bool m_slideFinished = true;
    std::vector<SHistoryEntry> m_history;
    size_t m_position = 0;
    int32_t m_hoveredSubChapter = 0;
    bool m_firstUpdate = true;
    std::string m_answer;
    int32_t m_shown = -1;
};
