// Start-up: the resolution policy, the loading screen's stages, and when the game opens, also
// while resources are still on their way.
#include "LoadingScene.h"
#include "ResourceNames.h"
#include "engine/AudioEngine.h"
#include "engine/ResourceArrival.h"
#include "support/GameFixture.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

using gametest::GameFixture;

namespace {

class LoadingTest : public GameFixture {
  protected:
    void TearDown() override {
        GameFixture::TearDown();
        arrival.clear();
    }
    LoadingScene* loading() {
        return dynamic_cast<LoadingScene*>(engine::Director::instance().getRunningScene());
    }
    // The line under the bar, or "" while there is none.
    std::string arrivalLine() {
        const engine::Label* text = loading() ? loading()->arrivalText : nullptr;
        return text && text->isVisible() ? text->getString() : std::string();
    }
    engine::ResourceArrival& arrival = engine::ResourceArrival::instance();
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

namespace {

// As the web page announces them: what the game screen needs, and what it opens without.
void announce(engine::ResourceArrival& arrival) {
    arrival.expect("game", {ResourceNames::mainLayout, "res/image/KUAI.plist"}, 1000);
    arrival.expect("late", {ResourceNames::backgroundMusic, ResourceNames::gameOverSound}, 500);
}

TEST_F(LoadingTest, OnASlowLinkTheBarWaitsForTheGameScreensFilesAndSaysSo) {
    announce(arrival);
    run("store hasOpen true\nstore isMute_music false\nstart\nadvance 1");
    arrival.setReceived("game", 100);
    run("advance 6");
    EXPECT_EQ(dump()["scene"], "loading");
    EXPECT_EQ(loading()->loadStage, 0);  // the stages read files: they wait too
    EXPECT_FLOAT_EQ(loading()->loadingBar->getPercent(), 10);
    EXPECT_EQ(arrivalLine(), "Downloading... 10%");
    arrival.setStalled("game", true);
    run("advance 0.05");
    EXPECT_EQ(arrivalLine(), "Waiting for the network...");
    arrival.setStalled("game", false);
    arrival.setReceived("game", 1000);
    run("advance 0.05");
    EXPECT_EQ(arrivalLine(), "Downloading... 100%");
    EXPECT_EQ(dump()["scene"], "loading");  // every byte, but not yet in place
    // In place: every stage runs at once and the game opens without the late files; the
    // music starts when it comes.
    arrival.arrived("game");
    run("advance 0.05");
    auto state = dump();
    EXPECT_EQ(state["scene"], "game");
    EXPECT_TRUE(state["music"].empty()) << state["music"];
    std::vector<std::string> preloads;
    for (const auto& call :
         static_cast<engine::RecordingAudioEngine&>(engine::audioEngine()).getCalls()) {
        if (call.kind == engine::AudioCall::Kind::PreloadEffect) preloads.push_back(call.file);
    }
    EXPECT_EQ(preloads.size(), 22u);  // all but the late one
    EXPECT_EQ(std::count(preloads.begin(), preloads.end(), ResourceNames::gameOverSound), 0);
    arrival.arrived("late");
    run("advance 0.05");
    EXPECT_EQ(dump()["music"], (std::vector<std::string>{"play res/sound/background.mp3"}));
}

TEST_F(LoadingTest, OnAFastLinkNothingWaitsBeyondTheBar) {
    announce(arrival);
    run("start\nadvance 0.1");
    arrival.setReceived("game", 10);  // a moment's lag at the start does not count as waiting
    run("advance 0.1");
    EXPECT_EQ(arrivalLine(), "");
    arrival.setReceived("game", 1000);
    arrival.arrived("game");
    run("advance 5.25");
    EXPECT_EQ(dump()["scene"], "loading");
    run("advance 0.1");
    EXPECT_EQ(dump()["scene"], "game");  // at 5.5 s, the late files still on their way
    EXPECT_TRUE(arrival.isAnyArriving());
}

// Files that come while the bar runs: the hidden ad notice and the stages the bar has passed
// take a frame each, and the game still opens when the bar's time is over.
TEST_F(LoadingTest, FilesThatComeWhileTheBarRunsCatchUpAFrameAtATime) {
    announce(arrival);
    run("start\nadvance 3");  // 60 %
    ASSERT_NE(loading(), nullptr);
    EXPECT_EQ(loading()->loadStage, 0);
    EXPECT_EQ(loading()->adLayout, nullptr);
    arrival.setReceived("game", 1000);
    arrival.arrived("game");
    run("frame");
    EXPECT_NE(loading()->adLayout, nullptr);
    EXPECT_EQ(loading()->loadStage, 0);
    for (int stage = 1; stage <= 6; ++stage) {
        run("frame");
        EXPECT_EQ(loading()->loadStage, stage);
    }
    run("advance 2.3");
    EXPECT_EQ(dump()["scene"], "loading");
    EXPECT_EQ(loading()->loadStage, 9);
    run("advance 0.1");
    EXPECT_EQ(dump()["scene"], "game");
}

// A recording from the web says when the files came, and the runner waits as the page did.
TEST_F(LoadingTest, TheRunnerPlaysFilesArrivingAsARecordingSaysTheyCame) {
    run("arriving game\narriving late\nstore hasOpen true\nstore isMute_music false\n"
        "start\nadvance 8");
    EXPECT_EQ(dump()["scene"], "loading");
    run("arrived game\nadvance 0.05");
    auto state = dump();
    EXPECT_EQ(state["scene"], "game");
    EXPECT_TRUE(state["music"].empty());
    run("arrived late\nframe");
    EXPECT_EQ(dump()["music"], (std::vector<std::string>{"play res/sound/background.mp3"}));
    EXPECT_FALSE(runner->runLine("arriving music", 99));
    EXPECT_NE(runner->errorMessage().find("arriving takes game or late"), std::string::npos);
}

}  // namespace

namespace {

// The web build packs the files the game screen opens without by a list of its own; a file
// missing from it would make the loading screen wait for it, one too many would never come.
TEST(WebPackages, TheLatePackageHoldsTheFilesTheGameOpensWithout) {
    std::ifstream in(std::string(RESOURCE_DIR) + "/../apps/web/CMakeLists.txt");
    ASSERT_TRUE(in) << "no apps/web/CMakeLists.txt";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto start = text.find("--late ");
    ASSERT_NE(start, std::string::npos) << "no --late list in apps/web/CMakeLists.txt";
    std::istringstream words(text.substr(start + 7));
    std::set<std::string> packed;
    for (std::string word; words >> word && word.rfind("--", 0) != 0;)
        packed.insert(word);
    const std::set<std::string> late(ResourceNames::lateFiles().begin(),
                                     ResourceNames::lateFiles().end());
    EXPECT_EQ(packed, late);
}

}  // namespace
