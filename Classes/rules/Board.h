// The board as plain values: the grid of widths and the bars on it, and the rules that move,
// settle, clear and push them. No engine here: the scene turns these results into sprites,
// sounds and layouts, and the rules run the same without a window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rules {

constexpr int kRows = 10;  // row 0 is the bottom row
constexpr int kCols = 8;   // column 0 is the leftmost
constexpr int kMaxWidth = 4;

// A cell holds 0 when empty, else the width of the bar covering it.
using Row = std::array<std::int32_t, kCols>;
using Grid = std::array<Row, kRows>;

struct Bar {
    int id = 0;     // stays with the bar for its whole life
    int row = 0;    // may be -1 (pushed in, not yet lifted) or above the grid
    int col = 0;    // of its first (leftmost) cell
    int width = 1;  // 1..4
    int color = 1;  // 1..5
    bool bomb = false;
    bool operator==(const Bar&) const = default;
};

// The grid and the bars, in list order (the order decides ties in the settling pass and the
// bars the tutorial lets the player take).
struct Board {
    Grid grid{};
    std::vector<Bar> bars;
    int nextId = 1;

    const Bar* find(int id) const;
    Bar* find(int id);
    bool operator==(const Board&) const = default;
};

// Why a grid could not have come from the game (a cell outside 0..4, or a run of one width
// that cannot be cut into whole bars), or an empty text when it could.
std::string validateGrid(const Grid& grid);

// The first cell of each bar of a row, left to right: a change of value starts a bar, and a
// run of one width is cut into bars from the left. A row that fails validateGrid still gives
// bars (a lone 2 is a bar of width 2), as the scene's test boards rely on.
struct BarStart {
    int col;
    int width;
    bool operator==(const BarStart&) const = default;
};
std::vector<BarStart> decodeRow(const Row& row);

// A stored grid made into a board, or the reason it cannot be one. The bars come row by row
// from the bottom, left to right; `drawColor` gives each its colour in that order.
struct Decoded {
    std::optional<Board> board;
    std::string error;
};
Decoded fromGrid(const Grid& grid, const std::function<int()>& drawColor);

// The grid the bars cover (bars off the grid leave no cells).
Grid toGrid(const std::vector<Bar>& bars);

// How far a bar may be dragged: the empty cells next to it in its row, on each side.
struct DragRange {
    int left = 0;
    int right = 0;
    bool operator==(const DragRange&) const = default;
};
DragRange dragRange(const Grid& grid, const Bar& bar);

// The first column a dropped bar lands on, from how far its left edge lies right of the
// board's left edge, in points: each cell takes the cell that holds its centre, a cell edge
// belonging to the cell on its right, so a bar half-way goes right.
constexpr float kCellSize = 75.0f;
int snapColumn(float leftEdge);

// Sets the bar's cells in its row to 0 (the bar is picked up); a bar off the grid changes nothing.
void liftBar(Grid& grid, const Bar& bar);
// Whether the bar fits where it stands: every cell on the board and empty.
bool canPlace(const Grid& grid, const Bar& bar);
// Writes the bar's width into its cells that lie on the board (the bar is dropped).
void placeBar(Grid& grid, const Bar& bar);

// The empty rows directly below every cell of the bar.
int fallCount(const Grid& grid, const Bar& bar);

// Bars from the bottom row up, with the exchange sort whose tie order the game relies on:
// for last from n-1 down to 0, for i from 0 to last, swap i and last when row i > row last.
void sortByRow(std::vector<Bar>& bars);

// One settling pass: sorts the bars and lets each fall as far as it can, the grid changing
// before the next bar is tested, so a stack over a gap falls together. `resting` says which
// bars may fall (a bar already falling does not); none given, all may.
struct Fall {
    int id;
    int rows;
    bool operator==(const Fall&) const = default;
};
std::vector<Fall> settle(Board& board, const std::function<bool(const Bar&)>& resting = {});

// One clearing pass. Full rows are cleared from the bottom up; a bomb in a full row also takes
// every bar that covers a cell directly above or below one of its cells.
struct Cleared {
    int rows = 0;              // rows cleared
    int bonusWidth = 0;        // the widths of the bars the bombs took, each bar once
    bool bombFired = false;    // a full row held a bomb: its clearing is the slow one
    std::vector<int> bombs;    // ids of the bombs that went off, in the order they did
    std::vector<int> blasted;  // ids of the bars the bombs took, in the order they were taken
    std::vector<int> removed;  // ids of the bars of the cleared rows, in the order they went
};
Cleared clearRows(Board& board);

// The level of a score by the shipped rules' bounds (Rules.h has it for any rules).
int levelOf(int score);
// Points of a clearing pass: 2^(rows-1) * rows * 2^combo * level * (bonus + 8), at most 2048;
// `combo` is the number of passes before this one since the last pick-up.
constexpr int kMaxPassPoints = 2048;
int passPoints(int rows, int combo, int level, int bonusWidth);
// Points credited to the score: the sum stops at the int maximum and the best follows it up;
// `reachesBest` when a score below the best gets to it or beyond.
struct Credit {
    int score = 0;
    int highScore = 0;
    bool reachesBest = false;
    bool operator==(const Credit&) const = default;
};
Credit creditPoints(int score, int highScore, int points);
// Rows cleared since the last pick-up, as the clearing sounds count them.
constexpr int kMaxEliminateRows = 6;
int addClearedRows(int eliminateRowCount, int rows);

// One more than the highest row holding a bar, 0 for an empty board.
int maxRow(const Grid& grid);
int emptyRowCount(const Grid& grid);
bool isFullRow(const Row& row);

// A preview cell: 100 * bomb + 10 * width + colour.
constexpr int widthOfCell(int cell) {
    return (cell / 10) % 10;
}
constexpr int colorOfCell(int cell) {
    return cell % 10;
}
constexpr bool isBombCell(int cell) {
    return cell >= 100 && cell <= 199;
}

// Pushes the preview row in from below: the grid moves up a row (the top row's cells are lost),
// the preview's bars fill row 0 and go to the front of the list (so the row's last bar comes
// first), and every bar rises a row. A preview bomb is a bomb only when `bombsAllowed`.
// Returns the ids of the new bars, left to right.
std::vector<int> pushRow(Board& board, const Row& preview, bool bombsAllowed);

}  // namespace rules
