// A session written down as it is played (`--record FILE`): a zelvonic-sim script that plays
// it again in the runner frame for frame. Everything the player did goes in before the frame
// that took it, each frame with the real time it ran. While it records, the game's wall clock
// is the runner's: the start plus the frames' time, moved in whole seconds when the real clock
// runs away from it (a while in the background), and each such move is written down too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/Geometry.h"
#include "engine/WallClock.h"

namespace engine {
class TextField;
}

class RecordedWallClock final : public engine::WallClock {
  public:
    std::int64_t nowSeconds() const override;
    std::int64_t start = 0;
    std::int64_t offset = 0;
    std::uint64_t fixedFrames = 0;  // frames of 1/60 s (with --virtual-time)
    double frameSeconds = 0;        // the other frames' time, in all
};

class SessionRecord {
  public:
    SessionRecord() = default;
    ~SessionRecord();
    SessionRecord(const SessionRecord&) = delete;
    SessionRecord& operator=(const SessionRecord&) = delete;

    // Empty, or what went wrong.
    std::string open(const std::string& path);

    // The wall clock the game runs on while it records, from `start`: the frames written
    // move it, as the runner's moves with its frames.
    std::unique_ptr<engine::WallClock> makeWallClock(std::int64_t start);
    // When the real clock is two or more seconds away from the recorded one (a while in the
    // background, a stall), the recorded one jumps to it in whole seconds, written down.
    void keepWallClockNear(std::int64_t realSeconds);

    // What the session starts from: the seed, the clock, the store and the platform's answers.
    void writeStart(std::uint32_t seed, std::int64_t wallClockStart, const std::string& deviceId,
                    const std::string& version, bool hasHouseAds);
    // The application starts, on a screen of `pixels`.
    void start(engine::Size pixels);
    // The frame's length as the game gets it: whole microseconds, so the script's decimal
    // gives the runner the same number.
    static double frameLength(double seconds);
    void frame(double seconds);  // a frame of frameLength(seconds) ran
    void frame();                // one of 1/60 s
    void finger(const char* phase, engine::Vec2 at);
    void fingerCancelled();
    void frameSize(engine::Size pixels);
    // The whole text of a field after the player typed in it.
    void typed(const engine::TextField& field);
    void line(const std::string& text);

  private:
    std::FILE* file = nullptr;
    RecordedWallClock* clock = nullptr;  // owned by the engine once installed
};

// The step a shell's frame plays. Virtual time plays the Director's `interval`; real time plays
// the `measured` time since the last frame, at most 0.1 s (a stall is not replayed) and in
// whole microseconds. The frame goes into `record` when the session is recorded.
double playedFrame(double measured, double interval, bool isVirtualTime, SessionRecord* record);
