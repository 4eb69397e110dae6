// How often the bot reaches for an aid, out of one: the real bot in the runner and the lab's
// player of the bot's mix draw at the same rates, so that the two play the same games.
#pragma once

namespace report {

constexpr double kHintRate = 0.25;
constexpr double kUndoRate = 0.05;
constexpr double kReviveRate = 0.6;
constexpr double kRewardEarnedRate = 0.9;
constexpr double kRewardedReadyRate = 0.7;
constexpr double kRatingGivenRate = 0.3;
constexpr double kAwayRate = 0.01;

}  // namespace report
