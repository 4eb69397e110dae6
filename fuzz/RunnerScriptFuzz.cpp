// The runner's script reader and the game behind it, through the runner's public interface: any
// script runs to its end or stops with an error naming the line, never a crash, and the board
// keeps its promises on every frame (the checker `zelvonic-sim --check` uses). One runner serves
// the whole process: it passes the loading screen once, and every input is another run on it
// that opens the game screen at once, so inputs spend their time in play (restarts, long
// frames, trips to the background, platform callbacks). Lines that would run for long
// stretches of virtual time are left out, and an input is capped at 60 lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Bot.h"
#include "FuzzSupport.h"
#include "Runner.h"
#include "engine/Director.h"

namespace {
constexpr int kMostLines = 60;
constexpr double kMostAdvance = 8;  // seconds of `advance` in all

// Whether a line is cheap to run: `advance` past eight seconds in all and `drag` over a board's
// width of cells are skipped, because each frame of either is a whole application frame.
bool isCheap(const std::string& line, double& advanced) {
    std::istringstream words(line);
    std::string command, first, second, third;
    words >> command >> first >> second >> third;
    if (command == "advance") {
        const double seconds = std::strtod(first.c_str(), nullptr);
        if (!(seconds > 0)) return true;  // NaN and the refused ones go to the reader
        if (advanced + seconds > kMostAdvance) return false;
        advanced += seconds;
        return true;
    }
    if (command == "drag") {
        const long long cells = std::strtoll(third.c_str(), nullptr, 10);
        return cells >= -8 && cells <= 8;
    }
    return true;
}

bool isGameOnScreen() {
    auto& director = engine::Director::instance();
    // In the background nothing runs, so nothing is checked: the board stands as it was left.
    return pGameScene && director.getRunningScene() == pGameScene && director.isAnimating();
}

// The runner of the whole process, past its loading screen.
Runner& sharedRunner() {
    static std::ostringstream out;  // what `dump` lines print
    static Runner* runner = [] {
        RunnerOptions options;
        options.resourceDir = ZELVONIC_RESOURCE_DIR;
        auto* made = new Runner(options, out);
        made->start();
        for (int frame = 0; frame < 60 * 20 && !isGameOnScreen(); ++frame)
            made->advance(1.0 / 60.0);
        if (!isGameOnScreen()) {
            std::fprintf(stderr, "RunnerScriptFuzz: the game screen did not open\n");
            std::abort();
        }
        return made;
    }();
    out.str("");
    return *runner;
}

[[noreturn]] void reportBreak(int line, const std::string& what) {
    std::fprintf(stderr, "RunnerScriptFuzz: break at script line %d: %s\n", line, what.c_str());
    __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    Runner& runner = sharedRunner();
    runner.beginAnotherRun();
    BoardChecker checker;
    std::string broke;
    runner.onFrame = [&] {
        if (broke.empty() && isGameOnScreen()) broke = checker.check(*pGameScene, true);
    };
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    double advanced = 0;
    int number = 0;
    for (std::string line; number < kMostLines && std::getline(lines, line);) {
        if (!isCheap(line, advanced)) continue;
        const bool goesOn = runner.runLine(line, ++number);
        if (!broke.empty()) reportBreak(number, broke);
        if (!goesOn) {
            if (!runner.errorMessage().empty() && runner.errorMessage().rfind("line ", 0) != 0)
                __builtin_trap();
            break;
        }
        if (isGameOnScreen()) broke = checker.check(*pGameScene, false);
        if (!broke.empty()) reportBreak(number, broke);
    }
    runner.onFrame = nullptr;
    return 0;
}
