// A bar: its markers, its pictures and how it disappears.
#include "ResourceNames.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

// Each test puts a lone bar straight into the opened game's scene and steps the runner's clock by
// hand. The bar is only a sprite: no test enters it in the game's own board, which starts empty.
class BlockTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
        setBoard({});
    }

    // The centre moves right by half a cell for each cell past the first, so the left end stays in
    // column 0 of row 5: width 4 gives 3 * 37.5 = 112.5.
    Block* addBar(int width, int color, std::shared_ptr<const BurstSettings> bursts = nullptr) {
        // Only a null pointer falls back to the game's settings; an empty map is passed on and
        // means no bursts.
        auto bar = Block::create(width, color, bursts ? bursts : game().burstSettings());
        bar->setPosition(game().cellCenter(5, 0) + engine::Vec2{(width - 1) * 37.5f, 0});
        game().addChild(bar, 10);
        return bar.get();
    }
};

TEST_F(BlockTest, MarkersSitAtTheCentresOfTheCoveredCells) {
    for (int width = 1; width <= 4; ++width) {
        Block* bar = addBar(width, 1);
        EXPECT_EQ(bar->getContentSize(), (engine::Size{width * 75.0f, 75}));
        ASSERT_EQ(bar->cells.size(), static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i) {
            // Positions count from the bar's lower left corner: the last marker of width 4 is at
            // 3.5 * 75 = 262.5 of 300.
            EXPECT_EQ(bar->cells[i]->getPosition(), (engine::Vec2{(i + 0.5f) * 75, 37.5f}));
            EXPECT_FALSE(bar->cells[i]->isVisible());
            EXPECT_EQ(game().cellOf(bar->cells[i]), (CellPosition{i, 5}));
        }
        bar->removeFromParent();
    }
}

TEST_F(BlockTest, PicturesFollowWidthColourAndTheBombMark) {
    Block* bar = addBar(3, 5);
    auto& frames = engine::SpriteFrameCache::instance();
    EXPECT_EQ(bar->getSpriteFrame(), frames.getSpriteFrameByName("block3_5.png").get());
    bar->setAsBreakBlock();
    EXPECT_TRUE(bar->isBreakBlock);
    EXPECT_EQ(bar->getSpriteFrame(), frames.getSpriteFrameByName("boom_3.png").get());
    EXPECT_EQ(bar->width, 3);
    EXPECT_EQ(bar->cells.size(), 3u);
}

TEST_F(BlockTest, ADisappearingBarFadesForAThirdOfASecondWithItsBurst) {
    Block* bar = addBar(4, 2);
    // The scene drops its reference when the bar goes, so this one keeps the pointer valid for the
    // checks after that.
    engine::Ptr<Block> watch(bar);
    const int z = bar->getLocalZOrder();
    bar->eliminate();
    EXPECT_EQ(bar->getLocalZOrder(), z + 1);
    const auto particlesBefore = game().getChildrenCount();
    runner->advance(0.2);
    // An equal count means two things at 0.2 s: no burst has been added and the bar is still a
    // child.
    EXPECT_EQ(game().getChildrenCount(), particlesBefore);
    runner->advance(0.05);  // the burst at 0.2333 s: three systems per cell
    std::vector<int> zOrders;
    for (const auto& child : game().getChildren()) {
        if (dynamic_cast<engine::ParticleSystem*>(child.get()))
            zOrders.push_back(child->getLocalZOrder());
    }
    std::sort(zOrders.begin(), zOrders.end());
    EXPECT_EQ(zOrders,
              (std::vector<int>{112, 112, 112, 112, 122, 122, 122, 122, 132, 132, 132, 132}));
    EXPECT_NE(bar->getParent(), nullptr);
    runner->advance(0.1);  // gone at 0.3333 s
    EXPECT_EQ(bar->getParent(), nullptr);
}

TEST_F(BlockTest, OnlyTheFirstDelayedDisappearanceCounts) {
    Block* bar = addBar(2, 1);
    engine::Ptr<Block> watch(bar);
    bar->eliminateWithDelay(0.5f);
    // Had this call counted, the bar would have been gone by about 0.43 s; with the first it is
    // still opaque at 0.45 s and gone by 0.85 s.
    bar->eliminateWithDelay(0.1f);
    runner->advance(0.45);
    EXPECT_EQ(bar->getOpacity(), 255);
    runner->advance(0.4);
    EXPECT_EQ(bar->getParent(), nullptr);
}

TEST_F(BlockTest, ABarRemovedBeforeItsDelayNeverDisappearsLater) {
    Block* bar = addBar(1, 1);
    engine::Ptr<Block> watch(bar);
    bar->eliminateWithDelay(0.2f);
    bar->removeFromParent(true);
    // Back in the scene, a delay that had survived the removal would run out within the second
    // below and take the bar away.
    game().addChild(watch, 10);
    runner->advance(1);
    EXPECT_EQ(bar->getParent(), &game());
    EXPECT_EQ(bar->getOpacity(), 255);
}

// A bar draws the bursts it was given, whoever made it: none without settings, and only the
// files its settings hold.
TEST_F(BlockTest, ABarBurstsWithTheSettingsItWasGiven) {
    const std::string fog = ResourceNames::particleFog(2);
    auto onlyFog = std::make_shared<BurstSettings>();
    (*onlyFog)[fog] = game().burstSettings()->at(fog);
    struct Case {
        std::shared_ptr<const BurstSettings> bursts;
        std::size_t systems;
    };
    // One file over two cells gives two systems.
    for (const Case& c : {Case{std::make_shared<BurstSettings>(), 0}, Case{onlyFog, 2}}) {
        Block* bar = addBar(2, 2, c.bursts);
        engine::Ptr<Block> watch(bar);
        bar->eliminate();
        runner->advance(0.25);
        std::size_t systems = 0;
        for (const auto& child : game().getChildren()) {
            if (dynamic_cast<engine::ParticleSystem*>(child.get())) ++systems;
        }
        EXPECT_EQ(systems, c.systems);
        // The count takes in every particle system in the scene, so time passes before the next
        // case.
        runner->advance(3);
    }
}

}  // namespace
