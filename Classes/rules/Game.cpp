/*
 * Carries out one input on a game and reports what changed as Events. play hands each kind of
 * input to a local function that edits the Game in place; a tick picks a step, settles the bars,
 * then may clear rows, end the game or push rows. The bar list and the grid describe the same
 * board, so code that removes or rebuilds bars changes both, while a held bar stays in the list
 * with its cells out of the grid. The flags for coming rows link separate calls: one sets them, a
 * later tick or PushRow uses them, and setState drops them.
 */
#include "Game.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "RowTables.h"

namespace rules {

namespace {

SupplySituation situationOf(const Game& game) {
    return {levelOf(game.score, *game.rules), game.tutorialFinished, game.state == GAME_PLAYING,
            game.state < GAME_PLAYING};
}

// The next preview row; ending the tutorial's rows is a state change the scene shows.
void nextPreview(Game& game, Pushed* pushed, Events& events, Generator& gen) {
    const NextPreview made = makePreview(game, gen);
    // makePreview has already entered the new state through setState; this only reports it.
    if (made.tutorialRowsEnd) events.states.push_back(GAME_PLAYING);
    // openGame passes null, as its first preview row follows no push.
    if (pushed) {
        pushed->fixedRunStarted = made.fixedRunStarted;
        pushed->tutorialRowsEnd = made.tutorialRowsEnd;
    }
}

// The preview row goes in from below (bombs only in ordinary play, never in a fixed run) and
// the next one is made.
void push(Game& game, Events& events, Generator& gen) {
    Pushed pushed;
    // The bomb condition is read before nextPreview runs, so a fixed run or a state change that
    // starts there does not affect the bars going in now.
    pushed.added =
        pushRow(game.board, game.preview, game.state >= GAME_PLAYING && !game.supply.isFixedMode);
    pushed.emptyRows = emptyRowCount(game.board.grid);
    nextPreview(game, &pushed, events, gen);
    events.pushes.push_back(std::move(pushed));
}

void clearingPass(Game& game, Events& events, Generator& gen) {
    const Cleared cleared = clearRows(game.board);
    // With no full row the combo stays as it is and events.pass stays empty.
    if (cleared.rows == 0) return;
    events.pass = scorePass(game, cleared, gen);
}

void tick(Game& game, const Tick& clock, Events& events, Generator& gen) {
    const TickFlags flags{clock.bombClearing, game.state == GAME_OVER, game.held != 0,
                          clock.barsMoving,   game.rowOnItsWay,        clock.reviving,
                          game.rowDue,        game.twoRowsDue,         clock.paused};
    // The step is decided on the board as it stands before the settling pass, and the switch below
    // acts on that decision even though settle has since moved bars.
    events.step = tickStep(flags, game.board);
    if (events.step == TickStep::Wait) return;
    // The settling pass runs on every tick that goes on: it also sorts the list by row.
    events.falls = settle(game.board);
    switch (events.step) {
        case TickStep::Fall:
            // Clearing waits for a later tick, which decides again on the settled board.
            return;
        case TickStep::Clear:
            clearingPass(game, events, gen);
            return;
        case TickStep::GameOver:
            game.state = GAME_OVER;
            events.gameOver = true;
            return;
        case TickStep::PushTwoRows:
            // One now, one a moment later (unless the push changes the state).
            game.twoRowsDue = false;
            game.rowDue = false;
            // Set before the push, because a state change inside the push clears it through
            // setState; the test after the push then sees that the second row is called off.
            // Returning here also skips the top-up and the pressure check.
            game.rowOnItsWay = true;
            push(game, events, gen);
            if (game.rowOnItsWay) events.rowSoon = RowSoon::SecondOfTwo;
            return;
        case TickStep::PushRowDue:
            // A board left very low gets a second row a moment later.
            game.rowDue = false;
            push(game, events, gen);
            // The height is measured with the new row in. The flag is set after this push, so only
            // the top-up push below can still call the second row off.
            if (wantsSecondRow(maxRow(game.board.grid))) {
                game.rowOnItsWay = true;
                events.rowSoon = RowSoon::LowBoard;
            }
            break;
        default:
            break;
    }
    // The push above may have ended the tutorial rows, so the state is read now.
    const bool keepsBoardHigh = game.state == GAME_PLAYING || game.state == GAME_TUTORIAL_END;
    // A tick that has just pushed its due row can push another here, since the height is read
    // again after that push.
    const TopUp top = topUp(keepsBoardHigh, game.pendingRowCount, maxRow(game.board.grid));
    if (top == TopUp::PendingRow) --game.pendingRowCount;
    if (top != TopUp::None) push(game, events, gen);
    // A state change in that push calls off the row on its way.
    if (!game.rowOnItsWay) events.rowSoon = RowSoon::None;
    // The flags of this tick were taken at its start, so a row made due here waits for a later
    // tick.
    if (pressure(game.score, game.roundCount, maxRow(game.board.grid), *game.rules))
        game.rowDue = true;
    // Tells that this tick pushed nothing; the pressure check may still have made a row due for
    // the next one.
    events.settled = events.step == TickStep::NoRowDue && top == TopUp::None;
}

void lift(Game& game, const Lift& input) {
    Bar* bar = game.board.find(input.id);
    if (!bar || game.held != 0) return;
    // Copied before liftBar takes the cells out, so the grid still shows the bar in its old place.
    // recordMove turns this copy into the undo grid if the drop proves to be a move.
    game.gridBeforeTouch = game.board.grid;
    game.held = bar->id;
    game.pickUpRow = bar->row;
    game.pickUpCol = bar->col;
    liftBar(game.board.grid, *bar);
    // Taking a bar ends the combo.
    game.comboCount = 0;
    game.eliminateRowCount = 0;
}

void drop(Game& game, const Drop& input, Events& events) {
    Bar* bar = game.board.find(game.held);
    if (!bar) return;
    game.held = 0;
    Bar landed = *bar;
    landed.row = game.pickUpRow;
    landed.col = input.col;
    // Cells that are not free send the bar back where it was taken.
    if (!canPlace(game.board.grid, landed)) landed.col = game.pickUpCol;
    // Compared after the fallback, so a refused drop is no move: a bar taken from column 2 and
    // dropped on taken cells at column 5 lands on 2 again, and no row becomes due.
    if (landed.col != game.pickUpCol) {
        events.moved = true;
        if (const std::optional<GameState> next = recordMove(game)) {
            // recordMove has just made a row due and setState drops it again, so a tutorial step
            // brings its rows through pendingRowCount instead.
            setState(game, *next);
            // Its last step played, the tutorial counts as played.
            if (*next == GAME_TUTORIAL_END) game.tutorialFinished = true;
            events.states.push_back(*next);
        }
    }
    bar->col = landed.col;
    placeBar(game.board.grid, landed);
}

// Lets go in every case, even when the bar is no longer in the list or its cells are taken; the
// result says whether it went back. undo and restart call it first so that no held id outlives the
// bars they replace.
bool cancelHold(Game& game) {
    Bar* bar = game.board.find(game.held);
    game.held = 0;
    if (!bar) return false;
    Bar taken = *bar;
    taken.row = game.pickUpRow;
    taken.col = game.pickUpCol;
    if (!canPlace(game.board.grid, taken)) return false;
    placeBar(game.board.grid, taken);
    return true;
}

void revive(Game& game, Events& events) {
    game.reviveUsed = true;
    // Written directly, so rows that were due when the game ended stay due.
    game.state = GAME_PLAYING;
    for (int r = 0; r < game.rules->reviveRows; ++r) {
        // Grid cells and bars of a row go together. With reviveRows at 3, rows 0, 1 and 2 are
        // emptied, and the bars above stay where they are until a settling pass.
        game.board.grid[r].fill(0);
        std::erase_if(game.board.bars, [&](const Bar& bar) {
            if (bar.row != r) return false;
            events.removed.push_back(bar.id);
            return true;
        });
    }
}

// The bars are made anew from the grid of the move before, each coloured by its width.
void undo(Game& game, Events& events) {
    cancelHold(game);
    // Stays set until recordMove clears it at the next move. The score, the counters and the
    // preview row are not taken back.
    game.hasReturned = true;
    game.board.grid = game.lastStepGrid;
    for (const Bar& bar : game.board.bars)
        events.removed.push_back(bar.id);
    game.board.bars.clear();
    for (int r = 0; r < kRows; ++r) {
        for (const BarStart& start : decodeRow(game.board.grid[r])) {
            const int id = game.board.nextId++;
            // The grid holds no bombs, so each bar comes back as a plain one. Fresh ids keep the
            // bars made apart from those reported as removed.
            game.board.bars.push_back({id, r, start.col, start.width, start.width, false});
            events.made.push_back(id);
        }
    }
}

void settleOutsideTick(Game& game, const Settle& input, Events& events) {
    // The condition is true for bars not listed as moving.
    events.falls = settle(game.board, [&input](const Bar& bar) {
        return std::find(input.moving.begin(), input.moving.end(), bar.id) == input.moving.end();
    });
}

}  // namespace

Grid tutorialStartGrid() {
    Grid start{};
    // The table is written top row first while grid row 0 is the bottom, so start[0] takes the
    // table's last row.
    for (int r = 0; r < kRows; ++r)
        start[r] = tutorialStartTable[kRows - 1 - r];
    return start;
}

void setState(Game& game, GameState state) {
    game.state = state;
    game.rowDue = false;
    game.twoRowsDue = false;
    game.rowOnItsWay = false;
    // Other states leave the count alone, so rows still pending carry over; entering step 3
    // replaces what is left of the 5 with 1.
    if (state == GAME_TUTORIAL_02) game.pendingRowCount = 5;
    if (state == GAME_TUTORIAL_03) game.pendingRowCount = 1;
}

NextPreview makePreview(Game& game, Generator& gen) {
    NextPreview made;
    // Taken once, before setState can run below, so the whole pattern is chosen for the state the
    // call began in.
    const SupplySituation now = situationOf(game);
    const PreviewStart start = beginPreview(game.supply, now, gen);
    made.fixedRunStarted = start.startsFixedRun;
    const Rules& rules = *game.rules;
    if (start.startsFixedRun) startFixedRun(game.supply, rules.fixedSets, gen);
    // The preset is looked up for each preview, so a table chosen by chooseTable shows from the
    // next preview made, not in the one already waiting.
    const SupplyTables tables{presetTable(game.supply.useHardPreset, rules), rules.fixedSets,
                              tutorialTable, &rules};
    const Pattern pattern = nextPattern(game.supply, tables, now, start.f, gen);
    made.tutorialRowsEnd = pattern.tutorialRowsEnd;
    if (pattern.tutorialRowsEnd) setState(game, GAME_PLAYING);
    game.preview = colourRow(pattern.row, gen, rules);
    return made;
}

ScoreCredit creditScore(Game& game, int points, Generator& gen) {
    ScoreCredit out;
    // In the tutorial's steps the pass still has its points, but neither the score nor the best
    // changes.
    if (game.state < GAME_TUTORIAL_END) return out;
    out.scored = true;
    const Credit credit = creditPoints(game.score, game.highScore, points);
    out.reachesBest = credit.reachesBest;
    // The draw comes last so that it is made only when the other conditions hold; moving it would
    // shift every later draw. The comparison is strict: with onBestChance at 30, a 29 passes and a
    // 30 does not.
    if (credit.reachesBest && !game.supply.useHardPreset &&
        gen.draw(1, 100) < game.rules->onBestChance) {
        chooseTable(game, gen);
        out.tableChosen = true;
    }
    // Must come before the best is overwritten below.
    out.bestRaised = credit.highScore != game.highScore;
    game.score = credit.score;
    game.highScore = credit.highScore;
    return out;
}

Pass scorePass(Game& game, const Cleared& cleared, Generator& gen) {
    Pass pass;
    pass.cleared = cleared;
    game.eliminateRowCount = addClearedRows(game.eliminateRowCount, cleared.rows);
    // Points at the level of the score before them, the combo counting the passes before.
    pass.points = passPoints(cleared.rows, game.comboCount, levelOf(game.score, *game.rules),
                             cleared.bonusWidth);
    // Raised between the two uses: the first pass after a pick-up scores with combo 0, while
    // afterClearingPass sees 1.
    ++game.comboCount;
    pass.credit = creditScore(game, pass.points, gen);
    const PassRequests asks = afterClearingPass(
        game.comboCount, maxRow(game.board.grid), game.tutorialFinished, game.state == GAME_PLAYING,
        game.twoRowsDue, game.supply.fixedModeChance, *game.rules);
    // creditScore may have changed this chance through chooseTable, so the request is worked out
    // from the new value and has the last word.
    if (asks.fixedModeChance) game.supply.fixedModeChance = *asks.fixedModeChance;
    if (asks.rowDue) game.rowDue = true;
    if (asks.twoRowsDue) game.twoRowsDue = true;
    return pass;
}

std::optional<GameState> recordMove(Game& game) {
    game.rowDue = true;
    game.lastStepGrid = game.gridBeforeTouch;
    game.hasReturned = false;
    game.hasLastStep = true;
    // One tutorial step a move.
    switch (game.state) {
        case GAME_TUTORIAL_01:
            return GAME_TUTORIAL_02;
        case GAME_TUTORIAL_02:
            return GAME_TUTORIAL_03;
        case GAME_TUTORIAL_03:
            return GAME_TUTORIAL_END;
        default:
            return std::nullopt;
    }
}

void chooseTable(Game& game, Generator& gen) {
    const TableChoice choice =
        choosePresetTable(game.roundCount, game.highScore, game.score, gen, *game.rules);
    // The chance changes only when the choice carries one, while the preset is set every time.
    if (choice.fixedModeChance) game.supply.fixedModeChance = *choice.fixedModeChance;
    game.supply.useHardPreset = choice.hard;
}

Game openGame(const Grid& grid, bool tutorialFinished, int roundCount, int score, int highScore,
              Generator& gen, const Rules& rules) {
    Game game;
    game.rules = &rules;
    game.supply.fixedModeChance = rules.fixedChance;
    game.tutorialFinished = tutorialFinished;
    game.score = score;
    game.highScore = highScore;
    setState(game, tutorialFinished ? GAME_PLAYING : GAME_TUTORIAL_01);
    game.roundCount = roundCount;
    // Needs the round count and both scores in place, and must precede the first preview, which
    // reads the preset chosen here.
    chooseTable(game, gen);
    Events ignored;
    nextPreview(game, nullptr, ignored, gen);
    game.board.grid = grid;
    for (int r = 0; r < kRows; ++r) {
        for (const BarStart& start : decodeRow(grid[r])) {
            const int id = game.board.nextId++;
            game.board.bars.push_back(
                {id, r, start.col, start.width, drawColour(rules, gen), false});
        }
    }
    // Sorts the list and drops bars that a stored grid left without support; these falls are not
    // reported.
    settle(game.board);
    return game;
}

void restart(Game& game, int roundCount, Generator& gen) {
    cancelHold(game);
    game.board.grid = {};
    game.board.bars.clear();
    // Zeroed before chooseTable, which reads it. The best score, the preview row and the id
    // counter carry on from the game before.
    game.score = 0;
    game.comboCount = 0;
    game.eliminateRowCount = 0;
    game.hasLastStep = false;
    game.reviveUsed = false;
    game.supply.fixedModeChance = game.rules->fixedChance;
    game.roundCount = roundCount;
    chooseTable(game, gen);
    // Only a finished game changes state; a restart during the tutorial stays in its step.
    if (game.state == GAME_OVER) game.state = GAME_PLAYING;
}

void sortBars(Game& game) {
    sortByRow(game.board.bars);
}

Events play(Game& game, const Input& input, Generator& gen) {
    Events events;
    std::visit(
        [&](const auto& in) {
            using T = std::decay_t<decltype(in)>;
            if constexpr (std::is_same_v<T, Lift>) {
                lift(game, in);
            } else if constexpr (std::is_same_v<T, Drop>) {
                drop(game, in, events);
            } else if constexpr (std::is_same_v<T, CancelHold>) {
                events.putBack = cancelHold(game);
            } else if constexpr (std::is_same_v<T, Tick>) {
                tick(game, in, events, gen);
            } else if constexpr (std::is_same_v<T, PushRow>) {
                // The row on its way comes, unless a state change called it off.
                if (!game.rowOnItsWay) return;
                push(game, events, gen);
                game.rowOnItsWay = false;
            } else if constexpr (std::is_same_v<T, Settle>) {
                settleOutsideTick(game, in, events);
            } else if constexpr (std::is_same_v<T, Revive>) {
                revive(game, events);
            } else if constexpr (std::is_same_v<T, Undo>) {
                undo(game, events);
            } else if constexpr (std::is_same_v<T, Restart>) {
                // Collected first, because restart empties the list.
                for (const Bar& bar : game.board.bars)
                    events.removed.push_back(bar.id);
                restart(game, in.roundCount, gen);
            }
        },
        input);
    return events;
}

}  // namespace rules
