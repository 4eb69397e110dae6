// GameScene: the hint search on the scratch grid, the undo and hint buttons with their
// counters, the undo itself, and the floating alerts.
#include <algorithm>
#include <cmath>

#include "GameScene.h"
#include "PlatformBridge.h"
#include "ResourceNames.h"
#include "engine/Director.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "rules/Board.h"
#include "rules/Hint.h"

namespace {
constexpr int kNudgeTag = 3591;

// The hint's wiggle: three little moves in the hint's direction and back, a pause, forever.
engine::Ptr<engine::Action> makeNudge(int direction) {
    auto by = engine::MoveBy::create(0.3f, {10.0f * static_cast<float>(direction), 0});
    auto wiggle = engine::Repeat::create(engine::Sequence::create({by, by->reverse()}), 3);
    auto nudge = engine::RepeatForever::create(engine::EaseCubicIn::create(
        engine::Sequence::create({wiggle, engine::DelayTime::create(0.8f)})));
    nudge->setTag(kNudgeTag);
    return nudge;
}

// A bar of the value; a sprite of no bar (one fading out) covers no cell.
rules::Bar barOrNone(const GameScene& g, const Block* block) {
    if (const rules::Bar* bar = g.barOf(block)) return *bar;
    return {-1, -1, 0, block->width, block->color, false};
}
}  // namespace

// --- Hint search ---------------------------------------------------------------------------

bool GameScene::tipUser() {
    // An earlier hint's wiggle stops: its bar goes back to the middle of its cells.
    for (const rules::Bar& bar : game.board.bars)
        stopNudge(spriteOf(bar.id));
    // The list keeps the search's order: the tutorial takes bars by their place in it.
    sortBlocksByRow();
    if (game.board.bars.empty()) return false;
    // The search runs on the value's board; the scratch grid shows its last try.
    const std::optional<std::size_t> onlyAt =
        game.state == GAME_TUTORIAL_01 ? std::optional<std::size_t>(2) : std::nullopt;
    const std::optional<rules::HintMove> move = rules::findHint(game.board, copyedBoard, onlyAt);
    if (!move) return false;
    Block* block = spriteOf(move->id);
    if (!block) return false;
    showTip(block, block->getPosition(), move->direction, move->cells);
    return true;
}

// The bar's sprite goes back to `home`, where the search found it; the arrow and the highlight
// stand on the bar's cells.
void GameScene::showTip(Block* block, engine::Vec2 home, int direction, int cells) {
    engine::log(direction < 0 ? "这个块移动向左后可以" : "这个块向右移动后可以");
    // The bar wiggles around its own place.
    block->setPosition(home);
    block->runAction(makeNudge(direction));
    const rules::Bar bar = barOrNone(*this, block);
    const int row = bar.row;
    const int col = bar.col;
    const int w = bar.width;
    const int to = col + direction * cells;
    if (!isOnBoard(row, col) || !isOnBoard(row, col + w - 1) || !isOnBoard(row, to) ||
        !isOnBoard(row, to + w - 1)) {
        return;
    }
    // The arrow at the bar's leading end.
    if (promptArrow) {
        promptArrow->setVisible(true);
        promptArrow->setScaleX(direction < 0 ? -1.0f : 1.0f);
        promptArrow->setPosition(cellCenters[row][direction < 0 ? col : col + w - 1]);
        promptArrow->stopAllActions();
        promptArrow->runAction(makeNudge(direction));
    }
    // The highlight where the bar would be after the move.
    if (promptArrow2) {
        promptArrow2->setSpriteFrame("light_" + std::to_string(w) + ".png");
        promptArrow2->setVisible(true);
        promptArrow2->setPosition(barCenter(row, to, w));
    }
}

// The wiggle ends and the bar goes back to the middle of its cells; a bar the value no longer
// has (one a clearing takes) goes back to the column nearest to where it stands.
void GameScene::stopNudge(Block* block) {
    if (!block || !block->getActionByTag(kNudgeTag)) return;
    block->stopActionByTag(kNudgeTag);
    int col = 0;
    if (const rules::Bar* bar = barOf(block)) {
        col = bar->col;
    } else {
        const float left = worldPosition(block).x - barCenter(0, 0, block->width).x;
        col = static_cast<int>(std::lround(left / kCell));
    }
    if (isOnBoard(0, col)) block->setPositionX(barCenter(0, col, block->width).x);
}

