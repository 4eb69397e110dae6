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
    if (game.held != 0) return false;
    // The first bar under the finger, in the value's order.
    const engine::Vec2 p = touch.location;
    for (const rules::Bar& bar : game.board.bars) {
        Block* block = spriteOf(bar.id);
        if (!block || !block->getBoundingBox().containsPoint(p)) continue;
        if (!mayTakeInTutorial(bar)) return false;
        pickUpBlock(block);
        if (game.held == 0) return true;
        calEdge();
        columnHighlight->setContentSize(
            {block->getContentSize().width, columnHighlight->getContentSize().height});
        columnHighlight->setPositionX(block->getPosition().x);
        columnHighlight->setVisible(true);
        dragGhost->setPosition(block->getPosition());
        dragGhost->setSpriteFrame(block->getSpriteFrame());
        dragGhost->setContentSize(block->getContentSize());
        dragGhost->setOpacity(80);
        dragGhost->setVisible(true);
        if (promptArrow) promptArrow->setVisible(false);
        block->stopAllActions();
        isTipShown = false;
        break;
    }
    return true;
}

void GameScene::onTouchMoved(const engine::Touch& touch) {
    // Only a bar taken from the board's cells slides.
    Block* held = heldBlock();
    if (!held || !isOnBoard(game.pickUpRow, game.pickUpCol)) return;
    // Follow the finger sideways, between the row's obstacles.
    const float home = barCenter(game.pickUpRow, game.pickUpCol, held->width).x;
    dragOffset = std::clamp(dragOffset + touch.getDelta().x, leftEdge - home, rightEdge - home);
    held->setPositionX(home + dragOffset);
    // The band stands where the bar would land now.
    const int col = dropColumn();
    if (!isOnBoard(game.pickUpRow, col)) return;
    const engine::Vec2 landing = boardNode->convertToNodeSpace(cellCenters[game.pickUpRow][col]);
    columnHighlight->setPositionX(landing.x + barCenterOffset(held->width));
}

void GameScene::onTouchEnded(const engine::Touch&) {
    if (Block* held = heldBlock()) {
        // In the tutorial the bar's centre must reach its target, or it goes back where it was
        // taken.
        if (const TutorialStep* step = tutorialStepOf(game.state)) {
            const engine::Rect& target = cellRects[step->target.row][step->target.col];
            if (!isOnBoard(game.pickUpRow, game.pickUpCol) ||
                !target.containsPoint(barCenter(game.pickUpRow, game.pickUpCol, held->width) +
                                      engine::Vec2{dragOffset, 0})) {
                dragOffset = 0;
                dropBlock(held);
                return;
            }
        }
        // The bar lands; the drag visuals go.
        dropBlock(held);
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

// The turn lifts the bar (its cells leave the grid until it lands, and the combo ends); the
// finger holds the sprite where it stands, and no lift or fall goes on under it.
void GameScene::pickUpBlock(Block* block) {
    if (!engine::assertReport(block != nullptr, "pressingBlock must not be nullptr")) return;
    const rules::Bar* bar = barOf(block);
    if (!bar || game.held != 0) return;
    playTurn(rules::Lift{bar->id});
    stopNudge(block);
    block->stopMovement();
    block->setColor(kHeldTint);
    dragOffset = 0;
}

void GameScene::calEdge() {
    const rules::Bar* held = game.board.find(game.held);
    if (!held || !isOnBoard(held->row, held->col)) return;
    const rules::DragRange range = rules::dragRange(game.board.grid, *held);
    const float x = barCenter(held->row, held->col, held->width).x;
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
    if (const rules::Bar* bar = barOf(block);
        bar && isOnBoard(bar->row, bar->col) && isOnBoard(bar->row, bar->col + bar->width - 1))
        block->setPosition(barCenter(bar->row, bar->col, bar->width));
    // The hold is over.
    dragOffset = 0;
}

// A restart or an undo replaces the bars while a finger may still hold one: the hold ends first,
// so nothing is left pointing at a bar that is gone and the rest of that touch moves nothing.
void GameScene::cancelHold() {
    Block* block = heldBlock();
    if (!block) return;
    const bool putBack = playTurn(rules::CancelHold{}).putBack;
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
    const rules::Bar* bar = barOf(block);
    return bar ? rules::fallCount(game.board.grid, *bar) : 0;
}

// The value has the bar on the cells it falls to already.
void GameScene::moveDown(Block* block, int rows) {
    if (!block) return;
    stopNudge(block);
    const rules::Bar* bar = barOf(block);
    // The bar goes to its new cells, whatever the sprite's place; a bar with none on the board
    // has nothing to animate and must not hold the turn.
    if (!bar || !isOnBoard(bar->row, bar->col)) return;
    const engine::Vec2 target = barCenter(bar->row, bar->col, bar->width);
    const float duration = (1.0f + static_cast<float>(rows - 1) / 10.0f) * kOneRowFall;
    block->startMovement(engine::EaseCubicOut::create(engine::MoveTo::create(duration, target)));
}

// Bottom rows first, with the rules' exchange sort: it fixes the order of bars of one row, which
// the tutorial relies on (rows 1, 0, 1, 0 give the bars at 3, 1, 2, 0).
void GameScene::sortBlocksByRow() {
    // On a list already in row order the exchange sort swaps nothing; the hint search sorts
    // for every target it tries, so skip the quadratic pass then.
    const std::vector<rules::Bar>& bars = game.board.bars;
    if (std::is_sorted(bars.begin(), bars.end(),
                       [](const rules::Bar& a, const rules::Bar& b) { return a.row < b.row; })) {
        return;
    }
    rules::sortBars(game);
}

bool GameScene::check() {
    // One settling pass: lowest bars first, each falling as far as it can onto settled ones;
    // a bar already falling waits for the next pass.
    rules::Settle settle;
    for (const rules::Bar& bar : game.board.bars) {
        const Block* block = spriteOf(bar.id);
        if (block && block->isMoving) settle.moving.push_back(bar.id);
    }
    return !playTurn(settle).falls.empty();
}

bool GameScene::blocksIsRunningAction() const {
    for (const auto& [id, block] : sprites) {
        if (block->isMoving) return true;
    }
    return false;
}
