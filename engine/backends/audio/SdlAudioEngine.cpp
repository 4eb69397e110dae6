/*
 * Plays effects on SDL_mixer channels and music through a hook that copies samples out of a
 * decoded chunk. Both take their chunks from one cache, filled on first use and emptied by end().
 * Without an audio device `isOpen` stays false and nothing sounds, though missing files are still
 * reported. The hook runs on the audio thread, so the music and its cursor are set up before the
 * hook goes in, and the hook is taken out before they change.
 */
#include "SdlAudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MusicLoop.h"

namespace engine {

SdlAudioEngine::SdlAudioEngine() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("SdlAudioEngine: no audio (%s); the game runs silent", SDL_GetError());
        return;
    }
    // Decoders are loaded on demand; a missing one only shows as a file that will not load.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("SdlAudioEngine: no audio device (%s); the game runs silent", Mix_GetError());
        // What was started so far is undone here, since the destructor does nothing when `isOpen`
        // is false.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    isOpen = true;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) != 0) {
        // A frame is one sample for every channel: 16-bit stereo gives 16 / 8 * 2 = 4 bytes.
        frameBytes = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
        // Signed and float samples are silent at 0, unsigned ones half way.
        silence = SDL_AUDIO_ISSIGNED(format) ? 0 : 0x80;
    }
    Mix_AllocateChannels(kChannels);
    // Indexed by channel number; holds the id of the effect last started there, or 0 for none.
    channelOwner.assign(kChannels, 0);
}

