// Seeded Mersenne twisters with uniform integers over a closed range. Our own range mapping
// (not std::uniform_int_distribution) so a seed gives the same numbers with every standard
// library, desktop and web alike. shared() serves the game's rules only; visual effects draw
// from visual(), as often as their frames dictate, so the frame rate never moves the rules'
// sequence and the same seed and moves give the same game.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class Random {
  public:
    static Random& shared();  // the game's rules; lives for the whole process
    static Random& visual();  // particles and other effects; lives for the whole process

    void seed(std::uint32_t value);
    std::uint32_t getSeed() const { return seedValue; }

    // Uniform integer in [lo, hi]; returns lo when hi < lo.
    int random(int lo, int hi);
    // Uniform float in [0, 1).
    float random01();

  private:
    std::mt19937 generator{5489u};
    std::uint32_t seedValue = 5489u;
};

// Shorthand for Random::shared().random(lo, hi).
inline int random(int lo, int hi) {
    return Random::shared().random(lo, hi);
}

}  // namespace engine
