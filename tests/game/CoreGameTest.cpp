// The core's whole games are the runner's: the same seed and moves give the same boards, bar
// lists, preview rows, scores and states, move for move, through the tutorial and after it,
// with hints, undos, revives, pressure rows and bombs.
#include <optional>
#include <sstream>

#include "rules/Game.h"
#include "rules/Hint.h"
#include "rules/Play.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class CoreGameTest : public GameFixture {
  protected:
    // Runs ticks until the scene's turn has nothing left to do for three ticks in a row.
    void waitForTheTurn() {
        int idle = 0;
        for (int i = 0; i < 600 && idle < 3; ++i) {
            runner->advance(0.1);
            const GameScene& g = game();
            const bool busy = g.blocksIsRunningAction() || g.value().rowDue ||
                              g.value().twoRowsDue || g.value().rowOnItsWay ||
                              g.snapshot().isBombBlastPlaying || g.snapshot().isReviving;
            idle = busy ? 0 : idle + 1;
        }
    }

    // What the two games must agree on, written so that a difference reads well.
    static std::string describe(const rules::Grid& grid, const std::vector<rules::Bar>& bars,
                                const rules::Row& preview, int score, int highScore, int state,
                                const rules::SupplyState& supply) {
        std::ostringstream out;
        for (int r = rules::kRows - 1; r >= 0; --r) {
            for (int v : grid[r])
                out << v;
            out << '\n';
        }
        out << "bars";
        for (const rules::Bar& b : bars)
            out << ' ' << b.row << ',' << b.col << ',' << b.width << ',' << b.color
                << (b.bomb ? "b" : "");
        out << "\npreview";
        for (int v : preview)
            out << ' ' << v;
        out << "\nscore " << score << " best " << highScore << " state " << state << " supply "
            << supply.useHardPreset << supply.lastPresetIndex << supply.isFixedMode
            << supply.fixedRowIndex << ' ' << supply.fixedModeChance << ' '
            << supply.tutorialRowIndex;
        return out.str();
    }
    std::string sceneSide() {
        const GameScene& g = game();
        std::vector<rules::Bar> bars = g.value().board.bars;
        for (rules::Bar& b : bars)
            b.id = 0;
        const rules::SupplyState supply{
            g.value().supply.useHardPreset,   g.value().supply.lastPresetIndex,
            g.value().supply.isFixedMode,     g.value().supply.fixedRowIndex,
            g.value().supply.fixedRows,       g.value().supply.fixedModeChance,
            g.value().supply.tutorialRowIndex};
        return describe(g.value().board.grid, bars, g.value().preview, g.value().score,
                        g.value().highScore, g.value().state, supply);
    }
    static std::string coreSide(const rules::Game& c) {
        std::vector<rules::Bar> bars = c.board.bars;
        for (rules::Bar& b : bars)
            b.id = 0;
        return describe(c.board.grid, bars, c.preview, c.score, c.highScore, c.state, c.supply);
    }

    void send(const std::string& line) { run(line); }

    // The bar of the core's board that the tutorial's step lets the player take, and its slide.
    static std::optional<rules::Move> tutorialMove(const rules::Game& c) {
        const TutorialStep* step = tutorialStepOf(c.state);
        if (!step) return std::nullopt;
        for (const rules::Bar& b : c.board.bars) {
            if (b.row == step->home.row && b.col + b.width / 2 == step->home.col)
                return rules::Move{b.id, b.col + step->target.col - step->home.col};
        }
        return std::nullopt;
    }

    struct Tally {
        int moves = 0, hints = 0, undos = 0, revives = 0, bombs = 0, movesUnderPressure = 0,
            tutorials = 0;
    };

    // Plays one seed in both, comparing after every step; returns false at the first difference.
    bool playBoth(std::uint32_t seed, bool tutorialDone, Tally& tally) {
        makeRunner(seed);
        // An advertisement is always ready, so a lost game offers the revive.
        run("platform rewarded-ready 1");
        // Half the games have a best score to reach.
        const int best = tutorialDone && seed % 2 == 0 ? 150 : 0;
        if (best > 0) run("store highScore " + std::to_string(best));
        openGame(tutorialDone);
        rules::SeededGenerator gen(seed);
        rules::SeededGenerator player(seed * 7919u + 1);
        const rules::Grid start = tutorialDone ? rules::Grid{} : rules::tutorialStartGrid();
        rules::Game core = rules::openGame(start, tutorialDone, 1, 0, best, gen);
        rules::playTurn(core, gen);
        waitForTheTurn();
        if (!tutorialDone) ++tally.tutorials;
        for (int step = 0; step < 120; ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " +
                                      std::to_string(step) + (tutorialDone ? "" : " (tutorial)");
            const std::string scene = sceneSide();
            const std::string rules = coreSide(core);
            EXPECT_EQ(scene, rules) << where;
            if (scene != rules) return false;
            const GameScene& g = game();
            if (core.state == rules::GAME_OVER) {
                if (!g.snapshot().isContinueOfferOpen || g.value().reviveUsed) return true;
                send("press continue Node_1/Node_2/btn_rewarded\ncallback rewardedClosed 1");
                rules::play(core, rules::Revive{}, gen);
                rules::playTurn(core, gen);
                ++tally.revives;
                waitForTheTurn();
                continue;
            }
            const bool aidsOn = core.state == rules::GAME_PLAYING;
            const std::uint32_t aid = static_cast<std::uint32_t>(player.draw(0, 9));
            if (aidsOn && aid == 0 && core.hasLastStep && !core.hasReturned &&
                g.snapshot().itemReturn > 0) {
                send("press root ZZ/btn_return");
                rules::play(core, rules::Undo{}, gen);
                rules::playTurn(core, gen);
                ++tally.undos;
                waitForTheTurn();
                continue;
            }
            std::optional<rules::Move> move = tutorialMove(core);
            if (!move && aidsOn && aid <= 2 && g.snapshot().itemTip > 0) {
                // The hint orders the list as it searches; its move is played when it found one.
                send("press root ZZ/btn_tip");
                rules::sortBars(core);
                rules::Grid scratch = core.board.grid;
                if (const auto hint = rules::findHint(core.board, scratch)) {
                    const rules::Bar& bar = *core.board.find(hint->id);
                    move = rules::Move{bar.id, bar.col + hint->direction * hint->cells};
                    ++tally.hints;
                }
            }
            if (!move) move = rules::randomMove(core.board, player);
            if (!move) return true;
            const rules::Bar bar = *core.board.find(move->id);
            // A tutorial step shows its finger a moment after the step begins.
            if (!tutorialDone) runner->advance(3.0);
            send("drag " + std::to_string(bar.row) + " " + std::to_string(bar.col) + " " +
                 std::to_string(move->col - bar.col));
            const int scoreBefore = core.score;
            EXPECT_TRUE(rules::playMove(core, *move, gen)) << where;
            ++tally.moves;
            if (core.score >= 501 && scoreBefore >= 501) ++tally.movesUnderPressure;
            for (const rules::Bar& b : core.board.bars)
                tally.bombs += b.bomb ? 1 : 0;
            waitForTheTurn();
        }
        return true;
    }
};

