#include "WebShell.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <malloc.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "GameApplication.h"
#include "GameScene.h"
#include "GameSettings.h"
#include "LoadingScene.h"
#include "NetLogTool.h"
#include "ResourceNames.h"
#include "SessionRecord.h"
#include "WebServices.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/JsonText.h"
#include "engine/KeyValueStore.h"
#include "engine/Label.h"
#include "engine/LayoutLoader.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/ResourceArrival.h"
#include "engine/TextField.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "engine/WallClock.h"
#include "engine/backends/audio/WebAudioEngine.h"
#include "engine/backends/gles/GlesRenderer.h"
#include "platform/BestGames.h"
#include "platform/DesktopPlatformSide.h"

namespace {

const char* const kSystemFont = "res/fonts/DejaVuSans.ttf";
const char* const kCanvas = "#canvas";
// A loading frame prepares the game screen, a step at a time, until it has worked this long
// (a step may be an upload that takes longer). The browser adds its own time to every frame
// drawn, and a frame that comes later than the longest step holds the bar back: the bar's
// frames are spared from more work than this, and the rest waits for the frames after.
constexpr double kPreparingMs = 20;
constexpr int kPicturesComing = 4;
// Where the recording goes as it is made: a file in the page's memory.

WebShell* shell = nullptr;  // the page's one shell, for the C callbacks below

// The game's own work in each frame it plays (its step and the page inputs' placing), for the
// benchmark (scripts/bench-web): the last frames' milliseconds in a ring, and when the first
// frame ended (milliseconds since the page's navigation began). Two clock reads a frame.
constexpr unsigned kTimedFrames = 4096;
double frameWorkMs[kTimedFrames];
unsigned timedFrames = 0;  // frames timed so far; the ring holds the last kTimedFrames of them
double firstFrameEndMs = -1;

void recordFrameWork(double startMs, double endMs) {
    frameWorkMs[timedFrames++ % kTimedFrames] = endMs - startMs;
    if (firstFrameEndMs < 0) firstFrameEndMs = endMs;
}

// For the benchmark: when each scene's first frame was drawn (milliseconds since the page's
// navigation began, at the end of that frame callback) and whether it was the game screen, on
// Module.scenesShown, so that the loading screen and the board are timed by what the screen
// shows, whatever the files behind them are.
// clang-format off
EM_JS(void, js_scene_shown, (double ms, bool isGameScreen), {
    (Module.scenesShown = Module.scenesShown || []).push({ ms: ms, gameScreen: !!isGameScreen });
});
// clang-format on

// The scene of the last frame drawn. Only compared, never followed: a scene is made before the
// one it replaces is freed, so the next scene never has the address of the one before it.
const engine::Scene* lastSceneDrawn = nullptr;
std::uint64_t framesDrawnBefore = 0;

void noteSceneShown(double endMs) {
    const auto& director = engine::Director::instance();
    if (director.getFramesDrawn() == framesDrawnBefore) return;
    framesDrawnBefore = director.getFramesDrawn();
    const engine::Scene* scene = director.getRunningScene();
    if (!scene || scene == lastSceneDrawn) return;
    lastSceneDrawn = scene;
    js_scene_shown(endMs, scene == pGameScene);
}

EM_BOOL onFrame(double nowMs, void*) {
    return shell->frame(nowMs) ? EM_TRUE : EM_FALSE;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
    shell->updateFrameSize();
    return EM_FALSE;
}

// Only the first finger down plays; others are ignored until it lifts.
int fingerId = -1;

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* event, void*) {
    WebAudioEngine::unlock();  // browsers allow sound from inside a touch handler
    // A finger the shell let go (the page was hidden mid-drag) never sends its end here.
    if (!shell->isFingerDown()) fingerId = -1;
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& t = event->touches[i];
        if (!t.isChanged) continue;
        const engine::Vec2 point{static_cast<float>(t.clientX), static_cast<float>(t.clientY)};
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            if (shell->isFingerDown()) continue;
            fingerId = t.identifier;
            shell->fingerDown(point);
        } else if (t.identifier == fingerId) {
            if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
                shell->fingerMoved(point);
            } else {
                fingerId = -1;
                shell->fingerUp(point, type == EMSCRIPTEN_EVENT_TOUCHCANCEL);
            }
        }
    }
    // A cancel cannot be prevented (the browser says so in the console if one tries).
    if (type == EMSCRIPTEN_EVENT_TOUCHCANCEL) return EM_FALSE;
    return EM_TRUE;  // no scroll, zoom or mouse events made up from the touch
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void*) {
    if (event->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    const engine::Vec2 point{static_cast<float>(event->clientX),
                             static_cast<float>(event->clientY)};
    if (!shell->isFingerDown()) fingerId = -1;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        WebAudioEngine::unlock();
        if (fingerId < 0 && !shell->isFingerDown()) shell->fingerDown(point);
        return EM_TRUE;
    }
    if (fingerId >= 0 || !shell->isFingerDown()) return EM_FALSE;  // the finger is a touch
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        // The button came up where the page never heard of it (outside the browser).
        if (!(event->buttons & 1)) {
            shell->fingerUp(point, true);
            return EM_TRUE;
        }
        shell->fingerMoved(point);
    } else {
        shell->fingerUp(point, false);
    }
    return EM_TRUE;
}

