// Timers on nodes: repeating ones with and without a first delay, named one-shots that replace
// each other, per-frame updates, pausing, and timers dying with their node.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "support/EngineFixture.h"

using engine::Node;

namespace {

class SchedulerTest : public enginetest::EngineFixture {
  protected:
    // The frames (1-based) on which `callback` ran during `count` frames.
    template <class Setup>
    std::vector<int> firingFrames(int count, Setup setup) {
        std::vector<int> fired;
        int frame = 0;
        auto node = Node::create();
        scene->addChild(node);
        setup(*node, [&] { fired.push_back(frame); });
        for (frame = 1; frame <= count; ++frame)
            frames(1);
        return fired;
    }
};

TEST_F(SchedulerTest, RepeatingTimersFireOnWholeFramesWithoutDrift) {
    // 0.1 s is six frames of 1/60 s, even though six float frame times add up to less.
    auto fired = firingFrames(
        30, [](Node& n, auto hit) { n.schedule([hit](float) { hit(); }, 0.1f, "tick"); });
    EXPECT_EQ(fired, (std::vector<int>{6, 12, 18, 24, 30}));
}

TEST_F(SchedulerTest, FirstDelayAndRepeatCount) {
    auto fired = firingFrames(40, [](Node& n, auto hit) {
        n.schedule([hit](float) { hit(); }, 0.1f, 2, 0.25f, "limited");
    });
    // First at 0.25 s (frame 15), then every 0.1 s, three calls in all.
    EXPECT_EQ(fired, (std::vector<int>{15, 21, 27}));
}

TEST_F(SchedulerTest, OneShotWithTheSameKeyReplacesThePendingOne) {
    auto node = Node::create();
    scene->addChild(node);
    std::vector<std::string> calls;
    node->scheduleOnce([&](float) { calls.push_back("first"); }, 0.1f, "sound");
    frames(3);
    node->scheduleOnce([&](float) { calls.push_back("second"); }, 0.1f, "sound");
    node->scheduleOnce([&](float) { calls.push_back("other"); }, 0.05f, "other");
    EXPECT_TRUE(node->isScheduled("sound"));
    frames(10);
    EXPECT_EQ(calls, (std::vector<std::string>{"other", "second"}));
    EXPECT_FALSE(node->isScheduled("sound"));
}

TEST_F(SchedulerTest, CancelByKeyAndRescheduleFromInsideTheCallback) {
    auto node = Node::create();
    scene->addChild(node);
    int chained = 0;
    std::function<void(float)> again = [&](float) {
        if (++chained < 3) node->scheduleOnce(again, 0.05f, "chain");
    };
    node->scheduleOnce(again, 0.05f, "chain");
    int cancelled = 0;
    node->scheduleOnce([&](float) { ++cancelled; }, 0.05f, "cancelled");
    node->unschedule("cancelled");
    frames(30);
    EXPECT_EQ(chained, 3);
    EXPECT_EQ(cancelled, 0);
}

struct Counter : Node {
    int updates = 0;
    float lastDt = 0;
    void update(float dt) override {
        ++updates;
        lastDt = dt;
    }
};

TEST_F(SchedulerTest, PerFrameUpdateRunsWhileTheNodeRunsAndIsNotPaused) {
    auto counter = engine::make<Counter>();
    counter->scheduleUpdate();
    frames(2);
    EXPECT_EQ(counter->updates, 0);  // not in the scene yet
    scene->addChild(counter);
    frames(2);
    counter->pause();
    frames(2);
    counter->resume();
    frames(1);
    EXPECT_EQ(counter->updates, 3);
    EXPECT_FLOAT_EQ(counter->lastDt, 1.0f / 60.0f);
    counter->unscheduleUpdate();
    frames(1);
    EXPECT_EQ(counter->updates, 3);
}

TEST_F(SchedulerTest, TimersDieWithTheirNode) {
    auto& scheduler = engine::Director::instance().getScheduler();
    const auto before = scheduler.timerCount();
    {
        auto node = Node::create();
        node->schedule([](float) {}, 0.1f, "a");
        node->scheduleOnce([](float) {}, 1.0f, "b");
        node->scheduleUpdate();
        EXPECT_EQ(scheduler.timerCount(), before + 2);
    }
    EXPECT_EQ(scheduler.timerCount(), before);
    frames(2);  // nothing refers to the dead node (ASan would tell)
}

}  // namespace
