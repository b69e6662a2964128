// The sample's serpent board played as its scripted sessions play it: Maia's
// moves, each answered by the computer through the module's turn flow (the
// search spread over frames), win the game in eight moves or lose it in two.
#include "game/serpent_fixture.h"

using namespace serpenttest;

namespace {

struct SStep {
    int32_t kind, x, y; // Maia's move
    int32_t answerKind, answerX, answerY; // the serpent's answer (SERPENT_MOVE_NONE: none)
    int32_t length; // the serpent's length after both
};

struct SGame {
    const char* name;
    std::vector<SStep> steps;
    int32_t result;
};

class SerpentSampleGameTest : public SerpentTest, public ::testing::WithParamInterface<SGame> {};

constexpr int32_t G = SERPENT_MOVE_GO, S = SERPENT_MOVE_SPELL, N = SERPENT_MOVE_NONE;

TEST_P(SerpentSampleGameTest, EndsAsTheSessionExpects)
{
    const SGame& game = GetParam();
    auto module = Module(KitSampleSerpentBoard());
    CSerpentBoard& board = *module->GetBoard();
    for (const SStep& step : game.steps) {
        ASSERT_EQ(board.m_result, SERPENT_GAME_OPEN);
        ASSERT_EQ(board.m_side, MAIA_SIDE);
        if (step.kind == G) {
            ASSERT_TRUE(module->Rules().IsGoLegal(step.x, step.y, board)) << step.x << ", " << step.y;
            module->Rules().DoGo(step.x, step.y, board);
        } else {
            ASSERT_TRUE(module->Rules().IsSpellLegal(step.x, step.y, board)) << step.x << ", " << step.y;
            module->Rules().DoSpell(step.x, step.y, board);
        }
        Lines();
        // The turn flow: the search runs over frames and plays on the frame it ends.
        for (int frame = 0; frame < 100 && board.m_side == SERPENT_SIDE && board.m_result == SERPENT_GAME_OPEN;
             ++frame)
            module->Update(0);
        char chosen[48] = "";
        if (step.answerKind != N)
            snprintf(chosen, sizeof chosen, "Coup choisi: %s to %d %d", step.answerKind == G ? "GO" : "SPELL",
                step.answerX, step.answerY);
        std::vector<std::string> lines = Lines();
        std::string played;
        for (const std::string& line : lines)
            if (line.rfind("Coup choisi: ", 0) == 0)
                played = line;
        EXPECT_EQ(played, chosen);
        EXPECT_EQ(board.m_length, step.length);
    }
    EXPECT_EQ(board.m_result, game.result);
    module->Update(0);
    EXPECT_TRUE(module->IsGameOver());
}

INSTANTIATE_TEST_SUITE_P(Sessions, SerpentSampleGameTest,
    ::testing::Values(SGame { "Win",
                          {
                              { S, 5, 2, S, 4, 0, 4 },
                              { G, 4, 2, S, 3, 1, 4 },
                              { S, 4, 3, G, 3, 1, 4 },
                              { G, 5, 2, G, 4, 1, 4 },
                              { S, 4, 1, S, 5, 2, 3 },
                              { G, 4, 3, G, 4, 2, 3 },
                              { S, 4, 2, S, 3, 2, 2 },
                              { S, 4, 2, N, 0, 0, 1 },
                          },
                          SERPENT_LOST },
        SGame { "Loss",
            {
                { G, 4, 2, G, 3, 1, 4 },
                { S, 3, 1, S, 4, 2, 3 },
            },
            MAIA_LOST }),
    [](const ::testing::TestParamInfo<SGame>& info) { return std::string(info.param.name); });

} // namespace
