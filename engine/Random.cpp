/*
 * Maps raw 32-bit generator draws onto ranges, with two independent sequences.
 */
#include "Random.h"

namespace engine {

Random& Random::shared() {
    static Random instance;
    return instance;
}

Random& Random::visual() {
    static Random instance;
    return instance;
}

void Random::seed(std::uint32_t value) {
    seedValue = value;
    generator.seed(value);
}

int Random::random(int lo, int hi) {
    if (hi <= lo) return lo;
    // 64 bits, since the full int range spans 2^32 values.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
    // Rejection sampling keeps every value equally likely.
    const std::uint64_t range = std::uint64_t{1} << 32;
    // For a span of 6 this is 4294967292: the top four draws are redrawn.
    const std::uint64_t limit = range - range % span;
    std::uint64_t draw;
    do {
        draw = generator();
    } while (draw >= limit);
    return static_cast<int>(lo + static_cast<std::int64_t>(draw % span));
}

float Random::random01() {
    // 24 bits fit a float exactly, so 1 is never reached.
    return static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace engine
