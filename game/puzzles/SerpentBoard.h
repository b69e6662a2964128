// The serpent game's board: a grid of cells (0 empty, 1 Maia, 2 and above the
// serpent's segments, tail smallest, head n + 1) and a grid of spell marks
// (0 none, -1 Maia's, -2 the serpent's, -3 two opposing spells met there, for
// one move), the side to move, Maia's and the head's cells, the serpent's
// length and the result. The rules that act on it are CSerpentRules
// (game/puzzles/SerpentRules.h), which know the serpent's first length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The result of a game.
enum : int32_t {
    SERPENT_LOST = 0, // the serpent is down to one cell
    MAIA_LOST = 1, // Maia stands on a mark of the serpent
    SERPENT_GAME_OPEN = 2,
};

// The sides, as the side to move holds them.
enum : int32_t {
    SERPENT_SIDE = 0,
    MAIA_SIDE = 1,
};

// Marks of the cells.
enum : int32_t {
    MARK_MAIA = -1,
    MARK_SERPENT = -2,
    MARK_CANCELLED = -3,
};

class CSerpentBoard {
public:
    // Both grids of width x height entries, all 0; Maia, head and length 0, the game open.
    CSerpentBoard(int32_t width, int32_t height, int32_t sideToMove);

    // Releases both grids.
    void Free();
    // Copies the other board's game (grids, side, result, Maia, head, length; not
    // the last hit) when both have the same size; else nothing.
    void Assign(const CSerpentBoard& other);
    // Whether the other board holds the same game (what Assign copies).
    bool SamePosition(const CSerpentBoard& other) const;

    // One entry; the cell lies on the board (callers check).
    void SetCell(int32_t x, int32_t y, int32_t value) { m_cells[Index(x, y)] = value; }
    int32_t GetCell(int32_t x, int32_t y) const { return m_cells[Index(x, y)]; }
    void SetMark(int32_t x, int32_t y, int32_t value) { m_marks[Index(x, y)] = value; }
    // The cell's mark in `mark`; true when there is one.
    bool GetMark(int32_t x, int32_t y, int32_t* mark) const
    {
        *mark = m_marks[Index(x, y)];
        return *mark != 0;
    }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }

    // The first cell holding `value`, row by row; false when none does.
    bool FindCell(int32_t value, int32_t* x, int32_t* y) const;
    // Empties the tail (the smallest segment) and shortens the serpent; its cell in x, y.
    // False, with nothing changed, when no segment is left.
    bool DropTail(int32_t* x, int32_t* y);
    // Side 0: the serpent has fewer than two cells; side 1: Maia stands on a mark of the serpent.
    bool IsLost(int32_t side) const;
    // The spells' effects after a move: Maia on a serpent's mark loses; a segment on a
    // mark of Maia costs the serpent its tail, the mark consumed.
    void ResolveSpells();
    // Clears the cancelled marks, which live for one move.
    void ClearCancelledMarks();

    int32_t m_side = MAIA_SIDE;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<int32_t> m_cells;
    std::vector<int32_t> m_marks;
    int32_t m_maiaX = 0, m_maiaY = 0;
    int32_t m_headX = 0, m_headY = 0;
    int32_t m_length = 0;
    int32_t m_result = SERPENT_GAME_OPEN;
    int32_t m_lastHitX = 0, m_lastHitY = 0;

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(y) * size_t(m_width) + size_t(x); }
};
