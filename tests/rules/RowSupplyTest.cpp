// The row supply on its own: the tables a game draws from and how each preview row is made,
// with a generator that hands out chosen numbers and records every range asked for.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "rules/RowSupply.h"

using namespace rules;

namespace {

using Range = std::pair<int, int>;

// Gives the numbers queued, in order, and records the ranges drawn from; once the queue is empty
// it gives the low end. A queued number outside the range asked for fails the test.
class ScriptedGenerator final : public Generator {
  public:
    explicit ScriptedGenerator(std::deque<int> values = {}) : queued(std::move(values)) {}
    int draw(int lo, int hi) override {
        ranges.emplace_back(lo, hi);
        if (queued.empty()) return lo;
        const int v = queued.front();
        queued.pop_front();
        EXPECT_TRUE(v >= lo && v <= hi) << v << " is not in " << lo << ".." << hi;
        return v;
    }
    std::deque<int> queued;
    std::vector<Range> ranges;
};

SupplyTables normalTables() {
    return {presetTableNormal, fixedModeTable, tutorialTable};
}

bool inPart(const PresetTable& table, const Row& row, int from, int to) {
    for (int i = from; i <= to; ++i) {
        if (table[i] == row) return true;
    }
    return false;
}

}  // namespace

TEST(RulesRowSupply, EachLevelDrawsFromItsPartOfTheTable) {
    struct Case {
        int score;
        Range range;
    };
    const Case cases[] = {
        {0, {0, 14}},    {49, {0, 14}},   {50, {15, 24}},  {399, {15, 24}},
        {400, {25, 38}}, {799, {25, 38}}, {800, {39, 55}}, {100000, {39, 55}},
    };
    for (const Case& c : cases) {
        SupplyState state;
        ScriptedGenerator gen({c.range.second});
        SupplySituation now;
        now.level = levelOf(c.score);
        const Pattern p = nextPattern(state, normalTables(), now, 100, gen);
        ASSERT_EQ(gen.ranges.size(), 1u) << "score " << c.score;
        EXPECT_EQ(gen.ranges[0], c.range) << "score " << c.score;
        EXPECT_EQ(p.row, presetTableNormal[c.range.second]) << "score " << c.score;
        EXPECT_EQ(state.lastPresetIndex, c.range.second) << "score " << c.score;
    }
}

TEST(RulesRowSupply, ALowFirstDrawDipsTheLevelAndARepeatMayDipItAgain) {
    struct Case {
        int level;
        int f;
        std::deque<int> draws;
        std::vector<Range> ranges;
        bool repeat = false;  // pattern 15 is made the one drawn last
    };
    const Case cases[] = {
        // f of 100 and more keeps the level.
        {3, 100, {30}, {{25, 38}}},
        {3, 1000, {30}, {{25, 38}}},
        // f of 99 and less lowers it to a level drawn below it.
        {3, 99, {2, 20}, {{1, 2}, {15, 24}}},
        {4, 0, {1, 3}, {{1, 3}, {0, 14}}},
        // Level 1 has nothing below it.
        {1, 0, {5}, {{0, 14}}},
        // A repeat of the last pattern draws again, and at level 2 it dips once more: to 1.
        {3, 50, {2, 15, 1, 7}, {{1, 2}, {15, 24}, {1, 1}, {0, 14}}, true},
    };
    for (const Case& c : cases) {
        SupplyState state;
        state.lastPresetIndex = 0;
        ScriptedGenerator gen(c.draws);
        SupplySituation now;
        now.level = c.level;
        PresetTable table = presetTableNormal;
        if (c.repeat) table[0] = table[15];
        nextPattern(state, {table, fixedModeTable, tutorialTable}, now, c.f, gen);
        EXPECT_EQ(gen.ranges, c.ranges) << "level " << c.level << ", f " << c.f;
    }
}

TEST(RulesRowSupply, APatternIsNeverDrawnTwiceInARowEvenFromAnotherIndex) {
    PresetTable table = presetTableNormal;
    table[3] = table[2];  // two indices, one pattern
    SupplyState state;
    state.lastPresetIndex = 2;
    ScriptedGenerator gen({2, 3, 4});
    const Pattern p = nextPattern(state, {table, fixedModeTable, tutorialTable}, {}, 500, gen);
    EXPECT_EQ(gen.ranges.size(), 3u);
    EXPECT_EQ(state.lastPresetIndex, 4);
    EXPECT_EQ(p.row, table[4]);

    // Over many seeded draws at every level, on both tables.
    for (bool hard : {false, true}) {
        SeededGenerator seeded(5);
        SupplyState s;
        s.useHardPreset = hard;
        const SupplyTables tables{presetTable(hard), fixedModeTable, tutorialTable};
        Row previous = presetTable(hard)[0];
        for (int i = 0; i < 2000; ++i) {
            SupplySituation now;
            now.level = 1 + i % 4;
            const Row row = nextPattern(s, tables, now, seeded.draw(0, 1000), seeded).row;
            ASSERT_NE(row, previous) << "draw " << i << (hard ? " (hard)" : "");
            ASSERT_TRUE(hard ? inPart(presetTableHard, row, 0, 53)
                             : inPart(presetTableNormal, row, 0, 55));
            previous = row;
        }
    }
}

