// The end of a game: record games and the rating prompt, the continue offer and the revive,
// the result panel, and a new game on the same scene.
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "engine/KeyValueStore.h"
#include "engine/backends/store/SqliteKeyValueStore.h"

#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class GameEndTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
        runner->advance(0.05);
    }

    // A board with no empty row: the next tick ends the game.
    void fillBoard() { setBoard(std::vector<std::string>(10, "22000000")); }

    static bool has(const nlohmann::json& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
};

TEST_F(GameEndTest, WithoutARewardedAdTheResultComesWithTheInterstitialCue) {
    changeGame([&](rules::Game& v) {
        v.score = 40;
        v.highScore = 90;
    });
    fillBoard();
    runner->advance(0.1);
    auto state = dump();
    EXPECT_EQ(state["gameState"], GAME_OVER);
    EXPECT_TRUE(has(state["calls"], "com.game.zelvonic.AppActivity.submitScoreToLeaderBoard(90)"));
    EXPECT_TRUE(has(state["sounds"], "res/sound/gameover.mp3"));
    EXPECT_TRUE(has(state["music"], "stop"));
    EXPECT_TRUE(has(state["timelines"], "res/csb/Zelvonic.csb 300..360"));
    EXPECT_TRUE(game().layoutNamed("gameover")->isVisible());
    for (Block* b : game().barSprites())
        EXPECT_FALSE(b->isVisible());
    runner->advance(1);
    state = dump();
    EXPECT_TRUE(has(state["timelines"], "res/csb/GameOverLayer.csb 0..16"));
    EXPECT_EQ(state["store"]["highScoreCount"], nullptr);
}

TEST_F(GameEndTest, ATieIsARecordGameAndTheThirdAsksForARating) {
    run("platform rewarded-ready 1");
    for (int record = 1; record <= 3; ++record) {
        changeGame([&](rules::Game& v) {
            v.score = 120;
            v.highScore = 120;
        });
        fillBoard();
        runner->advance(0.1);
        auto state = dump();
        EXPECT_EQ(state["store"]["highScoreCount"], record);
        if (record < 3) {
            // The continue offer, since an advertisement is ready and no revive was used.
            EXPECT_TRUE(has(state["timelines"], "res/csb/reward.csb 0..375")) << record;
            EXPECT_TRUE(has(state["events"], "rewarded_ShSh"));
        } else {
            EXPECT_TRUE(has(state["timelines"], "res/csb/fiveStar.csb 0..300"));
            EXPECT_FALSE(has(state["timelines"], "res/csb/reward.csb 0..375"));
            runner->advance(1.1);
            state = dump();
            EXPECT_TRUE(has(state["timelines"], "res/csb/GameOverLayer.csb 17..50"));
            EXPECT_TRUE(has(state["sounds"], "res/sound/gameover_high_score.mp3"));
        }
        game().restart();
        runner->advance(0.05);
    }
}

TEST_F(GameEndTest, TheContinueOfferRunsOutIntoTheResult) {
    run("platform rewarded-ready 1");
    changeGame([&](rules::Game& v) {
        v.score = 10;
        v.highScore = 50;
    });
    fillBoard();
    runner->advance(0.1);
    // The countdown ticks, runs out, the offer closes and the result follows.
    runner->advance(6.5);
    auto state = dump();
    EXPECT_TRUE(has(state["log"], "countOver"));
    EXPECT_TRUE(has(state["log"], "continue_popout"));
    EXPECT_GE(
        std::count(state["sounds"].begin(), state["sounds"].end(), "res/sound/time_count.mp3"), 3);
    EXPECT_TRUE(game().layoutNamed("gameover")->isVisible());
}

TEST_F(GameEndTest, AReviveClearsFourRowsAndTheRestFalls) {
    run("platform rewarded-ready 1");
    fillBoard();
    runner->advance(0.1);
    ASSERT_EQ(game().value().state, GAME_OVER);
    const int score = game().value().score;
    game().reLife();
    EXPECT_EQ(game().value().state, GAME_PLAYING);
    EXPECT_TRUE(game().value().reviveUsed);
    for (int r = 0; r <= 3; ++r)
        EXPECT_EQ(game().value().board.grid[r], Row{}) << r;
    EXPECT_EQ(game().barSprites().size(), 6u);  // rows 4..9 keep their bars
    // During the revive the turn and touches are inert.
    const engine::Vec2 p = game().barSprites().front()->getPosition();
    EXPECT_FALSE(game().onTouchBegan(engine::Touch{p, p, p}));
    runner->advance(0.9);
    EXPECT_EQ(game().value().board.grid[0], Row{});
    runner->advance(0.2);
    EXPECT_FALSE(game().snapshot().isReviving);
    EXPECT_TRUE(has(dump()["sounds"], "res/sound/block_eliminate_1.mp3"));
    settle();
    EXPECT_GE(game().getEmptyRowCount(), 4);
    EXPECT_EQ(game().value().score, score);
    // A second loss goes straight to the result.
    fillBoard();
    runner->advance(0.2);
    const auto state = dump();
    EXPECT_EQ(state["gameState"], GAME_OVER);
    EXPECT_FALSE(has(state["timelines"], "res/csb/reward.csb 0..375"));
}

