// The rules core on its own: the passes a move sets off, on plain values, and the hint and a
// move's outcome on compact rows beside plain searches written here for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <utility>

#include "BenchBoards.h"
#include "CountedAllocations.h"
#include "rules/Board.h"
#include "rules/Compact.h"
#include "rules/Hint.h"
#include "rules/Play.h"

namespace {

// The allocations made since `before`, per call: one iteration makes `calls` calls.
void reportAllocations(benchmark::State& state, std::int64_t before, std::size_t calls) {
    const auto made = bench::allocations.load() - before;
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(calls);
    if (n > 0) state.counters["allocs_per_call"] = static_cast<double>(made) / n;
}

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

// --- The hint ---------------------------------------------------------------------------------

// The plain searches the core's hint is measured against: the same moves in the same order,
// written straight out with nothing kept from one target to the next: bars lowest row first
// (the same exchange sort), each slid left then right one cell further at a time through empty
// cells, one gravity pass over all the bars, and a look for a full row. One works on a bare
// array of widths, the other on a bitmask a row.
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

unsigned maskOf(int col, int width) {
    return ((1u << width) - 1u) << col;
}

PlainMove plainMaskHint(const std::uint8_t (&rows)[rules::kRows], const PlainBar* listed, int n) {
    PlainBar bars[rules::kMaxCompactBars];
    std::copy(listed, listed + n, bars);
    for (int last = n - 1; last >= 0; --last) {
        for (int i = 0; i <= last; ++i) {
            if (bars[i].row > bars[last].row) std::swap(bars[i], bars[last]);
        }
    }
    std::uint8_t cells[rules::kRows];
    for (int i = 0; i < n; ++i) {
        const PlainBar home = bars[i];
        for (const int direction : {-1, 1}) {
            for (int k = 1; k < rules::kCols; ++k) {
                const int to = home.col + direction * k;
                if (to < 0 || to + home.width > rules::kCols) break;
                std::memcpy(cells, rows, sizeof cells);
                cells[home.row] &= static_cast<std::uint8_t>(~maskOf(home.col, home.width));
                const unsigned target = maskOf(to, home.width);
                if (cells[home.row] & target) break;
                cells[home.row] |= static_cast<std::uint8_t>(target);
                for (int j = 0; j < n; ++j) {
                    const int row = bars[j].row;
                    const unsigned m = j == i ? target : maskOf(bars[j].col, bars[j].width);
                    int fall = 0;
                    while (row - fall > 0 && (cells[row - fall - 1] & m) == 0)
                        ++fall;
                    if (fall == 0) continue;
                    cells[row] &= static_cast<std::uint8_t>(~m);
                    cells[row - fall] |= static_cast<std::uint8_t>(m);
                }
                for (const std::uint8_t r : cells) {
                    if (r == 0xFF) return {home.row, home.col, direction, k};
                }
            }
        }
    }
    return {};
}

// A board the benchmarks search, as the core has it, in compact rows, and as the plain
// searches have it.
struct HintBoard {
    rules::Board board;
    rules::CompactBoard compact;
    int grid[rules::kRows][rules::kCols];
    std::uint8_t rows[rules::kRows];
    std::vector<PlainBar> bars;
};

HintBoard hintBoardOf(const rules::Board& board) {
    HintBoard out{board, *rules::toCompact(board), {}, {}, {}};
    for (int r = 0; r < rules::kRows; ++r) {
        for (int c = 0; c < rules::kCols; ++c) {
            out.grid[r][c] = board.grid[r][c];
            if (board.grid[r][c] > 0) out.rows[r] |= static_cast<std::uint8_t>(1u << c);
        }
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

// The boards the hint tests recorded from seeded games and random boards (the first tutorial
// step's left out): the rows from the bottom, '/' between them, and the bars in list order as
// the row and column of their first cell.
std::vector<rules::Board> recordedBoards() {
    std::vector<rules::Board> boards;
    std::ifstream file(RULES_FIXTURES "/hints.txt");
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string rows, list, move, scratch, tutorial;
        in >> rows >> list >> move >> scratch >> tutorial;
        if (tutorial == "T") continue;
        rules::Board board;
        board.nextId = 0;
        for (std::size_t at = 0, r = 0; rows != "-" && at < rows.size(); at += 9, ++r) {
            for (std::size_t c = 0; c < rules::kCols; ++c)
                board.grid[r][c] = rows[at + c] - '0';
        }
        for (std::size_t at = 0; list != "-" && at + 1 < list.size(); at += 2) {
            const int row = list[at] - '0';
            const int col = list[at + 1] - '0';
            board.bars.push_back({board.nextId++, row, col, board.grid[row][col], 1, false});
        }
        boards.push_back(board);
    }
    return boards;
}

// 0: 100 random settled boards from a seed, as a game meets them (the search mostly stops
// early); 1-4: the scene benchmark's boards without a hint; 5: the crowded board; 6: the
// boards recorded from games.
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
    } else if (which == 5) {
        const char* rows[rules::kRows];
        for (int r = 0; r < rules::kRows; ++r)
            rows[r] = r == 0 ? bench::kCrowdedGapRow : bench::kCrowdedRows[r];
        boards.push_back(hintBoardOfRows(rows, rules::kRows));
    } else {
        for (const rules::Board& board : recordedBoards())
            boards.push_back(hintBoardOf(board));
    }
    return boards;
}

