// GameScene: advertisement moments.
#include "GameScene.h"

// Advertisement pacing arrives with the platform services; the game already calls these at
// their moments.
void GameScene::showBackgroundAd() {}
void GameScene::showGameOverAd() {}
void GameScene::showRestartAd() {}
