/*
 * Runs the minimax on an explicit stack of nodes instead of by recursion, which lets it pause
 * between two nodes. BeginMoves or BeginNode fills level 0, and Step then repeats one cycle: take
 * in a finished child's score, pick the next move, play it on the next level's board and enter
 * that level. Enter either answers at once or leaves the new node on top; Return pops the top and
 * leaves the score in its parent, or in m_score when level 0 itself answers. The stack is sized
 * before the first Step and not resized during it, so references to nodes stay valid.
 */
#include "game/puzzles/SerpentSearch.h"

#include "log/Log.h"

#include <algorithm>

namespace {

// Scores of the search.
constexpr int32_t kMaiaLost = 10000;
constexpr int32_t kSerpentLost = -10000;
// Lies beyond the scores of a decided game, so the root's first move replaces -kWindow even when
// it scores -10000.
constexpr int32_t kWindow = 1000000;

} // namespace

void CSerpentSearch::Prepare(const CSerpentRules& rules, const CSerpentBoard& board, int32_t levels)
{
    m_rules = rules;
    // One board per level of the search, made once for the whole search.
    if (m_stack.size() < size_t(levels))
        m_stack.resize(size_t(levels));
    // Boards of the right size are kept from one search to the next. The side given here is a
    // placeholder, as each level's board is assigned before Enter reads it.
    for (SNode& node : m_stack)
        if (node.board.m_width != rules.GetWidth() || node.board.m_height != rules.GetHeight()
            || node.board.m_cells.size() != size_t(rules.GetWidth()) * size_t(rules.GetHeight()))
            node.board = CSerpentBoard(rules.GetWidth(), rules.GetHeight(), MAIA_SIDE);
    m_stack[0].board.Assign(board);
    m_kind = SERPENT_MOVE_NONE;
    m_x = m_y = 0;
    m_score = 0;
    m_nodes = m_stepNodes = 0;
    m_running = true;
}

void CSerpentSearch::BeginMoves(const CSerpentRules& rules, const CSerpentBoard& board)
{
    // The root and one level for each ply below it.
    Prepare(rules, board, std::max(rules.GetDepth(), 0) + 2);
    Log("Coups possibles: ");
    // The root bypasses Enter, so it is not counted as a node. Its children are entered as Maia's
    // nodes, hence the board must have the serpent to move.
    SNode& root = m_stack[0];
    root.kind = 0;
    root.value = -kWindow;
    root.cell = root.phase = 0;
    root.childDone = false;
    m_top = 0;
}

void CSerpentSearch::BeginNode(const CSerpentRules& rules, int32_t kind, const CSerpentBoard& board,
    int32_t alpha, int32_t beta, int32_t depth)
{
    Prepare(rules, board, std::max(rules.GetDepth() - depth, 0) + 2);
    m_top = 0;
    Enter(0, kind, alpha, beta, depth);
    if (m_top < 0)
        Finish();
}

void CSerpentSearch::Enter(int32_t level, int32_t kind, int32_t alpha, int32_t beta, int32_t depth)
{
    ++m_nodes;
    ++m_stepNodes;
    SNode& node = m_stack[size_t(level)];
    m_top = level;
    // The depth limit comes first, so a leaf gets the board's evaluation even when its side is
    // lost.
    if (depth >= m_rules.GetDepth()) {
        Return(m_rules.EvaluateBoard(node.board));
        return;
    }
    bool maia = kind == SERPENT_NODE_MAIA;
    if (node.board.IsLost(node.board.m_side)) {
        Return(maia ? kMaiaLost : kSerpentLost);
        return;
    }
    node.kind = maia ? SERPENT_NODE_MAIA : SERPENT_NODE_SERPENT;
    node.alpha = alpha;
    node.beta = beta;
    // The value starts at the bound this side must improve; a node without a legal move answers
    // that bound.
    node.value = maia ? beta : alpha;
    node.depth = depth;
    node.cell = node.phase = 0;
    node.childDone = false;
}

