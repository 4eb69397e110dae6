/*
 * Reads the system clock, cut to whole seconds, and keeps the clock in use in a ServiceSlot that
 * the two free functions read and replace.
 */
#include "WallClock.h"

#include "ServiceSlot.h"

#include <chrono>

namespace engine {

std::int64_t SystemWallClock::nowSeconds() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

using WallClockSlot = ServiceSlot<WallClock, SystemWallClock>;

WallClock& wallClock() {
    return WallClockSlot::get();
}

void setWallClock(std::unique_ptr<WallClock> clock) {
    WallClockSlot::set(std::move(clock));
}

}  // namespace engine
