// The board in compact rows, for searches that try millions of moves: one bitmask a row (bit c
// for column c) and the bars in list order in fixed room, so that copying it, sliding a bar and
// playing out what follows never touch the heap. The rules here are those of Board.h on the
// cells' occupancy, step for step, so a move's outcome and the hint come out the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Board.h"
#include "Hint.h"
#include "Rules.h"

namespace rules {

using RowMask = std::uint8_t;
constexpr RowMask kFullRow = 0xFF;
static_assert(kCols == 8, "a row's cells are the bits of one byte");

// Room for a full board of single bars and a pushed row beside it.
constexpr int kMaxCompactBars = 96;

// Plain fields without defaults, so that the room for bars costs nothing until it is used.
struct CompactBar {
    std::int32_t id;  // the Board's id, so the scene finds its sprite
    std::int8_t row;
    std::int8_t col;
    std::int8_t width;
    std::int8_t color;
    bool bomb;
    bool operator==(const CompactBar&) const = default;
};

// The bar's cells that lie on the board, as a mask of its row.
constexpr RowMask cellsOf(int col, int width) {
    if (width <= 0 || col >= kCols || col + width <= 0) return 0;
    const unsigned run = (1u << width) - 1u;
    return static_cast<RowMask>(col >= 0 ? run << col : run >> -col);
}
constexpr RowMask cellsOf(const CompactBar& bar) {
    return cellsOf(bar.col, bar.width);
}

// A copy takes only the bars in use: a search copies a board for every move it tries.
struct CompactBoard {
    std::array<RowMask, kRows> rows{};             // row 0 is the bottom row
    std::array<CompactBar, kMaxCompactBars> bars;  // the first `count` are the bars
    int count = 0;
    int nextId = 1;

    CompactBoard() = default;
    CompactBoard(const CompactBoard& other) { *this = other; }
    CompactBoard& operator=(const CompactBoard& other);
    bool operator==(const CompactBoard& other) const;
};

// The board in compact rows; none when it holds what they cannot: a cell below 0 (compact rows
// know only empty and taken), more than kMaxCompactBars bars, or a bar whose place or width
// does not fit a byte (a width outside 1..8).
std::optional<CompactBoard> toCompact(const Board& board);
// The Board of a compact one: the grid of widths is the one its bars cover, which is the
// original grid for every board the game makes.
Board toBoard(const CompactBoard& board);

// A bar slid to a new first column, named by its id.
struct CompactMove {
    int id = 0;
    int col = 0;
    bool operator==(const CompactMove&) const = default;
};

// One clearing pass of a move's outcome.
struct PassOutcome {
    int rows = 0;            // rows cleared
    int bonusWidth = 0;      // widths of the bars the bombs took
    int bombs = 0;           // bombs that went off
    bool bombFired = false;  // a full row held a bomb before anything cleared
    int points = 0;
    bool operator==(const PassOutcome&) const = default;
};

// What a move sets off until the board rests: settling passes until no bar falls, then a
// clearing pass, again and again until no row is full. The combo is the number of clearing
// passes; each pass scores at the level of the score before it.
struct MoveOutcome {
    bool legal = false;  // an illegal move changes nothing and has no outcome
    int falls = 0;       // bars that fell, counted once a pass they fell in
    int combo = 0;
    int rows = 0;  // rows cleared in all
    int points = 0;
    int score = 0;  // the score after the points, stopping at the int maximum
    std::array<PassOutcome, kRows> passes{};  // the first `combo` of them
    bool operator==(const MoveOutcome&) const = default;
};

// Plays the move on the board: legal when the bar lies on the board and `col` is in its drag
// range, other than where it is (as for a player's slide). The points are at the rules' levels.
MoveOutcome playOutcome(CompactBoard& board, const CompactMove& move, int score,
                        const Rules& rules = shippedRules());
// The same for the bar at that place of the list, as a search that tries every bar calls it.
MoveOutcome playOutcomeAt(CompactBoard& board, int index, int col, int score,
                          const Rules& rules = shippedRules());

// The steps of the outcome, one at a time, as the tick takes them.
bool anyBarFalls(const CompactBoard& board);
// The bars from the bottom row up, in the order sortByRow gives.
void sortByRow(CompactBoard& board);
// One settling pass, bars sorted as sortByRow sorts them; the number of bars that fell.
int settle(CompactBoard& board);
// One clearing pass as clearRows makes it (points not counted).
PassOutcome clearRows(CompactBoard& board);

// The hint's search on compact rows: the move findHint finds, and the last target it tried,
// from which the scene's scratch grid is made again (see findHint).
struct HintSearch {
    std::optional<HintMove> move;
    int tried = -1;       // place in the sorted list of the last bar tried; -1 for none
    int triedCol = 0;     // the first column of its last target
    bool placed = false;  // that target was free: the bar stood there and the board settled
};
HintSearch searchHint(const CompactBoard& board, std::optional<std::size_t> onlyAt);

}  // namespace rules
