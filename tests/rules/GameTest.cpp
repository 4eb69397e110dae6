// The game value's turn where the runner's games rarely go: a state change that calls off the
// row on its way, the undo's new bars, the combo a lift ends, the revive's rows and the restart.
#include <gtest/gtest.h>

#include <algorithm>

#include "rules/Game.h"

using namespace rules;

namespace {

// Two rows due on an empty board at the end of the tutorial: the first push hands out the
// tutorial's last row (which enters ordinary play and so calls the second row off) or an
// earlier one (and the second row comes when the scene's timer says so).
TEST(RulesGame, EnteringOrdinaryPlayCallsOffTheRowOnItsWay) {
    struct Case {
        int tutorialRow;
        RowSoon soon;
        std::size_t pushesInAll;
    };
    for (const Case& c : {Case{kLastTutorialRow, RowSoon::None, 1},
                          Case{kLastTutorialRow - 5, RowSoon::SecondOfTwo, 2}}) {
        SeededGenerator gen(5);
        Game game;
        game.state = GAME_TUTORIAL_END;
        game.tutorialFinished = true;
        game.supply.tutorialRowIndex = c.tutorialRow;
        game.preview = {11, 12, 0, 23, 23, 0, 0, 0};
        game.twoRowsDue = true;
        const Events tick = play(game, Tick{}, gen);
        ASSERT_EQ(tick.step, TickStep::PushTwoRows) << c.tutorialRow;
        EXPECT_EQ(tick.rowSoon, c.soon) << c.tutorialRow;
        EXPECT_EQ(tick.states.empty(), c.soon != RowSoon::None) << c.tutorialRow;
        const Events later = play(game, PushRow{}, gen);
        EXPECT_EQ(tick.pushes.size() + later.pushes.size(), c.pushesInAll) << c.tutorialRow;
        EXPECT_FALSE(game.rowOnItsWay);
    }
}

// The undo brings back the grid before the last move with new bars, each coloured by its width;
// the bars it replaces are reported gone, and it cannot be used twice.
TEST(RulesGame, TheUndoRemakesTheBarsOfTheGridBeforeTheMove) {
    SeededGenerator gen(9);
    Grid grid{};
    grid[0] = {2, 2, 0, 3, 3, 3, 0, 1};
    grid[1] = {0, 1, 0, 0, 0, 0, 0, 0};
    Game game = openGame(grid, true, 4, 0, 0, gen);
    const Grid before = game.board.grid;
    const Bar bar = game.board.bars.front();
    play(game, Lift{bar.id}, gen);
    const Events drop = play(game, Drop{bar.col == 0 ? 1 : bar.col - 1}, gen);
    ASSERT_TRUE(drop.moved);
    ASSERT_TRUE(game.hasLastStep);
    ASSERT_NE(game.board.grid, before);
    std::vector<int> ids;
    for (const Bar& b : game.board.bars)
        ids.push_back(b.id);
    const Events undo = play(game, Undo{}, gen);
    EXPECT_EQ(game.board.grid, before);
    EXPECT_EQ(undo.removed, ids);
    EXPECT_EQ(undo.made.size(), game.board.bars.size());
    EXPECT_EQ(toGrid(game.board.bars), before);
    for (const Bar& b : game.board.bars) {
        EXPECT_EQ(b.color, b.width);
        EXPECT_GT(b.id, ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end()));
    }
    EXPECT_TRUE(game.hasReturned);
}

// Taking a bar ends the combo: the next pass scores as a first one again.
TEST(RulesGame, TakingABarEndsTheCombo) {
    SeededGenerator gen(3);
    Grid grid{};
    grid[0] = {2, 2, 0, 3, 3, 3, 0, 1};
    Game game = openGame(grid, true, 4, 0, 0, gen);
    game.comboCount = 3;
    game.eliminateRowCount = 5;
    play(game, Lift{game.board.bars.front().id}, gen);
    EXPECT_EQ(game.comboCount, 0);
    EXPECT_EQ(game.eliminateRowCount, 0);
    play(game, CancelHold{}, gen);
    EXPECT_EQ(game.board.grid, grid);
}

// The revive empties the bottom four rows, bars and all, and play goes on; the fifth row and
// everything above it stay where they are until the next tick lets them fall.
TEST(RulesGame, TheReviveEmptiesTheBottomFourRows) {
    SeededGenerator gen(4);
    Grid grid{};
    const Row row{2, 2, 0, 3, 3, 3, 0, 1};
    for (int r = 0; r < 6; ++r)
        grid[r] = row;
    Game game = openGame(grid, true, 4, 0, 0, gen);
    game.state = GAME_OVER;
    std::vector<int> low;
    for (const Bar& b : game.board.bars) {
        if (b.row <= 3) low.push_back(b.id);
    }
    const Events revived = play(game, Revive{}, gen);
    EXPECT_EQ(game.state, GAME_PLAYING);
    EXPECT_TRUE(game.reviveUsed);
    for (int r = 0; r < kRows; ++r)
        EXPECT_EQ(game.board.grid[r], r >= 4 && r < 6 ? row : Row{}) << "row " << r;
    EXPECT_EQ(toGrid(game.board.bars), game.board.grid);
    std::sort(low.begin(), low.end());
    std::vector<int> removed = revived.removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, low);
}

// A restart empties the board, the bar under a finger too, and reports every bar gone; the
// ids go on from where they were, so a new bar never takes the id of one the scene still shows.
TEST(RulesGame, ARestartEmptiesTheBoardAndReportsEveryBarGone) {
    SeededGenerator gen(6);
    Grid grid{};
    grid[0] = {2, 2, 0, 3, 3, 3, 0, 1};
    grid[1] = {0, 1, 0, 0, 0, 0, 0, 0};
    Game game = openGame(grid, true, 4, 120, 300, gen);
    game.state = GAME_OVER;
    game.comboCount = 2;
    std::vector<int> ids;
    for (const Bar& b : game.board.bars)
        ids.push_back(b.id);
    play(game, Lift{ids.front()}, gen);
    const int nextId = game.board.nextId;
    const Events restarted = play(game, Restart{5}, gen);
    EXPECT_EQ(restarted.removed, ids);
    EXPECT_TRUE(game.board.bars.empty());
    EXPECT_EQ(game.board.grid, Grid{});
    EXPECT_EQ(game.held, 0);
    EXPECT_EQ(game.board.nextId, nextId);
    EXPECT_EQ(game.state, GAME_PLAYING);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.highScore, 300);
    EXPECT_EQ(game.comboCount, 0);
    EXPECT_EQ(game.roundCount, 5);
}

}  // namespace
