// The serpent puzzle's board file over arbitrary bytes, then a few turns of
// both sides at a small depth on whatever board it accepted.
#include "game/puzzles/PuzzleSerpent.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file's search depth kept within 0 to 3: the turns are what is tried, not the search's length.
    std::vector<uint8_t> bytes(data, data + size);
    if (!bytes.empty())
        bytes[0] = uint8_t(32 + bytes[0] % 4);
    CPuzzleSerpent module;
    if (!module.LoadBoard(bytes.data(), bytes.size()))
        return 0;
    CSerpentBoard& board = *module.GetBoard();
    uint8_t seed = size ? data[size - 1] : 0;
    for (int turn = 0; turn < 8 && board.m_result == SERPENT_GAME_OPEN; ++turn) {
        if (board.m_side == SERPENT_SIDE) {
            if (module.Rules().GetDepth() < 1 || board.IsLost(SERPENT_SIDE) || !module.PlaySerpentMove())
                break;
            continue;
        }
        // Maia: the first legal move from a cell picked by the input.
        bool moved = false;
        for (int i = 0; i < 24 && !moved; ++i) {
            int cell = (seed + i * 7) % 24;
            int32_t x = cell % 6, y = cell / 6;
            if ((seed + turn) & 1 ? module.Rules().IsSpellLegal(x, y, board)
                                  : module.Rules().IsGoLegal(x, y, board)) {
                if ((seed + turn) & 1)
                    module.Rules().DoSpell(x, y, board);
                else
                    module.Rules().DoGo(x, y, board);
                moved = true;
            }
        }
        if (!moved)
            break;
        module.Rules().EvaluateBoard(board);
    }
    return 0;
}
