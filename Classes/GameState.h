// The states of a game, which the rules' game value holds; transitions are made by
// GameScene::changeGameState and a few direct writes (game over, revive, restart).
#pragma once

#include "rules/Game.h"

using GameState = rules::GameState;
using enum rules::GameState;
