// The AudioEngine on SDL2_mixer, for the desktop. Effects are decoded once (Mix_LoadWAV of the
// file FileUtils finds) and kept until end(); each play takes a free mixer channel, with its
// pan (Mix_SetPanning) and gain (Mix_Volume). Only the recorded pitch is played: any other
// pitch plays at pitch 1. Background music streams from its file (Mix_LoadMUS), one track at a
// time.
//
// Without an audio device it runs silent: one log line says so and every call is a no-op.
// A sound file that is missing or will not decode is logged once and then ignored.
//
// It opens SDL's audio subsystem itself and closes it when destroyed. Whoever makes it owns it
// (the desktop shell hands it to engine::setAudioEngine); use it on the main thread only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/AudioEngine.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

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
    void stopBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    void end() override;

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

    // The full path of a sound, or empty (logged once) when it is nowhere.
    std::string locate(const std::string& file);
    Mix_Chunk* chunkFor(const std::string& file);
    void complainOnce(const std::string& file, const std::string& what);

    bool isOpen = false;
    std::map<std::string, Mix_Chunk*> chunks;  // by resource name; nullptr: it failed
    Mix_Music* music = nullptr;
    std::vector<int> channelOwner;  // the effect id each channel last played
    int lastEffectId = 0;
    std::set<std::string> complainedAbout;
};

}  // namespace engine
