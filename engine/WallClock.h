// The wall clock, injectable: real time in shells, a manual clock in headless runs and tests.
// Game code reads calendar time only through wallClock().
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class WallClock {
  public:
    virtual ~WallClock() = default;
    virtual std::int64_t nowSeconds() const = 0;  // seconds since the Unix epoch
};

class SystemWallClock final : public WallClock {
  public:
    std::int64_t nowSeconds() const override;
};

// A clock that only moves when told to.
class ManualWallClock final : public WallClock {
  public:
    explicit ManualWallClock(std::int64_t start) : now(start) {}
    std::int64_t nowSeconds() const override { return now; }
    void set(std::int64_t seconds) { now = seconds; }
    void advance(std::int64_t seconds) { now += seconds; }

  private:
    std::int64_t now;
};

// The clock in use (a SystemWallClock until one is installed). The engine owns it.
WallClock& wallClock();
void setWallClock(std::unique_ptr<WallClock> clock);

}  // namespace engine
