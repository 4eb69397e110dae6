#include "Hint.h"

#include <algorithm>

#include "Compact.h"

namespace rules {

namespace {
bool hasFullRow(const Grid& grid) {
    return std::any_of(grid.begin(), grid.end(), [](const Row& row) { return isFullRow(row); });
}
}  // namespace

bool settleCells(Grid& scratch, const std::vector<Bar>& bars) {
    bool hasFallen = false;
    for (const Bar& bar : bars) {
        const int k = fallCount(scratch, bar);
        if (k <= 0) continue;
        for (int c = bar.col; c < bar.col + bar.width; ++c) {
            scratch[bar.row][c] = 0;
            scratch[bar.row - k][c] = bar.width;
        }
        hasFallen = true;
    }
    return hasFallen;
}

namespace {

// The search on the grid of widths, for a board compact rows cannot hold.
std::optional<HintMove> findHintOnGrid(const Board& board, Grid& scratch,
                                       std::optional<std::size_t> onlyAt) {
    std::vector<Bar> bars = board.bars;
    sortByRow(bars);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (onlyAt && i != *onlyAt) continue;
        // The bar slides in the list itself, so the settling pass sees it at its target.
        Bar& bar = bars[i];
        const Bar home = bar;
        for (const int direction : {-1, 1}) {
            for (int k = 1; k < kCols; ++k) {
                scratch = board.grid;
                liftBar(scratch, home);
                bar.col = home.col + direction * k;
                // A refused target ends this direction: the bar cannot pass another.
                if (!canPlace(scratch, bar)) break;
                placeBar(scratch, bar);
                settleCells(scratch, bars);
                if (hasFullRow(scratch)) return HintMove{home.id, direction, k};
            }
            bar.col = home.col;
        }
    }
    return std::nullopt;
}

// The scratch grid as the search left it, made again from its last target on the sorted bars.
void scratchOfLastTarget(const Board& board, CompactBoard sorted, const HintSearch& search,
                         Grid& scratch) {
    if (search.tried < 0) return;
    sortByRow(sorted);
    const CompactBar& home = sorted.bars[static_cast<std::size_t>(search.tried)];
    const Bar lifted{home.id, home.row, home.col, home.width, home.color, home.bomb};
    scratch = board.grid;
    liftBar(scratch, lifted);
    if (!search.placed) return;
    Bar moved = lifted;
    moved.col = search.triedCol;
    placeBar(scratch, moved);
    for (int i = 0; i < sorted.count; ++i) {
        const CompactBar& b = sorted.bars[static_cast<std::size_t>(i)];
        const Bar bar =
            i == search.tried ? moved : Bar{b.id, b.row, b.col, b.width, b.color, b.bomb};
        const int k = fallCount(scratch, bar);
        for (int c = bar.col; k > 0 && c < bar.col + bar.width; ++c) {
            scratch[bar.row][c] = 0;
            scratch[bar.row - k][c] = bar.width;
        }
    }
}

}  // namespace

std::optional<HintMove> findHint(const Board& board, Grid& scratch,
                                 std::optional<std::size_t> onlyAt) {
    const std::optional<CompactBoard> compact = toCompact(board);
    if (!compact) return findHintOnGrid(board, scratch, onlyAt);
    const HintSearch search = searchHint(*compact, onlyAt);
    scratchOfLastTarget(board, *compact, search, scratch);
    return search.move;
}

}  // namespace rules
