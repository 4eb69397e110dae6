// GameScene: the preview row and pushing it into the board from below.
#include "Counting.h"
#include "GameGenerator.h"
#include "GameScene.h"
#include "ResourceNames.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "rules/Board.h"
#include "rules/RowSupply.h"

namespace {
constexpr float kLiftTime = 0.23333333f;
}  // namespace

void GameScene::flushRoundCount() {
    game.roundCount = countUpStored("roundCount");
    ++gamesBegun;
    choosePresetTable();
}

void GameScene::choosePresetTable() {
    GameGenerator gen;
    rules::chooseTable(game, gen);
}

// The rules make the row step by step, drawing in the game's order; the scene tells of a fixed
// run that starts and shows ordinary play when the tutorial's rows end.
void GameScene::flushPreData() {
    GameGenerator gen;
    const rules::NextPreview made = rules::makePreview(game, gen);
    if (made.fixedRunStarted) engine::log("GameScene::enterFixedMode()");
    if (made.tutorialRowsEnd) changeGameState(GAME_PLAYING);
    showPreview();
}

// Each of the preview's bars shows from its first column, extending right.
void GameScene::showPreview() {
    for (engine::Sprite* sprite : preBlockSprites)
        sprite->setVisible(false);
    Row widths{};
    for (int c = 0; c < kBoardCols; ++c)
        widths[c] = rules::widthOfCell(game.preview[c]);
    for (const rules::BarStart& bar : rules::decodeRow(widths)) {
        engine::Sprite* sprite = preBlockSprites[bar.col];
        const int cell = game.preview[bar.col];
        sprite->setVisible(true);
        sprite->setSpriteFrame(rules::isBombCell(cell) ? ResourceNames::bombFrame(bar.width)
                                                       : ResourceNames::blockFrame(
                                                             bar.width, rules::colorOfCell(cell)));
        sprite->setAnchorPoint({0.5f / static_cast<float>(bar.width), 0.5f});
    }
}

void GameScene::enterFixedMode() {
    engine::log("GameScene::enterFixedMode()");
    GameGenerator gen;
    rules::startFixedRun(game.supply, game.rules->fixedSets, gen);
}

// A pushed row as the player sees it: the bars lift to their rows, a warning when one empty row
// is left, and the next preview row.
void GameScene::showPush(const rules::Pushed& pushed) {
    // Every bar lifts to its new row; a hint's wiggle ends first. A bar still on its way from
    // an earlier push or a fall goes on from where it is, to the row it is in now.
    for (const rules::Bar& bar : game.board.bars) {
        Block* block = spriteOf(bar.id);
        if (!block) continue;
        stopNudge(block);
        block->startMovement(engine::EaseCubicIn::create(
            engine::MoveTo::create(kLiftTime, restingPlace(bar.row, bar.col, bar.width))));
    }
    // The sound when the rows have lifted.
    scheduleOnce(
        [this](float) {
            if (!isMuteEffect) playEffect(ResourceNames::addBlockSound);
        },
        kLiftTime, "play_add_sfx");
    // One empty row left: the warning light, and the alarm at most every 30 s.
    if (pushed.emptyRows == 1) {
        if (alarmLightTimeline) alarmLightTimeline->gotoFrameAndPlay(0, 80, false);
        if (!isMuteEffect && canPlayAlarm) {
            playEffect(ResourceNames::alarmSound);
            canPlayAlarm = false;
            scheduleOnce([this](float) { canPlayAlarm = true; }, 30.0f, "resetCanPlayAlarm");
        }
    }
    if (pushed.fixedRunStarted) engine::log("GameScene::enterFixedMode()");
    showPreview();
}
