// The game's static row tables (preset tables, fixed sets, tutorial rows, tutorial start board).
// Plain constant data, read by the row supply and the board set-up.
#pragma once

#include <array>
#include <cstdint>

constexpr int kBoardRows = 10;
constexpr int kBoardCols = 8;
constexpr int kPresetRowCount = 200;
constexpr int kFixedSetCount = 11;
constexpr int kFixedSetRows = 6;
constexpr int kTutorialRowCount = 50;

using RowPattern = std::int32_t[kBoardCols];

extern const RowPattern presetTableNormal[kPresetRowCount];
extern const RowPattern presetTableHard[kPresetRowCount];
extern const RowPattern fixedModeTable[kFixedSetCount][kFixedSetRows];
extern const RowPattern tutorialTable[kTutorialRowCount];
extern const RowPattern tutorialStartTable[kBoardRows];
