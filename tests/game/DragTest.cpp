// Dragging a bar along its row, the drop and snap, and gravity.
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

class DragTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
    }

    engine::Touch touchAt(engine::Vec2 p) { return engine::Touch{p, p, p}; }

    // Presses a bar, moves the finger by dx in steps and lifts it, one frame per event.
    void slide(Block* bar, float dx) {
        const engine::Vec2 p = bar->getPosition();
        run(touch("down", p));
        const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(dx) / 10)));
        for (int i = 1; i <= steps; ++i)
            run(touch("move", p + engine::Vec2{dx * i / steps, 0}));
        run(touch("up", p + engine::Vec2{dx, 0}));
    }

    static std::string touch(const char* phase, engine::Vec2 p) { return line("touch", phase, p); }
    // The same touch without a frame of its own.
    static std::string finger(const char* phase, engine::Vec2 p) {
        return line("finger", phase, p);
    }
    static std::string line(const char* kind, const char* phase, engine::Vec2 p) {
        std::ostringstream text;
        text.precision(9);
        text << kind << " " << phase << " " << p.x << " " << p.y;
        return text.str();
    }
};

TEST_F(DragTest, DragLimitsStopAtTheRowsObstacles) {
    struct Case {
        std::vector<std::string> rows;
        int row, col;
        float left, right;  // in cells from the bar's place
    };
    const Case cases[] = {
        {{"01000000", "13331000", "11111110"}, 1, 1, 0, 0},   // walled in by neighbours
        {{"01000000", "01022000", "11111110"}, 1, 3, -1, 3},  // the width-2 example
        {{"01000000", "44440000", "11111110"}, 1, 0, 0, 4},   // the board's left edge
        {{"01000000", "00000333", "11111110"}, 1, 5, -5, 0},  // the board's right edge
    };
    for (const Case& k : cases) {
        setBoard(k.rows);
        Block* bar = barAt(k.row, k.col);
        ASSERT_NE(bar, nullptr);
        const float x = bar->getPosition().x;
        game().pickUpBlock(bar);
        game().calEdge();
        EXPECT_FLOAT_EQ(game().snapshot().dragLeftEdge, x + 75 * k.left) << k.rows[1];
        EXPECT_FLOAT_EQ(game().snapshot().dragRightEdge, x + 75 * k.right) << k.rows[1];
        game().dropBlock(bar);
    }
}

TEST_F(DragTest, ReleasingSnapsToTheNearestCellsAndOnlyAMoveCounts) {
    struct Case {
        float dx;
        int landsAt;
        bool isMove;
    };
    const Case cases[] = {
        {30, 2, false},    // less than half a cell goes back
        {37.5f, 3, true},  // exactly half-way goes right
        {-37.4f, 2, false}, {-40, 1, true}, {150, 4, true},
    };
    for (const Case& k : cases) {
        setBoard({"00010000", "00220000", "11101110"});
        changeGame([&](rules::Game& v) {
            v.rowDue = false;
            v.hasLastStep = false;
        });
        dump();  // forget earlier sounds
        Block* bar = barAt(1, 2);
        ASSERT_NE(bar, nullptr);
        slide(bar, k.dx);
        const auto state = dump();
        EXPECT_EQ(game().cellOf(bar->cells.front()).col, k.landsAt) << k.dx;
        EXPECT_FLOAT_EQ(bar->getPosition().x, game().cellCenter(1, k.landsAt).x + 37.5f) << k.dx;
        EXPECT_EQ(game().value().hasLastStep, k.isMove) << k.dx;
        bool dropSound = false;
        for (const auto& sound : state["sounds"])
            dropSound |= sound == "res/sound/block_drop.mp3";
        EXPECT_EQ(dropSound, k.isMove) << k.dx;
        EXPECT_EQ(bar->getColor(), engine::Color3B::white());
    }
}

TEST_F(DragTest, AMoveKeepsTheBoardOfBeforeForUndo) {
    setBoard({"00010000", "00220000", "11101110"});
    const Grid before = game().value().board.grid;
    Block* bar = barAt(1, 2);
    slide(bar, -150);
    EXPECT_EQ(game().value().lastStepGrid, before);
    EXPECT_FALSE(game().value().hasReturned);
    EXPECT_EQ(game().value().board.grid[1][0], 2);
    EXPECT_EQ(game().value().board.grid[1][3], 0);
    // Dragging away and back again is no move at all.
    changeGame([&](rules::Game& v) { v.hasLastStep = false; });
    Block* other = barAt(2, 3);
    const engine::Vec2 p = other->getPosition();
    run(touch("down", p));
    run(touch("move", p + engine::Vec2{10, 0}));
    run(touch("move", p));
    run(touch("up", p));
    EXPECT_FALSE(game().value().hasLastStep);
}

