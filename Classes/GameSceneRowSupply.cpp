// GameScene: the preview row and pushing it into the board from below.
#include <algorithm>

#include "Counting.h"
#include "GameScene.h"
#include "ResourceNames.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "rules/Board.h"

namespace {
constexpr float kLiftTime = 0.23333333f;

// Level ranges of the normal table.
struct IndexRange {
    int from;
    int to;
};
IndexRange normalRange(int level) {
    switch (level) {
        case 1:
            return {0, 14};
        case 2:
            return {15, 24};
        case 3:
            return {25, 38};
        default:
            return {39, 55};
    }
}
}  // namespace

void GameScene::loadPresetTable(bool hard) {
    const RowPattern* table = hard ? presetTableHard : presetTableNormal;
    for (int i = 0; i < kPresetRowCount; ++i)
        std::copy(table[i], table[i] + kBoardCols, presetRows[i].begin());
}

void GameScene::flushRoundCount() {
    roundCount = countUpStored("roundCount");
    choosePresetTable();
}

// The hard table for a player near the best, some of the time after many games; never in the
// first three games, which also get more fixed runs.
void GameScene::choosePresetTable() {
    bool hard =
        highScore >= 1000 && 0.7f * static_cast<float>(highScore) <= static_cast<float>(score);
    if (roundCount <= 3) {
        hard = false;
        loadPresetTable(false);
        fixedModeChance = 30;
    } else if (roundCount <= 29) {
        loadPresetTable(hard);
    } else {
        if (engine::random(0, 100) < 30) hard = true;
        loadPresetTable(hard);
    }
    useHardPreset = hard;
}

void GameScene::flushPreData() {
    int level = getLevel();
    const int f = engine::random(0, 1000);
    // Sometimes a short run of hand-made rows in ordinary play.
    if (tutorialFinished && !isFixedMode && gameState == GAME_PLAYING && !useHardPreset) {
        if (engine::random(0, 100) < fixedModeChance) enterFixedMode();
    }
    // A fixed run hands out its four rows, then ends.
    bool isFixedRow = false;
    if (isFixedMode) {
        if (fixedRowIndex < 4) {
            preData = fixedRows[fixedRowIndex];
            ++fixedRowIndex;
            isFixedRow = true;
        } else {
            isFixedMode = false;
            fixedRowIndex = 0;
        }
    }
    if (!isFixedRow) {
        // A preset pattern, never the one drawn last.
        int index = 0;
        do {
            if (f <= 99 && level >= 2) level = engine::random(1, level - 1);
            const IndexRange range = useHardPreset ? IndexRange{0, 53} : normalRange(level);
            index = engine::random(range.from, range.to);
        } while (presetRows[index] == presetRows[lastPresetIndex]);
        lastPresetIndex = index;
        preData = presetRows[index];
        // The tutorial's scripted rows take precedence while it lasts.
        if ((!tutorialFinished || gameState < GAME_PLAYING) && tutorialRowIndex <= 38) {
            preData = tutorialRows[tutorialRowIndex];
            const int handedOut = tutorialRowIndex++;
            if (handedOut >= 36) changeGameState(GAME_PLAYING);
        }
    }
    // Colours and bombs, cell by cell.
    for (int& cell : preData) {
        if (cell == 0) continue;
        const int w = cell;
        const int r = engine::random(0, 100);
        const int c = engine::random(1, 5);
        cell = r <= 3 ? 10 * w + c + 100 : 10 * w + c;
    }
    // Show it: each bar's picture starts at its first column and extends right.
    for (engine::Sprite* sprite : preBlockSprites)
        sprite->setVisible(false);
    Row widths{};
    for (int c = 0; c < kBoardCols; ++c)
        widths[c] = rules::widthOfCell(preData[c]);
    for (const rules::BarStart& bar : rules::decodeRow(widths)) {
        engine::Sprite* sprite = preBlockSprites[bar.col];
        const int cell = preData[bar.col];
        sprite->setVisible(true);
        sprite->setSpriteFrame(rules::isBombCell(cell) ? ResourceNames::bombFrame(bar.width)
                                                       : ResourceNames::blockFrame(
                                                             bar.width, rules::colorOfCell(cell)));
        sprite->setAnchorPoint({0.5f / static_cast<float>(bar.width), 0.5f});
    }
}

void GameScene::enterFixedMode() {
    engine::log("GameScene::enterFixedMode()");
    isFixedMode = true;
    fixedRowIndex = 0;
    fixedRows = fixedModeRows[engine::random(1, 11) - 1];
}

void GameScene::addPreDataToBoard() {
    // Everything moves up one row and the preview's bars come in as row 0, at the front of the
    // list; bombs only in ordinary play.
    rules::Board value = rulesBoard();
    const std::vector<int> added =
        rules::pushRow(value, preData, gameState >= GAME_PLAYING && !isFixedMode);
    // A bar's id is its place in the list before the push; the new ones follow.
    std::vector<Block*> byId = blocks;
    byId.resize(static_cast<std::size_t>(value.nextId));
    // The new bars start one row below the board, left to right.
    for (const int id : added) {
        const rules::Bar& bar = *value.find(id);
        auto block = Block::create(bar.width, bar.color);
        block->setPosition(boardNode->convertToNodeSpace(
            cellCenters[0][bar.col] + engine::Vec2{barCenterOffset(bar.width), -kCell}));
        block->col = bar.col;
        if (bar.bomb) block->setAsBreakBlock();
        boardNode->addChild(block, 10);
        byId[static_cast<std::size_t>(id)] = block.get();
    }
    board = value.grid;
    blocks.clear();
    for (const rules::Bar& bar : value.bars) {
        Block* block = byId[static_cast<std::size_t>(bar.id)];
        block->row = bar.row;
        blocks.push_back(block);
    }
    // Every bar lifts by one row; a hint's wiggle ends first.
    for (Block* block : blocks) {
        stopNudge(block);
        block->isMoving = true;
        block->runAction(engine::Sequence::create(
            {engine::EaseCubicIn::create(engine::MoveBy::create(kLiftTime, {0, kCell})),
             engine::CallFunc::create([block] { block->isMoving = false; })}));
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
