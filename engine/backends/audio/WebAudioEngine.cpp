#include "WebAudioEngine.h"

#include <emscripten.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MusicLoop.h"

namespace {

// The audio state lives on Module.zAudio: the context, decoded buffers by path, playing
// effects by id, and the music.
// clang-format off
EM_JS(void, js_audio_init, (), {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    Module.zAudio = {
        // Made while the page waits for the loading screen's files (makeContext), else when a
        // sound is first loaded or the first touch comes: never on the loading screen's first
        // frame, which a slow phone would wait a tenth of a second longer for.
        made: undefined,
        get ctx() {
            if (this.made === undefined) this.made = Ctx ? new Ctx() : null;
            return this.made;
        },
        buffers: new Map(),  // path -> Promise of AudioBuffer (null when undecodable)
        effects: new Map(),  // id -> source node (null until decoded)
        nextId: 1,
        music: null,         // {path, loop, loopStart, loopEnd, source, playing}
        hidden: false,
        unlocked: false,
        load(path) {
            if (!this.ctx) return Promise.resolve(null);
            if (!this.buffers.has(path)) {
                let bytes;
                try {
                    bytes = FS.readFile(path);
                } catch (e) {
                    console.warn("audio: no file " + path);
                    this.buffers.set(path, Promise.resolve(null));
                    return this.buffers.get(path);
                }
                const copy = bytes.slice().buffer;
                this.buffers.set(path, new Promise(resolve => {
                    this.ctx.decodeAudioData(copy, resolve, () => {
                        console.warn("audio: cannot decode " + path);
                        resolve(null);
                    });
                }));
            }
            return this.buffers.get(path);
        },
        startMusic() {
            const m = this.music;
            if (!m || m.source || !this.ctx || this.ctx.state !== "running") return;
            this.load(m.path).then(buffer => {
                if (this.music !== m || !buffer || m.source) return;
                const source = this.ctx.createBufferSource();
                source.buffer = buffer;
                source.loop = m.loop;
                // From the file's start, then round the loop the file names, if any (in
                // seconds, so whatever rate the browser decoded at).
                if (m.loop && (m.loopStart > 0 || m.loopEnd > 0)) {
                    if (m.loopStart < buffer.duration && m.loopEnd <= buffer.duration) {
                        source.loopStart = m.loopStart;
                        source.loopEnd = m.loopEnd;  // 0: the buffer's end
                    } else {
                        console.warn("audio: the loop of " + m.path + " lies past its " +
                                     buffer.duration + " s; it loops whole");
                    }
                }
                source.connect(this.ctx.destination);
                source.onended = () => {
                    if (this.music === m) m.playing = false;
                };
                m.source = source;
                source.start();
            });
        },
    };
});
// clang-format on

// clang-format off
EM_JS(void, js_audio_make_context, (), {
    if (Module.zAudio) Module.zAudio.ctx;
});

EM_JS(void, js_audio_unlock, (), {
    const a = Module.zAudio;
    if (!a || !a.ctx || a.hidden || a.ctx.state === "running") return;
    a.ctx.resume().then(() => a.startMusic());
});
// clang-format on

// clang-format off
EM_JS(void, js_audio_set_hidden, (int hidden), {
    const a = Module.zAudio;
    if (!a || !a.ctx) return;
    a.hidden = !!hidden;
    if (hidden) {
        a.ctx.suspend();
    } else if (a.unlocked && a.ctx.state !== "closed") {
        // Whatever the state says: a suspend asked for a moment ago may not show in it yet,
        // and the resume, queued after it, is what the context ends with.
        a.ctx.resume().then(() => a.startMusic());
    }
});
// clang-format on

// clang-format off
EM_JS(void, js_audio_preload, (const char* path), {
    if (Module.zAudio) Module.zAudio.load(UTF8ToString(path));
});
// clang-format on

// clang-format off
EM_JS(int, js_audio_play, (const char* pathText, int loop, double pitch, double pan, double gain), {
    const a = Module.zAudio;
    if (!a || !a.ctx) return 0;
    const path = UTF8ToString(pathText);
    const buffer = a.load(path);
    // Before the first touch nothing sounds; an effect asked for then is not kept for later.
    if (a.ctx.state !== "running") return 0;
    const id = a.nextId++;
    a.effects.set(id, null);
    buffer.then(decoded => {
        if (!a.effects.has(id)) return;  // stopped before it was decoded
        if (!decoded) {
            a.effects.delete(id);
            return;
        }
        const source = a.ctx.createBufferSource();
        source.buffer = decoded;
        source.loop = !!loop;
        source.playbackRate.value = pitch;
        const level = a.ctx.createGain();
        level.gain.value = gain;
        let last = level;
        if (a.ctx.createStereoPanner) {
            const panner = a.ctx.createStereoPanner();
            panner.pan.value = pan;
            level.connect(panner);
            last = panner;
        }
        source.connect(level);
        last.connect(a.ctx.destination);
        source.onended = () => {
            if (a.effects.get(id) === source) a.effects.delete(id);
        };
        a.effects.set(id, source);
        source.start();
    });
    return id;
});
// clang-format on

// clang-format off
EM_JS(void, js_audio_stop, (int id), {
    const a = Module.zAudio;
    if (!a) return;
    const stopOne = key => {
        const source = a.effects.get(key);
        a.effects.delete(key);
        if (source) source.stop();
    };
    if (id === 0) {
        [...a.effects.keys()].forEach(stopOne);
    } else {
        stopOne(id);
    }
});
// clang-format on

// clang-format off
EM_JS(void, js_audio_music, (const char* pathText, int loop, double loopStart, double loopEnd), {
    const a = Module.zAudio;
    if (!a) return;
    if (a.music && a.music.source) a.music.source.stop();
    a.music = pathText ? {
        path : UTF8ToString(pathText),
        loop : !!loop,
        loopStart : loopStart,
        loopEnd : loopEnd,
        source : null,
        playing : true
    }
                       : null;
    if (a.music) a.startMusic();
});
// clang-format on

// clang-format off
EM_JS(int, js_audio_music_playing, (), {
    const a = Module.zAudio;
    return a && a.music && a.music.playing ? 1 : 0;
});
// clang-format on

// clang-format off
EM_JS(void, js_audio_end, (), {
    const a = Module.zAudio;
    if (!a) return;
    [...a.effects.values()].forEach(s => s && s.stop());
    a.effects.clear();
    if (a.music && a.music.source) a.music.source.stop();
    a.music = null;
    a.buffers.clear();
});
// clang-format on

// clang-format off
EM_JS(void, js_audio_mark_unlocked, (), {
    if (Module.zAudio) Module.zAudio.unlocked = true;
});
// clang-format on

// Where a sound's file is, looked up once: a combo asks for the same few sounds again and
// again. A file not found yet (its package still on the way) is looked up again next time, and
// meanwhile its own name is given back (so the result lives only as long as `file`).
const std::string& pathOf(const std::string& file) {
    static std::unordered_map<std::string, std::string> found;
    if (const auto known = found.find(file); known != found.end()) return known->second;
    std::string path = engine::FileUtils::instance().fullPathForFilename(file);
    if (path.empty()) return file;
    return found.emplace(file, std::move(path)).first->second;
}

}  // namespace

