#include "Play.h"

#include <array>

#include "Turn.h"

namespace rules {

namespace {

SupplySituation situationOf(const Game& game) {
    return {levelOf(game.score), true, !game.over, false};
}

void chooseTable(Game& game, Generator& gen) {
    const TableChoice choice = choosePresetTable(game.roundCount, game.highScore, game.score, gen);
    game.supply.useHardPreset = choice.hard;
    if (choice.fixedModeChance) game.supply.fixedModeChance = *choice.fixedModeChance;
}

void makePreview(Game& game, Generator& gen) {
    const SupplyTables tables{presetTable(game.supply.useHardPreset), fixedModeTable,
                              tutorialTable};
    game.preview = drawPreview(game.supply, tables, situationOf(game), gen).cells;
}

// The preview row goes in (a fixed run's bars are never bombs) and the next one is made.
void push(Game& game, Generator& gen) {
    pushRow(game.board, game.preview, !game.supply.isFixedMode);
    makePreview(game, gen);
}

// Points are credited; reaching the best score may choose the table again.
void addScore(Game& game, int points, Generator& gen) {
    const Credit credit = creditPoints(game.score, game.highScore, points);
    if (credit.reachesBest && !game.supply.useHardPreset && gen.draw(1, 100) < 50)
        chooseTable(game, gen);
    game.score = credit.score;
    game.highScore = credit.highScore;
}

void clearingPass(Game& game, Generator& gen) {
    const int level = levelOf(game.score);
    const Cleared cleared = clearRows(game.board);
    const int points = passPoints(cleared.rows, game.comboCount, level, cleared.bonusWidth);
    ++game.comboCount;
    addScore(game, points, gen);
    const PassRequests asked =
        afterClearingPass(game.comboCount, maxRow(game.board.grid), true, !game.over,
                          game.twoRowsDue, game.supply.fixedModeChance);
    if (asked.fixedModeChance) game.supply.fixedModeChance = *asked.fixedModeChance;
    if (asked.rowDue) game.rowDue = true;
    if (asked.twoRowsDue) game.twoRowsDue = true;
}

}  // namespace

Game newGame(Generator& gen, int roundCount, int highScore) {
    Game game;
    game.roundCount = roundCount;
    game.highScore = highScore;
    chooseTable(game, gen);
    makePreview(game, gen);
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
    const int col = k < range.left ? bar.col - range.left + k : bar.col + 1 + (k - range.left);
    return Move{bar.id, col};
}

bool playTick(Game& game, Generator& gen) {
    TickFlags flags;
    flags.over = game.over;
    flags.rowDue = game.rowDue;
    flags.twoRowsDue = game.twoRowsDue;
    const TickStep step = tickStep(flags, game.board);
    bool secondRowSoon = false;
    switch (step) {
        case TickStep::Wait:
            return false;
        case TickStep::Fall:
            settle(game.board);
            return true;
        case TickStep::Clear:
            clearingPass(game, gen);
            return true;
        case TickStep::GameOver:
            game.over = true;
            return false;
        case TickStep::PushTwoRows:
            game.twoRowsDue = false;
            game.rowDue = false;
            push(game, gen);
            push(game, gen);  // the one a moment later
            return true;
        case TickStep::PushRowDue:
            game.rowDue = false;
            push(game, gen);
            secondRowSoon = wantsSecondRow(maxRow(game.board.grid));
            break;
        case TickStep::NoRowDue:
            break;
    }
    bool acted = step == TickStep::PushRowDue;
    if (topUp(true, 0, maxRow(game.board.grid)) == TopUp::KeepHigh) {
        push(game, gen);
        acted = true;
    }
    if (pressure(game.score, game.roundCount, maxRow(game.board.grid))) game.rowDue = true;
    // The second row for a low board comes a moment after the tick, before the next one.
    if (secondRowSoon) push(game, gen);
    return acted || game.rowDue;
}

void playTurn(Game& game, Generator& gen) {
    while (playTick(game, gen)) {
    }
}

bool playMove(Game& game, const Move& move, Generator& gen) {
    if (game.over || !isLegal(game.board, move)) return false;
    Bar& bar = *game.board.find(move.id);
    Row& row = game.board.grid[bar.row];
    for (int c = 0; c < bar.width; ++c)
        row[bar.col + c] = 0;
    bar.col = move.col;
    for (int c = 0; c < bar.width; ++c)
        row[bar.col + c] = bar.width;
    // Taking a bar ends the combo; a bar that changed its column makes a row due.
    game.comboCount = 0;
    game.rowDue = true;
    ++game.moves;
    playTurn(game, gen);
    return true;
}

}  // namespace rules
