// Sound: short effects (several at once, each with an id) and one background music track.
// Backends: SDL2_mixer for the desktop, Web Audio in the browser, and RecordingAudioEngine,
// which plays nothing and notes each call for tests and the headless runner. File names are
// resource names ("res/sound/drop.mp3"). The engine owns the engine in use (see
// audioEngine()); callers hold a reference only for the length of a call.
//
// A sound whose file is still on its way (ResourceArrival) is skipped, and music asked for
// then starts once its file has arrived, unless it was stopped or replaced before.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AudioEngine {
  public:
    AudioEngine();
    virtual ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    virtual void preloadEffect(const std::string& file) = 0;
    // Returns the effect's id for stopEffect; 0 when it could not be played. Pitch 1 is the
    // recorded pitch, pan runs from -1 (left) to 1 (right), gain from 0 to 1.
    int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                   float gain = 1.0f);
    virtual void stopEffect(int id) = 0;  // an unknown or finished id is ignored
    virtual void stopAllEffects() = 0;

    // Replaces any music playing.
    void playBackgroundMusic(const std::string& file, bool loop = false);
    void stopBackgroundMusic();
    virtual bool isBackgroundMusicPlaying() const = 0;

    // Holds every sound where it is (the app is in the background), and lets them go on.
    // What is started while held waits too.
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;

    virtual void end() = 0;  // stops everything and frees the loaded sounds

  protected:
    virtual int startEffect(const std::string& file, bool loop, float pitch, float pan,
                            float gain) = 0;
    virtual void startBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void haltBackgroundMusic() = 0;

  private:
    struct Music {
        std::string file;
        bool loop = false;
    };
    std::optional<Music> awaitedMusic;  // asked for before its file arrived
    int arrivalListener = 0;
};

// One call to the audio engine, as the recording engine notes it.
struct AudioCall {
    enum class Kind {
        PreloadEffect,
        PlayEffect,
        StopEffect,
        StopAllEffects,
        PlayBackgroundMusic,
        StopBackgroundMusic,
        PauseAll,
        ResumeAll,
        End
    };
    Kind kind = Kind::PlayEffect;
    std::string file;        // preload and play calls
    bool isLooping = false;  // play calls
    float pitch = 1.0f;
    float pan = 0.0f;
    float gain = 1.0f;
    int effectId = 0;  // the id playEffect returned, or the one stopEffect was given

    bool operator==(const AudioCall&) const = default;
};

// "playEffect", "stopBackgroundMusic", ...: the method's name, for printing.
const char* audioCallName(AudioCall::Kind kind);

// Plays nothing. Effect ids count up from 1; music counts as playing from its start until it
// is stopped (the recording has no time, so it never finishes by itself). Queries are not
// recorded.
class RecordingAudioEngine final : public AudioEngine {
  public:
    void preloadEffect(const std::string& file) override;
    void stopEffect(int id) override;
    void stopAllEffects() override;
    bool isBackgroundMusicPlaying() const override { return isMusicPlaying; }
    void pauseAll() override;
    void resumeAll() override;
    void end() override;

    const std::vector<AudioCall>& getCalls() const { return calls; }
    void clear() { calls.clear(); }

  private:
    int startEffect(const std::string& file, bool loop, float pitch, float pan,
                    float gain) override;
    void startBackgroundMusic(const std::string& file, bool loop) override;
    void haltBackgroundMusic() override;

    std::vector<AudioCall> calls;
    int lastEffectId = 0;
    bool isMusicPlaying = false;
};

// The engine in use (a RecordingAudioEngine until one is installed). The engine owns it.
AudioEngine& audioEngine();
void setAudioEngine(std::unique_ptr<AudioEngine> engine);

}  // namespace engine
