// The SDL2_mixer engine on SDL's dummy audio driver (it plays into nothing, but for real), and
// without any device at all.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MusicLoop.h"
#include "engine/backends/audio/SdlAudioEngine.h"

namespace {

namespace fs = std::filesystem;

// A second of 16-bit mono silence at 22050 Hz, as a plain WAV file.
void writeWav(const fs::path& path) {
    const std::uint32_t samples = 22050;
    const std::uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // WAV numbers are little-endian, so the low byte goes first whatever the machine's own order:
    // 22050 (0x5622) is written as 22 56 00 00.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    out << "RIFF";
    // The RIFF size counts all that follows it: 4 bytes of "WAVE", 24 of the format chunk with its
    // header, 8 of the data header, then the samples. Here that is 36 + 44100 = 44136.
    u32(36 + dataBytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(22050);
    // Bytes per second, then bytes per frame and bits per sample. The three must agree with the
    // rate and the mono channel above: 22050 frames of 2 bytes make 44100.
    u32(22050 * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(dataBytes);
    out << std::string(dataBytes, '\0');
}

// Gives each test its own resource folder with one playable and one broken sound, a captured log
// and the dummy driver. The tests create the engine themselves, after SetUp, so it opens under
// these settings and is gone again before TearDown removes the files.
class SdlAudioEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        // The sink captures this fixture, so TearDown has to put the previous one back before the
        // fixture is destroyed.
        previousSink = engine::setLogSink([this](const std::string& l) { logLines.push_back(l); });
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() /
               ("zelvonic-audio-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "res/sound");
        writeWav(root / "res/sound/tick.wav");
        std::ofstream(root / "res/sound/broken.wav") << "this is no sound";
        previousRoot = engine::FileUtils::instance().getResourceRoot();
        engine::FileUtils::instance().setResourceRoot(root.string());
        // SDL reads this variable when it opens the audio, so it has to be set before an engine is
        // constructed.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        engine::FileUtils::instance().setResourceRoot(previousRoot);
        engine::setLogSink(previousSink);
        fs::remove_all(root);
    }

    // Counts log lines, not occurrences, so a result of 1 shows that a message was logged once
    // however often its cause came up.
    int linesWith(const std::string& part) const {
        return static_cast<int>(std::count_if(logLines.begin(), logLines.end(), [&](auto& l) {
            return l.find(part) != std::string::npos;
        }));
    }

    fs::path root;
    std::string previousRoot;
    std::vector<std::string> logLines;
    engine::LogSink previousSink;
};

TEST_F(SdlAudioEngineTest, EffectsPlayWithTheirOwnIdsAndStopByThem) {
    engine::SdlAudioEngine audio;
    ASSERT_TRUE(audio.hasDevice()) << (logLines.empty() ? "" : logLines.front());
    audio.preloadEffect("res/sound/tick.wav");
    // Looped, so it is still playing when stopEffect is called with its id.
    const int first = audio.playEffect("res/sound/tick.wav", true, 1.0f, -0.5f, 0.5f);
    const int second = audio.playEffect("res/sound/tick.wav", false, 2.0f);  // pitch ignored
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    audio.stopEffect(first);
    audio.stopEffect(first);  // already stopped: ignored
    audio.stopEffect(12345);  // never played: ignored
    EXPECT_TRUE(logLines.empty()) << logLines.front();
}

TEST_F(SdlAudioEngineTest, EveryChannelBusyDropsTheNextEffectUntilTheyStop) {
    engine::SdlAudioEngine audio;
    ASSERT_TRUE(audio.hasDevice());
    // Looped effects do not end by themselves, so each one holds its channel and the next request
    // finds none free and gets 0.
    for (int i = 0; i < engine::SdlAudioEngine::kChannels; ++i)
        ASSERT_GT(audio.playEffect("res/sound/tick.wav", true), 0) << i;
    EXPECT_EQ(audio.playEffect("res/sound/tick.wav", true), 0);
    audio.stopAllEffects();
    EXPECT_GT(audio.playEffect("res/sound/tick.wav"), 0);
}

TEST_F(SdlAudioEngineTest, MissingAndBrokenFilesAreLoggedOnceAndStaySilent) {
    engine::SdlAudioEngine audio;
    ASSERT_TRUE(audio.hasDevice());
    // Over the three rounds none.mp3 is asked for six times, by preload and by play, and still may
    // be logged only once.
    for (int i = 0; i < 3; ++i) {
        audio.preloadEffect("res/sound/none.mp3");
        EXPECT_EQ(audio.playEffect("res/sound/none.mp3"), 0);
        EXPECT_EQ(audio.playEffect("res/sound/broken.wav"), 0);
        audio.playBackgroundMusic("res/sound/gone.mp3", true);
    }
    EXPECT_EQ(linesWith("no sound file 'res/sound/none.mp3'"), 1);
    EXPECT_EQ(linesWith("cannot decode the sound file"), 1);
    // Counted by file name as well, so that no second message in other words slips through for the
    // same file.
    EXPECT_EQ(linesWith("res/sound/broken.wav"), 1);
    EXPECT_EQ(linesWith("no sound file 'res/sound/gone.mp3'"), 1);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // Good files still play after bad ones.
    EXPECT_GT(audio.playEffect("res/sound/tick.wav"), 0);
}

TEST_F(SdlAudioEngineTest, MusicPlaysUntilStoppedOrEnded) {
    engine::SdlAudioEngine audio;
    ASSERT_TRUE(audio.hasDevice());
    audio.playBackgroundMusic("res/sound/tick.wav", true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.playBackgroundMusic("res/sound/tick.wav", true);  // replaces, still one track
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.stopBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // Leaves both a track and a looping effect running, so that end() has something of each kind
    // to shut down.
    audio.playBackgroundMusic("res/sound/tick.wav", false);
    audio.playEffect("res/sound/tick.wav", true);
    audio.end();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // After end() sounds load again on demand.
    EXPECT_GT(audio.playEffect("res/sound/tick.wav"), 0);
}

// The dummy driver plays in real time, so a second-long track that does not loop ends a
// second after it starts, unless it is held.
TEST_F(SdlAudioEngineTest, PausedMusicHoldsItsPlaceUntilResumed) {
    engine::SdlAudioEngine audio;
    ASSERT_TRUE(audio.hasDevice());
    audio.pauseAll();
    audio.playBackgroundMusic("res/sound/tick.wav", false);  // starts held
    // Longer than the one-second track: had it not been held, it would be over by now.
    SDL_Delay(1500);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.resumeAll();
    // Polls for up to ten seconds instead of sleeping a fixed time, since a loaded machine may
    // finish the track late. A track that never ends fails the check below.
    for (int waited = 0; waited < 10000 && audio.isBackgroundMusicPlaying(); waited += 50)
        SDL_Delay(50);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(SdlAudioEngineTest, WithoutADeviceItRunsSilentAndSaysSoOnce) {
    // Overrides the dummy driver from SetUp with a name SDL does not know, so opening the device
    // fails.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    engine::SdlAudioEngine audio;
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_EQ(linesWith("runs silent"), 1);
    audio.preloadEffect("res/sound/tick.wav");
    EXPECT_EQ(audio.playEffect("res/sound/tick.wav", true), 0);
    audio.playBackgroundMusic("res/sound/tick.wav", true);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.stopEffect(1);
    audio.stopAllEffects();
    audio.end();
    // Missing files are still named, so a silent machine shows what the game lacks.
    audio.playEffect("res/sound/none.mp3");
    audio.playEffect("res/sound/none.mp3");
    EXPECT_EQ(linesWith("no sound file 'res/sound/none.mp3'"), 1);
    // The silent notice and the one missing file: none of the other calls above may add a line.
    EXPECT_EQ(logLines.size(), 2u);
}

TEST(SdlAudioMusicCursorTest, TheMusicPlaysFromItsStartThenRoundItsLoop) {
    // One letter is one frame of one byte, so the output spells the order in which frames were
    // played.
    const std::string samples = "abcdefgh";
    const struct {
        std::size_t loopStart, loopEnd;
        bool isLooping;
        std::string heard;  // 12 frames, '.' silence
        bool hasMore;
    } cases[] = {
        {2, 6, true, "abcdefcdefcd", true},    // a loop inside the file
        {0, 8, true, "abcdefghabcd", true},    // the whole file
        {2, 6, false, "abcdefgh....", false},  // once, whatever loop it names
        {5, 5, true, "abcde.......", false},   // an empty loop ends it
    };
    for (const auto& c : cases) {
        engine::SdlAudioEngine::MusicCursor cursor{8, c.loopStart, c.loopEnd, c.isLooping, 0};
        // Filled with '?' first, so a byte that fill leaves unwritten shows up in the comparison.
        std::string out(12, '?');
        // In two pulls, so the place carries over from one to the next.
        const auto* in = reinterpret_cast<const unsigned char*>(samples.data());
        auto* to = reinterpret_cast<unsigned char*>(out.data());
        cursor.fill(in, 1, to, 5, '.');
        // For the loop 2..6 the first pull gives "abcde" and this one "fcdefcd": it plays up to
        // frame 6, which is not itself heard, and goes back to frame 2.
        const bool hasMore = cursor.fill(in, 1, to + 5, 7, '.');
        EXPECT_EQ(out, c.heard) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(hasMore, c.hasMore) << c.loopStart << ".." << c.loopEnd;
    }
}

// The game's own music, decoded by SDL_mixer as the game decodes it: the loop it names joins
// its end to its start with the music that follows there, so the seam has neither a gap nor
// a jump.
TEST_F(SdlAudioEngineTest, TheGamesMusicLoopsSeamlesslyAsTheMixerDecodesIt) {
    const std::string path = std::string(RESOURCE_DIR) + "/res/sound/background.mp3";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::string problem;
    const auto named = engine::readMusicLoop(bytes, problem);
    ASSERT_TRUE(named) << "the music names no loop, so it loops whole and pauses at the seam "
                       << problem;
    engine::SdlAudioEngine audio;  // opens the mixer
    ASSERT_TRUE(audio.hasDevice());
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // Asks what the mixer really opened. The sample arithmetic below holds only for 16-bit samples
    // in the machine's byte order.
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    ASSERT_EQ(format, AUDIO_S16SYS);
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    const auto* samples = reinterpret_cast<const std::int16_t*>(chunk->abuf);
    // The chunk's length is in bytes, and a frame is one 2-byte sample per channel, so 4 bytes in
    // stereo.
    const auto frames = static_cast<std::int64_t>(chunk->alen) / (2 * channels);
    // The decoded chunk is at the mixer's rate, so the loop points have to be converted to that
    // rate too.
    const engine::MusicLoop loop = named->atRate(rate);
    const std::int64_t end = loop.start + loop.length;
    const std::int64_t span = rate / 20;  // 50 ms either side of the seam
    // These bounds keep the reads below inside the chunk, from loop.start - span up to end + span
    // - 1.
    ASSERT_GT(loop.length, 0);
    ASSERT_GE(loop.start, span);
    ASSERT_LE(end + span, frames);
    int largestDifference = 0, loudest = 0;
    // Compares the music around the loop's end with the music around its start, frame by frame.
    // Negative k is the approach to the seam and the rest is what follows it; if both match,
    // jumping from end to start goes unheard.
    for (std::int64_t k = -span; k < span; ++k) {
        for (int c = 0; c < channels; ++c) {
            const int past = samples[(end + k) * channels + c];
            const int round = samples[(loop.start + k) * channels + c];
            largestDifference = std::max(largestDifference, std::abs(past - round));
            loudest = std::max(loudest, std::abs(round));
        }
    }
    Mix_FreeChunk(chunk);
    // Silence would match silence, so the comparison means something only if there is sound at the
    // seam.
    EXPECT_GT(loudest, 1000) << "the seam falls where the music is silent";
    // About one per cent of 16-bit full scale, as two passages of a lossy MP3 do not decode to
    // identical samples.
    EXPECT_LT(largestDifference, 330) << "the music after the loop's end is not its start";
}

TEST(SdlAudioPanningTest, TheNearSideStaysFullAndTheFarSideFades) {
    const struct {
        float pan;
        int left, right;
    } cases[] = {{0, 255, 255},     {-1, 255, 0}, {1, 0, 255}, {0.5f, 128, 255},
                 {-0.5f, 255, 128}, {7, 0, 255},  {-7, 255, 0}};
    for (const auto& c : cases) {
        // At pan 0.5 the left side gets half of 255, 127.5 rounded to 128, and the right keeps
        // 255. Values beyond -1 and 1 count as the nearest end, so 7 gives the same as 1.
        const auto p = engine::SdlAudioEngine::panningFor(c.pan);
        EXPECT_EQ(p.left, c.left) << c.pan;
        EXPECT_EQ(p.right, c.right) << c.pan;
    }
}

}  // namespace
