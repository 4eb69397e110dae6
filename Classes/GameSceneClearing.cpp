// GameScene: clearing full rows, bombs, scoring, combos and the score count-up.
#include <algorithm>
#include <cmath>

#include "Counting.h"
#include "GameScene.h"
#include "ResourceNames.h"
#include "engine/Animate.h"
#include "engine/AnimationCache.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/Log.h"
#include "engine/Random.h"

namespace {
constexpr int kMaxPassScore = 2048;
constexpr int kMaxEliminateRowCount = 6;

bool isFull(const Row& row) {
    return std::all_of(row.begin(), row.end(), [](int v) { return v != 0; });
}

// Combo banner frames by the combo count after a pass.
struct Frames {
    int from;
    int to;
};
Frames comboFrames(int combo) {
    if (combo >= 10) return {360, 400};
    return {(combo - 1) * 40, (combo - 1) * 40 + 39};
}
}  // namespace

int GameScene::checkElimination() {
    // Bomb look-ahead, decided once for the whole pass.
    for (int r = 0; r < kBoardRows; ++r) {
        if (!isFull(board[r])) continue;
        for (Block* block : blocks) {
            if (block->row == r && block->isBreakBlock) isBreakingActinRunning = true;
        }
    }
    // Clear the rows that are full when visited, bottom first.
    int rowsCleared = 0;
    int bonusWidth = 0;
    for (int r = 0; r < kBoardRows; ++r) {
        if (!isFull(board[r])) continue;
        board[r].fill(0);
        // Bombs of this row take the bars directly above and below each of their cells.
        const std::vector<Block*> inList = blocks;
        for (Block* bomb : inList) {
            if (bomb->row != r || !bomb->isBreakBlock) continue;
            if (!isMuteEffect) playEffect(ResourceNames::boomSound);
            if (auto animation = engine::AnimationCache::instance().getAnimation(
                    "effect_eliminate_color_0" + std::to_string(bomb->width))) {
                bomb->runAction(engine::Animate::create(animation));
            }
            for (engine::Sprite* marker : bomb->cells) {
                const engine::Vec2 at = worldPosition(marker);
                const engine::Vec2 above = at + engine::Vec2{0, kCell};
                const engine::Vec2 below = at - engine::Vec2{0, kCell};
                for (Block* hit : std::vector<Block*>(blocks)) {
                    const engine::Rect box = hit->getBoundingBox();
                    if (!box.containsPoint(above) && !box.containsPoint(below)) continue;
                    pickUpBlock(hit);
                    pressingBlock = nullptr;
                    if (!hit->isReady) {
                        hit->eliminateWithDelay(0.4f);
                        hit->getReady();
                        bonusWidth += hit->width;
                    }
                }
            }
        }
        // The bars a bomb took leave the list.
        std::erase_if(blocks, [](Block* b) { return b->isReady; });
        // Touches and the turn wait while the explosion plays.
        if (isBreakingActinRunning) {
            scheduleOnce([this](float) { isBreakingActinRunning = false; }, 0.7f,
                         "reset isBreakingActinRunning");
        }
        ++rowsCleared;
        // The row's own bars go, later while a bomb is exploding.
        for (Block* block : std::vector<Block*>(blocks)) {
            if (block->row != r) continue;
            if (isBreakingActinRunning) {
                block->eliminateWithDelay(0.3f);
            } else {
                block->eliminate();
            }
            removeFromBlocks(block);
        }
    }
    if (rowsCleared == 0) return 0;
    // Counters.
    eliminateRowCount = std::min(eliminateRowCount + rowsCleared, kMaxEliminateRowCount);
    const int previousCombo = comboCount;
    ++comboCount;
    // Points, at the level of the score before them.
    const double raw = std::pow(2.0, rowsCleared - 1) * rowsCleared * std::pow(2.0, previousCombo) *
                       getLevel() * (bonusWidth + 8);
    const int points = static_cast<int>(std::min(std::trunc(raw), double{kMaxPassScore}));
    addScore(points);
    engine::log("本次消除了%d行, 连续次数为%d, 得分%d", rowsCleared, comboCount, points);
    // A big combo in ordinary play toggles the chance of a fixed run.
    if (gameState == GAME_PLAYING && comboCount >= 5)
        fixedModeChance = fixedModeChance < 4 ? 10 : 0;
    // Combo banner; a single row on the first pass shows none.
    if (comboTimeline && (comboCount > 1 || rowsCleared >= 2)) {
        const Frames frames = comboFrames(comboCount);
        comboTimeline->gotoFrameAndPlay(frames.from, frames.to, false);
    }
    // A low board after a combo asks for rows.
    if (comboCount >= 2) {
        const int height = getMaxRow();
        if (tutorialFinished && height <= 6) isNeedAddPreData = true;
        if (!tutorialFinished && height <= 3 && !isNeedAddTwoPreData) isNeedAddTwoPreData = true;
    }
    // Sounds, their names fixed now.
    if (!isMuteEffect) {
        const int n = eliminateRowCount;
        const float delay = isBreakingActinRunning ? 0.5f : 0.18f;
        const std::string eliminate = ResourceNames::eliminateSound(n);
        scheduleOnce([this, eliminate](float) { playEffect(eliminate); }, delay, "block_eliminate");
        if (n >= 2) {
            const std::string good = ResourceNames::goodSound(n);
            scheduleOnce([this, good](float) { playEffect(good); }, delay, "block_eliminate_good");
        }
    }
    return rowsCleared;
}

