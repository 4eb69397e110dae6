/*
 * Decides whether a sound can start yet and leaves the playing to a backend. The public play
 * methods ask ResourceArrival for the file; a present one goes on to startEffect() or
 * startBackgroundMusic(), while missing music is kept in `awaitedMusic` until the arrival listener
 * sees its file. At most one track waits at a time. The recording backend turns each call it gets
 * into an AudioCall, and the service slot gives access to the engine in use.
 */
#include "AudioEngine.h"

#include <algorithm>

#include "ResourceArrival.h"
#include "ServiceSlot.h"

namespace engine {

// The listener captures `this`, so the destructor must take it off. It acts only when the awaited
// file is among those that arrived; other arrivals leave the wait as it is.
AudioEngine::AudioEngine() {
    arrivalListener = ResourceArrival::instance().addListener([this](const auto& files) {
        if (!awaitedMusic ||
            std::find(files.begin(), files.end(), awaitedMusic->file) == files.end())
            return;
        // Copied first, because the reset destroys the file name the start still needs.
        const Music music = *awaitedMusic;
        awaitedMusic.reset();
        startBackgroundMusic(music.file, music.loop);
    });
}

AudioEngine::~AudioEngine() {
    ResourceArrival::instance().removeListener(arrivalListener);
}

int AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan,
                            float gain) {
    // Missing effects are not queued, and since the check sits before startEffect(), a recording
    // engine notes no call for them.
    if (!ResourceArrival::instance().isPresent(file)) return 0;  // it has not come yet
    return startEffect(file, loop, pitch, pan, gain);
}

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    if (!ResourceArrival::instance().isPresent(file)) {
        // What played stops now, as a new track replaces it; this one starts when it is here.
        if (isBackgroundMusicPlaying()) haltBackgroundMusic();
        // Replaces an earlier wait: ask for a.mp3, then b.mp3, with neither here, and only b.mp3
        // starts, once it arrives.
        awaitedMusic = Music{file, loop};
        return;
    }
    // Drops an older request, whose late arrival would otherwise replace this track.
    awaitedMusic.reset();
    startBackgroundMusic(file, loop);
}

void AudioEngine::stopBackgroundMusic() {
    // Without this, a track still on its way would start after the stop.
    awaitedMusic.reset();
    haltBackgroundMusic();
}

namespace {
AudioCall callOf(AudioCall::Kind kind) {
    AudioCall call;
    call.kind = kind;
    return call;
}
}  // namespace

const char* audioCallName(AudioCall::Kind kind) {
    switch (kind) {
        case AudioCall::Kind::PreloadEffect:
            return "preloadEffect";
        case AudioCall::Kind::PlayEffect:
            return "playEffect";
        case AudioCall::Kind::StopEffect:
            return "stopEffect";
        case AudioCall::Kind::StopAllEffects:
            return "stopAllEffects";
        case AudioCall::Kind::PlayBackgroundMusic:
            return "playBackgroundMusic";
        case AudioCall::Kind::StopBackgroundMusic:
            return "stopBackgroundMusic";
        case AudioCall::Kind::PauseAll:
            return "pauseAll";
        case AudioCall::Kind::ResumeAll:
            return "resumeAll";
        case AudioCall::Kind::End:
            return "end";
    }
    // Reached only by a value outside the enum, as each kind returns above.
    return "unknown";
}

void RecordingAudioEngine::preloadEffect(const std::string& file) {
    AudioCall call = callOf(AudioCall::Kind::PreloadEffect);
    call.file = file;
    calls.push_back(std::move(call));
}

int RecordingAudioEngine::startEffect(const std::string& file, bool loop, float pitch, float pan,
                                      float gain) {
    // Incremented before use, so the first id is 1 and 0 stays free for an effect that was not
    // played.
    const int id = ++lastEffectId;
    calls.push_back({AudioCall::Kind::PlayEffect, file, loop, pitch, pan, gain, id});
    return id;
}

void RecordingAudioEngine::stopEffect(int id) {
    AudioCall call = callOf(AudioCall::Kind::StopEffect);
    call.effectId = id;
    calls.push_back(std::move(call));
}

void RecordingAudioEngine::stopAllEffects() {
    calls.push_back(callOf(AudioCall::Kind::StopAllEffects));
}

void RecordingAudioEngine::startBackgroundMusic(const std::string& file, bool loop) {
    calls.push_back(
        {.kind = AudioCall::Kind::PlayBackgroundMusic, .file = file, .isLooping = loop});
    isMusicPlaying = true;
}

void RecordingAudioEngine::haltBackgroundMusic() {
    calls.push_back(callOf(AudioCall::Kind::StopBackgroundMusic));
    isMusicPlaying = false;
}

void RecordingAudioEngine::pauseAll() {
    calls.push_back(callOf(AudioCall::Kind::PauseAll));
}

void RecordingAudioEngine::resumeAll() {
    calls.push_back(callOf(AudioCall::Kind::ResumeAll));
}

void RecordingAudioEngine::end() {
    calls.push_back(callOf(AudioCall::Kind::End));
    isMusicPlaying = false;
}

using AudioEngineSlot = ServiceSlot<AudioEngine, RecordingAudioEngine>;

AudioEngine& audioEngine() {
    return AudioEngineSlot::get();
}

void setAudioEngine(std::unique_ptr<AudioEngine> engine) {
    AudioEngineSlot::set(std::move(engine));
}

}  // namespace engine
