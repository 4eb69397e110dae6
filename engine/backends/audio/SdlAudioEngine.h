// The AudioEngine on SDL2_mixer, for the desktop. Effects are decoded once (Mix_LoadWAV of the
// file FileUtils finds) and kept until end(); each play takes a free mixer channel, with its
// pan (Mix_SetPanning) and gain (Mix_Volume). Only the recorded pitch is played: any other
// pitch plays at pitch 1. Background music is decoded whole too (and kept, as effects are) and
// fed to the mixer by its own hook, one track at a time, so that it loops sample for sample over
// the loop its file names (MusicLoop.h), or over the whole file. pauseAll() holds every effect and
// the music where they are, until resumeAll(); what starts in between starts held.
//
// Without an audio device it runs silent: one log line says so and every call is a no-op.
// A sound file that is missing or will not decode is logged once and then ignored.
//
// It opens SDL's audio subsystem itself and closes it when destroyed. Whoever makes it owns it
// (the desktop shell hands it to engine::setAudioEngine); use it on the main thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/AudioEngine.h"

struct Mix_Chunk;

namespace engine {

class SdlAudioEngine final : public AudioEngine {
  public:
    static constexpr int kChannels = 16;  // effects playing at once; more are dropped

    SdlAudioEngine();
    ~SdlAudioEngine() override;
    SdlAudioEngine(const SdlAudioEngine&) = delete;
    SdlAudioEngine& operator=(const SdlAudioEngine&) = delete;

    bool hasDevice() const { return isOpen; }

    void preloadEffect(const std::string& file) override;
    void stopEffect(int id) override;
    void stopAllEffects() override;
    bool isBackgroundMusicPlaying() const override;
    void pauseAll() override;
    void resumeAll() override;
    void end() override;

    // The music's place in its decoded frames: it plays from the first, and a looping track
    // goes on at loopStart once it reaches loopEnd; past the end of one that does not loop,
    // silence.
    struct MusicCursor {
        std::size_t frames = 0;
        std::size_t loopStart = 0;
        std::size_t loopEnd = 0;  // one past the loop's last frame
        bool isLooping = false;
        std::size_t position = 0;

        // Writes `count` frames of `frameBytes` each to `out`, from `samples`; true while there
        // is more to play.
        bool fill(const unsigned char* samples, std::size_t frameBytes, unsigned char* out,
                  std::size_t count, unsigned char silence);
    };

    // The channel volumes for a pan from -1 (left) to 1 (right): 255 is full volume.
    struct Panning {
        int left = 255;
        int right = 255;
    };
    static Panning panningFor(float pan);

  private:
    int startEffect(const std::string& file, bool loop, float pitch, float pan,
                    float gain) override;
    void startBackgroundMusic(const std::string& file, bool loop) override;
    void haltBackgroundMusic() override;

    // The full path of a sound, or empty (logged once) when it is nowhere.
    std::string locate(const std::string& file);
    Mix_Chunk* chunkFor(const std::string& file);
    void complainOnce(const std::string& file, const std::string& what);
    // Where the decoded music loops: its file's loop, or the whole of it.
    void placeLoop(const std::string& file, const std::string& path, bool loop);
    static void feedMusic(void* engine, unsigned char* stream, int bytes);

    bool isOpen = false;
    std::map<std::string, Mix_Chunk*> chunks;  // by resource name; nullptr: it failed
    Mix_Chunk* music = nullptr;                // one of chunks; the hook reads it while it is set
    MusicCursor musicCursor;                   // the hook's alone while the hook is in
    std::size_t frameBytes = 4;
    unsigned char silence = 0;
    std::atomic<bool> isMusicDone{false};
    std::atomic<bool> isPaused{false};
    std::vector<int> channelOwner;  // the effect id each channel last played
    int lastEffectId = 0;
    std::set<std::string> complainedAbout;
};

}  // namespace engine
