// The player's own best games on this device, for a leaderboard until a server keeps one: the
// five best scores, each with its game's number and the day it ended, in the key-value store
// ("bestGame.N.score", ".round" and ".day", N from 1, best first). A game that ends again
// after a revive keeps one place, with its higher score.
#pragma once

#include <cstdint>
#include <vector>

struct BestGame {
    int score = 0;
    int round = 0;  // the game's number on this device
    int day = 0;    // days since 1970-01-01 (UTC) when it ended
    bool operator==(const BestGame&) const = default;
};

constexpr int kBestGamesKept = 5;

// Best first; places missing from the store or with a negative score are left out.
std::vector<BestGame> bestGames();
// A game that ended: it takes its place if it is among the best, and the list is stored.
void recordBestGame(const BestGame& game);
