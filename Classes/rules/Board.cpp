/*
 * Works out the rules of the board on plain values. A checked grid is cut into bars to make a
 * board; separate steps then lift, measure, snap and place a single bar, while settling, clearing
 * and pushing change the grid and the bar list together. The grid tells which cells are free and
 * the list tells which bar stands there, so the two must agree. Lifting and placing write to the
 * grid only, which leaves the bar's own column to the caller.
 */
#include "Board.h"

#include <algorithm>
#include <cmath>

#include "Rules.h"
#include "Saturating.h"

namespace rules {

const Bar* Board::find(int id) const {
    for (const Bar& bar : bars) {
        if (bar.id == id) return &bar;
    }
    return nullptr;
}

Bar* Board::find(int id) {
    // The cast takes off only the const added on this line, as this overload runs on a non-const
    // board.
    return const_cast<Bar*>(static_cast<const Board*>(this)->find(id));
}

std::string validateGrid(const Grid& grid) {
    for (int r = 0; r < kRows; ++r) {
        int c = 0;
        while (c < kCols) {
            const int v = grid[r][c];
            if (v < 0 || v > kMaxWidth) {
                return "cell " + std::to_string(r) + "," + std::to_string(c) + " holds " +
                       std::to_string(v);
            }
            int run = 1;
            while (c + run < kCols && grid[r][c + run] == v)
                ++run;
            // Six cells of width 2 make three bars, but three cells of width 2 leave half a bar
            // over. Testing v > 0 first keeps empty runs from dividing by zero.
            if (v > 0 && run % v != 0) {
                return "row " + std::to_string(r) + " has a run of " + std::to_string(run) +
                       " cells of width " + std::to_string(v);
            }
            c += run;
        }
    }
    return {};
}

// Counts the cells of the bar being read against the value before; on a consistent row this
// is the cut from the left, and on any other row it gives the bars the game has always made.
std::vector<BarStart> decodeRow(const Row& row) {
    std::vector<BarStart> starts;
    int count = 0;
    int previous = 0;
    for (int c = 0; c < kCols; ++c) {
        const int v = row[c];
        if (v == 0) continue;
        // A bar is complete once its count equals its width. Clearing previous as well lets an
        // equal neighbour start a new bar: 2 2 2 2 gives starts at columns 0 and 2.
        if (count == previous) count = previous = 0;
        if (v > 0 && count == 0) count = 1;
        if (v == previous) ++count;
        if (v >= 1 && count == 1) {
            starts.push_back({c, v});
            count = 1;
        }
        previous = v;
    }
    return starts;
}

Decoded fromGrid(const Grid& grid, const std::function<int()>& drawColor) {
    Decoded result;
    result.error = validateGrid(grid);
    // A rejected grid leaves the board unset and draws no colours.
    if (!result.error.empty()) return result;
    Board board;
    board.grid = grid;
    for (int r = 0; r < kRows; ++r) {
        for (const BarStart& start : decodeRow(grid[r])) {
            // With no drawColor given, every bar gets colour 1.
            const int color = drawColor ? drawColor() : 1;
            board.bars.push_back({board.nextId++, r, start.col, start.width, color, false});
        }
    }
    result.board = std::move(board);
    return result;
}

namespace {
// The cells of a bar that lie on the grid.
template <class F>
void forCells(const Bar& bar, F f) {
    if (bar.row < 0 || bar.row >= kRows) return;
    for (int c = std::max(0, bar.col); c < std::min(kCols, bar.col + bar.width); ++c)
        f(bar.row, c);
}

bool covers(const Bar& bar, int row, int col) {
    return bar.row == row && col >= bar.col && col < bar.col + bar.width;
}
}  // namespace

Grid toGrid(const std::vector<Bar>& bars) {
    Grid grid{};
    for (const Bar& bar : bars)
        forCells(bar, [&](int r, int c) { grid[r][c] = bar.width; });
    return grid;
}

DragRange dragRange(const Grid& grid, const Bar& bar) {
    DragRange range;
    if (bar.row < 0 || bar.row >= kRows) return range;
    const Row& row = grid[bar.row];
    // Both scans start outside the bar, so the result is the same whether or not its own cells
    // have been lifted.
    for (int c = bar.col - 1; c >= 0 && row[c] == 0; --c)
        ++range.left;
    for (int c = bar.col + bar.width; c < kCols && row[c] == 0; ++c)
        ++range.right;
    return range;
}

int snapColumn(float leftEdge) {
    // An edge at 37.4 gives column 0 and one at 37.5 gives column 1. Floor matters left of the
    // board: -40 gives -1, where plain truncation would give 0.
    return static_cast<int>(std::floor((leftEdge + kCellSize / 2) / kCellSize));
}

namespace {
// The bar lies in a row of the grid (a pushed bar below it, or one above, has no cells).
bool inGridRow(const Bar& bar) {
    return bar.row >= 0 && bar.row < kRows;
}
}  // namespace

void liftBar(Grid& grid, const Bar& bar) {
    if (!inGridRow(bar)) return;
    for (int c = std::max(0, bar.col); c < std::min(kCols, bar.col + bar.width); ++c)
        grid[bar.row][c] = 0;
}

// Lift the bar first, or its own cells count as taken.
bool canPlace(const Grid& grid, const Bar& bar) {
    if (!inGridRow(bar) || bar.col < 0 || bar.col + bar.width > kCols) return false;
    for (int c = bar.col; c < bar.col + bar.width; ++c) {
        if (grid[bar.row][c] > 0) return false;
    }
    return true;
}

void placeBar(Grid& grid, const Bar& bar) {
    if (!inGridRow(bar)) return;
    for (int c = std::max(0, bar.col); c < std::min(kCols, bar.col + bar.width); ++c)
        grid[bar.row][c] = bar.width;
}

int fallCount(const Grid& grid, const Bar& bar) {
    const int r = bar.row;
    if (r < 1 || r >= kRows) return 0;
    for (int k = 1; k <= r; ++k) {
        for (int c = bar.col; c < bar.col + bar.width; ++c) {
            // The first blocked row ends the fall: a bar in row 3 over two empty rows and a filled
            // row 0 falls 2. A column off the board blocks at once and gives 0, so settle does not
            // write outside the grid for such a bar.
            if (c < 0 || c >= kCols || grid[r - k][c] > 0) return k - 1;
        }
    }
    return r;
}

// Equal rows can change places, so a stable library sort would give another order: A and B in row
// 1 followed by C in row 0 come out as C, B, A.
void sortByRow(std::vector<Bar>& bars) {
    const int n = static_cast<int>(bars.size());
    for (int last = n - 1; last >= 0; --last) {
        for (int i = 0; i <= last; ++i) {
            if (bars[i].row > bars[last].row) std::swap(bars[i], bars[last]);
        }
    }
}

std::vector<Fall> settle(Board& board, const std::function<bool(const Bar&)>& resting) {
    sortByRow(board.bars);
    std::vector<Fall> falls;
    for (Bar& bar : board.bars) {
        const int k = fallCount(board.grid, bar);
        // A bar held back by resting keeps its cells and so still blocks the bars above it.
        if (k <= 0 || (resting && !resting(bar))) continue;
        for (int c = bar.col; c < bar.col + bar.width; ++c) {
            board.grid[bar.row][c] = 0;
            board.grid[bar.row - k][c] = bar.width;
        }
        bar.row -= k;
        falls.push_back({bar.id, k});
    }
    return falls;
}

bool isFullRow(const Row& row) {
    return std::all_of(row.begin(), row.end(), [](int v) { return v != 0; });
}

Cleared clearRows(Board& board) {
    Cleared out;
    // Whether a bomb goes off is decided once, before anything clears.
    for (int r = 0; r < kRows; ++r) {
        if (!isFullRow(board.grid[r])) continue;
        for (const Bar& bar : board.bars) {
            if (bar.row == r && bar.bomb) out.bombFired = true;
        }
    }
    for (int r = 0; r < kRows; ++r) {
        // Tested again because a bomb lower down may have opened this row: with rows 0 and 1 full
        // and a bomb in row 0, row 1 loses the bars above the bomb and is not cleared in this
        // pass.
        if (!isFullRow(board.grid[r])) continue;
        board.grid[r].fill(0);
        std::vector<int> taken;
        for (const Bar& bomb : board.bars) {
            if (bomb.row != r || !bomb.bomb) continue;
            out.bombs.push_back(bomb.id);
            for (int c = bomb.col; c < bomb.col + bomb.width; ++c) {
                for (const Bar& bar : board.bars) {
                    // Row r - 1 can still hold bars if it was not full. A bomb caught here is
                    // taken like a plain bar and does not go off itself.
                    if (!covers(bar, r + 1, c) && !covers(bar, r - 1, c)) continue;
                    forCells(bar, [&](int br, int bc) { board.grid[br][bc] = 0; });
                    // A wide bar can touch several bomb cells, or two bombs, yet its width counts
                    // once.
                    if (std::find(taken.begin(), taken.end(), bar.id) != taken.end()) continue;
                    taken.push_back(bar.id);
                    out.blasted.push_back(bar.id);
                    out.bonusWidth += bar.width;
                }
            }
        }
        // Erasing waits until the bomb loops are done, since they are still walking this list.
        std::erase_if(board.bars, [&](const Bar& bar) {
            return std::find(taken.begin(), taken.end(), bar.id) != taken.end();
        });
        ++out.rows;
        // The row's own bombs are listed here too, besides their entry in bombs. Bars above stay
        // where they are until settle runs.
        for (const Bar& bar : board.bars) {
            if (bar.row == r) out.removed.push_back(bar.id);
        }
        std::erase_if(board.bars, [&](const Bar& bar) { return bar.row == r; });
    }
    return out;
}

int levelOf(int score) {
    return levelOf(score, shippedRules());
}

int passPoints(int rows, int combo, int level, int bonusWidth) {
    if (rows <= 0) return 0;
    // Worked out in double because the powers can outgrow an int. Two rows with combo 1, level 1
    // and bonus 3 give 2 * 2 * 2 * 1 * 11 = 88.
    const double points =
        std::pow(2.0, rows - 1) * rows * std::pow(2.0, combo) * level * (bonusWidth + 8);
    // Written as a negated "less than" so that a result that is not a number also ends at the cap.
    if (!(points < kMaxPassPoints)) return kMaxPassPoints;
    return static_cast<int>(points);
}

Credit creditPoints(int score, int highScore, int points) {
    const int sum = saturatingAdd(score, points);
    // With score 90 and best 100, 10 points give 100 and reachesBest; the next credit starts level
    // with the best, so it does not report again.
    return {sum, std::max(sum, highScore), score < highScore && sum >= highScore};
}

int addClearedRows(int eliminateRowCount, int rows) {
    return std::min(eliminateRowCount + rows, kMaxEliminateRows);
}

int maxRow(const Grid& grid) {
    for (int r = kRows - 1; r >= 0; --r) {
        if (std::any_of(grid[r].begin(), grid[r].end(), [](int v) { return v > 0; })) return r + 1;
    }
    return 0;
}

int emptyRowCount(const Grid& grid) {
    return static_cast<int>(std::count_if(grid.begin(), grid.end(), [](const Row& row) {
        return std::all_of(row.begin(), row.end(), [](int v) { return v == 0; });
    }));
}

std::vector<int> pushRow(Board& board, const Row& preview, bool bombsAllowed) {
    // Copied from the top down; the other way round, row 0 would be repeated in every row.
    for (int r = kRows - 1; r >= 1; --r)
        board.grid[r] = board.grid[r - 1];
    for (int c = 0; c < kCols; ++c)
        board.grid[0][c] = widthOfCell(preview[c]);
    std::vector<int> added;
    std::vector<Bar> fresh;
    for (const BarStart& start : decodeRow(board.grid[0])) {
        const int cell = preview[start.col];
        // The colour and bomb flag come from the bar's first preview cell: 123 is a bomb of width
        // 2 and colour 3. Row -1 becomes 0 in the shared lift below.
        const Bar bar{board.nextId++,    -1,
                      start.col,         start.width,
                      colorOfCell(cell), cell >= 100 && bombsAllowed};
        added.push_back(bar.id);
        fresh.insert(fresh.begin(), bar);
    }
    board.bars.insert(board.bars.begin(), fresh.begin(), fresh.end());
    // A bar from the top row moves to row kRows and stays in the list, though its cells are gone
    // from the grid.
    for (Bar& bar : board.bars)
        ++bar.row;
    return added;
}

}  // namespace rules
