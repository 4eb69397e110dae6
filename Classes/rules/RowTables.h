// The game's row tables: the preset tables and fixed sets of the shipped rules (Rules.h holds
// them, read from the rules file), and the tutorial's scripted rows and start board, which are
// the tutorial's own script rather than a balancing knob.
#pragma once

#include <array>

#include "Board.h"
#include "Rules.h"

namespace rules {

constexpr int kTutorialRowCount = 50;

using TutorialRows = std::array<Row, kTutorialRowCount>;

// The shipped rules' tables.
extern const PresetTable& presetTableNormal;
extern const PresetTable& presetTableHard;
extern const FixedSets& fixedModeTable;
extern const TutorialRows tutorialTable;
extern const Grid tutorialStartTable;  // top row first

}  // namespace rules