void CSerpentSearch::Return(int32_t score)
{
    --m_top;
    if (m_top < 0) {
        m_score = score;
        return;
    }
    SNode& parent = m_stack[size_t(m_top)];
    parent.childDone = true;
    parent.childScore = score;
}

bool CSerpentSearch::NextMove(SNode& node, int32_t* kind, int32_t* x, int32_t* y) const
{
    const int32_t width = m_rules.GetWidth();
    const int32_t cells = width * m_rules.GetHeight();
    while (node.cell < cells) {
        *x = node.cell % width;
        *y = node.cell / width;
        // Each cell is tried as a spell, then as a go. Phase and cell advance before a move is
        // returned, so the next call resumes right after it. In a width of 5, cell 7 is (2, 1).
        if (node.phase == 0) {
            node.phase = 1;
            if (m_rules.IsSpellLegal(*x, *y, node.board)) {
                *kind = SERPENT_MOVE_SPELL;
                return true;
            }
        }
        node.phase = 0;
        ++node.cell;
        if (m_rules.IsGoLegal(*x, *y, node.board)) {
            *kind = SERPENT_MOVE_GO;
            return true;
        }
    }
    return false;
}

void CSerpentSearch::Finish()
{
    m_running = false;
    m_top = -1;
}

bool CSerpentSearch::Step(uint64_t budget)
{
    m_stepNodes = 0;
    while (m_running) {
        if (m_top < 0) {
            Finish();
            break;
        }
        SNode& node = m_stack[size_t(m_top)];
        if (node.childDone) {
            node.childDone = false;
            int32_t score = node.childScore;
            if (node.kind == 0) {
                Log(node.moveKind == SERPENT_MOVE_SPELL ? "SPELL to %d, %d (%d)" : "GO to %d, %d (%d)", node.moveX,
                    node.moveY, score);
                // Among equal scores the earlier move stays. With a best of 8, a child that finds
                // a reply worth 5 stops there; its 5 is only a bound, but it cannot replace the 8.
                if (score > node.value) {
                    node.value = score;
                    m_kind = node.moveKind;
                    m_x = node.moveX;
                    m_y = node.moveY;
                    m_score = score;
                }
                if (node.value >= kWindow) {
                    Finish();
                    break;
                }
            } else if (node.kind == SERPENT_NODE_MAIA) {
                node.value = std::min(node.value, score);
                if (node.alpha >= node.value) {
                    Return(node.value);
                    continue;
                }
            } else {
                node.value = std::max(node.value, score);
                if (node.value >= node.beta) {
                    Return(node.value);
                    continue;
                }
            }
        }
        // The budget is tested before NextMove, which advances the node: pausing after it would
        // lose a move. The child's score is already taken in here, so the next Step simply goes
        // on.
        if (m_stepNodes >= budget)
            return false;
        int32_t kind = 0, x = 0, y = 0;
        if (!NextMove(node, &kind, &x, &y)) {
            if (node.kind == 0) {
                Finish();
                break;
            }
            Return(node.value);
            continue;
        }
        node.moveKind = kind;
        node.moveX = x;
        node.moveY = y;
        SNode& child = m_stack[size_t(m_top) + 1];
        // The move is played on the next level's copy, which leaves this node's board intact for
        // its other moves.
        child.board.Assign(node.board);
        if (kind == SERPENT_MOVE_SPELL)
            m_rules.DoSpell(x, y, child.board);
        else
            m_rules.DoGo(x, y, child.board);
        if (node.kind == 0)
            Enter(m_top + 1, SERPENT_NODE_MAIA, node.value, kWindow, 1);
        else if (node.kind == SERPENT_NODE_MAIA)
            Enter(m_top + 1, SERPENT_NODE_SERPENT, node.alpha, node.value, node.depth + 1);
        else
            Enter(m_top + 1, SERPENT_NODE_MAIA, node.value, node.beta, node.depth + 1);
    }
    return true;
}
