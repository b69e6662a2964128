// The serpent board game's screen: a background, three buttons, the 6 x 4 board
// drawn with sprites (Maia, the serpent's head, body and tail, the spell marks),
// a blinking highlight on the cell a move aims at, three move cursors, six help
// pages and five tips. Presses on the cells are Maia's moves (left GO, right
// SPELL); every move is animated for one second with its sound; while no move is
// animated the board picture is rebuilt from the board each frame. The in-game
// interface lives on underneath: its update and drawing run after the screen's,
// and dialogue lines go to it.
#pragma once

#include "game/puzzles/SerpentInterfaceBase.h"

#include <array>
#include <cstdint>

class CContainerWidget;
class CSprItem;
class CWidget;

class CPuzzleSerpentInterface : public CSerpentInterfaceBase {
public:
    // Head directions, in the order of the sprites.
    enum : int32_t { HEAD_N = 0, HEAD_S = 1, HEAD_E = 2, HEAD_O = 3 };
    // Body shapes: horizontal, vertical and the corners by the two sides they join.
    enum : int32_t { BODY_H = 0, BODY_V, BODY_ES, BODY_SO, BODY_ON, BODY_NE, BODY_SHAPES };
    static constexpr int32_t kHelpPages = 6;
    static constexpr int32_t kTips = 5;
    // An animation runs while its timer is at most this.
    static constexpr int32_t kAnimationMs = 1000;

    CPuzzleSerpentInterface();
    ~CPuzzleSerpentInterface() override;

    // The background, buttons, board, sprites, cells, help and tips; false (with a
    // line) when the base creation or a widget the screen needs fails.
    bool Create(const char* scriptFile) override;
    void Close() override;
    void Update(uint32_t time) override;
    void Draw() override;
    void Release() override;
    void Refresh() override;
    bool PlayDialog(
        const char* speaker, int32_t mode, uint32_t lineId, uint32_t* colour, CCoreSoundManager* sounds) override;
    void StopDialog() override;
    void OnItemEvent(CWidget* widget, uint32_t event, uintptr_t parameter) override;
    // "ShowHelp", "ShowTips", "Restart", the help's and the tips' paging; always null.
    const char* SendCommand(const char* command, const char* argument) override;

    void RequestAnimation(int32_t kind, int32_t x, int32_t y) override;
    bool IsAnimating() const override { return m_animating; }
    void ShowButtons(bool shown) override;

    // The first cell around (x, y) (itself included) holding `value`, columns to the left first.
    bool FindNeighbourCell(int32_t x, int32_t y, int32_t value, int32_t* outX, int32_t* outY) const;
    // The sprite of the serpent's segment of value `value` at (x, y); null when its
    // neighbours do not make a shape.
    CSprItem* SelectSegmentSprite(int32_t x, int32_t y, int32_t value);

    // ---- what the tests read ----
    int32_t GetAnimationKind() const { return m_animationKind; }
    int32_t GetAnimationTimer() const { return m_animationTimer; }
    int32_t GetHelpPage() const { return m_helpPage; }
    int32_t GetTip() const { return m_tip; }
    bool IsHelpShown() const;
    bool IsTipsShown() const;
    CSprItem* GetHighlight() const { return m_highlight; }
    CSprItem* GetHead(int32_t direction, int32_t variant) const { return m_heads[size_t(direction * 3 + variant)]; }
    CSprItem* GetTail(int32_t direction) const { return m_tails[size_t(direction)]; }
    CSprItem* GetBody(int32_t shape, int32_t copy) const { return m_bodies[size_t(copy * BODY_SHAPES + shape)]; }
    CSprItem* GetMaia(int32_t which) const { return m_maia[size_t(which)]; }
    CSprItem* GetCurrentMaia() const { return m_currentMaia; }
    CSprItem* GetCellSprite(int32_t index) const { return m_cells[size_t(index)]; }
    CSprItem* GetCursor(int32_t which) const { return m_cursors[size_t(which)]; }
    CContainerWidget* GetBoardStates() const { return m_boardStates; }
    CContainerWidget* GetBoardSpells() const { return m_boardSpells; }
    CContainerWidget* GetHelp() const { return m_help; }
    CContainerWidget* GetTips() const { return m_tips; }
    CWidget* GetHelpPageWidget(int32_t page) const { return m_helpPages[size_t(page)]; }
    int32_t GetHeadDirection() const { return m_headDirection; }

    // Maia's three sprites; the move cursors.
    enum : int32_t { MAIA_STANDING = 0, MAIA_CASTING = 1, MAIA_HIT = 2 };
    enum : int32_t { CURSOR_GO = 0, CURSOR_SPELL = 1, CURSOR_BOTH = 2 };

private:
    void BuildHelpPages();
    void BuildTipsPages();
    void ShowHelp(bool open);
    void PageHelp(int32_t step);
    void ShowTips(bool open);
    void PageTips(int32_t step);
    void ShowTip();
    // The board and the screen buttons shown when no page is open.
    void ShowBoard(bool shown);
    void Restart();

    void Animate(uint32_t time);
    void RebuildBoard();
    void UpdateCursor();
    void PlaceHighlight(int32_t x, int32_t y);
    void PlayMoveSound();
    // The child of a board container for a cell; null outside.
    CWidget* CellWidget(CContainerWidget* board, int32_t x, int32_t y) const;
    bool ReadCell(CWidget* widget, int32_t* x, int32_t* y) const;
    bool PagesShown() const { return IsHelpShown() || IsTipsShown(); }
    template <class Work> void ForEachOwnSprite(Work work);

    CContainerWidget* m_boardStates = nullptr;
    CContainerWidget* m_boardSpells = nullptr;
    std::array<CSprItem*, 3> m_cursors {};
    CSprItem* m_highlight = nullptr;
    std::array<CSprItem*, 24> m_cells {};
    std::array<CSprItem*, 12> m_heads {};
    std::array<CSprItem*, 4> m_tails {};
    std::array<CSprItem*, 18> m_bodies {};
    std::array<int32_t, BODY_SHAPES> m_bodyCounters {};
    std::array<CSprItem*, 3> m_maia {};
    CSprItem* m_currentMaia = nullptr;
    int32_t m_hoveredX = -1;
    int32_t m_hoveredY = -1;
    CWidget* m_hoveredWidget = nullptr;
    uint32_t m_lastTime = 0;
    bool m_animating = false;
    int32_t m_animationKind = 0;
    int32_t m_animationTimer = kAnimationMs;
    int32_t m_animationX = 0;
    int32_t m_animationY = 0;
    bool m_cursorShown = true;
    int32_t m_headX = 0;
    int32_t m_headY = 0;
    int32_t m_headDirection = HEAD_N;
    int32_t m_helpPage = 0;
    CContainerWidget* m_help = nullptr;
    CWidget* m_helpNext = nullptr;
    CWidget* m_helpPrevious = nullptr;
    CWidget* m_helpClose = nullptr;
    std::array<CWidget*, kHelpPages> m_helpPages {};
    CContainerWidget* m_tips = nullptr;
    int32_t m_tip = -1;
    bool m_soundStarted = false;
};

// Makes the serpent puzzle's screen (the module's interface maker).
CSerpentInterfaceBase* MakePuzzleSerpentInterface();
