/*
 * Holds one position of the serpent game in two flat grids stored row by row, one for cells and
 * one for spell marks, and applies the effects of spells to it. Maia's cell, the head's cell and
 * the length are kept beside the grids; SetCell does not update them, so whoever moves a piece
 * must keep them in step.
 */
#include "game/puzzles/SerpentBoard.h"

#include <algorithm>

// Negative sizes become 0 before the cast to size_t, which would otherwise turn them into huge
// counts.
CSerpentBoard::CSerpentBoard(int32_t width, int32_t height, int32_t sideToMove)
    : m_side(sideToMove)
    , m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_cells(size_t(m_width) * size_t(m_height), 0)
    , m_marks(m_cells.size(), 0)
{
}

void CSerpentBoard::Free()
{
    m_cells = {};
    m_marks = {};
}

void CSerpentBoard::Assign(const CSerpentBoard& other)
{
    // The cell counts are compared too because Free empties the grids but leaves width and height
    // as they were.
    if (m_width != other.m_width || m_height != other.m_height || m_cells.size() != other.m_cells.size())
        return;
    std::copy(other.m_cells.begin(), other.m_cells.end(), m_cells.begin());
    std::copy(other.m_marks.begin(), other.m_marks.end(), m_marks.begin());
    m_side = other.m_side;
    m_result = other.m_result;
    m_maiaX = other.m_maiaX;
    m_maiaY = other.m_maiaY;
    m_headX = other.m_headX;
    m_headY = other.m_headY;
    m_length = other.m_length;
}

bool CSerpentBoard::SamePosition(const CSerpentBoard& other) const
{
    return m_width == other.m_width && m_height == other.m_height && m_cells == other.m_cells
        && m_marks == other.m_marks && m_side == other.m_side && m_result == other.m_result
        && m_maiaX == other.m_maiaX && m_maiaY == other.m_maiaY && m_headX == other.m_headX
        && m_headY == other.m_headY && m_length == other.m_length;
}

bool CSerpentBoard::FindCell(int32_t value, int32_t* x, int32_t* y) const
{
    for (int32_t cy = 0; cy < m_height; ++cy)
        for (int32_t cx = 0; cx < m_width; ++cx)
            if (GetCell(cx, cy) == value) {
                *x = cx;
                *y = cy;
                return true;
            }
    return false;
}

bool CSerpentBoard::DropTail(int32_t* x, int32_t* y)
{
    // Segment values must stay below 255 to be found.
    int32_t smallest = 255;
    bool found = false;
    for (int32_t cy = 0; cy < m_height; ++cy)
        for (int32_t cx = 0; cx < m_width; ++cx) {
            int32_t value = GetCell(cx, cy);
            if (value >= 2 && value < smallest) {
                smallest = value;
                *x = cx;
                *y = cy;
                found = true;
            }
        }
    if (!found)
        return false;
    // The other segments keep their values: 2, 3, 4 becomes 3, 4, so the tail is whichever value
    // is smallest, not always 2.
    SetCell(*x, *y, 0);
    --m_length;
    return true;
}

bool CSerpentBoard::IsLost(int32_t side) const
{
    if (side == SERPENT_SIDE)
        return std::count_if(m_cells.begin(), m_cells.end(), [](int32_t v) { return v >= 2; }) < 2;
    if (side == MAIA_SIDE) {
        int32_t x = 0, y = 0, mark = 0;
        return FindCell(1, &x, &y) && GetMark(x, y, &mark) && mark == MARK_SERPENT;
    }
    return false;
}

void CSerpentBoard::ResolveSpells()
{
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            // Read afresh for each cell, since an earlier hit in this pass may have emptied it; a
            // mark there then costs nothing and stays.
            int32_t value = GetCell(x, y);
            int32_t mark = m_marks[Index(x, y)];
            if (value == 1 && mark == MARK_SERPENT)
                m_result = MAIA_LOST;
            if (value >= 2 && mark == MARK_MAIA) {
                int32_t tailX = 0, tailY = 0;
                DropTail(&tailX, &tailY);
                m_lastHitX = x;
                m_lastHitY = y;
                // Without this the same mark would cost another tail on the next call.
                SetMark(x, y, 0);
                // Two marked segments on a serpent of length 3 bring it to 1 in a single pass.
                if (m_length == 1)
                    m_result = SERPENT_LOST;
            }
        }
}

void CSerpentBoard::ClearCancelledMarks()
{
    for (int32_t& mark : m_marks)
        if (mark == MARK_CANCELLED)
            mark = 0;
}
