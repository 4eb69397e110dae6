// Actions: exact values at chosen frames, sequences with instant steps, repeats, easing, and
// the ownership rules of RemoveSelf and of stopping actions while they run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "support/EngineFixture.h"

using engine::CallFunc;
using engine::DelayTime;
using engine::Director;
using engine::FiniteTimeAction;
using engine::MoveBy;
using engine::Node;
using engine::Ptr;
using engine::RemoveSelf;
using engine::Repeat;
using engine::RepeatForever;
using engine::Sequence;
using engine::Vec2;

namespace {

// A node that tells when it is destroyed.
class Probe : public Node {
  public:
    explicit Probe(bool* flag) : destroyedFlag(flag) {}
    ~Probe() override { *destroyedFlag = true; }

  private:
    bool* destroyedFlag;
};

class ActionsTest : public enginetest::EngineFixture {
  protected:
    Ptr<Node> addNode(Vec2 position = {}) {
        auto node = Node::create();
        node->setPosition(position);
        scene->addChild(node);
        return node;
    }

    static void steps(std::initializer_list<float> dts) {
        for (float dt : dts)
            Director::instance().step(dt);
    }

    static void expectAt(const Node& node, Vec2 expected) {
        EXPECT_NEAR(node.getPosition().x, expected.x, 1e-3f);
        EXPECT_NEAR(node.getPosition().y, expected.y, 1e-3f);
    }

    // Appends `text` to `trace` when called.
    Ptr<CallFunc> mark(std::string text) {
        return CallFunc::create([this, text] { trace.push_back(text); });
    }