// The window lost the focus (another window in front) under a held finger or button: its lift
// may never come here.
EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void*) {
    if (shell->isFingerDown()) shell->fingerUp({}, true);
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    if (event->hidden) {
        shell->enterBackground();
    } else {
        shell->enterForeground();
    }
    return EM_FALSE;
}

// The page's inputs over the engine's text fields (class "zfield", one per field, in the
// fields' order), so that a phone's keyboard opens on them. Each keystroke hands the whole
// text to the engine; Enter ends the input, and a touch on the canvas takes the focus away.
// clang-format off
EM_JS(bool, js_is_editing, (), {
    const active = document.activeElement;
    return !!(active && active.classList && active.classList.contains("zfield"));
});
EM_JS(void, js_place_input, (int index, bool isNew, int kind, float x, float y, float w,
                             float h, float fontPx, const char* text, const char* placeholder,
                             int maxLength), {
    const id = "zfield-" + index;
    let input = document.getElementById(id);
    if (input && isNew) { input.remove(); input = null; }
    if (!input) {
        // kind 2: a tall field, whose text wraps and scrolls; kind 1: an e-mail address.
        input = document.createElement(kind === 2 ? "textarea" : "input");
        input.id = id;
        input.className = "zfield";
        if (kind !== 2) input.type = kind === 1 ? "email" : "text";
        if (kind === 1) {
            input.inputMode = "email";
            input.autocapitalize = "off";
            input.spellcheck = false;
        }
        input.autocomplete = "off";
        input.value = UTF8ToString(text);
        input.placeholder = UTF8ToString(placeholder);
        if (maxLength > 0) input.maxLength = maxLength;
        const hand = value => {
            const size = lengthBytesUTF8(value) + 1;
            const copy = _malloc(size);
            stringToUTF8(value, copy, size);
            _zelvonic_field_typed(index, copy);
            _free(copy);
        };
        input.addEventListener("input", () => hand(input.value));
        input.addEventListener("focus", () => _zelvonic_field_focused(index, 1));
        input.addEventListener("blur", () => _zelvonic_field_focused(index, 0));
        input.addEventListener("keydown", e => {
            if (e.key !== "Enter") return;
            e.preventDefault();  // the game's fields end their input with Return
            input.blur();
        });
        document.body.appendChild(input);
    }
    const style = input.style;
    style.left = x + "px";
    style.top = y + "px";
    style.width = w + "px";
    style.height = h + "px";
    style.fontSize = fontPx + "px";
});
EM_JS(void, js_trim_inputs, (int count), {
    for (const input of [...document.querySelectorAll(".zfield")]) {
        if (Number(input.id.slice(7)) >= count) input.remove();
    }
});
// clang-format on

// Sharing a score: the browser's share sheet where it has one; otherwise the line with the
// score and the page's address is copied, and the page says so (or shows it, to copy by hand).
// clang-format off
EM_JS(void, js_share, (int score), {
    const address = location.origin + location.pathname;
    const text = "I scored " + score + " points in Zelvonic!";
    const line = text + " " + address;
    const copy = () => {
        const clip = navigator.clipboard;
        const byHand = () => Module.notice("Share this: " + line);
        if (!clip || !clip.writeText) { byHand(); return; }
        clip.writeText(line).then(() => Module.notice("Copied, ready to share: " + line), byHand);
    };
    if (navigator.share) {
        navigator.share({title : "Zelvonic", text : text, url : address})
            .catch(e => { if (!e || e.name !== "AbortError") copy(); });
    } else {
        copy();
    }
});
EM_JS(void, js_show_leaderboard, (const char* games), {
    Module.showLeaderboard(JSON.parse(UTF8ToString(games)));
});
// clang-format on

// Typed keys go to the attached text field (desktop browsers, with no page input focused).
EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void*) {
    engine::TextField* field = engine::TextField::getAttached();
    if (!field || js_is_editing()) return EM_FALSE;  // a page input takes its own keys
    const std::string key = event->key;
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
        if (key == "Backspace") {
            field->deleteBackward();
            shell->textTyped(*field);
            return EM_TRUE;
        }
        if (key == "Enter") {
            field->detachWithIME();
            return EM_TRUE;
        }
        return EM_FALSE;
    }
    // keypress: one character, as UTF-8 in `key`.
    if (key.empty() || event->ctrlKey || event->metaKey || key.size() > 4) return EM_FALSE;
    field->insertText(key);
    shell->textTyped(*field);
    return EM_TRUE;
}

