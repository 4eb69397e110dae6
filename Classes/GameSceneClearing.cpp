// GameScene: clearing full rows, bombs, scoring, combos and the score count-up.
#include <algorithm>
#include <cmath>

#include "Counting.h"
#include "GameGenerator.h"
#include "GameScene.h"
#include "ResourceNames.h"
#include "engine/Animate.h"
#include "engine/AnimationCache.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "rules/Board.h"
#include "rules/Turn.h"

namespace {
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
    // One clearing pass on the bars' cells: full rows from the bottom up, and what their bombs
    // take from the rows above and below.
    const rules::Cleared cleared = rules::clearRows(game.board);
    if (cleared.rows == 0) return 0;
    GameGenerator gen;
    showPass(rules::scorePass(game, cleared, gen));
    return cleared.rows;
}

// A clearing pass as the player sees it: bombs go off, the bars taken fade, the points, the
// combo banner and the sounds. The value no longer has the bars taken: their sprites leave
// the map and fade out on their own.
void GameScene::showPass(const rules::Pass& pass) {
    const rules::Cleared& cleared = pass.cleared;
    // Touches and the turn wait while an explosion plays.
    if (cleared.bombFired) isBreakingActinRunning = true;
    for (const int id : cleared.bombs) {
        Block* bomb = spriteOf(id);
        if (!bomb) continue;
        if (!isMuteEffect) playEffect(ResourceNames::boomSound);
        if (auto animation = engine::AnimationCache::instance().getAnimation(
                "effect_eliminate_color_0" + std::to_string(bomb->width))) {
            bomb->runAction(engine::Animate::create(animation));
        }
    }
    // The bars a bomb took (the clearing has taken them off the grid) stop where they are,
    // greyed as a held bar is, and fade a little later.
    for (const int id : cleared.blasted) {
        Block* hit = takeSprite(id);
        if (!hit) continue;
        stopNudge(hit);
        hit->stopMovement();
        hit->setColor({200, 200, 200});
        hit->eliminateWithDelay(0.4f);
        hit->getReady();
    }
    if (isBreakingActinRunning) {
        scheduleOnce([this](float) { isBreakingActinRunning = false; }, 0.7f,
                     "reset isBreakingActinRunning");
    }
    // The cleared rows' own bars go, later while a bomb is exploding.
    for (const int id : cleared.removed) {
        Block* block = takeSprite(id);
        if (!block) continue;
        if (isBreakingActinRunning) {
            block->eliminateWithDelay(0.3f);
        } else {
            block->eliminate();
        }
    }
    const int rowsCleared = cleared.rows;
    showPoints(pass.points, pass.credit);
    engine::log("本次消除了%d行, 连续次数为%d, 得分%d", rowsCleared, game.comboCount, pass.points);
    // Combo banner; a single row on the first pass shows none.
    if (comboTimeline && (game.comboCount > 1 || rowsCleared >= 2)) {
        const Frames frames = comboFrames(game.comboCount);
        comboTimeline->gotoFrameAndPlay(frames.from, frames.to, false);
    }
    // Sounds, their names fixed now.
    if (!isMuteEffect) {
        const int n = game.eliminateRowCount;
        const float delay = isBreakingActinRunning ? 0.5f : 0.18f;
        const std::string eliminate = ResourceNames::eliminateSound(n);
        scheduleOnce([this, eliminate](float) { playEffect(eliminate); }, delay, "block_eliminate");
        if (n >= 2) {
            const std::string good = ResourceNames::goodSound(n);
            scheduleOnce([this, good](float) { playEffect(good); }, delay, "block_eliminate_good");
        }
    }
}

void GameScene::addScore(int points) {
    GameGenerator gen;
    showPoints(points, rules::creditScore(game, points, gen));
}

void GameScene::showPoints(int points, const rules::ScoreCredit& credit) {
    // The tutorial steps score nothing.
    if (!credit.scored) return;
    // The best score is reached during this game.
    if (credit.reachesBest) {
        if (newRecordTimeline) newRecordTimeline->gotoFrameAndPlay(0, 115, false);
        if (!isMuteEffect) playEffect(ResourceNames::reachHighScoreSound);
    }
    // The score and, when passed, the best.
    if (scoreLabel) scoreLabel->setString(std::to_string(game.score));
    if (credit.bestRaised && bestLabel) bestLabel->setString(std::to_string(game.highScore));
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
    if (scoreLabel) scoreLabel->setString(std::to_string(game.score - pendingScoreShow));
}

int GameScene::getMaxRow() const {
    return rules::maxRow(game.board.grid);
}

int GameScene::getEmptyRowCount() const {
    return rules::emptyRowCount(game.board.grid);
}
