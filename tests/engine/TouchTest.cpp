// Single-touch dispatch with scene-graph priority.
#include <gtest/gtest.h>

#include "engine/TouchDispatcher.h"
#include "support/EngineFixture.h"

using engine::Node;
using engine::Ptr;
using engine::Touch;
using engine::TouchListener;
using engine::Vec2;

namespace {

// Gathers the callbacks of all listeners into one list, so a test checks both who was called and
// in which order.
class TouchTest : public enginetest::EngineFixture {
  protected:
    engine::TouchDispatcher& dispatcher() {
        return engine::Director::instance().getTouchDispatcher();
    }

    // A node at z with a listener that logs its events under `label`.
    Ptr<TouchListener> listen(Node* parent, int z, const std::string& label, bool takes,
                              bool swallows = true) {
        // The parent keeps the node once this local reference ends, so the listener's node lives
        // as long as it stays in the scene.
        auto node = Node::create();
        parent->addChild(node, z);
        auto l = TouchListener::create();
        // Matters only for a touch the listener takes: it decides whether listeners further down
        // are asked as well.
        l->isSwallowingTouches = swallows;
        l->onTouchBegan = [this, label, takes](const Touch&) {
            events.push_back(label + ":began");
            // The answer decides the rest of the touch, since only a listener that returns true
            // gets the later moved, ended or cancelled calls.
            return takes;
        };
        l->onTouchMoved = [this, label](const Touch& t) {
            // The delta is measured from the previous position and not from where the touch began:
            // 5 to 9 logs 4, then 9 to 12 logs 3. The cast drops any fraction.
            events.push_back(label + ":moved " + std::to_string(int(t.getDelta().x)));
        };
        l->onTouchEnded = [this, label](const Touch&) { events.push_back(label + ":ended"); };
        l->onTouchCancelled = [this, label](const Touch&) {
            events.push_back(label + ":cancelled");
        };
        // The listener takes its priority from the node's place in the scene graph, so the order
        // of registration does not count.
        dispatcher().addListener(l, node.get());
        return l;
    }

    std::vector<std::string> events;
};

TEST_F(TouchTest, TopmostNodeIsAskedFirstAndSwallows) {
    listen(scene.get(), 0, "low", true);
    listen(scene.get(), 10, "high", true);
    dispatcher().touchBegan({5, 5});
    dispatcher().touchMoved({9, 5});
    dispatcher().touchMoved({12, 5});
    dispatcher().touchEnded({12, 5});
    EXPECT_EQ(events, (std::vector<std::string>{"high:began", "high:moved 4", "high:moved 3",
                                                "high:ended"}));
}

// "high" refuses and therefore gets no ended call. "middle" takes the touch without swallowing it,
// so "low" is asked too and both receive the end.
TEST_F(TouchTest, ARefusedOrNonSwallowingTouchGoesOnDown) {
    listen(scene.get(), 0, "low", true);
    listen(scene.get(), 5, "middle", true, /*swallows=*/false);
    listen(scene.get(), 10, "high", false);
    dispatcher().touchBegan({5, 5});
    dispatcher().touchEnded({5, 5});
    EXPECT_EQ(events, (std::vector<std::string>{"high:began", "middle:began", "low:began",
                                                "middle:ended", "low:ended"}));
}

TEST_F(TouchTest, ChildrenAboveTheirParentUnlessNegativeZ) {
    auto parent = Node::create();
    scene->addChild(parent);
    auto own = TouchListener::create();
    own->onTouchBegan = [this](const Touch&) {
        events.push_back("parent:began");
        // All three listeners refuse, so the touch passes through the whole order and each one is
        // logged.
        return false;
    };
    dispatcher().addListener(own, parent.get());
    listen(parent.get(), -1, "behind", false);
    listen(parent.get(), 1, "front", false);
    dispatcher().touchBegan({0, 0});
    EXPECT_EQ(events, (std::vector<std::string>{"front:began", "parent:began", "behind:began"}));
}

TEST_F(TouchTest, OneFingerAtATimeAndCancelEndsIt) {
    listen(scene.get(), 0, "a", true);
    dispatcher().touchBegan({1, 1});
    dispatcher().touchBegan({2, 2});  // a second finger is ignored
    // Had the second finger been accepted, another "a:began" would stand before the cancel.
    dispatcher().touchCancelled();
    dispatcher().touchMoved({3, 3});  // nothing is down any more
    EXPECT_EQ(events, (std::vector<std::string>{"a:began", "a:cancelled"}));
}

TEST_F(TouchTest, ListenersOfNodesOutsideTheSceneOrDeadAreSkipped) {
    auto outside = Node::create();
    auto l = TouchListener::create();
    l->onTouchBegan = [this](const Touch&) {
        events.push_back("outside");
        return true;
    };
    dispatcher().addListener(l, outside.get());
    {
        // The block ends the test's reference and removeFromParent ends the scene's, so the node
        // is gone before the touch while its listener was never unregistered.
        auto dying = Node::create();
        scene->addChild(dying);
        auto d = TouchListener::create();
        d->onTouchBegan = [this](const Touch&) {
            events.push_back("dead");
            return true;
        };
        dispatcher().addListener(d, dying.get());
        dying->removeFromParent();
    }
    dispatcher().touchBegan({0, 0});
    EXPECT_TRUE(events.empty());
}

}  // namespace
