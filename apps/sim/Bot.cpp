#include "Bot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>

#include "BotRates.h"
#include "ReportLines.h"
#include "ResourceNames.h"
#include "engine/Director.h"
#include "engine/KeyValueStore.h"
#include "rules/Turn.h"

namespace {
constexpr int kMostMovesInAGame = 1500;  // a game this long is restarted from the pause menu
constexpr int kBusyFramesAllowed = 30 * 60;
constexpr int kQuietFramesToSettle = 15;  // more than two ticks with nothing to do

// How often the bot reaches for an aid, out of one: one place, which the lab's bot player reads.
using report::kAwayRate;
using report::kHintRate;
using report::kRatingGivenRate;
using report::kReviveRate;
using report::kRewardEarnedRate;
using report::kRewardedReadyRate;
using report::kUndoRate;
// A legal slide always moves its bar; this many in a row that move nothing mean the board no
// longer takes a touch.
constexpr int kMostIdleDrags = 3;

// The board column a bar's marker is shown in, whichever row it is passing.
int shownColumnOf(const GameScene& g, const engine::Node* marker) {
    return g.getMapPosition({worldPosition(marker).x, g.cellCenter(0, 0).y}).col;
}

std::string describe(const rules::Bar& b) {
    return "the bar of width " + std::to_string(b.width) + " in row " + std::to_string(b.row) +
           " from column " + std::to_string(b.col);
}

std::string cellName(int row, int col) {
    return "(row " + std::to_string(row) + ", column " + std::to_string(col) + ")";
}

bool isGameOnScreen() {
    return pGameScene && engine::Director::instance().getRunningScene() == pGameScene;
}

// Nothing in motion or due: a player's touch would take a bar now.
bool isReadyForATouch(const GameScene& g) {
    const GameSnapshot now = g.snapshot();
    return !g.gameIsBusy() &&
           std::none_of(now.bars.begin(), now.bars.end(),
                        [](const GameSnapshot::Bar& b) { return b.isHeld; }) &&
           !now.game.rowOnItsWay && !now.isPaused && now.game.state != GAME_OVER;
}

// The turn is through: ready for a touch, and the next tick has nothing to do (no fall, clearing
// or end due, and no row to come in: neither a low board's top-up nor a pressure row).
bool isSettled(const GameScene& g) {
    if (!isReadyForATouch(g) || g.blocksIsRunningAction()) return false;
    const rules::Game game = g.snapshot().game;
    if (rules::tickStep(rules::TickFlags{}, game.board) != rules::TickStep::NoRowDue) return false;
    const bool keepsBoardHigh = game.state == GAME_PLAYING || game.state == GAME_TUTORIAL_END;
    const int height = g.getMaxRow();
    return rules::topUp(keepsBoardHigh, game.pendingRowCount, height) == rules::TopUp::None &&
           !rules::pressure(game.score, game.roundCount, height, *game.rules);
}

// The rating pop-up is up (coming in, or waiting for stars) and covers the board.
bool isRatingOpen(const GameScene& g) {
    const engine::Timeline* t = g.screenParts().rateTimeline;
    if (!t || t->getEndFrame() == 0) return false;
    const auto closing = t->getAnimationInfo(ResourceNames::ratePopAnimation);
    return !(closing && t->getStartFrame() == closing->startFrame &&
             t->getEndFrame() == closing->endFrame);
}

bool isFullRow(const Row& row) {
    return std::all_of(row.begin(), row.end(), [](int v) { return v != 0; });
}

// The bombs the next clearing pass sets off: those in full rows that are still full when it
// reaches them (a bomb under a full row takes bars of it, so that row is no longer full).
int bombsDue(const GameSnapshot& now) {
    int due = 0;
    bool isBelowBombed = false;
    for (int r = 0; r < kBoardRows; ++r) {
        const bool isCleared = isFullRow(now.game.board.grid[r]) && !isBelowBombed;
        int bombs = 0;
        if (isCleared) {
            for (const GameSnapshot::Bar& b : now.bars)
                bombs += b.row == r && b.isBomb ? 1 : 0;
        }
        due += bombs;
        isBelowBombed = bombs > 0;
    }
    return due;
}

int heightOf(const Grid& board) {
    int height = 0;
    for (int r = 0; r < kBoardRows; ++r) {
        if (std::any_of(board[r].begin(), board[r].end(), [](int v) { return v != 0; }))
            height = r + 1;
    }
    return height;
}
}  // namespace

// --- The checker -----------------------------------------------------------------------------

