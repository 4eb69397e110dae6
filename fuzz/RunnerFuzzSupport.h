// What the fuzz targets that play the game share: one runner for the whole process, past its
// loading screen, on which every input is another run that opens the game screen at once, and
// the bot's board checker on every frame and after every line (as `zelvonic-sim --check`).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Bot.h"
#include "FuzzSupport.h"
#include "Runner.h"
#include "engine/Director.h"

namespace fuzzsupport {

// The game screen is up and running. In the background nothing runs, so nothing is checked:
// the board stands as it was left.
inline bool isGameOnScreen() {
    auto& director = engine::Director::instance();
    return pGameScene && director.getRunningScene() == pGameScene && director.isAnimating();
}

// One input's run: a fresh game on the shared runner, checked as it goes.
class CheckedGame {
  public:
    CheckedGame() : runner(sharedRunner()) {
        runner.beginAnotherRun();
        runner.onFrame = [this] {
            if (broke.empty() && isGameOnScreen()) broke = checker.check(*pGameScene, true);
        };
    }
    ~CheckedGame() { runner.onFrame = nullptr; }
    CheckedGame(const CheckedGame&) = delete;
    CheckedGame& operator=(const CheckedGame&) = delete;

    // Runs one script line; false when the run ends there (a refused line, `quit`). A break
    // stops the process with what broke and the lines that led to it.
    bool run(const std::string& line) {
        script += line + '\n';
        const bool goesOn = runner.runLine(line, ++lineNumber);
        if (broke.empty() && goesOn && isGameOnScreen()) broke = checker.check(*pGameScene, false);
        if (!broke.empty()) {
            std::fprintf(stderr, "break at script line %d: %s\nthe script:\n%s", lineNumber,
                         broke.c_str(), script.c_str());
            __builtin_trap();
        }
        return goesOn;
    }
    const std::string& errorMessage() const { return runner.errorMessage(); }

  private:
    static Runner& sharedRunner() {
        static std::ostringstream out;  // what `dump` lines print
        static Runner* shared = [] {
            setUpOnce();
            RunnerOptions options;
            options.resourceDir = ZELVONIC_RESOURCE_DIR;
            auto* made = new Runner(options, out);
            made->start();
            for (int frame = 0; frame < 60 * 20 && !isGameOnScreen(); ++frame)
                made->advance(1.0 / 60.0);
            if (!isGameOnScreen()) {
                std::fprintf(stderr, "fuzz: the game screen did not open\n");
                std::abort();
            }
            return made;
        }();
        out.str("");
        return *shared;
    }

    Runner& runner;
    BoardChecker checker;
    std::string broke;
    std::string script;
    int lineNumber = 0;
};

}  // namespace fuzzsupport