TEST_F(DragTest, StackedBarsFallTogetherInOnePass) {
    setBoard({"00333000", "00100000", "00000000", "00000000", "11101110"});
    // Rows top first: bars in rows 4 and 3 over two empty rows.
    ASSERT_TRUE(game().check());
    EXPECT_EQ(game().value().board.grid[1][2], 1);
    EXPECT_EQ(game().value().board.grid[2][2], 3);
    EXPECT_EQ(game().value().board.grid[4][2], 0);
    int falling = 0;
    for (Block* b : game().barSprites())
        falling += b->isMoving;
    EXPECT_EQ(falling, 2);
    // The fall takes (1 + 1/10) * 0.26666668 s for two rows.
    runner->advance(0.25);
    EXPECT_TRUE(game().blocksIsRunningAction());
    runner->advance(0.05);
    EXPECT_FALSE(game().blocksIsRunningAction());
    EXPECT_FLOAT_EQ(barAt(1, 2)->getPosition().y, game().cellCenter(1, 2).y);
}

// A bar's cells are its own: a picture pushed more than half a cell off them (as a stray action
// could) moves no cell, in a fall or at a pick-up, and the fall or the drop puts it back on them.
TEST_F(DragTest, APictureOffItsCellsMovesNoCell) {
    setBoard({"00010000", "11101110"});
    Block* faller = barAt(1, 3);
    faller->setPositionX(faller->getPosition().x + 40);  // over the full cell (0, 4)
    ASSERT_TRUE(game().check());
    EXPECT_EQ(game().value().board.grid[0][3], 1);
    EXPECT_EQ(game().value().board.grid[1][3], 0);
    EXPECT_EQ(barOf(faller).row, 0);
    runner->advance(0.3);
    EXPECT_EQ(faller->getPosition().x, game().cellCenter(0, 3).x);

    setBoard({"01220000", "11111110"});
    Block* bar = barAt(1, 2);
    const engine::Vec2 home = bar->getPosition();
    bar->setPositionX(home.x - 40);  // over the width-1 bar's cell (1, 1)
    changeGame([&](rules::Game& v) { v.gridBeforeTouch = v.board.grid; });
    game().pickUpBlock(bar);
    EXPECT_EQ(game().value().board.grid[1][1], 1);
    EXPECT_EQ(game().value().board.grid[1][2], 0);
    EXPECT_EQ(game().value().board.grid[1][3], 0);
    game().dropBlock(bar);
    EXPECT_EQ(bar->getPosition(), home);
    EXPECT_EQ(game().value().board.grid[1][2], 2);
    EXPECT_EQ(game().value().board.grid[1][3], 2);
    EXPECT_FALSE(game().value().hasLastStep);
}

TEST_F(DragTest, ABarFallsOnlyWhenEveryCellIsFreeBelow) {
    setBoard({"00000000", "03330000", "01010000", "11111110"});
    EXPECT_FALSE(game().check());
    EXPECT_EQ(game().value().board.grid[2][1], 3);
}

