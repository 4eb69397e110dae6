// The tick's decisions and whole games played by the rules alone.
#include <gtest/gtest.h>

#include <string>

#include "Boards.h"
#include "rules/Play.h"
#include "rules/Turn.h"

using namespace rules;

namespace {

// Each cell holds the length of the bar covering it and 0 marks a hole, so kFull is a 2, a 3 and
// three separate 1s, filling all eight columns. kGap is the same row without the bar in column 6.
// Because its hole stays in one column, stacked kGap rows rest on each other and never fill up.
const Row kEmpty{};
const Row kFull{2, 2, 3, 3, 3, 1, 1, 1};
const Row kGap{2, 2, 3, 3, 3, 1, 0, 1};

}  // namespace

// The board holds a full row, so without a flag the step would be Clear. A Wait can therefore come
// only from the flag under test, and the last check confirms that the same board does clear once
// no flag is set.
TEST(RulesTick, AnythingInMotionOrPendingMakesTheTickWait) {
    const Board board = decodedBoard({kFull});  // would clear
    bool TickFlags::*const waits[] = {&TickFlags::bombClearing,     &TickFlags::over,
                                      &TickFlags::barHeld,          &TickFlags::barsMoving,
                                      &TickFlags::timedPushPending, &TickFlags::reviving};
    for (bool TickFlags::*flag : waits) {
        // Fresh flags for each round, so one flag alone has to be enough to hold the tick back.
        TickFlags flags;
        flags.*flag = true;
        EXPECT_EQ(tickStep(flags, board), TickStep::Wait);
    }
    EXPECT_EQ(tickStep({}, board), TickStep::Clear);
}

