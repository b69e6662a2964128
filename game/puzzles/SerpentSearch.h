// The computer's search for the serpent's move: a depth-limited minimax with
// alpha-beta pruning over copies of the board, from the serpent's point of view.
// It is resumable: it works on a copy of the board taken when it begins, and
// each Step visits at most a given number of nodes, so that a deep search is
// spread over frames. Its moves, scores and log lines are those of the same
// search run in one go.
#pragma once

#include "game/puzzles/SerpentBoard.h"
#include "game/puzzles/SerpentRules.h"

#include <cstdint>
#include <limits>
#include <vector>

// Move kinds.
enum : int32_t {
    SERPENT_MOVE_NONE = 0,
    SERPENT_MOVE_GO = 1,
    SERPENT_MOVE_SPELL = 2,
};

// Node kinds: Maia to move minimises, the serpent to move maximises.
enum : int32_t {
    SERPENT_NODE_MAIA = 1,
    SERPENT_NODE_SERPENT = 2,
};

class CSerpentSearch {
public:
    static constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();

    // The serpent's moves on a copy of `board`, each scored and logged: writes
    // "Coups possibles: ". The search plays by a copy of the rules.
    void BeginMoves(const CSerpentRules& rules, const CSerpentBoard& board);
    // One node of the search (SearchMove) on a copy of `board`.
    void BeginNode(const CSerpentRules& rules, int32_t kind, const CSerpentBoard& board, int32_t alpha,
        int32_t beta, int32_t depth);
    // Goes on until the search ends or `budget` more nodes have been visited; true
    // when it has ended (then Kind, X, Y or Score hold its answer).
    bool Step(uint64_t budget);
    // Forgets a search under way.
    void Drop() { m_top = -1; m_running = false; }

    bool IsRunning() const { return m_running; }
    // The move chosen (SERPENT_MOVE_NONE when none is legal) and its cell.
    int32_t Kind() const { return m_kind; }
    int32_t X() const { return m_x; }
    int32_t Y() const { return m_y; }
    // The score: of the best move for BeginMoves, of the node for BeginNode.
    int32_t Score() const { return m_score; }
    // Nodes visited since the search began, and by the last Step.
    uint64_t Nodes() const { return m_nodes; }
    uint64_t StepNodes() const { return m_stepNodes; }

private:
    struct SNode {
        CSerpentBoard board { 0, 0, 0 };
        int32_t kind = 0; // 0: the list of the serpent's moves
        int32_t alpha = 0, beta = 0, value = 0, depth = 0;
        int32_t cell = 0, phase = 0; // the next move to try: cell, SPELL (0) or GO (1)
        int32_t moveKind = 0, moveX = 0, moveY = 0; // the move the child searches
        bool childDone = false;
        int32_t childScore = 0;
    };

    void Prepare(const CSerpentRules& rules, const CSerpentBoard& board, int32_t levels);
    // Enters the node at `level` (its board filled): a leaf or a lost side answers at once.
    void Enter(int32_t level, int32_t kind, int32_t alpha, int32_t beta, int32_t depth);
    // The node at the top answers `score` to its parent (or ends the search).
    void Return(int32_t score);
    bool NextMove(SNode& node, int32_t* kind, int32_t* x, int32_t* y) const;
    void Finish();

    CSerpentRules m_rules;
    std::vector<SNode> m_stack;
    int32_t m_top = -1;
    bool m_running = false;
    int32_t m_kind = SERPENT_MOVE_NONE, m_x = 0, m_y = 0, m_score = 0;
    uint64_t m_nodes = 0, m_stepNodes = 0;
};
