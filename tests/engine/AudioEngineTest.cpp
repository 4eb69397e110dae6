// The audio interface through the recording engine: each call is noted in order with its
// arguments and effect id, defaults apply through the interface, and the music flag follows
// play, stop and end.
#include <gtest/gtest.h>

#include "engine/AudioEngine.h"

using engine::AudioCall;
using Kind = engine::AudioCall::Kind;

namespace {

// Builds an expected record. The defaults stand for arguments a call doesn't carry, so
// call(Kind::PauseAll) has an empty file, pitch 1, pan 0, gain 1 and id 0.
AudioCall call(Kind kind, std::string file = {}, bool isLooping = false, float pitch = 1.0f,
               float pan = 0.0f, float gain = 1.0f, int effectId = 0) {
    return {kind, std::move(file), isLooping, pitch, pan, gain, effectId};
}

TEST(AudioEngineTest, RecordingEngineNotesEveryCall) {
    engine::RecordingAudioEngine recording;
    // Calls go through the base reference because C++ takes default arguments from the static
    // type; this way the interface's own defaults are the ones tested.
    engine::AudioEngine& audio = recording;

    audio.preloadEffect("res/sound/drop.mp3");
    // The preload before it used up no id, so the first effect gets 1.
    EXPECT_EQ(audio.playEffect("res/sound/drop.mp3"), 1);
    EXPECT_EQ(audio.playEffect("res/sound/clear.mp3", true, 1.5f, -0.5f, 0.25f), 2);
    audio.stopEffect(2);
    // No effect has id 99, yet the request must still appear in the record.
    audio.stopEffect(99);
    audio.stopAllEffects();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.playBackgroundMusic("res/sound/theme.mp3", true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.stopBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // Music is started again so that end() has a set flag to clear.
    audio.playBackgroundMusic("res/sound/end.mp3");
    audio.pauseAll();
    audio.resumeAll();
    audio.end();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());

    // Vector equality checks length, order and every field, so a missing or extra call fails too.
    const std::vector<AudioCall> expected = {
        call(Kind::PreloadEffect, "res/sound/drop.mp3"),
        call(Kind::PlayEffect, "res/sound/drop.mp3", false, 1.0f, 0.0f, 1.0f, 1),
        call(Kind::PlayEffect, "res/sound/clear.mp3", true, 1.5f, -0.5f, 0.25f, 2),
        call(Kind::StopEffect, {}, false, 1.0f, 0.0f, 1.0f, 2),
        call(Kind::StopEffect, {}, false, 1.0f, 0.0f, 1.0f, 99),
        call(Kind::StopAllEffects),
        call(Kind::PlayBackgroundMusic, "res/sound/theme.mp3", true),
        call(Kind::StopBackgroundMusic),
        call(Kind::PlayBackgroundMusic, "res/sound/end.mp3"),
        call(Kind::PauseAll),
        call(Kind::ResumeAll),
        call(Kind::End),
    };
    EXPECT_EQ(recording.getCalls(), expected);

    // Clearing drops the records but not the id counter: after 1 and 2 comes 3.
    recording.clear();
    EXPECT_TRUE(recording.getCalls().empty());
    EXPECT_EQ(audio.playEffect("res/sound/drop.mp3"), 3);  // ids stay unique after clear
}

TEST(AudioEngineTest, CallNamesAndTheInstalledEngine) {
    EXPECT_STREQ(engine::audioCallName(Kind::PlayEffect), "playEffect");
    EXPECT_STREQ(engine::audioCallName(Kind::StopBackgroundMusic), "stopBackgroundMusic");
    EXPECT_STREQ(engine::audioCallName(Kind::End), "end");

    // Expects that a recording engine is installed before any replacement.
    EXPECT_NE(dynamic_cast<engine::RecordingAudioEngine*>(&engine::audioEngine()), nullptr);
    auto replacement = std::make_unique<engine::RecordingAudioEngine>();
    // The raw pointer is taken before the move, which leaves replacement empty; it serves only to
    // compare identity.
    auto* installed = replacement.get();
    engine::setAudioEngine(std::move(replacement));
    EXPECT_EQ(&engine::audioEngine(), installed);
    engine::setAudioEngine(nullptr);  // back to a fresh recording engine
    EXPECT_NE(&engine::audioEngine(), nullptr);
    // The reference cast throws if the engine is of another type, which fails the test as well. An
    // empty list shows that no earlier calls were carried over.
    EXPECT_TRUE(
        dynamic_cast<engine::RecordingAudioEngine&>(engine::audioEngine()).getCalls().empty());
}

}  // namespace
