// Sprite-frame animations: frame order and timing, loops, restoring the original frame, the
// animation cache, and targets that are not sprites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Animate.h"
#include "engine/AnimationCache.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/Sprite.h"
#include "support/EngineFixture.h"

using engine::Animate;
using engine::Animation;
using engine::AnimationCache;
using engine::Ptr;
using engine::Sprite;
using engine::SpriteFrame;

namespace {

class AnimateTest : public enginetest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        auto texture =
            engine::make<engine::Texture>("frames", 40, 10, std::vector<std::uint8_t>(40 * 10 * 4));
        for (int i = 0; i < 4; ++i) {
            frameList.push_back(
                SpriteFrame::create(texture, engine::Rect(static_cast<float>(i) * 10, 0, 10, 10)));
        }
        original = frameList[3];
        sprite = Sprite::createWithSpriteFrame(original);
        scene->addChild(sprite);
    }

    void TearDown() override {
        AnimationCache::instance().removeAllAnimations();
        sprite.reset();
        EngineFixture::TearDown();
    }

    // Frames 0, 1, 2 at 0.1 s each (6 frames of 1/60 s).
    Ptr<Animation> threeFrames(unsigned loops = 1) {
        return Animation::create({frameList[0], frameList[1], frameList[2]}, 0.1f, loops);
    }

    // The index in frameList of the sprite's frame, -1 for none.
    int shown() const {
        for (std::size_t i = 0; i < frameList.size(); ++i) {
            if (sprite->getSpriteFrame() == frameList[i].get()) return static_cast<int>(i);
        }
        return -1;
    }

    std::vector<Ptr<SpriteFrame>> frameList;
    Ptr<SpriteFrame> original;
    Ptr<Sprite> sprite;
};

TEST_F(AnimateTest, ShowsEachFrameInTurnForItsDelay) {
    auto animation = threeFrames(2);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.6f);
    auto animate = Animate::create(animation);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.6f);

    sprite->runAction(animate);
    EXPECT_EQ(shown(), 0);  // the first frame at once
    struct Step {
        int frames;
        int expected;
    };
    // Cumulative frames of 1/60 s: frame k is shown from 6k on, then the second loop.
    const Step table[] = {{5, 0}, {1, 1}, {5, 1}, {1, 2}, {6, 0}, {6, 1}, {11, 2}};
    int total = 0;
    for (const Step& s : table) {
        frames(s.frames);
        total += s.frames;
        EXPECT_EQ(shown(), s.expected) << "after " << total << " frames";
    }
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
    frames(1);  // 0.6 s: over, and the last frame stays
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(shown(), 2);
}

TEST_F(AnimateTest, RestoresTheOriginalFrameWhenAsked) {
    auto animation = threeFrames();
    animation->setRestoreOriginalFrame(true);
    sprite->runAction(Animate::create(animation));
    frames(17);
    EXPECT_EQ(shown(), 2);
    frames(1);
    EXPECT_EQ(shown(), 3);

    // Also when stopped half-way, and as a step of a sequence (a bomb's burst).
    sprite->runAction(Animate::create(animation));
    frames(7);
    EXPECT_EQ(shown(), 1);
    sprite->stopAllActions();
    EXPECT_EQ(shown(), 3);

    bool isOver = false;
    sprite->runAction(engine::Sequence::create(Animate::create(animation),
                                               engine::CallFunc::create([&] { isOver = true; })));
    frames(17);
    EXPECT_FALSE(isOver);
    frames(1);
    EXPECT_TRUE(isOver);
    EXPECT_EQ(shown(), 3);
}

TEST_F(AnimateTest, CacheHandsOutAnimationsByName) {
    AnimationCache& cache = AnimationCache::instance();
    auto animation = threeFrames();
    cache.addAnimation(animation, "effect_eliminate_color_01");
    EXPECT_EQ(cache.getAnimation("effect_eliminate_color_01"), animation);
    EXPECT_EQ(cache.getAnimation("effect_eliminate_color_02"), nullptr);

    // A running animation keeps playing after the cache forgets it.
    sprite->runAction(Animate::create(cache.getAnimation("effect_eliminate_color_01")));
    cache.removeAnimation("effect_eliminate_color_01");
    EXPECT_EQ(cache.getAnimation("effect_eliminate_color_01"), nullptr);
    frames(12);
    EXPECT_EQ(shown(), 2);

    cache.addAnimation(nullptr, "broken");
    cache.addAnimation(animation, "");
    EXPECT_EQ(cache.getAnimationCount(), 0u);
    EXPECT_TRUE(logContains("broken"));
}

TEST_F(AnimateTest, BadInputIsLoggedAndChangesNothing) {
    // A plain node: one error line even when repeated, nothing shown, the time still passes.
    auto node = engine::Node::create();
    node->setName("not_a_sprite");
    scene->addChild(node);
    bool isOver = false;
    node->runAction(
        engine::Sequence::create(engine::Repeat::create(Animate::create(threeFrames()), 3),
                                 engine::CallFunc::create([&] { isOver = true; })));
    frames(54);
    EXPECT_TRUE(isOver);
    int errors = 0;
    for (const auto& line : logLines)
        errors += line.find("not_a_sprite") != std::string::npos;
    EXPECT_EQ(errors, 1);

    // No animation, no frames, no loops: nothing shown, nothing held.
    auto empty = Animation::create();
    empty->addSpriteFrame(nullptr);
    empty->setDelayPerUnit(-1);
    auto noLoops = threeFrames(0);
    for (auto& animation : {Ptr<Animation>(), empty, noLoops}) {
        sprite->runAction(Animate::create(animation));
        frames(1);
        EXPECT_EQ(shown(), 3);
        EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    }
    EXPECT_TRUE(logContains("Animate"));
    EXPECT_TRUE(logContains("Animation"));
}

}  // namespace
