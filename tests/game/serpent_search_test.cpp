// The computer's search for the serpent's move: the evaluation, the choice
// among equal scores, the log lines, and the same answer however the search is
// spread over steps.
#include "game/serpent_fixture.h"

#include <cstdio>

using namespace serpenttest;

namespace {

class SerpentSearchTest : public SerpentTest {
protected:
    struct SCandidate {
        std::string kind;
        int32_t x, y, score;
    };
    // The candidates of the log's lines, in order.
    static std::vector<SCandidate> Candidates(const std::vector<std::string>& lines)
    {
        std::vector<SCandidate> found;
        for (const std::string& line : lines) {
            char kind[8] = {};
            SCandidate c {};
            if (sscanf(line.c_str(), "%5s to %d, %d (%d)", kind, &c.x, &c.y, &c.score) == 4) {
                c.kind = kind;
                found.push_back(c);
            }
        }
        return found;
    }
};

// Boards of the search tables: open games at different stages.
std::vector<KitSerpentBoard> Games(int32_t depth)
{
    return { Board({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }, 5, 3, depth),
        Board({ { 5, 3 }, { 5, 2 }, { 4, 2 } }, 0, 0, depth), Board({ { 2, 3 }, { 2, 2 }, { 2, 1 } }, 3, 1, depth),
        Board({ { 0, 3 }, { 0, 2 } }, 2, 2, depth) };
}

TEST_F(SerpentSearchTest, TheEvaluation)
{
    struct Mark {
        int32_t x, y, value;
    };
    struct Case {
        const char* name;
        bool serpent; // the serpent of four cells three cells from Maia, or none
        std::vector<Mark> marks;
        int32_t result;
        int32_t score;
    };
    const Case cases[] = {
        { "the example", true, { { 0, 3, MARK_SERPENT }, { 1, 3, MARK_SERPENT }, { 2, 3, MARK_MAIA } },
            SERPENT_GAME_OPEN, 7 },
        { "Maia's mark under Maia", true, { { 0, 0, MARK_MAIA } }, SERPENT_GAME_OPEN, 8 - 4 - 1 },
        { "cancelled marks count nothing", true, { { 0, 3, MARK_CANCELLED } }, SERPENT_GAME_OPEN, 7 },
        { "no serpent", false, {}, SERPENT_GAME_OPEN, -253 },
        { "no serpent, marks", false, { { 0, 3, MARK_SERPENT }, { 2, 3, MARK_MAIA } }, SERPENT_GAME_OPEN,
            1 - 2 - 253 },
        { "Maia has lost", true, {}, MAIA_LOST, 10000 },
        { "the serpent has lost", true, {}, SERPENT_LOST, -10000 },
    };
    for (const Case& c : cases) {
        auto module = Module(Board({ { 3, 0 }, { 4, 0 }, { 5, 0 }, { 5, 1 } }, 0, 0));
        CSerpentBoard& board = *module->GetBoard();
        if (!c.serpent)
            for (int32_t& cell : board.m_cells)
                cell = cell >= 2 ? 0 : cell;
        for (const Mark& m : c.marks)
            board.SetMark(m.x, m.y, m.value);
        board.m_result = c.result;
        EXPECT_EQ(module->Rules().EvaluateBoard(board), c.score) << c.name;
    }
}

TEST_F(SerpentSearchTest, TheFirstOfTheBestIsPlayedAndLogged)
{
    size_t ties = 0;
    for (int32_t depth = 1; depth <= 4; ++depth)
        for (const KitSerpentBoard& file : Games(depth)) {
            auto module = Module(file, SERPENT_SIDE);
            Lines();
            ASSERT_TRUE(module->PlaySerpentMove());
            std::vector<std::string> lines = Lines();
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines.front(), "Coups possibles: ");
            std::vector<SCandidate> candidates = Candidates(lines);
            ASSERT_EQ(candidates.size(), lines.size() - 2) << "one line per candidate";
            const SCandidate* best = &candidates[0];
            for (const SCandidate& c : candidates)
                if (c.score > best->score)
                    best = &c;
            for (size_t i = 1; i < candidates.size(); ++i)
                ties += candidates[i].score == best->score && &candidates[i] != best;
            char chosen[64];
            snprintf(chosen, sizeof chosen, "Coup choisi: %s to %d %d", best->kind.c_str(), best->x, best->y);
            EXPECT_EQ(lines.back(), chosen) << "depth " << depth;
            // The moves come in order: row by row, the spell on a cell before the step onto it.
            for (size_t i = 1; i < candidates.size(); ++i) {
                int32_t a = candidates[i - 1].y * 6 + candidates[i - 1].x;
                int32_t b = candidates[i].y * 6 + candidates[i].x;
                EXPECT_TRUE(a < b || (a == b && candidates[i - 1].kind == "SPELL" && candidates[i].kind == "GO"));
            }
        }
    EXPECT_GT(ties, 0u) << "the boards hold equal scores";
}

