#include "DesktopShell.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "GameApplication.h"
#include "GameScene.h"
#include "GameSettings.h"
#include "NetLogTool.h"
#include "ResourceNames.h"
#include "Screenshot.h"
#include "SessionRecord.h"
#include "TextInput.h"
#include "WindowGeometry.h"
#include "WindowPresenter.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageDecoder.h"
#include "engine/KeyValueStore.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/StaticCalls.h"
#include "engine/TextField.h"
#include "engine/UrlOpener.h"
#include "engine/View.h"
#include "engine/WallClock.h"
#include "engine/backends/audio/SdlAudioEngine.h"
#include "engine/backends/gles/GlesRenderer.h"
#include "engine/backends/http/CurlHttpClient.h"
#include "engine/backends/store/MemoryKeyValueStore.h"
#include "engine/backends/store/SqliteKeyValueStore.h"
#include "platform/DesktopPlatformSide.h"

namespace {

const char* const kSystemFont = "res/fonts/DejaVuSans.ttf";

engine::Size drawableSize(SDL_Window* window) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

engine::Size windowSize(SDL_Window* window) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace

DesktopShell::DesktopShell(DesktopSettings desktopSettings)
    : settings(std::move(desktopSettings)) {}

DesktopShell::~DesktopShell() {
    shutDown();
}

int DesktopShell::run() {
    if (!settings.recordFile.empty()) {
        record = std::make_unique<SessionRecord>();
        if (const std::string problem = record->open(settings.recordFile); !problem.empty()) {
            engine::log("zelvonic: %s", problem.c_str());
            return 2;
        }
    }
    if (const int code = startVideo(); code != 0) {
        shutDown();
        return code;
    }
    if (!installServices() || !openWindow()) {
        shutDown();
        return isStoreInUse ? 2 : 1;
    }
    auto& director = engine::Director::instance();
    director.setRenderer(renderer.get());
    director.setView(engine::View::create("Zelvonic", drawableSize(window)));
    if (record) record->start(drawableSize(window));
    if (!application->applicationDidFinishLaunching()) {
        engine::log("zelvonic: the game did not start");
        shutDown();
        return 1;
    }
    loop();
    // Closing is leaving for good: the game is saved as when it goes to the background.
    if (!isInBackground) {
        if (record) record->line("background");
        application->applicationDidEnterBackground();
    }
    if (record) record->line("quit");
    shutDown();
    return 0;
}

bool DesktopShell::installServices() {
    // The store first: a copy of the game that may not run says so before anything else.
    const std::string storePath =
        settings.storeFile.empty() ? engine::defaultStorePath() : settings.storeFile;
    if (storePath.empty()) {
        engine::log("zelvonic: no store file; this run's progress is not kept");
        engine::setKeyValueStore(std::make_unique<engine::MemoryKeyValueStore>());
    } else {
        // One copy of the game per store: a second one would write over the first's progress.
        std::string problem;
        auto store = engine::openKeyValueStore(storePath, {.isLocked = true}, problem);
        if (!store) {
            engine::log("zelvonic: %s", problem.c_str());
            isStoreInUse = true;
            return false;
        }
        engine::setKeyValueStore(std::move(store));
    }
    engine::FileUtils::instance().setResourceRoot(settings.resourceDir);
    const std::int64_t startSeconds = engine::SystemWallClock().nowSeconds();
    if (record) {
        engine::setWallClock(record->makeWallClock(startSeconds));
    } else {
        engine::setWallClock(std::make_unique<engine::SystemWallClock>());
    }
    const std::uint32_t seed = settings.seed.value_or(static_cast<std::uint32_t>(startSeconds));
    engine::Random::shared().seed(seed);
    engine::log("zelvonic: seed %u (--seed %u plays this game again)", seed, seed);

    GameSettings::current().storeHost = settings.storeHost;
    // Static, so it makes no reporter yet: that one reads the platform side installed below.
    NetLogTool::setBaseUrl(settings.statsUrl);

    engine::setHttpClient(std::make_unique<engine::CurlHttpClient>());
    engine::setUrlOpener(std::make_unique<engine::SystemUrlOpener>());

    // A platform side that behaves like a real one: house ads that report back.
    platform = std::make_unique<DesktopPlatformSide>(ZELVONIC_VERSION, settings.hasHouseAds);
    platform->install();
    if (record) {
        record->writeStart(seed, startSeconds, platform->side.answers.deviceId,
                           platform->side.answers.version, settings.hasHouseAds);
    }

    engine::Label::setSystemFontFile(kSystemFont);
    engine::setAudioEngine(std::make_unique<engine::SdlAudioEngine>());
    return true;
}

// Before anything else, so a run that cannot show a window says so in its only line.
int DesktopShell::startVideo() {
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(name) + (value ? "='" + std::string(value) + "'" : " unset");
    };
    auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const auto noDisplay = [&](const std::string& detail) {
        engine::log("zelvonic: no display to open a window on (%s, %s%s)",
                    variable("DISPLAY").c_str(), variable("WAYLAND_DISPLAY").c_str(),
                    detail.c_str());
        return 1;
    };
    // Left to itself SDL tries every driver it has, and the Wayland library prints its own
    // complaint when there is no Wayland session; so only the displays named are tried, and
    // with none named there is nothing to try. A driver named in SDL_VIDEODRIVER is the user's.
    // A Wayland display named by a relative name is found in XDG_RUNTIME_DIR.
    const bool isDriverChosen = isSet("SDL_VIDEODRIVER");
    const bool hasX = isSet("DISPLAY");
    const bool hasWayland = isSet("WAYLAND_DISPLAY") &&
                            (std::getenv("WAYLAND_DISPLAY")[0] == '/' || isSet("XDG_RUNTIME_DIR"));
    if (!isDriverChosen) {
        if (!hasX && !hasWayland) return noDisplay("");
        if (!hasWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (!hasX) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (!isDriverChosen) return noDisplay(std::string(": ") + SDL_GetError());
        engine::log("zelvonic: SDL cannot start its video (%s)", SDL_GetError());
        return 1;
    }
    isSdlStarted = true;
    // With no display SDL falls back to drivers that draw nowhere; only a user who names one
    // in SDL_VIDEODRIVER gets it.
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string driver = current ? current : "";
    if (!isDriverChosen && (driver == "offscreen" || driver == "dummy" || driver == "evdev")) {
        return noDisplay("");
    }
    SDL_Rect screen{};
    if (settings.windowSize && SDL_GetDisplayBounds(0, &screen) == 0 &&
        !fitsOnScreen(*settings.windowSize,
                      {static_cast<float>(screen.w), static_cast<float>(screen.h)})) {
        // A stale variable should not stop the game: its size is dropped for the default.
        if (settings.isWindowSizeFromEnvironment) {
            engine::log(
                "zelvonic: ignoring ZELVONIC_WINDOW_SIZE='%.0fx%.0f': it is larger than "
                "the screen (%dx%d)",
                settings.windowSize->width, settings.windowSize->height, screen.w, screen.h);
            settings.windowSize.reset();
            return 0;
        }
        engine::log("zelvonic: --window-size %.0fx%.0f is larger than the screen (%dx%d)",
                    settings.windowSize->width, settings.windowSize->height, screen.w, screen.h);
        return 2;
    }
    return 0;
}

bool DesktopShell::openWindow() {
    application = std::make_unique<GameApplication>();
    application->initSurfaceAttributes();
    const engine::SurfaceAttributes& a = engine::View::getSurfaceAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.multisamplingCount > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.multisamplingCount);