TEST_F(GameEndTest, RestartStartsANewGameOnTheSameScene) {
    fillBoard();
    changeGame([&](rules::Game& v) {
        v.score = 300;
        v.highScore = 900;
    });
    runner->advance(1.2);
    ASSERT_EQ(game().value().state, GAME_OVER);
    const int rounds = game().value().roundCount;
    run("press gameover nod_middle/btn_restart");
    const auto state = dump();
    EXPECT_EQ(state["gameState"], GAME_PLAYING);
    EXPECT_EQ(state["score"], 0);
    EXPECT_EQ(state["highScore"], 900);
    EXPECT_EQ(state["roundCount"], rounds + 1);
    EXPECT_TRUE(state["blocks"].empty());
    EXPECT_TRUE(has(state["timelines"], "res/csb/GameOverLayer.csb 0..0"));
    EXPECT_TRUE(has(state["sounds"], "res/sound/btn_play.mp3"));
    EXPECT_FALSE(game().value().reviveUsed);
    for (const engine::Sprite* s : game().screenParts().previewSprites)
        EXPECT_EQ(s->getOpacity(), 255);
    runner->advance(2);
    EXPECT_GE(game().getMaxRow(), 1);  // the turn refills the board
}

// A restart from the pause menu within a second of the loss, or while the continue offer
// counts down: nothing of the lost game reaches the new one.
TEST_F(GameEndTest, ARestartCancelsTheGameOverSequence) {
    run("platform interstitial-ready 1");
    for (const bool isOffer : {false, true}) {
        SCOPED_TRACE(isOffer ? "during the continue offer" : "before the result panel");
        run(std::string("platform rewarded-ready ") + (isOffer ? "1" : "0"));
        changeGame([&](rules::Game& v) {
            v.score = 120;  // a record game: the record sound and fireworks are due
            v.highScore = 120;
        });
        fillBoard();
        run("advance 0.5\npress root ZZ/top_right/btn_pause\npress pause "
            "nod_middle/btn_restart");
        ASSERT_EQ(game().value().state, GAME_PLAYING);
        dump();
        run("advance 7");
        auto state = dump();
        for (const char* panel :
             {"res/csb/GameOverLayer.csb 0..16", "res/csb/GameOverLayer.csb 17..50"})
            EXPECT_FALSE(has(state["timelines"], panel));
        EXPECT_FALSE(has(state["sounds"], "res/sound/gameover_high_score.mp3"));
        EXPECT_FALSE(has(state["sounds"], "res/sound/time_count.mp3"));
        EXPECT_FALSE(has(state["log"], "GameScene::showGameOverAd(), isGameOverAdReady true"));
        EXPECT_EQ(std::count(state["calls"].begin(), state["calls"].end(),
                             "com.game.ad.AdSDK.showInterstitial(2)"),
                  1);  // the restart's own
        // The offer's watch button and a late reward leave the new game alone.
        settle();
        const Grid board = game().value().board.grid;
        run("press continue Node_1/Node_2/btn_rewarded\ncallback rewardedClosed 1");
        EXPECT_EQ(game().value().board.grid, board);
        EXPECT_FALSE(game().value().reviveUsed);
        EXPECT_FALSE(game().layoutNamed("gameover")->isVisible() &&
                     game().screenParts().gameOverTimeline->isPlaying());
    }
}

// Counters stored at the top of the int range, and a score that would pass it, stay there.
TEST_F(GameEndTest, StoredCountersAndTheScoreStopAtTheTop) {
    makeRunner(7);
    run("store hasOpen true\nstore tutorialFinished true\nstore item_tip 2147483647\n"
        "store item_return 2147483647\nstore roundCount 2147483647\n"
        "store highScoreCount 2147483647\nplatform interstitial-ready 1");
    openGame(false);
    runner->advance(0.05);
    EXPECT_EQ(game().value().roundCount, INT_MAX);
    for (const RewardKind kind : {RewardKind::Undo, RewardKind::Hint}) {
        game().setPendingReward(kind);
        run("callback rewardedClosed 1");
    }
    changeGame([&](rules::Game& v) {
        v.score = INT_MAX - 100;
        v.highScore = INT_MAX - 50;
    });
    game().addScore(2048);
    game().addScore(2048);
    EXPECT_EQ(game().value().score, INT_MAX);
    EXPECT_EQ(game().value().highScore, INT_MAX);
    EXPECT_EQ(game().snapshot().scoreToCountUp, 4096);
    run("background\nforeground");
    EXPECT_EQ(dump()["store"]["savedScore"], INT_MAX);
    fillBoard();
    runner->advance(1.2);  // a record game: the result and its interstitial
    ASSERT_EQ(game().value().state, GAME_OVER);
    run("callback interstitialClosed");  // the gift hint
    run("press gameover nod_middle/btn_restart");
    const auto store = dump()["store"];
    for (const char* key : {"item_tip", "item_return", "roundCount", "highScoreCount", "highScore"})
        EXPECT_EQ(store[key], INT_MAX) << key;
    // The counters on screen stop at what their badges show; the store's stay where they were.
    EXPECT_EQ(game().snapshot().itemTip, GameScene::kMostItems);
    EXPECT_EQ(game().snapshot().itemReturn, GameScene::kMostItems);
}

