// The tutorial's scripted rows and start board. One pattern is a row in the board's encoding,
// column 0 first.
#include "RowTables.h"

namespace rules {

const PresetTable& presetTableNormal = shippedRules().presetsNormal;
const PresetTable& presetTableHard = shippedRules().presetsHard;
const FixedSets& fixedModeTable = shippedRules().fixedSets;

// 37 scripted rows, then empty ones.
const TutorialRows tutorialTable = {{
    {2, 2, 0, 0, 0, 0, 2, 2}, {3, 3, 3, 0, 0, 3, 3, 3}, {0, 0, 2, 2, 4, 4, 4, 4},
    {3, 3, 3, 2, 2, 0, 2, 2}, {4, 4, 4, 4, 0, 3, 3, 3}, {3, 3, 3, 0, 4, 4, 4, 4},
    {2, 2, 0, 3, 3, 3, 2, 2}, {1, 0, 0, 3, 3, 3, 2, 2}, {2, 2, 0, 0, 2, 2, 0, 0},
    {2, 2, 0, 0, 2, 2, 2, 2}, {2, 2, 0, 0, 3, 3, 3, 1}, {4, 4, 4, 4, 0, 2, 2, 1},
    {2, 2, 0, 0, 3, 3, 3, 1}, {2, 2, 0, 0, 3, 3, 3, 1}, {3, 3, 3, 1, 0, 1, 2, 2},
    {3, 3, 3, 0, 0, 2, 2, 1}, {3, 3, 3, 2, 2, 0, 0, 1}, {2, 2, 3, 3, 3, 2, 2, 0},
    {1, 0, 3, 3, 3, 1, 0, 1}, {2, 2, 1, 1, 0, 1, 2, 2}, {0, 1, 0, 3, 3, 3, 0, 1},
    {0, 2, 2, 2, 2, 1, 1, 1}, {0, 2, 2, 2, 2, 2, 2, 1}, {2, 2, 0, 0, 1, 1, 2, 2},
    {1, 1, 2, 2, 0, 0, 0, 1}, {1, 2, 2, 0, 2, 2, 0, 1}, {2, 2, 1, 1, 0, 0, 2, 2},
    {3, 3, 3, 0, 2, 2, 2, 2}, {0, 2, 2, 0, 0, 3, 3, 3}, {1, 0, 0, 0, 1, 2, 2, 0},
    {1, 2, 2, 0, 2, 2, 0, 1}, {0, 1, 2, 2, 2, 2, 2, 2}, {0, 2, 2, 2, 2, 2, 2, 1},
    {1, 1, 3, 3, 3, 2, 2, 0}, {1, 3, 3, 3, 1, 0, 1, 1}, {3, 3, 3, 3, 3, 3, 0, 1},
    {3, 3, 3, 0, 2, 2, 1, 0},
}};

// The tutorial's start board, top row first as it is written; the game reverses it.
const Grid tutorialStartTable = {{
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {3, 3, 3, 0, 0, 1, 0, 0},
    {2, 2, 0, 0, 0, 3, 3, 3},
}};

}  // namespace rules
