// Sprites: where their quad lands, which texels it shows (trimmed, rotated, mirrored frames),
// cascaded opacity and tint, frame changes, and missing files or frames.
#include <gtest/gtest.h>

#include <string>

#include "engine/FileUtils.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "support/EngineFixture.h"

using engine::Ptr;
using engine::Rect;
using engine::Size;
using engine::Sprite;
using engine::SpriteFrame;
using engine::Texture;
using engine::Vec2;

namespace {

const std::string kUi = std::string(TEST_DATA_DIR) + "/ui/";

// Compares each component within 1e-3, since positions and texture coordinates are the outcome of
// float arithmetic. A failure is reported at these lines rather than at the caller, so `what` has
// to name the corner that was wrong.
void expectNear(Vec2 actual, Vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

// Tests build nodes under the fixture's scene, call draw() and then check the recorded quads:
// vertices in scene coordinates with y up, and texture coordinates as fractions of the texture
// with v counted downwards. Nothing is compared as pixels.
class SpriteTest : public enginetest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine::Director::instance().setRenderer(&renderer);
    }
    void TearDown() override {
        // The frame cache is a singleton that outlives the test, so a name such as "walk_2" would
        // otherwise still resolve in later tests.
        engine::SpriteFrameCache::instance().removeSpriteFrames();
        EngineFixture::TearDown();
    }
    // Draws one frame and returns its quads.
    const std::vector<engine::Quad>& draw() {
        // The caller gets a reference to the renderer's own list, so the next draw() changes what
        // an earlier reference shows. The list holds one frame's quads and doesn't pile up: a test
        // that draws twice still expects a size of 1.
        frames(1);
        return renderer.quads;
    }
    engine::RecordingRenderer renderer;
};

TEST_F(SpriteTest, ImageFileSpriteDrawsTheWholeTextureWithCascadedOpacityAndTint) {
    auto parent = engine::Node::create();
    parent->setOpacity(128);
    parent->setColor({255, 128, 255});
    scene->addChild(parent);
    auto sprite = Sprite::create(kUi + "bar.png");
    sprite->setPosition(100, 50);
    sprite->setColor({255, 0, 255});
    sprite->setOpacity(255);
    parent->addChild(sprite);

    EXPECT_EQ(sprite->getContentSize(), Size(200, 20));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    const auto& quads = draw();
    ASSERT_EQ(quads.size(), 1u);
    const engine::Quad& q = quads[0];
    ASSERT_NE(q.texture, nullptr);
    // Asking the cache for the same path gives back the texture it already holds, so equal
    // pointers show that the sprite draws the shared texture and not a second copy.
    EXPECT_EQ(q.texture, engine::TextureCache::instance().addImage(kUi + "bar.png").get());
    // Vertices run bottom-left, bottom-right, top-left, top-right. The 200 x 20 box is anchored by
    // its centre at (100, 50), so it spans 0..200 x 40..60.
    expectNear(q.vertices[0], {0, 40}, "bottom-left");
    expectNear(q.vertices[3], {200, 60}, "top-right");
    expectNear(q.texCoords[0], {0, 1}, "bottom-left uv");
    expectNear(q.texCoords[3], {1, 0}, "top-right uv");
    // Each channel is the sprite's value times the parent's over 255: alpha 255 * 128 / 255 = 128,
    // green 0 * 128 / 255 = 0, and red and blue stay at 255.
    EXPECT_EQ(q.color, (engine::Color4B{255, 0, 255, 128}));
}

