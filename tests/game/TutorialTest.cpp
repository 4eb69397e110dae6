// The first-launch tutorial: its three moves, the gate on other bars, the put-back, the finger
// and masks, and the end that is stored.
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class TutorialTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame(/*tutorialDone=*/false);
    }

    // Drags the bar at `index` of the list by `cells`, from its first cell.
    void dragIndex(std::size_t index, int cells) {
        ASSERT_LT(index, game().barSprites().size());
        const CellPosition first = game().cellOf(game().barSprites()[index]->cells.front());
        run("drag " + std::to_string(first.row) + " " + std::to_string(first.col) + " " +
            std::to_string(cells));
    }

    // The cell under a bar's centre.
    CellPosition centreOf(std::size_t index) {
        return game().getMapPosition(game().barSprites()[index]->getPosition());
    }

    engine::Node* finger() { return game().getChildByTag(1000); }
};

TEST_F(TutorialTest, ThreeGuidedMovesEndTheTutorial) {
    // Step 1: the width-3 bar of row 1 goes two cells right and fills row 0.
    EXPECT_EQ(game().value().state, GAME_TUTORIAL_01);
    ASSERT_NE(finger(), nullptr);
    EXPECT_TRUE(game().screenParts().tutorialMasks[0]->isVisible());
    EXPECT_EQ(centreOf(2), (CellPosition{1, 1}));
    dragIndex(2, 2);
    EXPECT_EQ(game().value().state, GAME_TUTORIAL_02);
    EXPECT_EQ(game().value().pendingRowCount, 5);
    EXPECT_FALSE(finger()->isVisible());
    settle();
    runner->advance(1);
    EXPECT_EQ(dump()["store"]["tutorialFinished"], nullptr);

    // Step 2: five scripted rows came in; the finger shows 2.7 s after the step began.
    runner->advance(2);
    EXPECT_TRUE(finger()->isVisible());
    EXPECT_TRUE(game().screenParts().tutorialMasks[1]->isVisible());
    EXPECT_EQ(centreOf(7), (CellPosition{6, 3}));
    dragIndex(7, -2);
    EXPECT_EQ(game().value().state, GAME_TUTORIAL_03);
    settle();
    runner->advance(3);

    // Step 3: the bar at index 2 goes two cells right along the bottom row.
    EXPECT_TRUE(game().screenParts().tutorialMasks[2]->isVisible());
    EXPECT_EQ(game().screenParts().tutorialMasks[2]->getScaleX(), -1);
    EXPECT_EQ(centreOf(2), (CellPosition{0, 0}));
    dump();
    dragIndex(2, 2);
    const auto state = dump();
    EXPECT_EQ(state["gameState"], GAME_TUTORIAL_END);
    EXPECT_EQ(state["store"]["tutorialFinished"], true);
    EXPECT_TRUE(game().value().tutorialFinished);
    EXPECT_EQ(finger(), nullptr);
    EXPECT_FALSE(game().screenParts().tutorialMasks[2]->isVisible());
    EXPECT_NE(
        std::find(state["calls"].begin(), state["calls"].end(), "com.game.ad.AdSDK.showBanner(1)"),
        state["calls"].end());
    // The first game goes on from here and is saved like any game in play.
    settle();
    run("background");
    const auto saved = dump();
    EXPECT_EQ(saved["gameState"], GAME_TUTORIAL_END);
    for (int r = 0; r < kBoardRows; ++r) {
        for (int c = 0; c < kBoardCols; ++c) {
            EXPECT_EQ(saved["store"]["savedata" + std::to_string(r) + std::to_string(c)],
                      game().value().board.grid[r][c])
                << r << "," << c;
        }
    }
    EXPECT_EQ(saved["store"]["savedScore"], game().value().score);
}

TEST_F(TutorialTest, OnlyTheBarTheFingerShowsMayBeTaken) {
    dragIndex(2, 2);
    settle();
    runner->advance(3);
    dragIndex(7, -2);
    // Right after the second move, before the last step's row and finger come, the bar at list
    // index 2 is the width-2 bar of row 1: it is not the one the finger will show.
    settle();
    for (int frame = 0; frame < 120 && game().blocksIsRunningAction(); ++frame)
        runner->advance(1.0 / 60);
    ASSERT_EQ(game().value().state, GAME_TUTORIAL_03);
    ASSERT_FALSE(finger()->isVisible());
    const Grid before = game().value().board.grid;
    for (Block* bar : game().barSprites()) {
        const engine::Vec2 p = bar->getPosition();
        EXPECT_FALSE(game().onTouchBegan(engine::Touch{p, p, p}));
        EXPECT_EQ(game().heldBlock(), nullptr);
    }
    EXPECT_EQ(game().value().board.grid, before);
    // Once the finger shows, its bar, and only that one, may be taken.
    runner->advance(3);
    ASSERT_TRUE(finger()->isVisible());
    int taken = 0;
    for (Block* bar : game().barSprites()) {
        const engine::Vec2 p = bar->getPosition();
        if (!game().onTouchBegan(engine::Touch{p, p, p})) continue;
        ++taken;
        EXPECT_EQ(game().getMapPosition(p), (CellPosition{0, 0}));
        game().onTouchEnded(engine::Touch{p, p, p});
    }
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(game().value().state, GAME_TUTORIAL_03);
}

TEST_F(TutorialTest, OnlyTheShownBarMayBeTaken) {
    for (std::size_t i : {0u, 1u, 3u}) {
        const engine::Vec2 p = game().barSprites()[i]->getPosition();
        EXPECT_FALSE(game().onTouchBegan(engine::Touch{p, p, p})) << i;
    }
    const engine::Vec2 p = game().barSprites()[2]->getPosition();
    EXPECT_TRUE(game().onTouchBegan(engine::Touch{p, p, p}));
    EXPECT_EQ(game().heldBlock(), game().barSprites()[2]);
    game().onTouchEnded(engine::Touch{p, p, p});
}

TEST_F(TutorialTest, AMoveShortOfTheTargetIsPutBack) {
    runner->advance(0.2);  // the hint shows first, as a player sees it
    Block* bar = game().barSprites()[2];
    dragIndex(2, 1);  // its centre reaches (1, 2), not (1, 3)
    EXPECT_EQ(game().value().state, GAME_TUTORIAL_01);
    EXPECT_EQ(bar->getPosition(), game().cellCenter(1, 1));
    EXPECT_EQ(game().value().board.grid[1][0], 3);
    EXPECT_EQ(game().value().board.grid[1][3], 0);
    EXPECT_FALSE(game().value().hasLastStep);
}

TEST_F(TutorialTest, PointsDuringTheStepsAreDropped) {
    dragIndex(2, 2);  // row 0 fills and clears during step 2
    settle();
    EXPECT_EQ(game().value().score, 0);
}

}  // namespace
