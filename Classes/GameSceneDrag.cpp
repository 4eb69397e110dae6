// GameScene: touches, pick-up, drag limits, drop and snap, and gravity.
#include <algorithm>

#include "GameScene.h"
#include "ResourceNames.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/Log.h"
#include "rules/Board.h"

namespace {
constexpr float kOneRowFall = 0.26666668f;
const engine::Color3B kHeldTint{200, 200, 200};
}  // namespace

bool GameScene::onTouchBegan(const engine::Touch& touch) {
    // Any touch stops the aid buttons' attention animations.
    if (tipGuideTimeline) tipGuideTimeline->gotoFrameAndPause(0);
    if (returnGuideTimeline) returnGuideTimeline->gotoFrameAndPause(0);
    // No bar is taken while the board is busy, paused or over; a row pushed a moment later
    // would lift the bar from under the finger.
    if (blocksIsRunningAction() || game.rowDue || game.twoRowsDue || game.rowOnItsWay ||
        isBreakingActinRunning || isReliving || isPaused || game.state == GAME_OVER) {
        return false;
    }
    // A bar is held by the finger that took it alone; a touch that begins while one is held
    // (its finger's end never came) neither takes it over nor takes another.
    if (pressingBlock) return false;
    // The first bar under the finger.
    const engine::Vec2 p = touch.location;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Block* block = blocks[i];
        if (!block->getBoundingBox().containsPoint(p)) continue;
        if (!mayTakeInTutorial(block)) return false;
        // The rules take it (the turn gives a bar the id one past its place in the list); the
        // finger holds the sprite where it stands, and no lift or fall goes on under it.
        playTurn(rules::Lift{static_cast<int>(i) + 1});
        stopNudge(block);
        block->stopMovement();
        pressingBlock = block;
        block->setColor(kHeldTint);
        dragOffset = 0;
        calEdge();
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
    // Only a bar taken from the board's cells slides.
    if (!pressingBlock || !isOnBoard(game.pickUpRow, game.pickUpCol)) return;
    // Follow the finger sideways, between the row's obstacles.
    const float home = barCenter(game.pickUpRow, game.pickUpCol, pressingBlock->width).x;
    dragOffset = std::clamp(dragOffset + touch.getDelta().x, leftEdge - home, rightEdge - home);
    pressingBlock->setPositionX(home + dragOffset);
    // The band stands where the bar would land now.
    const int col = dropColumn();
    if (!isOnBoard(game.pickUpRow, col)) return;
    const engine::Vec2 landing = boardNode->convertToNodeSpace(cellCenters[game.pickUpRow][col]);
    columnHighlight->setPositionX(landing.x + barCenterOffset(pressingBlock->width));
}

