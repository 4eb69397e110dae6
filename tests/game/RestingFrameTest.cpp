// The game screen at rest: it steps every frame but draws only what changes, so a board where
// nothing moves draws nothing after its first frame, and a drag draws every frame it moves.
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

// The crown's looping sparkle, the one thing that moves on a board at rest.
engine::Node* findSparkle(engine::Node* node) {
    if (auto* sprite = dynamic_cast<engine::Sprite*>(node);
        sprite && sprite->getTexture() &&
        sprite->getTexture()->getPath().ends_with("sparkle.png")) {
        return node;
    }
    for (const auto& child : node->getChildren()) {
        if (engine::Node* found = findSparkle(child.get())) return found;
    }
    return nullptr;
}

class RestingFrameTest : public GameFixture {
  protected:
    void TearDown() override {
        director.setRenderer(nullptr);
        GameFixture::TearDown();
    }

    std::uint64_t drawnOver(int frames) {
        const std::uint64_t before = recorder.framesDrawn;
        for (int i = 0; i < frames; ++i)
            runner->advance(1.0 / 60.0);
        return recorder.framesDrawn - before;
    }

    static std::string touch(const char* phase, engine::Vec2 p) {
        std::ostringstream text;
        text.precision(9);
        text << "touch " << phase << " " << p.x << " " << p.y;
        return text.str();
    }

    engine::Director& director = engine::Director::instance();
    engine::RecordingRenderer recorder;
};

TEST_F(RestingFrameTest, ABoardAtRestDrawsOnlyItsFirstFrameAndADragDrawsAgain) {
    openGame();
    runner->advance(10.0);  // past the opening animation
    engine::Node* sparkle = findSparkle(director.getRunningScene());
    ASSERT_NE(sparkle, nullptr);
    sparkle->setVisible(false);
    director.setRenderer(&recorder);
    EXPECT_EQ(drawnOver(1), 1u);
    const std::size_t shown = recorder.quads.size();
    EXPECT_EQ(drawnOver(600), 0u);
    EXPECT_EQ(recorder.quads.size(), shown);  // the last frame drawn is still what shows

    // With the sparkle it draws at the sparkle's own pace, under a third of the frames.
    sparkle->setVisible(true);
    const std::uint64_t withSparkle = drawnOver(600);
    EXPECT_GT(withSparkle, 0u);
    EXPECT_LT(withSparkle, 200u);

    // A bar held and slid draws on every frame it moves.
    sparkle->setVisible(false);
    drawnOver(1);
    // Any bar with room to slide right.
    engine::Vec2 p;
    for (Block* bar : game().barSprites()) {
        p = bar->getPosition();
        run(touch("down", p));
        if (game().heldBlock() &&
            game().snapshot().dragRightEdge > game().heldBlock()->getPosition().x + 40)
            break;
        run(touch("up", p));
    }
    ASSERT_NE(game().heldBlock(), nullptr) << "no bar can slide right";
    drawnOver(1);
    std::uint64_t drawn = 0;
    for (int step = 1; step <= 10; ++step) {
        const std::uint64_t before = recorder.framesDrawn;
        run(touch("move", p + engine::Vec2{step * 4.0f, 0}));
        drawn += recorder.framesDrawn - before;
    }
    EXPECT_EQ(drawn, 10u);
}

}  // namespace
