// The boards the benchmarks play on, as rows of cell widths, so the scene's benchmarks and the
// rules core's measure the same boards.
#pragma once

namespace bench {

// The crowded board: nine rows of 48 bars, bottom row first. With a gap in the bottom row
// (crowdedGapRow) the next clearing pass has nothing to clear.
inline const char* const kCrowdedRows[] = {"11221111", "12211221", "33301221", "22022011",
                                           "10111011", "33302211", "11110111", "22012211",
                                           "10101011", "00000000"};
inline const char* const kCrowdedGapRow = "11101111";

// Boards without a hint: nine rows of the same pattern (row 9 stays empty, so the game is not
// over). Every bar, every distance and both directions are tried.
inline const char* const kHintlessPatterns[] = {
    "11111100",  // 54 single bars, free columns on the right
    "11000011",  // 36 bars, four free cells in the middle of every row
    "10000001",  // 18 bars, six free cells: the most targets per bar
    "22000022",  // wider bars, four free cells
};
constexpr int kHintlessRows = 9;

}  // namespace bench
