// Clearing full rows: points, combos, the cap, levels, bombs, counters and sounds.
#include "engine/Random.h"
#include "rules/RowTables.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class ClearingTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
        dump();  // forget the start-up's log and sounds
    }

    // Rows that are full: any mix of bars adding up to eight cells.
    static std::vector<std::string> fullRows(int count, const std::string& above = "10000000") {
        std::vector<std::string> rows{above};
        for (int i = 0; i < count; ++i)
            rows.push_back(i % 2 ? "44442211" : "33322111");
        return rows;
    }
};

TEST_F(ClearingTest, PointsDoubleWithEveryPassAndRowsAndAreCapped) {
    struct Case {
        int rows;
        int previousCombo;
        int score;  // before the pass: its level multiplies
        int points;
    };
    const Case cases[] = {
        {1, 0, 0, 8},     {1, 1, 0, 16},     {1, 2, 0, 32},   {2, 0, 0, 32},  {2, 1, 0, 64},
        {3, 0, 0, 96},    {4, 0, 0, 256},    {4, 2, 0, 1024}, {1, 0, 50, 16}, {2, 0, 400, 96},
        {1, 2, 900, 128}, {4, 3, 900, 2048},  // 8192 before the cap
    };
    for (const Case& k : cases) {
        setBoard(fullRows(k.rows));
        changeGame([&](rules::Game& v) {
            v.score = k.score;
            v.highScore = 100000;
            v.comboCount = k.previousCombo;
        });
        EXPECT_EQ(game().checkElimination(), k.rows);
        EXPECT_EQ(game().value().score, k.score + k.points)
            << k.rows << " rows, pass " << k.previousCombo + 1;
        EXPECT_EQ(game().value().comboCount, k.previousCombo + 1);
    }
}

TEST_F(ClearingTest, NoFullRowChangesNothing) {
    setBoard({"11111110", "22222200"});
    changeGame([&](rules::Game& v) {
        v.comboCount = 2;
        v.eliminateRowCount = 3;
    });
    EXPECT_EQ(game().checkElimination(), 0);
    EXPECT_EQ(game().value().comboCount, 2);
    EXPECT_EQ(game().value().eliminateRowCount, 3);
    EXPECT_EQ(game().value().score, 0);
    EXPECT_TRUE(dump()["timelines"].empty());
}

TEST_F(ClearingTest, TheBannerShowsFromTwoRowsOrTheSecondPass) {
    struct Case {
        int rows;
        int previousCombo;
        std::string frames;  // "" for no banner
    };
    const Case cases[] = {{1, 0, ""},         {2, 0, "0..39"},    {1, 1, "40..79"},
                          {1, 8, "320..359"}, {1, 9, "360..400"}, {1, 12, "360..400"}};
    for (const Case& k : cases) {
        setBoard(fullRows(k.rows));
        changeGame([&](rules::Game& v) { v.comboCount = k.previousCombo; });
        game().checkElimination();
        std::string banner;
        const auto state = dump();
        for (const auto& t : state["timelines"]) {
            const auto text = t.get<std::string>();
            if (text.rfind("res/csb/_batter_DA_XIAO.csb ", 0) == 0)
                banner = text.substr(text.find(' ') + 1);
        }
        EXPECT_EQ(banner, k.frames) << k.rows << " rows after combo " << k.previousCombo;
    }
}

TEST_F(ClearingTest, AComboOnALowBoardAsksForRows) {
    struct Case {
        bool tutorialFinished;
        int previousCombo;
        int height;  // of the stack once the full bottom row is gone
        bool rowDue;
        bool twoRowsDue;
    };
    const Case cases[] = {
        {true, 1, 6, true, false},  {true, 1, 7, false, false},  {true, 0, 2, false, false},
        {false, 1, 3, false, true}, {false, 1, 4, false, false},
    };
    for (const Case& k : cases) {
        std::vector<std::string> rows(static_cast<std::size_t>(k.height), "00000000");
        rows.front() = "10000000";
        rows.back() = "33322111";
        setBoard(rows);
        changeGame([&](rules::Game& v) {
            v.tutorialFinished = k.tutorialFinished;
            v.comboCount = k.previousCombo;
            v.rowDue = false;
            v.twoRowsDue = false;
        });
        EXPECT_EQ(game().checkElimination(), 1);
        EXPECT_EQ(game().value().rowDue, k.rowDue) << "height " << k.height;
        EXPECT_EQ(game().value().twoRowsDue, k.twoRowsDue) << "height " << k.height;
    }
}

