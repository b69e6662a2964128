// The serpent puzzle's search for the serpent's move, at the sample's depth (3),
// at 8 and at the ceiling (10), from the sample's opening board: the serpent's
// moves generated and played without a search (the baseline), the whole search
// in one go, the same search spread over steps of a budget of nodes, and the
// time of one such step, which is what a frame pays. Its figures set the
// module's budget of nodes per frame (CPuzzleSerpent::kSearchBudget).
#include "game/puzzles/PuzzleSerpent.h"

#include "kit/serpent_board_writer.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The opening of the sample's game (a four-cell serpent along the top row, Maia
// in the far corner), searched `depth` plies deep, the serpent to move.
std::unique_ptr<CPuzzleSerpent> Opening(int32_t depth)
{
    KitSerpentBoard file = KitSampleSerpentBoard();
    file.depth = depth;
    std::vector<uint8_t> bytes = KitWriteSerpentBoard(file);
    auto module = std::make_unique<CPuzzleSerpent>();
    module->LoadBoard(bytes.data(), bytes.size());
    module->GetBoard()->m_side = SERPENT_SIDE;
    return module;
}

// The baseline: the serpent's moves on the opening board, each tested, copied
// onto a scratch board and played, with no search below them (one node's work).
void BM_MoveGeneration(benchmark::State& state)
{
    auto module = Opening(3);
    const CSerpentBoard& board = *module->GetBoard();
    CSerpentBoard scratch(board.m_width, board.m_height, SERPENT_SIDE);
    int64_t moves = 0;
    for (auto _ : state) {
        for (int32_t y = 0; y < board.m_height; ++y)
            for (int32_t x = 0; x < board.m_width; ++x) {
                if (module->Rules().IsSpellLegal(x, y, board)) {
                    scratch.Assign(board);
                    module->Rules().DoSpell(x, y, scratch);
                    ++moves;
                }
                if (module->Rules().IsGoLegal(x, y, board)) {
                    scratch.Assign(board);
                    module->Rules().DoGo(x, y, scratch);
                    ++moves;
                }
            }
        benchmark::DoNotOptimize(scratch.m_cells.data());
    }
    state.counters["moves"] = double(moves) / double(state.iterations());
}
BENCHMARK(BM_MoveGeneration)->Unit(benchmark::kMicrosecond);

// The whole search, uninterrupted.
void BM_SearchWhole(benchmark::State& state)
{
    auto module = Opening(int32_t(state.range(0)));
    uint64_t nodes = 0;
    for (auto _ : state) {
        CSerpentSearch search;
        search.BeginMoves(module->Rules(), *module->GetBoard());
        search.Step(CSerpentSearch::kUnlimited);
        nodes = search.Nodes();
        benchmark::DoNotOptimize(search.Score());
    }
    state.counters["nodes"] = double(nodes);
    state.counters["nodes/s"] = benchmark::Counter(double(nodes) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchWhole)->Arg(3)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

// The whole search in steps of the budget (range 1), as the frames run it.
void BM_SearchBudgeted(benchmark::State& state)
{
    auto module = Opening(int32_t(state.range(0)));
    uint64_t steps = 0;
    for (auto _ : state) {
        CSerpentSearch search;
        search.BeginMoves(module->Rules(), *module->GetBoard());
        steps = 1;
        while (!search.Step(uint64_t(state.range(1))))
            ++steps;
        benchmark::DoNotOptimize(search.Score());
    }
    state.counters["frames"] = double(steps);
}
BENCHMARK(BM_SearchBudgeted)
    ->Args({ 3, CPuzzleSerpent::kSearchBudget })
    ->Args({ 8, CPuzzleSerpent::kSearchBudget })
    ->Args({ 10, CPuzzleSerpent::kSearchBudget })
    ->Args({ 10, 1000 })
    ->Unit(benchmark::kMillisecond);

// One frame's step of the budget (range 1): the frame's cost, at the sample's depth and in a deep search.
void BM_SearchOneFrame(benchmark::State& state)
{
    auto module = Opening(int32_t(state.range(0)));
    CSerpentSearch search;
    search.BeginMoves(module->Rules(), *module->GetBoard());
    for (auto _ : state) {
        if (!search.IsRunning()) {
            state.PauseTiming();
            search.BeginMoves(module->Rules(), *module->GetBoard());
            state.ResumeTiming();
        }
        search.Step(uint64_t(state.range(1)));
    }
}
BENCHMARK(BM_SearchOneFrame)
    ->Args({ 3, CPuzzleSerpent::kSearchBudget })
    ->Args({ 10, 1000 })
    ->Args({ 10, 5000 })
    ->Args({ 10, CPuzzleSerpent::kSearchBudget })
    ->Args({ 10, 50000 })
    ->Unit(benchmark::kMicrosecond);

} // namespace
