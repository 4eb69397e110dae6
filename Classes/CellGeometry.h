// Where the board's cells lie on the screen: square cells of the rules' size, the board centred
// on the layout's "board_center". Every point the scene, the runner and the bot give a cell, a
// bar or a slide comes from here.
#pragma once

#include "engine/Geometry.h"
#include "rules/Board.h"

constexpr float kCell = rules::kCellSize;  // a cell's side, in points
constexpr float kHalfCell = kCell / 2;
constexpr float kBoardWidth = kCell * rules::kCols;
constexpr float kBoardHeight = kCell * rules::kRows;

// The cell (row, col) lies on the board.
constexpr bool isOnBoard(int row, int col) {
    return row >= 0 && row < rules::kRows && col >= 0 && col < rules::kCols;
}

// A slide or a lift of `cells` cells, in points.
constexpr float cellsToPoints(int cells) {
    return static_cast<float>(cells) * kCell;
}

// From the centre of a bar's first cell to the centre of the bar.
constexpr float barCenterOffset(int width) {
    return static_cast<float>(width - 1) * kHalfCell;
}

// The centre of cell (row, col) of a board centred on `boardCenter`.
constexpr engine::Vec2 cellCenterAround(engine::Vec2 boardCenter, int row, int col) {
    return {boardCenter.x - kHalfCell * (rules::kCols - 1) + cellsToPoints(col),
            boardCenter.y - kHalfCell * (rules::kRows - 1) + cellsToPoints(row)};
}

// The square of a cell around its centre; neighbouring cells share their edges.
constexpr engine::Rect cellRectAround(engine::Vec2 cellCenter) {
    return {cellCenter - engine::Vec2{kHalfCell, kHalfCell}, {kCell, kCell}};
}
