// Where the rules draw their chances from. The game passes one that draws from its shared game
// generator, so the order and the ranges of the rules' draws are part of the game: the same seed
// and moves give the same rows.
#pragma once

#include <cstdint>
#include <random>

namespace rules {

class Generator {
  public:
    virtual ~Generator() = default;
    // A uniform integer in [lo, hi]; lo when hi < lo.
    virtual int draw(int lo, int hi) = 0;
};

// A seeded generator for games played by the rules alone: a Mersenne twister with rejection
// sampling, the engine's own mapping, so a seed gives the numbers the game's generator gives.
class SeededGenerator final : public Generator {
  public:
    explicit SeededGenerator(std::uint32_t seed) : twister(seed) {}
    int draw(int lo, int hi) override {
        if (hi <= lo) return lo;
        const std::uint64_t span =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
        const std::uint64_t range = std::uint64_t{1} << 32;
        const std::uint64_t limit = range - range % span;
        std::uint64_t value;
        do {
            value = twister();
        } while (value >= limit);
        return static_cast<int>(lo + static_cast<std::int64_t>(value % span));
    }

  private:
    std::mt19937 twister;
};

}  // namespace rules