void GameScene::addScore(int points) {
    // The tutorial steps score nothing.
    if (gameState < GAME_TUTORIAL_END) return;
    // The best score is reached during this game.
    if (score < highScore && saturatingAdd(score, points) >= highScore) {
        if (newRecordTimeline) newRecordTimeline->gotoFrameAndPlay(0, 115, false);
        if (!isMuteEffect) playEffect(ResourceNames::reachHighScoreSound);
        if (!useHardPreset && engine::random(1, 100) < 50) choosePresetTable();
    }
    // The score and, when passed, the best.
    score = saturatingAdd(score, points);
    if (scoreLabel) scoreLabel->setString(std::to_string(score));
    if (score > highScore) {
        highScore = score;
        if (bestLabel) bestLabel->setString(std::to_string(highScore));
    }
    // Score pop-up.
    if (auto* label = dynamic_cast<engine::BitmapLabel*>(
            scoreEffectNode->getChildByName("BitmapFontLabel_1"))) {
        label->setString(std::to_string(points));
    }
    scoreEffectNode->setOpacity(255);
    scoreEffectTimeline->gotoFrameAndPlay(0, 60, false);
    // The label counts up to the new score.
    pendingScoreShow = saturatingAdd(pendingScoreShow, points);
}

// Counts the label up in shrinking steps: 1234 pending shows 1234, 134, 24, 14, 3, 2, 1, 0 left.
void GameScene::countUpScore(float) {
    if (pendingScoreShow < 1) return;
    int left = pendingScoreShow;
    if (left > 99999) left -= 100000;
    if (left >= 10000 && left <= 99999) left -= 10000;
    if (left >= 1000 && left <= 9999) left -= 1000;
    if (left >= 100 && left <= 999) left -= 100;
    if (left >= 10 && left <= 99) left -= 10;
    if (left >= 1 && left <= 9) left -= 1;
    pendingScoreShow = left;
    if (scoreLabel) scoreLabel->setString(std::to_string(score - pendingScoreShow));
}

int GameScene::getLevel() const {
    if (score < 50) return 1;
    if (score < 400) return 2;
    if (score < 800) return 3;
    return 4;
}

int GameScene::getMaxRow() const {
    for (int r = kBoardRows - 1; r >= 0; --r) {
        if (std::any_of(board[r].begin(), board[r].end(), [](int v) { return v > 0; }))
            return r + 1;
    }
    return 0;
}

int GameScene::getEmptyRowCount() const {
    return static_cast<int>(std::count_if(board.begin(), board.end(), [](const Row& row) {
        return std::all_of(row.begin(), row.end(), [](int v) { return v == 0; });
    }));
}
