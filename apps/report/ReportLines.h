// The report's format, one place for both programs that write it (the bot in the runner and the
// lab on the rules core): the columns of games.csv and moves.csv, a game's start as a line holds
// it and read back for a replay, a line of each written from plain values, and the stretch of
// what happened since the player last looked at a settled board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// What a game starts from: the game's generator seed, the player's own stream (the bot's
// `bot_seed`), and the player's store when the app opens (the game number, the best score, the
// undo and hint counters and the count of record games). A games.csv line holds all of it, so any
// game replays alone.
struct GameStart {
    std::uint32_t seed = 1;
    std::uint64_t stream = 0;
    int game = 1;
    int best = 0;
    int undos = 0;
    int hints = 0;
    int records = 0;
};

// The headers, each ending in a newline. The lab's lines end in one more column, `policy`.
enum class Columns { Bot, WithPolicy };
const std::string& gameHeader(Columns columns);
const std::string& moveHeader(Columns columns);

// The fields of one report line, split at its commas (the report has no quoted fields; a line
// ending in a comma has an empty last field).
std::vector<std::string> splitFields(const std::string& line);

// One game's line of games.csv.
struct GameLine {
    GameStart start;
    int game = 0;  // the game number the store has at the end
    int score = 0;
    int highScore = 0;
    int moves = 0;
    double seconds = 0;  // on the game's clock (the lab has none: 0)
    int hints = 0;
    int undos = 0;
    int revives = 0;
    int mostCombo = 0;
    int rowsCleared = 0;
    int endHeight = 0;
    bool capped = false;
    int bombs = 0;
    int fixedRuns = 0;
};

// A slide: the bar in `row` from `col`, moved `cells` (negative to the left).
struct Slide {
    int row = 0;
    int col = 0;
    int cells = 0;
};

// One line of moves.csv: a move, or a line of its own kind for what came outside the moves.
struct MoveLine {
    std::uint32_t seed = 0;
    int game = 0;
    int move = 0;  // the moves made so far
    std::string_view kind;
    std::optional<Slide> slide;
    int points = 0;
    int combo = 0;
    int rows = 0;
    int height = 0;
    bool fixedMode = false;
    bool hardPreset = false;
    int bombs = 0;
    std::string_view presets;  // the patterns drawn, `;` between them, `h` before a hard one
};

// Appends the line (with its newline); a policy, when given, is the last column.
void appendGameLine(std::string& out, const GameLine& line, std::string_view policy = {});
void appendMoveLine(std::string& out, const MoveLine& line, std::string_view policy = {});

// The game's counters a stretch is measured by.
struct Counters {
    int score = 0;
    int combo = 0;  // the game's combo count
    int rows = 0;   // the game's count of rows cleared
    int bombs = 0;  // bombs set off in the game so far
};

// What happened since the player last looked at a settled board: a move, or the game's start, a
// revive, an undo or a trip away, counted from the counters at its beginning.
struct Stretch {
    std::string_view kind = "start";
    std::optional<Slide> slide;
    Counters from;
    // A move's line is always written, and so is a revive's: it empties the bottom rows even
    // when nothing scores after it. The others only when they scored, cleared or drew rows.
    bool isAlwaysWritten = false;
};

// A stretch of `kind` beginning now. A move's counts start from nothing: taking the bar sets the
// combo and row counters back to 0.
Stretch beginStretch(std::string_view kind, const Counters& now);
Stretch beginMove(std::string_view kind, const Slide& slide, const Counters& now);

// What a stretch added up to by `now`: its points, combo, rows and bombs (in a MoveLine's
// fields), or nothing when it has no line (nothing scored, cleared, set off or drawn).
struct StretchCounts {
    int points = 0;
    int combo = 0;
    int rows = 0;
    int bombs = 0;
};
std::optional<StretchCounts> countStretch(const Stretch& stretch, const Counters& now,
                                          bool drewPresets);

// A game's start read back from a games.csv file, with its policy's name when the file has that
// column, and where in the file its line is ("FILE: line N: ") to name in a later error.
struct StartRead {
    GameStart start;
    std::optional<std::string> policy;
    std::string where;
};
// The start of the game of `seed`; nothing (and `error` says what and where) when the file cannot
// be read, lacks a column of the start, or has no such game or a broken line for it.
std::optional<StartRead> readGameStart(const std::string& file, std::uint32_t seed,
                                       std::string& error);

}  // namespace report
