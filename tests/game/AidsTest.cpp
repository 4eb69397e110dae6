// The hint search, the undo and hint buttons with their counters and refusals, and the undo.
#include <array>
#include <optional>

#include "engine/KeyValueStore.h"
#include "rules/Hint.h"
#include "rules/Turn.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class AidsTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
        runner->advance(0.05);  // before the first tick
        dump();
    }

    void pressReturn() { run("press root ZZ/btn_return"); }
    void pressTip() { run("press root ZZ/btn_tip"); }

    std::vector<std::string> alerts() {
        const auto state = dump();
        return state["alerts"].get<std::vector<std::string>>();
    }

    // A made move without going through the finger: the state a drop leaves behind.
    void fakeMove() {
        changeGame([&](rules::Game& v) {
            v.lastStepGrid = v.board.grid;
            v.hasLastStep = true;
            v.hasReturned = false;
        });
    }
};

TEST_F(AidsTest, TheHintFindsTheFirstMoveThatCompletesARow) {
    // Row 0 has a gap at column 5; the width-1 bar of row 1 at column 7 can't fall there,
    // but moved two cells left it falls in and completes the row.
    setBoard({"00000001", "11111011"});
    ASSERT_TRUE(game().tipUser());
    Block* bar = barAt(1, 7);
    EXPECT_TRUE(game().screenParts().hintArrow->isVisible());
    EXPECT_EQ(game().screenParts().hintArrow->getScaleX(), -1);
    EXPECT_TRUE(game().screenParts().hintTarget->isVisible());
    EXPECT_EQ(game().screenParts().hintTarget->getPosition(), game().cellCenter(1, 5));
    EXPECT_EQ(bar->getPosition(), game().cellCenter(1, 7));  // back home, wiggling
    EXPECT_GT(bar->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(game().value().board.grid[0][5], 0);  // the real grid is untouched
}

TEST_F(AidsTest, TheHintReachesSevenCellsEachWay) {
    struct Case {
        std::vector<std::string> rows;
        int fromCol;  // of the width-1 bar of row 1
        int toCol;
    };
    const Case cases[] = {
        {{"10000000", "11111110"}, 0, 7},
        {{"00000001", "01111111"}, 7, 0},
        {{"01000000", "11111110"}, 1, 7},
    };
    for (const Case& k : cases) {
        setBoard(k.rows);
        ASSERT_TRUE(game().tipUser()) << k.fromCol << " to " << k.toCol;
        EXPECT_EQ(game().screenParts().hintArrow->getScaleX(), k.toCol < k.fromCol ? -1 : 1);
        EXPECT_EQ(game().screenParts().hintTarget->getPosition(), game().cellCenter(1, k.toCol));
    }
}

TEST_F(AidsTest, BarsOfOneRowKeepTheOrderOfTheExchangeSort) {
    struct Case {
        std::vector<int> rows;   // of the list before the sort
        std::vector<int> order;  // old indices, in the new order
    };
    const Case cases[] = {
        {{1, 0, 1, 0}, {3, 1, 2, 0}},
        {{0, 1, 0, 1}, {0, 2, 1, 3}},
        {{0, 0, 1, 1}, {0, 1, 2, 3}},
    };
    for (const Case& k : cases) {
        setBoard({"10100000", "10100000"});  // no move completes a row
        // Rows 0, 0, 1, 1 after initBlock; lay the value's list out as the case asks.
        const std::vector<rules::Bar>& bars = game().value().board.bars;
        std::vector<rules::Bar> byRow[2] = {{bars[0], bars[1]}, {bars[2], bars[3]}};
        std::vector<rules::Bar> before;
        for (int row : k.rows) {
            before.push_back(byRow[row].front());
            byRow[row].erase(byRow[row].begin());
        }
        changeGame([&](rules::Game& v) { v.board.bars = before; });
        EXPECT_FALSE(game().tipUser());
        std::vector<rules::Bar> expected;
        for (int i : k.order)
            expected.push_back(before[static_cast<std::size_t>(i)]);
        EXPECT_EQ(game().value().board.bars, expected)
            << k.rows[0] << k.rows[1] << k.rows[2] << k.rows[3];
    }
}

TEST_F(AidsTest, TheHintNeverPassesThroughABar) {
    // The gap at column 1 is behind the width-2 bar; no other move completes a row.
    setBoard({"00000220", "10111111"});
    EXPECT_FALSE(game().tipUser());
    setBoard({});
    EXPECT_FALSE(game().tipUser());
}

TEST_F(AidsTest, TheHintCountsRowsCompletedByBarsFallingAfterTheMove) {
    // Moving the width-2 bar one cell right takes the support from the bar above it, which
    // then falls into the gap of row 0: the row is complete only after that fall.
    setBoard({"00001000", "00002200", "11110111"});
    EXPECT_TRUE(game().tipUser());
}

TEST_F(AidsTest, TheHintReordersTheListEvenWhenItFindsNothing) {
    setBoard({"00000000", "10000000", "20000000"});
    // Rows of the list: 0 then 1 after initBlock; put them out of order by hand.
    changeGame([](rules::Game& v) { std::swap(v.board.bars[0], v.board.bars[1]); });
    game().tipUser();
    EXPECT_LE(game().value().board.bars[0].row, game().value().board.bars[1].row);
}

TEST_F(AidsTest, AHintThatFindsNothingCostsNothing) {
    setBoard({"10000000", "22000000", "33300000"});
    const int before = game().snapshot().itemTip;
    pressTip();
    EXPECT_EQ(game().snapshot().itemTip, before);
    EXPECT_EQ(alerts(), (std::vector<std::string>{"Can't eliminate"}));
    EXPECT_FALSE(game().snapshot().isTipShown);
}

TEST_F(AidsTest, AFoundHintCostsOneAndTheButtonOnlyClicksUntilThePickUp) {
    setBoard({"00000001", "11111011"});
    pressTip();
    EXPECT_TRUE(game().snapshot().isTipShown);
    EXPECT_EQ(game().snapshot().itemTip, 2);
    EXPECT_EQ(dump()["store"]["item_tip"], 2);
    pressTip();
    EXPECT_EQ(game().snapshot().itemTip, 2);
    const auto sounds = dump()["sounds"];
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "res/sound/btn_pause.mp3"), 1);
}

