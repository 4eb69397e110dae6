// The scene's hint search: on crowded boards where it finds nothing (every bar, every distance
// and both directions are tried, each with a scratch drop and gravity pass), and on the crowded
// board, where it finds a move early. It runs inside one frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "BenchBoards.h"
#include "CrowdedBoard.h"
#include "GameScene.h"
#include "Runner.h"

namespace {

// The headless game opened past the tutorial; the runner lives as long as the benchmark.
std::unique_ptr<Runner> openedGame(std::ostream& out) {
    RunnerOptions options;
    options.resourceDir = RESOURCE_DIR;
    auto runner = std::make_unique<Runner>(options, out);
    runner->runLine("store hasOpen true", 1);
    runner->runLine("store tutorialFinished true", 2);
    runner->runLine("advance 6", 3);
    return runner;
}

void BM_HintSearchFindingNothing(benchmark::State& state) {
    std::ostringstream out;
    const auto runner = openedGame(out);
    GameScene& g = *pGameScene;
    const char* pattern = bench::kHintlessPatterns[state.range(0)];
    Grid grid{};
    for (int r = 0; r < kBoardRows; ++r) {
        for (int c = 0; c < kBoardCols; ++c)
            grid[r][c] = r < bench::kHintlessRows ? pattern[c] - '0' : 0;
    }
    if (!rules::validateGrid(grid).empty()) {
        state.SkipWithError("the game cannot hold this board");
        return;
    }
    g.startFromGrid(grid);
    if (g.tipUser()) state.SkipWithError("the board has a hint");
    for (auto _ : state)
        benchmark::DoNotOptimize(g.tipUser());
    state.SetLabel(pattern);
    state.counters["bars"] = static_cast<double>(g.barSprites().size());
}
BENCHMARK(BM_HintSearchFindingNothing)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_HintSearchOnTheCrowdedBoard(benchmark::State& state) {
    std::ostringstream out;
    const auto runner = openedGame(out);
    GameScene& g = *pGameScene;
    bench::layCrowdedBoard(g, false);
    if (!g.tipUser()) state.SkipWithError("the crowded board has no hint");
    for (auto _ : state)
        benchmark::DoNotOptimize(g.tipUser());
    state.counters["bars"] = static_cast<double>(g.barSprites().size());
}
BENCHMARK(BM_HintSearchOnTheCrowdedBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
