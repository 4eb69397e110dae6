// GameScene: touches, pick-up, drag limits, drop and snap, and gravity.
#include <algorithm>

#include "GameScene.h"
#include "ResourceNames.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/Log.h"

namespace {
constexpr float kOneRowFall = 0.26666668f;
const engine::Color3B kHeldTint{200, 200, 200};
}  // namespace

bool GameScene::onTouchBegan(const engine::Touch& touch) {
    // Any touch stops the aid buttons' attention animations.
    if (tipGuideTimeline) tipGuideTimeline->gotoFrameAndPause(0);
    if (returnGuideTimeline) returnGuideTimeline->gotoFrameAndPause(0);
    // No bar is taken while the board is busy, paused or over.
    if (blocksIsRunningAction() || isNeedAddPreData || isNeedAddTwoPreData ||
        isBreakingActinRunning || isReliving || isPaused || gameState == GAME_OVER) {
        return false;
    }
    // A second finger while a bar is held changes nothing.
    if (pressingBlock) return true;
    // The first bar under the finger.
    const engine::Vec2 p = touch.location;
    for (Block* block : blocks) {
        if (!block->getBoundingBox().containsPoint(p)) continue;
        if (!mayTakeInTutorial(block)) return false;
        boardBeforeTouch = board;
        pickUpBlock(block);
        calEdge();
        comboCount = 0;
        eliminateRowCount = 0;
        columnHighlight->setContentSize(
            {pressingBlock->getContentSize().width, columnHighlight->getContentSize().height});
        columnHighlight->setPositionX(pressingBlock->getPosition().x);
        columnHighlight->setVisible(true);
        dragGhost->setPosition(pressingBlock->getPosition());
        dragGhost->setSpriteFrame(pressingBlock->getSpriteFrame());
        dragGhost->setContentSize(pressingBlock->getContentSize());
        dragGhost->setOpacity(80);
        dragGhost->setVisible(true);
        if (promptArrow) promptArrow->setVisible(false);
        pressingBlock->stopAllActions();
        isTipShown = false;
        break;
    }
    return true;
}

void GameScene::onTouchMoved(const engine::Touch& touch) {
    if (!pressingBlock) return;
    // Follow the finger sideways, between the row's obstacles.
    float x = pressingBlock->getPosition().x + touch.getDelta().x;
    x = std::max(x, leftEdge);
    x = std::min(x, rightEdge);
    pressingBlock->setPositionX(x);
    // The band stands where the bar would land now.
    const CellPosition cell = cellOf(pressingBlock->cells.front());
    if (cell.row < 0 || cell.col < 0) return;
    const engine::Vec2 landing = boardNode->convertToNodeSpace(cellCenters[cell.row][cell.col]);
    columnHighlight->setPositionX(landing.x + barCenterOffset(pressingBlock->width));
}

void GameScene::onTouchEnded(const engine::Touch&) {
    if (pressingBlock) {
        // In the tutorial the bar must reach its target, or it goes back where it was taken.
        if (const TutorialStep* step = tutorialStepOf(gameState)) {
            const engine::Rect& target = cellRects[step->target.row][step->target.col];
            if (!target.containsPoint(pressingBlock->getPosition())) {
                pressingBlock->setPosition(barCenter(pickUpRow, pickUpCol, pressingBlock->width));
                dropBlock(pressingBlock);
                return;
            }
        }
        // The bar lands; the drag visuals go.
        dropBlock(pressingBlock);
        columnHighlight->setVisible(false);
        dragGhost->setVisible(false);
        if (promptArrow2) promptArrow2->setVisible(false);
    }
    check();
}

void GameScene::pickUpBlock(Block* block) {
    if (!engine::assertReport(block != nullptr, "pressingBlock must not be nullptr")) return;
    stopNudge(block);
    pressingBlock = block;
    block->setColor(kHeldTint);
    const CellPosition first = cellOf(block->cells.front());
    pickUpCol = first.col;
    pickUpRow = first.row;
    for (engine::Sprite* marker : block->cells) {
        const CellPosition cell = cellOf(marker);
        if (cell.row >= 0 && cell.col >= 0) board[cell.row][cell.col] = 0;
    }
}

void GameScene::calEdge() {
    if (!pressingBlock) return;
    const CellPosition first = cellOf(pressingBlock->cells.front());
    if (first.row < 0 || first.col < 0) return;
    const int w = pressingBlock->width;
    const Row& row = board[first.row];
    const float x = pressingBlock->getPosition().x;
    // Empty cells to the left, up to the first obstacle.
    int left = 0;
    if (first.col >= 1) {
        for (int c = first.col - 1; c >= 0 && row[c] == 0; --c)
            ++left;
    }
    leftEdge = x - cellsToPoints(left);
    // And to the right.
    int right = 0;
    if (first.col + w <= 7) {
        for (int c = first.col + w; c <= 7 && row[c] == 0; ++c)
            ++right;
    }
    rightEdge = x + cellsToPoints(right);
}

