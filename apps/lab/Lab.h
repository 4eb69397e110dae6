// The designer's lab: whole games played on the rules core alone by named players, each with
// its own stream of choices, in sessions of games on one player's stored state, written as the
// bot's reports are. No scene and no time: a game here is the real game's moves and draws, one
// step after another.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ReportLines.h"
#include "rules/Board.h"
#include "rules/Rules.h"

namespace lab {

// The ladder of players, from the weakest.
enum class Policy { Random, Bot, Hint, Greedy, Lookahead };
std::optional<Policy> policyNamed(std::string_view name);
const char* nameOf(Policy policy);
// The names, for a message: "random, bot, hint, greedy, lookahead".
std::string policyNames();

// A policy's own stream for a game, from the game's seed and the policy's name alone; the
// bot's is the real bot's, so that its games are the bot's games.
std::uint64_t streamOf(Policy policy, std::uint32_t gameSeed);

// What a game starts from, as a games.csv line holds it: the game's seed, the player's stream,
// and the store when the app opens.
using Start = report::GameStart;

// A new player on `seed`: no best yet and a few aids left from earlier, drawn as the bot's new
// player draws them, whatever the policy, so that every policy meets the same players.
Start newPlayer(Policy policy, std::uint32_t seed, int firstGame);

// One game played to its loss (or to the move cap).
struct GameResult {
    Start start;
    Start next;  // the player's next game starts from what this one left in the store
    int score = 0;
    int moves = 0;
    bool capped = false;
    std::string gameLine;   // its games.csv line
    std::string moveLines;  // its moves.csv lines
    // The board each time the game was lost, a revived loss included.
    std::vector<rules::Grid> lostBoards;
};

constexpr int kDefaultMaxMoves = 1500;  // the bot's cap: a longer game is ended there
GameResult playGame(Policy policy, const Start& start, int maxMoves = kDefaultMaxMoves,
                    const rules::Rules& rules = rules::shippedRules());

// The report's headers: the bot's columns, then `policy`.
extern const std::string& kGameCsvHeader;
extern const std::string& kMoveCsvHeader;

struct Options {
    Policy policy = Policy::Random;
    long long games = 1;
    std::uint32_t seed = 1;  // the first game's; game i has seed + i
    int firstGame = 1;
    int gamesPerStore = 10;
    int jobs = 1;
    int maxMoves = kDefaultMaxMoves;
    std::string reportDir;  // empty: no report
    // What the games play by: the shipped rules unless a rules file was given.
    const rules::Rules* rules = &rules::shippedRules();
    bool showProgress = false;
};

// Why the lab cannot run with these options, or an empty text.
std::string optionsProblem(const Options& options);

// Plays the games and prints a summary line to `out`; a problem goes to `err`. Exit code: 0, or
// 2 when the lab could not run (a report it could not write, a job that failed).
int runLab(const Options& options, std::ostream& out, std::ostream& err);

// The start and the policy of the game of `seed` in a games.csv file (the bot's, whose games
// are the bot policy's, or the lab's); nothing, with `error` saying why, when there is none.
struct Replay {
    Start start;
    Policy policy = Policy::Bot;
};
std::optional<Replay> readReplay(const std::string& file, std::uint32_t seed, std::string& error);

// Plays that one game again alone and prints its games.csv line under the header (with a
// report folder, writes its lines alone). Exit code as runLab.
int replayGame(const Replay& replay, const Options& options, std::ostream& out, std::ostream& err);

}  // namespace lab