void GameScene::onTouchEnded(const engine::Touch&) {
    if (pressingBlock) {
        // In the tutorial the bar's centre must reach its target, or it goes back where it was
        // taken.
        if (const TutorialStep* step = tutorialStepOf(game.state)) {
            const engine::Rect& target = cellRects[step->target.row][step->target.col];
            if (!isOnBoard(game.pickUpRow, game.pickUpCol) ||
                !target.containsPoint(
                    barCenter(game.pickUpRow, game.pickUpCol, pressingBlock->width) +
                    engine::Vec2{dragOffset, 0})) {
                dragOffset = 0;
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

// A back swipe, the notification shade or an app switch ends a drag without a lift: the bar
// goes back on the cells it was taken from, as if never touched, and nothing is due.
void GameScene::onTouchCancelled() {
    cancelHold();
}

void GameScene::pickUpBlock(Block* block) {
    if (!engine::assertReport(block != nullptr, "pressingBlock must not be nullptr")) return;
    stopNudge(block);
    // The finger holds it where it stands; no lift or fall goes on under the finger.
    block->stopMovement();
    pressingBlock = block;
    block->setColor(kHeldTint);
    game.pickUpCol = block->col;
    game.pickUpRow = block->row;
    dragOffset = 0;
    // Its cells leave the grid until it lands.
    rules::liftBar(game.board.grid, block->asBar(0));
}

void GameScene::calEdge() {
    if (!pressingBlock) return;
    const Block& block = *pressingBlock;
    if (!isOnBoard(block.row, block.col)) return;
    const rules::DragRange range = rules::dragRange(game.board.grid, block.asBar(0));
    const float x = barCenter(block.row, block.col, block.width).x;
    leftEdge = x - cellsToPoints(range.left);
    rightEdge = x + cellsToPoints(range.right);
}

// The bar's left edge slides with the finger from where it was taken and snaps to a cell edge.
int GameScene::dropColumn() const {
    return rules::snapColumn(cellsToPoints(game.pickUpCol) + dragOffset);
}

void GameScene::dropBlock(Block* block) {
    if (!engine::assertReport(block != nullptr, "pressingBlock must not be nullptr")) return;
    block->setColor(engine::Color3B::white());
    // The rules land it on the row it was taken from; cells that are not free (off the board,
    // or another bar's) send it back where it was taken.
    const int col = dropColumn();
    const rules::Events events = playTurn(rules::Drop{col});
    if (!events.moved && col != game.pickUpCol) {
        engine::log(
            "Error: a bar of width %d was dropped on cells that are not free; it goes "
            "back to row %d, column %d",
            block->width, game.pickUpRow, game.pickUpCol);
    }
    if (events.moved) {
        if (!isMuteEffect) playEffect(ResourceNames::dropSound);
        isMoveUnsaved = true;
    }
    // The bar centres on its cells.
    block->stopMovement();
    if (isOnBoard(block->row, block->col) && isOnBoard(block->row, block->col + block->width - 1))
        block->setPosition(barCenter(block->row, block->col, block->width));
    // The hold is over.
    pressingBlock = nullptr;
    dragOffset = 0;
}

// A restart or an undo replaces the bars while a finger may still hold one: the hold ends first,
// so nothing is left pointing at a bar that is gone and the rest of that touch moves nothing.
void GameScene::cancelHold() {
    Block* block = pressingBlock;
    if (!block) return;
    const bool putBack = playTurn(rules::CancelHold{}).putBack;
    pressingBlock = nullptr;
    dragOffset = 0;
    block->setColor(engine::Color3B::white());
    if (putBack) {
        block->stopMovement();
        block->setPosition(barCenter(game.pickUpRow, game.pickUpCol, block->width));
    }
    columnHighlight->setVisible(false);
    dragGhost->setVisible(false);
}

int GameScene::getCanMoveDownCount(Block* block) {
    if (!engine::assertReport(block != nullptr, "block can not be nullptr")) return 0;
    return rules::fallCount(game.board.grid, block->asBar(0));
}

void GameScene::moveDown(Block* block, int rows) {
    stopNudge(block);
    block->row -= rows;
    // The bar goes to its new cells, whatever the sprite's place; a bar with none on the board
    // has nothing to animate and must not hold the turn.
    if (!isOnBoard(block->row, block->col)) return;
    const engine::Vec2 target = barCenter(block->row, block->col, block->width);
    const float duration = (1.0f + static_cast<float>(rows - 1) / 10.0f) * kOneRowFall;
    block->startMovement(engine::EaseCubicOut::create(engine::MoveTo::create(duration, target)));
}

namespace {
// Puts the bars in the order of the rules' list, whose ids are their places in `blocks`.
void orderLike(std::vector<Block*>& blocks, const std::vector<rules::Bar>& bars) {
    const std::vector<Block*> listed = blocks;
    for (std::size_t i = 0; i < bars.size(); ++i)
        blocks[i] = listed[static_cast<std::size_t>(bars[i].id)];
}
}  // namespace

// Bottom rows first, with the rules' exchange sort: it fixes the order of bars of one row, which
// the tutorial relies on (rows 1, 0, 1, 0 give the bars at 3, 1, 2, 0).
void GameScene::sortBlocksByRow() {
    // On a list already in row order the exchange sort swaps nothing; the hint search sorts
    // for every target it tries, so skip the quadratic pass then.
    if (std::is_sorted(blocks.begin(), blocks.end(),
                       [](const Block* a, const Block* b) { return a->row < b->row; })) {
        return;
    }
    rules::Board value = rulesBoard();
    rules::sortByRow(value.bars);
    orderLike(blocks, value.bars);
}

bool GameScene::check() {
    // One settling pass: lowest bars first, each falling as far as it can onto settled ones;
    // a bar already falling waits for the next pass.
    rules::Settle settle;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // The turn gives a bar the id one past its place in the list.
        if (blocks[i]->isMoving) settle.moving.push_back(static_cast<int>(i) + 1);
    }
    return !playTurn(settle).falls.empty();
}

bool GameScene::blocksIsRunningAction() const {
    for (const Block* block : blocks) {
        if (block->isMoving) return true;
    }
    return false;
}
