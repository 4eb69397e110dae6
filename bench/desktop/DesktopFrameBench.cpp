// CPU time of one drawn frame of a busy game in the desktop renderer: the game's step (timers,
// actions, particles), the draw traversal and the OpenGL ES 2 submission, on a 720 x 1280
// frame. The wait for the next frame is not part of it. Mesa's software GL rasterises in its
// own threads; "cpu" is the calling thread's time (the game and the renderer), and the
// _process variants count every thread, the software rasteriser's included.
//
// The resting and dragging pair steps the game as the desktop loop does, showing only the
// frames that were drawn, and of those only the changed pixels where the GL can: "drawn_per_s"
// is frames drawn per second of game at 60 steps a second, with the board at rest (only the
// crown's sparkle moves) and with a bar slid to and fro.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "../CrowdedBoard.h"
#include "GameScene.h"
#include "Runner.h"
#include "WindowPresenter.h"
#include "XServer.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/backends/gles/GlesRenderer.h"

namespace {

SDL_Window* window = nullptr;
engine::GlesRenderer* renderer = nullptr;
WindowPresenter* presenter = nullptr;

void runFrames(benchmark::State& state, bool isFullRowBelow) {
    std::ostringstream out;
    RunnerOptions options;
    options.seed = 11;
    options.resourceDir = RESOURCE_DIR;
    Runner runner(options, out);
    engine::Label::setSystemFontFile("res/fonts/DejaVuSans.ttf");
    auto& director = engine::Director::instance();
    runner.runLine("store hasOpen true", 1);
    runner.runLine("store tutorialFinished true", 2);
    runner.runLine("advance 10", 3);
    if (!pGameScene) {
        state.SkipWithError("the game screen did not open");
        return;
    }
    bench::layCrowdedBoard(*pGameScene, isFullRowBelow);
    // Drawing from here on; the first frames upload every texture and are not measured.
    director.setRenderer(renderer);
    for (int i = 0; i < 10; ++i)
        director.step(1.0f / 60.0f);
    glFinish();
    std::size_t frames = 0, quads = 0, drawCalls = 0;
    for (auto _ : state) {
        director.step(1.0f / 60.0f);
        glFinish();  // the frame is really drawn before the next one starts
        quads += renderer->getStats().quads;
        drawCalls += renderer->getStats().drawCalls;
        if (++frames % 120 == 0) {
            // A fresh crowded board every two seconds of game, so it never empties out.
            state.PauseTiming();
            SDL_GL_SwapWindow(window);
            bench::layCrowdedBoard(*pGameScene, isFullRowBelow);
            state.ResumeTiming();
        }
    }
    director.setRenderer(nullptr);
    state.counters["quads"] = static_cast<double>(quads) / static_cast<double>(frames);
    state.counters["draw_calls"] = static_cast<double>(drawCalls) / static_cast<double>(frames);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FrameBusyBoard(benchmark::State& state) {
    runFrames(state, true);
}
void BM_FrameStillBoard(benchmark::State& state) {
    runFrames(state, false);
}
BENCHMARK(BM_FrameBusyBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameStillBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameBusyBoard)
    ->Name("BM_FrameBusyBoard_process")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

// Opens the game screen on a board at rest, past its opening animation.
bool openRestingGame(benchmark::State& state, Runner& runner) {
    engine::Label::setSystemFontFile("res/fonts/DejaVuSans.ttf");
    runner.runLine("store hasOpen true", 1);
    runner.runLine("store tutorialFinished true", 2);
    runner.runLine("advance 10", 3);
    if (!pGameScene) state.SkipWithError("the game screen did not open");
    return pGameScene != nullptr;
}

void runShownFrames(benchmark::State& state, bool isDragging) {
    std::ostringstream out;
    RunnerOptions options;
    options.seed = 11;
    options.resourceDir = RESOURCE_DIR;
    Runner runner(options, out);
    if (!openRestingGame(state, runner)) return;
    auto& director = engine::Director::instance();
    using Phase = engine::Director::TouchPhase;
    engine::Vec2 grip;
    if (isDragging) {
        // A bar with room to slide, held for the whole run.
        for (Block* bar : pGameScene->barSprites()) {
            grip = bar->getPosition();
            director.queueTouch(Phase::Began, grip);
            director.step(1.0f / 60.0f);
            if (pGameScene->heldBlock() && pGameScene->snapshot().dragRightEdge >
                                               pGameScene->heldBlock()->getPosition().x + 60) {
                break;
            }
            director.queueTouch(Phase::Cancelled, {});
            director.step(1.0f / 60.0f);
        }
        if (!pGameScene->heldBlock()) {
            state.SkipWithError("no bar can slide");
            return;
        }
    }
    director.setRenderer(renderer);
    renderer->setPresentsChangedPixelsOnly(presenter->showsPartsAlone());
    for (int i = 0; i < 10; ++i) {
        director.step(1.0f / 60.0f);
        if (director.didDrawLastStep()) presenter->show(renderer->getChangedPixels());
    }
    glFinish();
    const std::uint64_t drawnBefore = director.getFramesDrawn();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        if (isDragging) {
            const float offset = static_cast<float>(frames % 30) * 2.0f;
            director.queueTouch(Phase::Moved, grip + engine::Vec2{offset, 0});
        }
        director.step(1.0f / 60.0f);
        if (director.didDrawLastStep()) {
            presenter->show(renderer->getChangedPixels());
            glFinish();
        }
        ++frames;
    }
    if (isDragging) director.queueTouch(Phase::Cancelled, {});
    director.step(1.0f / 60.0f);
    director.setRenderer(nullptr);
    renderer->setPresentsChangedPixelsOnly(false);
    state.counters["shows_parts"] = presenter->showsPartsAlone() ? 1 : 0;
    state.counters["drawn_per_s"] = static_cast<double>(director.getFramesDrawn() - drawnBefore) /
                                    static_cast<double>(frames) * 60.0;
}

void BM_FrameAtRest(benchmark::State& state) {
    runShownFrames(state, false);
}
void BM_FrameDragging(benchmark::State& state) {
    runShownFrames(state, true);
}
BENCHMARK(BM_FrameAtRest)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_FrameDragging)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string problem;
    const auto server = desktoptest::XServer::start("1440x1440", problem);
    if (!server) {
        std::printf("DesktopFrameBench: no X server can start here (%s); nothing measured\n",
                    problem.c_str());
        return 0;
    }
    setenv("DISPLAY", server->getDisplay().c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("DesktopFrameBench: SDL cannot start (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window = SDL_CreateWindow("DesktopFrameBench", 0, 0, 720, 1280, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::printf("DesktopFrameBench: no OpenGL ES 2 context (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    {
        engine::GlesRenderer gles;
        WindowPresenter shower(window);
        renderer = &gles;
        presenter = &shower;
        benchmark::RunSpecifiedBenchmarks();
        renderer = nullptr;
        presenter = nullptr;
    }
    benchmark::Shutdown();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