TEST_F(DragTest, TouchesAreRefusedWhileTheGameIsBusy) {
    setBoard({"00010000", "00220000", "11101110"});
    const engine::Vec2 p = barAt(1, 2)->getPosition();
    const std::vector<std::pair<const char*, std::function<void(GameScene&, bool)>>> flags = {
        {"a bar falling", [this](GameScene&, bool on) { barAt(2, 3)->isMoving = on; }},
        {"a row due",
         [](GameScene& g, bool on) {
             gametest::changeGame(g, [on](rules::Game& v) { v.rowDue = on; });
         }},
        {"two rows due",
         [](GameScene& g, bool on) {
             gametest::changeGame(g, [on](rules::Game& v) { v.twoRowsDue = on; });
         }},
        {"a bomb clearing", [](GameScene& g, bool on) { g.setWaiting(SceneWait::BombBlast, on); }},
        {"a revive", [](GameScene& g, bool on) { g.setWaiting(SceneWait::Revive, on); }},
        {"the pause menu", [](GameScene& g, bool on) { g.setWaiting(SceneWait::PauseMenu, on); }},
        {"game over",
         [](GameScene& g, bool on) {
             gametest::changeGame(
                 g, [on](rules::Game& v) { v.state = on ? GAME_OVER : GAME_PLAYING; });
         }},
    };
    for (const auto& [what, set] : flags) {
        set(game(), true);
        EXPECT_FALSE(game().onTouchBegan(touchAt(p))) << what;
        EXPECT_EQ(game().heldBlock(), nullptr) << what;
        set(game(), false);
    }
    // A bar held by a finger that never let go (no lift, no cancel) keeps its hold: a new touch
    // does not take it over, nor the bar under it.
    Block* held = barAt(2, 3);
    changeGame([&](rules::Game& v) { v.gridBeforeTouch = v.board.grid; });
    game().pickUpBlock(held);
    game().calEdge();
    EXPECT_FALSE(game().onTouchBegan(touchAt(p)));
    EXPECT_EQ(game().heldBlock(), held);
    game().cancelHold();
    Block* bar = barAt(1, 2);
    EXPECT_TRUE(game().onTouchBegan(touchAt(p)));
    EXPECT_EQ(game().heldBlock(), bar);
    EXPECT_EQ(game().heldBlock()->getColor(), (engine::Color3B{200, 200, 200}));
    game().onTouchEnded(touchAt(p));
}

// The system takes the finger away mid-drag (a back swipe, the notification shade, an app
// switch): the bar goes back to its cells as if never touched, and the next touch is a touch of
// its own.
TEST_F(DragTest, ACancelledTouchPutsTheBarBackAndTheNextTouchIsItsOwn) {
    setBoard({"00010000", "00220000", "11101110"});
    changeGame([&](rules::Game& v) {
        v.rowDue = false;
        v.hasLastStep = false;
    });
    const Grid before = game().value().board.grid;
    Block* bar = barAt(1, 2);
    const engine::Vec2 home = bar->getPosition();
    run(finger("down", home));
    run(finger("move", home + engine::Vec2{30, 0}));
    run(finger("move", home + engine::Vec2{60, 0}));
    run("frame");
    ASSERT_EQ(game().heldBlock(), bar);
    dump();  // forget earlier sounds
    run("finger cancel\nframe");
    EXPECT_EQ(game().heldBlock(), nullptr);
    EXPECT_EQ(game().value().board.grid, before);
    EXPECT_EQ(bar->getPosition(), home);
    EXPECT_EQ(bar->getColor(), engine::Color3B::white());
    EXPECT_FALSE(game().screenParts().columnHighlight->isVisible());
    EXPECT_FALSE(game().screenParts().dragGhost->isVisible());
    EXPECT_FALSE(game().value().rowDue);
    EXPECT_FALSE(game().value().hasLastStep);
    EXPECT_EQ(dump()["sounds"].size(), 0u);

    Block* other = barAt(2, 3);
    slide(other, -75);
    EXPECT_EQ(barOf(other).col, 2);
    EXPECT_EQ(barOf(bar).col, 2);
    EXPECT_EQ(bar->getPosition().x, home.x);
}

TEST_F(DragTest, ATouchOnAnEmptyPlaceIsTakenAndStillSettles) {
    setBoard({"00011000", "00000000", "11101110", "11101110"});
    EXPECT_TRUE(game().onTouchBegan(touchAt(game().cellCenter(8, 7))));
    EXPECT_EQ(game().heldBlock(), nullptr);
    game().onTouchEnded(touchAt(game().cellCenter(8, 7)));
    EXPECT_TRUE(game().blocksIsRunningAction());  // the floating bar started its fall
}

// A fall that would take a bar off the board has no cells to go to: it must not leave the bar
// moving, which would hold the turn for ever.
TEST_F(DragTest, AFallOffTheBoardHoldsNoTurn) {
    setBoard({"01000000", "11111110"});
    Block* bar = barAt(0, 0);
    ASSERT_NE(bar, nullptr);
    changeBar(bar, [](rules::Bar& b) { b.row = -1; });
    game().moveDown(bar, 1);
    EXPECT_FALSE(bar->isMoving);
    EXPECT_FALSE(game().blocksIsRunningAction());
}

TEST_F(DragTest, NullBarsAreReportedAndIgnored) {
    game().pickUpBlock(nullptr);
    game().dropBlock(nullptr);
    EXPECT_EQ(game().getCanMoveDownCount(nullptr), 0);
    const auto log = dump()["log"];
    int reports = 0;
    for (const auto& line : log) {
        const auto text = line.get<std::string>();
        reports += text == "Assert failed: pressingBlock must not be nullptr" ||
                   text == "Assert failed: block can not be nullptr";
    }
    EXPECT_EQ(reports, 3);
}