// Another copy of the game on the same file (an older build, which takes no lock) raised the
// best, won hints and played a game meanwhile: this copy's saves and counts take none of it back.
TEST_F(GameEndTest, ASaveNeverTakesTheStoreBackwards) {
    char storeFile[] = "/tmp/zelvonic-two-copies-XXXXXX";
    close(mkstemp(storeFile));
    makeRunner(7, storeFile);
    openGame();
    runner->advance(0.05);
    {
        auto other = engine::openKeyValueStore(storeFile);
        other->setMany({{"highScore", 74},
                        {"item_tip", 5, engine::Merge::Add},
                        {"roundCount", 1, engine::Merge::Add}});
    }
    changeGame([&](rules::Game& v) {
        v.score = 8;
        v.highScore = 8;
    });
    run("background\nforeground");
    fillBoard();
    runner->advance(1.2);
    ASSERT_EQ(game().value().state, GAME_OVER);
    run("press gameover nod_middle/btn_restart");
    runner.reset();
    auto file = engine::openKeyValueStore(storeFile);
    EXPECT_EQ(file->getInt("highScore"), 74);
    EXPECT_EQ(file->getInt("item_tip"), 3 + 5);
    EXPECT_EQ(file->getInt("roundCount"), 3);  // this copy's two games and the other's one
    file.reset();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((storeFile + std::string(suffix)).c_str());
}

// Each move is saved once it has settled, with no trip to the background: a game killed in
// the foreground comes back as it stood after its last move.
TEST_F(GameEndTest, ASettledMoveIsSavedWithoutLeavingTheApp) {
    const auto savedBoard = [this] {
        const auto store = dump()["store"];
        std::vector<std::vector<int>> rows(kBoardRows, std::vector<int>(kBoardCols));
        for (int r = 0; r < kBoardRows; ++r) {
            for (int c = 0; c < kBoardCols; ++c)
                rows[r][c] = store.value("savedata" + std::to_string(r) + std::to_string(c), 0);
        }
        return std::make_pair(rows, store.value("savedScore", -1));
    };
    setBoard({"22000333", "11101110"});
    const auto before = savedBoard();
    run("drag 0 6 1");
    EXPECT_EQ(savedBoard(), before);  // nothing yet while the move plays
    runner->advance(3);
    const auto state = dump();
    ASSERT_EQ(state["board"][1][7], 1);  // the move, and the row that came in under it
    EXPECT_EQ(savedBoard(), std::make_pair(state["board"].get<std::vector<std::vector<int>>>(),
                                           state["score"].get<int>()));
}

TEST_F(GameEndTest, SavingFollowsTheState) {
    setBoard({"22000333"});
    changeGame([&](rules::Game& v) {
        v.score = 55;
        v.highScore = 70;
    });
    run("background");
    auto store = dump()["store"];
    EXPECT_EQ(store["savedata00"], 2);
    EXPECT_EQ(store["savedata07"], 3);
    EXPECT_EQ(store["savedScore"], 55);
    run("foreground");
    // On the result screen the saved game is wiped; the best stays.
    changeGame([&](rules::Game& v) { v.state = GAME_OVER; });
    run("background");
    store = dump()["store"];
    EXPECT_EQ(store["savedata00"], 0);
    EXPECT_EQ(store["savedScore"], 0);
    EXPECT_EQ(store["highScore"], 70);
    run("foreground");
    // The tutorial saves nothing.
    changeGame([&](rules::Game& v) {
        v.state = GAME_TUTORIAL_02;
        v.board.grid[5][5] = 1;
    });
    run("background");
    EXPECT_EQ(dump()["store"]["savedata55"], 0);
}

}  // namespace

TEST_F(GameEndTest, ABarHeldWhenTheAppLeavesIsSavedWhereItWasTaken) {
    setBoard({"22000333"});
    const engine::Vec2 p = barAt(0, 0)->getPosition();
    run("touch down " + std::to_string(p.x) + " " + std::to_string(p.y));
    run("touch move " + std::to_string(p.x + 60) + " " + std::to_string(p.y));
    ASSERT_NE(game().heldBlock(), nullptr);
    run("background");
    const auto store = dump()["store"];
    const int expected[kBoardCols] = {2, 2, 0, 0, 0, 3, 3, 3};
    for (int c = 0; c < kBoardCols; ++c)
        EXPECT_EQ(store["savedata0" + std::to_string(c)], expected[c]) << c;
    // The bar is still in the finger when the app comes back.
    run("foreground");
    EXPECT_NE(game().heldBlock(), nullptr);
    EXPECT_EQ(game().value().board.grid[0][0], 0);
}
