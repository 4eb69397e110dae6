// One game as a value: the board and its bars, the preview row, the supply, the score, the
// counters, the turn's flags, the state and the tutorial's progress. The turn is one function
// on it: it takes what the player or the clock did and says what happened, for the scene to
// animate. Time is not here: a timer of the scene decides when, and what it does is a call.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "Board.h"
#include "Generator.h"
#include "RowSupply.h"
#include "Rules.h"
#include "Turn.h"

namespace rules {

// The states of a game; a state change goes through setState, but for the game's end, the
// revive and the restart, which write it directly.
enum GameState : std::int32_t {
    GAME_TUTORIAL_01 = 0,   // tutorial step 1 (first launch only)
    GAME_TUTORIAL_02 = 1,   // tutorial step 2
    GAME_TUTORIAL_03 = 2,   // tutorial step 3
    GAME_TUTORIAL_END = 3,  // tutorial done; its scripted rows are still being supplied
    GAME_SPARE = 4,         // never entered
    GAME_PLAYING = 5,       // normal play
    GAME_OVER = 6,          // the board is frozen
};

// Which of the two moments a row is pushed a moment after a tick.
enum class RowSoon { None, SecondOfTwo, LowBoard };

struct Game {
    const Rules* rules = &shippedRules();  // what the game plays by; the shipped rules unless named
    Board board;
    Row preview{};  // the next row, in the preview encoding
    SupplyState supply;
    int score = 0;
    int highScore = 0;
    int roundCount = 0;         // games begun on this store, this one included
    int comboCount = 0;         // clearing passes since the last pick-up
    int eliminateRowCount = 0;  // rows cleared since the last pick-up, as the sounds count them
    int pendingRowCount = 0;    // the tutorial's rows still to come, one a tick
    bool rowDue = false;
    bool twoRowsDue = false;
    bool rowOnItsWay = false;  // a row comes a moment after the tick that asked for it
    GameState state = GAME_PLAYING;
    bool tutorialFinished = false;  // played to its end once on this store
    bool reviveUsed = false;
    // The bar under the finger (0 when none) and the cell it was taken from.
    int held = 0;
    int pickUpRow = 0;
    int pickUpCol = 0;
    // The undo: the grid before the last move, kept until the next one.
    Grid gridBeforeTouch{};
    Grid lastStepGrid{};
    bool hasLastStep = false;
    bool hasReturned = false;
    bool operator==(const Game&) const = default;
};

// Where a new game's board comes from: the tutorial's board on a first launch, else a stored
// grid (empty when none).
Grid tutorialStartGrid();

// A game on `grid` (one that passes validateGrid), drawing in the order the game opens: the
// table, the first preview row, then the bars' colours row by row from the bottom. It plays by
// `rules`, which must outlive it.
Game openGame(const Grid& grid, bool tutorialFinished, int roundCount, int score, int highScore,
              Generator& gen, const Rules& rules = shippedRules());

// What the player and the clock do to a game.
struct Lift {  // a finger takes a bar
    int id = 0;
};
struct Drop {  // the held bar lands with its first cell on `col` of the row it was taken from
    int col = 0;
};
struct CancelHold {};  // the held bar goes back where it was taken
// A tick of the turn; the clock says what of it is the scene's: what moves, what plays.
struct Tick {
    bool barsMoving = false;    // a bar falls or is lifted
    bool bombClearing = false;  // a bomb's clearing is playing
    bool reviving = false;      // the revive's flash is playing
    bool paused = false;        // the pause menu is open
};
struct PushRow {};  // the row that comes a moment after a tick
// One settling pass outside a tick (a new board, a drop); bars still on their way wait.
struct Settle {
    std::vector<int> moving;
};
struct Revive {};  // the rules' bottom rows go and play goes on
struct Undo {};    // the grid of the move before comes back, with new bars
// A new game on the same value (see restart); `roundCount` is the store's, counted up.
struct Restart {
    int roundCount = 0;
};
using Input = std::variant<Lift, Drop, CancelHold, Tick, PushRow, Settle, Revive, Undo, Restart>;

// A row pushed in: the new bars, left to right, and how the preview row after it was made.
struct Pushed {
    std::vector<int> added;
    bool fixedRunStarted = false;
    bool tutorialRowsEnd = false;  // the state became ordinary play while the row was made
    int emptyRows = 0;             // after the push
    bool operator==(const Pushed&) const = default;
};

// Points credited, but not in the tutorial's steps; reaching the best may choose the table
// again, at the score before the points.
struct ScoreCredit {
    bool scored = false;
    bool reachesBest = false;  // the score got to the best
    bool bestRaised = false;   // the best went up with it
    bool tableChosen = false;  // reaching the best chose the table again
};

// One clearing pass as it scored.
struct Pass {
    Cleared cleared;
    int points = 0;
    ScoreCredit credit;
};

struct Events {
    TickStep step = TickStep::Wait;   // the tick's decision (for a tick)
    std::vector<Fall> falls;          // bars that fell, in the order they did
    std::optional<Pass> pass;         // a clearing pass
    std::vector<Pushed> pushes;       // rows pushed, in order
    std::vector<GameState> states;    // state changes made by setState, in order
    std::vector<int> removed;         // bars gone outside a clearing (revive, undo, restart)
    std::vector<int> made;            // bars made outside a push (the undo), bottom row first
    RowSoon rowSoon = RowSoon::None;  // the scene pushes a row in a moment
    bool moved = false;               // a drop that landed elsewhere: a move
    bool settled = false;             // the tick found nothing to do
    bool gameOver = false;
    bool putBack = false;  // a bar let go of went back on the cells it was taken from
};

// Plays what happened on the game.
Events play(Game& game, const Input& input, Generator& gen);

// A state change: every one drops the rows due and the row on its way; the tutorial's steps
// set the rows they bring.
void setState(Game& game, GameState state);

// A drop that landed elsewhere is a move: a row is due, the undo may go back to the grid
// before it, and a tutorial step is done. Gives the tutorial's next state, which the caller
// enters.
std::optional<GameState> recordMove(Game& game);

// The table chosen again (a new game, or a best score reached).
void chooseTable(Game& game, Generator& gen);

// The next preview row made, in its steps: a fixed run may start before its pattern is drawn,
// and handing out the tutorial's last row enters ordinary play before the colours are drawn.
struct NextPreview {
    bool fixedRunStarted = false;
    bool tutorialRowsEnd = false;
};
NextPreview makePreview(Game& game, Generator& gen);

ScoreCredit creditScore(Game& game, int points, Generator& gen);

// A clearing pass scored: the counters, the points at the level of the score before them, the
// credit (reaching the best may choose the table again) and the rows the pass asks for.
Pass scorePass(Game& game, const Cleared& cleared, Generator& gen);

// A new game on the same value: an empty board, the score and the aids of a game begun, and
// the table for it (the round count is the store's, counted up by the caller).
void restart(Game& game, int roundCount, Generator& gen);

// The bars in the order the hint search tries them (bottom rows first): the list keeps it.
void sortBars(Game& game);

}  // namespace rules
