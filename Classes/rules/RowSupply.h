// The row supply: which preset table a game draws from and how each preview row is made (a
// fixed run's row, a preset pattern, or the tutorial's scripted row; then colours and bombs).
// Plain values and functions; every chance is drawn from the generator passed in, in the order
// the game has always drawn them.
#pragma once

#include <optional>

#include "Board.h"
#include "Generator.h"
#include "RowTables.h"

namespace rules {

// What the supply keeps between preview rows.
struct SupplyState {
    bool useHardPreset = false;
    int lastPresetIndex = 0;  // of the pattern drawn last; never drawn twice in a row
    bool isFixedMode = false;
    int fixedRowIndex = 0;  // the next row of the run to hand out
    FixedSet fixedRows{};   // the set of the run
    int fixedModeChance = 10;
    int tutorialRowIndex = 0;  // the next scripted row
    bool operator==(const SupplyState&) const = default;
};

// The tables a preview row is drawn from; the presets are the table in use.
struct SupplyTables {
    const PresetTable& presets;
    const FixedSets& fixedSets;
    const TutorialRows& tutorial;
};

// Where the game stands when a preview row is made.
struct SupplySituation {
    int level = 1;                 // of the score
    bool tutorialFinished = true;  // the tutorial has been played to its end once
    bool playing = true;           // ordinary play
    bool inTutorial = false;       // a tutorial step or the tutorial's end
};

// The table of a choice.
const PresetTable& presetTable(bool hard);

// The table for a new game or a best score reached: the hard one for a player near the best,
// some of the time after many games; never in the first three games, which also get more
// fixed runs (`fixedModeChance` is set only then).
struct TableChoice {
    bool hard = false;
    std::optional<int> fixedModeChance;
    bool operator==(const TableChoice&) const = default;
};
constexpr int kEarlyGames = 3;         // games 1..3
constexpr int kSettledGames = 29;      // from game 30 on the hard table comes at random too
constexpr int kHardTableScore = 1000;  // the best score a player needs for the hard table
TableChoice choosePresetTable(int roundCount, int highScore, int score, Generator& gen);

// A preview row is made in these steps, each drawing in turn.
// The first draws: `f`, which may lower the level of the preset draw, and whether a fixed run
// starts with this row (only in ordinary play with the normal table).
struct PreviewStart {
    int f = 0;
    bool startsFixedRun = false;
};
PreviewStart beginPreview(const SupplyState& state, const SupplySituation& now, Generator& gen);
// A fixed run starts: one of the sets at random, handed out from its first row.
void startFixedRun(SupplyState& state, const FixedSets& sets, Generator& gen);
// The pattern: a fixed run's next row (a run hands out four, and the request after them ends
// it), else a preset of the level's part of the table, never the pattern drawn last; while the
// tutorial lasts its scripted row takes the preset's place, and handing out its last one ends
// the tutorial rows.
struct Pattern {
    Row row{};
    bool tutorialRowsEnd = false;
};
constexpr int kFixedRunRows = 4;
constexpr int kLastTutorialRow = 36;  // handing it out enters ordinary play
Pattern nextPattern(SupplyState& state, const SupplyTables& tables, const SupplySituation& now,
                    int f, Generator& gen);
// Colours and bombs, cell by cell: each non-empty cell becomes 10 * width + colour, plus 100
// for a bomb (a draw of 3 or less in 0..100).
Row colourRow(const Row& pattern, Generator& gen);

// The steps above in their order, for a game played by the rules alone.
struct Preview {
    Row cells{};
    bool fixedRunStarted = false;
    bool tutorialRowsEnd = false;
};
Preview drawPreview(SupplyState& state, const SupplyTables& tables, const SupplySituation& now,
                    Generator& gen);

}  // namespace rules
