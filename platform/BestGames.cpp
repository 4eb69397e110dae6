/*
 * Ranks finished games in the key-value store, with three keys for each place. Recording a game
 * starts from the same filtered and sorted list that callers get, changes it in memory and writes
 * it back as one batch, so nothing is cached here between calls.
 */
#include "BestGames.h"

#include <algorithm>
#include <string>

#include "engine/KeyValueStore.h"

namespace {
std::string keyOf(int place, const char* part) {
    return "bestGame." + std::to_string(place) + "." + part;
}
}  // namespace

std::vector<BestGame> bestGames() {
    const engine::KeyValueStore& store = engine::keyValueStore();
    std::vector<BestGame> games;
    for (int place = 1; place <= kBestGamesKept; ++place) {
        if (!store.find(keyOf(place, "score"))) continue;
        // The fallback score of -1 fails the check below, while a missing round or day only reads
        // as 0.
        const BestGame game{store.getInt(keyOf(place, "score"), -1),
                            store.getInt(keyOf(place, "round"), 0),
                            store.getInt(keyOf(place, "day"), 0)};
        if (game.score >= 0) games.push_back(game);
    }
    // Best first, whatever order another build left them in.
    std::stable_sort(games.begin(), games.end(),
                     [](const BestGame& a, const BestGame& b) { return a.score > b.score; });
    return games;
}

void recordBestGame(const BestGame& game) {
    if (game.score < 0) return;
    std::vector<BestGame> games = bestGames();
    const auto same = std::find_if(games.begin(), games.end(),
                                   [&](const BestGame& g) { return g.round == game.round; });
    // The round identifies the game. Erasing must come before the search for the new place,
    // because it shifts the list and invalidates iterators into it.
    if (same != games.end()) {
        if (same->score >= game.score) return;
        games.erase(same);
    }
    // After the games with as many points or more: an older game keeps its place on a tie.
    const auto at = std::find_if(games.begin(), games.end(),
                                 [&](const BestGame& g) { return g.score < game.score; });
    // With 50, 40, 30, 20, 10 stored, a new 10 lands at index 5 and nothing is written; a 25 goes
    // in at index 3 and the resize drops the old 10.
    if (at - games.begin() >= kBestGamesKept) return;
    games.insert(at, game);
    if (games.size() > static_cast<std::size_t>(kBestGamesKept)) games.resize(kBestGamesKept);
    std::vector<engine::KeyValueEntry> entries;
    for (std::size_t i = 0; i < games.size(); ++i) {
        const int place = static_cast<int>(i) + 1;
        entries.push_back({keyOf(place, "score"), games[i].score});
        entries.push_back({keyOf(place, "round"), games[i].round});
        entries.push_back({keyOf(place, "day"), games[i].day});
    }
    engine::keyValueStore().setMany(entries);
}
