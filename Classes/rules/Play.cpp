/*
 * Plays a game without a scene, from choosing and checking a move to running its turn out.
 * playMove sends Lift, Drop and Settle to play in that order, then playTurn repeats playTick until
 * it gives false, which means the game waits for a move or is over. The same game and generator go
 * through all these steps, so changing their order changes the draws.
 */
#include "Play.h"

#include <array>

#include "Turn.h"

namespace rules {

Game newGame(Generator& gen, int roundCount, int highScore, const Rules& rules) {
    Game game = openGame(Grid{}, true, roundCount, 0, highScore, gen, rules);
    playTurn(game, gen);
    return game;
}

bool isLegal(const Board& board, const Move& move) {
    const Bar* bar = board.find(move.id);
    if (!bar || bar->row < 0 || bar->row >= kRows || move.col == bar->col) return false;
    const DragRange range = dragRange(board.grid, *bar);
    return move.col >= bar->col - range.left && move.col <= bar->col + range.right;
}

std::optional<Move> randomMove(const Board& board, Generator& gen) {
    std::array<int, kRows * kCols> movable{};
    int count = 0;
    for (int i = 0; i < static_cast<int>(board.bars.size()); ++i) {
        const Bar& bar = board.bars[i];
        if (bar.row < 0 || bar.row >= kRows || count == kRows * kCols) continue;
        const DragRange range = dragRange(board.grid, bar);
        if (range.left + range.right > 0) movable[count++] = i;
    }
    if (count == 0) return std::nullopt;
    const Bar& bar = board.bars[movable[gen.draw(0, count - 1)]];
    const DragRange range = dragRange(board.grid, bar);
    const int k = gen.draw(0, range.left + range.right - 1);
    // The bar's own column is left out of the draw: at column 3 with 2 free to the left and 1 to
    // the right, k runs 0 to 2 and gives columns 1, 2 and 4.
    const int col = k < range.left ? bar.col - range.left + k : bar.col + 1 + (k - range.left);
    return Move{bar.id, col};
}

bool playTick(Game& game, Generator& gen) {
    const Events events = play(game, Tick{}, gen);
    // The row a moment later comes before the next tick.
    if (events.rowSoon != RowSoon::None) play(game, PushRow{}, gen);
    if (events.step == TickStep::Wait || events.step == TickStep::GameOver) return false;
    // A settled board still needs another tick while a row is due.
    return !events.settled || game.rowDue;
}

void playTurn(Game& game, Generator& gen) {
    while (playTick(game, gen)) {
    }
}

bool playMove(Game& game, const Move& move, Generator& gen) {
    if (game.state == GAME_OVER || !isLegal(game.board, move)) return false;
    play(game, Lift{move.id}, gen);
    play(game, Drop{move.col}, gen);
    // Letting go settles what the move left unsupported at once.
    play(game, Settle{}, gen);
    playTurn(game, gen);
    return true;
}

}  // namespace rules
