// The real game drawn by the OpenGL ES 2 renderer, where most frames redraw only what changed:
// over the frame it keeps, putting only those pixels on the window, or (as on the web, whose
// canvas keeps its pixels) straight over the last frame on the window's buffer. What the window
// holds must be, pixel for pixel, what a whole redraw shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <vector>

#include "GameScene.h"
#include "Runner.h"
#include "WindowPresenter.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/backends/gles/GlesRenderer.h"

// X's headers last: their macros (None, Bool, Status) would break the ones above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 640;

// What the X server shows in the window, as RGBA rows from the top with alpha 255.
std::vector<std::uint8_t> shownPixels(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    XImage* image =
        XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    const auto shift = [](unsigned long mask) { return std::countr_zero(mask); };
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgba.push_back(static_cast<std::uint8_t>(pixel >> shift(image->red_mask)));
            rgba.push_back(static_cast<std::uint8_t>(pixel >> shift(image->green_mask)));
            rgba.push_back(static_cast<std::uint8_t>(pixel >> shift(image->blue_mask)));
            rgba.push_back(255);
        }
    }
    XDestroyImage(image);
    return rgba;
}

// The first pixel where two pictures differ, for the failure message.
std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                            int width) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const std::size_t pixel = i / 4;
        return "first at x " + std::to_string(pixel % static_cast<std::size_t>(width)) + ", y " +
               std::to_string(pixel / static_cast<std::size_t>(width));
    }
    return "none";
}

// How the frame drawn in part reaches the window.
enum class Keeping {
    KeptTexture,   // the renderer's kept frame, its changed pixels copied and shown alone
    WindowBuffer,  // the window's buffer, never swapped, keeps the last frame
};

class KeptFrameTest : public testing::TestWithParam<Keeping> {};

TEST_P(KeptFrameTest, FramesRedrawnInPartShowWhatAWholeRedrawShows) {
    const bool isOnWindow = GetParam() == Keeping::WindowBuffer;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Shown, so that the X server holds what the window shows.
    SDL_Window* window = SDL_CreateWindow("KeptFrameTest", 0, 0, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    for (SDL_Event event; SDL_PollEvent(&event);) {
    }
    {
        std::ostringstream out;
        RunnerOptions options;
        options.seed = 11;
        options.resourceDir = RESOURCE_DIR;
        options.frameSize = {kWidth, kHeight};
        Runner runner(options, out);
        engine::Label::setSystemFontFile("res/fonts/DejaVuSans.ttf");
        ASSERT_TRUE(runner.runLine("store hasOpen true", 1));
        ASSERT_TRUE(runner.runLine("store tutorialFinished true", 2));
        ASSERT_TRUE(runner.runLine("advance 10", 3));
        ASSERT_NE(pGameScene, nullptr);

        engine::GlesRenderer renderer;
        ASSERT_TRUE(renderer.isReady());
        // Mesa's GLX, which the test display runs, can show part of the window's buffer.
        WindowPresenter presenter(window);
        ASSERT_TRUE(presenter.showsPartsAlone());
        renderer.setPresentsChangedPixelsOnly(!isOnWindow);
        renderer.setWindowKeepsPixels(isOnWindow);
        auto& director = engine::Director::instance();
        director.setRenderer(&renderer);
        // Three seconds at rest (the crown's sparkle moves) with the window made smaller and
        // larger again, as a player drags its corner, then a bar slid to and fro.
        const engine::Vec2 grip = pGameScene->barSprites().front()->getPosition();
        int width = kWidth, height = kHeight;
        const auto resize = [&](int w, int h) {
            SDL_SetWindowSize(window, w, h);
            for (SDL_Event event; SDL_PollEvent(&event);) {
            }
            SDL_GL_GetDrawableSize(window, &width, &height);
            ASSERT_EQ(width, w);
            director.setFrameSize({static_cast<float>(w), static_cast<float>(h)});
            director.requestRedraw();
        };
        int partFrames = 0;
        int partFramesResized = 0;  // since the last resize
        for (int frame = 0; frame < 240; ++frame) {
            using Phase = engine::Director::TouchPhase;
            if (frame == 60) {
                ASSERT_NO_FATAL_FAILURE(resize(300, 540));
            }
            if (frame == 120) {
                ASSERT_NO_FATAL_FAILURE(resize(kWidth, kHeight));
                partFramesResized = 0;
            }
            if (frame == 180) director.queueTouch(Phase::Began, grip);
            if (frame > 180)
                director.queueTouch(Phase::Moved, grip + engine::Vec2{(frame % 20) * 3.0f, 0});
            director.step(1.0f / 60.0f);
            if (!director.didDrawLastStep()) continue;
            // As the shell does: another whole frame when the window's buffer may be stale.
            if (!isOnWindow && presenter.show(renderer.getChangedPixels()))
                director.requestRedraw();
            if (!renderer.getChangedPixels()) continue;
            ++partFrames;
            ++partFramesResized;
            const std::vector<std::uint8_t> kept = renderer.readPixels(width, height);
            if (isOnWindow) {
                // The window's buffer, built up from every frame's changed pixels since the
                // last whole one, is the frame drawn whole.
                director.redraw();
                ASSERT_EQ(renderer.readPixels(width, height), kept)
                    << "frame " << frame << ": "
                    << firstDifference(renderer.readPixels(width, height), kept, width);
                continue;
            }
            // The window, built up from the changed pixels of every frame since the last
            // whole one, shows the frame the renderer keeps...
            const std::vector<std::uint8_t> shown = shownPixels(window, width, height);
            ASSERT_EQ(shown, kept)
                << "frame " << frame << ": " << firstDifference(shown, kept, width);
            // ...which is the frame drawn whole. Not shown: the window goes on from its parts.
            director.redraw();
            ASSERT_EQ(renderer.readPixels(width, height), kept) << "frame " << frame;
        }
        EXPECT_GT(partFramesResized, 10);
        EXPECT_GT(partFrames, 10);
        director.queueTouch(engine::Director::TouchPhase::Cancelled, {});
        director.step(1.0f / 60.0f);
        director.setRenderer(nullptr);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

INSTANTIATE_TEST_SUITE_P(Ways, KeptFrameTest,
                         testing::Values(Keeping::KeptTexture, Keeping::WindowBuffer),
                         [](const testing::TestParamInfo<Keeping>& way) {
                             return way.param == Keeping::KeptTexture ? "KeptTexture"
                                                                      : "WindowBuffer";
                         });

}  // namespace
