// The hint search of the rules core: the first move it finds on thousands of recorded boards,
// the boards at its boundaries, and the scratch steps it is made of.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Boards.h"
#include "rules/Hint.h"

using namespace rules;

namespace {

std::uint32_t fnv1a(const Grid& grid) {
    std::uint32_t h = 2166136261u;
    for (const Row& row : grid) {
        for (int v : row) {
            h ^= static_cast<std::uint32_t>(v);
            h *= 16777619u;
        }
    }
    return h;
}

// A board from its rows bottom first ("22000333/33300100", "-" for none) and its bars in list
// order, each as the row and column of its first cell ("00051015"); a bar's id is its place in
// that list.
Board boardOf(const std::string& rows, const std::string& list) {
    Board board;
    board.nextId = 0;
    int r = 0;
    for (std::size_t at = 0; rows != "-" && at < rows.size(); at += 9, ++r) {
        for (int c = 0; c < kCols; ++c)
            board.grid[r][c] = rows[at + static_cast<std::size_t>(c)] - '0';
    }
    for (std::size_t at = 0; list != "-" && at + 1 < list.size(); at += 2) {
        const int row = list[at] - '0';
        const int col = list[at + 1] - '0';
        board.bars.push_back({board.nextId++, row, col, board.grid[row][col], 1, false});
    }
    return board;
}

// A board from rows written top row first, its bars in the order the decoder gives them.
Board boardFromTop(std::initializer_list<const char*> topFirst) {
    Grid grid{};
    int r = static_cast<int>(topFirst.size()) - 1;
    for (const char* row : topFirst) {
        for (int c = 0; c < kCols; ++c)
            grid[r][c] = row[c] - '0';
        --r;
    }
    return decodedBoard(grid);
}

int fullRows(const Grid& grid) {
    int n = 0;
    for (const Row& row : grid)
        n += isFullRow(row);
    return n;
}

}  // namespace