    std::vector<std::string> trace;
};

using Strings = std::vector<std::string>;

TEST_F(ActionsTest, MovesReachExactPositionsAtChosenFrames) {
    struct Case {
        const char* name;
        std::function<Ptr<FiniteTimeAction>()> make;
        int frame;
        Vec2 expected;
    };
    // From (10, 10); every action lasts 0.5 s = 30 frames.
    const Case cases[] = {
        {"MoveTo start",
         [] {
             return engine::MoveTo::create(0.5f, {130, 70});
         },
         0,
         {10, 10}},
        {"MoveTo half",
         [] {
             return engine::MoveTo::create(0.5f, {130, 70});
         },
         15,
         {70, 40}},
        {"MoveTo end",
         [] {
             return engine::MoveTo::create(0.5f, {130, 70});
         },
         30,
         {130, 70}},
        {"MoveTo after",
         [] {
             return engine::MoveTo::create(0.5f, {130, 70});
         },
         45,
         {130, 70}},
        {"MoveBy third",
         [] {
             return MoveBy::create(0.5f, {60, -30});
         },
         10,
         {30, 0}},
        {"MoveBy end",
         [] {
             return MoveBy::create(0.5f, {60, -30});
         },
         30,
         {70, -20}},
        {"reverse",
         [] {
             return MoveBy::create(0.5f, {60, -30})->reverse();
         },
         30,
         {-50, 40}},
        {"zero length",
         [] {
             return engine::MoveTo::create(0, {1, 2});
         },
         1,
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = addNode({10, 10});
        node->runAction(c.make());
        frames(c.frame);
        expectAt(*node, c.expected);
        node->removeFromParent();
    }
}

TEST_F(ActionsTest, OverlappingRelativeMovesAddUp) {
    // A second lift that starts while the first is under way still lifts the whole distance.
    auto node = addNode({0, 0});
    node->runAction(MoveBy::create(0.25f, {0, 75}));
    frames(3);
    node->runAction(MoveBy::create(0.25f, {0, 75}));
    frames(30);
    expectAt(*node, {0, 150});
    // A drag during a relative move is kept too.
    node->runAction(MoveBy::create(0.5f, {100, 0}));
    frames(10);
    node->move({0, -50});
    frames(30);
    expectAt(*node, {100, 100});
}

TEST_F(ActionsTest, FadesAndTintStartFromTheCurrentValue) {
    struct Case {
        const char* name;
        std::uint8_t from;
        std::function<Ptr<FiniteTimeAction>()> make;
        int frame;
        int expected;
    };
    const Case cases[] = {
        {"FadeOut third", 255, [] { return engine::FadeOut::create(0.5f); }, 10, 170},
        {"FadeOut end", 255, [] { return engine::FadeOut::create(0.5f); }, 30, 0},
        {"FadeIn from 55", 55, [] { return engine::FadeIn::create(0.5f); }, 15, 155},
        {"FadeIn end", 55, [] { return engine::FadeIn::create(0.5f); }, 30, 255},
        {"FadeTo up", 0, [] { return engine::FadeTo::create(0.25f, 200); }, 3, 40},
        {"FadeTo down", 200, [] { return engine::FadeTo::create(0.25f, 100); }, 15, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = addNode();
        node->setOpacity(c.from);
        node->runAction(c.make());
        frames(c.frame);
        EXPECT_EQ(node->getOpacity(), c.expected);
        node->removeFromParent();
    }

    auto node = addNode();
    node->setColor({255, 255, 255});
    node->runAction(engine::TintTo::create(0.5f, {55, 155, 255}));
    frames(15);
    EXPECT_EQ(node->getColor(), (engine::Color3B{155, 205, 255}));
    frames(15);
    EXPECT_EQ(node->getColor(), (engine::Color3B{55, 155, 255}));
}

TEST_F(ActionsTest, UnevenStepsGiveTheSameValuesForTheSameTime) {
    auto single = addNode();
    single->runAction(MoveBy::create(1, {100, 0}));
    auto chained = addNode();
    // The 0.7 s step ends the first move and hands the 0.2 s left over to the second.
    chained->runAction(Sequence::create(MoveBy::create(0.5f, {100, 0}), mark("between"),
                                        MoveBy::create(0.5f, {0, 100})));

    steps({0.1f, 0.35f});
    expectAt(*single, {45, 0});
    expectAt(*chained, {90, 0});
    steps({0.05f});
    expectAt(*single, {50, 0});
    steps({0.2f});
    expectAt(*single, {70, 0});
    expectAt(*chained, {100, 40});
    EXPECT_EQ(trace, Strings{"between"});
    steps({0.7f});
    expectAt(*single, {100, 0});
    expectAt(*chained, {100, 100});
    EXPECT_EQ(scene->getNumberOfRunningActions() + single->getNumberOfRunningActions() +
                  chained->getNumberOfRunningActions(),
              0u);
}

TEST_F(ActionsTest, InstantStepsRunInTheFrameTheirTimeIsReached) {
    auto node = addNode();
    std::vector<Vec2> seen;
    node->runAction(Sequence::create(mark("a"), MoveBy::create(0.1f, {30, 0}),
                                     CallFunc::create([&] { seen.push_back(node->getPosition()); }),
                                     mark("b"), mark("c"), DelayTime::create(0.1f), mark("d")));
    EXPECT_TRUE(trace.empty());  // nothing runs inside runAction
    frames(1);
    EXPECT_EQ(trace, Strings{"a"});
    frames(4);
    EXPECT_EQ(trace, Strings{"a"});
    frames(1);  // 0.1 s: the move ends, the three instant steps follow at once
    EXPECT_EQ(trace, (Strings{"a", "b", "c"}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Vec2{30, 0}));  // the move was already at its end
    frames(5);
    EXPECT_EQ(trace, (Strings{"a", "b", "c"}));
    frames(1);
    EXPECT_EQ(trace, (Strings{"a", "b", "c", "d"}));

    // Only instant steps: all in the first frame, in order; then the sequence is over.
    trace.clear();
    node->runAction(Sequence::create(mark("x"), mark("y"), Sequence::create(mark("z"))));
    frames(1);
    EXPECT_EQ(trace, (Strings{"x", "y", "z"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, SequenceBoundariesHoldOnWholeFrames) {
    // The bar's disappearance: 0.1 s wait, 0.23333333 s fade, then a step; 20 frames.
    auto node = addNode();
    node->runAction(Sequence::create(DelayTime::create(0.1f), engine::FadeOut::create(0.23333333f),
                                     mark("end")));
    frames(6);
    EXPECT_EQ(node->getOpacity(), 255);
    frames(4);
    EXPECT_EQ(node->getOpacity(), 182);  // 4 of 14 fade frames
    frames(9);
    EXPECT_EQ(node->getOpacity(), 18);
    EXPECT_TRUE(trace.empty());
    frames(1);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(trace, Strings{"end"});
}

TEST_F(ActionsTest, RepeatRunsTheGivenNumberOfPasses) {
    int calls = 0;
    auto count = [&] { return CallFunc::create([&] { ++calls; }); };
    auto node = addNode();

    node->runAction(Repeat::create(Sequence::create(DelayTime::create(0.1f), count()), 3));
    frames(6);
    EXPECT_EQ(calls, 1);
    frames(12);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    frames(12);
    EXPECT_EQ(calls, 3);

    // Each pass of a relative move starts where the last one ended.
    node->runAction(Repeat::create(MoveBy::create(0.1f, {10, 0}), 4));
    frames(9);
    expectAt(*node, {15, 0});
    frames(15);
    expectAt(*node, {40, 0});

    // Instant bodies run all their passes in one frame; zero passes end at once.
    calls = 0;
    node->runAction(Repeat::create(count(), 5));
    node->runAction(Repeat::create(count(), 0));
    frames(1);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, RepeatForeverEndsAtMostOnePassPerFrame) {
    int calls = 0;
    auto count = [&] { return CallFunc::create([&] { ++calls; }); };
    auto node = addNode();

    // A long frame ends one pass; its rest (0.15 s) goes on, less a whole pass, so the next
    // pass is half done.
    node->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.1f), count())));
    steps({0.25f});
    EXPECT_EQ(calls, 1);
    steps({0.04f});
    EXPECT_EQ(calls, 1);
    steps({0.01f});
    EXPECT_EQ(calls, 2);
    // Whole frames keep the pace: ten passes a second.
    frames(60);
    EXPECT_EQ(calls, 12);
    node->stopAllActions();

    // A body of no length runs once per frame instead of hanging the frame.
    calls = 0;
    node->runAction(RepeatForever::create(count()));
    frames(5);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionsTest, CubicEaseCurves) {
    struct Case {
        const char* name;
        std::function<Ptr<FiniteTimeAction>(Ptr<FiniteTimeAction>)> wrap;
        float at25, at50, at75;
    };
    const Case cases[] = {
        {"in", [](auto a) { return engine::EaseCubicIn::create(a); }, 1.5625f, 12.5f, 42.1875f},
        {"out", [](auto a) { return engine::EaseCubicOut::create(a); }, 57.8125f, 87.5f, 98.4375f},
        {"in-out", [](auto a) { return engine::EaseCubicInOut::create(a); }, 6.25f, 50, 93.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = addNode();
        node->runAction(c.wrap(MoveBy::create(1, {100, 0})));
        for (float expected : {c.at25, c.at50, c.at75, 100.0f}) {
            steps({0.25f});
            expectAt(*node, {expected, 0});
        }
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
        node->removeFromParent();
    }
}

TEST_F(ActionsTest, EasedContainersFollowTheCurve) {
    // Sequence: the eased time 0.125 s falls in the first move, 0.512 s just past the step.
    auto node = addNode();
    node->runAction(engine::EaseCubicIn::create(Sequence::create(
        MoveBy::create(0.5f, {100, 0}), mark("half"), MoveBy::create(0.5f, {0, 100}))));
    steps({0});
    EXPECT_TRUE(trace.empty());
    steps({0.5f});
    expectAt(*node, {25, 0});
    steps({0.3f});
    expectAt(*node, {100, 2.4f});
    EXPECT_EQ(trace, Strings{"half"});
    steps({0.2f});
    expectAt(*node, {100, 100});

    // Repeat: eased 0.875 of two passes is three quarters into the second.
    auto repeated = addNode();
    repeated->runAction(
        engine::EaseCubicOut::create(Repeat::create(MoveBy::create(0.5f, {10, 0}), 2)));
    steps({0.5f});
    expectAt(*repeated, {17.5f, 0});
    steps({0.5f});
    expectAt(*repeated, {20, 0});
}

TEST_F(ActionsTest, HintNudgeWigglesAroundItsPlace) {
    // 3 × (0.3 s there, 0.3 s back), 0.8 s pause, eased as a whole, forever: 2.6 s a period.
    auto node = addNode({100, 100});
    auto there = MoveBy::create(0.3f, {-10, 0});
    auto pair = Sequence::create(there, there->reverse());
    node->runAction(RepeatForever::create(engine::EaseCubicIn::create(
        Sequence::create(Repeat::create(pair, 3), DelayTime::create(0.8f)))));
    float leftmost = 100;
    for (int period = 0; period < 2; ++period) {
        for (int frame = 0; frame < 156; ++frame) {
            frames(1);
            leftmost = std::min(leftmost, node->getPosition().x);
        }
        expectAt(*node, {100, 100});
    }
    EXPECT_NEAR(leftmost, 90, 0.5f);
}

TEST_F(ActionsTest, RemoveSelfDestroysANodeOwnedOnlyByItsParent) {
    struct Case {
        const char* name;
        std::function<Ptr<engine::Action>(Ptr<FiniteTimeAction> body)> shape;
    };
    const Case cases[] = {
        {"plain", [](auto body) { return body; }},
        {"eased", [](auto body) { return engine::EaseCubicOut::create(body); }},
        {"repeated", [](auto body) { return Repeat::create(body, 3); }},
        {"forever", [](auto body) { return RepeatForever::create(body); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        bool destroyed = false;
        {
            auto node = engine::make<Probe>(&destroyed);
            scene->addChild(node);
            node->runAction(
                c.shape(Sequence::create(DelayTime::create(0.1f), engine::FadeOut::create(0.1f),
                                         RemoveSelf::create(), mark("after"))));
        }
        frames(11);
        EXPECT_FALSE(destroyed);
        frames(1);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(scene->getChildrenCount(), 0u);
        EXPECT_EQ(Director::instance().getActionManager().getNumberOfRunningActions(), 0u);
        frames(12);
        EXPECT_TRUE(trace.empty());  // the sequence ended with the removal
    }
}

TEST_F(ActionsTest, ARunningActionKeepsItsTargetAlive) {
    // Dropped by its parent inside the action's own step, the node lives until the action
    // ends at the end of that step.
    bool destroyed = false;
    bool aliveAfterDrop = false;
    {
        auto node = engine::make<Probe>(&destroyed);
        scene->addChild(node);
        Node* raw = node.get();
        node->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&, raw] {
                                             raw->removeFromParent(false);
                                             raw->setPosition(1, 1);
                                             aliveAfterDrop = !destroyed;
                                         })));
    }
    frames(6);
    EXPECT_TRUE(aliveAfterDrop);
    EXPECT_TRUE(destroyed);

    // Dropped from outside, its actions wait (it is no longer running) and hold it until
    // they are stopped.
    destroyed = false;
    Node* raw = nullptr;
    {
        auto node = engine::make<Probe>(&destroyed);
        raw = node.get();
        scene->addChild(node);
        node->runAction(MoveBy::create(1, {100, 0}));
    }
    frames(30);
    scene->removeChild(raw, false);
    frames(60);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(raw->getNumberOfRunningActions(), 1u);
    raw->stopAllActions();
    EXPECT_TRUE(destroyed);
}

TEST_F(ActionsTest, StoppingMidSequenceLeavesEverythingWhereItIs) {
    auto node = addNode();
    node->runAction(Sequence::create(MoveBy::create(0.5f, {100, 0}), mark("never")));
    node->runAction(engine::FadeOut::create(0.5f));
    frames(12);
    node->stopAllActions();
    frames(30);
    expectAt(*node, {40, 0});
    EXPECT_EQ(node->getOpacity(), 153);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    // From inside its own step: the rest of the sequence does not run, and a new action
    // started there runs normally.
    node->setPosition(0, 0);
    node->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                         node->stopAllActions();
                                         node->runAction(MoveBy::create(0.1f, {0, 10}));
                                     }),
                                     mark("never")));
    frames(12);
    EXPECT_TRUE(trace.empty());
    expectAt(*node, {0, 10});

    // Stopping by tag leaves the other actions running.
    auto tagged = MoveBy::create(0.5f, {100, 0});
    tagged->setTag(7);
    node->runAction(tagged);
    node->runAction(Sequence::create(DelayTime::create(0.1f), mark("kept")));
    frames(1);
    node->stopActionByTag(7);
    frames(6);
    EXPECT_EQ(trace, Strings{"kept"});
    expectAt(*node, {100.0f / 30, 10});
}

TEST_F(ActionsTest, NullInputsAreLoggedAndDoNothing) {
    auto node = addNode();
    node->runAction(Sequence::create({MoveBy::create(0.1f, {10, 0}), nullptr}));
    node->runAction(Repeat::create(nullptr, 3));
    node->runAction(RepeatForever::create(nullptr));
    node->runAction(engine::EaseCubicIn::create(nullptr));
    frames(6);
    expectAt(*node, {10, 0});
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(logContains("Sequence"));
    EXPECT_TRUE(logContains("Repeat"));
    EXPECT_TRUE(logContains("RepeatForever"));
    EXPECT_TRUE(logContains("EaseCubicIn"));
}

}  // namespace
