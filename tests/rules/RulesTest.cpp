// The rules core on its own: no window, no Director, no resources. Tables of cases for each
// rule on both sides of its boundaries, and properties over many random boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "Boards.h"
#include "rules/Board.h"

using namespace rules;

namespace {

int cellCount(const Grid& grid) {
    int n = 0;
    for (const Row& row : grid)
        for (int v : row)
            n += v != 0;
    return n;
}

// A consistent grid with bars anywhere, floating or not; about one bar in five a bomb.
Board randomBoard(std::mt19937& gen) {
    std::uniform_int_distribution<int> percent(0, 99);
    Board board;
    for (int r = 0; r < kRows; ++r) {
        int c = 0;
        while (c < kCols) {
            if (percent(gen) < 35) {
                ++c;
                continue;
            }
            const int w = std::uniform_int_distribution<int>(1, std::min(4, kCols - c))(gen);
            board.bars.push_back(
                {board.nextId++, r, c, w, 1 + percent(gen) % 5, percent(gen) < 20});
            c += w;
        }
    }
    board.grid = toGrid(board.bars);
    return board;
}

}  // namespace

TEST(RulesGrid, ValidationNamesTheFirstFault) {
    struct Case {
        Row row;
        int at;  // the row it is put in
        std::string error;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0, ""},
        {{4, 4, 4, 4, 4, 4, 4, 4}, 9, ""},
        {{3, 3, 3, 3, 3, 3, 0, 1}, 2, ""},
        {{2, 2, 1, 1, 4, 4, 4, 4}, 4, ""},
        {{0, 0, 0, 5, 0, 0, 0, 0}, 3, "cell 3,3 holds 5"},
        {{0, 0, 0, 0, 0, 0, 0, -1}, 7, "cell 7,7 holds -1"},
        {{2, 2, 2, 0, 0, 0, 0, 0}, 0, "row 0 has a run of 3 cells of width 2"},
        {{1, 4, 4, 4, 0, 0, 0, 0}, 5, "row 5 has a run of 3 cells of width 4"},
        {{3, 3, 3, 3, 0, 0, 0, 0}, 1, "row 1 has a run of 4 cells of width 3"},
        {{0, 0, 0, 0, 0, 0, 0, 2}, 8, "row 8 has a run of 1 cells of width 2"},
        // The first fault in reading order wins: the run comes before the bad cell.
        {{2, 0, 9, 0, 0, 0, 0, 0}, 6, "row 6 has a run of 1 cells of width 2"},
    };
    for (const Case& c : cases) {
        Grid grid{};
        grid[c.at] = c.row;
        EXPECT_EQ(validateGrid(grid), c.error) << c.at;
        const Decoded d = fromGrid(grid, {});
        EXPECT_EQ(d.error, c.error);
        EXPECT_EQ(d.board.has_value(), c.error.empty());
    }
}

