#include "Compact.h"

#include <algorithm>

#include "Saturating.h"

namespace rules {

namespace {

constexpr bool fitsByte(int v) {
    return v >= -128 && v <= 127;
}

// The empty rows directly below every cell of the bar, as fallCount counts them: a bar with a
// cell off the board, or off the grid's rows, does not fall.
inline int fallOf(const std::array<RowMask, kRows>& rows, int row, int col, int width) {
    if (static_cast<unsigned>(row - 1) >= kRows - 1u || static_cast<unsigned>(col) > kCols - 1u ||
        col + width > kCols)
        return 0;
    const RowMask cells = cellsOf(col, width);
    int k = 0;
    while (k < row && (rows[row - k - 1] & cells) == 0)
        ++k;
    return k;
}

bool hasFullRow(const std::array<RowMask, kRows>& rows) {
    for (const RowMask row : rows) {
        if (row == kFullRow) return true;
    }
    return false;
}

// The exchange sort of sortByRow, whose tie order the game relies on: for each place `last`
// from the end, a round goes through the places before it and swaps each bar lying higher than
// the one at `last` into it. The round changes nothing before the first bar higher than the one
// at `last`, and nothing at all when there is none, so each round starts there, found from the
// highest row up to each place; a list in order is only read.
template <class B>
void exchangeSort(B* bars, int count) {
    int inOrder = 1;
    while (inOrder < count && bars[inOrder - 1].row <= bars[inOrder].row)
        ++inOrder;
    if (inOrder >= count) return;
    std::array<std::int8_t, kMaxCompactBars> highest;  // the highest row of the places up to i
    highest[0] = bars[0].row;
    for (int i = 1; i < count; ++i)
        highest[i] = std::max(highest[i - 1], bars[i].row);
    for (int last = count - 1; last >= 1; --last) {
        if (highest[last - 1] <= bars[last].row) continue;
        const int first = static_cast<int>(
            std::upper_bound(highest.begin(), highest.begin() + last, bars[last].row) -
            highest.begin());
        for (int i = first; i < last; ++i) {
            if (bars[i].row > bars[last].row) std::swap(bars[i], bars[last]);
        }
        for (int i = first; i < last; ++i)
            highest[i] = i == 0 ? bars[0].row : std::max(highest[i - 1], bars[i].row);
    }
}

}  // namespace

CompactBoard& CompactBoard::operator=(const CompactBoard& other) {
    if (this == &other) return *this;
    rows = other.rows;
    count = other.count;
    nextId = other.nextId;
    std::copy_n(other.bars.begin(), count, bars.begin());
    return *this;
}

bool CompactBoard::operator==(const CompactBoard& other) const {
    return rows == other.rows && count == other.count && nextId == other.nextId &&
           std::equal(bars.begin(), bars.begin() + count, other.bars.begin());
}

std::optional<CompactBoard> toCompact(const Board& board) {
    if (board.bars.size() > static_cast<std::size_t>(kMaxCompactBars)) return std::nullopt;
    CompactBoard out;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const int v = board.grid[r][c];
            if (v < 0) return std::nullopt;
            if (v > 0) out.rows[r] |= static_cast<RowMask>(1u << c);
        }
    }
    for (const Bar& bar : board.bars) {
        if (bar.width < 1 || bar.width > kCols || !fitsByte(bar.row) || !fitsByte(bar.col) ||
            !fitsByte(bar.color)) {
            return std::nullopt;
        }
        out.bars[out.count++] = {bar.id,
                                 static_cast<std::int8_t>(bar.row),
                                 static_cast<std::int8_t>(bar.col),
                                 static_cast<std::int8_t>(bar.width),
                                 static_cast<std::int8_t>(bar.color),
                                 bar.bomb};
    }
    out.nextId = board.nextId;
    return out;
}

Board toBoard(const CompactBoard& board) {
    Board out;
    out.bars.reserve(static_cast<std::size_t>(board.count));
    for (int i = 0; i < board.count; ++i) {
        const CompactBar& bar = board.bars[i];
        out.bars.push_back({bar.id, bar.row, bar.col, bar.width, bar.color, bar.bomb});
    }
    out.grid = toGrid(out.bars);
    out.nextId = board.nextId;
    return out;
}

