// Whole games played by the rules alone: the game value and its turn as the scene plays them,
// each move followed by the ticks that play it out (falls, clearing passes, rows pushed in, the
// row that comes a moment later) until the game waits for the next move or is over. No time
// passes here: what the game does over ticks and short timers happens one step after another,
// in the game's own order, so the draws from the generator come in the game's order too.
#pragma once

#include <optional>

#include "Board.h"
#include "Game.h"
#include "Generator.h"

namespace rules {

// A new game after the tutorial on an empty board, played until it waits for the first move;
// it plays by `rules`, which must outlive it.
Game newGame(Generator& gen, int roundCount = 4, int highScore = 0,
             const Rules& rules = shippedRules());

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

// One tick of the turn, with the row it sends a moment later; false when the game waits for a
// move (or is over).
bool playTick(Game& game, Generator& gen);
// Ticks until the game waits for a move or is over.
void playTurn(Game& game, Generator& gen);
// Plays a legal move (the bar taken, slid and let go) and the turn after it; an illegal one
// changes nothing and gives false.
bool playMove(Game& game, const Move& move, Generator& gen);

}  // namespace rules