TEST_F(SpriteTest, TrimmedFrameIsDrawnAtItsOffsetWithItsTexels) {
    auto texture = engine::make<Texture>("atlas.png", 256, 128);
    // 32 x 16 texels at (16, 8), trimmed from a 40 x 20 image, 2 right and 1 down of centre.
    auto frame = SpriteFrame::create(texture, Rect(16, 8, 32, 16), false, {2, -1}, {40, 20});
    auto sprite = Sprite::createWithSpriteFrame(frame);
    sprite->setPosition(100, 100);
    scene->addChild(sprite);

    EXPECT_EQ(sprite->getContentSize(), Size(40, 20));
    const auto& quads = draw();
    ASSERT_EQ(quads.size(), 1u);
    const engine::Quad& q = quads[0];
    // The box spans 80..120 x 90..110; the trimmed centre is at (102, 99).
    expectNear(q.vertices[0], {86, 91}, "bottom-left");
    // Half of the 32 x 16 texels lies on each side of the trimmed centre: x is 102 - 16 = 86 to
    // 102 + 16 = 118, y is 99 - 8 = 91 to 99 + 8 = 107.
    expectNear(q.vertices[1], {118, 91}, "bottom-right");
    expectNear(q.vertices[2], {86, 107}, "top-left");
    expectNear(q.vertices[3], {118, 107}, "top-right");
    // The region covers rows 8 to 24 counted from the texture's top, so the bottom corners take
    // the larger v, 24 / 128, and the top corners 8 / 128.
    expectNear(q.texCoords[0], {16 / 256.f, 24 / 128.f}, "bottom-left uv");
    expectNear(q.texCoords[3], {48 / 256.f, 8 / 128.f}, "top-right uv");

    // An explicit content size stretches the frame over the new box.
    sprite->setContentSize({80, 40});
    const auto& stretched = draw();
    ASSERT_EQ(stretched.size(), 1u);
    // Offset and trimmed size both double with the box. The box now starts at (60, 80); the
    // trimmed margins of 6 on the left and 1 at the bottom become 12 and 2, giving (72, 82).
    // Adding 64 x 32 gives the top-right, (136, 114).
    expectNear(stretched[0].vertices[0], {72, 82}, "stretched bottom-left");
    expectNear(stretched[0].vertices[3], {136, 114}, "stretched top-right");
}

TEST_F(SpriteTest, RotatedAtlasFrameMapsCornersToTheTurnedRegion) {
    auto texture = engine::make<Texture>("atlas.png", 64, 64);
    // A 30 x 10 image stored turned clockwise: it covers 10 x 30 texels at (10, 20).
    auto frame = SpriteFrame::create(texture, Rect(10, 20, 30, 10), true);
    auto sprite = Sprite::createWithSpriteFrame(frame);
    // With the anchor at the corner and the position left at its default, the vertices read
    // directly as image coordinates.
    sprite->setAnchorPoint({0, 0});
    scene->addChild(sprite);

    EXPECT_EQ(sprite->getContentSize(), Size(30, 10));
    const auto& quads = draw();
    ASSERT_EQ(quads.size(), 1u);
    const engine::Quad& q = quads[0];
    expectNear(q.vertices[0], {0, 0}, "bottom-left");
    expectNear(q.vertices[3], {30, 10}, "top-right");
    // The image's bottom-left sits at the region's top-left, its top-left at the top-right.
    expectNear(q.texCoords[0], {10 / 64.f, 20 / 64.f}, "bottom-left uv");
    // The image's width runs down the atlas and its height runs across: moving 30 to the right in
    // the image goes from row 20 to row 50, and moving 10 up goes from column 10 to column 20.
    expectNear(q.texCoords[1], {10 / 64.f, 50 / 64.f}, "bottom-right uv");
    expectNear(q.texCoords[2], {20 / 64.f, 20 / 64.f}, "top-left uv");
    expectNear(q.texCoords[3], {20 / 64.f, 50 / 64.f}, "top-right uv");
}

TEST_F(SpriteTest, NegativeScaleAndFlipMirrorTheImage) {
    auto sprite = Sprite::create(kUi + "button.png");  // 100 x 40
    sprite->setPosition(200, 200);
    scene->addChild(sprite);

    sprite->setScaleX(-1);
    // Plain auto copies the list here, so the variable can take the second frame's quads further
    // down.
    auto quads = draw();
    ASSERT_EQ(quads.size(), 1u);
    // The image's left edge (u = 0) is now on the right.
    expectNear(quads[0].vertices[0], {250, 180}, "mirrored bottom-left");
    // Scaling by -1 mirrors about the anchor, which is the centre at x = 200. The left edge, 50
    // before it, lands at 250 and the right edge at 150, while each vertex keeps its texture
    // coordinates.
    expectNear(quads[0].vertices[1], {150, 180}, "mirrored bottom-right");
    expectNear(quads[0].texCoords[0], {0, 1}, "uv stays with its corner");

    sprite->setScaleX(1);
    sprite->setFlippedX(true);
    quads = draw();
    ASSERT_EQ(quads.size(), 1u);
    expectNear(quads[0].vertices[0], {250, 180}, "flipped bottom-left");
    // The flip gives the same mirrored corner as the negative scale but leaves the scale alone, so
    // code that reads or animates the scale isn't affected by it.
    EXPECT_EQ(sprite->getScaleX(), 1);
}