void sortByRow(CompactBoard& board) {
    exchangeSort(board.bars.data(), board.count);
}

bool anyBarFalls(const CompactBoard& board) {
    for (int i = 0; i < board.count; ++i) {
        const CompactBar& bar = board.bars[i];
        if (fallOf(board.rows, bar.row, bar.col, bar.width) > 0) return true;
    }
    return false;
}

int settle(CompactBoard& board) {
    sortByRow(board);
    int falls = 0;
    for (int i = 0; i < board.count; ++i) {
        CompactBar& bar = board.bars[i];
        const int k = fallOf(board.rows, bar.row, bar.col, bar.width);
        if (k <= 0) continue;
        const RowMask cells = cellsOf(bar);
        board.rows[bar.row] &= static_cast<RowMask>(~cells);
        bar.row = static_cast<std::int8_t>(bar.row - k);
        board.rows[bar.row] |= cells;
        ++falls;
    }
    return falls;
}

PassOutcome clearRows(CompactBoard& board) {
    PassOutcome out;
    CompactBar* bars = board.bars.data();
    for (int r = 0; r < kRows; ++r) {
        if (board.rows[r] != kFullRow) continue;
        for (int i = 0; i < board.count; ++i) {
            if (bars[i].row == r && bars[i].bomb) out.bombFired = true;
        }
    }
    for (int r = 0; r < kRows; ++r) {
        if (board.rows[r] != kFullRow) continue;
        board.rows[r] = 0;
        // A bomb takes every bar that covers a cell right above or below one of its cells.
        std::array<bool, kMaxCompactBars> taken{};
        for (int i = 0; i < board.count; ++i) {
            const CompactBar& bomb = bars[i];
            if (bomb.row != r || !bomb.bomb) continue;
            ++out.bombs;
            for (int j = 0; j < board.count; ++j) {
                const CompactBar& bar = bars[j];
                if (bar.row != r + 1 && bar.row != r - 1) continue;
                if (bar.col >= bomb.col + bomb.width || bomb.col >= bar.col + bar.width) continue;
                if (bar.row >= 0 && bar.row < kRows)
                    board.rows[bar.row] &= static_cast<RowMask>(~cellsOf(bar));
                if (taken[j]) continue;
                taken[j] = true;
                out.bonusWidth += bar.width;
            }
        }
        // The bars taken and the bars of the row go, the others keeping their order.
        int kept = 0;
        for (int i = 0; i < board.count; ++i) {
            if (taken[i] || bars[i].row == r) continue;
            bars[kept++] = bars[i];
        }
        board.count = kept;
        ++out.rows;
    }
    return out;
}

MoveOutcome playOutcome(CompactBoard& board, const CompactMove& move, int score,
                        const Rules& rules) {
    for (int i = 0; i < board.count; ++i) {
        if (board.bars[i].id == move.id) return playOutcomeAt(board, i, move.col, score, rules);
    }
    MoveOutcome out;
    out.score = score;
    return out;
}

MoveOutcome playOutcomeAt(CompactBoard& board, int index, int col, int score, const Rules& rules) {
    MoveOutcome out;
    out.score = score;
    if (index < 0 || index >= board.count) return out;
    CompactBar* bar = &board.bars[index];
    const CompactMove move{bar->id, col};
    if (bar->row < 0 || bar->row >= kRows || move.col == bar->col) return out;
    // The free cells beside the bar are its drag range.
    RowMask& row = board.rows[bar->row];
    int left = bar->col;
    while (left > 0 && (row & (1u << (left - 1))) == 0)
        --left;
    int right = bar->col + bar->width;
    while (right < kCols && (row & (1u << right)) == 0)
        ++right;
    if (move.col < left || move.col + bar->width > right) return out;
    out.legal = true;
    row = static_cast<RowMask>((row & ~cellsOf(*bar)) | cellsOf(move.col, bar->width));
    bar->col = static_cast<std::int8_t>(move.col);
    // Gravity first, then one clearing pass, as the tick takes them. One settling pass leaves
    // no bar that can fall: a bar's support lies below its row, and the pass clears cells only
    // in the rows of the bars it moves, which it reaches later, as it goes up.
    for (;;) {
        if (anyBarFalls(board)) out.falls += settle(board);
        if (!hasFullRow(board.rows)) break;
        const int level = levelOf(out.score, rules);
        PassOutcome pass = clearRows(board);
        pass.points = passPoints(pass.rows, out.combo, level, pass.bonusWidth);
        out.score = saturatingAdd(out.score, pass.points);
        out.points = saturatingAdd(out.points, pass.points);
        out.rows += pass.rows;
        // Every pass clears a full row for good, so a board has at most kRows of them.
        if (out.combo < kRows) out.passes[static_cast<std::size_t>(out.combo)] = pass;
        ++out.combo;
    }
    return out;
}

