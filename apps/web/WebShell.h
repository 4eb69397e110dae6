// The web shell: a WebGL 1 context on the page's canvas, the browser's services (localStorage,
// fetch, Web Audio, new tabs, the in-process platform side with its house ads) and the frame
// loop on the browser's animation frames, which feeds Director::step real time clamped as on
// the desktop. The canvas fills the viewport at the device pixel ratio and the design is fitted
// again on every resize, as a desktop window's is. The first touch (or the left mouse button) is
// the finger; a hidden page is the background, and the game is saved as it goes there.
//
// With ?record the session is recorded as the desktop's --record records it, and a small
// button on the page downloads it as a runner script.
//
// main makes one and calls start() once; it lives as long as the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DesktopSettings.h"
#include "WebPictures.h"
#include "engine/Geometry.h"

class GameApplication;
class DesktopPlatformSide;
class SessionRecord;

namespace engine {
class TextField;
}  // namespace engine

class WebShell {
  public:
    explicit WebShell(DesktopSettings settings);
    ~WebShell();
    WebShell(const WebShell&) = delete;
    WebShell& operator=(const WebShell&) = delete;

    // Sets everything up that needs no resource file and starts the frame loop, which starts
    // the game once the loading screen's files are here; false (logged) when the game cannot
    // run.
    bool start();

    // The browser's events, from the callbacks in WebShell.cpp.
    bool frame(double nowMs);
    void updateFrameSize();
    void fingerDown(engine::Vec2 cssPoint);
    void fingerMoved(engine::Vec2 cssPoint);
    void fingerUp(engine::Vec2 cssPoint, bool isCancelled);
    void enterBackground();
    void enterForeground();
    // Another tab takes the game: saved one last time, this one then stays still and unsaved.
    void leaveTab();
    bool isFingerDown() const { return hasFinger; }
    bool isVirtualTime() const { return settings.isVirtualTime; }
    std::size_t pixelsRedrawn() const;  // by the last frame drawn
    // For the browser tests: no frame steps while held.
    void hold(bool isOn) { isHeld = isOn; }
    void forgetTextures() {
        if (renderer) renderer->forgetTextures();
    }
    // The recording so far handed to the browser as a download (nothing when not recording).
    void downloadRecording() const;

    // The page's inputs over the engine's text fields: the text typed into input `index`
    // (the whole of it), and its focus coming or going.
    void fieldTyped(int index, const std::string& text);
    void fieldFocused(int index, bool hasFocus);
    // A field's text changed by a key typed on the canvas (for the recording).
    void textTyped(const engine::TextField& field);
    // World points to CSS pixels (origin top left).
    engine::Vec2 cssPoint(engine::Vec2 world) const;

  private:
    // The game itself on its loading screen; false (logged) when it cannot start.
    bool startGame();
    void installServices();
    // The resource packages still on their way (the page downloads them while the game runs):
    // announced at start, then their progress handed to ResourceArrival each frame until all
    // are in place.
    void followArrivals(bool isStart);
    bool openContext();
    void listen();
    engine::Size fitCanvas();
    bool prepareGameScreen();
    engine::Vec2 worldPoint(engine::Vec2 cssPoint) const;
    void placeTextInputs();
    engine::TextField* overlaidField(int index) const;

    DesktopSettings settings;
    int context = 0;       // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
    WebPictures pictures;  // before the renderer, which uses it to its end
    std::unique_ptr<engine::GlesRenderer> renderer;
    std::unique_ptr<DesktopPlatformSide> platform;
    std::unique_ptr<GameApplication> application;
    std::unique_ptr<SessionRecord> record;  // with ?record
    std::uint32_t seed = 0;
    double lastFrameMs = -1;
    double pixelRatio = 1;
    // The canvas's top left corner on the page, in CSS pixels: it keeps clear of a notch.
    engine::Vec2 canvasOrigin;
    bool hasFinger = false;
    bool isGameStarted = false;
    bool isGameScreenPrepared = false;
    std::size_t layoutsStaged = 0;
    bool areOpeningImagesRead = false;
    bool isInBackground = false;
    bool isHeld = false;
    bool isElsewhere = false;  // another tab plays: this one stays in the background, unsaved
    // The fields that have a page input over them, in the inputs' order. Only compared with
    // the fields found in the scene, never followed on their own: a field may be gone.
    std::vector<engine::TextField*> overlaid;
    // The packages on their way by what the recording calls them: "game", holding files the
    // loading screen waits for, or "late".
    std::vector<std::pair<std::string, std::string>> arrivalKinds;
};