TEST(RulesRowSupply, TheTableDependsOnTheGameCountAndHowNearTheBestTheScoreIs) {
    struct Case {
        int roundCount;
        int highScore;
        int score;
        std::deque<int> draws;
        TableChoice choice;
        std::vector<Range> ranges;
    };
    const std::vector<Range> none;
    const std::vector<Range> chance{{0, 100}};
    const Case cases[] = {
        // The first three games: the normal table, and more fixed runs.
        {1, 5000, 5000, {}, {false, 30}, none},
        {3, 1000, 700, {}, {false, 30}, none},
        // Games 4..29: the hard table when the best is 1000 or more and the score is at least
        // 70 % of it.
        {4, 1000, 700, {}, {true, {}}, none},
        {4, 1000, 699, {}, {false, {}}, none},
        {29, 2000, 1400, {}, {true, {}}, none},
        {29, 2000, 1399, {}, {false, {}}, none},
        {10, 999, 999, {}, {false, {}}, none},
        {10, 1000, 1000, {}, {true, {}}, none},
        // From game 30 on, a draw below 30 also gives the hard table.
        {30, 0, 0, {29}, {true, {}}, chance},
        {30, 0, 0, {30}, {false, {}}, chance},
        {31, 1000, 700, {100}, {true, {}}, chance},
    };
    for (const Case& c : cases) {
        ScriptedGenerator gen(c.draws);
        EXPECT_EQ(choosePresetTable(c.roundCount, c.highScore, c.score, gen), c.choice)
            << "game " << c.roundCount << ", best " << c.highScore << ", score " << c.score;
        EXPECT_EQ(gen.ranges, c.ranges) << "game " << c.roundCount;
    }
    EXPECT_EQ(&presetTable(true), &presetTableHard);
    EXPECT_EQ(&presetTable(false), &presetTableNormal);
}

TEST(RulesRowSupply, AFixedRunStartsOnlyInOrdinaryPlayWithTheNormalTable) {
    struct Case {
        bool tutorialFinished;
        bool playing;
        bool isFixedMode;
        bool hard;
        int chance;
        std::deque<int> draws;  // f, then the run's chance
        bool starts;
        std::size_t drawn;
    };
    const Case cases[] = {
        {true, true, false, false, 10, {500, 9}, true, 2},
        {true, true, false, false, 10, {500, 10}, false, 2},
        {true, true, false, false, 0, {500, 0}, false, 2},
        {true, true, false, false, 100, {500, 99}, true, 2},
        {true, true, false, false, 100, {500, 100}, false, 2},
        {false, true, false, false, 100, {500}, false, 1},
        {true, false, false, false, 100, {500}, false, 1},
        {true, true, true, false, 100, {500}, false, 1},
        {true, true, false, true, 100, {500}, false, 1},
    };
    for (const Case& c : cases) {
        SupplyState state;
        state.isFixedMode = c.isFixedMode;
        state.useHardPreset = c.hard;
        state.fixedModeChance = c.chance;
        ScriptedGenerator gen(c.draws);
        SupplySituation now;
        now.tutorialFinished = c.tutorialFinished;
        now.playing = c.playing;
        const PreviewStart start = beginPreview(state, now, gen);
        EXPECT_EQ(start.f, 500);
        EXPECT_EQ(start.startsFixedRun, c.starts) << "chance " << c.chance;
        EXPECT_EQ(gen.ranges.size(), c.drawn);
    }
}

