// Whole games played from bytes, as a player on any phone might: slides of bars that can move,
// restarts from the pause menu and the result panel, frames from 1/60 s to a second long,
// trips to the background, a finger put down and lifted frames later, the aids, the revive
// and the advertisements' callbacks. Each byte picks a step (and the next one what it acts on);
// the board is checked on every frame. A break prints the runner script that led to it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RunnerFuzzSupport.h"
#include "rules/Board.h"

namespace {
constexpr double kMostSeconds = 40;  // of virtual time an input plays

const char* const kFrames[] = {"frame",     "frame 0.033", "frame 0.05", "frame 0.083",
                               "frame 0.1", "frame 0.25",  "frame 0.5",  "frame 1"};
const double kFrameSeconds[] = {1.0 / 60, 0.033, 0.05, 0.083, 0.1, 0.25, 0.5, 1};

const char* const kCallbacks[] = {"callback rewardedClosed 1",
                                  "callback rewardedClosed 0",
                                  "callback interstitialClosed",
                                  "callback interstitialLoaded",
                                  "callback adShowedToJni",
                                  "callback adClickedToJni",
                                  "press continue Node_1/Node_2/btn_rewarded",
                                  "press continue Node_1/Node_2/btn_close"};

struct Slide {
    int row;
    int col;
    int cells;
};

// Every slide of a bar on the board into the free cells beside it.
std::vector<Slide> slides() {
    std::vector<Slide> found;
    if (!pGameScene) return found;
    const GameScene& g = *pGameScene;
    for (const rules::Bar& b : g.value().board.bars) {
        if (b.row < 0 || b.row >= kBoardRows || b.col < 0 || b.col + b.width > kBoardCols) continue;
        const rules::DragRange range = rules::dragRange(g.value().board.grid, b);
        for (int k = 1; k <= range.left; ++k)
            found.push_back({b.row, b.col, -k});
        for (int k = 1; k <= range.right; ++k)
            found.push_back({b.row, b.col, k});
    }
    return found;
}

std::string point(int row, int col) {
    const engine::Vec2 p = pGameScene->cellCenter(row, col);
    return std::to_string(p.x) + " " + std::to_string(p.y);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzzsupport::CheckedGame game;
    // The first byte: a returning player or a first launch, which game of theirs, and whether a
    // rewarded advertisement is ready.
    const std::uint8_t setup = data[0];
    if (setup & 1) game.run("store tutorialFinished true");
    if (setup & 2) game.run("store roundCount " + std::to_string(setup & 4 ? 40 : 5));
    if (setup & 8) game.run("store highScore 1500");
    game.run(std::string("platform rewarded-ready ") + (setup & 16 ? "1" : "0"));
    game.run("frame");
    double seconds = 0;
    std::size_t at = 1;
    const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    while (at < size && seconds < kMostSeconds) {
        const std::uint8_t step = next();
        const int choice = step >> 4;
        bool goesOn = true;
        switch (step % 12) {
            case 0:
            case 1:
            case 2: {  // a slide
                const std::vector<Slide> all = slides();
                if (all.empty()) break;
                const Slide& s = all[next() % all.size()];
                goesOn = game.run("drag " + std::to_string(s.row) + " " + std::to_string(s.col) +
                                  " " + std::to_string(s.cells));
                seconds += (2 + (s.cells < 0 ? -s.cells : s.cells) * 8) / 60.0;
                break;
            }
            case 3:
            case 4:  // frames of one length
                for (int i = 0; i <= choice % 4 && goesOn; ++i) {
                    goesOn = game.run(kFrames[choice % 8]);
                    seconds += kFrameSeconds[choice % 8];
                }
                break;
            case 5:
                goesOn = game.run("advance 0.5");
                seconds += 0.5;
                break;
            case 6:  // a restart
                goesOn = choice % 2 == 0 ? game.run("press root ZZ/top_right/btn_pause") &&
                                               game.run("press pause nod_middle/btn_restart")
                                         : game.run("press gameover nod_middle/btn_restart");
                break;
            case 7:  // a trip to the background, a frame or the wall clock's move while away
                goesOn = game.run("background") &&
                         (choice % 2 ? game.run("wallclock " + std::to_string(choice * 60))
                                     : game.run(kFrames[choice % 8])) &&
                         game.run("foreground");
                break;
            case 8:
                goesOn =
                    game.run(choice % 2 ? "press root ZZ/btn_tip" : "press root ZZ/btn_return");
                break;
            case 9:
                goesOn = game.run(kCallbacks[choice % 8]);
                break;
            case 10: {  // a finger put down on a cell; it lifts with a later step
                if (!pGameScene) break;
                const int cell = next();
                goesOn =
                    game.run("finger down " + point(cell % kBoardRows, (cell / 16) % kBoardCols));
                break;
            }
            default: {
                if (!pGameScene) break;
                const int cell = next();
                goesOn =
                    game.run("finger up " + point(cell % kBoardRows, (cell / 16) % kBoardCols));
                break;
            }
        }
        if (!goesOn) break;
    }
    return 0;
}
