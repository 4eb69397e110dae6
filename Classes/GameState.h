// The states of a game; transitions are made by GameScene::changeGameState and a few direct
// writes (game over, revive, restart).
#pragma once

#include <cstdint>

enum GameState : std::int32_t {
    GAME_TUTORIAL_01 = 0,   // tutorial step 1 (first launch only)
    GAME_TUTORIAL_02 = 1,   // tutorial step 2
    GAME_TUTORIAL_03 = 2,   // tutorial step 3
    GAME_TUTORIAL_END = 3,  // tutorial done; its scripted rows are still being supplied
    GAME_SPARE = 4,         // never entered
    GAME_PLAYING = 5,       // normal play
    GAME_OVER = 6,          // the board is frozen
};