void GameScene::dropBlock(Block* block) {
    if (!engine::assertReport(block != nullptr, "pressingBlock must not be nullptr")) return;
    block->setColor(engine::Color3B::white());
    // Cells that are not free (off the board, or another bar's) send the bar back where it was
    // taken: the drag limits should never allow it, and a bar on a bar would break the grid.
    for (engine::Sprite* marker : block->cells) {
        const CellPosition cell = cellOf(marker);
        if (cell.row >= 0 && cell.col >= 0 && board[cell.row][cell.col] == 0) continue;
        engine::log(
            "Error: a bar of width %d was dropped on cells that are not free; it goes "
            "back to row %d, column %d",
            block->width, pickUpRow, pickUpCol);
        block->setPosition(barCenter(pickUpRow, pickUpCol, block->width));
        break;
    }
    // A bar that landed elsewhere is a move.
    const CellPosition first = cellOf(block->cells.front());
    if (first.col != pickUpCol || first.row != pickUpRow) {
        isNeedAddPreData = true;
        lastStepBoard = boardBeforeTouch;
        hasReturned = false;
        if (!isMuteEffect) playEffect(ResourceNames::dropSound);
        hasLastStep = true;
        // One step per drop: each change leaves a state the later tests do not match.
        if (gameState == GAME_TUTORIAL_03) changeGameState(GAME_TUTORIAL_END);
        if (gameState == GAME_TUTORIAL_02) changeGameState(GAME_TUTORIAL_03);
        if (gameState == GAME_TUTORIAL_01) changeGameState(GAME_TUTORIAL_02);
    }
    // Each marker lands in the cell that contains it; the bar centres on those cells.
    engine::Vec2 sum;
    int landed = 0;
    for (engine::Sprite* marker : block->cells) {
        const CellPosition cell = cellOf(marker);
        if (cell.row < 0 || cell.col < 0) continue;
        board[cell.row][cell.col] = block->width;
        sum += cellCenters[cell.row][cell.col];
        ++landed;
    }
    if (landed > 0) block->setPosition(sum / static_cast<float>(landed));
    // The hold is over.
    pressingBlock = nullptr;
}

// A restart or an undo replaces the bars while a finger may still hold one: the hold ends first,
// so nothing is left pointing at a bar that is gone and the rest of that touch moves nothing.
void GameScene::cancelHold() {
    Block* block = pressingBlock;
    if (!block) return;
    pressingBlock = nullptr;
    block->setColor(engine::Color3B::white());
    if (pickUpRow >= 0 && pickUpCol >= 0 && pickUpCol + block->width <= kBoardCols) {
        block->setPosition(barCenter(pickUpRow, pickUpCol, block->width));
        std::fill_n(board[pickUpRow].begin() + pickUpCol, block->width, block->width);
    }
    columnHighlight->setVisible(false);
    dragGhost->setVisible(false);
}

int GameScene::getCanMoveDownCount(Block* block) {
    if (!engine::assertReport(block != nullptr, "block can not be nullptr")) return 0;
    return canMoveDownCount(*block, board);
}

// Rows a bar can fall on `grid`: the empty rows directly below all of its cells.
int GameScene::canMoveDownCount(const Block& block, const Grid& grid) const {
    const int r = getMapPosition(block.getPosition()).row;
    if (r < 1) return 0;
    CellPosition cells[4];
    const std::size_t count = std::min<std::size_t>(block.cells.size(), 4);
    for (std::size_t i = 0; i < count; ++i)
        cells[i] = cellOf(block.cells[i]);
    for (int k = 1; k <= r; ++k) {
        for (std::size_t i = 0; i < count; ++i) {
            const CellPosition cell = cells[i];
            if (cell.row <= 0 || cell.col < 0 || cell.row - k < 0 ||
                grid[cell.row - k][cell.col] > 0) {
                return k - 1;
            }
        }
    }
    return r;
}

void GameScene::moveDown(Block* block, int rows) {
    stopNudge(block);
    block->isMoving = true;
    block->row -= rows;
    // The bar lands on the cells below its own, whatever the sprite's place.
    const CellPosition first = cellOf(block->cells.front());
    if (first.row - rows < 0 || first.col < 0) return;
    const engine::Vec2 target = barCenter(first.row - rows, first.col, block->width);
    const float duration = (1.0f + static_cast<float>(rows - 1) / 10.0f) * kOneRowFall;
    block->runAction(engine::Sequence::create(
        {engine::EaseCubicOut::create(engine::MoveTo::create(duration, target)),
         engine::CallFunc::create([block] { block->isMoving = false; })}));
}

// Bottom rows first, with this exchange sort: it fixes the order of bars of one row, which the
// tutorial relies on (rows 1, 0, 1, 0 give the bars at 3, 1, 2, 0).
void GameScene::sortBlocksByRow() {
    // On a list already in row order the exchange sort swaps nothing; the hint search sorts
    // for every target it tries, so skip the quadratic pass then.
    if (std::is_sorted(blocks.begin(), blocks.end(),
                       [](const Block* a, const Block* b) { return a->row < b->row; })) {
        return;
    }
    const int n = static_cast<int>(blocks.size());
    for (int last = n - 1; last >= 0; --last) {
        for (int i = 0; i <= last; ++i) {
            if (blocks[i]->row > blocks[last]->row) std::swap(blocks[i], blocks[last]);
        }
    }
}

bool GameScene::check() {
    // Lowest bars first, so each falls onto settled ones.
    sortBlocksByRow();
    // Each bar falls as far as it can; the grid changes before the next bar is tested.
    bool hasFallen = false;
    for (Block* block : blocks) {
        const int k = getCanMoveDownCount(block);
        if (k <= 0 || block->isMoving) continue;
        stopNudge(block);
        for (engine::Sprite* marker : block->cells) {
            const CellPosition cell = cellOf(marker);
            board[cell.row][cell.col] = 0;
            board[cell.row - k][cell.col] = block->width;
        }
        moveDown(block, k);
        hasFallen = true;
    }
    return hasFallen;
}

bool GameScene::blocksIsRunningAction() const {
    for (const Block* block : blocks) {
        if (block->isMoving) return true;
    }
    return false;
}
