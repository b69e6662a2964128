// The serpent game's rules: which moves each side may make, what a move does,
// the spells' effects and the two loss tests.
#include "game/serpent_fixture.h"

using namespace serpenttest;

namespace {

// A three-cell serpent along row 1, head at (3, 1) facing east; Maia at (0, 2).
KitSerpentBoard Straight()
{
    // Cells are listed tail first and numbered from 2, so (1, 1) holds 2, (2, 1) holds 3 and the
    // head (3, 1) holds 4: with n = 3 cells the head holds n + 1.
    return Board({ { 1, 1 }, { 2, 1 }, { 3, 1 } }, 0, 2);
}

class SerpentRulesTest : public SerpentTest { };

// Neither legality call is told whose move it is. The side stored on the board decides, so the
// same cell can be open to one side and closed to the other. Steps and spells are asked separately
// because some cells allow a spell but no step.
TEST_F(SerpentRulesTest, WhichMovesEachSideMayMake)
{
    struct Case {
        int32_t side;
        int32_t x, y;
        bool go, spell;
        const char* why;
    };
    const Case cases[] = {
        // the serpent, head (3, 1), the segment behind it (2, 1) holds n
        { SERPENT_SIDE, 4, 1, true, true, "ahead" },
        { SERPENT_SIDE, 3, 0, true, true, "beside the head" },
        { SERPENT_SIDE, 3, 2, true, true, "beside the head" },
        { SERPENT_SIDE, 4, 0, false, true, "diagonal in front: a spell only" },
        { SERPENT_SIDE, 4, 2, false, true, "diagonal in front: a spell only" },
        { SERPENT_SIDE, 2, 0, false, false, "diagonal behind, beside the segment holding n" },
        { SERPENT_SIDE, 2, 2, false, false, "diagonal behind" },
        { SERPENT_SIDE, 2, 1, false, false, "its own body" },
        { SERPENT_SIDE, 3, 1, false, false, "the head's own cell" },
        { SERPENT_SIDE, 5, 1, false, false, "two cells away" },
        { SERPENT_SIDE, -1, 1, false, false, "off the board" },
        // Maia at (0, 2): any of her eight neighbours, not onto the serpent
        { MAIA_SIDE, 1, 1, false, true, "onto the tail: a spell only" },
        { MAIA_SIDE, 0, 1, true, true, "above" },
        { MAIA_SIDE, 1, 3, true, true, "diagonal" },
        { MAIA_SIDE, 0, 3, true, true, "below" },
        { MAIA_SIDE, 0, 2, false, false, "her own cell" },
        { MAIA_SIDE, 2, 2, false, false, "two cells away" },
        { MAIA_SIDE, -1, 2, false, false, "off the board" },
        { MAIA_SIDE, 0, 4, false, false, "off the board" },
    };
    for (const Case& c : cases) {
        auto module = Module(Straight(), c.side);
        const CSerpentBoard& board = *module->GetBoard();
        EXPECT_EQ(module->Rules().IsGoLegal(c.x, c.y, board), c.go)
            << c.why << " (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(module->Rules().IsSpellLegal(c.x, c.y, board), c.spell)
            << c.why << " (" << c.x << ", " << c.y << ")";
    }
}

// The refusal comes from the cell holding n, the segment right behind the head. With two cells n
// is 2 and the tail holds 2, so the tail is that segment. With four cells n is 4, and the tail's 2
// may be entered because the tail leaves its cell in the same move.
TEST_F(SerpentRulesTest, TheHeadMayTakeTheTailsCellUnlessItIsTheOnlyOther)
{
    // The head (1, 0) beside its tail (0, 0): two cells, and four bent round a square.
    const struct {
        std::vector<std::pair<int32_t, int32_t>> cells;
        bool legal;
    } cases[] = { { { { 0, 0 }, { 1, 0 } }, false }, { { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } }, true } };
    for (const auto& c : cases) {
        auto module = Module(Board(c.cells, 5, 3), SERPENT_SIDE);
        CSerpentBoard& board = *module->GetBoard();
        int32_t length = int32_t(c.cells.size());
        EXPECT_EQ(module->Rules().IsGoLegal(0, 0, board), c.legal) << length;
        // A refused move has no result to look at, so the two-cell case ends here.
        if (!c.legal)
            continue;
        module->Rules().DoGo(0, 0, board);
        // Before the move (0, 0), (0, 1), (1, 1) and (1, 0) hold 2, 3, 4 and 5. Each segment drops
        // by one, the old tail vanishes and the head's 5 goes into (0, 0). Clearing the tail must
        // not wipe the new head, as both use the same cell.
        EXPECT_EQ(board.GetCell(0, 0), length + 1) << "the new head";
        EXPECT_EQ(board.GetCell(0, 1), 2) << "the new tail";
        EXPECT_EQ(board.GetCell(1, 0), length) << "behind the head";
        EXPECT_EQ(board.m_length, length);
    }
}

