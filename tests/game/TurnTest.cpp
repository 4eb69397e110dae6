// The 0.1 s tick: waiting, gravity before clearing, the end of the game, due rows, the low
// board and pressure rows, and what entering a state cancels.
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class TurnTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
    }
};

TEST_F(TurnTest, AHeldBarHoldsTheTurnBack) {
    setBoard({"00010000", "00220000", "11101110"});
    Block* bar = barAt(1, 2);
    const engine::Vec2 p = bar->getPosition();
    ASSERT_TRUE(game().onTouchBegan(engine::Touch{p, p, p}));
    changeGame([&](rules::Game& v) { v.rowDue = true; });
    const Grid before = game().value().board.grid;
    runner->advance(1);
    EXPECT_EQ(game().value().board.grid, before);
    EXPECT_TRUE(game().value().rowDue);
    game().onTouchEnded(engine::Touch{p, p, p});
    runner->advance(0.15);
    EXPECT_FALSE(game().value().rowDue);
}

TEST_F(TurnTest, OneDueRowOnAnEmptyBoardBringsThree) {
    setBoard({});
    changeGame([&](rules::Game& v) { v.rowDue = true; });
    game().tick(0.1f);  // the due row, and a second one for the low board
    EXPECT_EQ(game().getMaxRow(), 2);
    EXPECT_TRUE(game().value().rowOnItsWay);
    runner->advance(1.0 / 60);  // the third, 0.01 s later
    EXPECT_EQ(game().getMaxRow(), 3);
    EXPECT_FALSE(game().value().rowOnItsWay);
}

TEST_F(TurnTest, PlayKeepsTheBoardThreeRowsHighAndTheTutorialPushesItsRows) {
    struct Case {
        GameState state;
        int height;
        int pendingRows;
        int heightAfter;
        int pendingAfter;
    };
    const Case cases[] = {
        {GAME_PLAYING, 2, 0, 3, 0},      {GAME_PLAYING, 3, 0, 3, 0},
        {GAME_TUTORIAL_END, 1, 0, 2, 0}, {GAME_TUTORIAL_02, 1, 2, 2, 1},
        {GAME_TUTORIAL_02, 4, 0, 4, 0},
    };
    for (const Case& k : cases) {
        setBoard(std::vector<std::string>(static_cast<std::size_t>(k.height), "10000000"));
        changeGame([&](rules::Game& v) {
            v.state = k.state;
            v.pendingRowCount = k.pendingRows;
        });
        game().tick(0.1f);
        EXPECT_EQ(game().getMaxRow(), k.heightAfter) << k.state << " at height " << k.height;
        EXPECT_EQ(game().value().pendingRowCount, k.pendingAfter)
            << k.state << " at height " << k.height;
        runner->advance(0.3);  // let the lift end
    }
}

TEST_F(TurnTest, NoEmptyRowEndsTheGameEvenWithARowDue) {
    setBoard(std::vector<std::string>(10, "10000000"));
    changeGame([&](rules::Game& v) {
        v.highScore = 77;
        v.rowDue = true;
    });
    runner->advance(0.1);
    const auto state = dump();
    EXPECT_EQ(state["gameState"], GAME_OVER);
    EXPECT_EQ(state["store"]["highScore"], 77);
    // The board is frozen from now on.
    const Grid frozen = game().value().board.grid;
    runner->advance(2);
    EXPECT_EQ(game().value().board.grid, frozen);
}

TEST_F(TurnTest, PressureRowsComeLaterInTheFirstGames) {
    struct Case {
        int roundCount;
        int score;
        int height;
        bool isPressed;
    };
    const Case cases[] = {
        {3, 600, 4, false},  {4, 600, 4, true},  {3, 600, 3, true},  {3, 1001, 4, true},
        {3, 3000, 5, false}, {3, 3001, 5, true}, {9, 500, 3, false}, {9, 501, 6, false},
    };
    for (const Case& k : cases) {
        std::vector<std::string> rows(static_cast<std::size_t>(k.height), "10000000");
        setBoard(rows);
        changeGame([&](rules::Game& v) {
            v.roundCount = k.roundCount;
            v.score = k.score;
            v.rowDue = false;
        });
        game().tick(0.1f);
        EXPECT_EQ(game().value().rowDue, k.isPressed)
            << "game " << k.roundCount << ", score " << k.score << ", height " << k.height;
        // A low board (height 3) got no extra row in play: three is enough.
        EXPECT_EQ(game().getMaxRow(), k.height);
        runner->advance(0.3);  // let the lift end
    }
}

TEST_F(TurnTest, EnteringAStateDropsDueRowsAndThePendingPush) {
    setBoard({});
    changeGame([&](rules::Game& v) { v.rowDue = true; });
    game().tick(0.1f);
    ASSERT_TRUE(game().isScheduled("addPreDataToBoard1888"));
    changeGame([&](rules::Game& v) { v.twoRowsDue = true; });
    game().changeGameState(GAME_PLAYING);
    EXPECT_FALSE(game().isScheduled("addPreDataToBoard1888"));
    EXPECT_FALSE(game().value().rowOnItsWay);
    EXPECT_FALSE(game().value().twoRowsDue);
    EXPECT_FALSE(game().value().rowDue);
}

TEST_F(TurnTest, ThePauseMenuHoldsTheRowsWhileFallsAndClearingsFinish) {
    setBoard({"10000000", "10000000", "11111111"});
    changeGame([&](rules::Game& v) {
        v.roundCount = 9;  // the pressure rows' rules of later games
        v.score = 600;
    });
    run("press root ZZ/top_right/btn_pause");
    ASSERT_TRUE(game().snapshot().isPaused);
    runner->advance(20);
    // The full row cleared and the bars above fell in; no row came from below, none is due.
    std::vector<std::string> fallen(8, "00000000");
    fallen.insert(fallen.end(), {"10000000", "10000000"});
    EXPECT_EQ(gametest::rowsTopFirst(dump()["board"]), fallen);
    EXPECT_FALSE(game().value().rowDue);
    // A row already due waits for the menu to close too.
    changeGame([&](rules::Game& v) { v.rowDue = true; });
    runner->advance(5);
    EXPECT_EQ(game().getMaxRow(), 2);
    EXPECT_TRUE(game().value().rowDue);
    EXPECT_EQ(game().value().state, GAME_PLAYING);
    run("press pause nod_middle/btn_close");
    runner->advance(0.15);  // the game goes on where it stood: the due row comes in
    EXPECT_GE(game().getMaxRow(), 3);
}

}  // namespace
