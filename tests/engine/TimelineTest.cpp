// Timelines: values at frames, holding, looping, named animations, frame events and the
// callbacks that steer a timeline from inside its own step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/LayoutLoader.h"
#include "engine/Sprite.h"
#include "engine/Timeline.h"
#include "support/EngineFixture.h"

using engine::FrameEvent;
using engine::LayoutLoader;
using engine::Node;
using engine::Ptr;
using engine::Timeline;
using engine::Vec2;

namespace {

// Runs the timeline of anim.csb on the layout loaded from the same file, with both callbacks
// appending to one list so a test can check how frame events and end calls interleave. Tests that
// need another reaction replace the callbacks, and those using guide.csb build their own nodes and
// leave this timeline idle.
class TimelineTest : public enginetest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        auto& files = engine::FileUtils::instance();
        // The search paths live in a singleton that outlasts the test, so they are saved before
        // being replaced and put back in TearDown.
        previousPaths = files.getSearchPaths();
        files.setSearchPaths({TEST_DATA_DIR "/layout"});
        layout = LayoutLoader::createNode("anim.csb");
        scene->addChild(layout);
        timeline = LayoutLoader::createTimeline("anim.csb");
        layout->runAction(timeline);
        timeline->setFrameEventCallback([this](const FrameEvent& e) {
            fired.push_back(e.name);
            eventNodes.push_back(e.node);
            eventFrames.push_back(e.frame);
        });
        timeline->setLastFrameCallback([this] { fired.push_back("last"); });
    }

    void TearDown() override {
        engine::FileUtils::instance().setSearchPaths(previousPaths);
        EngineFixture::TearDown();
    }

    Node* node(const char* path) const { return layout->getChildByPath(path); }
    Vec2 positionOfA() const { return layout->getChildByPath("a")->getPosition(); }
    // Counts exact matches in fired, so "last" gives the number of finished passes and an event
    // name gives how often that event came.
    int count(const std::string& name) const {
        return static_cast<int>(std::count(fired.begin(), fired.end(), name));
    }

    Ptr<Node> layout;
    Ptr<Timeline> timeline;
    std::vector<std::string> fired;  // event names and "last" for the last-frame callback
    // Grows in step with eventFrames, one entry per frame event. The end call adds to fired only,
    // so indexes agree across the three lists only up to the first "last".
    std::vector<Node*> eventNodes;
    std::vector<int> eventFrames;
    std::vector<std::string> previousPaths;
};