// What the screen shows against the game value: every bar of the value has a sprite of its
// width and colour, shown on the cells the value gives it, no sprite shows a bar the value does
// not have, and the grid holds exactly the bars' cells.
std::string BoardChecker::checkGrid(const GameScene& g) {
    const rules::Board& board = g.value().board;
    std::array<std::array<const rules::Bar*, kBoardCols>, kBoardRows> owner{};
    for (const rules::Bar& b : board.bars) {
        const Block* sprite = g.spriteOf(b.id);
        if (!sprite) return describe(b) + " has no sprite";
        if (sprite->width != b.width || sprite->color != b.color ||
            sprite->isBreakBlock != b.bomb) {
            return describe(b) + " shows a bar of width " + std::to_string(sprite->width) +
                   " and colour " + std::to_string(sprite->color) +
                   (sprite->isBreakBlock ? " (a bomb)" : "");
        }
        if (b.width < 1 || b.width > 4 || static_cast<int>(sprite->cells.size()) != b.width) {
            return describe(b) + " has " + std::to_string(sprite->cells.size()) + " cells";
        }
        // The held bar's cells are lifted off the grid until the finger lets go.
        if (b.id == g.value().held) continue;
        if (b.row < 0 || b.row >= kBoardRows) return describe(b) + " lies outside the board";
        if (b.col < 0 || b.col + b.width > kBoardCols) {
            return describe(b) + " reaches off the board";
        }
        for (int i = 0; i < b.width; ++i) {
            const int r = b.row;
            const int col = b.col + i;
            // The picture shows the bar on its cells. A falling or lifting bar is already written
            // where it is going: it shows in its columns, on its way to its row.
            const engine::Node* marker = sprite->cells[static_cast<std::size_t>(i)];
            const int shownCol = shownColumnOf(g, marker);
            if (shownCol != col) {
                return describe(b) + " shows its cell " + cellName(r, col) + " in column " +
                       std::to_string(shownCol);
            }
            const int shownRow = g.cellOf(marker).row;
            if (!sprite->isMoving && shownRow != r) {
                return describe(b) + " rests in row " + std::to_string(shownRow);
            }
            if (owner[r][col]) {
                return describe(b) + " and " + describe(*owner[r][col]) + " share the cell " +
                       cellName(r, col);
            }
            owner[r][col] = &b;
            if (board.grid[r][col] != b.width) {
                return "the cell " + cellName(r, col) + " holds " +
                       std::to_string(board.grid[r][col]) + " under " + describe(b);
            }
        }
    }
    if (g.barSpriteCount() != board.bars.size()) {
        return std::to_string(g.barSpriteCount()) + " sprites show the " +
               std::to_string(board.bars.size()) + " bars of the game";
    }
    for (int r = 0; r < kBoardRows; ++r) {
        for (int c = 0; c < kBoardCols; ++c) {
            if (board.grid[r][c] != 0 && !owner[r][c]) {
                return "the cell " + cellName(r, c) + " holds " + std::to_string(board.grid[r][c]) +
                       " but no bar covers it";
            }
        }
    }
    return {};
}

std::string BoardChecker::checkRestingBars(const GameScene& g) {
    for (const rules::Bar& b : g.value().board.bars) {
        const Block* sprite = g.spriteOf(b.id);
        // The hint's wiggle and a fading bar are actions too: only a bar with none is at rest.
        if (!sprite || sprite->isMoving || b.id == g.value().held ||
            sprite->getNumberOfRunningActions() > 0)
            continue;
        if (b.col < 0 || b.col + b.width > kBoardCols || b.row < 0 || b.row >= kBoardRows)
            continue;  // the grid check's
        const engine::Vec2 at = worldPosition(sprite);
        const engine::Vec2 centre = g.barCenter(b.row, b.col, b.width);
        if (std::fabs(at.x - centre.x) > 0.01f || std::fabs(at.y - centre.y) > 0.01f) {
            char text[160];
            std::snprintf(text, sizeof text,
                          " rests at (%.2f, %.2f), not on its cells (%.2f, %.2f)",
                          static_cast<double>(at.x), static_cast<double>(at.y),
                          static_cast<double>(centre.x), static_cast<double>(centre.y));
            return describe(b) + text;
        }
    }
    return {};
}