// The scene's search, recorded on boards from seeded games and random boards with shuffled bar
// lists, found these moves and left these scratch grids; the core finds the same on each.
TEST(RulesHint, FindsTheMoveTheScenesSearchFoundOnEveryRecordedBoard) {
    std::ifstream file(RULES_FIXTURES "/hints.txt");
    ASSERT_TRUE(file) << "cannot read " RULES_FIXTURES "/hints.txt";
    int boards = 0;
    int wrong = 0;
    int lineNumber = 0;
    for (std::string line; std::getline(file, line);) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string rows, list, move, scratchHash, tutorial;
        in >> rows >> list >> move >> scratchHash >> tutorial;
        ASSERT_FALSE(scratchHash.empty()) << "hints.txt:" << lineNumber << ": " << line;
        const Board board = boardOf(rows, list);
        Grid scratch{};
        const auto onlyAt = tutorial == "T" ? std::optional<std::size_t>(2) : std::nullopt;
        const std::optional<HintMove> found = findHint(board, scratch, onlyAt);
        std::string got = "-";
        if (found) {
            got = std::to_string(found->id) + (found->direction < 0 ? "L" : "R") +
                  std::to_string(found->cells);
        }
        char hash[9];
        std::snprintf(hash, sizeof hash, "%08x", fnv1a(scratch));
        ++boards;
        if (got == move && hash == scratchHash) continue;
        if (++wrong <= 10) {
            ADD_FAILURE() << "hints.txt:" << lineNumber << ": " << line << "\n  found " << got
                          << ", scratch " << hash;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << boards << " boards";
    EXPECT_GE(boards, 2000);  // a cut-off file proves little
}

TEST(RulesHint, BoardsAtTheBoundariesOfTheSearch) {
    // The moved bar's first cell and the move (direction 0: no move), and the full rows after.
    struct Want {
        int row, col, direction, cells, fullRows;
        bool operator==(const Want&) const = default;
    };
    struct Case {
        const char* what;
        Board board;
        std::optional<std::size_t> onlyAt;
        Want want;
    };
    const Board tutorial1 = boardOf("22000333/33300100", "00051015");
    const Board tutorial2 =
        boardOf("44440333/33322022/00224444/33300333/22000122", "050016131024223530464045");
    const Board tutorial3 = boardOf("10033322/22033322/33304444/44440333", "06030016131024203530");
    const Board twoRows = boardFromTop({"00000022", "11111110", "11111110"});
    const Board fallAfter = boardFromTop({"00001000", "00002200", "11110111"});
    const Case cases[] = {
        {"nothing completes", boardFromTop({"10100000", "10100000"}), {}, {}},
        // The gap is behind the width-2 bar.
        {"never through a bar", boardFromTop({"00000220", "10111111"}), {}, {}},
        // The bar of the bottom row goes first; the bar above it falls into its place.
        {"one-cell moves", boardFromTop({"00000010", "11111110"}), {}, {0, 6, 1, 1, 1}},
        {"seven cells", boardFromTop({"00000001", "01111111"}), {}, {1, 7, -1, 7, 1}},
        // The bar above loses its support and falls into the gap of the bottom row.
        {"a fall after the move", fallAfter, {}, {1, 4, -1, 2, 1}},
        // The bar above falls into the moved bar's place, and the bar it held after it.
        {"two rows", twoRows, {}, {0, 6, 1, 1, 2}},
        // The tutorial's boards, their bars in the order the game has them at each step; the
        // first step tries only the third bar of the list.
        {"tutorial step 1", tutorial1, 2, {1, 0, 1, 2, 1}},
        {"tutorial board 1, every bar tried", tutorial1, {}, {0, 0, 1, 3, 1}},
        {"tutorial step 2", tutorial2, {}, {3, 5, -1, 2, 1}},
        {"tutorial step 3", tutorial3, {}, {0, 0, 1, 2, 3}},
        {"a third bar on a board of two", boardFromTop({"10000001"}), 2, {}},
    };
    for (const Case& k : cases) {
        Grid scratch{};
        const std::optional<HintMove> found = findHint(k.board, scratch, k.onlyAt);
        Want got{};
        if (found) {
            const Bar* bar = k.board.find(found->id);
            ASSERT_NE(bar, nullptr) << k.what;
            got = {bar->row, bar->col, found->direction, found->cells, fullRows(scratch)};
        }
        EXPECT_TRUE(got == k.want)
            << k.what << ": found " << got.row << "," << got.col << " " << got.direction << "x"
            << got.cells << ", " << got.fullRows << " full rows";
    }
}

TEST(RulesHint, TheScratchGridShowsTheLastTargetTried) {
    // Nothing to try: the scratch grid keeps what it held.
    Grid untouched{};
    untouched[9].fill(9);
    Grid scratch = untouched;
    EXPECT_FALSE(findHint(Board{}, scratch));
    EXPECT_EQ(scratch, untouched);
    // The last bar's right side was refused at once: the board without that bar.
    const Board board = boardFromTop({"10100000"});
    EXPECT_FALSE(findHint(board, scratch));
    Grid without = board.grid;
    without[0][2] = 0;
    EXPECT_EQ(scratch, without);
    // A hint leaves its settled board, the input untouched.
    const Board gap = boardFromTop({"00000010", "11111110"});
    ASSERT_TRUE(findHint(gap, scratch));
    EXPECT_EQ(scratch[0], (Row{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(scratch[1], (Row{}));
    EXPECT_EQ(gap.grid[1][6], 1);
}

TEST(RulesHint, APlaceFitsOnlyOnEmptyCellsOfTheBoard) {
    Grid grid{};
    grid[2] = {0, 0, 3, 3, 3, 0, 0, 0};
    struct Case {
        int row, col, width;
        bool fits;
    };
    const Case cases[] = {
        {2, 0, 2, true}, {2, 0, 3, false}, {2, 5, 3, true}, {2, 6, 3, false},  {2, -1, 2, false},
        {0, 4, 4, true}, {0, 5, 4, false}, {9, 0, 1, true}, {10, 0, 1, false}, {-1, 0, 1, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(canPlace(grid, {1, k.row, k.col, k.width, 1, false}), k.fits)
            << k.row << "," << k.col << " width " << k.width;
    }
}