// pagehide comes where visibilitychange may not (a tab closed, a page left for another).
// clang-format off
EM_JS(void, js_listen_page, (), {
    window.addEventListener("pagehide", () => _zelvonic_page_hidden());
    window.addEventListener("pageshow", () => _zelvonic_page_shown());
    const canvas = document.getElementById("canvas");
    canvas.addEventListener("contextmenu", e => e.preventDefault());
    const leaveInput = () => {
        const active = document.activeElement;
        if (active && active.classList.contains("zfield")) active.blur();
    };
    canvas.addEventListener("touchstart", leaveInput, {passive: true});
    canvas.addEventListener("mousedown", leaveInput);
    const loading = document.getElementById("loading");
    if (loading) loading.remove();
});
// clang-format on

// The page's packages on their way, as JSON (index.html's Module.pollArrivals), malloc'd, with
// their files when `withFiles`; `shown` tells the page that the game's loading screen says itself
// that it waits for them.
// clang-format off
EM_JS(char*, js_poll_arrivals, (bool shown, bool withFiles), {
    const text = Module.pollArrivals ? Module.pollArrivals(shown, withFiles) : "{}";
    const size = lengthBytesUTF8(text) + 1;
    const copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});
// clang-format on

// The page has written the loading screen's files into the game's files (index.html).
// clang-format off
EM_JS(bool, js_first_files_in, (), {
    return !!Module.firstFilesIn;
});
// clang-format on

// The game cannot run here: the page's loading box says so.
// clang-format off
EM_JS(void, js_show_game_failure, (), {
    const loading = document.getElementById("loading");
    if (loading) loading.textContent = "Zelvonic cannot run in this browser (see the console).";
});
// clang-format on

// The page took the game's tab lock before it loaded the game (index.html); a browser without
// locks plays in every tab.
// clang-format off
EM_JS(bool, js_is_playing_tab, (), {
    return Module.isPlayingTab !== false;
});
// clang-format on

bool isPageHidden() {
    EmscriptenVisibilityChangeEvent status;
    return emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.hidden;
}

// clang-format off
EM_JS(void, js_set_test_state, (const char* json), {
    Module.testState = JSON.parse(UTF8ToString(json));
});

// The recording's button, top left where the game shows nothing, and the same download as
// Module.downloadRecording() for the console.
EM_JS(void, js_offer_recording, (), {
    const button = document.createElement("button");
    button.id = "recording";
    button.type = "button";
    button.textContent = "\u25CF Rec \u2193";
    button.title = "Download this game as a zelvonic-sim script";
    button.setAttribute("aria-label", button.title);
    button.addEventListener("click", () => _zelvonic_download_recording());
    document.body.appendChild(button);
    Module.downloadRecording = () => _zelvonic_download_recording();
});

EM_JS(void, js_download, (const char* text, int length, const char* name), {
    const blob = new Blob([HEAPU8.slice(text, text + length)], {type: "text/plain"});
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
});

// The boxes the tests ask for, as JSON ["layout path", ...] from Module.testRects (malloc'd).
EM_JS(char*, js_test_rects_asked, (), {
    const text = JSON.stringify(Module.testRects || []);
    const size = lengthBytesUTF8(text) + 1;
    const copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});
// clang-format on

// A world rectangle as [left, top, width, height] in CSS pixels.
nlohmann::json cssBox(engine::Vec2 low, engine::Vec2 high) {
    const engine::Vec2 topLeft =
        shell->cssPoint({std::min(low.x, high.x), std::max(low.y, high.y)});
    const engine::Vec2 bottomRight =
        shell->cssPoint({std::max(low.x, high.x), std::min(low.y, high.y)});
    return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
}

// The boxes of the nodes named in Module.testRects ("root ZZ/top_right/btn_pause": a layout
// as the runner's press names it, then the node's path); null for a node that is not there.
nlohmann::json askedRects() {
    char* text = js_test_rects_asked();
    const nlohmann::json asked = engine::parseJson(text);
    std::free(text);
    nlohmann::json rects = nlohmann::json::object();
    if (!asked.is_array()) return rects;
    for (const auto& item : asked) {
        if (!item.is_string()) continue;
        const std::string name = item.get<std::string>();
        const std::size_t space = name.find(' ');
        engine::Node* layout = pGameScene->layoutNamed(name.substr(0, space));
        engine::Node* node = layout && space != std::string::npos
                                 ? layout->getChildByPath(name.substr(space + 1))
                                 : nullptr;
        if (!node) {
            rects[name] = nullptr;
            continue;
        }
        const engine::Size size = node->getContentSize();
        rects[name] = cssBox(node->convertToWorldSpace({0, 0}),
                             node->convertToWorldSpace({size.width, size.height}));
    }
    return rects;
}

// clang-format off
EM_JS(void, js_set_frame_work, (double firstFrameMs, unsigned count, unsigned from,
                                const double* ms, unsigned length, double heapInUse), {
    Module.frameWork = {
        firstFrameMs: firstFrameMs < 0 ? null : firstFrameMs, count: count, from: from,
        ms: Array.from(HEAPF64.subarray(ms >> 3, (ms >> 3) + length)),
        wasmMemory: HEAP8.length, heapInUse: heapInUse,
    };
});
// clang-format on

}  // namespace