std::string BoardChecker::check(const GameScene& g, bool isFrame) {
    const GameSnapshot now = g.snapshot();
    // A restart begins a new game; only then may the score go back.
    if (!hasSeenGame || now.gamesBegun != lastGame) {
        hasSeenGame = true;
        lastGame = now.gamesBegun;
        lastScore = now.game.score;
        busyFrames = 0;
    }
    if (now.game.score < lastScore) {
        return "the score fell from " + std::to_string(lastScore) + " to " +
               std::to_string(now.game.score) + " within a game";
    }
    lastScore = now.game.score;
    // A hold ends with its finger; one that outlives it leaves a bar off the grid for good.
    if (const rules::Bar* held = g.value().board.find(g.value().held);
        held && !engine::Director::instance().getTouchDispatcher().isTouchActive())
        return describe(*held) + " is held with no finger down";
    if (std::string broke = checkGrid(g); !broke.empty()) return broke;
    if (std::string broke = checkRestingBars(g); !broke.empty()) return broke;
    // In the background the Director runs nothing: the game stands still, and so do the counts
    // of busy and quiet frames.
    if (isFrame && !engine::Director::instance().isAnimating()) isFrame = false;
    if (isFrame) {
        const bool isBusy = g.gameIsBusy() && now.game.state != GAME_OVER && !now.isPaused;
        busyFrames = isBusy ? busyFrames + 1 : 0;
        if (busyFrames > kBusyFramesAllowed) return "the game has been busy for more than 30 s";
    }
    // Settled: ready for a touch, with the same board, for more than two ticks of frames.
    if (!isReadyForATouch(g) || now.game.board.grid != lastBoard) {
        quietFrames = 0;
    } else if (isFrame) {
        ++quietFrames;
    }
    lastBoard = now.game.board.grid;
    if (quietFrames >= kQuietFramesToSettle) {
        for (int r = 0; r < kBoardRows; ++r) {
            if (std::all_of(now.game.board.grid[r].begin(), now.game.board.grid[r].end(),
                            [](int v) { return v != 0; }))
                return "row " + std::to_string(r) + " is full on a settled board";
        }
        for (const rules::Bar& b : now.game.board.bars) {
            if (b.row <= 0 || b.id == now.game.held) continue;
            bool isHeld = false;
            for (int c = std::max(0, b.col); c < std::min(kBoardCols, b.col + b.width); ++c) {
                if (now.game.board.grid[b.row - 1][c] != 0) isHeld = true;
            }
            if (!isHeld) return describe(b) + " floats over empty cells on a settled board";
        }
    }
    if (extraRule) return extraRule(g);
    return {};
}

// --- A checked run of script lines ----------------------------------------------------------

namespace {
// A runner with the checker on every frame; remembers the first break and its line.
class CheckedRunner {
  public:
    CheckedRunner(const RunnerOptions& options, const BoardChecker::Rule& extraRule,
                  std::ostream* out = nullptr)
        : runner(std::make_unique<Runner>(options, out ? *out : sink)) {
        checker.extraRule = extraRule;
        runner->onFrame = [this] {
            ++frames;
            if (broke.empty() && isGameOnScreen()) note(checker.check(*pGameScene, true));
            if (onEachFrame && isGameOnScreen()) onEachFrame(*pGameScene);
        };
    }
    ~CheckedRunner() { runner.reset(); }
    CheckedRunner(const CheckedRunner&) = delete;
    CheckedRunner& operator=(const CheckedRunner&) = delete;

    // Runs one line; false after a break, a refused line or `quit`.
    bool run(const std::string& text) {
        ++lineNumber;
        if (!runner->runLine(text, lineNumber)) {
            error = runner->errorMessage();
            if (error.empty()) error = "the script quit";
            return false;
        }
        if (broke.empty() && isGameOnScreen()) note(checker.check(*pGameScene, false));
        return broke.empty();
    }
    double seconds() const { return static_cast<double>(frames) / 60.0; }

    std::function<void(const GameScene&)> onEachFrame;  // watches the game after the checks
    std::string broke;
    int brokeLine = 0;
    int lineNumber = 0;
    std::string error;

  private:
    void note(std::string what) {
        if (what.empty()) return;
        char at[64];
        std::snprintf(at, sizeof at, "at %.2f s: ", seconds());
        broke = at + what;
        brokeLine = lineNumber;
    }
    std::uint64_t frames = 0;
    std::ostringstream sink;  // what `dump` lines print when nobody reads them
    BoardChecker checker;
    std::unique_ptr<Runner> runner;
};
}  // namespace

CheckedRun runChecked(std::istream& script, const RunnerOptions& options,
                      const BoardChecker::Rule& extraRule, std::ostream* out) {
    CheckedRunner run(options, extraRule, out);
    for (std::string line; std::getline(script, line);) {
        if (!run.run(line)) break;
    }
    CheckedRun result{run.broke, run.brokeLine, {}};
    if (result.broke.empty() && run.error != "the script quit") result.error = run.error;
    return result;
}

// --- The bot ---------------------------------------------------------------------------------