// Allows 0.001 per axis, since eased and interpolated values are floats that need not land exactly
// on the written numbers.
void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST_F(TimelineTest, TrackValuesAtFramesUnderSixtiethSteps) {
    // Expected values follow from the curves. At frame 30 the cubic-out opacity is (1 - 0.5^3) *
    // 255 = 223.1, so 223, and red is 127.5, rounded to 128. At frame 45 rotation is a quarter of
    // the way from 30 to 90, and 4 * 0.25^3 = 0.0625 of 180 degrees added to 90 gives 101.25. At
    // frame 105 the cubic-in x is 0.5^3 * 100 = 12.5.
    struct Pose {
        int frame;
        Vec2 a;             // linear to 60, hold to 90, cubic-in to 120
        int opacityOfC;     // cubic-out 0 -> 255 over 0..60
        bool isAVisible;    // false from 30
        float rotationOfB;  // 90 before its first key at 30, cubic in-out to 270 at 90
        int redOfB;         // linear 0 -> 255 over 0..60, rounded
        Vec2 carrierScale;  // 1 -> (2, 3) over 0..120
    };
    // Rows must be in rising frame order, because the loop only plays forward. Frames 89 and 90
    // sit on either side of a key: the held position (60, 120) must last through 89 and jump to
    // (0, 0) at 90.
    const Pose poses[] = {
        {0, {0, 0}, 0, true, 90, 0, {1, 1}},
        {30, {30, 60}, 223, false, 90, 128, {1.25f, 1.5f}},
        {45, {45, 90}, 251, false, 101.25f, 191, {1.375f, 1.75f}},
        {60, {60, 120}, 255, false, 180, 255, {1.5f, 2}},
        {89, {60, 120}, 255, false, 269.99f, 255, {1.741667f, 2.483333f}},
        {90, {0, 0}, 255, false, 270, 255, {1.75f, 2.5f}},
        {105, {12.5f, 0}, 255, false, 270, 255, {1.875f, 2.75f}},
        {120, {100, 0}, 255, false, 270, 255, {2, 3}},
    };
    timeline->gotoFrameAndPlay(0, 120, false);
    int frame = 0;
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.frame);
        // Plays only the difference to the previous row. For the first row that is zero frames, so
        // the pose of frame 0 must already be in place after gotoFrameAndPlay.
        frames(pose.frame - frame);
        frame = pose.frame;
        EXPECT_EQ(timeline->getCurrentFrame(), pose.frame);
        expectNear(positionOfA(), pose.a);
        EXPECT_EQ(node("b/c")->getOpacity(), pose.opacityOfC);
        EXPECT_EQ(node("a")->isVisible(), pose.isAVisible);
        // The wider tolerance covers the rounded table entry for frame 89, where the exact angle
        // is about 269.997 and not 269.99.
        EXPECT_NEAR(node("b")->getRotation(), pose.rotationOfB, 0.05f);
        EXPECT_EQ(node("b")->getColor().r, pose.redOfB);
        // The scale track is keyed on the carrier itself, so it is read from layout and not from a
        // child.
        expectNear({layout->getScaleX(), layout->getScaleY()}, pose.carrierScale);
        expectNear(node("b")->getAnchorPoint(), {0.5f, 1});
    }
    EXPECT_FALSE(timeline->isPlaying());
    // Half a second past the end must neither move the playhead nor wrap it, as the range was
    // started without looping.
    frames(30);
    EXPECT_EQ(timeline->getCurrentFrame(), 120);
}

TEST_F(TimelineTest, SpriteFrameTrackSwitchesImagesAtItsKeys) {
    auto* a = layout->getChildByPath<engine::Sprite>("a");
    // Frame 59 is the last one before the key at 60. An image has no in-between value, so the old
    // one stays until the key's own frame.
    timeline->gotoFrameAndPause(59);
    EXPECT_TRUE(a->getTexture()->getPath().ends_with("red.png"));
    timeline->gotoFrameAndPause(60);
    EXPECT_TRUE(a->getTexture()->getPath().ends_with("blue.png"));
    EXPECT_EQ(a->getContentSize(), (engine::Size{4, 6}));
}

TEST_F(TimelineTest, PausingOnAFrameHoldsItWithoutEvents) {
    timeline->gotoFrameAndPause(75);
    expectNear(positionOfA(), {60, 120});
    EXPECT_FALSE(timeline->isPlaying());
    // Pausing on a frame narrows the range to that single frame, which is why the resume below has
    // nowhere to go and no end call comes.
    EXPECT_EQ(timeline->getStartFrame(), 75);
    EXPECT_EQ(timeline->getEndFrame(), 75);
    frames(20);
    timeline->resume();  // nothing left to play
    frames(20);
    EXPECT_EQ(timeline->getCurrentFrame(), 75);
    EXPECT_TRUE(fired.empty());

    // Frames 0..0 show the first frame: its events and the end call come once.
    timeline->gotoFrameAndPlay(0, 0, false);
    expectNear(positionOfA(), {0, 0});
    frames(5);
    EXPECT_EQ(fired, (std::vector<std::string>{"start", "last"}));
    EXPECT_FALSE(timeline->isPlaying());
    // The action stays registered after its range ends, so a later gotoFrameAndPlay works without
    // another runAction.
    EXPECT_FALSE(timeline->isDone());  // a timeline stays with its carrier
    EXPECT_EQ(layout->getNumberOfRunningActions(), 1u);
}

