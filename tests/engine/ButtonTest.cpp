// Buttons: which touches they take (bounds, enabled, visible through ancestors, in the running
// scene), the handler firing only for a touch that ends on the button, the pressed zoom, and
// their images.
#include <gtest/gtest.h>

#include <string>

#include "engine/Button.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrameCache.h"
#include "support/EngineFixture.h"

using engine::Button;
using engine::Director;
using engine::Size;
using engine::Vec2;
using Phase = engine::Director::TouchPhase;

namespace {

const std::string kUi = std::string(TEST_DATA_DIR) + "/ui/";

class ButtonTest : public enginetest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // 100 x 40 images, centred on (360, 640): the box is 310..410 x 620..660.
        button = Button::create(kUi + "button.png", kUi + "button_pressed.png",
                                kUi + "button_disabled.png");
        button->setPosition(360, 640);
        button->setTouchEndedHandler([this](Button* b) {
            EXPECT_EQ(b, button.get());
            ++presses;
        });
        scene->addChild(button);
        frames(1);
    }
    void TearDown() override {
        button.reset();
        engine::SpriteFrameCache::instance().removeSpriteFrames();
        EngineFixture::TearDown();
    }
    void touch(Phase phase, Vec2 at) {
        Director::instance().queueTouch(phase, at);
        frames(1);
    }
    void tap(Vec2 down, Vec2 up) {
        touch(Phase::Began, down);
        touch(Phase::Ended, up);
    }

    engine::Ptr<Button> button;
    int presses = 0;
};

TEST_F(ButtonTest, FiresOnlyForATouchThatBeganAndEndedOnIt) {
    EXPECT_EQ(button->getContentSize(), Size(100, 40));
    EXPECT_EQ(button->getAnchorPoint(), Vec2(0.5f, 0.5f));
    struct Case {
        Vec2 down, up;
        int fired;
    };
    const Case cases[] = {
        {{360, 640}, {360, 640}, 1},  // centre
        {{311, 621}, {409, 659}, 1},  // near the corners, moved inside
        {{410, 660}, {410, 660}, 1},  // the edge counts
        {{409, 640}, {415, 640}, 0},  // lifted outside
        {{300, 640}, {360, 640}, 0},  // began outside
        {{360, 661}, {360, 661}, 0},  // just above
    };
    for (const Case& c : cases) {
        presses = 0;
        tap(c.down, c.up);
        EXPECT_EQ(presses, c.fired)
            << c.down.x << "," << c.down.y << " -> " << c.up.x << "," << c.up.y;
    }
    // Sliding out and back in before lifting still counts.
    presses = 0;
    touch(Phase::Began, {360, 640});
    touch(Phase::Moved, {500, 640});
    EXPECT_FALSE(button->isHighlighted());
    touch(Phase::Moved, {370, 645});
    EXPECT_TRUE(button->isHighlighted());
    touch(Phase::Ended, {370, 645});
    EXPECT_EQ(presses, 1);
}

TEST_F(ButtonTest, IgnoresTouchesWhenDisabledHiddenOrOutOfTheScene) {
    button->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    tap({360, 640}, {360, 640});
    EXPECT_EQ(presses, 0);
    button->setEnabled(true);

    // Hidden through an ancestor.
    auto holder = engine::Node::create();
    scene->addChild(holder);
    button->removeFromParent();
    holder->addChild(button);
    holder->setVisible(false);
    tap({360, 640}, {360, 640});
    EXPECT_EQ(presses, 0);
    holder->setVisible(true);
    tap({360, 640}, {360, 640});
    EXPECT_EQ(presses, 1);

    // Off the running scene its listener is gone; back on, it works again.
    button->removeFromParent();
    tap({360, 640}, {360, 640});
    EXPECT_EQ(presses, 1);
    scene->addChild(button);
    tap({360, 640}, {360, 640});
    EXPECT_EQ(presses, 2);

    // Disabled while the finger is down: lifting does nothing.
    touch(Phase::Began, {360, 640});
    button->setEnabled(false);
    touch(Phase::Ended, {360, 640});
    EXPECT_EQ(presses, 2);
}

TEST_F(ButtonTest, HitTestsInItsOwnNodeSpace) {
    auto holder = engine::Node::create();
    holder->setScale(2);
    scene->addChild(holder);
    button->removeFromParent();
    button->setPosition(100, 100);
    holder->addChild(button);
    // Turned, it is 40 wide and 100 tall in the holder: 80..120 x 50..150, twice that in
    // the world: 160..240 x 100..300.
    button->setRotation(90);
    tap({200, 280}, {200, 280});
    EXPECT_EQ(presses, 1);
    tap({290, 200}, {290, 200});  // inside the unturned box, outside the turned one
    EXPECT_EQ(presses, 1);
}

