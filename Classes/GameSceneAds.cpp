// GameScene: advertisement moments.
#include "GameScene.h"

// Advertisement pacing arrives with the platform services; coming back from the background
// already asks for it.
void GameScene::showBackgroundAd() {}
