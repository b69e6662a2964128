// Finds how Maia wins or loses a serpent board against the computer: the
// shortest list of her moves (at most a given number) after which the serpent
// is down to one cell (a win) or Maia stands on its mark (a loss), each move
// answered by the computer's own choice, which the puzzle's rules and search
// make on the board. Prints each of her moves with the serpent's answer, as a
// scripted session plays them.
//   morvane_serpent_solver <serpent.ini> win|loss [<most moves, 8 by default>]
#include "game/puzzles/PuzzleSerpent.h"
#include "log/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

struct Move {
    int32_t kind = SERPENT_MOVE_NONE, x = 0, y = 0;
};

const char* KindName(int32_t kind) { return kind == SERPENT_MOVE_SPELL ? "SPELL" : "GO"; }

class CSolver {
public:
    CSolver(CPuzzleSerpent& module, int32_t goal)
        : m_module(module)
        , m_goal(goal)
    {
    }

    // Iterative deepening: the first list found is a shortest one.
    bool Solve(int32_t most, std::vector<Move>& moves)
    {
        CSerpentBoard start(m_module.Rules().GetWidth(), m_module.Rules().GetHeight(), MAIA_SIDE);
        start.Assign(*m_module.GetBoard());
        for (int32_t depth = 1; depth <= most; ++depth) {
            m_seen.clear();
            moves.clear();
            if (Search(depth, moves))
                return true;
            m_module.GetBoard()->Assign(start);
        }
        return false;
    }

private:
    // Maia's move, then the computer's answer while the game is open.
    void Play(const Move& move)
    {
        CSerpentBoard& board = *m_module.GetBoard();
        if (move.kind == SERPENT_MOVE_GO)
            m_module.Rules().DoGo(move.x, move.y, board);
        else
            m_module.Rules().DoSpell(move.x, move.y, board);
        if (board.m_result == SERPENT_GAME_OPEN && board.m_side == SERPENT_SIDE && !board.IsLost(SERPENT_SIDE))
            m_module.PlaySerpentMove();
    }

    std::string Key(const CSerpentBoard& board, int32_t left) const
    {
        std::string key(board.m_cells.begin(), board.m_cells.end());
        key.append(board.m_marks.begin(), board.m_marks.end());
        key += char(board.m_side);
        key += char(left);
        return key;
    }

    bool Search(int32_t left, std::vector<Move>& moves)
    {
        CSerpentBoard& board = *m_module.GetBoard();
        if (board.m_result == m_goal)
            return true;
        if (board.m_result != SERPENT_GAME_OPEN || left == 0 || !m_seen.insert(Key(board, left)).second)
            return false;
        CSerpentBoard saved(board.m_width, board.m_height, MAIA_SIDE);
        saved.Assign(board);
        for (int32_t y = 0; y < m_module.Rules().GetHeight(); ++y)
            for (int32_t x = 0; x < m_module.Rules().GetWidth(); ++x)
                for (int32_t kind : { SERPENT_MOVE_SPELL, SERPENT_MOVE_GO }) {
                    bool legal = kind == SERPENT_MOVE_SPELL ? m_module.Rules().IsSpellLegal(x, y, saved)
                                                            : m_module.Rules().IsGoLegal(x, y, saved);
                    if (!legal)
                        continue;
                    Play({ kind, x, y });
                    moves.push_back({ kind, x, y });
                    if (Search(left - 1, moves))
                        return true;
                    moves.pop_back();
                    board.Assign(saved);
                }
        return false;
    }

    CPuzzleSerpent& m_module;
    int32_t m_goal;
    std::set<std::string> m_seen;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (std::strcmp(argv[2], "win") != 0 && std::strcmp(argv[2], "loss") != 0)) {
        std::fprintf(stderr, "usage: morvane_serpent_solver <serpent.ini> win|loss [<most moves>]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int32_t most = argc == 4 ? std::atoi(argv[3]) : 8;
    SetLogSwitch(false);
    CPuzzleSerpent module;
    if (!file || !module.LoadBoard(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "morvane_serpent_solver: %s is not a serpent board\n", argv[1]);
        return 1;
    }
    const int32_t goal = std::strcmp(argv[2], "win") == 0 ? SERPENT_LOST : MAIA_LOST;
    CSerpentBoard start(module.Rules().GetWidth(), module.Rules().GetHeight(), MAIA_SIDE);
    start.Assign(*module.GetBoard());
    std::vector<Move> moves;
    if (!CSolver(module, goal).Solve(most, moves)) {
        std::printf("no %s in %d moves\n", argv[2], most);
        return 1;
    }
    // Played again to tell the serpent's answers.
    module.GetBoard()->Assign(start);
    std::printf("%s in %zu moves\n", argv[2], moves.size());
    for (const Move& move : moves) {
        CSerpentBoard& board = *module.GetBoard();
        if (move.kind == SERPENT_MOVE_GO)
            module.Rules().DoGo(move.x, move.y, board);
        else
            module.Rules().DoSpell(move.x, move.y, board);
        std::printf("Maia %s %d %d", KindName(move.kind), move.x, move.y);
        if (board.m_result == SERPENT_GAME_OPEN && board.m_side == SERPENT_SIDE) {
            int32_t kind = SERPENT_MOVE_NONE, x = 0, y = 0;
            module.ListMoves(kind, x, y);
            module.PlaySerpentMove();
            if (kind != SERPENT_MOVE_NONE)
                std::printf(", serpent %s %d %d", KindName(kind), x, y);
        }
        std::printf(board.m_result == SERPENT_LOST ? ", the serpent has lost\n"
                : board.m_result == MAIA_LOST      ? ", Maia has lost\n"
                                                   : "\n");
    }
    return 0;
}
