// GameScene: the end of a game.
#include "GameScene.h"
#include "PlatformBridge.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"

void GameScene::gameOver() {
    engine::log("GameScene::gameOver()");
    gameState = GAME_OVER;
    reportHighScoreToGameCenter(highScore);
    engine::keyValueStore().setInt("highScore", highScore);
}

// The board and score are written in one store transaction, so a process killed mid-save
// leaves the old saved game or the new one, never a mix.
void GameScene::saveGame() {
    std::vector<engine::KeyValueEntry> entries;
    if (gameState == GAME_PLAYING) {
        for (int r = 0; r < kBoardRows; ++r) {
            for (int c = 0; c < kBoardCols; ++c) {
                entries.push_back(
                    {"savedata" + std::to_string(r) + std::to_string(c), board[r][c]});
            }
        }
        entries.push_back({"savedScore", score});
        entries.push_back({"highScore", highScore});
    } else if (gameState == GAME_OVER) {
        for (int r = 0; r < kBoardRows; ++r) {
            for (int c = 0; c < kBoardCols; ++c) {
                entries.push_back({"savedata" + std::to_string(r) + std::to_string(c), 0});
            }
        }
        entries.push_back({"savedScore", 0});
        entries.push_back({"highScore", highScore});
    } else {
        return;  // the tutorial saves nothing
    }
    engine::keyValueStore().setMany(entries);
}
