// The rules draw their chances from the game's one shared generator, so the same seed and moves
// give the same rows.
#pragma once

#include "engine/Random.h"
#include "rules/Generator.h"

class GameGenerator final : public rules::Generator {
  public:
    int draw(int lo, int hi) override { return engine::random(lo, hi); }
};