// For the browser tests: the game screen's board (row 0 first), score and state, the runner's
// names, where its cells are on the page, and the game time in seconds, on Module.testState
// (only the time before the game screen opens, and the loading screen's line under its bar).
extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_test_state() {
    const double time = engine::Director::instance().getTotalTime();
    if (!pGameScene) {
        nlohmann::json state = {{"time", time}};
        // The loading screen's line under its bar, while it shows one.
        const auto* loading =
            dynamic_cast<const LoadingScene*>(engine::Director::instance().getRunningScene());
        if (loading && loading->arrivalText && loading->arrivalText->isVisible())
            state["arrivalLine"] = loading->arrivalText->getString();
        js_set_test_state(state.dump().c_str());
        return;
    }
    const GameSnapshot game = pGameScene->snapshot();
    nlohmann::json board = nlohmann::json::array();
    for (const auto& row : game.game.board.grid)
        board.push_back(nlohmann::json(std::vector<int>(row.begin(), row.end())));
    nlohmann::json state = {{"time", time},
                            {"board", board},
                            {"score", game.game.score},
                            {"gameState", static_cast<int>(game.game.state)},
                            {"tutorialFinished", game.game.tutorialFinished}};
    // Where the screen shows the visible area and the board's cells, and the boxes asked for
    // (CSS pixels).
    const auto& director = engine::Director::instance();
    const engine::Vec2 origin = director.getVisibleOrigin();
    const engine::Size visible = director.getVisibleSize();
    state["visible"] = cssBox(origin, origin + engine::Vec2{visible.width, visible.height});
    const engine::Rect& cells = game.boardRect;
    state["boardCells"] =
        cssBox(cells.origin, cells.origin + engine::Vec2{cells.size.width, cells.size.height});
    state["rects"] = askedRects();
    // The feedback form's send button, where a finger taps it (CSS pixels).
    if (engine::Node* feedback = pGameScene->layoutNamed("feedback"); feedback && shell) {
        if (auto* send = feedback->getChildByPath("ScrollView_1/Node_bg/Button_send")) {
            const engine::Size size = send->getContentSize();
            const engine::Vec2 centre =
                shell->cssPoint(send->convertToWorldSpace({size.width / 2, size.height / 2}));
            state["sendButton"] = {centre.x, centre.y};
        }
    }
    // Where each cell's centre is on the page (CSS pixels), row 0 first, for any screen shape.
    if (shell) {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& row : game.cellCenters) {
            nlohmann::json points = nlohmann::json::array();
            for (const engine::Vec2& centre : row) {
                const engine::Vec2 point = shell->cssPoint(centre);
                points.push_back({point.x, point.y});
            }
            rows.push_back(points);
        }
        state["cells"] = rows;
    }
    js_set_test_state(state.dump().c_str());
}

// For the benchmark: on Module.frameWork, the work of every frame from frame `from` on that the
// ring still holds (`from` is then the first one given), the frames timed so far, when the
// first one ended, the wasm memory's size and the bytes malloc has handed out.
extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_frame_work(unsigned from) {
    from = std::max(from, timedFrames > kTimedFrames ? timedFrames - kTimedFrames : 0u);
    std::vector<double> ms;
    for (unsigned i = from; i < timedFrames; ++i)
        ms.push_back(frameWorkMs[i % kTimedFrames]);
    js_set_frame_work(firstFrameEndMs, timedFrames, from, ms.data(),
                      static_cast<unsigned>(ms.size()), static_cast<double>(mallinfo().uordblks));
}

// For the benchmark and the browser tests: frames stepped and frames drawn so far (a step that
// would show the same pixels draws nothing).
extern "C" EMSCRIPTEN_KEEPALIVE double zelvonic_frames_stepped() {
    return static_cast<double>(engine::Director::instance().getFrameCount());
}
extern "C" EMSCRIPTEN_KEEPALIVE double zelvonic_frames_drawn() {
    return static_cast<double>(engine::Director::instance().getFramesDrawn());
}

// For the browser tests, in virtual-time mode only: the feedback form opened as the rating
// pop-up opens it for a rating of `stars`.
extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_test_open_feedback(int stars) {
    if (!shell || !shell->isVirtualTime() || !pGameScene || pGameScene->layoutNamed("feedback"))
        return;
    pGameScene->openFeedback(stars);
}

// For the browser tests, in virtual-time mode only: the rating pop-up shown as it stands once
// it has come in, as the third record game shows it.
extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_test_open_rating() {
    if (shell && shell->isVirtualTime() && pGameScene) pGameScene->showRatePrompt();
}

// For the browser tests, in virtual-time mode only: the game ends as on a full board, with no
// continue offer, so that the result panel comes in.
extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_test_end_game() {
    if (shell && shell->isVirtualTime() && pGameScene) pGameScene->endWithoutOffer();
}

