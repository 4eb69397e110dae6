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
    // Show it: each bar's picture starts at its first column and extends right.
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
    rules::startFixedRun(game.supply, rules::fixedModeTable, gen);
}

void GameScene::addPreDataToBoard() {
    // Everything moves up one row and the preview's bars come in as row 0, at the front of the
    // list; bombs only in ordinary play.
    rules::Board value = rulesBoard();
    const std::vector<int> added =
        rules::pushRow(value, game.preview, game.state >= GAME_PLAYING && !game.supply.isFixedMode);
    // A bar's id is its place in the list before the push; the new ones follow.
    std::vector<Block*> byId = blocks;
    byId.resize(static_cast<std::size_t>(value.nextId));
    // The new bars start one row below the board, left to right.
    for (const int id : added) {
        const rules::Bar& bar = *value.find(id);
        auto block = Block::create(bar.width, bar.color, emitterSettingMap);
        block->setPosition(boardNode->convertToNodeSpace(
            cellCenters[0][bar.col] + engine::Vec2{barCenterOffset(bar.width), -kCell}));
        block->col = bar.col;
        if (bar.bomb) block->setAsBreakBlock();
        boardNode->addChild(block, 10);
        byId[static_cast<std::size_t>(id)] = block.get();
    }
    game.board.grid = value.grid;
    blocks.clear();
    for (const rules::Bar& bar : value.bars) {
        Block* block = byId[static_cast<std::size_t>(bar.id)];
        block->row = bar.row;
        blocks.push_back(block);
    }
    // Every bar lifts to its new row; a hint's wiggle ends first. A bar still on its way from
    // an earlier push or a fall goes on from where it is, to the row it is in now.
    for (Block* block : blocks) {
        stopNudge(block);
        block->startMovement(engine::EaseCubicIn::create(
            engine::MoveTo::create(kLiftTime, restingPlace(block->row, block->col, block->width))));
    }
    // The sound when the rows have lifted.
    scheduleOnce(
        [this](float) {
            if (!isMuteEffect) playEffect(ResourceNames::addBlockSound);
        },
        kLiftTime, "play_add_sfx");
    // One empty row left: the warning light, and the alarm at most every 30 s.
    if (getEmptyRowCount() == 1) {
        if (alarmLightTimeline) alarmLightTimeline->gotoFrameAndPlay(0, 80, false);
        if (!isMuteEffect && canPlayAlarm) {
            playEffect(ResourceNames::alarmSound);
            canPlayAlarm = false;
            scheduleOnce([this](float) { canPlayAlarm = true; }, 30.0f, "resetCanPlayAlarm");
        }
    }
    // The next preview row.
    flushPreData();
}
