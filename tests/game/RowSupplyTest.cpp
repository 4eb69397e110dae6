// The preview row and pushing it in: presets, fixed runs, bombs, the lift and the alarm.
#include <map>
#include <set>

#include "Bot.h"
#include "engine/Random.h"
#include "rules/RowSupply.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class RowSupplyTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
    }

    // The width digits of the preview row.
    Row previewPattern() const {
        Row row{};
        for (int c = 0; c < kBoardCols; ++c)
            row[c] = (pGameScene->value().preview[c] / 10) % 10;
        return row;
    }
};

TEST_F(RowSupplyTest, APresetIsNeverDrawnTwiceInARow) {
    GameScene& g = game();
    gametest::changeGame(g, [&](rules::Game& v) {
        v.supply.isFixedMode = false;
        v.supply.fixedModeChance = 0;
        v.supply.useHardPreset = false;
    });
    for (int score : {0, 100, 500, 900}) {
        gametest::changeGame(g, [&](rules::Game& v) { v.score = score; });
        Row previous = previewPattern();
        for (int i = 0; i < 300; ++i) {
            g.flushPreData();
            const Row now = previewPattern();
            EXPECT_NE(now, previous) << "draw " << i << " at score " << score;
            previous = now;
        }
    }
}

TEST_F(RowSupplyTest, TheFirstDrawIsNeverTheFirstPattern) {
    const Row first = rules::presetTableNormal[0];
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        makeRunner(seed);
        openGame();
        if (game().value().supply.isFixedMode) continue;  // a fixed run took the first row
        EXPECT_NE(previewPattern(), first) << "seed " << seed;
        EXPECT_NE(game().value().supply.lastPresetIndex, 0) << "seed " << seed;
    }
}

TEST_F(RowSupplyTest, LevelsDrawFromTheirPartOfTheTable) {
    GameScene& g = game();
    gametest::changeGame(g, [&](rules::Game& v) {
        v.supply.fixedModeChance = 0;
        v.supply.isFixedMode = false;
        v.supply.useHardPreset = false;
    });
    // Each level draws its own rows, and one time in ten a lower level's.
    struct Case {
        int score;
        int from;
        int to;
    };
    const Case cases[] = {{0, 0, 14}, {100, 15, 24}, {500, 25, 38}, {900, 39, 55}};
    for (const Case& k : cases) {
        gametest::changeGame(g, [&](rules::Game& v) { v.score = k.score; });
        std::map<int, int> draws;
        for (int i = 0; i < 2000; ++i) {
            g.flushPreData();
            ++draws[g.value().supply.lastPresetIndex];
        }
        EXPECT_EQ(draws.rbegin()->first, k.to) << "score " << k.score;
        for (int i = k.from; i <= k.to; ++i)
            EXPECT_GT(draws[i], 0) << "row " << i << " at score " << k.score;
        if (k.from == 0) continue;
        EXPECT_GT(draws[k.from], 3 * draws[k.from - 1]) << "score " << k.score;
        EXPECT_LE(draws.begin()->first, 14) << "score " << k.score;  // down to the first level
    }
    std::set<int> seen;
    gametest::changeGame(g, [&](rules::Game& v) { v.supply.useHardPreset = true; });
    seen.clear();
    for (int i = 0; i < 2000; ++i) {
        g.flushPreData();
        seen.insert(g.value().supply.lastPresetIndex);
    }
    EXPECT_EQ(*seen.rbegin(), 53);
}

TEST_F(RowSupplyTest, TheFirstThreeGamesKeepTheNormalTableAndMoreFixedRuns) {
    struct Case {
        int roundCount;
        bool hard;
        int fixedModeChance;
    };
    const Case cases[] = {{3, false, 30}, {4, true, 10}};
    for (const Case& k : cases) {
        GameScene& g = game();
        gametest::changeGame(g, [&](rules::Game& v) {
            v.highScore = 2000;
            v.score = 1500;  // near the best: the hard table from the fourth game on
            v.supply.fixedModeChance = 10;
            v.roundCount = k.roundCount;
        });
        g.choosePresetTable();
        EXPECT_EQ(g.value().supply.useHardPreset, k.hard) << "game " << k.roundCount;
        EXPECT_EQ(g.value().supply.fixedModeChance, k.fixedModeChance) << "game " << k.roundCount;
    }
}

