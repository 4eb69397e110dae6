// The board model: points to cells, bars from the grid, the first-launch board and the
// restore of a saved board.
#include <algorithm>
#include <array>

#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class BoardTest : public GameFixture {};

TEST_F(BoardTest, PointsOnSharedEdgesBelongToTheHigherColumnAndRow) {
    openGame();
    const GameScene& g = game();
    const engine::Vec2 c = g.cellCenter(3, 2);
    struct Case {
        engine::Vec2 point;
        CellPosition cell;
    };
    const Case cases[] = {
        {c, {2, 3}},
        {c + engine::Vec2{37.5f, 0}, {3, 3}},      // edge between columns 2 and 3
        {c + engine::Vec2{0, 37.5f}, {2, 4}},      // edge between rows 3 and 4
        {c + engine::Vec2{37.5f, 37.5f}, {3, 4}},  // a corner of four cells: the upper right
        {g.cellCenter(0, 0) - engine::Vec2{37.5f, 37.5f}, {0, 0}},  // the board's own corner
        {g.cellCenter(0, 0) - engine::Vec2{38, 0}, {-1, -1}},       // just off the board
        {g.cellCenter(9, 7) + engine::Vec2{0, 38}, {-1, -1}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(g.getMapPosition(k.point), k.cell) << k.point.x << "," << k.point.y;
    }
}

TEST_F(BoardTest, RunsOfEqualWidthsAreCutFromTheLeft) {
    openGame();
    struct Case {
        std::string row;
        std::vector<std::pair<int, int>> bars;  // (first column, width)
    };
    const Case cases[] = {
        {"33333301", {{0, 3}, {3, 3}, {7, 1}}},
        {"22114444", {{0, 2}, {2, 1}, {3, 1}, {4, 4}}},
        {"22220000", {{0, 2}, {2, 2}}},
    };
    for (const Case& k : cases) {
        setBoard({k.row});
        std::vector<std::pair<int, int>> bars;
        for (Block* b : game().barSprites())
            bars.emplace_back(game().cellOf(b->cells.front()).col, b->width);
        EXPECT_EQ(bars, k.bars) << k.row;
        // A bar stands centred over its cells: the centre of an even bar is on an inner edge.
        for (Block* b : game().barSprites()) {
            const int col = game().cellOf(b->cells.front()).col;
            EXPECT_FLOAT_EQ(b->getPosition().x,
                            game().cellCenter(0, col).x + (b->width - 1) * 37.5f);
        }
    }
}

TEST_F(BoardTest, FirstLaunchShowsTheTutorialBoardWithScoresAtZero) {
    run("store highScore 900\nstore savedScore 300");
    openGame(/*tutorialDone=*/false);
    const auto state = dump();
    EXPECT_EQ(state["gameState"], GAME_TUTORIAL_01);
    EXPECT_EQ(state["score"], 0);
    EXPECT_EQ(state["highScore"], 0);
    EXPECT_EQ(state["board"][0], (std::vector<int>{2, 2, 0, 0, 0, 3, 3, 3}));
    EXPECT_EQ(state["board"][1], (std::vector<int>{3, 3, 3, 0, 0, 1, 0, 0}));
    std::vector<std::pair<int, int>> bars;  // (row, width) in list order
    for (const auto& b : state["blocks"])
        bars.emplace_back(b["row"], b["width"]);
    EXPECT_EQ(bars, (std::vector<std::pair<int, int>>{{0, 2}, {0, 3}, {1, 3}, {1, 1}}));
    // A fresh install's defaults are in the store.
    EXPECT_EQ(state["store"]["item_return"], 3);
    EXPECT_EQ(state["store"]["item_tip"], 3);
    EXPECT_EQ(state["store"]["isMute_music"], true);
    EXPECT_EQ(state["store"]["hasOpen"], true);
}

TEST_F(BoardTest, ASavedBoardIsRestoredWithItsScore) {
    run("store savedata00 2\nstore savedata01 2\nstore savedata05 3\nstore savedata06 3\n"
        "store savedata07 3\nstore savedata14 4\nstore savedata15 4\nstore savedata16 4\n"
        "store savedata17 4\nstore savedScore 120\nstore highScore 500");
    openGame();
    const auto state = dump();
    EXPECT_EQ(state["board"][0], (std::vector<int>{2, 2, 0, 0, 0, 3, 3, 3}));
    EXPECT_EQ(state["board"][1], (std::vector<int>{0, 0, 0, 0, 4, 4, 4, 4}));
    EXPECT_EQ(state["score"], 120);
    EXPECT_EQ(state["highScore"], 500);
    for (const auto& row : game().hintScratch()) {
        for (int v : row)
            EXPECT_EQ(v, 0);  // the scratch grid starts from the empty pattern
    }
}

// Values the game could never have stored are brought within range on load, each logged: the
// saved board beside a negative score is still checked and restored.
TEST_F(BoardTest, StoredJunkIsBroughtWithinRangeOnLoad) {
    run("store savedata00 2\nstore savedata01 2\nstore savedScore -50\nstore highScore -3\n"
        "store item_return 2147483647\nstore item_tip -4");
    run("store hasOpen true\nstore tutorialFinished true\nstart\nadvance 5.55");
    const auto state = dump();
    EXPECT_EQ(state["board"][0], (std::vector<int>{2, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(state["score"], 0);
    EXPECT_EQ(state["highScore"], 0);
    EXPECT_EQ(state["itemReturn"], GameScene::kMostItems);
    EXPECT_EQ(state["itemTip"], 0);
    EXPECT_EQ(game().screenParts().undoCountLabel->getString(), "999");
    int logged = 0;
    for (const auto& line : state["log"])
        logged += line.get<std::string>().find("out of its range") != std::string::npos;
    EXPECT_EQ(logged, 4);
}

// Every way bars are made (a restored board, a pushed row, an undo) gives each its cells, and
// its picture stands on them.
TEST_F(BoardTest, EveryWayOfMakingBarsGivesThemTheirCells) {
    const auto expectBarsOfTheGrid = [this](const char* when) {
        std::vector<std::array<int, 3>> bars, decoded;
        for (const rules::Bar& b : game().value().board.bars) {
            bars.push_back({b.row, b.col, b.width});
            const Block* sprite = game().spriteOf(b.id);
            ASSERT_NE(sprite, nullptr) << when;
            for (int i = 0; i < b.width; ++i)
                EXPECT_EQ(game().cellOf(sprite->cells[i]), (CellPosition{b.col + i, b.row}))
                    << when;
        }
        const rules::Decoded grid = rules::fromGrid(game().value().board.grid, {});
        ASSERT_TRUE(grid.board) << when;
        for (const rules::Bar& bar : grid.board->bars)
            decoded.push_back({bar.row, bar.col, bar.width});
        std::sort(bars.begin(), bars.end());
        EXPECT_EQ(bars, decoded) << when;
    };
    run("store savedata00 2\nstore savedata01 2\nstore savedata05 3\nstore savedata06 3\n"
        "store savedata07 3\nstore savedata14 4\nstore savedata15 4\nstore savedata16 4\n"
        "store savedata17 4");
    openGame();
    expectBarsOfTheGrid("restored");
    changeGame([&](rules::Game& v) {
        v.lastStepGrid = v.board.grid;
        v.preview = {0, 11, 12, 0, 23, 23, 0, 0};
    });
    game().addPreDataToBoard();
    runner->advance(0.3);
    ASSERT_EQ(game().value().board.grid[0], (Row{0, 1, 1, 0, 2, 2, 0, 0}));
    expectBarsOfTheGrid("pushed");
    game().returnToLastStep();
    expectBarsOfTheGrid("undone");
}

TEST_F(BoardTest, ABrokenSavedBoardIsNoSavedGame) {
    struct Case {
        const char* lines;
        const char* why;
    };
    const Case cases[] = {
        {"store savedata03 7", "holds 7"},
        {"store savedata00 5\nstore savedata01 5\nstore savedata02 5\nstore savedata03 5\n"
         "store savedata04 5",
         "holds 5"},  // five cells: not refused as a run that does not fit
        {"store savedata02 -1", "holds -1"},
        {"store savedata00 3\nstore savedata01 3", "run of 2 cells of width 3"},
    };
    for (const Case& k : cases) {
        makeRunner(7);
        run(std::string(k.lines) + "\nstore savedScore 400");
        openGame();
        const auto state = dump();
        bool logged = false;
        for (const auto& line : state["log"]) {
            logged |= line.get<std::string>().find(k.why) != std::string::npos;
        }
        EXPECT_TRUE(logged) << k.why;
        EXPECT_EQ(state["score"], 0) << k.why;
        EXPECT_EQ(state["board"][0], (std::vector<int>(8, 0))) << k.why;
    }
}

}  // namespace
