// The draw traversal: z-order, visibility, transforms, cascaded opacity and tint into quads.
#include <gtest/gtest.h>

#include <functional>

#include "engine/Renderer.h"
#include "support/EngineFixture.h"

using engine::Node;
using engine::Quad;

namespace {

// A node that draws its content rectangle as one untextured quad, tagged by its tag.
struct Box : Node {
    static engine::Ptr<Box> create(int tag, float w, float h) {
        auto box = engine::make<Box>();
        box->setTag(tag);
        box->setContentSize({w, h});
        return box;
    }
    // Takes the colour's red, green and blue from the state's tint and its alpha from the state's
    // opacity, not from the node's own settings, so a recorded quad shows what the traversal
    // passed down to this node.
    void draw(engine::Renderer& renderer, const engine::DrawState& state) override {
        Quad q = engine::makeQuad(state.transform, engine::Rect({}, getContentSize()),
                                  texture.get(), engine::Rect(0, 0, 1, 1),
                                  {state.color.r, state.color.g, state.color.b, state.opacity});
        drawn.push_back(getTag());
        renderer.drawQuad(q);
    }
    // One list for all boxes, so it gives the draw order across the whole tree. Being static it
    // outlives a test, which is why SetUp empties it.
    static inline std::vector<int> drawn;
    // Null unless a test sets it, so a box is normally drawn untextured.
    engine::Ptr<engine::Texture> texture;
};

class DrawTest : public enginetest::EngineFixture {
  protected:
    // The base set-up runs first, so this recorder is the renderer in place when a test runs its
    // first frame.
    void SetUp() override {
        EngineFixture::SetUp();
        engine::Director::instance().setRenderer(&renderer);
        Box::drawn.clear();
    }
    engine::RecordingRenderer renderer;
};

TEST_F(DrawTest, TraversalFollowsZOrderAndSkipsHiddenSubtrees) {
    auto parent = Box::create(1, 10, 10);
    scene->addChild(parent);
    // A child with a negative z is drawn before its parent, those at 0 and above after it. The
    // children are added as 2, 3, 4 with z -5, 2, 0, so insertion order alone would fail the check
    // below: the result must be 2, 1, 4, 3.
    parent->addChild(Box::create(2, 10, 10), -5);
    parent->addChild(Box::create(3, 10, 10), 2);
    parent->addChild(Box::create(4, 10, 10), 0);
    auto hidden = Box::create(5, 10, 10);
    // Box 6 is itself visible; it must be skipped because its parent is hidden. At z 1 the pair
    // would otherwise be drawn between 4 and 3.
    hidden->addChild(Box::create(6, 10, 10));
    hidden->setVisible(false);
    parent->addChild(hidden, 1);
    frames(1);
    EXPECT_EQ(Box::drawn, (std::vector<int>{2, 1, 4, 3}));
    EXPECT_EQ(renderer.quads.size(), 4u);
    EXPECT_EQ(renderer.framesDrawn, 1u);
}

TEST_F(DrawTest, QuadsCarryTheWorldTransformOpacityAndTint) {
    // The parent has no size but still records a quad, so the child's quad is at index 1.
    auto parent = Box::create(1, 0, 0);
    parent->setPosition(100, 50);
    parent->setOpacity(128);
    parent->setColor({200, 200, 200});
    auto child = Box::create(2, 20, 10);
    child->setScale(2);
    child->setPosition(5, 5);
    parent->addChild(child);
    scene->addChild(parent);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 2u);
    const Quad& q = renderer.quads[1];
    // The child's origin is (100, 50) + (5, 5) = (105, 55). Its 20 by 10 content scaled by 2 spans
    // 40 by 20, which puts the opposite corner at (145, 75).
    EXPECT_EQ(q.vertices[0], (engine::Vec2{105, 55}));
    EXPECT_EQ(q.vertices[3], (engine::Vec2{145, 75}));
    // The child sets neither tint nor opacity, so both values come down from the parent.
    EXPECT_EQ(q.color, (engine::Color4B{200, 200, 200, 128}));
    EXPECT_EQ(renderer.info.visibleSize, (engine::Size{720, 1280}));
}

}  // namespace

// Before each change the scene rests for 30 steps, which must run timers but draw nothing; the
// change must then cause exactly one drawn frame.
TEST_F(DrawTest, AFrameIsDrawnOnlyWhenWhatItShowsChanged) {
    auto& director = engine::Director::instance();
    auto box = Box::create(1, 10, 10);
    box->texture = engine::make<engine::Texture>("pixels", 1, 1, std::vector<std::uint8_t>(4, 255));
    scene->addChild(box);
    int ticks = 0;
    box->schedule([&](float) { ++ticks; }, 0, "tick");

    // The rows share one box and run in order: what alters the box's look comes before the row
    // that hides it, while the alteration can still be seen.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"moved",
         [&] {
             box->setPosition(box->getPosition() + engine::Vec2{0.5f, 0});
         }},
        {"faded", [&] { box->setOpacity(100); }},
        {"tinted",
         [&] {
             box->setColor({10, 20, 30});
         }},
        {"new pixels", [&] { box->texture->setPixels(1, 1, std::vector<std::uint8_t>(4, 7)); }},
        {"a node more", [&] { scene->addChild(Box::create(2, 5, 5)); }},
        {"hidden", [&] { box->setVisible(false); }},
        {"resized frame",
         [&] {
             director.setFrameSize({360, 640});
         }},
        {"redraw asked", [&] { director.requestRedraw(); }},
        {"new renderer", [&] { director.setRenderer(&renderer); }},
    };
    // Draws the newly built scene once, so the first row starts from rest.
    frames(1);
    for (const auto& c : changes) {
        // Both counters are read before the rest, so the checks below measure differences and
        // don't depend on earlier rows.
        const std::uint64_t drawn = renderer.framesDrawn;
        const std::uint64_t stepped = director.getFrameCount();
        // The timer belongs to the box, so the rows after "hidden" also show that a hidden node's
        // timers keep running.
        ticks = 0;
        frames(30);
        // At rest the timers run on every step, and nothing is drawn.
        EXPECT_EQ(ticks, 30) << "before " << c.what;
        EXPECT_EQ(director.getFrameCount() - stepped, 30u);
        EXPECT_EQ(renderer.framesDrawn, drawn) << "before " << c.what;
        EXPECT_FALSE(director.didDrawLastStep());
        c.change();
        frames(1);
        EXPECT_EQ(renderer.framesDrawn, drawn + 1) << c.what;
        EXPECT_TRUE(director.didDrawLastStep()) << c.what;
        EXPECT_EQ(director.getFramesDrawn(), renderer.framesDrawn);
    }
    // A frame the step did not draw can still be drawn as it is, for a screenshot.
    frames(1);
    // The step above drew nothing, so this is the count left by the last drawn frame: one quad,
    // since the first box is hidden and the 5 by 5 one remains.
    const std::size_t quads = renderer.quads.size();
    renderer.quads.clear();
    director.redraw();
    EXPECT_EQ(renderer.quads.size(), quads);
    EXPECT_TRUE(director.didDrawLastStep());
}
