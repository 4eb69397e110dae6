// Sound through Web Audio, from the same MP3 files as the desktop (read from the packed
// resources and decoded by the browser once each). Browsers keep sound off until the player
// touches the page, so unlock() is called from the first touch; sounds asked for before that
// are skipped, music waits and starts then. pauseAll() and resumeAll() hold everything while
// the page is hidden. The music loops over the loop its file names (MusicLoop.h), sample for
// sample, as the buffer source's loop region.
#pragma once

#include "engine/AudioEngine.h"

class WebAudioEngine final : public engine::AudioEngine {
  public:
    WebAudioEngine();
    ~WebAudioEngine() override;

    // Makes the browser's audio context now, ahead of the first sound, at a time the page
    // has to spare (it is otherwise made on the first load or touch).
    static void makeContext();
    static void unlock();  // inside a touch or click handler

    void preloadEffect(const std::string& file) override;
    void stopEffect(int id) override;
    void stopAllEffects() override;
    bool isBackgroundMusicPlaying() const override;
    void pauseAll() override;
    void resumeAll() override;
    void end() override;

  protected:
    int startEffect(const std::string& file, bool loop, float pitch, float pan,
                    float gain) override;
    void startBackgroundMusic(const std::string& file, bool loop) override;
    void haltBackgroundMusic() override;
};