TEST_F(ButtonTest, PressedZoomAndImageAreRestoredOnRelease) {
    button->setPressedActionEnabled(true);
    EXPECT_FLOAT_EQ(button->getZoomScale(), 1.1f);
    for (Phase end : {Phase::Ended, Phase::Cancelled}) {
        touch(Phase::Began, {360, 640});
        EXPECT_TRUE(button->getPressedRenderer()->isVisible());
        EXPECT_FALSE(button->getNormalRenderer()->isVisible());
        EXPECT_FLOAT_EQ(button->getPressedRenderer()->getScale(), 1.1f);
        EXPECT_FLOAT_EQ(button->getScale(), 1);  // the button's own scale is the game's
        touch(end, {360, 640});
        EXPECT_TRUE(button->getNormalRenderer()->isVisible());
        EXPECT_FLOAT_EQ(button->getNormalRenderer()->getScale(), 1);
        EXPECT_FLOAT_EQ(button->getPressedRenderer()->getScale(), 1);
    }
    // Without the pressed action there is no zoom.
    button->setPressedActionEnabled(false);
    touch(Phase::Began, {360, 640});
    EXPECT_FLOAT_EQ(button->getPressedRenderer()->getScale(), 1);
    touch(Phase::Ended, {360, 640});

    button->setEnabled(false);
    EXPECT_TRUE(button->getDisabledRenderer()->isVisible());
    EXPECT_FALSE(button->getNormalRenderer()->isVisible());
}

TEST_F(ButtonTest, DrawsOnlyTheImageOfItsState) {
    engine::RecordingRenderer renderer;
    Director::instance().setRenderer(&renderer);
    button->setOpacity(100);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].texture, button->getNormalRenderer()->getTexture());
    EXPECT_EQ(renderer.quads[0].vertices[0], Vec2(310, 620));
    EXPECT_EQ(renderer.quads[0].color.a, 100);
    button->setEnabled(false);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].texture, button->getDisabledRenderer()->getTexture());
}

TEST_F(ButtonTest, FireTouchEndedRunsTheHandlerEvenIfItRemovesTheButton) {
    button->fireTouchEnded();
    EXPECT_EQ(presses, 1);
    button->setTouchEndedHandler([&](Button* b) {
        ++presses;
        b->removeFromParent();
    });
    button.reset();  // the scene is the last owner now
    tap({360, 640}, {360, 640});
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    tap({360, 640}, {360, 640});
    EXPECT_EQ(presses, 2);
}

TEST_F(ButtonTest, ImagesFromSpriteFramesAndReloadedNormalImage) {
    auto texture = engine::make<engine::Texture>("ui.png", 256, 256);
    engine::SpriteFrameCache::instance().addSpriteFrame(
        engine::SpriteFrame::create(texture, engine::Rect(0, 0, 60, 30)), "play.png");
    engine::SpriteFrameCache::instance().addSpriteFrame(
        engine::SpriteFrame::create(texture, engine::Rect(0, 30, 80, 50)), "play_big.png");
    auto framed = Button::create("play.png", "", "", engine::ImageSource::SpriteFrame);
    EXPECT_EQ(framed->getContentSize(), Size(60, 30));
    EXPECT_EQ(framed->getPressedRenderer(), nullptr);
    framed->loadTextureNormal("play_big.png", engine::ImageSource::SpriteFrame);
    EXPECT_EQ(framed->getContentSize(), Size(80, 50));
    EXPECT_EQ(framed->getNormalRenderer()->getPosition(), Vec2(40, 25));

    // A missing image is reported by name; the button goes on without it.
    framed->loadTextureNormal("nothing_here.png", engine::ImageSource::SpriteFrame);
    EXPECT_TRUE(logContains("nothing_here.png"));
    EXPECT_EQ(framed->getNormalRenderer(), nullptr);
    EXPECT_EQ(framed->getContentSize(), Size());
    auto fromMissingFile = Button::create(kUi + "gone.png");
    EXPECT_TRUE(logContains("gone.png"));

    // A fixed size is the touch box; the images stay centred in it.
    button->setContentSize({200, 100});
    EXPECT_EQ(button->getNormalRenderer()->getPosition(), Vec2(100, 50));
    tap({270, 600}, {270, 600});
    EXPECT_EQ(presses, 1);
}

}  // namespace