TEST_F(DragTest, ARestartOrAnUndoEndsTheTouchInProgress) {
    const std::pair<const char*, const char*> presses[] = {
        {"the pause menu's restart", "press pause nod_middle/btn_restart"},
        {"the undo", "press root ZZ/btn_return"},
    };
    for (const auto& [what, press] : presses) {
        setBoard({"00010000", "00220000", "11101110"});
        changeGame([&](rules::Game& v) {
            v.lastStepGrid = v.board.grid;  // an undo to take back
            v.hasLastStep = true;
            v.hasReturned = false;
        });
        const engine::Vec2 p = barAt(1, 2)->getPosition();
        run(touch("down", p));
        ASSERT_NE(game().heldBlock(), nullptr) << what;
        run(press);
        EXPECT_EQ(game().heldBlock(), nullptr) << what;
        EXPECT_FALSE(game().screenParts().columnHighlight->isVisible()) << what;
        EXPECT_FALSE(game().screenParts().dragGhost->isVisible()) << what;
        // The finger goes on moving and lifts: nothing refers to the bars that are gone.
        run(touch("move", p + engine::Vec2{40, 0}));
        run(touch("move", p + engine::Vec2{80, 0}));
        run(touch("up", p + engine::Vec2{80, 0}));
        settle();
        for (Block* b : game().barSprites())
            EXPECT_EQ(b->getColor(), engine::Color3B::white()) << what;
    }
}

TEST_F(DragTest, ADropNeverLandsOnAnotherBar) {
    setBoard({"00010000", "00220000", "11101110"});
    Block* bar = barAt(1, 2);
    const engine::Vec2 home = bar->getPosition();
    changeGame([&](rules::Game& v) { v.gridBeforeTouch = v.board.grid; });
    game().pickUpBlock(bar);
    game().calEdge();
    // A cell in the way after the limits were taken: the slide of two cells ends on it.
    changeGame([&](rules::Game& v) { v.board.grid[1][4] = 1; });
    game().onTouchMoved(engine::Touch{home + engine::Vec2{150, 0}, home, home});
    dump();  // forget earlier lines
    game().dropBlock(bar);
    EXPECT_EQ(bar->getPosition(), home);
    EXPECT_EQ(barOf(bar).col, 2);
    EXPECT_EQ(game().value().board.grid[1][2], 2);
    EXPECT_EQ(game().value().board.grid[1][3], 2);
    EXPECT_EQ(game().value().board.grid[1][5], 0);
    EXPECT_FALSE(game().value().hasLastStep);
    EXPECT_EQ(game().heldBlock(), nullptr);
    const auto log = dump()["log"];
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "Error: a bar of width 2 was dropped on cells that are not free; it goes "
              "back to row 1, column 2");
}

// The snapshot the runner and the shells read shows a held bar where the finger has it and
// where the rules still have it, and the bar's new cells once it is dropped.
TEST_F(DragTest, TheSnapshotShowsAHeldBarWhereTheFingerHasIt) {
    setBoard({"01000000", "01022000", "11111110"});
    Block* bar = barAt(1, 3);
    ASSERT_NE(bar, nullptr);
    const auto barOf = [this](int row, int width) {
        for (const GameSnapshot::Bar& b : game().snapshot().bars) {
            if (b.row == row && b.width == width) return b;
        }
        ADD_FAILURE() << "no bar of width " << width << " in row " << row;
        return GameSnapshot::Bar{};
    };
    const engine::Vec2 p = bar->getPosition();
    run(touch("down", p));
    for (int i = 1; i <= 15; ++i)
        run(touch("move", p + engine::Vec2{10.0f * static_cast<float>(i), 0}));
    const GameSnapshot::Bar held = barOf(1, 2);
    EXPECT_TRUE(held.isHeld);
    EXPECT_EQ(held.col, 3);
    EXPECT_EQ(held.shownCol, 5);
    run(touch("up", p + engine::Vec2{150, 0}));
    runner->advance(1);
    const GameSnapshot::Bar dropped = barOf(1, 2);
    EXPECT_FALSE(dropped.isHeld);
    EXPECT_EQ(dropped.col, 5);
    EXPECT_EQ(dropped.shownCol, 5);
    EXPECT_EQ(game().snapshot().game.board.grid[1][5], 2);
}

}  // namespace
