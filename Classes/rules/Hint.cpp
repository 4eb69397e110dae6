#include "Hint.h"

#include <algorithm>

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

std::optional<HintMove> findHint(const Board& board, Grid& scratch,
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

}  // namespace rules