// For the benchmark and the browser tests: the canvas pixels the last frame drawn redrew (all
// of them, or those under what changed).
extern "C" EMSCRIPTEN_KEEPALIVE double zelvonic_pixels_redrawn() {
    return shell ? static_cast<double>(shell->pixelsRedrawn()) : 0;
}

// For the browser tests, in virtual-time mode only: while held the game steps no frame, so the
// page goes on showing the last one; that frame can then be drawn again whole, to compare.
extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_test_hold(int isHeld) {
    if (shell && shell->isVirtualTime()) shell->hold(isHeld != 0);
}
extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_test_draw_whole() {
    if (shell && shell->isVirtualTime()) engine::Director::instance().redraw();
}
// The same, with every texture uploaded again from its file as the game decodes it, so that
// the browser's pictures can be compared with the game's own decoding.
extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_test_draw_whole_decoded() {
    if (!shell || !shell->isVirtualTime()) return;
    shell->forgetTextures();
    engine::Director::instance().redraw();
}

extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_field_typed(int index, const char* text) {
    if (shell) shell->fieldTyped(index, text);
}

extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_field_focused(int index, int hasFocus) {
    if (shell) shell->fieldFocused(index, hasFocus != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_download_recording() {
    if (shell) shell->downloadRecording();
}

extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_page_hidden() {
    if (shell) shell->enterBackground();
}

extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_leave_tab() {
    if (shell) shell->leaveTab();
}

extern "C" EMSCRIPTEN_KEEPALIVE void zelvonic_page_shown() {
    if (shell && !isPageHidden()) shell->enterForeground();
}

WebShell::WebShell(DesktopSettings webSettings) : settings(std::move(webSettings)) {
    shell = this;
}

WebShell::~WebShell() {
    if (shell == this) shell = nullptr;
}

bool WebShell::start() {
    if (!settings.recordFile.empty()) {
        record = std::make_unique<SessionRecord>();
        if (const std::string problem = record->open(settings.recordFile); !problem.empty()) {
            engine::log("zelvonic: %s; this game is not recorded", problem.c_str());
            record.reset();
        }
    }
    installServices();
    application = std::make_unique<GameApplication>();
    application->initSurfaceAttributes();
    // Sized before the context is made: sizing it after makes the drawing buffer twice.
    const engine::Size frame = fitCanvas();
    if (!openContext()) return false;
    auto& director = engine::Director::instance();
    director.setRenderer(renderer.get());
    director.setView(engine::View::create("Zelvonic", frame));
    // The game starts on the frame that finds the loading screen's files in place: the page
    // starts the program while they still come.
    emscripten_request_animation_frame_loop(onFrame, nullptr);
    return true;
}

bool WebShell::startGame() {
    isGameStarted = true;
    followArrivals(true);
    if (record) record->start(engine::Director::instance().getFrameSize());
    if (!application->applicationDidFinishLaunching()) {
        engine::log("zelvonic: the game did not start");
        return false;
    }
    listen();
    // A tab where the game is not played stays still, behind the page's note that says so.
    if (isPageHidden() || isElsewhere) enterBackground();
    if (record) js_offer_recording();
    return true;
}

void WebShell::followArrivals(bool isStart) {
    auto& arrival = engine::ResourceArrival::instance();
    const auto* loading =
        dynamic_cast<const LoadingScene*>(engine::Director::instance().getRunningScene());
    const bool isShownByGame = loading && LoadingScene::gameFilesArriving().isWaiting;
    char* text = js_poll_arrivals(isShownByGame, isStart);
    const nlohmann::json packages = engine::parseJson(text);
    std::free(text);
    if (!packages.is_object()) {
        engine::log("zelvonic: the page's downloads cannot be followed; the game waits for none");
        arrival.clear();
        return;
    }
    for (const auto& [name, package] : packages.items()) {
        const bool isMounted = package.value("mounted", false);
        if (isStart && !isMounted) {
            std::vector<std::string> files;
            for (const auto& file : package.value("files", nlohmann::json::array()))
                if (file.is_string()) files.push_back(file.get<std::string>());
            const bool isLate = std::all_of(files.begin(), files.end(), ResourceNames::isLateFile);
            arrivalKinds.emplace_back(name, isLate ? "late" : "game");
            if (record) record->line("arriving " + arrivalKinds.back().second);
            arrival.expect(name, std::move(files), package.value("bytes", std::uint64_t{0}));
        }
        arrival.setReceived(name, package.value("received", std::uint64_t{0}));
        arrival.setStalled(name, package.value("stalled", false));
        if (!isMounted) continue;
        // Heard of once; one in place before the game started was never announced.
        const std::string bundle = name;
        const auto kind = std::find_if(arrivalKinds.begin(), arrivalKinds.end(),
                                       [&](const auto& known) { return known.first == bundle; });
        if (kind == arrivalKinds.end()) continue;
        // Written before the frame that first sees the files, as the runner plays it.
        if (record) record->line("arrived " + kind->second);
        arrivalKinds.erase(kind);
        arrival.arrived(name);
    }
}

void WebShell::installServices() {
    engine::FileUtils::instance().setResourceRoot("/");
    const std::int64_t startSeconds = engine::SystemWallClock().nowSeconds();
    if (record) {
        engine::setWallClock(record->makeWallClock(startSeconds));
    } else {
        engine::setWallClock(std::make_unique<engine::SystemWallClock>());
    }
    seed = settings.seed.value_or(static_cast<std::uint32_t>(startSeconds));
    engine::Random::shared().seed(seed);
    engine::log("zelvonic: seed %u (?seed=%u plays this game again)", seed, seed);

    GameSettings::current().storeHost = settings.storeHost;
    NetLogTool::setBaseUrl(settings.statsUrl);
    // A tab that is not the one playing shows the store and writes nothing to it.
    isElsewhere = !js_is_playing_tab();
    LocalStorageSlot::setWriting(!isElsewhere);
    if (isElsewhere)
        engine::log("zelvonic: the game is open in another tab; this one saves nothing");
    engine::setKeyValueStore(
        std::make_unique<engine::WebKeyValueStore>(std::make_unique<LocalStorageSlot>()));
    engine::setHttpClient(std::make_unique<WebHttpClient>());
    engine::setUrlOpener(std::make_unique<WebUrlOpener>());
    platform = std::make_unique<DesktopPlatformSide>(ZELVONIC_VERSION, settings.hasHouseAds);
    platform->install();
    // Sharing and the leaderboard as a phone's platform side has them, in the page.
    platform->side.onShare = [](int score) { js_share(score); };
    platform->side.onSubmitScore = [](int best) {
        // Every game's own score, as the game ends.
        const int day = static_cast<int>(engine::wallClock().nowSeconds() / 86400);
        if (pGameScene) {
            const rules::Game game = pGameScene->snapshot().game;
            recordBestGame({game.score, game.roundCount, day});
        }
        engine::log("platform: leaderboard: best score %d", best);
    };
    platform->side.onShowLeaderboard = [] {
        nlohmann::json games = nlohmann::json::array();
        for (const BestGame& game : bestGames())
            games.push_back({{"score", game.score}, {"round", game.round}, {"day", game.day}});
        js_show_leaderboard(games.dump().c_str());
    };
    if (record) {
        record->writeStart(seed, startSeconds, platform->side.answers.deviceId,
                           platform->side.answers.version, settings.hasHouseAds);
    }
    engine::Label::setSystemFontFile(kSystemFont);
    engine::setAudioEngine(std::make_unique<WebAudioEngine>());
}

bool WebShell::openContext() {
    const engine::SurfaceAttributes& a = engine::View::getSurfaceAttributes();
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;  // the page shows through nowhere
    attributes.depth = a.depthBits > 0;
    attributes.stencil = a.stencilBits > 0;
    attributes.antialias = a.multisamplingCount > 0;
    attributes.premultipliedAlpha = EM_TRUE;
    // The renderer needs no WebGL extension, and turning them all on costs a slow phone a
    // tenth of a second before the first frame.
    attributes.enableExtensionsByDefault = EM_FALSE;
    // The canvas keeps the last frame, so a frame that changed a small area redraws only that.
    attributes.preserveDrawingBuffer = EM_TRUE;
    context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
        engine::log("zelvonic: this browser gives no WebGL context (%d)", context);
        return false;
    }
    emscripten_webgl_make_context_current(context);
    renderer = std::make_unique<engine::GlesRenderer>();
    renderer->setWindowKeepsPixels(true);
    renderer->setPictureSource(&pictures);
    return renderer->isReady();
}

void WebShell::listen() {
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_FALSE, onTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_FALSE, onTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_FALSE, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, onTouch);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, onMouse);
    // Moves and the release anywhere in the window, so a drag that leaves the canvas ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onMouse);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onBlur);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
    emscripten_set_keypress_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
    js_listen_page();
}

