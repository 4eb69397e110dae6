// The crowded board the game benchmarks play on: nine rows of 48 bars.
#pragma once

#include "BenchBoards.h"
#include "GameScene.h"

namespace bench {

// Lays the nine crowded rows on the game's board in place of its bars. With `isFullRowBelow`
// the bottom row is full, so the next clearing pass clears it, with its effects and particles,
// and lifts the rest.
inline void layCrowdedBoard(GameScene& g, bool isFullRowBelow) {
    for (Block* b : g.barSprites())
        b->removeFromParent(true);
    g.barSprites().clear();
    for (int r = 0; r < kBoardRows; ++r) {
        const char* row = r == 0 && !isFullRowBelow ? kCrowdedGapRow : kCrowdedRows[r];
        for (int c = 0; c < kBoardCols; ++c)
            g.game.board.grid[r][c] = row[c] - '0';
    }
    g.initBlock();
    g.isBreakingActinRunning = false;
}

}  // namespace bench
