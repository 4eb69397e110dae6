// Advertisement pacing and rewards: which advertisement comes when, and what it pays.
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

// Checks when the game asks the advertisement SDK for something and what the player gets for it.
// Tests feed short command scripts to run(), which set what the platform has ready, fire SDK
// callbacks, press buttons and advance time, and then read the outcome from the game or from
// dump(). The checks rely on the calls, events and timelines in a dump being those since the
// previous dump, so the place of each dump() decides what the next one counts. Set-up opens the
// game and takes one dump, so that a test starts with nothing recorded from the opening.
class AdsTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
        runner->advance(0.05);
        dump();
    }

    // Counts exact matches, so a call is found only with the same arguments, and an empty list
    // gives 0.
    static long count(const nlohmann::json& list, const std::string& item) {
        return std::count(list.begin(), list.end(), item);
    }
};

TEST_F(AdsTest, TheOpeningInterstitialComesOncePerRun) {
    // The callback and the platform's ready flag are separate: a report of a loaded advertisement
    // shows nothing while the flag is unset.
    run("callback interstitialLoaded");  // nothing is ready yet
    EXPECT_FALSE(loadingHasShowed);
    run("platform interstitial-ready 1\ncallback interstitialLoaded\nadvance 2");
    auto state = dump();
    EXPECT_EQ(count(state["timelines"], "res/csb/ad.csb 201..275"), 1);
    EXPECT_EQ(count(state["calls"], "com.game.ad.AdSDK.showInterstitial(2)"), 1);
    EXPECT_EQ(game().snapshot().lastAd, AdKind::Opening);
    // The same callback with the flag still set. The dump above has taken the first break's
    // records, so these zeros mean that no second break began.
    run("callback interstitialLoaded\nadvance 2");
    state = dump();
    EXPECT_EQ(count(state["timelines"], "res/csb/ad.csb 201..275"), 0);
    EXPECT_EQ(count(state["calls"], "com.game.ad.AdSDK.showInterstitial(2)"), 0);
}

TEST_F(AdsTest, TheGameOverInterstitialAndTheRecordGift) {
    // Being due is reported by interstitial_ShSh, and interstitial_SuSh joins it when the
    // advertisement can be shown. That is why the ready call further down records both.
    game().showGameOverAd();  // not ready: counted as due, nothing shown
    auto state = dump();
    EXPECT_EQ(state["events"], (std::vector<std::string>{"interstitial_ShSh"}));
    run("platform interstitial-ready 1");
    changeGame([&](rules::Game& v) {
        v.score = 50;
        v.highScore = 80;
    });
    game().showGameOverAd();
    state = dump();
    EXPECT_EQ(state["events"],
              (std::vector<std::string>{"interstitial_ShSh", "interstitial_SuSh"}));
    EXPECT_EQ(count(state["calls"], "com.game.ad.AdSDK.showInterstitial(2)"), 1);
    const int tips = game().snapshot().itemTip;
    // The gift is decided when the advertisement closes, from the score at that moment: 50 against
    // a best of 80 pays nothing.
    run("callback interstitialClosed");  // below the best: nothing
    EXPECT_EQ(game().snapshot().itemTip, tips);
    // Equal to the best is enough, 80 against 80. The hint must reach the stored count as well as
    // the one in play.
    changeGame([&](rules::Game& v) { v.score = 80; });
    run("callback interstitialClosed");  // on the best: one hint and both animations
    state = dump();
    EXPECT_EQ(game().snapshot().itemTip, tips + 1);
    EXPECT_EQ(state["store"]["item_tip"], tips + 1);
    EXPECT_EQ(count(state["timelines"], "res/csb/ad.csb 0..200"), 1);
    EXPECT_EQ(count(state["timelines"], "res/csb/daoju.csb 300..450"), 1);
    // The score still equals the best, so what stops a second gift is that the last advertisement
    // was not the game-over one.
    game().setLastAd(AdKind::Background);
    run("callback interstitialClosed");
    EXPECT_EQ(game().snapshot().itemTip, tips + 1);
}

TEST_F(AdsTest, TheRestartAdBreakAsksForOneInterstitial) {
    run("platform interstitial-ready 1");
    game().setLastAd(AdKind::GameOver);  // whatever the previous full-screen advertisement was
    run("press root ZZ/top_right/btn_pause\npress pause nod_middle/btn_restart\nadvance 2");
    const auto state = dump();
    EXPECT_EQ(count(state["timelines"], "res/csb/ad.csb 201..275"), 1);
    EXPECT_EQ(count(state["calls"], "com.game.ad.AdSDK.showInterstitial(2)"), 1);
    EXPECT_EQ(count(state["events"], "interstitial_SuSh"), 1);
}