namespace {
struct Move {
    int row = 0;
    int col = 0;
    int cells = 0;
};

// Every slide a finger could make: each bar at rest, any distance into the free cells beside it.
// The bars are taken in board order (row, then column), not in the list's: the list's order of
// bars in one row depends on whether a tick sorted it before the board came to rest, which the
// frames' timing decides, and the lab's players, which have no frames, list the same slides.
std::vector<Move> legalMoves(const GameSnapshot& now) {
    std::vector<Move> moves;
    std::vector<GameSnapshot::Bar> bars = now.bars;
    std::sort(bars.begin(), bars.end(), [](const GameSnapshot::Bar& a, const GameSnapshot::Bar& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    for (const GameSnapshot::Bar& b : bars) {
        if (b.isMoving || b.row < 0 || b.row >= kBoardRows) continue;
        const rules::DragRange range =
            rules::dragRange(now.game.board.grid, {0, b.row, b.col, b.width, b.color, b.isBomb});
        for (int k = 1; k <= range.left; ++k)
            moves.push_back({b.row, b.col, -k});
        for (int k = 1; k <= range.right; ++k)
            moves.push_back({b.row, b.col, k});
    }
    return moves;
}

// The move a shown hint points at: the bar whose leading end carries the arrow, as far as the
// highlight stands from it.
std::optional<Move> shownHint(const GameScene& g) {
    if (!g.snapshot().isTipShown || !g.screenParts().hintArrow ||
        !g.screenParts().hintArrow->isVisible() || !g.screenParts().hintTarget) {
        return std::nullopt;
    }
    const int direction = g.screenParts().hintArrow->getScaleX() < 0 ? -1 : 1;
    const engine::Vec2 arrow = worldPosition(g.screenParts().hintArrow);
    for (const rules::Bar& b : g.value().board.bars) {
        const Block* sprite = g.spriteOf(b.id);
        if (!sprite) continue;
        const engine::Vec2 end =
            worldPosition(direction < 0 ? sprite->cells.front() : sprite->cells.back());
        if (std::fabs(end.x - arrow.x) > 0.5f || std::fabs(end.y - arrow.y) > 0.5f) continue;
        if (b.row < 0 || b.row >= kBoardRows || b.col < 0 || b.col >= kBoardCols) continue;
        const float shift =
            worldPosition(g.screenParts().hintTarget).x - g.barCenter(b.row, b.col, b.width).x;
        return Move{b.row, b.col, static_cast<int>(std::lround(shift / kCell))};
    }
    return std::nullopt;
}

struct Tally {
    long long games = 0;
    long long moves = 0;
    long long breaks = 0;
    double gameSeconds = 0;
};

struct GameRecord {
    int score = 0;
    int moves = 0;
    int hints = 0;
    int undos = 0;
    int revives = 0;
    int mostCombo = 0;
    int rowsCleared = 0;
    int bombs = 0;
    int fixedRuns = 0;
    double seconds = 0;
    bool isCapped = false;
};

// The bot's own stream of a game, from the game's seed alone (splitmix64's mix).
std::uint64_t botSeedOf(std::uint32_t gameSeed) {
    std::uint64_t z = gameSeed + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// One game, played in a runner of its own: the app opens on the player's store as the game's
// start says, the bot plays until the game is lost (or reaches the move cap), then restarts once
// and watches the new game's first rows come in, so that a restart is checked too.
class Session {
  public:
    Session(const BotOptions& options, const GameStart& start, std::ostream* gameCsv,
            std::ostream* moveCsv)
        : options(options),
          start(start),
          gameCsv(gameCsv),
          moveCsv(moveCsv),
          random(start.stream) {}

    // Plays the game; false after a break (`broke` says what) or a refused line.
    bool play(Tally& tally) {
        RunnerOptions runnerOptions;
        runnerOptions.seed = start.seed;
        runnerOptions.resourceDir = options.resourceDir;
        runner = std::make_unique<CheckedRunner>(runnerOptions, options.extraRule);
        runner->onEachFrame = [this](const GameScene& g) { watch(g); };
        const bool isWhole = playGame(tally);
        runner.reset();
        return isWhole;
    }

    const GameStart& next() const { return nextStart; }

    std::vector<std::string> lines;
    std::string broke;
    int brokeLine = 0;
    bool isBotFinding = false;  // found by the bot's play, not by the frame checks

  private:
    bool send(const std::string& text) {
        lines.push_back(text);
        if (runner->run(text)) return true;
        broke =
            runner->broke.empty() ? "the runner refused a line: " + runner->error : runner->broke;
        brokeLine = runner->brokeLine;
        return false;
    }
    bool findsBreak(const std::string& what) {
        char at[64];
        std::snprintf(at, sizeof at, "at %.2f s: ", runner->seconds());
        broke = at + what;
        brokeLine = static_cast<int>(lines.size());
        isBotFinding = true;
        return false;
    }
    bool chance(double rate) { return std::uniform_real_distribution<double>(0, 1)(random) < rate; }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    GameScene& game() { return *pGameScene; }

    bool playGame(Tally& tally) {
        // The tutorial has its own scripted rows; the bot plays the game proper, on the store
        // the player has come to.
        const std::string stored[] = {
            "store hasOpen true",
            "store tutorialFinished true",
            "store roundCount " + std::to_string(start.game - 1),
            "store highScore " + std::to_string(start.best),
            "store item_return " + std::to_string(start.undos),
            "store item_tip " + std::to_string(start.hints),
            "store highScoreCount " + std::to_string(start.records),
        };
        for (const std::string& line : stored) {
            if (!send(line)) return false;
        }
        if (!send("start")) return false;
        for (int i = 0; i < 60 && !isGameOnScreen(); ++i) {
            if (!send("advance 0.5")) return false;
        }
        if (!isGameOnScreen()) return findsBreak("the game screen did not open within 30 s");
        GameRecord record;
        if (!playOneGame(record)) return false;
        ++tally.games;
        tally.moves += record.moves;
        tally.gameSeconds += record.seconds;
        const GameSnapshot now = game().snapshot();
        if (gameCsv) {
            report::GameLine line;
            line.start = start;
            line.game = now.game.roundCount;
            line.score = record.score;
            line.highScore = now.game.highScore;
            line.moves = record.moves;
            line.seconds = record.seconds;
            line.hints = record.hints;
            line.undos = record.undos;
            line.revives = record.revives;
            line.mostCombo = record.mostCombo;
            line.rowsCleared = record.rowsCleared;
            line.endHeight = heightOf(now.game.board.grid);
            line.capped = record.isCapped;
            line.bombs = record.bombs;
            line.fixedRuns = record.fixedRuns;
            std::string text;
            report::appendGameLine(text, line);
            *gameCsv << text;
        }
        // The player's next game starts from what this one left in the store.
        nextStart = start;
        nextStart.game = now.game.roundCount + 1;
        nextStart.best = now.game.highScore;
        nextStart.undos = now.itemReturn;
        nextStart.hints = now.itemTip;
        nextStart.records = engine::keyValueStore().getInt("highScoreCount", 0);
        // A new game on the same screen, until its first rows are in.
        if (record.isCapped) {
            if (!send("press root ZZ/top_right/btn_pause") ||
                !send("press pause nod_middle/btn_restart"))
                return false;
        } else if (!send("press gameover nod_middle/btn_restart")) {
            return false;
        }
        return send("advance 1.5");
    }

    bool playOneGame(GameRecord& record) {
        const double startSeconds = runner->seconds();
        if (!send(std::string("platform rewarded-ready ") +
                  (chance(kRewardedReadyRate) ? "1" : "0"))) {
            return false;
        }
        double waitedForResult = 0;
        double waitedToSettle = 0;
        std::optional<report::Stretch> stretch = report::Stretch{};
        int idleDrags = 0;
        while (true) {
            const GameScene& scene = game();
            const GameSnapshot now = scene.snapshot();
            if (isRatingOpen(scene)) {
                // As a player would: a few give three to five stars, most close it.
                if (chance(kRatingGivenRate)) {
                    if (!send("press rate Node_1/Node_2/Button_" + std::to_string(3 + pick(3))) ||
                        !send("press rate Node_1/Node_2/btn_rate_fivestar"))
                        return false;
                } else if (!send("press rate Node_1/Node_2/btn_close_fivestar")) {
                    return false;
                }
                if (!send("advance 0.5")) return false;
                continue;
            }
            if (now.game.state == GAME_OVER) {
                if (stretch) note(record, *stretch), stretch.reset();
                if (now.isContinueOfferOpen && !now.game.reviveUsed) {
                    if (chance(kReviveRate)) {
                        const bool earned = chance(kRewardEarnedRate);
                        if (!send("press continue Node_1/Node_2/btn_rewarded") ||
                            !send(std::string("callback rewardedClosed ") + (earned ? "1" : "0")))
                            return false;
                        if (earned) {
                            ++record.revives;
                            stretch = begin("revive");
                            stretch->isAlwaysWritten = true;
                        }
                    } else if (!send("press continue Node_1/Node_2/btn_close")) {
                        return false;
                    }
                    continue;
                }
                const engine::Node* result = scene.layoutNamed("gameover");
                if (result && result->isVisible()) break;
                waitedForResult += 0.5;
                if (waitedForResult > 30) {
                    return findsBreak("the result panel did not show within 30 s of the loss");
                }
                if (!send("advance 0.5")) return false;
                continue;
            }
            // A player moves once the turn is through: the last move's rows are in and the next
            // tick has nothing left to do.
            if (!isSettled(scene)) {
                waitedToSettle += 0.1;
                if (waitedToSettle > 60) return findsBreak("the board did not settle within 60 s");
                if (!send("advance 0.1")) return false;
                continue;
            }
            waitedToSettle = 0;
            if (stretch) note(record, *stretch), stretch.reset();
            if (record.moves >= kMostMovesInAGame) {
                record.isCapped = true;
                break;
            }
            if (chance(kAwayRate)) {
                // The player leaves the app a while (it saves the game) and comes back.
                stretch = begin("away");
                if (!send("background") || !send("wallclock " + std::to_string(1 + pick(120))) ||
                    !send("foreground") || !send("advance 0.1"))
                    return false;
                continue;
            }
            if (chance(kUndoRate) && now.game.hasLastStep && !now.game.hasReturned) {
                stretch = begin("undo");
                if (!send("press root ZZ/btn_return")) return false;
                if (!answerReward()) return false;
                ++record.undos;
                continue;
            }
            std::optional<Move> move;
            bool isHint = false;
            if (chance(kHintRate) && !now.isTipShown) {
                if (!send("press root ZZ/btn_tip")) return false;
                // No hint left: the button offered an advertisement; its reward refills them.
                if (game().snapshot().pendingReward == RewardKind::Hint) {
                    if (!answerReward() || !send("press root ZZ/btn_tip")) return false;
                }
                move = shownHint(game());
                if (move) {
                    ++record.hints;
                    isHint = true;
                }
            }
            if (!move) {
                const std::vector<Move> moves = legalMoves(game().snapshot());
                if (moves.empty()) {
                    if (!send("advance 0.1")) return false;
                    continue;
                }
                move = moves[static_cast<std::size_t>(pick(static_cast<int>(moves.size())))];
            }
            // Taking the bar sets the combo and row counters back to 0: the move's are its own.
            stretch =
                report::beginMove(isHint ? "hint" : "random",
                                  report::Slide{move->row, move->col, move->cells}, counters());
            const Grid before = game().snapshot().game.board.grid;
            if (!send("drag " + std::to_string(move->row) + " " + std::to_string(move->col) + " " +
                      std::to_string(move->cells))) {
                return false;
            }
            ++record.moves;
            idleDrags = isReadyForATouch(game()) && game().snapshot().game.board.grid == before
                            ? idleDrags + 1
                            : 0;
            if (idleDrags >= kMostIdleDrags) {
                return findsBreak(std::to_string(idleDrags) +
                                  " legal drags in a row moved nothing");
            }
        }
        if (stretch) note(record, *stretch);
        record.score = game().snapshot().game.score;
        record.seconds = runner->seconds() - startSeconds;
        record.bombs = gameBombs;
        record.fixedRuns = gameFixedRuns;
        return true;
    }

    // A pressed aid that asked for a rewarded advertisement gets it, watched to the end.
    bool answerReward() {
        if (game().snapshot().pendingReward == RewardKind::None) return true;
        return send("callback rewardedClosed 1");
    }

    report::Counters counters() {
        const GameSnapshot now = game().snapshot();
        return {now.game.score, now.game.comboCount, now.game.eliminateRowCount, gameBombs};
    }
    report::Stretch begin(const char* kind) { return report::beginStretch(kind, counters()); }

    // A move's line, or a line of its own kind for what came outside the moves: every point,
    // bomb and preset row of the game is on one line.
    void note(GameRecord& record, const report::Stretch& s) {
        const GameSnapshot now = game().snapshot();
        std::string presets;
        presets.swap(presetsDrawn);
        const std::optional<report::StretchCounts> c =
            report::countStretch(s, counters(), !presets.empty());
        if (!c) return;
        record.mostCombo = std::max(record.mostCombo, c->combo);
        record.rowsCleared += c->rows;
        if (!moveCsv) return;
        report::MoveLine line;
        line.seed = start.seed;
        line.game = now.game.roundCount;
        line.move = record.moves;
        line.kind = s.kind;
        line.slide = s.slide;
        line.points = c->points;
        line.combo = c->combo;
        line.rows = c->rows;
        line.height = heightOf(now.game.board.grid);
        line.fixedMode = now.game.supply.isFixedMode;
        line.hardPreset = now.game.supply.useHardPreset;
        line.bombs = c->bombs;
        line.presets = presets;
        std::string text;
        report::appendMoveLine(text, line);
        *moveCsv << text;
    }

    // Counts, frame by frame, what the game does between the bot's lines: bombs set off when a
    // clearing pass takes full rows, fixed runs started and preset patterns drawn.
    void watch(const GameScene& scene) {
        const GameSnapshot now = scene.snapshot();
        const int due = bombsDue(now);
        if (lastBombsDue > 0 && due == 0) gameBombs += lastBombsDue;
        lastBombsDue = due;
        if (now.game.supply.isFixedMode && !wasFixedMode) ++gameFixedRuns;
        wasFixedMode = now.game.supply.isFixedMode;
        // A draw never repeats the pattern drawn last, so each one moves the index.
        if (now.game.supply.lastPresetIndex != lastPreset) {
            if (!presetsDrawn.empty()) presetsDrawn += ';';
            presetsDrawn += (now.game.supply.useHardPreset ? "h" : "") +
                            std::to_string(now.game.supply.lastPresetIndex);
            lastPreset = now.game.supply.lastPresetIndex;
        }
    }

    const BotOptions& options;
    GameStart start;
    GameStart nextStart;
    std::ostream* gameCsv;
    std::ostream* moveCsv;
    std::mt19937_64 random;  // the bot's own: the game's generator draws only for the game
    std::unique_ptr<CheckedRunner> runner;
    int gameBombs = 0;
    int lastBombsDue = 0;
    int gameFixedRuns = 0;
    bool wasFixedMode = false;
    int lastPreset = 0;
    std::string presetsDrawn;
};

const std::string& kGameCsvHeader = report::gameHeader(report::Columns::Bot);
const std::string& kMoveCsvHeader = report::moveHeader(report::Columns::Bot);

void reportBreak(const BotOptions& options, const Session& session, const GameStart& start,
                 std::ostream& out) {
    const std::string file =
        options.breakDir + "/zelvonic-break-" + std::to_string(start.seed) + ".txt";
    std::ostringstream script;
    for (const std::string& line : session.lines)
        script << line << '\n';
    {
        std::ofstream written(file);
        written << script.str();
        if (!written) out << "zelvonic-sim: cannot write " << file << '\n';
    }
    out << "zelvonic-sim: break in game " << start.game << " of seed " << start.seed
        << ", script line " << session.brokeLine << ": " << session.broke << '\n';
    RunnerOptions runnerOptions;
    runnerOptions.seed = start.seed;
    runnerOptions.resourceDir = options.resourceDir;
    std::istringstream in(script.str());
    const CheckedRun replay = runChecked(in, runnerOptions, options.extraRule);
    const bool isSame = replay.broke == session.broke && replay.line == session.brokeLine;
    out << "  script: " << file << " (zelvonic-sim --check --seed " << start.seed << " --script "
        << file << ")\n  replayed: ";
    if (session.isBotFinding) {
        out << (replay.broke.empty() ? "to its end, where the state shows it"
                                     : "a frame check broke first: " + replay.broke)
            << '\n';
    } else {
        out << (isSame ? "the same break" : "not the same: " + replay.broke) << '\n';
    }
}

// A player's games, one after another on the store each leaves: `games` of them from `first`,
// their seeds counting up. Stops at a break.
bool playPlayer(const BotOptions& options, GameStart first, int games, Tally& tally,
                const std::function<void()>& onGameDone, std::ostream* gameCsv,
                std::ostream* moveCsv, std::ostream& out) {
    GameStart start = first;
    for (int n = 0; n < games; ++n) {
        Session session(options, start, gameCsv, moveCsv);
        if (!session.play(tally)) {
            ++tally.breaks;
            reportBreak(options, session, start, out);
            return false;
        }
        if (onGameDone) onGameDone();
        start = session.next();
        start.seed = first.seed + static_cast<std::uint32_t>(n + 1);
        start.stream = botSeedOf(start.seed);
    }
    return true;
}

// A new player: no best yet, a few aids left from earlier, at the chosen game.
GameStart newPlayer(const BotOptions& options, std::uint32_t seed) {
    std::mt19937_64 draw(botSeedOf(seed) ^ 0x5bd1e995ULL);
    GameStart start;
    start.seed = seed;
    start.stream = botSeedOf(seed);
    start.game = options.firstGame;
    start.undos = std::uniform_int_distribution<int>(0, 3)(draw);
    start.hints = std::uniform_int_distribution<int>(0, 3)(draw);
    return start;
}

// The players [first, first + count), played in this process; player p plays the games
// [p * gamesPerStore, ...) of the run, with the seeds from --seed on.
Tally playPlayers(const BotOptions& options, int firstPlayer, int count,
                  const std::function<void()>& onGameDone, const std::string& part,
                  std::ostream& out) {
    Tally tally;
    std::ofstream gameCsv, moveCsv;
    if (!options.reportDir.empty()) {
        gameCsv.open(options.reportDir + "/games" + part + ".csv");
        moveCsv.open(options.reportDir + "/moves" + part + ".csv");
        if (part.empty()) gameCsv << kGameCsvHeader, moveCsv << kMoveCsvHeader;
    }
    for (int p = firstPlayer; p < firstPlayer + count; ++p) {
        const long long firstGame = static_cast<long long>(p) * options.gamesPerStore;
        const int games =
            static_cast<int>(std::min<long long>(options.gamesPerStore, options.games - firstGame));
        if (games <= 0) break;
        const GameStart start =
            newPlayer(options, options.seed + static_cast<std::uint32_t>(firstGame));
        if (!playPlayer(options, start, games, tally, onGameDone,
                        gameCsv.is_open() ? &gameCsv : nullptr,
                        moveCsv.is_open() ? &moveCsv : nullptr, out)) {
            break;
        }
    }
    return tally;
}

class Progress {
  public:
    Progress(bool isShown, long long total) : isShown(isShown), total(total) {}
    void gameDone() {
        ++done;
        const double elapsed = secondsSince(started);
        if (!isShown || (secondsSince(lastShown) < 0.5 && done < total)) return;
        lastShown = Clock::now();
        const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
        const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
        std::fprintf(stderr, "\r%lld/%lld games, %.1f games a second, %.0f s left   ", done, total,
                     rate, left);
        if (done == total) std::fprintf(stderr, "\n");
    }
    double elapsed() const { return secondsSince(started); }

  private:
    using Clock = std::chrono::steady_clock;
    static double secondsSince(Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    }
    bool isShown;
    long long total;
    long long done = 0;
    Clock::time_point started = Clock::now();
    Clock::time_point lastShown = Clock::now();
};

// Puts the parts of a report written by the jobs together under one header.
void joinReport(const std::string& dir, const char* name, const std::string& header, int jobs) {
    std::ofstream whole(dir + "/" + name + ".csv");
    whole << header;
    for (int j = 0; j < jobs; ++j) {
        const std::string part = dir + "/" + name + "-" + std::to_string(j) + ".csv";
        std::ifstream in(part);
        whole << in.rdbuf();
        in.close();
        std::remove(part.c_str());
    }
}

void printSummary(const Tally& total, double wall, std::ostream& out) {
    char summary[256];
    std::snprintf(summary, sizeof summary,
                  "%lld games, %lld moves, %.0f s of play, %lld breaks; %.1f s, %.1f games a "
                  "second\n",
                  total.games, total.moves, total.gameSeconds, total.breaks, wall,
                  wall > 0 ? static_cast<double>(total.games) / wall : 0.0);
    out << summary;
    out.flush();
}
}  // namespace

std::vector<std::string> splitReportFields(const std::string& line) {
    return report::splitFields(line);
}

std::string botOptionsProblem(const BotOptions& options) {
    // Each game takes the next seed; wrapped onto 0 they would play games already played.
    if (options.games > 0 &&
        static_cast<long long>(options.seed) + options.games - 1 > UINT32_MAX) {
        return "--seed " + std::to_string(options.seed) + " with --games " +
               std::to_string(options.games) + " needs game seeds past 4294967295";
    }
    return {};
}

std::optional<GameStart> readGameStart(const std::string& file, std::uint32_t seed,
                                       std::string& error) {
    const std::optional<report::StartRead> read = report::readGameStart(file, seed, error);
    if (!read) return std::nullopt;
    return read->start;
}

int replayGame(const BotOptions& options, const GameStart& start, std::ostream& out) {
    std::ostringstream gameLine;
    std::ofstream moveCsv;
    if (!options.reportDir.empty()) {
        moveCsv.open(options.reportDir + "/moves.csv");
        moveCsv << kMoveCsvHeader;
    }
    Progress progress(false, 1);
    Tally tally;
    playPlayer(options, start, 1, tally, {}, &gameLine, moveCsv.is_open() ? &moveCsv : nullptr,
               out);
    if (!options.reportDir.empty()) {
        std::ofstream(options.reportDir + "/games.csv") << kGameCsvHeader << gameLine.str();
    }
    // The game's line, to set beside the one it came from.
    out << kGameCsvHeader << gameLine.str();
    printSummary(tally, progress.elapsed(), out);
    return tally.breaks > 0 ? 1 : 0;
}

int runBot(const BotOptions& options, std::ostream& out) {
    if (const std::string problem = botOptionsProblem(options); !problem.empty()) {
        out << "zelvonic-sim: " << problem << "\n";
        return 2;
    }
    const int players = (options.games + options.gamesPerStore - 1) / options.gamesPerStore;
    const int jobs = std::max(1, std::min(options.jobs, players));
    Progress progress(options.showProgress, options.games);
    Tally total;
    if (jobs == 1) {
        total = playPlayers(
            options, 0, players, [&] { progress.gameDone(); }, "", out);
    } else {
        // Each job plays its own players in a process of its own, each with its own store.
        int fds[2];
        if (pipe(fds) != 0) {
            out << "zelvonic-sim: cannot open a pipe for the jobs\n";
            return 2;
        }
        out.flush();
        std::vector<pid_t> children;
        int firstPlayer = 0;
        for (int j = 0; j < jobs; ++j) {
            const int count = players / jobs + (j < players % jobs ? 1 : 0);
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                std::ostringstream said;
                const Tally t = playPlayers(
                    options, firstPlayer, count, [&] { (void)!write(fds[1], "g\n", 2); },
                    "-" + std::to_string(j), said);
                std::fputs(said.str().c_str(), stdout);
                std::fflush(stdout);
                char line[128];
                const int n = std::snprintf(line, sizeof line, "t %lld %lld %lld %.3f\n", t.games,
                                            t.moves, t.breaks, t.gameSeconds);
                (void)!write(fds[1], line, static_cast<std::size_t>(n));
                close(fds[1]);
                _exit(0);
            }
            if (pid < 0) {
                out << "zelvonic-sim: cannot start job " << j << '\n';
                break;
            }
            children.push_back(pid);
            firstPlayer += count;
        }
        close(fds[1]);
        std::string buffered;
        char chunk[4096];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) {
            buffered.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; (end = buffered.find('\n')) != std::string::npos;) {
                const std::string line = buffered.substr(0, end);
                buffered.erase(0, end + 1);
                if (line == "g") {
                    progress.gameDone();
                } else {
                    Tally t;
                    if (std::sscanf(line.c_str(), "t %lld %lld %lld %lf", &t.games, &t.moves,
                                    &t.breaks, &t.gameSeconds) == 4) {
                        total.games += t.games;
                        total.moves += t.moves;
                        total.breaks += t.breaks;
                        total.gameSeconds += t.gameSeconds;
                    }
                }
            }
        }
        close(fds[0]);
        for (const pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                out << "zelvonic-sim: a job ended abnormally\n";
                ++total.breaks;
            }
        }
        if (static_cast<int>(children.size()) != jobs) ++total.breaks;
        if (!options.reportDir.empty()) {
            joinReport(options.reportDir, "games", kGameCsvHeader, jobs);
            joinReport(options.reportDir, "moves", kMoveCsvHeader, jobs);
        }
    }
    printSummary(total, progress.elapsed(), out);
    return total.breaks > 0 ? 1 : 0;
}
