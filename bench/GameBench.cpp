// The game's hot paths: one tick on a crowded board, and the runner's speed over a scripted
// game (virtual seconds run per second of CPU).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "CountedAllocations.h"
#include "CrowdedBoard.h"
#include "GameScene.h"
#include "Runner.h"
#include "engine/Log.h"

namespace {

RunnerOptions benchOptions() {
    RunnerOptions options;
    options.seed = 11;
    options.resourceDir = RESOURCE_DIR;
    return options;
}

// The game screen past its opening, the tutorial done, for a benchmark to lay its board on.
void openGameScreen(Runner& runner) {
    runner.runLine("store hasOpen true", 1);
    runner.runLine("store tutorialFinished true", 2);
    runner.runLine("advance 6", 3);
}

// Nine crowded rows, the bottom one full: a tick sorts the 48 bars and tests each for a fall;
// one bar of the top row drops a row, so the clearing waits for the next tick. The board is
// laid once; between ticks only what a tick changes is put back (the value's board, the sprites'
// motion and actions, the counters), outside the timing, so the benchmark finishes at default
// settings.
void BM_TickOnCrowdedBoard(benchmark::State& state) {
    std::ostringstream out;
    Runner runner(benchOptions(), out);
    openGameScreen(runner);
    GameScene& g = *pGameScene;
    bench::layCrowdedBoard(g, true);
    const rules::Board board = g.value().board;
    const std::vector<Block*> blocks = g.barSprites();
    std::vector<int> zOrders;
    for (Block* b : blocks)
        zOrders.push_back(b->getLocalZOrder());

    using Clock = std::chrono::steady_clock;
    std::int64_t made = 0;
    for (auto _ : state) {
        const std::int64_t before = bench::allocations.load();
        const Clock::time_point start = Clock::now();
        g.tick(0.1f);
        const Clock::time_point end = Clock::now();
        made += bench::allocations.load() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(g.value().board.grid);
        // A falling bar has not moved yet (no frame ran); a cleared one is still on the scene,
        // waiting for frames to fade it out.
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i]->stopAllActions();
            blocks[i]->unscheduleAllCallbacks();
            blocks[i]->setLocalZOrder(zOrders[i]);
            blocks[i]->isMoving = false;
        }
        rules::Game value = g.value();
        value.board = board;
        value.score = 0;
        value.comboCount = 0;
        value.eliminateRowCount = 0;
        g.continueFrom(value);
        g.setScoreToCountUp(0);
        g.setWaiting(SceneWait::BombBlast, false);
    }
    if (g.barSprites() != blocks) state.SkipWithError("the board was not put back");
    state.counters["bars"] = static_cast<double>(blocks.size());
    state.counters["allocs_per_tick"] =
        static_cast<double>(made) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TickOnCrowdedBoard)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A tick on the crowded board at rest (the bottom row has a gap, nothing falls and no row is
// due): the tick that runs ten times a second while the player thinks.
void BM_TickAtRest(benchmark::State& state) {
    std::ostringstream out;
    Runner runner(benchOptions(), out);
    openGameScreen(runner);
    GameScene& g = *pGameScene;
    bench::layCrowdedBoard(g, false);
    runner.runLine("advance 2", 4);
    rules::Game value = g.value();
    value.rowDue = false;
    value.twoRowsDue = false;
    g.continueFrom(value);
    const Grid board = g.value().board.grid;
    g.tick(0.1f);
    if (g.value().board.grid != board || g.value().rowDue)
        state.SkipWithError("the board is not at rest");
    const std::int64_t before = bench::allocations.load();
    for (auto _ : state) {
        g.tick(0.1f);
        benchmark::DoNotOptimize(g.value().board.grid);
    }
    state.counters["allocs_per_tick"] = static_cast<double>(bench::allocations.load() - before) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_TickAtRest)->Unit(benchmark::kMicrosecond);

// Two minutes of plain play with a move every second.
void BM_RunnerVirtualSecondsPerCpuSecond(benchmark::State& state) {
    const double virtualSeconds = 120;
    double cpuSeconds = 0;
    for (auto _ : state) {
        std::ostringstream out;
        Runner runner(benchOptions(), out);
        const std::clock_t start = std::clock();
        runner.runLine("store hasOpen true", 1);
        runner.runLine("store tutorialFinished true", 2);
        runner.runLine("advance 6", 3);
        for (int second = 0; second < 114; ++second) {
            runner.runLine("advance 1", 3);
            if (pGameScene && !pGameScene->barSprites().empty()) {
                const std::vector<Block*> bars = pGameScene->barSprites();
                Block* b = bars[static_cast<std::size_t>(second) % bars.size()];
                const CellPosition cell = pGameScene->cellOf(b->cells.front());
                runner.runLine("drag " + std::to_string(cell.row) + " " + std::to_string(cell.col) +
                                   (second % 2 ? " 1" : " -1"),
                               4);
            }
        }
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        state.counters["final_score"] = pGameScene ? pGameScene->value().score : -1;
        state.counters["game_over"] = pGameScene && pGameScene->value().state == GAME_OVER;
    }
    state.counters["realtime_factor"] =
        virtualSeconds * static_cast<double>(state.iterations()) / cpuSeconds;
}
BENCHMARK(BM_RunnerVirtualSecondsPerCpuSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
