/*
 * Judges, plays and scores moves on a board passed in by the caller; the rules object itself holds
 * only the sizes and the search depth. A cell is 0 when empty, 1 for Maia and 2 or more for the
 * serpent, whose head is m_length + 1 and whose values fall by one per segment towards the tail.
 * DoGo and DoSpell do not test legality, so IsGoLegal or IsSpellLegal must have accepted the move
 * first. Both pass the turn before the board resolves its spells.
 */
#include "game/puzzles/SerpentRules.h"

#include <algorithm>
#include <cstdlib>

CSerpentRules::CSerpentRules(int32_t width, int32_t height, int32_t length, int32_t depth)
    : m_width(width)
    , m_height(height)
    , m_length(length)
    , m_depth(depth)
{
}

bool CSerpentRules::IsGoLegal(int32_t x, int32_t y, const CSerpentBoard& board) const
{
    if (!Contains(x, y))
        return false;
    int32_t value = board.GetCell(x, y);
    // Maia may step to any of the eight neighbouring cells the serpent does not fill; the serpent
    // moves along rows and columns only.
    if (board.m_side == MAIA_SIDE) {
        if (x == board.m_maiaX && y == board.m_maiaY)
            return false;
        if (std::abs(x - board.m_maiaX) > 1 || std::abs(y - board.m_maiaY) > 1)
            return false;
        return value < 2;
    }
    if (x == board.m_headX && y == board.m_headY)
        return false;
    if (std::abs(x - board.m_headX) > 1 || std::abs(y - board.m_headY) > 1)
        return false;
    if (x != board.m_headX && y != board.m_headY)
        return false;
    // The head's value is fixed, so a shorter serpent ends on a higher value: with a first length
    // of 5, five segments run from 6 to 2 and four from 6 to 3 (5 - 4 + 2).
    int32_t tail = m_length - board.m_length + 2;
    if (value == tail) {
        // The tail leaves its cell in the same move, unless it is the only other cell.
        if (board.m_length == 2)
            return false;
    } else if (value >= 2)
        return false;
    return value != 1;
}

bool CSerpentRules::IsSpellLegal(int32_t x, int32_t y, const CSerpentBoard& board) const
{
    if (!Contains(x, y))
        return false;
    int32_t mark = 0;
    if (board.GetMark(x, y, &mark) && mark == MARK_CANCELLED)
        return false;
    bool maia = board.m_side == MAIA_SIDE;
    int32_t fromX = maia ? board.m_maiaX : board.m_headX;
    int32_t fromY = maia ? board.m_maiaY : board.m_headY;
    if (x == fromX && y == fromY)
        return false;
    if (std::abs(x - fromX) > 1 || std::abs(y - fromY) > 1)
        return false;
    if (maia)
        return true;
    // Never beside the segment behind the head (the cells behind it), never on the body.
    static const int32_t kSides[4][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
    // The value m_length lies just behind the head. With the head at (3, 3) and that segment at
    // (2, 3), the cells (2, 2) and (2, 4) are refused.
    for (const auto& side : kSides) {
        int32_t nx = x + side[0], ny = y + side[1];
        if (Contains(nx, ny) && board.GetCell(nx, ny) == m_length)
            return false;
    }
    return board.GetCell(x, y) < 2;
}

void CSerpentRules::DoGo(int32_t x, int32_t y, CSerpentBoard& board) const
{
    board.ClearCancelledMarks();
    if (board.m_side == MAIA_SIDE) {
        int32_t oldX = 0, oldY = 0;
        if (board.FindCell(1, &oldX, &oldY))
            board.SetCell(oldX, oldY, 0);
        PlaceMaia(x, y, board);
        board.m_side = SERPENT_SIDE;
    } else {
        int32_t tail = m_length - board.m_length + 2;
        // The body shifts before the new head is written, or the head would be lowered too.
        // Segments 6, 5, 4, 3 become 5, 4, 3, 0, and the new cell gets 6.
        for (int32_t& value : board.m_cells)
            if (value == tail)
                value = 0;
            else if (value > 2)
                --value;
        PlaceSerpentHead(x, y, board);
        board.m_side = MAIA_SIDE;
    }
    board.ResolveSpells();
}

void CSerpentRules::DoSpell(int32_t x, int32_t y, CSerpentBoard& board) const
{
    // A cell cancelled by this move keeps its mark during the opponent's reply, where IsSpellLegal
    // refuses it; the move after a cancellation clears it.
    board.ClearCancelledMarks();
    bool serpent = board.m_side == SERPENT_SIDE;
    int32_t own = serpent ? MARK_SERPENT : MARK_MAIA;
    int32_t opposing = serpent ? MARK_MAIA : MARK_SERPENT;
    int32_t mark = 0;
    board.GetMark(x, y, &mark);
    // A mark of the mover's own side stays unchanged, yet the turn still passes.
    if (mark == 0)
        board.SetMark(x, y, own);
    else if (mark == opposing)
        board.SetMark(x, y, MARK_CANCELLED);
    board.m_side = serpent ? MAIA_SIDE : SERPENT_SIDE;
    board.ResolveSpells();
}

bool CSerpentRules::PlaceMaia(int32_t x, int32_t y, CSerpentBoard& board) const
{
    if (!Contains(x, y))
        return false;
    board.SetCell(x, y, 1);
    board.m_maiaX = x;
    board.m_maiaY = y;
    return true;
}

bool CSerpentRules::PlaceSerpentHead(int32_t x, int32_t y, CSerpentBoard& board) const
{
    if (!Contains(x, y))
        return false;
    board.SetCell(x, y, m_length + 1);
    board.m_headX = x;
    board.m_headY = y;
    return true;
}

int32_t CSerpentRules::EvaluateBoard(const CSerpentBoard& board) const
{
    if (board.m_result == SERPENT_LOST)
        return -10000;
    if (board.m_result == MAIA_LOST)
        return 10000;
    int32_t count = 0, nearest = 255, marks = 0;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            int32_t value = board.GetCell(x, y);
            if (value >= 2) {
                ++count;
                nearest
                    = std::min(nearest, std::max(std::abs(x - board.m_maiaX), std::abs(y - board.m_maiaY)));
            }
            int32_t mark = 0;
            board.GetMark(x, y, &mark);
            if (mark == MARK_SERPENT)
                marks += 1;
            else if (mark == MARK_MAIA)
                marks -= value == 1 ? 4 : 2;
        }
    // A distance of 2 costs nothing. Five segments, the nearest 3 cells away, with one serpent
    // mark and one of Maia's on an empty cell, score (1 - 2) + 10 - 1 = 8.
    return marks + 2 * count - std::abs(nearest - 2);
}
