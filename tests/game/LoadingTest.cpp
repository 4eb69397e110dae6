// Start-up: the resolution policy, the loading screen's stages, and when the game opens.
#include "LoadingScene.h"
#include "engine/AudioEngine.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class LoadingTest : public GameFixture {
  protected:
    LoadingScene* loading() {
        return dynamic_cast<LoadingScene*>(engine::Director::instance().getRunningScene());
    }
};

TEST_F(LoadingTest, TallerScreensKeepTheWidthOthersTheHeight) {
    struct Case {
        engine::Size frame;
        engine::Size visible;
    };
    const Case cases[] = {
        {{720, 1280}, {720, 1280}},   // exactly 9:16: fixed height
        {{1080, 2400}, {720, 1600}},  // taller: fixed width
        {{1200, 1600}, {960, 1280}},  // wider: fixed height
    };
    for (const Case& k : cases) {
        makeRunner(7);
        RunnerOptions options;
        std::ostringstream sink;
        options.resourceDir = RESOURCE_DIR;
        options.frameSize = k.frame;
        runner = std::make_unique<Runner>(options, sink);
        run("start");
        const auto& d = engine::Director::instance();
        EXPECT_FLOAT_EQ(d.getVisibleSize().width, k.visible.width)
            << k.frame.width << "x" << k.frame.height;
        EXPECT_FLOAT_EQ(d.getVisibleSize().height, k.visible.height)
            << k.frame.width << "x" << k.frame.height;
    }
}

TEST_F(LoadingTest, NineStagesPreloadAsTheBarPassesTheirMarks) {
    run("start\nadvance 0.1");
    ASSERT_NE(loading(), nullptr);
    loading()->loadRes(10.0f);  // exactly 10 % does not run stage 1
    EXPECT_EQ(loading()->loadStage, 0);
    loading()->loadRes(10.001f);
    EXPECT_EQ(loading()->loadStage, 1);
    run("advance 2");  // 2.1 s: 42 %
    EXPECT_EQ(loading()->loadStage, 4);
    // A slow frame passing several marks runs all their stages at once, in order.
    loading()->loadRes(95);
    EXPECT_EQ(loading()->loadStage, 9);
    const auto state = dump();
    std::vector<std::string> preloads;
    for (const auto& call :
         static_cast<engine::RecordingAudioEngine&>(engine::audioEngine()).getCalls()) {
        if (call.kind == engine::AudioCall::Kind::PreloadEffect) preloads.push_back(call.file);
    }
    EXPECT_EQ(preloads.size(), 23u);
    EXPECT_EQ(preloads.back(), "res/sound/good_6.mp3");
    EXPECT_EQ(state["scene"], "loading");
}

TEST_F(LoadingTest, TheGameOpensAfterFiveAndAHalfSecondsOnceTheAdServiceIsReady) {
    run("platform sdk-ready 0\nadvance 5.4");
    EXPECT_EQ(loading()->loadingBar->getPercent(), 100);  // full from 5 s on
    run("advance 2");
    EXPECT_EQ(dump()["scene"], "loading");
    run("platform sdk-ready 1\nadvance 0.05");
    EXPECT_EQ(dump()["scene"], "game");
}

TEST_F(LoadingTest, TheGameOpensAnywayWhenTheAdServiceNeverAnswers) {
    run("platform sdk-ready 0\nadvance 14.9");
    EXPECT_EQ(dump()["scene"], "loading");
    run("advance 0.2");
    const auto state = dump();
    EXPECT_EQ(state["scene"], "game");
    EXPECT_NE(std::find(state["log"].begin(), state["log"].end(),
                        "The advertisement service is not ready after 15 s; opening the game"),
              state["log"].end());
}

TEST_F(LoadingTest, BackgroundDuringLoadingSavesAndAsksNothing) {
    run("platform background-ready 1\nadvance 1\nbackground\nwallclock 10\nforeground\nadvance "
        "0.1");
    const auto state = dump();
    EXPECT_EQ(state["store"].count("savedScore"), 0u);
    EXPECT_TRUE(state["events"].empty());
}

TEST_F(LoadingTest, ComingBackAfterMoreThanTwoSecondsAsksForTheBackgroundAd) {
    openGame();
    run("platform background-ready 1");
    dump();
    run("background\nwallclock 2\nforeground");
    EXPECT_TRUE(dump()["events"].empty());
    run("background\nwallclock 3\nforeground");
    const auto state = dump();
    EXPECT_EQ(state["events"],
              (std::vector<std::string>{"interstitial_ShSh", "interstitial_SuSh"}));
    EXPECT_EQ(state["store"].count("savedScore"), 1u);
}

TEST_F(LoadingTest, AllSoundIsHeldInTheBackgroundAndGoesOnOnReturn) {
    run("store isMute_music false");
    openGame();
    runner->advance(0.05);
    dump();
    run("background");
    auto state = dump();
    EXPECT_EQ(state["music"], (std::vector<std::string>{"pause"}));
    EXPECT_EQ(state["sounds"], (std::vector<std::string>{"pause"}));
    run("wallclock 1\nforeground");
    state = dump();
    EXPECT_EQ(state["music"], (std::vector<std::string>{"resume"}));
    EXPECT_EQ(state["sounds"], (std::vector<std::string>{"resume"}));
    // A return with no trip before it has nothing to let go.
    run("foreground");
    EXPECT_TRUE(dump()["music"].empty());
}

}  // namespace