TEST_F(TimelineTest, PauseAndResumeKeepThePlayhead) {
    // Without an end frame the range runs to the timeline's last frame, 120 here.
    timeline->gotoFrameAndPlay(0, false);
    EXPECT_EQ(timeline->getEndFrame(), 120);
    frames(20);
    timeline->pause();
    frames(20);
    EXPECT_EQ(timeline->getCurrentFrame(), 20);
    EXPECT_FALSE(timeline->isPlaying());
    timeline->resume();
    // The 20 paused frames must not be caught up on: 20 played before the pause and 20 after it
    // give 40.
    frames(20);
    EXPECT_EQ(timeline->getCurrentFrame(), 40);
    expectNear(positionOfA(), {40, 80});
}

TEST_F(TimelineTest, LoopCallsTheLastFrameCallbackEveryPass) {
    timeline->gotoFrameAndPlay(30, 60, true);
    // Three passes of 30 frames. The playhead ends on 30 and not 60, because reaching the end of a
    // looping range wraps at once, and this also fires the tenth entry, the "thirty" of a fourth
    // pass.
    frames(90);
    // The end frame of one pass and the start frame of the next are one instant.
    EXPECT_EQ(fired, (std::vector<std::string>{"thirty", "sixty", "last", "thirty", "sixty", "last",
                                               "thirty", "sixty", "last", "thirty"}));
    EXPECT_EQ(timeline->getCurrentFrame(), 30);
    EXPECT_TRUE(timeline->isPlaying());
    EXPECT_TRUE(timeline->isLooping());
}

TEST_F(TimelineTest, PlayheadIsExactOverManyStepsAndPasses) {
    // Expected numbers come from step * steps * 60 frames, divided by the 120 of one pass. For
    // example 0.25 * 9 * 60 = 135, which is one pass and frame 15, and 0.005 * 2400 * 60 = 720,
    // which is six passes and frame 0. Rounding that piles up over the steps would show as frame
    // 119 or a missing pass.
    struct Case {
        float step;
        int steps;
        int passes;
        int frame;
    };
    const Case cases[] = {
        {1.0f / 60.0f, 1200, 10, 0},  // ten exact passes of 0..120
        {1.0f / 60.0f, 1234, 10, 34},
        {0.25f, 9, 1, 15},     // 135 frames in long steps
        {0.005f, 2400, 6, 0},  // short steps that are not whole frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // All cases share one timeline, so the list is emptied before the restart and the counts
        // belong to this case alone.
        fired.clear();
        timeline->gotoFrameAndPlay(0, 120, true);
        for (int i = 0; i < c.steps; ++i)
            engine::Director::instance().step(c.step);
        EXPECT_EQ(count("last"), c.passes);
        EXPECT_EQ(timeline->getCurrentFrame(), c.frame);
        // The start event fires for the first pass and again at each wrap, hence one more than the
        // finished passes.
        EXPECT_EQ(count("start"), c.passes + 1);
    }
}

TEST_F(TimelineTest, NamedAnimationsPlayTheirRange) {
    EXPECT_TRUE(timeline->hasAnimation("intro"));
    const auto loop = timeline->getAnimationInfo("loop");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->startFrame, 30);
    EXPECT_EQ(loop->endFrame, 60);
    EXPECT_FALSE(timeline->getAnimationInfo("outro"));
    EXPECT_TRUE(timeline->hasFrameEvent("tenCarrier"));
    EXPECT_FALSE(timeline->hasFrameEvent("eleven"));

    EXPECT_TRUE(timeline->play("intro", false));
    // Ten frames more than "intro" needs, so a second end call or a playhead beyond 30 would be
    // noticed.
    frames(40);
    EXPECT_EQ(timeline->getCurrentFrame(), 30);
    EXPECT_EQ(count("last"), 1);
    EXPECT_FALSE(timeline->isPlaying());

    EXPECT_FALSE(timeline->play("outro", true));
    EXPECT_TRUE(logContains("no animation named \"outro\""));
    // A failed play leaves the earlier range 0..30 untouched.
    EXPECT_EQ(timeline->getStartFrame(), 0);
    EXPECT_EQ(timeline->getEndFrame(), 30);
}

