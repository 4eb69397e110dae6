// The rules core on its own: the passes a move sets off, on plain values.
#include <benchmark/benchmark.h>

#include <random>

#include "rules/Board.h"
#include "rules/Play.h"

namespace {

rules::Board randomSettledBoard(std::mt19937& gen) {
    std::uniform_int_distribution<int> percent(0, 99);
    rules::Board board;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < rules::kCols;) {
            if (percent(gen) < 30) {
                ++c;
                continue;
            }
            const int w = std::uniform_int_distribution<int>(1, std::min(4, rules::kCols - c))(gen);
            board.bars.push_back({board.nextId++, r, c, w, 1, percent(gen) < 5});
            c += w;
        }
    }
    board.grid = rules::toGrid(board.bars);
    rules::settle(board);
    return board;
}

// One move of a bar by one cell, then settling and clearing until nothing changes, then a row
// pushed in; a board without an empty row starts again. The row is a fixed pattern: the passes
// alone, without the row supply and the tick's decisions (whole games below have them).
void BM_RulesMoveCycle(benchmark::State& state) {
    std::mt19937 gen(7);
    rules::Board board = randomSettledBoard(gen);
    const rules::Row preview{31, 31, 31, 0, 22, 22, 11, 0};
    std::int64_t moves = 0;
    for (auto _ : state) {
        for (rules::Bar& bar : board.bars) {
            const rules::DragRange range = rules::dragRange(board.grid, bar);
            const int d = range.right > 0 ? 1 : range.left > 0 ? -1 : 0;
            if (d == 0 || bar.row < 0 || bar.row >= rules::kRows) continue;
            for (int c = 0; c < bar.width; ++c)
                board.grid[bar.row][bar.col + c] = 0;
            bar.col += d;
            for (int c = 0; c < bar.width; ++c)
                board.grid[bar.row][bar.col + c] = bar.width;
            break;
        }
        int combo = 0;
        for (;;) {
            rules::settle(board);
            const rules::Cleared cleared = rules::clearRows(board);
            if (cleared.rows == 0) break;
            benchmark::DoNotOptimize(
                rules::passPoints(cleared.rows, combo++, 1, cleared.bonusWidth));
        }
        rules::pushRow(board, preview, true);
        if (rules::emptyRowCount(board.grid) == 0) board = randomSettledBoard(gen);
        ++moves;
    }
    state.counters["moves"] =
        benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RulesMoveCycle);

// Whole games played by the rules alone, seeded: a random legal move (a bar and a first column in
// its drag range), then the turn with its falls, clearing passes and pushes from the row supply;
// a lost game starts a new one. One item is one move.
void BM_RulesWholeGames(benchmark::State& state) {
    rules::SeededGenerator game(11);
    rules::SeededGenerator player(12);
    rules::Game g = rules::newGame(game);
    std::int64_t moves = 0;
    std::int64_t games = 1;
    for (auto _ : state) {
        const std::optional<rules::Move> move = rules::randomMove(g.board, player);
        if (move && rules::playMove(g, *move, game)) ++moves;
        if (!move || g.over) {
            g = rules::newGame(game);
            ++games;
        }
    }
    state.SetItemsProcessed(moves);
    state.counters["moves_per_game"] =
        benchmark::Counter(static_cast<double>(moves) / static_cast<double>(games));
}
BENCHMARK(BM_RulesWholeGames);

void BM_RulesDecodeStoredGrid(benchmark::State& state) {
    std::mt19937 gen(3);
    const rules::Grid grid = randomSettledBoard(gen).grid;
    for (auto _ : state)
        benchmark::DoNotOptimize(rules::fromGrid(grid, {}));
}
BENCHMARK(BM_RulesDecodeStoredGrid);

}  // namespace