TEST_F(SerpentSearchTest, TheExactLines)
{
    // The serpent's head (1, 1) facing south; D = 1 scores each move by the evaluation.
    auto module = Module(Board({ { 1, 0 }, { 1, 1 } }, 4, 3, 1), SERPENT_SIDE);
    Lines();
    ASSERT_TRUE(module->PlaySerpentMove());
    // Maia at (4, 3): the serpent of two cells wants its nearest cell two cells from her.
    // Ties go to the first: the spell on (0, 1) before the equal ones after it.
    const std::vector<std::string> expected = { "Coups possibles: ", "SPELL to 0, 1 (4)", "GO to 0, 1 (3)",
        "SPELL to 2, 1 (4)", "GO to 2, 1 (4)", "SPELL to 0, 2 (4)", "SPELL to 1, 2 (4)", "GO to 1, 2 (3)",
        "SPELL to 2, 2 (4)", "Coup choisi: SPELL to 0 1" };
    EXPECT_EQ(Lines(), expected);
    int32_t mark = 0;
    module->GetBoard()->GetMark(0, 1, &mark);
    EXPECT_EQ(mark, MARK_SERPENT);
    EXPECT_EQ(module->GetBoard()->m_side, MAIA_SIDE);
}

// Frames that find the serpent still without a move search and log nothing more;
// a new position is searched again, once.
TEST_F(SerpentSearchTest, NoLegalMoveIsSearchedOncePerPosition)
{
    auto module = Module(Board({ { 2, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } }, 5, 3), SERPENT_SIDE);
    const std::vector<int32_t> before = module->GetBoard()->m_cells;
    Lines();
    for (uint32_t time = 0; time < 10; ++time)
        module->Update(time * 40);
    EXPECT_EQ(Lines(), std::vector<std::string>({ "Coups possibles: " }));
    EXPECT_FALSE(module->IsSearching());
    EXPECT_EQ(module->GetBoard()->m_cells, before);
    EXPECT_EQ(module->GetBoard()->m_side, SERPENT_SIDE) << "the game waits for Restart or Exit";
    // Maia elsewhere: another position, still without a move.
    module->GetBoard()->m_maiaX = 4;
    for (uint32_t time = 10; time < 20; ++time)
        module->Update(time * 40);
    EXPECT_EQ(Lines(), std::vector<std::string>({ "Coups possibles: " }));
}

TEST_F(SerpentSearchTest, NoLegalMoveLogsOnlyTheHeading)
{
    // The head in the corner, walled in by its own body.
    auto module = Module(Board({ { 2, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } }, 5, 3), SERPENT_SIDE);
    std::vector<int32_t> before = module->GetBoard()->m_cells;
    Lines();
    EXPECT_FALSE(module->PlaySerpentMove());
    EXPECT_EQ(Lines(), std::vector<std::string>({ "Coups possibles: " }));
    EXPECT_EQ(module->GetBoard()->m_cells, before);
    int32_t kind = SERPENT_MOVE_NONE, x = 7, y = 7;
    module->ListMoves(kind, x, y);
    EXPECT_EQ(kind, SERPENT_MOVE_NONE);
    EXPECT_EQ(x, 7);
}

TEST_F(SerpentSearchTest, MaiaWithoutAReplyScoresTheWindowsTop)
{
    // After the serpent's move every cell around Maia is taken or cancelled.
    auto module = Module(Board({ { 3, 3 }, { 3, 2 }, { 4, 2 } }, 5, 3, 2), MAIA_SIDE);
    CSerpentBoard& board = *module->GetBoard();
    board.SetCell(4, 3, 5); // a wall where her steps would go
    board.SetCell(5, 2, 6);
    for (auto [x, y] : { std::pair { 4, 3 }, { 5, 2 }, { 4, 2 } })
        board.SetMark(x, y, MARK_CANCELLED);
    EXPECT_EQ(module->SearchMove(SERPENT_NODE_MAIA, board, -5, 1000000, 1), 1000000);
    board.SetMark(4, 2, 0);
    EXPECT_LT(module->SearchMove(SERPENT_NODE_MAIA, board, -5, 1000000, 1), 1000000) << "one spell left";
    // Her loss comes first.
    board.SetMark(5, 3, MARK_SERPENT);
    EXPECT_EQ(module->SearchMove(SERPENT_NODE_MAIA, board, -5, 1000000, 1), 10000);
}

TEST_F(SerpentSearchTest, ABudgetOfOneAgreesWithOneGo)
{
    for (int32_t depth = 1; depth <= 6; ++depth)
        for (const KitSerpentBoard& file : Games(depth)) {
            auto module = Module(file, SERPENT_SIDE);
            Lines();
            CSerpentSearch whole;
            whole.BeginMoves(module->Rules(), *module->GetBoard());
            ASSERT_TRUE(whole.Step(CSerpentSearch::kUnlimited));
            std::vector<std::string> wholeLines = Lines();

            CSerpentSearch stepped;
            stepped.BeginMoves(module->Rules(), *module->GetBoard());
            uint64_t steps = 0;
            while (!stepped.Step(1)) {
                ASSERT_LE(stepped.StepNodes(), 1u);
                ASSERT_TRUE(stepped.IsRunning());
                ++steps;
            }
            EXPECT_FALSE(stepped.IsRunning());
            EXPECT_EQ(Lines(), wholeLines) << "depth " << depth;
            EXPECT_EQ(stepped.Kind(), whole.Kind()) << "depth " << depth;
            EXPECT_EQ(stepped.X(), whole.X());
            EXPECT_EQ(stepped.Y(), whole.Y());
            EXPECT_EQ(stepped.Score(), whole.Score());
            EXPECT_EQ(stepped.Nodes(), whole.Nodes());
            EXPECT_GE(steps + 1, whole.Nodes());
        }
}

} // namespace