    engine::Size usable{};
    if (SDL_Rect bounds; SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        usable = {static_cast<float>(bounds.w), static_cast<float>(bounds.h)};
    }
    const engine::Size smallest = minimumWindowSize(GameApplication::designSize, usable);
    engine::Size size = fitWindowToScreen(GameApplication::designSize, usable);
    if (settings.windowSize) {
        size = *settings.windowSize;
        if (size.width < smallest.width || size.height < smallest.height) {
            size = {std::max(size.width, smallest.width), std::max(size.height, smallest.height)};
            engine::log(
                "zelvonic: the window opens at %.0fx%.0f, the smallest that keeps the "
                "board usable",
                size.width, size.height);
        }
    }
    window = SDL_CreateWindow("Zelvonic", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              static_cast<int>(size.width), static_cast<int>(size.height),
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        engine::log("zelvonic: cannot open a window with an OpenGL ES 2 surface (%s)",
                    SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window, static_cast<int>(smallest.width),
                             static_cast<int>(smallest.height));
    setWindowIcon();
    context = SDL_GL_CreateContext(window);
    if (!context) {
        engine::log("zelvonic: cannot make an OpenGL ES 2 context (%s)", SDL_GetError());
        return false;
    }
    // Vsync where the driver has it; the loop paces itself in any case.
    SDL_GL_SetSwapInterval(1);
    renderer = std::make_unique<engine::GlesRenderer>();
    if (!renderer->isReady()) return false;
    presenter = std::make_unique<WindowPresenter>(window);
    renderer->setPresentsChangedPixelsOnly(presenter->showsPartsAlone());
    SDL_StopTextInput();  // on only while a text field is attached
    return true;
}

// The game's own icon for the title bar and the task bar; a window without one still plays.
void DesktopShell::setWindowIcon() {
    const std::string path =
        engine::FileUtils::instance().fullPathForFilename(ResourceNames::appIcon);
    std::string problem = "not found";
    std::optional<engine::DecodedImage> icon;
    if (!path.empty()) icon = engine::decodeImage(path, &problem);
    if (!icon) {
        engine::log("zelvonic: the window has no icon: %s: %s", ResourceNames::appIcon.c_str(),
                    problem.c_str());
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon->rgba.data(), icon->width, icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        engine::log("zelvonic: the window has no icon: %s", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, surface);  // SDL keeps its own copy
    SDL_FreeSurface(surface);
}

void DesktopShell::loop() {
    using Clock = std::chrono::steady_clock;
    auto& director = engine::Director::instance();
    isRunning = true;
    Clock::time_point lastStep = Clock::now();
    Clock::time_point nextFrame = lastStep;
    while (isRunning) {
        if (record) record->keepWallClockNear(engine::SystemWallClock().nowSeconds());
        for (SDL_Event event; SDL_PollEvent(&event);)
            handleEvent(event);
        if (!isRunning) break;
        syncTextInput();
        if (!director.isAnimating()) {
            // In the background: nothing to draw, so sleep until something happens.
            SDL_WaitEventTimeout(nullptr, 100);
            lastStep = nextFrame = Clock::now();
            continue;
        }
        // Until the next frame is due, wait for an event rather than spin.
        if (const Clock::time_point now = Clock::now(); now < nextFrame) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextFrame - now);
            SDL_WaitEventTimeout(nullptr, static_cast<int>(wait.count()));
            if (Clock::now() < nextFrame) continue;  // an event came first: handle it
        }
        const auto interval = std::chrono::duration<double>(director.getAnimationInterval());
        const Clock::time_point now = Clock::now();
        const double dt = playedFrame(std::chrono::duration<double>(now - lastStep).count(),
                                      interval.count(), settings.isVirtualTime, record.get());
        lastStep = now;
        director.step(static_cast<float>(dt));
        ++steps;
        takeScreenshotsIfDue();
        // A frame that would show the same pixels was not drawn: the window keeps the last one.
        if (director.didDrawLastStep() && presenter->show(renderer->getChangedPixels())) {
            director.requestRedraw();
        }
        logFrameStatsIfDue();

        nextFrame += std::chrono::duration_cast<Clock::duration>(interval);
        const Clock::time_point after = Clock::now();
        // Far behind (a slow frame): start afresh instead of rushing frames out.
        if (nextFrame + std::chrono::duration_cast<Clock::duration>(interval) < after) {
            nextFrame = after;
        }
    }
}