TEST(RulesGrid, RowsDecodeIntoBarsFromTheLeft) {
    const std::pair<Row, std::vector<BarStart>> cases[] = {
        {{3, 3, 3, 3, 3, 3, 0, 1}, {{0, 3}, {3, 3}, {7, 1}}},
        {{2, 2, 1, 1, 4, 4, 4, 4}, {{0, 2}, {2, 1}, {3, 1}, {4, 4}}},
        {{2, 2, 2, 2, 0, 0, 0, 0}, {{0, 2}, {2, 2}}},
        {{0, 1, 0, 2, 2, 0, 0, 1}, {{1, 1}, {3, 2}, {7, 1}}},
        {{1, 1, 1, 1, 1, 1, 1, 1},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {{0, 0, 0, 0, 0, 0, 0, 0}, {}},
        // Rows the game never makes, read as the scene's test boards expect.
        {{2, 0, 0, 0, 0, 0, 0, 0}, {{0, 2}}},
        {{2, 1, 0, 0, 0, 0, 0, 0}, {{0, 2}, {1, 1}}},
        {{2, 0, 2, 0, 0, 0, 0, 0}, {{0, 2}}},
    };
    for (const auto& [row, starts] : cases)
        EXPECT_EQ(decodeRow(row), starts);
}

TEST(RulesGrid, TheTutorialBoardGivesItsFourBarsInListOrder) {
    const Grid grid = gridOf({{3, 3, 3, 0, 0, 1, 0, 0}, {2, 2, 0, 0, 0, 3, 3, 3}});
    int color = 0;
    const Decoded d = fromGrid(grid, [&] { return ++color; });
    ASSERT_TRUE(d.board);
    const std::vector<Bar> want = {{1, 0, 0, 2, 1, false},
                                   {2, 0, 5, 3, 2, false},
                                   {3, 1, 0, 3, 3, false},
                                   {4, 1, 5, 1, 4, false}};
    EXPECT_EQ(d.board->bars, want);
    EXPECT_EQ(toGrid(d.board->bars), grid);
}

// Every consistent row (and no other) decodes, gives back its cells, and is read the same as
// the preview row is read, bar by bar.
TEST(RulesGrid, EveryValidRowRoundTripsThroughTheDecoder) {
    int valid = 0;
    Row row{};
    for (int code = 0; code < 390625; ++code) {
        for (int c = 0, n = code; c < kCols; ++c, n /= 5)
            row[c] = n % 5;
        Grid grid{};
        grid[0] = row;
        const Decoded d = fromGrid(grid, {});
        if (!d.board) continue;
        ++valid;
        ASSERT_EQ(toGrid(d.board->bars)[0], row);
        // The preview's reading: a cell starts a bar when none is being read or the one being
        // read has all its cells.
        std::vector<BarStart> scan;
        int width = 0;
        int seen = 0;
        for (int j = 0; j < kCols; ++j) {
            if (row[j] == 0) continue;
            if (width == 0 || seen == width) {
                width = row[j];
                seen = 1;
                scan.push_back({j, width});
            } else {
                ++seen;
            }
        }
        ASSERT_EQ(decodeRow(row), scan);
    }
    EXPECT_GT(valid, 1000);
}

TEST(RulesDrag, ARangeRunsToTheFirstObstacleOnEachSide) {
    struct Case {
        Row row;
        Bar bar;
        DragRange range;
    };
    const Case cases[] = {
        {{1, 2, 2, 3, 3, 3, 0, 0}, {0, 0, 1, 2}, {0, 0}},  // walled by neighbours
        {{1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0}},  // the left edge and a neighbour
        {{0, 1, 0, 2, 2, 0, 0, 0}, {0, 0, 3, 2}, {1, 3}},  // to column 2, and to the edge
        {{0, 0, 0, 0, 0, 0, 4, 4}, {0, 0, 6, 2}, {6, 0}},  // the right edge
        {{0, 0, 0, 0, 4, 4, 4, 4}, {0, 0, 4, 4}, {4, 0}},
        {{3, 3, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 3}, {0, 5}},
    };
    for (const Case& c : cases) {
        Grid grid{};
        grid[0] = c.row;
        EXPECT_EQ(dragRange(grid, c.bar), c.range) << c.bar.col;
    }
}

TEST(RulesDrag, ADropSnapsToTheCellHoldingTheFirstCellsCentre) {
    const std::pair<float, int> cases[] = {
        {0.0f, 0},   {37.4f, 0},  {37.5f, 1},   {74.9f, 1},  {112.5f, 2},
        {-37.4f, 0}, {-37.5f, 0}, {-37.6f, -1}, {487.4f, 6}, {487.5f, 7},
    };
    for (const auto& [left, col] : cases)
        EXPECT_EQ(snapColumn(left), col) << left;
}

TEST(RulesGravity, ABarFallsOnlyWhereEveryCellIsFree) {
    // row 4: a bar of width 3 over a hole under its middle only.
    Grid grid = gridOf({{3, 3, 3, 0, 0, 0, 0, 0},
                        {1, 0, 1, 0, 0, 0, 0, 0},
                        {0, 0, 0, 0, 0, 0, 0, 0},
                        {0, 0, 0, 0, 2, 2, 0, 0},
                        {0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(fallCount(grid, {0, 4, 0, 3}), 0);
    EXPECT_EQ(fallCount(grid, {0, 3, 0, 1}), 3);
    EXPECT_EQ(fallCount(grid, {0, 1, 4, 2}), 1);
    EXPECT_EQ(fallCount(grid, {0, 0, 0, 1}), 0);  // the floor
    EXPECT_EQ(fallCount(grid, {0, 9, 6, 2}), 9);  // the whole board
    EXPECT_EQ(fallCount(grid, {0, 2, 4, 2}), 0);  // on another bar
}

TEST(RulesGravity, TheExchangeSortKeepsTheGamesTieOrder) {
    std::vector<Bar> bars = {{1, 1}, {2, 0}, {3, 1}, {4, 0}};
    sortByRow(bars);
    std::vector<int> ids;
    for (const Bar& b : bars)
        ids.push_back(b.id);
    EXPECT_EQ(ids, (std::vector<int>{4, 2, 3, 1}));
    // Sorted lists stay as they are.
    bars = {{1, 0}, {2, 0}, {3, 2}, {4, 5}};
    sortByRow(bars);
    EXPECT_EQ(bars[0].id, 1);
    EXPECT_EQ(bars[1].id, 2);
}

TEST(RulesGravity, AStackOverAGapFallsInOnePass) {
    Board board = decodedBoard(gridOf({{0, 0, 2, 2, 0, 0, 0, 0},
                                       {0, 0, 3, 3, 3, 0, 0, 0},
                                       {0, 0, 0, 0, 0, 0, 0, 0},
                                       {0, 0, 0, 0, 0, 0, 0, 0},
                                       {1, 1, 1, 1, 1, 1, 1, 0}}));
    const std::vector<Fall> falls = settle(board);
    EXPECT_EQ(falls, (std::vector<Fall>{{8, 2}, {9, 2}}));
    EXPECT_EQ(board.grid[1], (Row{0, 0, 3, 3, 3, 0, 0, 0}));
    EXPECT_EQ(board.grid[2], (Row{0, 0, 2, 2, 0, 0, 0, 0}));
    EXPECT_EQ(board.grid, toGrid(board.bars));
    // A bar that is not at rest is left where it is, and the one on it stays too.
    Board held = decodedBoard(gridOf({{0, 2, 2, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {}}));
    EXPECT_TRUE(settle(held, [](const Bar& b) { return b.width != 1; }).empty());
}

TEST(RulesClearing, ABoardWithoutAFullRowIsLeftAlone) {
    Board board = decodedBoard(gridOf({{1, 1, 1, 1, 1, 1, 1, 0}}));
    const Board before = board;
    const Cleared c = clearRows(board);
    EXPECT_EQ(c.rows, 0);
    EXPECT_FALSE(c.bombFired);
    EXPECT_EQ(board, before);
}

TEST(RulesClearing, FullRowsGoWithTheirBars) {
    Board board = decodedBoard(
        gridOf({{0, 0, 2, 2, 0, 0, 0, 0}, {4, 4, 4, 4, 2, 2, 1, 1}, {3, 3, 3, 3, 3, 3, 2, 2}}));
    const Cleared c = clearRows(board);
    EXPECT_EQ(c.rows, 2);
    EXPECT_EQ(c.removed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(board.bars.size(), 1u);
    EXPECT_EQ(board.grid, toGrid(board.bars));
    EXPECT_EQ(board.bars[0].row, 2);  // it falls on the next settling pass, not here
}

TEST(RulesClearing, ABombTakesTheBarsAboveAndBelowEachOfItsCellsOnce) {
    Board board = decodedBoard(gridOf({{0, 0, 0, 0, 0, 0, 0, 1},
                                       {3, 3, 3, 0, 4, 4, 4, 4},  // row 2: the width-3 bar is over
                                       {2, 2, 1, 1, 1, 1, 2, 2},  // row 1: full, the bomb at 2..3
                                       {0, 4, 4, 4, 4, 0, 0, 1}}));  // row 0: the 4 under it
    // Two bombs side by side in the full row 1, at columns 2 and 3.
    for (Bar& b : board.bars)
        b.bomb = b.row == 1 && (b.col == 2 || b.col == 3);
    const Cleared c = clearRows(board);
    EXPECT_TRUE(c.bombFired);
    EXPECT_EQ(c.rows, 1);
    // Below: the width-4 bar (reached from both bomb cells, counted once); above: the width-3.
    EXPECT_EQ(c.bonusWidth, 4 + 3);
    EXPECT_EQ(c.blasted.size(), 2u);
    EXPECT_EQ(c.bombs.size(), 2u);
    EXPECT_EQ(board.grid[0], (Row{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(board.grid[2], (Row{0, 0, 0, 0, 4, 4, 4, 4}));
    EXPECT_EQ(board.grid, toGrid(board.bars));
}

TEST(RulesClearing, ARowAboveABombRowIsNoLongerFullWhenItsTurnComes) {
    Board board = decodedBoard(gridOf({{4, 4, 4, 4, 4, 4, 4, 4}, {2, 2, 2, 2, 2, 2, 2, 2}}));
    board.bars[0].bomb = true;  // row 0, columns 0..1
    const Cleared c = clearRows(board);
    EXPECT_EQ(c.rows, 1);
    EXPECT_EQ(c.bonusWidth, 4);
    EXPECT_EQ(board.grid[1], (Row{0, 0, 0, 0, 4, 4, 4, 4}));
}

TEST(RulesScoring, PointsDoubleWithEachPassAndStopAtTheCap) {
    struct Case {
        int rows, combo, level, bonus, points;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0},    {1, 0, 1, 0, 8},    {1, 1, 1, 0, 16},    {1, 2, 1, 0, 32},
        {2, 0, 1, 0, 32},   {2, 1, 1, 0, 64},   {2, 2, 1, 0, 128},   {3, 0, 1, 0, 96},
        {3, 1, 1, 0, 192},  {3, 2, 1, 0, 384},  {4, 0, 1, 0, 256},   {4, 1, 1, 0, 512},
        {4, 2, 1, 0, 1024}, {1, 2, 4, 0, 128},  {4, 3, 4, 0, 2048},  {1, 0, 2, 3, 22},
        {4, 2, 2, 0, 2048}, {4, 2, 1, 1, 1152}, {1, 60, 4, 8, 2048}, {1, 7, 1, 0, 1024},
        {1, 8, 1, 0, 2048}, {2, 4, 2, 0, 1024}, {2, 5, 2, 0, 2048},  {10, 0, 1, 0, 2048},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passPoints(c.rows, c.combo, c.level, c.bonus), c.points)
            << c.rows << " rows, combo " << c.combo << ", level " << c.level;
}

// The best is reached only from below it; the score stops at the int maximum.
TEST(RulesScoring, CreditedPointsReachTheBestFromBelowAndStopAtTheTop) {
    const struct {
        int score, highScore, points;
        Credit credit;
    } cases[] = {
        {0, 0, 8, {8, 8, false}},
        {990, 1000, 8, {998, 1000, false}},
        {992, 1000, 8, {1000, 1000, true}},
        {999, 1000, 8, {1007, 1007, true}},
        {1000, 1000, 8, {1008, 1008, false}},
        {INT_MAX - 3, INT_MAX, 8, {INT_MAX, INT_MAX, true}},
        {INT_MAX, INT_MAX, 8, {INT_MAX, INT_MAX, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(creditPoints(c.score, c.highScore, c.points), c.credit)
            << c.score << " + " << c.points << " against " << c.highScore;
}

TEST(RulesScoring, LevelsAndCountersChangeAtTheirBounds) {
    const std::pair<int, int> levels[] = {{0, 1},   {49, 1},  {50, 2},  {399, 2},
                                          {400, 3}, {799, 3}, {800, 4}, {2000000000, 4}};
    for (const auto& [score, level] : levels)
        EXPECT_EQ(levelOf(score), level) << score;
    EXPECT_EQ(addClearedRows(0, 1), 1);
    EXPECT_EQ(addClearedRows(4, 2), 6);
    EXPECT_EQ(addClearedRows(5, 2), 6);
    EXPECT_EQ(addClearedRows(6, 1), 6);
}

TEST(RulesHeights, HeightAndEmptyRowsCountWholeRows) {
    EXPECT_EQ(maxRow(Grid{}), 0);
    EXPECT_EQ(emptyRowCount(Grid{}), 10);
    Grid grid{};
    grid[0][7] = 1;
    EXPECT_EQ(maxRow(grid), 1);
    EXPECT_EQ(emptyRowCount(grid), 9);
    grid[9][0] = 1;  // a gap in between still counts as empty
    EXPECT_EQ(maxRow(grid), 10);
    EXPECT_EQ(emptyRowCount(grid), 8);
    for (Row& row : grid)
        row[3] = 1;
    EXPECT_EQ(emptyRowCount(grid), 0);
    EXPECT_FALSE(isFullRow(grid[0]));
    EXPECT_TRUE(isFullRow(Row{1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(RulesPush, ARowComesInFromBelowAtTheFrontOfTheList) {
    Board board = decodedBoard(gridOf({{1, 0, 0, 0, 0, 0, 0, 0},  // row 9: lost
                                       {},
                                       {},
                                       {},
                                       {},
                                       {},
                                       {},
                                       {},
                                       {},
                                       {2, 2, 0, 0, 0, 0, 0, 0}}));
    // A bomb of width 3 in colour 2, a 1 in colour 1, a 2 in colour 5.
    const std::vector<int> added = pushRow(board, Row{132, 132, 132, 11, 0, 0, 25, 25}, true);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(board.grid[0], (Row{3, 3, 3, 1, 0, 0, 2, 2}));
    EXPECT_EQ(board.grid[1], (Row{2, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(board.grid[9], (Row{}));  // the top row went out of the grid
    // The row's last bar first, then the ones that were there, all a row higher.
    EXPECT_EQ(board.bars[0], (Bar{added[2], 0, 6, 2, 5, false}));
    EXPECT_EQ(board.bars[1], (Bar{added[1], 0, 3, 1, 1, false}));
    EXPECT_EQ(board.bars[2], (Bar{added[0], 0, 0, 3, 2, true}));
    EXPECT_EQ(board.bars[3].row, 1);
    EXPECT_EQ(board.bars[4].row, 10);
    // Where bombs are not allowed the same preview gives plain bars.
    Board plain;
    pushRow(plain, Row{0, 0, 0, 0, 145, 143, 141, 142}, false);
    EXPECT_FALSE(plain.bars[0].bomb);
}

TEST(RulesPush, PreviewCellsCarryWidthColourAndBomb) {
    EXPECT_EQ(widthOfCell(32), 3);
    EXPECT_EQ(colorOfCell(32), 2);
    EXPECT_FALSE(isBombCell(32));
    EXPECT_EQ(widthOfCell(143), 4);
    EXPECT_EQ(colorOfCell(143), 3);
    EXPECT_TRUE(isBombCell(143));
    EXPECT_TRUE(isBombCell(100));
    EXPECT_TRUE(isBombCell(199));
    EXPECT_FALSE(isBombCell(99));
    EXPECT_FALSE(isBombCell(200));
}

// Over many random boards: settling is idempotent, keeps every cell, leaves each bar on the
// floor or on another bar and the grid equal to its bars; a clearing pass leaves no full row.
TEST(RulesProperties, SettlingAndClearingHoldOnRandomBoards) {
    std::mt19937 gen(12345);
    for (int n = 0; n < 3000; ++n) {
        Board board = randomBoard(gen);
        const int cells = cellCount(board.grid);
        settle(board);
        ASSERT_EQ(cellCount(board.grid), cells);
        ASSERT_EQ(board.grid, toGrid(board.bars));
        for (const Bar& bar : board.bars) {
            bool supported = bar.row == 0;
            for (int c = bar.col; c < bar.col + bar.width && !supported; ++c)
                supported = board.grid[bar.row - 1][c] != 0;
            ASSERT_TRUE(supported) << "bar " << bar.id << " floats in board " << n;
        }
        // A second pass moves nothing (it may only sort the list again).
        const Grid settled = board.grid;
        auto byId = [](std::vector<Bar> bars) {
            std::sort(bars.begin(), bars.end(),
                      [](const Bar& a, const Bar& b) { return a.id < b.id; });
            return bars;
        };
        const std::vector<Bar> bars = byId(board.bars);
        ASSERT_TRUE(settle(board).empty());
        ASSERT_EQ(board.grid, settled);
        ASSERT_EQ(byId(board.bars), bars);
        clearRows(board);
        for (const Row& row : board.grid)
            ASSERT_FALSE(isFullRow(row)) << "board " << n;
        ASSERT_EQ(board.grid, toGrid(board.bars));
        ASSERT_TRUE(validateGrid(board.grid).empty());
    }
}
