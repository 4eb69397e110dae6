// The crowded board the game benchmarks play on: nine rows of 48 bars.
#pragma once

#include "GameScene.h"

namespace bench {

// Lays the nine crowded rows on the game's board in place of its bars. With `isFullRowBelow`
// the bottom row is full, so the next clearing pass clears it, with its effects and particles,
// and lifts the rest.
inline void layCrowdedBoard(GameScene& g, bool isFullRowBelow) {
    const char* rows[] = {"11221111", "12211221", "33301221", "22022011", "10111011",
                          "33302211", "11110111", "22012211", "10101011", "00000000"};
    for (Block* b : g.blocks)
        b->removeFromParent(true);
    g.blocks.clear();
    for (int r = 0; r < kBoardRows; ++r) {
        for (int c = 0; c < kBoardCols; ++c)
            g.board[r][c] = rows[r][c] - '0';
    }
    if (!isFullRowBelow) g.board[0][3] = 0, g.board[0][2] = 1, g.board[0][1] = 1;
    g.initBlock();
    g.isBreakingActinRunning = false;
}

}  // namespace bench
