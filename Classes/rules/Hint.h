// The hint: the first slide of one bar that completes a row once the board has settled, found
// on a scratch grid so the board itself never moves. The scratch steps are here too, as the
// scene's scratch operations use them one at a time.
#pragma once

#include <cstddef>
#include <optional>

#include "Board.h"

namespace rules {

// One settling pass that moves only scratch cells: each bar in the order given falls as far as
// the grid lets it, the grid changing before the next bar is tested. The bars keep their rows.
// True when any bar fell.
bool settleCells(Grid& scratch, const std::vector<Bar>& bars);

// A slide of bar `id` by `cells` cells, to the left (`direction` -1) or the right (+1).
struct HintMove {
    int id = 0;
    int direction = 0;
    int cells = 0;
    bool operator==(const HintMove&) const = default;
};

// The first move that leaves a full row right after the moved bar and everything above it
// has settled; rows that later clears would complete do not count. The bars are tried in the
// order of sortByRow, each to the left before the right and nearer before farther, sliding
// only through empty cells and at most 7 cells. With `onlyAt`, only the bar at that place of
// the ordered list is tried (the first tutorial step).
//
// `scratch` is the working grid, and is left as the last target tried left it: the settled
// grid of the hint, or the grid without the last bar tried when its next target was refused
// (untouched when no bar was tried). The scene's scratch grid has always shown this.
// The search runs on compact rows (Compact.h) whenever they hold the board, and on the grid of
// widths otherwise, with the same answer and the same scratch grid either way.
std::optional<HintMove> findHint(const Board& board, Grid& scratch,
                                 std::optional<std::size_t> onlyAt = std::nullopt);

}  // namespace rules