TEST_F(ClearingTest, ABombTakesTheBarsAboveAndBelowOnce) {
    // Row 1 is full and holds a bomb of width 2 at columns 2-3; a width-3 bar above it
    // (columns 1-3) is reached from both bomb cells, a width-1 bar below from one.
    setBoard({"03330000", "11221111", "00110000"});
    Block* bomb = barAt(1, 2);
    makeBomb(bomb);
    Block* above = barAt(2, 1);
    Block* below = barAt(0, 2);
    Block* outside = barAt(0, 3);  // below a plain cell of the row only
    changeGame([&](rules::Game& v) { v.comboCount = 0; });
    EXPECT_EQ(game().checkElimination(), 1);
    EXPECT_TRUE(game().snapshot().isBombBlastPlaying);
    // 8 + 3 + 1 + 1: the bars above and below and the neighbour under the bomb's right cell.
    EXPECT_EQ(game().value().score, 13);
    EXPECT_TRUE(above->isReady);
    EXPECT_TRUE(below->isReady);
    EXPECT_TRUE(outside->isReady);
    EXPECT_TRUE(game().barSprites().empty());
    EXPECT_EQ(game().value().board.grid[2][1], 0);
    EXPECT_EQ(game().value().board.grid[0][2], 0);
    // The row's bars start to go after 0.3 s instead of at once, the taken ones after 0.4 s
    // (each waits 0.1 s more before it fades).
    runner->advance(0.35);
    EXPECT_EQ(bomb->getOpacity(), 255);
    runner->advance(0.1);
    EXPECT_LT(bomb->getOpacity(), 255);
    EXPECT_EQ(above->getOpacity(), 255);
    const auto state = dump();
    bool boom = false;
    for (const auto& s : state["sounds"])
        boom |= s == "res/sound/boom.mp3";
    EXPECT_TRUE(boom);
    runner->advance(0.5);
    EXPECT_FALSE(game().snapshot().isBombBlastPlaying);
}

TEST_F(ClearingTest, ABombReachesBarsByTheirCellsWhereverTheirPicturesStand) {
    setBoard({"03330000", "11221111", "00110000"});
    makeBomb(barAt(1, 2));
    Block* below = barAt(0, 2);
    below->setPositionX(below->getPosition().x - 40);  // more than half a cell, over column 1
    changeGame([&](rules::Game& v) { v.comboCount = 0; });
    EXPECT_EQ(game().checkElimination(), 1);
    EXPECT_TRUE(below->isReady);
    EXPECT_EQ(game().value().score, 13);
    EXPECT_TRUE(game().barSprites().empty());
    EXPECT_EQ(game().value().board.grid[0][2], 0);
}

TEST_F(ClearingTest, CountersAndSoundsFollowRowsSinceThePickUp) {
    setBoard(fullRows(1));
    changeGame([&](rules::Game& v) {
        v.eliminateRowCount = 2;
        v.comboCount = 2;
    });
    game().checkElimination();
    EXPECT_EQ(game().value().eliminateRowCount, 3);
    runner->advance(0.2);
    auto sounds = dump()["sounds"];
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "res/sound/block_eliminate_3.mp3"),
              sounds.end());
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "res/sound/good_3.mp3"), sounds.end());
    // The count stops at six.
    setBoard(fullRows(4));
    game().checkElimination();
    EXPECT_EQ(game().value().eliminateRowCount, 6);
    // With effects off no clearing sound is even scheduled.
    runner->advance(1);
    game().setMuted(game().snapshot().isMusicMuted, true);
    setBoard(fullRows(1));
    game().checkElimination();
    EXPECT_FALSE(game().isScheduled("block_eliminate"));
}

TEST_F(ClearingTest, TheTutorialStepsScoreNothing) {
    for (GameState state : {GAME_TUTORIAL_01, GAME_TUTORIAL_02, GAME_TUTORIAL_03}) {
        changeGame([&](rules::Game& v) {
            v.state = state;
            v.score = 0;
        });
        game().addScore(32);
        EXPECT_EQ(game().value().score, 0);
    }
    changeGame([&](rules::Game& v) { v.state = GAME_TUTORIAL_END; });
    game().addScore(32);
    EXPECT_EQ(game().value().score, 32);
}