TEST_F(TimelineTest, EventsFireOnceInFrameOrderAcrossOneLongStep) {
    timeline->gotoFrameAndPlay(0, 120, false);
    // 2.5 seconds are 150 frames, more than the whole range, so a single step has to visit every
    // event on the way and stop at 120.
    engine::Director::instance().step(2.5f);
    EXPECT_EQ(fired, (std::vector<std::string>{"start", "ten", "tenCarrier", "thirty", "sixty",
                                               "end", "last"}));
    EXPECT_EQ(eventFrames, (std::vector<int>{0, 10, 10, 30, 60, 120}));
    // In the order of the events in fired. "sixty" has a null node and is still delivered, so a
    // callback has to check the node before using it.
    EXPECT_EQ(eventNodes, (std::vector<Node*>{node("a"), node("b/c"), layout.get(), layout.get(),
                                              nullptr, layout.get()}));
    frames(60);
    EXPECT_EQ(fired.size(), 7u);

    // Only the events inside the range played.
    fired.clear();
    timeline->gotoFrameAndPlay(20, 50, false);
    frames(60);
    EXPECT_EQ(fired, (std::vector<std::string>{"thirty", "last"}));
}

TEST_F(TimelineTest, OutOfRangeFramesAreClampedAndLogged) {
    timeline->gotoFrameAndPlay(-5, 500, false);
    EXPECT_EQ(timeline->getStartFrame(), 0);
    EXPECT_EQ(timeline->getEndFrame(), 120);
    EXPECT_TRUE(logContains("start frame -5 is outside 0..120"));
    EXPECT_TRUE(logContains("end frame 500 is outside 0..120"));
    // An end before the start is raised to the start, so 50..40 becomes the single frame 50.
    timeline->gotoFrameAndPlay(50, 40, false);
    EXPECT_EQ(timeline->getEndFrame(), 50);
}

TEST_F(TimelineTest, CallbacksCanStartAnotherRange) {
    timeline->setFrameEventCallback([this](const FrameEvent& e) {
        fired.push_back(e.name);
        // Restarts the timeline while it is still walking through the events of its own step, so
        // the walk must stop there: "sixty" lies in the old range and may not follow.
        if (e.name == "thirty") timeline->gotoFrameAndPlay(100, 120, false);
    });
    timeline->gotoFrameAndPlay(0, 120, false);
    engine::Director::instance().step(2.5f);
    // The new range starts at once; what was left of the old step is not played.
    EXPECT_EQ(fired, (std::vector<std::string>{"start", "ten", "tenCarrier", "thirty"}));
    EXPECT_EQ(timeline->getCurrentFrame(), 100);
    frames(20);
    expectNear(positionOfA(), {100, 0});
    EXPECT_EQ(count("end"), 1);
    EXPECT_EQ(count("sixty"), 0);

    // The end call moving on to a loop, as a game's intro does.
    fired.clear();
    // The callback above would jump to frame 100 at "thirty", which is also the last frame of
    // "intro", so it has to go before this part.
    timeline->setFrameEventCallback(nullptr);
    timeline->setLastFrameCallback([this] {
        fired.push_back("last");
        // The guard lets only the first end call switch. Without it each end of the loop would
        // start the loop again from within its own callback.
        if (!timeline->isLooping()) timeline->play("loop", true);
    });
    timeline->play("intro", false);
    // Thirty frames finish "intro" and its end call starts the loop at 30; the remaining frame
    // moves on to 31. The 30 frames after that wrap once and end at 31 again, which makes the
    // second "last".
    frames(31);
    EXPECT_TRUE(timeline->isLooping());
    EXPECT_EQ(timeline->getStartFrame(), 30);
    EXPECT_EQ(timeline->getCurrentFrame(), 31);
    frames(30);
    EXPECT_EQ(count("last"), 2);
}