WebAudioEngine::WebAudioEngine() {
    js_audio_init();
}

WebAudioEngine::~WebAudioEngine() {
    js_audio_end();
}

void WebAudioEngine::makeContext() {
    js_audio_make_context();
}

void WebAudioEngine::unlock() {
    js_audio_mark_unlocked();
    js_audio_unlock();
}

void WebAudioEngine::pauseAll() {
    js_audio_set_hidden(1);
}

void WebAudioEngine::resumeAll() {
    js_audio_set_hidden(0);
}

void WebAudioEngine::preloadEffect(const std::string& file) {
    js_audio_preload(pathOf(file).c_str());
}

int WebAudioEngine::startEffect(const std::string& file, bool loop, float pitch, float pan,
                                float gain) {
    return js_audio_play(pathOf(file).c_str(), loop ? 1 : 0, pitch, pan, gain);
}

void WebAudioEngine::stopEffect(int id) {
    if (id > 0) js_audio_stop(id);
}

void WebAudioEngine::stopAllEffects() {
    js_audio_stop(0);
}

void WebAudioEngine::startBackgroundMusic(const std::string& file, bool loop) {
    double loopStart = 0, loopEnd = 0;  // none: the whole buffer loops
    if (loop) {
        std::string problem;
        const std::optional<std::string> bytes =
            engine::FileUtils::instance().getStringFromFile(file);
        const std::optional<engine::MusicLoop> named =
            bytes ? engine::readMusicLoop(*bytes, problem) : std::nullopt;
        if (!problem.empty()) {
            engine::log("WebAudioEngine: the music file '%s': %s; it loops whole", file.c_str(),
                        problem.c_str());
        }
        if (named) {
            loopStart = static_cast<double>(named->start) / named->sampleRate;
            if (named->length > 0) {
                loopEnd = static_cast<double>(named->start + named->length) / named->sampleRate;
            }
        }
    }
    js_audio_music(pathOf(file).c_str(), loop ? 1 : 0, loopStart, loopEnd);
}

void WebAudioEngine::haltBackgroundMusic() {
    js_audio_music(nullptr, 0, 0, 0);
}

bool WebAudioEngine::isBackgroundMusicPlaying() const {
    return js_audio_music_playing() != 0;
}

void WebAudioEngine::end() {
    js_audio_end();
}