TEST_F(RowSupplyTest, TheScriptedRowsEndAfterTheThirtySeventh) {
    struct Case {
        int index;
        bool scripted;
        GameState stateAfter;
    };
    const Case cases[] = {
        {35, true, GAME_TUTORIAL_END},
        {36, true, GAME_PLAYING},
        {38, true, GAME_PLAYING},
        {39, false, GAME_TUTORIAL_END},
    };
    for (const Case& k : cases) {
        GameScene& g = game();
        gametest::changeGame(g, [&](rules::Game& v) {
            v.state = GAME_TUTORIAL_END;
            v.supply.isFixedMode = false;  // a fixed row would skip the scripted one
            v.supply.tutorialRowIndex = k.index;
        });
        g.flushPreData();
        const Row expected =
            k.scripted ? rules::tutorialTable[static_cast<std::size_t>(k.index)]
                       : rules::presetTable(
                             g.value().supply.useHardPreset)[g.value().supply.lastPresetIndex];
        EXPECT_EQ(previewPattern(), expected) << "index " << k.index;
        EXPECT_EQ(g.value().supply.tutorialRowIndex, k.scripted ? k.index + 1 : k.index);
        EXPECT_EQ(g.value().state, k.stateAfter) << "index " << k.index;
    }
}

TEST_F(RowSupplyTest, AFixedRunGivesFourRowsThenARandomOne) {
    GameScene& g = game();
    gametest::changeGame(g, [&](rules::Game& v) {
        v.supply.fixedModeChance = 0;
        v.supply.isFixedMode = false;
    });
    g.enterFixedMode();
    const auto set = g.value().supply.fixedRows;
    for (int i = 0; i < 4; ++i) {
        g.flushPreData();
        EXPECT_EQ(previewPattern(), set[i]) << i;
        EXPECT_TRUE(g.value().supply.isFixedMode);
    }
    gametest::changeGame(g, [&](rules::Game& v) {
        v.supply.fixedModeChance = 100;  // a new run cannot start in the call that ends one
    });
    g.flushPreData();
    EXPECT_FALSE(g.value().supply.isFixedMode);
    EXPECT_EQ(g.value().supply.fixedRowIndex, 0);
    EXPECT_EQ(previewPattern(),
              rules::presetTable(g.value().supply.useHardPreset)[g.value().supply.lastPresetIndex]);
}

TEST_F(RowSupplyTest, BombsArePlainInTheTutorialAndInFixedRuns) {
    GameScene& g = game();
    setBoard({"11111110", "01111111", "11111110"});
    auto pushBomb = [&](GameState state, bool fixed) {
        gametest::changeGame(g, [&](rules::Game& v) {
            v.state = state;
            v.supply.isFixedMode = fixed;
            v.preview = {144, 144, 144, 144, 0, 0, 0, 0};  // one bomb of width 4
        });
        g.addPreDataToBoard();
        return g.barSprites().front()->isBreakBlock;
    };
    EXPECT_TRUE(pushBomb(GAME_PLAYING, false));
    EXPECT_FALSE(pushBomb(GAME_TUTORIAL_02, false));
    EXPECT_FALSE(pushBomb(GAME_PLAYING, true));
    EXPECT_FALSE(pushBomb(GAME_TUTORIAL_END, false));
}

TEST_F(RowSupplyTest, ThePushLiftsEveryBarAndTheNewOnesReachRowZero) {
    setBoard({"33300000"});
    Block* old = barAt(0, 0);
    changeGame([&](rules::Game& v) { v.preview = {21, 21, 0, 13, 0, 0, 0, 0}; });
    game().addPreDataToBoard();
    EXPECT_EQ(game().value().board.grid[1][0], 3);
    EXPECT_EQ(game().value().board.grid[0][0], 2);
    EXPECT_EQ(game().value().board.grid[0][3], 1);
    // The new bars come first in the list, the row's last bar first of all.
    ASSERT_GE(game().barSprites().size(), 3u);
    EXPECT_EQ(game().barSprites()[0]->width, 1);
    EXPECT_EQ(game().barSprites()[1]->width, 2);
    EXPECT_EQ(barOf(old).row, 1);
    EXPECT_TRUE(game().blocksIsRunningAction());
    runner->advance(0.25);
    EXPECT_FALSE(game().blocksIsRunningAction());
    EXPECT_FLOAT_EQ(game().barSprites()[1]->getPosition().y, game().cellCenter(0, 0).y);
    EXPECT_FLOAT_EQ(old->getPosition().y, game().cellCenter(1, 0).y);
}

