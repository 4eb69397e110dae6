// A fixture for game tests: the real application in-process through the scenario runner, on
// virtual time with a fresh store, plus helpers that lay out boards and read the state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GameScene.h"
#include "Runner.h"
#include "engine/Director.h"
#include "engine/ParticleSystem.h"
#include "engine/SpriteFrameCache.h"

namespace gametest {

// Sets up a position on `scene`: `change` edits a copy of its game value, which the game then
// goes on from.
template <class Change>
void changeGame(GameScene& scene, Change&& change) {
    rules::Game value = scene.value();
    change(value);
    scene.continueFrom(value);
}

class GameFixture : public testing::Test {
  protected:
    void SetUp() override { makeRunner(7); }
    void TearDown() override { runner.reset(); }

    void makeRunner(std::uint32_t seed, const std::string& storeFile = {}) {
        runner.reset();
        out.str("");
        RunnerOptions options;
        options.seed = seed;
        options.storeFile = storeFile;
        options.resourceDir = RESOURCE_DIR;
        runner = std::make_unique<Runner>(options, out);
        lineNumber = 0;
    }

    // Runs script lines; a refused line fails the test.
    void run(const std::string& lines) {
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            ASSERT_TRUE(runner->runLine(line, ++lineNumber)) << runner->errorMessage();
        }
    }

    nlohmann::json dump() { return nlohmann::json::parse(runner->dumpJson()); }

    // Opens the game screen and stops at its first frame, before any tick of the game has
    // run; `tutorialDone` skips the first-launch tutorial.
    void openGame(bool tutorialDone = true) {
        if (tutorialDone) {
            run("store hasOpen true\nstore tutorialFinished true\nstore item_return 3\nstore "
                "item_tip 3");
        }
        run("start");
        for (int frame = 0; frame < 60 * 20; ++frame) {
            if (pGameScene && engine::Director::instance().getRunningScene() == pGameScene) return;
            runner->advance(1.0 / 60.0);
        }
        FAIL() << "the game screen did not open";
    }

    GameScene& game() { return *pGameScene; }
    // The value's bar a sprite shows (the test fails when there is none).
    const rules::Bar& barOf(const Block* block) {
        const rules::Bar* bar = game().barOf(block);
        EXPECT_NE(bar, nullptr) << "the sprite shows no bar of the game";
        static const rules::Bar none{};
        return bar ? *bar : none;
    }

    // Replaces the board and its bars; rows are given top row first, one digit per cell
    // ("00000000" ... "22000333"), as a board reads on screen.
    void setBoard(const std::vector<std::string>& rowsTopFirst) {
        Grid grid{};
        const int top = static_cast<int>(rowsTopFirst.size()) - 1;
        for (int i = 0; i <= top; ++i) {
            for (int c = 0; c < kBoardCols; ++c)
                grid[top - i][c] = rowsTopFirst[i][c] - '0';
        }
        game().startFromGrid(grid);
    }

    // Sets up a position: `change` edits the game value, which the game then goes on from.
    template <class Change>
    void changeGame(Change&& change) {
        gametest::changeGame(game(), std::forward<Change>(change));
    }

    // The bar whose first cell is (row, col), or nullptr.
    Block* barAt(int row, int col) {
        for (Block* b : game().barSprites()) {
            if (game().cellOf(b->cells.front()) == CellPosition{col, row}) return b;
        }
        return nullptr;
    }

    // Changes the value's bar a sprite shows, as a test needs; the game goes on from it.
    template <class Change>
    void changeBar(const Block* block, Change&& change) {
        const int id = barOf(block).id;
        changeGame([&](rules::Game& value) {
            if (rules::Bar* bar = value.board.find(id)) change(*bar);
        });
    }
    // Makes a bar of the board a bomb, on the screen and in the value.
    void makeBomb(Block* block) {
        block->setAsBreakBlock();
        changeBar(block, [](rules::Bar& bar) { bar.bomb = true; });
    }

    // Runs frames until nothing falls or lifts and no row is due, at most `seconds`.
    void settle(double seconds = 5) {
        for (int i = 0; i < static_cast<int>(seconds * 10); ++i) {
            runner->advance(0.1);
            const GameScene& g = game();
            const GameSnapshot now = g.snapshot();
            if (!g.blocksIsRunningAction() && !now.game.rowDue && !now.game.twoRowsDue &&
                !now.game.rowOnItsWay && !now.isBombBlastPlaying) {
                return;
            }
        }
    }

    std::unique_ptr<Runner> runner;
    std::ostringstream out;
    int lineNumber = 0;
};

// Rows of a dumped board, top row first, as digit strings.
inline std::vector<std::string> rowsTopFirst(const nlohmann::json& board) {
    std::vector<std::string> rows;
    for (int r = static_cast<int>(board.size()) - 1; r >= 0; --r) {
        std::string row;
        for (int v : board[r])
            row += static_cast<char>('0' + v);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace gametest