void GameScene::hideTip() {
    isTipShown = false;
    if (promptArrow) {
        promptArrow->setVisible(false);
        promptArrow->stopAllActions();
    }
    if (promptArrow2) promptArrow2->setVisible(false);
}

// --- The undo and hint buttons -------------------------------------------------------------

// A counter at 0 shows the video mark instead of its count.
void GameScene::showItemCounts() {
    const struct {
        int count;
        engine::BitmapLabel* label;
        engine::Node* videoIcon;
    } counters[] = {{itemReturn, returnCountLabel, returnVideoIcon},
                    {itemTip, tipCountLabel, tipVideoIcon}};
    for (const auto& c : counters) {
        if (c.videoIcon) c.videoIcon->setVisible(c.count == 0);
        if (c.label) {
            c.label->setVisible(c.count != 0);
            c.label->setString(std::to_string(c.count));
        }
    }
}

void GameScene::changeItemCount(int& counter, const char* key, int change) {
    const int next = static_cast<int>(
        std::clamp<long long>(static_cast<long long>(counter) + change, 0, kMostItems));
    // A change rather than the count, so another copy's rewards on the same store stay.
    if (next != counter) engine::keyValueStore().addInt(key, next - counter);
    counter = next;
}

void GameScene::onReturnButton() {
    // Only between moves, while nothing is moving.
    if (game.rowOnItsWay || isPaused || isBreakingActinRunning || blocksIsRunningAction() ||
        (game.state != GAME_PLAYING && game.state != GAME_TUTORIAL_END)) {
        return;
    }
    if (!isMuteEffect) playEffect(ResourceNames::pauseSound);
    // The counter is tested first: an empty one offers an advertisement.
    if (itemReturn < 1) {
        if (isRewardedReady()) {
            pendingRewardKind = RewardKind::Undo;
            showRewarded();
        } else {
            showAlertText("No ad loaded");
        }
        return;
    }
    // One undo, of the last move only.
    if (!game.hasLastStep) {
        engine::log("第一步不能回退");
        showAlertText("No move history");
        return;
    }
    if (game.hasReturned) {
        engine::log("只能回退一步");
        showAlertText("Can only take a step back");
        return;
    }
    game.hasReturned = true;
    changeItemCount(itemReturn, "item_return", -1);
    showItemCounts();
    returnToLastStep();
}

void GameScene::onTipButton() {
    // Only between moves, while nothing is moving or due.
    if ((game.state != GAME_PLAYING && game.state != GAME_TUTORIAL_END) ||
        blocksIsRunningAction() || game.rowDue || game.twoRowsDue || isBreakingActinRunning ||
        isReliving) {
        return;
    }
    // One hint per turn: a second press only clicks.
    if (!isMuteEffect) playEffect(ResourceNames::pauseSound);
    if (isTipShown) return;
    // An empty counter offers an advertisement.
    if (itemTip < 1) {
        if (isRewardedReady()) {
            pendingRewardKind = RewardKind::Hint;
            showRewarded();
        } else {
            showAlertText("No ad loaded");
        }
        return;
    }
    // A hint that finds nothing costs nothing.
    if (tipUser()) {
        isTipShown = true;
        changeItemCount(itemTip, "item_tip", -1);
        showItemCounts();
    } else {
        engine::log("不可提示");
        showAlertText("Can't eliminate");
    }
}

void GameScene::returnToLastStep() {
    // The bars are made anew from the grid of the move before: a bar still under a finger is
    // let go first.
    cancelHold();
    playTurn(rules::Undo{});
}

// --- Alerts --------------------------------------------------------------------------------

void GameScene::showAlertText(const std::string& text, float seconds) {
    auto label = engine::Label::createWithSystemFont(text, "", 40);
    auto& director = engine::Director::instance();
    label->setPosition(
        director.getVisibleOrigin() +
        engine::Vec2{director.getVisibleSize().width / 2, director.getVisibleSize().height / 2});
    addChild(label, 1000);
    label->runAction(engine::Sequence::create(
        {engine::MoveBy::create(seconds, {0, 100}), engine::RemoveSelf::create()}));
    if (onAlertShown) onAlertShown(text);
}