// A second push while the first one's lift runs (a row a moment after another, at any frame
// rate): every bar goes on to its new row, and is at rest only once it stands there.
TEST_F(RowSupplyTest, APushDuringALiftTakesEveryBarOnAndRestsItOnlyThere) {
    for (const char* frame : {"frame", "frame 0.083", "frame 0.1", "frame 0.5"}) {
        makeRunner(7);
        openGame();
        setBoard({"33300000"});
        Block* old = barAt(0, 0);
        std::string broke;
        runner->onFrame = [&] {
            if (broke.empty()) broke = BoardChecker::checkGrid(game());
        };
        changeGame([&](rules::Game& v) { v.preview = {21, 21, 0, 13, 0, 0, 0, 0}; });
        game().addPreDataToBoard();
        run(frame);
        changeGame([&](rules::Game& v) { v.preview = {21, 21, 0, 13, 0, 0, 0, 0}; });
        game().addPreDataToBoard();
        for (int i = 0; i < 30 && broke.empty(); ++i)
            run(frame);
        EXPECT_EQ(broke, "") << frame;
        EXPECT_EQ(barOf(old).row, 2) << frame;
        EXPECT_FALSE(old->isMoving) << frame;
        EXPECT_FLOAT_EQ(old->getPosition().y, game().cellCenter(2, 0).y) << frame;
    }
}

// A row due a moment later holds the board as a lift does: a touch then takes no bar, or the
// push would lift the bar under the finger and the drop write it back in the row it left.
TEST_F(RowSupplyTest, NoBarIsTakenWhileARowIsAboutToComeIn) {
    setBoard({"33300000"});
    game().addPreDataToBoardSoon("push_soon");
    const engine::Vec2 at = game().barCenter(0, 0, 3);
    const std::string x = std::to_string(at.x), y = std::to_string(at.y);
    const std::string right = std::to_string(at.x + kCell);
    run("finger down " + x + " " + y + "\nframe");
    EXPECT_EQ(game().heldBlock(), nullptr);
    run("finger move " + right + " " + y + "\nframe\nfinger up " + right + " " + y + "\nframe");
    EXPECT_EQ(BoardChecker::checkGrid(game()), "");
}

// A restart right after a move leaves that move's row due, and the new game's first rows then
// come in one on another; played on a slow phone's long frames, with a slide as soon as the
// board takes one, the board keeps its promises on every frame.
TEST_F(RowSupplyTest, RowsPushedRightAfterARestartKeepTheBoardWholeOnLongFrames) {
    const std::string start =
        "store tutorialFinished true\nadvance 12\ndrag 0 7 -1\n"
        "press pause nod_middle/btn_restart\n";
    const std::string cases[] = {
        start + "frame 0.083\nframe 0.083\nframe 0.083\nframe 0.083\nadvance 2\n",
        start + "frame 0.1\nframe 0.1\nframe 0.1\nadvance 2\n",
        start + "frame 0.5\ndrag 0 0 1\nframe 0.5\nframe 0.5\nadvance 2\n",
    };
    for (const std::string& script : cases) {
        RunnerOptions options;
        options.seed = 1;
        options.resourceDir = RESOURCE_DIR;
        std::istringstream in(script);
        const CheckedRun run = runChecked(in, options);
        EXPECT_EQ(run.error, "") << script;
        EXPECT_EQ(run.broke, "") << script << "line " << run.line;
    }
}

TEST_F(RowSupplyTest, TheAlarmSoundsWhenOneEmptyRowIsLeftAtMostEveryThirtySeconds) {
    GameScene& g = game();
    auto alarms = [&] {
        int count = 0;
        const auto state = dump();
        for (const auto& s : state["sounds"])
            count += s == "res/sound/alarm.mp3";
        return count;
    };
    std::vector<std::string> rows(8, "11111110");
    setBoard(rows);  // eight rows: a push leaves one empty row
    dump();
    gametest::changeGame(g, [&](rules::Game& v) { v.preview = {11, 0, 0, 0, 0, 0, 0, 0}; });
    g.addPreDataToBoard();
    EXPECT_EQ(g.getEmptyRowCount(), 1);
    EXPECT_EQ(alarms(), 1);
    EXPECT_FALSE(g.snapshot().mayPlayAlarm);
    setBoard(rows);
    g.addPreDataToBoard();
    EXPECT_EQ(alarms(), 0);  // the light plays again, the sound waits
    runner->advance(30.1);
    EXPECT_TRUE(g.snapshot().mayPlayAlarm);
    // Two empty rows left: neither light nor sound.
    setBoard(std::vector<std::string>(7, "11111110"));
    dump();
    g.addPreDataToBoard();
    const auto state = dump();
    for (const auto& t : state["timelines"])
        EXPECT_NE(t, "res/csb/dled_llght.csb 0..80");
}

}  // namespace
