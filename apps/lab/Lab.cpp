#include "Lab.h"

#include <algorithm>
#include <array>
#include <random>
#include <sstream>

#include "BotRates.h"
#include "rules/Compact.h"
#include "rules/Game.h"
#include "rules/Hint.h"
#include "rules/Play.h"
#include "rules/Saturating.h"

namespace lab {

namespace {
// The real bot's rates of reaching for an aid, out of one (apps/report/BotRates.h): the bot policy
// draws them in the bot's order from the bot's stream.
using report::kAwayRate;
using report::kHintRate;
using report::kReviveRate;
using report::kRewardEarnedRate;
using report::kRewardedReadyRate;
using report::kUndoRate;
// What an advertisement pays, and the counters' top, as the game has them.
constexpr int kHintsPerAd = 5;
constexpr int kUndosPerAd = 3;
constexpr int kMostItems = 999;
// A third record game asks for a rating instead of offering the revive.
constexpr int kRecordsBeforeRating = 3;

std::uint64_t splitmix64(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

struct Named {
    Policy policy;
    const char* name;
};
constexpr std::array<Named, 5> kPolicies = {{{Policy::Random, "random"},
                                             {Policy::Bot, "bot"},
                                             {Policy::Hint, "hint"},
                                             {Policy::Greedy, "greedy"},
                                             {Policy::Lookahead, "lookahead"}}};

// The rules' draws for a policy's own choices, from its stream.
class StreamGenerator final : public rules::Generator {
  public:
    explicit StreamGenerator(std::mt19937_64& random) : random(random) {}
    int draw(int lo, int hi) override {
        if (hi <= lo) return lo;
        return std::uniform_int_distribution<int>(lo, hi)(random);
    }

  private:
    std::mt19937_64& random;
};

int emptyRows(const rules::CompactBoard& board) {
    return static_cast<int>(std::count(board.rows.begin(), board.rows.end(), 0));
}
int heightOf(const rules::CompactBoard& board) {
    for (int r = rules::kRows - 1; r >= 0; --r) {
        if (board.rows[static_cast<std::size_t>(r)] != 0) return r + 1;
    }
    return 0;
}

// A move's worth to the greedy player: its points, then the empty rows it leaves, then the
// lowest board; compared as a tuple, the larger the better.
struct Worth {
    int alive = 1;  // the lookahead's: the first move did not lose the game
    long long points = 0;
    int empty = 0;
    int lowness = 0;  // minus the height
    bool operator>(const Worth& o) const {
        if (alive != o.alive) return alive > o.alive;
        if (points != o.points) return points > o.points;
        if (empty != o.empty) return empty > o.empty;
        return lowness > o.lowness;
    }
};

// Every slide of a bar at rest into the free cells beside it, in list order, nearer first, left
// before right; `visit(index, col)` for each.
template <typename Visit>
void forEachSlide(const rules::CompactBoard& board, Visit&& visit) {
    for (int i = 0; i < board.count; ++i) {
        const rules::CompactBar& bar = board.bars[static_cast<std::size_t>(i)];
        if (bar.row < 0 || bar.row >= rules::kRows) continue;
        const unsigned row = board.rows[static_cast<std::size_t>(bar.row)];
        for (int c = bar.col - 1; c >= 0 && !(row >> c & 1u); --c)
            visit(i, c);
        for (int c = bar.col + bar.width; c < rules::kCols && !(row >> c & 1u); ++c)
            visit(i, c - bar.width + 1);
    }
}

// The greedy player's move on a board and its worth; none when no bar can slide or the board
// does not fit compact rows.
struct Choice {
    rules::Move move;
    Worth worth;
};
std::optional<Choice> greedyChoice(const rules::Board& board, int score,
                                   const rules::Rules& rules) {
    const std::optional<rules::CompactBoard> compact = rules::toCompact(board);
    if (!compact) return std::nullopt;
    std::optional<Choice> best;
    forEachSlide(*compact, [&](int index, int col) {
        rules::CompactBoard trial = *compact;
        const rules::MoveOutcome outcome = rules::playOutcomeAt(trial, index, col, score, rules);
        if (!outcome.legal) return;
        const Worth worth{1, outcome.points, emptyRows(trial), -heightOf(trial)};
        if (!best || worth > best->worth) {
            best = Choice{{compact->bars[static_cast<std::size_t>(index)].id, col}, worth};
        }
    });
    return best;
}

// The lookahead player's move: every first move played out with its turn on a copy of the
// game, then the greedy second move on what it left. The copy's generator is drawn from the
// player's stream, the same for every first move: the preview row shown is known, the rows
// after it are a guess, never the game's own draws.
std::optional<rules::Move> lookaheadChoice(const rules::Game& game, std::mt19937_64& random) {
    const std::optional<rules::CompactBoard> compact = rules::toCompact(game.board);
    if (!compact) return std::nullopt;
    const auto guess = static_cast<std::uint32_t>(random());
    std::optional<Choice> best;
    forEachSlide(*compact, [&](int index, int col) {
        const rules::Move first{compact->bars[static_cast<std::size_t>(index)].id, col};
        rules::Game trial = game;
        rules::SeededGenerator future(guess);
        if (!rules::playMove(trial, first, future)) return;
        const long long points = static_cast<long long>(trial.score) - game.score;
        Worth worth{0, points, 0, 0};
        if (trial.state != rules::GAME_OVER) {
            const std::optional<Choice> second =
                greedyChoice(trial.board, trial.score, *trial.rules);
            worth = second ? second->worth : Worth{1, 0, 0, -rules::kRows};
            worth.points += points;
        }
        if (!best || worth > best->worth) best = Choice{first, worth};
    });
    if (!best) return std::nullopt;
    return best->move;
}

// One game: the game value with its own generator, the player's stream, the store's counters,
// and what the report counts. The turn is played step by step so that bombs, fixed runs and
// preset patterns are counted as they happen.
class Session {
  public:
    Session(Policy policy, const Start& start, int maxMoves, const rules::Rules& rules)
        : rules(rules),
          policy(policy),
          start(start),
          maxMoves(maxMoves),
          gen(start.seed),
          random(start.stream),
          undos(start.undos),
          hints(start.hints),
          records(start.records) {}

    GameResult play() {
        // The tutorial is done on a player's store; the game opens empty at its game number.
        game = rules::openGame(rules::Grid{}, true, start.game, 0, start.best, gen, rules);
        watch();
        turn();
        if (policy == Policy::Bot) {
            playAsTheBot();
        } else {
            playPlain();
        }
        if (stretch) note(*stretch), stretch.reset();
        return finish();
    }

  private:
    // --- The turn, counted -------------------------------------------------------------------
    rules::Events step(const rules::Input& input) {
        rules::Events events = rules::play(game, input, gen);
        if (events.pass) bombs += static_cast<int>(events.pass->cleared.bombs.size());
        watch();
        return events;
    }
    bool tick() {
        const rules::Events events = step(rules::Tick{});
        if (events.rowSoon != rules::RowSoon::None) step(rules::PushRow{});
        if (events.step == rules::TickStep::Wait || events.step == rules::TickStep::GameOver)
            return false;
        return !events.settled || game.rowDue;
    }
    void turn() {
        while (tick()) {
        }
    }
    void slide(const rules::Move& move) {
        step(rules::Lift{move.id});
        step(rules::Drop{move.col});
        step(rules::Settle{});
        turn();
    }
    // A fixed run started and a preset pattern drawn (a draw never repeats the last pattern, so
    // each one moves the index).
    void watch() {
        if (game.supply.isFixedMode && !wasFixedMode) ++fixedRuns;
        wasFixedMode = game.supply.isFixedMode;
        if (game.supply.lastPresetIndex != lastPreset) {
            if (!presetsDrawn.empty()) presetsDrawn += ';';
            presetsDrawn += (game.supply.useHardPreset ? "h" : "") +
                            std::to_string(game.supply.lastPresetIndex);
            lastPreset = game.supply.lastPresetIndex;
        }
    }

    // --- The player's choices ----------------------------------------------------------------
    bool chance(double rate) { return std::uniform_real_distribution<double>(0, 1)(random) < rate; }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

    // The loss as the game takes it: a record game counts, the third asks for a rating instead
    // of the offer; the offer needs an advertisement and comes once a game. True: it is open.
    bool lose() {
        lostBoards.push_back(game.board.grid);
        if (game.score == game.highScore) {
            records = saturatingAdd(records, 1);
            if (records == kRecordsBeforeRating) return false;
        }
        return !game.reviveUsed && rewardedReady;
    }

    // The hint as its button gives it: an empty counter is filled by an advertisement when one
    // is ready; the search orders the list; a hint found costs one.
    std::optional<rules::Move> pressHint() {
        if (hints < 1) {
            if (!rewardedReady) return std::nullopt;
            hints = std::min(kMostItems, hints + kHintsPerAd);
        }
        rules::sortBars(game);
        if (game.board.bars.empty()) return std::nullopt;
        rules::Grid scratch = game.board.grid;
        const std::optional<rules::HintMove> hint = rules::findHint(game.board, scratch);
        if (!hint) return std::nullopt;
        const rules::Bar* bar = game.board.find(hint->id);
        if (!bar) return std::nullopt;
        --hints;
        ++hintsUsed;
        return rules::Move{bar->id, bar->col + hint->direction * hint->cells};
    }

    // Every slide a finger could make, as the bot lists them: each bar in board order (row, then
    // column), to the left one cell further at a time, then to the right.
    std::optional<rules::Move> botRandomMove() {
        std::vector<rules::Move> slides;
        std::vector<rules::Bar> bars = game.board.bars;
        std::sort(bars.begin(), bars.end(), [](const rules::Bar& a, const rules::Bar& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        for (const rules::Bar& b : bars) {
            if (b.row < 0 || b.row >= rules::kRows) continue;
            const rules::DragRange range = rules::dragRange(game.board.grid, b);
            for (int k = 1; k <= range.left; ++k)
                slides.push_back({b.id, b.col - k});
            for (int k = 1; k <= range.right; ++k)
                slides.push_back({b.id, b.col + k});
        }
        if (slides.empty()) return std::nullopt;
        return slides[static_cast<std::size_t>(pick(static_cast<int>(slides.size())))];
    }

    void makeMove(const char* kind, const rules::Move& move) {
        const rules::Bar bar = *game.board.find(move.id);
        // Taking the bar sets the combo and row counters back to 0: the move's are its own.
        stretch = report::beginMove(kind, report::Slide{bar.row, bar.col, move.col - bar.col},
                                    counters());
        slide(move);
        ++moves;
    }

    // The real bot's choices, drawn in its order from its stream, on what its game would show.
    void playAsTheBot() {
        rewardedReady = chance(kRewardedReadyRate);
        stretch = report::Stretch{};
        bool offerOpen = false;
        bool lossTaken = false;
        while (true) {
            if (game.state == rules::GAME_OVER) {
                if (!lossTaken) lossTaken = true, offerOpen = lose();
                if (stretch) note(*stretch), stretch.reset();
                if (!offerOpen) break;
                // Either way the offer closes: watched to its end it revives.
                offerOpen = false;
                if (chance(kReviveRate) && chance(kRewardEarnedRate)) {
                    step(rules::Revive{});
                    ++revives;
                    stretch = begin("revive");
                    stretch->isAlwaysWritten = true;
                    lossTaken = false;
                    turn();
                }
                continue;
            }
            if (stretch) note(*stretch), stretch.reset();
            if (moves >= maxMoves) {
                capped = true;
                break;
            }
            if (chance(kAwayRate)) {
                // A trip to the background and back: the game stands still.
                stretch = begin("away");
                pick(120);
                continue;
            }
            if (chance(kUndoRate) && game.hasLastStep && !game.hasReturned) {
                stretch = begin("undo");
                if (undos < 1) {
                    if (rewardedReady) undos = std::min(kMostItems, undos + kUndosPerAd);
                } else {
                    --undos;
                    step(rules::Undo{});
                    turn();
                }
                ++undosUsed;
                continue;
            }
            std::optional<rules::Move> move;
            const char* kind = "random";
            if (chance(kHintRate)) {
                move = pressHint();
                if (move) kind = "hint";
            }
            if (!move) move = botRandomMove();
            if (!move) break;  // a settled board always has a slide; this ends a stuck game
            makeMove(kind, *move);
        }
    }

    // The other players: a move each turn, no undo, no revive; an advertisement is always ready
    // for the hint.
    void playPlain() {
        stretch = report::Stretch{};
        StreamGenerator choices(random);
        while (true) {
            if (game.state == rules::GAME_OVER) {
                lose();
                break;
            }
            if (stretch) note(*stretch), stretch.reset();
            if (moves >= maxMoves) {
                capped = true;
                break;
            }
            std::optional<rules::Move> move;
            const char* kind = nameOf(policy);
            switch (policy) {
                case Policy::Hint:
                    move = pressHint();
                    if (!move) kind = "random";
                    break;
                case Policy::Greedy:
                    if (const std::optional<Choice> c = greedyChoice(game.board, game.score, rules))
                        move = c->move;
                    break;
                case Policy::Lookahead:
                    move = lookaheadChoice(game, random);
                    break;
                case Policy::Random:
                case Policy::Bot:
                    break;
            }
            if (!move) {
                move = rules::randomMove(game.board, choices);
                kind = "random";
            }
            if (!move) break;
            makeMove(kind, *move);
        }
    }

    // --- The report --------------------------------------------------------------------------
    report::Counters counters() const {
        return {game.score, game.comboCount, game.eliminateRowCount, bombs};
    }
    report::Stretch begin(const char* kind) const { return report::beginStretch(kind, counters()); }

    // A move's line, or a line of its own kind for what came outside the moves: every point,
    // bomb and preset row of the game is on one line.
    void note(const report::Stretch& s) {
        std::string presets;
        presets.swap(presetsDrawn);
        const std::optional<report::StretchCounts> c =
            report::countStretch(s, counters(), !presets.empty());
        if (!c) return;
        mostCombo = std::max(mostCombo, c->combo);
        rowsCleared += c->rows;
        report::MoveLine line;
        line.seed = start.seed;
        line.game = game.roundCount;
        line.move = moves;
        line.kind = s.kind;
        line.slide = s.slide;
        line.points = c->points;
        line.combo = c->combo;
        line.rows = c->rows;
        line.height = rules::maxRow(game.board.grid);
        line.fixedMode = game.supply.isFixedMode;
        line.hardPreset = game.supply.useHardPreset;
        line.bombs = c->bombs;
        line.presets = presets;
        report::appendMoveLine(result.moveLines, line, nameOf(policy));
    }

    GameResult finish() {
        result.start = start;
        result.score = game.score;
        result.moves = moves;
        result.capped = capped;
        result.lostBoards = std::move(lostBoards);
        report::GameLine line;
        line.start = start;
        line.game = game.roundCount;
        line.score = game.score;
        line.highScore = game.highScore;
        line.moves = moves;
        line.hints = hintsUsed;
        line.undos = undosUsed;
        line.revives = revives;
        line.mostCombo = mostCombo;
        line.rowsCleared = rowsCleared;
        line.endHeight = rules::maxRow(game.board.grid);
        line.capped = capped;
        line.bombs = bombs;
        line.fixedRuns = fixedRuns;
        report::appendGameLine(result.gameLine, line, nameOf(policy));
        result.next = start;
        result.next.game = saturatingAdd(game.roundCount, 1);
        result.next.best = game.highScore;
        result.next.undos = undos;
        result.next.hints = hints;
        result.next.records = records;
        return std::move(result);
    }

    const rules::Rules& rules;  // what the game plays by
    Policy policy;
    Start start;
    int maxMoves;
    rules::SeededGenerator gen;  // the game's: it draws only for the game
    std::mt19937_64 random;      // the player's own
    rules::Game game;
    int undos;
    int hints;
    int records;
    bool rewardedReady = true;
    std::optional<report::Stretch> stretch;
    int moves = 0;
    int hintsUsed = 0;
    int undosUsed = 0;
    int revives = 0;
    int mostCombo = 0;
    int rowsCleared = 0;
    bool capped = false;
    int bombs = 0;
    int fixedRuns = 0;
    bool wasFixedMode = false;
    int lastPreset = 0;
    std::string presetsDrawn;
    std::vector<rules::Grid> lostBoards;
    GameResult result;
};
}  // namespace

const std::string& kGameCsvHeader = report::gameHeader(report::Columns::WithPolicy);
const std::string& kMoveCsvHeader = report::moveHeader(report::Columns::WithPolicy);

std::optional<Policy> policyNamed(std::string_view name) {
    for (const Named& p : kPolicies) {
        if (name == p.name) return p.policy;
    }
    return std::nullopt;
}

const char* nameOf(Policy policy) {
    for (const Named& p : kPolicies) {
        if (p.policy == policy) return p.name;
    }
    return "?";
}

std::string policyNames() {
    std::string names;
    for (const Named& p : kPolicies)
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

std::uint64_t streamOf(Policy policy, std::uint32_t gameSeed) {
    // The bot's stream is splitmix64's mix of the seed alone, as the real bot's.
    if (policy == Policy::Bot) return splitmix64(gameSeed);
    return splitmix64(gameSeed + fnv1a(nameOf(policy)));
}

Start newPlayer(Policy policy, std::uint32_t seed, int firstGame) {
    std::mt19937_64 draw(streamOf(Policy::Bot, seed) ^ 0x5bd1e995ULL);
    Start start;
    start.seed = seed;
    start.stream = streamOf(policy, seed);
    start.game = firstGame;
    start.undos = std::uniform_int_distribution<int>(0, 3)(draw);
    start.hints = std::uniform_int_distribution<int>(0, 3)(draw);
    return start;
}

GameResult playGame(Policy policy, const Start& start, int maxMoves, const rules::Rules& rules) {
    return Session(policy, start, maxMoves, rules).play();
}

}  // namespace lab