TEST_F(SerpentRulesTest, WhatAMoveDoes)
{
    struct Mark {
        int32_t x, y, value;
    };
    struct Case {
        const char* name;
        KitSerpentBoard file;
        int32_t side;
        std::vector<Mark> before;
        bool spell;
        int32_t x, y;
        int32_t result, length;
        std::vector<Mark> after;
        int32_t hitX = -1, hitY = -1; // the last hit cell, -1: not checked
    };
    // Holds 2, 3, 4 and 5 from (1, 0) to the head at (3, 1). Maia at (2, 1) touches the head, the
    // segment (3, 0) and the empty cell (1, 2), and the head can step east to (4, 1), so this one
    // board serves most cases.
    const KitSerpentBoard four = Board({ { 1, 0 }, { 2, 0 }, { 3, 0 }, { 3, 1 } }, 2, 1);
    // On a hit, the cell struck and the cell lost can differ: a spell on (3, 0) records that cell
    // as the last hit, yet the tail at (1, 0) is what goes, and the length falls from 4 to 3.
    const Case cases[] = {
        { "the serpent casts on Maia: she loses at once", Board({ { 0, 0 }, { 1, 0 }, { 1, 1 } }, 1, 2),
            SERPENT_SIDE, {}, true, 1, 2, MAIA_LOST, 3, { { 1, 2, MARK_SERPENT } } },
        { "Maia on her own mark is protected", Board({ { 0, 0 }, { 1, 0 }, { 1, 1 } }, 1, 2), SERPENT_SIDE,
            { { 1, 2, MARK_MAIA } }, true, 1, 2, SERPENT_GAME_OPEN, 3, { { 1, 2, MARK_CANCELLED } } },
        { "Maia's spell on a middle segment costs the tail", four, MAIA_SIDE, {}, true, 3, 0, SERPENT_GAME_OPEN, 3,
            { { 3, 0, 0 } }, 3, 0 },
        { "Maia's spell on a segment under the serpent's mark cancels", four, MAIA_SIDE,
            { { 3, 0, MARK_SERPENT } }, true, 3, 0, SERPENT_GAME_OPEN, 4, { { 3, 0, MARK_CANCELLED } } },
        { "Maia's spell on the serpent's mark on an empty cell cancels", four, MAIA_SIDE,
            { { 1, 2, MARK_SERPENT } }, true, 1, 2, SERPENT_GAME_OPEN, 4, { { 1, 2, MARK_CANCELLED } } },
        { "a spell on one's own mark changes nothing", four, MAIA_SIDE, { { 1, 2, MARK_MAIA } }, true, 1, 2,
            SERPENT_GAME_OPEN, 4, { { 1, 2, MARK_MAIA } } },
        { "Maia walking onto the serpent's mark loses, the mark stays", four, MAIA_SIDE,
            { { 1, 2, MARK_SERPENT } }, false, 1, 2, MAIA_LOST, 4, { { 1, 2, MARK_SERPENT } } },
        { "the head entering Maia's mark costs the tail", four, SERPENT_SIDE, { { 4, 1, MARK_MAIA } }, false, 4, 1,
            SERPENT_GAME_OPEN, 3, { { 4, 1, 0 } }, 4, 1 },
        { "at two cells that hit ends the game", Board({ { 2, 1 }, { 3, 1 } }, 0, 3), SERPENT_SIDE,
            { { 4, 1, MARK_MAIA } }, false, 4, 1, SERPENT_LOST, 1, { { 4, 1, 0 } }, 4, 1 },
        { "a cancelled mark lives one move", four, MAIA_SIDE, { { 5, 3, MARK_CANCELLED } }, false, 1, 2,
            SERPENT_GAME_OPEN, 4, { { 5, 3, 0 } } },
    };
    for (const Case& c : cases) {
        auto module = Module(c.file, c.side);
        CSerpentBoard& board = *module->GetBoard();
        // Marks go down before legality is asked, since a cancelled mark can forbid a spell on its
        // cell.
        for (const Mark& m : c.before)
            board.SetMark(m.x, m.y, m.value);
        bool legal = c.spell ? module->Rules().IsSpellLegal(c.x, c.y, board)
                             : module->Rules().IsGoLegal(c.x, c.y, board);
        // An illegal move would make the checks below meaningless. The assertion leaves the whole
        // test, so the cases after a failing one are not run.
        ASSERT_TRUE(legal) << c.name;
        if (c.spell)
            module->Rules().DoSpell(c.x, c.y, board);
        else
            module->Rules().DoGo(c.x, c.y, board);
        EXPECT_EQ(board.m_result, c.result) << c.name;
        EXPECT_EQ(board.m_length, c.length) << c.name;
        // The two sides are 0 and 1, so 1 - side is the opponent. The turn passes even when the
        // move ends the game.
        EXPECT_EQ(board.m_side, 1 - c.side) << c.name;
        for (const Mark& m : c.after) {
            // Starts at 0 for each cell so that no value carries over from the mark read before
            // it.
            int32_t mark = 0;
            board.GetMark(m.x, m.y, &mark);
            EXPECT_EQ(mark, m.value) << c.name << " (" << m.x << ", " << m.y << ")";
        }
        // Column 0 is a real cell, which is why -1 stands for a case with no hit to check.
        if (c.hitX >= 0) {
            EXPECT_EQ(board.m_lastHitX, c.hitX) << c.name;
            EXPECT_EQ(board.m_lastHitY, c.hitY) << c.name;
        }
        // The segments stay consecutive up to the head's n + 1, the tail dropped first.
        int32_t n = module->Rules().GetLength();
        int32_t x = 0, y = 0;
        // n stays at the starting length while m_length shrinks. After one hit on four cells n is
        // 4 and m_length is 3, so the loop looks for 5, 4 and 3.
        for (int32_t v = n + 1; v > n + 1 - board.m_length; --v)
            EXPECT_TRUE(board.FindCell(v, &x, &y)) << c.name << " segment " << v;
        // The largest value no longer in use is n + 1 - m_length. After that hit it is 2, the old
        // tail, which must be gone. With no hit it is 1, below the first segment number, so there
        // is nothing to look for.
        if (n + 1 - board.m_length >= 2) {
            EXPECT_FALSE(board.FindCell(n + 1 - board.m_length, &x, &y)) << c.name << " the tail is gone";
        }
    }
}

