#include "WallClock.h"

#include <chrono>

namespace engine {

std::int64_t SystemWallClock::nowSeconds() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
std::unique_ptr<WallClock>& installed() {
    static std::unique_ptr<WallClock> clock = std::make_unique<SystemWallClock>();
    return clock;
}
}  // namespace

WallClock& wallClock() {
    return *installed();
}

void setWallClock(std::unique_ptr<WallClock> clock) {
    installed() = clock ? std::move(clock) : std::make_unique<SystemWallClock>();
}

}  // namespace engine