const char* const kHintBoardNames[] = {"random boards", "11111100", "11000011",       "10000001",
                                       "22000022",      "crowded",  "recorded boards"};

// An answer of the core in the plain searches' terms.
PlainMove asPlain(const rules::Board& board, const std::optional<rules::HintMove>& move) {
    if (!move) return {};
    const rules::Bar* bar = board.find(move->id);
    return {bar->row, bar->col, move->direction, move->cells};
}

// The four searches must agree before any is timed.
bool agree(benchmark::State& state, const std::vector<HintBoard>& boards) {
    rules::Grid scratch{};
    for (const HintBoard& b : boards) {
        const PlainMove plain = plainHint(b.grid, b.bars);
        if (asPlain(b.board, rules::findHint(b.board, scratch)) == plain &&
            asPlain(b.board, rules::searchHint(b.compact, std::nullopt).move) == plain &&
            plainMaskHint(b.rows, b.bars.data(), static_cast<int>(b.bars.size())) == plain) {
            continue;
        }
        state.SkipWithError("the core and the plain searches disagree");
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
    state.counters["ns_per_hint"] = benchmark::Counter(
        static_cast<double>(boards.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One call on each item, as often as the benchmark asks, the allocations it makes counted.
template <typename Item, typename Call>
void timeCalls(benchmark::State& state, const std::vector<Item>& items, Call call) {
    const std::int64_t before = bench::allocations.load();
    for (auto _ : state) {
        for (const Item& item : items)
            benchmark::DoNotOptimize(call(item));
    }
    reportAllocations(state, before, items.size());
}

// One hint search over the boards of the benchmark's range.
template <typename Search>
void timeHints(benchmark::State& state, Search search) {
    const std::vector<HintBoard> boards = hintBoards(state.range(0));
    if (!agree(state, boards)) return;
    timeCalls(state, boards, search);
    setHintCounters(state, boards);
}

// The core's hint as its callers have it: from a Board, with the scratch grid made again.
void BM_RulesHint(benchmark::State& state) {
    rules::Grid scratch{};
    timeHints(state, [&](const HintBoard& b) { return rules::findHint(b.board, scratch); });
}
BENCHMARK(BM_RulesHint)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// The core's hint on compact rows alone, as a lookahead calls it.
void BM_CompactHint(benchmark::State& state) {
    timeHints(state, [](const HintBoard& b) { return rules::searchHint(b.compact, std::nullopt); });
}
BENCHMARK(BM_CompactHint)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

void BM_PlainHint(benchmark::State& state) {
    timeHints(state, [](const HintBoard& b) { return plainHint(b.grid, b.bars); });
}
BENCHMARK(BM_PlainHint)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

void BM_PlainMaskHint(benchmark::State& state) {
    timeHints(state, [](const HintBoard& b) {
        return plainMaskHint(b.rows, b.bars.data(), static_cast<int>(b.bars.size()));
    });
}
BENCHMARK(BM_PlainMaskHint)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// --- A move's outcome ------------------------------------------------------------------------

// The plain outcome the core's is measured against, on a bitmask a row: the bar slid, then
// until no row is full, every bar from the lowest up falls as far as it can and the full rows
// clear from the bottom up, a bomb taking the bars touching it above and below; the points of
// each pass as the game counts them.
struct PlainOutcomeBar {
    int row, col, width;
    bool bomb;
};
struct PlainOutcome {
    int points = 0;
    int combo = 0;
    bool operator==(const PlainOutcome&) const = default;
};

PlainOutcome plainMaskOutcome(std::uint8_t (&rows)[rules::kRows], PlainOutcomeBar* bars, int n,
                              int index, int col, int score) {
    PlainOutcomeBar& moved = bars[index];
    rows[moved.row] &= static_cast<std::uint8_t>(~maskOf(moved.col, moved.width));
    moved.col = col;
    rows[moved.row] |= static_cast<std::uint8_t>(maskOf(moved.col, moved.width));
    PlainOutcome out;
    for (;;) {
        // Lowest bars first: an insertion sort, as the list is nearly in order.
        for (int i = 1; i < n; ++i) {
            for (int j = i; j > 0 && bars[j - 1].row > bars[j].row; --j)
                std::swap(bars[j - 1], bars[j]);
        }
        for (int i = 0; i < n; ++i) {
            PlainOutcomeBar& bar = bars[i];
            const unsigned m = maskOf(bar.col, bar.width);
            int fall = 0;
            while (bar.row - fall > 0 && (rows[bar.row - fall - 1] & m) == 0)
                ++fall;
            if (fall == 0) continue;
            rows[bar.row] &= static_cast<std::uint8_t>(~m);
            bar.row -= fall;
            rows[bar.row] |= static_cast<std::uint8_t>(m);
        }
        int cleared = 0;
        int bonus = 0;
        for (int r = 0; r < rules::kRows; ++r) {
            if (rows[r] != 0xFF) continue;
            rows[r] = 0;
            ++cleared;
            bool taken[rules::kMaxCompactBars] = {};
            for (int i = 0; i < n; ++i) {
                if (bars[i].row != r || !bars[i].bomb) continue;
                for (int j = 0; j < n; ++j) {
                    const PlainOutcomeBar& bar = bars[j];
                    if ((bar.row != r - 1 && bar.row != r + 1) ||
                        (maskOf(bar.col, bar.width) & maskOf(bars[i].col, bars[i].width)) == 0)
                        continue;
                    rows[bar.row] &= static_cast<std::uint8_t>(~maskOf(bar.col, bar.width));
                    if (!taken[j]) bonus += bar.width;
                    taken[j] = true;
                }
            }
            int kept = 0;
            for (int i = 0; i < n; ++i) {
                if (!taken[i] && bars[i].row != r) bars[kept++] = bars[i];
            }
            n = kept;
        }
        if (cleared == 0) return out;
        const int level = score < 50 ? 1 : score < 400 ? 2 : score < 800 ? 3 : 4;
        const std::int64_t points = (std::int64_t{1} << (cleared - 1)) * cleared *
                                    (std::int64_t{1} << out.combo) * level * (bonus + 8);
        const int pass = points < 2048 ? static_cast<int>(points) : 2048;
        score += pass;
        out.points += pass;
        ++out.combo;
    }
}

// A board with a move on it, in the three forms.
struct OutcomeCase {
    rules::Board board;
    rules::CompactBoard compact;
    std::uint8_t rows[rules::kRows];
    std::vector<PlainOutcomeBar> bars;
    int index;  // of the moved bar in the list
    rules::CompactMove move;
    int score;
};

// A slide into the moved bar's drag range, at random; none when no bar can slide.
std::optional<std::pair<int, int>> randomSlide(const rules::Board& board, std::mt19937& gen) {
    std::vector<std::pair<int, int>> slides;
    for (int i = 0; i < static_cast<int>(board.bars.size()); ++i) {
        const rules::Bar& bar = board.bars[static_cast<std::size_t>(i)];
        const rules::DragRange range = rules::dragRange(board.grid, bar);
        for (int c = bar.col - range.left; c <= bar.col + range.right; ++c) {
            if (c != bar.col) slides.push_back({i, c});
        }
    }
    if (slides.empty()) return std::nullopt;
    return slides[std::uniform_int_distribution<std::size_t>(0, slides.size() - 1)(gen)];
}

// 0: a random slide on each of 300 random boards with bombs; 1: on each recorded board, with
// every tenth bar a bomb.
std::vector<OutcomeCase> outcomeCases(std::int64_t which) {
    std::mt19937 gen(static_cast<std::mt19937::result_type>(5 + which));
    std::vector<rules::Board> boards;
    if (which == 0) {
        while (boards.size() < 300) {
            rules::Board board = randomSettledBoard(gen);
            if (std::none_of(board.grid.begin(), board.grid.end(), rules::isFullRow))
                boards.push_back(board);
        }
    } else {
        boards = recordedBoards();
        for (rules::Board& board : boards) {
            for (rules::Bar& bar : board.bars)
                bar.bomb = bar.id % 10 == 9;
        }
    }
    std::vector<OutcomeCase> cases;
    for (const rules::Board& board : boards) {
        const auto slide = randomSlide(board, gen);
        if (!slide) continue;
        OutcomeCase k{board, *rules::toCompact(board), {}, {}, slide->first, {}, 0};
        const rules::Bar& bar = board.bars[static_cast<std::size_t>(slide->first)];
        k.move = {bar.id, slide->second};
        k.score = std::uniform_int_distribution<int>(0, 900)(gen);
        for (int r = 0; r < rules::kRows; ++r) {
            for (int c = 0; c < rules::kCols; ++c) {
                if (board.grid[r][c] > 0) k.rows[r] |= static_cast<std::uint8_t>(1u << c);
            }
        }
        for (const rules::Bar& b : board.bars)
            k.bars.push_back({b.row, b.col, b.width, b.bomb});
        cases.push_back(std::move(k));
    }
    return cases;
}

const char* const kOutcomeNames[] = {"random boards", "recorded boards"};

// The outcome with the Board's own passes: the slide, then gravity and one clearing pass at a
// time, as the tick takes them.
PlainOutcome boardOutcome(rules::Board board, const rules::CompactMove& move, int score) {
    rules::Bar& bar = *board.find(move.id);
    rules::liftBar(board.grid, bar);
    bar.col = move.col;
    rules::placeBar(board.grid, bar);
    PlainOutcome out;
    for (;;) {
        if (std::any_of(board.bars.begin(), board.bars.end(),
                        [&](const rules::Bar& b) { return rules::fallCount(board.grid, b) > 0; })) {
            rules::settle(board);
            continue;
        }
        if (std::none_of(board.grid.begin(), board.grid.end(), rules::isFullRow)) return out;
        const int level = rules::levelOf(score);
        const rules::Cleared cleared = rules::clearRows(board);
        const int points = rules::passPoints(cleared.rows, out.combo++, level, cleared.bonusWidth);
        score += points;
        out.points += points;
    }
}

PlainOutcome compactOutcome(rules::CompactBoard board, const OutcomeCase& k) {
    const rules::MoveOutcome outcome = rules::playOutcome(board, k.move, k.score);
    return {outcome.points, outcome.combo};
}

PlainOutcome plainOutcome(const OutcomeCase& k) {
    std::uint8_t rows[rules::kRows];
    std::memcpy(rows, k.rows, sizeof rows);
    PlainOutcomeBar bars[rules::kMaxCompactBars];
    std::copy(k.bars.begin(), k.bars.end(), bars);
    return plainMaskOutcome(rows, bars, static_cast<int>(k.bars.size()), k.index, k.move.col,
                            k.score);
}

bool outcomesAgree(benchmark::State& state, const std::vector<OutcomeCase>& cases) {
    for (const OutcomeCase& k : cases) {
        const PlainOutcome plain = plainOutcome(k);
        if (boardOutcome(k.board, k.move, k.score) == plain &&
            compactOutcome(k.compact, k) == plain)
            continue;
        state.SkipWithError("the core and the plain outcome disagree");
        return false;
    }
    return true;
}

void setOutcomeCounters(benchmark::State& state, const std::vector<OutcomeCase>& cases) {
    int combos = 0;
    for (const OutcomeCase& k : cases)
        combos += compactOutcome(k.compact, k).combo;
    state.SetLabel(kOutcomeNames[state.range(0)]);
    state.counters["moves"] = static_cast<double>(cases.size());
    state.counters["passes"] = static_cast<double>(combos) / static_cast<double>(cases.size());
    state.counters["ns_per_move"] = benchmark::Counter(
        static_cast<double>(cases.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One way of playing a move over the cases of the benchmark's range.
template <typename Play>
void timeOutcomes(benchmark::State& state, Play play) {
    const std::vector<OutcomeCase> cases = outcomeCases(state.range(0));
    if (!outcomesAgree(state, cases)) return;
    timeCalls(state, cases, play);
    setOutcomeCounters(state, cases);
}

// Each call starts from its own copy of the board, as a lookahead tries one move after another.
void BM_BoardMoveOutcome(benchmark::State& state) {
    timeOutcomes(state,
                 [](const OutcomeCase& k) { return boardOutcome(k.board, k.move, k.score); });
}
BENCHMARK(BM_BoardMoveOutcome)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_CompactMoveOutcome(benchmark::State& state) {
    timeOutcomes(state, [](const OutcomeCase& k) {
        rules::CompactBoard board = k.compact;
        return rules::playOutcomeAt(board, k.index, k.move.col, k.score);
    });
}
BENCHMARK(BM_CompactMoveOutcome)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_PlainMaskMoveOutcome(benchmark::State& state) {
    timeOutcomes(state, [](const OutcomeCase& k) { return plainOutcome(k); });
}
BENCHMARK(BM_PlainMaskMoveOutcome)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
