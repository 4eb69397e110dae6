// What the 0.1 s tick does next, decided from the board and the flags. The tick's pushes change
// the height its later steps read, so the decision comes in the order the tick takes it: first
// what the tick is about (wait, a fall, a clearing, the end, the rows due), then, at the height
// of that moment, the second row for a low board, the top-up and the pressure.
#pragma once

#include <optional>

#include "Board.h"
#include "Rules.h"

namespace rules {

struct TickFlags {
    bool bombClearing = false;      // a bomb's clearing is playing
    bool over = false;              // the game is over
    bool barHeld = false;           // a finger holds a bar
    bool barsMoving = false;        // a bar falls or is lifted
    bool timedPushPending = false;  // the second of two pushes is on its way
    bool reviving = false;
    bool rowDue = false;      // one row is due
    bool twoRowsDue = false;  // two rows are due
    bool paused = false;      // the pause menu is open: what is under way finishes, no more
};

enum class TickStep {
    Wait,         // something moves or is pending: nothing this tick
    Fall,         // unsupported bars fall, and the tick ends
    Clear,        // one clearing pass, and the tick ends
    GameOver,     // no empty row is left
    PushTwoRows,  // one row now and one in a moment, and the tick ends
    PushRowDue,   // the row due now, then the top-up and the pressure
    NoRowDue,     // the top-up and the pressure only
};
TickStep tickStep(const TickFlags& flags, const Board& board);

// Some bar can fall: the settling pass would move at least one.
bool anyBarFalls(const Board& board);

// After the row due went in, a board this low gets a second one in a moment.
bool wantsSecondRow(int height);

// The top-up, at the height after any push of this tick: ordinary play (and the tutorial's end)
// keeps the stack three rows high; otherwise the tutorial's pending rows come one a tick.
enum class TopUp { None, KeepHigh, PendingRow };
TopUp topUp(bool keepsBoardHigh, int pendingRows, int height);

// Pressure: a row due on the next tick without any move, from the rules' score on a board no
// higher than their height; in the first games it grows in steps (shipped: from 501 points,
// and in the first three games at 501, 1001 and 3001 points).
bool pressure(int score, int roundCount, int height, const Rules& rules = shippedRules());

// What a clearing pass asks of the rows to come, once its combo count went up: a low board
// after a combo asks for rows, and a big combo in ordinary play switches the fixed-run chance
// off, or back on to the rules' chance after a big combo.
struct PassRequests {
    bool rowDue = false;
    bool twoRowsDue = false;
    std::optional<int> fixedModeChance;
    bool operator==(const PassRequests&) const = default;
};
PassRequests afterClearingPass(int comboCount, int height, bool tutorialFinished, bool playing,
                               bool twoRowsDue, int fixedModeChance,
                               const Rules& rules = shippedRules());

}  // namespace rules