bool WebShell::frame(double nowMs) {
    if (!isGameStarted) {
        if (!js_first_files_in()) {
            // The wait for the loading screen's files has time for what would otherwise cost
            // a loading frame its time (the context is made once).
            WebAudioEngine::makeContext();
            return true;
        }
        if (!startGame()) {
            js_show_game_failure();
            return false;
        }
    }
    auto& director = engine::Director::instance();
    if (!director.isAnimating() || isInBackground || isHeld) {
        lastFrameMs = -1;
        return true;
    }
    const double startMs = emscripten_get_now();
    const double interval = director.getAnimationInterval();
    const double measured = lastFrameMs >= 0 ? (nowMs - lastFrameMs) / 1000.0 : interval;
    lastFrameMs = nowMs;
    if (record) record->keepWallClockNear(engine::SystemWallClock().nowSeconds());
    if (engine::ResourceArrival::instance().isAnyArriving()) followArrivals(false);
    const double dt = playedFrame(measured, interval, settings.isVirtualTime, record.get());
    director.step(static_cast<float>(dt));
    placeTextInputs();
    while (emscripten_get_now() - startMs < kPreparingMs && prepareGameScreen()) {
    }
    const double endMs = emscripten_get_now();
    recordFrameWork(startMs, endMs);
    noteSceneShown(endMs);
    return true;
}