TEST_F(ClearingTest, ReachingTheBestScorePlaysTheRecordOnce) {
    changeGame([&](rules::Game& v) {
        v.score = 90;
        v.highScore = 100;
    });
    const std::string record = "res/csb/NEW_RECORD.csb 0..115";
    auto hasRecord = [&](const nlohmann::json& state) {
        return std::find(state["timelines"].begin(), state["timelines"].end(), record) !=
               state["timelines"].end();
    };
    dump();
    game().addScore(8);
    EXPECT_FALSE(hasRecord(dump()));
    game().addScore(8);  // 106 passes 100
    const auto state = dump();
    EXPECT_EQ(game().value().highScore, 106);
    EXPECT_TRUE(hasRecord(state));
    EXPECT_NE(
        std::find(state["sounds"].begin(), state["sounds"].end(), "res/sound/reach_highscore.mp3"),
        state["sounds"].end());
    EXPECT_NE(
        std::find(state["timelines"].begin(), state["timelines"].end(), "res/csb/score.csb 0..60"),
        state["timelines"].end());
    game().addScore(8);  // already past it
    EXPECT_FALSE(hasRecord(dump()));
    // With no best score yet the effect never plays, but the best follows the score.
    changeGame([&](rules::Game& v) {
        v.score = 0;
        v.highScore = 0;
    });
    game().addScore(8);
    EXPECT_EQ(game().value().highScore, 8);
    EXPECT_FALSE(hasRecord(dump()));
}

TEST_F(ClearingTest, TheRecordPlaysWhenTheScoreFirstReachesTheBest) {
    struct Case {
        int score;
        int highScore;
        bool record;  // after 8 points
    };
    const Case cases[] = {{92, 100, true}, {91, 100, false}, {100, 100, false}, {0, 0, false}};
    for (const Case& k : cases) {
        changeGame([&](rules::Game& v) {
            v.score = k.score;
            v.highScore = k.highScore;
        });
        dump();
        game().addScore(8);
        const auto timelines = dump()["timelines"];
        EXPECT_EQ(std::count(timelines.begin(), timelines.end(), "res/csb/NEW_RECORD.csb 0..115"),
                  k.record ? 1 : 0)
            << k.score << " + 8 against a best of " << k.highScore;
    }
}

TEST_F(ClearingTest, TheScoreLabelCountsUpInShrinkingSteps) {
    game().setScoreToCountUp(1234);
    std::vector<int> left;
    while (game().snapshot().scoreToCountUp > 0) {
        game().countUpScore(0.05f);
        left.push_back(game().snapshot().scoreToCountUp);
    }
    EXPECT_EQ(left, (std::vector<int>{134, 24, 14, 3, 2, 1, 0}));
}

TEST_F(ClearingTest, BigCombosInPlayToggleTheFixedRunChance) {
    changeGame([&](rules::Game& v) { v.supply.fixedModeChance = 10; });
    setBoard(fullRows(1));
    changeGame([&](rules::Game& v) { v.comboCount = 4; });
    game().checkElimination();
    EXPECT_EQ(game().value().supply.fixedModeChance, 0);
    setBoard(fullRows(1));
    game().checkElimination();
    EXPECT_EQ(game().value().supply.fixedModeChance, 10);
}

// Reaching the best mid-game chooses the row table again half the time, by the game count: from
// the fourth game a score near a best of 1000 or more brings the hard table, in the first three
// the normal table stays and fixed runs get their higher chance. A hard table in use stays, even
// where a new choice would drop it.
TEST_F(ClearingTest, ReachingTheBestChoosesTheTableAgainHalfTheTime) {
    struct Case {
        int round;
        bool wasHard;
        int score;      // before the points that reach the best of 1000
        bool isChosen;  // the choice happens (then for about half of the seeds)
    };
    const Case cases[] = {
        {10, false, 700, true},  // 0.7 of the best: the hard table's threshold
        {2, false, 700, true},
        {10, true, 600, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("game " + std::to_string(k.round) + (k.wasHard ? ", hard table" : ""));
        int changed = 0;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            engine::Random::shared().seed(seed);
            changeGame([&](rules::Game& v) {
                v.roundCount = k.round;
                v.highScore = 1000;
                v.score = k.score;
                v.supply.useHardPreset = k.wasHard;
                v.supply.fixedModeChance = 10;
            });
            game().addScore(1000 - k.score);
            if (k.round <= 3) {
                EXPECT_FALSE(game().value().supply.useHardPreset);
                changed += game().value().supply.fixedModeChance == 30 ? 1 : 0;
            } else {
                changed += game().value().supply.useHardPreset != k.wasHard ? 1 : 0;
            }
        }
        if (k.isChosen) {
            EXPECT_GE(changed, 10);
            EXPECT_LE(changed, 30);
        } else {
            EXPECT_EQ(changed, 0);
        }
    }
}

}  // namespace