// Both row flags are set in the first five cases, so a fall, a clearing or the end has to win over
// rows that are already due. Boards are written top row first and rest on the floor: ten rows
// leave no empty row, nine leave one.
TEST(RulesTick, FallsComeBeforeClearingAndClearingBeforeTheEndAndTheRows) {
    TickFlags due;
    due.rowDue = true;
    due.twoRowsDue = true;
    struct Case {
        Board board;
        TickFlags flags;
        TickStep step;
        const char* what;
    };
    const Case cases[] = {
        {decodedBoard({kGap, kEmpty, kFull}), due, TickStep::Fall,
         "a floating row over a full one"},
        {decodedBoard({kGap, kFull}), due, TickStep::Clear, "a full row under a resting one"},
        {decodedBoard({kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap, kFull}), due,
         TickStep::Clear, "a full board with a full row clears first"},
        {decodedBoard({kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap}), due,
         TickStep::GameOver, "no empty row"},
        {decodedBoard({kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap}), due,
         TickStep::PushTwoRows, "one empty row and two rows due"},
        {decodedBoard({kGap}), TickFlags{.rowDue = true}, TickStep::PushRowDue, "one row due"},
        {decodedBoard({kGap}), {}, TickStep::NoRowDue, "nothing due"},
        {Board{}, {}, TickStep::NoRowDue, "an empty board"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tickStep(c.flags, c.board), c.step) << c.what;
    // A bar resting on one that can fall counts as the fall of the lower one.
    const Board stack = decodedBoard({{0, 0, 0, 0, 2, 2, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}, kEmpty});
    // The 2 covers columns 4 and 5 and is held up by the 1 in column 4, which has an empty row
    // beneath it. Only the lower bar can move at first, and that is enough for true.
    EXPECT_TRUE(anyBarFalls(stack));
    // Without the empty row the 1 stands on the floor. The 2 stays put although column 5 below it
    // is open, since one supporting cell holds a whole bar.
    EXPECT_FALSE(anyBarFalls(decodedBoard({{0, 0, 0, 0, 2, 2, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}})));
}

TEST(RulesTick, APausedGameFinishesFallsAndClearingsButTakesNoRowsAndDoesNotEnd) {
    TickFlags paused{.rowDue = true, .twoRowsDue = true, .paused = true};
    EXPECT_EQ(tickStep(paused, decodedBoard({kGap, kEmpty, kFull})), TickStep::Fall);
    EXPECT_EQ(tickStep(paused, decodedBoard({kGap, kFull})), TickStep::Clear);
    // Ten rows without a full one would be GameOver in a running game; the pause turns that into
    // Wait.
    const Board noEmptyRow =
        decodedBoard({kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap, kGap});
    EXPECT_EQ(tickStep(paused, noEmptyRow), TickStep::Wait);
    EXPECT_EQ(tickStep(paused, decodedBoard({kGap})), TickStep::Wait);
    // With nothing due a running game answers NoRowDue, but a paused one still answers Wait.
    paused.rowDue = paused.twoRowsDue = false;
    EXPECT_EQ(tickStep(paused, Board{}), TickStep::Wait);
}

TEST(RulesTick, LowBoardsGetRowsAndTheTutorialsRowsComeOneATick) {
    EXPECT_TRUE(wantsSecondRow(0));
    EXPECT_TRUE(wantsSecondRow(1));
    EXPECT_FALSE(wantsSecondRow(2));
    struct Case {
        bool keepsHigh;
        int pending;
        int height;
        TopUp topUp;
    };
    // Keeping the stack high goes before pending rows: at height 2 with five pending the answer is
    // KeepHigh, and only from height 3 is a pending row taken. Without keepsHigh the height plays
    // no part, so even an empty board gets nothing unless a row is pending.
    const Case cases[] = {
        {true, 0, 0, TopUp::KeepHigh},    {true, 0, 2, TopUp::KeepHigh}, {true, 0, 3, TopUp::None},
        {true, 1, 3, TopUp::PendingRow},  {true, 5, 2, TopUp::KeepHigh}, {false, 0, 0, TopUp::None},
        {false, 1, 0, TopUp::PendingRow}, {false, 0, 9, TopUp::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(topUp(c.keepsHigh, c.pending, c.height), c.topUp)
            << c.keepsHigh << " " << c.pending << " at height " << c.height;
    }
}

TEST(RulesTick, PressureGrowsInStepsInTheFirstThreeGames) {
    struct Case {
        int score;
        int roundCount;
        int height;
        bool pressed;
    };
    // Cases sit on both sides of each limit. 600 points at height 4 shows the two tables apart: no
    // pressure in game 3, which allows height 3 up to 1000 points, but pressure in game 4, which
    // allows 5.
    const Case cases[] = {
        // From the fourth game on: 501 points and a height of 5 or less.
        {500, 4, 3, false},
        {501, 4, 5, true},
        {501, 4, 6, false},
        {100000, 30, 5, true},
        // The first three games: 501 and 3, 1001 and 4, 3001 and 5.
        {500, 3, 0, false},
        {501, 3, 3, true},
        {501, 3, 4, false},
        {600, 3, 4, false},
        {600, 4, 4, true},
        {1000, 3, 4, false},
        {1001, 3, 4, true},
        {1001, 1, 5, false},
        {3000, 3, 5, false},
        {3001, 3, 5, true},
        {3001, 3, 6, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pressure(c.score, c.roundCount, c.height), c.pressed)
            << c.score << " points, game " << c.roundCount << ", height " << c.height;
    }
}

TEST(RulesTick, AClearingPassAsksForRowsOnALowBoardAfterACombo) {
    struct Case {
        int combo;
        int height;
        bool tutorialFinished;
        bool playing;
        bool twoRowsDue;
        int chance;
        PassRequests asked;
    };
    // A combo of 2 asks for rows up to height 6 once the tutorial is finished, but only up to 3
    // before that, and not when two rows are already due. From a combo of 5 the third entry
    // carries the new chance: 10 and 4 both give 0, while 3 gives 10.
    const Case cases[] = {
        {1, 0, true, true, false, 10, {}},
        {2, 6, true, true, false, 10, {true, false, {}}},
        {2, 7, true, true, false, 10, {}},
        {2, 3, false, false, false, 10, {false, true, {}}},
        {2, 4, false, false, false, 10, {}},
        {2, 3, false, false, true, 10, {}},
        // A big combo in ordinary play switches the fixed-run chance between 10 and 0.
        {4, 9, true, true, false, 10, {}},
        {5, 9, true, true, false, 10, {false, false, 0}},
        {5, 9, true, true, false, 4, {false, false, 0}},
        {6, 9, true, true, false, 3, {false, false, 10}},
        {5, 9, true, false, false, 10, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(afterClearingPass(c.combo, c.height, c.tutorialFinished, c.playing, c.twoRowsDue,
                                    c.chance),
                  c.asked)
            << "combo " << c.combo << ", height " << c.height;
    }
}

// After every move of a seeded game the board waits settled: no bar can fall, no row is full,
// the grid is what the bars cover, and the stack is at least three rows high; and the same
// seeds give the same game twice.
TEST(RulesPlay, ASeededGameIsTheSameTwiceAndWaitsOnASettledBoard) {
    struct Played {
        Game game;
        int moves = 0;
    };
    // Two generators keep the game's own draws apart from the choice of moves. Both seeds derive
    // from the one argument, so seed 1 always pairs with player seed 1001 and the whole run can be
    // repeated.
    auto play = [](std::uint32_t seed, std::string* fault) {
        SeededGenerator gen(seed);
        SeededGenerator player(seed + 1000);
        Played out{newGame(gen)};
        Game& game = out.game;
        while (game.state != GAME_OVER && out.moves < 500) {
            const std::optional<Move> move = randomMove(game.board, player);
            // Running out of moves leaves the game neither over nor at 500 moves, so the check on
            // how the game ended fails for that seed.
            if (!move) break;
            if (!playMove(game, *move, gen)) *fault = "a random move was refused";
            ++out.moves;
            // The checks below hold for a board waiting for its next move, so a game that has just
            // ended skips them.
            if (game.state == GAME_OVER) break;
            const Board& b = game.board;
            if (anyBarFalls(b)) *fault = "a bar can fall";
            for (const Row& row : b.grid)
                if (isFullRow(row)) *fault = "a full row is left";
            if (toGrid(b.bars) != b.grid) *fault = "the grid is not what the bars cover";
            if (maxRow(b.grid) < 3) *fault = "the stack is below three rows";
            if (game.rowDue || game.twoRowsDue || game.rowOnItsWay) *fault = "a row is still due";
            // Stopping here keeps the move count at the move that broke the rule, which the
            // failure message reports.
            if (!fault->empty()) break;
        }
        return out;
    };
    int moves = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        std::string fault;
        const Played first = play(seed, &fault);
        EXPECT_EQ(fault, "") << "seed " << seed << " after " << first.moves << " moves";
        std::string again;
        EXPECT_EQ(play(seed, &again).game, first.game) << "seed " << seed;
        EXPECT_TRUE(first.game.state == GAME_OVER || first.moves == 500) << "seed " << seed;
        EXPECT_EQ(first.game.highScore, first.game.score);
        moves += first.moves;
    }
    // Sixty games must average more than ten moves, so the checks above can't pass merely because
    // games end almost at once.
    EXPECT_GT(moves, 600);
}

TEST(RulesPlay, OnlyAMoveWithinTheDragRangeIsPlayed) {
    SeededGenerator gen(3);
    Game game = newGame(gen);
    // front() on an empty list is undefined, so the test has to stop here rather than carry on.
    ASSERT_FALSE(game.board.bars.empty());
    const Bar bar = game.board.bars.front();
    const DragRange range = dragRange(game.board.grid, bar);
    const Game before = game;
    // The four refusals are staying put, one column past either end of the range, and an id no bar
    // has yet. For a bar at column 2 with 1 free to the left and 2 to the right, columns 2, 0 and
    // 5 are refused.
    for (const Move& move : {Move{bar.id, bar.col}, Move{bar.id, bar.col - range.left - 1},
                             Move{bar.id, bar.col + range.right + 1}, Move{game.board.nextId, 0}}) {
        EXPECT_FALSE(isLegal(game.board, move)) << move.id << " to " << move.col;
        EXPECT_FALSE(playMove(game, move, gen));
        EXPECT_EQ(game, before);
    }
    // A bar hemmed in on both sides has no legal move, so this half runs only when there is room.
    if (range.left + range.right > 0) {
        // Goes to the very end of the range, left if possible, to show that the limit itself is
        // still allowed.
        const Move move{bar.id, range.left > 0 ? bar.col - range.left : bar.col + range.right};
        EXPECT_TRUE(playMove(game, move, gen));
        EXPECT_EQ(game.board.find(bar.id)->col == bar.col, false);
    }
}