// The loading bar's frames have time to spare once the game screen's files are here (and the
// full bar holds a moment before the game opens): they do, a step at a time, what the game
// screen's making and first frame would do then, so that it comes sooner after the bar. Only
// caches fill (layouts read, images decoded and uploaded): the game, its generator and its timers
// are as they were. Says whether it did a step.
bool WebShell::prepareGameScreen() {
    if (isGameScreenPrepared || !renderer) return false;
    const auto* loading =
        dynamic_cast<const LoadingScene*>(engine::Director::instance().getRunningScene());
    if (!loading) {
        isGameScreenPrepared = pGameScene != nullptr;
        return false;
    }
    if (LoadingScene::gameFilesArriving().isWaiting) return false;
    // The layouts the game screen shows as it opens and the pictures it makes sprites of, then
    // the images read so far (the sprite sheets the bar's stages loaded, those the layouts
    // show); then the layouts it builds hidden, whose images are uploaded after them.
    const auto& layouts = ResourceNames::gameScreenLayouts();
    if (layoutsStaged < ResourceNames::gameScreenShownLayouts) {
        engine::LayoutLoader::stage(layouts[layoutsStaged++]);
        return true;
    }
    if (!areOpeningImagesRead) {
        areOpeningImagesRead = true;
        std::string error;  // said when the game screen makes the sprite
        for (const std::string& image : GameScene::openingImages())
            engine::TextureCache::instance().addImage(image, &error);
        return true;
    }
    // A few pictures on their way at a time: each holds all its pixels until it is uploaded.
    int coming = 0;
    for (const auto& texture : engine::TextureCache::instance().getTextures()) {
        const auto done = renderer->prepareTexture(*texture);
        if (done == engine::GlesRenderer::Preparation::Uploaded) return true;
        if (done == engine::GlesRenderer::Preparation::Coming && ++coming == kPicturesComing)
            return false;
    }
    if (layoutsStaged < layouts.size()) {
        engine::LayoutLoader::stage(layouts[layoutsStaged++]);
        return true;
    }
    return false;
}

namespace {

// Every text field of the running scene that shows, in tree order.
void findTextFields(engine::Node* node, std::vector<engine::TextField*>& found) {
    if (!node || !node->isVisible()) return;
    if (auto* field = dynamic_cast<engine::TextField*>(node)) found.push_back(field);
    for (const auto& child : node->getChildren())
        findTextFields(child.get(), found);
}

std::vector<engine::TextField*> shownTextFields() {
    std::vector<engine::TextField*> found;
    // Most frames have no field at all: the scene's tree is not walked then.
    if (engine::TextField::getRunningCount() == 0) return found;
    findTextFields(engine::Director::instance().getRunningScene(), found);
    return found;
}

}  // namespace

// One page input over each field that shows, on the field's box; a field gone takes its
// input with it.
void WebShell::placeTextInputs() {
    const std::vector<engine::TextField*> fields = shownTextFields();
    if (fields.empty() && overlaid.empty()) return;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        engine::TextField* field = fields[i];
        const bool isNew = i >= overlaid.size() || overlaid[i] != field;
        const engine::Size size = field->getContentSize();
        const engine::Vec2 topLeft = cssPoint(field->convertToWorldSpace({0, size.height}));
        const engine::Vec2 bottomRight = cssPoint(field->convertToWorldSpace({size.width, 0}));
        const float perPoint = cssPoint({1, 0}).x - cssPoint({0, 0}).x;
        const int maxLength =
            field->isMaxLengthEnabled() ? static_cast<int>(field->getMaxLength()) : 0;
        const int kind = field->isMultiLine()                                     ? 2
                         : field->getInputKind() == engine::TextFieldInput::Email ? 1
                                                                                  : 0;
        js_place_input(static_cast<int>(i), isNew, kind, topLeft.x, topLeft.y,
                       std::max(1.0f, bottomRight.x - topLeft.x),
                       std::max(1.0f, bottomRight.y - topLeft.y), field->getFontSize() * perPoint,
                       field->getString().c_str(), field->getPlaceHolder().c_str(), maxLength);
    }
    js_trim_inputs(static_cast<int>(fields.size()));
    overlaid = fields;
}

// The field under input `index`, if it is still in the scene.
engine::TextField* WebShell::overlaidField(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= overlaid.size()) return nullptr;
    engine::TextField* field = overlaid[static_cast<std::size_t>(index)];
    const std::vector<engine::TextField*> fields = shownTextFields();
    return std::find(fields.begin(), fields.end(), field) != fields.end() ? field : nullptr;
}

// The page input's whole text replaces the field's, with the insert event the game listens to.
std::size_t WebShell::pixelsRedrawn() const {
    return renderer ? renderer->getStats().pixelsRedrawn : 0;
}