TEST_F(SerpentRulesTest, ACancelledCellTakesNoSpellForOneMove)
{
    auto module = Module(Board({ { 1, 0 }, { 2, 0 }, { 3, 0 }, { 3, 1 } }, 0, 3), MAIA_SIDE);
    CSerpentBoard& board = *module->GetBoard();
    board.SetMark(1, 2, MARK_SERPENT);
    module->Rules().DoSpell(1, 2, board); // Maia cancels the serpent's mark
    // The spell passed the turn to the serpent. Handing it back lets Maia's next move be tried
    // without a serpent move in between, which would use up the mark's one move.
    board.m_side = MAIA_SIDE;
    EXPECT_FALSE(module->Rules().IsSpellLegal(1, 2, board)) << "nobody casts on it during the next move";
    // From (0, 2) Maia still touches (1, 2), so the spell check at the end depends on the mark and
    // not on her distance.
    module->Rules().DoGo(0, 2, board);
    int32_t mark = 0;
    EXPECT_FALSE(board.GetMark(1, 2, &mark)) << "free again after that move";
    board.m_side = MAIA_SIDE;
    EXPECT_TRUE(module->Rules().IsSpellLegal(1, 2, board));
}

TEST_F(SerpentRulesTest, WhoHasLost)
{
    auto module = Module(Board({ { 1, 0 }, { 2, 0 } }, 0, 3));
    CSerpentBoard& board = *module->GetBoard();
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // work on the board they are given.
        void (*change)(CSerpentBoard&);
        bool serpent, maia;
    };
    const Case cases[] = {
        { "a two-cell serpent, Maia on an unmarked cell", [](CSerpentBoard&) {}, false, false },
        { "Maia on her own mark", [](CSerpentBoard& b) { b.SetMark(0, 3, MARK_MAIA); }, false, false },
        { "Maia on the serpent's mark", [](CSerpentBoard& b) { b.SetMark(0, 3, MARK_SERPENT); }, false, true },
        { "a serpent of one cell", [](CSerpentBoard& b) { b.SetCell(1, 0, 0); }, true, false },
        { "Maia not on the board", [](CSerpentBoard& b) {
             // The mark is laid first and Maia is then taken off that same cell. A serpent's mark
             // where she stood is no loss once she is not on the board.
             b.SetMark(0, 3, MARK_SERPENT);
             b.SetCell(0, 3, 0);
         },
            false, false },
    };
    for (const Case& c : cases) {
        // Each change is made to a new copy, so no case sees the one before. The copy must be 6 by
        // 4 like the source, because Assign does nothing across sizes.
        CSerpentBoard copy(6, 4, MAIA_SIDE);
        copy.Assign(board);
        c.change(copy);
        EXPECT_EQ(copy.IsLost(SERPENT_SIDE), c.serpent) << c.name;
        EXPECT_EQ(copy.IsLost(MAIA_SIDE), c.maia) << c.name;
        // 2 is neither side, and the answer for it is false rather than an error.
        EXPECT_FALSE(copy.IsLost(2)) << c.name;
    }
}