void DesktopShell::handleEvent(const SDL_Event& event) {
    using Phase = engine::Director::TouchPhase;
    auto& director = engine::Director::instance();
    switch (event.type) {
        case SDL_QUIT:
            isRunning = false;
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT || isFingerDown) break;
            isFingerDown = true;
            director.queueTouch(Phase::Began, worldPoint(event.button.x, event.button.y));
            if (record) record->finger("down", worldPoint(event.button.x, event.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (!isFingerDown) break;
            // The button came up where the window never heard of it.
            if (!(event.motion.state & SDL_BUTTON_LMASK)) {
                cancelFinger();
                break;
            }
            director.queueTouch(Phase::Moved, worldPoint(event.motion.x, event.motion.y));
            if (record) record->finger("move", worldPoint(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONUP: {
            if (event.button.button != SDL_BUTTON_LEFT || !isFingerDown) break;
            // Let go off the window, the finger left the screen: the drag is called off.
            int width = 0, height = 0;
            SDL_GetWindowSize(window, &width, &height);
            if (event.button.x < 0 || event.button.y < 0 || event.button.x >= width ||
                event.button.y >= height) {
                cancelFinger();
                break;
            }
            isFingerDown = false;
            director.queueTouch(Phase::Ended, worldPoint(event.button.x, event.button.y));
            if (record) record->finger("up", worldPoint(event.button.x, event.button.y));
            break;
        }
        case SDL_TEXTINPUT:
        case SDL_KEYDOWN: {
            engine::TextField* field = engine::TextField::getAttached();
            const std::string before = field ? field->getString() : "";
            if (routeToTextField(event)) {
                if (record && field->getString() != before) record->typed(*field);
            } else if (event.type == SDL_KEYDOWN) {
                handleKey(event.key);
            }
            break;
        }
        default:
            break;
    }
}

void DesktopShell::handleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            updateFrameSize();
            engine::Director::instance().requestRedraw();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // What the window showed may be gone (uncovered, or brought back).
            engine::Director::instance().requestRedraw();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            enterBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            enterForeground();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The button may come up elsewhere, unseen: the finger is gone.
            cancelFinger();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            isRunning = false;
            break;
        default:
            break;
    }
}

// Keys no text field took.
void DesktopShell::handleKey(const SDL_KeyboardEvent& event) {
    // Escape is the phone's back key: it closes what is open, or pauses.
    if (event.keysym.sym != SDLK_ESCAPE || event.repeat || !pGameScene ||
        !pGameScene->layoutNamed("root")) {
        return;
    }
    const std::string pressed = pGameScene->onBackKey();
    if (record && !pressed.empty()) record->line("press " + pressed);
}

// The frame is the drawable in pixels, so high-DPI screens draw at their full resolution. The
// Director fits the design again and the running scene lays itself out anew.
void DesktopShell::updateFrameSize() {
    engine::Director::instance().setFrameSize(drawableSize(window));
    if (record) record->frameSize(drawableSize(window));
}

void DesktopShell::cancelFinger() {
    if (!isFingerDown) return;
    isFingerDown = false;
    engine::Director::instance().queueTouch(engine::Director::TouchPhase::Cancelled, {});
    if (record) record->fingerCancelled();
}

void DesktopShell::enterBackground() {
    if (isInBackground) return;
    // A window put away with the button down takes the finger with it, as an app switch does.
    cancelFinger();
    isInBackground = true;
    if (record) record->line("background");
    application->applicationDidEnterBackground();
}

void DesktopShell::enterForeground() {
    if (!isInBackground) return;
    isInBackground = false;
    if (record) record->line("foreground");
    application->applicationWillEnterForeground();
    engine::Director::instance().requestRedraw();
}

void DesktopShell::syncTextInput() {
    const bool wantsText = engine::TextField::getAttached() != nullptr;
    if (wantsText == static_cast<bool>(SDL_IsTextInputActive())) return;
    if (wantsText) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void DesktopShell::takeScreenshotsIfDue() {
    const auto& times = settings.screenshotTimes;
    if (settings.screenshotFile.empty() || screenshotsTaken >= times.size()) return;
    const double now = engine::Director::instance().getTotalTime();
    if (now < times[screenshotsTaken]) return;
    // One picture for every time passed, even if a long frame passed several.
    while (screenshotsTaken < times.size() && times[screenshotsTaken] <= now)
        ++screenshotsTaken;
    // A step that changed nothing drew nothing, and the buffer behind the window is stale.
    if (!engine::Director::instance().didDrawLastStep()) engine::Director::instance().redraw();
    const engine::Size size = drawableSize(window);
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    std::string problem;
    if (writePng(settings.screenshotFile, w, h, renderer->readPixels(w, h), problem)) {
        engine::log("zelvonic: screenshot %s (%d x %d) at %.3f s", settings.screenshotFile.c_str(),
                    w, h, engine::Director::instance().getTotalTime());
    } else {
        engine::log("zelvonic: no screenshot: %s", problem.c_str());
    }
}

// Once a second of real time, for the idle benchmark: how many steps drew a frame.
void DesktopShell::logFrameStatsIfDue() {
    if (!settings.showsFrameStats) return;
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::uint64_t drawn = engine::Director::instance().getFramesDrawn();
    if (statsSince == 0) {
        statsSince = now;
        stepsSince = steps;
        drawnSince = drawn;
        return;
    }
    if (now - statsSince < 1) return;
    engine::log(
        "zelvonic: frames: %llu drawn, %llu stepped in %.3f s (%s)",
        static_cast<unsigned long long>(drawn - drawnSince),
        static_cast<unsigned long long>(steps - stepsSince), now - statsSince,
        presenter->showsPartsAlone() ? "changed pixels shown alone" : "whole frames swapped");
    statsSince = now;
    stepsSince = steps;
    drawnSince = drawn;
}

engine::Vec2 DesktopShell::worldPoint(int windowX, int windowY) const {
    const engine::Vec2 pixel =
        windowToPixels({static_cast<float>(windowX), static_cast<float>(windowY)},
                       windowSize(window), drawableSize(window));
    return engine::Director::instance().convertFrameToWorld(pixel);
}

void DesktopShell::shutDown() {
    auto& director = engine::Director::instance();
    if (application) {
        director.reset();
        director.setRenderer(nullptr);
        application.reset();  // ends the audio too
        pGameScene = nullptr;
    }
    presenter.reset();
    renderer.reset();  // needs the context still current
    if (context) SDL_GL_DeleteContext(context);
    context = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    if (platform) {
        // The registry answers from the platform side's fields.
        engine::setStaticCalls(nullptr);
        platform.reset();
    }
    engine::setAudioEngine(nullptr);
    engine::setHttpClient(nullptr);
    engine::setUrlOpener(nullptr);
    engine::setKeyValueStore(nullptr);  // closes the file; everything was written already
    if (isSdlStarted) SDL_Quit();
    isSdlStarted = false;
}