SdlAudioEngine::~SdlAudioEngine() {
    // Chunks have to be freed while the mixer is still open.
    end();
    if (!isOpen) return;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioEngine::complainOnce(const std::string& file, const std::string& what) {
    // Keyed by file alone: after the first complaint about a file, a different one about the same
    // file is not logged either.
    if (complainedAbout.insert(file).second) log("SdlAudioEngine: %s", what.c_str());
}

std::string SdlAudioEngine::locate(const std::string& file) {
    std::string path = FileUtils::instance().fullPathForFilename(file);
    if (path.empty()) complainOnce(file, "no sound file '" + file + "'; it stays silent");
    return path;
}

Mix_Chunk* SdlAudioEngine::chunkFor(const std::string& file) {
    if (const auto found = chunks.find(file); found != chunks.end()) return found->second;
    Mix_Chunk* chunk = nullptr;
    if (const std::string path = locate(file); !path.empty()) {
        // Despite its name this also decodes the compressed formats, and it converts the whole
        // file to the device's format.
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
    // Tested before the clamp, which would let NaN through. An infinite pan also ends up in the
    // centre, not at an edge.
    if (!std::isfinite(pan)) pan = 0;
    pan = std::clamp(pan, -1.0f, 1.0f);
    // The nearer side stays at full volume; the farther one fades out towards the edge.
    const int left = pan <= 0 ? 255 : static_cast<int>(std::lround(255 * (1 - pan)));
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
    // The first -1 asks for any free channel; the last argument counts repeats, -1 being endless
    // and 0 a single play.
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) return 0;  // every channel busy: dropped
    if (!std::isfinite(gain)) gain = 1;
    // A channel keeps the volume of its previous effect, so it is set on every start. A gain of
    // 0.5 gives 64 of 128.
    Mix_Volume(channel,
               static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    const Panning p = panningFor(pan);
    Mix_SetPanning(channel, static_cast<Uint8>(p.left), static_cast<Uint8>(p.right));
    if (isPaused) Mix_Pause(channel);  // it waits with the rest
    // Channels are reused, so callers get an id instead of a channel number. Overwriting the owner
    // makes the earlier effect's id stale.
    channelOwner[static_cast<std::size_t>(channel)] = ++lastEffectId;
    return lastEffectId;
}

void SdlAudioEngine::stopEffect(int id) {
    if (!isOpen || id <= 0) return;
    const auto at = std::find(channelOwner.begin(), channelOwner.end(), id);
    // A channel since taken by another effect belongs to that one now.
    if (at == channelOwner.end()) return;
    Mix_HaltChannel(static_cast<int>(at - channelOwner.begin()));
    *at = 0;
}

void SdlAudioEngine::stopAllEffects() {
    if (!isOpen) return;
    // -1 means every channel. Music goes through the hook, not a channel, and plays on.
    Mix_HaltChannel(-1);
    std::fill(channelOwner.begin(), channelOwner.end(), 0);
}

// Copies `count` frames and wraps at the loop's end as often as needed; false means the music is
// over. With a loop from 4 to 8, position 6 and count 5, it copies frames 6 and 7, jumps to 4,
// copies 4 to 6 and stops at position 7.
bool SdlAudioEngine::MusicCursor::fill(const unsigned char* samples, std::size_t bytesPerFrame,
                                       unsigned char* out, std::size_t count,
                                       unsigned char silentByte) {
    while (count > 0) {
        const std::size_t end = isLooping ? loopEnd : frames;
        if (position >= end) {
            // An empty loop would never use up `count`, so it ends in silence like music that does
            // not loop.
            if (!isLooping || loopStart >= loopEnd) {
                std::memset(out, silentByte, count * bytesPerFrame);
                return false;
            }
            // Frames before `loopStart` are thus heard once, as an introduction.
            position = loopStart;
        }
        const std::size_t n = std::min(count, end - position);
        std::memcpy(out, samples + position * bytesPerFrame, n * bytesPerFrame);
        out += n * bytesPerFrame;
        position += n;
        count -= n;
    }
    // Music that ends exactly with this buffer is reported as over now, not one call later.
    return isLooping || position < frames;
}

// On the audio thread, which SDL_mixer locks around it: the stream holds silence already.
void SdlAudioEngine::feedMusic(void* self, unsigned char* stream, int bytes) {
    auto& engine = *static_cast<SdlAudioEngine*>(self);
    // Returning early leaves the silence in place. The cursor stands still during a pause, so the
    // music resumes at the same frame.
    if (engine.isPaused || engine.isMusicDone || bytes <= 0) return;
    const std::size_t count = static_cast<std::size_t>(bytes) / engine.frameBytes;
    if (!engine.musicCursor.fill(engine.music->abuf, engine.frameBytes, stream, count,
                                 engine.silence)) {
        engine.isMusicDone = true;
    }
}

void SdlAudioEngine::placeLoop(const std::string& file, const std::string& path, bool loop) {
    const std::size_t frames = music->alen / frameBytes;
    // Starts with the whole piece as the loop; the early returns below leave it that way.
    musicCursor = MusicCursor{frames, 0, frames, loop, 0};
    if (!loop) return;
    // The loop points are read from the file's own bytes, as the decoded chunk holds only samples.
    const std::optional<std::string> bytes = FileUtils::instance().getStringFromFile(file);
    std::string problem;
    const std::optional<MusicLoop> named = bytes ? readMusicLoop(*bytes, problem) : std::nullopt;
    if (!problem.empty()) {
        complainOnce(file, "the music file '" + path + "': " + problem + "; it loops whole");
    }
    if (!named) return;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    // The chunk is at the device's rate, which need not be the file's.
    const MusicLoop at = named->atRate(rate);
    const auto start = static_cast<std::size_t>(at.start);
    // Without a positive length the loop runs to the end of the piece.
    const std::size_t end = at.length > 0 ? start + static_cast<std::size_t>(at.length) : frames;
    // fill() copies without checking the chunk's size, so a loop past the last frame would read
    // outside the buffer. A negative start turns huge in the cast and is refused here too.
    if (start >= end || end > frames) {
        complainOnce(file, "the music file '" + path + "' names a loop of " +
                               std::to_string(at.length) + " samples from sample " +
                               std::to_string(at.start) + ", past its " + std::to_string(frames) +
                               " decoded samples; it loops whole");
        return;
    }
    musicCursor.loopStart = start;
    musicCursor.loopEnd = end;
}

void SdlAudioEngine::startBackgroundMusic(const std::string& file, bool loop) {
    if (!isOpen) {
        locate(file);
        return;
    }
    // The old music stops even if the new file turns out to be missing or unreadable.
    haltBackgroundMusic();
    const std::string path = locate(file);
    if (path.empty()) return;
    // Kept decoded with the effects, so a restart does not decode it again.
    music = chunkFor(file);
    // A chunk shorter than one frame has nothing to play.
    if (!music || music->alen < frameBytes) {
        music = nullptr;
        return;
    }
    placeLoop(file, path, loop);
    isMusicDone = false;
    Mix_HookMusic(&SdlAudioEngine::feedMusic, this);
}

void SdlAudioEngine::haltBackgroundMusic() {
    if (!isOpen || !music) return;
    Mix_HookMusic(nullptr, nullptr);  // under the audio lock: the hook is out when it returns
    music = nullptr;
}

bool SdlAudioEngine::isBackgroundMusicPlaying() const {
    // Paused music still counts as playing; only music that has run out or was halted does not.
    return isOpen && music && !isMusicDone;
}

void SdlAudioEngine::pauseAll() {
    // The flag silences the music hook and holds effects started later; Mix_Pause reaches only the
    // channels.
    isPaused = true;
    if (isOpen) Mix_Pause(-1);
}

void SdlAudioEngine::resumeAll() {
    isPaused = false;
    if (isOpen) Mix_Resume(-1);
}

// The device stays open, so a later start simply loads its file again, and a second call finds
// nothing left to free.
void SdlAudioEngine::end() {
    if (!isOpen) return;
    haltBackgroundMusic();
    // Chunks may only be freed once no channel plays them.
    Mix_HaltChannel(-1);
    std::fill(channelOwner.begin(), channelOwner.end(), 0);
    for (auto& [file, chunk] : chunks) {
        if (chunk) Mix_FreeChunk(chunk);
    }
    chunks.clear();
}

}  // namespace engine