TEST_F(SerpentRulesTest, AssignCopiesTheGameButNotTheLastHitNorAcrossSizes)
{
    auto module = Module(Board({ { 1, 0 }, { 2, 0 } }, 0, 3));
    CSerpentBoard& board = *module->GetBoard();
    board.m_lastHitX = 4;
    board.m_result = MAIA_LOST;
    // Starts on the serpent's side, the opposite of the source, so the side check below can pass
    // only if Assign copied it.
    CSerpentBoard copy(6, 4, SERPENT_SIDE);
    copy.Assign(board);
    EXPECT_EQ(copy.m_cells, board.m_cells);
    EXPECT_EQ(copy.m_side, MAIA_SIDE);
    EXPECT_EQ(copy.m_result, MAIA_LOST);
    EXPECT_EQ(copy.m_length, 2);
    EXPECT_EQ(copy.m_headX, 2);
    EXPECT_EQ(copy.m_lastHitX, 0);
    // One column narrower than the source: Assign leaves the board as it was, with its own side
    // and a length of 0.
    CSerpentBoard other(5, 4, SERPENT_SIDE);
    other.Assign(board);
    EXPECT_EQ(other.m_side, SERPENT_SIDE);
    EXPECT_EQ(other.m_length, 0);
}

TEST_F(SerpentRulesTest, DropTailWithoutASegmentChangesNothing)
{
    // The board has no serpent cells, and the length is set to 1 by hand. DropTail finds no tail
    // to remove, so it returns false, keeps the length and leaves x as the caller set it.
    CSerpentBoard board(6, 4, MAIA_SIDE);
    board.m_length = 1;
    int32_t x = -1, y = -1;
    EXPECT_FALSE(board.DropTail(&x, &y));
    EXPECT_EQ(board.m_length, 1);
    EXPECT_EQ(x, -1);
}

} // namespace
