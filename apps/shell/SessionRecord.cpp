/*
 * Turns a playing session into script lines and runs the game's clock from the frames it writes.
 * Each event becomes text that goes through line(), which drops it unless open() succeeded.
 * playedFrame picks a frame's step and records it; the frame methods then advance the clock made
 * by makeWallClock, and keepWallClockNear corrects its drift from real time.
 */
#include "SessionRecord.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "GameScene.h"
#include "engine/KeyValueStore.h"
#include "engine/TextField.h"

namespace {
// A stall (a dragged window, a hidden tab, a debugger) plays as one tenth of a second.
constexpr double kLongestStep = 0.1;
// Shortest text that gives the same float back.
std::string point(float value) {
    // Nine significant digits tell any two floats apart: 0.1f is written as 0.100000001.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string pixelSize(engine::Size pixels) {
    return std::to_string(static_cast<int>(pixels.width)) + "x" +
           std::to_string(static_cast<int>(pixels.height));
}
}  // namespace

// Fixed frames are kept as a count and divided once, so no rounding error builds up. With start
// 1000, offset 5, 90 fixed frames and 0.6 s of others, the sum is 2.1 s and the result 1007.
std::int64_t RecordedWallClock::nowSeconds() const {
    // Summed as the runner sums them, so both floor to the same second.
    const double seconds = static_cast<double>(fixedFrames) / 60.0 + frameSeconds;
    return start + offset + static_cast<std::int64_t>(std::floor(seconds));
}

SessionRecord::~SessionRecord() {
    if (file) std::fclose(file);
}

std::string SessionRecord::open(const std::string& path) {
    file = std::fopen(path.c_str(), "w");
    if (!file) return "cannot write the recording " + path + ": " + std::strerror(errno);
    return {};
}

void SessionRecord::writeStart(std::uint32_t seed, std::int64_t wallClockStart,
                               const std::string& deviceId, const std::string& version,
                               bool hasHouseAds) {
    line("# A game recorded by zelvonic --record; zelvonic-sim --script FILE plays it again.");
    line("seed " + std::to_string(seed));
    line("wallclock-start " + std::to_string(wallClockStart));
    for (const engine::KeyValueEntry& entry : engine::keyValueStore().entries()) {
        if (const bool* flag = std::get_if<bool>(&entry.value)) {
            line("store " + entry.key + (*flag ? " true" : " false"));
        } else if (const int* number = std::get_if<int>(&entry.value)) {
            line("store " + entry.key + " " + std::to_string(*number));
        } else {
            line("# store " + entry.key + " holds text, which a script cannot set");
        }
    }
    line("platform device-id " + deviceId);
    line("platform version " + version);
    if (hasHouseAds) {
        line(
            "# The house ads this session showed are not in the recording (zelvonic --no-ads "
            "records a game the runner plays again whole).");
    }
}

void SessionRecord::start(engine::Size pixels) {
    line("start " + pixelSize(pixels));
}

std::unique_ptr<engine::WallClock> SessionRecord::makeWallClock(std::int64_t start) {
    auto made = std::make_unique<RecordedWallClock>();
    made->start = start;
    // The caller gets ownership while this raw pointer stays behind, so the clock must outlive
    // every later frame or keepWallClockNear call.
    clock = made.get();
    return made;
}

void SessionRecord::keepWallClockNear(std::int64_t realSeconds) {
    if (!clock) return;
    const std::int64_t behind = realSeconds - clock->nowSeconds();
    // A one-second gap can come from flooring alone and is left. With the clock at 1007 and real
    // time 1010, offset grows by 3 and "wallclock 3" is written; a real clock set back gives a
    // negative number.
    if (behind > -2 && behind < 2) return;
    clock->offset += behind;
    line("wallclock " + std::to_string(behind));
}

double SessionRecord::frameLength(double seconds) {
    // 0.0166666 s becomes 0.016667, which the six decimals written by frame(double) hold in full.
    return std::round(seconds * 1e6) / 1e6;
}

void SessionRecord::frame(double seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "frame %.6f", seconds);
    line(text);
    // Adds the number as passed, so it must already be rounded by frameLength or the clock would
    // part from the printed lines.
    if (clock) clock->frameSeconds += seconds;
}

void SessionRecord::frame() {
    line("frame");
    if (clock) ++clock->fixedFrames;
}

void SessionRecord::finger(const char* phase, engine::Vec2 at) {
    line(std::string("finger ") + phase + " " + point(at.x) + " " + point(at.y));
}

void SessionRecord::fingerCancelled() {
    line("finger cancel");
}

void SessionRecord::frameSize(engine::Size pixels) {
    line("frame-size " + pixelSize(pixels));
}

void SessionRecord::typed(const engine::TextField& field) {
    if (!pGameScene) return;
    struct Layout {
        const char* name;
        engine::Node* root;
    };
    std::vector<Layout> layouts;
    for (const char* name : {"root", "pause", "gameover", "continue", "rate", "feedback"})
        layouts.push_back({name, pGameScene->layoutNamed(name)});
    std::vector<const engine::Node*> chain;
    for (const engine::Node* node = &field; node; node = node->getParent()) {
        for (const auto& layout : layouts) {
            if (layout.root && node == layout.root) {
                std::string path;
                for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                    path += (path.empty() ? "" : "/") + (*it)->getName();
                line(std::string("type ") + layout.name + " " + path + " " + field.getString());
                return;
            }
        }
        // Added only after the root test, so the path starts below the layout: a field "name"
        // inside "box" under the feedback layout gives "type feedback box/name" and its text.
        chain.push_back(node);
    }
    line("# text typed in a field outside the game's layouts is not recorded");
}

void SessionRecord::line(const std::string& text) {
    if (!file) return;
    std::fputs(text.c_str(), file);
    std::fputc('\n', file);
    // Each line is on disk at once: a game that ends badly keeps what it recorded.
    std::fflush(file);
}

double playedFrame(double measured, double interval, bool isVirtualTime, SessionRecord* record) {
    if (isVirtualTime) {
        if (record) record->frame();
        return std::clamp(interval, 0.0, kLongestStep);
    }
    // Clamping turns 0.25 s into 0.1 and a negative time into 0. The rounded value is both
    // recorded and returned, so game and script step alike.
    const double dt = SessionRecord::frameLength(std::clamp(measured, 0.0, kLongestStep));
    if (record) record->frame(dt);
    return dt;
}
