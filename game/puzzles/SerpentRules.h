// The rules of the serpent game, apart from its screen and its module: which
// moves the side to move may make on a board, what each move does to it, and
// how the computer scores a board. They act on any board of their size, so
// that the search plays them on copies. The board file gives the serpent's
// first length (which the cells' values count from) and the depth of the
// computer's search.
#pragma once

#include "game/puzzles/SerpentBoard.h"

#include <cstdint>

class CSerpentRules {
public:
    // No board: every cell lies outside.
    CSerpentRules() = default;
    CSerpentRules(int32_t width, int32_t height, int32_t length, int32_t depth);

    bool Contains(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }

    bool IsGoLegal(int32_t x, int32_t y, const CSerpentBoard& board) const;
    bool IsSpellLegal(int32_t x, int32_t y, const CSerpentBoard& board) const;
    // Perform a legal move of the side to move.
    void DoGo(int32_t x, int32_t y, CSerpentBoard& board) const;
    void DoSpell(int32_t x, int32_t y, CSerpentBoard& board) const;
    // False outside the board.
    bool PlaceMaia(int32_t x, int32_t y, CSerpentBoard& board) const;
    bool PlaceSerpentHead(int32_t x, int32_t y, CSerpentBoard& board) const;

    // The board from the serpent's side: its length, its marks, its distance to Maia.
    int32_t EvaluateBoard(const CSerpentBoard& board) const;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The serpent's first length.
    int32_t GetLength() const { return m_length; }
    // The plies the computer looks ahead (below 1: it does not move).
    int32_t GetDepth() const { return m_depth; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_length = 0;
    int32_t m_depth = 3;
};
