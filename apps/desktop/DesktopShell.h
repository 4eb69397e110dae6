// The desktop shell: an SDL2 window with an OpenGL ES 2 context, the real services (SQLite
// store, libcurl, SDL2_mixer, the in-process platform side, the system URL opener and wall
// clock) and the frame loop that feeds Director::step real time at its animation interval.
// The left mouse button is the finger, typed text goes to the attached text field, Escape
// is the phone's back key; minimising sends the game to the background and closing saves and quits.
//
// main makes one and calls run() once. The shell owns the window, the context, the renderer,
// the application and the platform side; the engine owns the services it was handed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "DesktopSettings.h"
#include "engine/Geometry.h"

class GameApplication;
class DesktopPlatformSide;
class SessionRecord;
class WindowPresenter;
struct SDL_Window;
union SDL_Event;
struct SDL_WindowEvent;
struct SDL_KeyboardEvent;

namespace engine {
class GlesRenderer;
}

class DesktopShell {
  public:
    explicit DesktopShell(DesktopSettings settings);
    ~DesktopShell();
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    // Opens the window, runs the game until the window closes, and tears everything down.
    // Returns the exit code: 0; 1 when there is no display or no window or GL context could
    // be had; 2 when the window size asked for is larger than the screen.
    int run();

  private:
    int startVideo();  // 0, or the exit code
    bool installServices();
    bool openWindow();
    void setWindowIcon();
    void loop();
    void shutDown();

    void handleEvent(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void handleKey(const SDL_KeyboardEvent& event);
    void updateFrameSize();
    void enterBackground();
    void cancelFinger();  // the button's drag ends without a release the game may act on
    void enterForeground();
    void syncTextInput();
    void takeScreenshotsIfDue();
    void logFrameStatsIfDue();
    engine::Vec2 worldPoint(int windowX, int windowY) const;

    DesktopSettings settings;
    SDL_Window* window = nullptr;
    void* context = nullptr;  // SDL_GLContext
    std::unique_ptr<engine::GlesRenderer> renderer;
    std::unique_ptr<WindowPresenter> presenter;
    std::unique_ptr<DesktopPlatformSide> platform;
    std::unique_ptr<GameApplication> application;
    bool isSdlStarted = false;
    bool isRunning = false;
    bool isInBackground = false;
    bool isStoreInUse = false;  // another copy of the game holds the store: exit 2
    bool isFingerDown = false;
    std::size_t screenshotsTaken = 0;
    std::unique_ptr<SessionRecord> record;  // with --record
    // With --frame-stats: the last count's time and the counts then.
    double statsSince = 0;
    std::uint64_t stepsSince = 0;
    std::uint64_t drawnSince = 0;
    std::uint64_t steps = 0;
};