namespace {

// A bar as the hint's search reads it, set up once a search.
struct SearchBar {
    std::int32_t id;
    std::int8_t row;
    std::int8_t col;
    std::int8_t width;
    RowMask cells;
    bool falls;  // on the board and above the bottom row: it may fall
};

// The bar falls as far as the rows let it.
inline void drop(std::array<RowMask, kRows>& rows, int row, RowMask cells) {
    int k = 0;
    while (k < row && (rows[row - k - 1] & cells) == 0)
        ++k;
    if (k == 0) return;
    rows[row] &= static_cast<RowMask>(~cells);
    rows[row - k] |= cells;
}

}  // namespace

HintSearch searchHint(const CompactBoard& board, std::optional<std::size_t> onlyAt) {
    HintSearch out;
    const int n = board.count;
    std::array<SearchBar, kMaxCompactBars> bars;  // left uninitialised: only n are used
    for (int i = 0; i < n; ++i) {
        const CompactBar& bar = board.bars[i];
        const bool onBoard = bar.col >= 0 && bar.col + bar.width <= kCols;
        bars[i] = {bar.id,    bar.row,      bar.col,
                   bar.width, cellsOf(bar), onBoard && bar.row >= 1 && bar.row < kRows};
    }
    exchangeSort(bars.data(), n);
    // The bars below the moved bar's row settle the same whatever the target (they read only
    // the rows below them), so they are settled once, as the bars are tried from the bottom up.
    std::array<RowMask, kRows> below = board.rows;
    int settledBelow = 0;
    for (int i = 0; i < n; ++i) {
        if (onlyAt && static_cast<std::size_t>(i) != *onlyAt) continue;
        const SearchBar& home = bars[i];
        const int row = home.row;
        for (; settledBelow < n && bars[settledBelow].row < row; ++settledBelow) {
            if (bars[settledBelow].falls)
                drop(below, bars[settledBelow].row, bars[settledBelow].cells);
        }
        out.tried = i;
        out.placed = false;
        if (row < 0 || row >= kRows) continue;  // off the grid: every target is refused
        const RowMask lifted = static_cast<RowMask>(below[row] & ~home.cells);
        for (const int direction : {-1, 1}) {
            for (int k = 1; k < kCols; ++k) {
                const int to = home.col + direction * k;
                const RowMask target = cellsOf(to, home.width);
                // A refused target ends this direction: the bar cannot pass another.
                out.placed = false;
                if (to < 0 || to + home.width > kCols || (lifted & target) != 0) break;
                out.triedCol = to;
                out.placed = true;
                std::array<RowMask, kRows> scratch = below;
                scratch[row] = lifted | target;
                // The settling pass in list order, the moved bar at its target.
                for (int j = settledBelow; j < i; ++j) {
                    if (bars[j].falls) drop(scratch, bars[j].row, bars[j].cells);
                }
                if (row >= 1) drop(scratch, row, target);
                for (int j = i + 1; j < n; ++j) {
                    if (bars[j].falls) drop(scratch, bars[j].row, bars[j].cells);
                }
                if (hasFullRow(scratch)) {
                    out.move = HintMove{home.id, direction, k};
                    return out;
                }
            }
        }
    }
    return out;
}

}  // namespace rules
