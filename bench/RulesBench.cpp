// The rules core on its own: the passes a move sets off, on plain values.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "BenchBoards.h"
#include "rules/Board.h"
#include "rules/Hint.h"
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
        if (!move || g.state == rules::GAME_OVER) {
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

// The plain search the core's hint is measured against: the same moves in the same order on a
// bare array, written straight out: bars lowest row first (the same exchange sort), each slid
// left then right one cell further at a time through empty cells, one gravity pass over all
// the bars, and a look for a full row.
struct PlainBar {
    int row, col, width;
};
struct PlainMove {
    int row = -1, col = -1, direction = 0, cells = 0;  // the moved bar's first cell, the move
    bool operator==(const PlainMove&) const = default;
};

PlainMove plainHint(const int (&grid)[rules::kRows][rules::kCols],
                    const std::vector<PlainBar>& listed) {
    std::vector<PlainBar> bars = listed;
    const int n = static_cast<int>(bars.size());
    for (int last = n - 1; last >= 0; --last) {
        for (int i = 0; i <= last; ++i) {
            if (bars[i].row > bars[last].row) std::swap(bars[i], bars[last]);
        }
    }
    int cells[rules::kRows][rules::kCols];
    for (int i = 0; i < n; ++i) {
        const PlainBar home = bars[i];
        for (const int direction : {-1, 1}) {
            for (int k = 1; k < rules::kCols; ++k) {
                const int to = home.col + direction * k;
                if (to < 0 || to + home.width > rules::kCols) break;
                std::memcpy(cells, grid, sizeof cells);
                for (int c = 0; c < home.width; ++c)
                    cells[home.row][home.col + c] = 0;
                bool isFree = true;
                for (int c = to; c < to + home.width; ++c)
                    isFree = isFree && cells[home.row][c] == 0;
                if (!isFree) break;
                for (int c = to; c < to + home.width; ++c)
                    cells[home.row][c] = home.width;
                for (int j = 0; j < n; ++j) {
                    const int row = bars[j].row;
                    const int col = j == i ? to : bars[j].col;
                    const int width = bars[j].width;
                    int fall = 0;
                    while (row - fall > 0) {
                        bool isOpen = true;
                        for (int c = col; c < col + width; ++c)
                            isOpen = isOpen && cells[row - fall - 1][c] == 0;
                        if (!isOpen) break;
                        ++fall;
                    }
                    for (int c = col; fall > 0 && c < col + width; ++c) {
                        cells[row][c] = 0;
                        cells[row - fall][c] = width;
                    }
                }
                for (const auto& r : cells) {
                    if (std::all_of(std::begin(r), std::end(r), [](int v) { return v != 0; }))
                        return {home.row, home.col, direction, k};
                }
            }
        }
    }
    return {};
}

// A board the hint benchmarks search, as the core has it and as the plain search has it.
struct HintBoard {
    rules::Board board;
    int grid[rules::kRows][rules::kCols];
    std::vector<PlainBar> bars;
};

HintBoard hintBoardOf(const rules::Board& board) {
    HintBoard out{board, {}, {}};
    for (int r = 0; r < rules::kRows; ++r) {
        for (int c = 0; c < rules::kCols; ++c)
            out.grid[r][c] = board.grid[r][c];
    }
    for (const rules::Bar& bar : board.bars)
        out.bars.push_back({bar.row, bar.col, bar.width});
    return out;
}

HintBoard hintBoardOfRows(const char* const* rows, int count) {
    rules::Grid grid{};
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < rules::kCols; ++c)
            grid[r][c] = rows[r][c] - '0';
    }
    const rules::Decoded decoded = rules::fromGrid(grid, {});
    return hintBoardOf(decoded.board ? *decoded.board : rules::Board{});
}

// 0: 100 random settled boards from a seed, as a game meets them (the search mostly stops
// early); 1-4: the scene benchmark's boards without a hint; 5: the crowded board.
std::vector<HintBoard> hintBoards(std::int64_t which) {
    std::vector<HintBoard> boards;
    if (which == 0) {
        std::mt19937 gen(11);
        while (boards.size() < 100) {
            const rules::Board board = randomSettledBoard(gen);
            if (std::none_of(board.grid.begin(), board.grid.end(), rules::isFullRow))
                boards.push_back(hintBoardOf(board));
        }
    } else if (which <= 4) {
        const char* rows[rules::kRows];
        for (int r = 0; r < rules::kRows; ++r)
            rows[r] = r < bench::kHintlessRows ? bench::kHintlessPatterns[which - 1] : "00000000";
        boards.push_back(hintBoardOfRows(rows, rules::kRows));
    } else {
        const char* rows[rules::kRows];
        for (int r = 0; r < rules::kRows; ++r)
            rows[r] = r == 0 ? bench::kCrowdedGapRow : bench::kCrowdedRows[r];
        boards.push_back(hintBoardOfRows(rows, rules::kRows));
    }
    return boards;
}

const char* const kHintBoardNames[] = {"random boards", "11111100", "11000011",
                                       "10000001",      "22000022", "crowded"};

// The core's answer in the plain search's terms.
PlainMove coreHint(const rules::Board& board, rules::Grid& scratch) {
    const std::optional<rules::HintMove> move = rules::findHint(board, scratch);
    if (!move) return {};
    const rules::Bar* bar = board.find(move->id);
    return {bar->row, bar->col, move->direction, move->cells};
}

// Both searches must agree before either is timed.
bool agree(benchmark::State& state, const std::vector<HintBoard>& boards) {
    rules::Grid scratch{};
    for (const HintBoard& b : boards) {
        if (coreHint(b.board, scratch) == plainHint(b.grid, b.bars)) continue;
        state.SkipWithError("the core and the plain search disagree");
        return false;
    }
    return true;
}

void setHintCounters(benchmark::State& state, const std::vector<HintBoard>& boards) {
    std::size_t bars = 0;
    for (const HintBoard& b : boards)
        bars += b.bars.size();
    state.SetLabel(kHintBoardNames[state.range(0)]);
    state.counters["boards"] = static_cast<double>(boards.size());
    state.counters["bars"] = static_cast<double>(bars) / static_cast<double>(boards.size());
}

void BM_RulesHint(benchmark::State& state) {
    const std::vector<HintBoard> boards = hintBoards(state.range(0));
    if (!agree(state, boards)) return;
    rules::Grid scratch{};
    for (auto _ : state) {
        for (const HintBoard& b : boards)
            benchmark::DoNotOptimize(rules::findHint(b.board, scratch));
    }
    setHintCounters(state, boards);
}
BENCHMARK(BM_RulesHint)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_PlainHint(benchmark::State& state) {
    const std::vector<HintBoard> boards = hintBoards(state.range(0));
    if (!agree(state, boards)) return;
    for (auto _ : state) {
        for (const HintBoard& b : boards)
            benchmark::DoNotOptimize(plainHint(b.grid, b.bars));
    }
    setHintCounters(state, boards);
}
BENCHMARK(BM_PlainHint)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
