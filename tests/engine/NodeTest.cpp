// The node tree: identity, lookup, draw order, transforms, cascading opacity and tint,
// and who owns whom.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "support/EngineFixture.h"

using engine::Node;
using engine::Ptr;
using engine::Rect;
using engine::Vec2;

namespace {

// Builds small trees of plain nodes and checks lookup, draw order, coordinate conversion,
// inherited opacity and tint, and lifetime. Most tests work on detached nodes; those about running
// state and timers add them to the fixture's scene, because timers advance only while a node runs
// there, and step time with frames. Several tests create the node in an inner block and keep a raw
// or weak pointer, so that the tree is the only owner once the block ends.
class NodeTest : public enginetest::EngineFixture {};

void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST_F(NodeTest, ChildrenAreFoundByNameTagAndPath) {
    auto root = Node::create();
    auto zz = Node::create();
    auto button = Node::create();
    zz->addChild(button, 0, "btn_tip");
    root->addChild(zz, 0, "ZZ");
    // A number as third argument sets the tag, where a string sets the name.
    root->addChild(Node::create(), 0, 7);

    EXPECT_EQ(root->getChildByName("ZZ"), zz.get());
    EXPECT_EQ(root->getChildByTag(7)->getTag(), 7);
    EXPECT_EQ(root->getChildByPath("ZZ/btn_tip"), button.get());
    EXPECT_EQ(root->getChildByPath("ZZ/missing"), nullptr);
    EXPECT_EQ(root->getChildByPath("missing/btn_tip"), nullptr);
    // An empty path matches nothing; it does not mean the node itself.
    EXPECT_EQ(root->getChildByPath(""), nullptr);
    EXPECT_EQ(button->getParent(), zz.get());
}

TEST_F(NodeTest, DrawOrderIsZThenOrderOfAddition) {
    auto root = Node::create();
    auto a = Node::create(), b = Node::create(), c = Node::create(), d = Node::create();
    root->addChild(a, 5);
    root->addChild(b, -1);
    root->addChild(c, 5);
    root->addChild(d, 0);
    // b (-1) and d (0) come first, then a and c share 5 and keep the order in which they were
    // added.
    EXPECT_EQ(root->getChildrenInDrawOrder(),
              (std::vector<Node*>{b.get(), d.get(), a.get(), c.get()}));

    // A new z keeps the order of addition among equals.
    a->setLocalZOrder(0);
    EXPECT_EQ(root->getChildrenInDrawOrder(),
              (std::vector<Node*>{b.get(), a.get(), d.get(), c.get()}));
}

TEST_F(NodeTest, WorldAndNodeSpaceConversionsAreInverse) {
    auto parent = Node::create();
    parent->setPosition(100, 200);
    // The child's position (10, 10) maps to 100 + 2 * 10 = 120 and 200 + 3 * 10 = 230 in the
    // world.
    parent->setScale(2, 3);
    auto child = Node::create();
    child->setContentSize({40, 20});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(10, 10);
    child->setRotation(90);
    parent->addChild(child);

    // The child's centre sits at its position in the parent.
    expectNear(child->convertToWorldSpace({20, 10}), {120, 230});
    expectNear(child->convertToNodeSpace(child->convertToWorldSpace({3, 4})), {3, 4});
    // Rotated a quarter turn, its 40 x 20 box stands upright around its position.
    const Rect box = child->getBoundingBox();
    // The box is in the parent's space, so the parent's scale of 2 and 3 does not enter it; only
    // the quarter turn swaps 40 and 20.
    EXPECT_NEAR(box.size.width, 20, 1e-3f);
    EXPECT_NEAR(box.size.height, 40, 1e-3f);
    EXPECT_NEAR(box.midX(), 10, 1e-3f);
    EXPECT_NEAR(box.midY(), 10, 1e-3f);
}

TEST_F(NodeTest, NegativeScaleMirrorsAroundTheAnchor) {
    auto node = Node::create();
    node->setContentSize({100, 50});
    node->setAnchorPoint({0.5f, 0.5f});
    node->setPosition(300, 300);
    // The anchor is the content point (50, 25), placed at (300, 300). Mirrored, x = 0 lands at 300
    // + 50 = 350 and x = 100 at 250, while y is unchanged.
    node->setScaleX(-1);
    // The content's left edge now draws on the right.
    expectNear(node->convertToWorldSpace({0, 0}), {350, 275});
    expectNear(node->convertToWorldSpace({100, 50}), {250, 325});
}

TEST_F(NodeTest, OpacityAndTintCascadeToChildren) {
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    parent->setColor({200, 200, 200});
    child->setColor({255, 128, 0});
    // 128 * 128 / 255 is 64.25, stored as 64. Tint works per channel: 200 * 128 / 255 gives 100.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getDisplayedColor(), (engine::Color3B{200, 100, 0}));

    parent->setVisible(false);
    // A node's own flag is left alone when its parent is hidden; only the question about the whole
    // tree takes the parent into account.
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(child->isVisibleInTree());
}

TEST_F(NodeTest, ParentOwnsChildrenAndRunningFollowsTheScene) {
    Ptr<Node> parent = Node::create();
    Node* child = nullptr;
    {
        auto made = Node::create();
        child = made.get();
        parent->addChild(made);
    }
    EXPECT_EQ(child->referenceCount(), 1);  // the parent is its only owner
    EXPECT_FALSE(child->isRunning());

    scene->addChild(parent);
    EXPECT_TRUE(child->isRunning());
    parent->removeFromParent();
    EXPECT_FALSE(child->isRunning());
    // Leaving the scene stops the subtree but does not take it apart: the child is still attached.
    EXPECT_EQ(parent->getChildrenCount(), 1u);
}

TEST_F(NodeTest, WeakViewsReadNullOnceTheNodeIsDeleted) {
    engine::WeakPtr<Node> early;
    engine::WeakPtr<Node> copy;
    {
        auto node = Node::create();
        early = node.get();
        // A weak pointer copied from another must watch the node itself, so both read null after
        // the deletion.
        copy = early;
        EXPECT_EQ(copy.get(), node.get());
        EXPECT_EQ(node->referenceCount(), 1);  // watching is not owning
    }
    EXPECT_EQ(early.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
    engine::WeakPtr<Node> none;
    EXPECT_EQ(none.get(), nullptr);
}

TEST_F(NodeTest, RemovalWithCleanupStopsTimersOfTheWholeSubtree) {
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    int ticks = 0;
    // An interval of 0 fires once per frame, so ticks counts the frames in which the timer ran.
    child->schedule([&](float) { ++ticks; }, 0, "tick");
    frames(2);
    EXPECT_EQ(ticks, 2);

    parent->removeFromParent(true);
    // Added back so that the child runs again; a timer that was merely paused would now continue
    // and raise the count.
    scene->addChild(parent);
    frames(2);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(child->isScheduled("tick"));
}

TEST_F(NodeTest, RemovalWithoutCleanupKeepsTimersForLater) {
    auto node = Node::create();
    scene->addChild(node);
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, 0, "tick");
    frames(1);
    node->removeFromParent(false);
    frames(3);  // not running: paused, not lost
    EXPECT_EQ(ticks, 1);
    scene->addChild(node);
    frames(1);
    // One tick for the one new frame: the three frames spent outside the scene are not made up
    // for.
    EXPECT_EQ(ticks, 2);
}

TEST_F(NodeTest, ANodeRemovingItselfFromItsOwnTimerIsSafe) {
    Node* raw = nullptr;
    {
        auto node = Node::create();
        raw = node.get();
        scene->addChild(node);
    }
    // The scene is the sole owner, so the removal drops the last owning reference while the node's
    // own callback is still executing. The scheduler has to survive that.
    raw->scheduleOnce([raw](float) { raw->removeFromParent(); }, 0.05f, "vanish");
    frames(5);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

}  // namespace
