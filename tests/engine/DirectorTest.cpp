// The Director: resolution policies, scene changes, the stopped loop, queued input and
// deterministic runs.
#include <gtest/gtest.h>

#include "engine/Random.h"
#include "engine/TouchListener.h"
#include "support/EngineFixture.h"

using engine::Director;
using engine::ResolutionPolicy;
using engine::Size;
using engine::Vec2;

namespace {

class DirectorTest : public enginetest::EngineFixture {};

TEST_F(DirectorTest, ResolutionPoliciesKeepTheWholeDesignVisible) {
    struct Case {
        Size frame;
        ResolutionPolicy policy;
        Size visible;
    };
    const Case cases[] = {
        {{720, 1280}, ResolutionPolicy::FixedWidth, {720, 1280}},
        {{1080, 2340}, ResolutionPolicy::FixedWidth, {720, 1560}},   // a tall phone
        {{1536, 2048}, ResolutionPolicy::FixedHeight, {960, 1280}},  // a tablet
        {{360, 640}, ResolutionPolicy::FixedHeight, {720, 1280}},
        // ShowAll chooses by the frame's proportion.
        {{360, 640}, ResolutionPolicy::ShowAll, {720, 1280}},
        {{1080, 2340}, ResolutionPolicy::ShowAll, {720, 1560}},
        {{1536, 2048}, ResolutionPolicy::ShowAll, {960, 1280}},
    };
    Director& director = Director::instance();
    for (const Case& c : cases) {
        director.setView(engine::View::create("test", c.frame));
        director.setDesignResolutionSize({720, 1280}, c.policy);
        EXPECT_FLOAT_EQ(director.getVisibleSize().width, c.visible.width);
        EXPECT_FLOAT_EQ(director.getVisibleSize().height, c.visible.height);
        EXPECT_EQ(director.getVisibleOrigin(), Vec2{});
        // The frame's bottom-left pixel corner is the world origin; its top-right the far corner.
        const Vec2 topRight = director.convertFrameToWorld({c.frame.width, 0});
        EXPECT_NEAR(topRight.x, c.visible.width, 1e-3f);
        EXPECT_NEAR(topRight.y, c.visible.height, 1e-3f);
    }
}

// A scene that counts the notices of a new visible area and keeps the size it saw.
class CountingScene : public engine::Scene {
  public:
    void onVisibleAreaChanged() override {
        ++notices;
        seen = getContentSize();
    }
    int notices = 0;
    Size seen;
};

TEST_F(DirectorTest, ANewFrameSizeFitsTheDesignAgainAroundTheSameCentre) {
    Director& director = Director::instance();
    director.setView(engine::View::create("test", {450, 800}));
    director.setDesignResolutionSize({720, 1280}, ResolutionPolicy::ShowAll);
    auto counting = engine::make<CountingScene>();
    director.replaceScene(counting);
    frames(1);
    struct Case {
        Size frame;
        Size visible;
    };
    const Case cases[] = {
        {{500, 1300}, {720, 1872}},  // taller than the design: fixed width
        {{780, 600}, {1664, 1280}},  // wider: fixed height
        {{720, 1280}, {720, 1280}},
        {{1080, 2340}, {720, 1560}},
    };
    int notices = 0;
    for (const Case& c : cases) {
        director.setFrameSize(c.frame);
        EXPECT_EQ(counting->notices, ++notices);
        EXPECT_EQ(counting->seen, director.getVisibleSize());
        EXPECT_EQ(director.getFrameSize(), c.frame);
        EXPECT_FLOAT_EQ(director.getVisibleSize().width, c.visible.width);
        EXPECT_FLOAT_EQ(director.getVisibleSize().height, c.visible.height);
        // The world point at the screen's centre stays; the frame's corners are the visible
        // area's corners.
        const Vec2 centre = director.convertFrameToWorld({c.frame.width / 2, c.frame.height / 2});
        EXPECT_NEAR(centre.x, 360, 1e-3f);
        EXPECT_NEAR(centre.y, 640, 1e-3f);
        const Vec2 v = director.getVisibleOrigin();
        const Vec2 bottomLeft = director.convertFrameToWorld({0, c.frame.height});
        const Vec2 topRight = director.convertFrameToWorld({c.frame.width, 0});
        EXPECT_NEAR(bottomLeft.x, v.x, 1e-3f);
        EXPECT_NEAR(bottomLeft.y, v.y, 1e-3f);
        EXPECT_NEAR(topRight.x, v.x + c.visible.width, 1e-3f);
        EXPECT_NEAR(topRight.y, v.y + c.visible.height, 1e-3f);
    }
    // The same size again, or one under a pixel (a window minimised to nothing), changes
    // nothing.
    director.setFrameSize({1080, 2340});
    director.setFrameSize({0, 0});
    director.setFrameSize({0.5f, 900});
    EXPECT_EQ(counting->notices, notices);
    EXPECT_EQ(director.getFrameSize(), (Size{1080, 2340}));

    // A scene made before the change lays itself out at its entry; one made after need not.
    auto early = engine::make<CountingScene>();
    director.setFrameSize({780, 600});
    auto late = engine::make<CountingScene>();
    director.replaceScene(early);
    frames(1);
    EXPECT_EQ(early->notices, 1);
    EXPECT_EQ(early->seen, director.getVisibleSize());
    director.replaceScene(late);
    frames(1);
    EXPECT_EQ(late->notices, 0);

    // Fitting the design again starts the visible area at the world origin, as at start.
    director.setDesignResolutionSize({720, 1280}, ResolutionPolicy::ShowAll);
    EXPECT_EQ(director.getVisibleOrigin(), Vec2{});
}

TEST_F(DirectorTest, ReplacingTheSceneEndsTheOldOneAtTheNextFrame) {
    int oldTicks = 0;
    auto marker = engine::Node::create();
    scene->addChild(marker);
    marker->schedule([&](float) { ++oldTicks; }, 0, "tick");

    auto next = engine::Scene::create();
    Director::instance().replaceScene(next);
    EXPECT_EQ(Director::instance().getRunningScene(), scene.get());
    frames(1);
    EXPECT_EQ(Director::instance().getRunningScene(), next.get());
    EXPECT_FALSE(scene->isRunning());
    EXPECT_TRUE(next->isRunning());
    frames(3);
    EXPECT_EQ(oldTicks, 0);  // the old scene was cleaned up before any of its timers ran
}

TEST_F(DirectorTest, AStoppedLoopRunsNothingUntilStarted) {
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, 0, "tick");
    Director::instance().stopAnimation();
    frames(5);
    EXPECT_EQ(ticks, 0);
    Director::instance().startAnimation();
    frames(2);
    EXPECT_EQ(ticks, 2);
}

