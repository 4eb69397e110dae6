// GameScene: the preview row and pushing it into the board from below.
#include "Counting.h"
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
constexpr float kHalfCell = 37.5f;
constexpr float kLiftTime = 0.23333333f;

// The row supply draws from the game's shared generator.
class GameGenerator final : public rules::Generator {
  public:
    int draw(int lo, int hi) override { return engine::random(lo, hi); }
};

rules::SupplyState supplyOf(const GameScene& g) {
    return {g.useHardPreset, g.lastPresetIndex, g.isFixedMode,     g.fixedRowIndex,
            g.fixedRows,     g.fixedModeChance, g.tutorialRowIndex};
}

void keepSupply(GameScene& g, const rules::SupplyState& s) {
    g.useHardPreset = s.useHardPreset;
    g.lastPresetIndex = s.lastPresetIndex;
    g.isFixedMode = s.isFixedMode;
    g.fixedRowIndex = s.fixedRowIndex;
    g.fixedRows = s.fixedRows;
    g.fixedModeChance = s.fixedModeChance;
    g.tutorialRowIndex = s.tutorialRowIndex;
}

rules::SupplySituation situationOf(const GameScene& g) {
    return {g.getLevel(), g.tutorialFinished, g.gameState == GAME_PLAYING,
            g.gameState < GAME_PLAYING};
}
}  // namespace

void GameScene::loadPresetTable(bool hard) {
    presetRows = rules::presetTable(hard);
}

void GameScene::flushRoundCount() {
    roundCount = countUpStored("roundCount");
    choosePresetTable();
}

void GameScene::choosePresetTable() {
    GameGenerator gen;
    const rules::TableChoice choice = rules::choosePresetTable(roundCount, highScore, score, gen);
    loadPresetTable(choice.hard);
    if (choice.fixedModeChance) fixedModeChance = *choice.fixedModeChance;
    useHardPreset = choice.hard;
}

// The rules make the row step by step, drawing in the game's order; between the steps the scene
// starts a fixed run and, when the tutorial's rows end, enters ordinary play.
void GameScene::flushPreData() {
    GameGenerator gen;
    const rules::SupplySituation now = situationOf(*this);
    const rules::PreviewStart start = rules::beginPreview(supplyOf(*this), now, gen);
    if (start.startsFixedRun) enterFixedMode();
    rules::SupplyState supply = supplyOf(*this);
    const rules::Pattern pattern =
        rules::nextPattern(supply, {presetRows, fixedModeRows, tutorialRows}, now, start.f, gen);
    keepSupply(*this, supply);
    if (pattern.tutorialRowsEnd) changeGameState(GAME_PLAYING);
    preData = rules::colourRow(pattern.row, gen);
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
    GameGenerator gen;
    rules::SupplyState supply = supplyOf(*this);
    rules::startFixedRun(supply, fixedModeRows, gen);
    keepSupply(*this, supply);
}

void GameScene::addPreDataToBoard() {
    // Everything moves up one row; the preview becomes row 0.
    for (int r = kBoardRows - 1; r >= 1; --r)
        board[r] = board[r - 1];
    for (int c = 0; c < kBoardCols; ++c)
        board[0][c] = rules::widthOfCell(preData[c]);
    // The new bars, one row below the board, at the front of the list.
    for (const rules::BarStart& bar : rules::decodeRow(board[0])) {
        const int cell = preData[bar.col];
        auto block = Block::create(bar.width, rules::colorOfCell(cell));
        block->setPosition(boardNode->convertToNodeSpace(
            cellCenters[0][bar.col] +
            engine::Vec2{static_cast<float>(bar.width - 1) * kHalfCell, -75}));
        block->row = -1;
        if (cell >= 100 && gameState >= GAME_PLAYING && !isFixedMode) block->setAsBreakBlock();
        boardNode->addChild(block, 10);
        blocks.insert(blocks.begin(), block.get());  // so the row's last bar ends up first
    }
    // Lift every bar by one row; a hint's wiggle ends first.
    for (Block* block : blocks) {
        stopNudge(block);
        block->isMoving = true;
        ++block->row;
        block->runAction(engine::Sequence::create(
            {engine::EaseCubicIn::create(engine::MoveBy::create(kLiftTime, {0, 75})),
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