void WebShell::fieldTyped(int index, const std::string& text) {
    if (engine::TextField* field = overlaidField(index)) {
        field->replaceText(text);
        textTyped(*field);
    }
}

void WebShell::textTyped(const engine::TextField& field) {
    if (record) record->typed(field);
}

void WebShell::fieldFocused(int index, bool hasFocus) {
    engine::TextField* field = overlaidField(index);
    if (!field) return;
    if (hasFocus) {
        field->attachWithIME();
    } else {
        field->detachWithIME();
    }
}

engine::Vec2 WebShell::cssPoint(engine::Vec2 world) const {
    const auto& director = engine::Director::instance();
    const auto ratio = static_cast<float>(pixelRatio);
    const float perPoint = director.getFrameScale() / ratio;
    const engine::Vec2 origin = director.getVisibleOrigin();
    return canvasOrigin +
           engine::Vec2{(world.x - origin.x) * perPoint,
                        director.getFrameSize().height / ratio - (world.y - origin.y) * perPoint};
}

EM_JS(double, js_canvas_left, (), { return Module.canvas.getBoundingClientRect().left; });
EM_JS(double, js_canvas_top, (), { return Module.canvas.getBoundingClientRect().top; });

// The canvas's pixels are its CSS size times the device pixel ratio, so a 3x phone is sharp.
engine::Size WebShell::fitCanvas() {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    canvasOrigin = {static_cast<float>(js_canvas_left()), static_cast<float>(js_canvas_top())};
    pixelRatio = std::max(0.25, emscripten_get_device_pixel_ratio());
    const int w = std::max(1, static_cast<int>(std::lround(cssWidth * pixelRatio)));
    const int h = std::max(1, static_cast<int>(std::lround(cssHeight * pixelRatio)));
    emscripten_set_canvas_element_size(kCanvas, w, h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// As a resized window on the desktop: the Director fits the design again around the same
// centre and the running scene lays itself out anew.
void WebShell::updateFrameSize() {
    const engine::Size frame = fitCanvas();
    auto& director = engine::Director::instance();
    // Sizing the canvas clears it, even to the size it had.
    director.requestRedraw();
    if (!director.getView() || director.getFrameSize() == frame) return;
    director.setFrameSize(frame);
    if (record) record->frameSize(frame);
}

engine::Vec2 WebShell::worldPoint(engine::Vec2 cssPoint) const {
    const auto ratio = static_cast<float>(pixelRatio);
    const engine::Vec2 onCanvas = cssPoint - canvasOrigin;
    return engine::Director::instance().convertFrameToWorld(
        {onCanvas.x * ratio, onCanvas.y * ratio});
}

void WebShell::fingerDown(engine::Vec2 cssPoint) {
    hasFinger = true;
    const engine::Vec2 at = worldPoint(cssPoint);
    engine::Director::instance().queueTouch(engine::Director::TouchPhase::Began, at);
    if (record) record->finger("down", at);
}

void WebShell::fingerMoved(engine::Vec2 cssPoint) {
    if (!hasFinger) return;
    const engine::Vec2 at = worldPoint(cssPoint);
    engine::Director::instance().queueTouch(engine::Director::TouchPhase::Moved, at);
    if (record) record->finger("move", at);
}

void WebShell::fingerUp(engine::Vec2 cssPoint, bool isCancelled) {
    if (!hasFinger) return;
    hasFinger = false;
    using Phase = engine::Director::TouchPhase;
    if (isCancelled) {
        engine::Director::instance().queueTouch(Phase::Cancelled, {});
        if (record) record->fingerCancelled();
        return;
    }
    const engine::Vec2 at = worldPoint(cssPoint);
    engine::Director::instance().queueTouch(Phase::Ended, at);
    if (record) record->finger("up", at);
}

void WebShell::enterBackground() {
    if (isInBackground) return;
    isInBackground = true;
    if (hasFinger) fingerUp({}, true);
    if (record) record->line("background");
    application->applicationDidEnterBackground();
}

void WebShell::leaveTab() {
    if (isElsewhere) return;
    enterBackground();
    isElsewhere = true;
    LocalStorageSlot::setWriting(false);
    engine::log("zelvonic: the game moved to another tab; this one saves nothing from here on");
}

void WebShell::enterForeground() {
    if (!isInBackground || isElsewhere) return;
    isInBackground = false;
    if (record) {
        // No frames ran in the background: the wall clock catches up before the game looks.
        record->keepWallClockNear(engine::SystemWallClock().nowSeconds());
        record->line("foreground");
    }
    application->applicationWillEnterForeground();
    // The browser may have dropped what the hidden canvas showed.
    engine::Director::instance().requestRedraw();
}

// The file so far: every line is written through as it is recorded.
void WebShell::downloadRecording() const {
    if (!record) return;
    const std::string text = engine::FileUtils::readFile(settings.recordFile).value_or("");
    const std::string name = "zelvonic-" + std::to_string(seed) + ".txt";
    js_download(text.data(), static_cast<int>(text.size()), name.c_str());
}
