// The board in compact rows: a move's outcome on it against the Board's own passes on thousands
// of seeded boards, the boards it cannot hold, and the hint found on it against the search on
// the grid of widths.
#include <gtest/gtest.h>

#include <random>

#include "Boards.h"
#include "rules/Compact.h"
#include "rules/Hint.h"

using namespace rules;

namespace {

// A board as games leave it and worse: rows of bars with gaps, up to nine rows high, some
// bombs, settled or left hanging, and now and then a full row.
Board randomBoard(std::mt19937& gen) {
    std::uniform_int_distribution<int> percent(0, 99);
    const int gapPercent = std::uniform_int_distribution<int>(0, 30)(gen);
    const int height = std::uniform_int_distribution<int>(1, kRows - 1)(gen);
    Grid grid{};
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < kCols;) {
            if (percent(gen) < gapPercent) {
                ++c;
                continue;
            }
            const int w =
                std::uniform_int_distribution<int>(1, std::min(kMaxWidth, kCols - c))(gen);
            for (int i = 0; i < w; ++i)
                grid[r][c + i] = w;
            c += w;
        }
    }
    const Decoded decoded =
        fromGrid(grid, [&] { return std::uniform_int_distribution<int>(1, 5)(gen); });
    Board board = *decoded.board;
    for (Bar& bar : board.bars)
        bar.bomb = percent(gen) < 8;
    if (percent(gen) < 50) settle(board);
    return board;
}

struct Reference {
    MoveOutcome outcome;
    Board board;
};

// The move played with the Board's own passes, as a player's slide and the tick play it.
Reference referenceOutcome(Board board, const CompactMove& move, int score) {
    Reference ref{{}, board};
    ref.outcome.score = score;
    Bar* bar = board.find(move.id);
    if (!bar || bar->row < 0 || bar->row >= kRows || move.col == bar->col) return ref;
    const DragRange range = dragRange(board.grid, *bar);
    if (move.col < bar->col - range.left || move.col > bar->col + range.right) return ref;
    ref.outcome.legal = true;
    liftBar(board.grid, *bar);
    bar->col = move.col;
    placeBar(board.grid, *bar);
    MoveOutcome& out = ref.outcome;
    for (;;) {
        const bool falls = std::any_of(board.bars.begin(), board.bars.end(),
                                       [&](const Bar& b) { return fallCount(board.grid, b) > 0; });
        if (falls) {
            out.falls += static_cast<int>(settle(board).size());
            continue;
        }
        if (std::none_of(board.grid.begin(), board.grid.end(), isFullRow)) break;
        const int level = levelOf(out.score);
        const Cleared cleared = clearRows(board);
        PassOutcome pass{cleared.rows, cleared.bonusWidth, static_cast<int>(cleared.bombs.size()),
                         cleared.bombFired, 0};
        pass.points = passPoints(cleared.rows, out.combo, level, cleared.bonusWidth);
        out.score += pass.points;
        out.points += pass.points;
        out.rows += pass.rows;
        out.passes[static_cast<std::size_t>(out.combo++)] = pass;
    }
    ref.board = board;
    return ref;
}

}  // namespace

TEST(CompactBoard, AMovesOutcomeIsTheBoardsOnSeededBoards) {
    std::mt19937 gen(19);
    int legal = 0, combos = 0, bombPasses = 0, fallsAfterClears = 0;
    for (int n = 0; n < 2000; ++n) {
        const Board board = randomBoard(gen);
        const int score = std::uniform_int_distribution<int>(0, 1000)(gen);
        const std::optional<CompactBoard> compact = toCompact(board);
        ASSERT_TRUE(compact) << n;
        ASSERT_EQ(toBoard(*compact), board) << n;
        // Every slide a player could make, and a few moves anywhere, mostly out of reach.
        std::vector<CompactMove> moves;
        for (const Bar& bar : board.bars) {
            const DragRange range = dragRange(board.grid, bar);
            for (int c = bar.col - range.left; c <= bar.col + range.right; ++c)
                moves.push_back({bar.id, c});
        }
        for (int i = 0; i < 3; ++i) {
            const Bar& bar = board.bars[std::uniform_int_distribution<std::size_t>(
                0, board.bars.size() - 1)(gen)];
            moves.push_back({bar.id, std::uniform_int_distribution<int>(-1, kCols)(gen)});
        }
        for (const CompactMove& move : moves) {
            const Reference ref = referenceOutcome(board, move, score);
            CompactBoard played = *compact;
            const MoveOutcome got = playOutcome(played, move, score);
            ASSERT_EQ(got, ref.outcome)
                << "board " << n << ", bar " << move.id << " to column " << move.col << ": "
                << got.combo << " passes, " << got.points << " points; the Board's "
                << ref.outcome.combo << ", " << ref.outcome.points;
            ASSERT_EQ(toBoard(played), ref.board) << "board " << n << ", bar " << move.id;
            legal += got.legal;
            combos += got.combo >= 2;
            fallsAfterClears += got.combo >= 1 && got.falls > 0;
            for (int p = 0; p < got.combo; ++p)
                bombPasses += got.passes[static_cast<std::size_t>(p)].bombs > 0;
        }
    }
    // The boards reach every part of the outcome.
    EXPECT_GT(legal, 5000);
    EXPECT_GT(combos, 500);
    EXPECT_GT(bombPasses, 1000);
    EXPECT_GT(fallsAfterClears, 1000);
}

