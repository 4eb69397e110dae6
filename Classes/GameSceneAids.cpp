// GameScene: the player's aids.
#include "GameScene.h"

// The hint search arrives with the aids; the tutorial already calls it at its steps.
void GameScene::tipUser() {}