TEST_F(CoreGameTest, TheCoresGamesAreTheRunnersMoveForMove) {
    Tally tally;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        if (!playBoth(seed, seed % 3 != 0, tally)) break;
    }
    // The seeds reach what the turn has to get right.
    EXPECT_GT(tally.moves, 300);
    EXPECT_GT(tally.tutorials, 0);
    EXPECT_GT(tally.hints, 5);
    EXPECT_GT(tally.undos, 3);
    EXPECT_GT(tally.revives, 0);
    EXPECT_GT(tally.bombs, 0);
    EXPECT_GT(tally.movesUnderPressure, 0);
}

}  // namespace

// A bar let go of without a drop goes back on its cells only when they are still free; the
// scene moves its sprite back only when it did.
TEST(GameTurnTest, ALetGoBarGoesBackOnlyOntoFreeCells) {
    struct Case {
        const char* name;
        bool cellsTaken;
    };
    for (const Case& c : {Case{"free", false}, Case{"taken", true}}) {
        SCOPED_TRACE(c.name);
        rules::Game game;
        game.board.grid[0] = {2, 2, 0, 0, 0, 0, 0, 0};
        game.board.bars.push_back({1, 0, 0, 2, 3, false});
        game.board.nextId = 2;
        struct NoDraws : rules::Generator {
            int draw(int lo, int) override { return lo; }
        } gen;
        rules::play(game, rules::Lift{1}, gen);
        ASSERT_EQ(game.held, 1);
        if (c.cellsTaken) game.board.grid[0][1] = 1;
        const rules::Grid before = game.board.grid;
        const rules::Events events = rules::play(game, rules::CancelHold{}, gen);
        EXPECT_EQ(events.putBack, !c.cellsTaken);
        EXPECT_EQ(game.held, 0);
        if (c.cellsTaken) {
            EXPECT_EQ(game.board.grid, before);
        } else {
            EXPECT_EQ(game.board.grid[0], (rules::Row{2, 2, 0, 0, 0, 0, 0, 0}));
        }
    }
}