TEST_F(AidsTest, ARestartTakesAShownHintAway) {
    setBoard({"00000001", "11111011"});
    pressTip();
    ASSERT_TRUE(game().snapshot().isTipShown);
    run("press root ZZ/top_right/btn_pause\npress pause nod_middle/btn_restart");
    EXPECT_FALSE(game().snapshot().isTipShown);
    EXPECT_FALSE(game().screenParts().hintArrow->isVisible());
    EXPECT_EQ(game().screenParts().hintArrow->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(game().screenParts().hintTarget->isVisible());
    // The first hint press of the new game searches and pays.
    setBoard({"00000001", "11111011"});
    pressTip();
    EXPECT_TRUE(game().snapshot().isTipShown);
    EXPECT_EQ(game().snapshot().itemTip, 1);
}

TEST_F(AidsTest, EmptyCountersOfferAnAdvertisementBeforeAnyOtherTest) {
    game().setAidCounts(0, 0);
    game().showItemCounts();
    EXPECT_TRUE(game().screenParts().undoVideoIcon->isVisible());
    EXPECT_FALSE(game().screenParts().undoCountLabel->isVisible());
    pressReturn();  // no move made yet, but the counter comes first
    EXPECT_EQ(alerts(), (std::vector<std::string>{"No ad loaded"}));
    run("platform rewarded-ready 1");
    pressReturn();
    auto state = dump();
    EXPECT_EQ(game().snapshot().pendingReward, RewardKind::Undo);
    EXPECT_NE(std::find(state["calls"].begin(), state["calls"].end(),
                        "com.game.ad.AdSDK.showRewarded(4)"),
              state["calls"].end());
    pressTip();
    EXPECT_EQ(game().snapshot().pendingReward, RewardKind::Hint);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(AidsTest, TheRewardRefillsTheCounterWithoutUsingIt) {
    setBoard({"00010000", "00220000", "11101110"});
    fakeMove();
    const Grid board = game().value().board.grid;
    game().setAidCounts(0, 0);
    engine::keyValueStore().setMany({{"item_return", 0}, {"item_tip", 0}});
    run("platform rewarded-ready 1");
    pressReturn();
    run("callback rewardedClosed 0");  // closed early: nothing
    EXPECT_EQ(game().snapshot().itemReturn, 0);
    run("callback rewardedClosed 1");
    EXPECT_EQ(game().snapshot().itemReturn, 3);
    run("callback rewardedClosed 1");  // a second report of the same advertisement pays nothing
    EXPECT_EQ(game().snapshot().itemReturn, 3);
    EXPECT_EQ(dump()["store"]["item_return"], 3);
    EXPECT_FALSE(game().value().hasReturned);
    EXPECT_EQ(game().value().board.grid, board);
    EXPECT_FALSE(game().screenParts().undoVideoIcon->isVisible());
    pressTip();
    run("callback rewardedClosed 7");
    EXPECT_EQ(game().snapshot().itemTip, 5);
    EXPECT_FALSE(game().snapshot().isTipShown);
    const auto state = dump();
    EXPECT_EQ(state["store"]["item_tip"], 5);
    EXPECT_NE(std::find(state["timelines"].begin(), state["timelines"].end(),
                        "res/csb/daoju.csb 150..300"),
              state["timelines"].end());
}

TEST_F(AidsTest, UndoRightAfterTheFirstMoveAndOnlyOnce) {
    setBoard({"00010000", "00220000", "11101110"});
    pressReturn();
    EXPECT_EQ(alerts(), (std::vector<std::string>{"No move history"}));
    // The real first move of the game, by the finger.
    Block* bar = barAt(1, 2);
    const engine::Vec2 p = bar->getPosition();
    const Grid before = game().value().board.grid;
    run("drag 1 2 2");
    settle();
    const int score = game().value().score;
    pressReturn();
    EXPECT_EQ(game().value().board.grid, before);
    EXPECT_EQ(game().snapshot().itemReturn, 2);
    EXPECT_EQ(dump()["store"]["item_return"], 2);
    EXPECT_EQ(game().value().score, score);
    // The bars are rebuilt from the cells, coloured by their widths.
    Block* back = barAt(1, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->color, 2);
    EXPECT_EQ(back->getPosition(), p);
    pressReturn();
    EXPECT_EQ(alerts(), (std::vector<std::string>{"Can only take a step back"}));
    EXPECT_EQ(game().snapshot().itemReturn, 2);
}

TEST_F(AidsTest, TheAidButtonsIgnoreABusyGame) {
    fakeMove();
    const int returns = game().snapshot().itemReturn;
    const int tips = game().snapshot().itemTip;
    game().setWaiting(SceneWait::BombBlast, true);
    pressReturn();
    pressTip();
    game().setWaiting(SceneWait::BombBlast, false);
    changeGame([&](rules::Game& v) { v.state = GAME_TUTORIAL_02; });
    pressReturn();
    pressTip();
    changeGame([&](rules::Game& v) { v.state = GAME_PLAYING; });
    game().setWaiting(SceneWait::Revive, true);
    pressTip();
    game().setWaiting(SceneWait::Revive, false);
    game().setWaiting(SceneWait::PauseMenu, true);
    pressReturn();
    const auto state = dump();
    EXPECT_TRUE(state["sounds"].empty());
    EXPECT_TRUE(state["alerts"].empty());
    EXPECT_EQ(game().snapshot().itemReturn, returns);
    EXPECT_EQ(game().snapshot().itemTip, tips);
}

// The list's order among bars of one row decides which bar the hint tries first. It must not hang
// on the frames' timing: the same seed and moves, played in short frames acting as soon as the
// board settles and in long ones waiting a while, give the same list and hint before every move.
TEST_F(AidsTest, TheListAndTheHintDoNotHangOnTheFrameLength) {
    struct Seen {
        std::vector<std::array<int, 4>> bars;  // id, row, col, width in list order
        std::optional<rules::HintMove> hint;
        bool operator==(const Seen& o) const { return bars == o.bars && hint == o.hint; }
    };
    auto settled = [&] {
        GameScene& g = game();
        const rules::Game& v = g.value();
        return !g.gameIsBusy() && !g.blocksIsRunningAction() && v.held == 0 && !v.rowOnItsWay &&
               rules::tickStep(rules::TickFlags{}, v.board) == rules::TickStep::NoRowDue &&
               rules::topUp(true, v.pendingRowCount, rules::maxRow(v.board.grid)) ==
                   rules::TopUp::None;
    };
    auto listOf = [&](Seen& now) {
        for (const rules::Bar& b : game().value().board.bars)
            now.bars.push_back({b.id, b.row, b.col, b.width});
    };
    auto play = [&](const std::string& frame, double wait) {
        makeRunner(23);
        openGame();
        std::vector<Seen> seen;
        for (int move = 0; move < 30 && game().value().state == GAME_PLAYING; ++move) {
            for (int f = 0; f < 2000 && !settled(); ++f)
                run(frame);
            for (double t = 0; t < wait; t += 0.05)
                run(frame);
            // Every other move the hint is asked for (its search sorts the list); on the others
            // the list is taken as the drop's settling pass leaves it.
            const bool asksForHint = move % 2 == 0;
            if (asksForHint) game().tipUser();
            Seen now;
            rules::Grid scratch{};
            now.hint = rules::findHint(game().value().board, scratch);
            // The hint's move, else the first bar of the board (row, then column) that slides.
            const rules::Bar* bar = nullptr;
            int cells = 0;
            if (now.hint) {
                for (const rules::Bar& b : game().value().board.bars)
                    if (b.id == now.hint->id) bar = &b;
                cells = now.hint->direction * now.hint->cells;
            } else {
                for (const rules::Bar& b : game().value().board.bars) {
                    const int step =
                        b.col > 0 && game().value().board.grid[b.row][b.col - 1] == 0
                            ? -1
                            : (b.col + b.width < rules::kCols &&
                                       game().value().board.grid[b.row][b.col + b.width] == 0
                                   ? 1
                                   : 0);
                    if (step == 0) continue;
                    if (!bar || b.row < bar->row || (b.row == bar->row && b.col < bar->col)) {
                        bar = &b;
                        cells = step;
                    }
                }
            }
            if (!bar) break;
            const std::string drag = "drag " + std::to_string(bar->row) + " " +
                                     std::to_string(bar->col) + " " + std::to_string(cells);
            if (asksForHint) listOf(now);
            run(drag);
            if (!asksForHint) listOf(now);
            seen.push_back(now);
        }
        return seen;
    };
    const std::vector<Seen> quick = play("frame", 0);
    const std::vector<Seen> slow = play("frame 0.05", 0.3);
    ASSERT_GE(quick.size(), 10u);
    ASSERT_EQ(quick.size(), slow.size());
    for (std::size_t i = 0; i < quick.size(); ++i)
        EXPECT_TRUE(quick[i] == slow[i]) << "at move " << i;
}

}  // namespace

TEST_F(AidsTest, TheNudgeStaysOnItsCellAndStopsWhenItsBarFalls) {
    // The width-1 bar of row 1 at column 7 is the hint (two cells left); the left pillar keeps
    // the board high enough that no row comes in.
    setBoard({"33300000", "33300001", "33300001", "11111011"});
    Block* bar = barAt(1, 7);
    const float homeX = game().cellCenter(1, 7).x;
    // Hint after hint on a bar left alone: one nudge at a time, never farther than its 10 points.
    float farthest = 0;
    auto watch = [&](double seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            runner->advance(1.0 / 60);
            farthest = std::max(farthest, std::fabs(bar->getPosition().x - homeX));
        }
    };
    for (int hint = 0; hint < 4; ++hint) {
        ASSERT_TRUE(game().tipUser());
        ASSERT_EQ(game().screenParts().hintTarget->getPosition(), game().cellCenter(1, 5));
        watch(0.7);
    }
    watch(3);
    EXPECT_LE(farthest, 10.001f);
    EXPECT_GT(farthest, 1.0f);
    EXPECT_EQ(bar->getNumberOfRunningActions(), 1u);
    // Its support goes while it is off its place; it falls and rests on its cell centre.
    for (int frame = 0; frame < 300 && std::fabs(bar->getPosition().x - homeX) < 3; ++frame)
        runner->advance(1.0 / 60);
    Block* support = barAt(0, 7);
    game().removeBar(support);
    settle();
    EXPECT_EQ(bar->getPosition(), game().cellCenter(0, 7));
    EXPECT_EQ(bar->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(game().value().board.grid[0][7], 1);
    EXPECT_EQ(game().value().board.grid[1][7], 1);
    EXPECT_EQ(game().value().board.grid[2][7], 0);
}
