// Every balancing knob of the game as one plain value: the preset tables and fixed sets, the
// level bounds, the pressure, the cells' bomb and colour chances, the table choice, the fixed
// runs, the revive and the aids a new player starts with. The shipped values are the file
// Classes/rules/rules.json, built into the program and read once; a designer's variant is a
// file of the same form. The rules read the knobs as plain fields, never by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "Board.h"

namespace rules {

constexpr int kPresetRowCount = 200;  // room for a table's rows; the rest stay empty
constexpr int kMaxFixedSets = 32;
constexpr int kFixedSetRows = 6;
constexpr int kLevels = 4;
constexpr int kEarlyPressureSteps = 3;
constexpr int kColours = 5;  // the bars' colours, 1..5, as the sprites have them
constexpr int kMaxColourWeight = 100;

using PresetTable = std::array<Row, kPresetRowCount>;
using FixedSet = std::array<Row, kFixedSetRows>;

// The fixed sets in use are the first `count`.
struct FixedSets {
    std::array<FixedSet, kMaxFixedSets> sets{};
    int count = 0;
    const FixedSet& operator[](int i) const { return sets[static_cast<std::size_t>(i)]; }
    bool operator==(const FixedSets&) const = default;
};

// The rows of a table one draw picks from, both ends included.
struct IndexRange {
    int from = 0;
    int to = 0;
    bool operator==(const IndexRange&) const = default;
};

// A pressure row is due with the score from `from` on and the board at most `height` high.
struct PressureBound {
    int from = 0;
    int height = 0;
    bool operator==(const PressureBound&) const = default;
};

struct Rules {
    // The scores at which levels 2, 3 and 4 begin; each level draws from its part of the
    // normal table, the hard table from one part. A preview row's first draw (0..1000) at
    // most `dipAtMost` lets the level dip below the score's.
    std::array<int, kLevels - 1> levelFrom{};
    std::array<IndexRange, kLevels> normalParts{};
    IndexRange hardPart{};
    int dipAtMost = 0;
    // Pressure from game `earlyPressureGames + 1` on; before, in steps.
    PressureBound pressure{};
    int earlyPressureGames = 0;
    std::array<PressureBound, kEarlyPressureSteps> earlyPressure{};
    // A pushed cell is a bomb when a draw of 0..100 is at most `bombAtMost`; its colour is
    // drawn by the weights (`colourByDraw` is made from them: one draw of 1..colourDraws).
    int bombAtMost = 0;
    std::array<int, kColours> colourWeights{};
    int colourDraws = 0;
    std::array<std::int8_t, kColours * kMaxColourWeight> colourByDraw{};
    // The table choice: never the hard table in the first `firstGames` games, which get the
    // fixed-run chance `firstGamesFixedChance`; the hard table for a best of `hardBest` or more
    // once the score is `hardSharePercent` of it; after game `randomHardAfter`, also when a
    // draw of 0..100 is below `randomHardChance`. Reaching the best chooses again when a draw
    // of 1..100 is below `onBestChance`.
    int firstGames = 0;
    int hardBest = 0;
    int hardSharePercent = 0;
    int randomHardAfter = 0;
    int randomHardChance = 0;
    int onBestChance = 0;
    // Fixed runs: a row starts one when a draw of 0..100 is below the chance (`fixedChance` in
    // a game begun later than the first ones); a big combo switches it between off and
    // `afterBigCombo`; a run hands out the first `fixedRunRows` of its set.
    int fixedChance = 0;
    int firstGamesFixedChance = 0;
    int afterBigCombo = 0;
    int fixedRunRows = 0;
    // The revive empties the bottom rows.
    int reviveRows = 0;
    // A new player's aids.
    int startUndos = 0;
    int startHints = 0;
    PresetTable presetsNormal{};
    PresetTable presetsHard{};
    FixedSets fixedSets{};

    bool operator==(const Rules&) const = default;
};

// The shipped rules: the built-in file, read once.
const Rules& shippedRules();
// The text of the built-in file.
const char* shippedRulesText();

// The rules of a file's text, or one line naming `name`, the key and the reason.
std::variant<Rules, std::string> parseRules(const std::string& text, const std::string& name);
// The rules of a file, or one line naming the file, the key and the reason.
std::variant<Rules, std::string> loadRules(const std::string& path);

// The level of a score: 1 below the first bound, and one more from each bound on.
inline int levelOf(int score, const Rules& rules) {
    if (score < rules.levelFrom[0]) return 1;
    if (score < rules.levelFrom[1]) return 2;
    if (score < rules.levelFrom[2]) return 3;
    return 4;
}

}  // namespace rules
