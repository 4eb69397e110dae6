// The hint search on crowded boards where it finds nothing: every bar, every distance and both
// directions are tried, each with a scratch drop and gravity pass. It runs inside one frame.
#include <benchmark/benchmark.h>

#include <sstream>

#include "GameScene.h"
#include "Runner.h"

namespace {

// Nine rows of the same pattern (row 9 stays empty, so the game is not over).
const char* const kBoards[] = {
    "11111100",  // 54 single bars, free columns on the right
    "11000011",  // 36 bars, four free cells in the middle of every row
    "10000001",  // 18 bars, six free cells: the most targets per bar
    "22000022",  // wider bars, four free cells
};

// A run of equal widths is cut into bars of that many cells, so its length must be a multiple
// of the width.
bool isBoardRow(const char* pattern) {
    for (int c = 0; c < kBoardCols;) {
        const int width = pattern[c] - '0';
        int run = 0;
        while (c < kBoardCols && pattern[c] - '0' == width) {
            ++run;
            ++c;
        }
        if (width > 0 && run % width != 0) return false;
    }
    return true;
}

void BM_HintSearchFindingNothing(benchmark::State& state) {
    std::ostringstream out;
    RunnerOptions options;
    options.resourceDir = RESOURCE_DIR;
    Runner runner(options, out);
    runner.runLine("store hasOpen true", 1);
    runner.runLine("store tutorialFinished true", 2);
    runner.runLine("advance 6", 3);
    GameScene& g = *pGameScene;
    for (Block* b : g.blocks)
        b->removeFromParent(true);
    g.blocks.clear();
    const char* pattern = kBoards[state.range(0)];
    if (!isBoardRow(pattern)) {
        state.SkipWithError("the game cannot hold this board");
        return;
    }
    for (int r = 0; r < kBoardRows; ++r) {
        for (int c = 0; c < kBoardCols; ++c)
            g.board[r][c] = r < 9 ? pattern[c] - '0' : 0;
    }
    g.initBlock();
    if (g.tipUser()) state.SkipWithError("the board has a hint");
    for (auto _ : state)
        benchmark::DoNotOptimize(g.tipUser());
    state.SetLabel(pattern);
    state.counters["bars"] = static_cast<double>(g.blocks.size());
}
BENCHMARK(BM_HintSearchFindingNothing)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