TEST_F(DirectorTest, QueuedTouchesReachListenersBeforeTimersOfThatFrame) {
    std::vector<std::string> order;
    auto listener = engine::TouchListener::create();
    listener->onTouchBegan = [&](const engine::Touch&) {
        order.push_back("touch");
        return true;
    };
    Director::instance().getTouchDispatcher().addListener(listener, scene.get());
    scene->schedule([&](float) { order.push_back("timer"); }, 0, "tick");
    Director::instance().queueTouch(Director::TouchPhase::Began, {10, 10});
    EXPECT_TRUE(order.empty());
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"touch", "timer"}));
}

TEST_F(DirectorTest, TheSameSeedAndInputsGiveTheSameRun) {
    auto run = [this](std::uint32_t seed) {
        engine::Random::shared().seed(seed);
        std::vector<int> draws;
        auto node = engine::Node::create();
        scene->addChild(node);
        node->schedule([&](float) { draws.push_back(engine::random(1, 6)); }, 0.1f, "roll");
        frames(60);
        node->removeFromParent();
        return draws;
    };
    const auto first = run(42);
    EXPECT_EQ(first.size(), 10u);
    EXPECT_EQ(run(42), first);
    EXPECT_NE(run(43), first);
}

TEST(RandomTest, ClosedRangeCoversBothEndsUniformly) {
    engine::Random::shared().seed(7);
    int counts[4] = {};
    for (int i = 0; i < 40000; ++i)
        ++counts[engine::random(1, 4) - 1];
    for (int c : counts)
        EXPECT_NEAR(c, 10000, 400);
    EXPECT_EQ(engine::random(3, 3), 3);
    EXPECT_EQ(engine::random(5, 2), 5);  // an empty range gives its low end
}

}  // namespace