TEST(RulesRowSupply, AFixedRunHandsOutFourRowsOfItsSetThenEnds) {
    SupplyState state;
    state.fixedModeChance = 100;  // a run would start on every row it may
    ScriptedGenerator gen({500, 0, 7});
    const Preview first = drawPreview(state, normalTables(), {}, gen);
    EXPECT_TRUE(first.fixedRunStarted);
    EXPECT_EQ(gen.ranges[2], Range(1, 11));
    EXPECT_EQ(state.fixedRows, fixedModeTable[6]);
    std::vector<Row> rows{first.cells};
    for (int i = 0; i < 3; ++i) {
        const Preview p = drawPreview(state, normalTables(), {}, gen);
        EXPECT_FALSE(p.fixedRunStarted);
        rows.push_back(p.cells);
    }
    for (int i = 0; i < 4; ++i) {
        Row widths{};
        for (int c = 0; c < kCols; ++c)
            widths[c] = widthOfCell(rows[i][c]);
        EXPECT_EQ(widths, fixedModeTable[6][i]) << "row " << i;
    }
    EXPECT_TRUE(state.isFixedMode);
    EXPECT_EQ(state.fixedRowIndex, 4);
    // The fifth request ends the run and draws a preset; no run starts in that call.
    gen.ranges.clear();
    gen.queued = {500, 3};
    const Preview fifth = drawPreview(state, normalTables(), {}, gen);
    EXPECT_FALSE(fifth.fixedRunStarted);
    EXPECT_FALSE(state.isFixedMode);
    EXPECT_EQ(state.fixedRowIndex, 0);
    EXPECT_EQ(state.lastPresetIndex, 3);
    EXPECT_EQ(gen.ranges[1], Range(0, 14));
    // The next one may start a run again.
    gen.queued = {500, 0, 1};
    EXPECT_TRUE(drawPreview(state, normalTables(), {}, gen).fixedRunStarted);
    EXPECT_EQ(state.fixedRows, fixedModeTable[0]);
}

TEST(RulesRowSupply, TheTutorialsRowsTakeThePresetsPlaceUntilTheLastOne) {
    struct Case {
        bool tutorialFinished;
        bool inTutorial;
        int index;
        bool scripted;
        bool ends;
    };
    const Case cases[] = {
        {false, true, 0, true, false},   {false, true, 35, true, false},
        {false, true, 36, true, true},   {false, false, 36, true, true},
        {true, true, 36, true, true},    {false, false, 37, true, true},
        {false, false, 38, true, true},  {false, false, 39, false, false},
        {true, false, 10, false, false},
    };
    for (const Case& c : cases) {
        SupplyState state;
        state.tutorialRowIndex = c.index;
        ScriptedGenerator gen({1});
        SupplySituation now;
        now.tutorialFinished = c.tutorialFinished;
        now.inTutorial = c.inTutorial;
        now.playing = !c.inTutorial;
        const Pattern p = nextPattern(state, normalTables(), now, 500, gen);
        // The preset is drawn either way (its index stays the last one drawn).
        EXPECT_EQ(state.lastPresetIndex, 1) << "index " << c.index;
        EXPECT_EQ(p.row, c.scripted ? tutorialTable[c.index] : presetTableNormal[1])
            << "index " << c.index;
        EXPECT_EQ(state.tutorialRowIndex, c.scripted ? c.index + 1 : c.index);
        EXPECT_EQ(p.tutorialRowsEnd, c.ends) << "index " << c.index;
    }
    // Rows 37 and 38 are empty.
    EXPECT_EQ(tutorialTable[37], Row{});
    EXPECT_NE(tutorialTable[36], Row{});
}

TEST(RulesRowSupply, EachCellGetsAColourAndABombAtFourInAHundredAndOne) {
    const Row pattern{3, 3, 3, 0, 0, 1, 2, 2};
    // Two draws a non-empty cell: the bomb's (3 or less) and the colour's.
    ScriptedGenerator gen({3, 2, 4, 5, 0, 1, 100, 3, 3, 4, 4, 2});
    const Row cells = colourRow(pattern, gen);
    EXPECT_EQ(cells, (Row{132, 35, 131, 0, 0, 13, 124, 22}));
    const std::vector<Range> ranges{{0, 100}, {1, 5}, {0, 100}, {1, 5}, {0, 100}, {1, 5},
                                    {0, 100}, {1, 5}, {0, 100}, {1, 5}, {0, 100}, {1, 5}};
    EXPECT_EQ(gen.ranges, ranges);
    // The bar's first cell decides it.
    EXPECT_TRUE(isBombCell(cells[0]));
    EXPECT_FALSE(isBombCell(cells[5]));
}

TEST(RulesRowSupply, APreviewRowDrawsInTheGamesOrder) {
    // f, the run's chance, the preset, then colour and bomb cell by cell.
    SupplyState state;
    ScriptedGenerator gen({500, 50, 4});
    const Preview p = drawPreview(state, normalTables(), {}, gen);
    std::vector<Range> expected{{0, 1000}, {0, 100}, {0, 14}};
    for (int v : presetTableNormal[4]) {
        if (v == 0) continue;
        expected.emplace_back(0, 100);
        expected.emplace_back(1, 5);
    }
    EXPECT_EQ(gen.ranges, expected);
    EXPECT_FALSE(p.fixedRunStarted);
    EXPECT_FALSE(p.tutorialRowsEnd);
}
