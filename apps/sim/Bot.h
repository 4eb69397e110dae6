// The bot: plays whole games in the headless runner through the lines a script would send (drags
// and button presses), checking after every frame that the board keeps its promises. A break is
// written out as the runner script that leads to it, so it replays with `zelvonic-sim --check`.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "GameScene.h"
#include "ReportLines.h"
#include "Runner.h"

// Watches one run of the game, a frame at a time, and names the first broken promise: the grid
// against the bars, a bar held only while a finger is down, bars at rest on their cells, a settled
// board without full rows or floating bars, a score that only rises within a game, and a game never
// busy for more than 30 s.
class BoardChecker {
  public:
    using Rule = std::function<std::string(const GameScene&)>;

    // Checks the game after a frame (`isFrame`) or after a script line. Returns what broke, or an
    // empty text.
    std::string check(const GameScene& game, bool isFrame);
    // The screen against the game value: every bar of the value shown by one sprite of its
    // look, in the columns (and at rest the row) the value gives it, no sprite for a bar the
    // value lacks; and the grid against the bars: every bar on exactly its width in cells
    // holding its width, inside the board, no cell shared, no filled cell without a bar. Empty
    // when it holds.
    static std::string checkGrid(const GameScene& game);
    // Bars at rest sit on the centres of the cells the value gives them. Empty when they do.
    static std::string checkRestingBars(const GameScene& game);

    Rule extraRule;  // one more check (a test breaks the game on purpose with it)

  private:
    bool hasSeenGame = false;
    int lastScore = 0;
    std::uint64_t lastGame = 0;
    int busyFrames = 0;
    int quietFrames = 0;
    Grid lastBoard{};
};

struct BotOptions {
    std::uint32_t seed = 1;  // the first game's; each game has the next
    int games = 1;
    int jobs = 1;
    int firstGame = 1;       // the game number a store starts at (its game count before, plus 1)
    int gamesPerStore = 10;  // games one player plays on one store before a new player starts
    std::string resourceDir;
    std::string breakDir = ".";  // where the script of a break is written
    std::string reportDir;       // empty: no CSV report
    bool showProgress = false;   // games done, games a second and time left on standard error
    BoardChecker::Rule extraRule;
};

// Why the bot cannot play with these options (its runners' seeds would go past the largest),
// or nothing.
std::string botOptionsProblem(const BotOptions& options);

// What a game starts from: the game's seed, the bot's own stream and the player's store when
// the app opens for it. A games.csv line holds all of it, so any game replays alone.
using GameStart = report::GameStart;

// The fields of one line of the bot's reports, split at its commas (it writes no quoted
// fields; a line ending in a comma has an empty last field).
std::vector<std::string> splitReportFields(const std::string& line);

// The start of the game of `seed` in a games.csv file; nothing (and `error` says why) when the
// file cannot be read or has no such game.
std::optional<GameStart> readGameStart(const std::string& file, std::uint32_t seed,
                                       std::string& error);

// Plays that one game as the bot did (a report, when asked, holds just it); exit code as runBot.
int replayGame(const BotOptions& options, const GameStart& start, std::ostream& out);

// Plays the games and prints a summary to `out`. Exit code: 0 all games held, 1 a break (its
// script written), 2 the bot could not run.
int runBot(const BotOptions& options, std::ostream& out);

// What a checked replay found.
struct CheckedRun {
    std::string broke;  // what broke, empty when nothing did
    int line = 0;       // the script line during which it broke
    std::string error;  // a script line the runner refused
};

// Runs a script in a fresh runner with the checker on every frame and after every line, and
// stops at the first break. `dump` lines print to `out` (none without).
CheckedRun runChecked(std::istream& script, const RunnerOptions& options,
                      const BoardChecker::Rule& extraRule = {}, std::ostream* out = nullptr);
