#include "Turn.h"

#include <algorithm>

namespace rules {

bool anyBarFalls(const Board& board) {
    // A pass moves a bar only if one could fall before it started: the bars it tests first lie
    // no higher, and a bar falling into the room under another has fallen itself.
    return std::any_of(board.bars.begin(), board.bars.end(),
                       [&](const Bar& bar) { return fallCount(board.grid, bar) > 0; });
}

TickStep tickStep(const TickFlags& flags, const Board& board) {
    if (flags.bombClearing || flags.over || flags.barHeld || flags.barsMoving ||
        flags.timedPushPending || flags.reviving) {
        return TickStep::Wait;
    }
    // Gravity first, then one clearing pass, each a tick of its own.
    if (anyBarFalls(board)) return TickStep::Fall;
    if (std::any_of(board.grid.begin(), board.grid.end(), isFullRow)) return TickStep::Clear;
    // A paused game takes no row and does not end until the menu closes.
    if (flags.paused) return TickStep::Wait;
    if (emptyRowCount(board.grid) == 0) return TickStep::GameOver;
    if (flags.twoRowsDue) return TickStep::PushTwoRows;
    if (flags.rowDue) return TickStep::PushRowDue;
    return TickStep::NoRowDue;
}

bool wantsSecondRow(int height) {
    return height <= 1;
}

TopUp topUp(bool keepsBoardHigh, int pendingRows, int height) {
    if (keepsBoardHigh && height <= 2) return TopUp::KeepHigh;
    if (pendingRows > 0) return TopUp::PendingRow;
    return TopUp::None;
}

bool pressure(int score, int roundCount, int height, const Rules& rules) {
    auto due = [&](const PressureBound& b) { return score >= b.from && height <= b.height; };
    if (roundCount > rules.earlyPressureGames) return due(rules.pressure);
    return due(rules.earlyPressure[0]) || due(rules.earlyPressure[1]) ||
           due(rules.earlyPressure[2]);
}

PassRequests afterClearingPass(int comboCount, int height, bool tutorialFinished, bool playing,
                               bool twoRowsDue, int fixedModeChance, const Rules& rules) {
    PassRequests out;
    if (playing && comboCount >= 5)
        out.fixedModeChance = fixedModeChance < 4 ? rules.afterBigCombo : 0;
    if (comboCount >= 2) {
        if (tutorialFinished && height <= 6) out.rowDue = true;
        if (!tutorialFinished && height <= 3 && !twoRowsDue) out.twoRowsDue = true;
    }
    return out;
}

}  // namespace rules