TEST_F(SpriteTest, SetSpriteFrameReinitialisesSizeAndTexture) {
    auto texture = engine::make<Texture>("walk.png", 128, 64);
    auto small = SpriteFrame::create(texture, Rect(0, 0, 16, 16));
    // Trimmed to 30 x 40 from an image of 32 x 48. The sprite must take the untrimmed size as its
    // content size, while `small`, which names no original size, uses its rectangle's 16 x 16.
    auto large = SpriteFrame::create(texture, Rect(16, 0, 30, 40), false, {}, {32, 48});
    engine::SpriteFrameCache::instance().addSpriteFrame(large, "walk_2");

    auto sprite = Sprite::createWithSpriteFrame(small);
    scene->addChild(sprite);
    EXPECT_EQ(sprite->getSpriteFrame(), small.get());
    EXPECT_EQ(sprite->getContentSize(), Size(16, 16));

    EXPECT_TRUE(sprite->setSpriteFrame("walk_2"));
    EXPECT_EQ(sprite->getSpriteFrame(), large.get());
    EXPECT_EQ(sprite->getContentSize(), Size(32, 48));

    // An unknown name is reported and changes nothing.
    EXPECT_FALSE(sprite->setSpriteFrame("walk_9"));
    EXPECT_TRUE(logContains("walk_9"));
    EXPECT_EQ(sprite->getSpriteFrame(), large.get());

    // Going back to the smaller frame shows that the size follows the frame in both directions and
    // isn't merely grown.
    sprite->setSpriteFrame(small);
    EXPECT_EQ(sprite->getContentSize(), Size(16, 16));
    EXPECT_EQ(draw().size(), 1u);

    // A frame from the cache by name at creation.
    EXPECT_EQ(Sprite::createWithSpriteFrameName("walk_2")->getSpriteFrame(), large.get());
}

TEST_F(SpriteTest, ASecondSpriteOfAFileAsksOnlyTheTextureCache) {
    auto& files = engine::FileUtils::instance();
    // FileUtils is shared by the whole test program, so its settings are saved here and put back
    // at the end.
    const std::vector<std::string> previousPaths = files.getSearchPaths();
    const std::string previousRoot = files.getResourceRoot();
    files.setResourceRoot(TEST_DATA_DIR);
    files.setSearchPaths({"layout/", "ui/"});  // the first path misses

    auto first = Sprite::create("bar.png");
    const std::size_t lookups = files.getLookupCount();
    auto second = Sprite::create("bar.png");
    EXPECT_EQ(files.getLookupCount(), lookups);
    EXPECT_EQ(second->getTexture(), first->getTexture());

    // New search paths may find another file under the same name: the disk is asked again.
    files.setSearchPaths({"ui/"});
    auto third = Sprite::create("bar.png");
    // Exactly one more lookup: "ui/" is now the first path and holds the file. It resolves to the
    // same image as before, so the texture is shared again.
    EXPECT_EQ(files.getLookupCount(), lookups + 1);
    EXPECT_EQ(third->getTexture(), first->getTexture());

    // The checks above are EXPECTs, which carry on after a failure, so a failed check still
    // reaches this restoration.
    files.setSearchPaths(previousPaths);
    files.setResourceRoot(previousRoot);
}

TEST_F(SpriteTest, MissingFileOrFrameIsLoggedAndGivesAnEmptySprite) {
    const std::string missingFile = kUi + "no_such_image.png";
    auto fromFile = Sprite::create(missingFile);
    auto fromFrame = Sprite::createWithSpriteFrameName("no_such_frame");
    auto fromNull = Sprite::createWithSpriteFrame(nullptr);
    EXPECT_TRUE(logContains("no_such_image.png"));
    EXPECT_TRUE(logContains("no_such_frame"));
    for (Sprite* sprite : {fromFile.get(), fromFrame.get(), fromNull.get()}) {
        EXPECT_TRUE(sprite->isEmpty());
        EXPECT_EQ(sprite->getContentSize(), Size());
        scene->addChild(Ptr<Sprite>(sprite));
    }
    // All three sprites are in the scene by now, and an empty sprite must add no quad at all, not
    // one of zero size.
    EXPECT_TRUE(draw().empty());
}

}  // namespace
