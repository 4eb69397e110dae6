/*
 * Plays effects on a fixed set of mixer channels and one music track beside them. `isOpen` is set
 * only when both SDL audio and the mixer have opened, and the calls that need the device check it
 * first. An effect goes from file name to path to cached chunk to a free channel, and its new id
 * is noted in `channelOwner`, which is how stopEffect() finds the channel again. end() stops
 * playback before it frees the sounds, and the destructor runs it before closing the mixer.
 */
#include "SdlAudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

SdlAudioEngine::SdlAudioEngine() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("SdlAudioEngine: no audio (%s); the game runs silent", SDL_GetError());
        return;
    }
    // Decoders are loaded on demand; a missing one only shows as a file that will not load.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // 1024 sample frames at 44100 Hz are about 23 ms of sound per buffer. On failure the steps
    // already done are undone here, as the destructor skips them when isOpen is false.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("SdlAudioEngine: no audio device (%s); the game runs silent", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    isOpen = true;
    Mix_AllocateChannels(kChannels);
    // One entry per mixer channel, so a channel number indexes it directly. 0 means no owner; real
    // ids start at 1.
    channelOwner.assign(kChannels, 0);
}

SdlAudioEngine::~SdlAudioEngine() {
    end();
    if (!isOpen) return;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Keyed by file, not by message: a second, different problem with the same file is not logged.
void SdlAudioEngine::complainOnce(const std::string& file, const std::string& what) {
    if (complainedAbout.insert(file).second) log("SdlAudioEngine: %s", what.c_str());
}

std::string SdlAudioEngine::locate(const std::string& file) {
    std::string path = FileUtils::instance().fullPathForFilename(file);
    if (path.empty()) complainOnce(file, "no sound file '" + file + "'; it stays silent");
    return path;
}

Mix_Chunk* SdlAudioEngine::chunkFor(const std::string& file) {
    // A stored nullptr counts as found, so a failed file returns here without another load.
    if (const auto found = chunks.find(file); found != chunks.end()) return found->second;
    Mix_Chunk* chunk = nullptr;
    if (const std::string path = locate(file); !path.empty()) {
        chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            complainOnce(file, "cannot decode the sound file '" + path + "' (" + Mix_GetError() +
                                   "); it stays silent");
        }
    }
    chunks[file] = chunk;  // a failure is remembered too, so it is not read again
    return chunk;
}

void SdlAudioEngine::preloadEffect(const std::string& file) {
    if (!isOpen) {
        locate(file);  // a silent run still says which files are missing
        return;
    }
    chunkFor(file);
}

SdlAudioEngine::Panning SdlAudioEngine::panningFor(float pan) {
    // Must come before the clamp, which lets NaN through. An infinite pan is centred as well, not
    // sent to an edge.
    if (!std::isfinite(pan)) pan = 0;
    pan = std::clamp(pan, -1.0f, 1.0f);
    // The nearer side stays at full volume; the farther one fades out towards the edge.
    const int left = pan <= 0 ? 255 : static_cast<int>(std::lround(255 * (1 - pan)));
    // For pan 0.5 the left is 255 * 0.5 = 127.5, rounded to 128, and the right 255; for -1 they
    // are 255 and 0. The clamp keeps both within the Uint8 that startEffect() casts to.
    const int right = pan >= 0 ? 255 : static_cast<int>(std::lround(255 * (1 + pan)));
    return {left, right};
}

// Returns an id above 0 for stopEffect(), or 0 when nothing was started.
int SdlAudioEngine::startEffect(const std::string& file, bool loop, float /*pitch*/, float pan,
                                float gain) {
    if (!isOpen) {
        locate(file);
        return 0;
    }
    Mix_Chunk* chunk = chunkFor(file);
    if (!chunk) return 0;
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) return 0;  // every channel busy: dropped
    if (!std::isfinite(gain)) gain = 1;
    // A channel keeps its last effect's volume, so it is set on each start. With MIX_MAX_VOLUME at
    // 128, a gain of 0.5 gives 64.
    Mix_Volume(channel,
               static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    const Panning p = panningFor(pan);
    Mix_SetPanning(channel, static_cast<Uint8>(p.left), static_cast<Uint8>(p.right));
    // Overwriting the entry retires the old id: if effect 3 ended on channel 5 and effect 9 takes
    // it, stopEffect(3) no longer finds a channel.
    channelOwner[static_cast<std::size_t>(channel)] = ++lastEffectId;
    return lastEffectId;
}

void SdlAudioEngine::stopEffect(int id) {
    // 0 also marks channels without an owner, so searching for it would match one of those.
    if (!isOpen || id <= 0) return;
    const auto at = std::find(channelOwner.begin(), channelOwner.end(), id);
    // A channel since taken by another effect belongs to that one now.
    if (at == channelOwner.end()) return;
    Mix_HaltChannel(static_cast<int>(at - channelOwner.begin()));
    *at = 0;
}

void SdlAudioEngine::stopAllEffects() {
    if (!isOpen) return;
    // -1 means every effect channel; music is separate and plays on.
    Mix_HaltChannel(-1);
    std::fill(channelOwner.begin(), channelOwner.end(), 0);
}

void SdlAudioEngine::startBackgroundMusic(const std::string& file, bool loop) {
    if (!isOpen) {
        locate(file);
        return;
    }
    // The old track stops before the new file is looked up, so a missing file leaves silence, and
    // naming the current track starts it over.
    stopBackgroundMusic();
    const std::string path = locate(file);
    if (path.empty()) return;
    music = Mix_LoadMUS(path.c_str());
    if (!music) {
        complainOnce(file, "cannot decode the music file '" + path + "' (" + Mix_GetError() +
                               "); it stays silent");
        return;
    }
    // Mix_PlayMusic counts plays: 0 is once, -1 is forever.
    if (Mix_PlayMusic(music, loop ? -1 : 0) != 0) {
        // The track stays loaded after this failure; the next stopBackgroundMusic() frees it.
        complainOnce(file, "cannot play the music file '" + path + "' (" + Mix_GetError() + ")");
    }
}

void SdlAudioEngine::stopBackgroundMusic() {
    if (!isOpen || !music) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    music = nullptr;
}

bool SdlAudioEngine::isBackgroundMusicPlaying() const {
    // A track that has ended is still loaded, so the mixer is asked too. It counts a paused track
    // as playing.
    return isOpen && music && Mix_PlayingMusic() != 0;
}

// The device stays open, so sounds can be started again afterwards and are then decoded anew.
void SdlAudioEngine::end() {
    if (!isOpen) return;
    stopBackgroundMusic();
    // Chunks may only be freed once no channel plays them.
    Mix_HaltChannel(-1);
    std::fill(channelOwner.begin(), channelOwner.end(), 0);
    for (auto& [file, chunk] : chunks) {
        if (chunk) Mix_FreeChunk(chunk);
    }
    chunks.clear();
}

}  // namespace engine
