// Boards for the rules tests, written as the board is drawn: the top row first.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "rules/Board.h"

namespace rules {

inline Grid gridOf(std::initializer_list<Row> topFirst) {
    Grid grid{};
    int r = static_cast<int>(topFirst.size()) - 1;
    for (const Row& row : topFirst)
        grid[r--] = row;
    return grid;
}

// The grid's bars in the order the decoder gives them.
inline Board decodedBoard(const Grid& grid) {
    const Decoded d = fromGrid(grid, {});
    EXPECT_TRUE(d.board) << d.error;
    return d.board ? *d.board : Board{};
}

inline Board decodedBoard(std::initializer_list<Row> topFirst) {
    return decodedBoard(gridOf(topFirst));
}

}  // namespace rules
