// The real game drawn by the OpenGL ES 2 renderer, where most frames redraw only what changed
// over the frame it keeps: what shows must be, pixel for pixel, what a whole redraw shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sstream>

#include "GameScene.h"
#include "Runner.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/gles/GlesRenderer.h"

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 640;

TEST(KeptFrameTest, FramesRedrawnInPartShowWhatAWholeRedrawShows) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("KeptFrameTest", 0, 0, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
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
        auto& director = engine::Director::instance();
        director.setRenderer(&renderer);
        // Three seconds at rest (the crown's sparkle moves), then a bar slid to and fro.
        const engine::Vec2 grip = pGameScene->blocks.front()->getPosition();
        int partFrames = 0;
        for (int frame = 0; frame < 240; ++frame) {
            using Phase = engine::Director::TouchPhase;
            if (frame == 180) director.queueTouch(Phase::Began, grip);
            if (frame > 180)
                director.queueTouch(Phase::Moved, grip + engine::Vec2{(frame % 20) * 3.0f, 0});
            director.step(1.0f / 60.0f);
            if (!director.didDrawLastStep()) continue;
            if (renderer.getStats().pixelsRedrawn == static_cast<std::size_t>(kWidth * kHeight))
                continue;
            ++partFrames;
            const std::vector<std::uint8_t> shown = renderer.readPixels(kWidth, kHeight);
            director.redraw();
            ASSERT_EQ(renderer.readPixels(kWidth, kHeight), shown) << "frame " << frame;
        }
        EXPECT_GT(partFrames, 10);
        director.queueTouch(engine::Director::TouchPhase::Cancelled, {});
        director.step(1.0f / 60.0f);
        director.setRenderer(nullptr);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
