// The desktop platform side: it behaves like a real one, with house ads that report back
// through the game's callbacks.
#include <vector>

#include "engine/KeyValueStore.h"
#include "engine/Label.h"
#include "engine/StaticCalls.h"
#include "platform/BestGames.h"
#include "platform/DesktopPlatformSide.h"
#include "platform/HouseAd.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class DesktopPlatformTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        run("store hasOpen true\nstore tutorialFinished true\nstore item_tip 0");
        platform = std::make_unique<DesktopPlatformSide>("9.8.7");
        platform->install();  // in place of the runner's scripted side
        run("start");
    }
    void TearDown() override {
        runner.reset();
        platform.reset();
    }

    HouseAd* houseAd() {
        for (const auto& child : engine::Director::instance().getRunningScene()->getChildren()) {
            if (auto* ad = dynamic_cast<HouseAd*>(child.get())) return ad;
        }
        return nullptr;
    }

    std::unique_ptr<DesktopPlatformSide> platform;
};

TEST_F(DesktopPlatformTest, TheServiceIsReadyOnceStartedAndTheOpeningAdFollows) {
    run("advance 6");
    ASSERT_NE(pGameScene, nullptr);  // the loading screen started the service and went on
    EXPECT_TRUE(engine::staticCalls().callBool("com/game/ad/AdSDK", "isRewardedReady", "()Z"));
    run("advance 1.1");  // the first interstitial "loads" and the opening ad break begins
    EXPECT_EQ(game().snapshot().lastAd, AdKind::Opening);
    run("advance 1.5");  // the break ends and asks for the interstitial: a house ad
    ASSERT_NE(houseAd(), nullptr);
    run("advance 3.1");
    EXPECT_EQ(houseAd(), nullptr);
}

// The panel picture's title ribbon covers its top 74 points; its dark well is inset by 22 at the
// sides and ends 32 above the picture's bottom (its shadow below).
TEST_F(DesktopPlatformTest, TheHouseAdKeepsItsPiecesInItsPanelBelowTheRibbon) {
    run("advance 6");
    engine::staticCalls().callVoid("com/game/ad/AdSDK", "showRewarded", "(I)V", 4);
    HouseAd* ad = houseAd();
    ASSERT_NE(ad, nullptr);
    const engine::Node* panel = ad->getChildByName("panel");
    ASSERT_NE(panel, nullptr);
    const engine::Rect box = panel->getBoundingBox();
    const engine::Rect well(box.minX() + 22, box.minY() + 32, box.size.width - 44,
                            box.size.height - 74 - 32);
    std::vector<engine::Rect> pieces;
    for (const char* name : {"logo", "line", "countdown"}) {
        const engine::Node* piece = ad->getChildByName(name);
        ASSERT_NE(piece, nullptr) << name;
        if (const auto* label = dynamic_cast<const engine::Label*>(piece)) {
            EXPECT_TRUE(label->hasFont()) << name << " is measured without its font";
        }
        const engine::Rect r = piece->getBoundingBox();
        EXPECT_GE(r.minX(), well.minX()) << name;
        EXPECT_LE(r.maxX(), well.maxX()) << name;
        EXPECT_GE(r.minY(), well.minY()) << name;
        EXPECT_LE(r.maxY(), well.maxY()) << name << " reaches into the ribbon";
        for (const engine::Rect& other : pieces)
            EXPECT_TRUE(r.maxY() <= other.minY() || other.maxY() <= r.minY())
                << name << " overlaps";
        pieces.push_back(r);
    }
    ad->close(false);
}

TEST_F(DesktopPlatformTest, ARewardedHouseAdPaysOnlyWhenWatchedToTheEnd) {
    run("advance 6");
    game().setPendingReward(RewardKind::Hint);
    engine::staticCalls().callVoid("com/game/ad/AdSDK", "showRewarded", "(I)V", 4);
    ASSERT_NE(houseAd(), nullptr);
    houseAd()->close(false);  // closed early
    EXPECT_EQ(game().snapshot().itemTip, 0);
    engine::staticCalls().callVoid("com/game/ad/AdSDK", "showRewarded", "(I)V", 4);
    run("advance 3.2");
    EXPECT_EQ(houseAd(), nullptr);
    EXPECT_EQ(game().snapshot().itemTip, 5);
}

// A live platform side's sharing and leaderboard get the result panel's buttons.
TEST_F(DesktopPlatformTest, ShareAndTheLeaderboardReachALivePlatformSidesOwnHandlers) {
    std::vector<std::string> heard;
    platform->side.onShare = [&](int score) { heard.push_back("share " + std::to_string(score)); };
    platform->side.onShowLeaderboard = [&] { heard.push_back("leaderboard"); };
    platform->side.onSubmitScore = [&](int best) {
        heard.push_back("best " + std::to_string(best));
    };
    run("advance 6");
    changeGame([&](rules::Game& v) { v.score = 321; });
    run("press gameover nod_middle/btn_share\npress gameover nod_middle/btn_rank");
    changeGame([&](rules::Game& v) { v.highScore = 400; });
    game().gameOver();
    EXPECT_EQ(heard, (std::vector<std::string>{"share 321", "leaderboard", "best 400"}));
}

TEST_F(DesktopPlatformTest, TheBestGamesOnTheDeviceKeepTheFiveBestOneAPlaceAGame) {
    const struct {
        BestGame game;
        std::vector<int> scores;  // the list after it, best first
    } steps[] = {
        {{120, 1, 20000}, {120}},
        {{300, 2, 20000}, {300, 120}},
        {{120, 3, 20001}, {300, 120, 120}},  // a tie goes after the older game
        {{80, 4, 20001}, {300, 120, 120, 80}},
        {{500, 5, 20002}, {500, 300, 120, 120, 80}},
        {{10, 6, 20002}, {500, 300, 120, 120, 80}},    // not among the best
        {{90, 7, 20002}, {500, 300, 120, 120, 90}},    // the fifth gives way
        {{700, 7, 20002}, {700, 500, 300, 120, 120}},  // revived: the same game, higher
        {{50, 5, 20002}, {700, 500, 300, 120, 120}},   // a lower end of a listed game: kept
    };
    for (const auto& step : steps) {
        recordBestGame(step.game);
        std::vector<int> scores;
        for (const BestGame& g : bestGames())
            scores.push_back(g.score);
        EXPECT_EQ(scores, step.scores)
            << "after " << step.game.score << " in game " << step.game.round;
    }
    EXPECT_EQ(bestGames()[3], (BestGame{120, 1, 20000}));
    // A place another build left broken is skipped, not shown.
    engine::keyValueStore().setInt("bestGame.2.score", -4);
    EXPECT_EQ(bestGames().size(), 4u);
}

TEST_F(DesktopPlatformTest, TheDeviceIdIsMadeOnceAndKept) {
    const std::string first = platform->side.answers.deviceId;
    EXPECT_EQ(first.rfind("desktop-", 0), 0u);
    DesktopPlatformSide again("9.8.7");
    again.install();
    EXPECT_EQ(again.side.answers.deviceId, first);
    platform->install();
    EXPECT_EQ(engine::staticCalls().callString("com/game/zelvonic/AppActivity", "getAppVersionName",
                                               "()Ljava/lang/String;"),
              "9.8.7");
}

}  // namespace