TEST(CompactBoard, AMoveOffTheBoardOrOutOfReachChangesNothing) {
    // Row 0: 1 1 0 2 2 0 0 0; a single bar on row 1 above the gap.
    const Board board = decodedBoard({{0, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 2, 2, 0, 0, 0}});
    const CompactBoard compact = *toCompact(board);
    const struct {
        const char* what;
        CompactMove move;
    } cases[] = {
        {"no such bar", {99, 0}},       {"where it is", {3, 3}},        {"past a bar", {2, 0}},
        {"off the right edge", {3, 7}}, {"off the left edge", {1, -1}},
    };
    for (const auto& k : cases) {
        CompactBoard played = compact;
        EXPECT_FALSE(playOutcome(played, k.move, 0).legal) << k.what;
        EXPECT_EQ(played, compact) << k.what;
    }
    CompactBoard played = compact;
    EXPECT_TRUE(playOutcome(played, {3, 2}, 0).legal);
}

TEST(CompactBoard, HoldsOnlyWhatItsRowsCan) {
    const Board plain = decodedBoard({{0, 0, 0, 0, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 0}});
    Board negative = plain;
    negative.grid[3][3] = -1;
    Board crowded = plain;
    while (crowded.bars.size() <= static_cast<std::size_t>(kMaxCompactBars))
        crowded.bars.push_back({crowded.nextId++, 12, 0, 1, 1, false});
    Board wide = plain;
    wide.bars.push_back({wide.nextId++, 9, 0, 9, 1, false});
    Board far = plain;
    far.bars.push_back({far.nextId++, 200, 0, 1, 1, false});
    EXPECT_TRUE(toCompact(plain));
    EXPECT_FALSE(toCompact(negative));
    EXPECT_FALSE(toCompact(crowded));
    EXPECT_FALSE(toCompact(wide));
    EXPECT_FALSE(toCompact(far));
    // A board the rows cannot hold is searched on its grid, with the same answer.
    Grid scratch{};
    EXPECT_EQ(findHint(crowded, scratch), findHint(plain, scratch));
    EXPECT_EQ(findHint(plain, scratch), (HintMove{7, 1, 1}));
}

// The bars the compact rows cannot hold make the hint search the grid of widths: idle bars
// above the grid, tried last and refused at once, leave its answer as it was.
TEST(CompactBoard, TheHintOnCompactRowsIsTheGridSearchsOnSeededBoards) {
    std::mt19937 gen(23);
    int found = 0;
    for (int n = 0; n < 3000; ++n) {
        Board board = randomBoard(gen);
        std::shuffle(board.bars.begin(), board.bars.end(), gen);
        Board onGrid = board;
        while (onGrid.bars.size() <= static_cast<std::size_t>(kMaxCompactBars))
            onGrid.bars.push_back({onGrid.nextId++, kRows + 2, 0, 1, 1, false});
        ASSERT_FALSE(toCompact(onGrid));
        Grid scratch{};
        const std::optional<HintMove> fast = findHint(board, scratch);
        ASSERT_EQ(fast, findHint(onGrid, scratch)) << n;
        found += fast.has_value();
    }
    EXPECT_GT(found, 1000);
    EXPECT_LT(found, 2900);
}

// The sort stops early on a list in order from some place on; the order it leaves, ties
// included, is the exchange sort's.
TEST(CompactBoard, SortsTheBarsAsTheBoardDoes) {
    std::mt19937 gen(29);
    for (int n = 0; n < 2000; ++n) {
        const int count = std::uniform_int_distribution<int>(0, kMaxCompactBars)(gen);
        const int rows = std::uniform_int_distribution<int>(1, kRows)(gen);
        std::vector<Bar> bars;
        for (int i = 0; i < count; ++i)
            bars.push_back({i, std::uniform_int_distribution<int>(-1, rows)(gen), 0, 1, 1, false});
        // Lists partly in order already, as after a settling pass.
        const auto ordered = std::uniform_int_distribution<int>(0, count)(gen);
        std::stable_sort(bars.begin(), bars.begin() + ordered,
                         [](const Bar& a, const Bar& b) { return a.row < b.row; });
        Board board;
        board.bars = bars;
        CompactBoard compact = *toCompact(board);
        sortByRow(compact);
        sortByRow(board.bars);
        ASSERT_EQ(toBoard(compact).bars, board.bars) << n;
    }
}
