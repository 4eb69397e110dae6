// Files still on their way: which are present, what a picked set still waits for, who hears of
// a bundle's arrival, and what the audio engine does with a sound that has not come yet.
#include <gtest/gtest.h>

#include "engine/AudioEngine.h"
#include "engine/ResourceArrival.h"

using engine::AudioCall;
using engine::ResourceArrival;
using Kind = engine::AudioCall::Kind;

namespace {

class ResourceArrivalTest : public testing::Test {
  protected:
    void TearDown() override { arrival.clear(); }
    ResourceArrival& arrival = ResourceArrival::instance();
};

TEST_F(ResourceArrivalTest, BundlesCountTheirBytesUntilTheirFilesArrive) {
    EXPECT_FALSE(arrival.isAnyArriving());
    EXPECT_TRUE(arrival.isPresent("res/a.png"));
    const auto all = [](const std::string&) { return true; };
    EXPECT_FALSE(arrival.progress(all).isWaiting);
    EXPECT_EQ(arrival.progress(all).share(), 1.0f);

    arrival.expect("game", {"res/a.png", "res/b.png"}, 1000);
    arrival.expect("late", {"res/music.mp3"}, 3000);
    EXPECT_FALSE(arrival.isPresent("res/a.png"));
    EXPECT_TRUE(arrival.isPresent("res/loading.png"));
    arrival.setReceived("game", 250);
    arrival.setReceived("late", 5000);  // more than it weighs: all of it
    arrival.setStalled("late", true);
    arrival.setReceived("other", 10);  // no such bundle: nothing happens

    const auto notLate = [](const std::string& file) { return file != "res/music.mp3"; };
    ResourceArrival::Progress game = arrival.progress(notLate);
    EXPECT_TRUE(game.isWaiting);
    EXPECT_FALSE(game.isStalled);  // the late bundle's stall is not the game's
    EXPECT_EQ(game.received, 250u);
    EXPECT_EQ(game.bytes, 1000u);
    EXPECT_FLOAT_EQ(game.share(), 0.25f);
    const ResourceArrival::Progress both = arrival.progress(all);
    EXPECT_TRUE(both.isStalled);
    EXPECT_EQ(both.received, 3250u);
    EXPECT_EQ(both.bytes, 4000u);

    std::vector<std::vector<std::string>> heard;
    const int id = arrival.addListener([&](const auto& files) { heard.push_back(files); });
    arrival.arrived("game");
    arrival.arrived("game");  // once only
    EXPECT_TRUE(arrival.isPresent("res/a.png"));
    EXPECT_FALSE(arrival.progress(notLate).isWaiting);
    EXPECT_TRUE(arrival.isAnyArriving());
    arrival.removeListener(id);
    arrival.arrived("late");
    EXPECT_FALSE(arrival.isAnyArriving());
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"res/a.png", "res/b.png"}}));
}

TEST_F(ResourceArrivalTest, AFileAnnouncedAgainWaitsForItsNewBundle) {
    arrival.expect("first", {"res/a.png", "res/b.png"}, 10);
    arrival.expect("second", {"res/b.png"}, 10);
    arrival.arrived("first");
    EXPECT_TRUE(arrival.isPresent("res/a.png"));
    EXPECT_FALSE(arrival.isPresent("res/b.png"));
    // A bundle announced again replaces what it held.
    arrival.expect("second", {"res/c.png"}, 10);
    EXPECT_TRUE(arrival.isPresent("res/b.png"));
    EXPECT_FALSE(arrival.isPresent("res/c.png"));
}

TEST_F(ResourceArrivalTest, ASoundNotHereIsSkippedAndItsMusicStartsOnceItComes) {
    engine::RecordingAudioEngine recording;
    engine::AudioEngine& audio = recording;
    arrival.expect("late", {"res/sound/end.mp3", "res/sound/theme.mp3"}, 100);

    EXPECT_EQ(audio.playEffect("res/sound/end.mp3"), 0);
    EXPECT_EQ(audio.playEffect("res/sound/drop.mp3"), 1);
    audio.playBackgroundMusic("res/sound/old.mp3");
    audio.playBackgroundMusic("res/sound/theme.mp3", true);  // the old one stops meanwhile
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    recording.clear();
    arrival.arrived("late");
    EXPECT_EQ(recording.getCalls(),
              (std::vector<AudioCall>{{Kind::PlayBackgroundMusic, "res/sound/theme.mp3", true}}));
    EXPECT_GT(audio.playEffect("res/sound/end.mp3"), 0);

    // Stopped, or replaced by a track that is here, before it came: it never starts.
    for (const char* then : {"stop", "replace"}) {
        arrival.expect("late", {"res/sound/theme.mp3"}, 100);
        audio.playBackgroundMusic("res/sound/theme.mp3", true);
        if (std::string(then) == "stop") {
            audio.stopBackgroundMusic();
        } else {
            audio.playBackgroundMusic("res/sound/other.mp3");
        }
        recording.clear();
        arrival.arrived("late");
        EXPECT_TRUE(recording.getCalls().empty()) << then;
    }
}

}  // namespace
