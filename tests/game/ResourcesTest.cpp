// Every resource the game names exists and loads cleanly: files from the code's own list, the
// frames it asks for, the events and animations it waits for, and the nodes and frame ranges
// it uses while the main flows run (a missing one is an error line in the log).
#include <unistd.h>

#include <filesystem>

#include "ResourceNames.h"
#include "engine/FileUtils.h"
#include "engine/ImageDecoder.h"
#include "engine/LayoutLoader.h"
#include "engine/PropertyList.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class ResourcesTest : public GameFixture {
  protected:
    // Error lines of the log since the last dump.
    std::vector<std::string> errors() {
        std::vector<std::string> found;
        const auto state = dump();
        for (const auto& line : state["log"]) {
            const auto text = line.get<std::string>();
            if (text.rfind("Error", 0) == 0 || text.rfind("Warning", 0) == 0) found.push_back(text);
        }
        return found;
    }

    static std::string path(const std::string& name) {
        return engine::FileUtils::instance().fullPathForFilename(name);
    }
};

TEST_F(ResourcesTest, EveryNamedFileExistsAndParses) {
    run("start");  // the resource root and search paths of the game
    namespace R = ResourceNames;
    std::vector<std::string> sheets = {R::effectSheet, R::blockSheet, R::photoSheet};
    std::vector<std::string> sounds = {
        R::backgroundMusic, R::dropSound,      R::boomSound,     R::reachHighScoreSound,
        R::addBlockSound,   R::alarmSound,     R::pauseSound,    R::restartSound,
        R::playSound,       R::timeCountSound, R::gameOverSound, R::gameOverHighScoreSound};
    for (int n = 1; n <= 6; ++n)
        sounds.push_back(R::eliminateSound(n));
    for (int n = 2; n <= 6; ++n)
        sounds.push_back(R::goodSound(n));
    for (const auto& stage : R::preloadStages()) {
        sheets.insert(sheets.end(), stage.sheets.begin(), stage.sheets.end());
        sounds.insert(sounds.end(), stage.sounds.begin(), stage.sounds.end());
    }
    for (const std::string& sheet : sheets) {
        EXPECT_TRUE(engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet)) << sheet;
    }
    // Layouts name frames of the sheets, so they come after them, as in the game.
    for (const std::string& layout :
         {R::mainLayout, R::pauseLayout, R::gameOverLayout, R::continueLayout, R::itemRewardLayout,
          R::comboLayout, R::adLayout, R::rateLayout, R::newRecordLayout, R::tipGuideLayout,
          R::returnGuideLayout, R::alarmLightLayout, R::scoreLayout, R::loadingLayout,
          R::feedbackLayout}) {
        ASSERT_FALSE(path(layout).empty()) << layout;
        engine::LayoutLoader::createNode(layout);
        engine::LayoutLoader::createTimeline(layout);
    }
    for (const std::string& sound : sounds) {
        const std::string p = path(sound);
        ASSERT_FALSE(p.empty()) << sound;
        EXPECT_GT(std::filesystem::file_size(p), 400u) << sound;
    }
    for (const std::string& image :
         {R::whiteImage, R::fingerImage, R::mask1Image, R::mask2Image, R::blastImage, R::appIcon}) {
        std::string error;
        EXPECT_TRUE(engine::imageSize(path(image), &error)) << image << ": " << error;
    }
    std::vector<std::string> particles = {R::fireworksParticle};
    for (int c = 1; c <= 5; ++c) {
        particles.insert(particles.end(),
                         {R::particleFog(c), R::particlePiece(c), R::particleStar(c)});
    }
    for (const std::string& file : particles)
        EXPECT_TRUE(engine::readPropertyList(file)) << file;
    const auto found = errors();
    EXPECT_TRUE(found.empty()) << found.front();
}

// The shells refuse a folder that could only give a black window.
TEST(ResourceFolderTest, AFolderWithoutAKeyFileIsNamedWithWhatItLacks) {
    namespace fs = std::filesystem;
    EXPECT_EQ(ResourceNames::resourceFolderProblem(RESOURCE_DIR), "");
    const fs::path folder =
        fs::temp_directory_path() / ("zelvonic-res-" + std::to_string(getpid()));
    fs::remove_all(folder);
    EXPECT_EQ(ResourceNames::resourceFolderProblem(folder.string()),
              "the resources folder '" + folder.string() + "' does not exist");
    EXPECT_NE(ResourceNames::resourceFolderProblem("").find("does not exist"), std::string::npos);
    // Each key file in turn is the one missing.
    for (const std::string& missing : ResourceNames::keyFiles()) {
        fs::remove_all(folder);
        for (const std::string& name : ResourceNames::keyFiles()) {
            if (name == missing) continue;
            fs::create_directories((folder / name).parent_path());
            fs::copy_file(fs::path(RESOURCE_DIR) / name, folder / name);
        }
        EXPECT_EQ(ResourceNames::resourceFolderProblem(folder.string()),
                  "the resources folder '" + folder.string() + "' has no " + missing);
    }
    fs::remove_all(folder);
}

