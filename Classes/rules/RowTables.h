// The game's static row tables (preset tables, fixed sets, tutorial rows, tutorial start board).
// Plain constant data, read by the row supply and the board set-up.
#pragma once

#include <array>

#include "Board.h"

namespace rules {

constexpr int kPresetRowCount = 200;
constexpr int kFixedSetCount = 11;
constexpr int kFixedSetRows = 6;
constexpr int kTutorialRowCount = 50;

using PresetTable = std::array<Row, kPresetRowCount>;
using FixedSet = std::array<Row, kFixedSetRows>;
using FixedSets = std::array<FixedSet, kFixedSetCount>;
using TutorialRows = std::array<Row, kTutorialRowCount>;

extern const PresetTable presetTableNormal;
extern const PresetTable presetTableHard;
extern const FixedSets fixedModeTable;
extern const TutorialRows tutorialTable;
extern const Grid tutorialStartTable;  // top row first

}  // namespace rules
