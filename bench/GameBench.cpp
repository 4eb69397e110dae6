// The game's hot paths: one tick on a crowded board, and the runner's speed over a scripted
// game (virtual seconds run per second of CPU).
#include <benchmark/benchmark.h>

#include <ctime>
#include <sstream>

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

// Nine crowded rows, the bottom one full: a tick runs gravity over 40-odd bars, then one
// clearing pass. The board is laid again outside the timing for every iteration.
void BM_TickOnCrowdedBoard(benchmark::State& state) {
    std::ostringstream out;
    Runner runner(benchOptions(), out);
    runner.runLine("store hasOpen true", 1);
    runner.runLine("store tutorialFinished true", 2);
    runner.runLine("advance 6", 3);
    GameScene& g = *pGameScene;
    const char* rows[] = {"11221111", "12211221", "33301221", "22022011", "10111011",
                          "33302211", "11110111", "22012211", "10101011", "00000000"};
    for (auto _ : state) {
        state.PauseTiming();
        for (Block* b : g.blocks)
            b->removeFromParent(true);
        g.blocks.clear();
        for (int r = 0; r < kBoardRows; ++r) {
            for (int c = 0; c < kBoardCols; ++c)
                g.board[r][c] = rows[r][c] - '0';
        }
        g.initBlock();
        g.isBreakingActinRunning = false;
        state.ResumeTiming();
        g.tick(0.1f);
        benchmark::DoNotOptimize(g.board);
    }
    state.counters["bars"] = static_cast<double>(g.blocks.size());
}
BENCHMARK(BM_TickOnCrowdedBoard)->Unit(benchmark::kMicrosecond);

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
            if (pGameScene && !pGameScene->blocks.empty()) {
                Block* b =
                    pGameScene
                        ->blocks[static_cast<std::size_t>(second) % pGameScene->blocks.size()];
                const CellPosition cell = pGameScene->cellOf(b->cells.front());
                runner.runLine("drag " + std::to_string(cell.row) + " " + std::to_string(cell.col) +
                                   (second % 2 ? " 1" : " -1"),
                               4);
            }
        }
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        state.counters["final_score"] = pGameScene ? pGameScene->score : -1;
        state.counters["game_over"] = pGameScene && pGameScene->gameState == GAME_OVER;
    }
    state.counters["realtime_factor"] =
        virtualSeconds * static_cast<double>(state.iterations()) / cpuSeconds;
}
BENCHMARK(BM_RunnerVirtualSecondsPerCpuSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