TEST_F(ResourcesTest, EveryFrameTheCodeAsksForIsInItsSheets) {
    openGame();
    auto& frames = engine::SpriteFrameCache::instance();
    std::vector<std::string> names = {"PromptArrow.png", "volume_no.png", "volume_off.png",
                                      "music_no.png", "music_off.png"};
    for (int w = 1; w <= 4; ++w) {
        for (int c = 1; c <= 5; ++c)
            names.push_back(ResourceNames::blockFrame(w, c));
        names.push_back(ResourceNames::bombFrame(w));
        names.push_back("light_" + std::to_string(w) + ".png");
        names.push_back("effect_eliminate_color_0" + std::to_string(w) + "_1.png");
    }
    for (const std::string& name : names)
        EXPECT_NE(frames.getSpriteFrameByName(name), nullptr) << name;
    // A bar's pictures fill exactly its cells, so its markers stay on the cell centres while
    // the pictures change (a bomb's explosion frames included).
    for (int w = 1; w <= 4; ++w) {
        const engine::Size bar{w * 75.0f, 75};
        EXPECT_EQ(frames.getSpriteFrameByName(ResourceNames::blockFrame(w, 1))->getOriginalSize(),
                  bar);
        EXPECT_EQ(frames.getSpriteFrameByName(ResourceNames::bombFrame(w))->getOriginalSize(), bar);
        for (int j = 1; j <= 18; ++j) {
            auto frame = frames.getSpriteFrameByName(
                "effect_eliminate_color_0" + std::to_string(w) + "_" + std::to_string(j) + ".png");
            if (!frame) break;
            EXPECT_EQ(frame->getOriginalSize(), bar) << w << "_" << j;
        }
    }
}

TEST_F(ResourcesTest, EveryEventAndAnimationTheCodeWaitsForExists) {
    for (const auto& names : ResourceNames::expectedTimelineNames()) {
        auto timeline = engine::LayoutLoader::createTimeline(names.layout);
        for (const std::string& event : names.events)
            EXPECT_TRUE(timeline->hasFrameEvent(event)) << names.layout << " " << event;
        for (const std::string& animation : names.animations) {
            EXPECT_TRUE(timeline->hasAnimation(animation)) << names.layout << " " << animation;
        }
    }
}

TEST_F(ResourcesTest, TheMainFlowsFindEveryNodeAndFrameRange) {
    // The tutorial, a record game with the continue offer, a revive, the rating pop-up and
    // the feedback form, the pause menu, a restart: every node and range they use is there.
    openGame(/*tutorialDone=*/false);
    run("advance 0.5\ndrag 1 0 2\nadvance 3.5");
    changeGame([&](rules::Game& v) {
        v.score = 120;
        v.highScore = 100;
    });
    game().addScore(8);
    changeGame([&](rules::Game& v) { v.comboCount = 9; });
    setBoard(std::vector<std::string>(2, "11111111"));
    game().checkElimination();
    run("platform rewarded-ready 1\nplatform interstitial-ready 1\nplatform background-ready 1");
    setBoard(std::vector<std::string>(10, "22000000"));
    changeGame([&](rules::Game& v) { v.state = GAME_PLAYING; });
    run("advance 0.2\npress continue Node_1/Node_2/btn_rewarded\ncallback rewardedClosed "
        "1\nadvance 2");
    changeGame([&](rules::Game& v) { v.state = GAME_PLAYING; });
    run("press root ZZ/btn_return\npress root ZZ/btn_tip\ncallback interstitialLoaded\nadvance 5");
    game().onStarButton(2);
    game().onRateButton();
    run("type feedback ScrollView_1/Node_bg/Node_sug/TextField_1 hi\npress feedback "
        "ScrollView_1/Node_bg/Button_send");
    run("press root ZZ/top_right/btn_pause\npress pause nod_middle/btn_restart\nadvance 3");
    run("background\nwallclock 5\nforeground\nadvance 5");
    const auto found = errors();
    EXPECT_TRUE(found.empty()) << found.size() << " error lines, the first: " << found.front();
}

}  // namespace
