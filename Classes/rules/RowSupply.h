// The row supply: which preset table a game draws from and how each preview row is made (a
// fixed run's row, a preset pattern, or the tutorial's scripted row; then colours and bombs).
// Plain values and functions; every chance is drawn from the generator passed in, in the order
// the game has always drawn them.
#pragma once

#include <optional>

#include "Board.h"
#include "Generator.h"
#include "RowTables.h"
#include "Rules.h"

namespace rules {

// What the supply keeps between preview rows.
struct SupplyState {
    bool useHardPreset = false;
    int lastPresetIndex = 0;  // of the pattern drawn last; never drawn twice in a row
    bool isFixedMode = false;
    int fixedRowIndex = 0;  // the next row of the run to hand out
    FixedSet fixedRows{};   // the set of the run
    int fixedModeChance = shippedRules().fixedChance;
    int tutorialRowIndex = 0;  // the next scripted row
    bool operator==(const SupplyState&) const = default;
};

// The tables a preview row is drawn from; the presets are the table in use, and the rules
// say which of their rows each draw takes.
struct SupplyTables {
    const PresetTable& presets;
    const FixedSets& fixedSets;
    const TutorialRows& tutorial;
    const Rules* rules = &shippedRules();
};

// Where the game stands when a preview row is made.
struct SupplySituation {
    int level = 1;                 // of the score
    bool tutorialFinished = true;  // the tutorial has been played to its end once
    bool playing = true;           // ordinary play
    bool inTutorial = false;       // a tutorial step or the tutorial's end
};

// The table of a choice.
const PresetTable& presetTable(bool hard, const Rules& rules = shippedRules());

// The table for a new game or a best score reached: the hard one for a player near the best,
// some of the time after many games; never in the first games, which also get more fixed runs
// (`fixedModeChance` is set only then). Rules.h says by how much.
struct TableChoice {
    bool hard = false;
    std::optional<int> fixedModeChance;
    bool operator==(const TableChoice&) const = default;
};
TableChoice choosePresetTable(int roundCount, int highScore, int score, Generator& gen,
                              const Rules& rules = shippedRules());

// A preview row is made in these steps, each drawing in turn.
// The first draws: `f`, which may lower the level of the preset draw, and whether a fixed run
// starts with this row (only in ordinary play with the normal table).
struct PreviewStart {
    int f = 0;
    bool startsFixedRun = false;
};
PreviewStart beginPreview(const SupplyState& state, const SupplySituation& now, Generator& gen);
// A fixed run starts: one of the sets in use at random, handed out from its first row.
void startFixedRun(SupplyState& state, const FixedSets& sets, Generator& gen);
// The pattern: a fixed run's next row (a run hands out the rules' count, and the request after
// them ends it), else a preset of the level's part of the table, never the pattern drawn last;
// while the tutorial lasts its scripted row takes the preset's place, and handing out its last one
// ends the tutorial rows.
struct Pattern {
    Row row{};
    bool tutorialRowsEnd = false;
};
constexpr int kLastTutorialRow = 36;  // handing it out enters ordinary play
Pattern nextPattern(SupplyState& state, const SupplyTables& tables, const SupplySituation& now,
                    int f, Generator& gen);
// A bar's colour, drawn by the rules' weights.
inline int drawColour(const Rules& rules, Generator& gen) {
    return rules.colourByDraw[static_cast<std::size_t>(gen.draw(1, rules.colourDraws) - 1)];
}
// Colours and bombs, cell by cell: each non-empty cell becomes 10 * width + colour, plus 100
// for a bomb (a draw of 0..100 at most the rules' bound), the bomb's draw first.
Row colourRow(const Row& pattern, Generator& gen, const Rules& rules = shippedRules());

// The steps above in their order, for a game played by the rules alone.
struct Preview {
    Row cells{};
    bool fixedRunStarted = false;
    bool tutorialRowsEnd = false;
};
Preview drawPreview(SupplyState& state, const SupplyTables& tables, const SupplySituation& now,
                    Generator& gen);

}  // namespace rules