TEST_F(TimelineTest, CallbackMayRemoveTheCarrierAndDropTheTimeline) {
    timeline->setFrameEventCallback([this](const FrameEvent& e) {
        fired.push_back(e.name);
        if (e.name == "ten") {
            // Removes the carrier and drops the test's own references while the timeline is inside
            // its step. That step must still return properly, and "tenCarrier" on the same frame
            // must not follow.
            layout->removeFromParent();
            layout.reset();
            // Comes last because the closure may be destroyed along with the timeline, so nothing
            // captured is used afterwards.
            timeline.reset();
        }
    });
    timeline->gotoFrameAndPlay(0, 120, false);
    engine::Director::instance().step(2.5f);
    frames(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"start", "ten"}));
    EXPECT_EQ(engine::Director::instance().getActionManager().getNumberOfRunningActions(), 0u);
}

TEST_F(TimelineTest, TimelineOnlyFileRunsOnACarrierWithTheKeyedPaths) {
    auto carrier = Node::create();
    auto tip = Node::create();
    tip->addChild(Node::create(), 0, "arrow");
    carrier->addChild(tip, 0, "tip");
    scene->addChild(carrier);

    auto guide = LayoutLoader::createTimeline("guide.csb");
    Node* bounced = nullptr;
    guide->setFrameEventCallback([&](const FrameEvent& e) { bounced = e.node; });
    guide->gotoFrameAndPlay(0, false);  // before it runs: the pose comes with runAction
    carrier->runAction(guide);
    frames(10);
    // The arrow rises 2 units per frame, so frame 10 gives y = 20.
    expectNear(carrier->getChildByPath("tip/arrow")->getPosition(), {0, 20});
    frames(10);
    EXPECT_EQ(bounced, tip.get());

    // A carrier without the keyed node: logged once, the rest goes on.
    auto bare = Node::create();
    scene->addChild(bare);
    auto other = LayoutLoader::createTimeline("guide.csb");
    bare->runAction(other);
    other->gotoFrameAndPlay(0, 20, true);
    // Two passes of 20 frames and 10 more. The missing path is met again in each pass, yet only
    // one line may be logged.
    frames(50);
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& line) {
                                return line.find("no node \"tip/arrow\"") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(other->getCurrentFrame(), 10);
}

// A track keeps its node while it stays in place; one that leaves (kept alive elsewhere,
// moved, or deleted) is never touched again, and a new node at the path takes the keys.
TEST_F(TimelineTest, TracksFollowTheirNodeOnlyWhileItStaysAtThePath) {
    auto carrier = Node::create();
    auto tip = Node::create();
    auto arrow = Node::create();
    tip->addChild(arrow, 0, "arrow");
    carrier->addChild(tip, 0, "tip");
    scene->addChild(carrier);
    auto guide = LayoutLoader::createTimeline("guide.csb");
    carrier->runAction(guide);
    guide->gotoFrameAndPlay(0, 20, true);
    frames(5);
    expectNear(arrow->getPosition(), {0, 10});

    arrow->removeFromParent();  // still alive: the test holds it
    // A position the track would not produce, so any later write by the timeline shows up.
    arrow->setPosition(-1, -1);
    frames(3);
    expectNear(arrow->getPosition(), {-1, -1});

    carrier->addChild(arrow, 0, "arrow");  // moved up a level: no longer at "tip/arrow"
    frames(3);
    expectNear(arrow->getPosition(), {-1, -1});

    auto replacement = Node::create();
    tip->addChild(replacement, 0, "arrow");
    frames(1);  // frame 12
    expectNear(replacement->getPosition(), {0, 24});

    // Deleted while the timeline lives: nothing dangles and the keys find the next one.
    Node* gone = replacement.get();
    // With the test's reference gone, tip is the last owner and removeChild deletes the node. The
    // raw pointer is taken first because it is still needed to name the child.
    replacement.reset();
    tip->removeChild(gone);
    frames(2);
    auto third = Node::create();
    tip->addChild(third, 0, "arrow");
    frames(1);  // frame 15
    expectNear(third->getPosition(), {0, 30});
}

TEST_F(TimelineTest, MissingKeyedPathIsLoggedOnce) {
    timeline->gotoFrameAndPlay(0, 120, true);
    // Two and a half passes, enough to show that looping does not repeat the message.
    frames(300);
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& line) {
                                return line.find("missing/node") != std::string::npos;
                            }),
              1);
    EXPECT_TRUE(logContains("anim.csb"));
}

}  // namespace