// The restart's break requests nothing at its end; a break of another advertisement that
// starts while it plays, or that it replaces, keeps its own end.
TEST_F(AdsTest, AnAdBreakOverlappingTheRestartsKeepsItsEnd) {
    run("platform interstitial-ready 1\nplatform background-ready 1");
    const std::string restart =
        "press root ZZ/top_right/btn_pause\npress pause nod_middle/btn_restart\n";
    // Three seconds away is just over the limit of two, so the return starts the background
    // advertisement's break.
    const std::string fromBackground = "background\nwallclock 3\nforeground\n";
    for (const bool isRestartFirst : {true, false}) {
        SCOPED_TRACE(isRestartFirst ? "the restart first" : "the background first");
        // Just 0.3 s separates the two, so the second begins while the first break is still
        // playing. Both orders are run because either break may be the one that is overlapped.
        run(isRestartFirst ? restart + "advance 0.3\n" + fromBackground
                           : fromBackground + "advance 0.3\n" + restart);
        run("advance 3");
        const auto state = dump();
        // One request of each kind in either order: an end that was lost would give 0, and one
        // that ran twice would give 2.
        EXPECT_EQ(count(state["calls"], "com.game.ad.AdSDK.showBackground(3)"), 1);
        EXPECT_EQ(count(state["calls"], "com.game.ad.AdSDK.showInterstitial(2)"), 1);
    }
    // The opening interstitial loaded during the restart's break.
    run(restart + "advance 0.3\ncallback interstitialLoaded\nadvance 3");
    const auto state = dump();
    EXPECT_EQ(game().snapshot().lastAd, AdKind::Opening);
    // One request comes from the restart and the other from the opening advertisement.
    EXPECT_EQ(count(state["calls"], "com.game.ad.AdSDK.showInterstitial(2)"), 2);
}

TEST_F(AdsTest, TheBackgroundAdComesAfterMoreThanTwoSeconds) {
    run("platform background-ready 1");
    // The limit itself is tried too: exactly two seconds must still bring nothing. Time away is
    // set by the wall clock, apart from the game time that advance moves.
    for (int away : {1, 2}) {
        run("background\nwallclock " + std::to_string(away) + "\nforeground\nadvance 2");
        EXPECT_TRUE(dump()["events"].empty()) << away;
    }
    run("background\nwallclock 3\nforeground\nadvance 2");
    const auto state = dump();
    EXPECT_EQ(count(state["calls"], "com.game.ad.AdSDK.showBackground(3)"), 1);
    EXPECT_EQ(game().snapshot().lastAd, AdKind::Background);
}

TEST_F(AdsTest, AReviveAdClosedEarlyEndsTheGame) {
    run("platform rewarded-ready 1");
    // Ten filled rows bring up the continue offer, whose watch button the script then presses.
    setBoard(std::vector<std::string>(10, "22000000"));
    run("advance 0.2\npress continue Node_1/Node_2/btn_rewarded");
    EXPECT_EQ(game().snapshot().pendingReward, RewardKind::Revive);
    EXPECT_FALSE(game().screenParts().continueTimeline->isPlaying());  // the countdown halts
    // The argument tells whether the reward was earned. With 0 the pending revive is dropped and
    // the game goes on to its end instead of returning to the countdown.
    run("callback rewardedClosed 0\nadvance 1");
    const auto state = dump();
    EXPECT_EQ(count(state["timelines"], "res/csb/reward.csb 375..385"), 1);
    EXPECT_EQ(state["gameState"], GAME_OVER);
    EXPECT_TRUE(game().layoutNamed("gameover")->isVisible());
}

TEST_F(AdsTest, AReviveAdWatchedRevives) {
    run("platform rewarded-ready 1");
    setBoard(std::vector<std::string>(10, "22000000"));
    // The same path with 1: play resumes, and the revive is marked as used.
    run("advance 0.2\npress continue Node_1/Node_2/btn_rewarded\ncallback rewardedClosed "
        "1\nadvance 1.5");
    EXPECT_EQ(game().value().state, GAME_PLAYING);
    EXPECT_TRUE(game().value().reviveUsed);
    EXPECT_FALSE(game().layoutNamed("gameover")->isVisible());
}

// Each request pays once, and a revive comes only from the open continue offer.
TEST_F(AdsTest, ARewardIsPaidOncePerRequest) {
    run("platform rewarded-ready 1");
    game().setAidCounts(game().snapshot().itemReturn, 0);
    // One press followed by two reports of success. The hints start at 0, so 5 means one payment;
    // a second would make 10.
    run("press root ZZ/btn_tip\ncallback rewardedClosed 1\ncallback rewardedClosed 1");
    EXPECT_EQ(game().snapshot().itemTip, 5);
    // The revive, reported twice: the second report comes in the middle of play.
    setBoard(std::vector<std::string>(10, "22000000"));
    run("advance 0.2\npress continue Node_1/Node_2/btn_rewarded\ncallback rewardedClosed 1");
    ASSERT_TRUE(game().value().reviveUsed);
    run("advance 1.5");
    // A new board, kept for comparison, since a second revive would change its rows.
    setBoard({"11111100", "22000000", "22000000", "22000000", "22000000"});
    const Grid board = game().value().board.grid;
    // Clears the records of the real revive, so that the count below covers the repeated report
    // alone.
    dump();
    run("callback rewardedClosed 1");
    EXPECT_EQ(game().value().board.grid, board);
    EXPECT_EQ(count(dump()["timelines"], "res/csb/reward.csb 375..385"), 0);
    // The watch button of an offer that is not up asks for nothing.
    run("press continue Node_1/Node_2/btn_rewarded\ncallback rewardedClosed 1");
    EXPECT_EQ(game().value().board.grid, board);
    // The press made no request, so the success reported after it had nothing pending to pay for,
    // and the board stayed as it was.
    EXPECT_EQ(count(dump()["calls"], "com.game.ad.AdSDK.showRewarded(4)"), 0);
}

}  // namespace
