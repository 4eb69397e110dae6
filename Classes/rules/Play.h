// Whole games played by the rules alone: ordinary play after the tutorial, from an empty board,
// each move followed by the turn as the tick plays it out (falls, clearing passes with their
// combo points, rows pushed in from the row supply) until the game waits for the next move or
// is over. No time passes here: what the game does over ticks and short timers happens one
// step after another, in the game's own order, so the draws from the generator come in the
// game's order too.
#pragma once

#include <optional>

#include "Board.h"
#include "Generator.h"
#include "RowSupply.h"

namespace rules {

struct Game {
    Board board;
    SupplyState supply;
    Row preview{};  // the next row, in the preview encoding
    int score = 0;
    int highScore = 0;
    int roundCount = 4;  // games begun, this one included
    int comboCount = 0;  // clearing passes since the last move
    bool rowDue = false;
    bool twoRowsDue = false;
    bool over = false;
    int moves = 0;
    bool operator==(const Game&) const = default;
};

// A new game: the table chosen, the first preview row made and the board filled until it waits
// for the first move.
Game newGame(Generator& gen, int roundCount = 4, int highScore = 0);

// A bar slid to a new first column.
struct Move {
    int id = 0;
    int col = 0;
    bool operator==(const Move&) const = default;
};
// Whether the bar is on the board and `col` lies in its drag range, other than where it is.
bool isLegal(const Board& board, const Move& move);
// A legal move at random: a bar that can slide, then a first column in its range; none when no
// bar can slide.
std::optional<Move> randomMove(const Board& board, Generator& gen);

// One tick of the turn; false when it did nothing, so the game waits for a move (or is over).
bool playTick(Game& game, Generator& gen);
// Ticks until the game waits for a move or is over.
void playTurn(Game& game, Generator& gen);
// Plays a legal move and the turn after it; an illegal one changes nothing and gives false.
bool playMove(Game& game, const Move& move, Generator& gen);

}  // namespace rules
